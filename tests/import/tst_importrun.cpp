// The import run against the private MariaDB (least-privilege account) and
// SQLite clock files reached through ODBC.

#include "ImportFixture.h"

#include "Errors.h"
#include "TcpProxy.h"

#include <QtTest>
#include <QSqlQuery>

namespace {

using Punch = ClockFile::Punch;

const QString CountLine3 = QStringLiteral("------需要同步的记录数为:3------");

// The usual three punches; XHID follows the order, and so does the select's
// "order by userid".
QList<Punch> threePunches(const QString &second)
{
    return {
        {QStringLiteral("1001"), QStringLiteral("2024-03-01 08:01:02"), QStringLiteral("0"), 1},
        {second, QStringLiteral("2024-03-01 12:00:00"), QStringLiteral("0"), 2},
        {QStringLiteral("1005"), QStringLiteral("2024-03-01 17:30:59"), QStringLiteral("0"), 3},
    };
}

DeviceProfiles::FieldMapValues zkFields()
{
    return DeviceProfiles::parseFieldMap(DeviceProfiles::zk().fieldMap);
}

QString errorLinePrefix()
{
    return QStringLiteral("同步数据时出现错误:内容为:");
}

} // namespace

class ImportRunTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noPendingRows();
    void threeRowsSecondUnknownThenRerun();
    void cardNumbers_data();
    void cardNumbers();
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

private:
    ImportSummary runImport(RecordingSink &sink, const DeviceProfiles::FieldMapValues &fields = zkFields())
    {
        ImportRun run(*f.dm, sink);
        run.fields = fields;
        return run.RunImport();
    }

    ImportFixture f;
};

void ImportRunTest::initTestCase()
{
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
    cloudAdminExec(QStringLiteral("DROP TRIGGER IF EXISTS refuse_punch"));
}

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
    QCOMPARE(f.folder->logTexts(), QStringList{QStringLiteral("需要同步的记录数为0")});
    QCOMPARE(sink.position, 0);
    QVERIFY(summary.started);
    QCOMPARE(summary.pending, 0);
    QCOMPARE(ClockFile::flags(path), (QStringList{QStringLiteral("2"), QString()}));
    QCOMPARE(CloudTestDb::punchCount(), 0);
    QVERIFY(f.messages().boxes.isEmpty());
}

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
    QCOMPARE(sink.lines, QStringList{CountLine3} + firstRun);
    QCOMPARE(f.folder->logTexts(), QStringList{QStringLiteral("需要同步的记录数为:3")} + firstRun);
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "1", "2"}));
    QCOMPARE(sink.position, 3);
    QCOMPARE(sink.maximum, 3);
    QCOMPARE(summary.pending, 3);
    QCOMPARE(summary.uploaded, 2);
    QCOMPARE(summary.notFound, 1);
    QCOMPARE(summary.failed, 0);
    QCOMPARE(cloudPunches(), (QList<QStringList>{f.punch("1001", "2024-03-01 08:01:02"),
                                                 f.punch("1005", "2024-03-01 17:30:59")}));

    // The clock stores another punch; the next run offers the unknown row
    // again with it and counts from 1 again.
    ClockFile::addPunch(path, {QStringLiteral("1003"), QStringLiteral("2024-03-02 07:59:00"), QStringLiteral("0"), 4});
    RecordingSink second;
    runImport(second);

    const QStringList secondRun{
        QStringLiteral("同步错误[人员档案的人员编号设置错误](1):序号:2 编号:9999 考勤时间:2024-03-01 12:00:00"),
        QStringLiteral("同步成功(2):序号:4 编号:1003 考勤时间:2024-03-02 07:59:00"),
    };
    QCOMPARE(second.lines, QStringList{QStringLiteral("------需要同步的记录数为:2------")} + secondRun);
    QCOMPARE(f.folder->logTexts().mid(4), QStringList{QStringLiteral("需要同步的记录数为:2")} + secondRun);
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "1", "2", "2"}));
    QCOMPARE(second.position, 2);
    QCOMPARE(second.maximum, 2);
    QCOMPARE(cloudPunches(), (QList<QStringList>{f.punch("1001", "2024-03-01 08:01:02"),
                                                 f.punch("1005", "2024-03-01 17:30:59"),
                                                 f.punch("1003", "2024-03-02 07:59:00")}));
}

void ImportRunTest::cardNumbers_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<bool>("ownUser");   // a user of the signed-in tenant carries it
    QTest::addColumn<bool>("otherUser"); // a user of the other tenant carries it
    QTest::addColumn<QString>("line");

    QTest::newRow("known only in another tenant")
        << QStringLiteral("2002") << false << false
        << QStringLiteral("同步错误[人员档案的人员编号设置错误](1):序号:1 编号:2002 考勤时间:2024-03-01 08:01:02");
    QTest::newRow("apostrophe") << QStringLiteral("O'Brien-7") << true << true
                                << QStringLiteral("同步成功(1):序号:1 编号:O'Brien-7 考勤时间:2024-03-01 08:01:02");
    QTest::newRow("Chinese text") << QStringLiteral("张三01") << true << true
                                  << QStringLiteral("同步成功(1):序号:1 编号:张三01 考勤时间:2024-03-01 08:01:02");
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
    if (ownUser)
        f.users.insert(card, CloudTestDb::addUser(f.tenant, QStringLiteral("13800000000"), ImportFixture::SomeHash, card));

    const QString path = ClockFile::createZk(f.clockPath(), {{card, QStringLiteral("2024-03-01 08:01:02")}});
    f.buildProgram(path);

    RecordingSink sink;
    runImport(sink);

    QCOMPARE(sink.lines, (QStringList{QStringLiteral("------需要同步的记录数为:1------"), line}));
    QCOMPARE(f.folder->logTexts(), (QStringList{QStringLiteral("需要同步的记录数为:1"), line}));
    if (ownUser) {
        QCOMPARE(ClockFile::flags(path), QStringList{"2"});
        QCOMPARE(cloudPunches(), QList<QStringList>{f.punch(card, "2024-03-01 08:01:02")});
    } else {
        QCOMPARE(ClockFile::flags(path), QStringList{"1"});
        QCOMPARE(CloudTestDb::punchCount(), 0);
    }
}

void ImportRunTest::failedInsertLeavesRowPending()
{
    cloudAdminExec(QStringLiteral("CREATE TRIGGER refuse_punch BEFORE INSERT ON work_point_data FOR EACH ROW "
                                  "BEGIN IF NEW.user_id = %1 THEN SIGNAL SQLSTATE '45000' "
                                  "SET MESSAGE_TEXT = 'punch refused'; END IF; END")
                       .arg(f.users.value("1003")));
    const QString path = ClockFile::createZk(f.clockPath(), threePunches(QStringLiteral("1003")));
    f.buildProgram(path);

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
    QCOMPARE(log.at(0), QStringLiteral("需要同步的记录数为:3"));
    QCOMPARE(log.at(1), sink.lines.at(1));
    QVERIFY2(log.at(2).startsWith(errorLinePrefix()) && log.at(2).contains(QLatin1String("punch refused")),
             qPrintable(log.at(2)));
    QCOMPARE(log.at(3), sink.lines.at(3));
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "1", "2"}));
    QCOMPARE(summary.failed, 1);
    QCOMPARE(summary.uploaded, 2);
    QCOMPARE(cloudPunches(), (QList<QStringList>{f.punch("1001", "2024-03-01 08:01:02"),
                                                 f.punch("1005", "2024-03-01 17:30:59")}));
}

void ImportRunTest::cloudStoppedMidRun_data()
{
    // The second punch's card number is either new to the run (its lookup
    // meets the outage) or one the run already knows (its duplicate check
    // does): both end the run at that row.
    QTest::addColumn<QString>("secondCard");
    QTest::newRow("card looked up") << QStringLiteral("1003");
    QTest::newRow("card already known") << QStringLiteral("1001");
}

void ImportRunTest::cloudStoppedMidRun()
{
    TcpProxy proxy(CloudTestDb::host(), quint16(CloudTestDb::port()));
    QVERIFY(proxy.start());
    QFETCH(QString, secondCard);
    const QString path = ClockFile::createZk(f.clockPath(), threePunches(secondCard));
    f.buildProgram(path, proxy.port());

    RecordingSink sink;
    sink.onLine = [&proxy](const QString &line) {
        if (line.startsWith(QStringLiteral("同步成功(1)")))
            proxy.cutAll();
    };
    QString message;
    try {
        runImport(sink);
    } catch (const QuarvelError &error) {
        message = error.message();
    }
    QVERIFY2(!message.isEmpty(), "the lookup's error must pass out of the run");
    if (!CloudTestDb::appPassword().isEmpty())
        QVERIFY(!message.contains(CloudTestDb::appPassword()));

    // The run ended at row 2 without a line for it.
    const QStringList firstRun{CountLine3,
                               QStringLiteral("同步成功(1):序号:1 编号:1001 考勤时间:2024-03-01 08:01:02")};
    QCOMPARE(sink.lines, firstRun);
    QCOMPARE(f.folder->logTexts(),
             (QStringList{QStringLiteral("需要同步的记录数为:3"), firstRun.at(1)}));
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "1", "1"}));
    QCOMPARE(CloudTestDb::punchCount(), 1);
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
    QCOMPARE(summary.uploaded, 2);
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "2", "2"}));
    QCOMPARE(cloudPunches(), (QList<QStringList>{f.punch("1001", "2024-03-01 08:01:02"),
                                                 f.punch(secondCard, "2024-03-01 12:00:00"),
                                                 f.punch("1005", "2024-03-01 17:30:59")}));
}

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
    QVERIFY2(log.at(2).startsWith(errorLinePrefix()) && log.at(2).contains(QLatin1String("refused")),
             qPrintable(log.at(2)));
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "1", "2"}));
    // The cloud row of row 2 went in before its flag statement failed.
    QCOMPARE(CloudTestDb::punchCount(), 3);

    ClockFile::exec(path, QStringLiteral("DROP TRIGGER refuse_flag"));
    RecordingSink second;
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
    // The uploaded statements of a run are committed together. A commit that
    // fails is taken back row by row: a row whose flag still cannot be stored
    // gets the failure lines and stays pending, and the next run marks it
    // without a second cloud row. A deferred foreign key makes the commit
    // fail here, for row 2 only.
    const QString path = ClockFile::createZk(f.clockPath(), threePunches(QStringLiteral("1003")));
    ClockFile::exec(path, QStringLiteral("CREATE TABLE parent(id INTEGER PRIMARY KEY)"));
    ClockFile::exec(path, QStringLiteral("CREATE TABLE child(pid INTEGER REFERENCES parent(id) "
                                         "DEFERRABLE INITIALLY DEFERRED)"));
    ClockFile::exec(path, QStringLiteral("CREATE TRIGGER lose_flag AFTER UPDATE ON checkinout FOR EACH ROW "
                                         "WHEN NEW.XHID=2 AND NEW.SCBJ='2' BEGIN INSERT INTO child VALUES (99); END"));
    f.buildProgram(path);
    QSqlQuery pragma(f.dm->conSrcDB.database());
    QVERIFY(pragma.exec(QStringLiteral("PRAGMA foreign_keys=ON")));
    pragma.finish();

    RecordingSink sink;
    const ImportSummary summary = runImport(sink);

    const QString failure = QStringLiteral("同步数据时发生错误, 序号:2编号:1003考勤时间:2024-03-01 12:00:00");
    QCOMPARE(sink.lines, (QStringList{
                             CountLine3,
                             QStringLiteral("同步成功(1):序号:1 编号:1001 考勤时间:2024-03-01 08:01:02"),
                             QStringLiteral("同步成功(2):序号:2 编号:1003 考勤时间:2024-03-01 12:00:00"),
                             QStringLiteral("同步成功(3):序号:3 编号:1005 考勤时间:2024-03-01 17:30:59"),
                             failure,
                         }));
    const QStringList log = f.folder->logTexts();
    QCOMPARE(log.size(), 5);
    QVERIFY2(log.at(4).startsWith(errorLinePrefix()) && log.at(4).contains(QLatin1String("FOREIGN KEY")),
             qPrintable(log.at(4)));
    QCOMPARE(summary.uploaded, 2);
    QCOMPARE(summary.failed, 1);
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "1", "2"}));
    QCOMPARE(CloudTestDb::punchCount(), 3);

    ClockFile::exec(path, QStringLiteral("DROP TRIGGER lose_flag"));
    RecordingSink second;
    runImport(second);
    QCOMPARE(second.lines, (QStringList{
                               QStringLiteral("------需要同步的记录数为:1------"),
                               QStringLiteral("同步成功(1):序号:2 编号:1003 考勤时间:2024-03-01 12:00:00"),
                           }));
    QCOMPARE(ClockFile::flags(path), (QStringList{"2", "2", "2"}));
    QCOMPARE(CloudTestDb::punchCount(), 3);
}

void ImportRunTest::markingStepFailures_data()
{
    QTest::addColumn<bool>("prepared");
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<QString>("fieldId");

    QTest::newRow("empty table name") << true << QString() << QStringLiteral("XHID");
    QTest::newRow("clock table without SCBJ") << false << QStringLiteral("checkinout") << QStringLiteral("XHID");
    // Pasted in, this would turn every row into '2' without uploading it.
    QTest::newRow("table name that is not a plain name")
        << true << QStringLiteral("checkinout set SCBJ='2' --") << QStringLiteral("XHID");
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
    const ImportSummary summary = runImport(sink, fields); // the sink's default error box

    QVERIFY(!summary.started);
    QCOMPARE(f.messages().boxes.size(), 1);
    QCOMPARE(f.messages().boxes.at(0).kind, BoxKind::Error);
    QCOMPARE(f.messages().boxes.at(0).title, QStringLiteral("错误信息"));
    QCOMPARE(f.messages().boxes.at(0).text, QStringLiteral("指纹连接错误，请在考勤配置里重新配置！"));
    QVERIFY(sink.lines.isEmpty());
    QVERIFY(f.folder->logTexts().isEmpty());
    QCOMPARE(CloudTestDb::punchCount(), 0);
    if (prepared)
        QCOMPARE(ClockFile::flags(path), (QStringList{"0", "0", "0"}));
}

void ImportRunTest::readingStepFailuresPassOut_data()
{
    QTest::addColumn<QString>("sourceSql");
    QTest::addColumn<QString>("fieldCardNo");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("pending rows cannot be read")
        << QStringLiteral("SELECT a.* from nosuchtable a where a.scbj='1'") << QStringLiteral("badgenumber")
        << QStringList();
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
    const QString path = f.clockPath(QStringLiteral("kemi.db"));
    ClockFile::exec(path, QStringLiteral("CREATE TABLE AtdRecord (SerialId INTEGER PRIMARY KEY, EmplID INTEGER, "
                                         "CardID TEXT, RecDateTime TEXT, SCBJ char(1) DEFAULT '0')"));
    ClockFile::exec(path, QStringLiteral("INSERT INTO AtdRecord (SerialId, EmplID, CardID, RecDateTime) VALUES "
                                         "(1, 1, '1001', '2024-03-02 09:00:00'), "
                                         "(2, 2, '1003', '2024-02-30 08:00:00'), "
                                         "(3, 3, '1005', 'not a time'), "
                                         "(4, 4, '1001', '2024-03-02 18:00:05')"));
    f.buildProgram(path);
    f.dm->SourceSql = QStringLiteral("SELECT a.* from AtdRecord a where a.scbj='1' order by a.EmplID");

    RecordingSink sink;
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
    QCOMPARE(log.size(), 5);
    QVERIFY(log.at(2).startsWith(errorLinePrefix()));
    QVERIFY(log.at(3).startsWith(errorLinePrefix()));
    QCOMPARE(summary.failed, 2);
    QCOMPARE(ClockFile::scalar(path, QStringLiteral("SELECT group_concat(SCBJ, ',') FROM "
                                                    "(SELECT SCBJ FROM AtdRecord ORDER BY SerialId)"))
                 .toString(),
             QStringLiteral("2,1,1,2"));
    QCOMPARE(cloudPunches(), (QList<QStringList>{f.punch("1001", "2024-03-02 09:00:00"),
                                                 f.punch("1001", "2024-03-02 18:00:05")}));
}

QTEST_GUILESS_MAIN(ImportRunTest)
#include "tst_importrun.moc"
