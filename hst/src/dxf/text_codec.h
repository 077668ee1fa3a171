// The text codec of DXF drawings: names and texts of the file as UTF-8, and the codes of DXF texts (the
// special characters of TEXT, the formatting of MTEXT). Each function returns what it makes; a TextCodec
// holds only the table of the drawing's code page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(hidden)  // the importer's own: inlined and internalised as one

namespace hst::dxf {

// How the file's texts are written. Drawings of R2007 and later are UTF-8. In older ones a text is in the
// drawing's code page ($DWGCODEPAGE, ANSI_1252 when none is given), unless it reads as UTF-8 already (a text
// of ASCII only, or a file written by a program that used UTF-8 anyway). Either way "\U+xxxx" stands for
// that code point.
class TextCodec {
 public:
  // Reads texts as `codePage` ("ANSI_1251", ...) in a drawing of version `version` ("AC1015", ...).
  void configure(std::string_view version, std::string_view codePage);

  // Appends `text` to *out as UTF-8, without zero characters (they would end it early).
  void append(std::string_view text, std::string* out) const;

 private:
  bool utf8Only_ = false;
  bool known_ = false;
  char32_t upper_[128] = {};
};

// A name or a text as UTF-8 (see TextCodec).
std::string plain(const TextCodec& codec, std::string_view text);

// `text` with its ASCII letters in upper case: the key of a name that DXF matches without regard to case.
std::string upper(std::string_view text);

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string cut(std::string text, size_t bytes);

// Writes the decoded `raw` to *out (replacing what it held), as UTF-8 without zero characters, with the
// special characters of DXF texts: "%%d" degree, "%%p" plus-minus, "%%c" diameter, "%%%" percent; "%%u"
// and "%%o" (underline, overline) are dropped.
void decodeText(const TextCodec& codec, std::string_view raw, std::string* out);

// The lines of an MTEXT's text, each decoded as decodeText does: "\P" ends a line, formatting codes and
// braces are dropped.
std::vector<std::string> mtextLines(const TextCodec& codec, std::string_view text);

}  // namespace hst::dxf

#pragma GCC visibility pop
