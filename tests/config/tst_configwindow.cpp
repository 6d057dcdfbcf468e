// The configuration window against the private cloud database (least-privilege
// account) and SQLite clock files reached through ODBC, shown offscreen.

#include "TestSupport.h"

#include "core/data/UDM.h"
#include "core/settings/CodePage.h"
#include "core/settings/Des.h"
#include "core/settings/IniFile.h"
#include "gui/config/UFrmConfig.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using Params = QList<QPair<QString, QString>>;

// Text of the first device-type entry (index 0), whose controls show the open button and disable
// the server edits.
const QString ZkType = QStringLiteral("中控指纹机");
// Text of the second device-type entry (index 1), whose controls hide the open button and enable
// the server edits.
const QString KemiType = QStringLiteral("科密指纹机");
// The key passed to DesDecryptHex in saveWritesParamsAndDataModule to read back the saved
// password.
const QByteArray CipherKey = QByteArrayLiteral("qmtwer");

// "考勤Pass9" enciphered under the default key, as a saved Params.ini holds it.
const QString SavedPasswordHex = QStringLiteral("2971625209A36DD29C8AEB431BB1DCAD");

// The window and its controls, by the names of its form.
struct Form
{
    // Fetches each control by its object name through TestSupport's control<>, so the tests
    // address widgets by the form's names and not by layout.
    explicit Form(TFrmConfig &w)
        : window(w)
        , PageControl1(control<QTabWidget>(w, "PageControl1"))
        , ComboBox2(control<QComboBox>(w, "ComboBox2"))
        , ComboBox1(control<QComboBox>(w, "ComboBox1"))
        , edtMDBFile(control<QLineEdit>(w, "edtMDBFile"))
        , EdtIP(control<QLineEdit>(w, "EdtIP"))
        , edtUser(control<QLineEdit>(w, "edtUser"))
        , edtMDBPassword(control<QLineEdit>(w, "edtMDBPassword"))
        , btnDir(control<QPushButton>(w, "btnDir"))
        , btnFind(control<QPushButton>(w, "btnFind"))
        , BitBtn1(control<QPushButton>(w, "BitBtn1"))
        , btnSave(control<QPushButton>(w, "btnSave"))
        , btnExt(control<QPushButton>(w, "btnExt"))
        , dlgOpen1(control<QFileDialog>(w, "dlgOpen1"))
    {
    }

    // A reference into the window. Scene declares form after window, so the Form is destroyed
    // before the window it points into.
    TFrmConfig &window;
    QTabWidget *PageControl1;
    QComboBox *ComboBox2; // device type
    QComboBox *ComboBox1; // punch point
    QLineEdit *edtMDBFile;
    QLineEdit *EdtIP;
    QLineEdit *edtUser;
    QLineEdit *edtMDBPassword;
    QPushButton *btnDir;
    QPushButton *btnFind;
    QPushButton *BitBtn1;
    QPushButton *btnSave;
    QPushButton *btnExt;
    QFileDialog *dlgOpen1;
};

// The program after start-up with Params.ini (settings loaded) and, once
// opened, the window shown offscreen.
class Scene final : public StartedProgram
{
public:
    // cloudPort: the cloud through 127.0.0.1 at that port (see
    // StartedProgram::startDataModule).
    explicit Scene(const Params &params, bool withParamsFile = true, int cloudPort = 0)
    {
        // Without Params.ini the program starts from its defaults; saveWithoutParamsWritesNothing
        // relies on that.
        if (withParamsFile)
            folder.writeParams(params);
        // The boxes raised during start-up are cleared, so each test counts only the boxes its own
        // steps raise.
        startDataModule(true, cloudPort);
        messages->clear();
    }

    // Sets TenantId before building the window: the tests check the punch-point list right after
    // open, with no further step. The window is shown and waited for, so the visibility and focus
    // checks work offscreen.
    const Form &open(const QString &tenantId)
    {
        dm->TenantId = tenantId;
        window = std::make_unique<TFrmConfig>(*dm);
        window->show();
        // An unexposed window only produces a warning. The test goes on, and its later visibility
        // checks report the failure.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the configuration window was not exposed");
        form = std::make_unique<Form>(*window);
        return *form;
    }

    // Reads the SrcDB key from the Params.ini on disk, not from the data module. This lets tests
    // tell what was saved from what the window only set in memory. "<missing>" marks an absent
    // key, which differs from an empty value.
    QString saved(const QString &key) const
    {
        return IniFile(folder.file(QStringLiteral("Params.ini"))).ReadString(QStringLiteral("SrcDB"), key,
                                                                              QStringLiteral("<missing>"));
    }

    std::unique_ptr<TFrmConfig> window;
    std::unique_ptr<Form> form;
};

// What the clerk does when picking an entry of a drop-down list.
void choose(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// A real mouse click, so the button's clicked signal runs as it would for the clerk.
void click(QPushButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Every entry's text in list order, for comparing whole lists.
QStringList items(const QComboBox *box)
{
    QStringList result;
    for (int i = 0; i < box->count(); ++i)
        result.append(box->itemText(i));
    return result;
}

// Answers the file dialog once it is up.
void whenFileDialogOpens(QFileDialog *dialog, std::function<void(QFileDialog *)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, dialog, answer] {
        if (dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

} // namespace

class ConfigWindowTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void showsItsFixedTexts();
    void opensWithTheDefaultTypeUnselected();
    void fillsTheEditsFromParams();
    void showsTheSavedTypeWithoutTouchingTheEdits_data();
    void showsTheSavedTypeWithoutTouchingTheEdits();
    void choosingATypeSetsTheEdits_data();
    void choosingATypeSetsTheEdits();
    void listsTheTenantsPunchPoints_data();
    void listsTheTenantsPunchPoints();
    void tenantWithoutPointsGetsAnEmptyList();
    void choosingAPointSetsPointIdAtOnce();
    void apostropheInTenantIdChangesNothing();
    void cloudFailureStillOpensTheWindow_data();
    void cloudFailureStillOpensTheWindow();
    void openButtonPutsThePickedFile();
    void testConnection_data();
    void testConnection();
    void testWithoutFileNameFocusesIt();
    void testWithUnwritableLogShowsTheReason();
    void preparesTheClockTableOnce();
    void saveWritesParamsAndDataModule_data();
    void saveWritesParamsAndDataModule();
    void saveWithoutParamsWritesNothing();
    void saveWithNoTypeSelectedWritesAnEmptyType();
    void refusedWriteLeavesTheDataModule();
    void exitClosesWithoutSaving();
};

// Skips every test when the private database is down. Otherwise it makes the program's cloud
// connection use that database.
void ConfigWindowTest::initTestCase()
{
    if (!CloudTestDb::available())
        QSKIP("the private cloud database is not running (scripts/cloud-db)");
    CloudTestDb::useForProgram();
}

void ConfigWindowTest::init()
{
    // Each test adds its own tenants and points to an empty cloud.
    CloudTestDb::reset();
}

// Checks the window's title, its single tab, both device types in order, the read-only lists,
// tooltips, password masking, button captions and the file filter. It also checks the eight
// lblNote labels, which must be visible and match expectedNotes in order.
void ConfigWindowTest::showsItsFixedTexts()
{
    Scene scene({{QStringLiteral("Login/islogin"), QStringLiteral("0")}});
    const Form &w = scene.open(QStringLiteral("1"));

    QCOMPARE(w.window.windowTitle(), QStringLiteral("考勤机配置"));
    QCOMPARE(w.PageControl1->count(), 1);
    QCOMPARE(w.PageControl1->tabText(0), QStringLiteral("考勤机配置"));
    QCOMPARE(items(w.ComboBox2), QStringList({QStringLiteral("中控指纹机"), QStringLiteral("科密指纹机")}));
    QVERIFY(!w.ComboBox2->isEditable());
    QVERIFY(!w.ComboBox1->isEditable());
    QCOMPARE(w.edtMDBFile->toolTip(), QStringLiteral("考勤机的数据库"));
    QCOMPARE(w.edtMDBPassword->toolTip(), QStringLiteral("连接考勤机数据库的密码"));
    QCOMPARE(w.edtMDBPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(w.btnDir->text(), QStringLiteral("打开"));
    QCOMPARE(w.btnFind->text(), QStringLiteral("测试数据库连接"));
    QCOMPARE(w.BitBtn1->text(), QStringLiteral("初始化"));
    QCOMPARE(w.btnSave->text(), QStringLiteral("保存[&S]"));
    QCOMPARE(w.btnExt->text(), QStringLiteral("退出[&X]"));
    QVERIFY(w.btnSave->isVisible());
    QVERIFY(w.btnExt->isVisible());
    QCOMPARE(w.dlgOpen1->nameFilters(), QStringList({QStringLiteral("MDB文件 (*.mdb)")}));

    const QStringList expectedNotes = {
        QStringLiteral("说明："),
        QStringLiteral("1、指纹考勤机的人员编号和Quarvel考勤的人员编号必须一致；Quarvel考勤必须设置有类型为“指纹打卡”的打卡点；"),
        QStringLiteral("2、选择考勤机的类型，暂时支持中控和科密指纹考勤机；"),
        QStringLiteral("3、中控考勤机需要选择安装目录下的mdb文件，如果有密码需要输入数据库的密码；"),
        QStringLiteral("   科密考勤机选择输入sqlserver的数据库名称、地址、用户和密码；"),
        QStringLiteral("4、点击“测试数据库连接”按钮，测试连接是否成功，直到成功为止；"),
        QStringLiteral("5、点击“初始化”按钮，成功后，选择该考勤机对应“Quarvel考勤后台”设置的打卡点；"),
        QStringLiteral("6、点击“保存”按钮，考勤机配置工作完成；"),
    };
    QStringList notes;
    // The eight labels lblNote1 to lblNote8 map one to one onto the eight expected notes.
    for (int i = 1; i <= 8; ++i) {
        const auto *label = w.window.findChild<QLabel *>(QStringLiteral("lblNote%1").arg(i));
        QVERIFY(label);
        QVERIFY(label->isVisible());
        notes.append(label->text());
    }
    QCOMPARE(notes, expectedNotes);

    const QStringList labels = {QStringLiteral("考勤机类型"), QStringLiteral("数据库名称"), QStringLiteral("数据库地址"),
                                QStringLiteral("数据库用户"), QStringLiteral("数据库密码"), QStringLiteral("打卡点")};
    // Each field label must appear at least once among the window's visible labels, wherever it
    // sits.
    for (const QString &text : labels) {
        bool found = false;
        for (const QLabel *label : w.window.findChildren<QLabel *>())
            found = found || (label->text() == text && label->isVisible());
        QVERIFY2(found, qPrintable(text));
    }
}

// "access" matches neither list entry, so nothing is selected and all four edits stay enabled and
// empty. Opening the window must not rewrite DeviceType.
void ConfigWindowTest::opensWithTheDefaultTypeUnselected()
{
    // A Params.ini without SrcDB: the data module holds the default "access".
    Scene scene({{QStringLiteral("Login/islogin"), QStringLiteral("0")}});
    QCOMPARE(scene.dm->DeviceType, QStringLiteral("access"));
    const Form &w = scene.open(QStringLiteral("1"));

    QCOMPARE(w.ComboBox2->currentIndex(), -1);
    QCOMPARE(w.ComboBox2->currentText(), QString());
    QVERIFY(w.btnDir->isVisible());
    for (QLineEdit *edit : {w.edtMDBFile, w.EdtIP, w.edtUser, w.edtMDBPassword}) {
        QVERIFY2(edit->isEnabled(), qPrintable(edit->objectName()));
        QCOMPARE(edit->text(), QString());
    }
    QCOMPARE(scene.dm->DeviceType, QStringLiteral("access"));
    QVERIFY(scene.messages->boxes.isEmpty());
}

// The password is saved as enciphered hex and shown in plain text in its edit.
void ConfigWindowTest::fillsTheEditsFromParams()
{
    Scene scene({{QStringLiteral("SrcDB/Host"), QStringLiteral("192.168.1.20")},
                 {QStringLiteral("SrcDB/DBFile"), QStringLiteral("D:\\ZKTeco\\att2000.mdb")},
                 {QStringLiteral("SrcDB/UserName"), QStringLiteral("考勤员")},
                 {QStringLiteral("SrcDB/Password"), SavedPasswordHex}});
    const Form &w = scene.open(QStringLiteral("1"));

    QCOMPARE(w.EdtIP->text(), QStringLiteral("192.168.1.20"));
    QCOMPARE(w.edtMDBFile->text(), QStringLiteral("D:\\ZKTeco\\att2000.mdb"));
    QCOMPARE(w.edtUser->text(), QStringLiteral("考勤员"));
    QCOMPARE(w.edtMDBPassword->text(), QStringLiteral("考勤Pass9"));
}

// Columns: the saved type, the list index it should select, whether the open button is visible,
// and whether the host and user edits are enabled. A type matching no entry selects -1, shows the
// open button and enables the server edits.
void ConfigWindowTest::showsTheSavedTypeWithoutTouchingTheEdits_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("openVisible");
    QTest::addColumn<bool>("serverEnabled");

    QTest::newRow("zk") << QStringLiteral("中控指纹机") << 0 << true << false;
    QTest::newRow("kemi") << QStringLiteral("科密指纹机") << 1 << false << true;
    QTest::newRow("other text") << QStringLiteral("access") << -1 << true << true;
}

void ConfigWindowTest::showsTheSavedTypeWithoutTouchingTheEdits()
{
    QFETCH(QString, type);
    QFETCH(int, index);
    QFETCH(bool, openVisible);
    QFETCH(bool, serverEnabled);

    Scene scene({{QStringLiteral("SrcDB/Type"), type},
                 {QStringLiteral("SrcDB/Host"), QStringLiteral("10.0.0.9")},
                 {QStringLiteral("SrcDB/DBFile"), QStringLiteral("kq.mdb")},
                 {QStringLiteral("SrcDB/UserName"), QStringLiteral("kq")},
                 {QStringLiteral("SrcDB/Password"), SavedPasswordHex}});
    const Form &w = scene.open(QStringLiteral("1"));

    QCOMPARE(w.ComboBox2->currentIndex(), index);
    QCOMPARE(w.btnDir->isVisible(), openVisible);
    QCOMPARE(w.EdtIP->isEnabled(), serverEnabled);
    QCOMPARE(w.edtUser->isEnabled(), serverEnabled);
    QVERIFY(w.edtMDBFile->isEnabled());
    QVERIFY(w.edtMDBPassword->isEnabled());
    // Selecting the saved type is not a choice of the clerk: the edits keep
    // what Params.ini holds.
    QCOMPARE(w.EdtIP->text(), QStringLiteral("10.0.0.9"));
    QCOMPARE(w.edtMDBFile->text(), QStringLiteral("kq.mdb"));
    QCOMPARE(w.edtUser->text(), QStringLiteral("kq"));
    QCOMPARE(w.edtMDBPassword->text(), QStringLiteral("考勤Pass9"));
    QCOMPARE(scene.dm->DeviceType, type);
}

void ConfigWindowTest::choosingATypeSetsTheEdits_data()
{
    QTest::addColumn<QString>("savedType");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("openVisible");
    QTest::addColumn<bool>("serverEnabled");
    QTest::addColumn<QStringList>("edits"); // EdtIP, edtUser, edtMDBPassword, edtMDBFile

    QTest::newRow("zk from kemi") << QStringLiteral("科密指纹机") << QStringLiteral("中控指纹机") << true << false
                                  << QStringList({QString(), QString(), QString(), QString()});
    QTest::newRow("kemi from zk") << QStringLiteral("中控指纹机") << QStringLiteral("科密指纹机") << false << true
                                  << QStringList({QStringLiteral("127.0.0.1"), QStringLiteral("sa"), QString(),
                                                  QStringLiteral("BBSXP")});
    QTest::newRow("zk from default") << QStringLiteral("access") << QStringLiteral("中控指纹机") << true << false
                                     << QStringList({QString(), QString(), QString(), QString()});
    QTest::newRow("kemi from default") << QStringLiteral("access") << QStringLiteral("科密指纹机") << false << true
                                       << QStringList({QStringLiteral("127.0.0.1"), QStringLiteral("sa"), QString(),
                                                       QStringLiteral("BBSXP")});
}

// Choosing a type changes DeviceType in memory at once. Params.ini keeps the saved type until the
// clerk saves.
void ConfigWindowTest::choosingATypeSetsTheEdits()
{
    QFETCH(QString, savedType);
    QFETCH(QString, chosen);
    QFETCH(bool, openVisible);
    QFETCH(bool, serverEnabled);
    QFETCH(QStringList, edits);

    Scene scene({{QStringLiteral("SrcDB/Type"), savedType},
                 {QStringLiteral("SrcDB/Host"), QStringLiteral("10.0.0.9")},
                 {QStringLiteral("SrcDB/DBFile"), QStringLiteral("kq.mdb")},
                 {QStringLiteral("SrcDB/UserName"), QStringLiteral("kq")},
                 {QStringLiteral("SrcDB/Password"), SavedPasswordHex}});
    const Form &w = scene.open(QStringLiteral("1"));

    choose(w.ComboBox2, chosen);

    QCOMPARE(scene.dm->DeviceType, chosen);
    QCOMPARE(w.btnDir->isVisible(), openVisible);
    QCOMPARE(w.EdtIP->isEnabled(), serverEnabled);
    QCOMPARE(w.edtUser->isEnabled(), serverEnabled);
    QCOMPARE(QStringList({w.EdtIP->text(), w.edtUser->text(), w.edtMDBPassword->text(),
                          w.edtMDBFile->text()}),
             edits);
    // Nothing is saved by choosing, and the other fields keep their values.
    QCOMPARE(scene.saved(QStringLiteral("Type")), savedType);
    // Host and Password in the data module keep the saved values even though the edits now differ.
    QCOMPARE(scene.dm->Host, QStringLiteral("10.0.0.9"));
    QCOMPARE(scene.dm->Password, QStringLiteral("考勤Pass9"));
}

// savedPoint names a point whose id goes into Params.ini; an empty name saves no id. selected is
// the list index expected to be current.
void ConfigWindowTest::listsTheTenantsPunchPoints_data()
{
    QTest::addColumn<QString>("savedPoint"); // which point's id Params.ini holds
    QTest::addColumn<int>("selected");

    QTest::newRow("first") << QStringLiteral("前门") << 0;
    QTest::newRow("second") << QStringLiteral("后门") << 1;
    QTest::newRow("another tenant's point") << QStringLiteral("别家") << -1;
    QTest::newRow("none saved") << QString() << -1;
}

// Only the tenant's points of the first point type are listed, ordered by id (7 before 42) and
// shown as "id|name". Point 9, of the other type, and point 12, of the other tenant, are left out.
// A saved id that is not listed selects nothing, yet PointId keeps it.
void ConfigWindowTest::listsTheTenantsPunchPoints()
{
    QFETCH(QString, savedPoint);
    QFETCH(int, selected);

    const int tenant = CloudTestDb::addTenant(QStringLiteral("甲公司"), QStringLiteral("JIA"));
    const int other = CloudTestDb::addTenant(QStringLiteral("乙公司"), QStringLiteral("YI"));
    // Inserted out of id order: the list follows the ids.
    CloudTestDb::exec(QStringLiteral("INSERT INTO work_point (id, tenant_id, point_name, point_type) VALUES (?, ?, ?, ?)"),
                      {42, tenant, QStringLiteral("后门"), QStringLiteral("指纹打卡")});
    CloudTestDb::exec(QStringLiteral("INSERT INTO work_point (id, tenant_id, point_name, point_type) VALUES (?, ?, ?, ?)"),
                      {7, tenant, QStringLiteral("前门"), QStringLiteral("指纹打卡")});
    CloudTestDb::exec(QStringLiteral("INSERT INTO work_point (id, tenant_id, point_name, point_type) VALUES (?, ?, ?, ?)"),
                      {9, tenant, QStringLiteral("食堂"), QStringLiteral("人脸打卡")});
    CloudTestDb::exec(QStringLiteral("INSERT INTO work_point (id, tenant_id, point_name, point_type) VALUES (?, ?, ?, ?)"),
                      {12, other, QStringLiteral("别家"), QStringLiteral("指纹打卡")});

    const QMap<QString, QString> ids = {{QStringLiteral("前门"), QStringLiteral("7")},
                                        {QStringLiteral("后门"), QStringLiteral("42")},
                                        {QStringLiteral("别家"), QStringLiteral("12")}};
    // ids.value of an empty or unknown name gives an empty string, so the "none saved" row writes
    // an empty PointId.
    Scene scene({{QStringLiteral("SrcDB/PointId"), ids.value(savedPoint)}});
    const Form &w = scene.open(QString::number(tenant));

    QCOMPARE(items(w.ComboBox1), QStringList({QStringLiteral("7|前门"), QStringLiteral("42|后门")}));
    QCOMPARE(w.ComboBox1->currentIndex(), selected);
    QCOMPARE(scene.dm->PointId, ids.value(savedPoint));
    QVERIFY(scene.messages->boxes.isEmpty());
}

// The tenant's only point has the other point type, so the list is empty and no box is shown.
void ConfigWindowTest::tenantWithoutPointsGetsAnEmptyList()
{
    const int tenant = CloudTestDb::addTenant(QStringLiteral("甲公司"), QStringLiteral("JIA"));
    const int other = CloudTestDb::addTenant(QStringLiteral("乙公司"), QStringLiteral("YI"));
    CloudTestDb::addPoint(tenant, QStringLiteral("大门"), QStringLiteral("人脸打卡"));
    CloudTestDb::addPoint(other, QStringLiteral("别家"));

    Scene scene({{QStringLiteral("SrcDB/PointId"), QStringLiteral("5")}});
    const Form &w = scene.open(QString::number(tenant));

    QCOMPARE(w.ComboBox1->count(), 0);
    QCOMPARE(w.ComboBox1->currentIndex(), -1);
    QVERIFY(scene.messages->boxes.isEmpty());

    // Saving keeps the punch point the data module holds.
    click(w.btnSave);
    QCOMPARE(scene.saved(QStringLiteral("PointId")), QStringLiteral("5"));
}

// A name holding "|" still yields the right id once its entry is chosen.
void ConfigWindowTest::choosingAPointSetsPointIdAtOnce()
{
    const int tenant = CloudTestDb::addTenant(QStringLiteral("甲公司"), QStringLiteral("JIA"));
    const int plain = CloudTestDb::addPoint(tenant, QStringLiteral("前门"));
    const int barred = CloudTestDb::addPoint(tenant, QStringLiteral("二楼|东侧"));

    Scene scene({{QStringLiteral("SrcDB/PointId"), QString::number(plain)}});
    const Form &w = scene.open(QString::number(tenant));
    // The entry is the id, a bar, then the name with its own bar intact.
    const QString item = QString::number(barred) + QStringLiteral("|二楼|东侧");
    QCOMPARE(items(w.ComboBox1).value(1), item);

    choose(w.ComboBox1, item);

    QCOMPARE(scene.dm->PointId, QString::number(barred));
    // Only saving writes it to Params.ini.
    QCOMPARE(scene.saved(QStringLiteral("PointId")), QString::number(plain));
}

// A tenant id made of quotes and an "or" clause must list no points and raise no box. The table
// still holds its two rows afterwards.
void ConfigWindowTest::apostropheInTenantIdChangesNothing()
{
    const int tenant = CloudTestDb::addTenant(QStringLiteral("甲公司"), QStringLiteral("JIA"));
    const int other = CloudTestDb::addTenant(QStringLiteral("乙公司"), QStringLiteral("YI"));
    CloudTestDb::addPoint(tenant, QStringLiteral("前门"));
    CloudTestDb::addPoint(other, QStringLiteral("别家"));

    Scene scene({{QStringLiteral("Login/islogin"), QStringLiteral("0")}});
    // Pasted into the statement text, this would list every tenant's points.
    const Form &w = scene.open(QStringLiteral("0' or '1'='1"));

    QCOMPARE(w.ComboBox1->count(), 0);
    QVERIFY(scene.messages->boxes.isEmpty());
    QCOMPARE(CloudTestDb::scalar(QStringLiteral("SELECT COUNT(*) FROM work_point")).toInt(), 2);
}

// The type is saved as each device-type entry; zkControls is true for the first.
void ConfigWindowTest::cloudFailureStillOpensTheWindow_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("zkControls");

    QTest::newRow("zk") << ZkType << true;
    QTest::newRow("kemi") << KemiType << false;
}

// With the cloud on a closed port the window still opens. It shows one Error box whose text starts
// with a fixed message, then a newline and the detail. The point list stays empty, while the type
// and its controls come from Params.ini. A save then writes Type and PointId 7 back unchanged.
void ConfigWindowTest::cloudFailureStillOpensTheWindow()
{
    QFETCH(QString, type);
    QFETCH(bool, zkControls);

    Scene scene({{QStringLiteral("SrcDB/Type"), type},
                 {QStringLiteral("SrcDB/PointId"), QStringLiteral("7")},
                 {QStringLiteral("SrcDB/DBFile"), QStringLiteral("kq.mdb")}},
                true, closedLoopbackPort());

    const Form &w = scene.open(QStringLiteral("1"));

    QVERIFY(w.window.isVisible());
    QCOMPARE(scene.messages->boxes.size(), 1);
    QCOMPARE(scene.messages->boxes.first().kind, BoxKind::Error);
    // What failed and what to do, in Chinese; then the driver's detail.
    const QString text = scene.messages->boxes.first().text;
    QVERIFY2(text.startsWith(QStringLiteral("连接云服务器失败，请查看网络连接正确后再试。\n详细信息：")), qPrintable(text));
    QCOMPARE(w.ComboBox1->count(), 0);
    // The saved type is selected and the controls follow it: none of that
    // needs the cloud.
    QCOMPARE(w.ComboBox2->currentText(), type);
    QCOMPARE(w.btnDir->isVisible(), zkControls);
    QCOMPARE(w.EdtIP->isEnabled(), !zkControls);
    QCOMPARE(w.edtUser->isEnabled(), !zkControls);
    QCOMPARE(w.edtMDBFile->text(), QStringLiteral("kq.mdb"));

    // So a save keeps Type (and the punch point) as they were.
    click(w.btnSave);
    QCOMPARE(scene.saved(QStringLiteral("Type")), type);
    QCOMPARE(scene.saved(QStringLiteral("PointId")), QStringLiteral("7"));
    QCOMPARE(scene.dm->DeviceType, type);
}

// An empty file is created so the dialog has something to pick. A cancelled dialog leaves old.mdb.
// An accepted one puts the picked path in native separators and raises no box.
void ConfigWindowTest::openButtonPutsThePickedFile()
{
    Scene scene({{QStringLiteral("SrcDB/Type"), QStringLiteral("中控指纹机")},
                 {QStringLiteral("SrcDB/DBFile"), QStringLiteral("old.mdb")}});
    const QString picked = scene.folder.file(QStringLiteral("att2000.mdb"));
    {
        QFile file(picked);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const Form &w = scene.open(QStringLiteral("1"));

    // Cancelled: nothing changes.
    QStringList filters;
    whenFileDialogOpens(w.dlgOpen1, [&filters](QFileDialog *dialog) {
        filters = dialog->nameFilters();
        dialog->reject();
    });
    click(w.btnDir);
    QCOMPARE(filters, QStringList({QStringLiteral("MDB文件 (*.mdb)")}));
    QCOMPARE(w.edtMDBFile->text(), QStringLiteral("old.mdb"));

    // Picked: the full path.
    whenFileDialogOpens(w.dlgOpen1, [&picked](QFileDialog *dialog) {
        // The clerk types the path into the dialog's file name box.
        const QList<QLineEdit *> edits = dialog->findChildren<QLineEdit *>();
        if (edits.size() != 1) {
            dialog->reject();
            return;
        }
        edits.first()->setText(picked);
        static_cast<QDialog *>(dialog)->accept(); // the dialog's own "Open"
    });
    click(w.btnDir);
    QCOMPARE(w.edtMDBFile->text(), QDir::toNativeSeparators(picked));
    QVERIFY(scene.messages->boxes.isEmpty());
}

// file is "clock" for a real clock file, "missing" for a path under a folder that does not exist,
// or any other text used as it stands. With no type chosen, the second type's template is used, so
// even a real clock file fails with that type's message.
void ConfigWindowTest::testConnection_data()
{
    QTest::addColumn<QString>("type"); // chosen in the list; empty: none (settings default)
    QTest::addColumn<QString>("file"); // "clock": a clock file; "missing": a path that cannot exist
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");

    QTest::newRow("zk, clock file") << QStringLiteral("中控指纹机") << QStringLiteral("clock")
                                    << int(BoxKind::Information) << QStringLiteral("连接中控指纹机正常");
    QTest::newRow("zk, missing file") << QStringLiteral("中控指纹机") << QStringLiteral("missing")
                                      << int(BoxKind::Error) << QStringLiteral("连接中控指纹机出错，请检查后再连接");
    QTest::newRow("kemi, no server") << QStringLiteral("科密指纹机") << QStringLiteral("BBSXP") << int(BoxKind::Error)
                                     << QStringLiteral("连接科密指纹机出错，请检查后再连接");
    QTest::newRow("default type, clock file") << QString() << QStringLiteral("clock") << int(BoxKind::Error)
                                              << QStringLiteral("连接科密指纹机出错，请检查后再连接");
}

// Padded edits are entered, and the connection is tested with btnFind. The connection text must be
// the data module's template filled with the trimmed values. Success shows an Information box,
// writes no log and leaves the connection open. Failure writes two log lines, the file name and
// the masked driver report, and the box detail ends the second line. The password appears nowhere
// in today's log file.
void ConfigWindowTest::testConnection()
{
    QFETCH(QString, type);
    QFETCH(QString, file);
    QFETCH(int, kind);
    QFETCH(QString, text);

    // The saved settings point elsewhere: the test takes what the edits hold.
    Scene scene({{QStringLiteral("SrcDB/DBFile"), QStringLiteral("/nowhere/saved.mdb")}});
    // "BBSXP" and other literal file values are passed to the file edit as they are.
    QString path = file;
    if (file == QStringLiteral("clock"))
        path = ClockFile::createZk(scene.folder.file(QStringLiteral("att2000.mdb")),
                                   {{QStringLiteral("1001"), QStringLiteral("2024-03-01 08:00:00")}});
    else if (file == QStringLiteral("missing"))
        path = scene.folder.file(QStringLiteral("no-such-folder/att2000.mdb"));

    const Form &w = scene.open(QStringLiteral("1"));
    if (!type.isEmpty())
        choose(w.ComboBox2, type);
    w.EdtIP->setText(QStringLiteral(" 127.0.0.1 "));
    w.edtMDBFile->setText(QStringLiteral("  ") + path + QStringLiteral(" "));
    w.edtUser->setText(QStringLiteral(" sa "));
    w.edtMDBPassword->setText(QStringLiteral(" Pw-7f3k9 "));

    click(w.btnFind);

    // The trimmed edits, in their places, under the chosen type's template.
    QCOMPARE(scene.dm->conSrcDB.connectionText(),
             scene.dm->sourceConnectionText(QStringLiteral("127.0.0.1"), path, QStringLiteral("sa"),
                                            QStringLiteral("Pw-7f3k9")));

    QCOMPARE(scene.messages->boxes.size(), 1);
    QCOMPARE(int(scene.messages->boxes.first().kind), kind);
    QCOMPARE(scene.messages->boxes.first().text, text);

    const QStringList log = scene.folder.logTexts();
    if (kind == int(BoxKind::Information)) {
        QVERIFY(log.isEmpty());
        QVERIFY(scene.dm->conSrcDB.isOpen());
    } else {
        QCOMPARE(maskDriverReports(log), QStringList({QStringLiteral("连接数据库失败:文件名:") + path, DriverReportLine}));
        // The driver's reason is also the box's detail.
        QVERIFY(!scene.messages->boxes.first().detail.isEmpty());
        QVERIFY(log.at(1).endsWith(scene.messages->boxes.first().detail));
        QVERIFY(!scene.dm->conSrcDB.isOpen());
        QVERIFY(!scene.folder.readBytes(QStringLiteral("log/tallyo")
                                        + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
                                        + QStringLiteral(".log"))
                     .contains("Pw-7f3k9"));
    }
    // Testing changes no saved setting.
    QCOMPARE(scene.dm->DBFile, QStringLiteral("/nowhere/saved.mdb"));
}

// The window must be active for focus to move. A file edit holding only blanks sends focus back to
// it, with no box and no log.
void ConfigWindowTest::testWithoutFileNameFocusesIt()
{
    Scene scene({{QStringLiteral("SrcDB/Type"), QStringLiteral("中控指纹机")}});
    const Form &w = scene.open(QStringLiteral("1"));
    w.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    w.edtMDBFile->setText(QStringLiteral("   "));
    w.btnFind->setFocus();
    QCOMPARE(QApplication::focusWidget(), w.btnFind);

    click(w.btnFind);

    QCOMPARE(QApplication::focusWidget(), w.edtMDBFile);
    QVERIFY(scene.messages->boxes.isEmpty());
    QVERIFY(scene.folder.logTexts().isEmpty());
}

// A file named "log" stands in the way of the log folder, so the failed connection's log line
// cannot be written. The result is one Error box about the log, while the window stays open.
void ConfigWindowTest::testWithUnwritableLogShowsTheReason()
{
    // The failed test's log line cannot be written: a file stands where the
    // log folder belongs.
    Scene scene({{QStringLiteral("SrcDB/Type"), QStringLiteral("中控指纹机")}});
    TestFiles::writeBytes(scene.folder.file(QStringLiteral("log")), "in the way\r\n");
    const Form &w = scene.open(QStringLiteral("1"));
    w.edtMDBFile->setText(scene.folder.file(QStringLiteral("no-such-folder/att2000.mdb")));

    click(w.btnFind);

    QCOMPARE(scene.messages->boxes.size(), 1);
    QCOMPARE(scene.messages->boxes.first().kind, BoxKind::Error);
    QVERIFY2(scene.messages->boxes.first().text.startsWith(QStringLiteral("无法写入日志文件")),
             qPrintable(scene.messages->boxes.first().text));
    QVERIFY(w.window.isVisible());
}

// The clock file starts without its SCBJ column. btnFind first opens the connection. The first
// press of BitBtn1 then marks all three rows '0'. A second press reports that preparation was
// already done and leaves the '2' set on card 1002's row. No log line is written.
void ConfigWindowTest::preparesTheClockTableOnce()
{
    Scene scene({{QStringLiteral("SrcDB/Type"), QStringLiteral("中控指纹机")}});
    const QString clock = ClockFile::createUnpreparedZk(scene.folder.file(QStringLiteral("att2000.mdb")),
                                                        {{QStringLiteral("1001"), QStringLiteral("2024-03-01 08:00:00")},
                                                         {QStringLiteral("1002"), QStringLiteral("2024-03-01 08:01:00")},
                                                         {QStringLiteral("1001"), QStringLiteral("2024-03-01 18:00:00")}});
    const Form &w = scene.open(QStringLiteral("1"));
    w.edtMDBFile->setText(clock);
    click(w.btnFind);
    QCOMPARE(scene.messages->texts(), QStringList({QStringLiteral("连接中控指纹机正常")}));
    scene.messages->clear();

    click(w.BitBtn1);
    QCOMPARE(scene.messages->texts(), QStringList({QStringLiteral("初始化成功，可以进行考勤数据导入了！")}));
    QCOMPARE(scene.messages->boxes.first().kind, BoxKind::Information);
    QCOMPARE(ClockFile::scalar(clock, QStringLiteral("SELECT COUNT(*) FROM checkinout WHERE SCBJ='0'")).toInt(), 3);

    // A second preparation finds SCBJ there and resets no flag.
    ClockFile::exec(clock, QStringLiteral("UPDATE checkinout SET SCBJ='2' WHERE USERID IN "
                                          "(SELECT USERID FROM USERINFO WHERE Badgenumber='1002')"));
    scene.messages->clear();
    click(w.BitBtn1);
    QCOMPARE(scene.messages->texts(), QStringList({QStringLiteral("初始化已经成功！")}));
    QCOMPARE(scene.messages->boxes.first().kind, BoxKind::Information);
    QCOMPARE(ClockFile::scalar(clock, QStringLiteral("SELECT SCBJ FROM checkinout WHERE USERID IN "
                                                       "(SELECT USERID FROM USERINFO WHERE Badgenumber='1002')")).toString(),
             QStringLiteral("2"));
    QVERIFY(scene.folder.logTexts().isEmpty());
}

// FieldMap and SourceSql are derived from the chosen type. They are not typed by the clerk.
void ConfigWindowTest::saveWritesParamsAndDataModule_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QStringList>("typed"); // EdtIP, edtMDBFile, edtUser, edtMDBPassword
    QTest::addColumn<QString>("fieldMap");
    QTest::addColumn<QString>("sourceSql");

    QTest::newRow("zk") << QStringLiteral("中控指纹机")
                        << QStringList({QStringLiteral("  10.1.2.3 "), QStringLiteral("  D:\\ZKTeco\\att2000.mdb  "),
                                        QStringLiteral(" 管理员 "), QStringLiteral("  密码Pw1  ")})
                        << QStringLiteral("tablename=checkinout|fieldid=XHID|fieldcardno=badgenumber|fieldcardtime=checktime")
                        << QStringLiteral("SELECT a.*,b.* from checkinout a left join userinfo b on a.userid=b.userid "
                                          "where a.scbj='1' order by a.userid");
    QTest::newRow("kemi") << QStringLiteral("科密指纹机")
                          << QStringList({QStringLiteral(" sql.local "), QStringLiteral(" KQ2024 "),
                                          QStringLiteral(" sa "), QStringLiteral(" s3cret ")})
                          << QStringLiteral("tablename=AtdRecord|fieldid=SerialId|fieldcardno=CardID|fieldcardtime=RecDateTime")
                          << QStringLiteral("SELECT a.*,Convert(Varchar(20), Cast(a.RecDate+' '+a.RecTime as datetime),120) "
                                            "RecDateTime,b.* from AtdRecord a left join HrEmployee b on "
                                            "a.EmplID=b.EmplID where a.scbj='1' order by a.EmplID");
}

// The tenant gets two points, and the second is picked so the saved id is not simply the first
// entry. Saving trims every edit, writes SrcDB and updates the data module, and leaves the Login
// section as it was.
void ConfigWindowTest::saveWritesParamsAndDataModule()
{
    QFETCH(QString, type);
    QFETCH(QStringList, typed);
    QFETCH(QString, fieldMap);
    QFETCH(QString, sourceSql);

    const int tenant = CloudTestDb::addTenant(QStringLiteral("甲公司"), QStringLiteral("JIA"));
    CloudTestDb::addPoint(tenant, QStringLiteral("前门"));
    const int point = CloudTestDb::addPoint(tenant, QStringLiteral("后门"));

    Scene scene({{QStringLiteral("Login/islogin"), QStringLiteral("1")},
                 {QStringLiteral("Login/tenant"), QStringLiteral("JIA")},
                 {QStringLiteral("SrcDB/Type"), QStringLiteral("access")}});
    const Form &w = scene.open(QString::number(tenant));
    choose(w.ComboBox2, type);
    choose(w.ComboBox1, QString::number(point) + QStringLiteral("|后门"));
    w.EdtIP->setText(typed.at(0));
    w.edtMDBFile->setText(typed.at(1));
    w.edtUser->setText(typed.at(2));
    w.edtMDBPassword->setText(typed.at(3));

    click(w.btnSave);

    QCOMPARE(scene.messages->texts(), QStringList({QStringLiteral("保存成功")}));
    QCOMPARE(scene.messages->boxes.first().kind, BoxKind::Information);

    QCOMPARE(scene.saved(QStringLiteral("PointId")), QString::number(point));
    QCOMPARE(scene.saved(QStringLiteral("Type")), type);
    QCOMPARE(scene.saved(QStringLiteral("Host")), typed.at(0).trimmed());
    QCOMPARE(scene.saved(QStringLiteral("DBFile")), typed.at(1).trimmed());
    QCOMPARE(scene.saved(QStringLiteral("UserName")), typed.at(2).trimmed());
    const QString hex = scene.saved(QStringLiteral("Password"));
    // The hex is uppercase and a whole number of 16-digit groups, the width of one 8-byte DES
    // block.
    QVERIFY2(QRegularExpression(QStringLiteral("^([0-9A-F]{16})+$")).match(hex).hasMatch(), qPrintable(hex));
    // The password is converted to GBK before enciphering, so it reads back through DesDecryptHex
    // and CodePage::fromGbk. Its plain GBK bytes appear nowhere in the file.
    QCOMPARE(CodePage::fromGbk(DesDecryptHex(hex, CipherKey)), typed.at(3).trimmed());
    QVERIFY(!scene.folder.readBytes(QStringLiteral("Params.ini")).contains(CodePage::toGbk(typed.at(3).trimmed())));
    // The remembered sign-in is left alone.
    QCOMPARE(IniFile(scene.folder.file(QStringLiteral("Params.ini")))
                 .ReadString(QStringLiteral("Login"), QStringLiteral("tenant"), QString()),
             QStringLiteral("JIA"));

    QCOMPARE(scene.dm->PointId, QString::number(point));
    QCOMPARE(scene.dm->DeviceType, type);
    QCOMPARE(scene.dm->Host, typed.at(0).trimmed());
    QCOMPARE(scene.dm->DBFile, typed.at(1).trimmed());
    QCOMPARE(scene.dm->UserName, typed.at(2).trimmed());
    QCOMPARE(scene.dm->Password, typed.at(3).trimmed());
    QCOMPARE(scene.dm->FieldMap, fieldMap);
    QCOMPARE(scene.dm->SourceSql, sourceSql);

    // The next start reads back what was saved.
    TDM next;
    QVERIFY(next.LoadParams());
    QCOMPARE(next.Password, typed.at(3).trimmed());
    QCOMPARE(next.DeviceType, type);
}

// With no Params.ini, saving shows one SystemNotice box. It creates no file in the folder, leaves
// the data module's fields empty and keeps the window open.
void ConfigWindowTest::saveWithoutParamsWritesNothing()
{
    Scene scene({}, false);
    QVERIFY(!QFile::exists(scene.folder.file(QStringLiteral("Params.ini"))));
    const Form &w = scene.open(QStringLiteral("1"));
    // The window opens with empty edits and nothing chosen.
    QCOMPARE(w.edtMDBFile->text(), QString());
    QCOMPARE(w.ComboBox2->currentIndex(), -1);

    choose(w.ComboBox2, QStringLiteral("科密指纹机"));
    w.edtMDBPassword->setText(QStringLiteral("abc"));
    // Clearing here keeps only the save's box in the count.
    scene.messages->clear();

    click(w.btnSave);

    QCOMPARE(scene.messages->boxes.size(), 1);
    QCOMPARE(scene.messages->boxes.first().kind, BoxKind::SystemNotice);
    QVERIFY(scene.messages->boxes.first().text.startsWith(
        QStringLiteral("没有数据连接参数文件或者数据连接参数文件损坏，请联系Quarvel考勤，")));
    QVERIFY(!QFile::exists(scene.folder.file(QStringLiteral("Params.ini"))));
    QVERIFY(QDir(scene.folder.path()).entryList(QDir::Files).isEmpty());
    QCOMPARE(scene.dm->Host, QString());
    QCOMPARE(scene.dm->DBFile, QString());
    QCOMPARE(scene.dm->Password, QString());
    QCOMPARE(scene.dm->FieldMap, QString());
    QVERIFY(w.window.isVisible());
}

// With no type selected and an empty password, the file gets "Type=" and "Password=" with nothing
// after them. DeviceType becomes empty, and FieldMap takes the AtdRecord map, the same as the
// second type's.
void ConfigWindowTest::saveWithNoTypeSelectedWritesAnEmptyType()
{
    Scene scene({{QStringLiteral("SrcDB/Type"), QStringLiteral("access")}});
    const Form &w = scene.open(QStringLiteral("1"));
    QCOMPARE(w.ComboBox2->currentIndex(), -1);
    w.edtMDBPassword->setText(QString());

    click(w.btnSave);

    QCOMPARE(scene.messages->texts(), QStringList({QStringLiteral("保存成功")}));
    QVERIFY(scene.folder.readBytes(QStringLiteral("Params.ini")).contains("Type=\r\n"));
    QVERIFY(scene.folder.readBytes(QStringLiteral("Params.ini")).contains("Password=\r\n"));
    QCOMPARE(scene.saved(QStringLiteral("Type")), QString());
    QCOMPARE(scene.dm->DeviceType, QString());
    QCOMPARE(scene.dm->FieldMap,
             QStringLiteral("tablename=AtdRecord|fieldid=SerialId|fieldcardno=CardID|fieldcardtime=RecDateTime"));
}

// Params.ini is replaced by a symbolic link to /proc/version, which the settings writer cannot
// replace. The save shows an Error box whose text includes the writer's detail. Host keeps
// old-host, and the window stays open.
void ConfigWindowTest::refusedWriteLeavesTheDataModule()
{
#ifndef Q_OS_LINUX
    // On Windows QFile::link makes a shortcut, not a link, and Wine keeps
    // no access rules that could refuse the write.
    QSKIP("needs Linux's /proc for a file that cannot be replaced, even by root");
#endif
    // The compile-time check covers only the platform; this one also needs /proc to be present at
    // run time.
    if (!QFile::exists(QStringLiteral("/proc/version")))
        QSKIP("needs /proc for a file that cannot be replaced, even by root");
    Scene scene({{QStringLiteral("SrcDB/Host"), QStringLiteral("old-host")}});
    const Form &w = scene.open(QStringLiteral("1"));
    // Params.ini now names a file in a folder that takes no new files, so the
    // settings writer cannot replace it.
    const QString params = scene.folder.file(QStringLiteral("Params.ini"));
    QVERIFY(QFile::remove(params));
    QVERIFY(QFile::link(QStringLiteral("/proc/version"), params));

    w.EdtIP->setText(QStringLiteral("new-host"));
    click(w.btnSave);

    QCOMPARE(scene.messages->boxes.size(), 1);
    QCOMPARE(scene.messages->boxes.first().kind, BoxKind::Error);
    QVERIFY2(scene.messages->boxes.first().text.startsWith(QStringLiteral("无法保存设置文件")),
             qPrintable(scene.messages->boxes.first().text));
    QVERIFY2(scene.messages->boxes.first().text.contains(QStringLiteral("\n详细信息：Unable to write to ")),
             qPrintable(scene.messages->boxes.first().text));
    QCOMPARE(scene.dm->Host, QStringLiteral("old-host"));
    QVERIFY(w.window.isVisible());
}

// The exit button closes the window without a box. Params.ini keeps its bytes and Host keeps
// old-host, though the edit was changed.
void ConfigWindowTest::exitClosesWithoutSaving()
{
    Scene scene({{QStringLiteral("SrcDB/Host"), QStringLiteral("old-host")}});
    const QByteArray before = scene.folder.readBytes(QStringLiteral("Params.ini"));
    const Form &w = scene.open(QStringLiteral("1"));
    w.EdtIP->setText(QStringLiteral("new-host"));

    click(w.btnExt);

    QVERIFY(!w.window.isVisible());
    QVERIFY(scene.messages->boxes.isEmpty());
    QCOMPARE(scene.folder.readBytes(QStringLiteral("Params.ini")), before);
    QCOMPARE(scene.dm->Host, QStringLiteral("old-host"));
}

QTEST_MAIN(ConfigWindowTest)
#include "tst_configwindow.moc"
