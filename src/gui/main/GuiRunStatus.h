#pragma once

#include <QDateTime>
#include <QFrame>
#include <QTimer>

#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

// The main window's strip of where things stand: the last run and the last
// successful one from the record of runs (reread every minute, so runs of the
// scheduled command show up too), a plain warning when the last success is
// older than the clerk's limit, the clerk's switch and interval for the
// automatic import, and the way to the reconciliation with the cloud.
class GuiRunStatus final : public QFrame
{
    Q_OBJECT

public:
    explicit GuiRunStatus(QWidget *parent = nullptr);

    // Reads the record of runs and the watch settings again.
    void reload();
    // Where "now" comes from, for tests; empty: the system clock.
    void setClock(std::function<QDateTime()> clock);

    const QTimer &autoImportTimer() const { return m_autoTimer; }

signals:
    void importDue();
    void reconcileRequested();

private:
    void showStatus();
    void saveSettings();
    void applyTimer();

    QLabel *m_lastRun;
    QLabel *m_lastSuccess;
    QLabel *m_warning;
    QCheckBox *m_auto;
    QSpinBox *m_minutes;
    QDoubleSpinBox *m_hours;
    QPushButton *m_reconcile;
    QTimer m_reloadTimer;
    QTimer m_autoTimer;
    std::function<QDateTime()> m_clock;
    bool m_loading = false;
};
