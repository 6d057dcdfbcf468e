/*
 * Compares the clock's punches of a date range with the cloud's fingerprint punches of the tenant
 * and point, per day and in total, and resends chosen punches. check validates the range, reads
 * the clock through readClockPunches, counts cloud rows by user id and time text, then classifies
 * each clock punch and splits the cloud keys into matched and cloud-only rows. resend passes the
 * punches' row ids to the kind's resend statement in one all-or-nothing run.
 */
#include "core/import/Reconcile.h"

#include "core/data/ClockReads.h"
#include "core/data/CloudDb.h"
#include "core/data/CloudTables.h"
#include "core/data/SourceDb.h"
#include "core/messages/UMsgConst.h"
#include "core/settings/Errors.h"

#include <QHash>
#include <QSet>

namespace {

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A clock punch matches a cloud row only when the cloud's punch_time text has the same yyyy-MM-dd
// HH:mm:ss form as the clock's whenText.
QString key(int userId, const QString &whenText)
{
    return QString::number(userId) + QLatin1Char('|') + whenText;
}

} // namespace

namespace Reconcile {

QString checkRange(const QDate &from, const QDate &to)
{
    if (!from.isValid() || !to.isValid())
        return UMsgConst::ReconcileBadDate;
    if (from > to)
        return UMsgConst::ReconcileFromAfterTo;
    // The count is inclusive: from equal to to is one day, so a range of exactly MaxDays days
    // passes.
    if (from.daysTo(to) + 1 > MaxDays)
        return UMsgConst::ReconcileRangeTooLong.arg(MaxDays);
    return QString();
}

Report check(const StatusContext &context, const QDate &from, const QDate &to)
{
    const QString refused = checkRange(from, to);
    if (!refused.isEmpty())
        throw QuarvelError(refused);

    Report report;
    report.from = from;
    report.to = to;
    const QList<ClockPunch> punches = readClockPunches(context, from, to);
    report.clockPunches = int(punches.size());

    // The cloud rows of the range: punch -> number of rows.
    QHash<QString, int> cloud;
    QHash<QString, QDate> cloudDay;
    {
        CloudQuery rows(*context.cloud);
        rows.setSql(CloudTables::PunchesInRangeSql);
        rows.addBindValue(context.tenantId);
        rows.addBindValue(context.pointId);
        rows.addBindValue(CloudTables::FingerprintPunch);
        rows.addBindValue(QDateTime(from, QTime(0, 0)).toString(TimeFormat));
        // The upper bound is the midnight after to, matching the half-open range readClockPunches
        // keeps.
        rows.addBindValue(QDateTime(to.addDays(1), QTime(0, 0)).toString(TimeFormat));
        rows.open();
        for (; !rows.eof(); rows.next()) {
            const QString when = rows.fieldAsText(QStringLiteral("punch_time"));
            const QString k = key(rows.fieldAsInt(QStringLiteral("user_id")), when);
            // A key can occur several times in the cloud; each row is counted, so inCloud and
            // cloudOnly report rows, not distinct punches.
            ++cloud[k];
            cloudDay.insert(k, QDateTime::fromString(when, TimeFormat).date());
            ++report.cloudRows;
        }
    }

    QHash<QDate, int> dayIndex;
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        dayIndex.insert(d, int(report.days.size()));
        Day day;
        day.date = d;
        report.days.append(day);
    }

    QSet<QString> matched;
    for (const ClockPunch &punch : punches) {
        // readClockPunches keeps only punches inside [from, to], so every punch date has an entry
        // in dayIndex.
        Day &day = report.days[dayIndex.value(punch.when.date())];
        if (punch.flag == QLatin1String("0"))
            ++day.fresh;
        else if (punch.flag == QLatin1String("1"))
            ++day.pending;
        else if (punch.flag == QLatin1String("2"))
            ++day.uploaded;
        else
            ++day.otherFlag;
        if (punch.userId < 1) {
            // Only uploaded punches without a user are reported, since only those claim to be in
            // the cloud; fresh and pending ones wait for import.
            if (punch.flag == QLatin1String("2")) {
                ++day.noUser;
                report.noUser.append(punch);
            }
            continue;
        }
        const QString k = key(punch.userId, punch.whenText);
        if (cloud.contains(k)) {
            matched.insert(k);
        } else if (punch.flag == QLatin1String("2")) {
            ++day.missing;
            report.missing.append(punch);
        }
    }
    // All rows of a key go to inCloud when any clock punch matched it, otherwise all go to
    // cloudOnly.
    for (auto it = cloud.constBegin(); it != cloud.constEnd(); ++it) {
        Day &day = report.days[dayIndex.value(cloudDay.value(it.key()))];
        if (matched.contains(it.key()))
            day.inCloud += it.value();
        else
            day.cloudOnly += it.value();
    }
    return report;
}

int resend(const StatusContext &context, const QList<ClockPunch> &punches)
{
    if (punches.isEmpty())
        return 0;
    QVariantList ids;
    ids.reserve(punches.size());
    for (const ClockPunch &punch : punches)
        ids.append(punch.id);
    SourceRowStatement update(*context.source);
    update.setSql(ClockReads::forDeviceType(context.deviceType).resendSql);
    return update.runAllOrNothing(ids);
}

} // namespace Reconcile
