#include "core/data/CloudTables.h"

#include "core/data/SqlText.h"

// A column name is pasted into the statement, so only a plain identifier is
// taken; anything else falls back to the usual column.
namespace CloudTables {

QString userLookupSql(const QString &userNoField)
{
    const QString column = SqlText::isPlainIdentifier(userNoField) ? userNoField : DefaultUserNoField;
    return QStringLiteral("select min(id) from sys_user where %1=? and tenant_id=?").arg(column);
}

namespace {

// slotCount copies of slot joined by "union all", each with its number in
// place of %1.
QString unionOfSlots(const QString &slot, int slotCount)
{
    QString sql;
    sql.reserve(slotCount * (slot.size() + 16));
    for (int i = 0; i < slotCount; ++i) {
        if (i > 0)
            sql += QStringLiteral(" union all ");
        sql += slot.arg(i);
    }
    return sql;
}

} // namespace

QString userLookupGroupSql(const QString &userNoField, int slotCount)
{
    const QString column = SqlText::isPlainIdentifier(userNoField) ? userNoField : DefaultUserNoField;
    const QString slot = QStringLiteral("select %1, (select min(id) from sys_user where ") + column
                         + QStringLiteral("=? and tenant_id=?)");
    return unionOfSlots(slot, slotCount);
}

QString punchInsertGroupSql(int rows)
{
    QString sql = QStringLiteral("insert into work_point_data (user_id, work_datetime, work_type, point_id, "
                                 "tenant_id, status, source) values ");
    sql.reserve(sql.size() + rows * 24);
    for (int i = 0; i < rows; ++i) {
        if (i > 0)
            sql += QLatin1Char(',');
        sql += QStringLiteral("(?,?,?,?,?,?,?)");
    }
    return sql;
}

QString storedPunchesGroupSql(int slotCount)
{
    // The slots form a derived table joined to the punches once: far
    // cheaper for the server than a subquery of its own per slot.
    return QStringLiteral("select distinct s.pos from work_point_data w join (")
           + unionOfSlots(QStringLiteral("select %1 pos, ? uid, ? t"), slotCount)
           + QStringLiteral(") s on w.user_id=s.uid and w.work_datetime=s.t "
                            "where w.point_id=? and w.tenant_id=? and w.source=?");
}

} // namespace CloudTables
