#pragma once

#include "DeviceProfiles.h"

#include <QHash>
#include <QString>

#include <memory>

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
    // maximum 0 means "range not known yet": keep the bar's range and only
    // move it to position (the run's first call, before the rows are read).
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
    ImportRun(const ImportRun &) = delete;
    ImportRun &operator=(const ImportRun &) = delete;

    DeviceProfiles::FieldMapValues fields; // TableName, FieldId, FieldCardNo, FieldCardTime

    ImportSummary RunImport();
    // The signed-in tenant's user whose number equals cardNo, or 0. Database
    // errors pass out as DatabaseError.
    int LookupUserId(const QString &cardNo);

private:
    struct Statements;
    class RunScope;

    Statements &statements();
    // LookupUserId, remembered for the rest of the run.
    int userIdFor(const QString &cardNo, bool *remembered);
    // Inserts the punch unless the cloud holds it already, then marks the
    // row uploaded. Raises QuarvelError.
    struct PendingRow;
    void uploadRow(int userId, const PendingRow &row);
    // The row's first cloud statement (the duplicate check) failed.
    bool m_firstCloudStepFailed = false;

    TDM &m_dm;
    ImportSink &m_sink;
    std::unique_ptr<Statements> m_statements;
    QHash<QString, int> m_userIds; // card number -> user id (0: none), this run only
    bool m_inRun = false;
};
