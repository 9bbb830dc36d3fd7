#pragma once

#include <functional>

// Turns SIGINT and SIGTERM (Ctrl+C in the terminal, a service manager's stop) into an ordinary close
// of the window on its own thread, so that closing work (a recording's file) runs as on a click.
// Does nothing on Windows.
void closeOnTerminationSignals(std::function<void()> close);
