/*
 * Gets the sign-in password from the environment, from a line of standard input or from an
 * echo-free terminal prompt, and clears the copies it handles. Every path that reads a line goes
 * through readRawLine, which takes the line as UTF-8 and refuses it whole on a NUL or invalid
 * byte. wipe and wipeBytes overwrite a buffer's characters before clearing it.
 */
#include "cli/PasswordInput.h"

#include "cli/Console.h"
#include "core/messages/UMsgConst.h"

#include <QByteArray>
#include <QStringDecoder>
#include <QtGlobal>

#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {

const char *const EnvName = "QUARVEL_PASSWORD";

bool isTerminal(FILE *stream)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

void wipeBytes(QByteArray &bytes)
{
    if (!bytes.isEmpty()) {
        // Writes through a volatile pointer so that the zeroing is not dropped as a dead store
        // before clear().
        volatile char *p = bytes.data();
        for (qsizetype i = 0; i < bytes.size(); ++i)
            p[i] = 0;
    }
    bytes.clear();
}

// One line of standard input, taken as UTF-8 whatever the locale says. A NUL
// byte or bytes that are not UTF-8 refuse the whole line (problem tells why):
// cutting the password at the NUL or turning bytes into '?' would sign in
// with another password than the one given.
QString readRawLine(QString *problem)
{
    QByteArray bytes;
    int c = 0;
    while ((c = std::getc(stdin)) != EOF) {
        if (c == '\n')
            break;
        bytes.append(char(c));
    }
    // Strips every trailing CR, so a line ending in CRLF gives the same password as one ending in
    // LF.
    while (bytes.endsWith('\r'))
        bytes.chop(1);

    QString text;
    QString refused;
    if (bytes.contains('\0')) {
        refused = UMsgConst::PasswordHasNul;
    } else {
        // Stateless: an incomplete sequence at the end of the line is an error, not carried over
        // to a later call.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = decoder(bytes);
        if (decoder.hasError()) {
            PasswordInput::wipe(text);
            refused = UMsgConst::PasswordNotUtf8;
        }
    }
    wipeBytes(bytes);
    if (problem)
        *problem = refused;
    return text;
}

} // namespace

namespace PasswordInput {

bool stdinIsTerminal()
{
    return isTerminal(stdin);
}

bool stderrIsTerminal()
{
    return isTerminal(stderr);
}

bool stdoutIsTerminal()
{
    return isTerminal(stdout);
}

QString readLine(QString *problem)
{
    return readRawLine(problem);
}

QString prompt(const QString &text, QString *problem)
{
    Console::err() << text;
    Console::err().flush();

#ifdef Q_OS_WIN
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool console = GetConsoleMode(in, &mode) != 0;
    if (console)
        SetConsoleMode(in, mode & ~DWORD(ENABLE_ECHO_INPUT));
    QString line = readRawLine(problem);
    if (console)
        SetConsoleMode(in, mode);
    Console::err() << '\n';
    Console::err().flush();
#else
    termios saved {};
    const int fd = ::fileno(stdin);
    const bool terminal = ::tcgetattr(fd, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // ECHONL still echoes the Enter key, ending the prompt's line while the password stays
        // hidden.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    QString line = readRawLine(problem);
    if (terminal)
        ::tcsetattr(fd, TCSAFLUSH, &saved); // ECHONL has ended the prompt's line
#endif
    std::fflush(stderr);
    return line;
}

QString takeFromEnvironment(bool *isSet)
{
    const bool set = qEnvironmentVariableIsSet(EnvName);
    if (isSet)
        *isSet = set;
    if (!set)
        return QString();
    QString value = qEnvironmentVariable(EnvName);
    // Unsetting the variable keeps the password out of the environment that child processes would
    // inherit.
    qunsetenv(EnvName);
    return value;
}

void wipe(QString &text)
{
    if (!text.isEmpty()) {
        // detach first so that the zeroing does not touch another QString sharing the same data.
        text.detach();
        volatile char16_t *p = reinterpret_cast<char16_t *>(text.data());
        for (qsizetype i = 0; i < text.size(); ++i)
            p[i] = u'\0';
    }
    text.clear();
}

} // namespace PasswordInput
