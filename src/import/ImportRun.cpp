#include "ImportRun.h"

#include "CloudDb.h"
#include "CloudTables.h"
#include "Errors.h"
#include "Log.h"
#include "MessageBoxes.h"
#include "SourceDb.h"
#include "SqlText.h"
#include "UDM.h"
#include "UMsgConst.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <map>

namespace {

static_assert(ImportRun::DefaultGroupSize * 7 <= CloudTables::MaxBoundValues,
              "a group's insert must stay within the server's limit of bound values");

// A statement of a group is written for a number of slotCount that is a power of
// two, the unused slotCount repeating the last value: the run then prepares each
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
    return QStringLiteral("同步数据时出现错误:内容为:") + message;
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
        return QStringLiteral("同步错误[人员档案的人员编号设置错误](") + QString::number(n) + QStringLiteral("):序号:")
               + idText + QStringLiteral(" 编号:") + cardNo + QStringLiteral(" 考勤时间:") + timeText;
    }
    QString successLine(int n) const
    {
        return QStringLiteral("同步成功(") + QString::number(n) + QStringLiteral("):序号:") + idText
               + QStringLiteral(" 编号:") + cardNo + QStringLiteral(" 考勤时间:") + timeText;
    }
    QString failureLine() const
    {
        return QStringLiteral("同步数据时发生错误, 序号:") + idText + QStringLiteral("编号:") + cardNo
               + QStringLiteral("考勤时间:") + timeText;
    }
};

// ---------------------------------------------------------------------------

// The run's statements on the cloud. A statement text is prepared once and
// executed again with new values; prepared statements belong to the
// connection they were prepared on, so they are dropped whenever it is.
class ImportRun::Cloud final
{
public:
    explicit Cloud(CloudConnection &connection)
        : m_connection(connection)
    {
    }
    ~Cloud() { release(); }

    void release() { m_prepared.clear(); }

    // Executes sql with the values bound in order; a SELECT is left before
    // its first row. Raises DatabaseError.
    QSqlQuery &run(const QString &sql, const QVariantList &values)
    {
        if (!m_connection.isConnected()) {
            release();
            m_connection.connect();
        }
        auto found = m_prepared.find(sql);
        if (found == m_prepared.end()) {
            // Insert texts differ with the number of new punches of a group;
            // keep only a few of them.
            if (m_prepared.size() >= MaxPrepared)
                release();
            auto query = std::make_unique<QSqlQuery>(m_connection.database());
            query->setForwardOnly(true);
            if (!query->prepare(sql))
                fail(*query);
            found = m_prepared.emplace(sql, std::move(query)).first;
        }
        QSqlQuery &query = *found->second;
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        if (!query.exec())
            fail(query);
        return query;
    }

private:
    static constexpr std::size_t MaxPrepared = 32;

    [[noreturn]] void fail(const QSqlQuery &query)
    {
        const QSqlError error = query.lastError();
        // Every statement goes before the connection may be dropped: a lost
        // connection takes its prepared statements with it.
        release();
        m_connection.noteFailure(error);
        CloudConnection::raiseStatementError(error, QStringLiteral("Cloud statement failed: "));
    }

    CloudConnection &m_connection;
    std::map<QString, std::unique_ptr<QSqlQuery>> m_prepared;
};

// ---------------------------------------------------------------------------

// The run's statements on the clock's database: the marking and reading
// steps, and the uploaded statement, prepared once per run.
class ImportRun::Clock final
{
public:
    explicit Clock(SourceConnection &connection)
        : qrySRC(connection)
        , m_connection(connection)
    {
    }
    ~Clock() { release(); }

    void release()
    {
        m_uploaded.reset();
        qrySRC.close();
    }

    void setUploadedSql(const QString &sql)
    {
        m_uploaded.reset();
        m_uploadedSql = sql;
    }

    // Sets SCBJ='2' in each of the rows, in one clock transaction. Returns,
    // for each row, the error's message, or an empty text where the flag was
    // stored. A statement that changes no row is a failure of its row.
    QStringList markUploaded(const QVector<const Row *> &rows)
    {
        QStringList errors;
        errors.reserve(rows.size());
        for (int i = 0; i < rows.size(); ++i)
            errors.append(QString());
        if (rows.isEmpty())
            return errors;
        try {
            m_connection.ensureOpen();
        } catch (const QuarvelError &error) {
            for (QString &e : errors)
                e = error.message();
            return errors;
        }

        QSqlDatabase db = m_connection.database();
        // A driver without transactions runs each statement on its own.
        bool open = db.transaction();
        int begun = 0; // first row of the open transaction
        for (int i = 0; i < rows.size(); ++i) {
            errors[i] = markOne(*rows.at(i));
            if (!errors.at(i).isEmpty() && open) {
                // Some errors end the whole transaction on some drivers: the
                // rows before this one are committed before going on.
                commit(db, rows, errors, begun, i);
                open = db.transaction();
                begun = i + 1;
            }
        }
        if (open)
            commit(db, rows, errors, begun, rows.size());
        return errors;
    }

    SourceStatement qrySRC; // marking step, then the pending rows

private:
    QString markOne(const Row &row)
    {
        if (!m_uploaded) {
            m_uploaded = std::make_unique<QSqlQuery>(m_connection.database());
            m_uploaded->setForwardOnly(true);
            if (!m_uploaded->prepare(m_uploadedSql)) {
                const QString message = describe(*m_uploaded);
                m_uploaded.reset();
                return message;
            }
        }
        m_uploaded->bindValue(0, row.id);
        if (!m_uploaded->exec()) {
            const QString message = describe(*m_uploaded);
            m_uploaded.reset(); // prepared again for the next row
            return message;
        }
        if (m_uploaded->numRowsAffected() == 0)
            return QStringLiteral("Clock database statement changed no row: the punch row %1 is gone")
                .arg(row.idText);
        return QString();
    }

    // Commits rows [from, to). Should the commit fail, each row's uploaded
    // statement runs again on its own; a row that still fails keeps the
    // commit's error.
    void commit(QSqlDatabase &db, const QVector<const Row *> &rows, QStringList &errors, int from, int to)
    {
        if (db.commit())
            return;
        const QString commitError =
            QStringLiteral("Clock database statement failed: ") + SqlText::describeError(db.lastError());
        db.rollback();
        for (int i = from; i < to; ++i) {
            if (!errors.at(i).isEmpty())
                continue;
            if (!markOne(*rows.at(i)).isEmpty())
                errors[i] = commitError;
        }
    }

    static QString describe(const QSqlQuery &query)
    {
        return QStringLiteral("Clock database statement failed: ") + SqlText::describeError(query.lastError());
    }

    SourceConnection &m_connection;
    QString m_uploadedSql;
    std::unique_ptr<QSqlQuery> m_uploaded;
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

ImportRun::ImportRun(TDM &dm, ImportSink &sink)
    : m_dm(&dm)
    , m_ctx(ImportContext::of(dm))
    , m_sink(sink)
{
}

void ImportRun::refreshContext()
{
    if (m_dm)
        m_ctx = ImportContext::of(*m_dm);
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
    if (!inRun) {
        refreshContext();
        m_cloud = std::make_unique<Cloud>(*m_ctx.cloud);
    }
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
        refreshContext();
        m_cloud = std::make_unique<Cloud>(*m_ctx.cloud);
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
    QVector<const Row *> toMark;
    QVector<int> markedRows;
    for (int i = 0; i < rows.size(); ++i) {
        const Row::Outcome outcome = rows.at(i).outcome;
        if (outcome == Row::Outcome::Uploaded || outcome == Row::Outcome::AlreadyInCloud) {
            toMark.append(&rows.at(i));
            markedRows.append(i);
        }
    }
    const QStringList markErrors = m_clock->markUploaded(toMark);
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
    refreshContext();
    m_userIds.clear();
    m_cloud = std::make_unique<Cloud>(*m_ctx.cloud);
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
        qrySRC.setSql(QStringLiteral("UPDATE ") + fields.tableName + QStringLiteral(" set SCBJ='1' WHERE SCBJ='0' "));
        qrySRC.execSql();
        m_clock->setUploadedSql(QStringLiteral("update ") + fields.tableName + QStringLiteral(" set SCBJ='2' where ")
                                + fields.fieldId + QStringLiteral("=?"));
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
        m_sink.memoLine(QStringLiteral("没有需要同步的数据..."));
        WriteLog(QStringLiteral("需要同步的记录数为0"));
        return summary;
    }
    m_sink.memoLine(QStringLiteral("------需要同步的记录数为:%1------").arg(count));
    WriteLog(QStringLiteral("需要同步的记录数为:%1").arg(count));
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
