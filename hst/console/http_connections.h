// The page server's HTTP transport: cpp-httplib's server with connections of its own. Every connection has
// a thread of its own; a request's header must come whole within a few seconds, a client's connections that
// wait for a header are few (one more drops the one that waited longest), and the connections in all are
// bounded, so that connections left half open cannot keep a real request out.
#pragma once

#include <httplib.h>

#include <functional>
#include <memory>

namespace hst::page {

class Connections;

// The HTTP server with the connections above; `setup` sees every request before it is routed, and
// `stopping` says when the connections are to end.
class PageHttp : public httplib::Server {
 public:
  std::function<void(httplib::Request&)> setup;
  std::function<bool()> stopping = [] { return false; };

  PageHttp();
  ~PageHttp() override;

 private:
  bool process_and_close_socket(socket_t sock) override;

  std::unique_ptr<Connections> connections_;
};

}  // namespace hst::page
