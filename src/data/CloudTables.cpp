#include "CloudTables.h"

#include "SqlText.h"

// A column name is pasted into the statement, so only a plain identifier is
// taken; anything else falls back to the usual column.
namespace CloudTables {

QString userLookupSql(const QString &userNoField)
{
    const QString column = SqlText::isPlainIdentifier(userNoField) ? userNoField : DefaultUserNoField;
    return QStringLiteral("select id from sys_user where %1=? and tenant_id=?").arg(column);
}

} // namespace CloudTables
