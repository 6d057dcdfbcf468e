#include "core/settings/Log.h"

#include "core/settings/AppPaths.h"
#include "core/settings/CodePage.h"
#include "core/settings/Errors.h"
#include "core/settings/LineText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace {

std::function<QDateTime()> &logClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime now()
{
    if (logClock())
        return logClock()();
    return QDateTime::currentDateTime();
}

// Creates the log folder (one level; the program folder is expected to
// exist). Returns an empty text on success, else the reason it failed.
QString createFolder(const QString &dir)
{
#ifdef Q_OS_UNIX
    if (::mkdir(QFile::encodeName(dir).constData(), 0777) == 0)
        return QString();
    const int error = errno;
    if (error == EEXIST && QFileInfo(dir).isDir())
        return QString(); // made meanwhile
    if (error == EEXIST)
        return QStringLiteral("a file of that name is in the way");
    return qt_error_string(error);
#else
    if (QDir().mkdir(dir))
        return QString();
    const QString reason = qt_error_string(-1);
    if (QFileInfo(dir).isDir())
        return QString();
    if (QFileInfo::exists(dir))
        return QStringLiteral("a file of that name is in the way");
    return reason;
#endif
}

[[noreturn]] void failWrite(const QString &path, const QString &reason)
{
    throw LogWriteError(QStringLiteral("Cannot write log file %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

} // namespace

void setLogClock(std::function<QDateTime()> clock)
{
    logClock() = std::move(clock);
}

void WriteLog(const QString &text)
{
    WriteLogLines(QStringList{text});
}

void WriteLogLines(const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    // One reading of the clock names the file and stamps the lines, so a
    // line written at midnight lands in the file of the day its stamp shows.
    const QDateTime stamp = now();
    const QString dir = AppPaths::logDir();
    const QString path = QDir(dir).filePath(QStringLiteral("tallyo") + stamp.toString(QStringLiteral("yyyyMMdd"))
                                            + QStringLiteral(".log"));

    if (!QFileInfo(dir).isDir()) {
        const QString reason = createFolder(dir);
        if (!reason.isEmpty())
            throw LogWriteError(
                QStringLiteral("Cannot create log folder %1: %2").arg(QDir::toNativeSeparators(dir), reason));
    }

    // The lines go out in a single unbuffered write. A control character in
    // a text (a card number holding a line break, say) is written escaped,
    // so that no value can start a line of its own.
    const QByteArray prefix = CodePage::toGbk(stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) + '\t';
    QByteArray lines;
    for (const QString &text : texts) {
        lines += prefix;
        lines += CodePage::toGbk(printableForLine(text));
        lines += "\r\n";
    }

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        failWrite(path, file.errorString());
    if (file.write(lines) != lines.size()) {
        const QString reason = file.errorString();
        file.close();
        failWrite(path, reason);
    }
    file.close();
    if (file.error() != QFileDevice::NoError)
        failWrite(path, file.errorString());
}

bool WriteLogQuietly(const QString &text) noexcept
{
    try {
        WriteLog(text);
        return true;
    } catch (...) {
        return false;
    }
}
