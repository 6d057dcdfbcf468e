#pragma once

#include <QMap>
#include <QString>

// Builds ODBC connection texts from a template of the service settings.
// The placeholders {FILE}, {PASSWORD}, {USER}, {DATABASE} and {SERVER} are
// replaced by their values quoted as ODBC requires: a value holding ';', '{',
// '}', '=', blanks or other specials is wrapped in braces with every '}'
// doubled, so no value can end its own key or add a key of its own.
namespace ConnectionText {

QString quoteValue(const QString &value);

// values: placeholder name without braces (e.g. "FILE") -> raw value.
QString fromTemplate(const QString &templ, const QMap<QString, QString> &values);

} // namespace ConnectionText
