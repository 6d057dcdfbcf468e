#include "PasswordInput.h"

#include "Console.h"

#include <QByteArray>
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
        volatile char *p = bytes.data();
        for (qsizetype i = 0; i < bytes.size(); ++i)
            p[i] = 0;
    }
    bytes.clear();
}

QString readRawLine()
{
    QByteArray bytes;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, stdin)) {
        const size_t n = std::strlen(chunk);
        bytes.append(chunk, qsizetype(n));
        const bool lineEnded = n > 0 && chunk[n - 1] == '\n';
        std::memset(chunk, 0, sizeof chunk);
        if (lineEnded)
            break;
    }
    std::memset(chunk, 0, sizeof chunk);
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    QString text = QString::fromLocal8Bit(bytes);
    wipeBytes(bytes);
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

QString readLine()
{
    return readRawLine();
}

QString prompt(const QString &text)
{
    Console::err() << text;
    Console::err().flush();

#ifdef Q_OS_WIN
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool console = GetConsoleMode(in, &mode) != 0;
    if (console)
        SetConsoleMode(in, mode & ~DWORD(ENABLE_ECHO_INPUT));
    QString line = readRawLine();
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
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    QString line = readRawLine();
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
    qunsetenv(EnvName);
    return value;
}

void wipe(QString &text)
{
    if (!text.isEmpty()) {
        text.detach();
        volatile char16_t *p = reinterpret_cast<char16_t *>(text.data());
        for (qsizetype i = 0; i < text.size(); ++i)
            p[i] = u'\0';
    }
    text.clear();
}

} // namespace PasswordInput
