#include "serve.h"

#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "host/console_services.h"
#include "http_connections.h"
#include "page_session.h"
#include "routes.h"

namespace hst {
namespace {

using page::serverStopping;

void onSignal(int) {
  serverStopping().store(true);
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

}  // namespace

int runServer(const ConsoleOptions& options) {
  std::ostringstream out, err;
  int status = 0;
  {
    Console console(out, err);
    page::PageSession s;
    s.console = &console, s.out = &out, s.err = &err;
    console.start(options);
    s.collect();
    if (!options.design.empty() && !console.designOpened()) {
      std::cerr << "hst: stopped: the drawing " << options.design << " could not be opened\n";
      host::resetHost();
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
      host::resetHost();
      return 1;
    }
    page::PageHttp http;
    http.stopping = [] { return serverStopping().load(); };
    // The library's default also sets SO_REUSEPORT, which would let a second server share a port in use
    // (and split the pages' requests between two hosts): only SO_REUSEADDR, so that a restart finds the port.
    http.set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    page::installRoutes(http, s);
    const int port = options.port == 0 ? http.bind_to_any_port("127.0.0.1")
                                       : (http.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
    if (port <= 0) {
      std::cerr << "hst: cannot listen on 127.0.0.1:" << options.port << '\n';
      host::resetHost();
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
    host::setQuestionWaiter([&s](const host::Question& question) {
      s.collect();  // what the line printed so far, before the question
      s.changes.bump();
      s.host->yieldDuring([&] {
        s.host->runUntil([&] {
          return (question.file ? host::queuedFileAnswers() : host::queuedReplies()) > 0 ||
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
    host::setQuestionWaiter(nullptr);
    serverStopping().store(true);
    s.changes.bump();
    http.stop();
    listener.join();
  }
  host::resetHost();
  return status;
}

}  // namespace hst
