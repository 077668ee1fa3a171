/*
 * Checks the conversions between UTF-8 and UTF-16, the helpers for wide strings and the UTF-8
 * validator. Both conversions run from tables whose rows give an input, its length, the size of
 * the output and the expected text and status. Output sizes include the terminator, and a result
 * that does not fit is cut at a whole character and still terminated. Malformed input is replaced
 * by U+FFFD when converting, whereas the validator rejects it.
 */
#include <hst/text.h>

#include <gtest/gtest.h>

#include "util/utf.h"

#include <string>
#include <vector>

namespace {

// Prints each code unit as four hex digits, so a failure message shows replacement characters and
// surrogates that would not be readable as text.
std::string hex(const std::u16string& s) {
  std::string out;
  char buf[8];
  for (char16_t c : s) {
    snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

// The input is a std::string so that it can contain a zero byte. The output size counts 16-bit
// units with the terminator: size 4 leaves room for three.
struct ToWideCase {
  const char* name;
  std::string in;
  int inLength;  // -1: zero-terminated
  int outSize;
  std::u16string expected;
  StatusInt status;
};

TEST(Text, MultibyteToUnicodeTable) {
  // A sequence that is merely cut short becomes one U+FFFD, as E2 82 does. Bytes that cannot form
  // a sequence get one each, so E0 80 AF becomes three.
  const ToWideCase cases[] = {
      {"ascii", "abc", -1, 16, u"abc", HST_SUCCESS},
      {"empty", "", -1, 1, u"", HST_SUCCESS},
      {"two-byte", "caf\xC3\xA9", -1, 16, u"caf\u00E9", HST_SUCCESS},
      {"three-byte", "\xE2\x82\xAC", -1, 16, u"\u20AC", HST_SUCCESS},
      {"four-byte makes a pair", "\xF0\x9D\x84\x9E", -1, 16, u"\U0001D11E", HST_SUCCESS},
      {"explicit length", "abcdef", 3, 16, u"abc", HST_SUCCESS},
      {"explicit length stops at a zero", std::string("ab\0cd", 5), 5, 16, u"ab", HST_SUCCESS},
      {"cut to fit", "abcdef", -1, 4, u"abc", HST_ERR_TRUNCATED},
      {"size 1 holds the terminator only", "a", -1, 1, u"", HST_ERR_TRUNCATED},
      {"exact fit", "abc", -1, 4, u"abc", HST_SUCCESS},
      {"pair not split", "a\xF0\x9D\x84\x9E", -1, 3, u"a", HST_ERR_TRUNCATED},
      {"pair fits", "a\xF0\x9D\x84\x9E", -1, 4, u"a\U0001D11E", HST_SUCCESS},
      {"lone lead byte", "a\xC3", -1, 16, u"a\uFFFD", HST_SUCCESS},
      {"lead byte then ascii", "\xC3z", -1, 16, u"\uFFFDz", HST_SUCCESS},
      {"stray continuation", "\x80", -1, 16, u"\uFFFD", HST_SUCCESS},
      {"overlong slash", "\xC0\xAF", -1, 16, u"\uFFFD\uFFFD", HST_SUCCESS},
      {"overlong three-byte", "\xE0\x80\xAF", -1, 16, u"\uFFFD\uFFFD\uFFFD", HST_SUCCESS},
      {"encoded surrogate", "\xED\xA0\x80", -1, 16, u"\uFFFD\uFFFD\uFFFD", HST_SUCCESS},
      {"past U+10FFFF", "\xF4\x90\x80\x80", -1, 16, u"\uFFFD\uFFFD\uFFFD\uFFFD", HST_SUCCESS},
      {"incomplete sequence at the end", "\xE2\x82", -1, 16, u"\uFFFD", HST_SUCCESS},
      {"sequence cut by the length", "\xE2\x82\xAC", 2, 16, u"\uFFFD", HST_SUCCESS},
      {"invalid byte 0xFF",
       "\xFF"
       "a",
       -1, 16, u"\uFFFDa", HST_SUCCESS},
  };
  for (const ToWideCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Four extra units with a known pattern follow the size that the call is told. The loop below
    // finds any write past that size.
    std::vector<CXWChar> out(static_cast<size_t>(c.outSize) + 4, 0x7777);
    EXPECT_EQ(hstCnv_convertMultibyteToUnicode(c.in.data(), c.inLength, out.data(), c.outSize), c.status);
    std::u16string got(out.data());
    EXPECT_EQ(got, c.expected) << hex(got);
    for (size_t i = static_cast<size_t>(c.outSize); i < out.size(); ++i)
      ASSERT_EQ(out[i], 0x7777) << "overrun";
  }
}

// Here the output size counts bytes, again with the terminator. "a" and U+20AC need 1 + 3 + 1 = 5
// bytes, so size 4 keeps just the "a".
struct ToMultibyteCase {
  const char* name;
  std::u16string in;
  int inLength;
  int outSize;
  std::string expected;
  StatusInt status;
};

TEST(Text, UnicodeToMultibyteTable) {
  const ToMultibyteCase cases[] = {
      {"ascii", u"abc", -1, 16, "abc", HST_SUCCESS},
      {"two-byte", u"\u00E9", -1, 16, "\xC3\xA9", HST_SUCCESS},
      {"two-byte does not fit", u"\u00E9", -1, 2, "", HST_ERR_TRUNCATED},
      {"two-byte exact fit", u"\u00E9", -1, 3, "\xC3\xA9", HST_SUCCESS},
      {"three-byte cut whole", u"a\u20AC", -1, 4, "a", HST_ERR_TRUNCATED},
      {"pair", u"\U0001D11E", -1, 16, "\xF0\x9D\x84\x9E", HST_SUCCESS},
      {"pair cut whole", u"\U0001D11E", -1, 4, "", HST_ERR_TRUNCATED},
      {"lone high surrogate", u"\xD834z", -1, 16, "\xEF\xBF\xBDz", HST_SUCCESS},
      {"lone low surrogate", u"\xDD1E", -1, 16, "\xEF\xBF\xBD", HST_SUCCESS},
      {"pair split by the length", u"\U0001D11E", 1, 16, "\xEF\xBF\xBD", HST_SUCCESS},
      {"explicit length", u"abcdef", 2, 16, "ab", HST_SUCCESS},
      {"cut to fit", u"abcdef", -1, 3, "ab", HST_ERR_TRUNCATED},
  };
  for (const ToMultibyteCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<char> out(static_cast<size_t>(c.outSize) + 4, 'Z');
    EXPECT_EQ(hstCnv_convertUnicodeToMultibyte(c.in.c_str(), c.inLength, out.data(), c.outSize), c.status);
    EXPECT_EQ(std::string(out.data()), c.expected);
    for (size_t i = static_cast<size_t>(c.outSize); i < out.size(); ++i) ASSERT_EQ(out[i], 'Z') << "overrun";
  }
}

// The code points lie at the edges of the UTF-8 lengths of one to four bytes and on either side of
// the surrogate range.
TEST(Text, RoundTripsEveryPlane) {
  for (char32_t cp : {U'\u0001', U'\u007F', U'\u0080', U'\u07FF', U'\u0800', U'\uD7FF', U'\uE000', U'\uFFFD',
                      U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
    SCOPED_TRACE(static_cast<unsigned>(cp));
    std::u16string wide;
    // Splits the code point into a surrogate pair by hand. For U+10FFFF the remainder is 0xFFFFF,
    // which gives DBFF and DFFF.
    if (cp >= 0x10000) {
      wide += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      wide += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<char16_t>(cp);
    }
    // The longest case takes four bytes and a terminator here, and two units and a terminator in
    // back.
    char mb[8];
    ASSERT_EQ(CXWCharToChar(mb, wide.c_str(), sizeof mb), HST_SUCCESS);
    CXWChar back[4];
    ASSERT_EQ(CharToCXWChar(back, mb, 4), HST_SUCCESS);
    EXPECT_EQ(std::u16string(back), wide);
  }
}

TEST(Text, BadArguments) {
  char mb[4] = "xx";
  CXWChar w[4] = {u'x', 0};
  EXPECT_EQ(hstCnv_convertUnicodeToMultibyte(nullptr, -1, mb, 4), HST_ERR_BAD_ARG);
  EXPECT_STREQ(mb, "");  // the output is still a valid, empty text
  // With size 0 not even the terminator fits, so this is a bad argument and not a truncation.
  EXPECT_EQ(hstCnv_convertUnicodeToMultibyte(u"a", -1, mb, 0), HST_ERR_BAD_ARG);
  // -1 stands for terminated input; other negative lengths are refused.
  EXPECT_EQ(hstCnv_convertUnicodeToMultibyte(u"a", -2, mb, 4), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstCnv_convertMultibyteToUnicode(nullptr, -1, w, 4), HST_ERR_BAD_ARG);
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(hstCnv_convertMultibyteToUnicode("a", -1, nullptr, 4), HST_ERR_BAD_ARG);
  EXPECT_EQ(CXWCharToChar(mb, u"a", -5), HST_ERR_BAD_ARG);
}

TEST(Text, WideStringHelpers) {
  EXPECT_EQ(hstWString_length(nullptr), 0u);
  // The trailing space counts: 8 + 1 + 5 + 1 = 15.
  EXPECT_EQ(hstWString_length(u"PICKATTR LEVEL "), 15u);

  CXWChar buf[6];
  EXPECT_EQ(hstWString_copy(buf, u"abc", 6), HST_SUCCESS);
  // Five units and the terminator fill the buffer exactly, so appending one more unit must leave
  // the text unchanged.
  EXPECT_EQ(hstWString_append(buf, u",d", 6), HST_SUCCESS);
  EXPECT_EQ(std::u16string(buf), u"abc,d");
  EXPECT_EQ(hstWString_append(buf, u"e", 6), HST_ERR_TRUNCATED);
  EXPECT_EQ(std::u16string(buf), u"abc,d");

  // A surrogate pair is never split, by copy or append.
  EXPECT_EQ(hstWString_copy(buf, u"abcd\U0001D11E", 6), HST_ERR_TRUNCATED);
  EXPECT_EQ(std::u16string(buf), u"abcd");
  EXPECT_EQ(hstWString_copy(buf, u"abc", 6), HST_SUCCESS);
  // Three units, the pair and the terminator make exactly 6.
  EXPECT_EQ(hstWString_append(buf, u"\U0001D11E", 6), HST_SUCCESS);
  EXPECT_EQ(std::u16string(buf), u"abc\U0001D11E");

  CXWChar unterminated[2] = {u'a', u'b'};
  // With no terminator inside the given size there is no end to append at.
  EXPECT_EQ(hstWString_append(unterminated, u"c", 2), HST_ERR_BAD_ARG);

  EXPECT_LT(hstWString_compare(u"a", u"b"), 0);
  EXPECT_GT(hstWString_compare(u"ab", u"a"), 0);
  EXPECT_EQ(hstWString_compare(u"ab", u"ab"), 0);
  // Null sorts before the empty string and is not equal to it.
  EXPECT_LT(hstWString_compare(nullptr, u""), 0);
}

}  // namespace

TEST(Text, ValidUtf8) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"\xC3\xA9t\xC3\xA9", true},  // été
      {"\xEF\xBF\xBD", true},       // U+FFFD written out
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xC3", false},              // cut sequence
      {"\xC0\xAF", false},          // overlong '/'
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"ok\xFFok", false},
  };
  for (const Case& c : cases) {
    // PrintToString escapes bytes that are not printable, so the trace stays readable for
    // malformed texts.
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(hst::util::isValidUtf8(c.text.data(), c.text.size()), c.valid);
  }
}
