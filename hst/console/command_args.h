// What the console's commands read from their arguments: a file name and a number of a given kind. Each
// reader says what is wrong in a message the console prints as it is.
#pragma once

#include <cstdint>
#include <string>

namespace hst {

// A file name argument: the trimmed rest of the line, without surrounding double quotes.
std::string fileArgument(const std::string& args);

// What a number of the console's commands stands for, and the values it may take.
struct NumberKind {
  const char* what;
  int64_t low;
  int64_t high;
};
constexpr NumberKind kDialogId{"a dialog id", INT32_MIN, INT32_MAX};
constexpr NumberKind kItemIndex{"an item index", INT32_MIN, INT32_MAX};
constexpr NumberKind kActionCode{"an action code", INT32_MIN, INT32_MAX};
constexpr NumberKind kItemValue{"a value", INT64_MIN, INT64_MAX};
constexpr NumberKind kRow{"a row", INT32_MIN, INT32_MAX};
constexpr NumberKind kFilePosition{"a file position", 0, UINT32_MAX};
constexpr NumberKind kView{"a view", INT32_MIN, INT32_MAX};
constexpr NumberKind kReply{"a reply", INT32_MIN, INT32_MAX};
constexpr NumberKind kClicks{"a click count", 1, 2};
constexpr NumberKind kPort{"a port", 0, 65535};

// Reads a whole decimal or 0x hexadecimal integer (with an optional sign) of `kind`; nothing wraps. False,
// with *error saying why ("\"purple\" is not an integer (a value)", "... is out of range for ..."),
// otherwise.
bool parseNumber(const std::string& text, const NumberKind& kind, int64_t* value, std::string* error);

}  // namespace hst
