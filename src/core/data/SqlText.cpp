/*
 * Joins a QSqlError's driver text, database text and native code into one message, and checks that
 * a table or column name is plain ASCII letters, digits and '_' before it is pasted into a
 * statement.
 */
#include "core/data/SqlText.h"

#include <QSqlError>

namespace SqlText {

QString describeError(const QSqlError &error)
{
    QString text = error.databaseText().trimmed();
    const QString driverText = error.driverText().trimmed();
    // The driver text is added only when the database text lacks it, so "Unable to open" and "file
    // missing" give "Unable to open: file missing".
    if (!driverText.isEmpty() && !text.contains(driverText))
        text = text.isEmpty() ? driverText : driverText + QStringLiteral(": ") + text;
    if (text.isEmpty())
        text = QStringLiteral("unknown error");
    const QString code = error.nativeErrorCode();
    if (!code.isEmpty() && !text.contains(code))
        text += QStringLiteral(" (%1)").arg(code);
    return text;
}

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

} // namespace SqlText
