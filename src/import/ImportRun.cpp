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

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QVector>

#include <functional>

namespace {

const QString PunchTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The uploaded statements of consecutive rows share one transaction of the
// clock database, committed after this many rows or this much time, at the
// end of the run and whenever the run stops. A commit of its own for every
// row makes a file database wait for the disk several times per row, which
// bounds the whole import otherwise. The time bound keeps the clock's own
// software from waiting long for the database. What a crash before a commit
// can cost is only that those rows stay pending: the next run's duplicate
// check finds their cloud rows and marks them without storing them twice.
constexpr int FlagBatchRows = 1000;
constexpr qint64 FlagBatchMs = 250;


// One statement prepared once and executed again with new values for each
// row.
struct PreparedStatement
{
    QString sql;
    std::unique_ptr<QSqlQuery> query;

    void release() { query.reset(); }
};

} // namespace

// ---------------------------------------------------------------------------

// The values of one pending row, read once from the rows in memory.
struct ImportRun::PendingRow
{
    QVariant id;      // selects the row in the uploaded statement
    QString idText;   // the row id as the lines show it
    QString cardNo;   // exactly as read
    QString timeText; // the punch time as the lines show it

    // The memo line of a row that could not be uploaded.
    QString failureLine() const
    {
        return QStringLiteral("同步数据时发生错误, 序号:") + idText + QStringLiteral("编号:") + cardNo
               + QStringLiteral("考勤时间:") + timeText;
    }
};

// ---------------------------------------------------------------------------

void ImportSink::markingFailed(const QString &text)
{
    ShowError(text);
}

// ---------------------------------------------------------------------------

// The statements of one run. The marking and reading steps run once per run
// through the source statement object; the statements that run for every row
// (user lookup, duplicate check, insert, uploaded statement) are prepared once
// and kept until the run ends.
struct ImportRun::Statements
{
    explicit Statements(TDM &dm)
        : m_dm(dm)
        , qrySRC(dm.conSrcDB)
    {
    }

    TDM &m_dm;
    SourceStatement qrySRC; // marking step, then the pending rows

    PreparedStatement lookup;   // sys_user by card number
    PreparedStatement exists;   // the punch in work_point_data already?
    PreparedStatement insert;   // the punch insert
    PreparedStatement uploaded; // SCBJ='2' of one punch row
    QString uploadedSql;        // its text, made once per run from the field map

    // The rows whose uploaded statement ran in the open clock transaction.
    bool flagsOpen = false;
    QElapsedTimer flagsAge;
    QVector<PendingRow> marked;
    // Told about a row whose flag could not be stored when its transaction
    // was committed, with the error's message; empty while nothing is to be
    // reported (once the run has stopped).
    std::function<void(const PendingRow &, const QString &)> onFlagLost;

    // Rows (their id as text) that were pending already before this run's
    // marking step. Only such a row can have reached the cloud in an earlier
    // run (its uploaded statement failed, or its clock transaction was never
    // committed), so only such a row needs the duplicate check. Unknown
    // (carriedKnown false): every row is checked.
    QSet<QString> carried;
    bool carriedKnown = false;

    bool mayBeInCloud(const QString &rowIdText) const { return !carriedKnown || carried.contains(rowIdText); }

    // Reads which rows are pending from an earlier run. Only on a connection
    // that is open: a clock that cannot be reached is left to the marking
    // step to report. Any failure leaves every row to be checked.
    void readCarried(const QString &table, const QString &idColumn)
    {
        carried.clear();
        carriedKnown = false;
        if (idColumn.isEmpty() || !m_dm.conSrcDB.isOpen())
            return;
        try {
            SourceStatement pending(m_dm.conSrcDB);
            pending.setSql(QStringLiteral("SELECT ") + idColumn + QStringLiteral(" FROM ") + table
                           + QStringLiteral(" WHERE SCBJ='1'"));
            pending.open();
            for (; !pending.eof(); pending.next())
                carried.insert(pending.fieldAsText(idColumn));
            carriedKnown = true;
        } catch (const QuarvelError &) {
            carried.clear();
        }
    }

    void releaseCloud()
    {
        lookup.release();
        exists.release();
        insert.release();
    }

    void release()
    {
        releaseCloud();
        commitFlags();
        carried.clear();
        carriedKnown = false;
        uploaded.release();
        qrySRC.close();
    }

    bool flagsDue() const
    {
        return flagsOpen && (marked.size() >= FlagBatchRows || flagsAge.hasExpired(FlagBatchMs));
    }

    // Ends the open clock transaction. Should the commit fail, each row's
    // uploaded statement runs again on its own; a row that still fails is
    // reported as a failed row: it stays pending, and the next run's
    // duplicate check finds its cloud row.
    void commitFlags()
    {
        if (!flagsOpen)
            return;
        flagsOpen = false;
        QVector<PendingRow> rows;
        rows.swap(marked);
        QSqlDatabase db = m_dm.conSrcDB.database();
        if (db.commit())
            return;
        const QString commitError = SqlText::describeError(db.lastError());
        db.rollback();
        for (const PendingRow &row : rows) {
            QString message = commitError;
            if (uploaded.query) {
                uploaded.query->bindValue(0, row.id);
                if (uploaded.query->exec())
                    continue;
                message = SqlText::describeError(uploaded.query->lastError());
            }
            if (onFlagLost)
                onFlagLost(row, QStringLiteral("Clock database statement failed: ") + message);
        }
    }

    // Executes a cloud statement with the values bound in order; a SELECT is
    // left positioned before its first row. Raises DatabaseError.
    QSqlQuery &runCloud(PreparedStatement &statement, const QString &sql, const QVariantList &values)
    {
        CloudConnection &connection = m_dm.ZConDstDB;
        if (!connection.isConnected()) {
            // Statements prepared on an earlier connection are of no use on a
            // new one.
            releaseCloud();
            connection.connect();
        }
        if (!statement.query || statement.sql != sql) {
            statement.query = std::make_unique<QSqlQuery>(connection.database());
            statement.query->setForwardOnly(true);
            statement.sql = sql;
            if (!statement.query->prepare(sql))
                failCloud(statement);
        }
        for (int i = 0; i < values.size(); ++i)
            statement.query->bindValue(i, values.at(i));
        if (!statement.query->exec())
            failCloud(statement);
        return *statement.query;
    }

    [[noreturn]] void failCloud(PreparedStatement &statement)
    {
        const QSqlError error = statement.query->lastError();
        // Every statement goes before the connection may be dropped: a lost
        // connection takes its prepared statements with it.
        releaseCloud();
        m_dm.ZConDstDB.noteFailure(error);
        throw DatabaseError(QStringLiteral("Cloud statement failed: ") + SqlText::describeError(error));
    }

    // The uploaded statement of the row, in the open clock transaction
    // (begun here when none is open).
    void markUploaded(const PendingRow &row)
    {
        if (!flagsOpen)
            m_dm.conSrcDB.ensureOpen();
        if (!uploaded.query) {
            uploaded.query = std::make_unique<QSqlQuery>(m_dm.conSrcDB.database());
            uploaded.query->setForwardOnly(true);
            if (!uploaded.query->prepare(uploadedSql))
                failSource();
        }
        if (!flagsOpen) {
            // A driver without transactions runs each statement on its own.
            flagsOpen = m_dm.conSrcDB.database().transaction();
            flagsAge.start();
        }
        uploaded.query->bindValue(0, row.id);
        if (!uploaded.query->exec())
            failSource();
        if (flagsOpen)
            marked.append(row);
    }

    [[noreturn]] void failSource()
    {
        const QSqlError error = uploaded.query->lastError();
        // Some errors end the whole transaction: the rows before this one
        // are committed (or marked again one by one) before it is reported.
        commitFlags();
        uploaded.release(); // prepared again for the next row
        throw DatabaseError(QStringLiteral("Clock database statement failed: ") + SqlText::describeError(error));
    }
};

// Marks the span of one run: the remembered user ids and the prepared
// statements belong to it alone.
class ImportRun::RunScope final
{
public:
    explicit RunScope(ImportRun &run)
        : m_run(run)
    {
        m_run.m_userIds.clear();
        m_run.statements().release();
        m_run.m_inRun = true;
    }
    ~RunScope()
    {
        m_run.m_inRun = false;
        m_run.m_userIds.clear();
        if (m_run.m_statements) {
            // The flags of the rows handled so far are kept also when the
            // run stops on an error; nothing is reported any more.
            m_run.m_statements->onFlagLost = nullptr;
            m_run.m_statements->release();
        }
    }
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;

private:
    ImportRun &m_run;
};

// ---------------------------------------------------------------------------

ImportRun::ImportRun(TDM &dm, ImportSink &sink)
    : m_dm(dm)
    , m_sink(sink)
{
}

ImportRun::~ImportRun() = default;

ImportRun::Statements &ImportRun::statements()
{
    if (!m_statements)
        m_statements = std::make_unique<Statements>(m_dm);
    return *m_statements;
}

int ImportRun::LookupUserId(const QString &cardNo)
{
    const QString column = m_dm.UserNoField.isEmpty() ? CloudTables::DefaultUserNoField : m_dm.UserNoField;
    Statements &st = statements();
    QSqlQuery &query = st.runCloud(st.lookup, CloudTables::userLookupSql(column), {cardNo, m_dm.TenantId});
    int userId = 0;
    if (query.next()) {
        const QVariant value = query.value(0);
        userId = value.isNull() ? 0 : value.toInt();
    }
    query.finish();
    if (!m_inRun)
        st.releaseCloud();
    return userId;
}

int ImportRun::userIdFor(const QString &cardNo, bool *remembered)
{
    const auto known = m_userIds.constFind(cardNo);
    *remembered = known != m_userIds.constEnd();
    if (*remembered)
        return *known;
    const int userId = LookupUserId(cardNo);
    m_userIds.insert(cardNo, userId);
    return userId;
}

void ImportRun::uploadRow(int userId, const PendingRow &row)
{
    Statements &st = statements();
    const QDateTime punchTime = st.qrySRC.fieldAsDateTime(fields.fieldCardTime);
    if (!punchTime.isValid())
        throw QuarvelError(QStringLiteral("The punch time \"%1\" is not a date and time").arg(row.timeText));
    const QString when = punchTime.toString(PunchTimeFormat);

    // A punch whose cloud row was stored by an earlier run, whose uploaded
    // statement then failed, is offered again: it must not be stored twice.
    // A row that was new when this run began cannot be in the cloud yet.
    const bool check = st.mayBeInCloud(row.idText);
    bool stored = false;
    if (check) {
        m_firstCloudStepFailed = true;
        QSqlQuery &exists = st.runCloud(st.exists, CloudTables::PunchExistsSql,
                                        {userId, when, m_dm.PointId, m_dm.TenantId, CloudTables::FingerprintPunch});
        m_firstCloudStepFailed = false;
        stored = exists.next();
        exists.finish();
    }

    if (!stored) {
        // Without the check the insert is the row's first cloud statement.
        m_firstCloudStepFailed = !check;
        st.runCloud(st.insert, CloudTables::PunchInsertSql,
                    {userId, when, CloudTables::FingerprintPunch, m_dm.PointId, m_dm.TenantId,
                     CloudTables::StatusValid, CloudTables::FingerprintPunch});
        m_firstCloudStepFailed = false;
    }

    st.markUploaded(row);
}

ImportSummary ImportRun::RunImport()
{
    RunScope scope(*this);
    Statements &st = statements();
    ImportSummary summary;
    // A row reported uploaded whose flag was lost when its clock transaction
    // could not be committed: a failed row after all, as if its uploaded
    // statement had failed.
    st.onFlagLost = [this, &summary](const PendingRow &row, const QString &message) {
        --summary.uploaded;
        ++summary.failed;
        m_sink.memoLine(row.failureLine());
        WriteLog(QStringLiteral("同步数据时出现错误:内容为:") + message);
    };

    m_sink.setProgress(0, 0);

    // Marking step: every new row becomes pending.
    try {
        if (!SqlText::isPlainIdentifier(fields.tableName) || !(fields.fieldId.isEmpty() || SqlText::isPlainIdentifier(fields.fieldId)))
            throw DatabaseError(QStringLiteral("The punch table or its row id column is not a plain name"));
        st.readCarried(fields.tableName, fields.fieldId);
        st.qrySRC.close();
        st.qrySRC.setSql(QStringLiteral("UPDATE ") + fields.tableName + QStringLiteral(" set SCBJ='1' WHERE SCBJ='0' "));
        st.qrySRC.execSql();
        st.uploadedSql = QStringLiteral("update ") + fields.tableName + QStringLiteral(" set SCBJ='2' where ")
                         + fields.fieldId + QStringLiteral("=?");
    } catch (const QuarvelError &) {
        m_sink.markingFailed(UMsgConst::MarkingFailed);
        return summary;
    }
    summary.started = true;

    // Reading step: every pending row, in memory.
    st.qrySRC.close();
    st.qrySRC.setSql(m_dm.SourceSql);
    // The pending rows are held in memory: only the three columns the run
    // reads, not every column of the punch and person tables.
    st.qrySRC.keepOnly({fields.fieldId, fields.fieldCardNo, fields.fieldCardTime});
    st.qrySRC.open();

    const int count = st.qrySRC.recordCount();
    summary.pending = count;
    if (count < 1) {
        m_sink.memoLine(QStringLiteral("没有需要同步的数据..."));
        WriteLog(QStringLiteral("需要同步的记录数为0"));
        return summary;
    }
    m_sink.memoLine(QStringLiteral("------需要同步的记录数为:%1------").arg(count));
    WriteLog(QStringLiteral("需要同步的记录数为:%1").arg(count));
    m_sink.setProgress(0, count);

    int n = 0;
    while (!st.qrySRC.eof()) {
        const PendingRow row{st.qrySRC.field(fields.fieldId), st.qrySRC.fieldAsText(fields.fieldId),
                             st.qrySRC.fieldAsText(fields.fieldCardNo), st.qrySRC.fieldAsText(fields.fieldCardTime)};

        // Not protected: a cloud that cannot be asked ends the run here.
        bool remembered = false;
        const int userId = userIdFor(row.cardNo, &remembered);
        ++n;
        m_sink.setProgress(n, count);

        if (userId < 1) {
            const QString line = QStringLiteral("同步错误[人员档案的人员编号设置错误](") + QString::number(n)
                                 + QStringLiteral("):序号:") + row.idText + QStringLiteral(" 编号:") + row.cardNo
                                 + QStringLiteral(" 考勤时间:") + row.timeText;
            m_sink.memoLine(line);
            WriteLog(line);
            ++summary.notFound;
        } else {
            bool marked = false;
            m_firstCloudStepFailed = false;
            try {
                uploadRow(userId, row);
                marked = true;
                ++summary.uploaded;
                const QString line = QStringLiteral("同步成功(") + QString::number(n) + QStringLiteral("):序号:")
                                     + row.idText + QStringLiteral(" 编号:") + row.cardNo
                                     + QStringLiteral(" 考勤时间:") + row.timeText;
                m_sink.memoLine(line);
                WriteLog(line);
            } catch (const QuarvelError &error) {
                // The user id was remembered, so this row asked the cloud
                // nothing before its duplicate check. When that check finds
                // the cloud gone, a lookup would have found it gone as well:
                // the run ends here, as it does when a lookup fails.
                if (remembered && m_firstCloudStepFailed && !m_dm.ZConDstDB.isConnected())
                    throw;
                // A lost cloud drops the remembered user ids, so the next row
                // asks the cloud again and meets the outage at its lookup.
                if (!m_dm.ZConDstDB.isConnected())
                    m_userIds.clear();
                if (!marked)
                    ++summary.failed;
                m_sink.memoLine(row.failureLine());
                WriteLog(QStringLiteral("同步数据时出现错误:内容为:") + error.message());
            }
        }

        if (st.flagsDue())
            st.commitFlags();
        st.qrySRC.next();
        m_sink.keepAlive();
    }
    st.commitFlags();
    return summary;
}
