// The import window, offscreen, against the private MariaDB and a SQLite
// clock file.

#include "ImportFixture.h"

#include "core/program/SingleInstance.h"
#include "gui/import/UFrmDataImport.h"
#include "TcpProxy.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Clock rows that init writes into each fresh file, both with flag "0". The tests later expect "2"
// after a run that stored the rows, and "1" where the run read them but the cloud did not store
// them. The last field is not the memo's 序号: the row added in twoStartsAppendBothRuns passes 5 and
// is shown as 序号:3.
QList<ClockFile::Punch> twoPunches()
{
    return {
        {QStringLiteral("1001"), QStringLiteral("2024-03-01 08:01:02"), QStringLiteral("0"), 1},
        {QStringLiteral("1003"), QStringLiteral("2024-03-01 17:30:59"), QStringLiteral("0"), 2},
    };
}

// Memo lines of one full run over twoPunches(): a header with the row count, then one success line
// per row, bracket-numbered from 1 within that run, with serial, card number and punch time.
const QStringList TwoPunchLines{
    QStringLiteral("------需要同步的记录数为:2------"),
    QStringLiteral("同步成功(1):序号:1 编号:1001 考勤时间:2024-03-01 08:01:02"),
    QStringLiteral("同步成功(2):序号:2 编号:1003 考勤时间:2024-03-01 17:30:59"),
};

// The window's parts, by their object names.
struct Parts
{
    // findChild returns null for a missing object name, so every pointer may be null until valid()
    // has been checked; all pointers borrow from the window's children and die with it.
    explicit Parts(TFrmDataImport &window)
        : start(window.findChild<QPushButton *>(QStringLiteral("BitBtn2")))
        , clear(window.findChild<QPushButton *>(QStringLiteral("BitBtn3")))
        , exit(window.findChild<QPushButton *>(QStringLiteral("btn1")))
        , memo(window.findChild<QPlainTextEdit *>(QStringLiteral("mmo1")))
        , progress(window.findChild<QProgressBar *>(QStringLiteral("pb1")))
    {
    }

    // Each test asserts this before touching a part, so a renamed widget fails the test instead of
    // crashing it.
    bool valid() const { return start && clear && exit && memo && progress; }
    // This and buttonsDisabled are not negations of each other: with the three buttons in a mixed
    // state, both return false.
    bool buttonsEnabled() const { return start->isEnabled() && clear->isEnabled() && exit->isEnabled(); }
    bool buttonsDisabled() const { return !start->isEnabled() && !clear->isEnabled() && !exit->isEnabled(); }
    // Splitting an empty text would give one empty string, so an empty memo is returned as an
    // empty list; tests compare whole runs line by line through it.
    QStringList memoLines() const
    {
        const QString text = memo->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }

    QPushButton *start;
    QPushButton *clear;
    QPushButton *exit;
    QPlainTextEdit *memo;
    QProgressBar *progress;
};

} // namespace

// init and cleanup give every test a fresh fixture and clock file, so no test sees another's memo,
// flags, punches or run lock.
class ImportWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startWithoutPunchPoint_data();
    void startWithoutPunchPoint();
    void twoStartsAppendBothRuns();
    void clearEmptiesMemoOnly();
    void buttonsHeldWhileRunning();
    void unreachableClockDatabase();
    void unwritableLogEndsTheRunWithABox();
    void errorPassingOutIsReportedAndWindowGoesOn();
    void fieldMapReadAtEveryShow();
    void inputDuringRunIsNotReplayed();
    void stopEndsRunAfterCurrentGroup();
    void anotherImportRunningRefusesStart();

private:
    ImportFixture f;
    // Clock file made by init from twoPunches(); tests pass it to buildProgram or replace the
    // program's DBFile after the build.
    QString m_path;
};

void ImportWindowTest::initTestCase()
{
    // Failing here ends the whole run at once, instead of failing every import test on its own.
    if (!CloudTestDb::available())
        QFAIL("The private cloud database is not running: start scripts/cloud-db and source its test.env");
}

void ImportWindowTest::init()
{
    f.setUp();
    // clockPath() comes from the fixture, so setUp must run first.
    m_path = ClockFile::createZk(f.clockPath(), twoPunches());
}

void ImportWindowTest::cleanup()
{
    f.tearDown();
    // Two tests create this trigger; a leftover one would slow every later insert for that user
    // and make the next CREATE TRIGGER of the same name fail.
    cloudAdminExec(QStringLiteral("DROP TRIGGER IF EXISTS slow_punch"));
    // Otherwise a group size of one, set by stopEndsRunAfterCurrentGroup, would carry into the
    // tests after it.
    qunsetenv("QUARVEL_IMPORT_GROUP_ROWS");
}

namespace {

// Every punch of the user takes this long to store: the run is then seen
// in the middle of its cloud work.
void slowPunchesOf(int userId, double seconds)
{
    // A trigger cannot return a result set, so SLEEP's value goes into a session variable. With a
    // seconds argument of 1.0, arg gives "SLEEP(1)", and each insert for that user waits one
    // second.
    cloudAdminExec(QStringLiteral("CREATE TRIGGER slow_punch BEFORE INSERT ON work_point_data FOR EACH ROW "
                                  "BEGIN IF NEW.user_id = %1 THEN SET @slept = SLEEP(%2); END IF; END")
                       .arg(userId)
                       .arg(seconds));
}

// Holds a cloud table for its lifetime (LOCK TABLES ... WRITE on an admin
// connection of its own): another connection's statement on the table waits
// until then.
class HeldTable final
{
public:
    // The object's address makes the connection name unique, so two live HeldTable objects never
    // share a connection; qFatal ends the whole test process if the open or the lock fails.
    explicit HeldTable(const QString &table)
        : m_name(QStringLiteral("quarvel_test_held_%1").arg(quintptr(this)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
        db.setHostName(CloudTestDb::host());
        db.setPort(CloudTestDb::port());
        db.setDatabaseName(CloudTestDb::database());
        db.setUserName(CloudTestDb::adminUser());
        db.setPassword(CloudTestDb::adminPassword());
        if (!db.open())
            qFatal("HeldTable: %s", qPrintable(db.lastError().text()));
        QSqlQuery lock(db);
        // Until UNLOCK TABLES runs, or this session ends, statements from other sessions on the
        // table wait. The table name is inserted into the statement as it is given.
        if (!lock.exec(QStringLiteral("LOCK TABLES %1 WRITE").arg(table)))
            qFatal("HeldTable: %s", qPrintable(lock.lastError().text()));
    }
    // The inner scope destroys the QSqlDatabase handle before removeDatabase, which Qt expects of
    // a connection it removes; database(name, false) fetches the connection without opening it
    // again.
    ~HeldTable()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            QSqlQuery(db).exec(QStringLiteral("UNLOCK TABLES"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // A copy would unlock and remove the same named connection a second time.
    HeldTable(const HeldTable &) = delete;
    HeldTable &operator=(const HeldTable &) = delete;

private:
    QString m_name;
};

} // namespace

void ImportWindowTest::startWithoutPunchPoint_data()
{
    QTest::addColumn<QString>("pointId"); // "other": another tenant's point; "unknown": an id nobody has

    QTest::newRow("none configured") << QString();
    QTest::newRow("another tenant's point") << QStringLiteral("other");
    QTest::newRow("an id the cloud does not know") << QStringLiteral("unknown");
    // Text that is no number, as someone might type it into the file; the test expects the same
    // box, empty memo and untouched rows as the other cases.
    QTest::newRow("edited into Params.ini") << QStringLiteral("1 or 1=1");
}

void ImportWindowTest::startWithoutPunchPoint()
{
    QFETCH(QString, pointId);
    f.buildProgram(m_path);
    // The point belongs to the other tenant; "unknown" uses an id 50 above it, which the test
    // takes to be unused.
    const int foreign = CloudTestDb::addPoint(f.otherTenant, QStringLiteral("乙的指纹机"));
    if (pointId == QLatin1String("other"))
        f.dm->PointId = QString::number(foreign);
    else if (pointId == QLatin1String("unknown"))
        f.dm->PointId = QString::number(foreign + 50);
    else
        f.dm->PointId = pointId;
    TFrmDataImport window(*f.dm);
    window.show();
    Parts parts(window);
    QVERIFY(parts.valid());

    // The run happens inside this click, so the checks below see its end state; boxes are recorded
    // by the fixture instead of being shown.
    QTest::mouseClick(parts.start, Qt::LeftButton);

    QCOMPARE(f.messages().boxes.size(), 1);
    QCOMPARE(f.messages().boxes.at(0).kind, BoxKind::Information);
    QCOMPARE(f.messages().boxes.at(0).text,
             QStringLiteral("该考勤机还没有设置对应的打卡机，请在考勤配置里设置好以后再导入数据！"));
    QVERIFY(parts.memoLines().isEmpty());
    // Not even marked.
    QCOMPARE(ClockFile::flags(m_path), (QStringList{"0", "0"}));
    // The check comes before anything is read, so no punch reaches the cloud either.
    QCOMPARE(CloudTestDb::punchCount(), 0);
}

void ImportWindowTest::twoStartsAppendBothRuns()
{
    f.buildProgram(m_path);
    TFrmDataImport window(*f.dm);
    window.show();
    Parts parts(window);
    QVERIFY(parts.valid());

    QTest::mouseClick(parts.start, Qt::LeftButton);
    QCOMPARE(parts.memoLines(), TwoPunchLines);
    // The bar's maximum is the number of rows the run found, and it ends full: 2 of 2 here, 1 of 1
    // after the second start.
    QCOMPARE(parts.progress->value(), 2);
    QCOMPARE(parts.progress->maximum(), 2);

    // Only this row is still at flag "0", since the first run set both earlier rows to "2".
    ClockFile::addPunch(m_path, {QStringLiteral("1005"), QStringLiteral("2024-03-02 07:59:00"), QStringLiteral("0"), 5});
    QTest::mouseClick(parts.start, Qt::LeftButton);

    // The second run appends below the first; its bracket count starts again at (1), while 序号
    // continues with 3.
    QCOMPARE(parts.memoLines(), (TwoPunchLines + QStringList{
                                     QStringLiteral("------需要同步的记录数为:1------"),
                                     QStringLiteral("同步成功(1):序号:3 编号:1005 考勤时间:2024-03-02 07:59:00"),
                                 }));
    QCOMPARE(parts.progress->value(), 1);
    QCOMPARE(parts.progress->maximum(), 1);
    QVERIFY(parts.buttonsEnabled());
    QVERIFY(f.messages().boxes.isEmpty());
    QCOMPARE(ClockFile::flags(m_path), (QStringList{"2", "2", "2"}));
}

void ImportWindowTest::clearEmptiesMemoOnly()
{
    f.buildProgram(m_path);
    TFrmDataImport window(*f.dm);
    window.show();
    Parts parts(window);
    QVERIFY(parts.valid());

    // Clearing an empty memo must leave it empty and raise nothing.
    QTest::mouseClick(parts.clear, Qt::LeftButton); // on an empty memo: nothing to see
    QVERIFY(parts.memoLines().isEmpty());

    QTest::mouseClick(parts.start, Qt::LeftButton);
    QCOMPARE(parts.memoLines(), TwoPunchLines);

    QTest::mouseClick(parts.clear, Qt::LeftButton);
    QVERIFY(parts.memo->toPlainText().isEmpty());
    QCOMPARE(parts.progress->value(), 2); // the bar keeps its position
    QVERIFY(window.isVisible());

    // The next run's lines start the memo afresh.
    QTest::mouseClick(parts.start, Qt::LeftButton);
    // Both rows now carry "2", so the third run finds none: one line, and the bar drops to 0.
    QCOMPARE(parts.memoLines(), QStringList{QStringLiteral("没有需要同步的数据...")});
    QCOMPARE(parts.progress->value(), 0);
}

void ImportWindowTest::buttonsHeldWhileRunning()
{
    f.buildProgram(m_path);
    TFrmDataImport window(*f.dm);
    window.show();
    Parts parts(window);
    QVERIFY(parts.valid());

    // Runs between two rows of the run, when the window repaints.
    bool looked = false;
    bool runningThen = false;
    bool disabledThen = false;
    bool openThen = false;
    // The timer can only fire if the event loop runs during the synchronous click below. Without
    // that, looked stays false, because nothing spins the loop before it is checked.
    QTimer::singleShot(0, &window, [&] {
        looked = true;
        runningThen = window.isRunning();
        disabledThen = parts.buttonsDisabled();
        // Each of these must be refused: the memo shows one run only, and the window is still
        // visible afterwards.
        QTest::mouseClick(parts.start, Qt::LeftButton); // no second run
        QTest::mouseClick(parts.exit, Qt::LeftButton);
        window.close(); // refused while running
        openThen = window.isVisible();
    });
    // click() emits clicked directly and returns only when the run is over.
    parts.start->click();

    QVERIFY2(looked, "the window must keep handling its events during a run");
    QVERIFY(runningThen);
    QVERIFY(disabledThen);
    QVERIFY(openThen);
    QCOMPARE(parts.memoLines(), TwoPunchLines);
    QVERIFY(parts.buttonsEnabled());
    QVERIFY(window.isVisible());

    // Once the run has ended, the same exit button closes the window.
    QTest::mouseClick(parts.exit, Qt::LeftButton);
    QVERIFY(!window.isVisible());
}

void ImportWindowTest::unreachableClockDatabase()
{
    f.buildProgram(m_path);
    const QString missing = f.clockDir.filePath(QStringLiteral("no-such-folder/att2000.db"));
    // Set after buildProgram, so only the clock path is wrong; the folder does not exist, so the
    // file cannot be opened.
    f.dm->DBFile = missing;
    TFrmDataImport window(*f.dm);
    window.show();
    Parts parts(window);
    QVERIFY(parts.valid());

    QTest::mouseClick(parts.start, Qt::LeftButton);

    // The log must hold exactly two lines: the failed connection with the file's name, then a line
    // that matches DriverReportLine once passed through maskDriverReports.
    QCOMPARE(maskDriverReports(f.folder->logTexts()),
             (QStringList{QStringLiteral("连接数据库失败:文件名:") + missing, DriverReportLine}));
    QCOMPARE(f.messages().boxes.size(), 1);
    QCOMPARE(f.messages().boxes.at(0).kind, BoxKind::Error);
    QCOMPARE(f.messages().boxes.at(0).text, QStringLiteral("指纹连接错误，请在考勤配置里重新配置！"));
    QVERIFY(parts.memoLines().isEmpty());
    QVERIFY(parts.buttonsEnabled());
}

void ImportWindowTest::unwritableLogEndsTheRunWithABox()
{
    // The clock's database cannot be opened and its log line cannot be
    // written either (a file stands where the log folder belongs).
    f.buildProgram(m_path);
    f.dm->DBFile = f.clockDir.filePath(QStringLiteral("no-such-folder/att2000.db"));
    // A plain file named log stands where the log folder would go, so writing the log fails as
    // well.
    TestFiles::writeBytes(f.folder->file(QStringLiteral("log")), "in the way\r\n");
    TFrmDataImport window(*f.dm);
    window.show();
    Parts parts(window);
    QVERIFY(parts.valid());

    QTest::mouseClick(parts.start, Qt::LeftButton);

    QCOMPARE(f.messages().boxes.size(), 1);
    QCOMPARE(f.messages().boxes.at(0).kind, BoxKind::Error);
    QVERIFY2(f.messages().boxes.at(0).text.startsWith(QStringLiteral("无法写入日志文件")),
             qPrintable(f.messages().boxes.at(0).text));
    QVERIFY(parts.memoLines().isEmpty());
    QVERIFY(parts.buttonsEnabled());
    QCOMPARE(ClockFile::flags(m_path), (QStringList{"0", "0"}));
}

void ImportWindowTest::errorPassingOutIsReportedAndWindowGoesOn()
{
    // Cloud traffic passes through this proxy on a port of its own, so cutting it drops the
    // program's connections while the admin connection still works.
    TcpProxy proxy(CloudTestDb::host(), quint16(CloudTestDb::port()));
    QVERIFY(proxy.start());
    f.buildProgram(m_path, proxy.port());
    TFrmDataImport window(*f.dm);
    window.show();
    Parts parts(window);
    QVERIFY(parts.valid());
    // The cloud is gone once the rows are read, before the first lookup
    // (the punch point was checked before the run). The run's thread goes
    // on while the window shows the first line, so its lookup is held on
    // the user table until the line is there and the line is cut.
    auto held = std::make_unique<HeldTable>(QStringLiteral("sys_user"));
    bool cut = false;
    // textChanged fires first for the header line, so the cut falls between reading the rows and
    // the first lookup, which is still waiting on the held table.
    QObject::connect(parts.memo, &QPlainTextEdit::textChanged, &window, [&] {
        if (!cut) {
            cut = true;
            proxy.cutAll();
        }
    });

    QTest::mouseClick(parts.start, Qt::LeftButton);
    // The lock is released only after the run returns; by then the lookup has already met the cut
    // connection.
    held.reset();

    QCOMPARE(parts.memoLines(), QStringList{QStringLiteral("------需要同步的记录数为:2------")});
    QCOMPARE(f.messages().boxes.size(), 1);
    const MessageRecorder::Box box = f.messages().boxes.at(0);
    QCOMPARE(box.kind, BoxKind::Error);
    QCOMPARE(box.title, QStringLiteral("Quarvel考勤"));
    QVERIFY(!box.text.isEmpty());
    if (!CloudTestDb::appPassword().isEmpty())
        QVERIFY(!box.text.contains(CloudTestDb::appPassword()));
    QVERIFY(parts.buttonsEnabled());
    QVERIFY(window.isVisible());
    // The rows were read and flagged "1" but never stored, so the next run picks them up again.
    QCOMPARE(ClockFile::flags(m_path), (QStringList{"1", "1"}));

    // Once the cloud is back, the same window runs again.
    proxy.resume();
    QTest::mouseClick(parts.start, Qt::LeftButton);
    // The failed run's header stays in the memo, and the new run's lines follow it.
    QCOMPARE(parts.memoLines(), QStringList{QStringLiteral("------需要同步的记录数为:2------")} + TwoPunchLines);
    QCOMPARE(ClockFile::flags(m_path), (QStringList{"2", "2"}));
    // Still the one box from the failed run: the second run raises none.
    QCOMPARE(f.messages().boxes.size(), 1);
}

void ImportWindowTest::fieldMapReadAtEveryShow()
{
    f.buildProgram(m_path);
    // The table does not exist, so the start fails with the same box as an unreachable clock.
    f.dm->FieldMap = QStringLiteral("tablename=nosuchtable|fieldid=XHID|fieldcardno=badgenumber|fieldcardtime=checktime");
    TFrmDataImport window(*f.dm);
    window.show();
    Parts parts(window);
    QVERIFY(parts.valid());
    // The field map is parsed when the window is shown, before any run.
    QCOMPARE(window.TableName, QStringLiteral("nosuchtable"));

    QTest::mouseClick(parts.start, Qt::LeftButton);
    QCOMPARE(f.messages().texts(), QStringList{QStringLiteral("指纹连接错误，请在考勤配置里重新配置！")});

    // A profile saved meanwhile is the one the next show takes; the pairs'
    // order does not matter.
    window.hide();
    f.dm->FieldMap = QStringLiteral("fieldcardtime=checktime|fieldcardno=badgenumber|fieldid=XHID|tablename=checkinout");
    window.show();
    QCOMPARE(window.TableName, QStringLiteral("checkinout"));
    QCOMPARE(window.FieldId, QStringLiteral("XHID"));
    QCOMPARE(window.FieldCardNo, QStringLiteral("badgenumber"));
    QCOMPARE(window.FieldCardTime, QStringLiteral("checktime"));

    QTest::mouseClick(parts.start, Qt::LeftButton);
    QCOMPARE(parts.memoLines(), TwoPunchLines);
    QCOMPARE(f.messages().boxes.size(), 1);
}

void ImportWindowTest::inputDuringRunIsNotReplayed()
{
    // Esc, the close box and a click on the start button, made while the
    // run waits for the cloud, are answered then (refused) and never acted
    // upon after the run: the window stays open, one run only.
    f.buildProgram(m_path);
    // Each insert for card 1001 now takes a second, so the input sent at 300 ms arrives while the
    // run waits on the cloud.
    slowPunchesOf(f.users.value("1001"), 1.0);
    TFrmDataImport window(*f.dm);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Parts parts(window);
    QVERIFY(parts.valid());

    int ticksWhileRunning = 0;
    QTimer ticker;
    // The ticker counts 50 ms ticks while a run is under way; five or more means the loop ran for
    // at least about 250 ms of it.
    connect(&ticker, &QTimer::timeout, &window, [&] {
        if (window.isRunning())
            ++ticksWhileRunning;
    });
    ticker.start(50);
    QTimer::singleShot(300, &window, [&] {
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        QTest::mouseClick(parts.start, Qt::LeftButton);
        // Posted, not sent, so the close event waits in the queue like one from the close box.
        QCoreApplication::postEvent(&window, new QCloseEvent);
    });
    parts.start->click();
    ticker.stop();

    QVERIFY2(ticksWhileRunning >= 5, "the window must go on handling its events while the cloud works");
    // Spinning the loop after the run gives any deferred Esc, click or close a chance to act; the
    // window must still be open and only two punches stored.
    QTest::qWait(300);
    QVERIFY(window.isVisible());
    QCOMPARE(parts.memoLines(), TwoPunchLines);
    QCOMPARE(CloudTestDb::punchCount(), 2);
    QVERIFY(f.messages().boxes.isEmpty());
    QVERIFY(parts.buttonsEnabled());
}

void ImportWindowTest::stopEndsRunAfterCurrentGroup()
{
    // Groups of one row mean the stop request takes effect after the first row, not after both.
    qputenv("QUARVEL_IMPORT_GROUP_ROWS", "1");
    f.buildProgram(m_path);
    slowPunchesOf(f.users.value("1001"), 1.0);
    TFrmDataImport window(*f.dm);
    window.show();
    Parts parts(window);
    QVERIFY(parts.valid());
    auto *stop = window.findChild<QPushButton *>(QStringLiteral("btnStop"));
    QVERIFY(stop);
    QVERIFY(!stop->isEnabled());

    bool stopEnabledThen = false;
    // At 300 ms the first row's insert is still sleeping, so the stop arrives inside the first
    // group.
    QTimer::singleShot(300, &window, [&] {
        stopEnabledThen = stop->isEnabled();
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    parts.start->click();

    QVERIFY(stopEnabledThen);
    QCOMPARE(parts.memoLines(), (QStringList{TwoPunchLines.at(0), TwoPunchLines.at(1), UMsgConst::ImportStopped}));
    // The first row is stored ("2"); the second was read but not stored and stays at "1".
    QCOMPARE(ClockFile::flags(m_path), (QStringList{"2", "1"}));
    QCOMPARE(CloudTestDb::punchCount(), 1);
    QVERIFY(!stop->isEnabled());

    // The rest comes with the next run.
    parts.clear->click();
    parts.start->click();
    // Only the second row is left; it is bracket-numbered (1) within this run and keeps 序号:2.
    QCOMPARE(parts.memoLines(), (QStringList{QStringLiteral("------需要同步的记录数为:1------"),
                                             QStringLiteral("同步成功(1):序号:2 编号:1003 考勤时间:2024-03-01 17:30:59")}));
    QCOMPARE(CloudTestDb::punchCount(), 2);
}

void ImportWindowTest::anotherImportRunningRefusesStart()
{
    // A scheduled command importing from the same folder holds the import
    // lock for its run.
    f.buildProgram(m_path);
    TFrmDataImport window(*f.dm);
    window.show();
    Parts parts(window);
    QVERIFY(parts.valid());
    {
        // The lock is taken on the program folder, and its scope decides when it is released.
        SingleInstanceLock command(f.folder->path(), SingleInstanceLock::Kind::Import);
        QVERIFY(command.tryLock());
        parts.start->click();
        // The refusal shows ImportBusy and touches neither the memo nor the clock rows.
        QCOMPARE(f.messages().texts(), QStringList{UMsgConst::ImportBusy});
        QVERIFY(parts.memoLines().isEmpty());
        QCOMPARE(ClockFile::flags(m_path), (QStringList{"0", "0"}));
    }
    // The lock went away when its scope ended, so the same window now runs normally.
    parts.start->click();
    QCOMPARE(parts.memoLines(), TwoPunchLines);
}

QTEST_MAIN(ImportWindowTest)
#include "tst_importwindow.moc"
