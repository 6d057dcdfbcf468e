#pragma once

#include "core/data/CloudDb.h"
#include "core/data/DeviceProfiles.h"
#include "core/data/SourceDb.h"
#include "core/import/ImportRun.h"
#include "core/settings/Errors.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

// Runs one import in a thread of its own, so that a window keeps painting and
// can offer a stop while groups of punches travel to the cloud. A Qt SQL
// connection belongs to the thread that opened it, so the run opens
// connections of its own there, with the data module's settings of the
// moment it was made. What the run reports arrives as signals, in order, in
// the thread that made this object; finished() comes last.
class BackgroundImport final : public QObject
{
    Q_OBJECT

public:
    // The data module's connection settings and values, and the field map.
    BackgroundImport(TDM &dm, const DeviceProfiles::FieldMapValues &fields, int groupSize,
                     QObject *parent = nullptr);
    ~BackgroundImport() override; // waits for the run to end

    void start();
    // The run ends after the group it is working on; everything done so far
    // is kept.
    void requestStop();
    bool isRunning() const;

    // After finished(): what the run did, and the error that passed out of
    // it (nullptr when none did).
    ImportSummary summary() const { return m_summary; }
    const QuarvelError *error() const { return m_error.get(); }

signals:
    void memoLine(const QString &line);
    void progress(int position, int maximum);
    void markingFailed(const QString &text);
    void finished();

private:
    class Sink;

    void run(); // in the run's thread

    SourceConnection::Target m_source; // the clock, as the data module opens it
    CloudConfig m_cloud;
    ImportContext m_values; // without connections
    DeviceProfiles::FieldMapValues m_fields;
    int m_groupSize;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<QThread> m_thread;
    ImportSummary m_summary;
    std::unique_ptr<QuarvelError> m_error;
};
