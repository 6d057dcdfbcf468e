#include "core/import/ImportRun.h"

#include "core/data/CloudDb.h"
#include "core/data/CloudTables.h"
#include "core/data/SourceDb.h"
#include "core/data/SqlText.h"
#include "core/data/UDM.h"
#include "core/messages/MessageBoxes.h"
#include "core/messages/UMsgConst.h"
#include "core/settings/Errors.h"
#include "core/settings/Log.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>
#include <QVector>

#include <algorithm>

namespace {

static_assert(ImportRun::DefaultGroupSize * 7 <= CloudTables::MaxBoundValues,
              "a group's insert must stay within the server's limit of bound values");

// A statement of a group is written for a number of slots that is a power of
// two, the unused slots repeating the last value: the run then prepares each
// text once and executes it again for every group, instead of preparing a
// text of its own for every group size (a round trip each time).
int slotsFor(int count)
{
    int slotCount = 1;
    while (slotCount < count)
        slotCount <<= 1;
    return slotCount;
}

QString errorLine(const QString &message)
{
    return UMsgConst::RowFailedLog + message;
}

} // namespace

// ---------------------------------------------------------------------------

void ImportSink::markingFailed(const QString &text)
{
    ShowError(text);
}

// ---------------------------------------------------------------------------

// One pending row and what became of it.
struct ImportRun::Row
{
    enum class Outcome { NotFound, Uploaded, AlreadyInCloud, Failed };

    QVariant id;      // selects the row in the uploaded statement
    QString idText;   // the row id as the lines show it
    QString cardNo;   // exactly as read
    QString timeText; // the punch time as the lines show it
    QString when;     // the punch time as the cloud stores it; empty when unreadable
    QString timeError;
    int userId = 0;
    Outcome outcome = Outcome::Failed;
    QString error; // a failed row: the log line's detail

    void fail(const QString &message)
    {
        outcome = Outcome::Failed;
        error = message;
    }

    QString notFoundLine(int n) const
    {
        return UMsgConst::RowNotFoundLine.arg(QString::number(n), idText, cardNo, timeText);
    }
    QString successLine(int n) const
    {
        return UMsgConst::RowUploadedLine.arg(QString::number(n), idText, cardNo, timeText);
    }
    QString failureLine() const
    {
        return UMsgConst::RowFailedMemo.arg(idText, cardNo, timeText);
    }
};

// ---------------------------------------------------------------------------

// The run's statements on the clock's database: the marking and reading
// steps, and the uploaded statement, prepared once per run.
struct ImportRun::Clock
{
    explicit Clock(SourceConnection &connection)
        : qrySRC(connection)
        , uploaded(connection)
    {
    }

    SourceStatement qrySRC; // marking step, then the pending rows
    SourceRowStatement uploaded;
};

// ---------------------------------------------------------------------------

ImportContext ImportContext::of(TDM &dm)
{
    ImportContext context;
    context.source = &dm.conSrcDB;
    context.cloud = &dm.ZConDstDB;
    context.sourceSql = dm.SourceSql;
    context.userNoField = dm.UserNoField;
    context.pointId = dm.PointId;
    context.tenantId = dm.TenantId;
    return context;
}

ImportRun::ImportRun(const ImportContext &context, ImportSink &sink)
    : m_ctx(context)
    , m_sink(sink)
{
}

QString ImportRun::userNoColumn() const
{
    return m_ctx.userNoField.isEmpty() ? CloudTables::DefaultUserNoField : m_ctx.userNoField;
}

ImportRun::~ImportRun() = default;

void ImportRun::setGroupSize(int rows)
{
    m_groupSize = std::clamp(rows, 1, DefaultGroupSize);
}

int ImportRun::LookupUserId(const QString &cardNo)
{
    const bool inRun = m_cloud != nullptr;
    if (!inRun)
        m_cloud = std::make_unique<CloudStatements>(*m_ctx.cloud);
    int userId = 0;
    try {
        QSqlQuery &query = m_cloud->run(CloudTables::userLookupSql(userNoColumn()), {cardNo, m_ctx.tenantId});
        if (query.next()) {
            const QVariant value = query.value(0);
            userId = value.isNull() ? 0 : value.toInt();
        }
        query.finish();
    } catch (...) {
        if (!inRun)
            m_cloud.reset();
        throw;
    }
    if (!inRun)
        m_cloud.reset();
    return userId;
}

QHash<QString, int> ImportRun::LookupUserIds(const QStringList &cardNos)
{
    const bool inRun = m_cloud != nullptr;
    if (!inRun) {
        m_cloud = std::make_unique<CloudStatements>(*m_ctx.cloud);
        m_userIds.clear();
    }
    QHash<QString, int> ids;
    try {
        for (int first = 0; first < cardNos.size(); first += m_groupSize) {
            QVector<Row> rows;
            for (int i = first; i < std::min(int(cardNos.size()), first + m_groupSize); ++i) {
                Row row;
                row.cardNo = cardNos.at(i);
                rows.append(row);
            }
            lookUpUsers(rows);
            for (const Row &row : std::as_const(rows))
                ids.insert(row.cardNo, row.userId);
        }
    } catch (...) {
        if (!inRun) {
            m_cloud.reset();
            m_userIds.clear();
        }
        throw;
    }
    if (!inRun) {
        m_cloud.reset();
        m_userIds.clear();
    }
    return ids;
}

void ImportRun::lookUpUsers(QVector<Row> &rows)
{
    QStringList cards;
    QSet<QString> asked;
    for (const Row &row : std::as_const(rows)) {
        if (!m_userIds.contains(row.cardNo) && !asked.contains(row.cardNo)) {
            asked.insert(row.cardNo);
            cards.append(row.cardNo);
        }
    }
    if (!cards.isEmpty()) {
        const int slotCount = slotsFor(int(cards.size()));
        QVariantList values;
        values.reserve(slotCount * 2);
        for (int i = 0; i < slotCount; ++i) {
            values.append(cards.at(std::min(i, int(cards.size()) - 1)));
            values.append(m_ctx.tenantId);
        }
        QSqlQuery &query = m_cloud->run(CloudTables::userLookupGroupSql(userNoColumn(), slotCount), values);
        for (const QString &card : std::as_const(cards))
            m_userIds.insert(card, 0);
        while (query.next()) {
            const int slot = query.value(0).toInt();
            const QVariant id = query.value(1);
            if (slot >= 0 && slot < cards.size() && !id.isNull())
                m_userIds.insert(cards.at(slot), id.toInt());
        }
        query.finish();
    }
    for (Row &row : rows)
        row.userId = m_userIds.value(row.cardNo);
}

void ImportRun::runGroup(int count, int *n, ImportSummary &summary)
{
    SourceStatement &rowsIn = m_clock->qrySRC;

    // The group's rows, as read.
    QVector<Row> rows;
    rows.reserve(count);
    for (int i = 0; i < count && !rowsIn.eof(); ++i, rowsIn.next()) {
        Row row;
        row.id = rowsIn.field(fields.fieldId);
        row.idText = rowsIn.fieldAsText(fields.fieldId);
        row.cardNo = rowsIn.fieldAsText(fields.fieldCardNo);
        row.timeText = rowsIn.fieldAsText(fields.fieldCardTime);
        QString raw;
        row.when = rowsIn.fieldAsPunchTime(fields.fieldCardTime, &raw);
        if (row.when.isEmpty())
            row.timeError = QStringLiteral("The punch time \"%1\" is not a date and time").arg(raw);
        rows.append(row);
    }

    // Not protected: a cloud that cannot be asked ends the run here, before
    // anything of this group was written anywhere.
    lookUpUsers(rows);

    // The punches to store: one per user and time. A punch that appears
    // twice in the group is stored once; its later rows find it in the
    // cloud, as they would one row at a time.
    QVector<int> punches;          // row index of each distinct punch
    QVector<int> punchOf(rows.size(), -1); // row -> index into punches
    QHash<QString, int> seen;
    for (int i = 0; i < rows.size(); ++i) {
        Row &row = rows[i];
        if (row.userId < 1) {
            row.outcome = Row::Outcome::NotFound;
            continue;
        }
        if (row.when.isEmpty()) {
            row.fail(row.timeError);
            continue;
        }
        const QString key = QString::number(row.userId) + QLatin1Char('|') + row.when;
        const auto known = seen.constFind(key);
        if (known != seen.constEnd()) {
            punchOf[i] = *known;
            row.outcome = Row::Outcome::AlreadyInCloud;
            continue;
        }
        seen.insert(key, int(punches.size()));
        punchOf[i] = int(punches.size());
        punches.append(i);
        row.outcome = Row::Outcome::Uploaded;
    }

    if (!punches.isEmpty()) {
        // Which of them the cloud holds already: a punch stored by an
        // earlier run whose flag was not kept, or one that reappears as a
        // new row (a clock file restored from a copy, rows downloaded again
        // from the device). Not protected, like the lookup.
        const int slotCount = slotsFor(int(punches.size()));
        QVariantList values;
        values.reserve(slotCount * 2 + 3);
        for (int s = 0; s < slotCount; ++s) {
            const Row &row = rows.at(punches.at(std::min(s, int(punches.size()) - 1)));
            values << row.userId << row.when;
        }
        values << m_ctx.pointId << m_ctx.tenantId << CloudTables::FingerprintPunch;
        QVector<bool> stored(punches.size(), false);
        QSqlQuery &query = m_cloud->run(CloudTables::storedPunchesGroupSql(slotCount), values);
        while (query.next()) {
            const int slot = query.value(0).toInt();
            if (slot >= 0 && slot < punches.size())
                stored[slot] = true;
        }
        query.finish();

        // The rest in one statement: in the cloud all together or not at
        // all. A failure, or a connection lost during the statement (the
        // outcome is then unknown), fails every row of these punches; they
        // stay pending and the next run's duplicate check settles them.
        QVariantList insert;
        int newPunches = 0;
        for (int p = 0; p < punches.size(); ++p) {
            Row &row = rows[punches.at(p)];
            if (stored.at(p)) {
                row.outcome = Row::Outcome::AlreadyInCloud;
                continue;
            }
            ++newPunches;
            insert << row.userId << row.when << CloudTables::FingerprintPunch << m_ctx.pointId << m_ctx.tenantId
                   << CloudTables::StatusValid << CloudTables::FingerprintPunch;
        }
        if (newPunches > 0) {
            try {
                m_cloud->run(CloudTables::punchInsertGroupSql(newPunches), insert).finish();
            } catch (const QuarvelError &error) {
                for (int i = 0; i < rows.size(); ++i) {
                    if (punchOf.at(i) >= 0 && !stored.at(punchOf.at(i)))
                        rows[i].fail(error.message());
                }
            }
        }
    }

    // The clock's flags of every row that is in the cloud now, in one
    // transaction.
    QVariantList toMark;
    QStringList toMarkTexts;
    QVector<int> markedRows;
    for (int i = 0; i < rows.size(); ++i) {
        const Row::Outcome outcome = rows.at(i).outcome;
        if (outcome == Row::Outcome::Uploaded || outcome == Row::Outcome::AlreadyInCloud) {
            toMark.append(rows.at(i).id);
            toMarkTexts.append(rows.at(i).idText);
            markedRows.append(i);
        }
    }
    const QStringList markErrors = m_clock->uploaded.runForRows(toMark, toMarkTexts);
    for (int k = 0; k < markedRows.size(); ++k) {
        if (!markErrors.at(k).isEmpty())
            rows[markedRows.at(k)].fail(markErrors.at(k));
    }

    // The group's lines, in row order: a success line only for a punch that
    // is in the cloud and marked uploaded for good. The log gets the group's
    // lines in one write.
    QStringList logLines;
    logLines.reserve(rows.size());
    for (const Row &row : std::as_const(rows)) {
        ++*n;
        m_sink.setProgress(*n, m_total);
        switch (row.outcome) {
        case Row::Outcome::NotFound: {
            const QString line = row.notFoundLine(*n);
            m_sink.memoLine(line);
            logLines.append(line);
            ++summary.notFound;
            break;
        }
        case Row::Outcome::Uploaded:
        case Row::Outcome::AlreadyInCloud: {
            const QString line = row.successLine(*n);
            m_sink.memoLine(line);
            logLines.append(line);
            ++summary.uploaded;
            if (row.outcome == Row::Outcome::AlreadyInCloud)
                ++summary.alreadyInCloud;
            break;
        }
        case Row::Outcome::Failed:
            m_sink.memoLine(row.failureLine());
            logLines.append(errorLine(row.error));
            ++summary.failed;
            if (summary.firstError.isEmpty())
                summary.firstError = row.error;
            break;
        }
    }
    WriteLogLines(logLines);
}

ImportSummary ImportRun::RunImport()
{
    // The statements and the remembered user ids belong to this run alone.
    struct Scope
    {
        ImportRun &run;
        ~Scope()
        {
            run.m_userIds.clear();
            run.m_cloud.reset();
            run.m_clock.reset();
        }
    } scope{*this};
    m_userIds.clear();
    m_cloud = std::make_unique<CloudStatements>(*m_ctx.cloud);
    m_clock = std::make_unique<Clock>(*m_ctx.source);
    SourceStatement &qrySRC = m_clock->qrySRC;

    ImportSummary summary;
    m_sink.setProgress(0, 0);

    // Marking step: every new row becomes pending.
    try {
        if (!SqlText::isPlainIdentifier(fields.tableName)
            || !(fields.fieldId.isEmpty() || SqlText::isPlainIdentifier(fields.fieldId)))
            throw DatabaseError(QStringLiteral("The punch table or its row id column is not a plain name"));
        qrySRC.close();
        qrySRC.setSql(DeviceProfiles::markPendingSql(fields.tableName));
        qrySRC.execSql();
        m_clock->uploaded.setSql(DeviceProfiles::markUploadedSql(fields.tableName, fields.fieldId));
    } catch (const QuarvelError &) {
        m_sink.markingFailed(UMsgConst::MarkingFailed);
        return summary;
    }
    summary.started = true;

    // Reading step: every pending row, in memory; only the three columns the
    // run reads, not every column of the punch and person tables.
    qrySRC.close();
    qrySRC.setSql(m_ctx.sourceSql);
    qrySRC.keepOnly({fields.fieldId, fields.fieldCardNo, fields.fieldCardTime});
    qrySRC.open();

    const int count = qrySRC.recordCount();
    summary.pending = count;
    if (count < 1) {
        m_sink.memoLine(UMsgConst::NothingPendingMemo);
        WriteLog(UMsgConst::NothingPendingLog);
        return summary;
    }
    m_sink.memoLine(UMsgConst::PendingCountMemo.arg(count));
    WriteLog(UMsgConst::PendingCountLog.arg(count));
    m_total = count;
    m_sink.setProgress(0, count);

    int n = 0;
    for (int first = 0; first < count && !qrySRC.eof(); first += m_groupSize) {
        if (m_sink.stopRequested()) {
            summary.stopped = true;
            break;
        }
        runGroup(std::min(m_groupSize, count - first), &n, summary);
        m_sink.keepAlive();
    }
    return summary;
}
