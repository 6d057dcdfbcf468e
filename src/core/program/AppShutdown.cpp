#include "core/program/AppShutdown.h"

#include <QCoreApplication>

namespace {

std::function<void()> &handler()
{
    static std::function<void()> current;
    return current;
}

} // namespace

namespace AppShutdown {

void RequestTermination()
{
    if (handler()) {
        handler()();
        return;
    }
    // exit() ends every running event loop at once (the modal ones included)
    // without first sending close requests to the windows, so no window asks
    // its question a second time.
    QCoreApplication::exit(0);
}

void setTerminationHandler(std::function<void()> newHandler)
{
    handler() = std::move(newHandler);
}

} // namespace AppShutdown
