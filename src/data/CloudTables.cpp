#include "CloudTables.h"

namespace {

// A column name is pasted into the statement, so only a plain identifier is
// taken; anything else falls back to the usual column.
bool isPlainIdentifier(const QString &name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

namespace CloudTables {

QString userLookupSql(const QString &userNoField)
{
    const QString column = isPlainIdentifier(userNoField) ? userNoField : DefaultUserNoField;
    return QStringLiteral("select id from sys_user where %1=? and tenant_id=?").arg(column);
}

} // namespace CloudTables
