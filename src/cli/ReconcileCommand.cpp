/*
 * Runs the reconcile command. It reads the --from and --to dates, lets Reconcile check the range,
 * and prints a tab-separated table with one line per day. A summary follows, then one line for
 * each missing punch. With resendMissing set, it asks Reconcile to turn those punches back to
 * pending. The one StatusContext built from the TDM serves both the check and the resend. Bad
 * dates and any QuarvelError end in NotStarted.
 */
#include "cli/ReconcileCommand.h"

#include "cli/Console.h"
#include "core/data/UDM.h"
#include "core/import/Reconcile.h"
#include "core/messages/UMsgConst.h"
#include "core/settings/Errors.h"

#include <QDate>

namespace {

// An empty name is printed as the NotKnown text, so the name field of a missing-punch line is
// never blank.
QString shown(const QString &text)
{
    return text.isEmpty() ? UMsgConst::NotKnown : text;
}

} // namespace

ReconcileCommand::ReconcileCommand(const CommandOptions &options, TDM &dm)
    : m_options(options)
    , m_dm(dm)
{
}

int ReconcileCommand::run()
{
    // Empty or malformed text gives an invalid QDate here; checkRange alone decides whether such a
    // range is refused.
    const QDate from = QDate::fromString(m_options.from, Qt::ISODate);
    const QDate to = QDate::fromString(m_options.to, Qt::ISODate);
    const QString refused = Reconcile::checkRange(from, to);
    if (!refused.isEmpty()) {
        Console::complain(refused);
        return NotStarted;
    }

    const StatusContext context = StatusContext::of(m_dm);
    Reconcile::Report report;
    try {
        report = Reconcile::check(context, from, to);
    } catch (const QuarvelError &error) {
        Console::complain(UMsgConst::ReconcileFailed.arg(error.message()));
        return NotStarted;
    }

    QTextStream &out = Console::out();
    const QStringList header{UMsgConst::ColumnDate,     UMsgConst::ColumnFresh,   UMsgConst::ColumnPending,
                             UMsgConst::ColumnUploaded, UMsgConst::ColumnOtherFlag, UMsgConst::ColumnInCloud,
                             UMsgConst::ColumnCloudOnly, UMsgConst::ColumnMissing, UMsgConst::ColumnNoUser};
    // The header names must stay in the same order as the nine fields written for each day below.
    out << header.join(QLatin1Char('\t')) << '\n';
    for (const Reconcile::Day &day : std::as_const(report.days)) {
        out << day.date.toString(Qt::ISODate) << '\t' << day.fresh << '\t' << day.pending << '\t' << day.uploaded
            << '\t' << day.otherFlag << '\t' << day.inCloud << '\t' << day.cloudOnly << '\t' << day.missing << '\t'
            << day.noUser << '\n';
    }
    // The first arg fills the two lowest placeholders with the dates; each later arg fills the
    // next one: punches, cloud rows, then the missing count.
    out << UMsgConst::ReconcileSummary.arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate))
               .arg(report.clockPunches)
               .arg(report.cloudRows)
               .arg(report.missing.size())
        << '\n';
    for (const ClockPunch &punch : std::as_const(report.missing)) {
        out << UMsgConst::ColumnMissing << ": " << UMsgConst::ColumnRowId << ':' << punch.idText << ' '
            << UMsgConst::ColumnCardNo << ':' << punch.cardNo << ' ' << UMsgConst::ColumnName << ':'
            << shown(punch.name) << ' ' << UMsgConst::ColumnPunchTime << ':' << punch.whenText << '\n';
    }
    if (!report.noUser.isEmpty())
        out << UMsgConst::ReconcileNoUser.arg(report.noUser.size()) << '\n';
    // Flushed before any resend, so the report is already out even if the resend fails.
    out.flush();

    if (report.missing.isEmpty())
        return NothingMissing;
    // Without --resend-missing, nothing is changed and the exit code tells the caller punches are
    // missing.
    if (!m_options.resendMissing)
        return SomeMissing;
    try {
        const int changed = Reconcile::resend(context, report.missing);
        out << UMsgConst::ReconcileResent.arg(changed) << '\n';
        out.flush();
    } catch (const QuarvelError &error) {
        Console::complain(UMsgConst::ReconcileResendFailed.arg(error.message()));
        // A failed resend ends in NotStarted even though the report was already printed.
        return NotStarted;
    }
    // Returned after any resend that did not throw, whatever count it reports as changed.
    return NothingMissing;
}
