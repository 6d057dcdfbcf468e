#pragma once

#include <QString>

// The clerk's choices for watching the imports, kept in QuarvelWatch.ini in
// the installation folder (section [Watch]): when the main window marks the
// last successful import as too old, and whether and how often the windows
// import on their own.
struct WatchSettings
{
    static constexpr double DefaultStaleHours = 24;
    static constexpr int DefaultAutoMinutes = 10;
    static constexpr int MinAutoMinutes = 1;
    static constexpr int MaxAutoMinutes = 24 * 60;

    double staleHours = DefaultStaleHours; // 0: no warning
    bool autoImport = false;
    int autoMinutes = DefaultAutoMinutes;

    static QString filePath();
    // Values out of range fall back to their defaults.
    static WatchSettings load();
    void save() const; // raises QuarvelError when the file cannot be written
};
