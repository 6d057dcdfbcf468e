#pragma once

#include "cli/CommandOptions.h"

class TDM;

// quarvel-import --reconcile --from D --to D [--resend-missing], after the
// sign-in: the day-by-day comparison of the clock with the cloud and the
// punches marked uploaded that the cloud does not hold; with
// --resend-missing exactly those go back to pending.
class ReconcileCommand final
{
public:
    enum ExitCode {
        NothingMissing = 0, // also: every missing punch was turned back to pending
        SomeMissing = 1,
        NotStarted = 2,
    };

    ReconcileCommand(const CommandOptions &options, TDM &dm);
    int run();

private:
    CommandOptions m_options;
    TDM &m_dm;
};
