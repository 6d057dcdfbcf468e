/*
 * Prints the run history and, when asked, judges whether it is stale. A --dir is checked and set
 * as the program folder before RunHistory is read. The success and upload lines appear only when a
 * last run exists. With a positive --max-age, the exit code becomes Stale when staleLine reports
 * something.
 */
#include "cli/StatusCommand.h"

#include "cli/Console.h"
#include "core/import/RunRecord.h"
#include "core/import/StatusText.h"
#include "core/messages/UMsgConst.h"
#include "core/settings/AppPaths.h"

#include <QDir>
#include <QFileInfo>

StatusCommand::StatusCommand(const CommandOptions &options)
    : m_options(options)
{
}

int StatusCommand::run()
{
    if (!m_options.dir.isEmpty()) {
        if (!QFileInfo(m_options.dir).isDir()) {
            Console::complain(QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(m_options.dir)));
            return NotStarted;
        }
        // Set before any RunHistory call below, so the status and the printed path refer to the
        // given folder.
        AppPaths::setProgramDir(m_options.dir);
    }
    const RunHistory::Status status = RunHistory::status();
    QTextStream &out = Console::out();
    out << StatusText::lastRunLine(status) << '\n';
    if (status.last) {
        out << StatusText::lastSuccessLine(status) << '\n';
        out << StatusText::lastUploadLine(status) << '\n';
    }
    out << QDir::toNativeSeparators(RunHistory::filePath()) << '\n';

    int code = Fine;
    // A bound of zero or below skips the age check, so the exit code stays Fine.
    if (m_options.maxAgeHours > 0) {
        const QString stale = StatusText::staleLine(status, m_options.maxAgeHours, QDateTime::currentDateTime());
        // An empty stale line means a successful run within the bound.
        if (stale.isEmpty()) {
            out << UMsgConst::RunStaleOk.arg(StatusText::hoursText(m_options.maxAgeHours)) << '\n';
        } else {
            out << stale << '\n';
            code = Stale;
        }
    }
    out.flush();
    return code;
}
