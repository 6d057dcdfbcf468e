#include "SourceDb.h"

#include "ConnectionText.h"
#include "Errors.h"
#include "SqlText.h"

#include <QAtomicInteger>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>

namespace {

QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("quarvel-source-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

QString dateTimeText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return QString();
    }
}

// "yyyy-MM-dd HH:mm:ss", also with 'T' in place of the blank and with a
// fractional part of any length.
QDateTime parseDateTimeText(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d+))?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return QDateTime();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    int msec = 0;
    if (m.capturedLength(7) > 0)
        msec = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), msec);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

} // namespace

// ---------------------------------------------------------------------------
// SourceConnection

SourceConnection::SourceConnection()
    : m_name(nextConnectionName())
{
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

void SourceConnection::setConnectionText(const QString &text)
{
    m_text = text;
}

QString SourceConnection::connectionText() const
{
    return m_text;
}

void SourceConnection::open()
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (!db.isValid())
        throw DatabaseError(QStringLiteral("Cannot open the clock database: the ODBC driver is not available"));
    if (db.isOpen())
        db.close();
    db.setDatabaseName(m_text);
    if (!db.open()) {
        // Drivers may quote parts of the connection text in their message;
        // whatever of it could carry a password is taken out.
        const QString reason = ConnectionText::redact(SqlText::describeError(db.lastError()), m_text);
        throw DatabaseError(QStringLiteral("Cannot open the clock database: ") + reason);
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
    m_columns.clear();
    m_rows.clear();
    m_pos = 0;
}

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
        throw DatabaseError(QStringLiteral("Clock database statement failed: ") + SqlText::describeError(query.lastError()));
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
    runStatement(m_connection, m_sql, m_binds, [&](QSqlQuery &query) {
        const QSqlRecord record = query.record();
        QVector<int> indexes;
        for (int i = 0; i < record.count(); ++i) {
            const QString name = record.fieldName(i);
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
        if (query.lastError().isValid())
            throw DatabaseError(QStringLiteral("Clock database read failed: ") + SqlText::describeError(query.lastError()));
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
    if (m_pos < m_rows.size())
        ++m_pos;
}

int SourceStatement::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw DatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

QVariant SourceStatement::field(const QString &name) const
{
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

QDateTime SourceStatement::fieldAsDateTime(const QString &name) const
{
    const QVariant value = field(name);
    if (value.isNull())
        return QDateTime();
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0));
    default:
        return parseDateTimeText(value.toString());
    }
}
