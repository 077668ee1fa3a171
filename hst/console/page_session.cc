#include "page_session.h"

#include <strings.h>

#include <hst/dialog.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>

#include "dialog/actions.h"
#include "dialog/dialogs.h"
#include "model/design.h"
#include "model/element_kinds.h"
#include "parse/commands.h"
#include "select/element_set.h"
#include "select/selection.h"
#include "select/selection_counts.h"
#include "system/task.h"
#include "tool/tool.h"
#include "util/strings.h"
#include "view/views.h"

namespace hst::page {
namespace {

constexpr size_t kLogLines = 400;    // lines of output the page's transcript keeps
constexpr size_t kLineBytes = 2000;  // bytes of a line the transcript keeps

std::string hexColor(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFFu);
  return text;
}

json optionsJson(const std::vector<resource::OptionDef>& options) {
  json list = json::array();
  for (const resource::OptionDef& o : options) list.push_back({{"label", o.label}, {"value", o.value}});
  return list;
}

json itemJson(DialogBox* db, RawItemHdr* item) {
  json j = {{"index", item->item.itemIndex}, {"type", dialog::itemTypeName(item->item.type)},
            {"id", item->item.id},           {"label", item->label},
            {"enabled", item->enabled},      {"focus", db->focusIndex == item->item.itemIndex},
            {"access", item->def.access}};
  if (RawItemHdr* list = dialog::listOf(item)) {
    json rows = json::array();
    for (int r = 0, n = dialog::rowCount(list); r < n; ++r) {
      const bool selected = std::binary_search(list->selection.begin(), list->selection.end(), r);
      rows.push_back({{"cells", dialog::rowTexts(list, r)}, {"selected", selected}});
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
  for (DialogBox* db : dialog::openDialogs()) {
    json items = json::array();
    for (const auto& owned : db->items) items.push_back(itemJson(db, owned.get()));
    json d = {{"id", db->id}, {"title", db->def.title}, {"items", items}};
    if (db->owner) d["task"] = db->owner->id;
    if (dialog::isLiveItem(db->popupMenu)) d["popup"] = db->popupMenu->item.itemIndex;
    list.push_back(d);
  }
  return list;
}

// The key-in words a person may complete: the host commands and every loaded plug-in's key-ins.
json wordsJson() {
  json words = json::array();
  for (const std::string& w : Console::commandWords()) words.push_back(w);
  std::istringstream keyins(parse::describeCommands());
  std::string line;
  while (std::getline(keyins, line)) {
    const size_t hex = line.find(" 0x");
    if (hex != std::string::npos) words.push_back(util::trim(line.substr(0, hex)));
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

}  // namespace

// Whether `line`'s first word is `word`, in any case.
bool firstWordIs(const std::string& line, const char* word) {
  std::istringstream words(line);
  std::string first;
  words >> first;
  return strcasecmp(first.c_str(), word) == 0;
}

void Transcript::add(const char* kind, const std::string& text, bool keep) {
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

// A type's name in the panel: the host's kind name as the plug-in's type criteria write it (LINESTRING,
// COMPLEXSHAPE); the number for a type the host has no kind of (a tag element, 37).
static std::string typeName(uint32_t type) {
  const model::kinds::KindDef* kind = model::kinds::findKindByType(type);
  if (kind == nullptr) return std::to_string(type);
  std::string name = kind->kind;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// Only top-level elements count: a complex element's components are in the set with their header but are not
// counted. Types by number and name, levels by name (by id for a level the table does not hold).
const json& PageSession::selectionCounts() {
  if (countsGeneration == drawGeneration) return cachedCounts;
  countsGeneration = drawGeneration;
  const select::SelectionCounts counts = select::countSelection();
  DgnModelRefP model = select::selectionSet().model();
  json types = json::array(), levels = json::array();
  for (const auto& [type, n] : counts.types)
    types.push_back({{"type", type}, {"name", typeName(type)}, {"count", n}});
  for (const auto& [id, n] : counts.levels) {
    const model::Level* level = model::findLevel(model, id);
    levels.push_back(
        {{"level", id}, {"name", level != nullptr ? level->name : std::to_string(id)}, {"count", n}});
  }
  cachedCounts = {{"elements", counts.elements}, {"types", types}, {"levels", levels}};
  return cachedCounts;
}

void PageSession::collect() {
  const std::string outText = out->str(), errText = err->str();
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

void PageSession::output(const std::string& text, const char* key, json* answer) {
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
  const dialog::Question* asked = dialog::pendingQuestion();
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
    if (position >= 0) picked = position, pickedDesign = model::designGeneration();
  }
  changed();
  return answer;
}

json PageSession::refuse(const std::string& line, const std::string& why) {
  if (!line.empty()) transcript.add("in", line);
  transcript.add("err", "error: " + why);
  transcript.error = why;
  changes.bump();
  return {{"ok", false}, {"out", ""}, {"err", "error: " + why + "\n"}};
}

void PageSession::changed() {
  if (pickedDesign != model::designGeneration()) picked = -1;
  Stamp st;
  const uint64_t design = model::designGeneration();
  st.add(design);
  st.add(picked);
  DgnModelRefP model = hstModelRef_getActive();
  st.add(model);
  if (model::isModel(model)) {
    st.add(model->store.data());
    st.add(model->store.size());
    st.add(model->positions.size());
    st.add(model->revision);  // edits in place (CHANGE, DELETE, UNDO)
    for (const model::Level& level : model->levels)
      st.add(level.id), st.add(level.color), st.add(level.style), st.add(level.weight);
    for (const model::LineStyle& style : model->lineStyles) st.add(style.number);
    st.add(select::selectionSet().model());
    st.add(select::selectionSet().indexBits());
    st.add(view::displaySet().model());
    st.add(view::displaySet().indexBits());
  }
  for (int v = 0; v < HST_VIEW_COUNT; ++v) {
    st.add(hstView_isActive(v));
    st.add(view::viewShowsDisplaySetOnly(v));
  }
  if (st.h != drawStamp) drawStamp = st.h, ++drawGeneration;
  changes.bump();
}

std::shared_ptr<const render::ViewState> PageSession::viewState(int v, std::string* error) {
  if (v < 0 || v >= HST_VIEW_COUNT) return render::captureView(v, -1, error);  // for its refusal
  CachedView& c = cachedViews[v];
  if (c.state == nullptr || c.generation != drawGeneration) {
    c.state = render::captureView(v, picked, error);
    c.generation = drawGeneration;
  }
  if (c.state == nullptr && error != nullptr && error->empty()) *error = "the view cannot be drawn";
  return c.state;
}

bool PageSession::tiled(int v) {
  std::string error;
  std::shared_ptr<const render::ViewState> state = viewState(v, &error);
  return state != nullptr &&
         static_cast<double>(render::shownElements(*state)) * svgNsPerElement / 1e6 > kPictureBudgetMs;
}

json PageSession::state() {
  json views = json::array();
  int first = -1;
  for (int v = 0; v < HST_VIEW_COUNT; ++v)
    if (hstView_isActive(v)) {
      views.push_back(
          {{"view", v}, {"displaySetOnly", view::viewShowsDisplaySetOnly(v)}, {"tiles", tiled(v)}});
      if (first < 0) first = v;
    }
  json lines = json::array();
  for (const json& l : transcript.lines) lines.push_back(l);
  json alerts = json::array();
  const auto& boxes = dialog::messageBoxLog();
  for (size_t i = boxes.size() > 5 ? boxes.size() - 5 : 0; i < boxes.size(); ++i)
    alerts.push_back({{"kind", boxes[i].kind}, {"text", boxes[i].text}, {"reply", boxes[i].reply}});
  json ask = nullptr;
  const dialog::Question* q = dialog::pendingQuestion();
  // A question whose answer is queued is over: its wait ends as soon as this request has been answered.
  if (q != nullptr && (q->file ? dialog::queuedFileAnswers() : dialog::queuedMessageBoxReplies()) > 0)
    q = nullptr;
  if (q != nullptr) {
    if (q->file)
      ask = {{"file", true}, {"title", q->text}, {"create", q->create}, {"folder", q->folder}};
    else
      ask = {{"file", false},
             {"kind", q->kind},
             {"text", q->text},
             {"icon", q->icon},
             {"replies", dialog::messageBoxReplies(q->kind)}};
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
          {"repliesQueued", dialog::queuedMessageBoxReplies()},
          {"toolAccepts", tool::toolAccepts()},
          {"selected", select::selectionSet().size()},
          {"selectionCounts", selectionCounts()},
          {"elements", model::isModel(model) ? model->positions.size() : 0},
          {"tiles", first >= 0 && tiled(first)},
          {"views", views},
          {"words", wordsJson()}};
}

}  // namespace hst::page
