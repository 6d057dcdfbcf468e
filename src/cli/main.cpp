// quarvel-import: the headless import command (see --help).

#include "cli/CommandOptions.h"
#include "cli/Console.h"
#include "cli/HeadlessImport.h"
#include "core/program/QtTranslations.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quarvel-import"));
    // Qt's own texts (database driver messages among them) in Chinese.
    installQtTranslations();

    QStringList arguments = QCoreApplication::arguments();
    // Drops the program path, so parse sees only the options.
    arguments.removeFirst();
    const CommandOptions options = CommandOptions::parse(arguments);
    if (options.help) {
        Console::out() << CommandOptions::helpText();
        Console::out().flush();
        // --help is answered before the parse error is looked at, so help wins even alongside a
        // bad option.
        return HeadlessImport::AllUploaded;
    }
    if (!options.error.isEmpty()) {
        Console::complain(options.error + QStringLiteral(" (see --help)"));
        // Nothing runs and no sign-in happens after a parse error.
        return HeadlessImport::NotStarted;
    }

    HeadlessImport command(options);
    return command.run();
}
