#pragma once

#include "core/import/ClockStatus.h"

#include <QFrame>

#include <memory>

class BackgroundTask;
class QLabel;
class QPushButton;
class QTableWidget;
class TDM;

// The import window's view of what it works on and what waits: the tenant,
// the clock and the punch point; the new and pending punches; and the card
// numbers among them that no cloud user of the tenant has, each with the
// person's name from the clock, the number of punches and their first and
// last time. Reads in a thread of its own; the window keeps answering.
class GuiImportOverview final : public QFrame
{
    Q_OBJECT

public:
    explicit GuiImportOverview(TDM &dm, QWidget *parent = nullptr);
    ~GuiImportOverview() override;

    // Reads again with the data module's settings of this moment. A read
    // under way is left to end first; its result is then replaced.
    void refresh();
    // From refresh() until its result is shown (and loaded() emitted).
    bool isLoading() const;

signals:
    void loaded();

private:
    void showResult();

    TDM &m_dm;
    QLabel *m_workingOn;
    QLabel *m_counts;
    QTableWidget *m_unknown;
    QPushButton *m_refresh;
    std::unique_ptr<BackgroundTask> m_task;
    bool m_again = false;
    bool m_loading = false; // from refresh() until its result is shown
    // Filled in the task's thread, read after it has finished.
    WaitingPunches m_waiting;
    CloudNames m_names;
    QString m_clockText;
};
