/*
 * Compares the clock's punches with the cloud's rows over a date range and resends the ones the
 * cloud lacks. btnCheckClick() checks the range and the punch point, opens the source connection
 * and runs Reconcile::check in a BackgroundTask that writes m_result. showReport() copies a
 * successful result into m_report and fills the per-day and missing tables from it.
 * btnResendClick() works only from m_report.missing, under the import lock, then checks again.
 * While m_checking is set, a second check, Esc and the close box are all refused, so the dialog
 * stays open while the task writes into it.
 */
#include "gui/import/UFrmReconcile.h"
#include "ui_UFrmReconcile.h"

#include "core/data/UDM.h"
#include "core/import/BackgroundTask.h"
#include "core/messages/MessageBoxes.h"
#include "core/messages/UMsgConst.h"
#include "core/program/SingleInstance.h"
#include "core/settings/AppPaths.h"
#include "core/settings/Errors.h"

#include <QCloseEvent>
#include <QHeaderView>

namespace {

// Makes one item per cell. With numbers true, every column after the first is right-aligned, so
// the date in the day table stays left while its counts line up. The missing table passes false.
void fillRow(QTableWidget *table, int row, const QStringList &cells, bool numbers)
{
    for (int column = 0; column < cells.size(); ++column) {
        auto *item = new QTableWidgetItem(cells.at(column));
        if (numbers && column > 0)
            item->setTextAlignment(Qt::AlignVCenter | Qt::AlignRight);
        table->setItem(row, column, item);
    }
}

} // namespace

TFrmReconcile::TFrmReconcile(TDM &dm, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
    , ui(new Ui::TFrmReconcile)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont windowFont = font();
    windowFont.setFamily(QStringLiteral("宋体"));
    windowFont.setPixelSize(12);
    setFont(windowFont);

    // A date followed by eight counts. The width loop and the red-row loop in showReport() both
    // assume these nine columns.
    ui->tblDays->setColumnCount(9);
    ui->tblDays->setHorizontalHeaderLabels({UMsgConst::ColumnDate, UMsgConst::ColumnFresh, UMsgConst::ColumnPending,
                                            UMsgConst::ColumnUploaded, UMsgConst::ColumnOtherFlag,
                                            UMsgConst::ColumnInCloud, UMsgConst::ColumnCloudOnly,
                                            UMsgConst::ColumnMissing, UMsgConst::ColumnNoUser});
    ui->tblMissing->setColumnCount(4);
    ui->tblMissing->setHorizontalHeaderLabels(
        {UMsgConst::ColumnRowId, UMsgConst::ColumnCardNo, UMsgConst::ColumnName, UMsgConst::ColumnPunchTime});
    for (QTableWidget *table : {ui->tblDays, ui->tblMissing}) {
        table->verticalHeader()->setVisible(false);
        table->verticalHeader()->setDefaultSectionSize(20);
        table->horizontalHeader()->setStretchLastSection(true);
    }
    ui->tblDays->setColumnWidth(0, 100);
    for (int c = 1; c < 9; ++c)
        ui->tblDays->setColumnWidth(c, 84);
    ui->tblMissing->setColumnWidth(0, 90);
    ui->tblMissing->setColumnWidth(1, 120);
    ui->tblMissing->setColumnWidth(2, 140);

    const QDate today = QDate::currentDate();
    // Defaults to the last seven days: six days before today through today, both ends included.
    setRange(today.addDays(-6), today);

    connect(ui->btnCheck, &QPushButton::clicked, this, &TFrmReconcile::btnCheckClick);
    connect(ui->btnResend, &QPushButton::clicked, this, &TFrmReconcile::btnResendClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &TFrmReconcile::close);
}

TFrmReconcile::~TFrmReconcile()
{
    m_task.reset(); // waits: the check writes into this object
}

void TFrmReconcile::setRange(const QDate &from, const QDate &to)
{
    ui->dtFrom->setDate(from);
    ui->dtTo->setDate(to);
}

bool TFrmReconcile::isChecking() const
{
    return m_checking;
}

void TFrmReconcile::btnCheckClick()
{
    if (isChecking())
        return;
    const QDate from = ui->dtFrom->date();
    const QDate to = ui->dtTo->date();
    // An empty text means the range is accepted; any other text is shown to the clerk, and nothing
    // is checked.
    const QString refused = Reconcile::checkRange(from, to);
    if (!refused.isEmpty()) {
        ShowInfo(refused);
        return;
    }
    if (m_dm.PointId.isEmpty()) {
        ShowInfo(UMsgConst::NoPunchPoint);
        return;
    }
    // The source connection is opened on this thread, before any control is disabled and before
    // m_checking is set.
    m_dm.OpenSourceConnection();
    ui->btnCheck->setEnabled(false);
    // Resend stays off for the whole check. showReport() turns it back on only when the new report
    // has missing punches.
    ui->btnResend->setEnabled(false);
    ui->lblStatus->setText(UMsgConst::ReconcileRunning);
    // m_result is written only by the task. m_report keeps the previous report until showReport()
    // replaces it.
    m_result = Reconcile::Report();
    m_checking = true;
    m_task = std::make_unique<BackgroundTask>(
        m_dm, [this, from, to](const StatusContext &context) { m_result = Reconcile::check(context, from, to); });
    connect(m_task.get(), &BackgroundTask::finished, this, &TFrmReconcile::showReport);
    m_task->start();
}

void TFrmReconcile::showReport()
{
    m_checking = false;
    ui->btnCheck->setEnabled(true);
    ui->lblStatus->clear();
    // On a failed check, m_report is emptied as well. Resend therefore stays disabled, and
    // btnResendClick() returns at once.
    if (!m_task->error().isEmpty()) {
        m_report = Reconcile::Report();
        ui->tblDays->setRowCount(0);
        ui->tblMissing->setRowCount(0);
        ui->lblSummary->setText(UMsgConst::ReconcileFailed.arg(m_task->error()));
        emit checked();
        return;
    }
    m_report = m_result;
    QString summary = UMsgConst::ReconcileSummary.arg(m_report.from.toString(Qt::ISODate),
                                                      m_report.to.toString(Qt::ISODate))
                          .arg(m_report.clockPunches)
                          .arg(m_report.cloudRows)
                          .arg(m_report.missing.size());
    // The no-user count is appended only when some punches match no cloud user.
    if (!m_report.noUser.isEmpty())
        summary += UMsgConst::ReconcileNoUser.arg(m_report.noUser.size());
    ui->lblSummary->setText(summary);

    ui->tblDays->setRowCount(int(m_report.days.size()));
    for (int row = 0; row < m_report.days.size(); ++row) {
        const Reconcile::Day &d = m_report.days.at(row);
        fillRow(ui->tblDays, row,
                {d.date.toString(Qt::ISODate), QString::number(d.fresh), QString::number(d.pending),
                 QString::number(d.uploaded), QString::number(d.otherFlag), QString::number(d.inCloud),
                 QString::number(d.cloudOnly), QString::number(d.missing), QString::number(d.noUser)},
                true);
        // A day with at least one missing punch is drawn red across all nine cells. Each item
        // exists, because fillRow() has just set every column.
        if (d.missing > 0) {
            for (int c = 0; c < 9; ++c)
                ui->tblDays->item(row, c)->setForeground(QColor(0xb0, 0, 0));
        }
    }
    ui->tblMissing->setRowCount(int(m_report.missing.size()));
    for (int row = 0; row < m_report.missing.size(); ++row) {
        const ClockPunch &p = m_report.missing.at(row);
        fillRow(ui->tblMissing, row, {p.idText, p.cardNo, p.name.isEmpty() ? UMsgConst::NotKnown : p.name, p.whenText},
                false);
    }
    // Resend is possible only when this report found punches missing from the cloud.
    ui->btnResend->setEnabled(!m_report.missing.isEmpty());
    emit checked();
}

void TFrmReconcile::btnResendClick()
{
    // Resend acts only on the last successful report, never during a check.
    if (isChecking() || m_report.missing.isEmpty())
        return;
    // The clerk confirms with the number of punches to resend; declining changes nothing.
    if (!ConfirmExit(UMsgConst::ReconcileConfirm.arg(m_report.missing.size())))
        return;
    // Not while an import marks and uploads the same rows.
    SingleInstanceLock importLock(AppPaths::programDir(), SingleInstanceLock::Kind::Import);
    // Another import on this program folder holds the lock, so no row is touched.
    if (!importLock.tryLock()) {
        ShowInfo(UMsgConst::ImportBusy);
        return;
    }
    int changed = 0;
    try {
        m_dm.OpenSourceConnection();
        // Resend receives a context built from the data module and the report's missing punches,
        // and returns how many rows it changed.
        changed = Reconcile::resend(StatusContext::of(m_dm), m_report.missing);
    } catch (const QuarvelError &error) {
        // On failure, no new check runs, and the old report and tables stay as they were.
        ShowError(UMsgConst::ReconcileResendFailed.arg(error.message()));
        return;
    }
    ShowInfo(UMsgConst::ReconcileResent.arg(changed));
    // The new check uses the dates now in the editors, which can differ from the range of the
    // report just resent.
    btnCheckClick();
}

void TFrmReconcile::reject()
{
    // Esc is refused until showReport() has run.
    if (isChecking())
        return; // the check ends first
    QDialog::reject();
}

void TFrmReconcile::closeEvent(QCloseEvent *event)
{
    // The close box is refused while the task still writes m_result.
    if (isChecking()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
