#pragma once

#include "core/data/DeviceProfiles.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class CloudConnection;
class SourceConnection;
class TDM;

// What the status views and the reconciliation work on: both connections,
// the clock's kind and punch columns, the signed-in tenant and its punch point.
struct StatusContext
{
    SourceConnection *source = nullptr;
    CloudConnection *cloud = nullptr;
    QString deviceType;
    DeviceProfiles::FieldMapValues columns;
    QString userNoField;
    QString pointId;
    QString tenantId;

    // The data module's connections and its values at this moment.
    static StatusContext of(TDM &dm);
};

// A card number that no cloud user of the tenant has, as the clock knows it.
struct UnknownCard
{
    QString cardNo;
    QString name; // from the clock's person table; empty when unknown
    int punches = 0;
    QDateTime first;
    QDateTime last;
};

// What waits for the next import: the new and the pending punches and the
// card numbers among them that no cloud user of the tenant has. Reads only.
struct WaitingPunches
{
    int fresh = 0;   // SCBJ '0'
    int pending = 0; // SCBJ '1'
    QList<UnknownCard> unknown; // ordered by card number
    int unknownPunches() const;

    // One read of the clock, one lookup statement per group of card numbers.
    // Raises QuarvelError.
    static WaitingPunches read(const StatusContext &context);
};

// The names the windows show for the tenant and its punch point; each empty
// when the cloud has none. One statement. Raises QuarvelError.
struct CloudNames
{
    QString tenant;
    QString point;
    static CloudNames read(const StatusContext &context);
};

// One punch row of the clock, with the person and the cloud user it belongs to.
struct ClockPunch
{
    QVariant id;    // the row id as read, for statements
    QString idText; // the row id as lines show it
    QString cardNo;
    QString name;
    QString flag; // SCBJ as read: "0", "1", "2", or anything else
    QDateTime when;
    QString whenText; // "yyyy-MM-dd HH:mm:ss"
    int userId = 0;   // 0: no cloud user of the tenant has the card number
};

// Reads the clock's punch rows of a time range through the kind's statement,
// keeping only the columns it needs; punches outside [from, to] by their
// parsed time are dropped. Raises QuarvelError.
QList<ClockPunch> readClockPunches(const StatusContext &context, const QDate &from, const QDate &to);
