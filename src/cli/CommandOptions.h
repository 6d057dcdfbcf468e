#pragma once

#include <QString>
#include <QStringList>

// The options of quarvel-import. A password is never one of them.
struct CommandOptions
{
    QString dir;    // installation folder; empty: the program's own folder
    QString tenant; // empty: [Login] tenant of Params.ini
    QString mobile; // empty: [Login] mobile of Params.ini
    bool tenantGiven = false;
    bool mobileGiven = false;
    bool passwordStdin = false;
    bool check = false;
    bool help = false;

    // Where things stand (see StatusCommand, ReconcileCommand).
    bool status = false;     // --status: the record of runs; no sign-in
    double maxAgeHours = 0;  // --max-age HOURS with --status; 0: not given
    bool reconcile = false;  // --reconcile --from D --to D
    QString from;            // YYYY-MM-DD
    QString to;              // YYYY-MM-DD
    bool resendMissing = false;

    QString error; // set when the arguments could not be understood

    // arguments without the program name.
    static CommandOptions parse(const QStringList &arguments);
    static QString helpText();
};
