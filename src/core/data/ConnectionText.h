#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// Builds ODBC connection texts from a template of the service settings.
// The placeholders {FILE}, {PASSWORD}, {USER}, {DATABASE} and {SERVER} are
// replaced by their values quoted as ODBC requires: a value holding ';', '{',
// '}', '=', blanks or other specials is wrapped in braces with every '}'
// doubled, so no value can end its own key or add a key of its own.
namespace ConnectionText {

QString quoteValue(const QString &value);

// values: placeholder name without braces (e.g. "FILE") -> raw value.
QString fromTemplate(const QString &templ, const QMap<QString, QString> &values);

// Splits a connection text into its key=value pairs (braced values unquoted,
// "}}" read as "}"), in order.
QList<QPair<QString, QString>> parse(const QString &text);

// The non-empty values of the keys that hold a password (PWD, Password,
// "Jet OLEDB:Database Password", ...).
QStringList secretValues(const QString &text);

// A driver's message with the connection text and every password value of it
// (bare, braced or with its '}' doubled) replaced, so it can be shown or
// logged.
QString redact(const QString &message, const QString &connectionText);

} // namespace ConnectionText
