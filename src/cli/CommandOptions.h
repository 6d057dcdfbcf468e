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

    QString error; // set when the arguments could not be understood

    // arguments without the program name.
    static CommandOptions parse(const QStringList &arguments);
    static QString helpText();
};
