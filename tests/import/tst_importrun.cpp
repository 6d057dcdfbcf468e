// The import run against the private MariaDB (least-privilege account) and
// SQLite clock files reached through ODBC.

#include "ImportFixture.h"

#include "core/settings/Errors.h"
#include "TcpProxy.h"

#include <QtTest>
#include <QSqlQuery>
#include <QThread>

namespace {

using Punch = ClockFile::Punch;

// The count line a run sends to the sink when three rows are pending; the log gets the same text
// without the dashes, as in the checks below.
const QString CountLine3 = QStringLiteral("------需要同步的记录数为:3------");

// The usual three punches; XHID follows the order, and so does the select's
// "order by userid".
QList<Punch> threePunches(const QString &second)
{
    // Each punch is card number, check time, flag "0" and row id; the middle card is the
    // parameter, so a test can make row 2 unknown (9999), refused, or a card already seen. The
    // first and third cards are users 1001 and 1005 of tenant 甲.
    return {
        {QStringLiteral("1001"), QStringLiteral("2024-03-01 08:01:02"), QStringLiteral("0"), 1},
        {second, QStringLiteral("2024-03-01 12:00:00"), QStringLiteral("0"), 2},
        {QStringLiteral("1005"), QStringLiteral("2024-03-01 17:30:59"), QStringLiteral("0"), 3},
    };
}

// The ZK profile's field map, parsed the same way a run receives it; the tests that probe the
// marking and reading steps change single fields of a copy.
DeviceProfiles::FieldMapValues zkFields()
{
    return DeviceProfiles::parseFieldMap(DeviceProfiles::zk().fieldMap);
}

// The log entry for a failed row starts with this text and goes on with the error, while the sink
// gets a different line naming row id, card and time; tests compare only this prefix, because the
// error text comes from the database.
QString errorLinePrefix()
{
    return QStringLiteral("同步数据时出现错误:内容为:");
}

} // namespace

// Each test builds a clock file and the program's data module, runs the import, and checks four
// results: the sink's lines, the log, the clock file's flags and the cloud's rows.
class ImportRunTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before all tests, and init and cleanup before and after each
    // test function and each of its data rows.
    void initTestCase();
    void init();
    void cleanup();

    // A function with a matching _data function runs once for each row that function adds.
    void noPendingRows();
    void threeRowsSecondUnknownThenRerun();
    void cardNumbers_data();
    void cardNumbers();
    void failedInsertLeavesRowPending_data();
    void failedInsertLeavesRowPending();
    void cloudStoppedMidRun_data();
    void cloudStoppedMidRun();
    void uploadedStatementFailsThenNextRunMendsIt();
    void flagCommitFailsThenNextRunMendsIt();
    void markingStepFailures_data();
    void markingStepFailures();
    void readingStepFailuresPassOut_data();
    void readingStepFailuresPassOut();
    void textPunchTimes();
    void mixedRowsInAndAcrossGroups_data();
    void mixedRowsInAndAcrossGroups();
    void restoredCopyIsNotStoredTwice();
    void cloudCutDuringGroupInsert();

private:
    // Each call runs a new ImportRun over the fixture's current data module, so tests that run
    // twice see the flags and cloud rows the first run left behind.
    ImportSummary runImport(RecordingSink &sink, const DeviceProfiles::FieldMapValues &fields = zkFields(),
                            int groupSize = ImportRun::DefaultGroupSize)
    {
        // The run reports through the given sink; the context comes from the data module, so
        // buildProgram must have run first.
        ImportRun run(ImportContext::of(*f.dm), sink);
        run.fields = fields;
        run.setGroupSize(groupSize);
        return run.RunImport();
    }
    // This overload keeps the ZK fields and only changes how many rows go into one group.
    ImportSummary runImport(RecordingSink &sink, int groupSize)
    {
        return runImport(sink, zkFields(), groupSize);
    }

    ImportFixture f;
};

void ImportRunTest::initTestCase()
{
    // These tests need the cloud database, so the whole test case fails at once if it cannot be
    // reached.
    if (!CloudTestDb::available())
        QFAIL("The private cloud database is not running: start scripts/cloud-db and source its test.env");
}

void ImportRunTest::init()
{
    f.setUp();
}

void ImportRunTest::cleanup()
{
    f.tearDown();
    // Two tests create a cloud trigger with this name; dropping it here also covers a test that
    // stopped at a failed check before its own DROP, and IF EXISTS makes this a no-op for every
    // other test.
    cloudAdminExec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_punch"));
}

// A row flagged "2" and a row with no flag are both outside the pending set, so the run reports
// nothing to do.
void ImportRunTest::noPendingRows()
{
    // Uploaded rows and rows without a flag never take part.
    const QString path = ClockFile::createZk(
        f.clockPath(), {{QStringLiteral("1001"), QStringLiteral("2024-03-01 08:01:02"), QStringLiteral("2"), 1},
                        {QStringLiteral("1003"), QStringLiteral("2024-03-01 08:02:00"), QString(), 2}});
    f.buildProgram(path);

    RecordingSink sink;
    const ImportSummary summary = runImport(sink);

    QCOMPARE(sink.lines, QStringList{QStringLiteral("没有需要同步的数据...")});
    // With nothing pending the log entry has no colon, unlike the ":3" form that a run with
    // pending rows writes.
    QCOMPARE(f.folder->logTexts(), QStringList{QStringLiteral("需要同步的记录数为0")});
    // Progress is set to 0 and its maximum is left at -1, because RecordingSink keeps a maximum
    // only when it is above zero.
    QCOMPARE(sink.position, 0);
    QVERIFY(summary.started);
    QCOMPARE(summary.pending, 0);
    // The flags are unchanged, so the marking step touches neither of these rows.
    QCOMPARE(ClockFile::flags(path), (QStringList{QStringLiteral("2"), QString()}));
    QCOMPARE(CloudTestDb::punchCount(), 0);
    // An empty run shows no message box.
    QVERIFY(f.messages().boxes.isEmpty());
}

// Card 9999 has no user in tenant 甲, so row 2 is reported as unknown and stays pending, while rows
// 1 and 3 are uploaded.
void ImportRunTest::threeRowsSecondUnknownThenRerun()
{
    const QString path = ClockFile::createZk(f.clockPath(), threePunches(QStringLiteral("9999")));
    f.buildProgram(path);

    RecordingSink sink;
    const ImportSummary summary = runImport(sink);

    const QStringList firstRun{
        QStringLiteral("同步成功(1):序号:1 编号:1001 考勤时间:2024-03-01 08:01:02"),
        QStringLiteral("同步错误[人员档案的人员编号设置错误](2):序号:2 编号:9999 考勤时间:2024-03-01 12:00:00"),
        QStringLiteral("同步成功(3):序号:3 编号:1005 考勤时间:2024-03-01 17:30:59"),
    };
    // The number in parentheses counts the lines of this run, and 序号 is the clock row's id; both
    // happen to be 1, 2, 3 here.
    QCOMPARE(sink.lines, QStringList{CountLine3} + firstRun);
    QCOMPARE(f.folder->logTexts(), QStringList{QStringLiteral("需要同步的记录数为:3")} + firstRun);
    // Uploaded rows become "2" and the unknown row stays "1", so the next run offers it again.
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "1", "2"}));
    QCOMPARE(sink.position, 3);
    QCOMPARE(sink.maximum, 3);
    QCOMPARE(summary.pending, 3);
    QCOMPARE(summary.uploaded, 2);
    QCOMPARE(summary.notFound, 1);
    QCOMPARE(summary.failed, 0);
    // Only the two known cards reach the cloud, in reading order, with the tenant, the point and
    // the fixed type, status and source that ImportFixture::punch fills in.
    QCOMPARE(cloudPunches(), (QList<QStringList>{f.punch("1001", "2024-03-01 08:01:02"),
                                                 f.punch("1005", "2024-03-01 17:30:59")}));

    // The clock stores another punch; the next run offers the unknown row
    // again with it and counts from 1 again.
    ClockFile::addPunch(path, {QStringLiteral("1003"), QStringLiteral("2024-03-02 07:59:00"), QStringLiteral("0"), 4});
    RecordingSink second;
    // The second run has two pending rows: the unknown row 2 and the new row 4.
    runImport(second);

    const QStringList secondRun{
        QStringLiteral("同步错误[人员档案的人员编号设置错误](1):序号:2 编号:9999 考勤时间:2024-03-01 12:00:00"),
        QStringLiteral("同步成功(2):序号:4 编号:1003 考勤时间:2024-03-02 07:59:00"),
    };
    // Its own counter restarts at 1 while 序号 still shows the row ids 2 and 4.
    QCOMPARE(second.lines, QStringList{QStringLiteral("------需要同步的记录数为:2------")} + secondRun);
    // The log already holds four entries from the first run (count plus three lines), so mid(4)
    // keeps only the second run's entries.
    QCOMPARE(f.folder->logTexts().mid(4), QStringList{QStringLiteral("需要同步的记录数为:2")} + secondRun);
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "1", "2", "2"}));
    QCOMPARE(second.position, 2);
    QCOMPARE(second.maximum, 2);
    // Row 2 still adds nothing, and row 4 is appended; the first run's rows are not stored again.
    QCOMPARE(cloudPunches(), (QList<QStringList>{f.punch("1001", "2024-03-01 08:01:02"),
                                                 f.punch("1005", "2024-03-01 17:30:59"),
                                                 f.punch("1003", "2024-03-02 07:59:00")}));
}

// Each row gives a card number, whether a user of 甲 and a user of 乙 should be added with it, and
// the single result line the run must report.
void ImportRunTest::cardNumbers_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<bool>("ownUser");   // a user of the signed-in tenant carries it
    QTest::addColumn<bool>("otherUser"); // a user of the other tenant carries it
    QTest::addColumn<QString>("line");

    // User 2002 already exists in tenant 乙 from setUp, so nothing is added; the run must still
    // treat the card as unknown, because it belongs to another tenant.
    QTest::newRow("known only in another tenant")
        << QStringLiteral("2002") << false << false
        << QStringLiteral("同步错误[人员档案的人员编号设置错误](1):序号:1 编号:2002 考勤时间:2024-03-01 08:01:02");
    // The apostrophe must reach the cloud lookup as data and still match.
    QTest::newRow("apostrophe") << QStringLiteral("O'Brien-7") << true << true
                                << QStringLiteral("同步成功(1):序号:1 编号:O'Brien-7 考勤时间:2024-03-01 08:01:02");
    QTest::newRow("Chinese text") << QStringLiteral("张三01") << true << true
                                  << QStringLiteral("同步成功(1):序号:1 编号:张三01 考勤时间:2024-03-01 08:01:02");
    // The blank before "1001" is significant: user 1001 exists, but this card must not match it.
    QTest::newRow("leading blank is kept")
        << QStringLiteral(" 1001") << false << false
        << QStringLiteral("同步错误[人员档案的人员编号设置错误](1):序号:1 编号: 1001 考勤时间:2024-03-01 08:01:02");
}

void ImportRunTest::cardNumbers()
{
    QFETCH(QString, card);
    QFETCH(bool, ownUser);
    QFETCH(bool, otherUser);
    QFETCH(QString, line);

    // The other tenant's user comes first, so a lookup that ignored the
    // tenant would find it.
    if (otherUser)
        CloudTestDb::addUser(f.otherTenant, QStringLiteral("13900000000"), ImportFixture::SomeHash, card);
    // The new user goes into f.users as well, so f.punch can fill in its id for the expected cloud
    // row.
    if (ownUser)
        f.users.insert(card, CloudTestDb::addUser(f.tenant, QStringLiteral("13800000000"), ImportFixture::SomeHash, card));

    // Only card and time are given; the remaining Punch fields come from its defaults.
    const QString path = ClockFile::createZk(f.clockPath(), {{card, QStringLiteral("2024-03-01 08:01:02")}});
    f.buildProgram(path);

    RecordingSink sink;
    runImport(sink);

    QCOMPARE(sink.lines, (QStringList{QStringLiteral("------需要同步的记录数为:1------"), line}));
    QCOMPARE(f.folder->logTexts(), (QStringList{QStringLiteral("需要同步的记录数为:1"), line}));
    // A matched card becomes "2" with one cloud row, and an unmatched one stays "1" with none.
    if (ownUser) {
        QCOMPARE(ClockFile::flags(path), QStringList{"2"});
        QCOMPARE(cloudPunches(), QList<QStringList>{f.punch(card, "2024-03-01 08:01:02")});
    } else {
        QCOMPARE(ClockFile::flags(path), QStringList{"1"});
        QCOMPARE(CloudTestDb::punchCount(), 0);
    }
}

// A cloud trigger refuses every punch of user 1003, who is row 2. With groups of 2, rows 1 and 2
// form the first group and fail together, while row 3 in the second group succeeds.
void ImportRunTest::failedInsertLeavesRowPending_data()
{
    // A group's punches are stored by one statement, all of them or none:
    // one refused punch fails its whole group and only that group.
    QTest::addColumn<int>("groupSize");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QStringList>("cards"); // uploaded

    // Groups of 1: only row 2 fails, and 1001 and 1005 are uploaded.
    QTest::newRow("one row per group") << 1 << QStringList{"2", "1", "2"} << QStringList{"1001", "1005"};
    QTest::newRow("refused punch shares the first group") << 2 << QStringList{"1", "1", "2"} << QStringList{"1005"};
    // A group size above the row count puts all three rows into one group, so none is uploaded.
    QTest::newRow("all in one group") << 1000 << QStringList{"1", "1", "1"} << QStringList();
}

void ImportRunTest::failedInsertLeavesRowPending()
{
    QFETCH(int, groupSize);
    QFETCH(QStringList, flags);
    QFETCH(QStringList, cards);

    // SIGNAL with SQLSTATE '45000' makes the insert fail with the text 'punch refused', which the
    // log entry of each failed row must contain.
    cloudAdminExec(QStringLiteral("CREATE TRIGGER refuse_punch BEFORE INSERT ON work_point_data FOR EACH ROW "
                                  "BEGIN IF NEW.user_id = %1 THEN SIGNAL SQLSTATE '45000' "
                                  "SET MESSAGE_TEXT = 'punch refused'; END IF; END")
                       .arg(f.users.value("1003")));
    const QList<Punch> punches = threePunches(QStringLiteral("1003"));
    const QString path = ClockFile::createZk(f.clockPath(), punches);
    f.buildProgram(path);

    RecordingSink sink;
    const ImportSummary summary = runImport(sink, groupSize);

    QStringList lines{CountLine3};
    QStringList log{QStringLiteral("需要同步的记录数为:3")};
    QList<QStringList> cloud;
    // The expected lines are built from the flags column: a "2" row gets a success line, any other
    // row the failure line and a log entry with the error prefix.
    for (int i = 0; i < punches.size(); ++i) {
        const Punch &p = punches.at(i);
        if (flags.at(i) == QLatin1String("2")) {
            // The first arg fills both %1 places (counter and row id), which only holds because
            // failed rows also advance the counter: in "one row per group", row 3 is still counted
            // 3.
            lines << QStringLiteral("同步成功(%1):序号:%1 编号:%2 考勤时间:%3").arg(i + 1).arg(p.badgeNumber, p.checkTime);
            log << lines.last();
            cloud << f.punch(p.badgeNumber, p.checkTime);
        } else {
            lines << QStringLiteral("同步数据时发生错误, 序号:%1编号:%2考勤时间:%3").arg(i + 1).arg(p.badgeNumber, p.checkTime);
            log << errorLinePrefix();
        }
    }
    QCOMPARE(sink.lines, lines);
    const QStringList logged = f.folder->logTexts();
    QCOMPARE(logged.size(), log.size());
    // Failure entries carry the server's error text, so they are checked by prefix and message,
    // and all other entries exactly.
    for (int i = 0; i < log.size(); ++i) {
        if (log.at(i) == errorLinePrefix())
            QVERIFY2(logged.at(i).startsWith(errorLinePrefix()) && logged.at(i).contains(QLatin1String("punch refused")),
                     qPrintable(logged.at(i)));
        else
            QCOMPARE(logged.at(i), log.at(i));
    }
    QCOMPARE(ClockFile::flags(path), flags);
    // Every row that is not uploaded counts as failed, since all three cards have users: for
    // groups of 2 this gives 3 - 1 = 2.
    QCOMPARE(summary.failed, 3 - int(cards.size()));
    QCOMPARE(summary.uploaded, int(cards.size()));
    QCOMPARE(cloudPunches(), cloud);
}

// With one row per group, each row is looked up and written on its own, so the cut after row 1
// hits row 2's first cloud statement.
void ImportRunTest::cloudStoppedMidRun_data()
{
    // One row per group. The second punch's card number is either new to
    // the run (its group's lookup meets the outage) or one the run already
    // knows (its group's duplicate check does): both end the run there.
    QTest::addColumn<QString>("secondCard");
    QTest::newRow("card looked up") << QStringLiteral("1003");
    QTest::newRow("card already known") << QStringLiteral("1001");
}

void ImportRunTest::cloudStoppedMidRun()
{
    // The proxy sits between the program and the cloud, so the test can drop the program's
    // connections without touching the admin connection used for the checks.
    TcpProxy proxy(CloudTestDb::host(), quint16(CloudTestDb::port()));
    QVERIFY(proxy.start());
    QFETCH(QString, secondCard);
    const QString path = ClockFile::createZk(f.clockPath(), threePunches(secondCard));
    f.buildProgram(path, proxy.port());

    RecordingSink sink;
    // The cut happens as the first success line is reported, before row 2's group starts.
    sink.onLine = [&proxy](const QString &line) {
        if (line.startsWith(QStringLiteral("同步成功(1)")))
            proxy.cutAll();
    };
    QString message;
    // The run must throw a QuarvelError instead of reporting row 2 as failed.
    try {
        runImport(sink, 1);
    } catch (const QuarvelError &error) {
        message = error.message();
    }
    QVERIFY2(!message.isEmpty(), "the lookup's error must pass out of the run");
    // The error text must not expose the application account's password; this is checked only when
    // a password is set, since no text can be searched for an empty one.
    if (!CloudTestDb::appPassword().isEmpty())
        QVERIFY(!message.contains(CloudTestDb::appPassword()));

    // The run ended at row 2 without a line for it.
    const QStringList firstRun{CountLine3,
                               QStringLiteral("同步成功(1):序号:1 编号:1001 考勤时间:2024-03-01 08:01:02")};
    QCOMPARE(sink.lines, firstRun);
    QCOMPARE(f.folder->logTexts(),
             (QStringList{QStringLiteral("需要同步的记录数为:3"), firstRun.at(1)}));
    // Rows 2 and 3 stay "1" and only row 1's punch reached the cloud.
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "1", "1"}));
    QCOMPARE(CloudTestDb::punchCount(), 1);
    // The error passes out of the run without a message box.
    QVERIFY(f.messages().boxes.isEmpty());

    // The server is back: the next run uploads exactly what is missing.
    proxy.resume();
    RecordingSink second;
    const ImportSummary summary = runImport(second);

    QCOMPARE(second.lines, (QStringList{
                               QStringLiteral("------需要同步的记录数为:2------"),
                               QStringLiteral("同步成功(1):序号:2 编号:%1 考勤时间:2024-03-01 12:00:00").arg(secondCard),
                               QStringLiteral("同步成功(2):序号:3 编号:1005 考勤时间:2024-03-01 17:30:59"),
                           }));
    // Exactly the two missing punches are added, so each punch is in the cloud once.
    QCOMPARE(summary.uploaded, 2);
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "2", "2"}));
    QCOMPARE(cloudPunches(), (QList<QStringList>{f.punch("1001", "2024-03-01 08:01:02"),
                                                 f.punch(secondCard, "2024-03-01 12:00:00"),
                                                 f.punch("1005", "2024-03-01 17:30:59")}));
}

// A SQLite trigger aborts the update that would set row 2's flag to '2', after that row's cloud
// insert has already gone through.
void ImportRunTest::uploadedStatementFailsThenNextRunMendsIt()
{
    const QString path = ClockFile::createZk(f.clockPath(), threePunches(QStringLiteral("1003")));
    ClockFile::exec(path, QStringLiteral("CREATE TRIGGER refuse_flag BEFORE UPDATE ON checkinout FOR EACH ROW "
                                         "WHEN NEW.XHID=2 AND NEW.SCBJ='2' BEGIN SELECT RAISE(ABORT,'refused'); END"));
    f.buildProgram(path);

    RecordingSink sink;
    runImport(sink);

    QCOMPARE(sink.lines, (QStringList{
                             CountLine3,
                             QStringLiteral("同步成功(1):序号:1 编号:1001 考勤时间:2024-03-01 08:01:02"),
                             QStringLiteral("同步数据时发生错误, 序号:2编号:1003考勤时间:2024-03-01 12:00:00"),
                             QStringLiteral("同步成功(3):序号:3 编号:1005 考勤时间:2024-03-01 17:30:59"),
                         }));
    const QStringList log = f.folder->logTexts();
    QCOMPARE(log.size(), 4);
    // The log entry of row 2 carries the trigger's text 'refused' after the error prefix.
    QVERIFY2(log.at(2).startsWith(errorLinePrefix()) && log.at(2).contains(QLatin1String("refused")),
             qPrintable(log.at(2)));
    // Row 2 stays pending even though its punch is stored: punchCount is 3, one per row.
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "1", "2"}));
    // The cloud row of row 2 went in before its flag statement failed.
    QCOMPARE(CloudTestDb::punchCount(), 3);

    ClockFile::exec(path, QStringLiteral("DROP TRIGGER refuse_flag"));
    RecordingSink second;
    // With the trigger gone, the second run offers row 2 again, reports it as a success and sets
    // its flag, without writing a second cloud row for it.
    const ImportSummary summary = runImport(second);

    QCOMPARE(second.lines, (QStringList{
                               QStringLiteral("------需要同步的记录数为:1------"),
                               QStringLiteral("同步成功(1):序号:2 编号:1003 考勤时间:2024-03-01 12:00:00"),
                           }));
    QCOMPARE(summary.uploaded, 1);
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "2", "2"}));
    QCOMPARE(cloudPunches(), (QList<QStringList>{f.punch("1001", "2024-03-01 08:01:02"),
                                                 f.punch("1003", "2024-03-01 12:00:00"),
                                                 f.punch("1005", "2024-03-01 17:30:59")}));
}

void ImportRunTest::flagCommitFailsThenNextRunMendsIt()
{
    // The uploaded statements of a group are committed together. A commit
    // that fails is taken back row by row: a row whose flag still cannot be
    // stored gets the failure lines instead of a success line and stays
    // pending, and the next run marks it without a second cloud row. A deferred foreign key makes the commit
    // fail here, for row 2 only.
    const QString path = ClockFile::createZk(f.clockPath(), threePunches(QStringLiteral("1003")));
    // The parent table stays empty, so any row in child violates the foreign key.
    ClockFile::exec(path, QStringLiteral("CREATE TABLE parent(id INTEGER PRIMARY KEY)"));
    // DEFERRABLE INITIALLY DEFERRED delays the check until commit, so each update succeeds and
    // only the commit of the group fails.
    ClockFile::exec(path, QStringLiteral("CREATE TABLE child(pid INTEGER REFERENCES parent(id) "
                                         "DEFERRABLE INITIALLY DEFERRED)"));
    // After row 2's flag is set to '2', this trigger inserts a child row with no parent, leaving a
    // violation that only row 2 causes.
    ClockFile::exec(path, QStringLiteral("CREATE TRIGGER lose_flag AFTER UPDATE ON checkinout FOR EACH ROW "
                                         "WHEN NEW.XHID=2 AND NEW.SCBJ='2' BEGIN INSERT INTO child VALUES (99); END"));
    f.buildProgram(path);
    QSqlQuery pragma(f.dm->conSrcDB.database());
    QVERIFY(pragma.exec(QStringLiteral("PRAGMA foreign_keys=ON")));
    pragma.finish();

    RecordingSink sink;
    const ImportSummary summary = runImport(sink);

    QCOMPARE(sink.lines, (QStringList{
                             CountLine3,
                             QStringLiteral("同步成功(1):序号:1 编号:1001 考勤时间:2024-03-01 08:01:02"),
                             QStringLiteral("同步数据时发生错误, 序号:2编号:1003考勤时间:2024-03-01 12:00:00"),
                             QStringLiteral("同步成功(3):序号:3 编号:1005 考勤时间:2024-03-01 17:30:59"),
                         }));
    const QStringList log = f.folder->logTexts();
    QCOMPARE(log.size(), 4);
    // The log entry of row 2 carries SQLite's FOREIGN KEY error after the prefix.
    QVERIFY2(log.at(2).startsWith(errorLinePrefix()) && log.at(2).contains(QLatin1String("FOREIGN KEY")),
             qPrintable(log.at(2)));
    // After the failed commit, rows 1 and 3 still count as uploaded and keep flag "2"; only row 2
    // counts as failed.
    QCOMPARE(summary.uploaded, 2);
    QCOMPARE(summary.failed, 1);
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "1", "2"}));
    // All three punches are in the cloud once, including row 2's.
    QCOMPARE(CloudTestDb::punchCount(), 3);

    ClockFile::exec(path, QStringLiteral("DROP TRIGGER lose_flag"));
    RecordingSink second;
    runImport(second);
    QCOMPARE(second.lines, (QStringList{
                               QStringLiteral("------需要同步的记录数为:1------"),
                               QStringLiteral("同步成功(1):序号:2 编号:1003 考勤时间:2024-03-01 12:00:00"),
                           }));
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "2", "2"}));
    // The second run marks row 2 and still leaves three cloud rows, so no duplicate was inserted.
    QCOMPARE(CloudTestDb::punchCount(), 3);
}

// Each row breaks the marking step: an empty or unsafe table name, an unsafe row id column, or a
// clock table with no SCBJ column.
void ImportRunTest::markingStepFailures_data()
{
    QTest::addColumn<bool>("prepared");
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<QString>("fieldId");

    QTest::newRow("empty table name") << true << QString() << QStringLiteral("XHID");
    // The unprepared file has no SCBJ column, so its flags are not read back at the end.
    QTest::newRow("clock table without SCBJ") << false << QStringLiteral("checkinout") << QStringLiteral("XHID");
    // Pasted in, this would turn every row into '2' without uploading it.
    QTest::newRow("table name that is not a plain name")
        << true << QStringLiteral("checkinout set SCBJ='2' --") << QStringLiteral("XHID");
    // Like the table name, the row id column must be a bare name, so an expression such as "XHID
    // or 1=1" is refused.
    QTest::newRow("row id column that is not a plain name")
        << true << QStringLiteral("checkinout") << QStringLiteral("XHID or 1=1");
}

void ImportRunTest::markingStepFailures()
{
    QFETCH(bool, prepared);
    QFETCH(QString, tableName);
    QFETCH(QString, fieldId);

    const QList<Punch> punches = threePunches(QStringLiteral("1003"));
    const QString path = prepared ? ClockFile::createZk(f.clockPath(), punches)
                                  : ClockFile::createUnpreparedZk(f.clockPath(), punches);
    f.buildProgram(path);

    DeviceProfiles::FieldMapValues fields = zkFields();
    fields.tableName = tableName;
    fields.fieldId = fieldId;
    RecordingSink sink;
    // The sink's default error box is expected to go to the fixture's recorder, which collects one
    // box here.
    const ImportSummary summary = runImport(sink, fields); // the sink's default error box

    // The run reports that it did not start: one error box, no lines, no log, no cloud rows.
    QVERIFY(!summary.started);
    QCOMPARE(f.messages().boxes.size(), 1);
    QCOMPARE(f.messages().boxes.at(0).kind, BoxKind::Error);
    QCOMPARE(f.messages().boxes.at(0).title, QStringLiteral("错误信息"));
    QCOMPARE(f.messages().boxes.at(0).text, QStringLiteral("指纹连接错误，请在考勤配置里重新配置！"));
    QVERIFY(sink.lines.isEmpty());
    QVERIFY(f.folder->logTexts().isEmpty());
    QCOMPARE(CloudTestDb::punchCount(), 0);
    // The prepared files still have flag "0" on every row, so nothing was marked.
    if (prepared)
        QCOMPARE(ClockFile::flags(path), (QStringList{"0", "0", "0"}));
}

// Each row breaks the reading step, which runs after marking: either the pending-row query fails,
// or the configured card column is missing from its result.
void ImportRunTest::readingStepFailuresPassOut_data()
{
    QTest::addColumn<QString>("sourceSql");
    QTest::addColumn<QString>("fieldCardNo");
    QTest::addColumn<QStringList>("lines");

    // A SourceSql on a table that does not exist fails before the count is known, so no line is
    // expected.
    QTest::newRow("pending rows cannot be read")
        << QStringLiteral("SELECT a.* from nosuchtable a where a.scbj='1'") << QStringLiteral("badgenumber")
        << QStringList();
    // An empty sourceSql keeps the program's statement; the count line is sent before the missing
    // card column makes the run fail.
    QTest::newRow("card number column missing") << QString() << QStringLiteral("nosuchcardno") << QStringList{CountLine3};
}

void ImportRunTest::readingStepFailuresPassOut()
{
    QFETCH(QString, sourceSql);
    QFETCH(QString, fieldCardNo);
    QFETCH(QStringList, lines);

    const QString path = ClockFile::createZk(f.clockPath(), threePunches(QStringLiteral("1003")));
    f.buildProgram(path);
    if (!sourceSql.isEmpty())
        f.dm->SourceSql = sourceSql;
    DeviceProfiles::FieldMapValues fields = zkFields();
    fields.fieldCardNo = fieldCardNo;

    RecordingSink sink;
    // Both failures pass out of the run as a DatabaseError, not as lines or message boxes.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, runImport(sink, fields));

    // The marking step had run; nothing else happened.
    QCOMPARE(ClockFile::flags(path), (QStringList{"1", "1", "1"}));
    QVERIFY(f.messages().boxes.isEmpty());
    QCOMPARE(CloudTestDb::punchCount(), 0);
    QCOMPARE(sink.lines, lines);
}

void ImportRunTest::textPunchTimes()
{
    // A Kemi-like punch table whose punch time is text already; an
    // unreadable one fails its row only.
    const QString path = ClockFile::odbcPath(f.clockPath(QStringLiteral("kemi.db")));
    ClockFile::exec(path, QStringLiteral("CREATE TABLE AtdRecord (SerialId INTEGER PRIMARY KEY, EmplID INTEGER, "
                                         "CardID TEXT, RecDateTime TEXT, SCBJ char(1) DEFAULT '0')"));
    // Row 2 holds a date that does not exist (30 February) and row 3 text that is not a time at
    // all; both must fail alone while rows 1 and 4 upload.
    ClockFile::exec(path, QStringLiteral("INSERT INTO AtdRecord (SerialId, EmplID, CardID, RecDateTime) VALUES "
                                         "(1, 1, '1001', '2024-03-02 09:00:00'), "
                                         "(2, 2, '1003', '2024-02-30 08:00:00'), "
                                         "(3, 3, '1005', 'not a time'), "
                                         "(4, 4, '1001', '2024-03-02 18:00:05')"));
    f.buildProgram(path);
    // The reading statement is replaced to match this table; the run treats flag '1' as pending
    // and orders rows by EmplID, which equals SerialId here.
    f.dm->SourceSql = QStringLiteral("SELECT a.* from AtdRecord a where a.scbj='1' order by a.EmplID");

    RecordingSink sink;
    // The field map names the table, row id, card and time columns directly instead of using the
    // ZK profile.
    const ImportSummary summary = runImport(sink, DeviceProfiles::parseFieldMap(QStringLiteral(
                                                      "tablename=AtdRecord|fieldid=SerialId|fieldcardno=CardID|"
                                                      "fieldcardtime=RecDateTime")));

    QCOMPARE(sink.lines, (QStringList{
                             QStringLiteral("------需要同步的记录数为:4------"),
                             QStringLiteral("同步成功(1):序号:1 编号:1001 考勤时间:2024-03-02 09:00:00"),
                             QStringLiteral("同步数据时发生错误, 序号:2编号:1003考勤时间:2024-02-30 08:00:00"),
                             QStringLiteral("同步数据时发生错误, 序号:3编号:1005考勤时间:not a time"),
                             QStringLiteral("同步成功(4):序号:4 编号:1001 考勤时间:2024-03-02 18:00:05"),
                         }));
    const QStringList log = f.folder->logTexts();
    // Five entries: the count plus one per row, and the two failed rows get the error prefix.
    QCOMPARE(log.size(), 5);
    QVERIFY(log.at(2).startsWith(errorLinePrefix()));
    QVERIFY(log.at(3).startsWith(errorLinePrefix()));
    QCOMPARE(summary.failed, 2);
    // group_concat over the inner query ordered by SerialId gives the flags in row order: rows 2
    // and 3 stay "1".
    QCOMPARE(ClockFile::scalar(path, QStringLiteral("SELECT group_concat(SCBJ, ',') FROM "
                                                    "(SELECT SCBJ FROM AtdRecord ORDER BY SerialId)"))
                 .toString(),
             QStringLiteral("2,1,1,2"));
    QCOMPARE(cloudPunches(), (QList<QStringList>{f.punch("1001", "2024-03-02 09:00:00"),
                                                 f.punch("1001", "2024-03-02 18:00:05")}));
}

// If groups take rows in reading order, groups of 4 are rows 1–4, 5–8 and 9–11, so row 9, a repeat
// of row 8, meets a punch stored by an earlier group, while groups of 3 put rows 7–9 together.
void ImportRunTest::mixedRowsInAndAcrossGroups_data()
{
    // The same rows give the same lines, flags and cloud rows whatever the
    // group size: one row at a time, groups that split pairs of related rows
    // (3, 4) and everything in one group.
    QTest::addColumn<int>("groupSize");
    QTest::newRow("1") << 1;
    QTest::newRow("3") << 3;
    QTest::newRow("4") << 4;
    QTest::newRow("1000") << 1000;
}

void ImportRunTest::mixedRowsInAndAcrossGroups()
{
    QFETCH(int, groupSize);

    // Users of the tenant besides 1001, 1003, 1005: one whose number differs
    // from a card only in case, and two who share a number (the lower id
    // takes its punches). The other tenant's "7777" comes first.
    CloudTestDb::addUser(f.otherTenant, QStringLiteral("13900007777"), ImportFixture::SomeHash, QStringLiteral("7777"));
    // upper and sharedLow keep the ids of users not in f.users, for the expected cloud rows built
    // by cloudRow.
    const int upper = CloudTestDb::addUser(f.tenant, QStringLiteral("13800000007"), ImportFixture::SomeHash,
                                           QStringLiteral("ABC-7"));
    // Two users of 甲 share "7777"; the one added first, with the lower id, must receive row 6's
    // punch, and the 乙 user with the same number must never get it.
    const int sharedLow = CloudTestDb::addUser(f.tenant, QStringLiteral("13800000077"), ImportFixture::SomeHash,
                                               QStringLiteral("7777"));
    CloudTestDb::addUser(f.tenant, QStringLiteral("13800000777"), ImportFixture::SomeHash, QStringLiteral("7777"));
    // A punch an earlier installation stored already.
    cloudAdminExec(QStringLiteral("INSERT INTO work_point_data (user_id, work_datetime, work_type, point_id, "
                                  "tenant_id, status, source) VALUES (%1, '2024-03-01 08:00:00', '指纹打卡', %2, %3, "
                                  "'有效', '指纹打卡')")
                       .arg(f.users.value("1001"))
                       .arg(f.point)
                       .arg(f.tenant));

    // One clock row: the card number as stored, and the time, which may be empty.
    struct Case
    {
        QString card;
        QString time;
    };
    // The comments give each row's id and the case it tests; ids follow list order.
    const QList<Case> rows{
        {"1001", "2024-03-01 08:00:00"},  //  1 in the cloud already
        {"abc-7", "2024-03-01 08:01:00"}, //  2 matches "ABC-7" under the column's collation
        {"1003 ", "2024-03-01 08:02:00"}, //  3 trailing blank: matches "1003"
        {" 1005", "2024-03-01 08:03:00"}, //  4 leading blank: no user
        {"9999", "2024-03-01 08:04:00"},  //  5 no user
        {"7777", "2024-03-01 08:05:00"},  //  6 shared number
        {"1005", ""},                     //  7 no time
        {"1005", "2024-03-01 08:06:00"},  //  8
        {"1005", "2024-03-01 08:06:00"},  //  9 the same punch again
        {"1001", "2024-03-01 08:07:00"},  // 10 its flag statement changes nothing
        {"1003", "2024-03-01 08:08:00"},  // 11
    };
    // punches.size() is read before each append, so row ids run from 1 to 11.
    QList<Punch> punches;
    // One person per row keeps the reading statement's order (by person)
    // the order of the rows.
    for (const Case &c : rows)
        punches.append({c.card, c.time, QStringLiteral("0"), int(punches.size()) + 1});
    const QString path = ClockFile::createZk(f.clockPath(), punches);
    // RAISE(IGNORE) quietly skips the flag update of row 10, so its statement succeeds but changes
    // no row, and that row must be reported as failed.
    ClockFile::exec(path, QStringLiteral("CREATE TRIGGER keep_flag BEFORE UPDATE ON checkinout FOR EACH ROW "
                                         "WHEN NEW.XHID=10 AND NEW.SCBJ='2' BEGIN SELECT RAISE(IGNORE); END"));
    f.buildProgram(path);

    RecordingSink sink;
    const ImportSummary summary = runImport(sink, groupSize);

    // ok, none and failed build the three kinds of sink line; because every row advances the
    // counter, the counter and the row id are the same number.
    auto ok = [](int n, const QString &card, const QString &time) {
        return QStringLiteral("同步成功(%1):序号:%1 编号:%2 考勤时间:%3").arg(n).arg(card, time);
    };
    auto none = [](int n, const QString &card, const QString &time) {
        return QStringLiteral("同步错误[人员档案的人员编号设置错误](%1):序号:%1 编号:%2 考勤时间:%3").arg(n).arg(card, time);
    };
    auto failed = [](int n, const QString &card, const QString &time) {
        return QStringLiteral("同步数据时发生错误, 序号:%1编号:%2考勤时间:%3").arg(n).arg(card, time);
    };
    const QStringList expected{
        QStringLiteral("------需要同步的记录数为:11------"),
        ok(1, "1001", "2024-03-01 08:00:00"),
        ok(2, "abc-7", "2024-03-01 08:01:00"),
        ok(3, "1003 ", "2024-03-01 08:02:00"),
        none(4, " 1005", "2024-03-01 08:03:00"),
        none(5, "9999", "2024-03-01 08:04:00"),
        ok(6, "7777", "2024-03-01 08:05:00"),
        failed(7, "1005", ""),
        ok(8, "1005", "2024-03-01 08:06:00"),
        ok(9, "1005", "2024-03-01 08:06:00"),
        failed(10, "1001", "2024-03-01 08:07:00"),
        ok(11, "1003", "2024-03-01 08:08:00"),
    };
    QCOMPARE(sink.lines, expected);
    const QStringList log = f.folder->logTexts();
    QCOMPARE(log.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        // Log entries are compared exactly except the failures, checked by prefix, and entry 0,
        // whose count text has no dashes.
        if (expected.at(i).startsWith(QStringLiteral("同步数据时发生错误")))
            QVERIFY2(log.at(i).startsWith(errorLinePrefix()), qPrintable(log.at(i)));
        else if (i > 0)
            QCOMPARE(log.at(i), expected.at(i));
    }
    QCOMPARE(sink.position, 11);
    QCOMPARE(sink.maximum, 11);
    // uploaded counts every row with a success line, including rows 1 and 9 whose punch was
    // already stored (alreadyInCloud 2); rows 4 and 5 are not found and rows 7 and 10 failed.
    QCOMPARE(summary.uploaded, 7);
    QCOMPARE(summary.alreadyInCloud, 2);
    QCOMPARE(summary.notFound, 2);
    QCOMPARE(summary.failed, 2);
    // Unknown and failed rows keep "1"; row 9 becomes "2" although its punch was not stored again.
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "2", "2", "1", "1", "2", "1", "2", "2", "1", "2"}));

    // cloudRow builds the expected row for users that have no entry in f.users.
    auto cloudRow = [&](int userId, const QString &when) {
        return QStringList{QString::number(userId), when, QStringLiteral("指纹打卡"), QString::number(f.point),
                           QString::number(f.tenant), QStringLiteral("有效"), QStringLiteral("指纹打卡")};
    };
    // Seven rows: the stored punch for row 1, one each for rows 2, 3, 6, 8, 10 and 11, with
    // nothing new for rows 1 and 9; row 10's punch is stored although its flag stays "1".
    QCOMPARE(cloudPunches(), (QList<QStringList>{
                                 f.punch("1001", "2024-03-01 08:00:00"),
                                 cloudRow(upper, "2024-03-01 08:01:00"),
                                 f.punch("1003", "2024-03-01 08:02:00"),
                                 cloudRow(sharedLow, "2024-03-01 08:05:00"),
                                 f.punch("1005", "2024-03-01 08:06:00"),
                                 f.punch("1001", "2024-03-01 08:07:00"),
                                 f.punch("1003", "2024-03-01 08:08:00"),
                             }));
}

void ImportRunTest::restoredCopyIsNotStoredTwice()
{
    // A clock file restored from a copy (or rows downloaded again from the
    // device) offers punches the cloud holds already as new rows.
    const QString path = ClockFile::createZk(f.clockPath(), threePunches(QStringLiteral("1003")));
    f.buildProgram(path);
    RecordingSink first;
    runImport(first);
    QCOMPARE(CloudTestDb::punchCount(), 3);

    // Setting every flag back to '0' makes the marking step offer all three rows again.
    ClockFile::exec(path, QStringLiteral("UPDATE checkinout SET SCBJ='0'"));
    RecordingSink again;
    const ImportSummary summary = runImport(again);

    // The second run reports the same success lines as the first, yet counts all three as already
    // in the cloud.
    QCOMPARE(again.lines, first.lines);
    QCOMPARE(summary.uploaded, 3);
    QCOMPARE(summary.alreadyInCloud, 3);
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "2", "2"}));
    // The cloud still has the three rows of the first run.
    QCOMPARE(cloudPunches(), (QList<QStringList>{f.punch("1001", "2024-03-01 08:01:02"),
                                                 f.punch("1003", "2024-03-01 12:00:00"),
                                                 f.punch("1005", "2024-03-01 17:30:59")}));
}

void ImportRunTest::cloudCutDuringGroupInsert()
{
    // The connection is lost while the second group's insert runs in the
    // server: the program cannot know whether the punches were stored. Its
    // rows fail and stay pending; the next run stores each punch exactly
    // once, whichever way the server ended the statement.
    TcpProxy proxy(CloudTestDb::host(), quint16(CloudTestDb::port()));
    QVERIFY(proxy.start());
    // A fourth punch gives groups of 2 a second group, rows 3 and 4.
    QList<Punch> punches = threePunches(QStringLiteral("1003"));
    punches.append({QStringLiteral("1001"), QStringLiteral("2024-03-02 08:00:00"), QStringLiteral("0"), 4});
    const QString path = ClockFile::createZk(f.clockPath(), punches);
    f.buildProgram(path, proxy.port());
    // This trigger only slows the insert of user 1005 (row 3) by three seconds, so the second
    // group's statement is still running when the watcher looks; it keeps the name refuse_punch so
    // cleanup drops it as well.
    cloudAdminExec(QStringLiteral("CREATE TRIGGER refuse_punch BEFORE INSERT ON work_point_data FOR EACH ROW "
                                  "BEGIN IF NEW.user_id = %1 THEN SET @slept = SLEEP(3); END IF; END")
                       .arg(f.users.value("1005")));

    // Watches the server from a thread of its own and cuts the link as soon
    // as the slow insert is under way.
    bool cut = false;
    // The watcher polls the server's process list on new connections, since the program's own
    // connection is busy, and cuts only once an Execute command has run longer than 500 ms; after
    // 60 seconds it gives up and leaves cut false.
    QThread *watcher = QThread::create([&proxy, &cut] {
        const QDeadlineTimer patience(60000);
        while (!patience.hasExpired()) {
            const int running = CloudTestDb::scalarInNewConnection(
                                    QStringLiteral("SELECT COUNT(*) FROM information_schema.processlist WHERE "
                                                   "command = 'Execute' AND time_ms > 500"))
                                    .toInt();
            if (running > 0) {
                proxy.cutAll();
                cut = true;
                return;
            }
            QThread::msleep(20);
        }
    });
    RecordingSink sink;
    // The watcher starts when the second success line arrives, that is after the first group is
    // done and before the second group's insert.
    sink.onLine = [watcher](const QString &line) {
        if (line.startsWith(QStringLiteral("同步成功(2)")))
            watcher->start();
    };
    const ImportSummary summary = runImport(sink, 2);
    // wait returns after the thread function ends, so reading cut afterwards sees the value the
    // watcher wrote.
    QVERIFY(watcher->wait(60000));
    delete watcher;
    QVERIFY(cut);

    QCOMPARE(sink.lines, (QStringList{
                             QStringLiteral("------需要同步的记录数为:4------"),
                             QStringLiteral("同步成功(1):序号:1 编号:1001 考勤时间:2024-03-01 08:01:02"),
                             QStringLiteral("同步成功(2):序号:2 编号:1003 考勤时间:2024-03-01 12:00:00"),
                             QStringLiteral("同步数据时发生错误, 序号:3编号:1005考勤时间:2024-03-01 17:30:59"),
                             QStringLiteral("同步数据时发生错误, 序号:4编号:1001考勤时间:2024-03-02 08:00:00"),
                         }));
    QCOMPARE(summary.failed, 2);
    // Both rows of the cut group stay "1", whatever the server did with their insert.
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "2", "1", "1"}));

    // With the slow trigger gone and the proxy passing new connections again, the next run offers
    // rows 3 and 4 once more.
    cloudAdminExec(QStringLiteral("DROP TRIGGER refuse_punch"));
    proxy.resume();
    RecordingSink second;
    runImport(second);
    QCOMPARE(second.lines, (QStringList{
                               QStringLiteral("------需要同步的记录数为:2------"),
                               QStringLiteral("同步成功(1):序号:3 编号:1005 考勤时间:2024-03-01 17:30:59"),
                               QStringLiteral("同步成功(2):序号:4 编号:1001 考勤时间:2024-03-02 08:00:00"),
                           }));
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "2", "2", "2"}));
    // Whether the cut insert went through or not: each punch once.
    QCOMPARE(CloudTestDb::scalar(QStringLiteral("SELECT COUNT(*) FROM work_point_data")).toInt(), 4);
    QCOMPARE(CloudTestDb::scalar(QStringLiteral("SELECT COUNT(DISTINCT user_id, work_datetime) FROM work_point_data"))
                 .toInt(),
             4);
}

// QTEST_GUILESS_MAIN makes a main that runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(ImportRunTest)
#include "tst_importrun.moc"
