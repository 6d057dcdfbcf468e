#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace {

// The folder for the lock: the user's runtime folder, else the temp folder.
QString lockFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        dir = QDir::tempPath();
    return dir;
}

// One lock per installation folder: the name comes from the folder's
// absolute, cleaned path so that "C:/App" and "C:/App/" share a lock.
QString lockName(const QString &programDir)
{
    QString key = QDir::cleanPath(QFileInfo(programDir).absoluteFilePath());
#ifdef Q_OS_WIN
    key = key.toLower();
#endif
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("quarvel-") + QString::fromLatin1(digest.left(16)) + QStringLiteral(".lock");
}

} // namespace

SingleInstanceLock::SingleInstanceLock(const QString &programDir)
    : m_path(QDir(lockFolder()).filePath(lockName(programDir)))
{
    m_lock = std::make_unique<QLockFile>(m_path);
    // Held for the life of the process: never stale by age, only when the
    // process that wrote it is gone.
    m_lock->setStaleLockTime(0);
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (m_lock && m_lock->isLocked())
        m_lock->unlock();
}

bool SingleInstanceLock::tryLock(int waitMs)
{
    if (m_lock->isLocked())
        return true;
    return m_lock->tryLock(waitMs < 0 ? 0 : waitMs);
}

QString SingleInstanceLock::lockFilePath() const
{
    return m_path;
}
