/*
 * Runs the import from a window and keeps the window usable while it runs. Each non-spontaneous
 * show reads the field map again, so the next run uses the current table and columns. Start hands
 * those fields to a BackgroundImport job and waits in a local event loop that the job's finished
 * signal ends. The job's progress moves the bar and the status label, and its lines go to the
 * memo. While the run lasts, RunningScope disables the buttons, Stop asks the job to stop, and
 * every way of closing the window is refused.
 */
#include "UFrmDataImport.h"
#include "ui_UFrmDataImport.h"

#include "AppErrors.h"
#include "BackgroundImport.h"
#include "DeviceProfiles.h"
#include "Errors.h"
#include "ImportRun.h"
#include "MessageBoxes.h"
#include "UDM.h"
#include "UMsgConst.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>

namespace {

// imgControl gets at most this width and imgLeft gets the rest: a 500 px panel gives 312 and 188,
// and a 150 px panel gives 0 and 150.
const int PictureRightWidth = 188; // imgControl, at the right end of the bar

// The bottom bar's decoration: a soft blue band with a few light diagonal
// strokes, drawn once and stretched into both pictures.
const QPixmap &decorativePicture()
{
    // Built on the first call only and shared by both labels, which stretch it to their own sizes.
    static const QPixmap picture = [] {
        const int w = 376;
        const int h = 49;
        QPixmap pixmap(w, h);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient band(0, 0, 0, h);
        band.setColorAt(0.0, QColor(0xe8, 0xf1, 0xfb));
        band.setColorAt(0.45, QColor(0xb9, 0xd3, 0xf0));
        band.setColorAt(1.0, QColor(0x7a, 0xa7, 0xd8));
        painter.fillRect(pixmap.rect(), band);
        painter.setPen(QPen(QColor(255, 255, 255, 70), 6));
        // Starting at -h lets the first stroke, which climbs h pixels to the right, still reach
        // the left edge.
        for (int x = -h; x < w; x += 28)
            painter.drawLine(x, h, x + h, 0);
        painter.setPen(QPen(QColor(0x4f, 0x7f, 0xb8), 1));
        painter.drawLine(0, 0, w, 0);
        return pixmap;
    }();
    return picture;
}

} // namespace

// Holds the three buttons disabled and the window open for the span of a run,
// whichever way the run ends.
class TFrmDataImport::RunningScope final
{
public:
    // m_running is set before anything else, so reject() and closeEvent() refuse to close from the
    // start of the run.
    explicit RunningScope(TFrmDataImport &window)
        : m_window(window)
    {
        m_window.m_running = true;
        setButtonsEnabled(false);
        m_window.ui->btnStop->setEnabled(true);
    }
    // Also runs while RunImport's closing throw unwinds, so the buttons come back whether the run
    // ended normally or with an error.
    ~RunningScope()
    {
        m_window.ui->btnStop->setEnabled(false);
        setButtonsEnabled(true);
        m_window.m_running = false;
    }
    RunningScope(const RunningScope &) = delete;
    RunningScope &operator=(const RunningScope &) = delete;

private:
    void setButtonsEnabled(bool enabled)
    {
        m_window.ui->BitBtn2->setEnabled(enabled);
        m_window.ui->BitBtn3->setEnabled(enabled);
        m_window.ui->btn1->setEnabled(enabled);
    }

    TFrmDataImport &m_window;
};

TFrmDataImport::TFrmDataImport(TDM &dm, QWidget *parent)
    : QDialog(parent)
    , m_dm(dm)
    , ui(new Ui::TFrmDataImport)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    QFont windowFont = font();
    windowFont.setFamily(QStringLiteral("宋体"));
    windowFont.setPixelSize(12);
    setFont(windowFont);

    ui->imgLeft->setPixmap(decorativePicture());
    ui->imgControl->setPixmap(decorativePicture());
    ui->pnlBottom->setAutoFillBackground(true);
    // Catches each resize of the bottom panel so placePictures can split its width again.
    ui->pnlBottom->installEventFilter(this);

    ui->BitBtn2->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    ui->BitBtn3->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
    ui->btn1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    connect(ui->BitBtn2, &QPushButton::clicked, this, &TFrmDataImport::BitBtn2Click);
    connect(ui->BitBtn3, &QPushButton::clicked, this, &TFrmDataImport::BitBtn3Click);
    connect(ui->btn1, &QPushButton::clicked, this, &TFrmDataImport::btn1Click);
    ui->btnStop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    connect(ui->btnStop, &QPushButton::clicked, this, &TFrmDataImport::btnStopClick);
}

TFrmDataImport::~TFrmDataImport() = default;

void TFrmDataImport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Restoring from minimised skips FormShow, so the field map is not read again.
    if (event->spontaneous())
        return; // back from minimised: not a new show
    if (!m_placed) {
        m_placed = true;
        if (!parentWidget()) {
            if (const QScreen *s = screen())
                move(s->availableGeometry().center() - frameGeometry().center() + pos());
        }
    }
    FormShow();
}

void TFrmDataImport::FormShow()
{
    const DeviceProfiles::FieldMapValues values = DeviceProfiles::parseFieldMap(m_dm.FieldMap);
    TableName = values.tableName;
    FieldId = values.fieldId;
    FieldCardNo = values.fieldCardNo;
    FieldCardTime = values.fieldCardTime;
}

void TFrmDataImport::BitBtn2Click()
{
    // The source connection is opened even when no punch point is set; in that case the info box
    // appears and no run starts.
    m_dm.OpenSourceConnection();
    if (m_dm.PointId.isEmpty()) {
        ShowInfo(UMsgConst::NoPunchPoint);
        return;
    }
    try {
        RunImport();
    } catch (const QuarvelError &error) {
        ReportUnhandledError(error.message());
    }
}

void TFrmDataImport::BitBtn3Click()
{
    ui->mmo1->clear();
}

void TFrmDataImport::btn1Click()
{
    close();
}

void TFrmDataImport::btnStopClick()
{
    // m_job is set only while the local loop runs, so Stop does nothing outside a run.
    if (!m_job)
        return;
    m_job->requestStop();
    // Disabling Stop also stops the progress handler from writing over the "stopping" text,
    // because it checks this button.
    ui->btnStop->setEnabled(false);
    ui->lblStatus->setText(UMsgConst::ImportStopping);
}

void TFrmDataImport::RunImport()
{
    RunningScope running(*this);
    DeviceProfiles::FieldMapValues fields;
    fields.tableName = TableName;
    fields.fieldId = FieldId;
    fields.fieldCardNo = FieldCardNo;
    fields.fieldCardTime = FieldCardTime;

    BackgroundImport job(m_dm, fields, m_dm.Service.importGroupRows);
    int done = 0;
    int total = 0;
    connect(&job, &BackgroundImport::memoLine, ui->mmo1, &QPlainTextEdit::appendPlainText);
    connect(&job, &BackgroundImport::progress, this, [this, &done, &total](int position, int maximum) {
        // A maximum of 0 means the range is not known yet, so the bar keeps its range and only its
        // position moves.
        if (maximum > 0) {
            ui->pb1->setRange(0, maximum);
            total = maximum;
        }
        ui->pb1->setValue(position);
        done = position;
        if (total > 0 && ui->btnStop->isEnabled())
            ui->lblStatus->setText(UMsgConst::ImportProgress.arg(done).arg(total));
    });
    connect(&job, &BackgroundImport::markingFailed, this, [](const QString &text) { ShowError(text); });
    QEventLoop loop;
    // The loop ends only on finished, so the job is destroyed only after it has finished.
    connect(&job, &BackgroundImport::finished, &loop, &QEventLoop::quit);

    ui->lblStatus->setText(UMsgConst::ImportRunning);
    m_job = &job;
    job.start();
    // Input is taken as it comes meanwhile, never held back for later: a
    // key or a click made during the run is answered (or refused) at once.
    loop.exec();
    m_job = nullptr;

    // A stopped run shows the stopped text. Otherwise done/total is shown if a range was ever
    // reported; a failed marking step or an empty pending set reports none, so the label is
    // cleared.
    const ImportSummary summary = job.summary();
    if (summary.stopped)
        ui->lblStatus->setText(UMsgConst::ImportStopped);
    else if (total > 0)
        ui->lblStatus->setText(UMsgConst::ImportFinished.arg(done).arg(total));
    else
        ui->lblStatus->clear();
    if (summary.stopped)
        ui->mmo1->appendPlainText(UMsgConst::ImportStopped);
    if (!job.error().isEmpty())
        throw QuarvelError(job.error());
}

void TFrmDataImport::reject()
{
    // Escape and Close are refused until the run ends; closeEvent does the same for the close box.
    if (m_running)
        return; // the run ends first
    QDialog::reject();
}

void TFrmDataImport::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool TFrmDataImport::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->pnlBottom && event->type() == QEvent::Resize)
        placePictures();
    return QDialog::eventFilter(watched, event);
}

// Keeps the decoration covering the whole panel: imgControl sits at the right end and imgLeft
// fills what is left.
void TFrmDataImport::placePictures()
{
    const int w = ui->pnlBottom->width();
    const int h = ui->pnlBottom->height();
    const int right = qMin(PictureRightWidth, w);
    ui->imgLeft->setGeometry(0, 0, w - right, h);
    ui->imgControl->setGeometry(w - right, 0, right, h);
}
