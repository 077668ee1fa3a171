// The commands that point at the drawing as a person does, and draw it: LOCATE, ACCEPT and RESET (a data
// point and the reset button for the running tool), and VIEW.
#include <hst/model.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>

#include "command_args.h"
#include "console.h"
#include "host/console_services.h"
#include "util/strings.h"

namespace hst {

// Asks first whether a tool takes a point, so that a refused ACCEPT neither points at the drawing
// nor prints a verdict.
bool Console::accept(const std::string& args) {
  if (!host::toolAccepts())
    return fail("no tool takes a data point now (start one, such as PICKATTR SAMPLE)");
  bool accepted = false;
  if (!pointAt(args, "usage: ACCEPT <file position> [<view>]", &accepted)) return false;
  // A rejected element is still a command that ran: its verdict is printed and true returned, but
  // the tool gets no point.
  if (accepted) host::acceptToolPoint();
  host::runQueuedCommands();
  return true;
}

bool Console::reset(const std::string& args) {
  if (!util::trim(args).empty()) return fail("usage: RESET");
  host::pressToolReset();
  host::runQueuedCommands();
  return true;
}

bool Console::locate(const std::string& args) {
  bool accepted = false;
  if (!pointAt(args, "usage: LOCATE <file position> [<view>]", &accepted)) return false;
  host::runQueuedCommands();
  return true;
}

// Shared by LOCATE and ACCEPT: parses the position and view, asks the host for its verdict and
// prints it. False means bad arguments or no element at that position; a rejection returns true
// with *accepted false. On failure *accepted is left untouched.
bool Console::pointAt(const std::string& args, const char* usage, bool* accepted) {
  std::istringstream words(args);
  std::string positionText, viewText, extra;
  // The third word exists only to catch surplus input: "120 1 5" puts "5" in it and gets the usage
  // text.
  words >> positionText >> viewText >> extra;
  if (positionText.empty() || !extra.empty()) return fail(usage);
  // The view stays 0 when the second word is left out.
  int64_t position, view = 0;
  std::string error;
  if (!parseNumber(positionText, kFilePosition, &position, &error) ||
      (!viewText.empty() && !parseNumber(viewText, kView, &view, &error)))
    return fail(error);
  host::LocateVerdict result;
  StatusInt status = host::pointAt(static_cast<uint32_t>(position), static_cast<int>(view), &result);
  if (status != HST_SUCCESS) return fail("no element starts at file position " + positionText);
  out_ << (result.accepted ? "accepted" : "rejected");
  if (!result.accepted && !result.rejectText.empty()) out_ << ": " << result.rejectText;
  out_ << '\n';
  *accepted = result.accepted;
  return true;
}

bool Console::view(const std::string& args) {
  static const char kUsage[] =
      "usage: VIEW <view> <file> [--size <width>x<height>] [--window <x1> <y1> <x2> <y2>]";
  std::istringstream words(args);
  std::string viewText, path, word;
  words >> viewText >> path;
  int64_t viewNumber;
  std::string error;
  // A path starting with "--" is refused, so "VIEW 0 --size 800x600" does not take the option as
  // its file name.
  if (!parseNumber(viewText, kView, &viewNumber, &error) || path.empty() || path.rfind("--", 0) == 0)
    return fail(kUsage);
  host::PictureOptions options;
  auto number = [](const std::string& text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // The whole word must be consumed: "12x" stops at the x and fails. The finite check turns away
    // "inf", "nan" and overflows such as "1e999".
    return !text.empty() && end != nullptr && *end == '\0' && std::isfinite(*value);
  };
  while (words >> word) {
    if (word == "--size") {
      std::string size;
      words >> size;
      // For "800x600" the separator is at index 3, giving "800" before it and "600" after it.
      const size_t x = size.find_first_of("xX");
      const NumberKind side{"a side", 1, host::kMaxPictureSide};
      int64_t w, h;
      if (x == std::string::npos || !parseNumber(size.substr(0, x), side, &w, &error) ||
          !parseNumber(size.substr(x + 1), side, &h, &error))
        return fail("--size expects <width>x<height>, each from 1 to " +
                    std::to_string(host::kMaxPictureSide) + (size.empty() ? "" : ", not " + size));
      options.width = static_cast<int>(w), options.height = static_cast<int>(h);
    } else if (word == "--window") {
      std::string c[4];
      // Missing words leave their strings empty, which the number check refuses, so three
      // coordinates fail like a malformed one.
      words >> c[0] >> c[1] >> c[2] >> c[3];
      double* corner[4] = {&options.x1, &options.y1, &options.x2, &options.y2};
      for (int i = 0; i < 4; ++i)
        if (!number(c[i], corner[i])) return fail("--window expects four numbers <x1> <y1> <x2> <y2>");
      options.window = true;
    } else {
      // Reached before anything is drawn, so a bad option leaves no picture behind.
      return fail("unknown option " + word + "; " + kUsage);
    }
  }
  size_t drawn = 0;
  if (host::drawViewFile(static_cast<int>(viewNumber), path, options, &error, &drawn) != HST_SUCCESS)
    return fail(error);
  out_ << "view " << viewNumber << " -> " << path << " (" << options.width << "x" << options.height << ", "
       << drawn << " elements drawn)\n";
  return true;
}

}  // namespace hst
