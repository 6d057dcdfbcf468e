#pragma once

#include <QSqlDatabase>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>

class CloudQuery;

struct CloudConfig
{
    QString host;
    int port = 3306;      // outside 1..65535: the setting is refused at connect
    QString portText;     // the setting as written, for that refusal
    QString database;
    QString user;
    QString password;
    // Bound on each wait for the server once connected (reading an answer,
    // sending a statement).
    int timeoutSeconds = 20;
};

// The shared cloud MySQL database through QMYSQL. Connected on demand: a
// query run while disconnected (or after the server went away) connects first
// with the configured values, so a sign-in after the network came back works
// without restarting. Failures raise DatabaseError; messages never hold the
// password.
class CloudConnection final
{
public:
    CloudConnection();
    ~CloudConnection();
    CloudConnection(const CloudConnection &) = delete;
    CloudConnection &operator=(const CloudConnection &) = delete;

    void configure(const CloudConfig &config); // taken while disconnected
    const CloudConfig &config() const { return m_config; }

    void connect();    // raises DatabaseError
    void disconnect(); // harmless when not connected
    bool isConnected() const;
    void ensureConnected();

    QSqlDatabase database() const;

    // After a failed statement: drops the connection when the failure was a
    // lost or refused connection, so the next use connects again.
    void noteFailure(const QSqlError &error);
    // Whether the error is a lost or refused connection (2002, 2003, 2006,
    // 2013 or a connection error).
    static bool isConnectionLost(const QSqlError &error);
    // Raises the DatabaseError of a failed statement: the lost-connection
    // sentence or the failed-statement one, what + the driver's text as
    // detail.
    [[noreturn]] static void raiseStatementError(const QSqlError &error, const QString &what);

private:
    friend class CloudQuery;
    // Every result of the queries on this connection is released before the
    // connection closes: a statement left behind on a closed MySQL
    // connection must not be touched again.
    void releaseResults();

    QString m_name;
    CloudConfig m_config;
    QList<CloudQuery *> m_queries;
};

// A statement on the cloud database with positional '?' bound values.
class CloudQuery final
{
public:
    explicit CloudQuery(CloudConnection &connection);
    ~CloudQuery();
    CloudQuery(const CloudQuery &) = delete;
    CloudQuery &operator=(const CloudQuery &) = delete;

    void close();
    void setSql(const QString &sql);
    void addBindValue(const QVariant &value);

    void open();    // SELECT, positioned on the first row; raises DatabaseError
    void execSql(); // INSERT/UPDATE; raises DatabaseError

    bool eof() const;
    void next();
    // Empty with no row or a NULL. A DATE or DATETIME column read as such
    // raises DatabaseError where the driver hands over no readable value:
    // Qt 6.4's QMYSQL with the MariaDB client built for Windows does so for
    // every one of them, as the statements here are prepared on the server
    // and their date values come back binary (that client reports them with
    // length 0, and the driver then reads an empty text). Statements read
    // date-times as text the server formats instead,
    // date_format(column, '%Y-%m-%d %H:%i:%s'), which every driver hands over
    // unchanged.
    QString fieldAsText(const QString &name) const;
    int fieldAsInt(const QString &name) const;      // 0 with no row
    int firstFieldAsInt() const;                    // 0 with no row
    int numRowsAffected() const;

private:
    CloudConnection &m_connection;
    QString m_sql;
    QVariantList m_binds;
    std::unique_ptr<QSqlQuery> m_query;
    bool m_onRow = false;
};

// Statements run many times on one connection, each text prepared once and
// executed again with new values: what a run that works in groups of rows
// needs. Prepared statements belong to the connection they were prepared
// on, so all of them are dropped whenever a statement fails (the connection
// may be dropped next) and before connecting again.
class CloudStatements final
{
public:
    explicit CloudStatements(CloudConnection &connection);
    ~CloudStatements();
    CloudStatements(const CloudStatements &) = delete;
    CloudStatements &operator=(const CloudStatements &) = delete;

    // Executes sql with the values bound in order, connecting first when
    // disconnected; a SELECT is left before its first row. Raises
    // DatabaseError as CloudQuery does.
    QSqlQuery &run(const QString &sql, const QVariantList &values);
    void release();

private:
    // Texts that differ with a number of rows are kept only a few at a time.
    static constexpr std::size_t MaxPrepared = 32;

    [[noreturn]] void fail(const QSqlQuery &query);

    CloudConnection &m_connection;
    std::map<QString, std::unique_ptr<QSqlQuery>> m_prepared;
};
