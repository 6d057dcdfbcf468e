#include "cli/Console.h"

#include "core/settings/LineText.h"

#include <QIODevice>
#include <QStringConverter>
#include <QStringDecoder>

#include <cstdio>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#endif

namespace Console {

namespace {

#ifdef Q_OS_WIN
// Lines for a Windows console go through WriteConsoleW as UTF-16: the console
// then shows Chinese whatever its code page (936 on a Chinese Windows, 437 or
// 65001 elsewhere). Bytes would be read in that code page instead.
class WindowsConsoleDevice final : public QIODevice
{
public:
    explicit WindowsConsoleDevice(HANDLE handle)
        : m_handle(handle)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // The stream hands over UTF-8; the decoder keeps a character that a
        // write cut in two until its end arrives.
        const QString text = m_decoder(QByteArrayView(data, size));
        const wchar_t *p = reinterpret_cast<const wchar_t *>(text.utf16());
        qsizetype left = text.size();
        while (left > 0) {
            DWORD written = 0;
            const DWORD chunk = DWORD(qMin<qsizetype>(left, 8192));
            if (!WriteConsoleW(m_handle, p, chunk, &written, nullptr) || written == 0)
                return -1;
            p += written;
            left -= written;
        }
        return size;
    }

private:
    HANDLE m_handle;
    QStringDecoder m_decoder{QStringConverter::Utf8};
};

// The console behind a standard stream, or nullptr when it goes to a file or
// a pipe (those get UTF-8 bytes).
HANDLE consoleOf(FILE *stream)
{
    const intptr_t os = _get_osfhandle(_fileno(stream));
    if (os == -1 || os == -2)
        return nullptr;
    const HANDLE handle = reinterpret_cast<HANDLE>(os);
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) ? handle : nullptr;
}
#endif

// The stream of one standard stream: UTF-16 to a Windows console, UTF-8
// bytes to everything else.
QTextStream *makeStream(FILE *stream)
{
#ifdef Q_OS_WIN
    if (const HANDLE console = consoleOf(stream)) {
        std::fflush(stream);
        static std::vector<std::unique_ptr<QIODevice>> devices; // live as long as the streams
        devices.push_back(std::make_unique<WindowsConsoleDevice>(console));
        auto *text = new QTextStream(devices.back().get());
        text->setEncoding(QStringConverter::Utf8);
        return text;
    }
#endif
    auto *text = new QTextStream(stream);
    text->setEncoding(QStringConverter::Utf8);
    return text;
}

} // namespace

QTextStream &out()
{
    static QTextStream *stream = makeStream(stdout);
    return *stream;
}

QTextStream &err()
{
    static QTextStream *stream = makeStream(stderr);
    return *stream;
}

void complain(const QString &text)
{
    out().flush();
    // One line whatever the text holds: a value in it cannot start a line of
    // its own.
    err() << "quarvel-import: " << printableForLine(text) << '\n';
    err().flush();
}

} // namespace Console

bool PrintingPresenter::present(BoxKind, const QString &title, const QString &text)
{
    Console::out().flush();
    // A box's lines (sentence, then detail) become one line.
    Console::err() << title << ": " << printableForLine(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')))
                   << '\n';
    Console::err().flush();
    return false;
}

bool PrintingPresenter::presentWithDetail(BoxKind kind, const QString &title, const QString &text,
                                          const QString &detail)
{
    return present(kind, title, detail.isEmpty() ? text : text + QStringLiteral(" (") + detail + QLatin1Char(')'));
}

PrintingSink::PrintingSink(bool showProgress)
    : m_showProgress(showProgress)
{
}

void PrintingSink::memoLine(const QString &line)
{
    Console::out() << printableForLine(line) << '\n';
    Console::out().flush();
}

void PrintingSink::setProgress(int position, int maximum)
{
    if (!m_showProgress || maximum <= 0)
        return;
    Console::err() << '\r' << position << '/' << maximum;
    if (position >= maximum)
        Console::err() << '\n';
    Console::err().flush();
}

void PrintingSink::markingFailed(const QString &text)
{
    // The caller turns this into the one line that says why nothing ran.
    m_markingFailed = true;
    m_markingText = text;
}
