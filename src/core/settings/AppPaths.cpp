#include "core/settings/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QUuid>
#include <QtGlobal>

namespace {

const QString ParamsName = QStringLiteral("Params.ini");
const QString ServiceName = QStringLiteral("Quarvel.conf");

struct State
{
    QMutex mutex;
    QString overrideDir;
    // The folder found for installDir(), remembered: finding it writes a file.
    QString resolvedFor;
    QString resolved;
};

State &state()
{
    static State s;
    return s;
}

// Makes the machine's data folder and gives it the shipped Params.ini once.
// Failures are left for the first writer (the lock, the log) to report.
void prepareDataDir(const QString &dataDir, const QString &install)
{
    QDir().mkpath(dataDir);
    const QString target = QDir(dataDir).filePath(ParamsName);
    const QString shipped = QDir(install).filePath(ParamsName);
    if (!QFileInfo::exists(target) && QFileInfo(shipped).isFile()) {
        if (QFile::copy(shipped, target)) {
            // A copy of a read-only file is read-only: the clerk saves to it.
            QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner | QFile::WriteUser);
        }
    }
}

} // namespace

namespace AppPaths {

QString installDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString machineDataDir()
{
    const QString configured = qEnvironmentVariable("QUARVEL_DATA_DIR");
    if (!configured.isEmpty())
        return QDir(configured).absolutePath();
#ifdef Q_OS_WIN
    QString base = qEnvironmentVariable("ProgramData");
    if (base.isEmpty())
        base = qEnvironmentVariable("ALLUSERSPROFILE");
    if (base.isEmpty())
        base = QStringLiteral("C:/ProgramData");
    return QDir(QDir::fromNativeSeparators(base)).filePath(QStringLiteral("Quarvel考勤"));
#else
    return QStringLiteral("/var/lib/quarvel");
#endif
}

bool isFolderWritable(const QString &dir)
{
    if (!QFileInfo(dir).isDir())
        return false;
    // QFileInfo::isWritable() reads permission bits only; on NTFS it knows
    // nothing of the access list that keeps a clerk out of Program Files.
    const QString probe = QDir(dir).filePath(QStringLiteral(".quarvel-write-")
                                             + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp"));
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.close();
    file.remove();
    return true;
}

QString programDir()
{
    State &s = state();
    QMutexLocker locker(&s.mutex);
    if (!s.overrideDir.isEmpty())
        return s.overrideDir;
    const QString install = installDir();
    if (s.resolvedFor != install) {
        if (isFolderWritable(install)) {
            s.resolved = install;
        } else {
            s.resolved = machineDataDir();
            prepareDataDir(s.resolved, install);
        }
        s.resolvedFor = install;
    }
    return s.resolved;
}

void setProgramDir(const QString &dir)
{
    State &s = state();
    QMutexLocker locker(&s.mutex);
    s.overrideDir = dir.isEmpty() ? QString() : QDir(dir).absolutePath();
    s.resolvedFor.clear();
    s.resolved.clear();
}

QString paramsFile()
{
    return QDir(programDir()).filePath(ParamsName);
}

QString serviceSettingsFile()
{
    const QString dir = programDir();
    const QString own = QDir(dir).filePath(ServiceName);
    bool overridden = false;
    {
        State &s = state();
        QMutexLocker locker(&s.mutex);
        overridden = !s.overrideDir.isEmpty();
    }
    if (overridden || QFileInfo::exists(own))
        return own;
    // Installed: the installation's settings stay beside the executable,
    // where only an administrator changes them.
    return QDir(installDir()).filePath(ServiceName);
}

QString logDir()
{
    return QDir(programDir()).filePath(QStringLiteral("log"));
}

} // namespace AppPaths
