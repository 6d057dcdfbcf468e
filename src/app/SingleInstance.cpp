#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

namespace {

// The lock lies in the program folder itself: every process that works on
// that folder (the windows, the headless command from any scheduler or user)
// finds the same file. The folder has to be writable anyway, since
// Params.ini and the log live there. Only when it is not, the temp folder
// serves, keyed by the folder's path.
QString lockPath(const QString &programDir, SingleInstanceLock::Kind kind)
{
    const QString name = kind == SingleInstanceLock::Kind::Windows ? QStringLiteral("quarvel")
                                                                   : QStringLiteral("import");
    const QString dir = QDir::cleanPath(QFileInfo(programDir).absoluteFilePath());
    const QFileInfo info(dir);
    if (info.isDir() && info.isWritable())
        return QDir(dir).filePath(name + QStringLiteral(".lock"));
    QString key = dir;
#ifdef Q_OS_WIN
    key = key.toLower();
#endif
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(QDir::tempPath()).filePath(QStringLiteral("quarvel-") + QString::fromLatin1(digest.left(16))
                                           + QLatin1Char('-') + name + QStringLiteral(".lock"));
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
    if (m_lock->isLocked())
        return true;
    return m_lock->tryLock(waitMs < 0 ? 0 : waitMs);
}

QString SingleInstanceLock::lockFilePath() const
{
    return m_path;
}
