#pragma once

#include <QString>

// Qt's own texts (the buttons of message boxes, the open-file dialog, the
// standard context menus, driver messages) in Chinese: loads Qt's
// qtbase_zh_CN translation and installs it in the running application.
// Looks in a "translations" folder beside the program first (an installed
// Windows copy carries its own), then in Qt's translations folder. Returns
// false when neither holds the file; the program then goes on in English.
bool installQtTranslations();

// Where the translation was found last, for checks; empty when none.
QString installedQtTranslationFile();
