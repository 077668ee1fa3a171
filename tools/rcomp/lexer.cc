/*
 * Splits one source text into tokens and collects the messages that arise on the way. Errors do
 * not stop the scan: each is recorded in Diagnostics and scanning goes on, so one run can report
 * several. Line ends become tokens of their own, blanks and # comments vanish, and the list always
 * closes with an End token. Messages are held back until flush prints them, sorted by file and
 * line.
 */
#include "lexer.h"

#include "util/utf.h"

#include <algorithm>
#include <cctype>
#include <iostream>

namespace rcomp {

// Warnings are stored like errors but not counted, so a caller comparing error counts is not
// affected by them.
void Diagnostics::add(const Where& where, const std::string& text, bool warning) {
  if (!warning) ++errors_;
  messages_.push_back({where, text});
}

// The order of first mention decides the order of files in flush, so a file should be noted when
// it is first read.
void Diagnostics::noteFile(const std::string& file) {
  if (std::find(files_.begin(), files_.end(), file) == files_.end()) files_.push_back(file);
}

void Diagnostics::flush() {
  // A file that was never noted gets the position files_.size(), and so sorts after all the noted
  // ones.
  auto order = [this](const std::string& file) {
    return static_cast<size_t>(std::find(files_.begin(), files_.end(), file) - files_.begin());
  };
  // The sort has to be stable: several messages for one line then stay in the order they were
  // reported.
  std::stable_sort(messages_.begin(), messages_.end(), [&](const Message& a, const Message& b) {
    size_t fa = order(a.where.file), fb = order(b.where.file);
    return fa != fb ? fa < fb : a.where.line < b.where.line;
  });
  for (const Message& m : messages_)
    std::cerr << m.where.file << ":" << m.where.line << ": " << m.text << "\n";
  // A second flush prints only what came in since. The error count is left as it is.
  messages_.clear();
}

namespace {

// The casts in these helpers matter: the character functions are undefined for negative values,
// which bytes above 0x7F have where char is signed.
bool wordStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool wordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool digit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Good for a single run, which moves the tokens out. It keeps references to the file name and the
// content, so both must outlive it.
class Lexer {
 public:
  Lexer(const std::string& file, const std::string& content, Diagnostics& diag)
      : file_(file), s_(content), diag_(diag) {}

  // Every branch must move pos_ forward, otherwise the loop would not end.
  std::vector<Token> run() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '\n') {
        // Pushed before line_ goes up, so the token carries the number of the line it closes.
        push(Token::Kind::Newline, "");
        ++pos_;
        ++line_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '#') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (c == '"') {
        string();
      } else if (digit(c) || ((c == '-' || c == '+') && pos_ + 1 < s_.size() && digit(s_[pos_ + 1]))) {
        // A sign belongs to a number only when a digit follows directly. A lone '-' ends up in the
        // last branch as an unexpected character.
        number();
      } else if (wordStart(c)) {
        size_t start = pos_;
        while (pos_ < s_.size() && wordChar(s_[pos_])) ++pos_;
        push(Token::Kind::Word, s_.substr(start, pos_ - start));
      } else if (c == '{' || c == '}' || c == '[' || c == ']' || c == '@') {
        static const struct {
          char c;
          Token::Kind kind;
        } kPunct[] = {{'{', Token::Kind::LBrace},
                      {'}', Token::Kind::RBrace},
                      {'[', Token::Kind::LBracket},
                      {']', Token::Kind::RBracket},
                      {'@', Token::Kind::At}};
        for (const auto& p : kPunct)
          if (p.c == c) push(p.kind, std::string(1, c));
        ++pos_;
      } else {
        // A byte that does not print is shown in hexadecimal. A multi-byte character outside a
        // text is therefore reported once for each byte.
        std::string shown = std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : "\\x" + hex(c);
        ++pos_;
        bad("unexpected character '" + shown + "'");
      }
    }
    push(Token::Kind::End, "");
    return std::move(tokens_);
  }

 private:
  static std::string hex(char c) {
    static const char* kDigits = "0123456789abcdef";
    unsigned char u = static_cast<unsigned char>(c);
    return {kDigits[u >> 4], kDigits[u & 15]};
  }

  void error(const std::string& message) { diag_.error({file_, line_}, message); }

  // Reports `message` and leaves a Bad token in place of what could not be read.
  void bad(const std::string& message) {
    error(message);
    push(Token::Kind::Bad, "");
  }

  void push(Token::Kind kind, std::string text, int64_t number = 0) {
    tokens_.push_back({kind, std::move(text), number, line_});
  }

  void number() {
    size_t start = pos_;
    // run() comes here only with a digit at pos_, or a sign with a digit after it, so the reads up
    // to the base prefix stay in range.
    bool negative = s_[pos_] == '-';
    if (s_[pos_] == '-' || s_[pos_] == '+') ++pos_;
    int base = 10;
    if (s_[pos_] == '0' && pos_ + 1 < s_.size() && (s_[pos_ + 1] == 'x' || s_[pos_ + 1] == 'X')) {
      base = 16;
      pos_ += 2;
    }
    // Letters are taken along with the digits, so that 12ab is one bad number and not the number
    // 12 followed by a word.
    size_t digitsStart = pos_;
    while (pos_ < s_.size() && wordChar(s_[pos_])) ++pos_;
    std::string written = s_.substr(start, pos_ - start);
    // The magnitude may reach 2^63 for a negative number; anything larger does not fit an int64.
    uint64_t value = 0;
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    bool ok = pos_ > digitsStart;
    for (size_t i = digitsStart; ok && i < pos_; ++i) {
      int d = base == 16 ? hexValue(s_[i]) : (digit(s_[i]) ? s_[i] - '0' : -1);
      if (d < 0) return bad("bad number '" + written + "'");
      // Tests before multiplying, so value itself cannot overflow. With the positive limit
      // 9223372036854775807 and value 922337203685477580, a next digit 7 gives the bound
      // 922337203685477580 and passes, while 8 gives 922337203685477579 and is refused.
      if (value > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
        return bad("number '" + written + "' is too large");
      value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    // Reached only by a bare 0x, which has a prefix but no digits.
    if (!ok) return bad("bad number '" + written + "'");
    // Negating while still unsigned lets the magnitude 2^63 become the smallest int64, which has
    // no positive counterpart.
    int64_t v = negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
    push(Token::Kind::Number, written, v);
  }

  void string() {
    ++pos_;  // the opening quote
    std::string text;
    bool failed = false;
    while (true) {
      // The line end is not consumed, so run() still emits its Newline token and counts the line.
      if (pos_ >= s_.size() || s_[pos_] == '\n') return bad("text is not closed with '\"' on its line");
      char c = s_[pos_++];
      if (c == '"') break;
      if (c != '\\') {
        text += c;
        continue;
      }
      if (pos_ >= s_.size() || s_[pos_] == '\n') continue;  // reported as not closed above
      char e = s_[pos_++];
      switch (e) {
        case '"':
          text += '"';
          break;
        case '\\':
          text += '\\';
          break;
        case 'n':
          text += '\n';
          break;
        case 't':
          text += '\t';
          break;
        case 'x': {
          // Both digits are looked at before either is consumed. After a failure the scan resumes
          // right behind the x, so a closing quote there still ends the text.
          int hi = pos_ < s_.size() ? hexValue(s_[pos_]) : -1;
          int lo = pos_ + 1 < s_.size() ? hexValue(s_[pos_ + 1]) : -1;
          if (hi < 0 || lo < 0) {
            error("\\x must be followed by two hexadecimal digits");
            failed = true;
            break;
          }
          pos_ += 2;
          // Adds one raw byte, not a character: \xc3\xa9 together form one UTF-8 character, which
          // is why validity is judged only once the text is complete.
          text += static_cast<char>(hi * 16 + lo);
          break;
        }
        default:
          error(std::string("unknown escape '\\") + e + "' in text (known: \\\" \\\\ \\n \\t \\xHH)");
          failed = true;
          break;
      }
    }
    // Catches a zero byte written as \x00 as well as one that stands in the source itself.
    if (text.find('\0') != std::string::npos) {
      error("text holds a zero byte");
      failed = true;
    }
    // Skipped after an earlier failure, since a dropped escape could make the rest look invalid
    // and cause a second, misleading error.
    if (!failed && !hst::util::isValidUtf8(text.data(), text.size())) {
      error("text is not valid UTF-8");
      failed = true;
    }
    // A bad text still becomes a token, so that the line's other errors are not a confusing sequel of it.
    push(Token::Kind::String, std::move(text));
  }

  const std::string& file_;
  const std::string& s_;
  Diagnostics& diag_;
  size_t pos_ = 0;
  int line_ = 1;
  std::vector<Token> tokens_;
};

}  // namespace

std::vector<Token> tokenize(const std::string& file, const std::string& content, Diagnostics& diag) {
  return Lexer(file, content, diag).run();
}

// Words a token for use in a message. A number appears as it was written, so 0x10 is not shown as
// 16, and the content of a text is left out.
std::string describe(const Token& token) {
  switch (token.kind) {
    case Token::Kind::Word:
      return "'" + token.text + "'";
    case Token::Kind::Number:
      return "the number " + token.text;
    case Token::Kind::String:
      return "a text";
    case Token::Kind::LBrace:
      return "'{'";
    case Token::Kind::RBrace:
      return "'}'";
    case Token::Kind::LBracket:
      return "'['";
    case Token::Kind::RBracket:
      return "']'";
    case Token::Kind::At:
      return "'@'";
    case Token::Kind::Newline:
      return "the end of the line";
    case Token::Kind::End:
      return "the end of the file";
    case Token::Kind::Bad:
      return "an error";
  }
  return "?";
}

}  // namespace rcomp
