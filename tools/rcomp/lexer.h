// The tokens of a resource source. Line ends are tokens, because an entry of a block is one line.
#pragma once

#include "source.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rcomp {

struct Token {
  enum class Kind { Word, Number, String, LBrace, RBrace, LBracket, RBracket, At, Newline, End, Bad };
  Kind kind = Kind::End;
  std::string text;    // a word, the decoded text of a string, or a number as written
  int64_t number = 0;  // the value of a number
  int line = 0;
};

// Splits `content` (the text of `file`) into tokens, ending with one End token. Comments run from '#' to the
// end of the line. A bad character, number or text is reported through `diag` and becomes a Bad token, so
// that the parser can skip its entry without a second message.
std::vector<Token> tokenize(const std::string& file, const std::string& content, Diagnostics& diag);

// What a token kind is called in a message: "a number", "'{'", "the end of the line".
std::string describe(const Token& token);

}  // namespace rcomp
