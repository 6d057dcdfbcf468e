#pragma once

#include "core/import/ClockStatus.h"

#include <QDate>
#include <QList>

// Compares the clock's punches of a date range with the cloud rows of the
// tenant's punch point for the same people and times, and finds the punches
// that the clock marks uploaded but the cloud does not hold. Costs one read
// of the clock, one lookup statement per group of card numbers and one
// statement for the cloud rows of the whole range; the comparison is done in
// memory.
namespace Reconcile {

// The longest range one check takes, in days.
constexpr int MaxDays = 366;

struct Day
{
    QDate date;
    int fresh = 0;     // clock, SCBJ '0'
    int pending = 0;   // clock, SCBJ '1'
    int uploaded = 0;  // clock, SCBJ '2'
    int otherFlag = 0; // clock, any other flag (not prepared, NULL)
    int inCloud = 0;   // cloud rows that match a punch of the clock on this day
    int cloudOnly = 0; // cloud rows of the point on this day that match none
    int missing = 0;   // clock '2' without a cloud row
    int noUser = 0;    // clock '2' whose card number has no cloud user now
};

struct Report
{
    QDate from;
    QDate to;
    QList<Day> days;             // every day of the range, in order
    QList<ClockPunch> missing;   // marked uploaded, not in the cloud; in time order
    QList<ClockPunch> noUser;    // marked uploaded, no cloud user of the tenant now
    int clockPunches = 0;
    int cloudRows = 0;
};

// An empty text when the range can be checked, else why not (Chinese).
QString checkRange(const QDate &from, const QDate &to);

// Raises QuarvelError (also for a range that checkRange refuses).
Report check(const StatusContext &context, const QDate &from, const QDate &to);

// Turns exactly the given punches back from uploaded to pending, in one
// clock transaction, so that the next import (with its duplicate check)
// uploads them. A row whose flag is no longer '2' is left alone. Returns the
// number of rows changed. Raises QuarvelError; on error nothing is changed
// where the clock has transactions.
int resend(const StatusContext &context, const QList<ClockPunch> &punches);

} // namespace Reconcile
