/*
 * Reads the clock's punch table for the status views and the reconciliation: how many rows wait
 * for import and which of their card numbers no cloud user of the tenant has, the tenant and point
 * names, and every punch of a date range with its cloud user id. Each clock reader first checks
 * the field map and takes the statements for the clock's kind from ClockReads. It then reads all
 * rows into memory inside an inner block, so the clock statement is destroyed before the cloud is
 * asked. Card numbers are resolved by borrowing ImportRun's grouped lookup through a sink that
 * shows nothing. A context copied by StatusContext::of holds raw connection pointers, so the data
 * module must outlive it.
 */
#include "core/import/ClockStatus.h"

#include "core/data/ClockReads.h"
#include "core/data/CloudDb.h"
#include "core/data/CloudTables.h"
#include "core/data/DeviceProfiles.h"
#include "core/data/SourceDb.h"
#include "core/data/SqlText.h"
#include "core/data/UDM.h"
#include "core/import/ImportRun.h"
#include "core/settings/Errors.h"

#include <QMap>
#include <QSet>

#include <algorithm>

namespace {

// Drops memo lines, progress and marking failures so a lookup run shows nothing; keepAlive and
// stopRequested keep their defaults.
class QuietSink final : public ImportSink
{
public:
    void memoLine(const QString &) override {}
    void setProgress(int, int) override {}
    void markingFailed(const QString &) override {}
};

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A column that the kind names but a clock may lack (the person's name):
// missing reads as empty.
QString optionalText(const SourceStatement &rows, const QString &name, bool *missing)
{
    // Once one read has failed, the flag stays set for the rest of the statement, so later rows
    // skip the column instead of raising and catching again.
    if (*missing)
        return QString();
    try {
        return rows.fieldAsText(name);
    } catch (const QuarvelError &) {
        *missing = true;
        return QString();
    }
}

// sourceSql stays empty because only RunImport reads it; LookupUserIds needs just the cloud
// connection, the tenant and the user number column.
QHash<QString, int> lookUp(const StatusContext &context, const QStringList &cards)
{
    ImportContext importContext;
    importContext.source = context.source;
    importContext.cloud = context.cloud;
    importContext.userNoField = context.userNoField;
    importContext.pointId = context.pointId;
    importContext.tenantId = context.tenantId;
    QuietSink sink;
    ImportRun lookups(importContext, sink);
    // The fresh run has no statements of its own, so LookupUserIds opens cloud statements, asks in
    // groups of DefaultGroupSize cards and releases them before returning; every card asked gets
    // an entry, 0 when no user has it.
    return lookups.LookupUserIds(cards);
}

// fieldId is checked here even though only readClockPunches reads it, so both readers refuse the
// same incomplete profiles before touching the clock.
void checkFieldMap(const DeviceProfiles::FieldMapValues &fields)
{
    if (fields.tableName.isEmpty() || fields.fieldId.isEmpty() || fields.fieldCardNo.isEmpty()
        || fields.fieldCardTime.isEmpty())
        throw QuarvelError(QStringLiteral("No clock profile: the field map names no punch table or columns"));
}

} // namespace

StatusContext StatusContext::of(TDM &dm)
{
    StatusContext context;
    context.source = &dm.conSrcDB;
    context.cloud = &dm.ZConDstDB;
    context.deviceType = dm.DeviceType;
    context.columns = dm.columns();
    context.userNoField = dm.UserNoField;
    context.pointId = dm.PointId;
    context.tenantId = dm.TenantId;
    return context;
}

int WaitingPunches::unknownPunches() const
{
    int n = 0;
    for (const UnknownCard &card : unknown)
        n += card.punches;
    return n;
}

WaitingPunches WaitingPunches::read(const StatusContext &context)
{
    const DeviceProfiles::FieldMapValues &fields = context.columns;
    checkFieldMap(fields);
    const ClockReads::Statements &reads = ClockReads::forDeviceType(context.deviceType);

    WaitingPunches result;
    QMap<QString, UnknownCard> byCard;
    {
        context.source->ensureOpen();
        SourceStatement rows(*context.source);
        rows.setSql(reads.waitingSql);
        rows.keepOnly({fields.fieldCardNo, fields.fieldCardTime, ClockReads::FlagField, reads.personNameField});
        rows.open();
        bool noName = false;
        for (; !rows.eof(); rows.next()) {
            // Only "0" counts as fresh; any other flag value the waiting statement returns counts
            // as pending.
            if (rows.fieldAsText(ClockReads::FlagField) == QLatin1String("0"))
                ++result.fresh;
            else
                ++result.pending;
            const QString card = rows.fieldAsText(fields.fieldCardNo);
            // Keying by card number in a QMap is what keeps the unknown list ordered by card
            // number; the first row of a card creates its entry with zero punches.
            UnknownCard &entry = byCard[card];
            entry.cardNo = card;
            // The name comes from the first row of the card that has a non-empty one.
            if (entry.name.isEmpty())
                entry.name = optionalText(rows, reads.personNameField, &noName);
            ++entry.punches;
            const QDateTime when = rows.fieldAsDateTime(fields.fieldCardTime);
            // A row with an unreadable time still counts toward punches but moves neither bound; a
            // card with no readable time keeps both bounds invalid.
            if (when.isValid()) {
                if (!entry.first.isValid() || when < entry.first)
                    entry.first = when;
                if (!entry.last.isValid() || when > entry.last)
                    entry.last = when;
            }
        }
    }
    if (byCard.isEmpty())
        return result;
    const QHash<QString, int> ids = lookUp(context, byCard.keys());
    for (const UnknownCard &card : std::as_const(byCard)) {
        // value() gives 0 for a card missing from the hash, so a missing card and any id below 1
        // are both listed as unknown.
        if (ids.value(card.cardNo) < 1)
            result.unknown.append(card);
    }
    return result;
}

CloudNames CloudNames::read(const StatusContext &context)
{
    CloudNames names;
    CloudQuery query(*context.cloud);
    query.setSql(CloudTables::TenantAndPointNamesSql);
    query.addBindValue(context.pointId);
    query.addBindValue(context.tenantId);
    query.open();
    if (!query.eof()) {
        names.tenant = query.fieldAsText(QStringLiteral("tenant_name"));
        names.point = query.fieldAsText(CloudTables::ColPointName);
    }
    return names;
}

QList<ClockPunch> readClockPunches(const StatusContext &context, const QDate &from, const QDate &to)
{
    const DeviceProfiles::FieldMapValues &fields = context.columns;
    checkFieldMap(fields);
    const ClockReads::Statements &reads = ClockReads::forDeviceType(context.deviceType);

    // For from equal to to, first is that day's midnight and end is the next midnight, so [first,
    // end) covers exactly one day.
    const QDateTime first(from, QTime(0, 0));
    const QDateTime end(to.addDays(1), QTime(0, 0));
    QList<ClockPunch> punches;
    {
        context.source->ensureOpen();
        SourceStatement rows(*context.source);
        rows.setSql(reads.rangeSql);
        // Both bounds are bound one second early, whatever the statement compares with them; the
        // loop filters again by the parsed time against [first, end).
        rows.addBindValue(first.addSecs(-1));
        rows.addBindValue(end.addSecs(-1));
        rows.keepOnly({fields.fieldId, fields.fieldCardNo, fields.fieldCardTime, ClockReads::FlagField,
                       reads.personNameField});
        rows.open();
        bool noName = false;
        for (; !rows.eof(); rows.next()) {
            ClockPunch punch;
            punch.when = rows.fieldAsDateTime(fields.fieldCardTime);
            if (!punch.when.isValid() || punch.when < first || punch.when >= end)
                continue;
            punch.whenText = punch.when.toString(TimeFormat);
            punch.id = rows.field(fields.fieldId);
            punch.idText = rows.fieldAsText(fields.fieldId);
            punch.cardNo = rows.fieldAsText(fields.fieldCardNo);
            punch.flag = rows.fieldAsText(ClockReads::FlagField);
            punch.name = optionalText(rows, reads.personNameField, &noName);
            punches.append(punch);
        }
    }
    // Each card number goes into the lookup once, in first-seen order.
    QStringList cards;
    QSet<QString> seen;
    for (const ClockPunch &punch : std::as_const(punches)) {
        if (!seen.contains(punch.cardNo)) {
            seen.insert(punch.cardNo);
            cards.append(punch.cardNo);
        }
    }
    if (!cards.isEmpty()) {
        const QHash<QString, int> ids = lookUp(context, cards);
        for (ClockPunch &punch : punches)
            punch.userId = std::max(0, ids.value(punch.cardNo));
    }
    return punches;
}
