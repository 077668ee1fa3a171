/*
 * Runs console lines for the page and turns the host's state into JSON. runLine executes a line;
 * collect then empties the two captured streams into the terminal, the transcript and the running
 * line's own output, from which the answer is cut. changed follows and compares a fingerprint of
 * the views, so drawGeneration moves only when a picture would differ. The captured views and the
 * selection counts are cached against that number, and state reads them through viewState, tiled
 * and selectionCounts.
 */
#include "page_session.h"

#include <strings.h>

#include <hst/dialog.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>

#include "host/console_services.h"
#include "util/strings.h"

namespace hst::page {
namespace {

constexpr size_t kLogLines = 400;    // lines of output the page's transcript keeps
constexpr size_t kLineBytes = 2000;  // bytes of a line the transcript keeps

std::string hexColor(uint32_t rgb) {
  // Eight bytes hold '#', six digits and the terminator. The mask keeps it at six digits:
  // 0x01FF8000 gives "#ff8000".
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFFu);
  return text;
}

json optionsJson(const std::vector<host::MenuEntry>& options) {
  json list = json::array();
  for (const host::MenuEntry& o : options) list.push_back({{"label", o.label}, {"value", o.value}});
  return list;
}

json itemJson(const host::ItemShown& item) {
  json j = {{"index", item.index},     {"type", item.type},   {"id", item.id},        {"label", item.label},
            {"enabled", item.enabled}, {"focus", item.focus}, {"access", item.access}};
  // A list gives rows and never text or value, even if it is also marked valued. Keys that do not
  // apply are left out rather than sent as null.
  if (item.list) {
    json rows = json::array();
    for (const host::ItemRow& row : item.rows)
      rows.push_back({{"cells", row.cells}, {"selected", row.selected}});
    j["rows"] = rows;
    j["lastRow"] = item.lastRow;
  } else if (item.valued) {
    j["text"] = item.text;
    if (!item.textOnly) j["value"] = item.value;
  }
  if (item.hasOptions) j["options"] = optionsJson(item.options);
  if (item.hasEntries) j["entries"] = optionsJson(item.entries);
  if (item.hasIcon) {
    j["icon"] = item.icon;
    j["iconRgb"] = hexColor(item.iconRgb);
  }
  return j;
}

json dialogsJson() {
  json list = json::array();
  for (const host::DialogShown& db : host::openDialogsShown()) {
    json items = json::array();
    for (const host::ItemShown& item : db.items) items.push_back(itemJson(item));
    json d = {{"id", db.id}, {"title", db.title}, {"items", items}};
    if (!db.task.empty()) d["task"] = db.task;
    if (db.hasPopup) d["popup"] = db.popup;
    list.push_back(d);
  }
  return list;
}

// The key-in words a person may complete: the host commands and every loaded plug-in's key-ins.
json wordsJson() {
  json words = json::array();
  for (const std::string& w : Console::commandWords()) words.push_back(w);
  std::istringstream keyins(host::keyinsListing());
  std::string line;
  while (std::getline(keyins, line)) {
    // The key-in is what stands before " 0x" in a listing line; lines without that mark hold no
    // key-in and are skipped.
    const size_t hex = line.find(" 0x");
    if (hex != std::string::npos) words.push_back(util::trim(line.substr(0, hex)));
  }
  return words;
}

// A line cut to what the transcript keeps, at a character's start.
std::string keptLine(const std::string& text) {
  if (text.size() <= kLineBytes) return text;
  // text[cut] is the first byte dropped. If it continues a UTF-8 character, the cut moves back to
  // that character's start: a three-byte character at bytes 1999 to 2001 gives a cut at 1999, so
  // the character is dropped whole.
  size_t cut = kLineBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + " \u2026 (" + std::to_string(text.size() - cut) + " more bytes)";
}

}  // namespace

// Whether `line`'s first word is `word`, in any case.
bool firstWordIs(const std::string& line, const char* word) {
  std::istringstream words(line);
  std::string first;
  // Extraction skips leading blanks, and a blank line leaves `first` empty, which matches no
  // command word.
  words >> first;
  return strcasecmp(first.c_str(), word) == 0;
}

void Transcript::add(const char* kind, const std::string& text, bool keep) {
  if (keep) {
    // The number grows with each kept line and is not reused when old ones drop out: after the
    // 401st line the oldest kept has n = 2.
    lines.push_back({{"n", ++serial}, {"kind", kind}, {"text", keptLine(text)}});
    if (lines.size() > kLogLines) lines.pop_front();
  }
  auto after = [&](const char* prefix, std::string* field) {
    const size_t n = std::strlen(prefix);
    if (text.compare(0, n, prefix) != 0) return false;
    *field = keptLine(text.substr(n));
    return true;
  };
  // The prefix must open the line, and the first match ends the work. "message center " cannot be
  // taken for "message: ", which has its colon right after the word.
  if (after("message: ", &message) || after("command: ", &command) || after("prompt: ", &prompt)) return;
  if (text.compare(0, 15, "message center ") == 0) {
    center.push_back(keptLine(text.substr(15)));
    if (center.size() > 50) center.pop_front();
    return;
  }
  // Unlike the prefixes above, "error: " may stand anywhere in the line, but counts only in error
  // output; the text after its 7 characters becomes the status error.
  const size_t at = text.find("error: ");
  if (std::strcmp(kind, "err") == 0 && at != std::string::npos) error = keptLine(text.substr(at + 7));
}

// Only top-level elements count: a complex element's components are in the set with their header but are not
// counted. Types by number and name, levels by name (by id for a level the table does not hold).
const json& PageSession::selectionCounts() {
  if (countsGeneration == drawGeneration) return cachedCounts;
  // The generation starts at 0 here and at 1 for the drawing, so the first call always counts.
  countsGeneration = drawGeneration;
  const host::SelectionCounts counts = host::selectionCounts();
  json types = json::array(), levels = json::array();
  for (const host::SelectionCounts::Type& t : counts.types)
    types.push_back({{"type", t.type}, {"name", t.name}, {"count", t.count}});
  for (const host::SelectionCounts::Level& l : counts.levels)
    levels.push_back({{"level", l.id}, {"name", l.name}, {"count", l.count}});
  cachedCounts = {{"elements", counts.elements}, {"types", types}, {"levels", levels}};
  return cachedCounts;
}

void PageSession::collect() {
  const std::string outText = out->str(), errText = err->str();
  // The streams are emptied once copied, or the next collect would report the same text again.
  // Normal output enters the transcript ahead of error output, however the two were interleaved.
  out->str(""), err->str("");
  std::cout << outText << std::flush;
  std::cerr << errText << std::flush;
  runOut += outText, runErr += errText;
  addOutput(outText, "out");
  addOutput(errText, "err");
}

void PageSession::addOutput(const std::string& text, const char* kind) {
  size_t count = 0;
  for (char c : text) count += c == '\n';
  // A last line without a newline counts too: "a\nb" and "a\nb\n" are both 2 lines, as
  // std::getline and Listing::take split them.
  if (!text.empty() && text.back() != '\n') ++count;
  if (count > kPageLines) listing.take(++listings, text);
  std::istringstream lines(text);
  std::string line;
  // Lines past kPageLines are still passed on, with keep false, so that a status message deep in a
  // long output reaches the status area.
  for (size_t i = 0; std::getline(lines, line); ++i) transcript.add(kind, line, i < kPageLines);
  if (count <= kPageLines) return;
  transcript.add("more", "\u2026 " + std::to_string(count - kPageLines) + " more lines");
  // The line just added is the last one, and gets the fields for fetching the rest. For 450 lines,
  // 200 are kept, the text says 250 more, from is 200 and total 450.
  json& more = transcript.lines.back();
  more["listing"] = listing.id;
  more["from"] = kPageLines;
  more["total"] = count;
}

void PageSession::output(const std::string& text, const char* key, json* answer) {
  // `cut` ends up just after the last newline counted. Exactly 200 lines with a final newline put
  // it at the end of the text, which goes out whole; a 201st line leaves something behind the cut.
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

json PageSession::runLine(const std::string& line) {
  host::Question asked;
  if (host::pendingQuestion(&asked) && !firstWordIs(line, "REPLY") && !firstWordIs(line, "FILE") &&
      !firstWordIs(line, "QUIT"))
    return refuse(line, asked.file ? "a file dialog waits for its answer: FILE <path> or FILE CANCEL"
                                   : "a message box waits for its answer: REPLY <reply>");
  transcript.add("in", line);
  // Cleared before the run, so that an error shown afterwards comes from this line and not an
  // earlier one.
  transcript.error.clear();
  std::string outerOut, outerErr;
  // A REPLY or FILE can run while another line waits for its answer. What that outer line has
  // printed is set aside here and swapped back below, so that this answer holds only its own
  // output.
  outerOut.swap(runOut), outerErr.swap(runErr);
  const bool ok = console->execute(line);
  // Has to come before output, which reads runOut, runErr and the listing filled here.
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
    // A file position means something only in its own drawing, so the drawing's generation is
    // stored with it. Both are set before changed, whose fingerprint includes the mark.
    if (position >= 0) picked = position, pickedDesign = host::drawingGeneration();
  }
  changed();
  return answer;
}

// The console is not called, so only `changes` is bumped and the drawing generation stays. An
// empty line, as from a click, leaves no "in" entry.
json PageSession::refuse(const std::string& line, const std::string& why) {
  if (!line.empty()) transcript.add("in", line);
  transcript.add("err", "error: " + why);
  transcript.error = why;
  changes.bump();
  return {{"ok", false}, {"out", ""}, {"err", "error: " + why + "\n"}};
}

void PageSession::changed() {
  // A mark from another drawing is dropped before the fingerprint is taken, so that losing it
  // counts as a change of the picture.
  if (pickedDesign != host::drawingGeneration()) picked = -1;
  const uint64_t stamp = host::viewsFingerprint(picked);
  if (stamp != drawStamp) drawStamp = stamp, ++drawGeneration;
  changes.bump();
}

host::CapturedView PageSession::viewState(int v, std::string* error) {
  if (v < 0 || v >= HST_VIEW_COUNT) return host::captureView(v, -1, error);  // for its refusal
  CachedView& c = cachedViews[v];
  // A failed capture stays null and is tried again on the next call, even within the same
  // generation.
  if (c.state == nullptr || c.generation != drawGeneration) {
    c.state = host::captureView(v, picked, error);
    c.generation = drawGeneration;
  }
  if (c.state == nullptr && error != nullptr && error->empty()) *error = "the view cannot be drawn";
  return c.state;
}

// At the starting guess of 7000 ns an element, 5714 elements cost 39.998 ms and stay one picture,
// while 5715 cost 40.005 ms and get tiles. A view that cannot be captured is not tiled.
bool PageSession::tiled(int v) {
  std::string error;
  host::CapturedView state = viewState(v, &error);
  return state != nullptr &&
         static_cast<double>(host::shownElements(*state)) * svgNsPerElement / 1e6 > kPictureBudgetMs;
}

json PageSession::state() {
  json views = json::array();
  // Stays -1 when no view is active; the overall "tiles" is then false without asking tiled.
  int first = -1;
  for (int v = 0; v < HST_VIEW_COUNT; ++v)
    if (hstView_isActive(v)) {
      views.push_back(
          {{"view", v}, {"displaySetOnly", host::viewShowsDisplaySetOnly(v)}, {"tiles", tiled(v)}});
      if (first < 0) first = v;
    }
  json lines = json::array();
  for (const json& l : transcript.lines) lines.push_back(l);
  json alerts = json::array();
  for (const host::MessageBoxShown& box : host::lastMessageBoxes(5))
    alerts.push_back({{"kind", box.kind}, {"text", box.text}, {"reply", box.reply}});
  // Stays null when no question is open or its answer is already queued.
  json ask = nullptr;
  host::Question q;
  // A question whose answer is queued is over: its wait ends as soon as this request has been answered.
  if (host::pendingQuestion(&q) && (q.file ? host::queuedFileAnswers() : host::queuedReplies()) == 0) {
    if (q.file)
      ask = {{"file", true}, {"title", q.text}, {"create", q.create}, {"folder", q.folder}};
    else
      ask = {{"file", false},
             {"kind", q.kind},
             {"text", q.text},
             {"icon", q.icon},
             {"replies", host::messageBoxReplies(q.kind)}};
  }
  // The first number moves with every bump, even for a refused line; drawGeneration moves only
  // with the pictures.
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
          {"repliesQueued", host::queuedReplies()},
          {"toolAccepts", host::toolAccepts()},
          {"selected", host::selectedCount()},
          {"selectionCounts", selectionCounts()},
          {"elements", host::activeElementCount()},
          {"tiles", first >= 0 && tiled(first)},
          {"views", views},
          {"words", wordsJson()}};
}

}  // namespace hst::page
