#include "core/program/SingleInstance.h"

#include "core/messages/UMsgConst.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace {

// The lock lies in the program folder itself: every process that works on
// that folder (the windows, the headless command from any scheduler or user)
// finds the same file.
QString lockPath(const QString &programDir, SingleInstanceLock::Kind kind)
{
    const QString dir = QDir::cleanPath(QFileInfo(programDir).absoluteFilePath());
    return QDir(dir).filePath(kind == SingleInstanceLock::Kind::Windows ? QStringLiteral("quarvel.lock")
                                                                        : QStringLiteral("import.lock"));
}

// The system's reason for a lock file that cannot be made: tried once more
// by hand, since QLockFile keeps only its own error kind.
QString systemReason(const QString &path)
{
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.exists())
        return UMsgConst::LockFolderMissing;
    if (!folder.isDir())
        return UMsgConst::LockNotAFolder;
    QFile probe(path + QStringLiteral(".probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        return QString();
    }
    return probe.errorString();
}

} // namespace

SingleInstanceLock::SingleInstanceLock(const QString &programDir, Kind kind)
    : m_path(lockPath(programDir, kind))
{
    m_lock = std::make_unique<QLockFile>(m_path);
    // Held for the life of the process or of a run: never stale by age, only
    // when the process that wrote it is gone.
    m_lock->setStaleLockTime(0);
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (m_lock && m_lock->isLocked())
        m_lock->unlock();
}

bool SingleInstanceLock::tryLock(int waitMs)
{
    if (m_lock->isLocked()) {
        m_status = Status::Locked;
        return true;
    }
    m_failure.clear();
    if (m_lock->tryLock(waitMs < 0 ? 0 : waitMs)) {
        m_status = Status::Locked;
        return true;
    }
    if (m_lock->error() == QLockFile::LockFailedError) {
        m_status = Status::HeldByOther;
        return false;
    }
    m_status = Status::Failed;
    QString reason = systemReason(m_path);
    if (reason.isEmpty())
        reason = m_lock->error() == QLockFile::PermissionError ? UMsgConst::LockNoWriteRight
                                                               : UMsgConst::LockUnknownError;
    m_failure = UMsgConst::LockFailed.arg(QDir::toNativeSeparators(QFileInfo(m_path).absolutePath()), reason);
    return false;
}

SingleInstanceLock::Status SingleInstanceLock::status() const
{
    return m_status;
}

QString SingleInstanceLock::lockFilePath() const
{
    return m_path;
}

QString SingleInstanceLock::failureText() const
{
    return m_failure;
}
