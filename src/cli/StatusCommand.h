#pragma once

#include "cli/CommandOptions.h"

// quarvel-import --status [--max-age HOURS]: prints the record of runs of the
// installation folder. Needs no sign-in and changes nothing.
class StatusCommand final
{
public:
    enum ExitCode {
        Fine = 0,
        NotStarted = 2, // the folder does not exist
        Stale = 3,      // no successful run within --max-age hours
    };

    explicit StatusCommand(const CommandOptions &options);
    int run();

private:
    CommandOptions m_options;
};
