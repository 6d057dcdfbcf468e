#pragma once

#include <QSqlDatabase>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>

class CloudQuery;

struct CloudConfig
{
    QString host;
    int port = 3306;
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
    QString fieldAsText(const QString &name) const; // empty with no row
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
