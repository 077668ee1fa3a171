// Resource definitions: the decoded form of the structured resources that the resource compiler writes and
// the host reads back (structure type descriptions, command tables, dialogs, synonym lists, menus).
//
// In a resource file each of them is one resource whose bytes are compact JSON text (UTF-8, no terminator);
// encode() and decode() below are the only code that knows that form. String lists and message lists are not
// here: they are stored in the string-list form of stringlist/codec.h.
#pragma once

#include <hst/base.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hst::resource {

// Resource classes.
inline constexpr uint32_t kStringList =
    HST_FOURCC('S', 't', 'r', 'L');  // string and message lists, by list id
inline constexpr uint32_t kCommandTable = HST_FOURCC('C', 'm', 'd', 'T');  // command words; id 1
inline constexpr uint32_t kTypeDesc = HST_FOURCC('T', 'y', 'p', 'D');      // structure type descriptions
inline constexpr uint32_t kDialog = HST_FOURCC('D', 'l', 'o', 'g');        // dialog definitions, by dialog id
inline constexpr uint32_t kSynonyms = HST_FOURCC('S', 'y', 'n', 'L');      // synonym lists, by list id
inline constexpr uint32_t kMenu = HST_FOURCC('M', 'e', 'n', 'u');          // pull-down menus, by menu id

// ---- Structure type descriptions ----

enum class FieldType { Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Double, Char };

// Size in bytes of one element of a field of this type.
uint32_t fieldTypeSize(FieldType type);

// The name of a field type in the resource source and in the encoded form: "int16", "double", "char".
const char* fieldTypeName(FieldType type);

// The field type named `name` (as fieldTypeName gives it). Returns false, leaving `out` alone, for any other
// name.
bool fieldTypeFromName(std::string_view name, FieldType& out);

struct FieldDesc {
  std::string name;     // as written in access strings: "typemask"
  FieldType type;       // element type; Char arrays are zero-terminated text
  uint32_t offset = 0;  // from the start of the structure
  uint32_t count = 1;   // 1 for a scalar, N for an array of N (access "name[i]", 0 <= i < N)
};

struct TypeDesc {
  std::string name;               // the structure type name: "selectorglobals"
  uint32_t size = 0;              // sizeof the structure
  std::vector<FieldDesc> fields;  // in offset order; none overlaps another or passes `size`
};

// ---- Command tables ----

struct CommandDef {
  std::vector<std::string> words;  // upper case: {"PICKATTR", "COLOR", "ON"}
  uint32_t number = 0;             // the command number the words reach: 0x1170100
};

struct CommandTableDef {
  std::vector<CommandDef> commands;
};

// ---- Dialogs ----

struct OptionDef {  // one entry of an option button ('oBtn') or a combo box ('cmBx')
  std::string label;
  int64_t value = 0;
};

struct ItemDef {
  uint32_t type = 0;  // item type code: HST_FOURCC('l','B','o','x')
  int id = 0;         // item id within its type
  std::string label;
  std::string access;     // access string of the bound field ("selectorGlobals.colorOn"); empty: unbound
  int hookId = 0;         // published item hook, 0 for none
  int itemArg = 0;        // the item argument of the dialog's item list
  int pushButtonArg = 0;  // push buttons: the argument the push-button hook dispatches on
  bool enabled = true;
  int64_t mask = 0;  // toggles bound to a bit: the bit mask within the field; 0 for the whole field
  std::vector<OptionDef> options;  // option buttons and combo boxes
  std::vector<std::string> rows;   // list boxes: fixed rows (a list may also be filled by its hook)
  int synonymsId = 0;              // synonym list the item belongs to, 0 for none
  uint32_t commandNumber = 0;      // push buttons: command queued for the dialog's task when pressed; 0: none
  int columns = 1;                 // list boxes: string-list rows shown per line, as its cells
  int valueInfo = -1;      // bound list boxes: the info field of the selected row the field holds; -1: the
                           // row index
  int opensDialog = 0;     // push buttons: dialog of the same file opened (or shown) when pressed; 0: none
  int closeAction = 0;     // push buttons: action code its dialog is closed with when pressed; 0: none
  bool journaled = false;  // a user's action on it is journaled as that action (its effect lies outside the
                           // published records: a settings file's queries)
};

struct DialogDef {
  int id = 0;
  std::string title;
  int hookId = 0;              // published dialog hook, 0 for none
  std::vector<ItemDef> items;  // in item-index order
};

struct SynonymsDef {
  int id = 0;
  std::vector<std::pair<uint32_t, int>> items;  // (item type, item id), resynchronised together
};

struct MenuDef {
  int id = 0;
  std::vector<OptionDef> entries;  // label and the value reported when the entry is picked
};

// Encoded bytes of each definition, as stored in a resource.
std::vector<uint8_t> encode(const TypeDesc& def);
std::vector<uint8_t> encode(const CommandTableDef& def);
std::vector<uint8_t> encode(const DialogDef& def);
std::vector<uint8_t> encode(const SynonymsDef& def);
std::vector<uint8_t> encode(const MenuDef& def);

// Decodes resource bytes. Returns HST_SUCCESS, or HST_ERR_BAD_FORMAT (with `out` unspecified) for bytes that
// are not a well-formed definition of that kind; never throws.
StatusInt decode(std::span<const uint8_t> bytes, TypeDesc& out);
StatusInt decode(std::span<const uint8_t> bytes, CommandTableDef& out);
StatusInt decode(std::span<const uint8_t> bytes, DialogDef& out);
StatusInt decode(std::span<const uint8_t> bytes, SynonymsDef& out);
StatusInt decode(std::span<const uint8_t> bytes, MenuDef& out);

// Checks a definition as decode() does before it accepts one. Returns an empty string when it is sound, else
// what is wrong; *index (when not null) is set to the offending field, command, item or entry, or to -1 when
// the fault is not one entry's. decode() refuses every definition for which this is not empty.
std::string check(const TypeDesc& def, int* index = nullptr);
std::string check(const CommandTableDef& def, int* index = nullptr);
std::string check(const DialogDef& def, int* index = nullptr);
std::string check(const SynonymsDef& def, int* index = nullptr);
std::string check(const MenuDef& def, int* index = nullptr);

// Loads and decodes the resource (class, id) of `file` (0: the calling task's own resource file). Returns
// HST_ERR_NOT_FOUND when there is none, HST_ERR_BAD_FORMAT when its bytes do not decode, or the resource
// manager's status (HST_ERR_BAD_ARG for an unknown handle, HST_ERR_NO_TASK, HST_ERR_IO). The id of a loaded
// dialog, synonym list or menu is the resource id, whatever its bytes say. loadTypeByName gives
// HST_ERR_NOT_FOUND when no description has that name, or HST_ERR_BAD_FORMAT when none has it but some
// description of the file does not decode.
StatusInt load(RscFileHandle file, int32_t id, TypeDesc& out);                         // by id
StatusInt loadTypeByName(RscFileHandle file, const std::string& name, TypeDesc& out);  // by TypeDesc::name
StatusInt load(RscFileHandle file, int32_t id, CommandTableDef& out);
StatusInt load(RscFileHandle file, int32_t id, DialogDef& out);
StatusInt load(RscFileHandle file, int32_t id, SynonymsDef& out);
StatusInt load(RscFileHandle file, int32_t id, MenuDef& out);

}  // namespace hst::resource
