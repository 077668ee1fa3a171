// The page: `hst --serve` runs the console behind an HTTP server on the loopback interface, for a browser
// page that draws the views and the open dialogs and sends what a person does there as console lines.
//
// Every request must carry the token printed with the URL (`?token=` or the `X-Token` header); any other is
// refused with 403. The server's threads never enter the host: they hand each request to the thread that
// called runServer (the host's UI thread) and wait for its answer, so a plug-in is entered from one thread
// only. The console, its streams and every host state are owned by that thread.
#pragma once

#include "console.h"

namespace hst {

// Starts the console as the options say (the drawing, the plug-ins, a script run first), serves the page on
// 127.0.0.1 at `options.port` (0: a free port) and prints `hst: serving
// http://127.0.0.1:<port>/?token=<token>`. Runs host work until QUIT is run, standard input's QUIT, or
// SIGINT/SIGTERM. Returns the exit status: 0, or 1 when the drawing could not be opened or the port could not
// be bound.
int runServer(const ConsoleOptions& options);

}  // namespace hst
