// Access strings: reading and writing the fields of published variables in place.
//
// Syntax: `variable.field` or `variable.field[index]`, blanks allowed around every token. An array field
// needs an index to be written, except a char array, which addressed without one is its whole zero-terminated
// text; a char array element is a small integer. Indexes are checked against the field's count. Values are
// read and written with memcpy at the field's offset, so a record needs no particular alignment.
//
// The console's PRINT and SET, the dialog items bound to fields and the journal's replay go through here.
// Every call that fails writes nothing and, when `error` is not null, leaves a one-line reason in it.
#pragma once

#include <hst/base.h>

#include "cexpr/symbols.h"
#include "resource/rscdefs.h"

#include <cstdint>
#include <string>

namespace hst::cexpr {

// What an access string addresses. Pointers stay valid as long as the Variable (see symbols.h).
struct Access {
  const Variable* variable = nullptr;
  const resource::FieldDesc* field = nullptr;
  int index = -1;              // the index given, or -1
  uint8_t* address = nullptr;  // first byte addressed
  uint32_t count = 1;          // elements addressed: 1, or field->count for a whole array
  bool isText() const { return field->type == resource::FieldType::Char && index < 0 && field->count > 1; }
  bool isDouble() const { return field->type == resource::FieldType::Double && count == 1; }
  bool isInteger() const { return field->type != resource::FieldType::Double && !isText() && count == 1; }
};

// Resolves `access`. A whole array resolves too (count > 1): it can be printed, and the calls below that need
// one element refuse it. Returns HST_SUCCESS; HST_ERR_BAD_FORMAT for bad syntax, a variable without a field
// or an index on a scalar; HST_ERR_NOT_FOUND for an unknown variable or field; HST_ERR_BAD_ARG for an index
// out of range.
StatusInt resolveAccess(const std::string& access, Access* out, std::string* error);

// The value as the console prints it: integers in decimal as their declared type, a whole char array as a
// double-quoted string (with \" \\ \n \t \r and \xHH escapes), doubles in the shortest form that reads back
// the same, a whole non-char array as "{a, b, ...}". Returns the status of resolveAccess.
StatusInt formatAccess(const std::string& access, std::string* out, std::string* error);

// Parses `valueText` and writes it: integers in decimal (range-checked to the field's type) or hexadecimal
// 0x... (taken as a bit pattern of the field's width: 0xFFFF fits an int16 field as -1), doubles in decimal
// or exponent form (1.5, -2e3), char arrays as a double-quoted string with the escapes above or as bare text
// (blanks around it dropped). Text longer than the capacity less one is refused, not cut. Returns
// HST_SUCCESS, the status of resolveAccess, HST_ERR_BAD_FORMAT for a value that does not parse or a whole
// non-char array, HST_ERR_BAD_ARG for a value out of range or too long.
StatusInt assignAccess(const std::string& access, const std::string& valueText, std::string* error);

// ---- Typed access, for dialog items ----

// Reads an integer field (or char element). Returns HST_ERR_BAD_FORMAT for a double, text or array.
StatusInt readInteger(const Access& a, int64_t* value, std::string* error);

// Writes an integer field. `value` may be given as a signed or unsigned number of the field's width (-1 and
// 0xFFFF both fit a 16-bit field); outside that, HST_ERR_BAD_ARG. HST_ERR_BAD_FORMAT for a double, text or
// array.
StatusInt writeInteger(const Access& a, int64_t value, std::string* error);

// Reads a double field, or an integer field converted.
StatusInt readDouble(const Access& a, double* value, std::string* error);

// Writes a double field; an integer field takes a whole-numbered value only (HST_ERR_BAD_ARG otherwise).
StatusInt writeDouble(const Access& a, double value, std::string* error);

// The value as a text field shows it: a char array's text as it stands, numbers as formatAccess prints them.
StatusInt readText(const Access& a, std::string* text, std::string* error);

// Writes text typed into a text field: a char array takes it literally (too long: HST_ERR_BAD_ARG), numeric
// fields parse it as assignAccess does. With `dryRun` only checks that it would be accepted.
StatusInt writeText(const Access& a, const std::string& text, bool dryRun, std::string* error);

}  // namespace hst::cexpr
