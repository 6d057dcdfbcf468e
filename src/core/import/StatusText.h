#pragma once

#include "core/import/RunRecord.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// The record of runs in the clerk's words, the same in the main window and
// in quarvel-import --status.
namespace StatusText {

QString timeText(const QDateTime &when); // "yyyy-MM-dd HH:mm:ss", local time
QString viaText(const QString &via);
QString outcomeText(RunRecord::Outcome outcome);

// "上次导入：…" with the counts and the first error's text, or "还没有导入记录。"
QString lastRunLine(const RunHistory::Status &status);
QString lastSuccessLine(const RunHistory::Status &status);
QString lastUploadLine(const RunHistory::Status &status);
// The warning when the last success is older than maxHours (or none was);
// empty otherwise, or when maxHours is 0 (no limit).
QString staleLine(const RunHistory::Status &status, double maxHours, const QDateTime &now);

QString hoursText(double hours); // "24", "1.5"

} // namespace StatusText
