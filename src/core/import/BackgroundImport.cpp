/*
 * Runs one ImportRun on a QThread of its own, using a clock target, cloud configuration and
 * context copied from the data module when the object is built. Inside the thread, run() makes
 * fresh connections, so neither of the data module's connections is touched there. The Sink turns
 * each report into a signal of the owner, and a stop is passed through an atomic flag. summary()
 * and error() are valid only after finished(), which follows the thread's end.
 */
#include "core/import/BackgroundImport.h"

#include "core/data/SourceDb.h"
#include "core/data/UDM.h"
#include "core/settings/Errors.h"

#include <QThread>

// Hands what the run reports to the signals of the BackgroundImport; the
// connections to the window's thread queue them in order.
class BackgroundImport::Sink final : public ImportSink
{
public:
    explicit Sink(BackgroundImport &owner)
        : m_owner(owner)
    {
    }

    void memoLine(const QString &line) override { emit m_owner.memoLine(line); }
    void setProgress(int position, int maximum) override { emit m_owner.progress(position, maximum); }
    void markingFailed(const QString &text) override { emit m_owner.markingFailed(text); }
    // Read on the run's thread while requestStop() writes it on the window's thread; the atomic
    // keeps both sides consistent.
    bool stopRequested() override { return m_owner.m_stop.load(); }

private:
    BackgroundImport &m_owner;
};

BackgroundImport::BackgroundImport(TDM &dm, const DeviceProfiles::FieldMapValues &fields, int groupSize,
                                   QObject *parent)
    : QObject(parent)
    , m_source(dm.conSrcDB.target())
    , m_cloud(dm.ZConDstDB.config())
    , m_values(ImportContext::of(dm))
    , m_fields(fields)
    , m_groupSize(groupSize)
{
    // The copied context must not point at the data module's connections, which belong to the
    // window's thread; run() gives it its own.
    m_values.source = nullptr;
    m_values.cloud = nullptr;
}

BackgroundImport::~BackgroundImport()
{
    // Waits for the run so the Sink never emits through a destroyed owner; the stop flag makes the
    // run end after its current group.
    if (m_thread) {
        m_stop = true;
        m_thread->wait();
    }
}

void BackgroundImport::start()
{
    // A second start() does nothing: each object runs at most once.
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] { run(); }));
    connect(m_thread.get(), &QThread::finished, this, &BackgroundImport::finished);
    m_thread->start();
}

void BackgroundImport::requestStop()
{
    m_stop = true;
}

bool BackgroundImport::isRunning() const
{
    return m_thread && m_thread->isRunning();
}

void BackgroundImport::run()
{
    try {
        SourceConnection source;
        source.setTarget(m_source);
        // A failed open is swallowed, so the run still goes on and its marking step reports the
        // closed clock.
        try {
            source.open();
        } catch (const QuarvelError &) {
            // Reported by the marking step, which meets the closed clock.
        }
        CloudConnection cloud;
        cloud.configure(m_cloud);

        ImportContext context = m_values;
        context.source = &source;
        context.cloud = &cloud;
        Sink sink(*this);
        ImportRun importRun(context, sink);
        importRun.fields = m_fields;
        importRun.setGroupSize(m_groupSize);
        // Written on the run's thread; summary() may read it only after finished().
        m_summary = importRun.RunImport();
    } catch (const DatabaseError &error) {
        m_error = std::make_unique<DatabaseError>(error);
    } catch (const QuarvelError &error) {
        m_error = std::make_unique<QuarvelError>(error);
    } catch (const std::exception &error) {
        m_error = std::make_unique<QuarvelError>(QString::fromLocal8Bit(error.what()));
    }
}
