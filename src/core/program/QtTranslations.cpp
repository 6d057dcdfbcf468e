/*
 * Tries the folder beside the program, then Qt's translations folder, and installs the first
 * qtbase_zh_CN that loads. The loaded file's path is kept in a function-local static so that
 * installedQtTranslationFile can report it.
 */
#include "core/program/QtTranslations.h"

#include "core/settings/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

QString &foundFile()
{
    static QString file;
    return file;
}

} // namespace

bool installQtTranslations()
{
    const QString name = QStringLiteral("qtbase_zh_CN");
    const QStringList folders = {
        QDir(AppPaths::programDir()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    for (const QString &folder : folders) {
        // Owned by the application: it must outlive every window.
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(name, folder)) {
            QCoreApplication::installTranslator(translator);
            foundFile() = translator->filePath();
            return true;
        }
        delete translator;
    }
    // Cleared so that a later call that finds nothing reports empty, even after an earlier
    // success.
    foundFile().clear();
    return false;
}

QString installedQtTranslationFile()
{
    return foundFile();
}
