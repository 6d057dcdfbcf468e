/*
 * Reaches the cloud MySQL database through three pieces. CloudConnection owns a QMYSQL connection
 * under its own name. Each CloudQuery enters itself in its connection's list, so every close of
 * the connection first resets each query's QSqlQuery. CloudStatements keeps prepared QSqlQuery
 * objects keyed by their text. A failed statement goes through noteFailure, which closes the
 * connection only on a lost connection; the next open or run then reconnects with the stored
 * config.
 */
#include "core/data/CloudDb.h"

#include "core/data/SqlText.h"
#include "core/messages/UMsgConst.h"
#include "core/settings/Errors.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QSqlError>
#include <QSqlRecord>

namespace {

// The counter starts at zero, so the first name is quarvel-cloud-1. Being atomic, it cannot give
// the same name to two connections made on different threads.
QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("quarvel-cloud-%1").arg(counter.fetchAndAddRelaxed(1) + 1);
}

// Every occurrence of the password becomes ***. An empty password is skipped, since replacing
// empty text would scatter *** all through the message.
QString withoutSecret(QString text, const QString &secret)
{
    if (!secret.isEmpty())
        text.replace(secret, QStringLiteral("***"));
    return text;
}

// Errors after which the connection is of no more use: the client could not
// reach the server (2002, 2003) or lost it (2006, 2013).
bool lostConnection(const QSqlError &error)
{
    // A connection-type error counts as lost whatever its native code.
    if (error.type() == QSqlError::ConnectionError)
        return true;
    bool ok = false;
    // The native code is text; one that is not a number never counts as lost.
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && (code == 2002 || code == 2003 || code == 2006 || code == 2013);
}

int nativeCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    // A missing or non-numeric code gives 0, which connectError treats as a network failure.
    return ok ? code : 0;
}

// The failure of a connect, told apart by the server's error: the account or
// the database refused (a setting of this program, not the network), or the
// server not reached.
DatabaseError connectError(const QSqlError &error, const QString &detail)
{
    // Only these three codes are blamed on the account; every other code, 0 included, is a network
    // failure.
    switch (nativeCode(error)) {
    case 1044: // the account may not use that database (or it does not exist)
        return DatabaseError(UMsgConst::CloudDatabaseDenied, detail, DatabaseError::Kind::Account);
    case 1045: // access denied for the account
        return DatabaseError(UMsgConst::CloudAccountDenied, detail, DatabaseError::Kind::Account);
    case 1049: // unknown database
        return DatabaseError(UMsgConst::CloudDatabaseUnknown, detail, DatabaseError::Kind::Account);
    default:
        return DatabaseError(UMsgConst::CloudNetworkSentence, detail, DatabaseError::Kind::Network);
    }
}

// A date or time value that is there (not NULL) and still not readable: what
// the driver gives when it could not decode the column.
bool unreadableDateTime(const QVariant &value)
{
    // A NULL is not unreadable; valueText turns it into empty text.
    if (value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        // A date-time counts as unreadable when either its date or its time part is invalid.
        return !value.toDateTime().date().isValid() || !value.toDateTime().time().isValid();
    case QMetaType::QDate:
        return !value.toDate().isValid();
    case QMetaType::QTime:
        return !value.toTime().isValid();
    default:
        return false;
    }
}

// Fixed formats keep the text independent of the locale, e.g. a DATETIME reads as 2024-03-05
// 08:07:09.
QString valueText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return value.toString();
    }
}

} // namespace

// ---------------------------------------------------------------------------
// CloudConnection

CloudConnection::CloudConnection()
    : m_name(nextConnectionName())
{
    // With the driver missing, this entry is invalid and connect reports CloudNoDriver.
    QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_name);
}

CloudConnection::~CloudConnection()
{
    releaseResults();
    {
        // The scope ends this handle before removeDatabase; Qt warns about a connection still in
        // use when a handle outlives removal.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void CloudConnection::configure(const CloudConfig &config)
{
    // Only stored; an open connection keeps its old values until the next connect.
    m_config = config;
}

void CloudConnection::connect()
{
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (!db.isValid())
        throw DatabaseError(UMsgConst::CloudNoDriver,
                            QStringLiteral("Cannot connect to the cloud database: the MySQL driver is not available"),
                            DatabaseError::Kind::Setting);
    // Reconnecting first releases every query's result, then closes the open connection.
    if (db.isOpen()) {
        releaseResults();
        db.close();
    }
    // The raw text of the setting is shown when there is some, e.g. CloudPort "70000"; otherwise
    // the number is shown.
    if (m_config.port < 1 || m_config.port > 65535)
        throw DatabaseError(UMsgConst::CloudBadPort,
                            QStringLiteral("Cannot connect to the cloud database: CloudPort \"%1\" is not a port number")
                                .arg(m_config.portText.isEmpty() ? QString::number(m_config.port) : m_config.portText),
                            DatabaseError::Kind::Setting);
    db.setHostName(m_config.host);
    db.setPort(m_config.port);
    db.setDatabaseName(m_config.database);
    db.setUserName(m_config.user);
    db.setPassword(m_config.password);
    // A host that does not answer must not hold the clerk forever, neither
    // when connecting nor when a server stops answering in the middle of a
    // statement: each wait ends with the network error after its bound. The
    // driver speaks utf8mb4 on the wire and QString is Unicode, so Chinese
    // texts reach GBK and utf8mb4 tables alike unchanged.
    const int timeout = m_config.timeoutSeconds > 0 ? m_config.timeoutSeconds : 20;
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10;MYSQL_OPT_READ_TIMEOUT=%1;"
                                        "MYSQL_OPT_WRITE_TIMEOUT=%1")
                             .arg(timeout));
    const bool ok = db.open();
    // The password stays with the connection's own settings only.
    if (!ok) {
        const QSqlError error = db.lastError();
        // The driver's text is scrubbed of the password before it enters the message.
        const QString reason = withoutSecret(SqlText::describeError(error), m_config.password);
        db.close();
        throw connectError(error, QStringLiteral("Cannot connect to the cloud database at %1:%2: %3")
                                      .arg(m_config.host)
                                      .arg(m_config.port)
                                      .arg(reason));
    }
}

void CloudConnection::releaseResults()
{
    // Queries stay registered after being closed and can be opened again later.
    for (CloudQuery *query : std::as_const(m_queries))
        query->close();
}

void CloudConnection::disconnect()
{
    releaseResults();
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    if (db.isOpen())
        db.close();
}

bool CloudConnection::isConnected() const
{
    // Passing false looks the connection up without trying to open it.
    return QSqlDatabase::database(m_name, false).isOpen();
}

void CloudConnection::ensureConnected()
{
    if (!isConnected())
        connect();
}

QSqlDatabase CloudConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

void CloudConnection::raiseStatementError(const QSqlError &error, const QString &what)
{
    // A lost connection raises the Network kind; any other failure keeps DatabaseError's default
    // kind.
    if (lostConnection(error))
        throw DatabaseError(UMsgConst::CloudLostSentence, what + SqlText::describeError(error),
                            DatabaseError::Kind::Network);
    throw DatabaseError(UMsgConst::CloudStatementSentence, what + SqlText::describeError(error));
}

bool CloudConnection::isConnectionLost(const QSqlError &error)
{
    return lostConnection(error);
}

void CloudConnection::noteFailure(const QSqlError &error)
{
    // Other failures leave the connection open for the next statement.
    if (lostConnection(error))
        disconnect();
}

// ---------------------------------------------------------------------------
// CloudQuery

CloudQuery::CloudQuery(CloudConnection &connection)
    : m_connection(connection)
{
    // The connection must outlive every query made on it, since the query's destructor removes
    // itself from this list.
    m_connection.m_queries.append(this);
}

CloudQuery::~CloudQuery()
{
    close();
    m_connection.m_queries.removeOne(this);
}

void CloudQuery::close()
{
    // After close, eof is true and the field readers give empty text or 0.
    m_query.reset();
    m_onRow = false;
}

void CloudQuery::setSql(const QString &sql)
{
    // Earlier bound values are cleared, so addBindValue must follow setSql.
    close();
    m_sql = sql;
    m_binds.clear();
}

void CloudQuery::addBindValue(const QVariant &value)
{
    m_binds.append(value);
}

namespace {

[[noreturn]] void failStatement(CloudConnection &connection, std::unique_ptr<QSqlQuery> &query, const QString &what)
{
    const QSqlError error = query->lastError();
    // Release the statement before a lost connection is dropped.
    query.reset();
    connection.noteFailure(error);
    CloudConnection::raiseStatementError(error, what);
}

} // namespace

void CloudQuery::open()
{
    // Each open prepares and executes afresh on a forward-only query, so rows can be read only
    // once, in order.
    close();
    m_connection.ensureConnected();
    m_query = std::make_unique<QSqlQuery>(m_connection.database());
    m_query->setForwardOnly(true);
    if (!m_query->prepare(m_sql))
        failStatement(m_connection, m_query, QStringLiteral("Cloud query failed: "));
    for (const QVariant &value : std::as_const(m_binds))
        m_query->addBindValue(value);
    if (!m_query->exec())
        failStatement(m_connection, m_query, QStringLiteral("Cloud query failed: "));
    // A result with no rows leaves eof true straight away.
    m_onRow = m_query->next();
}

void CloudQuery::execSql()
{
    close();
    m_connection.ensureConnected();
    m_query = std::make_unique<QSqlQuery>(m_connection.database());
    // m_onRow stays false from close, so eof is true after execSql.
    if (!m_query->prepare(m_sql))
        failStatement(m_connection, m_query, QStringLiteral("Cloud statement failed: "));
    for (const QVariant &value : std::as_const(m_binds))
        m_query->addBindValue(value);
    if (!m_query->exec())
        failStatement(m_connection, m_query, QStringLiteral("Cloud statement failed: "));
}

bool CloudQuery::eof() const
{
    return !m_onRow;
}

void CloudQuery::next()
{
    // Once past the last row, further calls do nothing.
    if (m_onRow && m_query)
        m_onRow = m_query->next();
}

QString CloudQuery::fieldAsText(const QString &name) const
{
    if (!m_onRow || !m_query)
        return QString();
    const int index = m_query->record().indexOf(name);
    // An unknown column raises an error, unlike the case of no current row, which quietly gives
    // empty text.
    if (index < 0)
        throw DatabaseError(UMsgConst::CloudStatementSentence, QStringLiteral("Field '%1' not found").arg(name));
    const QVariant value = m_query->value(index);
    // A date-time that is there never reads as an empty text.
    if (unreadableDateTime(value))
        throw DatabaseError(UMsgConst::CloudStatementSentence,
                            QStringLiteral("Field '%1': the MySQL driver gave no readable date or time; "
                                           "the statement must read it with date_format()")
                                .arg(name));
    return valueText(value);
}

int CloudQuery::fieldAsInt(const QString &name) const
{
    if (!m_onRow || !m_query)
        return 0;
    const int index = m_query->record().indexOf(name);
    if (index < 0)
        throw DatabaseError(UMsgConst::CloudStatementSentence, QStringLiteral("Field '%1' not found").arg(name));
    // A NULL or non-numeric value reads as 0.
    return m_query->value(index).toInt();
}

int CloudQuery::firstFieldAsInt() const
{
    if (!m_onRow || !m_query)
        return 0;
    // Reads by position, so it suits statements with a single value such as the min(id) lookup.
    return m_query->value(0).toInt();
}

int CloudQuery::numRowsAffected() const
{
    return m_query ? m_query->numRowsAffected() : 0;
}

// ---------------------------------------------------------------------------

CloudStatements::CloudStatements(CloudConnection &connection)
    : m_connection(connection)
{
}

CloudStatements::~CloudStatements()
{
    release();
}

void CloudStatements::release()
{
    // Clearing the map destroys each cached QSqlQuery along with its prepared statement.
    m_prepared.clear();
}

QSqlQuery &CloudStatements::run(const QString &sql, const QVariantList &values)
{
    // Cached statements belong to the old connection, so they go before reconnecting.
    if (!m_connection.isConnected()) {
        release();
        m_connection.connect();
    }
    auto found = m_prepared.find(sql);
    if (found == m_prepared.end()) {
        // When the cache is full and a new text arrives, all 32 entries are dropped, not only the
        // oldest.
        if (m_prepared.size() >= MaxPrepared)
            release();
        auto query = std::make_unique<QSqlQuery>(m_connection.database());
        query->setForwardOnly(true);
        if (!query->prepare(sql))
            fail(*query);
        found = m_prepared.emplace(sql, std::move(query)).first;
    }
    QSqlQuery &query = *found->second;
    // Binding by position overwrites the values of the previous run; values must fill every
    // placeholder of sql.
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    if (!query.exec())
        fail(query);
    // The reference stays valid only until a later run evicts the cache or release is called, so
    // its rows must be read first.
    return query;
}

void CloudStatements::fail(const QSqlQuery &query)
{
    const QSqlError error = query.lastError();
    // Every statement goes before the connection may be dropped: a lost
    // connection takes its prepared statements with it.
    release();
    m_connection.noteFailure(error);
    CloudConnection::raiseStatementError(error, QStringLiteral("Cloud statement failed: "));
}
