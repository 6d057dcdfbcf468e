/*
 * The main window offers three tool buttons (configuration, import, about) and embeds the run
 * status strip above the footer pnl1. The strip's importDue and reconcileRequested signals open
 * the import and reconciliation windows. Every child window is created fresh, run modally and
 * freed. After an import or a reconciliation the strip is reloaded. Closing asks for confirmation
 * and then requests termination.
 */
#include "gui/main/UFrmMain.h"

#include "core/messages/MessageBoxes.h"
#include "core/messages/UMsgConst.h"
#include "core/program/AppShutdown.h"
#include "gui/config/UFrmConfig.h"
#include "gui/import/UFrmDataImport.h"
#include "gui/import/UFrmReconcile.h"
#include "gui/main/GuiResources.h"
#include "gui/main/GuiRunStatus.h"
#include "gui/main/UFrmAbout.h"
#include "ui_UFrmMain.h"

#include <QApplication>
#include <QFont>
#include <QTimer>
#include <QPalette>

#include <memory>

namespace {

// Creates a fresh window, shows it modally and frees it when it closes.
template <typename Window, typename... Args>
void runModal(Args &&...args)
{
    // The window lives only for the length of its exec.
    auto window = std::make_unique<Window>(std::forward<Args>(args)...);
    window->exec();
}

} // namespace

TFrmMain::TFrmMain(TDM &dm, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_ui(new Ui::TFrmMain)
{
    InitGuiResources();
    m_ui->setupUi(this);

    // A sizeable window with the usual border icons, at its designed place.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(UMsgConst::ProductTitle);
    resize(1018, 600); // an outer size of about 1034 x 639 with the usual frame
    move(182, 66);

    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    QFont buttonFont(QStringLiteral("宋体"));
    buttonFont.setPixelSize(14);
    for (QToolButton *button : {m_ui->SpeedButton1, m_ui->SpeedButton2, m_ui->SpeedButton3})
        button->setFont(buttonFont);

    QPalette top = m_ui->Panel1->palette();
    top.setColor(QPalette::Window, QColor(240, 245, 251));
    m_ui->Panel1->setPalette(top);

    QPalette footer = m_ui->pnl1->palette();
    footer.setColor(QPalette::Window, QColor(28, 84, 150));
    footer.setColor(QPalette::WindowText, Qt::white);
    m_ui->pnl1->setPalette(footer);

    connect(m_ui->SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(m_ui->SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(m_ui->SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(); });

    m_runStatus = new GuiRunStatus(this);
    // Inserted at pnl1's index, so the strip sits just above the footer in layMain.
    m_ui->layMain->insertWidget(m_ui->layMain->indexOf(m_ui->pnl1), m_runStatus);
    connect(m_runStatus, &GuiRunStatus::importDue, this, &TFrmMain::autoImportDue);
    connect(m_runStatus, &GuiRunStatus::reconcileRequested, this, &TFrmMain::openReconcile);
}

TFrmMain::~TFrmMain() = default;

void TFrmMain::SpeedButton1Click()
{
    runModal<TFrmConfig>(m_dm, this);
}

void TFrmMain::SpeedButton2Click()
{
    openImport(false);
}

void TFrmMain::SpeedButton3Click()
{
    runModal<TFrmAbout>(this);
}

bool TFrmMain::FormCloseQuery()
{
    return ConfirmExit(UMsgConst::ExitQuestion);
}

void TFrmMain::reject()
{
    // Reached by Esc or the close box; a refusal keeps the window open.
    if (!FormCloseQuery())
        return;
    QDialog::reject();
    AppShutdown::RequestTermination();
}




// ---------------------------------------------------------------------------
// Where things stand.

void TFrmMain::openImport(bool automatic)
{
    auto window = std::make_unique<TFrmDataImport>(m_dm, this);
    // Non-null only while the import window runs modally; autoImportDue relies on this.
    m_importWindow = window.get();
    if (automatic) {
        TFrmDataImport *w = window.get();
        // A zero-delay shot with the window as context runs once exec has started its event loop,
        // and is dropped if the window is destroyed first.
        QTimer::singleShot(0, w, [w] { w->startAutomaticRun(); });
    }
    window->exec();
    // The pointer is cleared before the window is freed, so autoImportDue never sees a dangling
    // pointer; the reload then shows the run just made.
    m_importWindow = nullptr;
    window.reset();
    m_runStatus->reload();
}

void TFrmMain::autoImportDue()
{
    if (m_importWindow) {
        // With the import window open, an automatic run starts only when it is idle and is itself
        // the top modal widget, not while a box covers it.
        if (!m_importWindow->isRunning() && QApplication::activeModalWidget() == m_importWindow)
            m_importWindow->startAutomaticRun();
        m_runStatus->reload();
        return;
    }
    const QWidget *modal = QApplication::activeModalWidget();
    // No modal widget at all, or this window itself, counts as free.
    if (modal && modal != this)
        return; // another window or a box is open: the clerk is busy there
    openImport(true);
}

void TFrmMain::openReconcile()
{
    runModal<TFrmReconcile>(m_dm, this);
    // Reloaded so the strip shows any run recorded while the reconciliation was open.
    m_runStatus->reload();
}
