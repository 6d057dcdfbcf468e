#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

class QSqlQuery;

// The clock's database (Access file or SQL Server) through QODBC.
// Every failure raises DatabaseError; its message never holds the connection
// text or a password.
class SourceConnection final
{
public:
    SourceConnection();
    ~SourceConnection();
    SourceConnection(const SourceConnection &) = delete;
    SourceConnection &operator=(const SourceConnection &) = delete;

    // What an open connects to: the connection text and, with fileRequired
    // (the Access kind), a database file that must exist before an open is
    // tried: some ODBC drivers create a missing file, which would turn a
    // wrong path into an empty, "working" clock database. An open without
    // the file (or with no path at all) raises DatabaseError
    // (Kind::Setting). A connection of another thread opens the same clock
    // with the same guard from a copy of it.
    struct Target
    {
        QString text;
        QString requiredFile;
        bool fileRequired = false;
    };
    Target target() const;
    void setTarget(const Target &target); // takes effect at the next open

    // Replaces the text alone; takes effect at the next open.
    void setConnectionText(const QString &text);
    QString connectionText() const;

    void open();  // raises DatabaseError
    void close(); // harmless when closed
    bool isOpen() const;
    void ensureOpen(); // opens with the current text when closed

    QSqlDatabase database() const; // the underlying connection (opened or not)

private:
    QString m_name;
    Target m_target;
};

// A statement on the clock's database. open() reads every row of a SELECT
// into memory (ODBC results are forward-only and SQL Server serves one open
// result per connection), so the row count is exact and other statements can
// run on the same connection while the rows are walked.
class SourceStatement final
{
public:
    explicit SourceStatement(SourceConnection &connection);

    void close();
    void setSql(const QString &sql);
    void addBindValue(const QVariant &value); // positional '?' markers, in order

    // Keeps only the named columns of the rows open() reads (the first column
    // of each name, case-insensitive), to spare memory when a SELECT of many
    // columns is read whole; the others read as missing. Until setSql().
    void keepOnly(const QStringList &names);

    void execSql(); // statement without result; raises DatabaseError
    void open();    // SELECT: rows into memory, positioned on the first

    int recordCount() const;
    bool eof() const;
    void next();

    // The current row's value by column name (first column of that name,
    // case-insensitive). A missing column raises DatabaseError.
    QVariant field(const QString &name) const;
    // Text form: empty for NULL; date-times as "yyyy-MM-dd HH:mm:ss" (their
    // fields as they stand, no zone conversion).
    QString fieldAsText(const QString &name) const;
    // The punch time as the cloud stores it, "yyyy-MM-dd HH:mm:ss", or an
    // empty text when the value is not exactly a date and time (rules in
    // PunchTime.h). raw, when given, receives the value as it came, for the
    // log line of an unreadable time.
    QString fieldAsPunchTime(const QString &name, QString *raw = nullptr) const;
    // The same moment as a QDateTime in UTC, which has no daylight saving:
    // its fields are the clock's wall-clock reading, so toString() gives it
    // back unchanged. Invalid when unreadable.
    QDateTime fieldAsDateTime(const QString &name) const;

private:
    int columnIndex(const QString &name) const;

    SourceConnection &m_connection;
    QString m_sql;
    QVector<QVariant> m_binds;
    QStringList m_keep;
    QStringList m_columns;
    QVector<QVector<QVariant>> m_rows;
    int m_pos = 0;
};

// One statement that changes one row, run for many rows in one clock
// transaction (a driver without transactions runs each on its own): the
// text is prepared once. Its one '?' takes the row's id.
class SourceRowStatement final
{
public:
    explicit SourceRowStatement(SourceConnection &connection);
    ~SourceRowStatement();
    SourceRowStatement(const SourceRowStatement &) = delete;
    SourceRowStatement &operator=(const SourceRowStatement &) = delete;

    void setSql(const QString &sql);
    void release();

    // Runs the statement for each id and commits. Returns, for each row, the
    // error's message, or an empty text where the change was stored. A
    // statement that changes no row is a failure of its row (idTexts name
    // the rows in that message). Should a commit fail, each of its rows runs
    // again on its own, and a row that still fails keeps the commit's error.
    QStringList runForRows(const QVariantList &ids, const QStringList &idTexts);
    // Runs the statement for each id, all in one transaction or none: the
    // first failure rolls back and raises DatabaseError. Returns the number
    // of rows changed (a statement may change none).
    int runAllOrNothing(const QVariantList &ids);

private:
    QString runOne(const QVariant &id, const QString &idText);
    // Prepares on first use, binds the id and runs; the failure's message,
    // or an empty text with the number of rows changed.
    QString execOne(const QVariant &id, int *rowsChanged);
    void commit(QSqlDatabase &db, const QVariantList &ids, const QStringList &idTexts, QStringList &errors,
                int from, int to);

    SourceConnection &m_connection;
    QString m_sql;
    std::unique_ptr<QSqlQuery> m_query;
};
