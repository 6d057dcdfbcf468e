/*
 * Wraps one named QODBC connection per SourceConnection, plus a statement class that runs SQL
 * through it and, for a SELECT, copies the kept columns of every row into memory before the caller
 * walks them. SourceConnection::open checks the driver and any required file, then opens with the
 * stored text. SourceStatement sends both execSql and open through runStatement, which opens the
 * connection on demand. Field reads then come from the copied rows by case-insensitive column
 * name, and date, time and punch-time values are given fixed text forms.
 */
#include "SourceDb.h"

#include "ConnectionText.h"
#include "Errors.h"
#include "PunchTime.h"
#include "SqlText.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>

namespace {

// Each connection gets its own name in Qt's connection registry, so several SourceConnection
// objects never share, close or remove one another's connection.
QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    // The atomic counter keeps names distinct across threads; fetchAndAdd returns the value before
    // the add, so the first name ends in 1.
    return QStringLiteral("quarvel-source-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// Empty for every type other than date, time and date-time, so fieldAsText then falls back to
// toString.
QString dateTimeText(const QVariant &value)
{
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
    // Only registers the driver under this name; nothing opens until open(). With no QODBC driver
    // the registered database is invalid, which open() reports as a setting error.
    QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_name);
}

SourceConnection::~SourceConnection()
{
    {
        // The handle lives in its own block so it is gone before removeDatabase, which warns while
        // a handle to the connection still exists.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void SourceConnection::setConnectionText(const QString &text)
{
    m_text = text;
}

void SourceConnection::setRequiredFile(const QString &path)
{
    m_requiredFile = path;
    // The flag stays set even for an empty path, and open() then refuses with the missing-file
    // error.
    m_fileRequired = true;
}

void SourceConnection::clearRequiredFile()
{
    m_requiredFile.clear();
    m_fileRequired = false;
}

QString SourceConnection::connectionText() const
{
    return m_text;
}

void SourceConnection::open()
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (!db.isValid())
        throw DatabaseError(QStringLiteral("找不到 ODBC 数据库驱动，请重新安装本程序。"),
                            QStringLiteral("Cannot open the clock database: the ODBC driver is not available"),
                            DatabaseError::Kind::Setting);
    // Closing first makes a changed connection text take effect on this open.
    if (db.isOpen())
        db.close();
    // The file is checked before the driver is asked, so a missing Access file gives the setting
    // message with the path in native separators rather than a driver error.
    if (m_fileRequired && (m_requiredFile.isEmpty() || !QFileInfo(m_requiredFile).isFile()))
        throw DatabaseError(QStringLiteral("考勤机数据库文件不存在，请在考勤配置里重新选择数据库文件。"),
                            QStringLiteral("Cannot open the clock database: no such file: %1")
                                .arg(QDir::toNativeSeparators(m_requiredFile)),
                            DatabaseError::Kind::Setting);
    // QODBC takes the whole connection text as the database name.
    db.setDatabaseName(m_text);
    if (!db.open()) {
        // Drivers may quote parts of the connection text in their message;
        // whatever of it could carry a password is taken out.
        const QString reason = ConnectionText::redact(SqlText::describeError(db.lastError()), m_text);
        throw DatabaseError(QStringLiteral("连接考勤机数据库出错，请在考勤配置里检查数据库文件（或地址、用户和密码）后再试。"),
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
    // Only the read rows are dropped; the SQL and binds stay, so the same statement can run again.
    m_columns.clear();
    m_rows.clear();
    m_pos = 0;
}

void SourceStatement::setSql(const QString &sql)
{
    // Binds and the keepOnly list are cleared here, so they must be given after setSql.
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

const QString StatementSentence =
    QStringLiteral("读写考勤机数据库出错，请在考勤配置里检查考勤机类型、数据库和初始化后再试。");

// Runs the statement (prepared with positional binds when there are any) and
// hands the active query to `read`. Raises DatabaseError on failure.
template<typename Read>
void runStatement(SourceConnection &connection, const QString &sql, const QVector<QVariant> &binds, Read read)
{
    connection.ensureOpen();
    QSqlQuery query(connection.database());
    // The rows are read once in order, so no scrolling result is needed.
    query.setForwardOnly(true);
    bool ok = false;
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
        throw DatabaseError(StatementSentence,
                            QStringLiteral("Clock database statement failed: ") + SqlText::describeError(query.lastError()));
    // read runs while the query is still alive; any DatabaseError it raises passes through to the
    // caller.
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
    close();
    QStringList columns;
    QVector<QVector<QVariant>> rows;
    // Columns and rows gather in locals and are stored only after the whole read succeeds, so a
    // failed read leaves the statement empty, as close() left it.
    runStatement(m_connection, m_sql, m_binds, [&](QSqlQuery &query) {
        const QSqlRecord record = query.record();
        QVector<int> indexes;
        for (int i = 0; i < record.count(); ++i) {
            const QString name = record.fieldName(i);
            // An empty keep list keeps every column; empty names in the list never match.
            bool kept = m_keep.isEmpty();
            for (const QString &wanted : std::as_const(m_keep)) {
                if (!wanted.isEmpty() && name.compare(wanted, Qt::CaseInsensitive) == 0)
                    kept = true;
            }
            // Only the first column of a name counts, as for field access.
            for (const QString &taken : std::as_const(columns)) {
                // With a keep list, a repeat of an already kept name is dropped: keep {"id"} over
                // columns ID, name, id keeps only index 0. Without a list repeats stay, but
                // columnIndex finds the first.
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
        // A driver error while stepping would otherwise look like the end of the rows.
        if (query.lastError().isValid())
            throw DatabaseError(StatementSentence,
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
    // True at once when the SELECT gave no rows.
    return m_pos >= m_rows.size();
}

void SourceStatement::next()
{
    // next() past the last row does nothing, so eof() stays true.
    if (m_pos < m_rows.size())
        ++m_pos;
}

int SourceStatement::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw DatabaseError(QStringLiteral("考勤机数据库的记录里没有字段 %1，请在考勤配置里检查考勤机类型。").arg(name),
                        QStringLiteral("Field '%1' not found").arg(name));
}

QVariant SourceStatement::field(const QString &name) const
{
    // The column is looked up before the eof test, so a wrong name raises even when there is no
    // current row.
    const int index = columnIndex(name);
    // A known column with no current row reads as a null QVariant.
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
    // raw is optional; when given it receives the value's raw text alongside the normalised one.
    if (raw)
        *raw = PunchTime::rawText(value);
    return PunchTime::normalise(value);
}

QDateTime SourceStatement::fieldAsDateTime(const QString &name) const
{
    const QString text = fieldAsPunchTime(name);
    if (text.isEmpty())
        return QDateTime();
    // The first ten characters are taken as the date and the text from the twelfth on as the time;
    // the parts are built as UTC so no local daylight-saving rule can make the moment invalid.
    return QDateTime(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")),
                     QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss")), Qt::UTC);
}
