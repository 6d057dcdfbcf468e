/*
 * Reads and writes the [Watch] section of QuarvelWatch.ini in the program folder. load starts from
 * the struct's defaults and takes a stored value only when it converts and lies in range. save
 * writes all three values back.
 */
#include "core/import/WatchSettings.h"

#include "core/settings/AppPaths.h"
#include "core/settings/Errors.h"

#include <QDir>
#include <QSettings>

QString WatchSettings::filePath()
{
    return QDir(AppPaths::programDir()).filePath(QStringLiteral("QuarvelWatch.ini"));
}

WatchSettings WatchSettings::load()
{
    WatchSettings values;
    QSettings file(filePath(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Watch"));
    bool ok = false;
    const double hours = file.value(QStringLiteral("StaleHours")).toDouble(&ok);
    // A missing key fails the conversion. StaleHours=abc or 9000 keeps 24, while 0 is in range and
    // turns the warning off.
    if (ok && hours >= 0 && hours <= 24.0 * 365)
        values.staleHours = hours;
    values.autoImport = file.value(QStringLiteral("AutoImport"), false).toBool();
    const int minutes = file.value(QStringLiteral("AutoImportMinutes")).toInt(&ok);
    if (ok && minutes >= MinAutoMinutes && minutes <= MaxAutoMinutes)
        values.autoMinutes = minutes;
    return values;
}

void WatchSettings::save() const
{
    QSettings file(filePath(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Watch"));
    file.setValue(QStringLiteral("StaleHours"), staleHours);
    file.setValue(QStringLiteral("AutoImport"), autoImport);
    file.setValue(QStringLiteral("AutoImportMinutes"), autoMinutes);
    file.endGroup();
    file.sync();
    // sync writes the file now, so a write failure shows in status and raises here.
    if (file.status() != QSettings::NoError)
        throw QuarvelError(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(filePath())));
}
