// Where things stand, from the headless command: the record of runs it
// writes, --status with and without --max-age, and --reconcile with
// --resend-missing; run as its own process against the private MariaDB and
// SQLite clock files through ODBC.

#include "RunRecord.h"
#include "SignIn.h"
#include "TestSupport.h"
#include "UMsgConst.h"

#include <QFileInfo>
#include <QProcess>
#include <QtTest>

namespace {

// The signed-in user's password. It reaches the command only through QUARVEL_PASSWORD and is
// stored hashed for user 1001 in init. It holds an apostrophe, a double quote and a semicolon.
// everyImportIsRecorded checks that its bytes never appear in the run history file.
const QString Password = QStringLiteral("Pa55'\"word;x");
const QString TenantCode = QStringLiteral("t-status");
const QString Mobile = QStringLiteral("13800000001");

// What one run of the command left behind. exitCode stays -1 when the process did not end
// normally, for example when it crashed or was killed after the timeout in run.
struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Path of the headless command under test. initTestCase fails when this path is not executable.
QString binary()
{
    return TestPrograms::path(QStringLiteral("quarvel-import"));
}

// Builds a clock punch from card, time, flag and user id, in that order. In these tests every flag
// reads "2" after an import. --resend-missing sets the missing punch's flag to "1", and the next
// import sends that punch.
ClockFile::Punch punch(const QString &card, const QString &time, const QString &flag, int userId)
{
    return {card, time, flag, userId};
}

// Starts from the test process's own environment and points the command at the private cloud
// database. A cloudPort above zero replaces the real port. The tests pass closedLoopbackPort() to
// make the cloud unreachable.
QProcessEnvironment environment(int cloudPort = 0)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QUARVEL_PASSWORD"));
    env.insert(QStringLiteral("QUARVEL_CLOUD_HOST"), CloudTestDb::host());
    env.insert(QStringLiteral("QUARVEL_CLOUD_PORT"), QString::number(cloudPort > 0 ? cloudPort : CloudTestDb::port()));
    env.insert(QStringLiteral("QUARVEL_CLOUD_DATABASE"), CloudTestDb::database());
    env.insert(QStringLiteral("QUARVEL_CLOUD_USER"), CloudTestDb::appUser());
    env.insert(QStringLiteral("QUARVEL_CLOUD_PASSWORD"), CloudTestDb::appPassword());
    // The timeout is set here rather than inherited, so every run sees the same limit.
    env.insert(QStringLiteral("QUARVEL_CLOUD_TIMEOUT"), QStringLiteral("5"));
    // Always inserted, so callers that must run without a sign-in remove it again afterwards, as
    // status does.
    env.insert(QStringLiteral("QUARVEL_PASSWORD"), Password);
    return env;
}

// Runs the command once and collects both output streams as UTF-8. If the command does not start
// within 10 s, qFatal aborts the whole test program. If it runs past 120 s it is killed, and
// because that is not a normal exit, exitCode becomes -1.
Outcome run(const QStringList &args, const QProcessEnvironment &env = environment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(binary(), args);
    if (!process.waitForStarted(10000))
        qFatal("cannot start %s", qPrintable(binary()));
    // Closing standard input makes any read from it end at once instead of blocking the run.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    Outcome outcome;
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
#ifdef Q_OS_WIN
    // Text written on Windows ends its lines with CRLF.
    outcome.out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    outcome.err.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return outcome;
}

// Fakes a run record that ended the given number of hours before now and started 3 s earlier.
// Fractions work: 0.2 h becomes -720 s. pending is always 2. Only Complete counts 2 uploaded, and
// only Failed carries an error text, which status then expects to see printed.
RunRecord recordEndedHoursAgo(RunRecord::Outcome outcome, double hours)
{
    RunRecord r;
    r.outcome = outcome;
    r.end = QDateTime::currentDateTime().addSecs(qint64(-hours * 3600));
    r.start = r.end.addSecs(-3);
    r.via = QStringLiteral("command");
    r.uploaded = outcome == RunRecord::Outcome::Complete ? 2 : 0;
    r.pending = 2;
    if (outcome == RunRecord::Outcome::Failed)
        r.error = QStringLiteral("cannot reach the cloud database");
    return r;
}

} // namespace

// Each test drives the command as a separate process. init rebuilds the cloud with one tenant,
// users with cards 1001 and 1002, and one punch point, so every test starts from the same cloud.
// m_user1001 is kept to delete that user's punch directly.
class StatusCommandTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void everyImportIsRecorded();
    void status_data();
    void status();
    void reconcileFindsAndResendsTheRemovedPunch();
    void refusedOptions_data();
    void refusedOptions();

private:
    // Writes a Params.ini that makes the command read the ZK clock file at clockPath and send to
    // m_point. It signs in with TenantCode and Mobile, the first user of init. The password never
    // goes into this file; it comes only from the environment.
    void configure(ProgramFolder &folder, const QString &clockPath);

    int m_tenant = 0;
    int m_point = 0;
    int m_user1001 = 0;
};

void StatusCommandTest::initTestCase()
{
    if (!CloudTestDb::available())
        QSKIP("the private cloud database is not running (scripts/test starts it)");
    QVERIFY(QFileInfo(binary()).isExecutable());
}

void StatusCommandTest::init()
{
    CloudTestDb::reset();
    m_tenant = CloudTestDb::addTenant(QStringLiteral("状态企业"), TenantCode);
    // Only user 1001 gets the test Password. Both cards' punches are still uploaded, since the
    // sign-in uses Mobile.
    m_user1001 = CloudTestDb::addUser(m_tenant, Mobile, SignIn::PasswordHash(Password), QStringLiteral("1001"));
    CloudTestDb::addUser(m_tenant, QStringLiteral("13800000002"), SignIn::PasswordHash(QStringLiteral("x")),
                         QStringLiteral("1002"));
    m_point = CloudTestDb::addPoint(m_tenant, QStringLiteral("前台指纹机"));
}

void StatusCommandTest::configure(ProgramFolder &folder, const QString &clockPath)
{
    folder.writeParams({{QStringLiteral("SrcDB/Type"), UMsgConst::ZkDeviceType},
                        {QStringLiteral("SrcDB/DBFile"), clockPath},
                        {QStringLiteral("SrcDB/PointId"), QString::number(m_point)},
                        {QStringLiteral("Login/islogin"), QStringLiteral("1")},
                        {QStringLiteral("Login/tenant"), TenantCode},
                        {QStringLiteral("Login/mobile"), Mobile}});
}

// Each import run appends exactly one record to the history. The three imports here end with exit
// codes 0 (complete), 1 (partial) and 2 (failed). --check, --status and --reconcile add no record.
void StatusCommandTest::everyImportIsRecorded()
{
    ProgramFolder folder;
    const QString clock = ClockFile::createZk(folder.file(QStringLiteral("clock.db")),
                                              {punch("1001", "2024-03-01 08:00:00", "0", 1),
                                               punch("1002", "2024-03-01 08:05:00", "0", 2)});
    configure(folder, clock);
    const QStringList dir{QStringLiteral("--dir"), folder.path()};

    // The one-second margin here and on the end check keeps the time checks from depending on
    // sub-second timing.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QCOMPARE(run(dir).exitCode, 0);
    QList<RunRecord> records = RunHistory::readAll();
    QCOMPARE(records.size(), 1);
    const RunRecord complete = records.at(0);
    QCOMPARE(complete.via, QStringLiteral("command"));
    QCOMPARE(complete.outcome, RunRecord::Outcome::Complete);
    // Both punches were written with flag "0", so both were pending, and both were uploaded.
    QCOMPARE(complete.pending, 2);
    QCOMPARE(complete.uploaded, 2);
    QVERIFY(complete.error.isEmpty());
    QVERIFY(complete.start >= before);
    QVERIFY(complete.end >= complete.start);
    QVERIFY(complete.end <= QDateTime::currentDateTime().addSecs(1));

    // A punch of a card without a cloud user: partial, and the run still
    // counts as a success (the connection is fine).
    ClockFile::createZk(clock, {punch("1001", "2024-03-01 08:00:00", "2", 1), punch("1002", "2024-03-01 08:05:00", "2", 2),
                                punch("7777", "2024-03-02 09:00:00", "0", 9)});
    // The clock file is rewritten with the first two punches already flagged "2", so only card
    // 7777 is pending. That card has no cloud user, which gives notFound 1, uploaded 0 and exit
    // code 1, yet succeeded() still holds.
    QCOMPARE(run(dir).exitCode, 1);
    records = RunHistory::readAll();
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(1).outcome, RunRecord::Outcome::Partial);
    QCOMPARE(records.at(1).notFound, 1);
    QCOMPARE(records.at(1).uploaded, 0);
    QVERIFY(records.at(1).succeeded());

    // The cloud out of reach: failed, with the reason.
    QCOMPARE(run(dir, environment(closedLoopbackPort())).exitCode, 2);
    records = RunHistory::readAll();
    QCOMPARE(records.size(), 3);
    QCOMPARE(records.at(2).outcome, RunRecord::Outcome::Failed);
    QVERIFY2(records.at(2).error.contains(QStringLiteral("cannot reach the cloud database")) ||
                 records.at(2).error.contains(QStringLiteral("云")),
             qPrintable(records.at(2).error));

    // A dry run, a status and a reconciliation are not imports.
    run(dir + QStringList{QStringLiteral("--check")});
    run(dir + QStringList{QStringLiteral("--status")});
    run(dir + QStringList{QStringLiteral("--reconcile"), QStringLiteral("--from"), QStringLiteral("2024-03-01"),
                          QStringLiteral("--to"), QStringLiteral("2024-03-02")});
    // Still the three import records from above.
    QCOMPARE(RunHistory::readAll().size(), 3);

    // Never a secret in the record.
    const QByteArray bytes = TestFiles::readBytes(RunHistory::filePath());
    QVERIFY(!bytes.contains(Password.toUtf8()));
    QVERIFY(!bytes.contains(CloudTestDb::appPassword().toUtf8()));
}

// Each row gives the records already in the history, the --max-age value, the expected exit code
// and the texts standard output must contain. With a limit, exit code 3 means the last success is
// missing or older than the limit. Without a limit, even a failed last run exits 0. Example: a
// success 30 h ago followed by a failure 0.2 h ago is stale under 24 but exits 0 with no limit.
void StatusCommandTest::status_data()
{
    QTest::addColumn<QList<RunRecord>>("records");
    QTest::addColumn<QString>("maxAge"); // empty: not given
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("shows");

    using O = RunRecord::Outcome;
    const QString stale24 = UMsgConst::RunStale.arg(24);
    QTest::newRow("no record") << QList<RunRecord>{} << QString() << 0 << QStringList{UMsgConst::RunNone};
    QTest::newRow("no record, with a limit") << QList<RunRecord>{} << QStringLiteral("24") << 3
                                             << QStringList{UMsgConst::RunNone, stale24};
    QTest::newRow("fresh success") << QList<RunRecord>{recordEndedHoursAgo(O::Complete, 1)} << QStringLiteral("24")
                                   << 0 << QStringList{UMsgConst::RunComplete, UMsgConst::RunStaleOk.arg(24)};
    QTest::newRow("failures since an old success")
        << QList<RunRecord>{recordEndedHoursAgo(O::Complete, 30), recordEndedHoursAgo(O::Failed, 0.2)}
        << QStringLiteral("24") << 3
        << QStringList{UMsgConst::RunFailed, QStringLiteral("cannot reach the cloud database"), stale24};
    QTest::newRow("same, without a limit")
        << QList<RunRecord>{recordEndedHoursAgo(O::Complete, 30), recordEndedHoursAgo(O::Failed, 0.2)} << QString()
        << 0 << QStringList{UMsgConst::RunFailed};
    // The success is 30 h old and the limit is 30.5 h, so it passes. The limit is echoed back as
    // written, tenths included.
    QTest::newRow("a wider limit in hours and tenths")
        << QList<RunRecord>{recordEndedHoursAgo(O::Complete, 30)} << QStringLiteral("30.5") << 0
        << QStringList{UMsgConst::RunStaleOk.arg(QStringLiteral("30.5"))};
}

void StatusCommandTest::status()
{
    QFETCH(QList<RunRecord>, records);
    QFETCH(QString, maxAge);
    QFETCH(int, exitCode);
    QFETCH(QStringList, shows);

    ProgramFolder folder;
    for (const RunRecord &r : records)
        RunHistory::append(r);
    QStringList args{QStringLiteral("--dir"), folder.path(), QStringLiteral("--status")};
    if (!maxAge.isEmpty())
        args << QStringLiteral("--max-age") << maxAge;
    // No sign-in: no password, no cloud.
    QProcessEnvironment env = environment(closedLoopbackPort());
    env.remove(QStringLiteral("QUARVEL_PASSWORD"));
    const Outcome result = run(args, env);
    QCOMPARE(result.exitCode, exitCode);
    for (const QString &text : shows)
        QVERIFY2(result.out.contains(text), qPrintable(result.out + result.err));
    // The last appended record's end time must be printed to the second. recordEndedHoursAgo
    // builds it in local time, the same zone toString uses here.
    if (!records.isEmpty()) {
        const RunRecord &last = records.constLast();
        QVERIFY2(result.out.contains(last.end.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))), qPrintable(result.out));
    }
}

// Imports four punches, then deletes the 2 March 18:00 punch of card 1001 from the cloud and
// reconciles 1 to 3 March. The report finds the gap, --resend-missing flags that punch to be sent
// again, and the next import restores it without duplicating the others.
void StatusCommandTest::reconcileFindsAndResendsTheRemovedPunch()
{
    ProgramFolder folder;
    const QString clock = ClockFile::createZk(folder.file(QStringLiteral("clock.db")),
                                              {punch("1001", "2024-03-01 08:00:00", "0", 1),
                                               punch("1002", "2024-03-01 08:05:00", "0", 2),
                                               punch("1001", "2024-03-02 18:00:00", "0", 1),
                                               punch("1002", "2024-03-04 08:00:00", "0", 2)});
    configure(folder, clock);
    const QStringList dir{QStringLiteral("--dir"), folder.path()};
    QCOMPARE(run(dir).exitCode, 0);
    // All four punches reach the cloud, including the one of 4 March that lies outside the
    // reconcile range.
    QCOMPARE(CloudTestDb::punchCount(), 4);
    CloudTestDb::exec(QStringLiteral("DELETE FROM work_point_data WHERE user_id=? AND work_datetime=?"),
                      {m_user1001, QStringLiteral("2024-03-02 18:00:00")});

    const QStringList reconcile = dir + QStringList{QStringLiteral("--reconcile"), QStringLiteral("--from"),
                                                    QStringLiteral("2024-03-01"), QStringLiteral("--to"),
                                                    QStringLiteral("2024-03-03")};
    const Outcome found = run(reconcile);
    QCOMPARE(found.exitCode, 1);
    const QStringList lines = found.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Each day line is the date followed by eight tab-separated counts. Compared with the clean
    // run at the end, 2 March here has 0 in the fifth count and 1 in the seventh. After the resend
    // and import these become 1 and 0.
    QVERIFY2(lines.contains(QStringLiteral("2024-03-01\t0\t0\t2\t0\t2\t0\t0\t0")), qPrintable(found.out));
    QVERIFY2(lines.contains(QStringLiteral("2024-03-02\t0\t0\t1\t0\t0\t0\t1\t0")), qPrintable(found.out));
    QVERIFY2(lines.contains(QStringLiteral("2024-03-03\t0\t0\t0\t0\t0\t0\t0\t0")), qPrintable(found.out));
    // The missing punch is named by its clock row: serial 3, the third punch written above.
    QVERIFY2(lines.contains(QStringLiteral("云端缺少: 序号:3 卡号:1001 姓名:员工1 考勤时间:2024-03-02 18:00:00")),
             qPrintable(found.out));
    // Reconciling without --resend-missing leaves every flag at "2".
    QCOMPARE(ClockFile::flags(clock), (QStringList{"2", "2", "2", "2"})); // changes nothing

    const Outcome resent = run(reconcile + QStringList{QStringLiteral("--resend-missing")});
    QCOMPARE(resent.exitCode, 0);
    QVERIFY2(resent.out.contains(UMsgConst::ReconcileResent.arg(1)), qPrintable(resent.out));
    // Only the third row, the missing punch, is flagged "1" again.
    QCOMPARE(ClockFile::flags(clock), (QStringList{"2", "2", "1", "2"}));

    // The import sends only the row flagged "1", so the cloud is back to four punches.
    const Outcome import = run(dir);
    QCOMPARE(import.exitCode, 0);
    QVERIFY2(import.out.contains(QStringLiteral("------需要同步的记录数为:1------")), qPrintable(import.out));
    QCOMPARE(CloudTestDb::punchCount(), 4);
    // No user and time pair appears twice in the cloud after the resend.
    QCOMPARE(CloudTestDb::scalar(QStringLiteral("SELECT count(*) FROM (SELECT user_id, work_datetime FROM "
                                                "work_point_data GROUP BY user_id, work_datetime HAVING count(*) > 1) d"))
                 .toInt(),
             0);
    // With nothing missing, the reconcile exits 0.
    const Outcome clean = run(reconcile);
    QCOMPARE(clean.exitCode, 0);
    QVERIFY2(clean.out.contains(QStringLiteral("2024-03-02\t0\t0\t1\t0\t1\t0\t0\t0")), qPrintable(clean.out));
}

// Argument sets the command must refuse. They cover --max-age without --status, a limit that is
// not a number or is zero, --reconcile without both dates, a date that does not exist (30
// February), --resend-missing without --reconcile, and --status together with --reconcile.
void StatusCommandTest::refusedOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("--max-age alone") << QStringList{QStringLiteral("--max-age"), QStringLiteral("24")};
    QTest::newRow("--max-age not a number") << QStringList{QStringLiteral("--status"), QStringLiteral("--max-age"),
                                                           QStringLiteral("soon")};
    QTest::newRow("--max-age zero") << QStringList{QStringLiteral("--status"), QStringLiteral("--max-age=0")};
    QTest::newRow("--reconcile without dates") << QStringList{QStringLiteral("--reconcile")};
    QTest::newRow("--reconcile with a bad date")
        << QStringList{QStringLiteral("--reconcile"), QStringLiteral("--from"), QStringLiteral("2024-02-30"),
                       QStringLiteral("--to"), QStringLiteral("2024-03-01")};
    QTest::newRow("--resend-missing alone") << QStringList{QStringLiteral("--resend-missing")};
    QTest::newRow("--status with --reconcile")
        << QStringList{QStringLiteral("--status"), QStringLiteral("--reconcile"), QStringLiteral("--from"),
                       QStringLiteral("2024-03-01"), QStringLiteral("--to"), QStringLiteral("2024-03-01")};
}

// Every refused set exits 2 with a hint naming --help on standard error. It must be rejected
// before any run is recorded, since the history file must still not exist afterwards.
void StatusCommandTest::refusedOptions()
{
    QFETCH(QStringList, args);
    ProgramFolder folder;
    const Outcome result = run(QStringList{QStringLiteral("--dir"), folder.path()} + args);
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.err.contains(QStringLiteral("--help")));
    QVERIFY(!QFileInfo::exists(RunHistory::filePath()));
}

QTEST_GUILESS_MAIN(StatusCommandTest)
#include "tst_status.moc"
