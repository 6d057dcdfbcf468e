// The application shell: the exit confirmation of the main and the login
// window, the window flow of the main window's buttons, the About window's
// exit control, the base frame and the default error report. Real windows,
// offscreen; every box recorded; ending the application is recorded instead
// of ending the test's own message loop.

#include "TestSupport.h"

#include "core/data/UDM.h"
#include "core/messages/UMsgConst.h"
#include "core/program/AppShutdown.h"
#include "core/settings/Errors.h"
#include "core/settings/IniFile.h"
#include "gui/config/UFrmConfig.h"
#include "gui/import/UFrmDataImport.h"
#include "gui/login/UFrmLogin.h"
#include "gui/main/GuiApplication.h"
#include "gui/main/GuiMessagePresenter.h"
#include "gui/main/UFrmAbout.h"
#include "gui/main/UFrmBase.h"
#include "gui/main/UFrmMain.h"

#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>

// Registers BoxKind as a metatype so it can be a column type in a QTest data table;
// guiPresenterShowsEachKind_data and QFETCH depend on it.
Q_DECLARE_METATYPE(BoxKind)

namespace {

// Runs inspect on the next modal window once it is shown (polling, because the
// window appears inside a nested message loop that starts after the click).
void whenModalShown(std::function<void(QWidget *)> inspect, QWidget *besides = nullptr)
{
    // The timer has no parent and frees itself with deleteLater once it finds a window, so each
    // call handles exactly one window; a test that expects two windows must call this twice.
    auto *timer = new QTimer;
    timer->setInterval(10);
    // The timer is the connection's context, so the lambda lives and dies with it; inspect and
    // besides are captured by value, and inspect may still capture the caller's locals by
    // reference.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, inspect, besides] {
        QWidget *modal = QApplication::activeModalWidget();
        // A tick that finds no modal window, only the excluded one, or one not yet visible just
        // returns, and the next tick 10 ms later tries again.
        if (!modal || modal == besides || !modal->isVisible())
            return;
        // Stopping before inspect runs means a second modal window opened or closed inside inspect
        // cannot re-enter this lambda. deleteLater is used because the timer is emitting the
        // signal that is running here.
        timer->stop();
        timer->deleteLater();
        // inspect runs inside the modal window's nested loop, so the click or exec that opened the
        // window returns only after inspect has closed it.
        inspect(modal);
    });
    timer->start();
}

// An object whose handlers fail the way database and settings code fails.
class FailingWidget final : public QWidget
{
public:
    // Counts handler calls even when the handler throws; the error test expects 2 after one click
    // and one key press, so the second event must still be delivered after the first one threw.
    int handled = 0;

protected:
    // Lets a DatabaseError escape a mouse handler; the test expects it to be reported with the
    // database sentence followed by this text as the detail.
    void mousePressEvent(QMouseEvent *) override
    {
        ++handled;
        throw DatabaseError(QStringLiteral("云数据库连接已断开"));
    }
    // Lets a plain std::runtime_error escape a key handler; the test expects the general sentence
    // for it, with "plain failure" as the detail.
    void keyPressEvent(QKeyEvent *) override
    {
        ++handled;
        throw std::runtime_error("plain failure");
    }
};

// Returns the lowercase hex MD5 digest of the bytes, in the same form the sign-in test stores as a
// user's password.
QString md5(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace

// Each slot builds its own windows and helpers on the stack, so nothing carries over between tests
// except m_terminations, which init resets.
class ShellTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mainWindowExitConfirmation_data();
    void mainWindowExitConfirmation();
    void modalMainWindowEndsOnlyOnOk();
    void loginWindowExitConfirmation_data();
    void loginWindowExitConfirmation();
    void signInRunsTheMainWindowUntilTheEnd();
    void mainButtonsOpenFreshWindows_data();
    void mainButtonsOpenFreshWindows();
    void configWindowReadsTheSettingsAgain();
    void aboutClosesOnItsExitControl_data();
    void aboutClosesOnItsExitControl();
    void aboutShowsItsTexts();
    void baseFrameKeepsItsStripsLaidOut();
    void escapedErrorsAreReportedAndTheWindowStays();
    void guiPresenterShowsEachKind_data();
    void guiPresenterShowsEachKind();

private:
    // Counts calls of the termination handler set in initTestCase; each test compares it with 0 or
    // 1.
    int m_terminations = 0;
};

void ShellTest::initTestCase()
{
    // Replaces the program's real ending with a counter, so OK on an exit question ends nothing in
    // the test process. The lambda captures this, and the test object outlives qExec in main.
    AppShutdown::setTerminationHandler([this] { ++m_terminations; });
    // Only when the cloud database is reachable are the program's connections pointed at it; each
    // test that needs it skips otherwise.
    if (CloudTestDb::available())
        CloudTestDb::useForProgram();
}

void ShellTest::init()
{
    // Starting each test, and each data row, from zero lets a test assert the exact count it
    // caused.
    m_terminations = 0;
}

void ShellTest::cleanup()
{
    // No modal window may survive a failed test into the next one.
    while (QWidget *modal = QApplication::activeModalWidget())
        modal->hide();
}

void ShellTest::mainWindowExitConfirmation_data()
{
    // escape chooses the Escape key over an ordinary close; ok is the answer given to the exit
    // question. The four rows cover each trigger with each answer.
    QTest::addColumn<bool>("escape");
    QTest::addColumn<bool>("ok");

    QTest::newRow("close box, Cancel") << false << false;
    QTest::newRow("close box, OK") << false << true;
    QTest::newRow("Escape, Cancel") << true << false;
    QTest::newRow("Escape, OK") << true << true;
}

void ShellTest::mainWindowExitConfirmation()
{
    QFETCH(bool, escape);
    QFETCH(bool, ok);

    ProgramFolder folder;
    RecordMessages messages;
    // answerOk is the answer the recorder gives to the exit question; it decides whether the close
    // goes through.
    messages->answerOk = ok;
    TDM dm;
    TFrmMain main(dm);
    QCOMPARE(main.windowTitle(), QStringLiteral("Quarvel考勤"));
    main.show();

    // Both paths must reach the same single question, so Escape is expected to route to the close
    // path rather than shut the window silently.
    if (escape)
        QTest::keyClick(&main, Qt::Key_Escape);
    else
        main.close();

    // Exactly one box is recorded: the question is asked once per attempt, whatever the answer.
    QCOMPARE(messages->boxes.size(), 1);
    QCOMPARE(messages->boxes.first().kind, BoxKind::ExitConfirm);
    QCOMPARE(messages->boxes.first().title, QStringLiteral("请确定"));
    QCOMPARE(messages->boxes.first().text, QStringLiteral("您确认要退出Quarvel考勤吗?"));
    // The window stays visible only on Cancel, and only OK reaches the termination handler.
    QCOMPARE(main.isVisible(), !ok);
    QCOMPARE(m_terminations, ok ? 1 : 0);
}

void ShellTest::modalMainWindowEndsOnlyOnOk()
{
    ProgramFolder folder;
    RecordMessages messages;
    messages->answerOk = false;
    TDM dm;
    TFrmMain main(dm);

    bool stayedAfterCancel = false;
    // Both closes happen inside one nested loop. The first, answered Cancel, must leave the window
    // up. The answer is then switched, so the second close ends the run.
    whenModalShown([&](QWidget *modal) {
        modal->close(); // Cancel
        // Captured between the two closes, because after exec returns the window is hidden either
        // way.
        stayedAfterCancel = modal->isVisible() && m_terminations == 0;
        messages->answerOk = true;
        modal->close(); // OK
    });
    // exec blocks until the OK close ends the modal run; the polling timer fires inside its loop.
    const int result = main.exec();

    QVERIFY(stayedAfterCancel);
    // Even an accepted exit ends the run as Rejected, so the caller cannot read the answer from
    // this result; the recorded boxes and the termination count carry it.
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(messages->boxes.size(), 2);
    QCOMPARE(m_terminations, 1);
}

void ShellTest::loginWindowExitConfirmation_data()
{
    QTest::addColumn<bool>("ok");
    QTest::newRow("Cancel") << false;
    QTest::newRow("OK") << true;
}

void ShellTest::loginWindowExitConfirmation()
{
    QFETCH(bool, ok);

    ProgramFolder folder;
    RecordMessages messages;
    messages->answerOk = ok;
    TDM dm;
    TFrmLogin login(dm);
    login.show();

    // QWidget::close returns whether the window really closed, which here must equal the answer
    // given.
    QCOMPARE(login.close(), ok);

    QCOMPARE(messages->boxes.size(), 1);
    QCOMPARE(messages->boxes.first().kind, BoxKind::ExitConfirm);
    QCOMPARE(messages->boxes.first().text, UMsgConst::ExitQuestion);
    QCOMPARE(login.isVisible(), !ok);
    QCOMPARE(m_terminations, ok ? 1 : 0);
}

// The whole flow: a sign-in hides the login window and runs the main window
// modally; OK on its question ends the application with one question only,
// and the login window is not shown again.
void ShellTest::signInRunsTheMainWindowUntilTheEnd()
{
    // This flow signs in against real tables, so without the cloud database it is skipped rather
    // than failed.
    if (!CloudTestDb::available())
        QSKIP("the private cloud database is not running (scripts/cloud-db)");
    CloudTestDb::reset();
    // The id returned for this tenant is later compared with dm.TenantId, which shows the sign-in
    // picked this tenant by its code QV001.
    const int tenant = CloudTestDb::addTenant(QStringLiteral("示例企业"), QStringLiteral("QV001"));
    // The row holds the MD5 hex of the password while edtPwd receives the plain text, so the test
    // expects the sign-in to hash what is typed before matching.
    CloudTestDb::addUser(tenant, QStringLiteral("13800000001"), md5("user-pw"), QStringLiteral("1001"));

    ProgramFolder folder;
    RecordMessages messages;
    TDM dm;
    // The cloud connection must be set up before the login window is built and used.
    dm.ConfigureCloudConnection();
    TFrmLogin login(dm);
    login.show();
    control<QLineEdit>(login, "edtTenant")->setText(QStringLiteral("QV001"));
    control<QLineEdit>(login, "edtMobile")->setText(QStringLiteral("13800000001"));
    control<QLineEdit>(login, "edtPwd")->setText(QStringLiteral("user-pw"));

    QPointer<QWidget> mainWindow;
    QString mainClass;
    bool loginHidden = false;
    // Records the main window while it is modal: its class, and whether the login window was
    // already hidden. Closing it then asks the exit question.
    whenModalShown([&](QWidget *modal) {
        mainWindow = modal;
        mainClass = QString::fromLatin1(modal->metaObject()->className());
        loginHidden = !login.isVisible();
        modal->close();
    });
    // Label1 acts as the sign-in control. The click returns only after the main window's modal run
    // has ended, so every check below sees the final state.
    QTest::mouseClick(control<QLabel>(login, "Label1"), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));

    QCOMPARE(mainClass, QStringLiteral("TFrmMain"));
    QVERIFY(loginHidden);
    // The QPointer turns null only if the main window object was deleted, which shows the window
    // is freed after its run.
    QVERIFY(mainWindow.isNull()); // freed when its modal show returned
    QVERIFY(!login.isVisible());
    // TenantId holds the tenant's numeric id as a decimal string.
    QCOMPARE(dm.TenantId, QString::number(tenant));
    // Exactly one text, the exit question, shows that the login window asked nothing of its own
    // and reported no error.
    QCOMPARE(messages->texts(), QStringList{UMsgConst::ExitQuestion});
    QCOMPARE(m_terminations, 1);
}

void ShellTest::mainButtonsOpenFreshWindows_data()
{
    // button is the 1-based number of SpeedButtonN. An empty caption, as in the import row, skips
    // the caption check.
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("windowClass");
    QTest::addColumn<QString>("caption");

    QTest::newRow("考勤配置") << 1 << QStringLiteral("TFrmConfig") << QStringLiteral("考勤机配置");
    QTest::newRow("数据导入") << 2 << QStringLiteral("TFrmDataImport") << QString();
    QTest::newRow("关于") << 3 << QStringLiteral("TFrmAbout") << QStringLiteral("关于我们");
}

void ShellTest::mainButtonsOpenFreshWindows()
{
    QFETCH(int, button);
    QFETCH(QString, windowClass);
    QFETCH(QString, caption);
    // Only the About button (3) opens a window that works without the cloud database.
    if (button != 3 && !CloudTestDb::available())
        QSKIP("the private cloud database is not running (scripts/cloud-db)");

    ProgramFolder folder;
    // A device type is written to Params.ini before LoadParams reads it, so the configuration and
    // import windows open with a known source type.
    folder.writeParams({{QStringLiteral("SrcDB/Type"), QStringLiteral("中控指纹机")}});
    RecordMessages messages;
    TDM dm;
    dm.LoadParams();
    dm.ConfigureCloudConnection();
    // Set by hand, as a sign-in would have set it.
    dm.TenantId = QStringLiteral("1");
    TFrmMain main(dm);
    main.show();
    QToolButton *buttons[] = {control<QToolButton>(main, "SpeedButton1"), control<QToolButton>(main, "SpeedButton2"),
                              control<QToolButton>(main, "SpeedButton3")};
    // button - 1 maps the 1..3 row value onto the 0-based array.
    QToolButton *pressed = buttons[button - 1];
    QCOMPARE(pressed->size(), QSize(145, 145));
    QCOMPARE(pressed->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QVERIFY(pressed->autoRaise());
    QVERIFY(!pressed->icon().isNull());

    QList<QPointer<QWidget>> opened;
    QStringList classes;
    QList<bool> carriedMark;
    QStringList captions;
    // Marks each window with a "seen" property after reading it. A window that was reused instead
    // of rebuilt would carry true on its second opening.
    const auto inspectAndClose = [&](QWidget *modal) {
        opened.append(modal);
        classes.append(QString::fromLatin1(modal->metaObject()->className()));
        captions.append(modal->windowTitle());
        carriedMark.append(modal->property("seen").toBool());
        modal->setProperty("seen", true);
        modal->close();
    };

    // Two openings, each with its own polling timer, because one whenModalShown call handles one
    // window.
    for (int round = 0; round < 2; ++round) {
        whenModalShown(inspectAndClose, &main);
        QTest::mouseClick(pressed, Qt::LeftButton);
        QCOMPARE(opened.size(), round + 1);
        // The window must already be deleted when the click returns, so the next click cannot
        // reuse it.
        QVERIFY2(opened.last().isNull(), "the window must be freed when its modal show returns");
        QVERIFY(main.isVisible());
    }

    QCOMPARE(classes, (QStringList{windowClass, windowClass}));
    // Both false: the second opening is a new object, not the first window shown again.
    QCOMPARE(carriedMark, (QList<bool>{false, false}));
    if (!caption.isEmpty())
        QCOMPARE(captions, (QStringList{caption, caption}));
    // Closing these windows asks nothing and ends nothing.
    for (const MessageRecorder::Box &box : messages->boxes)
        QVERIFY(box.kind != BoxKind::ExitConfirm);
    QCOMPARE(m_terminations, 0);
}

// Every open of the configuration window is a new instance that reads
// Params.ini again.
void ShellTest::configWindowReadsTheSettingsAgain()
{
    if (!CloudTestDb::available())
        QSKIP("the private cloud database is not running (scripts/cloud-db)");
    ProgramFolder folder;
    folder.writeParams({{QStringLiteral("SrcDB/Type"), QStringLiteral("中控指纹机")},
                        {QStringLiteral("SrcDB/DBFile"), QStringLiteral("first.mdb")}});
    RecordMessages messages;
    TDM dm;
    dm.LoadParams();
    dm.ConfigureCloudConnection();
    dm.TenantId = QStringLiteral("1");
    TFrmMain main(dm);
    main.show();

    QStringList files;
    const auto readFile = [&](QWidget *modal) {
        // If some other window appears, a marker string goes into the list instead, and the final
        // compare shows what went wrong.
        auto *config = qobject_cast<TFrmConfig *>(modal);
        files.append(config ? control<QLineEdit>(*config, "edtMDBFile")->text()
                            : QStringLiteral("<not the configuration window>"));
        modal->close();
    };
    whenModalShown(readFile, &main);
    // Called directly rather than by a click; the polling timer still closes the window inside its
    // modal run.
    main.SpeedButton1Click();

    // dm loaded its params before this write, so second.mdb can reach the second window only if
    // that window reads Params.ini again.
    IniFile(folder.file(QStringLiteral("Params.ini")))
        .WriteString(QStringLiteral("SrcDB"), QStringLiteral("DBFile"), QStringLiteral("second.mdb"));
    whenModalShown(readFile, &main);
    main.SpeedButton1Click();

    QCOMPARE(files, (QStringList{QStringLiteral("first.mdb"), QStringLiteral("second.mdb")}));
}

void ShellTest::aboutClosesOnItsExitControl_data()
{
    QTest::addColumn<bool>("onCaption");
    QTest::newRow("picture Image1") << false;
    QTest::newRow("caption Label1") << true;
}

void ShellTest::aboutClosesOnItsExitControl()
{
    QFETCH(bool, onCaption);

    RecordMessages messages;
    TFrmAbout about;
    about.show();
    // Both the picture and the caption label act as the exit control, one row each.
    QLabel *target = control<QLabel>(about, onCaption ? "Label1" : "Image1");

    // Another button does nothing.
    QTest::mouseClick(target, Qt::RightButton, Qt::NoModifier, QPoint(2, 2));
    QVERIFY(about.isVisible());

    // A left click closes the window with no box and no termination, unlike closing the main or
    // login window.
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QVERIFY(!about.isVisible());
    QVERIFY(messages->boxes.isEmpty());
    QCOMPARE(m_terminations, 0);
}

void ShellTest::aboutShowsItsTexts()
{
    TFrmAbout about;
    QCOMPARE(about.windowTitle(), QStringLiteral("关于我们"));
    // The spaces inside the label text are part of the expected caption.
    QCOMPARE(control<QLabel>(about, "Label1")->text(), QStringLiteral("退        出"));
    QStringList texts;
    for (const QLabel *label : about.findChildren<QLabel *>())
        texts.append(label->text());
    QVERIFY(texts.contains(QStringLiteral("Quarvel考勤指纹数据导入版V1.0.1")));
    QVERIFY(texts.contains(QStringLiteral("Quarvel考勤，让考勤更简单、管理更方便")));
    // Only the close hint is present; minimise and maximise are both absent.
    QVERIFY(!(about.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(about.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(about.windowFlags() & Qt::WindowCloseButtonHint);
}

void ShellTest::baseFrameKeepsItsStripsLaidOut()
{
    RecordMessages messages;
    TFrmBase base;
    base.show();
    QWidget *title = control<QWidget>(base, "pnlTitle");
    QWidget *client = control<QWidget>(base, "pnlClient");
    QWidget *bottom = control<QWidget>(base, "pnlBottom");
    QLabel *caption = control<QLabel>(base, "lblTitle");

    QCOMPARE(base.windowTitle(), QStringLiteral("FrmBase"));
    // With a 46-px title strip and a 49-px bottom strip, the client panel gets 378 - 46 - 49 = 283
    // px of height.
    QCOMPARE(base.size(), QSize(589, 378));
    // Equal minimum and maximum sizes fix the window at 589x378 until a derived window lifts the
    // limits.
    QCOMPARE(base.minimumSize(), base.maximumSize()); // a fixed border
    QCOMPARE(title->geometry(), QRect(0, 0, 589, 46));
    QCOMPARE(bottom->geometry(), QRect(0, 378 - 49, 589, 49));
    QCOMPARE(client->geometry(), QRect(0, 46, 589, 378 - 46 - 49));
    QVERIFY(client->autoFillBackground());
    QCOMPARE(client->palette().color(QPalette::Window), QColor(177, 202, 228));
    QCOMPARE(caption->text(), QStringLiteral("系统标题"));
    QCOMPARE(caption->pos(), QPoint(16, 17));
    QCOMPARE(caption->font().pixelSize(), 16);

    auto *close = bottom->findChild<QToolButton *>(QStringLiteral("btnClose"));
    QVERIFY(close);
    QVERIFY(close->autoRaise());
    // For width W, the bottom strip has imgControl as its right 188 px and imgLeft filling the
    // rest; the title strip has imgClient fixed at 291 px and imgRight filling the rest. At W=589,
    // imgLeft is 401 wide and imgRight 298; at W=652 they are 464 and 361.
    const auto checkStrips = [&](const QSize &size) {
        QCOMPARE(bottom->width(), size.width());
        QCOMPARE(close->geometry().size(), QSize(39, 39));
        // QRect::right is x + width - 1, so these four bounds pin the 39x39 button inside the
        // bottom-right 39-px corner of its strip.
        QVERIFY(close->geometry().right() < bottom->width());
        QVERIFY(close->geometry().right() > bottom->width() - 39);
        QVERIFY(close->geometry().bottom() < bottom->height());
        QVERIFY(close->geometry().bottom() > bottom->height() - 39);
        const QRect control = bottom->findChild<QWidget *>(QStringLiteral("imgControl"))->geometry();
        const QRect left = bottom->findChild<QWidget *>(QStringLiteral("imgLeft"))->geometry();
        QCOMPARE(control, QRect(size.width() - 188, 0, 188, 49));
        QCOMPARE(left, QRect(0, 0, size.width() - 188, 49));
        const QRect clientImage = title->findChild<QWidget *>(QStringLiteral("imgClient"))->geometry();
        const QRect right = title->findChild<QWidget *>(QStringLiteral("imgRight"))->geometry();
        QCOMPARE(clientImage, QRect(0, 0, 291, 46));
        QCOMPARE(right, QRect(291, 0, size.width() - 291, 46));
    };
    checkStrips(QSize(589, 378));

    // btnClose has no action.
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(base.isVisible());
    QVERIFY(messages->boxes.isEmpty());

    // A derived window that lifts the limits keeps the strips in shape.
    base.setMinimumSize(0, 0);
    base.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    base.resize(652, 546);
    checkStrips(QSize(652, 546));
    // The client panel takes all the extra height: 546 - 46 - 49 = 451.
    QCOMPARE(client->height(), 546 - 46 - 49);
}

void ShellTest::escapedErrorsAreReportedAndTheWindowStays()
{
    ProgramFolder folder;
    RecordMessages messages;
    FailingWidget widget;
    widget.resize(100, 100);
    widget.show();

    // The click makes FailingWidget throw DatabaseError and the key press makes it throw
    // std::runtime_error, so one report of each kind is expected.
    QTest::mouseClick(&widget, Qt::LeftButton);
    QTest::keyClick(&widget, Qt::Key_A);

    QCOMPARE(widget.handled, 2);
    QCOMPARE(messages->boxes.size(), 2);
    QCOMPARE(messages->boxes.at(0).kind, BoxKind::Error);
    // A Chinese sentence first, then the error's own text as the detail.
    QCOMPARE(messages->boxes.at(0).text,
             QStringLiteral("数据库操作出错，请检查网络和考勤配置后重试。\n详细信息：云数据库连接已断开"));
    QCOMPARE(messages->boxes.at(1).kind, BoxKind::Error);
    QCOMPARE(messages->boxes.at(1).text,
             QStringLiteral("程序遇到了一个错误，请重试；如果一再出现，请联系管理员。\n详细信息：plain failure"));
    // The failing window stays open and the program is not ended.
    QVERIFY(widget.isVisible());
    QCOMPARE(m_terminations, 0);
    // The log keeps the detail of each.
    QCOMPARE(folder.logTexts(), QStringList({QStringLiteral("程序错误:云数据库连接已断开"),
                                             QStringLiteral("程序错误:plain failure")}));

    // The program goes on handling events.
    bool later = false;
    // A zero-delay timer that fires proves the event loop still dispatches after both exceptions.
    QTimer::singleShot(0, [&] { later = true; });
    QTRY_VERIFY(later);
}

void ShellTest::guiPresenterShowsEachKind_data()
{
    QTest::addColumn<BoxKind>("kind");
    // icon holds the expected QMessageBox::Icon as an int. question expects OK and Cancel buttons;
    // pressOk picks the button pressed; result is what present must return.
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("question");
    QTest::addColumn<bool>("pressOk");
    QTest::addColumn<bool>("result");

    QTest::newRow("information") << BoxKind::Information << int(QMessageBox::Information) << false << true << true;
    QTest::newRow("error") << BoxKind::Error << int(QMessageBox::Critical) << false << true << true;
    QTest::newRow("system notice") << BoxKind::SystemNotice << int(QMessageBox::Information) << false << true
                                   << true;
    QTest::newRow("exit, OK") << BoxKind::ExitConfirm << int(QMessageBox::Question) << true << true << true;
    QTest::newRow("exit, Cancel") << BoxKind::ExitConfirm << int(QMessageBox::Question) << true << false << false;
}

void ShellTest::guiPresenterShowsEachKind()
{
    QFETCH(BoxKind, kind);
    QFETCH(int, icon);
    QFETCH(bool, question);
    QFETCH(bool, pressOk);
    QFETCH(bool, result);

    // The owner is made the active window so the test can check that the box takes it as its
    // parent.
    QWidget owner;
    owner.resize(200, 100);
    owner.show();
    QApplication::setActiveWindow(&owner);
    QVERIFY(QTest::qWaitForWindowActive(&owner));

    // Filled inside the box's nested loop and checked after present returns; icon -1 means no
    // message box was ever seen.
    struct Seen
    {
        QString title;
        QString text;
        int icon = -1;
        QStringList buttons;
        bool modal = false;
        bool onTop = false;
        bool ownedByActive = false;
    } seen;
    whenModalShown([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // Any other modal window is hidden so present can still return, and the compares below
        // then fail.
        if (!box) {
            modal->hide();
            return;
        }
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = int(box->icon());
        for (QAbstractButton *button : box->buttons())
            seen.buttons.append(button->text());
        seen.modal = box->windowModality() == Qt::ApplicationModal;
        seen.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        seen.ownedByActive = box->parentWidget() == &owner;
        // One-button boxes have no Cancel, so when Cancel is asked for there is no button and the
        // box is hidden instead.
        QAbstractButton *press = box->button(pressOk ? QMessageBox::Ok : QMessageBox::Cancel);
        if (press)
            press->click();
        else
            box->hide();
    });

    GuiMessagePresenter presenter;
    const QString text = QStringLiteral("您确认要退出Quarvel考勤吗?");
    // present returns true for OK, including on boxes that only have OK, and false for Cancel on
    // the exit question.
    QCOMPARE(presenter.present(kind, boxTitle(kind), text), result);

    QCOMPARE(seen.title, boxTitle(kind));
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.icon, icon);
    // Sorting makes the compare independent of the platform's button order.
    seen.buttons.sort();
    QCOMPARE(seen.buttons, question ? (QStringList{QStringLiteral("取消"), QStringLiteral("确定")})
                                    : QStringList{QStringLiteral("确定")});
    QVERIFY(seen.modal);
    // Only the system notice stays on top of other windows.
    QCOMPARE(seen.onTop, kind == BoxKind::SystemNotice);
    QVERIFY(seen.ownedByActive);
}

// The windowed program's own application object, so that its default error
// report is the one under test.
int main(int argc, char *argv[])
{
    GuiApplication app(argc, argv);
    // Closing the last test window must not end the event loop that qExec still runs the remaining
    // tests in.
    QApplication::setQuitOnLastWindowClosed(false);
    ShellTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shell.moc"
