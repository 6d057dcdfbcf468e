/*
 * Turns the program's arguments into a CommandOptions in two passes. parse walks the list once,
 * setting a flag or taking a value for each argument and stopping at the first problem;
 * checkStatusOptions then tests the options that only make sense together. takeValue is tried once
 * per valued option name, in turn, and moves the shared index past a separate value so the loop
 * skips it. Every problem ends up as text in options.error, which callers test instead of a return
 * code, and helpText returns the usage text.
 */
#include "cli/CommandOptions.h"

#include <QDate>

namespace {

// "--name value" or "--name=value"; advances i past what it took.
bool takeValue(const QStringList &args, int &i, const QString &name, QString &value, QString &error)
{
    // Returns false only when arg is neither name nor name=..., leaving i and value untouched so
    // the caller can try the next name. For "--max-age=5" the value is "5" and i stays; for
    // "--max-age 5" i moves onto "5".
    const QString arg = args.at(i);
    // The '=' in the test keeps a longer option that merely starts with name, such as "--fromage",
    // from being taken as --from.
    if (arg.startsWith(name + QLatin1Char('='))) {
        value = arg.mid(name.size() + 1);
        return true;
    }
    if (arg != name)
        return false;
    // A name as the last argument still returns true, with error set: the caller's branch runs,
    // but its loop then stops on the error.
    if (i + 1 >= args.size()) {
        error = QStringLiteral("%1 needs a value").arg(name);
        return true;
    }
    // Pre-increment makes the value's index the current one, and the loop's own ++i then steps
    // past it.
    value = args.at(++i);
    return true;
}

// The options of --status and --reconcile belong to them alone.
QString checkStatusOptions(CommandOptions &options, const QString &maxAge, bool maxAgeGiven)
{
    // The bools add as 0 or 1, so any two of the three flags give 2 and are refused.
    if (options.status + options.reconcile + options.check > 1)
        return QStringLiteral("--status, --reconcile and --check cannot be combined");
    // Only an explicitly given --max-age is checked; without one maxAgeHours keeps 0, which the
    // header reads as not given.
    if (maxAgeGiven) {
        if (!options.status)
            return QStringLiteral("--max-age goes with --status");
        bool ok = false;
        // The number is stored before it is validated; when it is refused, the returned error is
        // what counts.
        options.maxAgeHours = maxAge.toDouble(&ok);
        // Written as !(x > 0) so that a NaN, which fails every comparison, is refused too; the
        // upper bound of ten years in hours (87600) also refuses infinity.
        if (!ok || !(options.maxAgeHours > 0) || options.maxAgeHours > 24.0 * 3650)
            return QStringLiteral("--max-age needs a number of hours greater than 0");
    }
    // An empty value counts as not given here.
    if ((!options.from.isEmpty() || !options.to.isEmpty() || options.resendMissing) && !options.reconcile)
        return QStringLiteral("--from, --to and --resend-missing go with --reconcile");
    if (options.reconcile) {
        // Loops over pointers so that one test and one message serve both dates.
        for (const QString *date : {&options.from, &options.to}) {
            // The length test holds the text to exactly the ten characters of YYYY-MM-DD, on top
            // of QDate's own check that such a date exists; an empty value fails both.
            if (!QDate::fromString(*date, Qt::ISODate).isValid() || date->size() != 10)
                return QStringLiteral("--reconcile needs --from YYYY-MM-DD and --to YYYY-MM-DD");
        }
    }
    // An empty string means every combination test passed.
    return QString();
}

} // namespace

// Each argument is matched against the plain flags first, then the valued options through
// takeValue, then the refused password forms, then anything else starting with '-'; the first
// branch that matches wins.
CommandOptions CommandOptions::parse(const QStringList &arguments)
{
    CommandOptions options;
    QString maxAge;
    bool maxAgeGiven = false;
    // The loop ends at the first error, so later arguments are not looked at and the first message
    // is the one reported.
    for (int i = 0; i < arguments.size() && options.error.isEmpty(); ++i) {
        const QString arg = arguments.at(i);
        // --help only sets a flag; the other arguments are still parsed and checked.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h") || arg == QLatin1String("-?")) {
            options.help = true;
        } else if (arg == QLatin1String("--password-stdin")) {
            options.passwordStdin = true;
        } else if (arg == QLatin1String("--check")) {
            options.check = true;
        } else if (arg == QLatin1String("--status")) {
            options.status = true;
        } else if (arg == QLatin1String("--reconcile")) {
            options.reconcile = true;
        } else if (arg == QLatin1String("--resend-missing")) {
            options.resendMissing = true;
        } else if (takeValue(arguments, i, QStringLiteral("--max-age"), maxAge, options.error)) {
            maxAgeGiven = true;
        } else if (takeValue(arguments, i, QStringLiteral("--from"), options.from, options.error)) {
        } else if (takeValue(arguments, i, QStringLiteral("--to"), options.to, options.error)) {
        } else if (takeValue(arguments, i, QStringLiteral("--dir"), options.dir, options.error)) {
            // Without this, an explicit "--dir=" would fall back to the program's own folder,
            // which an empty dir stands for.
            if (options.error.isEmpty() && options.dir.isEmpty())
                options.error = QStringLiteral("--dir needs a folder");
        } else if (takeValue(arguments, i, QStringLiteral("--tenant"), options.tenant, options.error)) {
            // The Given flag lets an explicit empty value stand instead of falling back to
            // Params.ini, as an empty tenant alone would.
            options.tenantGiven = true;
        } else if (takeValue(arguments, i, QStringLiteral("--mobile"), options.mobile, options.error)) {
            options.mobileGiven = true;
        } else if (arg == QLatin1String("--password") || arg.startsWith(QLatin1String("--password="))
                   || arg == QLatin1String("-p")) {
            // Arguments are visible to every user of the machine (ps, /proc,
            // the task list) and end up in shell histories.
            options.error = QStringLiteral(
                "a password is never taken from the command line: set QUARVEL_PASSWORD or pipe it to "
                "--password-stdin");
        } else if (arg.startsWith(QLatin1Char('-'))) {
            // Only the name: a mistyped "--pasword=..." must not echo its value.
            options.error = QStringLiteral("unknown option %1").arg(arg.section(QLatin1Char('='), 0, 0));
        } else {
            // Positional arguments are not accepted; the message does not repeat the argument.
            options.error = QStringLiteral("unexpected argument (options start with --)");
        }
    }
    // Combinations are checked only after every argument parsed cleanly, so a parsing error is
    // never replaced by a combination error.
    if (options.error.isEmpty())
        options.error = checkStatusOptions(options, maxAge, maxAgeGiven);
    // The options are returned even with an error set; callers must test error before using the
    // rest.
    return options;
}

QString CommandOptions::helpText()
{
    // The exit statuses 0, 1 and 2 listed here are the values of HeadlessImport::ExitCode.
    return QStringLiteral(R"(Usage: quarvel-import [--dir FOLDER] [--tenant ACCOUNT] [--mobile MOBILE]
                      [--password-stdin] [--check]
       quarvel-import [--dir FOLDER] --status [--max-age HOURS]
       quarvel-import [--dir FOLDER] [--tenant ...] [--mobile ...] [--password-stdin]
                      --reconcile --from YYYY-MM-DD --to YYYY-MM-DD [--resend-missing]

Uploads the new punches of the time clock to the cloud without a window, the
same way as the import window of the Quarvel program: for scheduled, unattended
runs and for checking an installation from a terminal.

It works on one installation folder (the folder of this program, or FOLDER):
  Params.ini     the clock's database, the punch point and the remembered
                 sign-in, as saved by the configuration and login windows
  Quarvel.conf   the cloud server ([Service] CloudHost, CloudPort, ...; each
                 value can also come from QUARVEL_CLOUD_HOST, ...)
  log/           the same daily log as the windows: log/tallyoYYYYMMDD.log
Only one Quarvel program imports from a folder at a time: while the windows
or another quarvel-import hold the folder, the command waits a few seconds
and then gives up (exit status 2).

Options:
  --dir FOLDER        the installation folder (default: this program's folder)
  --tenant ACCOUNT    tenant account, its name or code, to sign in with
                      (default: [Login] tenant of Params.ini)
  --mobile MOBILE     mobile number of the cloud user
                      (default: [Login] mobile of Params.ini)
  --password-stdin    read the password from the first line of standard input
  --check             dry run: sign in, open the clock's database, count the
                      new and the pending punches and list the card numbers
                      that no cloud user of the tenant has; changes nothing
                      in either database
  --status            print the record of runs of this folder: the last run
                      and the last successful one (no sign-in, nothing changed)
  --max-age HOURS     with --status: end with exit status 3 when the last
                      successful run ended more than HOURS ago, or never was
  --reconcile         compare the clock's punches of --from .. --to (at most
                      366 days) with the cloud rows of the punch point, day by
                      day, and list the punches marked uploaded that the cloud
                      does not hold
  --resend-missing    with --reconcile: turn exactly those punches back to
                      pending; the next import uploads them (and nothing twice)
  -h, --help          this text

The password is never an argument. It is taken from the first line of
standard input with --password-stdin; otherwise from the environment variable
QUARVEL_PASSWORD; otherwise from standard input when that is not a terminal;
at a terminal it is asked for without echo. It is never printed or logged.

Output: one line per punch on standard output (UTF-8), the same lines as the
import window and the log; why a run could not start, and how many punches
were left behind, on standard error.

Exit status:
  0  every pending punch was uploaded (also when none was pending);
     with --check: the check ran
  1  some punches were not uploaded (a card number without a cloud user, or a
     failed upload); they stay pending and the next run offers them again
  2  the run could not start: wrong options, no Params.ini, sign-in refused,
     cloud or clock database unreachable, clock database not prepared, no
     punch point configured, another Quarvel program importing from the same
     folder, or an error that stopped the run (see standard error and the log)
  3  with --status --max-age: no successful run within HOURS

Record of runs
  Every import, from the windows or from this command, appends one line to
  QuarvelRuns.jsonl in the folder: start and end (local time, ISO 8601), where
  it ran, its outcome and counts, and the first error's text. The file keeps
  the newest runs only. A run counts as successful when it reached both
  databases and every punch with a cloud user is in the cloud.
  Monitor it, e.g. hourly from cron, mailing when nothing succeeded for a day:
    0 * * * * /opt/quarvel/quarvel-import --dir /srv/clock1 --status --max-age 24 || echo "check clock1" | mail -s Quarvel admin

Reconciliation
  --reconcile exits with 0 when no uploaded punch is missing in the cloud (or
  --resend-missing turned every missing one back to pending), 1 when some are
  missing and were left as they are, 2 when it could not run.

Scheduled runs
  cron, every 10 minutes, the password in a file only that account can read:
    install -m 600 /dev/null /etc/quarvel/clock1.password
    editor /etc/quarvel/clock1.password      # one line: the password
    crontab -e
    */10 * * * * /opt/quarvel/quarvel-import --dir /srv/clock1 --password-stdin < /etc/quarvel/clock1.password >> /var/log/quarvel-clock1.log 2>&1
  The shorter form puts the password into the crontab and the environment of
  the process, where the account's other programs can read it:
    */10 * * * * QUARVEL_PASSWORD=... /opt/quarvel/quarvel-import --dir /srv/clock1

  Windows Task Scheduler, every 10 minutes, as the clerk's account, the
  password in a file readable by that account alone:
    icacls C:\Quarvel\password.txt /inheritance:r /grant:r clerk:R
    schtasks /Create /TN "Quarvel import" /SC MINUTE /MO 10 /RU clerk /TR "cmd /c C:\Quarvel\quarvel-import.exe --password-stdin < C:\Quarvel\password.txt >> C:\Quarvel\log\schedule.txt 2>&1"

Example check from a terminal (asks for the password):
  quarvel-import --dir /srv/clock1 --check
)");
}
