#include "http_connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace hst::page {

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

namespace {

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

}  // namespace

PageHttp::PageHttp() : connections_(std::make_unique<Connections>()) {
  new_task_queue = [] { return new ConnectionThreads; };
}

PageHttp::~PageHttp() = default;

bool PageHttp::process_and_close_socket(socket_t sock) {
  int yes = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);  // no wait for the peer's ack
  SocketStream stream(sock);
  bool ok = false;
  if (Connections::Entry* entry = connections_->enter(sock, stream.peer())) {
    auto stop = [this] { return svr_sock_ == INVALID_SOCKET || stopping(); };
    for (int k = 0; k < kKeepAliveRequests; ++k) {
      connections_->waiting(entry, true);
      const bool header =
          stream.awaitHeader(std::chrono::seconds(k == 0 ? kHeaderSeconds : kKeepAliveSeconds), stop);
      connections_->waiting(entry, false);
      if (!header) break;
      bool closed = false;
      ok = process_request(stream, k + 1 == kKeepAliveRequests || stop(), closed, setup);
      if (!ok || closed) break;
    }
    connections_->leave(entry);
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return ok;
}

}  // namespace hst::page
