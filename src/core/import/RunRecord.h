#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct ImportSummary;

// What one import did, as the record of runs keeps it: when it ran, from
// where, its counts and the text of the first error. Never a password or a
// connection text.
struct RunRecord
{
    enum class Outcome {
        Complete,  // every pending punch is in the cloud (or none was pending)
        Partial,   // some stay pending: no cloud user, or a failed upload
        Stopped,   // ended early on request; what it did is kept
        Failed,    // could not start, or an error ended it
    };

    QDateTime start; // local time
    QDateTime end;
    QString via; // "window", "auto" (the windows' timer) or "command"
    Outcome outcome = Outcome::Failed;
    int pending = 0;
    int uploaded = 0; // includes the punches the cloud held already
    int alreadyInCloud = 0;
    int notFound = 0;
    int failed = 0;
    QString error; // the first error's text; empty when none

    // The run reached both databases and every punch it could upload is in
    // the cloud: complete, or partial only for want of cloud users (those
    // are a matter of the personnel file, not of the connection).
    bool succeeded() const;

    // Outcome and counts of a run that started; error: the text of an error
    // that ended it (empty when none did).
    static RunRecord fromSummary(const ImportSummary &summary, const QString &error);

    static QString outcomeKey(Outcome outcome);
    static std::optional<Outcome> outcomeFromKey(const QString &key);
};

// The record of runs: one JSON object per line in QuarvelRuns.jsonl in the
// installation folder, appended by every import of the windows and of the
// headless command, kept to a bounded size (the newest lines stay).
namespace RunHistory {

// Past this size an append first drops the oldest lines, keeping at most
// KeepLines lines and half this size.
constexpr qint64 MaxBytes = 256 * 1024;
constexpr int KeepLines = 500;
// An error text is kept to this many characters.
constexpr int MaxErrorChars = 500;

QString filePath(); // <programDir>/QuarvelRuns.jsonl

// Appends the record. Writers of several processes are kept apart by a
// short-lived lock file beside it. Raises QuarvelError when the file cannot
// be written.
void append(const RunRecord &record);
// The same, never raising: a run's outcome is not lost because its record
// could not be written. Returns false in that case.
bool appendQuietly(const RunRecord &record) noexcept;

// Every readable record, oldest first; lines that cannot be read are skipped.
QList<RunRecord> readAll();

struct Status
{
    std::optional<RunRecord> last;        // the newest run
    std::optional<RunRecord> lastSuccess; // the newest run that succeeded()
    std::optional<QDateTime> lastUpload;  // end of the newest run that stored punches
};
Status status();
Status statusOf(const QList<RunRecord> &records);

// True when no run succeeded, or the last success ended more than maxHours
// before now.
bool isStale(const Status &status, double maxHours, const QDateTime &now);

} // namespace RunHistory
