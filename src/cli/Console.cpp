#include "Console.h"

#include "LineText.h"

#include <QStringConverter>

#include <cstdio>

namespace Console {

namespace {

QTextStream &utf8(QTextStream &stream)
{
    stream.setEncoding(QStringConverter::Utf8);
    return stream;
}

} // namespace

QTextStream &out()
{
    static QTextStream stream(stdout);
    static QTextStream &ready = utf8(stream);
    return ready;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    static QTextStream &ready = utf8(stream);
    return ready;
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
