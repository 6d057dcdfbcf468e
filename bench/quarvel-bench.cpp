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
// With --rtt the cloud is reached through a delaying proxy on loopback
// (DelayProxy), as a server that far away would be, and the round trips of
// each step are counted.
//
// Sub-commands (bench/run drives them, see bench/README.md):
//   quarvel-bench prepare    [--users N] [--prefill N]
//   quarvel-bench make-clock FILE --rows N [--users N]
//   quarvel-bench run        --method import|plain|floor --clock FILE --work DIR
//                            [--tenant CODE] [--rtt MS] [--trace-clock]
//                            [--round-trips FILE]
//
// The cloud server comes from the QUARVEL_TEST_DB_* variables that
// scripts/cloud-db writes to its test.env: the admin account prepares and
// checks, the program's account does the work.

#include "core/data/CloudTables.h"
#include "core/data/ConnectionText.h"
#include "core/data/DeviceProfiles.h"
#include "core/data/SourceDb.h"
#include "core/data/UDM.h"
#include "core/import/ImportRun.h"
#include "core/login/SignIn.h"
#include "core/messages/UMsgConst.h"
#include "core/settings/AppPaths.h"
#include "core/settings/CodePage.h"
#include "core/settings/Errors.h"
#include "core/settings/Log.h"
#include "DelayProxy.h"

#include <QCoreApplication>
#include <QDateTime>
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
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#elif defined(Q_OS_WIN)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// psapi.h after windows.h
#include <psapi.h>
#endif

namespace {

// The tenants the benchmark uses. "bench" is the one that is measured; its
// neighbour carries the same card numbers, so a lookup that forgets the
// tenant would be seen. The two small ones show which round trips grow with
// the number of users and punch points (each has as many points as users).
struct BenchTenant
{
    QString code;
    QString name;
    qint64 firstMobile;
    int users; // 0: as many as --users says
};

const QList<BenchTenant> &benchTenants()
{
    static const QList<BenchTenant> tenants{
        {QStringLiteral("bench"), QStringLiteral("压测企业"), 13700000001LL, 0},
        {QStringLiteral("bench-other"), QStringLiteral("压测邻居"), 13600000001LL, 0},
        {QStringLiteral("bench-10"), QStringLiteral("压测十人企业"), 13500000001LL, 10},
        {QStringLiteral("bench-1000"), QStringLiteral("压测千人企业"), 13400000001LL, 1000},
    };
    return tenants;
}

const QString BenchPoint = QStringLiteral("压测指纹机");
const QString BenchPassword = QStringLiteral("bench");
// Pending punches are stamped from here on; the pre-filled history lies
// before it, so the run never meets its own rows among the history.
const QString FirstPunch = QStringLiteral("2025-01-01 08:00:00");
const int FirstCardNo = 100001;
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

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

// The process's peak resident size in KiB; -1 where it is not known.
long peakRssKb()
{
#if defined(Q_OS_UNIX)
    rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return -1;
#if defined(Q_OS_DARWIN)
    return long(usage.ru_maxrss / 1024); // bytes there
#else
    return long(usage.ru_maxrss);
#endif
#elif defined(Q_OS_WIN)
    PROCESS_MEMORY_COUNTERS counters {};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return long(counters.PeakWorkingSetSize / 1024);
#else
    return -1;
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

const BenchTenant &tenantSpec(const QString &code)
{
    for (const BenchTenant &tenant : benchTenants()) {
        if (tenant.code == code)
            return tenant;
    }
    die(QStringLiteral("no bench tenant ") + code);
}

int tenantId(const BenchTenant &tenant)
{
    QSqlDatabase db = adminDb();
    QVariant id = scalar(db, QStringLiteral("SELECT MIN(id) FROM tenant_info WHERE tenant_code=?"), {tenant.code});
    if (id.isNull() || id.toInt() <= 0) {
        run(db, QStringLiteral("INSERT INTO tenant_info (tenant_name, tenant_code) VALUES (?, ?)"),
            {tenant.name, tenant.code});
        id = scalar(db, QStringLiteral("SELECT MIN(id) FROM tenant_info WHERE tenant_code=?"), {tenant.code});
    }
    return id.toInt();
}

// users of the tenant with card numbers FirstCardNo.., mobiles from firstMobile.
void ensureUsers(int tenant, int users, qint64 firstMobile)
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
                          .arg(firstMobile + i)
                          .arg(hash)
                          .arg(FirstCardNo + i);
        }
        run(db, QStringLiteral("INSERT INTO sys_user (tenant_id, user_name, mobile, password, user_no) VALUES ")
                    + values.join(QLatin1Char(',')));
    }
}

// The tenant's fingerprint punch points: `points` of them, the first named
// BenchPoint. Returns the id of that one.
int ensurePoints(int tenant, int points)
{
    QSqlDatabase db = adminDb();
    const int have = scalar(db, QStringLiteral("SELECT COUNT(*) FROM work_point WHERE tenant_id=? AND point_type=?"),
                            {tenant, CloudTables::FingerprintPunch})
                         .toInt();
    for (int i = have; i < points; ++i) {
        run(db, QStringLiteral("INSERT INTO work_point (tenant_id, point_name, point_type) VALUES (?, ?, ?)"),
            {tenant, i == 0 ? BenchPoint : QStringLiteral("%1 %2").arg(BenchPoint).arg(i + 1),
             CloudTables::FingerprintPunch});
    }
    return scalar(db, QStringLiteral("SELECT MIN(id) FROM work_point WHERE tenant_id=? AND point_name=?"),
                  {tenant, BenchPoint})
        .toInt();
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

QString optionText(const QStringList &args, const QString &name, const QString &fallback = QString())
{
    const int i = args.indexOf(name);
    if (i < 0 && !fallback.isNull())
        return fallback;
    if (i < 0 || i + 1 >= args.size())
        die(name + QStringLiteral(" is missing"));
    return args.at(i + 1);
}

// --------------------------------------------------------------------------
// prepare: the bench tenants, their users and points, the history of punches.

int prepare(const QStringList &args)
{
    const int users = optionInt(args, QStringLiteral("--users"), 5000);
    const int prefill = optionInt(args, QStringLiteral("--prefill"), 1000000);
    QSqlDatabase db = adminDb();

    QHash<QString, int> ids;
    QHash<QString, int> points;
    for (const BenchTenant &tenant : benchTenants()) {
        const int id = tenantId(tenant);
        const int count = tenant.users > 0 ? tenant.users : users;
        ensureUsers(id, count, tenant.firstMobile);
        ids.insert(tenant.code, id);
        points.insert(tenant.code, ensurePoints(id, tenant.users > 0 ? count : 1));
    }
    const int bench = ids.value(QStringLiteral("bench"));
    const int other = ids.value(QStringLiteral("bench-other"));
    const int point = points.value(QStringLiteral("bench"));
    const int otherPoint = points.value(QStringLiteral("bench-other"));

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
                const QVector<int> &userIds = mine ? benchIds : otherIds;
                const int user = userIds.at(int((k * 7919) % userIds.size()));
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

// The tables as the ZK clock software keeps them in its Access file (names
// spelled as it spells them, text columns with its sizes), after the
// program's preparation added SCBJ and XHID at the end. The punch table has
// no card number: it reaches a punch only through the join with userinfo in
// the profile's reading statement.
const QStringList &zkClockTables()
{
    static const QStringList statements{
        QStringLiteral("CREATE TABLE userinfo (USERID INTEGER PRIMARY KEY, Badgenumber VARCHAR(24), "
                       "SSN VARCHAR(20), Name VARCHAR(40), Gender VARCHAR(8), TITLE VARCHAR(20), "
                       "BIRTHDAY DATETIME, HIREDDAY DATETIME, OPHONE VARCHAR(20), "
                       "DEFAULTDEPTID INTEGER DEFAULT 1, ATT SMALLINT DEFAULT 1, INLATE SMALLINT DEFAULT 1, "
                       "OUTEARLY SMALLINT DEFAULT 1, OVERTIME SMALLINT DEFAULT 1, HOLIDAY SMALLINT DEFAULT 1)"),
        QStringLiteral("CREATE TABLE checkinout (USERID INTEGER NOT NULL, CHECKTIME DATETIME NOT NULL, "
                       "CHECKTYPE VARCHAR(1) DEFAULT 'I', VERIFYCODE INTEGER DEFAULT 0, SENSORID VARCHAR(5), "
                       "WorkCode VARCHAR(24) DEFAULT '0', sn VARCHAR(20), "
                       "SCBJ char(1) default '0', XHID INTEGER PRIMARY KEY)"),
        // A person punches at most once a second.
        QStringLiteral("CREATE UNIQUE INDEX USERID ON checkinout (USERID, CHECKTIME)"),
    };
    return statements;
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
        for (const QString &statement : zkClockTables())
            run(db, statement);
        // The clock numbers its people from 1; the badge number is what the
        // cloud knows as user_no.
        run(db, QStringLiteral("WITH RECURSIVE u(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM u WHERE i < %1) "
                               "INSERT INTO userinfo (USERID, Badgenumber, Name, Gender, DEFAULTDEPTID, HIREDDAY) "
                               "SELECT i, CAST(%2 + i - 1 AS TEXT), '员工' || i, CASE i % 2 WHEN 0 THEN '女' "
                               "ELSE '男' END, 1 + i % 7, '2020-03-01 00:00:00' FROM u")
                    .arg(users)
                    .arg(FirstCardNo));
        // One punch every 37 seconds, each by another person, in and out in
        // turn, read by fingerprint (VERIFYCODE 1) on sensor 1.
        run(db, QStringLiteral("WITH RECURSIVE p(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM p WHERE i < %1 - 1) "
                               "INSERT INTO checkinout (USERID, CHECKTIME, CHECKTYPE, VERIFYCODE, SENSORID, "
                               "WorkCode, sn) "
                               "SELECT (i * 7919) % %2 + 1, datetime('%3', '+' || (i * 37) || ' seconds'), "
                               "CASE i % 2 WHEN 0 THEN 'I' ELSE 'O' END, 1, '1', '0', '3383154200002' FROM p")
                    .arg(rows)
                    .arg(users)
                    .arg(FirstPunch));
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
    void memoLine(const QString &line) override
    {
        if (lines++ == 0 && onFirstLine)
            onFirstLine();
        (void)line;
    }
    void setProgress(int, int) override {}
    void markingFailed(const QString &) override { std::fprintf(stderr, "quarvel-bench: marking failed\n"); }
    int lines = 0;
    // Called at the first memo line: the count line after the marking and
    // reading steps.
    std::function<void()> onFirstLine;
};

struct Counts
{
    int uploaded = 0;
    int notFound = 0;
    int failed = 0;
};

Counts runImport(TDM &dm, const std::function<void()> &rowsBegin)
{
    dm.OpenSourceConnection();
    QuietSink sink;
    sink.onFirstLine = rowsBegin;
    ImportRun importRun(ImportContext::of(dm), sink);
    importRun.fields = DeviceProfiles::parseFieldMap(dm.FieldMap);
    // The group size the import window takes from the service settings.
    importRun.setGroupSize(dm.Service.importGroupRows);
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
        const QString when = rows.fieldAsDateTime(QStringLiteral("checktime")).toString(TimeFormat);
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
    // At best only the columns that are used are kept.
    rows.keepOnly({QStringLiteral("badgenumber"), QStringLiteral("checktime")});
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
        const QString when = rows.fieldAsDateTime(QStringLiteral("checktime")).toString(TimeFormat);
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

// The punch points as the configuration window lists them. Returns how many.
int listPoints(TDM &dm)
{
    CloudQuery &query = dm.ZQryTmp;
    query.close();
    query.setSql(CloudTables::PunchPointsSql);
    query.addBindValue(dm.TenantId);
    query.open();
    QStringList items;
    while (!query.eof()) {
        items << query.fieldAsText(QStringLiteral("id")) + QLatin1Char('|') + query.fieldAsText(QStringLiteral("point_name"));
        query.next();
    }
    query.close();
    return int(items.size());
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

// The statements the SQLite ODBC driver ran, from its trace file: every
// line that is not one of its own comments ("-- ...") nor one of the
// PRAGMAs it runs when a connection opens. Counted from `offset` on.
class ClockTrace
{
public:
    explicit ClockTrace(const QString &path)
        : m_path(path)
    {
    }
    const QString &path() const { return m_path; }

    // Statements since the last call.
    qint64 take()
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        file.seek(m_offset);
        qint64 statements = 0;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            if (!line.endsWith('\n'))
                break; // read again next time
            m_offset += line.size();
            if (!line.startsWith("--") && !line.startsWith("PRAGMA ") && !line.trimmed().isEmpty())
                ++statements;
        }
        return statements;
    }

private:
    QString m_path;
    qint64 m_offset = 0;
};

// Every punch of the clock and of the cloud (tenant's rows since
// FirstPunch), as "card number|punch time", sorted.
QStringList clockPunches(QSqlDatabase clock)
{
    QStringList punches;
    QSqlQuery q(clock);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT u.Badgenumber, c.CHECKTIME FROM checkinout c JOIN userinfo u ON u.USERID = c.USERID")))
        die(QStringLiteral("cannot read the clock's punches: ") + q.lastError().text());
    while (q.next())
        punches << q.value(0).toString() + QLatin1Char('|') + q.value(1).toDateTime().toString(TimeFormat);
    std::sort(punches.begin(), punches.end());
    return punches;
}

QStringList cloudPunches(int tenant, int point)
{
    QStringList punches;
    QSqlQuery q = run(adminDb(),
                      QStringLiteral("SELECT u.user_no, d.work_datetime, d.point_id = ? AND d.work_type = ? AND "
                                     "d.status = ? AND d.source = ? AND u.tenant_id = d.tenant_id "
                                     "FROM work_point_data d LEFT JOIN sys_user u ON u.id = d.user_id "
                                     "WHERE d.tenant_id = ? AND d.work_datetime >= ?"),
                      {point, CloudTables::FingerprintPunch, CloudTables::StatusValid, CloudTables::FingerprintPunch,
                       tenant, FirstPunch});
    while (q.next()) {
        QString punch = q.value(0).toString() + QLatin1Char('|') + q.value(1).toDateTime().toString(TimeFormat);
        if (q.value(2).toInt() != 1)
            punch += QStringLiteral("|other values");
        punches << punch;
    }
    std::sort(punches.begin(), punches.end());
    return punches;
}

struct Phase
{
    QString name;
    ProxyCounts cloud;
    qint64 clockStatements = 0;
    double seconds = 0;
};

int runMethod(const QStringList &args)
{
    const QString method = optionText(args, QStringLiteral("--method"));
    const QString clock = optionText(args, QStringLiteral("--clock"));
    const QString work = optionText(args, QStringLiteral("--work"));
    const BenchTenant &tenant = tenantSpec(optionText(args, QStringLiteral("--tenant"), QStringLiteral("bench")));
    const bool proxied = args.contains(QStringLiteral("--rtt"));
    const int rttMs = optionInt(args, QStringLiteral("--rtt"), 0);
    const bool traceClock = args.contains(QStringLiteral("--trace-clock"));
    const QString roundTripsFile =
        args.contains(QStringLiteral("--round-trips")) ? optionText(args, QStringLiteral("--round-trips")) : QString();
    if (method != QLatin1String("import") && method != QLatin1String("plain") && method != QLatin1String("floor"))
        die(QStringLiteral("--method is import, plain or floor"));

    QSqlDatabase admin = adminDb();
    const int tenantNo = tenantId(tenant);
    const int point = ensurePoints(tenantNo, 1);
    run(admin, QStringLiteral("DELETE FROM work_point_data WHERE work_datetime >= ?"), {FirstPunch});

    QDir().mkpath(work);
    QDir(QDir(work).filePath(QStringLiteral("log"))).removeRecursively();
    writeParams(work, clock, point);
    AppPaths::setProgramDir(work);

    // The cloud as the program sees it: directly, or through the proxy.
    std::unique_ptr<DelayProxy> proxy;
    if (proxied) {
        proxy = std::make_unique<DelayProxy>(env("QUARVEL_TEST_DB_HOST"), quint16(env("QUARVEL_TEST_DB_PORT").toUInt()),
                                             qint64(rttMs) * 1000 / 2);
        if (!proxy->start())
            die(QStringLiteral("the delaying proxy cannot listen"));
        qputenv("QUARVEL_CLOUD_HOST", "127.0.0.1");
        qputenv("QUARVEL_CLOUD_PORT", QByteArray::number(proxy->port()));
    } else {
        qputenv("QUARVEL_CLOUD_HOST", env("QUARVEL_TEST_DB_HOST").toUtf8());
        qputenv("QUARVEL_CLOUD_PORT", env("QUARVEL_TEST_DB_PORT").toUtf8());
    }
    qputenv("QUARVEL_CLOUD_DATABASE", env("QUARVEL_TEST_DB_NAME").toUtf8());
    qputenv("QUARVEL_CLOUD_USER", env("QUARVEL_TEST_DB_APP_USER").toUtf8());
    qputenv("QUARVEL_CLOUD_PASSWORD", env("QUARVEL_TEST_DB_APP_PASSWORD").toUtf8());

    // The SQLite ODBC driver writes every statement it runs to its trace
    // file: that counts the statements on the clock.
    std::unique_ptr<ClockTrace> trace;
    if (traceClock) {
        trace = std::make_unique<ClockTrace>(QDir(work).absoluteFilePath(QStringLiteral("clock-trace.txt")));
        QFile::remove(trace->path());
        qputenv("QUARVEL_ZK_ODBC_TEMPLATE",
                (QStringLiteral("Driver=SQLite3;Database={FILE};Tracefile=")
                 + ConnectionText::quoteValue(QDir::toNativeSeparators(trace->path())))
                    .toUtf8());
    }

    // Each step in turn: what it cost on the cloud and on the clock.
    QList<Phase> phases;
    ProxyCounts cloudMark = proxy ? proxy->counts() : ProxyCounts();
    QElapsedTimer phaseTimer;
    phaseTimer.start();
    auto endPhase = [&](const QString &name) {
        Phase phase;
        phase.name = name;
        phase.seconds = phaseTimer.nsecsElapsed() / 1e9;
        if (proxy) {
            const ProxyCounts now = proxy->counts();
            phase.cloud = now - cloudMark;
            cloudMark = now;
        }
        if (trace)
            phase.clockStatements = trace->take();
        phases.append(phase);
        phaseTimer.restart();
    };

    TDM dm;
    dm.DataModuleCreate();
    endPhase(QStringLiteral("connect"));
    const QString mobile = QString::number(tenant.firstMobile);
    if (SignIn::Authenticate(dm, tenant.code, mobile, SignIn::PasswordHash(BenchPassword)) != SignIn::Outcome::SignedIn)
        die(QStringLiteral("the bench user cannot sign in (run prepare first)"));
    endPhase(QStringLiteral("sign-in"));
    int pointsListed = 0;
    try {
        pointsListed = listPoints(dm);
    } catch (const QuarvelError &error) {
        die(QStringLiteral("the punch point list failed: ") + error.message());
    }
    endPhase(QStringLiteral("points"));

    const long baseline = peakRssKb();
    QElapsedTimer timer;
    timer.start();
    Counts counts;
    try {
        if (method == QLatin1String("import"))
            counts = runImport(dm, [&] { endPhase(QStringLiteral("marking")); });
        else if (method == QLatin1String("plain"))
            counts = runPlain(dm);
        else
            counts = runFloor(dm);
    } catch (const QuarvelError &error) {
        die(QStringLiteral("%1 stopped: %2").arg(method, error.message()));
    }
    const qint64 elapsedNs = timer.nsecsElapsed();
    const long peak = peakRssKb();
    endPhase(method == QLatin1String("import") ? QStringLiteral("rows") : QStringLiteral("run"));

    // The outcome must be the same whichever way: every punch of the clock
    // in the cloud once, for the person its badge number names, with the
    // fixed values, and every punch marked uploaded.
    const int rows = counts.uploaded + counts.notFound + counts.failed;
    int notUploaded = -1;
    {
        QSqlQuery q(dm.conSrcDB.database());
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM checkinout WHERE SCBJ <> '2'")) && q.next())
            notUploaded = q.value(0).toInt();
    }
    const QStringList inClock = clockPunches(dm.conSrcDB.database());
    const QStringList inCloud = cloudPunches(tenantNo, point);
    const bool ok = counts.uploaded == rows && rows == inClock.size() && inCloud == inClock && notUploaded == 0;

    // Round trips of the whole run, of the INSERTs into work_point_data
    // (one per group when the rows go in groups), the time the server took
    // to answer them, and the mean delay the proxy held the chunks.
    ProxyCounts cloudRun;
    qint64 serverNs = 0;
    qint64 clockRun = 0;
    for (const Phase &phase : std::as_const(phases)) {
        if (phase.name == QLatin1String("marking") || phase.name == QLatin1String("rows")
            || phase.name == QLatin1String("run")) {
            cloudRun.roundTrips += phase.cloud.roundTrips;
            cloudRun.connections += phase.cloud.connections;
            for (auto it = phase.cloud.byRequest.cbegin(); it != phase.cloud.byRequest.cend(); ++it)
                cloudRun.byRequest[it.key()] += it.value();
            for (auto it = phase.cloud.serverNsByRequest.cbegin(); it != phase.cloud.serverNsByRequest.cend(); ++it)
                serverNs += it.value();
            clockRun += phase.clockStatements;
        }
    }
    qint64 inserts = 0;
    for (auto it = cloudRun.byRequest.cbegin(); it != cloudRun.byRequest.cend(); ++it) {
        if (it.key() == QLatin1String("execute: insert: work_point_data")
            || it.key() == QLatin1String("query: insert: work_point_data"))
            inserts += it.value();
    }

    const double seconds = elapsedNs / 1e9;
    QString line = QStringLiteral("method=%1 rows=%2 seconds=%3 rate=%4 maxrss_kb=%5 baseline_kb=%6 ok=%7 rtt_ms=%8")
                       .arg(method)
                       .arg(rows)
                       .arg(seconds, 0, 'f', 3)
                       .arg(seconds > 0 ? rows / seconds : 0.0, 0, 'f', 1)
                       .arg(peak)
                       .arg(baseline)
                       .arg(ok ? 1 : 0)
                       .arg(proxied ? rttMs : 0);
    line += QStringLiteral(" points=%1").arg(pointsListed);
    for (const Phase &phase : std::as_const(phases)) {
        if (phase.name == QLatin1String("sign-in") || phase.name == QLatin1String("points"))
            line += QStringLiteral(" %1_s=%2").arg(phase.name, QString::number(phase.seconds, 'f', 3));
    }
    if (proxy) {
        for (const Phase &phase : std::as_const(phases))
            line += QStringLiteral(" rt_%1=%2").arg(phase.name).arg(phase.cloud.roundTrips);
        const ProxyCounts total = proxy->counts();
        line += QStringLiteral(" rt_total=%1 inserts=%2 server_ms=%3 connections=%4 delay_us=%5")
                    .arg(cloudRun.roundTrips)
                    .arg(inserts)
                    .arg(serverNs / 1000000)
                    .arg(total.connections)
                    .arg(total.chunks > 0 ? total.delayNsSum / total.chunks / 1000 : 0);
    }
    if (trace) {
        for (const Phase &phase : std::as_const(phases))
            line += QStringLiteral(" clock_%1=%2").arg(phase.name).arg(phase.clockStatements);
        line += QStringLiteral(" clock_total=%1").arg(clockRun);
    }
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);

    if (!roundTripsFile.isEmpty()) {
        QFile file(roundTripsFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            die(QStringLiteral("cannot write ") + roundTripsFile);
        QTextStream out(&file);
        // method, tenant, punches, round trip, step, round trips, the
        // server's milliseconds, request
        for (const Phase &phase : std::as_const(phases)) {
            for (auto it = phase.cloud.byRequest.cbegin(); it != phase.cloud.byRequest.cend(); ++it) {
                out << method << '\t' << tenant.code << '\t' << rows << '\t' << rttMs << '\t' << phase.name << '\t'
                    << it.value() << '\t'
                    << QString::number(phase.cloud.serverNsByRequest.value(it.key()) / 1e6, 'f', 1) << '\t'
                    << it.key() << '\n';
            }
        }
    }

    if (!ok)
        std::fprintf(stderr,
                     "quarvel-bench: outcome differs: uploaded %d of %d, clock %lld punches, cloud %lld, "
                     "same set %d, not marked %d\n",
                     counts.uploaded, rows, static_cast<long long>(inClock.size()),
                     static_cast<long long>(inCloud.size()), inCloud == inClock ? 1 : 0, notUploaded);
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
