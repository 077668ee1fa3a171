// The commands that show what the host holds: PRINT and SET of published fields, and the listings LEVELS,
// ELEMENTS, SELECTION, DISPLAY and QUERIES.
#include <hst/model.h>

#include <ostream>

#include "cexpr/access.h"
#include "cexpr/symbols.h"
#include "command_args.h"
#include "console.h"
#include "dialog/dialogs.h"
#include "element_list.h"
#include "model/design.h"
#include "resource/rscdefs.h"
#include "select/selection.h"
#include "settings_listing.h"
#include "util/file_output.h"
#include "util/strings.h"
#include "view/views.h"

namespace hst {
namespace {

// A published bit mask read or assigned by PRINT and SET; false when `access` names none.
bool bitMaskAccess(const std::string& access, const std::string* assign, std::string* shown,
                   std::string* error, StatusInt* status) {
  BitMask** mask = dialog::findBitMaskVariable(access);
  if (mask == nullptr) return false;
  if (assign) {
    *status = dialog::assignBitMask(*mask, *assign, error);
  } else {
    *shown = dialog::formatBitMask(*mask);
    *status = HST_SUCCESS;
  }
  return true;
}

// Writes `text` to the file named after '>' in `args` ("SELECTION > picked.txt"), or to `out` when `args`
// names none. False with *error set when the file cannot be written or `args` is something else.
bool writeListing(const std::string& args, const std::string& text, std::ostream& out, const char* usage,
                  std::string* error) {
  std::string rest = util::trim(args);
  if (rest.empty()) {
    out << text;
    return true;
  }
  if (rest[0] != '>' || fileArgument(rest.substr(1)).empty()) {
    *error = std::string("usage: ") + usage;
    return false;
  }
  return util::writeFileAtomically(fileArgument(rest.substr(1)), text, error);
}

}  // namespace

bool Console::print(const std::string& args) {
  std::string access = util::trim(args);
  if (access.empty()) {
    std::string names;
    for (const cexpr::Variable* variable : cexpr::variables()) names += " " + variable->name;
    return fail("usage: PRINT <access string>; published:" + (names.empty() ? std::string(" none") : names));
  }
  // A record alone: its fields, one line each, as access strings name them.
  if (const cexpr::Variable* variable = cexpr::findVariable(access)) {
    for (const resource::FieldDesc& field : variable->type.fields) {
      out_ << access << '.' << field.name;
      if (field.count != 1) out_ << '[' << field.count << ']';
      out_ << ' ' << resource::fieldTypeName(field.type) << '\n';
    }
    return true;
  }
  std::string value, error;
  StatusInt status = HST_SUCCESS;
  if (!bitMaskAccess(access, nullptr, &value, &error, &status))
    status = cexpr::formatAccess(access, &value, &error);
  if (status != HST_SUCCESS) return fail(error);
  out_ << access << " = " << value << '\n';
  return true;
}

bool Console::set(const std::string& args) {
  size_t equals = args.find('=');
  if (equals == std::string::npos) return fail("usage: SET <access string> = <value>");
  std::string access = util::trim(args.substr(0, equals));
  std::string value = util::trim(args.substr(equals + 1));
  std::string error;
  StatusInt status = HST_SUCCESS;
  if (!bitMaskAccess(access, &value, nullptr, &error, &status))
    status = cexpr::assignAccess(access, value, &error);
  if (status != HST_SUCCESS) return fail(error);
  return true;
}

bool Console::levels(const std::string&) {
  for (const model::Level& level : hstModelRef_getActive()->levels)
    out_ << level.id << ' ' << util::listedName(level.name) << " locked=" << (level.locked ? 1 : 0)
         << " color=" << level.color << '\n';
  return true;
}

bool Console::elements(const std::string&) {
  DgnModelRefP model = hstModelRef_getActive();
  for (uint32_t pos = 0; pos < model::endPosition(model); pos = model::nextPosition(model, pos))
    out_ << describeElement(model, pos) << '\n';
  return true;
}

bool Console::selection(const std::string& args) {
  std::string error;
  if (!writeListing(args, select::describeSelection(), out_, "SELECTION [> <file>]", &error))
    return fail(error);
  return true;
}

bool Console::display(const std::string& args) {
  std::string error;
  if (!writeListing(args, view::describeDisplaySet(), out_, "DISPLAY [> <file>]", &error)) return fail(error);
  return true;
}

bool Console::queries(const std::string& args) {
  if (!util::trim(args).empty()) return fail("usage: QUERIES");
  std::string error;
  out_ << describeSettingsFile(&error);
  return error.empty() || fail(error);
}

}  // namespace hst
