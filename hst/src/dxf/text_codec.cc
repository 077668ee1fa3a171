// The text codec: code pages through iconv, "\U+xxxx", and the codes of TEXT and MTEXT.
#include "dxf/text_codec.h"

#include "util/utf.h"

#include <iconv.h>

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace hst::dxf {
namespace {

// The four hexadecimal digits at text[at..at+4) as a code point that UTF-8 can hold.
bool hexAt(std::string_view text, size_t at, char32_t* cp) {
  if (at + 4 > text.size()) return false;
  uint32_t value = 0;
  auto result = std::from_chars(text.data() + at, text.data() + at + 4, value, 16);
  if (result.ec != std::errc() || result.ptr != text.data() + at + 4) return false;
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *cp = value;
  return true;
}

// The special characters of DXF texts; "%%u" and "%%o" only switch styles.
struct Special {
  char code;
  const char* text;
};
const Special kSpecials[] = {{'d', "\xC2\xB0"},
                             {'D', "\xC2\xB0"},
                             {'p', "\xC2\xB1"},
                             {'P', "\xC2\xB1"},
                             {'c', "\xE2\x8C\x80"},
                             {'C', "\xE2\x8C\x80"},
                             {'%', "%"},
                             {'u', ""},
                             {'U', ""},
                             {'o', ""},
                             {'O', ""}};

}  // namespace

void TextCodec::configure(std::string_view version, std::string_view codePage) {
  utf8Only_ = version >= "AC1021";
  known_ = false;
  if (utf8Only_) return;
  std::string page = "CP1252";
  static const char kAnsi[] = "ANSI_";
  if (codePage.substr(0, sizeof kAnsi - 1) == kAnsi)
    page = "CP" + std::string(codePage.substr(sizeof kAnsi - 1));
  // The upper half of a single-byte code page, one byte at a time; a code page that iconv lacks, or whose
  // bytes do not stand alone, leaves such texts as their bytes.
  iconv_t cd = iconv_open("UTF-32LE", page.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  known_ = true;
  for (int b = 0x80; b <= 0xFF; ++b) {
    char in = static_cast<char>(b);
    char32_t cp = 0;
    char* inP = &in;
    size_t inLeft = 1;
    char* outP = reinterpret_cast<char*>(&cp);
    size_t outLeft = sizeof cp;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool one = iconv(cd, &inP, &inLeft, &outP, &outLeft) != static_cast<size_t>(-1) && outLeft == 0;
    upper_[b - 0x80] = one ? cp : char32_t{0xFFFD};
    if (!one) known_ = b >= 0xA0 || known_;  // a byte without a character of its own is shown as U+FFFD
  }
  iconv_close(cd);
}

void TextCodec::append(std::string_view text, std::string* out) const {
  const bool convert = !utf8Only_ && known_ && !util::isValidUtf8(text.data(), text.size());
  char bytes[4];
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    char32_t cp = 0;
    if (c == '\\' && i + 6 < text.size() + 1 && text.substr(i + 1, 2) == "U+" && hexAt(text, i + 3, &cp)) {
      out->append(bytes, util::encodeUtf8(cp, bytes));
      i += 6;
    } else if (c >= 0x80 && convert) {
      out->append(bytes, util::encodeUtf8(upper_[c - 0x80], bytes));
    } else if (c != 0) {
      *out += static_cast<char>(c);
    }
  }
}

std::string plain(const TextCodec& codec, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  codec.append(text, &out);
  return out;
}

std::string cut(std::string text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

void decodeText(const TextCodec& codec, std::string_view raw, std::string* out) {
  // The special characters are ASCII in every code page: they are read after the conversion, in place (none
  // takes more bytes than its three-character code).
  out->clear();
  codec.append(raw, out);
  std::string& text = *out;
  size_t w = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && text[i + 1] == '%') {
      const Special* found = nullptr;
      for (const Special& s : kSpecials)
        if (s.code == text[i + 2]) found = &s;
      if (found != nullptr) {
        for (const char* c = found->text; *c != '\0'; ++c) text[w++] = *c;
        i += 2;
        continue;
      }
    }
    text[w++] = text[i];
  }
  text.resize(w);
}

std::vector<std::string> mtextLines(const TextCodec& codec, std::string_view text) {
  static const char kWithArgument[] = "fFHCcAQTWp";  // codes that run to a ";"
  static const char kWithout[] = "LlOoKkN";
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '{' || c == '}') continue;
    if (c != '\\' || i + 1 >= text.size()) {
      lines.back() += c;
      continue;
    }
    char code = text[++i];
    if (code == 'P') {
      lines.emplace_back();
    } else if (code == '\\' || code == '{' || code == '}') {
      lines.back() += code;
    } else if (code == '~') {
      lines.back() += ' ';
    } else if (code == 'S') {  // stacked text "\Sa^b;" reads "a/b"
      for (++i; i < text.size() && text[i] != ';'; ++i)
        lines.back() += (text[i] == '^' || text[i] == '#') ? '/' : text[i];
    } else if (code != '\0' && std::strchr(kWithArgument, code) != nullptr) {
      while (i < text.size() && text[i] != ';') ++i;
    } else if (code == '\0' || std::strchr(kWithout, code) == nullptr) {
      lines.back() += '\\';
      lines.back() += code;
    }
  }
  std::string decoded;
  for (std::string& line : lines) {
    decodeText(codec, line, &decoded);
    line.swap(decoded);
  }
  return lines;
}

}  // namespace hst::dxf
