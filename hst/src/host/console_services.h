// What the hst program (its console and its page server) asks of the host, in one place: each function says
// what a command does (open a drawing, list the levels, draw a view, run a key-in, act on a dialog, save,
// record a journal), and the data it hands back are plain values. The console builds its listings from
// them; how the families keep and do these things stays behind this header. Besides it the program uses
// only the public headers (<hst/...>) and util/.
//
// Every function runs on the host's thread, but for drawing a captured view (drawViewBytes with a state from
// captureView), which other threads may do side by side while the host thread runs nothing.
#pragma once

#include <hst/base.h>
#include <hst/dialog.h>
#include <hst/model.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hst::render {
struct ViewState;
}  // namespace hst::render

namespace hst::host {

// --- The drawing

std::string drawingFile();                // the open drawing's file; "" when it has none
bool isDxfPath(const std::string& path);  // a name ending in .dxf, in any case
bool drawingFromDxf();                    // read from DXF (its file, or a model the DXF import made)
uint64_t drawingGeneration();             // moves with every drawing opened
bool hasUnsavedChanges();                 // edits since the open or the last save

// Opens the drawing in `path` (a design file, or DXF by its suffix) in place of the open one. For DXF,
// *note tells the entities no element kind stands for ("" when none). HST_SUCCESS, or a failure with
// *error saying why.
StatusInt openDrawing(const std::string& path, std::string* note, std::string* error);

// True when the drawing's file was rewritten by another program since it was opened or saved.
bool drawingFileChangedSinceOpened();

// Whether `path` names a design file (.json), which SAVE writes for a drawing not read from DXF.
bool namesDesignFile(const std::string& path);

// Writes the drawing to `path` (as DXF when it was read from DXF, else as a design file), which becomes
// its file, with no edits left unsaved. HST_SUCCESS, or a failure with *error saying why (the old file is
// left as it was).
StatusInt saveDrawing(const std::string& path, std::string* error);

// The selection set to a .csv or .json list of elements (*rows: elements), or its entities to a .dxf file
// (*rows: entities; a drawing read from DXF only). HST_SUCCESS, or a failure with *error.
StatusInt exportSelection(const std::string& path, size_t* rows, std::string* error);

// --- The active model's levels and elements

struct LevelRow {
  uint32_t id;
  std::string name;
  bool locked;
  uint32_t color;
};
std::vector<LevelRow> activeLevels();

// Calls `each` with the file position of every element of `model`, in file order.
void eachElement(DgnModelRefP model, const std::function<void(uint32_t filePos)>& each);

// What the ELEMENTS line shows of one element.
struct ElementFacts {
  uint32_t filePos = 0;
  uint64_t id = 0;
  uint32_t type = 0, level = 0, color = 0, weight = 0, elementClass = 0;
  int32_t style = 0;
  bool component = false;          // a complex element's component
  uint32_t components = 0;         // a complex header's count of components
  bool hasDisplay = false;         // a surface or solid whose display parameters come from a component:
  uint32_t display = 0;            //   that component's file position
  const char* textWord = nullptr;  // "text", "file" or "name" when the element holds one
  std::string text;
  std::vector<const char*> properties;  // locked, new, ..., attributes, deleted, as they apply
  std::vector<uint32_t> linkages;       // the ids of its linkages, in order
  bool tag = false;                     // a tag element:
  std::string tagSet, tagName;
  enum class TagValue { kString, kInteger, kNumber, kOther } tagKind = TagValue::kOther;
  std::string tagString;
  int64_t tagInteger = 0;
  double tagNumber = 0;
  uint64_t tagHost = 0;  //   the element id of its host
  std::string handle;    // read from a DXF entity: its handle as the DXF file writes it; else ""
};
// False when no element starts at `filePos` of `model`.
bool elementFacts(DgnModelRefP model, uint32_t filePos, ElementFacts* facts);

// --- The selection and display sets, and what the status bar counts

std::string selectionListing();   // the SELECTION listing
std::string displaySetListing();  // the DISPLAY listing
size_t selectedCount();           // elements in the selection set
int selectionDrawCount();         // times the selection was drawn
size_t displayedCount();          // elements in the display set
bool viewShowsDisplaySetOnly(int view);
int viewRedrawCount(int view);
size_t activeElementCount();  // elements of the active model (0 for none)

// The selection's top-level elements by type (with the kind's name as the type criteria write it:
// LINESTRING; the number for a type of no kind) and by level (the level's name; its id for a level the
// table does not hold).
struct SelectionCounts {
  struct Type {
    uint32_t type;
    std::string name;
    uint64_t count;
  };
  struct Level {
    uint32_t id;
    std::string name;
    uint64_t count;
  };
  uint64_t elements = 0;
  std::vector<Type> types;    // ascending type
  std::vector<Level> levels;  // ascending id
};
SelectionCounts selectionCounts();

// A number that changes whenever what the views draw may have changed (the drawing, its elements and
// edits, the level and line style tables, the selection and display sets, the views' flags), mixed with
// `mark`, the element a person pointed at.
uint64_t viewsFingerprint(int64_t mark);

// --- Edits of the selection set (on the selection's model, or the active one while nothing is selected)

std::string editModelName();
// The level of the edit's model named `name` (exactly), or with id `id` (0: none); false when neither.
bool editLevel(const std::string& name, uint32_t id, uint32_t* found);
// The line style of the edit's model named `name` exactly, or else the one that `name` names in any case;
// false when none does, or several do in any case and none exactly.
bool editLineStyle(const std::string& name, int32_t* number);

enum class EditField { kLevel, kColor, kStyle, kWeight };
struct EditCount {
  size_t acted = 0;    // elements changed or deleted
  size_t skipped = 0;  // locked ones left alone
  size_t shared = 0;   // block components left as their blocks have them
};
// One undo step named `label` each. HST_SUCCESS, or a failure with *error.
StatusInt changeSelection(EditField field, uint32_t value, const std::string& label, EditCount* count,
                          std::string* error);
StatusInt deleteSelection(const std::string& label, EditCount* count, std::string* error);
// The step undone or redone (its label, and its elements); false when there is none.
bool undo(std::string* label, size_t* elements);
bool redo(std::string* label, size_t* elements);

// --- Published fields and bit masks (PRINT, SET, the journal)

std::vector<std::string> publishedNames();  // the published records, by name
struct FieldRow {
  std::string name;
  uint32_t count;    // array elements; 1 for a single value
  std::string type;  // its type's name
};
// The fields of the record published as `name`; false when no record is.
bool recordFields(const std::string& name, std::vector<FieldRow>* fields);
// A field's value as text (readField), or a published bit mask's or field's (readPublished); assigns one.
StatusInt readField(const std::string& access, std::string* value, std::string* error);
StatusInt readPublished(const std::string& access, std::string* value, std::string* error);
StatusInt assignPublished(const std::string& access, const std::string& value, std::string* error);
// Every field of every published record as the access strings that read it whole (a text field once, an
// array element by element), ordered by record.
std::vector<std::string> publishedFieldAccesses();
std::vector<std::string> bitMaskNames();
// True when `value`, the text of field `access`, is the handle of a resource file open now.
bool holdsOpenFileHandle(const std::string& access, const std::string& value);

// --- The plug-in's settings file (QUERIES)

struct SettingsFile {
  bool open = false;
  std::string path;
  bool readOnly = false, damaged = false;
  struct Query {
    int32_t id;
    std::string name;
    int tags;  // tag criteria
  };
  std::vector<Query> queries;  // in the order of their resource ids; up to the one that could not be read
  std::string error;           // "<path>: <place>: <what>" when a query could not be read
};
SettingsFile settingsFile();

// --- Dialogs, as a person acts on them

std::string dialogsListing();  // the DIALOGS listing of the open dialogs ("" when none is)
std::string dialogListing(DialogBox* db);
std::string itemListing(DialogBox* db, int itemIndex);

StatusInt closeDialog(DialogBox* db, int actionCode, std::string* error);
StatusInt pressButton(DialogBox* db, int itemIndex, std::string* error);
StatusInt toggle(DialogBox* db, int itemIndex, std::string* error);
StatusInt setValue(DialogBox* db, int itemIndex, int64_t value, std::string* error);
StatusInt typeText(DialogBox* db, int itemIndex, const std::string& text, std::string* error);
StatusInt selectRows(DialogBox* db, int itemIndex, const std::vector<int>& rows, int clicks,
                     std::string* error);
StatusInt pickMenuEntry(DialogBox* db, int itemIndex, int64_t entry, std::string* error);

struct MenuEntry {
  int64_t value;
  std::string label;
};
struct PopupMenu {
  bool shown = false;
  int id = 0, itemIndex = 0;
  std::vector<MenuEntry> entries;
};
StatusInt contextClick(DialogBox* db, int itemIndex, PopupMenu* popup, std::string* error);

// Opens dialog `id` of the plug-in loaded as `task` ("": the one plug-in loaded) as its push button would.
// HST_SUCCESS, or a failure with *error saying why (no such plug-in, the resource file, the hooks).
StatusInt openPluginDialog(int id, const std::string& task, std::string* error);

// What the page draws of the open dialogs.
struct ItemRow {
  std::vector<std::string> cells;
  bool selected;
};
struct ItemShown {
  int index = 0, id = 0;
  std::string type, label, access;
  bool enabled = false, focus = false;
  bool list = false;  // a list: its rows and the row clicked last
  std::vector<ItemRow> rows;
  int lastRow = -1;
  bool valued = false, textOnly = false;  // a value: its text, and a number unless textOnly
  std::string text;
  int64_t value = 0;
  bool hasOptions = false, hasEntries = false;
  std::vector<MenuEntry> options, entries;
  bool hasIcon = false;
  int icon = 0;
  uint32_t iconRgb = 0;
};
struct DialogShown {
  int id = 0;
  std::string title, task;  // task: "" for none
  bool hasPopup = false;
  int popup = 0;  // the item index of the menu it shows
  std::vector<ItemShown> items;
};
std::vector<DialogShown> openDialogsShown();

// The opening serials of the open dialogs (a later opening has a higher one).
std::vector<uint64_t> openDialogSerials();

// --- Message boxes and file dialogs: the answers queued, and the question waiting for one

void queueReply(int reply);
size_t queuedReplies();
void queueFileAnswer(const std::string& path);
void queueFileCancel();
size_t queuedFileAnswers();

struct Question {
  bool file = false;  // a file dialog; else a message box
  int kind = 0, icon = 0;
  std::string text;  // a message box's text, a file dialog's title
  bool create = false;
  std::string folder;
};
// The question waiting for the person's answer; false when none waits.
bool pendingQuestion(Question* question);
// Installs the wait for the person's answer (`wait` returns once an answer is queued or it gives up);
// null removes it.
void setQuestionWaiter(std::function<void(const Question&)> wait);
std::vector<int> messageBoxReplies(int kind);  // the replies a message box of `kind` offers
struct MessageBoxShown {
  int kind;
  std::string text;
  int reply;
};
std::vector<MessageBoxShown> lastMessageBoxes(size_t most);  // oldest first

// --- Key-ins, tools and the output log

// Runs a key-in through the command parser, as typed. HST_SUCCESS, or a failure with *error.
StatusInt runKeyin(const std::string& line, std::string* error);
void runQueuedCommands();     // what a command or a button queued, now
std::string keyinsListing();  // the loaded plug-ins' key-ins, one a line ("" when none)
// Each new entry of the output log as the console shows it ("message: ..."); a field cleared shows nothing.
// Null removes it.
void setOutputLines(std::function<void(const std::string&)> show);

bool toolAccepts();  // a tool takes a data point now
void acceptToolPoint();
void pressToolReset();
// Points at the element at `filePos` of the active model in `view` as a person would; HST_ERR_NOT_FOUND
// when none starts there.
struct LocateVerdict {
  bool accepted = false;
  std::string rejectText;
};
StatusInt pointAt(uint32_t filePos, int view, LocateVerdict* verdict);

// --- Plug-ins and the journal

// Loads the plug-in and enters it (one loaded already from that library path, without arguments, is taken
// as it is). HST_SUCCESS, or a failure with *error.
StatusInt loadPlugin(const std::string& nameOrPath, const std::vector<std::string>& args, std::string* error);
bool unloadPlugin(const std::string& task);  // false when none is loaded as `task`
std::vector<std::string> pluginLibraries();  // the loaded plug-ins' library paths, in loading order
void resetHost();                            // every plug-in unloaded, every family at its start

bool journalActive();
void recordJournalLine(const std::string& line);
bool takeJournalFailure(std::string* failure);  // a journal line that could not be written
// "" when the journal may be written to `path`; else what it would replace ("the open drawing", "the
// script being read" for `script`, "a file of plug-in <task>", "an open resource file").
std::string journalWouldReplace(const std::string& path, const std::string& script);
StatusInt startJournal(const std::string& path);  // errno says why it failed
void stopJournal();

// What the journal hears of a user's dialog actions, while one is recorded.
struct DialogEvent {
  uint64_t serial = 0;
  int id = 0;
  std::string task;             // its plug-in's id; "" for none
  bool commandRunning = false;  // a command of a plug-in runs (the event is its doing)
};
struct JournalSinks {
  std::function<void(const std::string& access)> itemChanged;   // a bound item, by a user
  std::function<void(const std::string& access)> fieldChanged;  // a field a user's action changed
  std::function<bool(const DialogEvent&, int actionCode, bool repeated)> dialogClosing;  // true: journaled
  std::function<void(const DialogEvent&)> dialogOpened;
  std::function<bool(const DialogEvent&)> dialogAction;  // an item marked journal; true: journaled
  std::function<void(const std::string& keyin)> commandQueued;
};
void setJournalSinks(JournalSinks sinks);

// --- Views drawn as pictures

constexpr int kMaxPictureSide = 16384;
enum class PictureFormat { kPng, kSvg };
// What pictures of a view read of the host, taken once (captureView): while the host changes nothing,
// pictures of it may be drawn on several threads at once.
using CapturedView = std::shared_ptr<const render::ViewState>;
struct PictureOptions {
  int width = 1600, height = 1000;
  bool window = false;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  unsigned threads = 0;
  CapturedView state;  // from captureView; null: the picture takes its own
};
// Draws view `view` into `path` in the format its suffix names; *drawn: the elements drawn.
StatusInt drawViewFile(int view, const std::string& path, const PictureOptions& options, std::string* error,
                       size_t* drawn);
StatusInt drawViewBytes(int view, PictureFormat format, const PictureOptions& options, std::string* bytes,
                        std::string* error);
// The page's tiles: squares of kTilePixels on a grid fixed in the model at each zoom, zoom z being the scale
// 2^(z/4) pixels per unit. Tile (tx, ty) of zoom `zoom` as a PNG into *bytes, the picture drawViewBytes
// draws of its square pixel for pixel; with options.state given, the tiles of a dense drawing are drawn a
// block at a time and kept for that state (docs/views.md, "The tile block"). Any thread, as drawViewBytes.
constexpr int kTilePixels = 512;
StatusInt drawTile(int view, int zoom, int64_t tx, int64_t ty, const PictureOptions& options,
                   std::string* bytes, std::string* error);
// What pictures of view `view` draw in the host's state as it stands, with `mark` picked; null with *error.
CapturedView captureView(int view, int64_t mark, std::string* error);
size_t shownElements(const render::ViewState& state);
// The model's rectangle a picture shows.
StatusInt pictureWindow(int view, const PictureOptions& options, double window[4], std::string* error);
// The element nearest the picture's point (px, py), within `tolerance` pixels.
StatusInt elementNear(int view, const PictureOptions& options, double px, double py, double tolerance,
                      uint32_t* filePos, std::string* error);
uint32_t colorRgb(uint32_t color);  // a colour number's 0xRRGGBB

}  // namespace hst::host
