// The login window against the private cloud database through the program's
// least-privilege account, shown offscreen, with every box recorded.

#include "TcpProxy.h"
#include "TestSupport.h"

#include "core/data/UDM.h"
#include "core/login/SignIn.h"
#include "core/messages/UMsgConst.h"
#include "core/settings/IniFile.h"
#include "gui/login/UFrmLogin.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <memory>

namespace {

using Params = QList<QPair<QString, QString>>;

// MD5 of bytes, independent of the code under test.
QString md5(const QByteArray &bytes)
{
    // Lower-case hex, computed here so the seeded hashes do not depend on SignIn::PasswordHash.
    // passwordHash checks that function against fixed digests separately.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// "密码123" as GBK bytes.
const QByteArray ChinesePasswordGbk = QByteArrayLiteral("\xc3\xdc\xc2\xeb" "123");

// Two tenants in the cloud. Tenant A has two users and a tenant password;
// tenant B has a user with the same mobile number as A's first user.
struct CloudPeople
{
    // Ids returned by the seed. Successful sign-ins must leave dm->TenantId equal to one of them
    // as a decimal string.
    int tenantA = 0;
    int tenantB = 0;
};

// Gives tenant A a tenant password and two users, one of them with a password hashed from GBK
// bytes. Tenant B gets no tenant password and a user sharing A's first mobile number. Those
// overlaps let signIn show that a password only counts within the tenant named.
CloudPeople seedCloud()
{
    CloudPeople people;
    people.tenantA = CloudTestDb::addTenant(QStringLiteral("示例企业"), QStringLiteral("QV001"), md5("tenant-pw"));
    people.tenantB = CloudTestDb::addTenant(QStringLiteral("别家企业"), QStringLiteral("QV002"));
    CloudTestDb::addUser(people.tenantA, QStringLiteral("13800000001"), md5("user-pw"), QStringLiteral("1001"));
    CloudTestDb::addUser(people.tenantA, QStringLiteral("13800000002"), md5(ChinesePasswordGbk),
                         QStringLiteral("1002"));
    CloudTestDb::addUser(people.tenantB, QStringLiteral("13800000001"), md5("b-user-pw"), QStringLiteral("2001"));
    return people;
}

// The window and its controls, by the names of its form.
struct Form
{
    // Binds each member to the window's child with the form's object name.
    explicit Form(TFrmLogin &w)
        : window(w)
        , edtTenant(control<QLineEdit>(w, "edtTenant"))
        , edtMobile(control<QLineEdit>(w, "edtMobile"))
        , edtPwd(control<QLineEdit>(w, "edtPwd"))
        , CheckBox1(control<QCheckBox>(w, "CheckBox1"))
        , Image1(control<QLabel>(w, "Image1"))
        , Label1(control<QLabel>(w, "Label1"))
    {
    }

    // Held by reference, so a Form must not outlive its window. Scene declares form after window,
    // so form is destroyed first.
    TFrmLogin &window;
    QLineEdit *edtTenant;
    QLineEdit *edtMobile;
    QLineEdit *edtPwd;
    QCheckBox *CheckBox1; // remember the account and the mobile number
    QLabel *Image1;       // the sign-in picture
    QLabel *Label1;       // its caption
};

// The program after start-up, without Params.ini (the login window reads it
// at every show), and the login window, not shown yet. The main window is not
// run: the runner records what it was given instead.
class Scene final : public StartedProgram
{
public:
    // cloudPort: the cloud through 127.0.0.1 at that port (see
    // StartedProgram::startDataModule).
    explicit Scene(int cloudPort = 0)
    {
        startDataModule(false, cloudPort);
        // Sentinel for "no query result reached the module". Empty entry, network failure,
        // unwritable settings and bad cloud settings leave it as is. A rejection clears it to
        // empty, and a success sets the tenant id.
        dm->TenantId = QStringLiteral("untouched");
        // The window is built before the Form, because the Form holds a reference to it.
        window = makeWindow();
        form = std::make_unique<Form>(*window);
    }

    // Builds a login window on the scene's data module whose main-window runner only records its
    // call. It records the call count, whether the module passed in is the scene's own, the tenant
    // id at that moment, and whether the login window was still visible. The lambda captures this
    // and the raw window pointer, so it must not run after either is gone. rememberRoundTrip
    // builds a second window with it that shares the same counters.
    std::unique_ptr<TFrmLogin> makeWindow()
    {
        auto login = std::make_unique<TFrmLogin>(*dm);
        TFrmLogin *raw = login.get();
        login->mainWindowRunner = [this, raw](TDM &given) {
            ++mainRuns;
            runnerGotOurModule = &given == dm.get();
            tenantAtRun = given.TenantId;
            loginVisibleAtRun = raw->isVisible();
        };
        return login;
    }

    // Sets the texts directly, without key events, so only the click under test triggers anything.
    void fill(const QString &account, const QString &mobile, const QString &password)
    {
        form->edtTenant->setText(account);
        form->edtMobile->setText(mobile);
        form->edtPwd->setText(password);
    }

    // Reads the Login section of the scene's Params.ini. "<missing>" means the key was never
    // written, which enterInThePasswordBoxSignsIn uses to show nothing was saved.
    QString params(const QString &key) const
    {
        return IniFile(folder.file(QStringLiteral("Params.ini")))
            .ReadString(QStringLiteral("Login"), key, QStringLiteral("<missing>"));
    }

    std::unique_ptr<TFrmLogin> window;
    std::unique_ptr<Form> form;
    int mainRuns = 0;
    bool runnerGotOurModule = false;
    QString tenantAtRun;
    // Starts true, so in the success branch the !loginVisibleAtRun check only passes if the runner
    // actually ran and saw the window hidden.
    bool loginVisibleAtRun = true;
};

// A click on the sign-in picture or on its caption.
void clickSignIn(const Form &login, bool onCaption)
{
    // The point (3, 3) lies inside either label; the picture and its caption must both start a
    // sign-in.
    QTest::mouseClick(onCaption ? login.Label1 : login.Image1, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
}

} // namespace

// Needs the private cloud database running. init reseeds it before each test and data row, so
// every row sees the same three users.
class LoginTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void passwordHash_data();
    void passwordHash();
    void showsItsDesignedWindow();
    void emptyEntryMovesTheFocusAndDoesNothing_data();
    void emptyEntryMovesTheFocusAndDoesNothing();
    void signIn_data();
    void signIn();
    void rejectionKeepsTheWindowAndStillRemembers();
    void cloudDownThenUp();
    void rememberRoundTrip_data();
    void rememberRoundTrip();
    void showFillsOnlyForExactlyOne_data();
    void showFillsOnlyForExactlyOne();
    void unwritableSettingsEndTheAttemptBeforeTheQuery();
    void passwordIsNeverStoredOrLogged();
    void enterInThePasswordBoxSignsIn();
    void cloudSettingsAreNotTheNetwork_data();
    void cloudSettingsAreNotTheNetwork();

private:
    // Refreshed by init; ids change with every reseed, so expectations read them from here.
    CloudPeople m_people;
};

void LoginTest::initTestCase()
{
    // Skipping in initTestCase skips every test of the class.
    if (!CloudTestDb::available())
        QSKIP("the private cloud database is not running (scripts/cloud-db)");
}

void LoginTest::init()
{
    CloudTestDb::reset();
    m_people = seedCloud();
}

void LoginTest::passwordHash_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");

    // RFC 1321 test vectors: lower-case hex of the bytes.
    QTest::newRow("empty") << QString() << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("abc") << QStringLiteral("abc") << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
    // Chinese characters are hashed as their GBK bytes, not as UTF-8.
    QTest::newRow("GBK") << QStringLiteral("密码123") << QStringLiteral("023b1f07f0a78fc82f15fc1cebe93524");
    QTest::newRow("GBK mixed") << QStringLiteral("考勤Pass9") << QStringLiteral("6700be1c4b05f42ca3822552a0a06a4a");
}

// The digests are fixed, so this pins the hashing of GBK-encoded and ASCII input independently of
// the seeded cloud rows.
void LoginTest::passwordHash()
{
    QFETCH(QString, password);
    QFETCH(QString, expected);
    QCOMPARE(SignIn::PasswordHash(password), expected);
}

// Checks the form as designed before any show: the caption, the checked remember box, tooltips,
// the masked password, labels that take no focus, and a close button without minimize or maximize.
// It then shows the window and checks the tab order and the caption that showing puts in place.
void LoginTest::showsItsDesignedWindow()
{
    Scene scene;
    const Form &w = *scene.form;

    // The designed caption until the first show replaces it.
    QCOMPARE(w.window.windowTitle(), QStringLiteral("Quarvel考勤登录"));
    QVERIFY(w.CheckBox1->isChecked());
    QCOMPARE(w.CheckBox1->text(), QStringLiteral("记住企业账号和手机号码"));
    QCOMPARE(w.edtTenant->toolTip(), QStringLiteral("请输入企业账号"));
    QCOMPARE(w.edtMobile->toolTip(), QStringLiteral("请输入手机号码"));
    QCOMPARE(w.edtPwd->toolTip(), QStringLiteral("请输入密码"));
    QCOMPARE(w.edtPwd->echoMode(), QLineEdit::Password);
    QCOMPARE(w.Label1->text(), QStringLiteral("登       录"));
    QCOMPARE(w.Image1->focusPolicy(), Qt::NoFocus);
    QCOMPARE(w.Label1->focusPolicy(), Qt::NoFocus);
    QVERIFY(!(w.window.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(w.window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.window.windowFlags() & Qt::WindowCloseButtonHint);

    bool sloganShown = false;
    for (const QLabel *label : w.window.findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("Quarvel考勤，让考勤更简单、管理更方便")) {
            sloganShown = true;
            QVERIFY(label->font().bold());
            QVERIFY(label->alignment() & Qt::AlignHCenter);
        }
    }
    QVERIFY(sloganShown);

    // Tab order: account, mobile, password, check box.
    w.window.show();
    // Walks the focus chain from the account box and skips widgets without tab focus, such as the
    // two NoFocus labels. The first four widgets reached must be the three boxes and the check
    // box.
    QList<QWidget *> order;
    QWidget *next = w.edtTenant;
    for (int i = 0; i < 4; ++i) {
        order.append(next);
        do {
            next = next->nextInFocusChain();
        } while (!(next->focusPolicy() & Qt::TabFocus));
    }
    QCOMPARE(order, (QList<QWidget *>{w.edtTenant, w.edtMobile, w.edtPwd, w.CheckBox1}));
    QCOMPARE(w.window.windowTitle(), QStringLiteral("Quarvel考勤"));
}

void LoginTest::emptyEntryMovesTheFocusAndDoesNothing_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("focused");

    QTest::newRow("all empty") << QString() << QString() << QString() << QStringLiteral("edtTenant");
    QTest::newRow("account blank, others filled")
        << QStringLiteral("   ") << QStringLiteral("13800000001") << QStringLiteral("user-pw")
        << QStringLiteral("edtTenant");
    QTest::newRow("mobile empty") << QStringLiteral("QV001") << QString() << QStringLiteral("user-pw")
                                  << QStringLiteral("edtMobile");
    QTest::newRow("mobile blank") << QStringLiteral("QV001") << QStringLiteral(" \t ") << QString()
                                  << QStringLiteral("edtMobile");
    QTest::newRow("password empty") << QStringLiteral("QV001") << QStringLiteral("13800000001") << QString()
                                    << QStringLiteral("edtPwd");
    QTest::newRow("password blanks only") << QStringLiteral("QV001") << QStringLiteral("13800000001")
                                          << QStringLiteral("    ") << QStringLiteral("edtPwd");
}

// Focus starts on the check box, so a move to the expected box is visible. Whitespace-only entries
// count as empty, and the first empty box in the order account, mobile, password gets the focus.
// For example, "mobile blank" with an empty password lands on edtMobile. Nothing else may happen:
// no box, no settings file, no change to TenantId, and no main window.
void LoginTest::emptyEntryMovesTheFocusAndDoesNothing()
{
    QFETCH(QString, account);
    QFETCH(QString, mobile);
    QFETCH(QString, password);
    QFETCH(QString, focused);

    Scene scene;
    const Form &w = *scene.form;
    w.window.show();
    scene.fill(account, mobile, password);
    w.CheckBox1->setFocus();

    clickSignIn(w, false);

    QVERIFY(w.window.focusWidget());
    QCOMPARE(w.window.focusWidget()->objectName(), focused);
    QVERIFY(scene.messages->boxes.isEmpty());
    // No Params.ini means remembering happens only after the entries pass the empty check;
    // rememberRoundTrip shows it is written otherwise.
    QVERIFY(!QFile::exists(scene.folder.file(QStringLiteral("Params.ini"))));
    QCOMPARE(scene.dm->TenantId, QStringLiteral("untouched"));
    QCOMPARE(scene.mainRuns, 0);
    QVERIFY(w.window.isVisible());
}

// A sign-in passes with the user's own password or with the tenant's password for any user of that
// tenant. The account can be given by tenant name or code, and blanks around the entries are
// trimmed. Passwords from another tenant, an unknown mobile number or an unknown account are
// rejected, as are entries with quoting characters. onCaption alternates between the picture and
// its caption.
void LoginTest::signIn_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("onCaption");
    QTest::addColumn<QString>("tenant"); // "A", "B" or empty for a rejection

    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    const QString none;

    QTest::newRow("user's password, tenant name") << QStringLiteral("示例企业") << QStringLiteral("13800000001")
                                                  << QStringLiteral("user-pw") << false << a;
    QTest::newRow("user's password, tenant code")
        << QStringLiteral("QV001") << QStringLiteral("13800000001") << QStringLiteral("user-pw") << true << a;
    QTest::newRow("tenant's password, first user")
        << QStringLiteral("QV001") << QStringLiteral("13800000001") << QStringLiteral("tenant-pw") << false << a;
    QTest::newRow("tenant's password, second user")
        << QStringLiteral("示例企业") << QStringLiteral("13800000002") << QStringLiteral("tenant-pw") << true << a;
    QTest::newRow("Chinese password as GBK")
        << QStringLiteral("QV001") << QStringLiteral("13800000002") << QStringLiteral("密码123") << false << a;
    QTest::newRow("blanks around every entry") << QStringLiteral("  QV001 ") << QStringLiteral(" 13800000001  ")
                                               << QStringLiteral("  user-pw  ") << true << a;
    QTest::newRow("same mobile, other tenant")
        << QStringLiteral("QV002") << QStringLiteral("13800000001") << QStringLiteral("b-user-pw") << false << b;

    QTest::newRow("wrong password") << QStringLiteral("QV001") << QStringLiteral("13800000001")
                                    << QStringLiteral("nope") << false << none;
    QTest::newRow("password of the same mobile in another tenant")
        << QStringLiteral("QV001") << QStringLiteral("13800000001") << QStringLiteral("b-user-pw") << false << none;
    QTest::newRow("another tenant's password")
        << QStringLiteral("QV002") << QStringLiteral("13800000001") << QStringLiteral("tenant-pw") << true << none;
    QTest::newRow("unknown mobile") << QStringLiteral("QV001") << QStringLiteral("13900000000")
                                    << QStringLiteral("tenant-pw") << false << none;
    QTest::newRow("unknown account") << QStringLiteral("QV009") << QStringLiteral("13800000001")
                                     << QStringLiteral("user-pw") << false << none;

    // Quoting characters are values, never statement text.
    QTest::newRow("apostrophe in account") << QStringLiteral("x' or '1'='1") << QStringLiteral("13800000001")
                                           << QStringLiteral("user-pw") << false << none;
    QTest::newRow("apostrophe in mobile") << QStringLiteral("QV001") << QStringLiteral("' or ''='")
                                          << QStringLiteral("user-pw") << false << none;
    QTest::newRow("apostrophe in password") << QStringLiteral("QV001") << QStringLiteral("13800000001")
                                            << QStringLiteral("' or '1'='1") << true << none;
    QTest::newRow("backslash and quote") << QStringLiteral("QV001\\") << QStringLiteral("1380000000\"1")
                                         << QStringLiteral("pw'--") << false << none;
}

// On rejection there must be exactly one information box with the rejection text, TenantId cleared
// to empty, and no main window. On success there must be no box, TenantId set to the expected
// tenant, and the runner called once with the scene's module. The login window must already be
// hidden when the runner ran.
void LoginTest::signIn()
{
    QFETCH(QString, account);
    QFETCH(QString, mobile);
    QFETCH(QString, password);
    QFETCH(bool, onCaption);
    QFETCH(QString, tenant);

    Scene scene;
    const Form &w = *scene.form;
    w.window.show();
    scene.fill(account, mobile, password);

    clickSignIn(w, onCaption);

    if (tenant.isEmpty()) {
        QCOMPARE(scene.messages->boxes.size(), 1);
        QCOMPARE(scene.messages->boxes.first().kind, BoxKind::Information);
        QCOMPARE(scene.messages->boxes.first().title, QStringLiteral("信息"));
        QCOMPARE(scene.messages->boxes.first().text, UMsgConst::LoginRejected);
        QCOMPARE(scene.dm->TenantId, QString()); // no row
        QCOMPARE(scene.mainRuns, 0);
        QVERIFY(w.window.isVisible());
    } else {
        const int expected = tenant == QLatin1String("A") ? m_people.tenantA : m_people.tenantB;
        // On failure, the recorded box texts are printed, joined by "|".
        QVERIFY2(scene.messages->boxes.isEmpty(), qPrintable(scene.messages->texts().join(QLatin1Char('|'))));
        QCOMPARE(scene.dm->TenantId, QString::number(expected));
        QCOMPARE(scene.mainRuns, 1);
        QVERIFY(scene.runnerGotOurModule);
        QCOMPARE(scene.tenantAtRun, QString::number(expected));
        QVERIFY(!scene.loginVisibleAtRun);
        QVERIFY(!w.window.isVisible());
    }
}

// A rejection leaves the typed text, with its blanks, in the boxes, but the settings get the
// trimmed values. A second click in the same window then succeeds. The box count stays 1 because
// the earlier box is not cleared and a success adds none.
void LoginTest::rejectionKeepsTheWindowAndStillRemembers()
{
    Scene scene;
    const Form &w = *scene.form;
    w.window.show();
    scene.fill(QStringLiteral(" QV001 "), QStringLiteral("13800000001 "), QStringLiteral("wrong"));

    clickSignIn(w, true);

    QCOMPARE(scene.messages->texts(), QStringList{UMsgConst::LoginRejected});
    // The boxes keep what was typed; the settings hold the trimmed values.
    QCOMPARE(w.edtTenant->text(), QStringLiteral(" QV001 "));
    QCOMPARE(w.edtPwd->text(), QStringLiteral("wrong"));
    QCOMPARE(scene.params(QStringLiteral("islogin")), QStringLiteral("1"));
    QCOMPARE(scene.params(QStringLiteral("tenant")), QStringLiteral("QV001"));
    QCOMPARE(scene.params(QStringLiteral("mobile")), QStringLiteral("13800000001"));

    // A second attempt in the same window succeeds.
    w.edtPwd->setText(QStringLiteral("user-pw"));
    clickSignIn(w, false);
    QCOMPARE(scene.messages->boxes.size(), 1);
    QCOMPARE(scene.mainRuns, 1);
    QCOMPARE(scene.dm->TenantId, QString::number(m_people.tenantA));
}

// Routes the module through a proxy whose connections are cut before the first attempt. That
// attempt must give the network-failure box and leave TenantId untouched, since no query result
// arrived, but Params.ini is still written. After resume, the next click in the same window must
// connect again and sign in.
void LoginTest::cloudDownThenUp()
{
    TcpProxy proxy(CloudTestDb::host(), quint16(CloudTestDb::port()));
    QVERIFY(proxy.start());
    proxy.cutAll();

    Scene scene(proxy.port());
    const Form &w = *scene.form;
    w.window.show();
    scene.fill(QStringLiteral("QV001"), QStringLiteral("13800000001"), QStringLiteral("user-pw"));

    clickSignIn(w, false);

    QCOMPARE(scene.messages->boxes.size(), 1);
    QCOMPARE(scene.messages->boxes.first().kind, BoxKind::Information);
    QCOMPARE(scene.messages->boxes.first().text, UMsgConst::NetworkFailed);
    QCOMPARE(scene.dm->TenantId, QStringLiteral("untouched"));
    QCOMPARE(scene.mainRuns, 0);
    QVERIFY(w.window.isVisible());
    // Remembered before the query, whatever its outcome.
    QCOMPARE(scene.params(QStringLiteral("islogin")), QStringLiteral("1"));
    QCOMPARE(scene.params(QStringLiteral("tenant")), QStringLiteral("QV001"));

    // The server is back: the next attempt connects again and signs in.
    proxy.resume();
    // Clears the first box so the emptiness check below covers only the second attempt.
    scene.messages->clear();
    clickSignIn(w, true);

    QVERIFY2(scene.messages->boxes.isEmpty(), qPrintable(scene.messages->texts().join(QLatin1Char('|'))));
    QCOMPARE(scene.mainRuns, 1);
    QCOMPARE(scene.dm->TenantId, QString::number(m_people.tenantA));
}

void LoginTest::rememberRoundTrip_data()
{
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("signsIn");

    QTest::newRow("remember, rejected") << true << false;
    QTest::newRow("remember, signed in") << true << true;
    QTest::newRow("forget, rejected") << false << false;
    QTest::newRow("forget, signed in") << false << true;
}

// Seeds settings from an earlier run plus an unrelated SrcDB key. Showing fills the old account.
// One attempt with the remember box set or cleared then follows. islogin and the remembered values
// must follow the check box whether or not the sign-in succeeds, and SrcDB/PointId must survive. A
// fresh window with its check box unchecked then shows what was remembered, or empty boxes, and
// never a password.
void LoginTest::rememberRoundTrip()
{
    QFETCH(bool, remember);
    QFETCH(bool, signsIn);

    Scene scene;
    // Values remembered by an earlier run, and other settings that must stay.
    scene.folder.writeParams({{QStringLiteral("SrcDB/PointId"), QStringLiteral("7")},
                              {QStringLiteral("Login/islogin"), QStringLiteral("1")},
                              {QStringLiteral("Login/tenant"), QStringLiteral("旧企业")},
                              {QStringLiteral("Login/mobile"), QStringLiteral("13000000000")}});
    const Form &w = *scene.form;
    w.window.show();
    QCOMPARE(w.edtTenant->text(), QStringLiteral("旧企业"));

    scene.fill(QStringLiteral("示例企业"), QStringLiteral("13800000001"),
               signsIn ? QStringLiteral("user-pw") : QStringLiteral("wrong"));
    w.CheckBox1->setChecked(remember);
    clickSignIn(w, false);
    QCOMPARE(scene.mainRuns, signsIn ? 1 : 0);

    QCOMPARE(scene.params(QStringLiteral("islogin")), remember ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(scene.params(QStringLiteral("tenant")), remember ? QStringLiteral("示例企业") : QString());
    QCOMPARE(scene.params(QStringLiteral("mobile")), remember ? QStringLiteral("13800000001") : QString());
    QCOMPARE(IniFile(scene.folder.file(QStringLiteral("Params.ini")))
                 .ReadString(QStringLiteral("SrcDB"), QStringLiteral("PointId"), QString()),
             QStringLiteral("7"));

    // The next start shows what was remembered, or nothing.
    const std::unique_ptr<TFrmLogin> nextWindow = scene.makeWindow();
    const Form next(*nextWindow);
    next.CheckBox1->setChecked(false);
    next.window.show();
    QCOMPARE(next.edtTenant->text(), remember ? QStringLiteral("示例企业") : QString());
    QCOMPARE(next.edtMobile->text(), remember ? QStringLiteral("13800000001") : QString());
    QCOMPARE(next.edtPwd->text(), QString());
    QCOMPARE(next.CheckBox1->isChecked(), remember);
}

// Only islogin exactly "1" fills the boxes; "0", "01", "10", "true" and empty do not. When the
// mobile key is missing, the mobile box is filled with an empty string. The last row expects the
// section and keys to be matched regardless of case.
void LoginTest::showFillsOnlyForExactlyOne_data()
{
    QTest::addColumn<Params>("params");
    QTest::addColumn<bool>("fills");
    QTest::addColumn<QString>("mobile"); // when filled

    QTest::newRow("no settings file") << Params() << false << QString();
    QTest::newRow("no Login section") << Params{{QStringLiteral("SrcDB/PointId"), QStringLiteral("3")}} << false
                                      << QString();
    // Builds the three Login keys with only islogin varying.
    const auto with = [](const QString &islogin) {
        return Params{{QStringLiteral("Login/islogin"), islogin},
                      {QStringLiteral("Login/tenant"), QStringLiteral("QV001")},
                      {QStringLiteral("Login/mobile"), QStringLiteral("13800000001")}};
    };
    QTest::newRow("1") << with(QStringLiteral("1")) << true << QStringLiteral("13800000001");
    QTest::newRow("0") << with(QStringLiteral("0")) << false << QString();
    QTest::newRow("01") << with(QStringLiteral("01")) << false << QString();
    QTest::newRow("10") << with(QStringLiteral("10")) << false << QString();
    QTest::newRow("true") << with(QStringLiteral("true")) << false << QString();
    QTest::newRow("empty") << with(QString()) << false << QString();
    QTest::newRow("1, mobile key missing")
        << Params{{QStringLiteral("Login/islogin"), QStringLiteral("1")}, {QStringLiteral("Login/tenant"), QStringLiteral("QV001")}}
        << true << QString();
    QTest::newRow("section and key in other case")
        << Params{{QStringLiteral("LOGIN/IsLogin"), QStringLiteral("1")},
                  {QStringLiteral("LOGIN/Tenant"), QStringLiteral("QV001")},
                  {QStringLiteral("LOGIN/MOBILE"), QStringLiteral("13800000001")}}
        << true << QStringLiteral("13800000001");
}

// Types into the boxes and unchecks the remember box before showing. The boxes keep the typed text
// unless a fill replaces it, and the check box must then equal fills, which proves the show sets
// it. The password box is emptied either way. The second half rewrites Params.ini while the window
// is hidden and shows it again, to prove the file is read at every show.
void LoginTest::showFillsOnlyForExactlyOne()
{
    QFETCH(Params, params);
    QFETCH(bool, fills);
    QFETCH(QString, mobile);

    Scene scene;
    // An empty parameter list writes nothing, which gives the "no settings file" row.
    if (!params.isEmpty())
        scene.folder.writeParams(params);
    const Form &w = *scene.form;
    // What the clerk typed before the show stays unless "1" replaces it; the
    // password box is always emptied.
    scene.fill(QStringLiteral("typed"), QStringLiteral("typed mobile"), QStringLiteral("secret"));
    w.CheckBox1->setChecked(false);

    w.window.show();

    QCOMPARE(w.window.windowTitle(), QStringLiteral("Quarvel考勤"));
    QCOMPARE(w.edtTenant->text(), fills ? QStringLiteral("QV001") : QStringLiteral("typed"));
    QCOMPARE(w.edtMobile->text(), fills ? mobile : QStringLiteral("typed mobile"));
    QCOMPARE(w.CheckBox1->isChecked(), fills);
    QCOMPARE(w.edtPwd->text(), QString());
    QVERIFY(scene.messages->boxes.isEmpty());

    // Every show reads again.
    w.window.hide();
    w.edtPwd->setText(QStringLiteral("again"));
    scene.folder.writeParams({{QStringLiteral("Login/islogin"), QStringLiteral("1")},
                              {QStringLiteral("Login/tenant"), QStringLiteral("QV002")},
                              {QStringLiteral("Login/mobile"), QStringLiteral("13900000009")}});
    w.window.show();
    QCOMPARE(w.edtTenant->text(), QStringLiteral("QV002"));
    QCOMPARE(w.edtMobile->text(), QStringLiteral("13900000009"));
    QCOMPARE(w.edtPwd->text(), QString());
}

void LoginTest::unwritableSettingsEndTheAttemptBeforeTheQuery()
{
    // A directory named Params.ini makes the settings write fail.
    Scene scene;
    // A folder in the way of Params.ini: no write can replace it.
    QVERIFY(QDir(scene.folder.path()).mkdir(QStringLiteral("Params.ini")));
    const Form &w = *scene.form;
    w.window.show();
    scene.fill(QStringLiteral("QV001"), QStringLiteral("13800000001"), QStringLiteral("user-pw"));

    clickSignIn(w, false);

    // Exactly one error box. TenantId stays untouched and the main window is not run, so the
    // attempt stopped before any query.
    QCOMPARE(scene.messages->boxes.size(), 1);
    const MessageRecorder::Box box = scene.messages->boxes.first();
    QCOMPARE(box.kind, BoxKind::Error);
    // What failed and what to do in Chinese, then the detail.
    QVERIFY2(box.text.startsWith(QStringLiteral("无法保存设置文件")), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("\n详细信息：Unable to write to ")), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("Params.ini")), qPrintable(box.text));
    QCOMPARE(scene.dm->TenantId, QStringLiteral("untouched"));
    QCOMPARE(scene.mainRuns, 0);
    QVERIFY(w.window.isVisible());
}

// Makes a rejected attempt and then a successful one with Chinese passwords. Params.ini must then
// contain neither password as GBK bytes, nor the MD5 hex of the correct one, nor its UTF-8 form.
// The log must stay empty.
void LoginTest::passwordIsNeverStoredOrLogged()
{
    Scene scene;
    const Form &w = *scene.form;
    w.window.show();
    const QString password = QStringLiteral("密码123");

    // A rejected, a failed and a successful attempt.
    scene.fill(QStringLiteral("QV001"), QStringLiteral("13800000002"), QStringLiteral("密码999"));
    clickSignIn(w, false);
    scene.fill(QStringLiteral("QV001"), QStringLiteral("13800000002"), password);
    clickSignIn(w, false);
    QCOMPARE(scene.mainRuns, 1);

    const QByteArray params = scene.folder.readBytes(QStringLiteral("Params.ini"));
    // The file must exist and hold data, otherwise the absence checks below would pass trivially.
    QVERIFY(!params.isEmpty());
    for (const QByteArray &secret : {ChinesePasswordGbk, QByteArrayLiteral("\xc3\xdc\xc2\xeb" "999"),
                                     md5(ChinesePasswordGbk).toLatin1(), password.toUtf8()}) {
        QVERIFY(!params.contains(secret));
    }
    // Nothing of the sign-in goes to the log.
    QCOMPARE(scene.folder.logTexts(), QStringList());
}

void LoginTest::enterInThePasswordBoxSignsIn()
{
    Scene scene;
    const Form &w = *scene.form;
    w.window.show();

    // Without a password, Enter does what the button does: focus, no query.
    scene.fill(QStringLiteral("QV001"), QStringLiteral("13800000001"), QString());
    // Return with an empty password must act like the button's empty path: no main window and no
    // islogin key written.
    QTest::keyClick(w.edtPwd, Qt::Key_Return);
    QCOMPARE(scene.mainRuns, 0);
    QCOMPARE(scene.params(QStringLiteral("islogin")), QStringLiteral("<missing>"));

    w.edtPwd->setText(QStringLiteral("user-pw"));
    QTest::keyClick(w.edtPwd, Qt::Key_Return);
    QVERIFY2(scene.messages->boxes.isEmpty(), qPrintable(scene.messages->texts().join(QLatin1Char('|'))));
    QCOMPARE(scene.mainRuns, 1);
    QCOMPARE(scene.dm->TenantId, QString::number(m_people.tenantA));
}

void LoginTest::cloudSettingsAreNotTheNetwork_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("named"); // in the box

    QTest::newRow("wrong CloudPassword") << "password" << QStringLiteral("CloudPassword");
    QTest::newRow("CloudPort that is no port") << "port" << QStringLiteral("CloudPort");
}

// Corrupts the module's cloud password or port and reapplies the connection settings, so the
// sign-in below connects with the altered value. The result must be one error box that names the
// setting, the configuration file and a detail part, without revealing the application's database
// password. Exactly one log line must be written, with the expected prefix.
void LoginTest::cloudSettingsAreNotTheNetwork()
{
    QFETCH(QString, setting);
    QFETCH(QString, named);

    Scene scene;
    if (setting == QLatin1String("password"))
        scene.dm->CloudPassword = QStringLiteral("not-the-password");
    else
        scene.dm->CloudPort = QStringLiteral("3306x");
    // Applied after the change so the module's connection picks up the altered field before the
    // click.
    scene.dm->ConfigureCloudConnection();
    const Form &w = *scene.form;
    w.window.show();
    scene.fill(QStringLiteral("QV001"), QStringLiteral("13800000001"), QStringLiteral("user-pw"));

    clickSignIn(w, false);

    // Not "网络连接失败": the clerk is told it is the program's own cloud
    // setting, and which one.
    QCOMPARE(scene.messages->boxes.size(), 1);
    const MessageRecorder::Box box = scene.messages->boxes.first();
    QCOMPARE(box.kind, BoxKind::Error);
    QVERIFY2(box.text.contains(named) && box.text.contains(QStringLiteral("Quarvel.conf"))
                 && box.text.contains(QStringLiteral("\n详细信息：")),
             qPrintable(box.text));
    QVERIFY(!box.text.contains(CloudTestDb::appPassword()));
    QCOMPARE(scene.mainRuns, 0);
    QVERIFY(w.window.isVisible());
    const QStringList log = scene.folder.logTexts();
    QCOMPARE(log.size(), 1);
    QVERIFY(log.constFirst().startsWith(QStringLiteral("连接云数据库失败:")));
}

// Uses a full application object because widgets are created and shown.
QTEST_MAIN(LoginTest)
#include "tst_login.moc"
