// Encoding and decoding of stored string lists (format in codec.h).
#include "stringlist/codec.h"

#include <cstring>
#include <memory>

namespace hst::stringlist {
namespace {

// Two bytes of magic, two of version and two counts of four bytes each.
constexpr size_t kHeaderSize = 12;

void putU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Writes the low byte first whatever the machine's own byte order: 513 goes out as 1, 2, 0, 0.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Reads forward through the stored bytes; every read is checked against what is left.
class Reader {
 public:
  // Keeps a view and no copy, so the bytes must outlive the reader. A read that fails leaves pos_
  // where it was.
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t left() const { return bytes_.size() - pos_; }
  bool u16(uint16_t* v) {
    if (left() < 2) return false;
    *v = static_cast<uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
    pos_ += 2;
    return true;
  }
  bool u32(uint32_t* v) {
    if (left() < 4) return false;
    *v = 0;
    // Goes from the highest byte down, shifting as it goes: bytes 1, 2, 0, 0 give 0, 0, 2 and then
    // 2 * 256 + 1 = 513.
    for (int i = 3; i >= 0; --i) *v = (*v << 8) | bytes_[pos_ + static_cast<size_t>(i)];
    pos_ += 4;
    return true;
  }
  bool text(uint32_t length, std::string* out) {
    // Compares the length with what is left instead of adding it to pos_, so a huge length cannot
    // wrap round.
    if (left() < length) return false;
    const uint8_t* start = bytes_.data() + pos_;
    // A zero byte would cut the text short later, when decodeList passes it on as a C string.
    if (std::memchr(start, 0, length) != nullptr) return false;
    out->assign(reinterpret_cast<const char*>(start), length);
    pos_ += length;
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

void putRow(std::vector<uint8_t>& out, const std::string& text, const int32_t* info, size_t given,
            uint32_t count) {
  // Writes exactly count fields, as the header promises. With count 3 and given 1, the one value
  // is followed by two zeros. When given is 0, info is not read and may be null.
  for (uint32_t f = 0; f < count; ++f) putU32(out, f < given ? static_cast<uint32_t>(info[f]) : 0u);
  // Stops at the first zero byte, so that decode's check for zero bytes accepts what is written
  // here.
  size_t length = ::strnlen(text.c_str(), text.size());
  putU32(out, static_cast<uint32_t>(length));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

void putHeader(std::vector<uint8_t>& out, uint32_t infoFieldCount, uint32_t rowCount) {
  out.push_back('S');
  out.push_back('L');
  putU16(out, kFormatVersion);
  putU32(out, infoFieldCount);
  putU32(out, rowCount);
}

}  // namespace

std::vector<uint8_t> encode(const Data& data) {
  std::vector<uint8_t> out;
  putHeader(out, data.infoFieldCount, static_cast<uint32_t>(data.rows.size()));
  for (const Row& row : data.rows)
    putRow(out, row.text, row.infoFields.data(), row.infoFields.size(), data.infoFieldCount);
  return out;
}

std::vector<uint8_t> encode(const StringList* list) {
  std::vector<uint8_t> out;
  if (!list) return out;
  uint32_t fields = static_cast<uint32_t>(hstStringList_getInfoFieldCount(list));
  int count = hstStringList_getCount(list);
  putHeader(out, fields, static_cast<uint32_t>(count));
  for (int i = 0; i < count; ++i) {
    const char* text = nullptr;
    int32_t* info = nullptr;
    // The index is in range, so the call succeeds and sets text. The pointers belong to the list
    // and are used before anything changes it; info is null when there are no fields.
    hstStringList_getMember(&text, &info, list, i);
    putRow(out, text, info, fields, fields);
  }
  return out;
}

StatusInt decode(std::span<const uint8_t> bytes, Data& out) {
  Reader in(bytes);
  uint16_t version = 0;
  uint32_t fields = 0, rows = 0;
  // The size test must come first, since it makes reading bytes[0] and bytes[1] valid.
  if (bytes.size() < kHeaderSize || bytes[0] != 'S' || bytes[1] != 'L') return HST_ERR_BAD_FORMAT;
  in.u16(&version);  // skips the magic
  if (!in.u16(&version) || version != kFormatVersion || !in.u32(&fields) || !in.u32(&rows))
    return HST_ERR_BAD_FORMAT;
  // Every row takes at least its info fields and its length word: refuse counts the bytes cannot hold before
  // reserving anything for them. A list must also fit the int counts of the public interface.
  uint64_t minRow = 4 * (static_cast<uint64_t>(fields) + 1);
  // The two range tests also keep the product within 64 bits: at most 2^33 * (2^31 - 1). With 2
  // fields a row takes at least 12 bytes, so 5 rows need 60 bytes after the header.
  if (fields > INT32_MAX || rows > INT32_MAX || minRow * rows > in.left()) return HST_ERR_BAD_FORMAT;
  out.infoFieldCount = fields;
  // The caller may pass a Data that was used before; its old rows must not mix with the new ones.
  out.rows.clear();
  out.rows.reserve(rows);
  for (uint32_t r = 0; r < rows; ++r) {
    Row row;
    row.infoFields.resize(fields);
    for (uint32_t f = 0; f < fields; ++f) {
      uint32_t v = 0;
      if (!in.u32(&v)) return HST_ERR_BAD_FORMAT;
      row.infoFields[f] = static_cast<int32_t>(v);
    }
    uint32_t length = 0;
    if (!in.u32(&length) || !in.text(length, &row.text)) return HST_ERR_BAD_FORMAT;
    out.rows.push_back(std::move(row));
  }
  // Bytes after the last row count as damage, even though every row was read.
  return in.left() == 0 ? HST_SUCCESS : HST_ERR_BAD_FORMAT;
}

StringList* decodeList(std::span<const uint8_t> bytes) {
  Data data;
  try {
    if (decode(bytes, data) != HST_SUCCESS) return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The list is held with its own destroy function, so a row that cannot be set frees the whole
  // list on the early return.
  std::unique_ptr<StringList, void (*)(StringList*)> list(
      hstStringList_create(static_cast<int>(data.rows.size()), static_cast<int>(data.infoFieldCount)),
      hstStringList_destroy);
  if (!list) return nullptr;
  for (size_t r = 0; r < data.rows.size(); ++r) {
    const Row& row = data.rows[r];
    // Copies as many info values as the list has fields, which decode has made the size of each
    // row's infoFields.
    if (hstStringList_setMember(list.get(), static_cast<int>(r), row.text.c_str(), row.infoFields.data()) !=
        HST_SUCCESS)
      return nullptr;
  }
  return list.release();
}

}  // namespace hst::stringlist
