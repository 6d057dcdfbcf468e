/*
 * Runs one caller-given piece of work on a QThread with a clock connection and cloud connection
 * built inside that thread. The settings are taken when the object is made, and any error that
 * escapes the work is kept as text for error() after finished().
 */
#include "core/import/BackgroundTask.h"

#include "core/data/SourceDb.h"
#include "core/data/UDM.h"
#include "core/settings/Errors.h"

#include <QThread>

BackgroundTask::BackgroundTask(TDM &dm, Work work, QObject *parent)
    : QObject(parent)
    // From the settings as they are now, as the start button rebuilds it: the
    // configuration window may have changed them since the last open.
    , m_source(dm.sourceTarget(dm.Host, dm.DBFile, dm.UserName, dm.Password))
    , m_cloud(dm.ZConDstDB.config())
    , m_values(StatusContext::of(dm))
    , m_work(std::move(work))
{
    m_values.source = nullptr;
    m_values.cloud = nullptr;
}

BackgroundTask::~BackgroundTask()
{
    // With no stop flag, destruction blocks until the work returns by itself.
    if (m_thread)
        m_thread->wait();
}

void BackgroundTask::start()
{
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] { run(); }));
    connect(m_thread.get(), &QThread::finished, this, &BackgroundTask::finished);
    m_thread->start();
}

bool BackgroundTask::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

void BackgroundTask::run()
{
    try {
        // The target is set but not opened here; any open is left to the work.
        SourceConnection source;
        source.setTarget(m_source);
        CloudConnection cloud;
        cloud.configure(m_cloud);
        StatusContext context = m_values;
        context.source = &source;
        context.cloud = &cloud;
        m_work(context);
    } catch (const QuarvelError &error) {
        // Only the message is kept, so the error's kind does not reach the caller.
        m_error = error.message();
    } catch (const std::exception &error) {
        m_error = QString::fromLocal8Bit(error.what());
    }
}
