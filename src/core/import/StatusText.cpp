/*
 * Turns the Status of the record of runs into the clerk's lines, one per question: the newest run,
 * the newest success, the newest upload of new punches and the stale warning. Each line takes a
 * fixed UMsgConst text when its value is absent, and shows times in local time.
 */
#include "core/import/StatusText.h"

#include "core/messages/UMsgConst.h"

namespace StatusText {

QString timeText(const QDateTime &when)
{
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString viaText(const QString &via)
{
    if (via == QLatin1String("window"))
        return UMsgConst::RunViaWindow;
    if (via == QLatin1String("auto"))
        return UMsgConst::RunViaAuto;
    if (via == QLatin1String("command"))
        return UMsgConst::RunViaCommand;
    // An unknown via value is shown as it is.
    return via;
}

QString outcomeText(RunRecord::Outcome outcome)
{
    switch (outcome) {
    case RunRecord::Outcome::Complete:
        return UMsgConst::RunComplete;
    case RunRecord::Outcome::Partial:
        return UMsgConst::RunPartial;
    case RunRecord::Outcome::Stopped:
        return UMsgConst::RunStopped;
    case RunRecord::Outcome::Failed:
        break;
    }
    return UMsgConst::RunFailed;
}

QString lastRunLine(const RunHistory::Status &status)
{
    if (!status.last)
        return UMsgConst::RunNone;
    const RunRecord &r = *status.last;
    // The first arg call fills %1 to %3 together. Each following integer arg then fills the lowest
    // placeholder left: %4, %5 and %6 in turn.
    QString line = UMsgConst::RunLast.arg(timeText(r.end), viaText(r.via), outcomeText(r.outcome))
                       .arg(r.uploaded)
                       .arg(r.notFound)
                       .arg(r.failed);
    if (!r.error.isEmpty())
        line += UMsgConst::RunLastError.arg(r.error);
    return line;
}

QString lastSuccessLine(const RunHistory::Status &status)
{
    if (!status.lastSuccess)
        return UMsgConst::RunNeverSucceeded;
    return UMsgConst::RunLastSuccess.arg(timeText(status.lastSuccess->end));
}

QString lastUploadLine(const RunHistory::Status &status)
{
    if (!status.lastUpload)
        return UMsgConst::RunNoUpload;
    return UMsgConst::RunLastUpload.arg(timeText(*status.lastUpload));
}

QString staleLine(const RunHistory::Status &status, double maxHours, const QDateTime &now)
{
    // Written as !(maxHours > 0) so that negative values and NaN also turn the warning off.
    if (!(maxHours > 0) || !RunHistory::isStale(status, maxHours, now))
        return QString();
    return UMsgConst::RunStale.arg(hoursText(maxHours));
}

QString hoursText(double hours)
{
    return QString::number(hours, 'g', 6);
}

} // namespace StatusText
