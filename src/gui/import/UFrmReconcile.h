#pragma once

#include "core/import/Reconcile.h"

#include <QDialog>
#include <QScopedPointer>

#include <memory>

class BackgroundTask;
class QCloseEvent;
class TDM;

namespace Ui {
class TFrmReconcile;
}

// The reconciliation with the cloud for a chosen date range: per day the
// clock's punches by flag beside the cloud rows of the punch point, and the
// punches marked uploaded that the cloud does not hold, which a confirmed
// action turns back to pending for the next import.
class TFrmReconcile final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmReconcile(TDM &dm, QWidget *parent = nullptr);
    ~TFrmReconcile() override;

    void setRange(const QDate &from, const QDate &to);
    // Starts the check of the chosen range (in a thread of its own);
    // checked() follows when it has ended.
    void btnCheckClick();
    // After the clerk's OK: the missing punches of the last check go back to
    // pending, while no import runs on this folder; then checks again.
    void btnResendClick();

    bool isChecking() const;
    const Reconcile::Report &report() const { return m_report; }

    void reject() override;

signals:
    void checked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showReport();

    TDM &m_dm;
    QScopedPointer<Ui::TFrmReconcile> ui;
    std::unique_ptr<BackgroundTask> m_task;
    Reconcile::Report m_result; // written by the task
    Reconcile::Report m_report; // shown
    bool m_checking = false;    // from the start of a check until it is shown
};
