#pragma once

#include <QString>

// Texts that end up inside one line of the log, the memo or the terminal may
// carry values read from a database or typed by someone (card numbers, file
// names). A line break or another control character in such a value would
// start a line of its own and could forge one ("同步成功...").
//
// printableForLine() shows every control character but the tab as an escape:
// "\r" and "\n" as such, any other as "\xHH" (below U+0100) or "\uHHHH" (the
// Unicode line and paragraph separators, U+2028 and U+2029). Everything else,
// tabs, backslashes and Chinese included, stays as it is. A text without
// control characters comes back unchanged.
QString printableForLine(const QString &text);
