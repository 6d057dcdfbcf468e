#pragma once

#include <QString>

class QuarvelError;

// The application's default error report: an error that no handler took is
// shown in an error box with the product title. The box says in Chinese what
// failed and what to do, then the technical detail; the detail also goes to
// the log. The program goes on and the window in which it happened stays open.
void ReportUnhandledError(const QuarvelError &error);
// For an error that carries only a technical text (a std::exception).
void ReportUnhandledError(const QString &detail);
