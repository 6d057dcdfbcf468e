#pragma once

#include <functional>

// Ending the application. The exit confirmation of the login window and of the
// main window asks for it after the clerk pressed OK: every running message
// loop (the modal main window's and the application's own) ends, and the
// program leaves with exit status 0.
namespace AppShutdown {

void RequestTermination();

// Replaces what RequestTermination does (nullptr: back to ending the message
// loops). Tests record the request instead of ending their own loop.
void setTerminationHandler(std::function<void()> handler);

} // namespace AppShutdown
