#pragma once

#include <QString>
#include <QByteArray>

#include <exception>

// Every failure of the file, settings and database layers is raised as a
// QuarvelError. It carries two texts:
//  - message(): the technical detail (driver and database texts, paths),
//    meant for the log and for the detail part of a box;
//  - sentence(): one Chinese sentence for the clerk that says what failed and
//    what to do. Each error class has a general sentence of its own; a raiser
//    that knows more gives a precise one.
// clerkText() joins the two for a box or a terminal line.
class QuarvelError : public std::exception
{
public:
    explicit QuarvelError(QString message);
    QuarvelError(QString sentence, QString message);

    const QString &message() const noexcept { return m_message; }
    const QString &sentence() const noexcept { return m_sentence; }
    // The sentence, then the detail on a line of its own ("详细信息：...").
    QString clerkText() const;
    const char *what() const noexcept override;

private:
    QString m_sentence;
    QString m_message;
    QByteArray m_utf8;
};

// A settings file that could not be written ("Unable to write to <path>").
class IniWriteError final : public QuarvelError
{
public:
    explicit IniWriteError(QString message);
};

// The daily log could not be written.
class LogWriteError final : public QuarvelError
{
public:
    explicit LogWriteError(QString message);
};

// A database (clock or cloud) refused a connection or a statement.
class DatabaseError final : public QuarvelError
{
public:
    // What kind of failure it was, for callers whose reaction differs.
    enum class Kind {
        Statement, // a statement failed on a working connection
        Network,   // the server could not be reached, or the connection was lost
        Account,   // the server refused the account or the database name
        Setting,   // a setting of this program is unusable (port, missing file, driver)
    };

    explicit DatabaseError(QString message);
    DatabaseError(QString sentence, QString message, Kind kind = Kind::Statement);

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind = Kind::Statement;
};

// The cipher refused its input.
class CipherError final : public QuarvelError
{
public:
    explicit CipherError(QString message);
};
