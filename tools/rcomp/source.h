// The resource compiler's view of a resource source: what each block of the text defines, with the place it
// was written, so that every later check can report `file:line: message`. The format is described in
// docs/resources.md.
#pragma once

#include "resource/rscdefs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rcomp {

// A place in the source.
struct Where {
  std::string file;  // the path as given on the command line or resolved from an include
  int line = 0;      // from 1
};

// Collects the compiler's messages and prints them, by file and line, on standard error.
class Diagnostics {
 public:
  Diagnostics() = default;
  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;
  ~Diagnostics() { flush(); }

  void error(const Where& where, const std::string& message) { add(where, message, false); }
  void warning(const Where& where, const std::string& message) { add(where, "warning: " + message, true); }
  int errorCount() const { return errors_; }

  // Files are listed in the order first named here (the order they were read); others come after.
  void noteFile(const std::string& file);

  // Prints what was collected, sorted by file and line (the order of reports within a line kept), and forgets
  // it.
  void flush();

 private:
  struct Message {
    Where where;
    std::string text;
  };
  void add(const Where& where, const std::string& text, bool warning);

  int errors_ = 0;
  std::vector<std::string> files_;
  std::vector<Message> messages_;
};

// One row of a string list.
struct StringRow {
  std::string text;
  std::vector<int32_t> info;  // at most StringListSource::infoFields values; missing ones are 0
  bool given = false;         // false for a gap before a higher index
};

// `messages ID { ... }` and `strings ID [info N] { ... }`: both become string lists of class 'StrL'.
struct StringListSource {
  Where where;
  int32_t id = 0;
  bool messages = false;
  uint32_t infoFields = 0;
  std::vector<StringRow> rows;  // by index; gaps are empty rows
};

struct TypeDescSource {
  Where where;
  int32_t id = 0;  // given with `id N`, or numbered in source order
  bool idGiven = false;
  hst::resource::TypeDesc def;
  std::vector<Where> fieldLines;  // one per def.fields entry
};

struct CommandsSource {
  Where where;
  int32_t id = 0;
  hst::resource::CommandTableDef def;
  std::vector<Where> lines;  // one per def.commands entry
};

struct DialogSource {
  Where where;
  hst::resource::DialogDef def;
  std::vector<Where> itemLines;  // one per def.items entry
};

struct SynonymsSource {
  Where where;
  hst::resource::SynonymsDef def;
  std::vector<Where> lines;  // one per def.items entry
};

struct MenuSource {
  Where where;
  hst::resource::MenuDef def;
  std::vector<Where> lines;  // one per def.entries entry
};

// Everything a source (with its includes) defines, in source order.
struct Source {
  std::vector<StringListSource> stringLists;
  std::vector<TypeDescSource> typeDescs;
  std::vector<CommandsSource> commandTables;
  std::vector<DialogSource> dialogs;
  std::vector<SynonymsSource> synonyms;
  std::vector<MenuSource> menus;
};

// Reads `path` and the files it includes into `out`, reporting every syntax error through `diag`. Returns
// true when no error was found.
bool parseSource(const std::string& path, Source& out, Diagnostics& diag);

// Checks what the syntax alone cannot: duplicate resource ids, the sanity of every definition, and what the
// blocks say about each other (menus and synonym lists named by items, access strings against the type
// descriptions). Returns true when no error was found.
bool checkSource(const Source& source, Diagnostics& diag);

// The item type codes the host knows, by the word the source uses for each ("lBox").
struct ItemTypeName {
  const char* word;
  uint32_t code;
};
extern const ItemTypeName kItemTypes[];
extern const size_t kItemTypeCount;

// The source word of an item type code ("lBox"), or the code as a number.
std::string itemTypeWord(uint32_t code);

}  // namespace rcomp
