// The page server's routes: a `{method, path, handler}` table, each handler answering one kind of request of
// the page, and the checks every request passes first (a Host and an Origin of this server, the token).
#pragma once

#include "http_connections.h"
#include "page_session.h"

namespace hst::page {

// Installs the checks and the routes on `http`, every handler answering from `session`, which must outlive
// the server.
void installRoutes(PageHttp& http, PageSession& session);

}  // namespace hst::page
