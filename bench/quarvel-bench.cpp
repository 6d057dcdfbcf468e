// Throughput of the import run against the private MariaDB and a SQLite
// clock file through ODBC, beside two yardsticks on the same rows:
//
//   plain  the import as a straightforward program would do it: for every
//          punch a new statement text with the values pasted in (done here
//          only, to measure it), the user looked up again, the empty result
//          of work_point_data opened, one insert, one update, one log line
//   floor  what the machine can do at best with the same rows: one query of
//          the tenant's users, the rows as multi-row INSERTs, one UPDATE
//
// Sub-commands (bench/run drives them, see bench/README.md):
//   quarvel-bench prepare    [--users N] [--prefill N]
//   quarvel-bench make-clock FILE --rows N [--users N]
//   quarvel-bench run        --method import|plain|floor --clock FILE --work DIR
//
// The cloud server comes from the QUARVEL_TEST_DB_* variables that
// scripts/cloud-db writes to its test.env: the admin account prepares and
// checks, the program's account does the work.

#include "AppPaths.h"
#include "CodePage.h"
#include "DeviceProfiles.h"
#include "Errors.h"
#include "ImportRun.h"
#include "Log.h"
#include "SignIn.h"
#include "SourceDb.h"
#include "UDM.h"
#include "UMsgConst.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_WIN
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

namespace {

const QString BenchTenantName = QStringLiteral("压测企业");
const QString BenchTenantCode = QStringLiteral("bench");
const QString OtherTenantName = QStringLiteral("压测邻居");
const QString OtherTenantCode = QStringLiteral("bench-other");
const QString BenchPoint = QStringLiteral("压测指纹机");
const QString BenchPassword = QStringLiteral("bench");
const QString BenchMobile = QStringLiteral("13700000001"); // the first bench user
// Pending punches are stamped from here on; the pre-filled history lies
// before it, so the run never meets its own rows among the history.
const QString FirstPunch = QStringLiteral("2025-01-01 08:00:00");
const int FirstCardNo = 100001;

[[noreturn]] void die(const QString &text)
{
    std::fprintf(stderr, "quarvel-bench: %s\n", text.toUtf8().constData());
    std::exit(2);
}

QString env(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty() && !qEnvironmentVariableIsSet(name))
        die(QStringLiteral("%1 is not set (source the test.env of scripts/cloud-db)").arg(QLatin1String(name)));
    return value;
}

// Peak resident memory of this process in KiB.
long maxRssKb()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return long(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

QSqlDatabase adminDb()
{
    const QString name = QStringLiteral("bench_admin");
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    db.setHostName(env("QUARVEL_TEST_DB_HOST"));
    db.setPort(env("QUARVEL_TEST_DB_PORT").toInt());
    db.setDatabaseName(env("QUARVEL_TEST_DB_NAME"));
    db.setUserName(env("QUARVEL_TEST_DB_ADMIN_USER"));
    db.setPassword(env("QUARVEL_TEST_DB_ADMIN_PASSWORD"));
    if (!db.open())
        die(QStringLiteral("cannot connect as admin: ") + db.lastError().text());
    return db;
}

QSqlQuery run(QSqlDatabase db, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool ok = false;
    if (binds.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        for (const QVariant &value : binds)
            query.addBindValue(value);
        ok = ok && query.exec();
    }
    if (!ok)
        die(QStringLiteral("\"%1\" failed: %2").arg(sql.left(200), query.lastError().text()));
    return query;
}

QVariant scalar(QSqlDatabase db, const QString &sql, const QVariantList &binds = {})
{
    QSqlQuery query = run(db, sql, binds);
    return query.next() ? query.value(0) : QVariant();
}

int ensureTenant(const QString &name, const QString &code)
{
    QSqlDatabase db = adminDb();
    QVariant id = scalar(db, QStringLiteral("SELECT MIN(id) FROM tenant_info WHERE tenant_code=?"), {code});
    if (id.isNull() || id.toInt() <= 0) {
        run(db, QStringLiteral("INSERT INTO tenant_info (tenant_name, tenant_code) VALUES (?, ?)"), {name, code});
        id = scalar(db, QStringLiteral("SELECT MIN(id) FROM tenant_info WHERE tenant_code=?"), {code});
    }
    return id.toInt();
}

// users of the tenant with card numbers FirstCardNo.., mobiles from mobileBase.
void ensureUsers(int tenant, int users, qint64 mobileBase)
{
    QSqlDatabase db = adminDb();
    const int have = scalar(db, QStringLiteral("SELECT COUNT(*) FROM sys_user WHERE tenant_id=?"), {tenant}).toInt();
    if (have == users)
        return;
    run(db, QStringLiteral("DELETE FROM sys_user WHERE tenant_id=?"), {tenant});
    const QString hash = SignIn::PasswordHash(BenchPassword);
    for (int start = 0; start < users; start += 1000) {
        QStringList values;
        for (int i = start; i < qMin(users, start + 1000); ++i) {
            values << QStringLiteral("(%1,'员工%2','%3','%4','%5')")
                          .arg(tenant)
                          .arg(i + 1)
                          .arg(mobileBase + i)
                          .arg(hash)
                          .arg(FirstCardNo + i);
        }
        run(db, QStringLiteral("INSERT INTO sys_user (tenant_id, user_name, mobile, password, user_no) VALUES ")
                    + values.join(QLatin1Char(',')));
    }
}

int pointId(int tenant)
{
    QSqlDatabase db = adminDb();
    QVariant id = scalar(db, QStringLiteral("SELECT MIN(id) FROM work_point WHERE tenant_id=? AND point_name=?"),
                         {tenant, BenchPoint});
    if (id.isNull() || id.toInt() <= 0) {
        run(db, QStringLiteral("INSERT INTO work_point (tenant_id, point_name, point_type) VALUES (?, ?, '指纹打卡')"),
            {tenant, BenchPoint});
        id = scalar(db, QStringLiteral("SELECT MIN(id) FROM work_point WHERE tenant_id=? AND point_name=?"),
                    {tenant, BenchPoint});
    }
    return id.toInt();
}

int optionInt(const QStringList &args, const QString &name, int fallback)
{
    const int i = args.indexOf(name);
    if (i < 0)
        return fallback;
    if (i + 1 >= args.size())
        die(name + QStringLiteral(" needs a value"));
    bool ok = false;
    const int value = args.at(i + 1).toInt(&ok);
    if (!ok || value < 0)
        die(name + QStringLiteral(" needs a number"));
    return value;
}

QString optionText(const QStringList &args, const QString &name)
{
    const int i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.size())
        die(name + QStringLiteral(" is missing"));
    return args.at(i + 1);
}

// --------------------------------------------------------------------------
// prepare: the bench tenants, their users and the history of punches.

int prepare(const QStringList &args)
{
    const int users = optionInt(args, QStringLiteral("--users"), 5000);
    const int prefill = optionInt(args, QStringLiteral("--prefill"), 1000000);
    QSqlDatabase db = adminDb();

    const int bench = ensureTenant(BenchTenantName, BenchTenantCode);
    const int other = ensureTenant(OtherTenantName, OtherTenantCode);
    ensureUsers(bench, users, 13700000001LL);
    ensureUsers(other, users, 13600000001LL); // same card numbers, another tenant
    const int point = pointId(bench);
    const int otherPoint = pointId(other);

    // Rows of earlier runs go; the history stays.
    run(db, QStringLiteral("DELETE FROM work_point_data WHERE work_datetime >= ?"), {FirstPunch});
    const qint64 have = scalar(db, QStringLiteral("SELECT COUNT(*) FROM work_point_data")).toLongLong();
    if (have < prefill) {
        QVector<int> benchIds;
        QVector<int> otherIds;
        {
            QSqlQuery q = run(db, QStringLiteral("SELECT id, tenant_id FROM sys_user WHERE tenant_id IN (?, ?)"),
                              {bench, other});
            while (q.next())
                (q.value(1).toInt() == bench ? benchIds : otherIds).append(q.value(0).toInt());
        }
        QElapsedTimer timer;
        timer.start();
        const qint64 missing = prefill - have;
        const qint64 chunk = 10000;
        for (qint64 start = 0; start < missing; start += chunk) {
            QString sql = QStringLiteral("INSERT INTO work_point_data (user_id, work_datetime, work_type, point_id, "
                                         "tenant_id, status, source) VALUES ");
            for (qint64 i = start; i < qMin(missing, start + chunk); ++i) {
                const qint64 k = have + i;
                const bool mine = k % 2 == 0;
                const QVector<int> &ids = mine ? benchIds : otherIds;
                const int user = ids.at(int((k * 7919) % ids.size()));
                // Two years of history before the first pending punch.
                const QString when = QStringLiteral("DATE_SUB('%1', INTERVAL %2 SECOND)")
                                         .arg(FirstPunch)
                                         .arg(1 + (k * 61) % (2 * 365 * 86400));
                if (i > start)
                    sql += QLatin1Char(',');
                sql += QStringLiteral("(%1,%2,'指纹打卡',%3,%4,'有效','指纹打卡')")
                           .arg(user)
                           .arg(when)
                           .arg(mine ? point : otherPoint)
                           .arg(mine ? bench : other);
            }
            run(db, sql);
        }
        std::printf("prefilled %lld rows in %.1f s\n", static_cast<long long>(missing), timer.elapsed() / 1000.0);
    }
    std::printf("cloud: tenant %d with %d users, punch point %d; work_point_data holds %lld rows\n", bench, users,
                point, scalar(db, QStringLiteral("SELECT COUNT(*) FROM work_point_data")).toLongLong());
    return 0;
}

// --------------------------------------------------------------------------
// make-clock: a prepared ZK clock file with N new punches of the bench users.

QString odbcText(const QString &file)
{
    return QStringLiteral("Driver=SQLite3;Database=") + QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
}

int makeClock(const QStringList &args)
{
    if (args.size() < 2)
        die(QStringLiteral("make-clock FILE --rows N"));
    const QString file = args.at(1);
    const int rows = optionInt(args, QStringLiteral("--rows"), 1000);
    const int users = optionInt(args, QStringLiteral("--users"), 5000);
    QFile::remove(file);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("clock"));
        db.setDatabaseName(odbcText(file));
        if (!db.open())
            die(QStringLiteral("cannot create %1: %2").arg(file, db.lastError().text()));
        run(db, QStringLiteral("CREATE TABLE checkinout (XHID INTEGER PRIMARY KEY, userid INTEGER, checktime DATETIME, "
                               "checktype TEXT DEFAULT 'I', badgenumber TEXT, SCBJ char(1) DEFAULT '0')"));
        run(db, QStringLiteral("CREATE TABLE userinfo (userid INTEGER PRIMARY KEY, badgenumber TEXT, name TEXT)"));
        run(db, QStringLiteral("WITH RECURSIVE u(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM u WHERE i < %1) "
                               "INSERT INTO userinfo (userid, badgenumber, name) "
                               "SELECT i, CAST(%2 + i - 1 AS TEXT), '员工' || i FROM u")
                    .arg(users)
                    .arg(FirstCardNo));
        run(db, QStringLiteral("WITH RECURSIVE p(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM p WHERE i < %1 - 1) "
                               "INSERT INTO checkinout (userid, checktime, badgenumber) "
                               "SELECT (i * 7919) % %2 + 1, datetime('%3', '+' || (i * 37) || ' seconds'), "
                               "CAST(%4 + (i * 7919) % %2 AS TEXT) FROM p")
                    .arg(rows)
                    .arg(users)
                    .arg(FirstPunch)
                    .arg(FirstCardNo));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("clock"));
    return 0;
}

// --------------------------------------------------------------------------
// run: one method on one clock file, timed.

class QuietSink final : public ImportSink
{
public:
    void memoLine(const QString &line) override { lines += line.size() > 0; }
    void setProgress(int, int) override {}
    void markingFailed(const QString &) override { std::fprintf(stderr, "quarvel-bench: marking failed\n"); }
    int lines = 0;
};

struct Counts
{
    int uploaded = 0;
    int notFound = 0;
    int failed = 0;
};

Counts runImport(TDM &dm)
{
    dm.OpenSourceConnection();
    QuietSink sink;
    ImportRun importRun(dm, sink);
    importRun.fields = DeviceProfiles::parseFieldMap(dm.FieldMap);
    const ImportSummary summary = importRun.RunImport();
    if (!summary.started)
        die(QStringLiteral("the import did not start"));
    return {summary.uploaded, summary.notFound, summary.failed};
}

QString sqlText(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Mark, then read the pending rows exactly as the import does.
void markAndRead(TDM &dm, SourceStatement &rows)
{
    dm.OpenSourceConnection();
    {
        QSqlQuery mark(dm.conSrcDB.database());
        if (!mark.exec(QStringLiteral("UPDATE checkinout set SCBJ='1' WHERE SCBJ='0' ")))
            die(QStringLiteral("marking failed: ") + mark.lastError().text());
    }
    rows.setSql(dm.SourceSql);
    rows.open();
}

Counts runPlain(TDM &dm)
{
    SourceStatement rows(dm.conSrcDB);
    markAndRead(dm, rows);
    dm.ZConDstDB.ensureConnected();
    QSqlDatabase cloud = dm.ZConDstDB.database();
    QSqlDatabase clock = dm.conSrcDB.database();
    QuietSink sink;
    Counts counts;
    sink.memoLine(QStringLiteral("------需要同步的记录数为:%1------").arg(rows.recordCount()));
    WriteLog(QStringLiteral("需要同步的记录数为:%1").arg(rows.recordCount()));
    int n = 0;
    for (; !rows.eof(); rows.next()) {
        const QString rowId = rows.fieldAsText(QStringLiteral("XHID"));
        const QString card = rows.fieldAsText(QStringLiteral("badgenumber"));
        const QString timeText = rows.fieldAsText(QStringLiteral("checktime"));
        int userId = 0;
        {
            QSqlQuery lookup(cloud);
            if (!lookup.exec(QStringLiteral("select id from sys_user where user_no=%1 and tenant_id=%2")
                                 .arg(sqlText(card), dm.TenantId)))
                die(lookup.lastError().text());
            if (lookup.next())
                userId = lookup.value(0).toInt();
        }
        ++n;
        if (userId < 1) {
            const QString line = QStringLiteral("同步错误[人员档案的人员编号设置错误](%1):序号:%2 编号:%3 考勤时间:%4")
                                     .arg(n)
                                     .arg(rowId, card, timeText);
            sink.memoLine(line);
            WriteLog(line);
            ++counts.notFound;
            continue;
        }
        QSqlQuery empty(cloud);
        QSqlQuery insert(cloud);
        QSqlQuery uploaded(clock);
        const QString when = rows.fieldAsDateTime(QStringLiteral("checktime")).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const bool ok = empty.exec(QStringLiteral("SELECT * FROM work_point_data WHERE 1=2"))
                        && insert.exec(QStringLiteral("insert into work_point_data (user_id, work_datetime, work_type, "
                                                      "point_id, tenant_id, status, source) values (%1, %2, '指纹打卡', "
                                                      "%3, %4, '有效', '指纹打卡')")
                                           .arg(userId)
                                           .arg(sqlText(when), dm.PointId, dm.TenantId))
                        && uploaded.exec(QStringLiteral("update checkinout set SCBJ='2' where XHID=") + rowId);
        if (ok) {
            const QString line =
                QStringLiteral("同步成功(%1):序号:%2 编号:%3 考勤时间:%4").arg(n).arg(rowId, card, timeText);
            sink.memoLine(line);
            WriteLog(line);
            ++counts.uploaded;
        } else {
            ++counts.failed;
        }
    }
    return counts;
}

Counts runFloor(TDM &dm)
{
    SourceStatement rows(dm.conSrcDB);
    markAndRead(dm, rows);
    dm.ZConDstDB.ensureConnected();
    QSqlDatabase cloud = dm.ZConDstDB.database();
    QHash<QString, int> users;
    {
        QSqlQuery q(cloud);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("select id, user_no from sys_user where tenant_id=") + dm.TenantId))
            die(q.lastError().text());
        while (q.next())
            users.insert(q.value(1).toString(), q.value(0).toInt());
    }
    Counts counts;
    // One statement per 50 000 rows keeps each below the server's default
    // max_allowed_packet (16 MiB).
    const int chunk = 50000;
    QString sql;
    int inChunk = 0;
    auto flush = [&]() {
        if (inChunk == 0)
            return;
        QSqlQuery insert(cloud);
        if (!insert.exec(sql))
            die(insert.lastError().text());
        sql.clear();
        inChunk = 0;
    };
    for (; !rows.eof(); rows.next()) {
        const int userId = users.value(rows.fieldAsText(QStringLiteral("badgenumber")));
        if (userId < 1) {
            ++counts.notFound;
            continue;
        }
        const QString when = rows.fieldAsDateTime(QStringLiteral("checktime")).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        sql += inChunk == 0 ? QStringLiteral("insert into work_point_data (user_id, work_datetime, work_type, point_id, "
                                             "tenant_id, status, source) values ")
                            : QStringLiteral(",");
        sql += QStringLiteral("(%1,'%2','指纹打卡',%3,%4,'有效','指纹打卡')").arg(userId).arg(when, dm.PointId, dm.TenantId);
        ++counts.uploaded;
        if (++inChunk == chunk)
            flush();
    }
    flush();
    QSqlQuery uploaded(dm.conSrcDB.database());
    if (!uploaded.exec(QStringLiteral("update checkinout set SCBJ='2' where SCBJ='1'")))
        die(uploaded.lastError().text());
    return counts;
}

void writeParams(const QString &dir, const QString &clock, int point)
{
    const QString text = QStringLiteral("[SrcDB]\r\nType=%1\r\nDBFile=%2\r\nPointId=%3\r\n")
                             .arg(UMsgConst::ZkDeviceType, QFileInfo(clock).absoluteFilePath())
                             .arg(point);
    QFile file(QDir(dir).filePath(QStringLiteral("Params.ini")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(CodePage::toGbk(text)) < 0)
        die(QStringLiteral("cannot write ") + file.fileName());
}

int runMethod(const QStringList &args)
{
    const QString method = optionText(args, QStringLiteral("--method"));
    const QString clock = optionText(args, QStringLiteral("--clock"));
    const QString work = optionText(args, QStringLiteral("--work"));
    if (method != QLatin1String("import") && method != QLatin1String("plain") && method != QLatin1String("floor"))
        die(QStringLiteral("--method is import, plain or floor"));

    QSqlDatabase admin = adminDb();
    const int bench = ensureTenant(BenchTenantName, BenchTenantCode);
    const int point = pointId(bench);
    run(admin, QStringLiteral("DELETE FROM work_point_data WHERE work_datetime >= ?"), {FirstPunch});

    QDir().mkpath(work);
    QDir(QDir(work).filePath(QStringLiteral("log"))).removeRecursively();
    writeParams(work, clock, point);
    AppPaths::setProgramDir(work);
    qputenv("QUARVEL_CLOUD_HOST", env("QUARVEL_TEST_DB_HOST").toUtf8());
    qputenv("QUARVEL_CLOUD_PORT", env("QUARVEL_TEST_DB_PORT").toUtf8());
    qputenv("QUARVEL_CLOUD_DATABASE", env("QUARVEL_TEST_DB_NAME").toUtf8());
    qputenv("QUARVEL_CLOUD_USER", env("QUARVEL_TEST_DB_APP_USER").toUtf8());
    qputenv("QUARVEL_CLOUD_PASSWORD", env("QUARVEL_TEST_DB_APP_PASSWORD").toUtf8());

    TDM dm;
    dm.DataModuleCreate();
    if (SignIn::Authenticate(dm, BenchTenantCode, BenchMobile, SignIn::PasswordHash(BenchPassword))
        != SignIn::Outcome::SignedIn)
        die(QStringLiteral("the bench user cannot sign in (run prepare first)"));

    const long baseline = maxRssKb();
    QElapsedTimer timer;
    timer.start();
    Counts counts;
    try {
        if (method == QLatin1String("import"))
            counts = runImport(dm);
        else if (method == QLatin1String("plain"))
            counts = runPlain(dm);
        else
            counts = runFloor(dm);
    } catch (const QuarvelError &error) {
        die(QStringLiteral("%1 stopped: %2").arg(method, error.message()));
    }
    const qint64 elapsedNs = timer.nsecsElapsed();
    const long peak = maxRssKb();

    // The outcome must be the same whichever way: every row in the cloud
    // once, every punch marked uploaded.
    const int rows = counts.uploaded + counts.notFound + counts.failed;
    const int inCloud =
        scalar(admin, QStringLiteral("SELECT COUNT(*) FROM work_point_data WHERE work_datetime >= ?"), {FirstPunch})
            .toInt();
    int notUploaded = -1;
    {
        QSqlQuery q(dm.conSrcDB.database());
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM checkinout WHERE SCBJ <> '2'")) && q.next())
            notUploaded = q.value(0).toInt();
    }
    const bool ok = counts.uploaded == rows && inCloud == rows && notUploaded == 0;
    const double seconds = elapsedNs / 1e9;
    std::printf("method=%s rows=%d seconds=%.3f rate=%.1f maxrss_kb=%ld baseline_kb=%ld ok=%d\n",
                method.toUtf8().constData(), rows, seconds, seconds > 0 ? rows / seconds : 0.0, peak, baseline,
                ok ? 1 : 0);
    if (!ok)
        std::fprintf(stderr, "quarvel-bench: outcome differs: uploaded %d of %d, in cloud %d, not marked %d\n",
                     counts.uploaded, rows, inCloud, notUploaded);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty())
        die(QStringLiteral("usage: quarvel-bench prepare|make-clock|run ... (see bench/README.md)"));
    const QString command = args.first();
    if (command == QLatin1String("prepare"))
        return prepare(args);
    if (command == QLatin1String("make-clock"))
        return makeClock(args);
    if (command == QLatin1String("run"))
        return runMethod(args);
    die(QStringLiteral("unknown command ") + command);
}
