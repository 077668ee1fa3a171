// The checks of a parsed source that need more than one line: ids, the definitions' own sanity (the same
// checks the host's decoder makes), and the references between blocks.
#include <hst/dialog.h>

#include "source.h"

#include <cctype>
#include <map>
#include <set>

namespace rcomp {
namespace {

using hst::resource::FieldType;

// Formats a second location for use inside a message, where the first definition has to be pointed
// to as well.
std::string place(const Where& w) {
  return w.file + ":" + std::to_string(w.line);
}

std::string lower(std::string s) {
  // The cast is needed because std::tolower is undefined for negative values, which a plain char
  // above 0x7F can have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reports a second definition of (class, id).
class IdTable {
 public:
  IdTable(Diagnostics& diag, std::string what) : diag_(diag), what_(std::move(what)) {}
  // emplace leaves an existing entry alone, so a third definition is also reported against the
  // first. With strings 5 after messages 5, the message says that strings 5 is defined twice and
  // that string-list id 5 is taken at the place of the messages block.
  void claim(int32_t id, const Where& where, const std::string& kind) {
    auto [it, fresh] = ids_.emplace(id, where);
    if (!fresh)
      diag_.error(where, kind + " " + std::to_string(id) + " is defined twice: " + what_ + " id " +
                             std::to_string(id) + " is already taken at " + place(it->second));
  }

 private:
  Diagnostics& diag_;
  std::string what_;
  std::map<int32_t, Where> ids_;
};

// Reports what hst::resource::check finds, at the line of the entry at fault.
template <typename Def>
void checkDef(const Def& def, const Where& block, const std::vector<Where>& lines, const std::string& name,
              Diagnostics& diag) {
  // Stays -1 when the finding concerns the definition as a whole. The message then goes to the
  // block's own line, as it does when the index has no entry in lines.
  int index = -1;
  std::string why = hst::resource::check(def, &index);
  if (why.empty()) return;
  const Where& where = index >= 0 && static_cast<size_t>(index) < lines.size() ? lines[index] : block;
  diag.error(where, name + ": " + why);
}

// Char counts as an integer here, so a toggle or option may be bound to a single character field.
bool isInteger(FieldType t) {
  return t != FieldType::Double;
}

// Checks an item's access string against the type description of its variable, when the source has one: the
// variable "selectorGlobals" is published under the structure type "selectorglobals".
void checkAccess(const hst::resource::ItemDef& item, const Where& where,
                 const std::map<std::string, const hst::resource::TypeDesc*>& types, Diagnostics& diag) {
  const std::string& s = item.access;
  // The cursor is shared by the two lambdas below. Each moves it past what it accepts and stops at
  // the first other character, or at the end of the string.
  size_t i = 0;
  auto blanks = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  };
  // An empty result means that no identifier starts here. Callers test for that rather than for a
  // separate error value.
  auto identifier = [&] {
    size_t start = i;
    while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
    return s.substr(start, i - start);
  };
  std::string bad = "bad access string \"" + s + "\": ";
  blanks();
  std::string variable = identifier();
  blanks();
  // The length test has to come before s[i], since the string may end right after the variable
  // name.
  if (variable.empty() || i >= s.size() || s[i] != '.') {
    diag.error(where, bad + "expected variable.field or variable.field[index]");
    return;
  }
  ++i;
  blanks();
  std::string fieldName = identifier();
  blanks();
  if (fieldName.empty()) {
    diag.error(where, bad + "expected a field name after '.'");
    return;
  }
  // -1 means that no brackets were written. A written index is never negative, because only digits
  // are accepted.
  long index = -1;
  if (i < s.size() && s[i] == '[') {
    ++i;
    blanks();
    // At most nine digits are taken, so the value stays at or below 999999999 and std::stol cannot
    // overflow even a 32-bit long. A tenth digit is left unread and is reported as a missing ']'.
    size_t start = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && i - start < 9) ++i;
    if (i == start) {
      diag.error(where, bad + "expected an index after '['");
      return;
    }
    index = std::stol(s.substr(start, i - start));
    blanks();
    if (i >= s.size() || s[i] != ']') {
      diag.error(where, bad + "expected ']'");
      return;
    }
    ++i;
    blanks();
  }
  // Anything left over, such as a second index or another '.', makes the whole string invalid.
  if (i != s.size()) {
    diag.error(where, bad + "unexpected text after the field");
    return;
  }

  // The map is keyed by the typedesc names as written, while the variable is lowered first. Only a
  // typedesc whose name is all lower case can therefore be found.
  auto type = types.find(lower(variable));
  if (type == types.end()) {
    // Only a warning, since the description may simply not be part of this source. The syntax has
    // been checked by now, and the compile can still succeed.
    diag.warning(where, "no typedesc \"" + lower(variable) + "\" describes " + variable + "; \"" + s +
                            "\" is not checked");
    return;
  }
  // Field names are compared exactly, unlike the variable name, which was lowered for its lookup.
  const hst::resource::FieldDesc* field = nullptr;
  for (const hst::resource::FieldDesc& f : type->second->fields)
    if (f.name == fieldName) field = &f;
  if (!field) {
    diag.error(where, "\"" + s + "\": typedesc \"" + type->second->name + "\" has no field " + fieldName);
    return;
  }
  // A single field takes no index at all: even [0] is refused.
  if (index >= 0 && field->count <= 1) {
    diag.error(where, "\"" + s + "\": " + fieldName + " is not an array");
    return;
  }
  // Valid indexes run from 0 to count - 1, so [4] on a field of 4 is refused. The cast keeps the
  // comparison signed, so that the -1 of a missing index is not taken for a huge number.
  if (index >= static_cast<long>(field->count)) {
    diag.error(where, "\"" + s + "\": index " + std::to_string(index) + " is out of range for " + fieldName +
                          "[" + std::to_string(field->count) + "]");
    return;
  }
  // A Char array named without an index means the text as a whole, and is the one array that may
  // be left unindexed.
  bool text = field->type == FieldType::Char && field->count > 1 && index < 0;
  if (index < 0 && field->count > 1 && !text) {
    diag.error(where, "\"" + s + "\": " + fieldName + " is an array; name one element: " + fieldName + "[i]");
    return;
  }
  // Toggles and options need an integer. An indexed element of a Char array passes, because with
  // an index it no longer counts as text.
  bool wantsInteger = item.type == HST_ITEM_TOGGLE || item.type == HST_ITEM_OPTION;
  if (wantsInteger && (text || !isInteger(field->type)))
    diag.error(where, "\"" + s + "\": a " + itemTypeWord(item.type) + " item needs an integer field, and " +
                          fieldName + " is " + (text ? "text" : "a double"));
}

}  // namespace

// Runs three stages: ids, each definition by itself, then references between blocks. No stage
// stops the next, so one run reports the findings of all three. Warnings do not affect the result.
bool checkSource(const Source& src, Diagnostics& diag) {
  // Errors counted before this call, for example by the parser, must not make these checks fail,
  // so the result compares against this number.
  int before = diag.errorCount();

  // Ids, one table per resource class; messages and string lists share the class 'StrL'.
  IdTable strL(diag, "string-list"), typD(diag, "type-description"), cmdT(diag, "command-table"),
      dlog(diag, "dialog"), synL(diag, "synonym-list"), menu(diag, "menu");
  for (const StringListSource& l : src.stringLists)
    strL.claim(l.id, l.where, l.messages ? "messages" : "strings");
  for (const TypeDescSource& t : src.typeDescs) typD.claim(t.id, t.where, "typedesc");
  for (const CommandsSource& c : src.commandTables) cmdT.claim(c.id, c.where, "commands");
  for (const DialogSource& d : src.dialogs) dlog.claim(d.def.id, d.where, "dialog");
  for (const SynonymsSource& s : src.synonyms) synL.claim(s.def.id, s.where, "synonyms");
  for (const MenuSource& m : src.menus) menu.claim(m.def.id, m.where, "menu");

  // Each definition on its own.
  std::map<std::string, const hst::resource::TypeDesc*> types;
  // Holds where each name was first defined, because the TypeDesc pointers in types carry no
  // location for the duplicate message.
  std::map<std::string, Where> typeNames;
  for (const TypeDescSource& t : src.typeDescs) {
    checkDef(t.def, t.where, t.fieldLines, "typedesc \"" + t.def.name + "\"", diag);
    auto [it, fresh] = typeNames.emplace(t.def.name, t.where);
    if (!fresh)
      diag.error(t.where,
                 "typedesc \"" + t.def.name + "\" is defined twice (first at " + place(it->second) + ")");
    // The first definition of a name is kept, and access strings are checked against that one. The
    // pointers refer into src, which stays alive for the whole call.
    types.emplace(t.def.name, &t.def);
  }
  for (const CommandsSource& c : src.commandTables)
    checkDef(c.def, c.where, c.lines, "commands " + std::to_string(c.id), diag);
  for (const DialogSource& d : src.dialogs)
    checkDef(d.def, d.where, d.itemLines, "dialog " + std::to_string(d.def.id), diag);
  for (const SynonymsSource& s : src.synonyms)
    checkDef(s.def, s.where, s.lines, "synonyms " + std::to_string(s.def.id), diag);
  for (const MenuSource& m : src.menus)
    checkDef(m.def, m.where, m.lines, "menu " + std::to_string(m.def.id), diag);

  // References between blocks.
  std::set<int> menuIds, synonymIds;
  // The ids are gathered before any reference is checked, so a block may refer to one that comes
  // later in the source.
  for (const MenuSource& m : src.menus) menuIds.insert(m.def.id);
  for (const SynonymsSource& s : src.synonyms) synonymIds.insert(s.def.id);
  std::set<std::pair<uint32_t, int>> dialogItems;
  std::set<int> dialogIds;
  // This needs a loop of its own: a dialog may open one defined after it, which the main loop
  // would not have seen yet.
  for (const DialogSource& d : src.dialogs) dialogIds.insert(d.def.id);
  for (const DialogSource& d : src.dialogs) {
    for (size_t i = 0; i < d.def.items.size(); ++i) {
      const hst::resource::ItemDef& item = d.def.items[i];
      // Indexed without a bounds test, so the parser must supply exactly one line for every item.
      const Where& where = d.itemLines[i];
      // Filled while the items are checked and read only by the synonyms loop further down, which
      // therefore has to come after this one.
      dialogItems.insert({item.type, item.id});
      // A menu item has no separate reference: its own id is also the id of the menu it shows.
      if (item.type == HST_ITEM_MENU && !menuIds.count(item.id))
        diag.error(where, "pMen " + std::to_string(item.id) + " takes its entries from menu " +
                              std::to_string(item.id) + ", which is not defined");
      // An id of 0 means that the item has no synonyms. The same convention holds for opensDialog
      // below.
      if (item.synonymsId && !synonymIds.count(item.synonymsId))
        diag.error(where, "synonyms " + std::to_string(item.synonymsId) + " is not defined");
      // A level list may be bound to a published bit mask: a bare variable name, which only the host knows.
      bool bitMaskBinding = item.type == HST_ITEM_LEVELLIST && item.access.find('.') == std::string::npos;
      if (!item.access.empty() && !bitMaskBinding) checkAccess(item, where, types, diag);
      if (item.opensDialog && !dialogIds.count(item.opensDialog))
        diag.error(where, "opens dialog " + std::to_string(item.opensDialog) + ", which is not defined");
    }
  }
  // Items are matched by type and id together, across all dialogs. An entry without a match is
  // only warned about.
  for (const SynonymsSource& s : src.synonyms)
    for (size_t i = 0; i < s.def.items.size(); ++i)
      if (!dialogItems.count(s.def.items[i]))
        diag.warning(s.lines[i], "no dialog has item " + itemTypeWord(s.def.items[i].first) + " " +
                                     std::to_string(s.def.items[i].second));

  return diag.errorCount() == before;
}

}  // namespace rcomp
