#pragma once

#include <QString>
#include <QByteArray>

#include <exception>

// Every failure of the file, settings and database layers is raised as a
// QuarvelError carrying a message that says what went wrong. Handlers catch it
// where the behaviour says what the clerk sees.
class QuarvelError : public std::exception
{
public:
    explicit QuarvelError(QString message);
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override;

private:
    QString m_message;
    QByteArray m_utf8;
};

// A settings file that could not be written ("Unable to write to <path>").
class IniWriteError final : public QuarvelError
{
public:
    using QuarvelError::QuarvelError;
};

// The daily log could not be written.
class LogWriteError final : public QuarvelError
{
public:
    using QuarvelError::QuarvelError;
};

// A database (clock or cloud) refused a connection or a statement.
class DatabaseError final : public QuarvelError
{
public:
    using QuarvelError::QuarvelError;
};

// The cipher refused its input.
class CipherError final : public QuarvelError
{
public:
    using QuarvelError::QuarvelError;
};
