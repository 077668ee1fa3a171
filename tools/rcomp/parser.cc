// The parser of the resource source: blocks at the top level, one entry per line inside a block.
#include <hst/dialog.h>

#include "lexer.h"
#include "source.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>

namespace rcomp {

// Both directions of the lookup read this one table: itemType() goes from word to code and
// itemTypeWord() from code to word. The list of known words in itemType()'s message is built from
// it too, so a new row reaches all three. Words are matched with exact case.
const ItemTypeName kItemTypes[] = {
    {"lBox", HST_ITEM_LISTBOX},    {"lvLs", HST_ITEM_LEVELLIST}, {"tBtn", HST_ITEM_TOGGLE},
    {"oBtn", HST_ITEM_OPTION},     {"dTxt", HST_ITEM_TEXT},      {"cmBx", HST_ITEM_COMBOBOX},
    {"pBtn", HST_ITEM_PUSHBUTTON}, {"pMen", HST_ITEM_MENU},      {"Labl", HST_ITEM_LABEL},
};
// Code that sees just the extern declaration in source.h has an array of unknown bound and cannot
// take its size, so the count is computed here beside the initializer.
const size_t kItemTypeCount = sizeof kItemTypes / sizeof kItemTypes[0];

// A code that is not in the table comes back in decimal, so a message can still name the item.
std::string itemTypeWord(uint32_t code) {
  for (const ItemTypeName& t : kItemTypes)
    if (t.code == code) return t.word;
  return std::to_string(code);
}

namespace {

using Kind = Token::Kind;

// Ends the entry (or block header) being read; the parser reports it and skips to the next entry.
struct SyntaxError {
  int line;
  // Empty when the offending token was Bad: the lexer has reported it, and report() then prints
  // nothing.
  std::string message;
};

// Largest gap a string list may leave before an index: a typo such as 10000 for 100 is caught, not stored.
constexpr int64_t kMaxRowIndex = 9999;
// Upper bound for N in `info N`. rcomp.cc writes every row with that many values, padding with
// zeros, so N sets the size of each row however few values the source gives.
constexpr int64_t kMaxInfoFields = 64;

// Recursive descent over the tokens of one file at a time. topLevel() hands each block to a
// handler, which reads its header, runs body() with a lambda for one entry, and appends the
// finished block to out_. Errors travel as SyntaxError to the nearest loop that can resume: body()
// for an entry, topLevel() for a header or an unclosed block. An include re-enters parseFile(), so
// file_ and pos_ are saved and restored around it.
class Parser {
 public:
  Parser(Source& out, Diagnostics& diag) : out_(out), diag_(diag) {}

  // Reads one file and appends its blocks to out_. `includedFrom` is null for the main source; for
  // an include it is the place of the include statement, where a missing or repeated file is
  // reported. SyntaxError does not leave topLevel(), so the restore at the end needs no guard.
  void parseFile(const std::string& path, const Where* includedFrom) {
    std::error_code ec;
    // Resolving links and dots lets two spellings of one file share a key. If resolution fails,
    // the path as given serves as the key.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    std::string key = ec ? path : canonical.string();
    // The key goes in before the file is parsed, so a cycle ends here: when a.r includes b.r and
    // b.r includes a.r, the second visit to a.r is an error. A file reached by two separate
    // includes is refused as well.
    if (!seenFiles_.insert(key).second) {
      diag_.error(includedFrom ? *includedFrom : Where{path, 0}, "\"" + path + "\" is included twice");
      return;
    }
    diag_.noteFile(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      if (includedFrom)
        diag_.error(*includedFrom, "cannot read \"" + path + "\"");
      else
        diag_.error({path, 0}, "cannot read the file");
      return;
    }
    std::ostringstream content;
    // An empty file makes this insertion set content's failbit, which does no harm: str() still
    // returns an empty string, and tokenize() yields the End token that peek() relies on.
    content << in.rdbuf();
    std::string text = content.str();
    // Keep the tokens and the file name alive while nested files are parsed.
    files_.push_back(std::make_unique<FileState>());
    FileState& f = *files_.back();
    f.path = path;
    f.tokens = tokenize(f.path, text, diag_);
    // When this is an include, pos_ already stands after the include line, so restoring the pair
    // resumes the outer file at its next statement.
    FileState* saved = file_;
    size_t savedPos = pos_;
    file_ = &f;
    pos_ = 0;
    topLevel();
    file_ = saved;
    pos_ = savedPos;
  }

 private:
  struct FileState {
    std::string path;
    std::vector<Token> tokens;
  };

  // ---- Tokens ----

  const Token& peek() const { return file_->tokens[pos_]; }
  // Never steps past End, so peek() stays within the vector however often a loop calls next(). The
  // returned reference remains usable after pos_ moves, because a file's tokens are not changed
  // once parsing starts.
  const Token& next() {
    const Token& t = file_->tokens[pos_];
    if (t.kind != Kind::End) ++pos_;
    return t;
  }
  // Place of the token not yet read. Entry lambdas call it first, before reading moves pos_ on to
  // another line.
  Where here() const { return {file_->path, peek().line}; }
  Where at(const Token& t) const { return {file_->path, t.line}; }

  // A Bad token was reported by the lexer already: its entry is skipped without a second message.
  [[noreturn]] void fail(const Token& t, const std::string& message) {
    throw SyntaxError{t.line, t.kind == Kind::Bad ? std::string() : message};
  }

  // Consumes the token only if it has the wanted kind. On a mismatch pos_ stays on the offending
  // token, and recovery starts from there.
  const Token& expect(Kind kind, const std::string& what) {
    const Token& t = peek();
    if (t.kind != kind) fail(t, "expected " + what + ", found " + describe(t));
    return next();
  }

  bool atWord(const char* word) const { return peek().kind == Kind::Word && peek().text == word; }

  // '}' and End count as well as a line end, so `{ "Red" 1 }` on one line and a last line without
  // a newline are both accepted.
  bool entryEnds() const {
    Kind k = peek().kind;
    return k == Kind::Newline || k == Kind::RBrace || k == Kind::End;
  }

  // A number within [lo, hi]; `what` names it in messages.
  int64_t number(const std::string& what, int64_t lo, int64_t hi) {
    const Token& t = expect(Kind::Number, what);
    if (t.number < lo || t.number > hi)
      fail(t, what + " " + t.text + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) +
                  ")");
    return t.number;
  }

  int32_t int32(const std::string& what) {
    // The range is checked on the 64-bit value first, so the cast cannot change it.
    return static_cast<int32_t>(
        number(what, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  }

  int32_t resourceId(const std::string& what) { return int32(what + " id"); }

  std::string text(const std::string& what) { return expect(Kind::String, what).text; }

  void endEntry() {
    if (!entryEnds()) fail(peek(), "unexpected " + describe(peek()) + " at the end of the entry");
    // Only a line end is consumed. A '}' is left for body() to close the block with, and End is
    // left for the loops that stop on it.
    if (peek().kind == Kind::Newline) next();
  }

  // ---- Recovery ----

  // Skips the rest of a top-level statement, with the whole block when its '{' was on the line.
  void skipStatement() {
    // With a misspelled keyword, as in `dialgo 5 "x" {`, depth becomes 1 at the '{', so line ends
    // inside the block do not stop the skip; it stops at the line end after the matching '}'. A
    // stray '}' leaves depth at 0 instead of making it negative.
    int depth = 0;
    while (peek().kind != Kind::End) {
      Kind k = next().kind;
      if (k == Kind::LBrace) ++depth;
      if (k == Kind::RBrace && depth > 0) --depth;
      if (k == Kind::Newline && depth == 0) return;
    }
  }

  // Skips the rest of a block entry, stopping before the '}' that closes the block.
  void skipEntry() {
    // Counts the braces met after the error. If an unknown attribute is followed by `rows {` over
    // several lines, those lines are skipped up to the matching '}' and the line end after it. A
    // '}' at depth 0 belongs to the block and stays for body().
    int depth = 0;
    while (peek().kind != Kind::End) {
      Kind k = peek().kind;
      if (k == Kind::Newline && depth == 0) {
        next();
        return;
      }
      if (k == Kind::RBrace && depth == 0) return;
      if (k == Kind::LBrace) ++depth;
      if (k == Kind::RBrace) --depth;
      next();
    }
  }

  void report(const SyntaxError& e) {
    // SyntaxError carries no file name, so this must run while file_ is still the file the error
    // came from.
    if (!e.message.empty()) diag_.error({file_->path, e.line}, e.message);
  }

  // ---- Blocks ----

  void topLevel() {
    // A block leaves the line end after its '}' unread, and blank lines give Newline tokens too;
    // both are passed over here. After an error skipStatement() consumes at least one token unless
    // End is reached, so the loop moves forward.
    while (peek().kind != Kind::End) {
      if (peek().kind == Kind::Newline) {
        next();
        continue;
      }
      try {
        statement();
      } catch (const SyntaxError& e) {
        report(e);
        skipStatement();
      }
    }
  }

  using Handler = void (Parser::*)(const Where&);
  // Pairs a keyword with the member function that reads the rest of the statement. The keyword is
  // already consumed when the handler runs.
  struct Statement {
    const char* keyword;
    Handler handler;
  };

  void statement() {
    static const Statement kStatements[] = {
        {"include", &Parser::include},   {"typedesc", &Parser::typedesc}, {"commands", &Parser::commands},
        {"messages", &Parser::messages}, {"strings", &Parser::strings},   {"synonyms", &Parser::synonyms},
        {"menu", &Parser::menu},         {"dialog", &Parser::dialog},
    };
    const Token& t = peek();
    if (t.kind == Kind::Word) {
      for (const Statement& s : kStatements) {
        if (t.text == s.keyword) {
          // A copy, not a reference to parser state: include() passes its address into
          // parseFile(), which changes file_ and pos_ while the place is still needed.
          Where where = at(next());
          (this->*s.handler)(where);
          return;
        }
      }
    }
    // Built from the table, so the message follows when a statement is added.
    std::string known;
    for (const Statement& s : kStatements) known += (known.empty() ? "" : ", ") + std::string(s.keyword);
    fail(t, "expected a block (" + known + "), found " + describe(t));
  }

  // Reads the entries of a block up to its '}', calling `entry` for each; an entry's error is reported and
  // the entry skipped, so one bad line does not hide the errors of the next.
  void body(const std::function<void()>& entry) {
    // Line ends are not skipped first, so '{' must stand on the header's line. Errors thrown here,
    // for a missing '}' or for text after it, pass through the handler before it stores its block,
    // so the whole block is dropped. An error inside an entry drops that entry and keeps the
    // block.
    expect(Kind::LBrace, "'{'");
    while (true) {
      while (peek().kind == Kind::Newline) next();
      if (peek().kind == Kind::End) fail(peek(), "the block is not closed with '}'");
      if (peek().kind == Kind::RBrace) {
        next();
        break;
      }
      // The token here is not a line end, '}' or End, so either entry() or skipEntry() consumes
      // something and the loop cannot stall.
      try {
        entry();
      } catch (const SyntaxError& e) {
        report(e);
        skipEntry();
      }
    }
    if (!entryEnds()) fail(peek(), "unexpected " + describe(peek()) + " after '}'");
  }

  void include(const Where& where) {
    std::string name = text("the file to include, in quotes");
    // Must come before parseFile(), which saves pos_: the outer file then continues after this
    // line.
    endEntry();
    std::filesystem::path p(name);
    // A relative name is taken from the including file's directory, not the working directory:
    // `../c/x.r` inside `/a/b/main.r` becomes `/a/c/x.r`.
    if (p.is_relative()) p = std::filesystem::path(file_->path).parent_path() / p;
    parseFile(p.lexically_normal().string(), &where);
  }

  void typedesc(const Where& where) {
    TypeDescSource td;
    td.where = where;
    td.def.name = text("the structure type name, in quotes");
    if (!atWord("size")) fail(peek(), "expected 'size' after the type name, found " + describe(peek()));
    next();
    td.def.size = static_cast<uint32_t>(number("the size", 1, std::numeric_limits<int32_t>::max()));
    // The id is optional but must follow the size. Without it idGiven stays false and
    // parseSource() assigns a number once all files are read.
    if (atWord("id")) {
      next();
      td.id = resourceId("the type description");
      td.idGiven = true;
    }
    body([&] {
      const Token& typeWord = expect(Kind::Word, "a field type");
      hst::resource::FieldDesc f;
      if (!hst::resource::fieldTypeFromName(typeWord.text, f.type))
        fail(typeWord, "unknown field type '" + typeWord.text +
                           "' (known: int8 uint8 int16 uint16 int32 uint32 int64 uint64 double char)");
      Where line = at(typeWord);
      f.name = expect(Kind::Word, "the field name").text;
      // Without brackets f.count keeps the default that FieldDesc gives it.
      if (peek().kind == Kind::LBracket) {
        next();
        f.count = static_cast<uint32_t>(number("the element count", 1, std::numeric_limits<int32_t>::max()));
        expect(Kind::RBracket, "']'");
      }
      expect(Kind::At, "'@' and the field's offset");
      f.offset = static_cast<uint32_t>(number("the offset", 0, std::numeric_limits<int32_t>::max()));
      endEntry();
      // Both vectors grow together, and only after endEntry() has accepted the line, so
      // fieldLines[i] remains the place of fields[i]. The other blocks keep their line vectors in
      // step the same way.
      td.def.fields.push_back(std::move(f));
      td.fieldLines.push_back(line);
    });
    out_.typeDescs.push_back(std::move(td));
  }

  void commands(const Where& where) {
    CommandsSource cs;
    cs.where = where;
    cs.id = resourceId("the command table");
    body([&] {
      Where line = here();
      hst::resource::CommandDef c;
      c.number = static_cast<uint32_t>(number("the command number", 1, std::numeric_limits<uint32_t>::max()));
      // Takes words until another kind of token appears and stores them in upper case: `7 place
      // line` gives number 7 with PLACE and LINE. The cast to unsigned char is needed because
      // toupper() is undefined for negative char values.
      while (peek().kind == Kind::Word) {
        std::string w = next().text;
        for (char& ch : w) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        c.words.push_back(std::move(w));
      }
      if (c.words.empty())
        fail(peek(), "expected the command's words after its number, found " + describe(peek()));
      endEntry();
      cs.def.commands.push_back(std::move(c));
      cs.lines.push_back(line);
    });
    out_.commandTables.push_back(std::move(cs));
  }

  void storeRow(StringListSource& list, const Token& at, int64_t index, StringRow row) {
    // Callers have limited index to 0 through kMaxRowIndex, so the cast is exact and the resize
    // bounded. Storing index 5 in an empty list makes six rows, 0 to 4 with given false; a later
    // entry may still fill one of those gaps.
    size_t i = static_cast<size_t>(index);
    if (i < list.rows.size() && list.rows[i].given)
      fail(at, "entry " + std::to_string(index) + " is given twice");
    if (list.rows.size() <= i) list.rows.resize(i + 1);
    row.given = true;
    list.rows[i] = std::move(row);
  }

  void messages(const Where& where) {
    StringListSource list;
    list.where = where;
    list.messages = true;
    list.id = resourceId("the message list");
    body([&] {
      // Kept before number() moves on, so a repeated index is reported at the entry itself. Unlike
      // in `strings`, the index is required here.
      const Token& indexToken = peek();
      int64_t index = number("the entry index", 0, kMaxRowIndex);
      StringRow row;
      row.text = text("the message text, in quotes");
      endEntry();
      storeRow(list, indexToken, index, std::move(row));
    });
    out_.stringLists.push_back(std::move(list));
  }

  void strings(const Where& where) {
    StringListSource list;
    list.where = where;
    list.id = resourceId("the string list");
    if (atWord("info")) {
      next();
      list.infoFields = static_cast<uint32_t>(number("the number of info fields", 0, kMaxInfoFields));
    }
    // Index for an entry that gives none: one more than the entry stored before it. The entries
    // `"a"`, `10 "b"`, `"c"` land at 0, 10 and 11.
    int64_t nextIndex = 0;
    body([&] {
      const Token& first = peek();
      int64_t index = nextIndex;
      if (first.kind == Kind::Number) index = number("the entry index", 0, kMaxRowIndex);
      // Reached through counting, since number() has already limited a written index: after an
      // entry at 9999 the next one without an index would be 10000.
      if (index > kMaxRowIndex) fail(first, "more than " + std::to_string(kMaxRowIndex + 1) + " entries");
      StringRow row;
      row.text = text("the entry's text, in quotes");
      while (peek().kind == Kind::Number) {
        // infoFields is 0 without `info N`, so then even the first number after the text is an
        // error. Fewer values than infoFields are accepted.
        if (row.info.size() == list.infoFields)
          fail(peek(), "more info values than the list's " + std::to_string(list.infoFields) +
                           " info fields (give them with 'info N' after the list id)");
        row.info.push_back(int32("an info value"));
      }
      endEntry();
      storeRow(list, first, index, std::move(row));
      nextIndex = index + 1;
    });
    out_.stringLists.push_back(std::move(list));
  }

  uint32_t itemType() {
    const Token& t = expect(Kind::Word, "an item type");
    for (const ItemTypeName& n : kItemTypes)
      if (t.text == n.word) return n.code;
    std::string known;
    for (const ItemTypeName& n : kItemTypes) known += (known.empty() ? "" : " ") + std::string(n.word);
    fail(t, "unknown item type '" + t.text + "' (known: " + known + ")");
  }

  void synonyms(const Where& where) {
    SynonymsSource ss;
    ss.where = where;
    ss.def.id = resourceId("the synonym list");
    body([&] {
      Where line = here();
      uint32_t type = itemType();
      int id = int32("the item id");
      endEntry();
      ss.def.items.emplace_back(type, id);
      ss.lines.push_back(line);
    });
    out_.synonyms.push_back(std::move(ss));
  }

  void menu(const Where& where) {
    MenuSource ms;
    ms.where = where;
    ms.def.id = resourceId("the menu");
    body([&] {
      Where line = here();
      hst::resource::OptionDef entry;
      entry.label = text("the entry's label, in quotes");
      // Limited to 32 bits, whereas options() accepts 64-bit values for the same OptionDef type.
      entry.value = int32("the entry's value");
      endEntry();
      ms.def.entries.push_back(std::move(entry));
      ms.lines.push_back(line);
    });
    out_.menus.push_back(std::move(ms));
  }

  void dialog(const Where& where) {
    DialogSource ds;
    ds.where = where;
    ds.def.id = resourceId("the dialog");
    ds.def.title = text("the dialog's title, in quotes");
    if (atWord("hook")) {
      next();
      ds.def.hookId = static_cast<int>(number("the hook id", 0, std::numeric_limits<int32_t>::max()));
    }
    body([&] {
      // Taken before item() runs, because item() consumes the line end and an options or rows list
      // may span several lines.
      Where line = here();
      ds.def.items.push_back(item());
      ds.itemLines.push_back(line);
    });
    out_.dialogs.push_back(std::move(ds));
  }

  // TYPE ID ["label"] attributes...
  hst::resource::ItemDef item() {
    hst::resource::ItemDef item;
    item.type = itemType();
    // Grows into a form such as "pBtn 12", which the messages below use to name the item.
    std::string name = itemTypeWord(item.type);
    item.id = int32("the item id");
    name += " " + std::to_string(item.id);
    if (peek().kind == Kind::String) item.label = next().text;
    std::set<std::string> given;
    // Attributes may come in any order, each at most once. The loop also continues after a
    // multi-line options or rows list, since the line ends inside its braces are consumed there
    // and more attributes may follow the '}'.
    while (!entryEnds()) {
      const Token& word = expect(Kind::Word,
                                 "an item attribute (access hook arg button command mask synonyms disabled "
                                 "options rows columns value opens close journal)");
      const std::string& a = word.text;
      if (!given.insert(a).second) fail(word, "'" + a + "' is given twice for " + name);
      // Called before the attribute's argument is read, so a wrong item type is reported at the
      // attribute word and takes precedence over a bad argument.
      auto onlyFor = [&](std::initializer_list<uint32_t> types, const char* what) {
        if (std::find(types.begin(), types.end(), item.type) == types.end())
          fail(word, "'" + a + "' is only for " + what + ", not for " + name);
      };
      if (a == "access") {
        item.access = text("the access string, in quotes");
        if (item.access.empty()) fail(word, "the access string is empty");
      } else if (a == "hook") {
        item.hookId = static_cast<int>(number("the hook id", 0, std::numeric_limits<int32_t>::max()));
      } else if (a == "arg") {
        item.itemArg = int32("the item argument");
      } else if (a == "button") {
        onlyFor({HST_ITEM_PUSHBUTTON}, "push buttons (pBtn)");
        item.pushButtonArg = int32("the push-button argument");
      } else if (a == "mask") {
        onlyFor({HST_ITEM_TOGGLE}, "toggle buttons (tBtn)");
        // The upper limit is that of a signed 64-bit number, so a mask can use bits 0 to 62.
        item.mask = number("the bit mask", 1, std::numeric_limits<int64_t>::max());
      } else if (a == "synonyms") {
        item.synonymsId =
            static_cast<int>(number("the synonym list id", 1, std::numeric_limits<int32_t>::max()));
      } else if (a == "command") {
        onlyFor({HST_ITEM_PUSHBUTTON}, "push buttons (pBtn)");
        item.commandNumber =
            static_cast<uint32_t>(number("the command number", 1, std::numeric_limits<uint32_t>::max()));
      } else if (a == "columns") {
        onlyFor({HST_ITEM_LISTBOX}, "list boxes (lBox)");
        item.columns = static_cast<int>(number("the number of columns", 1, 64));
      } else if (a == "value") {
        onlyFor({HST_ITEM_LISTBOX}, "list boxes (lBox)");
        // The attribute is two words and a number, as in `value info 0`; `info` is consumed here
        // and is not an attribute of its own.
        if (!atWord("info")) fail(peek(), "expected 'info' and the info field after 'value'");
        next();
        item.valueInfo = static_cast<int>(number("the info field", 0, 255));
      } else if (a == "opens") {
        onlyFor({HST_ITEM_PUSHBUTTON}, "push buttons (pBtn)");
        item.opensDialog = static_cast<int>(number("the dialog id", 1, std::numeric_limits<int32_t>::max()));
      } else if (a == "close") {
        onlyFor({HST_ITEM_PUSHBUTTON}, "push buttons (pBtn)");
        item.closeAction =
            static_cast<int>(number("the action code", 1, std::numeric_limits<int32_t>::max()));
      } else if (a == "disabled") {
        item.enabled = false;
      } else if (a == "journal") {
        item.journaled = true;
      } else if (a == "options") {
        onlyFor({HST_ITEM_OPTION, HST_ITEM_COMBOBOX}, "option buttons (oBtn) and combo boxes (cmBx)");
        item.options = options();
      } else if (a == "rows") {
        onlyFor({HST_ITEM_LISTBOX, HST_ITEM_LEVELLIST}, "lists (lBox, lvLs)");
        item.rows = rows();
      } else {
        fail(word, "unknown item attribute '" + a +
                       "' (known: access hook arg button command mask synonyms disabled options rows columns "
                       "value opens close journal)");
      }
    }
    // Checked after all attributes, since options may come anywhere among them. An empty `options
    // { }` fails too. A combo box may go without options.
    if (item.type == HST_ITEM_OPTION && item.options.empty())
      fail(peek(), "option button " + name + " needs its options: options { \"label\" value ... }");
    endEntry();
    return item;
  }

  // { "label" value ... } over any number of lines.
  std::vector<hst::resource::OptionDef> options() {
    std::vector<hst::resource::OptionDef> out;
    expect(Kind::LBrace, "'{' after 'options'");
    while (true) {
      while (peek().kind == Kind::Newline) next();
      if (peek().kind == Kind::RBrace) break;
      hst::resource::OptionDef o;
      // If the list is never closed, End arrives here in place of a string and raises the error,
      // so the loop terminates. Several pairs may share a line: `{ "A" 1 "B" 2 }`.
      o.label = text("an option's label, in quotes (or '}')");
      o.value = number("the option's value", std::numeric_limits<int64_t>::min(),
                       std::numeric_limits<int64_t>::max());
      out.push_back(std::move(o));
    }
    next();
    return out;
  }

  // { "row" ... } over any number of lines.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    expect(Kind::LBrace, "'{' after 'rows'");
    while (true) {
      while (peek().kind == Kind::Newline) next();
      if (peek().kind == Kind::RBrace) break;
      out.push_back(text("a row's text, in quotes (or '}')"));
    }
    next();
    return out;
  }

  Source& out_;
  Diagnostics& diag_;
  // Held by pointer because nested includes grow this vector: file_, and the `saved` pointers in
  // outer parseFile() calls, must keep pointing at the same FileState objects.
  std::vector<std::unique_ptr<FileState>> files_;
  // Keys of all files tried in this run, including ones that could not be read; none is removed.
  std::set<std::string> seenFiles_;
  // Null outside parseFile(); the token functions need it set.
  FileState* file_ = nullptr;
  // Index into file_->tokens, meaningful only together with file_.
  size_t pos_ = 0;
};

}  // namespace

bool parseSource(const std::string& path, Source& out, Diagnostics& diag) {
  // The result compares counts, so errors already in `diag` do not fail this parse, while the
  // lexer's errors during it do.
  int before = diag.errorCount();
  Parser parser(out, diag);
  parser.parseFile(path, nullptr);
  // Type descriptions without an id are numbered after the highest one given, in source order.
  int32_t nextId = 1;
  // Two passes are needed because a given id may come after a description without one. With ids 3
  // and 7 given, the others get 8, 9 and so on; with none given they start at 1. The largest int32
  // is left out because adding 1 to it would overflow.
  for (const TypeDescSource& td : out.typeDescs)
    if (td.idGiven && td.id >= nextId && td.id < std::numeric_limits<int32_t>::max()) nextId = td.id + 1;
  for (TypeDescSource& td : out.typeDescs)
    if (!td.idGiven) td.id = nextId++;
  return diag.errorCount() == before;
}

}  // namespace rcomp
