#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>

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

    // Replaces the text whole; takes effect at the next open.
    void setConnectionText(const QString &text);
    QString connectionText() const;

    void open();  // raises DatabaseError
    void close(); // harmless when closed
    bool isOpen() const;
    void ensureOpen(); // opens with the current text when closed

    QSqlDatabase database() const; // the underlying connection (opened or not)

private:
    QString m_name;
    QString m_text;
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
    // Text form: empty for NULL; date-times as "yyyy-MM-dd HH:mm:ss".
    QString fieldAsText(const QString &name) const;
    // A date-time column, or text "yyyy-MM-dd HH:mm:ss"; invalid QDateTime
    // when the value cannot be read as a moment.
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
