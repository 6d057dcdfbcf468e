/*
 * Builds the status strip in code and keeps its controls in step with WatchSettings. It drives two
 * timers: a one-minute reload and the automatic-import timer, whose timeout emits importDue.
 * reload copies the settings into the controls under m_loading, then calls applyTimer and
 * showStatus. The clerk's edits go through saveSettings, which writes all three values, reapplies
 * the timer and refreshes the text. showStatus reads the run history and tints the background red
 * while the stale warning shows.
 */
#include "gui/main/GuiRunStatus.h"

#include "core/import/RunRecord.h"
#include "core/import/StatusText.h"
#include "core/import/WatchSettings.h"
#include "core/messages/UMsgConst.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {
// 60 * 1000 = 60000 ms, one minute.
const int ReloadMs = 60 * 1000;
}

GuiRunStatus::GuiRunStatus(QWidget *parent)
    : QFrame(parent)
    , m_lastRun(new QLabel(this))
    , m_lastSuccess(new QLabel(this))
    , m_warning(new QLabel(this))
    , m_auto(new QCheckBox(UMsgConst::AutoImportLabel, this))
    , m_minutes(new QSpinBox(this))
    , m_hours(new QDoubleSpinBox(this))
    , m_reconcile(new QPushButton(UMsgConst::OpenReconcile, this))
{
    setObjectName(QStringLiteral("pnlRunStatus"));
    m_lastRun->setObjectName(QStringLiteral("lblLastRun"));
    m_lastSuccess->setObjectName(QStringLiteral("lblLastSuccess"));
    m_warning->setObjectName(QStringLiteral("lblStale"));
    m_auto->setObjectName(QStringLiteral("chkAutoImport"));
    m_minutes->setObjectName(QStringLiteral("spnAutoMinutes"));
    m_hours->setObjectName(QStringLiteral("spnStaleHours"));
    m_reconcile->setObjectName(QStringLiteral("btnReconcile"));

    setAutoFillBackground(true);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    setFont(font);
    m_warning->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    m_warning->setWordWrap(true);
    m_lastRun->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // setValue clamps a loaded value into this range.
    m_minutes->setRange(WatchSettings::MinAutoMinutes, WatchSettings::MaxAutoMinutes);
    m_minutes->setSuffix(UMsgConst::AutoImportSuffix);
    // From 0 up to 8760 hours (365 days), in steps of one decimal.
    m_hours->setRange(0, 24.0 * 365);
    m_hours->setDecimals(1);
    m_hours->setSuffix(UMsgConst::StaleLimitSuffix);
    m_hours->setPrefix(UMsgConst::StaleLimitLabel + QLatin1Char(' '));
    m_hours->setMinimumWidth(230);

    auto *texts = new QGridLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setVerticalSpacing(2);
    texts->addWidget(m_lastRun, 0, 0);
    texts->addWidget(m_lastSuccess, 1, 0);
    texts->addWidget(m_warning, 2, 0);
    auto *controls = new QHBoxLayout;
    controls->addWidget(m_auto);
    controls->addWidget(m_minutes);
    controls->addSpacing(12);
    controls->addWidget(m_hours);
    controls->addSpacing(12);
    controls->addWidget(m_reconcile);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->addLayout(texts, 1);
    layout->addLayout(controls);

    m_reloadTimer.setInterval(ReloadMs);
    connect(&m_reloadTimer, &QTimer::timeout, this, &GuiRunStatus::reload);
    // The reload timer runs for the widget's whole life; the automatic timer is started only by
    // applyTimer.
    m_reloadTimer.start();
    connect(&m_autoTimer, &QTimer::timeout, this, &GuiRunStatus::importDue);

    connect(m_auto, &QCheckBox::toggled, this, &GuiRunStatus::saveSettings);
    connect(m_minutes, &QSpinBox::valueChanged, this, &GuiRunStatus::saveSettings);
    connect(m_hours, &QDoubleSpinBox::valueChanged, this, &GuiRunStatus::saveSettings);
    connect(m_reconcile, &QPushButton::clicked, this, &GuiRunStatus::reconcileRequested);

    // The first reload fills the controls and starts the automatic timer if the settings ask for
    // it.
    reload();
}

void GuiRunStatus::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    showStatus();
}

void GuiRunStatus::reload()
{
    const WatchSettings settings = WatchSettings::load();
    // While set, the change signals that setChecked and setValue emit reach saveSettings and
    // return there, so loading never writes the settings back.
    m_loading = true;
    m_auto->setChecked(settings.autoImport);
    m_minutes->setValue(settings.autoMinutes);
    m_hours->setValue(settings.staleHours);
    m_loading = false;
    applyTimer();
    showStatus();
}

void GuiRunStatus::showStatus()
{
    const RunHistory::Status status = RunHistory::status();
    m_lastRun->setText(StatusText::lastRunLine(status));
    // The success and upload lines show only when status.last is set; otherwise the label is
    // empty.
    m_lastSuccess->setText(status.last ? StatusText::lastSuccessLine(status) + QStringLiteral("    ")
                                             + StatusText::lastUploadLine(status)
                                       : QString());
    // The m_clock value when set, otherwise the system time.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    const QString stale = StatusText::staleLine(status, m_hours->value(), now);
    m_warning->setText(stale);
    m_warning->setVisible(!stale.isEmpty());
    QPalette palette = this->palette();
    // Pale blue without a warning, light red while the warning shows.
    palette.setColor(QPalette::Window, stale.isEmpty() ? QColor(0xee, 0xf3, 0xfa) : QColor(0xff, 0xe4, 0xe1));
    setPalette(palette);
}

void GuiRunStatus::saveSettings()
{
    if (m_loading)
        return;
    // All three values are taken from the controls and saved together.
    WatchSettings settings;
    settings.autoImport = m_auto->isChecked();
    settings.autoMinutes = m_minutes->value();
    settings.staleHours = m_hours->value();
    try {
        settings.save();
    } catch (const std::exception &) {
        // Kept for this session; the folder is not writable.
    }
    // Reached even when saving failed, so the values in the controls take effect now.
    applyTimer();
    showStatus();
}

void GuiRunStatus::applyTimer()
{
    // In milliseconds; for example, 15 minutes gives 900000.
    const int interval = m_minutes->value() * 60 * 1000;
    if (!m_auto->isChecked()) {
        m_autoTimer.stop();
        return;
    }
    // Restarting only when stopped or changed matters because reload calls this every minute.
    // Always restarting would reset the countdown each minute, and a 5-minute interval would never
    // fire.
    if (!m_autoTimer.isActive() || m_autoTimer.interval() != interval)
        m_autoTimer.start(interval);
}
