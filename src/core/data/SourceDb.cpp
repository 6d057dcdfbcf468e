/*
 * Reads and updates a clock database over ODBC. SourceConnection registers its own QODBC
 * connection under a unique name and opens it from its Target's connection text, lazily through
 * ensureOpen. SourceStatement runs one statement, copies the whole result into memory, and lets
 * the caller walk it with eof and next, reading fields by case-insensitive name.
 * SourceRowStatement runs one prepared statement with a single bound id per row, either reporting
 * an error per row or undoing everything on the first failure. Failures surface as DatabaseError.
 */
#include "core/data/SourceDb.h"

#include "core/data/ConnectionText.h"
#include "core/data/PunchTime.h"
#include "core/data/SqlText.h"
#include "core/messages/UMsgConst.h"
#include "core/settings/Errors.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>

#include <algorithm>

namespace {

QString nextConnectionName()
{
    // The counter is atomic, so connections built on different threads still get distinct names.
    // The old value plus one makes the first name end in 1.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("quarvel-source-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

QString dateTimeText(const QVariant &value)
{
    // An empty result for any other type makes fieldAsText fall back to toString().
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        // The fields, not toString(): a local time in a daylight-saving gap
        // is an invalid QDateTime whose fields are still right.
        const QDateTime dt = value.toDateTime();
        if (!dt.date().isValid() || !dt.time().isValid())
            return QString();
        return dt.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
               + dt.time().toString(QStringLiteral("HH:mm:ss"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return QString();
    }
}

} // namespace

// ---------------------------------------------------------------------------
// SourceConnection

SourceConnection::SourceConnection()
    : m_name(nextConnectionName())
{
    // When the driver is missing, the registered handle is invalid, and open() reports that.
    QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
}

SourceConnection::~SourceConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

SourceConnection::Target SourceConnection::target() const
{
    return m_target;
}

void SourceConnection::setTarget(const Target &target)
{
    m_target = target;
}

void SourceConnection::setConnectionText(const QString &text)
{
    m_target.text = text;
}

QString SourceConnection::connectionText() const
{
    return m_target.text;
}

void SourceConnection::open()
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (!db.isValid())
        throw DatabaseError(UMsgConst::SourceNoDriver,
                            QStringLiteral("Cannot open the clock database: the ODBC driver is not available"),
                            DatabaseError::Kind::Setting);
    if (db.isOpen())
        db.close();
    // An empty path, or one naming no regular file (a folder, say), counts as missing. This is a
    // Setting error raised before the driver is asked; a driver failure is a Network error.
    if (m_target.fileRequired
        && (m_target.requiredFile.isEmpty() || !QFileInfo(m_target.requiredFile).isFile()))
        throw DatabaseError(UMsgConst::SourceFileMissing,
                            QStringLiteral("Cannot open the clock database: no such file: %1")
                                .arg(QDir::toNativeSeparators(m_target.requiredFile)),
                            DatabaseError::Kind::Setting);
    db.setDatabaseName(m_target.text);
    if (!db.open()) {
        // Drivers may quote parts of the connection text in their message;
        // whatever of it could carry a password is taken out.
        const QString reason = ConnectionText::redact(SqlText::describeError(db.lastError()), m_target.text);
        throw DatabaseError(UMsgConst::SourceOpenError,
                            QStringLiteral("Cannot open the clock database: ") + reason,
                            DatabaseError::Kind::Network);
    }
}

void SourceConnection::close()
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen())
        db.close();
}

bool SourceConnection::isOpen() const
{
    return QSqlDatabase::database(m_name, false).isOpen();
}

void SourceConnection::ensureOpen()
{
    // An open connection is kept as it is, even if the target changed after it was opened.
    if (!isOpen())
        open();
}

QSqlDatabase SourceConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

// ---------------------------------------------------------------------------
// SourceStatement

SourceStatement::SourceStatement(SourceConnection &connection)
    : m_connection(connection)
{
}

void SourceStatement::close()
{
    m_columns.clear();
    m_rows.clear();
    m_pos = 0;
}

// Also clears the binds and the kept names, so keepOnly and addBindValue belong after setSql.
void SourceStatement::setSql(const QString &sql)
{
    close();
    m_sql = sql;
    m_binds.clear();
    m_keep.clear();
}

void SourceStatement::keepOnly(const QStringList &names)
{
    m_keep = names;
}

void SourceStatement::addBindValue(const QVariant &value)
{
    m_binds.append(value);
}

namespace {

// Runs the statement (prepared with positional binds when there are any) and
// hands the active query to `read`. Raises DatabaseError on failure.
template<typename Read>
void runStatement(SourceConnection &connection, const QString &sql, const QVector<QVariant> &binds, Read read)
{
    connection.ensureOpen();
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    bool ok = false;
    // Without binds the text runs directly. Otherwise the values are bound positionally, in the
    // order they were added.
    if (binds.isEmpty()) {
        ok = query.exec(sql);
    } else {
        ok = query.prepare(sql);
        if (ok) {
            for (const QVariant &value : binds)
                query.addBindValue(value);
            ok = query.exec();
        }
    }
    if (!ok)
        throw DatabaseError(UMsgConst::SourceStatementSentence,
                            QStringLiteral("Clock database statement failed: ") + SqlText::describeError(query.lastError()));
    read(query);
}

} // namespace

void SourceStatement::execSql()
{
    close();
    runStatement(m_connection, m_sql, m_binds, [](QSqlQuery &) {});
}

void SourceStatement::open()
{
    // The old result is dropped first, so after a failure the statement holds no rows and no
    // columns.
    close();
    QStringList columns;
    QVector<QVector<QVariant>> rows;
    runStatement(m_connection, m_sql, m_binds, [&](QSqlQuery &query) {
        const QSqlRecord record = query.record();
        QVector<int> indexes;
        for (int i = 0; i < record.count(); ++i) {
            const QString name = record.fieldName(i);
            // Example: for columns userid, checktime, USERID with keep list {userid}, only the
            // first userid is kept. Without a keep list every column is kept, duplicates included,
            // and columnIndex finds the first.
            bool kept = m_keep.isEmpty();
            for (const QString &wanted : std::as_const(m_keep)) {
                if (!wanted.isEmpty() && name.compare(wanted, Qt::CaseInsensitive) == 0)
                    kept = true;
            }
            // Only the first column of a name counts, as for field access.
            for (const QString &taken : std::as_const(columns)) {
                if (kept && !m_keep.isEmpty() && taken.compare(name, Qt::CaseInsensitive) == 0)
                    kept = false;
            }
            if (kept) {
                columns.append(name);
                indexes.append(i);
            }
        }
        while (query.next()) {
            QVector<QVariant> row;
            row.reserve(indexes.size());
            for (const int i : std::as_const(indexes))
                row.append(query.value(i));
            rows.append(std::move(row));
        }
        // next() also returns false when fetching fails, so the error is checked to tell a failed
        // read from the end of the rows.
        if (query.lastError().isValid())
            throw DatabaseError(UMsgConst::SourceStatementSentence,
                                QStringLiteral("Clock database read failed: ") + SqlText::describeError(query.lastError()));
    });
    m_columns = std::move(columns);
    m_rows = std::move(rows);
    m_pos = 0;
}

int SourceStatement::recordCount() const
{
    return int(m_rows.size());
}

bool SourceStatement::eof() const
{
    return m_pos >= m_rows.size();
}

void SourceStatement::next()
{
    // Stepping past the end does nothing, so eof stays true.
    if (m_pos < m_rows.size())
        ++m_pos;
}

int SourceStatement::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw DatabaseError(UMsgConst::SourceNoField.arg(name),
                        QStringLiteral("Field '%1' not found").arg(name));
}

QVariant SourceStatement::field(const QString &name) const
{
    // The column is looked up first, so an unknown name throws even on an empty result, while a
    // known name past the end gives a null value.
    const int index = columnIndex(name);
    if (eof())
        return QVariant();
    return m_rows.at(m_pos).at(index);
}

QString SourceStatement::fieldAsText(const QString &name) const
{
    const QVariant value = field(name);
    if (value.isNull())
        return QString();
    const QString asDateTime = dateTimeText(value);
    if (!asDateTime.isEmpty())
        return asDateTime;
    return value.toString();
}

QString SourceStatement::fieldAsPunchTime(const QString &name, QString *raw) const
{
    const QVariant value = field(name);
    if (raw)
        *raw = PunchTime::rawText(value);
    return PunchTime::normalise(value);
}

QDateTime SourceStatement::fieldAsDateTime(const QString &name) const
{
    const QString text = fieldAsPunchTime(name);
    if (text.isEmpty())
        return QDateTime();
    // The normalised fields go into a UTC date-time, so no local-zone gap can invalidate or move
    // them. left(10) is the date and mid(11) the time of "yyyy-MM-dd HH:mm:ss".
    return QDateTime(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")),
                     QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss")), Qt::UTC);
}

// ---------------------------------------------------------------------------

namespace {

QString describeStatementError(const QSqlError &error)
{
    return QStringLiteral("Clock database statement failed: ") + SqlText::describeError(error);
}

} // namespace

SourceRowStatement::SourceRowStatement(SourceConnection &connection)
    : m_connection(connection)
{
}

SourceRowStatement::~SourceRowStatement()
{
    release();
}

void SourceRowStatement::setSql(const QString &sql)
{
    // A new text drops the prepared query, so execOne prepares the new one on its next call.
    m_query.reset();
    m_sql = sql;
}

void SourceRowStatement::release()
{
    m_query.reset();
}

QStringList SourceRowStatement::runForRows(const QVariantList &ids, const QStringList &idTexts)
{
    // The result has one entry per id, empty for a row that succeeded; idTexts only name rows in
    // messages. If the connection cannot open, every row gets that one message.
    QStringList errors;
    errors.reserve(ids.size());
    for (int i = 0; i < ids.size(); ++i)
        errors.append(QString());
    if (ids.isEmpty())
        return errors;
    try {
        m_connection.ensureOpen();
    } catch (const QuarvelError &error) {
        for (QString &e : errors)
            e = error.message();
        return errors;
    }

    QSqlDatabase db = m_connection.database();
    // transaction() returns false when the driver offers none; each row then stands alone and no
    // commit is made here.
    bool open = db.transaction();
    int begun = 0; // first row of the open transaction
    for (int i = 0; i < ids.size(); ++i) {
        errors[i] = runOne(ids.at(i), idTexts.value(i));
        // Example with five rows where row 2 fails: rows 0 and 1 are committed, a new transaction
        // starts for rows 3 and 4, and those are committed after the loop.
        if (!errors.at(i).isEmpty() && open) {
            // Some errors end the whole transaction on some drivers: the
            // rows before this one are committed before going on.
            commit(db, ids, idTexts, errors, begun, i);
            open = db.transaction();
            begun = i + 1;
        }
    }
    if (open)
        commit(db, ids, idTexts, errors, begun, int(ids.size()));
    return errors;
}

int SourceRowStatement::runAllOrNothing(const QVariantList &ids)
{
    // The result is the sum of changed rows; a negative count, given when a driver cannot tell,
    // adds nothing.
    if (ids.isEmpty())
        return 0;
    m_connection.ensureOpen();
    QSqlDatabase db = m_connection.database();
    const bool transaction = db.transaction();
    int changed = 0;
    for (const QVariant &id : ids) {
        int rows = 0;
        const QString error = execOne(id, &rows);
        // The first failing row rolls the transaction back and raises its message. Without a
        // transaction, the rows run before it stay changed.
        if (!error.isEmpty()) {
            if (transaction)
                db.rollback();
            throw DatabaseError(error);
        }
        changed += std::max(0, rows);
    }
    if (transaction && !db.commit()) {
        const QString message = SqlText::describeError(db.lastError());
        db.rollback();
        throw DatabaseError(QStringLiteral("Clock database commit failed: ") + message);
    }
    return changed;
}

QString SourceRowStatement::runOne(const QVariant &id, const QString &idText)
{
    int rows = 0;
    const QString error = execOne(id, &rows);
    if (!error.isEmpty())
        return error;
    // No changed row means no row has this id any more, which counts as an error.
    if (rows == 0)
        return QStringLiteral("Clock database statement changed no row: the punch row %1 is gone").arg(idText);
    return QString();
}

QString SourceRowStatement::execOne(const QVariant &id, int *rowsChanged)
{
    // The query is prepared once and reused for every id, bound at position 0.
    if (!m_query) {
        m_query = std::make_unique<QSqlQuery>(m_connection.database());
        m_query->setForwardOnly(true);
        if (!m_query->prepare(m_sql)) {
            const QString message = describeStatementError(m_query->lastError());
            m_query.reset();
            return message;
        }
    }
    m_query->bindValue(0, id);
    if (!m_query->exec()) {
        const QString message = describeStatementError(m_query->lastError());
        m_query.reset(); // prepared again for the next row
        return message;
    }
    *rowsChanged = m_query->numRowsAffected();
    return QString();
}

void SourceRowStatement::commit(QSqlDatabase &db, const QVariantList &ids, const QStringList &idTexts,
                                QStringList &errors, int from, int to)
{
    if (db.commit())
        return;
    // After a failed commit the rows are rolled back and run again outside a transaction. A row
    // that fails or changes nothing on this second run gets the commit's message, a row that
    // succeeds keeps an empty entry, and rows with their own error are left alone.
    const QString commitError = describeStatementError(db.lastError());
    db.rollback();
    for (int i = from; i < to; ++i) {
        if (!errors.at(i).isEmpty())
            continue;
        if (!runOne(ids.at(i), idTexts.at(i)).isEmpty())
            errors[i] = commitError;
    }
}
