#pragma once

#include <QString>

// Where the headless command's sign-in password comes from. It is never an
// argument, and nothing here prints, logs or keeps it.
namespace PasswordInput {

bool stdinIsTerminal();
bool stderrIsTerminal();
bool stdoutIsTerminal();

// The first line of standard input, without its line end, read as UTF-8
// whatever the locale. Empty at end of input. A line that holds a NUL byte or
// bytes that are not UTF-8 is refused: the result is empty and problem (when
// given) receives the reason in Chinese; otherwise problem is emptied.
QString readLine(QString *problem = nullptr);

// Writes the prompt to standard error and reads one line from the terminal
// with echo switched off, by the same rules.
QString prompt(const QString &text, QString *problem = nullptr);

// Takes the environment variable QUARVEL_PASSWORD out of this process's
// environment (so no child inherits it) and returns its value; isSet tells
// whether it was there at all.
QString takeFromEnvironment(bool *isSet);

// Overwrites the text's characters before it is released.
void wipe(QString &text);

} // namespace PasswordInput
