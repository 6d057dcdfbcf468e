/*
 * Keeps the record of runs as a JSON Lines file, one compact object per run. append writes a line
 * under a lock file shared by processes, trimming the oldest lines first when the file would pass
 * MaxBytes. readAll parses every readable line back into records. statusOf then picks the newest
 * run, the newest success and the newest run that stored new punches, which isStale and the status
 * texts use.
 */
#include "core/import/RunRecord.h"

#include "core/import/ImportRun.h"
#include "core/messages/UMsgConst.h"
#include "core/settings/AppPaths.h"
#include "core/settings/Errors.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>

namespace {

const QString FileName = QStringLiteral("QuarvelRuns.jsonl");

// An invalid time is written as an empty text. fromJson reads an empty end as invalid and drops
// the line, so a record needs a valid end to survive.
QString timeText(const QDateTime &when)
{
    return when.isValid() ? when.toLocalTime().toString(Qt::ISODate) : QString();
}

// Control characters (line breaks, tabs, escapes) become blanks; the text is
// cut to a bounded length.
QString cleanError(const QString &text)
{
    QString clean;
    clean.reserve(std::min<qsizetype>(text.size(), RunHistory::MaxErrorChars));
    for (const QChar c : text) {
        if (clean.size() >= RunHistory::MaxErrorChars)
            break;
        clean.append(c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
                             || c.category() == QChar::Separator_Paragraph
                         ? QChar(QLatin1Char(' '))
                         : c);
    }
    return clean.trimmed();
}

QJsonObject toJson(const RunRecord &r)
{
    QJsonObject o;
    o.insert(QStringLiteral("start"), timeText(r.start));
    o.insert(QStringLiteral("end"), timeText(r.end));
    o.insert(QStringLiteral("via"), r.via);
    o.insert(QStringLiteral("outcome"), RunRecord::outcomeKey(r.outcome));
    o.insert(QStringLiteral("pending"), r.pending);
    o.insert(QStringLiteral("uploaded"), r.uploaded);
    o.insert(QStringLiteral("alreadyInCloud"), r.alreadyInCloud);
    o.insert(QStringLiteral("notFound"), r.notFound);
    o.insert(QStringLiteral("failed"), r.failed);
    if (!r.error.isEmpty())
        o.insert(QStringLiteral("error"), cleanError(r.error));
    return o;
}

std::optional<RunRecord> fromJson(const QByteArray &line)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // A line is kept only with a known outcome key and a parseable end; a missing or bad start is
    // allowed and stays an invalid QDateTime.
    const auto outcome = RunRecord::outcomeFromKey(o.value(QStringLiteral("outcome")).toString());
    RunRecord r;
    r.start = QDateTime::fromString(o.value(QStringLiteral("start")).toString(), Qt::ISODate);
    r.end = QDateTime::fromString(o.value(QStringLiteral("end")).toString(), Qt::ISODate);
    if (!outcome || !r.end.isValid())
        return std::nullopt;
    r.start = r.start.toLocalTime();
    r.end = r.end.toLocalTime();
    r.outcome = *outcome;
    r.via = o.value(QStringLiteral("via")).toString();
    r.pending = o.value(QStringLiteral("pending")).toInt();
    r.uploaded = o.value(QStringLiteral("uploaded")).toInt();
    r.alreadyInCloud = o.value(QStringLiteral("alreadyInCloud")).toInt();
    r.notFound = o.value(QStringLiteral("notFound")).toInt();
    r.failed = o.value(QStringLiteral("failed")).toInt();
    // Cleaned again on reading, so a hand-edited line still gives at most MaxErrorChars characters
    // and no line breaks.
    r.error = cleanError(o.value(QStringLiteral("error")).toString());
    return r;
}

// Holds the lock file beside the record for the span of one change.
class RecordLock final
{
public:
    // A lock file older than 30 s, left by a process that died, may be taken over. Otherwise
    // tryLock waits up to 5 s for another writer before raising.
    RecordLock()
        : m_lock(RunHistory::filePath() + QStringLiteral(".lock"))
    {
        m_lock.setStaleLockTime(30000);
        if (!m_lock.tryLock(5000))
            throw QuarvelError(QStringLiteral("The record of runs %1 is locked by another program")
                                   .arg(QDir::toNativeSeparators(RunHistory::filePath())));
    }

private:
    QLockFile m_lock;
};

// Keeps the newest KeepLines lines, replacing the file whole.
void trim(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return;
    QList<QByteArray> lines = in.readAll().split('\n');
    in.close();
    while (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    // The newest lines, at most KeepLines of them and half the bound in
    // size, so that the next trim is many runs away.
    qsizetype first = lines.size();
    // Example: lines of 200 bytes count 201 with their newline. Half of MaxBytes, 131072 bytes,
    // would hold 652 of them, so KeepLines ends the walk at 500 lines, 100500 bytes.
    qint64 bytes = 0;
    while (first > 0 && lines.size() - first < RunHistory::KeepLines
           && bytes + lines.at(first - 1).size() + 1 <= RunHistory::MaxBytes / 2) {
        --first;
        bytes += lines.at(first).size() + 1;
    }
    lines = lines.mid(first);
    // QSaveFile replaces the record only on commit, so a failed trim leaves the old file whole.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw QuarvelError(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)));
    for (const QByteArray &line : std::as_const(lines))
        out.write(line + '\n');
    if (!out.commit())
        throw QuarvelError(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)));
}

} // namespace

bool RunRecord::succeeded() const
{
    // Partial counts as a success only when every leftover punch lacked a cloud user (notFound),
    // not when an upload failed.
    return outcome == Outcome::Complete || (outcome == Outcome::Partial && failed == 0);
}

RunRecord RunRecord::fromSummary(const ImportSummary &summary, const QString &error)
{
    RunRecord r;
    r.pending = summary.pending;
    r.uploaded = summary.uploaded;
    r.alreadyInCloud = summary.alreadyInCloud;
    r.notFound = summary.notFound;
    r.failed = summary.failed;
    // The order decides. An error, or a run that never started, is Failed whatever its counts; a
    // stop wins over leftovers. Example: started, not stopped, notFound 2, failed 0 gives Partial.
    if (!error.isEmpty() || !summary.started) {
        r.outcome = Outcome::Failed;
        r.error = error;
    } else if (summary.stopped) {
        r.outcome = Outcome::Stopped;
    } else if (summary.notFound + summary.failed > 0) {
        r.outcome = Outcome::Partial;
    } else {
        r.outcome = Outcome::Complete;
    }
    // Without an error text, a run that started keeps its first error (possibly empty), and one
    // that never started gets MarkingFailed.
    if (r.error.isEmpty())
        r.error = summary.started ? summary.firstError : UMsgConst::MarkingFailed;
    return r;
}

QString RunRecord::outcomeKey(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Complete:
        return QStringLiteral("complete");
    case Outcome::Partial:
        return QStringLiteral("partial");
    case Outcome::Stopped:
        return QStringLiteral("stopped");
    case Outcome::Failed:
        break;
    }
    return QStringLiteral("failed");
}

std::optional<RunRecord::Outcome> RunRecord::outcomeFromKey(const QString &key)
{
    for (Outcome o : {Outcome::Complete, Outcome::Partial, Outcome::Stopped, Outcome::Failed}) {
        if (outcomeKey(o) == key)
            return o;
    }
    return std::nullopt;
}

namespace RunHistory {

QString filePath()
{
    return QDir(AppPaths::programDir()).filePath(FileName);
}

void append(const RunRecord &record)
{
    const QString path = filePath();
    const QByteArray line = QJsonDocument(toJson(record)).toJson(QJsonDocument::Compact) + '\n';
    RecordLock lock;
    // The trim and the append run under the same lock, so another process cannot append between
    // them.
    if (QFile(path).size() + line.size() > MaxBytes)
        trim(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw QuarvelError(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)));
    if (file.write(line) != line.size() || !file.flush())
        throw QuarvelError(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)));
}

bool appendQuietly(const RunRecord &record) noexcept
{
    try {
        append(record);
        return true;
    } catch (...) {
        return false;
    }
}

QList<RunRecord> readAll()
{
    QList<RunRecord> records;
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return records;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        if (auto record = fromJson(line))
            records.append(*record);
    }
    return records;
}

Status statusOf(const QList<RunRecord> &records)
{
    Status status;
    for (const RunRecord &r : records) {
        // With >=, the later of two records with the same end in the file wins.
        if (!status.last || r.end >= status.last->end)
            status.last = r;
        if (r.succeeded() && (!status.lastSuccess || r.end >= status.lastSuccess->end))
            status.lastSuccess = r;
        // Only runs that stored new punches count: uploaded 5 with alreadyInCloud 5 gives 0 and
        // leaves lastUpload as it was.
        if (r.uploaded - r.alreadyInCloud > 0 && (!status.lastUpload || r.end >= *status.lastUpload))
            status.lastUpload = r.end;
    }
    return status;
}

Status status()
{
    return statusOf(readAll());
}

bool isStale(const Status &status, double maxHours, const QDateTime &now)
{
    if (!status.lastSuccess)
        return true;
    // Example: maxHours 1.5 gives 5400 s, so a success that ended 5401 s before now is stale.
    const qint64 limitSecs = qint64(maxHours * 3600.0);
    return status.lastSuccess->end.secsTo(now) > limitSecs;
}

} // namespace RunHistory
