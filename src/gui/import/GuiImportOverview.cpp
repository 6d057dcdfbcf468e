/*
 * Builds the import window's overview panel and fills it from a BackgroundTask. refresh() shows a
 * provisional working-on line, clears the last results and starts a task whose callback fills
 * m_names and m_waiting from a StatusContext. showResult() runs on the task's finished signal. It
 * redraws the line with the tenant and point names, writes the counts or the task's error, and
 * fills the unknown-card table. A refresh asked for during a read only sets m_again, and
 * showResult() starts the next read once it has shown this one.
 */
#include "gui/import/GuiImportOverview.h"

#include "core/data/DeviceProfiles.h"
#include "core/data/UDM.h"
#include "core/import/BackgroundTask.h"
#include "core/messages/UMsgConst.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// An empty text shows as UMsgConst::NotKnown, so a blank tenant, clock, device type, point or card
// name still reads as a placeholder.
QString orUnknown(const QString &text)
{
    return text.isEmpty() ? UMsgConst::NotKnown : text;
}

// When isZk() holds, this is the database file with native separators. Otherwise it is DBFile,
// plus "@" and Host when a host is set: DBFile "att" with Host "srv" gives "att@srv", and with no
// host just "att".
QString clockText(const TDM &dm)
{
    if (dm.isZk())
        return QDir::toNativeSeparators(dm.DBFile);
    return dm.Host.isEmpty() ? dm.DBFile : dm.DBFile + QLatin1Char('@') + dm.Host;
}

} // namespace

GuiImportOverview::GuiImportOverview(TDM &dm, QWidget *parent)
    : QFrame(parent)
    , m_dm(dm)
    , m_workingOn(new QLabel(this))
    , m_counts(new QLabel(this))
    , m_unknown(new QTableWidget(0, 5, this))
    , m_refresh(new QPushButton(UMsgConst::OverviewRefresh, this))
{
    setObjectName(QStringLiteral("pnlOverview"));
    m_workingOn->setObjectName(QStringLiteral("lblWorkingOn"));
    m_counts->setObjectName(QStringLiteral("lblWaiting"));
    m_unknown->setObjectName(QStringLiteral("tblUnknownCards"));
    m_refresh->setObjectName(QStringLiteral("btnRefreshOverview"));
    // With auto-default off, the refresh button does not become the dialog's default button when
    // focused, so Enter in the import window does not start a read.
    m_refresh->setAutoDefault(false);
    m_counts->setWordWrap(true);
    m_workingOn->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_unknown->setHorizontalHeaderLabels({UMsgConst::ColumnCardNo, UMsgConst::ColumnName, UMsgConst::ColumnPunches,
                                          UMsgConst::ColumnFirst, UMsgConst::ColumnLast});
    m_unknown->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_unknown->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_unknown->verticalHeader()->setVisible(false);
    m_unknown->verticalHeader()->setDefaultSectionSize(20);
    m_unknown->horizontalHeader()->setStretchLastSection(true);
    m_unknown->setColumnWidth(0, 110);
    m_unknown->setColumnWidth(1, 120);
    m_unknown->setColumnWidth(2, 60);
    m_unknown->setColumnWidth(3, 150);
    m_unknown->setMaximumHeight(130);
    // Hidden until a finished read has at least one unknown card.
    m_unknown->setVisible(false);

    auto *top = new QHBoxLayout;
    top->addWidget(m_workingOn, 1);
    top->addWidget(m_refresh);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(3);
    layout->addLayout(top);
    layout->addWidget(m_counts);
    layout->addWidget(m_unknown);

    connect(m_refresh, &QPushButton::clicked, this, &GuiImportOverview::refresh);
}

GuiImportOverview::~GuiImportOverview()
{
    m_task.reset(); // waits: the read writes into this object's members
}

bool GuiImportOverview::isLoading() const
{
    return m_loading;
}

void GuiImportOverview::refresh()
{
    // A request during a read is remembered, not started: m_task holds one task, and replacing it
    // here would destroy the one still writing m_names and m_waiting.
    if (isLoading()) {
        m_again = true;
        return;
    }
    m_again = false;
    m_loading = true;
    // Kept for showResult(), which shows this text rather than the data module's values at the
    // time the read ends.
    m_clockText = clockText(m_dm);
    // The tenant comes only from the read, so it shows as unknown until showResult().
    m_workingOn->setText(UMsgConst::ImportWorkingOn.arg(orUnknown(QString()), orUnknown(m_clockText),
                                                        orUnknown(m_dm.DeviceType), orUnknown(m_dm.PointId)));
    m_counts->setText(UMsgConst::OverviewLoading);
    m_refresh->setEnabled(false);
    // Reset before the task starts, so a failed or partial read shows empty values instead of the
    // previous read's.
    m_waiting = WaitingPunches();
    m_names = CloudNames();
    // Runs in the task's thread. Cloud names are read only when the context has a point id;
    // waiting punches are read every time.
    m_task = std::make_unique<BackgroundTask>(m_dm, [this](const StatusContext &context) {
        if (!context.pointId.isEmpty())
            m_names = CloudNames::read(context);
        m_waiting = WaitingPunches::read(context);
    });
    connect(m_task.get(), &BackgroundTask::finished, this, &GuiImportOverview::showResult);
    m_task->start();
}

void GuiImportOverview::showResult()
{
    m_loading = false;
    m_refresh->setEnabled(true);
    // The point id alone when no point name was read, otherwise the id, a space and the name; id
    // "12" with name "Gate" gives "12 Gate".
    const QString point = m_names.point.isEmpty() ? m_dm.PointId : m_dm.PointId + QLatin1Char(' ') + m_names.point;
    m_workingOn->setText(UMsgConst::ImportWorkingOn.arg(orUnknown(m_names.tenant), orUnknown(m_clockText),
                                                        orUnknown(m_dm.DeviceType), orUnknown(point)));
    // The old rows go in both branches, so an error never leaves the last read's cards behind.
    m_unknown->setRowCount(0);
    if (!m_task->error().isEmpty()) {
        m_counts->setText(UMsgConst::OverviewFailed.arg(m_task->error()));
        m_unknown->setVisible(false);
    } else {
        QString text = UMsgConst::OverviewCounts.arg(m_waiting.fresh).arg(m_waiting.pending);
        if (m_waiting.unknown.isEmpty()) {
            // The all-known note is added only when something waits; with 0 new and 0 pending the
            // counts stand alone.
            if (m_waiting.fresh + m_waiting.pending > 0)
                text += UMsgConst::OverviewAllKnown;
        } else {
            text += UMsgConst::OverviewUnknown.arg(m_waiting.unknown.size()).arg(m_waiting.unknownPunches());
        }
        m_counts->setText(text);
        m_unknown->setRowCount(int(m_waiting.unknown.size()));
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        for (int row = 0; row < m_waiting.unknown.size(); ++row) {
            const UnknownCard &card = m_waiting.unknown.at(row);
            const QStringList cells{card.cardNo, orUnknown(card.name), QString::number(card.punches),
                                    card.first.toString(format), card.last.toString(format)};
            for (int column = 0; column < cells.size(); ++column)
                m_unknown->setItem(row, column, new QTableWidgetItem(cells.at(column)));
        }
        m_unknown->setVisible(!m_waiting.unknown.isEmpty());
    }
    emit loaded();
    // m_loading is already false here, so the deferred refresh starts a new read instead of
    // setting m_again again.
    if (m_again)
        QTimer::singleShot(0, this, &GuiImportOverview::refresh); // not while the task is signalling
}
