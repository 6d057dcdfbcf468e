#pragma once

#include "core/data/CloudDb.h"
#include "core/data/SourceDb.h"
#include "core/import/ClockStatus.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QThread;
class TDM;

// Runs a read (or a small change) of the clock and the cloud in a thread of
// its own, on connections of its own opened there with the data module's
// settings of the moment it was made, so that a window keeps painting while
// the cloud answers. finished() arrives in the thread that made the object.
class BackgroundTask final : public QObject
{
    Q_OBJECT

public:
    using Work = std::function<void(const StatusContext &context)>;

    BackgroundTask(TDM &dm, Work work, QObject *parent = nullptr);
    ~BackgroundTask() override; // waits for the work to end

    void start();
    bool isRunning() const;
    // After finished(): the message of an error that passed out of the work.
    QString error() const { return m_error; }

signals:
    void finished();

private:
    void run(); // in the task's thread

    SourceConnection::Target m_source; // the clock, as the settings name it now
    CloudConfig m_cloud;
    StatusContext m_values; // without connections
    Work m_work;
    std::unique_ptr<QThread> m_thread;
    QString m_error;
};
