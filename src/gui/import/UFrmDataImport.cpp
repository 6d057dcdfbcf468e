#include "gui/import/UFrmDataImport.h"
#include "ui_UFrmDataImport.h"

#include "core/data/DeviceProfiles.h"
#include "core/data/UDM.h"
#include "core/import/BackgroundImport.h"
#include "core/import/ImportRun.h"
#include "core/import/RunRecord.h"
#include "core/messages/AppErrors.h"
#include "core/messages/MessageBoxes.h"
#include "core/messages/UMsgConst.h"
#include "core/program/SingleInstance.h"
#include "core/settings/AppPaths.h"
#include "core/settings/Errors.h"
#include "core/settings/LineText.h"
#include "gui/import/GuiImportOverview.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QCoreApplication>
#include <QEventLoop>
#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStyle>

namespace {

const int PictureRightWidth = 188; // imgControl, at the right end of the bar

// The bottom bar's decoration: a soft blue band with a few light diagonal
// strokes, drawn once and stretched into both pictures.
const QPixmap &decorativePicture()
{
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
    explicit RunningScope(TFrmDataImport &window)
        : m_window(window)
    {
        m_window.m_running = true;
        setButtonsEnabled(false);
        m_window.ui->btnStop->setEnabled(true);
    }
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

// What the last run reported, for its summary line and its record.
struct TFrmDataImport::LastRun
{
    ImportSummary summary;
};

TFrmDataImport::TFrmDataImport(TDM &dm, QWidget *parent)
    : QDialog(parent)
    , m_last(new LastRun)
    , m_dm(dm)
    , ui(new Ui::TFrmDataImport)
{
    ui->setupUi(this);
    m_overview = new GuiImportOverview(dm, this);
    ui->layoutClient->insertWidget(ui->layoutClient->indexOf(ui->mmo1), m_overview);
    m_runSummary = new QLabel(this);
    m_runSummary->setObjectName(QStringLiteral("lblRunSummary"));
    m_runSummary->setWordWrap(true);
    m_runSummary->setContentsMargins(6, 3, 6, 3);
    m_runSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ui->layoutClient->insertWidget(ui->layoutClient->indexOf(ui->mmo1) + 1, m_runSummary);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    QFont windowFont = font();
    windowFont.setFamily(QStringLiteral("宋体"));
    windowFont.setPixelSize(12);
    setFont(windowFont);

    ui->imgLeft->setPixmap(decorativePicture());
    ui->imgControl->setPixmap(decorativePicture());
    ui->pnlBottom->setAutoFillBackground(true);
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
    m_overview->refresh();
}

void TFrmDataImport::FormShow()
{
    const DeviceProfiles::FieldMapValues values = m_dm.columns();
    TableName = values.tableName;
    FieldId = values.fieldId;
    FieldCardNo = values.fieldCardNo;
    FieldCardTime = values.fieldCardTime;
}

void TFrmDataImport::BitBtn2Click()
{
    startRun(false);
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
    if (!m_job)
        return;
    m_job->requestStop();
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
    // A value read from the clock (a card number) makes no line of its own.
    connect(&job, &BackgroundImport::memoLine, ui->mmo1,
            [this](const QString &line) { ui->mmo1->appendPlainText(printableForLine(line)); });
    connect(&job, &BackgroundImport::progress, this, [this, &done, &total](int position, int maximum) {
        if (maximum > 0) {
            ui->pb1->setRange(0, maximum);
            total = maximum;
        }
        ui->pb1->setValue(position);
        done = position;
        if (total > 0 && ui->btnStop->isEnabled())
            ui->lblStatus->setText(UMsgConst::ImportProgress.arg(done).arg(total));
    });
    connect(&job, &BackgroundImport::markingFailed, this, [this](const QString &text) {
        if (!m_automatic)
            ShowError(text);
    });
    QEventLoop loop;
    connect(&job, &BackgroundImport::finished, &loop, &QEventLoop::quit);

    ui->lblStatus->setText(UMsgConst::ImportRunning);
    m_job = &job;
    job.start();
    // Input is taken as it comes meanwhile, never held back for later: a
    // key or a click made during the run is answered (or refused) at once.
    loop.exec();
    m_job = nullptr;

    const ImportSummary summary = job.summary();
    m_last->summary = summary;
    if (summary.stopped)
        ui->lblStatus->setText(UMsgConst::ImportStopped);
    else if (total > 0)
        ui->lblStatus->setText(UMsgConst::ImportFinished.arg(done).arg(total));
    else
        ui->lblStatus->clear();
    if (summary.stopped)
        ui->mmo1->appendPlainText(UMsgConst::ImportStopped);
    if (const QuarvelError *error = job.error()) {
        // The run lost the cloud on a connection of its own; the data
        // module's connection to the same server is most likely gone as
        // well: it connects afresh at its next use.
        const auto *database = dynamic_cast<const DatabaseError *>(error);
        if (database && database->kind() == DatabaseError::Kind::Network)
            m_dm.ZConDstDB.disconnect();
        throw *error;
    }
}

void TFrmDataImport::reject()
{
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

void TFrmDataImport::placePictures()
{
    const int w = ui->pnlBottom->width();
    const int h = ui->pnlBottom->height();
    const int right = qMin(PictureRightWidth, w);
    ui->imgLeft->setGeometry(0, 0, w - right, h);
    ui->imgControl->setGeometry(w - right, 0, right, h);
}

// ---------------------------------------------------------------------------
// The start button's run and the automatic one, with the summary line and
// the record of the run.

bool TFrmDataImport::startRun(bool automatic)
{
    if (m_running)
        return false;
    const QDateTime started = QDateTime::currentDateTime();
    const QString prefix =
        automatic ? UMsgConst::AutoImportStarted.arg(started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                  : QString();
    // Only one of this tenant's fingerprint punch points receives punches:
    // checked before anything is marked. The clock's database is opened
    // first; a failed open was logged and the run's marking step reports it,
    // while a log that cannot be written ends here as a failed run.
    bool pointKnown = false;
    try {
        m_dm.OpenSourceConnection();
        pointKnown = !m_dm.PointId.isEmpty() && m_dm.IsTenantPunchPoint();
    } catch (const QuarvelError &e) {
        // The cloud could not be asked: a failed run for the record.
        RunRecord record = RunRecord::fromSummary(ImportSummary(), e.message());
        record.start = started;
        record.end = QDateTime::currentDateTime();
        record.via = automatic ? QStringLiteral("auto") : QStringLiteral("window");
        RunHistory::appendQuietly(record);
        if (automatic)
            m_runSummary->setText(prefix + UMsgConst::AutoImportError.arg(e.clerkText()));
        else
            ReportUnhandledError(e);
        return true;
    }
    if (!pointKnown) {
        if (automatic)
            m_runSummary->setText(prefix + UMsgConst::NoPunchPoint);
        else
            ShowInfo(UMsgConst::NoPunchPoint);
        return true;
    }
    // One import per folder at a time: a scheduled command may be importing
    // right now.
    SingleInstanceLock importLock(AppPaths::programDir(), SingleInstanceLock::Kind::Import);
    if (!importLock.tryLock()) {
        if (!automatic) // due while another runs: skipped
            ShowInfo(UMsgConst::ImportBusy);
        return false;
    }
    *m_last = LastRun();
    m_automatic = automatic;
    std::unique_ptr<QuarvelError> failure;
    try {
        RunImport();
    } catch (const DatabaseError &e) {
        failure = std::make_unique<DatabaseError>(e);
    } catch (const QuarvelError &e) {
        failure = std::make_unique<QuarvelError>(e);
    }
    const QString error = failure ? failure->message() : QString();
    m_automatic = false;

    RunRecord record = RunRecord::fromSummary(m_last->summary, error);
    record.start = started;
    record.end = QDateTime::currentDateTime();
    record.via = automatic ? QStringLiteral("auto") : QStringLiteral("window");
    RunHistory::appendQuietly(record);
    showSummary(prefix, automatic ? record.error : QString());
    m_overview->refresh();

    if (failure && !automatic)
        ReportUnhandledError(*failure);
    return true;
}

bool TFrmDataImport::startAutomaticRun()
{
    return startRun(true);
}

void TFrmDataImport::showSummary(const QString &prefix, const QString &error)
{
    const ImportSummary &s = m_last->summary;
    QString text;
    if (!error.isEmpty())
        text = UMsgConst::AutoImportError.arg(error);
    else if (s.started && s.pending > 0)
        text = UMsgConst::ImportSummaryLine.arg(s.uploaded).arg(s.alreadyInCloud).arg(s.notFound).arg(s.failed);
    else if (s.started)
        text = UMsgConst::NothingPendingMemo;
    m_runSummary->setText(text.isEmpty() ? QString() : prefix + text);
}
