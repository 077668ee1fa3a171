// The page's session: the console behind the page and what the page shows besides the view (the transcript
// of the console's lines, the status area, the message center, the last long output), the views' state and
// the selection's counts. It is the host thread's: every member is read and changed on that thread only,
// but for what HostQueue::read lets the tiles read side by side.
#pragma once

#include <hst/view.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "console.h"
#include "host/console_services.h"
#include "host_queue.h"

namespace hst::page {

using nlohmann::json;

// A picture of the whole pane is drawn as one SVG while drawing it costs the host less than this (the
// elements it shows times what an element of the last SVGs cost, docs/views.md); above, the pane is laid with
// tiles.
constexpr double kPictureBudgetMs = 40;
// What an element of an SVG costs before one is drawn and measured: about what this machine takes.
constexpr double kSvgNsPerElementGuess = 7000;
constexpr size_t kPageLines = 200;  // lines of one answer's output sent at once; the rest by /listing

// Whether `line`'s first word is `word`, in any case.
bool firstWordIs(const std::string& line, const char* word);

// What the page shows besides the view: the console's output, kept on the host thread.
struct Transcript {
  std::deque<json> lines;  // {"n", "kind": "in"|"out"|"err"|"more", "text", for "more": "listing", "from"}
  uint64_t serial = 0;
  std::string message, command, prompt, error;
  std::deque<std::string> center;  // the message center, newest last

  // Adds a line (`keep` false: only what it says of the status and the message center).
  void add(const char* kind, const std::string& text, bool keep = true);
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

struct PageSession {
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
    host::CapturedView state;
  };
  CachedView cachedViews[HST_VIEW_COUNT];
  // The selection's counts by type and by level, taken once per drawing generation (which moves with the
  // selection set and with every edit), not per request.
  uint64_t countsGeneration = 0;
  json cachedCounts;

  // The selection's counts by type and by level. Only top-level elements count: a complex element's
  // components are in the set with their header but are not counted. Types by number, levels by name (by id
  // for a level the table does not hold).
  const json& selectionCounts();

  // Moves what the console wrote into the transcript (and the terminal). Host thread only.
  void collect();
  // The lines of `text` into the transcript: a long output with its first kPageLines lines and a line that
  // tells the rest, to be had from /listing.
  void addOutput(const std::string& text, const char* kind);

  // The answer's output: whole, or cut to its first kPageLines lines with where to find the rest.
  void output(const std::string& text, const char* key, json* answer);

  // Runs one console line on the host thread; the answer the page gets. Host thread only.
  json runLine(const std::string& line);

  // A line the page may not run, answered and shown as an error.
  json refuse(const std::string& line, const std::string& why);

  // After anything that may have changed the host: a new generation, and a new drawing generation when
  // what the views draw changed.
  void changed();

  // What pictures of view v draw in the host's state as it stands, taken once per drawing generation.
  host::CapturedView viewState(int v, std::string* error);

  // Whether the pane of view v is laid with tiles: a picture of it would cost more than the budget.
  bool tiled(int v);

  // The host's state as the page shows it: the answer of /state, and part of every action's answer.
  json state();
};

}  // namespace hst::page
