// The windowed program: the clerk signs in, configures the time clock and
// imports its punches into the cloud.

#include "core/data/UDM.h"
#include "core/messages/MessageBoxes.h"
#include "core/program/QtTranslations.h"
#include "core/program/SingleInstance.h"
#include "core/settings/AppPaths.h"
#include "gui/login/UFrmLogin.h"
#include "gui/main/GuiApplication.h"
#include "gui/main/GuiMessagePresenter.h"
#include "gui/main/GuiResources.h"

#include <QIcon>

#include <memory>

int main(int argc, char *argv[])
{
    GuiApplication app(argc, argv);
    // The login window is hidden for good after signing in; only the exit
    // confirmation of the login or the main window ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    setMessagePresenter(std::make_shared<GuiMessagePresenter>());
    InitGuiResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/app_icon.png")));

    // One instance per installation folder. A second start ends at once,
    // silently, before it reads any settings or opens any window. A lock
    // that cannot be made at all (a folder the clerk may not write) is said.
    SingleInstanceLock instanceLock(AppPaths::programDir());
    if (!instanceLock.tryLock()) {
        if (instanceLock.status() == SingleInstanceLock::Status::Failed) {
            ShowError(instanceLock.failureText());
            setMessagePresenter(nullptr);
            return 1;
        }
        setMessagePresenter(nullptr);
        return 0;
    }

    // Qt's own dialogs and buttons (the open-file dialog above all) in Chinese.
    installQtTranslations();

    TDM DM;
    DM.DataModuleCreate();

    TFrmLogin FrmLogin(DM);
    FrmLogin.show();
    QApplication::exec();

    setMessagePresenter(nullptr);
    return 0;
}
