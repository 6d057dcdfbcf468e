#pragma once

#include <QString>

// Reads of the clock's database beyond the import itself: what waits for the
// next import, the punches of a time range, and turning an uploaded punch
// back to pending. Per device kind, on the same tables, join and columns as
// the profile's statements (DeviceProfiles), so a column is found by the same
// name as the import finds it (the field map's names).
namespace ClockReads {

struct Statements
{
    // The person table's column with the person's name.
    QString personNameField;
    // The new ('0') and the pending ('1') punch rows with their person rows.
    QString waitingSql;
    // Every punch row whose time lies in a range, with its person row, in
    // time order. Binds, in order: the last second before the range and the
    // last second of the range, as date-times; the time is compared as
    // "after the first, up to and including the second". Whole seconds on
    // both sides keep the comparison right also where a driver turns the
    // bound values into text with a fractional part and the database compares
    // text (the SQLite stand-in).
    QString rangeSql;
    // Turns one uploaded row ('2') back to pending ('1'); a row with another
    // flag is left alone. Binds: the row id.
    QString resendSql;
};

const Statements &zk();
const Statements &kemi();
// As DeviceProfiles::forDeviceType chooses.
const Statements &forDeviceType(const QString &deviceType);

// Name of the sync flag column.
inline const QString FlagField = QStringLiteral("SCBJ");

} // namespace ClockReads
