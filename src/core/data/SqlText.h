#pragma once

#include <QString>

class QSqlError;

// Small text helpers shared by the database code.
namespace SqlText {

// The driver's and the database's text of an error, with its native code.
QString describeError(const QSqlError &error);

// Table and column names are pasted into statements: only plain names
// (ASCII letters, digits and '_', at most 64 characters) are taken.
bool isPlainIdentifier(const QString &name);

} // namespace SqlText
