// The stored form of a string list, shared by the string-list resources of the host and the resource
// compiler.
//
// Little-endian throughout:
//   bytes 0-1   'S', 'L'
//   bytes 2-3   version, 1
//   bytes 4-7   number of info fields per row (unsigned 32-bit)
//   bytes 8-11  number of rows (unsigned 32-bit)
//   then per row: its info fields (signed 32-bit each), the text length in bytes (unsigned 32-bit), the text
//   (UTF-8, no terminator, no zero byte).
// Nothing may follow the last row. Decoding checks every count and length against the bytes that are there.
#pragma once

#include <hst/base.h>
#include <hst/stringlist.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hst::stringlist {

inline constexpr uint16_t kFormatVersion = 1;

struct Row {
  std::string text;
  std::vector<int32_t> infoFields;  // exactly Data::infoFieldCount values
};

// A string list as plain data, for code that builds one without a StringList (the resource compiler).
struct Data {
  uint32_t infoFieldCount = 0;
  std::vector<Row> rows;
};

// Encodes `data`. Rows with fewer info fields than infoFieldCount are padded with 0, extra ones dropped; a
// text is cut at its first zero byte.
std::vector<uint8_t> encode(const Data& data);

// Encodes a live list; an empty vector for null.
std::vector<uint8_t> encode(const StringList* list);

// Decodes stored bytes into `out`. Returns HST_SUCCESS, or HST_ERR_BAD_FORMAT for damaged bytes (out is then
// unspecified); never reads outside `bytes`.
StatusInt decode(std::span<const uint8_t> bytes, Data& out);

// Decodes stored bytes into a new list owned by the caller; null for damaged bytes or when memory runs out.
StringList* decodeList(std::span<const uint8_t> bytes);

}  // namespace hst::stringlist
