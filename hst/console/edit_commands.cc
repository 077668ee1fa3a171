// The commands that open, change and save the drawing: OPEN, CHANGE, DELETE, UNDO, REDO, EXPORT and SAVE.
#include <strings.h>

#include <hst/dialog.h>
#include <hst/element.h>
#include <hst/model.h>

#include <ostream>

#include "command_args.h"
#include "console.h"
#include "host/console_services.h"
#include "util/file_output.h"
#include "util/strings.h"

namespace hst {

// The question comes before anything is touched, so a refusal leaves the present drawing and its
// edits as they were.
bool Console::open(const std::string& args) {
  std::string name = fileArgument(args);
  if (name.empty()) return fail("usage: OPEN <design file>");
  std::string error;
  // Edits not saved are lost with the drawing: the person is asked first, and no is the answer by default.
  if (host::hasUnsavedChanges()) {
    // A drawing that has no file yet is called "The drawing" in both the question and the refusal.
    const std::string drawing = host::drawingFile().empty() ? "The drawing" : host::drawingFile();
    const std::string question =
        drawing + " has changes that are not saved. Open " + name + " and lose them?";
    // Only an explicit yes goes on; any other reply counts as a refusal. It is reported through
    // refuseByAnswer and not fail, because the journal treats the replies behind such a refusal
    // differently.
    if (hstDialog_openMessageBox(HST_MSGBOX_NOYES, question.c_str(), 3) != HST_REPLY_YES)
      return refuseByAnswer(
          name + " not opened: " + drawing +
          " has changes that are not saved (SAVE them, or REPLY 4 before OPEN to lose them)");
  }
  // A DXF drawing says how many of its entities no element kind stands for.
  std::string note;
  if (host::openDrawing(name, &note, &error) != HST_SUCCESS) return fail(error);
  if (!note.empty()) out_ << note << '\n';
  // Runs after the drawing is open and its note is printed, so output from queued commands follows
  // the note. A failed open returns earlier and leaves the queue alone.
  host::runQueuedCommands();
  return true;
}

namespace {

// A value of CHANGE COLOR, STYLE or WEIGHT: BYLEVEL, BYCELL, their numbers, or a number from low to high.
struct SymbologyKind {
  const char* what;   // "a colour"
  const char* range;  // "0 to 255"
  // Kept apart from low and high because these two numbers are accepted even where they lie
  // outside that range.
  uint32_t byLevel, byCell;
  int64_t low, high;  // the numbers other than the two
};
constexpr SymbologyKind kColorValue{"a colour", "0 to 255", HST_COLOR_BYLEVEL, HST_COLOR_BYCELL, 0, 255};
constexpr SymbologyKind kWeightValue{"a weight", "0 to 31", HST_WEIGHT_BYLEVEL, HST_WEIGHT_BYCELL, 0, 31};
// Styles are signed, while the other kinds are unsigned, so the two special numbers are cast to
// the same 32 bits. Negative styles are accepted down to INT32_MIN, and the range stops one below
// HST_STYLE_BYCELL.
constexpr SymbologyKind kStyleValue{"a line style",
                                    "a number below 2147483646, or a line style's name",
                                    static_cast<uint32_t>(HST_STYLE_BYLEVEL),
                                    static_cast<uint32_t>(HST_STYLE_BYCELL),
                                    INT32_MIN,
                                    HST_STYLE_BYCELL - 1};

// Reads `text` as `kind`: true with *value set; false with *error naming the value and what is accepted.
// `numeric` is set when the text is a number at all (a style may then still be a name).
bool parseSymbology(const std::string& text, const SymbologyKind& kind, uint32_t* value, bool* numeric,
                    std::string* error) {
  *numeric = false;
  // The two words are tried before any number, in any case, and leave *numeric false although the
  // call succeeds.
  if (strcasecmp(text.c_str(), "BYLEVEL") == 0) return *value = kind.byLevel, true;
  if (strcasecmp(text.c_str(), "BYCELL") == 0) return *value = kind.byCell, true;
  const std::string accepted = std::string(kind.range) + ", BYLEVEL (" + std::to_string(kind.byLevel) +
                               ") or BYCELL (" + std::to_string(kind.byCell) + ")";
  int64_t number = 0;
  std::string why;
  // Parses with the widest range on purpose: the kind's own limits would turn away the BYLEVEL and
  // BYCELL numbers, and would blur "not a number" with "number out of range".
  const NumberKind any{kind.what, INT64_MIN, INT64_MAX};
  // A number too large even for 64 bits fails here too, and is told from a name by the words "out
  // of range" in parseNumber's message. This test depends on that wording.
  if (!parseNumber(text, any, &number, &why)) {
    *numeric = why.find("out of range") != std::string::npos;
    *error = "\"" + text + "\" is not " + kind.what + ": expected " + accepted;
    return false;
  }
  *numeric = true;
  // Compared in 64 bits, before the cast, so -1 does not pass for the unsigned 4294967295. For a
  // colour, 255 is accepted by the range and 300 is refused unless it equals one of the two
  // special numbers. A style of -5 passes and is stored as 4294967291, the same bits.
  if (number == int64_t{kind.byLevel} || number == int64_t{kind.byCell} ||
      (number >= kind.low && number <= kind.high)) {
    *value = static_cast<uint32_t>(number);
    return true;
  }
  *error = text + " is not " + kind.what + ": expected " + accepted;
  return false;
}

}  // namespace

// The first line is printed even for a count of 0; the second only when something was skipped.
void Console::showEditCount(const char* done, size_t acted, size_t skipped) {
  out_ << done << ' ' << acted << " elements\n";
  if (skipped != 0)
    out_ << "left " << skipped << " locked elements unchanged (locked, or on a locked level)\n";
}

// Works in two stages: the branches turn the words into a field and a raw 32-bit value, then a
// single changeSelection call applies them. Every parsing error returns before that call, so a bad
// line changes no element.
bool Console::change(const std::string& args) {
  static const char kUsage[] = "usage: CHANGE LEVEL <name> | COLOR <n> | STYLE <n|name> | WEIGHT <n>";
  const std::string text = util::trim(args);
  // Splits at the first blank only, so everything after the field word goes to fileArgument in one
  // piece. With no blank the field word is the whole text and the value is empty, which gives the
  // usage line.
  const size_t space = text.find_first_of(" \t");
  const std::string fieldWord = text.substr(0, space);
  const std::string valueText = space == std::string::npos ? "" : fileArgument(text.substr(space + 1));
  if (valueText.empty()) return fail(kUsage);
  host::EditField field;
  uint32_t value = 0;
  std::string error;
  bool numeric = false;
  if (strcasecmp(fieldWord.c_str(), "LEVEL") == 0) {
    field = host::EditField::kLevel;
    int64_t id = 0;
    std::string why;
    // The value may be a name or an id, so failing to parse is no error. 0 lies outside 1 to 65535
    // and stands for "no id": "Walls" passes the name with 0, and "12" passes both the name "12"
    // and the id 12.
    if (!parseNumber(valueText, NumberKind{"a level id", 1, 65535}, &id, &why)) id = 0;
    if (!host::editLevel(valueText, static_cast<uint32_t>(id), &value))
      return fail("no level \"" + valueText + "\" in model \"" + host::editModelName() +
                  "\" (LEVELS lists them)");
  } else if (strcasecmp(fieldWord.c_str(), "COLOR") == 0 || strcasecmp(fieldWord.c_str(), "COLOUR") == 0) {
    field = host::EditField::kColor;
    if (!parseSymbology(valueText, kColorValue, &value, &numeric, &error)) return fail(error);
  } else if (strcasecmp(fieldWord.c_str(), "WEIGHT") == 0) {
    field = host::EditField::kWeight;
    if (!parseSymbology(valueText, kWeightValue, &value, &numeric, &error)) return fail(error);
  } else if (strcasecmp(fieldWord.c_str(), "STYLE") == 0) {
    field = host::EditField::kStyle;
    if (!parseSymbology(valueText, kStyleValue, &value, &numeric, &error)) {
      // A number outside the range is refused at once and never looked up as a name: 3000000000
      // gets the range error, while a word goes on to editLineStyle.
      if (numeric) return fail(error);
      // A name: the model's line style of that name, exactly, or else the one that name names in any case.
      int32_t number = 0;
      if (!host::editLineStyle(valueText, &number))
        return fail("no line style \"" + valueText + "\" in model \"" + host::editModelName() +
                    "\": expected " + kStyleValue.range + ", BYLEVEL or BYCELL");
      // Keeps the bits of a negative style number, the same form parseSymbology gives for a typed
      // one.
      value = static_cast<uint32_t>(number);
    }
  } else {
    return fail("CHANGE takes LEVEL, COLOR, STYLE or WEIGHT, not \"" + fieldWord + "\"; " + kUsage);
  }
  host::EditCount count;
  if (host::changeSelection(field, value, "CHANGE " + text, &count, &error) != HST_SUCCESS)
    return fail("CHANGE: " + error);
  showEditCount("changed", count.acted, count.skipped);
  // Counted apart from the locked elements, so both lines can appear after one CHANGE.
  if (count.shared != 0)
    out_ << "left " << count.shared
         << " block components as their blocks have them (a DXF block is shared by every INSERT of it; "
            "its entities BYBLOCK, or on layer 0, follow the INSERT)\n";
  return true;
}

bool Console::deleteSelected(const std::string& args) {
  // Any argument is refused, so that "DELETE 12" cannot delete the whole selection when the user
  // meant one element.
  if (!util::trim(args).empty()) return fail("usage: DELETE (it deletes the selected elements)");
  host::EditCount count;
  std::string error;
  if (host::deleteSelection("DELETE", &count, &error) != HST_SUCCESS) return fail("DELETE: " + error);
  showEditCount("deleted", count.acted, count.skipped);
  if (count.shared != 0)
    out_ << "left " << count.shared
         << " block components (a DXF block is shared by every INSERT of it: DELETE the INSERT's cell)\n";
  return true;
}

bool Console::undo(const std::string& args) {
  if (!util::trim(args).empty()) return fail("usage: UNDO");
  std::string what;
  size_t elements = 0;
  // False is reported as an empty history; otherwise the call has filled in what was undone and
  // how many elements it touched.
  if (!host::undo(&what, &elements)) return fail("nothing to undo");
  out_ << "undone: " << what << " (" << elements << " elements)\n";
  return true;
}

bool Console::redo(const std::string& args) {
  if (!util::trim(args).empty()) return fail("usage: REDO");
  std::string what;
  size_t elements = 0;
  if (!host::redo(&what, &elements)) return fail("nothing to redo");
  out_ << "redone: " << what << " (" << elements << " elements)\n";
  return true;
}

bool Console::exportSelected(const std::string& args) {
  const std::string name = fileArgument(args);
  if (name.empty()) return fail("usage: EXPORT <file>: a .csv, .json or .dxf file");
  size_t rows = 0;
  std::string error;
  // DXF output needs a drawing that came from DXF, and this is settled before exportSelection
  // runs, so a refused export writes nothing. Both paths then make the same call and differ in the
  // word printed, "entities" or "elements".
  if (host::isDxfPath(name)) {
    if (!host::drawingFromDxf())
      return fail(name + ": only a drawing read from DXF exports DXF; EXPORT writes .csv and .json");
    if (host::exportSelection(name, &rows, &error) != HST_SUCCESS) return fail(error);
    out_ << "exported " << rows << " entities to " << name << '\n';
    return true;
  }
  if (host::exportSelection(name, &rows, &error) != HST_SUCCESS) return fail(error);
  out_ << "exported " << rows << " elements to " << name << '\n';
  return true;
}

bool Console::save(const std::string& args) {
  const std::string name = fileArgument(args);
  const std::string current = host::drawingFile();
  // A bare SAVE goes to the drawing's own file; the target is empty only when neither a name nor
  // such a file exists.
  const std::string target = name.empty() ? current : name;
  const bool dxf = host::drawingFromDxf();
  if (target.empty()) return fail("the drawing has no file yet: SAVE <file>.json");
  // The format checks come before the question, so nobody is asked about a save that would be
  // refused anyway. A DXF drawing with "a.json" stops here, and a design with "a.dxf" at the next
  // test.
  if (dxf && !host::isDxfPath(target))
    return fail(target + ": a drawing read from DXF is saved as DXF; SAVE writes .dxf files");
  if (!dxf && host::isDxfPath(target))
    return fail(target + ": a design file is not saved as DXF; SAVE writes .json files");
  // Applies only to a name that was typed: "SAVE a.txt" is refused, while a bare SAVE keeps the
  // file's present name whatever its ending.
  if (!dxf && !name.empty() && !host::namesDesignFile(target))
    return fail(target + ": SAVE writes design files, named .json");
  // The file the drawing came from, rewritten by another program since: replacing it loses that work.
  const bool ontoOwnFile = target == current || util::sameFile(target, current);
  // sameFile catches the drawing's own file under another spelling, such as a relative path.
  // Saving to a different file does not ask, since the other program's work stays where it is.
  if (ontoOwnFile && host::drawingFileChangedSinceOpened()) {
    const std::string question =
        current + " was changed by another program since it was opened. Replace it with this drawing?";
    // As in OPEN, anything but yes refuses, and saveDrawing is never reached.
    if (hstDialog_openMessageBox(HST_MSGBOX_NOYES, question.c_str(), 3) != HST_REPLY_YES)
      return refuseByAnswer(
          current +
          ": changed by another program since it was opened; not saved (REPLY 4 before SAVE "
          "replaces it, SAVE <file> writes another file)");
  }
  std::string error;
  if (host::saveDrawing(target, &error) != HST_SUCCESS) return fail(error);
  out_ << "saved " << target << '\n';
  return true;
}

}  // namespace hst
