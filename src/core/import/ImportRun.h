#pragma once

#include "core/data/DeviceProfiles.h"

#include <QHash>
#include <QString>

#include <memory>

class CloudConnection;
class CloudStatements;
class SourceConnection;
class TDM;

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
    // Called between groups of rows so a window can repaint; default:
    // nothing.
    virtual void keepAlive() {}
    // Asked before each group: true ends the run there, with every group
    // before it complete. Default: never.
    virtual bool stopRequested() { return false; }
};

struct ImportSummary
{
    bool started = false; // false when the marking step failed
    bool stopped = false; // ended early on request, between two groups
    int pending = 0;
    int uploaded = 0;       // includes rows found already in the cloud
    int alreadyInCloud = 0; // of those, the rows the cloud held already
    int notFound = 0;
    int failed = 0;
    QString firstError; // the log line's detail of the first failed row
};

// What a run works on: the two connections, the profile's reading statement
// and the signed-in tenant's values.
struct ImportContext
{
    SourceConnection *source = nullptr;
    CloudConnection *cloud = nullptr;
    QString sourceSql;   // the profile's SELECT of the pending rows
    QString userNoField; // column of sys_user compared with the card number
    QString pointId;
    QString tenantId;

    // The data module's connections and its values at this moment.
    static ImportContext of(TDM &dm);
};

// One pass that copies every new punch of the clock's database into the
// cloud and marks it uploaded. The pending rows are handled in their order,
// in groups of consecutive rows: for each group one statement finds the user
// ids of the card numbers the run does not know yet, one finds which of its
// punches the cloud holds already, one multi-row INSERT stores the rest (all
// or nothing), then the group's clock flags are committed in one transaction
// and the group's lines are written in row order. The cost on the link to
// the cloud is a few round trips per group, not per row.
//
// Errors it does not handle (reading the pending rows, a failed user lookup
// or duplicate check, a log line that cannot be written) pass out as
// QuarvelError; every group before the failing one is complete.
class ImportRun final
{
public:
    // Rows per group. The insert binds seven values per row, the duplicate
    // check two and the user lookup two; MySQL takes at most 65 535 per
    // statement.
    static constexpr int DefaultGroupSize = 1000;

    ImportRun(const ImportContext &context, ImportSink &sink);
    ~ImportRun();
    ImportRun(const ImportRun &) = delete;
    ImportRun &operator=(const ImportRun &) = delete;

    DeviceProfiles::FieldMapValues fields; // the punch table and the three columns read

    // For tests of group edges; clamped to 1 .. DefaultGroupSize.
    void setGroupSize(int rows);

    ImportSummary RunImport();
    // The signed-in tenant's user whose number equals cardNo (the lowest id
    // when several share it), or 0. Database errors pass out as
    // DatabaseError.
    int LookupUserId(const QString &cardNo);
    // The same for many card numbers, one statement per group of them.
    QHash<QString, int> LookupUserIds(const QStringList &cardNos);

private:
    struct Row;
    struct Clock;

    // Handles the next count pending rows.
    void runGroup(int count, int *n, ImportSummary &summary);
    // Fills in the user ids of the group's card numbers the run does not
    // know yet, in one statement.
    void lookUpUsers(QVector<Row> &rows);

    QString userNoColumn() const;

    ImportContext m_ctx;
    ImportSink &m_sink;
    std::unique_ptr<CloudStatements> m_cloud;
    std::unique_ptr<Clock> m_clock;
    QHash<QString, int> m_userIds; // card number -> user id (0: none), this run only
    int m_groupSize = DefaultGroupSize;
    int m_total = 0;
};
