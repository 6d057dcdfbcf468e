#pragma once

#include "core/import/ImportRun.h"
#include "core/messages/MessageBoxes.h"

#include <QString>
#include <QTextStream>

// Standard output and standard error as text streams: UTF-8 bytes to files
// and pipes; on Windows, a console gets the text itself (UTF-16), so Chinese
// shows whatever the console's code page.
namespace Console {

QTextStream &out();
QTextStream &err();

// "quarvel-import: " + text on standard error.
void complain(const QString &text);

} // namespace Console

// Boxes become lines on standard error ("title: text"); questions are
// answered Cancel, since nobody is there to answer them.
class PrintingPresenter final : public MessagePresenter
{
public:
    bool present(BoxKind kind, const QString &title, const QString &text) override;
    bool presentWithDetail(BoxKind kind, const QString &title, const QString &text, const QString &detail) override;
};

// Memo lines go to standard output one by one as they happen; the progress
// goes to standard error when that is a terminal and the lines go elsewhere.
class PrintingSink final : public ImportSink
{
public:
    explicit PrintingSink(bool showProgress);

    void memoLine(const QString &line) override;
    void setProgress(int position, int maximum) override;
    void markingFailed(const QString &text) override;

    bool markingFailedSeen() const { return m_markingFailed; }
    const QString &markingFailedText() const { return m_markingText; }

private:
    bool m_showProgress;
    bool m_markingFailed = false;
    QString m_markingText;
};

// Swallows everything: for the lookups of a dry run.
class SilentSink final : public ImportSink
{
public:
    void memoLine(const QString &) override {}
    void setProgress(int, int) override {}
    void markingFailed(const QString &) override {}
};
