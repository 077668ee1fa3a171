#include "host/console_services.h"

#include <strings.h>

#include <hst/stringlist.h>
#include <hst/view.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <system_error>

#include "cexpr/access.h"
#include "cexpr/symbols.h"
#include "dialog/actions.h"
#include "dialog/dialogs.h"
#include "dxf/dxf.h"
#include "edit/design_writer.h"
#include "edit/dxf_writer.h"
#include "edit/edits.h"
#include "edit/export.h"
#include "host/loader.h"
#include "host/reset.h"
#include "import/import.h"
#include "journal/journal.h"
#include "locate/locate.h"
#include "model/design.h"
#include "model/dxf_handle.h"
#include "model/element_kinds.h"
#include "output/outputlog.h"
#include "parse/commands.h"
#include "render/render.h"
#include "resource/resource_file.h"
#include "resource/rscdefs.h"
#include "select/element_set.h"
#include "select/selection.h"
#include "select/selection_counts.h"
#include "stringlist/codec.h"
#include "system/task.h"
#include "tool/tool.h"
#include "util/file_output.h"
#include "util/strings.h"
#include "view/views.h"

namespace hst::host {

// --- The drawing

std::string drawingFile() {
  return model::designFileName();
}

bool isDxfPath(const std::string& path) {
  return dxf::isDxfPath(path);
}

bool drawingFromDxf() {
  if (dxf::isDxfPath(model::designFileName())) return true;
  for (DgnModelRefP model : model::designModels())
    if (model->dxfHandleLimit != 0) return true;
  return false;
}

uint64_t drawingGeneration() {
  return model::designGeneration();
}

bool hasUnsavedChanges() {
  return edit::hasUnsavedChanges();
}

StatusInt openDrawing(const std::string& path, std::string* note, std::string* error) {
  note->clear();
  if (!dxf::isDxfPath(path)) return import::openDesignFile(path, error);
  dxf::DxfCounts counts;
  const StatusInt status = dxf::openDxfFile(path, &counts, error);
  if (status == HST_SUCCESS) *note = dxf::unmappedNote(path, counts);
  return status;
}

bool drawingFileChangedSinceOpened() {
  const util::FileStamp now = util::fileStamp(model::designFileName());
  return model::designFileStamp().known && now.known && !(now == model::designFileStamp());
}

bool namesDesignFile(const std::string& path) {
  return edit::exportFormatOf(path) == edit::ExportFormat::kJson;
}

StatusInt saveDrawing(const std::string& path, std::string* error) {
  util::FileStamp stamp;
  const StatusInt written =
      drawingFromDxf() ? edit::writeDxfFile(path, &stamp, error) : edit::writeDesignFile(path, &stamp, error);
  if (written != HST_SUCCESS) return written;
  model::setDesignFile(path, stamp);
  edit::markSaved();
  return HST_SUCCESS;
}

StatusInt exportSelection(const std::string& path, size_t* rows, std::string* error) {
  return dxf::isDxfPath(path) ? edit::exportDxfSelection(path, rows, error)
                              : edit::exportSelection(path, rows, error);
}

// --- The active model's levels and elements

std::vector<LevelRow> activeLevels() {
  std::vector<LevelRow> rows;
  for (const model::Level& level : hstModelRef_getActive()->levels)
    rows.push_back({level.id, level.name, level.locked, level.color});
  return rows;
}

void eachElement(DgnModelRefP model, const std::function<void(uint32_t)>& each) {
  for (uint32_t pos = 0; pos < model::endPosition(model); pos = model::nextPosition(model, pos)) each(pos);
}

bool elementFacts(DgnModelRefP model, uint32_t filePos, ElementFacts* facts) {
  const HstElementHeader* element = model::elementAt(model, filePos);
  if (element == nullptr) return false;
  ElementFacts& f = *facts;
  f = ElementFacts{};
  const size_t bytes = size_t{element->sizeWords} * 2;
  f.filePos = filePos;
  f.id = element->elementId;
  f.type = element->type, f.level = element->level, f.color = element->color, f.weight = element->weight;
  f.style = element->style;
  f.elementClass = element->elementClass;
  f.component = (element->flags & HST_ELEMENT_COMPLEX_COMPONENT) != 0;
  f.components = element->componentCount;
  const uint32_t display = model::displayComponentPosition(model, filePos);
  f.hasDisplay = display != model::kNoPosition;
  f.display = f.hasDisplay ? display : 0;
  if (const char* text = model::kinds::elementText(element, bytes)) {
    f.textWord = element->type == model::kinds::kText               ? "text"
                 : element->type == model::kinds::kRasterAttachment ? "file"
                                                                    : "name";
    f.text = text;
  }
  for (const model::PropertyWord* p = model::kPropertyWords; p->word != nullptr; ++p)
    if (element->*(p->field) & p->bit) f.properties.push_back(p->word);
  if (element->attrOffset < element->sizeWords) f.properties.push_back("attributes");
  const auto* base = reinterpret_cast<const uint8_t*>(element);
  for (size_t at = size_t{element->attrOffset} * 2; at + sizeof(model::kinds::LinkageHeader) <= bytes;) {
    model::kinds::LinkageHeader link;
    std::memcpy(&link, base + at, sizeof link);
    if (link.sizeWords * size_t{2} < sizeof link) break;
    f.linkages.push_back(link.id);
    at += link.sizeWords * size_t{2};
  }
  model::kinds::TagView tag;
  if (model::kinds::readTag(element, bytes, &tag)) {
    f.tag = true;
    f.tagSet = tag.setName, f.tagName = tag.tagName;
    switch (tag.valueType) {
      case model::kinds::kTagString:
        f.tagKind = ElementFacts::TagValue::kString, f.tagString = tag.string;
        break;
      case model::kinds::kTagInt16:
      case model::kinds::kTagInt32:
        f.tagKind = ElementFacts::TagValue::kInteger, f.tagInteger = tag.integer;
        break;
      case model::kinds::kTagDouble:
        f.tagKind = ElementFacts::TagValue::kNumber, f.tagNumber = tag.number;
        break;
      default:
        f.tagKind = ElementFacts::TagValue::kOther;
        break;
    }
    f.tagHost = tag.hostId;
  }
  const std::string suffix = model::handleSuffix(model, *element);
  static const char kHandle[] = " handle=";
  if (suffix.rfind(kHandle, 0) == 0) f.handle = suffix.substr(sizeof kHandle - 1);
  return true;
}

// --- The selection and display sets

std::string selectionListing() {
  return select::describeSelection();
}

std::string displaySetListing() {
  return view::describeDisplaySet();
}

size_t selectedCount() {
  return select::selectionSet().size();
}

int selectionDrawCount() {
  return select::selectionDrawCount();
}

size_t displayedCount() {
  return view::displaySet().size();
}

bool viewShowsDisplaySetOnly(int view) {
  return view::viewShowsDisplaySetOnly(view);
}

int viewRedrawCount(int view) {
  return view::viewRedrawCount(view);
}

size_t activeElementCount() {
  DgnModelRefP model = hstModelRef_getActive();
  return model::isModel(model) ? model->positions.size() : 0;
}

SelectionCounts selectionCounts() {
  const select::SelectionCounts counts = select::countSelection();
  DgnModelRefP model = select::selectionSet().model();
  SelectionCounts out;
  out.elements = counts.elements;
  for (const auto& [type, n] : counts.types) {
    // The kind's name as the plug-in's type criteria write it (LINESTRING, COMPLEXSHAPE).
    const model::kinds::KindDef* kind = model::kinds::findKindByType(type);
    std::string name = kind == nullptr ? std::to_string(type) : std::string(kind->kind);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out.types.push_back({type, name, n});
  }
  for (const auto& [id, n] : counts.levels) {
    const model::Level* level = model::findLevel(model, id);
    out.levels.push_back({id, level != nullptr ? level->name : std::to_string(id), n});
  }
  return out;
}

namespace {

// 64-bit FNV-1a.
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

uint64_t viewsFingerprint(int64_t mark) {
  Stamp st;
  const uint64_t design = model::designGeneration();
  st.add(design);
  st.add(mark);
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
  return st.h;
}

// --- Edits of the selection set

namespace {

DgnModelRefP editModel() {
  DgnModelRefP model = select::selectionModel();
  return model != nullptr ? model : hstModelRef_getActive();
}

}  // namespace

std::string editModelName() {
  return editModel()->name;
}

bool editLevel(const std::string& name, uint32_t id, uint32_t* found) {
  DgnModelRefP model = editModel();
  const model::Level* level = model::findLevelByName(model, name);
  if (level == nullptr && id != 0) level = model::findLevel(model, id);
  if (level == nullptr) return false;
  *found = level->id;
  return true;
}

bool editLineStyle(const std::string& name, int32_t* number) {
  const model::LineStyle* found = nullptr;
  int inAnyCase = 0;
  for (const model::LineStyle& style : editModel()->lineStyles) {
    if (style.name == name) {
      found = &style;
      break;
    }
    if (util::equalsNoCase(style.name, name) && ++inAnyCase == 1) found = &style;
  }
  if (found == nullptr || (found->name != name && inAnyCase > 1)) return false;
  *number = found->number;
  return true;
}

namespace {

EditCount counted(const edit::EditCount& count) {
  return {count.acted, count.skipped, count.shared};
}

}  // namespace

StatusInt changeSelection(EditField field, uint32_t value, const std::string& label, EditCount* count,
                          std::string* error) {
  static constexpr edit::Field kFields[] = {edit::Field::kLevel, edit::Field::kColor, edit::Field::kStyle,
                                            edit::Field::kWeight};
  edit::EditCount done;
  const StatusInt status =
      edit::changeSelection(kFields[static_cast<int>(field)], value, label, &done, error);
  *count = counted(done);
  return status;
}

StatusInt deleteSelection(const std::string& label, EditCount* count, std::string* error) {
  edit::EditCount done;
  const StatusInt status = edit::deleteSelection(label, &done, error);
  *count = counted(done);
  return status;
}

bool undo(std::string* label, size_t* elements) {
  return edit::undo(label, elements);
}

bool redo(std::string* label, size_t* elements) {
  return edit::redo(label, elements);
}

// --- Published fields and bit masks

std::vector<std::string> publishedNames() {
  std::vector<std::string> names;
  for (const cexpr::Variable* variable : cexpr::variables()) names.push_back(variable->name);
  return names;
}

bool recordFields(const std::string& name, std::vector<FieldRow>* fields) {
  const cexpr::Variable* variable = cexpr::findVariable(name);
  if (variable == nullptr) return false;
  fields->clear();
  for (const resource::FieldDesc& field : variable->type.fields)
    fields->push_back({field.name, field.count, resource::fieldTypeName(field.type)});
  return true;
}

StatusInt readField(const std::string& access, std::string* value, std::string* error) {
  return cexpr::formatAccess(access, value, error);
}

StatusInt readPublished(const std::string& access, std::string* value, std::string* error) {
  if (BitMask** mask = dialog::findBitMaskVariable(access)) {
    *value = dialog::formatBitMask(*mask);
    return HST_SUCCESS;
  }
  return cexpr::formatAccess(access, value, error);
}

StatusInt assignPublished(const std::string& access, const std::string& value, std::string* error) {
  if (BitMask** mask = dialog::findBitMaskVariable(access)) return dialog::assignBitMask(*mask, value, error);
  return cexpr::assignAccess(access, value, error);
}

std::vector<std::string> publishedFieldAccesses() {
  std::vector<std::string> accesses;
  for (const cexpr::Variable* variable : cexpr::variables()) {
    for (const resource::FieldDesc& field : variable->type.fields) {
      const std::string name = variable->name + "." + field.name;
      const bool text = field.type == resource::FieldType::Char && field.count > 1;
      for (uint32_t i = 0; i < (text ? 1 : field.count); ++i)
        accesses.push_back(text || field.count == 1 ? name : name + "[" + std::to_string(i) + "]");
    }
  }
  return accesses;
}

std::vector<std::string> bitMaskNames() {
  std::vector<std::string> names;
  for (const std::string& name : dialog::bitMaskVariableNames())
    if (dialog::findBitMaskVariable(name) != nullptr) names.push_back(name);
  return names;
}

bool holdsOpenFileHandle(const std::string& access, const std::string& value) {
  cexpr::Access a;
  uint64_t handle = 0;
  return cexpr::resolveAccess(access, &a, nullptr) == HST_SUCCESS && a.field != nullptr &&
         a.field->type == resource::FieldType::UInt32 &&
         std::from_chars(value.data(), value.data() + value.size(), handle).ec == std::errc() &&
         handle != 0 && resource::isOpen(static_cast<RscFileHandle>(handle));
}

// --- The plug-in's settings file

namespace {

constexpr uint32_t kQueryClass = 0x53454C;      // 'SEL': a saved query, its name in the first 128 bytes
constexpr uint32_t kTagListClass = 0x536C5467;  // 'SlTg': its tag criteria, four rows each
constexpr size_t kNameSize = 128;

}  // namespace

SettingsFile settingsFile() {
  SettingsFile out;
  cexpr::Access access;
  int64_t handle = 0;
  if (cexpr::resolveAccess("selectorModeGlobals.settingsFile", &access, nullptr) != HST_SUCCESS ||
      cexpr::readInteger(access, &handle, nullptr) != HST_SUCCESS || handle == 0 ||
      !resource::isOpen(static_cast<RscFileHandle>(handle)))
    return out;
  auto file = static_cast<RscFileHandle>(handle);
  out.open = true;
  out.path = resource::filePath(file);
  out.readOnly = resource::isReadOnly(file);
  out.damaged = resource::isDamaged(file);
  auto cannotRead = [&](const std::string& place, StatusInt status) {
    out.error = out.path + ": " + place + ": cannot be read (status " + std::to_string(status) + ")";
    return out;
  };
  std::vector<int32_t> ids;
  if (StatusInt status = resource::listIds(file, kQueryClass, ids))
    return cannotRead("the saved queries", status);
  for (int32_t id : ids) {
    const std::string query = "saved query " + std::to_string(id);
    std::vector<uint8_t> bytes;
    if (StatusInt status = resource::loadBytes(file, kQueryClass, id, bytes)) {
      // A damaged index lists keys that a look-up no longer finds: the listing shows what can be read.
      if (status == HST_ERR_NOT_FOUND && resource::isDamaged(file)) continue;
      return cannotRead(query, status);
    }
    size_t n = 0;
    while (n < bytes.size() && n < kNameSize && bytes[n] != 0) ++n;
    const std::string name(reinterpret_cast<const char*>(bytes.data()), n);
    // A query without tag criteria has no tag list.
    int criteria = 0;
    bytes.clear();
    if (StatusInt status = resource::loadBytes(file, kTagListClass, id, bytes); status != HST_ERR_NOT_FOUND) {
      if (status != HST_SUCCESS) return cannotRead("the tag criteria of " + query, status);
      StringList* tags = stringlist::decodeList(bytes);
      if (tags == nullptr) {
        out.error = out.path + ": the tag criteria of " + query + ": not a string list";
        return out;
      }
      criteria = hstStringList_getCount(tags) / 4;
      hstStringList_destroy(tags);
    }
    out.queries.push_back({id, name, criteria});
  }
  return out;
}

// --- Dialogs

std::string dialogsListing() {
  return dialog::describeDialogs();
}

std::string dialogListing(DialogBox* db) {
  return dialog::describeDialog(db);
}

std::string itemListing(DialogBox* db, int itemIndex) {
  return dialog::describeItem(db, itemIndex);
}

StatusInt closeDialog(DialogBox* db, int actionCode, std::string* error) {
  return dialog::closeDialog(db, actionCode, error);
}

StatusInt pressButton(DialogBox* db, int itemIndex, std::string* error) {
  return dialog::pressButton(db, itemIndex, 1, error);
}

StatusInt toggle(DialogBox* db, int itemIndex, std::string* error) {
  return dialog::toggle(db, itemIndex, error);
}

StatusInt setValue(DialogBox* db, int itemIndex, int64_t value, std::string* error) {
  return dialog::setValue(db, itemIndex, value, error);
}

StatusInt typeText(DialogBox* db, int itemIndex, const std::string& text, std::string* error) {
  return dialog::typeText(db, itemIndex, text, error);
}

StatusInt selectRows(DialogBox* db, int itemIndex, const std::vector<int>& rows, int clicks,
                     std::string* error) {
  return dialog::selectRows(db, itemIndex, rows, clicks, error);
}

StatusInt pickMenuEntry(DialogBox* db, int itemIndex, int64_t entry, std::string* error) {
  return dialog::pickMenuEntry(db, itemIndex, entry, error);
}

namespace {

std::vector<MenuEntry> menuEntries(const std::vector<resource::OptionDef>& options) {
  std::vector<MenuEntry> entries;
  for (const resource::OptionDef& o : options) entries.push_back({o.value, o.label});
  return entries;
}

}  // namespace

StatusInt contextClick(DialogBox* db, int itemIndex, PopupMenu* popup, std::string* error) {
  RawItemHdr* menu = nullptr;
  *popup = PopupMenu{};
  const StatusInt status = dialog::contextClick(db, itemIndex, &menu, error);
  if (status == HST_SUCCESS && menu != nullptr) {
    const DialogItem* item = hstDialog_rItemGetItem(menu);
    popup->shown = true;
    popup->id = item->id, popup->itemIndex = item->itemIndex;
    popup->entries = menuEntries(menu->menu.def.entries);
  }
  return status;
}

namespace {

// Why dialog `id` of the current task's own resource file did not open, in the form "<file>: <place>:
// <what>" when the file is at fault; otherwise the dialog's own hooks refused it.
std::string dialogFailure(const system::Task* task, int id) {
  const std::string dialog = "dialog " + std::to_string(id);
  RscFileHandle file = 0;
  StatusInt status = resource::resolveHandle(0, &file);
  const std::string path = status == HST_SUCCESS ? resource::filePath(file) : task->rscPath;
  if (path.empty()) return dialog + " of " + task->id + " cannot be opened: the plug-in has no resource file";
  switch (status) {
    case HST_SUCCESS:
      break;
    case HST_ERR_NOT_FOUND:
      return path + ": no such file";
    case HST_ERR_NOT_RESOURCE_FILE:
      return path + ": not a resource file";
    default:
      return path + ": cannot be opened (status " + std::to_string(status) + ")";
  }
  resource::DialogDef def;
  switch (status = resource::load(file, id, def)) {
    case HST_SUCCESS:
      return dialog + " of " + task->id + " cannot be opened: its hooks refused it";
    case HST_ERR_NOT_FOUND:
      return path + ": " + dialog + ": no such dialog in the file";
    case HST_ERR_BAD_FORMAT:
      return path + ": " + dialog + ": not a dialog definition the host can read";
    default:
      return path + ": " + dialog + ": cannot be read (status " + std::to_string(status) + ")";
  }
}

}  // namespace

StatusInt openPluginDialog(int id, const std::string& taskName, std::string* error) {
  system::Task* task = nullptr;
  if (!taskName.empty()) {
    task = system::findTask(taskName);
    if (task == nullptr) {
      *error = "no plug-in is loaded as " + taskName;
      return HST_ERR_NOT_FOUND;
    }
  } else if (system::tasks().size() == 1) {
    task = system::tasks().front();
  } else {
    *error = system::tasks().empty() ? "no plug-in is loaded"
                                     : "name the plug-in: OPENDIALOG <dialog id> <plug-in task>";
    return HST_ERR_NOT_FOUND;
  }
  system::TaskScope scope(task);
  if (hstDialog_open(0, id) != nullptr) return HST_SUCCESS;
  *error = dialogFailure(task, id);
  return HST_ERROR;
}

std::vector<DialogShown> openDialogsShown() {
  std::vector<DialogShown> shown;
  for (DialogBox* db : dialog::openDialogs()) {
    DialogShown d;
    d.id = db->id;
    d.title = db->def.title;
    if (db->owner) d.task = db->owner->id;
    d.hasPopup = dialog::isLiveItem(db->popupMenu);
    if (d.hasPopup) d.popup = db->popupMenu->item.itemIndex;
    for (const auto& owned : db->items) {
      const RawItemHdr* item = owned.get();
      ItemShown i;
      i.index = item->item.itemIndex, i.id = item->item.id;
      i.type = dialog::itemTypeName(item->item.type);
      i.label = item->label, i.access = item->def.access;
      i.enabled = item->enabled, i.focus = db->focusIndex == item->item.itemIndex;
      if (RawItemHdr* list = dialog::listOf(owned.get())) {
        i.list = true;
        for (int r = 0, n = dialog::rowCount(list); r < n; ++r)
          i.rows.push_back({dialog::rowTexts(list, r),
                            std::binary_search(list->selection.begin(), list->selection.end(), r)});
        i.lastRow = list->lastClickedRow;
      } else if (item->format != HST_VALUE_NONE) {
        i.valued = true;
        i.text = item->text;
        i.textOnly = item->format == HST_VALUE_TEXT;
        i.value = item->value.intValue;
      }
      i.hasOptions = item->item.type == HST_ITEM_OPTION || item->item.type == HST_ITEM_COMBOBOX;
      if (i.hasOptions) i.options = menuEntries(item->def.options);
      i.hasEntries = item->item.type == HST_ITEM_MENU;
      if (i.hasEntries) i.entries = menuEntries(item->menu.def.entries);
      i.hasIcon = item->hasIcon;
      if (i.hasIcon)
        i.icon = item->iconColor, i.iconRgb = render::colorRgb(static_cast<uint32_t>(item->iconColor));
      d.items.push_back(std::move(i));
    }
    shown.push_back(std::move(d));
  }
  return shown;
}

std::vector<uint64_t> openDialogSerials() {
  std::vector<uint64_t> serials;
  for (const DialogBox* db : dialog::openDialogs()) serials.push_back(db->serial);
  return serials;
}

// --- Message boxes and file dialogs

void queueReply(int reply) {
  dialog::queueMessageBoxReply(reply);
}

size_t queuedReplies() {
  return dialog::queuedMessageBoxReplies();
}

void queueFileAnswer(const std::string& path) {
  dialog::queueFileAnswer(path);
}

void queueFileCancel() {
  dialog::queueFileCancel();
}

size_t queuedFileAnswers() {
  return dialog::queuedFileAnswers();
}

namespace {

Question question(const dialog::Question& q) {
  return {q.file, q.kind, q.icon, q.text, q.create, q.folder};
}

}  // namespace

bool pendingQuestion(Question* out) {
  const dialog::Question* q = dialog::pendingQuestion();
  if (q == nullptr) return false;
  *out = question(*q);
  return true;
}

void setQuestionWaiter(std::function<void(const Question&)> wait) {
  if (!wait) return dialog::setQuestionWaiter(nullptr);
  dialog::setQuestionWaiter([wait = std::move(wait)](const dialog::Question& q) { wait(question(q)); });
}

std::vector<int> messageBoxReplies(int kind) {
  return dialog::messageBoxReplies(kind);
}

std::vector<MessageBoxShown> lastMessageBoxes(size_t most) {
  const auto& boxes = dialog::messageBoxLog();
  std::vector<MessageBoxShown> shown;
  for (size_t i = boxes.size() > most ? boxes.size() - most : 0; i < boxes.size(); ++i)
    shown.push_back({boxes[i].kind, boxes[i].text, boxes[i].reply});
  return shown;
}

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

void setOutputLines(std::function<void(const std::string&)> show) {
  if (!show) {
    output::setOutputSink(nullptr);
    return;
  }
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
  return loadApplication(name, args, nullptr, error);
}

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

JournalSinks sinks;

DialogEvent event(DialogBox* db) {
  DialogEvent e;
  e.serial = db->serial;
  e.id = hstDialog_getId(db);
  if (db->owner != nullptr) e.task = db->owner->id;
  e.commandRunning = *hstCommandNumberP != 0;
  return e;
}

void itemChanged(DialogBox*, RawItemHdr* item) {
  if (sinks.itemChanged && !item->def.access.empty()) sinks.itemChanged(item->def.access);
}

void fieldChanged(const std::string& access) {
  if (sinks.fieldChanged) sinks.fieldChanged(access);
}

bool dialogClosing(DialogBox* db, int actionCode, bool repeated) {
  return sinks.dialogClosing && sinks.dialogClosing(event(db), actionCode, repeated);
}

void dialogOpened(DialogBox* db) {
  if (sinks.dialogOpened) sinks.dialogOpened(event(db));
}

bool dialogAction(DialogBox* db) {
  return sinks.dialogAction && sinks.dialogAction(event(db));
}

void commandQueued(system::Task* task, uint32_t number) {
  if (sinks.commandQueued) sinks.commandQueued(parse::commandWords(task, number));
}

}  // namespace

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

StatusInt drawViewBytes(int view, PictureFormat format, const PictureOptions& options, std::string* bytes,
                        std::string* error) {
  return render::drawViewBytes(view,
                               format == PictureFormat::kPng ? render::Format::kPng : render::Format::kSvg,
                               viewOptions(options), bytes, error, nullptr);
}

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
