#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class ProgramFolder;

// The headless import command of this build, run as its own process.
namespace ImportCommand {

struct Outcome
{
    int exitCode = -1; // -1: it crashed or was killed
    QString out;
    QString err;
};

QString binary();

// This process's environment with the cloud settings of the program's
// account on the private server (through another loopback port when given)
// and no sign-in password.
QProcessEnvironment environment(int cloudPort = 0);

// Runs the command to its end (two minutes at most, killed after that) with
// input on its standard input, which is then closed: a pipe, never a
// terminal. Output is read as UTF-8, lines end in "\n" on every system.
Outcome run(const QStringList &args, const QProcessEnvironment &env, const QByteArray &input = {});

// Params.ini of a configured ZK clock with a remembered sign-in; pointId 0
// leaves the punch point out.
void configure(ProgramFolder &folder, const QString &clockPath, int pointId, const QString &tenant,
               const QString &mobile);

} // namespace ImportCommand
