// rcomp: the resource compiler. Reads a resource source (docs/resources.md) and writes the resource file the
// host reads.
//
//   rcomp -o OUT.rsc SOURCE.r [--ident TEXT]
//
// Errors are reported as `file:line: message` on standard error; with any error the exit status is 1 and no
// output is written. The file is built under a temporary name beside OUT and renamed over it only when every
// resource is in, so a failed run never leaves a half-written resource file, nor removes a good old one.
#include <hst/resource.h>
#include <hst/stringlist.h>

#include "source.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char kUsage[] = "usage: rcomp -o OUT.rsc SOURCE.r [--ident TEXT]\n";

struct Options {
  std::string output;
  std::string source;
  std::string ident = "pickattr";
};

bool parseArgs(int argc, char** argv, Options& o) {
  bool haveIdent = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc && o.output.empty()) {
      o.output = argv[++i];
    } else if (a == "--ident" && i + 1 < argc && !haveIdent) {
      o.ident = argv[++i];
      haveIdent = true;
    } else if (!a.empty() && a[0] == '-') {
      return false;
    } else if (o.source.empty()) {
      o.source = a;
    } else {
      return false;
    }
  }
  return !o.output.empty() && !o.source.empty();
}

const char* statusText(StatusInt st) {
  switch (st) {
    case HST_ERR_BAD_ARG:
      return "bad argument";
    case HST_ERR_NO_MEMORY:
      return "out of memory";
    case HST_ERR_READ_ONLY:
      return "the file is read only";
    case HST_ERR_NOT_RESOURCE_FILE:
      return "not a resource file";
    case HST_ERR_IO:
      return "the file system refused";
    case HST_ERR_EXISTS:
      return "already there";
    default:
      return "failed";
  }
}

// Writes every resource into the open file `f`. Returns HST_SUCCESS or the first failing status, with `what`
// naming the resource that failed.
StatusInt addAll(RscFileHandle f, const rcomp::Source& src, std::string& what) {
  namespace resource = hst::resource;
  auto add = [&](uint32_t rscClass, int32_t id, const std::vector<uint8_t>& bytes, const std::string& name) {
    StatusInt st = hstResource_add(f, rscClass, id, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    if (st) what = name;
    return st;
  };
  for (const rcomp::StringListSource& l : src.stringLists) {
    int rows = static_cast<int>(l.rows.size());
    StringList* list = hstStringList_create(rows, static_cast<int>(l.infoFields));
    if (!list) {
      what = "string list " + std::to_string(l.id);
      return HST_ERR_NO_MEMORY;
    }
    StatusInt st = HST_SUCCESS;
    std::vector<int32_t> info(l.infoFields, 0);
    for (int r = 0; r < rows && st == HST_SUCCESS; ++r) {
      const rcomp::StringRow& row = l.rows[static_cast<size_t>(r)];
      std::fill(info.begin(), info.end(), 0);
      std::copy(row.info.begin(), row.info.end(), info.begin());
      st = hstStringList_setMember(list, r, row.text.c_str(), info.empty() ? nullptr : info.data());
    }
    if (st == HST_SUCCESS) st = hstStringList_addResourceWithType(list, f, resource::kStringList, l.id);
    hstStringList_destroy(list);
    if (st) {
      what = (l.messages ? "messages " : "strings ") + std::to_string(l.id);
      return st;
    }
  }
  for (const rcomp::TypeDescSource& t : src.typeDescs)
    if (StatusInt st =
            add(resource::kTypeDesc, t.id, resource::encode(t.def), "typedesc \"" + t.def.name + "\""))
      return st;
  for (const rcomp::CommandsSource& c : src.commandTables)
    if (StatusInt st =
            add(resource::kCommandTable, c.id, resource::encode(c.def), "commands " + std::to_string(c.id)))
      return st;
  for (const rcomp::DialogSource& d : src.dialogs)
    if (StatusInt st =
            add(resource::kDialog, d.def.id, resource::encode(d.def), "dialog " + std::to_string(d.def.id)))
      return st;
  for (const rcomp::SynonymsSource& s : src.synonyms)
    if (StatusInt st = add(resource::kSynonyms, s.def.id, resource::encode(s.def),
                           "synonyms " + std::to_string(s.def.id)))
      return st;
  for (const rcomp::MenuSource& m : src.menus)
    if (StatusInt st =
            add(resource::kMenu, m.def.id, resource::encode(m.def), "menu " + std::to_string(m.def.id)))
      return st;
  return HST_SUCCESS;
}

void removeTemp(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(path + suffix, ec);
}

int write(const Options& o, const rcomp::Source& src) {
  std::string tmp = o.output + ".XXXXXX";
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    std::cerr << "rcomp: cannot create a file beside " << o.output << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  close(fd);
  tmp = name.data();

  // mkstemp leaves an empty file, which the resource manager makes into the new resource file.
  std::string what = "the file";
  StatusInt st = hstResource_createFile(tmp.c_str(), o.ident.c_str(), -1);
  RscFileHandle f = 0;
  if (st == HST_SUCCESS) st = hstResource_openFile(&f, tmp.c_str(), HST_RSC_READ_WRITE);
  if (st == HST_SUCCESS) st = addAll(f, src, what);
  if (f) {
    StatusInt closed = hstResource_closeFile(f);
    if (st == HST_SUCCESS) st = closed;
  }
  if (st == HST_SUCCESS && std::rename(tmp.c_str(), o.output.c_str()) != 0) {
    std::cerr << "rcomp: cannot rename " << tmp << " to " << o.output << ": " << std::strerror(errno) << "\n";
    removeTemp(tmp);
    return 1;
  }
  if (st != HST_SUCCESS) {
    std::cerr << "rcomp: cannot write " << what << " to " << o.output << ": " << statusText(st) << " (status "
              << st << ")\n";
    removeTemp(tmp);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kUsage;
    return 0;
  }
  if (!parseArgs(argc, argv, o)) {
    std::cerr << kUsage;
    return 2;
  }
  rcomp::Diagnostics diag;
  rcomp::Source src;
  bool parsed = rcomp::parseSource(o.source, src, diag);
  // The cross checks also run after syntax errors, so that one run shows as much as it can.
  bool checked = rcomp::checkSource(src, diag);
  diag.flush();
  if (!parsed || !checked) {
    std::cerr << "rcomp: " << diag.errorCount() << (diag.errorCount() == 1 ? " error" : " errors") << "; "
              << o.output << " not written\n";
    return 1;
  }
  return write(o, src);
}
