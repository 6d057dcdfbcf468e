#pragma once

#include "cli/CommandOptions.h"
#include "core/import/ImportRun.h"

#include <QDateTime>

class TDM;

// The headless command: the same sign-in and the same import run as the
// windows, reporting on standard output and standard error.
class HeadlessImport final
{
public:
    enum ExitCode {
        AllUploaded = 0, // every pending punch uploaded (or none pending); a check ran
        SomeLeft = 1,    // some punches stay pending (no cloud user, failed upload)
        NotStarted = 2,  // the run could not start, or an error stopped it
    };

    // How long to wait for another Quarvel program to let go of the folder.
    static constexpr int LockWaitMs = 3000;

    explicit HeadlessImport(CommandOptions options);

    int run();

private:
    // The steps of run(); run() adds the record of the run.
    int runSteps();
    bool recordsRun() const { return !m_options.check && !m_options.reconcile; }
    void recordRun(int exitCode);

    int refuse(const QString &why);
    QString obtainPassword(const QString &account, const QString &mobile, QString *problem);
    int importPunches(TDM &dm);
    int checkOnly(TDM &dm);

    CommandOptions m_options;

    // What the record of an import run needs.
    QDateTime m_started;
    bool m_holdsFolder = false; // the run got past the folder's import lock
    bool m_ran = false;         // the import run itself ran
    ImportSummary m_summary;
    QString m_firstError;
};
