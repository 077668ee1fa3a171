// Published fields, bit masks and the plug-in's settings file, as the hst program asks for them
// (host/console_services.h).
#include "host/console_services.h"

#include <hst/stringlist.h>

#include <charconv>

#include "cexpr/access.h"
#include "dialog/dialogs.h"
#include "resource/resource_file.h"
#include "stringlist/codec.h"

namespace hst::host {

// --- Published fields and bit masks

std::vector<std::string> publishedNames() {
  std::vector<std::string> names;
  for (const cexpr::Variable* variable : cexpr::variables()) names.push_back(variable->name);
  return names;
}

bool recordFields(const std::string& name, std::vector<FieldRow>* fields) {
  const cexpr::Variable* variable = cexpr::findVariable(name);
  if (variable == nullptr) return false;
  // Emptied only once the record is found, so a false return leaves the caller's list as it was.
  fields->clear();
  for (const resource::FieldDesc& field : variable->type.fields)
    fields->push_back({field.name, field.count, resource::fieldTypeName(field.type)});
  return true;
}

StatusInt readField(const std::string& access, std::string* value, std::string* error) {
  return cexpr::formatAccess(access, value, error);
}

StatusInt readPublished(const std::string& access, std::string* value, std::string* error) {
  // Bit masks are looked up first, here and in assignPublished, so a name that could be read both
  // ways is taken as the mask. Only what is no mask goes on to the access parser.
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
      // A Char array is read whole as one text, but a single Char counts as a plain value.
      const bool text = field.type == resource::FieldType::Char && field.count > 1;
      // A Char field f of 128 in record r gives r.f once, an integer field of count 1 also gives
      // r.f, and one of count 3 gives r.f[0], r.f[1] and r.f[2]. A count of 0 gives nothing unless
      // the field is text.
      for (uint32_t i = 0; i < (text ? 1 : field.count); ++i)
        accesses.push_back(text || field.count == 1 ? name : name + "[" + std::to_string(i) + "]");
    }
  }
  return accesses;
}

std::vector<std::string> bitMaskNames() {
  std::vector<std::string> names;
  // A listed name whose look-up finds no variable is dropped, so the names returned are ones
  // readPublished takes as masks at that moment.
  for (const std::string& name : dialog::bitMaskVariableNames())
    if (dialog::findBitMaskVariable(name) != nullptr) names.push_back(name);
  return names;
}

bool holdsOpenFileHandle(const std::string& access, const std::string& value) {
  cexpr::Access a;
  uint64_t handle = 0;
  // The order of the tests matters: the field is looked at only after the access resolved and
  // turned out to have one, and the handle only after digits were read. Zero stands for no file
  // and never counts as open.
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
  // With no such variable, a zero handle or a handle no longer open, the result keeps its
  // defaults: open is false and error is empty, so having no settings file is not reported as a
  // failure.
  if (cexpr::resolveAccess("selectorModeGlobals.settingsFile", &access, nullptr) != HST_SUCCESS ||
      cexpr::readInteger(access, &handle, nullptr) != HST_SUCCESS || handle == 0 ||
      !resource::isOpen(static_cast<RscFileHandle>(handle)))
    return out;
  auto file = static_cast<RscFileHandle>(handle);
  out.open = true;
  out.path = resource::filePath(file);
  out.readOnly = resource::isReadOnly(file);
  out.damaged = resource::isDamaged(file);
  // Returns a copy of what was gathered so far, so queries read before the failure stay in the
  // result beside the error.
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
    // The name ends at the first zero byte, after 128 bytes or at the end of a shorter record,
    // whichever comes first, so it needs no terminator and an empty record gives an empty name.
    size_t n = 0;
    while (n < bytes.size() && n < kNameSize && bytes[n] != 0) ++n;
    const std::string name(reinterpret_cast<const char*>(bytes.data()), n);
    // A query without tag criteria has no tag list.
    int criteria = 0;
    bytes.clear();
    // Not found leaves the count at 0; other failures end the listing, and this query is then left
    // out because it is added only after its tag list was read.
    if (StatusInt status = resource::loadBytes(file, kTagListClass, id, bytes); status != HST_ERR_NOT_FOUND) {
      if (status != HST_SUCCESS) return cannotRead("the tag criteria of " + query, status);
      // The decoded list belongs to this function, which must destroy it once the rows are
      // counted.
      StringList* tags = stringlist::decodeList(bytes);
      if (tags == nullptr) {
        out.error = out.path + ": the tag criteria of " + query + ": not a string list";
        return out;
      }
      // Whole groups of four rows count: 8 rows make 2 criteria, and 10 rows also make 2.
      criteria = hstStringList_getCount(tags) / 4;
      hstStringList_destroy(tags);
    }
    out.queries.push_back({id, name, criteria});
  }
  return out;
}

}  // namespace hst::host
