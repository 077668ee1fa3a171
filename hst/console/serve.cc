#include "serve.h"

#include <httplib.h>
#include <signal.h>
#include <sys/random.h>

#include <hst/view.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "dialog/actions.h"
#include "dialog/dialogs.h"
#include "host/reset.h"
#include "model/design.h"
#include "page_files.h"
#include "parse/commands.h"
#include "render/render.h"
#include "select/selection.h"
#include "system/task.h"
#include "tool/tool.h"
#include "util/strings.h"
#include "view/views.h"

namespace hst {
namespace {

using nlohmann::json;

// Above this many elements the view is sent as PNG tiles: an SVG of every element would be larger than the
// picture and slow for the browser to lay out.
constexpr size_t kSvgElements = 20000;
// Tiles are squares of this many pixels on a grid fixed in the model at each scale, the scale being
// 2^(zoom / 4) pixels per unit: a pan asks again for tiles it has shown already, which the browser keeps.
constexpr int kTilePixels = 512;
constexpr long kMaxZoom = 256;       // |zoom|: scales from 2^-64 to 2^64 pixels per unit
constexpr long kMaxTile = 1L << 40;  // |tile number|
constexpr size_t kLogLines = 400;    // lines of output the page's transcript keeps

std::atomic<bool> gStop{false};
void onSignal(int) {
  gStop.store(true);
}

// 128 random bits as hexadecimal.
bool makeToken(std::string* token) {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  token->clear();
  for (unsigned char b : bytes) *token += kHex[b >> 4], *token += kHex[b & 15];
  return true;
}

// Compares without stopping at the first difference, so that the time taken does not tell how much matched.
bool sameToken(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The host's UI thread: jobs handed over by the server's threads, run one at a time by run().
class HostQueue {
 public:
  // Runs `job` on the host thread and returns its result; false when the host is stopping.
  bool call(const std::function<void()>& job) {
    auto task = std::make_shared<std::packaged_task<void()>>(job);
    std::future<void> done = task->get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return false;
      jobs_.push_back([task] { (*task)(); });
    }
    ready_.notify_one();
    done.wait();
    return true;
  }
  // Runs jobs until stop() or `quit` says so.
  void run(const std::function<bool()>& quit) {
    while (!quit() && !gStop.load()) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait_for(lock, std::chrono::milliseconds(200), [&] { return !jobs_.empty(); });
        if (jobs_.empty()) continue;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
    std::deque<std::function<void()>> left;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      left.swap(jobs_);
    }
    for (auto& job : left) job();  // their callers are waiting; the console still stands
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
};

// Tells the pages' event streams that the host's state changed.
class Changes {
 public:
  void bump() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++generation_;
    }
    changed_.notify_all();
  }
  uint64_t generation() {
    std::lock_guard<std::mutex> lock(mutex_);
    return generation_;
  }
  // Waits until the generation differs from `seen` or the time is up; returns the generation.
  uint64_t wait(uint64_t seen, std::chrono::milliseconds most) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, most, [&] { return generation_ != seen || gStop.load(); });
    return generation_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t generation_ = 1;
};

std::string hexColor(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFFu);
  return text;
}

json optionsJson(const std::vector<rsc::OptionDef>& options) {
  json list = json::array();
  for (const rsc::OptionDef& o : options) list.push_back({{"label", o.label}, {"value", o.value}});
  return list;
}

json itemJson(DialogBox* db, RawItemHdr* item) {
  json j = {{"index", item->item.itemIndex}, {"type", dlg::itemTypeName(item->item.type)},
            {"id", item->item.id},           {"label", item->label},
            {"enabled", item->enabled},      {"focus", db->focusIndex == item->item.itemIndex},
            {"access", item->def.access}};
  if (RawItemHdr* list = dlg::listOf(item)) {
    json rows = json::array();
    for (int r = 0, n = dlg::rowCount(list); r < n; ++r) {
      const bool selected = std::binary_search(list->selection.begin(), list->selection.end(), r);
      rows.push_back({{"cells", dlg::rowTexts(list, r)}, {"selected", selected}});
    }
    j["rows"] = rows;
    j["lastRow"] = list->lastClickedRow;
  } else if (item->format != HST_VALUE_NONE) {
    j["text"] = item->text;
    if (item->format != HST_VALUE_TEXT) j["value"] = item->value.intValue;
  }
  if (item->item.type == HST_ITEM_OPTION || item->item.type == HST_ITEM_COMBOBOX)
    j["options"] = optionsJson(item->def.options);
  if (item->item.type == HST_ITEM_MENU) j["entries"] = optionsJson(item->menu.def.entries);
  if (item->hasIcon) {
    j["icon"] = item->iconColor;
    j["iconRgb"] = hexColor(render::colorRgb(static_cast<uint32_t>(item->iconColor)));
  }
  return j;
}

json dialogsJson() {
  json list = json::array();
  for (DialogBox* db : dlg::openDialogs()) {
    json items = json::array();
    for (const auto& owned : db->items) items.push_back(itemJson(db, owned.get()));
    json d = {{"id", db->id}, {"title", db->def.title}, {"items", items}};
    if (db->owner) d["task"] = db->owner->id;
    if (dlg::isLiveItem(db->popupMenu)) d["popup"] = db->popupMenu->item.itemIndex;
    list.push_back(d);
  }
  return list;
}

// The key-in words a person may complete: the host commands and every loaded plug-in's key-ins.
json wordsJson() {
  json words = json::array();
  for (const std::string& w : Console::commandWords()) words.push_back(w);
  std::istringstream keyins(describeCommands());
  std::string line;
  while (std::getline(keyins, line)) {
    const size_t hex = line.find(" 0x");
    if (hex != std::string::npos) words.push_back(trim(line.substr(0, hex)));
  }
  return words;
}

// What the page shows besides the view: the console's output, kept on the host thread.
struct Transcript {
  std::deque<json> lines;  // {"kind": "in"|"out"|"err", "text": ...}
  uint64_t serial = 0;
  std::string message, command, prompt, error;
  std::deque<std::string> center;  // the message center, newest last

  void add(const char* kind, const std::string& text) {
    lines.push_back({{"n", ++serial}, {"kind", kind}, {"text", text}});
    if (lines.size() > kLogLines) lines.pop_front();
    auto after = [&](const char* prefix, std::string* field) {
      const size_t n = std::strlen(prefix);
      if (text.compare(0, n, prefix) != 0) return false;
      *field = text.substr(n);
      return true;
    };
    if (after("message: ", &message) || after("command: ", &command) || after("prompt: ", &prompt)) return;
    if (text.compare(0, 15, "message center ") == 0) {
      center.push_back(text.substr(15));
      if (center.size() > 50) center.pop_front();
      return;
    }
    const size_t at = text.find("error: ");
    if (std::strcmp(kind, "err") == 0 && at != std::string::npos) error = text.substr(at + 7);
  }
};

struct Server {
  Console* console = nullptr;
  std::ostringstream* out = nullptr;
  std::ostringstream* err = nullptr;
  Transcript transcript;
  std::shared_ptr<HostQueue> host = std::make_shared<HostQueue>();
  Changes changes;
  std::string token;
  std::string folder;  // a folder of our own (0700) where the views are drawn before they are sent

  // Moves what the console wrote into the transcript (and the terminal). Host thread only.
  void collect(std::string* outText, std::string* errText) {
    *outText = out->str(), *errText = err->str();
    out->str(""), err->str("");
    std::cout << *outText << std::flush;
    std::cerr << *errText << std::flush;
    auto split = [&](const std::string& text, const char* kind) {
      std::istringstream lines(text);
      std::string line;
      while (std::getline(lines, line)) transcript.add(kind, line);
    };
    split(*outText, "out");
    split(*errText, "err");
  }

  // Runs one console line on the host thread; the answer the page gets. Host thread only.
  json runLine(const std::string& line) {
    transcript.add("in", line);
    transcript.error.clear();
    const bool ok = console->execute(line);
    std::string outText, errText;
    collect(&outText, &errText);
    changes.bump();
    return {{"ok", ok}, {"out", outText}, {"err", errText}};
  }

  json state() {
    json views = json::array();
    for (int v = 0; v < HST_VIEW_COUNT; ++v)
      if (hstView_isActive(v)) views.push_back({{"view", v}, {"displaySetOnly", viewShowsDisplaySetOnly(v)}});
    json lines = json::array();
    for (const json& l : transcript.lines) lines.push_back(l);
    json alerts = json::array();
    const auto& boxes = dlg::messageBoxLog();
    for (size_t i = boxes.size() > 5 ? boxes.size() - 5 : 0; i < boxes.size(); ++i)
      alerts.push_back({{"kind", boxes[i].kind}, {"text", boxes[i].text}, {"reply", boxes[i].reply}});
    DgnModelRefP model = hstModelRef_getActive();
    return {{"generation", changes.generation()},
            {"dialogs", dialogsJson()},
            {"status",
             {{"message", transcript.message},
              {"command", transcript.command},
              {"prompt", transcript.prompt},
              {"error", transcript.error}}},
            {"center", transcript.center},
            {"lines", lines},
            {"alerts", alerts},
            {"repliesQueued", dlg::queuedMessageBoxReplies()},
            {"toolAccepts", toolAccepts()},
            {"selected", selectedPositions().size()},
            {"elements", isModel(model) ? model->positions.size() : 0},
            {"tiles", isModel(model) && model->positions.size() > kSvgElements},
            {"views", views},
            {"words", wordsJson()}};
  }
};

// The view options of a request: v, w, h and, for a window, x1 y1 x2 y2.
bool viewOptions(const httplib::Request& req, int* view, render::ViewOptions* options, std::string* error) {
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
bool viewWindow(const httplib::Request& req, httplib::Response& res, int* view, render::ViewOptions* options,
                double window[4]) {
  std::string error;
  if (viewOptions(req, view, options, &error) &&
      render::pictureWindow(*view, *options, &window[0], &window[1], &window[2], &window[3], &error) ==
          HST_SUCCESS)
    return true;
  res.status = 400;
  res.set_content(error + "\n", "text/plain");
  return false;
}

void sendJson(httplib::Response& res, const json& j, int status = 200) {
  res.status = status;
  res.set_content(j.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void routes(httplib::Server& http, Server& s) {
  http.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
    std::string given =
        req.has_param("token") ? req.get_param_value("token") : req.get_header_value("X-Token");
    if (sameToken(given, s.token)) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("forbidden: this page needs the token that hst --serve printed\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  // One file: the style and the script go inside the page, which the token has already let in.
  auto pageText = std::make_shared<std::string>(page::kIndexHtml);
  auto put = [&](const std::string& mark, const char* text) {
    const size_t at = pageText->find(mark);
    if (at != std::string::npos) pageText->replace(at, mark.size(), text);
  };
  put("/*PAGE_CSS*/", page::kPageCss);
  put("/*PAGE_JS*/", page::kPageJs);
  http.Get("/", [pageText](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(*pageText, "text/html; charset=utf-8");
  });
  http.Get("/state", [&s](const httplib::Request&, httplib::Response& res) {
    json j;
    s.host->call([&] { j = s.state(); });
    sendJson(res, j);
  });
  http.Post("/run", [&s](const httplib::Request& req, httplib::Response& res) {
    json j;
    // One line only: a page cannot slip a second command behind a first.
    std::string line = req.body.substr(0, req.body.find_first_of("\r\n"));
    if (!s.host->call([&] { j = s.runLine(line); }))
      j = {{"ok", false}, {"err", "error: the host is stopping\n"}};
    sendJson(res, j);
  });
  http.Post("/click", [&s](const httplib::Request& req, httplib::Response& res) {
    json j;
    s.host->call([&] {
      int view = 0;
      render::ViewOptions options;
      std::string error;
      double px = 0, py = 0;
      try {
        px = std::stod(req.get_param_value("px")), py = std::stod(req.get_param_value("py"));
      } catch (...) {
        error = "a click needs px and py";
      }
      uint32_t position = 0;
      if (error.empty() && viewOptions(req, &view, &options, &error) &&
          render::elementNear(view, options, px, py, 8, &position, &error) == HST_SUCCESS) {
        // The console's own commands, so that a click and a typed line take one road.
        const char* command = toolAccepts() ? "ACCEPT " : "LOCATE ";
        j = s.runLine(command + std::to_string(position) + " " + std::to_string(view));
        j["position"] = position;
      } else {
        s.transcript.add("err", "error: " + error);
        s.transcript.error = error;
        s.changes.bump();
        j = {{"ok", false}, {"out", ""}, {"err", "error: " + error + "\n"}};
      }
    });
    sendJson(res, j);
  });
  http.Get("/view", [&s](const httplib::Request& req, httplib::Response& res) {
    s.host->call([&] {
      int view = 0;
      render::ViewOptions options;
      double w[4];
      if (!viewWindow(req, res, &view, &options, w)) return;
      std::string error;
      DgnModelRefP model = hstModelRef_getActive();
      const bool png = req.get_param_value("format") == "png" ||
                       (req.get_param_value("format") != "svg" && model->positions.size() > kSvgElements);
      const std::string path = s.folder + (png ? "/view.png" : "/view.svg");
      if (render::drawView(view, path, options, &error, nullptr) != HST_SUCCESS) {
        res.status = 400;
        res.set_content(error + "\n", "text/plain");
      } else {
        std::ifstream file(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        res.set_content(bytes, png ? "image/png" : "image/svg+xml");
        char window[160];
        std::snprintf(window, sizeof window, "%.17g %.17g %.17g %.17g", w[0], w[1], w[2], w[3]);
        res.set_header("X-Window", window);
        res.set_header("Cache-Control", "no-store");
      }
      std::remove(path.c_str());
    });
  });
  // The rectangle of the model a picture of the pane shows (the fit, or the window asked for), for a page
  // that lays tiles.
  http.Get("/window", [&s](const httplib::Request& req, httplib::Response& res) {
    s.host->call([&] {
      int view = 0;
      render::ViewOptions options;
      double w[4];
      if (!viewWindow(req, res, &view, &options, w)) return;
      res.set_header("Cache-Control", "no-store");
      sendJson(res, {{"window", {w[0], w[1], w[2], w[3]}}});
    });
  });
  // One tile of view v: tile (tx, ty) at zoom z holds the model's square from (tx, ty) * kTilePixels / scale
  // to (tx + 1, ty + 1) * kTilePixels / scale, x to the right and y up. The page's generation (g) is part of
  // the address only, so that a tile kept by the browser is never one of another state.
  http.Get("/tile", [&s](const httplib::Request& req, httplib::Response& res) {
    s.host->call([&] {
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
          !whole("ty", kMaxTile, &ty)) {
        res.status = 400;
        res.set_content("a tile needs v, z, tx and ty, whole numbers in range\n", "text/plain");
        return;
      }
      const double side = kTilePixels / std::exp2(static_cast<double>(zoom) / 4);
      render::ViewOptions options;
      options.width = options.height = kTilePixels;
      options.window = true;
      options.x1 = static_cast<double>(tx) * side, options.x2 = static_cast<double>(tx + 1) * side;
      options.y1 = static_cast<double>(ty) * side, options.y2 = static_cast<double>(ty + 1) * side;
      const std::string path = s.folder + "/tile.png";
      std::string error;
      if (render::drawView(static_cast<int>(view), path, options, &error, nullptr) != HST_SUCCESS) {
        res.status = 400;
        res.set_content(error + "\n", "text/plain");
      } else {
        std::ifstream file(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        res.set_content(bytes, "image/png");
        res.set_header("Cache-Control", "private, max-age=600");
      }
      std::remove(path.c_str());
    });
  });
  // Server-sent events: one "change" event each time the host's state changes.
  http.Get("/events", [&s](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    auto seen = std::make_shared<uint64_t>(0);
    res.set_chunked_content_provider("text/event-stream", [&s, seen](size_t, httplib::DataSink& sink) {
      const uint64_t now = s.changes.wait(*seen, std::chrono::seconds(10));
      if (gStop.load()) return false;
      std::string event =
          now != *seen ? "event: change\ndata: " + std::to_string(now) + "\n\n" : ": idle\n\n";
      *seen = now;
      return sink.write(event.data(), event.size());
    });
  });
}

}  // namespace

int runServer(const ConsoleOptions& options) {
  std::ostringstream out, err;
  int status = 0;
  {
    Console console(out, err);
    Server s;
    s.console = &console, s.out = &out, s.err = &err;
    std::string outText, errText;
    console.start(options);
    s.collect(&outText, &errText);
    if (!options.design.empty() && !console.designOpened()) {
      std::cerr << "hst: stopped: the drawing " << options.design << " could not be opened\n";
      resetHost();
      return 1;
    }
    if (!options.script.empty() && options.script != "-") {
      std::ifstream script(options.script);
      if (!script) {
        std::cerr << "error: " << options.script << ": cannot read the script: " << std::strerror(errno)
                  << '\n';
      } else {
        console.runStream(script, options.script);
        s.collect(&outText, &errText);
      }
    }
    if (!makeToken(&s.token)) {
      std::cerr << "hst: no random bytes for the token\n";
      resetHost();
      return 1;
    }
    char folder[] = "/tmp/hst-serve-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
      std::cerr << "hst: cannot make a folder for the views: " << std::strerror(errno) << '\n';
      resetHost();
      return 1;
    }
    s.folder = folder;
    httplib::Server http;
    // The library's default also sets SO_REUSEPORT, which would let a second server share a port in use
    // (and split the pages' requests between two hosts): only SO_REUSEADDR, so that a restart finds the port.
    http.set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // A connection kept alive holds a server thread, and stop() waits for it: short, so that QUIT is quick.
    http.set_keep_alive_timeout(1);
    routes(http, s);
    const int port = options.port == 0 ? http.bind_to_any_port("127.0.0.1")
                                       : (http.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
    if (port <= 0) {
      std::cerr << "hst: cannot listen on 127.0.0.1:" << options.port << '\n';
      rmdir(s.folder.c_str());
      resetHost();
      return 1;
    }
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    std::thread listener([&http] { http.listen_after_bind(); });
    std::cout << "hst: serving http://127.0.0.1:" << port << "/?token=" << s.token << std::endl;
    // Lines typed at the terminal take the host thread's queue like the page's.
    // The thread holds the queue, which refuses jobs once the host stops: a line typed after that runs
    // nothing.
    std::thread([host = s.host, &s] {
      std::string line;
      while (std::getline(std::cin, line))
        if (!host->call([&] { s.runLine(line); })) break;
    }).detach();
    s.host->run([&console] { return console.quitRequested(); });
    gStop.store(true);
    s.changes.bump();
    http.stop();
    listener.join();
    rmdir(s.folder.c_str());  // the views are removed as soon as they are sent
  }
  resetHost();
  return status;
}

}  // namespace hst
