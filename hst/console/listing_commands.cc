// The commands that show what the host holds: PRINT and SET of published fields, and the listings LEVELS,
// ELEMENTS, SELECTION, DISPLAY and QUERIES.
#include <hst/model.h>

#include <ostream>
#include <vector>

#include "command_args.h"
#include "console.h"
#include "element_list.h"
#include "host/console_services.h"
#include "settings_listing.h"
#include "util/file_output.h"
#include "util/strings.h"

namespace hst {
namespace {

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
    for (const std::string& name : host::publishedNames()) names += " " + name;
    return fail("usage: PRINT <access string>; published:" + (names.empty() ? std::string(" none") : names));
  }
  // A record alone: its fields, one line each, as access strings name them.
  std::vector<host::FieldRow> fields;
  if (host::recordFields(access, &fields)) {
    for (const host::FieldRow& field : fields) {
      out_ << access << '.' << field.name;
      if (field.count != 1) out_ << '[' << field.count << ']';
      out_ << ' ' << field.type << '\n';
    }
    return true;
  }
  std::string value, error;
  if (host::readPublished(access, &value, &error) != HST_SUCCESS) return fail(error);
  out_ << access << " = " << value << '\n';
  return true;
}

bool Console::set(const std::string& args) {
  size_t equals = args.find('=');
  if (equals == std::string::npos) return fail("usage: SET <access string> = <value>");
  std::string access = util::trim(args.substr(0, equals));
  std::string value = util::trim(args.substr(equals + 1));
  std::string error;
  if (host::assignPublished(access, value, &error) != HST_SUCCESS) return fail(error);
  return true;
}

bool Console::levels(const std::string&) {
  for (const host::LevelRow& level : host::activeLevels())
    out_ << level.id << ' ' << util::listedName(level.name) << " locked=" << (level.locked ? 1 : 0)
         << " color=" << level.color << '\n';
  return true;
}

bool Console::elements(const std::string&) {
  DgnModelRefP model = hstModelRef_getActive();
  host::eachElement(model, [&](uint32_t pos) { out_ << describeElement(model, pos) << '\n'; });
  return true;
}

bool Console::selection(const std::string& args) {
  std::string error;
  if (!writeListing(args, host::selectionListing(), out_, "SELECTION [> <file>]", &error)) return fail(error);
  return true;
}

bool Console::display(const std::string& args) {
  std::string error;
  if (!writeListing(args, host::displaySetListing(), out_, "DISPLAY [> <file>]", &error)) return fail(error);
  return true;
}

bool Console::queries(const std::string& args) {
  if (!util::trim(args).empty()) return fail("usage: QUERIES");
  std::string error;
  out_ << describeSettingsFile(&error);
  return error.empty() || fail(error);
}

}  // namespace hst
