// The headless import command, run as its own process against the private
// MariaDB and SQLite clock files through ODBC.

#include "SingleInstance.h"
#include "SignIn.h"
#include "TestSupport.h"
#include "UMsgConst.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QRandomGenerator>
#include <QtTest>

namespace {

const QString Password = QStringLiteral("Tr0ub4dor&3'x");
const QString TenantName = QStringLiteral("测试企业");
const QString TenantCode = QStringLiteral("t-cli");
const QString Mobile = QStringLiteral("13800000001");

struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

QString binary()
{
    return QStringLiteral(QUARVEL_BINARY_DIR "/quarvel-import");
}

ClockFile::Punch punch(const QString &card, const QString &time, const QString &flag = QStringLiteral("0"),
                       int userId = 1)
{
    ClockFile::Punch p;
    p.badgeNumber = card;
    p.checkTime = time;
    p.scbj = flag;
    p.userId = userId;
    return p;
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

    static QProcessEnvironment environment(int cloudPort = 0)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QUARVEL_PASSWORD"));
        env.insert(QStringLiteral("QUARVEL_CLOUD_HOST"), CloudTestDb::host());
        env.insert(QStringLiteral("QUARVEL_CLOUD_PORT"),
                   QString::number(cloudPort > 0 ? cloudPort : CloudTestDb::port()));
        env.insert(QStringLiteral("QUARVEL_CLOUD_DATABASE"), CloudTestDb::database());
        env.insert(QStringLiteral("QUARVEL_CLOUD_USER"), CloudTestDb::appUser());
        env.insert(QStringLiteral("QUARVEL_CLOUD_PASSWORD"), CloudTestDb::appPassword());
        return env;
    }

    static QProcessEnvironment withPassword(const QString &password = Password)
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QUARVEL_PASSWORD"), password);
        return env;
    }

    static Outcome run(const QStringList &args, const QProcessEnvironment &env, const QByteArray &input = {})
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(binary(), args);
        if (!process.waitForStarted(10000))
            qFatal("cannot start %s", qPrintable(binary()));
        if (!input.isEmpty())
            process.write(input);
        process.closeWriteChannel(); // stdin is a pipe at its end, never a terminal
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
        }
        Outcome outcome;
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }

    // Params.ini of a configured ZK clock with a remembered sign-in.
    void configure(ProgramFolder &folder, const QString &clockPath, bool withPoint = true)
    {
        QList<QPair<QString, QString>> values = {
            {QStringLiteral("SrcDB/Type"), UMsgConst::ZkDeviceType},
            {QStringLiteral("SrcDB/DBFile"), clockPath},
        };
        if (withPoint)
            values.append({QStringLiteral("SrcDB/PointId"), QString::number(m_point)});
        values.append({QStringLiteral("Login/islogin"), QStringLiteral("1")});
        values.append({QStringLiteral("Login/tenant"), TenantCode});
        values.append({QStringLiteral("Login/mobile"), Mobile});
        folder.writeParams(values);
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
        QVERIFY2(result.err.contains(QStringLiteral("1 of 3 pending punches were not uploaded")), qPrintable(result.err));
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

        QTest::newRow("wrong password") << QStringLiteral("sign-in refused");
        QTest::newRow("no password") << QStringLiteral("no password");
        QTest::newRow("no punch point") << QStringLiteral("no punch point configured");
        QTest::newRow("clock not prepared") << QStringLiteral("has not been prepared");
        QTest::newRow("clock file missing") << QStringLiteral("has not been prepared");
        QTest::newRow("cloud unreachable") << QStringLiteral("cannot reach the cloud database");
        QTest::newRow("no Params.ini") << QStringLiteral("there is no Params.ini");
        QTest::newRow("folder missing") << QStringLiteral("does not exist");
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
        configure(folder, clock);

        if (situation == QLatin1String("wrong password")) {
            env.insert(QStringLiteral("QUARVEL_PASSWORD"), QStringLiteral("not-it"));
        } else if (situation == QLatin1String("no password")) {
            env.remove(QStringLiteral("QUARVEL_PASSWORD")); // and standard input is empty
        } else if (situation == QLatin1String("no punch point")) {
            configure(folder, clock, false);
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

        const Outcome result = run(args, env);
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
        QVERIFY2(result.out.contains(QStringLiteral("new punches (SCBJ '0'): 2\n")), qPrintable(result.out));
        QVERIFY(result.out.contains(QStringLiteral("pending punches (SCBJ '1'): 2\n")));
        QVERIFY(result.out.contains(QStringLiteral("card numbers without a cloud user of this tenant: 1\n")));
        QVERIFY(result.out.contains(QStringLiteral("  9009: 2 punches\n")));
        QVERIFY(!result.out.contains(QStringLiteral("7777"))); // uploaded rows are not looked at
        QVERIFY(result.out.contains(QStringLiteral("punch point: %1 前台指纹机").arg(m_point)));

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
        QList<ClockFile::Punch> punches;
        const QDateTime first(QDate(2024, 3, 1), QTime(7, 0));
        for (int i = 0; i < total; ++i) {
            punches << punch(i % 2 ? QStringLiteral("1002") : QStringLiteral("1001"),
                             first.addSecs(i * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                             QStringLiteral("0"), 1 + i % 2);
        }
        const QString clock = ClockFile::createZk(clockPath(folder), punches);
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

    // One importing program per folder: while the folder's lock is held the
    // command gives up; once it is free the command runs.
    void refusesWhileFolderIsLocked()
    {
        ProgramFolder folder;
        const QString clock = threePunches(folder);
        configure(folder, clock);
        const QStringList before = ClockFile::flags(clock);
        {
            SingleInstanceLock lock(folder.path());
            QVERIFY(lock.tryLock());
            const Outcome result = run({QStringLiteral("--dir"), folder.path()}, withPassword());
            QCOMPARE(result.exitCode, 2);
            QVERIFY2(result.err.contains(QStringLiteral("another Quarvel program is importing from this folder")),
                     qPrintable(result.err));
            QCOMPARE(ClockFile::flags(clock), before);
            QCOMPARE(CloudTestDb::punchCount(), 0);
        }
        const Outcome result = run({QStringLiteral("--dir"), folder.path()}, withPassword());
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(CloudTestDb::punchCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
