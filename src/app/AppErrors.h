#pragma once

#include <QString>

// The application's default error report: an error that no handler took is
// shown in an error box with the error's own message and the product title.
// The program goes on and the window in which it happened stays open.
void ReportUnhandledError(const QString &message);
