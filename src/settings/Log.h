#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// Appends "YYYY-MM-DD HH:MM:SS<TAB>text" (GBK, CRLF) to
// <programDir>/log/tallyo<YYYYMMDD>.log, creating the folder and the file when
// missing. Opens, appends and closes on every call. Raises LogWriteError with
// a message naming the cause; lines written before stay.
void WriteLog(const QString &text);

// The same, never raising: for places that must go on whatever happens to the
// log (start-up). Returns false when the line could not be written.
bool WriteLogQuietly(const QString &text) noexcept;

// Where WriteLog takes "now" from. The returned value is used as the local
// date and time as it stands (no time-zone conversion); it names the day's
// file and stamps the line. An empty function restores the system clock.
// Meant for tests that need a given day or a midnight.
void setLogClock(std::function<QDateTime()> clock);
