#include "serve.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>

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
#include <list>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <shared_mutex>
#include <sstream>
#include <thread>

#include "dialog/actions.h"
#include "dialog/dialogs.h"
#include "host/reset.h"
#include "model/design.h"
#include "model/element_kinds.h"
#include "page_files.h"
#include "parse/commands.h"
#include "render/render.h"
#include "select/element_set.h"
#include "select/selection.h"
#include "select/selection_counts.h"
#include "system/task.h"
#include "tool/tool.h"
#include "util/strings.h"
#include "view/views.h"

namespace hst {
namespace {

using nlohmann::json;

// A picture of the whole pane is drawn as one SVG while drawing it costs the host less than this (the
// elements it shows times what an element of the last SVGs cost, docs/views.md); above, the pane is laid with
// tiles.
constexpr double kPictureBudgetMs = 40;
// What an element of an SVG costs before one is drawn and measured: about what this machine takes.
constexpr double kSvgNsPerElementGuess = 7000;
// Tiles are squares of this many pixels on a grid fixed in the model at each scale, the scale being
// 2^(zoom / 4) pixels per unit: a pan asks again for tiles it has shown already, which the browser keeps.
constexpr int kTilePixels = 512;
constexpr long kMaxZoom = 256;       // |zoom|: scales from 2^-64 to 2^64 pixels per unit
constexpr long kMaxTile = 1L << 40;  // |tile number|
constexpr size_t kLogLines = 400;    // lines of output the page's transcript keeps
constexpr size_t kLineBytes = 2000;  // bytes of a line the transcript keeps
constexpr size_t kPageLines = 200;   // lines of one answer's output sent at once; the rest by /listing
constexpr size_t kMaxPage = 2000;    // lines /listing sends at most
constexpr size_t kMaxBody = size_t{1} << 20;  // bytes of a request body

// The connections: a thread each; the request's header must have come whole within kHeaderSeconds of the
// connection (or, on a kept connection, of its first byte), a kept connection waits kKeepAliveSeconds for
// the next request. Of the connections of one client (peer address) that wait for a header, at most
// kWaitingPerClient stay: one more drops the one that has waited longest, so that connections left half
// open cannot keep a real request out. Beyond kMaxConnections in all, a new connection is closed at once.
constexpr int kHeaderSeconds = 5;
constexpr int kKeepAliveSeconds = 5;
constexpr size_t kWaitingPerClient = 16;
constexpr size_t kMaxConnections = 512;
constexpr size_t kMaxHeaderBytes = 16384;  // past this the header is handed on as it is, to be refused
constexpr int kKeepAliveRequests = 1000;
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

// ---- Connections

using Clock = std::chrono::steady_clock;

// The connections alive, and of each client those waiting for a request's header, oldest first.
class Connections {
 public:
  struct Entry {
    int fd;
    std::string peer;
    bool waiting = false;
    std::list<Entry*>::iterator at;  // in its client's waiting list, while waiting
  };

  // Registers a new connection; null (and the caller closes it) when there are too many.
  Entry* enter(int fd, const std::string& peer) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ >= kMaxConnections) return nullptr;
    ++count_;
    return new Entry{fd, peer, false, {}};
  }
  // The connection waits for a request's header, or has it whole. Waiting, it may drop the client's
  // connection that has waited longest (its socket shut, so that its thread ends).
  void waiting(Entry* e, bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (on == e->waiting) return;
    std::list<Entry*>& list = waiting_[e->peer];
    if (on) {
      if (list.size() >= kWaitingPerClient) {
        Entry* oldest = list.front();
        list.pop_front();
        oldest->waiting = false;
        shutdown(oldest->fd, SHUT_RDWR);
      }
      e->at = list.insert(list.end(), e);
    } else {
      list.erase(e->at);
      if (list.empty()) waiting_.erase(e->peer);
    }
    e->waiting = on;
  }
  // Forgets the connection; its socket may then be closed.
  void leave(Entry* e) {
    waiting(e, false);
    std::lock_guard<std::mutex> lock(mutex_);
    --count_;
    delete e;
  }

 private:
  std::mutex mutex_;
  size_t count_ = 0;
  std::map<std::string, std::list<Entry*>> waiting_;
};

// A connection's socket as the HTTP library reads and writes it, with the bytes read ahead of it.
class SocketStream : public httplib::Stream {
 public:
  explicit SocketStream(int fd) : fd_(fd) {}

  // Waits until a whole request header has come (or kMaxHeaderBytes of it): the first byte within `idle`,
  // the rest within kHeaderSeconds of it. False when the time is up, the peer closed, or `stop` says so.
  bool awaitHeader(std::chrono::seconds idle, const std::function<bool()>& stop) {
    Clock::time_point deadline = Clock::now() + idle;
    bool started = !buffer_.empty();
    if (started) deadline = Clock::now() + std::chrono::seconds(kHeaderSeconds);
    for (;;) {
      if (headerEnd()) return true;
      if (buffer_.size() >= kMaxHeaderBytes) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || stop()) return false;
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 100)));
      if (ready < 0 && errno != EINTR) return false;
      if (ready <= 0) continue;
      char chunk[4096];
      const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
      if (!started) started = true, deadline = Clock::now() + std::chrono::seconds(kHeaderSeconds);
    }
  }

  bool is_readable() const override { return !buffer_.empty() || waitFor(POLLIN, kReadMs); }
  bool is_writable() const override {
    if (!waitFor(POLLOUT, kWriteMs)) return false;
    char byte;
    return recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0;  // 0: the peer has closed
  }
  ssize_t read(char* ptr, size_t size) override {
    if (buffer_.empty()) {
      if (!waitFor(POLLIN, kReadMs)) return -1;
      return recv(fd_, ptr, size, 0);
    }
    const size_t n = std::min(size, buffer_.size() - taken_);
    std::memcpy(ptr, buffer_.data() + taken_, n);
    taken_ += n;
    if (taken_ == buffer_.size()) buffer_.clear(), taken_ = 0;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!waitFor(POLLOUT, kWriteMs)) return -1;
    return send(fd_, ptr, size, MSG_NOSIGNAL);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(true, &ip, &port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(false, &ip, &port); }
  socket_t socket() const override { return fd_; }

  // The peer's address ("" when unknown).
  std::string peer() const {
    std::string ip;
    int port = 0;
    address(true, &ip, &port);
    return ip;
  }

 private:
  static constexpr int kReadMs = 5000, kWriteMs = 5000;

  bool headerEnd() const { return buffer_.find("\r\n\r\n", taken_) != std::string::npos; }
  bool waitFor(short events, int ms) const {
    pollfd p{fd_, events, 0};
    int ready;
    do ready = poll(&p, 1, ms);
    while (ready < 0 && errno == EINTR);
    return ready > 0 && (p.revents & events) != 0;
  }
  void address(bool remote, std::string* ip, int* port) const {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    ip->clear(), *port = 0;
    if ((remote ? getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &n)
                : getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n)) != 0)
      return;
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      *port = ntohs(in->sin_port);
    } else if (a.ss_family == AF_INET6) {
      const auto* in = reinterpret_cast<const sockaddr_in6*>(&a);
      inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
      *port = ntohs(in->sin6_port);
    }
    *ip = text;
  }

  int fd_;
  std::string buffer_;  // read ahead, from taken_ on
  size_t taken_ = 0;
};

// Every connection on a thread of its own, so that slow ones hold no one else up; shutdown waits for them.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++running_;
    }
    auto job = [this, fn = std::move(fn)] {
      fn();
      std::lock_guard<std::mutex> lock(mutex_);
      if (--running_ == 0) idle_.notify_all();
    };
    try {
      std::thread(job).detach();
    } catch (const std::system_error&) {  // no thread to be had: the connection is served on this one
      job();
    }
  }
  void shutdown() override {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return running_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  size_t running_ = 0;
};

// The HTTP server with the connections above; `setup` sees every request before it is routed.
class PageHttp : public httplib::Server {
 public:
  std::function<void(httplib::Request&)> setup;

  PageHttp() {
    new_task_queue = [] { return new ConnectionThreads; };
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    int yes = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);  // no wait for the peer's ack
    SocketStream stream(sock);
    bool ok = false;
    if (Connections::Entry* entry = connections_.enter(sock, stream.peer())) {
      auto stop = [this] { return svr_sock_ == INVALID_SOCKET || gStop.load(); };
      for (int k = 0; k < kKeepAliveRequests; ++k) {
        connections_.waiting(entry, true);
        const bool header =
            stream.awaitHeader(std::chrono::seconds(k == 0 ? kHeaderSeconds : kKeepAliveSeconds), stop);
        connections_.waiting(entry, false);
        if (!header) break;
        bool closed = false;
        ok = process_request(stream, k + 1 == kKeepAliveRequests || stop(), closed, setup);
        if (!ok || closed) break;
      }
      connections_.leave(entry);
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return ok;
  }

  Connections connections_;
};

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
  // Runs jobs until `done` says so or the host stops (SIGINT, SIGTERM). Also on the host thread inside a job:
  // a message box waiting for the person runs the page's requests meanwhile.
  void runUntil(const std::function<bool()>& done) {
    while (!done() && !gStop.load()) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait_for(lock, std::chrono::milliseconds(200), [&] { return !jobs_.empty(); });
        if (jobs_.empty()) continue;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      std::unique_lock<std::shared_timed_mutex> hold(host_);
      job();
    }
  }
  // Runs jobs until `quit` says so or the host stops, then refuses every job still to come.
  void run(const std::function<bool()>& quit) {
    runUntil(quit);
    std::deque<std::function<void()>> left;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      left.swap(jobs_);
    }
    std::unique_lock<std::shared_timed_mutex> hold(host_);
    for (auto& job : left) job();  // their callers are waiting; the console still stands
  }
  // Runs `job` on the calling thread while the host thread runs no job: for what only reads the host (the
  // tiles of one state, drawn side by side). Several may run at once.
  void read(const std::function<void()>& job) {
    std::shared_lock<std::shared_timed_mutex> hold(host_);
    job();
  }
  // Inside a job: lets readers in while `wait` runs the jobs that come meanwhile (a question waiting for the
  // person, with the job that asked it under way).
  void yieldDuring(const std::function<void()>& wait) {
    host_.unlock();
    wait();
    host_.lock();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::shared_timed_mutex host_;  // held by the host thread while it runs a job, shared by readers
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

// A line cut to what the transcript keeps, at a character's start.
std::string keptLine(const std::string& text) {
  if (text.size() <= kLineBytes) return text;
  size_t cut = kLineBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + " \u2026 (" + std::to_string(text.size() - cut) + " more bytes)";
}

// What the page shows besides the view: the console's output, kept on the host thread.
struct Transcript {
  std::deque<json> lines;  // {"n", "kind": "in"|"out"|"err"|"more", "text", for "more": "listing", "from"}
  uint64_t serial = 0;
  std::string message, command, prompt, error;
  std::deque<std::string> center;  // the message center, newest last

  // Adds a line (`keep` false: only what it says of the status and the message center).
  void add(const char* kind, const std::string& text, bool keep = true) {
    if (keep) {
      lines.push_back({{"n", ++serial}, {"kind", kind}, {"text", keptLine(text)}});
      if (lines.size() > kLogLines) lines.pop_front();
    }
    auto after = [&](const char* prefix, std::string* field) {
      const size_t n = std::strlen(prefix);
      if (text.compare(0, n, prefix) != 0) return false;
      *field = keptLine(text.substr(n));
      return true;
    };
    if (after("message: ", &message) || after("command: ", &command) || after("prompt: ", &prompt)) return;
    if (text.compare(0, 15, "message center ") == 0) {
      center.push_back(keptLine(text.substr(15)));
      if (center.size() > 50) center.pop_front();
      return;
    }
    const size_t at = text.find("error: ");
    if (std::strcmp(kind, "err") == 0 && at != std::string::npos) error = keptLine(text.substr(at + 7));
  }
};

// The output of the last line that printed more than kPageLines lines, for /listing.
struct Listing {
  uint64_t id = 0;
  std::string text;
  std::vector<size_t> starts;  // where each line starts in `text`

  void take(uint64_t listingId, std::string all) {
    id = listingId;
    text = std::move(all);
    starts.clear();
    for (size_t at = 0; at < text.size();) {
      starts.push_back(at);
      const size_t end = text.find('\n', at);
      at = end == std::string::npos ? text.size() : end + 1;
    }
  }
  std::string line(size_t i) const {
    const size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    std::string l = text.substr(starts[i], end - starts[i]);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    return l;
  }
};

// 64-bit FNV-1a, over what a picture of the views reads.
struct Stamp {
  uint64_t h = 1469598103934665603ull;
  void add(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  template <typename T>
  void add(const T& value) {
    add(&value, sizeof value);
  }
  void add(const std::vector<uint64_t>& bits) {
    // Word by word: a million elements are fifteen thousand words.
    for (uint64_t w : bits) h = (h ^ w) * 1099511628211ull;
    add(bits.size());
  }
};

// Whether `line`'s first word is `word`, in any case.
bool firstWordIs(const std::string& line, const char* word) {
  std::istringstream words(line);
  std::string first;
  words >> first;
  return strcasecmp(first.c_str(), word) == 0;
}

struct Server {
  Console* console = nullptr;
  std::ostringstream* out = nullptr;
  std::ostringstream* err = nullptr;
  Transcript transcript;
  Listing listing;
  uint64_t listings = 0;
  std::shared_ptr<HostQueue> host = std::make_shared<HostQueue>();
  Changes changes;
  std::string token;
  int port = 0;
  std::string runOut, runErr;  // what the line being run printed so far
  // The drawing's generation: moves only when what the views draw may have changed.
  uint64_t drawGeneration = 1;
  uint64_t drawStamp = 0;
  int64_t picked = -1;  // the file position of the element a person pointed at last
  uint64_t pickedDesign = 0;
  double svgNsPerElement = kSvgNsPerElementGuess;
  struct CachedView {
    uint64_t generation = 0;
    std::shared_ptr<const render::ViewState> state;
  };
  CachedView cachedViews[HST_VIEW_COUNT];
  // The selection's counts by type and by level, taken once per drawing generation (which moves with the
  // selection set and with every edit), not per request.
  uint64_t countsGeneration = 0;
  json cachedCounts;

  // A type's name in the panel: the host's kind name as the plug-in's type criteria write it (LINESTRING,
  // COMPLEXSHAPE); the number for a type the host has no kind of (a tag element, 37).
  static std::string typeName(uint32_t type) {
    const kinds::KindDef* kind = kinds::findKindByType(type);
    if (kind == nullptr) return std::to_string(type);
    std::string name = kind->kind;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
  }

  // Only top-level elements count: a complex element's components are in the set with their header but
  // are not counted. Types by number and name, levels by name (by id for a level the table does not hold).
  const json& selectionCounts() {
    if (countsGeneration == drawGeneration) return cachedCounts;
    countsGeneration = drawGeneration;
    const SelectionCounts counts = countSelection();
    DgnModelRefP model = selectionSet().model();
    json types = json::array(), levels = json::array();
    for (const auto& [type, n] : counts.types)
      types.push_back({{"type", type}, {"name", typeName(type)}, {"count", n}});
    for (const auto& [id, n] : counts.levels) {
      const Level* level = findLevel(model, id);
      levels.push_back(
          {{"level", id}, {"name", level != nullptr ? level->name : std::to_string(id)}, {"count", n}});
    }
    cachedCounts = {{"elements", counts.elements}, {"types", types}, {"levels", levels}};
    return cachedCounts;
  }

  // Moves what the console wrote into the transcript (and the terminal). Host thread only.
  void collect() {
    const std::string outText = out->str(), errText = err->str();
    out->str(""), err->str("");
    std::cout << outText << std::flush;
    std::cerr << errText << std::flush;
    runOut += outText, runErr += errText;
    addOutput(outText, "out");
    addOutput(errText, "err");
  }
  // The lines of `text` into the transcript: a long output with its first kPageLines lines and a line that
  // tells the rest, to be had from /listing.
  void addOutput(const std::string& text, const char* kind) {
    size_t count = 0;
    for (char c : text) count += c == '\n';
    if (!text.empty() && text.back() != '\n') ++count;
    if (count > kPageLines) listing.take(++listings, text);
    std::istringstream lines(text);
    std::string line;
    for (size_t i = 0; std::getline(lines, line); ++i) transcript.add(kind, line, i < kPageLines);
    if (count <= kPageLines) return;
    transcript.add("more", "\u2026 " + std::to_string(count - kPageLines) + " more lines");
    json& more = transcript.lines.back();
    more["listing"] = listing.id;
    more["from"] = kPageLines;
    more["total"] = count;
  }

  // The answer's output: whole, or cut to its first kPageLines lines with where to find the rest.
  void output(const std::string& text, const char* key, json* answer) {
    size_t lines = 0, cut = 0;
    for (size_t i = 0; i < text.size() && lines < kPageLines; ++i)
      if (text[i] == '\n') ++lines, cut = i + 1;
    if (lines < kPageLines || cut == text.size()) {
      (*answer)[key] = text;
      return;
    }
    (*answer)[key] = text.substr(0, cut);
    (*answer)["more"] = {{"listing", listing.id}, {"from", kPageLines}, {"total", listing.starts.size()}};
  }

  // Runs one console line on the host thread; the answer the page gets. Host thread only.
  json runLine(const std::string& line) {
    const dlg::Question* asked = dlg::pendingQuestion();
    if (asked != nullptr && !firstWordIs(line, "REPLY") && !firstWordIs(line, "FILE") &&
        !firstWordIs(line, "QUIT"))
      return refuse(line, asked->file ? "a file dialog waits for its answer: FILE <path> or FILE CANCEL"
                                      : "a message box waits for its answer: REPLY <reply>");
    transcript.add("in", line);
    transcript.error.clear();
    std::string outerOut, outerErr;
    outerOut.swap(runOut), outerErr.swap(runErr);
    const bool ok = console->execute(line);
    collect();
    json answer = {{"ok", ok}};
    output(runOut, "out", &answer);
    output(runErr, "err", &answer);
    runOut.swap(outerOut), runErr.swap(outerErr);
    // A line that points at an element marks it.
    if (ok && (firstWordIs(line, "LOCATE") || firstWordIs(line, "ACCEPT"))) {
      std::istringstream words(line);
      std::string word;
      long long position = -1;
      words >> word >> position;
      if (position >= 0) picked = position, pickedDesign = designGeneration();
    }
    changed();
    return answer;
  }

  // A line the page may not run, answered and shown as an error.
  json refuse(const std::string& line, const std::string& why) {
    if (!line.empty()) transcript.add("in", line);
    transcript.add("err", "error: " + why);
    transcript.error = why;
    changes.bump();
    return {{"ok", false}, {"out", ""}, {"err", "error: " + why + "\n"}};
  }

  // After anything that may have changed the host: a new generation, and a new drawing generation when
  // what the views draw changed.
  void changed() {
    if (pickedDesign != designGeneration()) picked = -1;
    Stamp st;
    const uint64_t design = designGeneration();
    st.add(design);
    st.add(picked);
    DgnModelRefP model = hstModelRef_getActive();
    st.add(model);
    if (isModel(model)) {
      st.add(model->store.data());
      st.add(model->store.size());
      st.add(model->positions.size());
      st.add(model->revision);  // edits in place (CHANGE, DELETE, UNDO)
      for (const Level& level : model->levels)
        st.add(level.id), st.add(level.color), st.add(level.style), st.add(level.weight);
      for (const LineStyle& style : model->lineStyles) st.add(style.number);
      st.add(selectionSet().model());
      st.add(selectionSet().indexBits());
      st.add(displaySet().model());
      st.add(displaySet().indexBits());
    }
    for (int v = 0; v < HST_VIEW_COUNT; ++v) {
      st.add(hstView_isActive(v));
      st.add(viewShowsDisplaySetOnly(v));
    }
    if (st.h != drawStamp) drawStamp = st.h, ++drawGeneration;
    changes.bump();
  }

  // What pictures of view v draw in the host's state as it stands, taken once per drawing generation.
  std::shared_ptr<const render::ViewState> viewState(int v, std::string* error) {
    if (v < 0 || v >= HST_VIEW_COUNT) return render::captureView(v, -1, error);  // for its refusal
    CachedView& c = cachedViews[v];
    if (c.state == nullptr || c.generation != drawGeneration) {
      c.state = render::captureView(v, picked, error);
      c.generation = drawGeneration;
    }
    if (c.state == nullptr && error != nullptr && error->empty()) *error = "the view cannot be drawn";
    return c.state;
  }

  // Whether the pane of view v is laid with tiles: a picture of it would cost more than the budget.
  bool tiled(int v) {
    std::string error;
    std::shared_ptr<const render::ViewState> state = viewState(v, &error);
    return state != nullptr &&
           static_cast<double>(render::shownElements(*state)) * svgNsPerElement / 1e6 > kPictureBudgetMs;
  }

  json state() {
    json views = json::array();
    int first = -1;
    for (int v = 0; v < HST_VIEW_COUNT; ++v)
      if (hstView_isActive(v)) {
        views.push_back({{"view", v}, {"displaySetOnly", viewShowsDisplaySetOnly(v)}, {"tiles", tiled(v)}});
        if (first < 0) first = v;
      }
    json lines = json::array();
    for (const json& l : transcript.lines) lines.push_back(l);
    json alerts = json::array();
    const auto& boxes = dlg::messageBoxLog();
    for (size_t i = boxes.size() > 5 ? boxes.size() - 5 : 0; i < boxes.size(); ++i)
      alerts.push_back({{"kind", boxes[i].kind}, {"text", boxes[i].text}, {"reply", boxes[i].reply}});
    json ask = nullptr;
    const dlg::Question* q = dlg::pendingQuestion();
    // A question whose answer is queued is over: its wait ends as soon as this request has been answered.
    if (q != nullptr && (q->file ? dlg::queuedFileAnswers() : dlg::queuedMessageBoxReplies()) > 0)
      q = nullptr;
    if (q != nullptr) {
      if (q->file)
        ask = {{"file", true}, {"title", q->text}, {"create", q->create}, {"folder", q->folder}};
      else
        ask = {{"file", false},
               {"kind", q->kind},
               {"text", q->text},
               {"icon", q->icon},
               {"replies", dlg::messageBoxReplies(q->kind)}};
    }
    DgnModelRefP model = hstModelRef_getActive();
    return {{"generation", changes.generation()},
            {"drawGeneration", drawGeneration},
            {"dialogs", dialogsJson()},
            {"status",
             {{"message", transcript.message},
              {"command", transcript.command},
              {"prompt", transcript.prompt},
              {"error", transcript.error}}},
            {"center", transcript.center},
            {"lines", lines},
            {"alerts", alerts},
            {"ask", ask},
            {"repliesQueued", dlg::queuedMessageBoxReplies()},
            {"toolAccepts", toolAccepts()},
            {"selected", selectionSet().size()},
            {"selectionCounts", selectionCounts()},
            {"elements", isModel(model) ? model->positions.size() : 0},
            {"tiles", first >= 0 && tiled(first)},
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
void sendPicture(Server& s, const httplib::Request& req, httplib::Response& res) {
  int view = 0;
  render::ViewOptions options;
  double w[4];
  if (!viewWindow(req, res, &view, &options, w)) return;
  std::string error;
  options.state = s.viewState(view, &error);
  if (options.state == nullptr) return refuseRequest(res, 400, error);
  const bool png = req.get_param_value("format") == "png";
  std::string bytes;
  const auto start = Clock::now();
  if (render::drawViewBytes(view, png ? render::Format::kPng : render::Format::kSvg, options, &bytes, &error,
                            nullptr) != HST_SUCCESS)
    return refuseRequest(res, 400, error);
  if (!png) {
    // What an element of an SVG costs, for the choice between a picture and tiles: the mean of the last few.
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                      static_cast<double>(std::max<size_t>(1, render::shownElements(*options.state)));
    s.svgNsPerElement = 0.5 * s.svgNsPerElement + 0.5 * ns;
  }
  res.set_content(bytes, png ? "image/png" : "image/svg+xml");
  char window[160];
  std::snprintf(window, sizeof window, "%.17g %.17g %.17g %.17g", w[0], w[1], w[2], w[3]);
  res.set_header("X-Window", window);
  res.set_header("Cache-Control", "no-store");
}

void routes(PageHttp& http, Server& s) {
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
  // A console line; the answer carries the host's state after it, so that the page needs no second request.
  http.Post("/run", [&s](const httplib::Request& req, httplib::Response& res) {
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
  });
  // More of a long output: lines from..from+count of listing id.
  http.Get("/listing", [&s](const httplib::Request& req, httplib::Response& res) {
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
      if (const dlg::Question* asked = dlg::pendingQuestion()) {
        j = s.refuse(
            "", asked->file ? "a file dialog waits for its answer" : "a message box waits for its answer");
      } else if (error.empty() && viewOptions(req, &view, &options, &error) &&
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
      j["state"] = s.state();
    });
    sendJson(res, j);
  });
  http.Get("/view", [&s](const httplib::Request& req, httplib::Response& res) {
    s.host->call([&] { sendPicture(s, req, res); });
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
  // to (tx + 1, ty + 1) * kTilePixels / scale, x to the right and y up. The page's drawing generation (g) is
  // part of the address only, so that a tile kept by the browser is never one of another drawing. The tiles
  // of one drawing generation share the view's state, taken once.
  http.Get("/tile", [&s](const httplib::Request& req, httplib::Response& res) {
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
    const double side = kTilePixels / std::exp2(static_cast<double>(zoom) / 4);
    render::ViewOptions options;
    options.width = options.height = kTilePixels;
    options.window = true;
    options.x1 = static_cast<double>(tx) * side, options.x2 = static_cast<double>(tx + 1) * side;
    options.y1 = static_cast<double>(ty) * side, options.y2 = static_cast<double>(ty + 1) * side;
    // The tiles of a pane come at once: each draws on a few threads, side by side with the others.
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
      status = render::drawViewBytes(static_cast<int>(view), render::Format::kPng, options, &bytes, &error,
                                     nullptr);
    });
    if (status != HST_SUCCESS) return refuseRequest(res, stale ? 409 : 400, error);
    res.set_content(bytes, "image/png");
    res.set_header("Cache-Control", "private, max-age=600");
  });
  // Server-sent events: one "change" event each time the host's state changes, its data the generation.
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
  // Long polling, for a client without event streams: answers the generation once it differs from `since`,
  // or after 25 seconds.
  http.Get("/changes", [&s](const httplib::Request& req, httplib::Response& res) {
    uint64_t since = 0;
    try {
      since = req.has_param("since") ? std::stoull(req.get_param_value("since")) : 0;
    } catch (...) {
    }
    res.set_header("Cache-Control", "no-store");
    sendJson(res, {{"generation", s.changes.wait(since, std::chrono::seconds(25))}});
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
    console.start(options);
    s.collect();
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
        s.collect();
      }
    }
    s.runOut.clear(), s.runErr.clear();
    s.changed();
    if (!makeToken(&s.token)) {
      std::cerr << "hst: no random bytes for the token\n";
      resetHost();
      return 1;
    }
    PageHttp http;
    // The library's default also sets SO_REUSEPORT, which would let a second server share a port in use
    // (and split the pages' requests between two hosts): only SO_REUSEADDR, so that a restart finds the port.
    http.set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    routes(http, s);
    const int port = options.port == 0 ? http.bind_to_any_port("127.0.0.1")
                                       : (http.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
    if (port <= 0) {
      std::cerr << "hst: cannot listen on 127.0.0.1:" << options.port << '\n';
      resetHost();
      return 1;
    }
    s.port = port;
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    signal(SIGPIPE, SIG_IGN);
    std::thread listener([&http] { http.listen_after_bind(); });
    // Until the server runs, stop() would not reach it: a signal right after the start would leave the
    // listener waiting for connections and the program waiting for the listener.
    for (int i = 0; i < 5000 && !http.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A message box or file dialog that finds no answer queued waits for the person's, while the host goes on
    // with the requests: the page shows it from the state, and its answer (REPLY, FILE) ends the wait.
    dlg::setQuestionWaiter([&s](const dlg::Question& question) {
      s.collect();  // what the line printed so far, before the question
      s.changes.bump();
      s.host->yieldDuring([&] {
        s.host->runUntil([&] {
          return (question.file ? dlg::queuedFileAnswers() : dlg::queuedMessageBoxReplies()) > 0 ||
                 s.console->quitRequested();
        });
      });
      s.changes.bump();
    });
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
    dlg::setQuestionWaiter(nullptr);
    gStop.store(true);
    s.changes.bump();
    http.stop();
    listener.join();
  }
  resetHost();
  return status;
}

}  // namespace hst
