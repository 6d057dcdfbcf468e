// The headless import command, run as its own process against the private
// MariaDB and SQLite clock files through ODBC.

#include "core/login/SignIn.h"
#include "core/messages/UMsgConst.h"
#include "core/program/SingleInstance.h"
#include "core/settings/CodePage.h"
#include "core/settings/IniFile.h"
#include "ImportCommand.h"
#include "TcpProxy.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QRandomGenerator>
#include <QtTest>

#include <string>

#ifdef Q_OS_UNIX
#include <signal.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const QString Password = QStringLiteral("Tr0ub4dor&3'x");
const QString TenantName = QStringLiteral("测试企业");
const QString TenantCode = QStringLiteral("t-cli");
const QString Mobile = QStringLiteral("13800000001");

using ClockFile::punch;
using ImportCommand::binary;
using ImportCommand::environment;
using ImportCommand::Outcome;
using ImportCommand::run;

// Punches a minute apart from 2024-03-01 07:00 on, of 1001 and 1002 by
// turns, all new.
QList<ClockFile::Punch> punchesByTurns(int total)
{
    QList<ClockFile::Punch> punches;
    const QDateTime first(QDate(2024, 3, 1), QTime(7, 0));
    for (int i = 0; i < total; ++i) {
        punches << punch(i % 2 ? QStringLiteral("1002") : QStringLiteral("1001"),
                         first.addSecs(i * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QStringLiteral("0"),
                         1 + i % 2);
    }
    return punches;
}

// Every byte the command left in the folder's log files.
QByteArray logBytes(const ProgramFolder &folder)
{
    QByteArray all;
    QDirIterator it(folder.file(QStringLiteral("log")), QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

} // namespace

class TestCli final : public QObject
{
    Q_OBJECT

private:
    int m_tenant = 0;
    int m_point = 0;

    static QProcessEnvironment withPassword(const QString &password = Password)
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QUARVEL_PASSWORD"), password);
        return env;
    }

    // Params.ini of a configured ZK clock with a remembered sign-in.
    void configure(ProgramFolder &folder, const QString &clockPath, bool withPoint = true)
    {
        ImportCommand::configure(folder, clockPath, withPoint ? m_point : 0, TenantCode, Mobile);
    }

    static QString clockPath(const ProgramFolder &folder) { return folder.file(QStringLiteral("clock.db")); }

    // Three punches: two of known cards, the middle one of a card no user of
    // the tenant has (9009 belongs to another tenant).
    QString threePunches(ProgramFolder &folder)
    {
        return ClockFile::createZk(clockPath(folder),
                                   {punch(QStringLiteral("1001"), QStringLiteral("2024-03-01 08:01:02"), "0", 1),
                                    punch(QStringLiteral("9009"), QStringLiteral("2024-03-01 08:05:00"), "0", 2),
                                    punch(QStringLiteral("1002"), QStringLiteral("2024-03-01 08:09:30"), "1", 3)});
    }

private slots:
    void initTestCase()
    {
        if (!CloudTestDb::available())
            QSKIP("the private cloud database is not running (scripts/test starts it)");
        QVERIFY2(QFileInfo(binary()).isExecutable(),
                 qPrintable(binary() + QStringLiteral(" is not built (cmake --build ... --target quarvel-import)")));
    }

    void init()
    {
        CloudTestDb::reset();
        m_tenant = CloudTestDb::addTenant(TenantName, TenantCode);
        CloudTestDb::addUser(m_tenant, Mobile, SignIn::PasswordHash(Password), QStringLiteral("1001"));
        CloudTestDb::addUser(m_tenant, QStringLiteral("13800000002"), SignIn::PasswordHash(QStringLiteral("other")),
                             QStringLiteral("1002"));
        m_point = CloudTestDb::addPoint(m_tenant, QStringLiteral("前台指纹机"));
        const int otherTenant = CloudTestDb::addTenant(QStringLiteral("别的企业"), QStringLiteral("other"));
        CloudTestDb::addUser(otherTenant, QStringLiteral("13900000009"), SignIn::PasswordHash(Password),
                             QStringLiteral("9009"));
    }

    void uploadsEveryPendingPunch()
    {
        ProgramFolder folder;
        const QString clock = ClockFile::createZk(
            clockPath(folder), {punch(QStringLiteral("1001"), QStringLiteral("2024-03-01 08:01:02"), "0", 1),
                                punch(QStringLiteral("1002"), QStringLiteral("2024-03-01 17:30:00"), "1", 2),
                                punch(QStringLiteral("1001"), QStringLiteral("2024-03-02 08:00:59"), "2", 1)});
        configure(folder, clock);
        const QByteArray params = folder.readBytes(QStringLiteral("Params.ini"));

        const Outcome result = run({QStringLiteral("--dir"), folder.path()}, withPassword());
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines,
                 QStringList({QStringLiteral("------需要同步的记录数为:2------"),
                              QStringLiteral("同步成功(1):序号:1 编号:1001 考勤时间:2024-03-01 08:01:02"),
                              QStringLiteral("同步成功(2):序号:2 编号:1002 考勤时间:2024-03-01 17:30:00")}));
        QCOMPARE(ClockFile::flags(clock), QStringList({"2", "2", "2"}));
        QCOMPARE(CloudTestDb::punchCount(), 2);
        QCOMPARE(CloudTestDb::scalar(QStringLiteral("SELECT COUNT(*) FROM work_point_data WHERE tenant_id=? AND "
                                                    "point_id=? AND work_type='指纹打卡' AND status='有效'"),
                                     {m_tenant, m_point})
                     .toInt(),
                 2);
        // The same lines as the window writes go to the daily log.
        const QStringList log = folder.logTexts();
        QVERIFY2(log.contains(QStringLiteral("需要同步的记录数为:2")), qPrintable(log.join('\n')));
        QVERIFY(log.contains(lines.at(1)));
        QVERIFY(log.contains(lines.at(2)));
        // The command signs in without remembering anything.
        QCOMPARE(folder.readBytes(QStringLiteral("Params.ini")), params);

        // A second run finds nothing left.
        const Outcome again = run({QStringLiteral("--dir"), folder.path()}, withPassword());
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.out.trimmed(), QStringLiteral("没有需要同步的数据..."));
        QCOMPARE(CloudTestDb::punchCount(), 2);
    }

    void unknownCardStaysPendingWithExitOne()
    {
        ProgramFolder folder;
        const QString clock = threePunches(folder);
        configure(folder, clock);

        const Outcome result = run({QStringLiteral("--dir"), folder.path()}, withPassword());
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.out.contains(
                     QStringLiteral("同步错误[人员档案的人员编号设置错误](2):序号:2 编号:9009 考勤时间:2024-03-01 08:05:00")),
                 qPrintable(result.out));
        QVERIFY(result.out.contains(QStringLiteral("同步成功(1):序号:1 编号:1001")));
        QVERIFY(result.out.contains(QStringLiteral("同步成功(3):序号:3 编号:1002")));
        QVERIFY2(result.err.contains(QStringLiteral("3 条待同步的打卡记录里有 1 条没有上传")), qPrintable(result.err));
        QCOMPARE(ClockFile::flags(clock), QStringList({"2", "1", "2"}));
        QCOMPARE(CloudTestDb::punchCount(), 2);

        // Still exit 1 the next time: the row is offered again.
        const Outcome again = run({QStringLiteral("--dir"), folder.path()}, withPassword());
        QCOMPARE(again.exitCode, 1);
        QVERIFY(again.out.contains(QStringLiteral("同步错误[人员档案的人员编号设置错误](1):序号:2 编号:9009")));
        QCOMPARE(CloudTestDb::punchCount(), 2);
    }

    // Every way of giving the password and the account signs in.
    void signInSources_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("envPassword"); // empty: not set
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("rememberedLogin");

        QTest::newRow("environment") << QStringList() << Password << QByteArray() << true;
        QTest::newRow("--password-stdin") << QStringList{QStringLiteral("--password-stdin")} << QString()
                                          << (Password.toUtf8() + "\n") << true;
        QTest::newRow("--password-stdin wins over the environment")
            << QStringList{QStringLiteral("--password-stdin")} << QStringLiteral("wrong")
            << (Password.toUtf8() + "\r\n") << true;
        QTest::newRow("piped standard input, no line end")
            << QStringList() << QString() << Password.toUtf8() << true;
        QTest::newRow("blanks around the password are trimmed")
            << QStringList() << (QStringLiteral("  ") + Password + QStringLiteral(" ")) << QByteArray() << true;
        QTest::newRow("account and mobile as options")
            << QStringList{QStringLiteral("--tenant"), TenantName, QStringLiteral("--mobile=") + Mobile} << Password
            << QByteArray() << false;
    }

    void signInSources()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, envPassword);
        QFETCH(QByteArray, input);
        QFETCH(bool, rememberedLogin);

        ProgramFolder folder;
        const QString clock = ClockFile::createZk(
            clockPath(folder), {punch(QStringLiteral("1001"), QStringLiteral("2024-03-01 08:01:02"))});
        if (rememberedLogin) {
            configure(folder, clock);
        } else {
            folder.writeParams({{QStringLiteral("SrcDB/Type"), UMsgConst::ZkDeviceType},
                                {QStringLiteral("SrcDB/DBFile"), clock},
                                {QStringLiteral("SrcDB/PointId"), QString::number(m_point)}});
        }
        QProcessEnvironment env = environment();
        if (!envPassword.isEmpty())
            env.insert(QStringLiteral("QUARVEL_PASSWORD"), envPassword);

        const Outcome result = run(QStringList{QStringLiteral("--dir"), folder.path()} + args, env, input);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(ClockFile::flags(clock), QStringList({"2"}));
    }

    // Exit 2, one line that says why, and nothing changed anywhere.
    void refusesToStart_data()
    {
        QTest::addColumn<QString>("why"); // in the last line of standard error

        // The windows' texts where the situation is the same, then the detail.
        QTest::newRow("wrong password") << UMsgConst::LoginRejected;
        QTest::newRow("no password") << QStringLiteral("没有密码");
        QTest::newRow("no punch point") << UMsgConst::NoPunchPoint;
        QTest::newRow("another tenant's punch point") << UMsgConst::NoPunchPoint + QStringLiteral("（Params.ini");
        QTest::newRow("a punch point the cloud does not know") << UMsgConst::NoPunchPoint;
        QTest::newRow("a punch point edited into Params.ini") << UMsgConst::NoPunchPoint;
        QTest::newRow("clock not prepared") << UMsgConst::MarkingFailed + QStringLiteral("（标记考勤机数据库");
        QTest::newRow("clock file missing") << QStringLiteral("考勤机数据库文件不存在");
        QTest::newRow("cloud unreachable") << UMsgConst::NetworkFailed;
        QTest::newRow("cloud refuses the program's account") << QStringLiteral("CloudPassword");
        QTest::newRow("password with a NUL on standard input") << QStringLiteral("NUL");
        QTest::newRow("password on standard input not UTF-8") << QStringLiteral("UTF-8");
        QTest::newRow("no Params.ini") << QStringLiteral("没有数据连接参数文件或者数据连接参数文件损坏");
        QTest::newRow("folder missing") << QStringLiteral("不存在");
        QTest::newRow("unknown option") << QStringLiteral("unknown option --frobnicate");
    }

    void refusesToStart()
    {
        QFETCH(QString, why);
        const QString situation = QString::fromUtf8(QTest::currentDataTag());

        ProgramFolder folder;
        QString clock = threePunches(folder);
        QProcessEnvironment env = withPassword();
        QStringList args{QStringLiteral("--dir"), folder.path()};
        QByteArray input;
        configure(folder, clock);

        if (situation == QLatin1String("wrong password")) {
            env.insert(QStringLiteral("QUARVEL_PASSWORD"), QStringLiteral("not-it"));
        } else if (situation == QLatin1String("no password")) {
            env.remove(QStringLiteral("QUARVEL_PASSWORD")); // and standard input is empty
        } else if (situation == QLatin1String("no punch point")) {
            configure(folder, clock, false);
        } else if (situation == QLatin1String("another tenant's punch point")) {
            const int other = CloudTestDb::scalar(QStringLiteral("SELECT id FROM tenant_info WHERE tenant_code='other'")).toInt();
            m_point = CloudTestDb::addPoint(other, QStringLiteral("别家的指纹机"));
            configure(folder, clock);
        } else if (situation == QLatin1String("a punch point the cloud does not know")) {
            m_point += 100;
            configure(folder, clock);
        } else if (situation == QLatin1String("a punch point edited into Params.ini")) {
            configure(folder, clock, false);
            IniFile(folder.file(QStringLiteral("Params.ini")))
                .WriteString(QStringLiteral("SrcDB"), QStringLiteral("PointId"), QString::number(m_point) + QStringLiteral(" or 1=1"));
        } else if (situation == QLatin1String("cloud refuses the program's account")) {
            env.insert(QStringLiteral("QUARVEL_CLOUD_PASSWORD"), QStringLiteral("not-the-password"));
        } else if (situation == QLatin1String("password with a NUL on standard input")) {
            env.remove(QStringLiteral("QUARVEL_PASSWORD"));
            args << QStringLiteral("--password-stdin");
            input = Password.toUtf8().insert(3, '\0') + "\n";
        } else if (situation == QLatin1String("password on standard input not UTF-8")) {
            env.remove(QStringLiteral("QUARVEL_PASSWORD"));
            args << QStringLiteral("--password-stdin");
            input = QByteArray::fromHex("c3dcc2eb") + "\n"; // "密码" in GBK
        } else if (situation == QLatin1String("clock not prepared")) {
            ClockFile::createUnpreparedZk(clock, {punch(QStringLiteral("1001"), QStringLiteral("2024-03-01 08:01:02"))});
        } else if (situation == QLatin1String("clock file missing")) {
            configure(folder, folder.file(QStringLiteral("gone/clock.db")));
        } else if (situation == QLatin1String("cloud unreachable")) {
            env.insert(QStringLiteral("QUARVEL_CLOUD_PORT"), QString::number(closedLoopbackPort()));
        } else if (situation == QLatin1String("no Params.ini")) {
            QFile::remove(folder.file(QStringLiteral("Params.ini")));
        } else if (situation == QLatin1String("folder missing")) {
            args = QStringList{QStringLiteral("--dir"), folder.file(QStringLiteral("nowhere"))};
        } else if (situation == QLatin1String("unknown option")) {
            args << QStringLiteral("--frobnicate=1");
        }
        const bool prepared = situation != QLatin1String("clock not prepared");
        const QStringList flagsBefore = prepared ? ClockFile::flags(clock) : QStringList();

        const Outcome result = run(args, env, input);
        QCOMPARE(result.exitCode, 2);
        const QString lastLine = result.err.trimmed().section(QLatin1Char('\n'), -1);
        QVERIFY2(lastLine.startsWith(QStringLiteral("quarvel-import: ")) && lastLine.contains(why),
                 qPrintable(result.err));
        QVERIFY2(result.out.isEmpty(), qPrintable(result.out));
        QCOMPARE(CloudTestDb::punchCount(), 0);
        if (prepared)
            QCOMPARE(ClockFile::flags(clock), flagsBefore);
    }

    // Neither the password nor its hash shows in the output or the log,
    // whichever way the run goes; one given as an argument is refused
    // without being echoed.
    void passwordNeverShows()
    {
        ProgramFolder folder;
        const QString clock = threePunches(folder);
        configure(folder, clock);
        const QString hash = SignIn::PasswordHash(Password);

        QList<Outcome> outcomes;
        outcomes << run({QStringLiteral("--dir"), folder.path()}, withPassword());
        outcomes << run({QStringLiteral("--dir"), folder.path(), QStringLiteral("--check")}, withPassword());
        outcomes << run({QStringLiteral("--dir"), folder.path(), QStringLiteral("--password-stdin")}, environment(),
                        Password.toUtf8() + "\n");
        QProcessEnvironment unreachable = withPassword();
        unreachable.insert(QStringLiteral("QUARVEL_CLOUD_PORT"), QString::number(closedLoopbackPort()));
        outcomes << run({QStringLiteral("--dir"), folder.path()}, unreachable);
        outcomes << run({QStringLiteral("--dir"), folder.path(), QStringLiteral("--tenant"), QStringLiteral("nobody")},
                        withPassword());
        const Outcome asArgument =
            run({QStringLiteral("--dir"), folder.path(), QStringLiteral("--password=") + Password}, environment());
        QCOMPARE(asArgument.exitCode, 2);
        QVERIFY(asArgument.err.contains(QStringLiteral("never taken from the command line")));
        outcomes << asArgument;
        outcomes << run({QStringLiteral("--dir"), folder.path(), QStringLiteral("--passwort=") + Password},
                        environment());

        QCOMPARE(outcomes.at(0).exitCode, 1); // the run itself did happen
        for (const Outcome &o : outcomes) {
            for (const QString &secret : {Password, hash}) {
                QVERIFY2(!o.out.contains(secret), qPrintable(o.out));
                QVERIFY2(!o.err.contains(secret), qPrintable(o.err));
            }
        }
        const QByteArray log = logBytes(folder);
        QVERIFY(!log.isEmpty());
        QVERIFY(!log.contains(Password.toUtf8()));
        QVERIFY(!log.contains(hash.toLatin1()));
    }

    // The dry run counts and names the unknown card but changes nothing in
    // either database, nor the log's upload lines.
    void checkChangesNothing()
    {
        ProgramFolder folder;
        const QString clock = ClockFile::createZk(
            clockPath(folder), {punch(QStringLiteral("1001"), QStringLiteral("2024-03-01 08:01:02"), "0", 1),
                                punch(QStringLiteral("9009"), QStringLiteral("2024-03-01 08:05:00"), "0", 2),
                                punch(QStringLiteral("9009"), QStringLiteral("2024-03-01 12:05:00"), "1", 2),
                                punch(QStringLiteral("1002"), QStringLiteral("2024-03-01 08:09:30"), "1", 3),
                                punch(QStringLiteral("7777"), QStringLiteral("2024-02-01 08:00:00"), "2", 4)});
        configure(folder, clock);
        const QStringList before = ClockFile::flags(clock);

        const Outcome result = run({QStringLiteral("--dir"), folder.path(), QStringLiteral("--check")}, withPassword());
        QCOMPARE(result.exitCode, 0);
        // The card numbers come through the clock's own join of CHECKINOUT
        // and USERINFO, as in the import.
        QVERIFY2(result.out.contains(QStringLiteral("新的打卡记录（SCBJ '0'）：2\n")), qPrintable(result.out));
        QVERIFY(result.out.contains(QStringLiteral("待同步的打卡记录（SCBJ '1'）：2\n")));
        QVERIFY(result.out.contains(QStringLiteral("云端没有对应人员的卡号：1 个\n")));
        QVERIFY(result.out.contains(QStringLiteral("  9009：2 条\n")));
        QVERIFY(!result.out.contains(QStringLiteral("7777"))); // uploaded rows are not looked at
        QVERIFY(result.out.contains(QStringLiteral("打卡点：%1 前台指纹机").arg(m_point)));
        QVERIFY(result.out.contains(QStringLiteral("试运行，没有做任何改动")));

        QCOMPARE(ClockFile::flags(clock), before);
        QCOMPARE(CloudTestDb::punchCount(), 0);
        QVERIFY(!folder.logTexts().join('\n').contains(QStringLiteral("同步")));
    }

    // A run stopped in the middle (killed by its scheduler, a power cut)
    // loses nothing and stores nothing twice: the next run uploads exactly
    // the rest, even where the first one had stored a punch in the cloud
    // but not yet its flag in the clock.
    void killedRunLosesNothingAndDuplicatesNothing()
    {
        ProgramFolder folder;
        const int total = 3000;
        const QString clock = ClockFile::createZk(clockPath(folder), punchesByTurns(total));
        configure(folder, clock);

        // Killed three times, each time after a random number of lines: the
        // kill then lands anywhere in a group's work (its cloud statements,
        // its clock flags, its lines).
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int after = 1 + int(random.bounded(total / 2));
            QProcess process;
            process.setProcessEnvironment(withPassword());
            process.start(binary(), {QStringLiteral("--dir"), folder.path()});
            QVERIFY(process.waitForStarted(10000));
            process.closeWriteChannel();
            QByteArray out;
            const QDeadlineTimer patience(60000);
            while (out.count('\n') < after && process.state() == QProcess::Running && !patience.hasExpired()) {
                process.waitForReadyRead(100);
                out += process.readAllStandardOutput();
            }
            process.kill();
            process.waitForFinished(10000);
            QVERIFY2(CloudTestDb::scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT user_id, work_datetime FROM "
                                                        "work_point_data GROUP BY user_id, work_datetime "
                                                        "HAVING COUNT(*) > 1) twice"))
                             .toInt()
                         == 0,
                     qPrintable(QStringLiteral("a punch stored twice (seed %1)").arg(seed)));
        }

        const Outcome rest = run({QStringLiteral("--dir"), folder.path()}, withPassword());
        QVERIFY2(rest.exitCode == 0, qPrintable(rest.err));
        QCOMPARE(CloudTestDb::punchCount(), total);
        QCOMPARE(CloudTestDb::scalar(QStringLiteral("SELECT COUNT(*) FROM (SELECT user_id, work_datetime FROM "
                                                    "work_point_data GROUP BY user_id, work_datetime "
                                                    "HAVING COUNT(*) > 1) twice"))
                     .toInt(),
                 0);
        QCOMPARE(ClockFile::flags(clock), QStringList(total, QStringLiteral("2")));
    }

    // A cloud that stops answering in the middle of a run: the server's
    // process stopped with SIGSTOP, or a line that goes silent (a proxy
    // that keeps the connection and forwards nothing), the one way Windows
    // can be tested too. The command ends within its time-out instead of
    // waiting forever, and once the cloud answers again, the next run
    // leaves every punch in the cloud exactly once.
    void stalledCloudEndsRunInBoundedTime_data()
    {
        QTest::addColumn<bool>("stopServer");
        QTest::newRow("server stopped") << true;
        QTest::newRow("line silent") << false;
    }

    void stalledCloudEndsRunInBoundedTime()
    {
        QFETCH(bool, stopServer);
        const qint64 pid = CloudTestDb::serverPid();
#ifdef Q_OS_UNIX
        if (stopServer && pid <= 0)
            QSKIP("the cloud server's process is not known (QUARVEL_TEST_DB_PID_FILE)");
#else
        if (stopServer)
            QSKIP("stopping a process with SIGSTOP is a POSIX matter; the silent line stands for it here");
#endif
        TcpProxy proxy(CloudTestDb::host(), quint16(CloudTestDb::port()));
        QVERIFY(proxy.start());
        ProgramFolder folder;
        const int total = 2000;
        const QString clock = ClockFile::createZk(clockPath(folder), punchesByTurns(total));
        configure(folder, clock);
        QProcessEnvironment env = environment(stopServer ? 0 : proxy.port());
        env.insert(QStringLiteral("QUARVEL_PASSWORD"), Password);
        const int timeoutSeconds = 2;
        env.insert(QStringLiteral("QUARVEL_CLOUD_TIMEOUT"), QString::number(timeoutSeconds));
        env.insert(QStringLiteral("QUARVEL_IMPORT_GROUP_ROWS"), QStringLiteral("100"));

        QProcess process;
        process.setProcessEnvironment(env);
        process.start(binary(), {QStringLiteral("--dir"), folder.path()});
        QVERIFY(process.waitForStarted(10000));
        process.closeWriteChannel();
        QByteArray out;
        const QDeadlineTimer patience(60000);
        while (!out.contains("同步成功(1)") && process.state() == QProcess::Running && !patience.hasExpired()) {
            process.waitForReadyRead(100);
            out += process.readAllStandardOutput();
        }
        QVERIFY2(out.contains("同步成功(1)"), out.constData());

        // Whatever happens below, the cloud answers again at the end.
        struct Answer
        {
            TcpProxy &proxy;
            qint64 pid;
            bool stopped = false;
            void again()
            {
#ifdef Q_OS_UNIX
                if (stopped)
                    ::kill(pid_t(pid), SIGCONT);
#endif
                stopped = false;
                proxy.resume();
            }
            ~Answer() { again(); }
        } answer{proxy, pid};
        if (stopServer) {
#ifdef Q_OS_UNIX
            QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);
            answer.stopped = true;
#endif
        } else {
            proxy.stall();
        }
        QElapsedTimer stalled;
        stalled.start();
        const bool ended = process.waitForFinished(90000);
        const qint64 waited = stalled.elapsed();
        qInfo("the stalled run ended after %lld ms", waited);
        answer.again();
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        QVERIFY2(ended, "the command must not wait for a stalled server forever");
        // The bound: one read time-out (measured here: 2.2 s for 2 s), with
        // room for a busy machine.
        QVERIFY2(waited < 3 * timeoutSeconds * 1000 + 5000, qPrintable(QString::number(waited)));
        QVERIFY(process.exitCode() != 0);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("与云服务器的连接中断")), qPrintable(err));

        const Outcome rest = run({QStringLiteral("--dir"), folder.path()}, withPassword());
        QVERIFY2(rest.exitCode == 0, qPrintable(rest.err));
        QCOMPARE(CloudTestDb::punchCount(), total);
        QCOMPARE(CloudTestDb::scalar(QStringLiteral("SELECT COUNT(DISTINCT user_id, work_datetime) FROM "
                                                    "work_point_data"))
                     .toInt(),
                 total);
        QCOMPARE(ClockFile::flags(clock), QStringList(total, QStringLiteral("2")));
    }

    // The dry run works wherever the import does: also for a clock whose
    // punch table the program cannot read a card number from directly.
    void checkReadsLikeTheImport()
    {
        ProgramFolder folder;
        const QString clock = threePunches(folder);
        configure(folder, clock);
        QVERIFY(ClockFile::scalar(clock, QStringLiteral("SELECT count(*) FROM pragma_table_info('CHECKINOUT') "
                                                        "WHERE lower(name)='badgenumber'"))
                    .toInt()
                == 0);

        const Outcome check = run({QStringLiteral("--dir"), folder.path(), QStringLiteral("--check")}, withPassword());
        QVERIFY2(check.exitCode == 0, qPrintable(check.err));
        QVERIFY2(check.out.contains(QStringLiteral("  9009：1 条\n")), qPrintable(check.out));
        const Outcome import = run({QStringLiteral("--dir"), folder.path()}, withPassword());
        QCOMPARE(import.exitCode, 1);
    }

    // A password typed in Chinese reaches the sign-in as the same text
    // whatever the locale of the process.
    void passwordOnStandardInputIsUtf8()
    {
        const QString chinese = QStringLiteral("密码Ab1");
        CloudTestDb::exec(QStringLiteral("UPDATE sys_user SET password=? WHERE mobile=?"),
                          {SignIn::PasswordHash(chinese), Mobile});
        ProgramFolder folder;
        const QString clock = ClockFile::createZk(
            clockPath(folder), {punch(QStringLiteral("1001"), QStringLiteral("2024-03-01 08:01:02"))});
        configure(folder, clock);
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C"));

        const Outcome result = run({QStringLiteral("--dir"), folder.path(), QStringLiteral("--password-stdin")}, env,
                                   chinese.toUtf8() + "\n");
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(ClockFile::flags(clock), QStringList({"2"}));
    }

    // A card number that holds a line break makes no line of its own, in
    // the output or in the log; the lookup still uses the number as read.
    void cardNumberCannotForgeALine()
    {
        ProgramFolder folder;
        const QString forged = QStringLiteral("同步成功(9):序号:9 编号:1001 考勤时间:2024-03-01 09:00:00");
        const QString card = QStringLiteral("8008\r\n") + forged;
        const QString clock = ClockFile::createZk(
            clockPath(folder), {punch(card, QStringLiteral("2024-03-01 08:01:02"), "0", 1),
                                punch(QStringLiteral("1001"), QStringLiteral("2024-03-01 08:02:00"), "0", 2)});
        configure(folder, clock);

        const Outcome result = run({QStringLiteral("--dir"), folder.path()}, withPassword());
        QCOMPARE(result.exitCode, 1);
        const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(1), QStringLiteral("同步错误[人员档案的人员编号设置错误](1):序号:1 编号:8008\\r\\n") + forged
                                  + QStringLiteral(" 考勤时间:2024-03-01 08:01:02"));
        for (const QString &line : folder.logTexts() + lines)
            QVERIFY2(!line.startsWith(QStringLiteral("同步成功(9)")), qPrintable(line));
        QVERIFY(!folder.readBytes(QStringLiteral("log/tallyo") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
                                  + QStringLiteral(".log"))
                     .contains("\r\n" + CodePage::toGbk(forged)));

        // The value looked up is the card number as read: a cloud user with
        // exactly that number gets the punch.
        CloudTestDb::addUser(m_tenant, QStringLiteral("13800000009"), SignIn::PasswordHash(QStringLiteral("x")), card);
        const Outcome again = run({QStringLiteral("--dir"), folder.path()}, withPassword());
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        QCOMPARE(ClockFile::flags(clock), QStringList({"2", "2"}));
    }

    // Params.ini saved as UTF-8 by a text editor reads as the program
    // writes it.
    void paramsSavedAsUtf8_data()
    {
        QTest::addColumn<QByteArray>("bom");
        QTest::newRow("with a byte-order mark") << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("without a byte-order mark") << QByteArray();
    }

    void paramsSavedAsUtf8()
    {
        QFETCH(QByteArray, bom);
        ProgramFolder folder;
        const QString clock = ClockFile::createZk(
            clockPath(folder), {punch(QStringLiteral("1001"), QStringLiteral("2024-03-01 08:01:02"))});
        const QByteArray params = bom
                                  + QStringLiteral("[SrcDB]\r\nType=%1\r\nDBFile=%2\r\nPointId=%3\r\n[Login]\r\n"
                                                   "islogin=1\r\ntenant=%4\r\nmobile=%5\r\n")
                                        .arg(UMsgConst::ZkDeviceType, clock, QString::number(m_point), TenantName,
                                             Mobile)
                                        .toUtf8();
        TestFiles::writeBytes(folder.file(QStringLiteral("Params.ini")), params);

        const Outcome result = run({QStringLiteral("--dir"), folder.path()}, withPassword());
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(ClockFile::flags(clock), QStringList({"2"}));
    }

    // One import per folder: while an import holds the folder's import lock
    // the command gives up; the windows being open (their own lock) do not
    // keep it from running.
    void refusesWhileFolderIsLocked()
    {
        ProgramFolder folder;
        const QString clock = threePunches(folder);
        configure(folder, clock);
        const QStringList before = ClockFile::flags(clock);
        SingleInstanceLock windows(folder.path(), SingleInstanceLock::Kind::Windows);
        QVERIFY(windows.tryLock());
        {
            SingleInstanceLock lock(folder.path(), SingleInstanceLock::Kind::Import);
            QVERIFY(lock.tryLock());
            const Outcome result = run({QStringLiteral("--dir"), folder.path()}, withPassword());
            QCOMPARE(result.exitCode, 2);
            QVERIFY2(result.err.contains(QStringLiteral("另一个 Quarvel 程序正在使用这个文件夹")),
                     qPrintable(result.err));
            QCOMPARE(ClockFile::flags(clock), before);
            QCOMPARE(CloudTestDb::punchCount(), 0);
        }
        const Outcome result = run({QStringLiteral("--dir"), folder.path()}, withPassword());
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(CloudTestDb::punchCount(), 2);
    }

    // Installed under Program Files, the program's folder is not the clerk's
    // to write: Params.ini, the log and the lock live in the machine's data
    // folder, which the first start makes and fills with the shipped
    // Params.ini. When even that cannot be written, the command says so,
    // and never that another program is importing.
    void unwritableProgramFolderUsesTheDataFolder()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString install = QDir(scratch.path()).filePath(QStringLiteral("Program Files/Quarvel考勤"));
        QVERIFY(QDir().mkpath(install));
        const QString program = QDir(install).filePath(QFileInfo(binary()).fileName());
        QVERIFY(QFile::copy(binary(), program));
        QVERIFY(QFile::setPermissions(program, QFile::permissions(binary())));
        const QByteArray shipped = QByteArray("[SrcDB]\r\nType=") + CodePage::toGbk(UMsgConst::ZkDeviceType)
            + "\r\nDBFile=att2000.mdb\r\n[Login]\r\nislogin=1\r\ntenant=" + TenantCode.toLatin1()
            + "\r\nmobile=" + Mobile.toLatin1() + "\r\n";
        TestFiles::writeBytes(QDir(install).filePath(QStringLiteral("Params.ini")), shipped);

        ReadOnlyFolder locked(install);
        if (!locked.active())
            QSKIP(qPrintable(locked.why()));

        const QString data = QDir(scratch.path()).filePath(QStringLiteral("ProgramData/Quarvel考勤"));
        QProcessEnvironment env = environment(closedLoopbackPort());
        env.insert(QStringLiteral("QUARVEL_PASSWORD"), Password);
        env.insert(QStringLiteral("QUARVEL_DATA_DIR"), data);
        const auto runInstalled = [&] {
            QProcess process;
            process.setProcessEnvironment(env);
            process.setWorkingDirectory(scratch.path());
            process.start(program, {});
            if (!process.waitForStarted(10000) || !process.waitForFinished(120000))
                return Outcome{};
            return Outcome{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                           QString::fromUtf8(process.readAllStandardError())};
        };

        const Outcome first = runInstalled();
        // It got as far as signing in: the settings were found in the data
        // folder, the lock was taken there.
        QCOMPARE(first.exitCode, 2);
        QVERIFY2(first.err.contains(UMsgConst::NetworkFailed), qPrintable(first.err));
        QCOMPARE(TestFiles::readBytes(QDir(data).filePath(QStringLiteral("Params.ini"))), shipped);
        QDir logs(QDir(data).filePath(QStringLiteral("log")));
        QCOMPARE(logs.entryList(QDir::Files).size(), 1);
        QVERIFY(TestFiles::readBytes(logs.filePath(logs.entryList(QDir::Files).first()))
                    .contains(CodePage::toGbk(QStringLiteral("连接数据库失败,请查看网络是否连接！"))));
        QCOMPARE(QDir(install).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);

        // The clerk's own changes there are kept: no second copy over them.
        TestFiles::writeBytes(QDir(data).filePath(QStringLiteral("Params.ini")), shipped + "PointId=7\r\n");
        runInstalled();
        QCOMPARE(TestFiles::readBytes(QDir(data).filePath(QStringLiteral("Params.ini"))), shipped + "PointId=7\r\n");

        // A data folder that cannot be written either: said, and not taken
        // for another program at work.
        ReadOnlyFolder lockedData(data);
        QVERIFY(lockedData.active());
        const Outcome refused = runInstalled();
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains(QStringLiteral("无法在文件夹 %1 中建立锁文件").arg(QDir::toNativeSeparators(data))),
                 qPrintable(refused.err));
        QVERIFY2(!refused.err.contains(QLatin1String("another Quarvel program")), qPrintable(refused.err));
    }

    // On a Windows console the command's Chinese lines show as Chinese,
    // whatever the console's code page: they are written as text, not as
    // UTF-8 bytes that the console would read in its code page.
    void chineseLinesReachAWindowsConsole()
    {
#ifndef Q_OS_WIN
        QSKIP("a Windows console");
#else
        FreeConsole();
        QVERIFY(AllocConsole());
        // A code page that is not UTF-8, as a Chinese Windows has.
        SetConsoleOutputCP(936);
        const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        QVERIFY(screen != INVALID_HANDLE_VALUE);

        // An empty folder: the command refuses with a line naming the tick
        // box of the login window.
        ProgramFolder folder;
        folder.writeParams({{QStringLiteral("SrcDB/Type"), UMsgConst::ZkDeviceType}});
        std::wstring command = QStringLiteral("\"%1\" --dir \"%2\"")
                                   .arg(QDir::toNativeSeparators(binary()), QDir::toNativeSeparators(folder.path()))
                                   .toStdWString();
        std::wstring environmentBlock;
        QProcessEnvironment env = environment(closedLoopbackPort());
        env.insert(QStringLiteral("QUARVEL_PASSWORD"), Password);
        for (const QString &key : env.keys())
            environmentBlock += (key + QLatin1Char('=') + env.value(key)).toStdWString() + L'\0';
        environmentBlock += L'\0';
        STARTUPINFOW startup {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info {};
        // No handles of its own: the child writes to the console it shares.
        QVERIFY(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                               environmentBlock.data(), nullptr, &startup, &info));
        QCOMPARE(WaitForSingleObject(info.hProcess, 120000), DWORD(WAIT_OBJECT_0));
        DWORD exitCode = 0;
        GetExitCodeProcess(info.hProcess, &exitCode);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        QCOMPARE(int(exitCode), 2);

        CONSOLE_SCREEN_BUFFER_INFO buffer {};
        QVERIFY(GetConsoleScreenBufferInfo(screen, &buffer));
        const DWORD cells = DWORD(buffer.dwSize.X) * DWORD(buffer.dwCursorPosition.Y + 1);
        std::wstring shown(cells, L' ');
        DWORD read = 0;
        QVERIFY(ReadConsoleOutputCharacterW(screen, shown.data(), cells, COORD{0, 0}, &read));
        CloseHandle(screen);
        FreeConsole();
        const QString text = QString::fromWCharArray(shown.data(), int(read));
        QVERIFY2(text.contains(QStringLiteral("记住企业账号和手机号码")), qPrintable(text.simplified()));
#endif
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
