#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// Appends "YYYY-MM-DD HH:MM:SS<TAB>text" (GBK, CRLF) to
// <programDir>/log/tallyo<YYYYMMDD>.log, creating the folder and the file when
// missing. Opens, appends and closes on every call. Raises LogWriteError with
// a message naming the cause; lines written before stay.
void WriteLog(const QString &text);

// The same, never raising: for places that must go on whatever happens to the
// log (start-up). Returns false when the line could not be written.
bool WriteLogQuietly(const QString &text) noexcept;

// Appends several lines with one stamp in one write: what a run does with
// the lines of a group of rows. A write that fails raises LogWriteError; the
// file may then hold the lines up to the failure.
void WriteLogLines(const QStringList &texts);

// Where WriteLog takes "now" from. The returned value is used as the local
// date and time as it stands (no time-zone conversion); it names the day's
// file and stamps the line. An empty function restores the system clock.
// Meant for tests that need a given day or a midnight.
void setLogClock(std::function<QDateTime()> clock);
