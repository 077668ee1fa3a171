// Key-ins, tools, the output log, plug-ins, the journal and views drawn as pictures, as the hst program asks
// for them (host/console_services.h).
#include "host/console_services.h"

#include "dialog/dialogs.h"
#include "host/loader.h"
#include "journal/journal.h"
#include "locate/locate.h"
#include "model/design.h"
#include "output/outputlog.h"
#include "parse/commands.h"
#include "render/render.h"
#include "resource/resource_file.h"
#include "system/task.h"
#include "tool/tool.h"
#include "view/views.h"

namespace hst::host {

// --- Key-ins, tools and the output log

StatusInt runKeyin(const std::string& line, std::string* error) {
  return parse::runKeyin(line, error);
}

void runQueuedCommands() {
  parse::runQueuedCommands();
}

std::string keyinsListing() {
  return parse::describeCommands();
}

// An empty function takes the sink away. Wrapping it like any other would install a sink that
// throws std::bad_function_call at the first entry.
void setOutputLines(std::function<void(const std::string&)> show) {
  if (!show) {
    output::setOutputSink(nullptr);
    return;
  }
  // The closure owns the function, so it lives as long as the output log keeps the sink.
  output::setOutputSink([show = std::move(show)](const output::OutputEntry& entry) {
    if (entry.kind == output::OutputKind::Field && entry.text.empty()) return;  // a field cleared
    show(output::describeOutput(entry));
  });
}

bool toolAccepts() {
  return tool::toolAccepts();
}

void acceptToolPoint() {
  tool::acceptToolPoint();
}

void pressToolReset() {
  tool::pressToolReset();
}

// The position is looked up in the active model. The verdict is filled from the result whatever
// the status is, so it must not be null, and the status has to be checked separately.
StatusInt pointAt(uint32_t filePos, int view, LocateVerdict* verdict) {
  locate::LocateResult result;
  const StatusInt status = locate::offerElement(hstModelRef_getActive(), filePos, view, &result);
  verdict->accepted = result.accepted;
  verdict->rejectText = result.rejectText;
  return status;
}

// --- Plug-ins and the journal

StatusInt loadPlugin(const std::string& name, const std::vector<std::string>& args, std::string* error) {
  // A journal loads its plug-ins by library path: one that is loaded from there already (the journal replayed
  // with --app) is taken as it is.
  for (const system::Task* task : system::tasks())
    if (task->libraryPath == name && name.find('/') != std::string::npos && args.empty()) return HST_SUCCESS;
  // Everything else goes to the loader: a bare name without a slash, a path that no task was
  // loaded from, and any call with arguments, even when the library is loaded already.
  return loadApplication(name, args, nullptr, error);
}

// True says that a task of that name was found and handed to the loader for unloading; false says
// there was none, and nothing was done.
bool unloadPlugin(const std::string& name) {
  system::Task* task = system::findTask(name);
  if (task == nullptr) return false;
  unloadApplication(task);
  return true;
}

std::vector<std::string> pluginLibraries() {
  std::vector<std::string> paths;
  for (const system::Task* task : system::tasks()) paths.push_back(task->libraryPath);
  return paths;
}

bool journalActive() {
  return journal::journalActive();
}

void recordJournalLine(const std::string& line) {
  journal::recordJournalLine(line);
}

bool takeJournalFailure(std::string* failure) {
  return journal::takeJournalFailure(failure);
}

// Names the thing in use that a journal written to `path` would overwrite, or returns an empty
// string when there is none. The first match wins, so a resource file that belongs to a plug-in
// and is also open is reported under the plug-in's name and not as an open resource file.
std::string journalWouldReplace(const std::string& path, const std::string& script) {
  if (util::sameFile(path, model::designFileName())) return "the open drawing";
  if (util::sameFile(path, script)) return "the script being read";
  for (const system::Task* task : system::tasks())
    if (util::sameFile(path, task->libraryPath) || util::sameFile(path, task->rscPath))
      return "a file of plug-in " + task->id;
  for (const std::string& open : resource::openFilePaths())
    if (util::sameFile(path, open)) return "an open resource file";
  return "";
}

StatusInt startJournal(const std::string& path) {
  return journal::startJournal(path);
}

void stopJournal() {
  journal::stopJournal();
}

namespace {

// The callbacks that the forwarders below pass events on to. Each of them may be empty, which is
// why every forwarder tests its own before calling it.
JournalSinks sinks;

// Collects what a sink is told about a dialog, so that it need not read the DialogBox itself. The
// task stays at its default for a dialog without an owner, and commandRunning is set when the
// current command number is not zero.
DialogEvent event(DialogBox* db) {
  DialogEvent e;
  e.serial = db->serial;
  e.id = hstDialog_getId(db);
  if (db->owner != nullptr) e.task = db->owner->id;
  e.commandRunning = *hstCommandNumberP != 0;
  return e;
}

// The access string is all the sink gets to tell items apart, so an item without one is not
// reported.
void itemChanged(DialogBox*, RawItemHdr* item) {
  if (sinks.itemChanged && !item->def.access.empty()) sinks.itemChanged(item->def.access);
}

void fieldChanged(const std::string& access) {
  if (sinks.fieldChanged) sinks.fieldChanged(access);
}

// The sink's answer goes back to the dialog code. With no sink set the answer is false, and the
// event is not even built; dialogAction works the same way.
bool dialogClosing(DialogBox* db, int actionCode, bool repeated) {
  return sinks.dialogClosing && sinks.dialogClosing(event(db), actionCode, repeated);
}

void dialogOpened(DialogBox* db) {
  if (sinks.dialogOpened) sinks.dialogOpened(event(db));
}

bool dialogAction(DialogBox* db) {
  return sinks.dialogAction && sinks.dialogAction(event(db));
}

// The number has meaning only together with its task, so it is turned into the command's words
// here, before the sink sees it.
void commandQueued(system::Task* task, uint32_t number) {
  if (sinks.commandQueued) sinks.commandQueued(parse::commandWords(task, number));
}

}  // namespace

// Replaces the whole set of callbacks at once. The forwarders registered here are the same on each
// call and look at `sinks` when an event arrives, so passing an empty JournalSinks silences them
// without unregistering anything. The new set is stored first, so that a forwarder never runs for
// the first time with nothing behind it.
void setJournalSinks(JournalSinks given) {
  sinks = std::move(given);
  dialog::setItemJournalSink(itemChanged);
  dialog::setFieldJournalSink(fieldChanged);
  dialog::setCloseJournalSink(dialogClosing);
  dialog::setOpenJournalSink(dialogOpened);
  dialog::setActionJournalSink(dialogAction);
  parse::setQueuedCommandSink(commandQueued);
}

// --- Views drawn as pictures

static_assert(kMaxPictureSide == render::kMaxSide);

namespace {

// Copies the options field by field for every drawing call below. A field added to PictureOptions
// has no effect on the pictures until it is copied here too.
render::ViewOptions viewOptions(const PictureOptions& options) {
  render::ViewOptions v;
  v.width = options.width, v.height = options.height;
  v.window = options.window;
  v.x1 = options.x1, v.y1 = options.y1, v.x2 = options.x2, v.y2 = options.y2;
  v.threads = options.threads;
  v.state = options.state;
  return v;
}

}  // namespace

StatusInt drawViewFile(int view, const std::string& path, const PictureOptions& options, std::string* error,
                       size_t* drawn) {
  return render::drawView(view, path, viewOptions(options), error, drawn);
}

// Any format other than kPng is drawn as SVG, so a new picture format needs its own case here. The
// last argument is null because this call does not report how many elements were drawn.
StatusInt drawViewBytes(int view, PictureFormat format, const PictureOptions& options, std::string* bytes,
                        std::string* error) {
  return render::drawViewBytes(view,
                               format == PictureFormat::kPng ? render::Format::kPng : render::Format::kSvg,
                               viewOptions(options), bytes, error, nullptr);
}

// The host and the renderer each declare their own tile size; if one changes alone, the build
// stops here instead of callers placing tiles by the wrong size.
static_assert(kTilePixels == render::kTilePixels);

StatusInt drawTile(int view, int zoom, int64_t tx, int64_t ty, const PictureOptions& options,
                   std::string* bytes, std::string* error) {
  return render::drawTile(view, zoom, tx, ty, viewOptions(options), bytes, error);
}

CapturedView captureView(int view, int64_t mark, std::string* error) {
  return render::captureView(view, mark, error);
}

size_t shownElements(const render::ViewState& state) {
  return render::shownElements(state);
}

// `window` is really a plain pointer, so the compiler does not check its length: the caller must
// provide room for four doubles, which the renderer fills one by one.
StatusInt pictureWindow(int view, const PictureOptions& options, double window[4], std::string* error) {
  return render::pictureWindow(view, viewOptions(options), &window[0], &window[1], &window[2], &window[3],
                               error);
}

StatusInt elementNear(int view, const PictureOptions& options, double px, double py, double tolerance,
                      uint32_t* filePos, std::string* error) {
  return render::elementNear(view, viewOptions(options), px, py, tolerance, filePos, error);
}

uint32_t colorRgb(uint32_t color) {
  return render::colorRgb(color);
}

}  // namespace hst::host
