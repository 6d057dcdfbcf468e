#pragma once

#include <QString>
#include <QVariant>

// The punch time of a clock row, as the cloud stores it: "yyyy-MM-dd HH:mm:ss".
//
// A clock keeps its punches in its own local time. The value is taken as the
// clock's wall-clock reading, field by field, and never passes through a time
// zone: a punch in the hour that the PC's zone skips when daylight saving
// begins is uploaded as the clock shows it.
//
// Readable values are those the clock databases give:
//  - a date-time value (an Access Date/Time column; ODBC timestamps),
//    fractions of a second dropped;
//  - text "yyyy-MM-dd HH:mm:ss" (the Kemi statement's style 120), optionally
//    followed by '.' and one to nine digits of a second's fraction (style 121
//    and ODBC's timestamp text), with a real calendar date and a time of day.
// Anything else (a date alone, a number, other separators, an impossible
// date, a NULL) is unreadable.
namespace PunchTime {

// The normalised text, or an empty text when the value is unreadable.
QString normalise(const QVariant &value);

// The value as it came, for a log line: text as it stands, a date-time as its
// fields (without any zone conversion), "NULL" for a NULL.
QString rawText(const QVariant &value);

} // namespace PunchTime
