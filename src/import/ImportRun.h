#pragma once

#include "DeviceProfiles.h"

#include <QString>

class TDM;
class CloudQuery;
class SourceStatement;

// Where an import run reports: the window's memo and progress bar, or the
// headless command's standard output.
class ImportSink
{
public:
    virtual ~ImportSink() = default;
    virtual void memoLine(const QString &line) = 0;
    virtual void setProgress(int position, int maximum) = 0;
    // The marking step failed; default: the error box.
    virtual void markingFailed(const QString &text);
    // Called between rows so a window can repaint; default: nothing.
    virtual void keepAlive() {}
};

struct ImportSummary
{
    bool started = false; // false when the marking step failed
    int pending = 0;
    int uploaded = 0;     // includes rows found already in the cloud
    int notFound = 0;
    int failed = 0;
};

// One pass that copies every new punch of the clock's database into the
// cloud and marks it uploaded. Errors it does not handle (reading the pending
// rows, a failed user lookup, a log line that cannot be written) pass out as
// QuarvelError.
class ImportRun final
{
public:
    ImportRun(TDM &dm, ImportSink &sink);
    ~ImportRun();

    DeviceProfiles::FieldMapValues fields; // TableName, FieldId, FieldCardNo, FieldCardTime

    ImportSummary RunImport();
    int LookupUserId(const QString &cardNo);

private:
    struct Statements;
    TDM &m_dm;
    ImportSink &m_sink;
};
