#pragma once

#include <QDialog>
#include <QScopedPointer>
#include <QString>

class BackgroundImport;
class GuiImportOverview;
class QLabel;
class TDM;
class QCloseEvent;
class QShowEvent;

namespace Ui {
class TFrmDataImport;
}

// The import window: a progress bar, a memo that collects the lines of every
// run made while it is open, and the start, clear and exit buttons. The run
// itself is ImportRun; this window only shows what it reports.
class TFrmDataImport final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmDataImport(TDM &dm, QWidget *parent = nullptr);
    ~TFrmDataImport() override;

    // The current profile's field map, read at every show.
    QString TableName;
    QString FieldId;
    QString FieldCardNo;
    QString FieldCardTime;

    void FormShow();
    // Rebuilds the source connection, checks the punch point, runs the import.
    // An error that passes out of the run goes to the default error report.
    void BitBtn2Click();
    void BitBtn3Click(); // empties the memo
    void btn1Click();    // closes the window
    // Ends the run after the group it is working on.
    void btnStopClick();
    // One import run reporting into mmo1 and pb1. The run works in a thread
    // of its own; this returns when it has ended, the window painting and
    // answering meanwhile (its stop button only: the other buttons, Esc and
    // the close box are refused until the run ends). Errors the run does not
    // handle pass out.
    void RunImport();

    bool isRunning() const { return m_running; }

    // The run of the automatic import: the same run as the start button,
    // with its lines and record, but no box waits for the clerk; what a box
    // would say goes to the summary under the memo (lblRunSummary). False
    // (and nothing done) when a run is under way here or in another program
    // on this folder.
    bool startAutomaticRun();

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class RunningScope;
    BackgroundImport *m_job = nullptr; // the run under way, if any

    void placePictures();

    // One run of the start button or of the automatic import, recorded.
    bool startRun(bool automatic);
    void showSummary(const QString &prefix, const QString &error);

    // Beside the run: what the window works on and what waits (read at every
    // show and after every run), one summary line after a run's own lines,
    // and the record of every run.
    GuiImportOverview *m_overview = nullptr; // pnlOverview
    // Under the memo: the last run's counts, or for the automatic import
    // what a box would have said.
    QLabel *m_runSummary = nullptr; // lblRunSummary
    bool m_automatic = false; // the run under way is the automatic import's
    struct LastRun;
    QScopedPointer<LastRun> m_last;

    TDM &m_dm;
    QScopedPointer<Ui::TFrmDataImport> ui;
    bool m_running = false;
    bool m_placed = false;
};
