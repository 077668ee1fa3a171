#include "routes.h"

#include <strings.h>

#include <hst/dialog.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/console_services.h"
#include "page_files.h"

namespace hst::page {
namespace {

// Tiles are squares of host::kTilePixels on a grid fixed in the model at each scale, the scale being
// 2^(zoom / 4) pixels per unit: a pan asks again for tiles it has shown already, which the browser keeps.
constexpr long kMaxZoom = 256;                // |zoom|: scales from 2^-64 to 2^64 pixels per unit
constexpr long kMaxTile = 1L << 40;           // |tile number|
constexpr size_t kMaxPage = 2000;             // lines /listing sends at most
constexpr size_t kMaxBody = size_t{1} << 20;  // bytes of a request body

using Clock = std::chrono::steady_clock;

// Compares without stopping at the first difference, so that the time taken does not tell how much matched.
bool sameToken(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The view options of a request: v, w, h and, for a window, x1 y1 x2 y2.
bool viewOptions(const httplib::Request& req, int* view, host::PictureOptions* options, std::string* error) {
  auto number = [&](const char* name, double* value) {
    if (!req.has_param(name)) return false;
    try {
      *value = std::stod(req.get_param_value(name));
    } catch (...) {
      return false;
    }
    return std::isfinite(*value);
  };
  double v = 0, w = 0, h = 0;
  if (!number("v", &v) || !number("w", &w) || !number("h", &h)) {
    *error = "the view needs v, w and h";
    return false;
  }
  // Clamped before the conversion, which is undefined for a double out of int's range; the renderer then
  // refuses what lies outside the views and sizes it draws.
  auto whole = [](double x) { return static_cast<int>(std::clamp(std::trunc(x), -1e9, 1e9)); };
  *view = whole(v);
  options->width = whole(w), options->height = whole(h);
  if (req.has_param("x1")) {
    options->window = number("x1", &options->x1) && number("y1", &options->y1) &&
                      number("x2", &options->x2) && number("y2", &options->y2);
    if (!options->window) {
      *error = "a window needs x1, y1, x2 and y2";
      return false;
    }
  }
  return true;
}

// The view options of a request and the rectangle of the model its picture shows; false, with the response a
// 400 that says why, when either cannot be had.
bool viewWindow(const httplib::Request& req, httplib::Response& res, int* view, host::PictureOptions* options,
                double window[4]) {
  std::string error;
  if (viewOptions(req, view, options, &error) &&
      host::pictureWindow(*view, *options, window, &error) == HST_SUCCESS)
    return true;
  res.status = 400;
  res.set_content(error + "\n", "text/plain");
  return false;
}

void sendJson(httplib::Response& res, const json& j, int status = 200) {
  res.status = status;
  res.set_content(j.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

// Whether a Host header names this server: the loopback address or localhost, with our port or none.
bool ownHost(const std::string& host, int port) {
  std::string name = host, given;
  const size_t colon = host.rfind(':');
  if (colon != std::string::npos && host.find(']') == std::string::npos) {
    name = host.substr(0, colon), given = host.substr(colon + 1);
    if (given != std::to_string(port)) return false;
  }
  return name == "127.0.0.1" || strcasecmp(name.c_str(), "localhost") == 0;
}

// Whether an Origin header is this server's own (a request made by the page itself).
bool ownOrigin(const std::string& origin, int port) {
  const std::string p = std::to_string(port);
  return origin == "http://127.0.0.1:" + p ||
         strcasecmp(origin.c_str(), ("http://localhost:" + p).c_str()) == 0;
}

void refuseRequest(httplib::Response& res, int status, const std::string& why) {
  res.status = status;
  res.set_content(why + "\n", "text/plain");
}

// The whole view of a request as one picture: an SVG, or a PNG when asked for.
void sendPicture(PageSession& s, const httplib::Request& req, httplib::Response& res) {
  int view = 0;
  host::PictureOptions options;
  double w[4];
  if (!viewWindow(req, res, &view, &options, w)) return;
  std::string error;
  options.state = s.viewState(view, &error);
  if (options.state == nullptr) return refuseRequest(res, 400, error);
  const bool png = req.get_param_value("format") == "png";
  std::string bytes;
  const auto start = Clock::now();
  if (host::drawViewBytes(view, png ? host::PictureFormat::kPng : host::PictureFormat::kSvg, options, &bytes,
                          &error) != HST_SUCCESS)
    return refuseRequest(res, 400, error);
  if (!png) {
    // What an element of an SVG costs, for the choice between a picture and tiles: the mean of the last few.
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                      static_cast<double>(std::max<size_t>(1, host::shownElements(*options.state)));
    s.svgNsPerElement = 0.5 * s.svgNsPerElement + 0.5 * ns;
  }
  res.set_content(bytes, png ? "image/png" : "image/svg+xml");
  char window[160];
  std::snprintf(window, sizeof window, "%.17g %.17g %.17g %.17g", w[0], w[1], w[2], w[3]);
  res.set_header("X-Window", window);
  res.set_header("Cache-Control", "no-store");
}

// The page: one file, the style and the script inside it, which the token has already let in.
const std::string& pageText() {
  static const std::string text = [] {
    std::string t = kIndexHtml;
    auto put = [&](const std::string& mark, const char* part) {
      const size_t at = t.find(mark);
      if (at != std::string::npos) t.replace(at, mark.size(), part);
    };
    put("/*PAGE_CSS*/", kPageCss);
    put("/*PAGE_JS*/", kPageJs);
    return t;
  }();
  return text;
}

void getPage(PageSession&, const httplib::Request&, httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  res.set_content(pageText(), "text/html; charset=utf-8");
}

void getState(PageSession& s, const httplib::Request&, httplib::Response& res) {
  json j;
  s.host->call([&] { j = s.state(); });
  sendJson(res, j);
}

// A console line; the answer carries the host's state after it, so that the page needs no second request.
void postRun(PageSession& s, const httplib::Request& req, httplib::Response& res) {
  json j;
  // One line only: a page cannot slip a second command behind a first.
  std::string line = req.body.substr(0, req.body.find_first_of("\r\n"));
  if (!s.host->call([&] {
        // A page loads no program into the host: a plug-in is loaded at the terminal or with --app.
        j = firstWordIs(line, "LOAD")
                ? s.refuse(line,
                           "LOAD is not taken from the page; load a plug-in with --app or at the terminal")
                : s.runLine(line);
        j["state"] = s.state();
      }))
    j = {{"ok", false}, {"err", "error: the host is stopping\n"}};
  sendJson(res, j);
}

// More of a long output: lines from..from+count of listing id.
void getListing(PageSession& s, const httplib::Request& req, httplib::Response& res) {
  auto number = [&](const char* name, unsigned long long fallback) {
    try {
      return req.has_param(name) ? std::stoull(req.get_param_value(name)) : fallback;
    } catch (...) {
      return fallback;
    }
  };
  const unsigned long long id = number("id", 0), from = number("from", 0);
  const unsigned long long count = std::min<unsigned long long>(number("count", kPageLines), kMaxPage);
  json j;
  s.host->call([&] {
    if (id != s.listing.id || id == 0) {
      j = {{"error", "that listing is gone: only the last long output is kept"}};
      return;
    }
    json lines = json::array();
    const size_t total = s.listing.starts.size();
    for (size_t i = static_cast<size_t>(std::min<unsigned long long>(from, total));
         i < total && i < from + count; ++i)
      lines.push_back(s.listing.line(i));
    j = {{"listing", id}, {"from", from}, {"total", total}, {"lines", lines}};
  });
  sendJson(res, j, j.contains("error") ? 404 : 200);
}

void postClick(PageSession& s, const httplib::Request& req, httplib::Response& res) {
  json j;
  s.host->call([&] {
    int view = 0;
    host::PictureOptions options;
    std::string error;
    double px = 0, py = 0;
    try {
      px = std::stod(req.get_param_value("px")), py = std::stod(req.get_param_value("py"));
    } catch (...) {
      error = "a click needs px and py";
    }
    uint32_t position = 0;
    if (host::Question asked; host::pendingQuestion(&asked)) {
      j = s.refuse("",
                   asked.file ? "a file dialog waits for its answer" : "a message box waits for its answer");
    } else if (error.empty() && viewOptions(req, &view, &options, &error) &&
               host::elementNear(view, options, px, py, 8, &position, &error) == HST_SUCCESS) {
      // The console's own commands, so that a click and a typed line take one road.
      const char* command = host::toolAccepts() ? "ACCEPT " : "LOCATE ";
      j = s.runLine(command + std::to_string(position) + " " + std::to_string(view));
      j["position"] = position;
    } else {
      s.transcript.add("err", "error: " + error);
      s.transcript.error = error;
      s.changes.bump();
      j = {{"ok", false}, {"out", ""}, {"err", "error: " + error + "\n"}};
    }
    j["state"] = s.state();
  });
  sendJson(res, j);
}

void getView(PageSession& s, const httplib::Request& req, httplib::Response& res) {
  s.host->call([&] { sendPicture(s, req, res); });
}

// The rectangle of the model a picture of the pane shows (the fit, or the window asked for), for a page
// that lays tiles.
void getWindow(PageSession& s, const httplib::Request& req, httplib::Response& res) {
  s.host->call([&] {
    int view = 0;
    host::PictureOptions options;
    double w[4];
    if (!viewWindow(req, res, &view, &options, w)) return;
    res.set_header("Cache-Control", "no-store");
    sendJson(res, {{"window", {w[0], w[1], w[2], w[3]}}});
  });
}

// One tile of view v: tile (tx, ty) at zoom z holds the model's square from (tx, ty) * kTilePixels / scale
// to (tx + 1, ty + 1) * kTilePixels / scale, x to the right and y up. The page's drawing generation (g) is
// part of the address only, so that a tile kept by the browser is never one of another drawing. The tiles
// of one drawing generation share the view's state, taken once.
void getTile(PageSession& s, const httplib::Request& req, httplib::Response& res) {
  auto whole = [&](const char* name, long limit, long* value) {
    if (!req.has_param(name)) return false;
    const std::string text = req.get_param_value(name);
    char* end = nullptr;
    errno = 0;
    *value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && errno == 0 && std::labs(*value) <= limit;
  };
  long view = 0, zoom = 0, tx = 0, ty = 0;
  if (!whole("v", HST_VIEW_COUNT, &view) || !whole("z", kMaxZoom, &zoom) || !whole("tx", kMaxTile, &tx) ||
      !whole("ty", kMaxTile, &ty))
    return refuseRequest(res, 400, "a tile needs v, z, tx and ty, whole numbers in range");
  // The tiles of a pane come at once: a tile of a dense drawing not drawn yet is drawn with the block
  // around it on every core, and the others are then those kept (or waited for); any other tile draws on a
  // few threads, side by side with the others.
  host::PictureOptions options;
  options.threads = std::max(1u, std::thread::hardware_concurrency() / 4);
  std::string error, bytes;
  uint64_t generation = 0;
  // The state on the host thread (taken once per drawing generation); the drawing beside it, while the
  // host runs nothing else, unless the drawing changed in between.
  if (!s.host->call([&] {
        options.state = s.viewState(static_cast<int>(view), &error);
        generation = s.drawGeneration;
      }) ||
      options.state == nullptr)
    return refuseRequest(res, 400, error.empty() ? "the host is stopping" : error);
  StatusInt status = HST_ERROR;
  bool stale = false;
  s.host->read([&] {
    if (generation != s.drawGeneration) {
      stale = true, error = "the drawing changed while the tile was asked for";
      return;
    }
    status = host::drawTile(static_cast<int>(view), static_cast<int>(zoom), tx, ty, options, &bytes, &error);
  });
  if (status != HST_SUCCESS) return refuseRequest(res, stale ? 409 : 400, error);
  res.set_content(bytes, "image/png");
  res.set_header("Cache-Control", "private, max-age=600");
}

// Server-sent events: one "change" event each time the host's state changes, its data the generation.
void getEvents(PageSession& s, const httplib::Request&, httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  auto seen = std::make_shared<uint64_t>(0);
  res.set_chunked_content_provider("text/event-stream", [&s, seen](size_t, httplib::DataSink& sink) {
    const uint64_t now = s.changes.wait(*seen, std::chrono::seconds(10));
    if (serverStopping().load()) return false;
    std::string event = now != *seen ? "event: change\ndata: " + std::to_string(now) + "\n\n" : ": idle\n\n";
    *seen = now;
    return sink.write(event.data(), event.size());
  });
}

// Long polling, for a client without event streams: answers the generation once it differs from `since`,
// or after 25 seconds.
void getChanges(PageSession& s, const httplib::Request& req, httplib::Response& res) {
  uint64_t since = 0;
  try {
    since = req.has_param("since") ? std::stoull(req.get_param_value("since")) : 0;
  } catch (...) {
  }
  res.set_header("Cache-Control", "no-store");
  sendJson(res, {{"generation", s.changes.wait(since, std::chrono::seconds(25))}});
}

// The page's requests and who answers them.
struct Route {
  const char* method;  // "GET" or "POST"
  const char* path;
  void (*handler)(PageSession& s, const httplib::Request& req, httplib::Response& res);
};

const Route kRoutes[] = {
    {"GET", "/", getPage},           {"GET", "/state", getState},   {"POST", "/run", postRun},
    {"GET", "/listing", getListing}, {"POST", "/click", postClick}, {"GET", "/view", getView},
    {"GET", "/window", getWindow},   {"GET", "/tile", getTile},     {"GET", "/events", getEvents},
    {"GET", "/changes", getChanges},
};

}  // namespace

void installRoutes(PageHttp& http, PageSession& s) {
  // Before the token: a request must name this server (a page of another site that a name of its own
  // leads here, DNS rebinding, names another) and come from no other site's page.
  http.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/favicon.ico") {  // what a browser asks of every page, without the token: nothing
      res.status = 204;
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!ownHost(req.get_header_value("Host"), s.port)) {
      refuseRequest(res, 403, "forbidden: this server answers only to 127.0.0.1 and localhost");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Origin") && !ownOrigin(req.get_header_value("Origin"), s.port)) {
      refuseRequest(res, 403, "forbidden: a request from another site's page");
      return httplib::Server::HandlerResponse::Handled;
    }
    std::string given =
        req.has_param("token") ? req.get_param_value("token") : req.get_header_value("X-Token");
    if (sameToken(given, s.token)) return httplib::Server::HandlerResponse::Unhandled;
    refuseRequest(res, 403, "forbidden: this page needs the token that hst --serve printed");
    return httplib::Server::HandlerResponse::Handled;
  });
  // The answers go uncompressed: on the loopback, compressing costs far more than sending (docs/views.md).
  http.setup = [](httplib::Request& req) { req.headers.erase("Accept-Encoding"); };
  http.set_payload_max_length(kMaxBody);
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 413)
      res.set_content("the request body is larger than " + std::to_string(kMaxBody) + " bytes (1 MB)\n",
                      "text/plain");
    else
      res.set_content("error " + std::to_string(res.status) + "\n", "text/plain");
  });
  for (const Route& route : kRoutes) {
    auto handler = [&s, &route](const httplib::Request& req, httplib::Response& res) {
      route.handler(s, req, res);
    };
    if (std::strcmp(route.method, "POST") == 0)
      http.Post(route.path, handler);
    else
      http.Get(route.path, handler);
  }
}

}  // namespace hst::page
