#pragma once

#include <QString>

// Where the headless command's sign-in password comes from. It is never an
// argument, and nothing here prints, logs or keeps it.
namespace PasswordInput {

bool stdinIsTerminal();
bool stderrIsTerminal();
bool stdoutIsTerminal();

// The first line of standard input, without its line end. Empty at end of
// input.
QString readLine();

// Writes the prompt to standard error and reads one line from the terminal
// with echo switched off.
QString prompt(const QString &text);

// Takes the environment variable QUARVEL_PASSWORD out of this process's
// environment (so no child inherits it) and returns its value; isSet tells
// whether it was there at all.
QString takeFromEnvironment(bool *isSet);

// Overwrites the text's characters before it is released.
void wipe(QString &text);

} // namespace PasswordInput
