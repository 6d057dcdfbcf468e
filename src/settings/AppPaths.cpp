/*
 * Resolves the program folder and the files kept in it. An override set through setProgramDir
 * wins; otherwise the executable's folder is used once a QCoreApplication exists, and the current
 * directory before that.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>

namespace {
QString &overrideDir()
{
    static QString dir;
    return dir;
}
} // namespace

namespace AppPaths {

QString programDir()
{
    if (!overrideDir().isEmpty())
        return overrideDir();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void setProgramDir(const QString &dir)
{
    // The override is stored as an absolute path, so a relative --dir keeps naming the same folder
    // even if the working directory changes later.
    overrideDir() = dir.isEmpty() ? QString() : QDir(dir).absolutePath();
}

QString paramsFile()
{
    return QDir(programDir()).filePath(QStringLiteral("Params.ini"));
}

QString serviceSettingsFile()
{
    return QDir(programDir()).filePath(QStringLiteral("Quarvel.conf"));
}

QString logDir()
{
    return QDir(programDir()).filePath(QStringLiteral("log"));
}

} // namespace AppPaths
