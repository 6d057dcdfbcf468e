#pragma once

#include <QApplication>

// The application object of the windowed program. An error that escapes an
// event handler is shown by the default error report (ReportUnhandledError)
// and the program goes on: the window in which it happened stays open.
class GuiApplication final : public QApplication
{
    Q_OBJECT

public:
    GuiApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Maps the window fonts the forms name ("宋体", "MS Sans Serif") to fonts
    // this system has, so Chinese text shows in a clean CJK face everywhere.
    static void installFontSubstitutes();
};
