#pragma once

#include <QString>

// The cloud database as this program uses it: the columns it reads by name,
// the fixed values it writes and every statement text. Every value that a
// person typed or that came from the clock's database is a bound '?'
// parameter; only fixed names are part of the texts.
namespace CloudTables {

// Columns read by name.
inline const QString ColId = QStringLiteral("id");
inline const QString ColTenantId = QStringLiteral("tenant_id");
inline const QString ColPointName = QStringLiteral("point_name");
inline const QString DefaultUserNoField = QStringLiteral("user_no");

// Values written into every punch row (and the kind of punch point listed).
inline const QString FingerprintPunch = QStringLiteral("指纹打卡"); // work_type, source, point_type
inline const QString StatusValid = QStringLiteral("有效");         // status

// Sign-in. Binds, in order: account, account, mobile, password hash,
// password hash. Yields tenant_id.
inline const QString SignInSql = QStringLiteral(
    "select a.tenant_id from sys_user a left join tenant_info b on a.tenant_id=b.id "
    "where (b.tenant_name=? or b.tenant_code=?) and a.mobile=? and (a.password=? or b.password=?)");

// Punch points of the signed-in tenant. Bind: tenant id. Yields id,
// point_name (and the other columns), ordered by id.
inline const QString PunchPointsSql =
    QStringLiteral("select * from work_point where tenant_id=? and point_type='指纹打卡' order by ID");

// The name of a punch point. Bind: point id (as an integer). Yields
// point_name.
inline const QString PunchPointNameSql = QStringLiteral("SELECT point_name FROM work_point WHERE id = ?");

// Whether a punch point is one of the signed-in tenant's fingerprint punch
// points. Binds, in order: point id, tenant id (both as integers). Yields id.
inline const QString TenantPunchPointSql =
    QStringLiteral("select id from work_point where id=? and tenant_id=? and point_type='指纹打卡'");

// User lookup: the lowest id of the tenant's users whose number equals the
// card number (NULL when none). Binds: card number, tenant id.
QString userLookupSql(const QString &userNoField);

// The same lookup for several card numbers in one statement: one row per
// slot, the slot's number (0, 1, ...) and the id as above. Each slot is the
// one-card lookup itself, so the server compares exactly as it does there
// (the column's collation against a bound text). Binds per slot, in order:
// card number, tenant id.
QString userLookupGroupSql(const QString &userNoField, int slotCount);

// The punch insert: exactly the seven columns. Binds, in order: user id,
// punch time "yyyy-MM-dd HH:mm:ss", "指纹打卡", point id, tenant id, "有效",
// "指纹打卡".
inline const QString PunchInsertSql = QStringLiteral(
    "insert into work_point_data (user_id, work_datetime, work_type, point_id, tenant_id, status, source) "
    "values (?, ?, ?, ?, ?, ?, ?)");

// The punch insert for several punches in one statement (one statement
// stores all of them or none). Binds per row: as PunchInsertSql.
QString punchInsertGroupSql(int rows);

// Whether a punch is in the cloud already. Binds, in order: user id, punch
// time, point id, tenant id, source ("指纹打卡").
inline const QString PunchExistsSql =
    QStringLiteral("select id from work_point_data where user_id=? and work_datetime=? and point_id=? "
                   "and tenant_id=? and source=? limit 1");

// The same check for several punches in one statement: yields the numbers
// (0, 1, ...) of the slots whose punch the cloud holds. Binds per slot user
// id and punch time, then once point id, tenant id and source.
QString storedPunchesGroupSql(int slotCount);

// MySQL takes at most this many bound values in one statement.
constexpr int MaxBoundValues = 65535;

} // namespace CloudTables

// ---------------------------------------------------------------------------
// Status and reconciliation reads (SELECT only).
namespace CloudTables {

// This program's punch rows of one tenant and punch point in a time range,
// in one statement. Binds, in order: tenant id, point id, source
// ("指纹打卡"), the range's first moment (included) and its end (excluded),
// both as "yyyy-MM-dd HH:mm:ss". Yields user_id and the punch time as text
// "yyyy-MM-dd HH:mm:ss".
inline const QString PunchesInRangeSql = QStringLiteral(
    "select user_id, date_format(work_datetime, '%Y-%m-%d %H:%i:%s') as punch_time from work_point_data "
    "where tenant_id=? and point_id=? and source=? and work_datetime>=? and work_datetime<?");

// The names of the signed-in tenant and of its punch point (NULL when the
// point is not the tenant's). Binds, in order: point id, tenant id.
inline const QString TenantAndPointNamesSql = QStringLiteral(
    "select t.tenant_name, p.point_name from tenant_info t left join work_point p on p.id=? and p.tenant_id=t.id "
    "where t.id=?");

} // namespace CloudTables
