#pragma once

#include <QDialog>
#include <QScopedPointer>

class GuiRunStatus;
class TDM;
class TFrmDataImport;

namespace Ui {
class TFrmMain;
}

// The window the clerk works from after signing in: three large buttons open
// the configuration, import and About windows, each a fresh instance shown
// modally and freed when it closes. Closing it asks whether to leave the
// program; only OK ends the application.
class TFrmMain final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmMain(TDM &dm, QWidget *parent = nullptr);
    ~TFrmMain() override;

    void SpeedButton1Click(); // "考勤配置"
    void SpeedButton2Click(); // "数据导入"
    void SpeedButton3Click(); // "关于"

    // The exit confirmation: true only when the clerk answered OK.
    bool FormCloseQuery();

    // The close box, Escape and close() all come here (QDialog routes its
    // close event through reject()).
    void reject() override;

    // The automatic import is due: the open import window runs it; with no
    // other window open the import window opens and runs it; otherwise (a
    // run under way, another window or a box open) it is skipped.
    void autoImportDue();
    void openReconcile();
    // The import window while it is open.
    TFrmDataImport *importWindow() const { return m_importWindow; }

private:
    void openImport(bool automatic);

    // Where things stand: the strip with the last runs, the automatic import
    // and the way to the reconciliation.
    GuiRunStatus *m_runStatus = nullptr; // pnlRunStatus
    TFrmDataImport *m_importWindow = nullptr;

    TDM &m_dm;
    QScopedPointer<Ui::TFrmMain> m_ui;
};
