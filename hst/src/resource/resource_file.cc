// The resource manager on SQLite. A resource file is a database with
//   resources(class INTEGER, id INTEGER, data BLOB, PRIMARY KEY(class, id))
//   identification(text TEXT)      one row
// and PRAGMA application_id = kApplicationId, PRAGMA user_version = kFormatVersion, so that any other
// database is told apart. Every change is a single statement or one explicit transaction; SQLite's rollback
// journal makes it whole or nothing. The statements below and the schema of a new file (file_create.cc) are
// the only SQL there is; values are always bound.
#include "resource/resource_file.h"
#include "resource/sqlite_file.h"
#include "util/fdio.h"

#include <hst/resource.h>

#include "resource/rscdefs.h"
#include "stringlist/codec.h"
#include "system/task.h"
#include "util/utf.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace hst::resource {

// How long a change waits for another connection's change of the same file (another session adding a query).
constexpr int kBusyTimeoutMs = 5000;

// The status for an SQLite result code of a failed call.
StatusInt statusFor(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_NOMEM:
      return HST_ERR_NO_MEMORY;
    case SQLITE_READONLY:
      return HST_ERR_READ_ONLY;
    case SQLITE_CONSTRAINT:
      return HST_ERR_EXISTS;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_SCHEMA:
    case SQLITE_ERROR:  // a missing table or column: not our schema
      return HST_ERR_NOT_RESOURCE_FILE;
    default:
      return HST_ERR_IO;
  }
}

// Opens a connection with the settings every resource file gets: files are not trusted to carry code.
StatusInt connect(const char* path, int flags, sqlite3** db) {
  *db = nullptr;
  int rc = sqlite3_open_v2(path, db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(*db);
    *db = nullptr;
    return rc == SQLITE_NOMEM ? HST_ERR_NO_MEMORY : HST_ERR_IO;
  }
  sqlite3_db_config(*db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(*db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_busy_timeout(*db, kBusyTimeoutMs);
  return HST_SUCCESS;
}

namespace {

// ---- Statements ----

enum Stmt { kLoad, kInsert, kUpsert, kDelete, kCount, kIdAt, kIds, kIdentification, kStmtCount };

// Indexed by Stmt.
const char* const kSql[kStmtCount] = {
    "SELECT data FROM resources WHERE class = ?1 AND id = ?2",
    "INSERT INTO resources(class, id, data) VALUES (?1, ?2, ?3)",
    ("INSERT INTO resources(class, id, data) VALUES (?1, ?2, ?3) "
     "ON CONFLICT(class, id) DO UPDATE SET data = excluded.data"),
    "DELETE FROM resources WHERE class = ?1 AND id = ?2",
    "SELECT COUNT(*) FROM resources WHERE class = ?1",
    "SELECT id FROM resources WHERE class = ?1 ORDER BY id LIMIT 1 OFFSET ?2",
    "SELECT id FROM resources WHERE class = ?1 ORDER BY id",
    "SELECT text FROM identification LIMIT 1",
};

// ---- Open files ----

struct OpenFile {
  sqlite3* db = nullptr;
  std::string path;
  bool readOnly = true;
  bool damaged = false;  // failed the integrity check: opened read only
  // A zero-length file opened read only: reads find nothing until it becomes a resource file.
  bool empty = false;
  std::array<sqlite3_stmt*, kStmtCount> stmts{};

  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    for (sqlite3_stmt* s : stmts) sqlite3_finalize(s);
    sqlite3_close_v2(db);
  }
};

struct ResourceState {
  std::map<RscFileHandle, std::unique_ptr<OpenFile>> files;
  RscFileHandle nextHandle = 1;  // never handed out twice, also across resets
};

ResourceState& state() {
  static ResourceState s;
  return s;
}

// Resets a cached statement when the scope ends, so that it holds no read transaction open.
class StmtUse {
 public:
  explicit StmtUse(sqlite3_stmt* s) : s_(s) {}
  ~StmtUse() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  StmtUse(const StmtUse&) = delete;
  StmtUse& operator=(const StmtUse&) = delete;
  sqlite3_stmt* get() const { return s_; }

 private:
  sqlite3_stmt* s_;
};

// True for the result of a step that met another connection's lock and gave up waiting for it.
bool isBusy(int rc) {
  return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED;
}

// Runs one pragma that returns an integer. Returns the result code of the failed call, or SQLITE_OK.
int pragmaInt(sqlite3* db, const char* sql, int64_t* value) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) {
      *value = sqlite3_column_int64(s, 0);
      rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
      rc = SQLITE_ERROR;
    }
  }
  sqlite3_finalize(s);
  return rc;
}

// Checks that the connected database is a resource file and prepares the statements. One that fails the
// integrity check is HST_ERR_DAMAGED for writing (nothing may be written into the damage: an index out of
// order takes a new row in the wrong place and loses the file) and marked damaged for reading. A file that
// another process kept locked for longer than the busy timeout is HST_ERR_IO, never "not a resource file"
// or "damaged": it is neither, and trying again later opens it.
StatusInt validateAndPrepare(OpenFile& f) {
  int64_t appId = 0, version = 0;
  if (int rc = pragmaInt(f.db, "PRAGMA application_id", &appId))
    return isBusy(rc) ? HST_ERR_IO : HST_ERR_NOT_RESOURCE_FILE;
  if (appId != kApplicationId) return HST_ERR_NOT_RESOURCE_FILE;
  if (int rc = pragmaInt(f.db, "PRAGMA user_version", &version))
    return isBusy(rc) ? HST_ERR_IO : HST_ERR_NOT_RESOURCE_FILE;
  if (version != kFormatVersion) return HST_ERR_NOT_RESOURCE_FILE;
  // A truncated or overwritten file shows only when the damaged pages are read; look at every page once now,
  // and at the order of the keys in them (which the quick check does not).
  sqlite3_stmt* check = nullptr;
  if (sqlite3_prepare_v2(f.db, "PRAGMA integrity_check(1)", -1, &check, nullptr) != SQLITE_OK)
    return HST_ERR_NOT_RESOURCE_FILE;
  const int checked = sqlite3_step(check);
  const unsigned char* verdict = checked == SQLITE_ROW ? sqlite3_column_text(check, 0) : nullptr;
  const bool healthy = verdict && std::strcmp(reinterpret_cast<const char*>(verdict), "ok") == 0;
  sqlite3_finalize(check);
  if (isBusy(checked)) return HST_ERR_IO;
  // Preparing fails when a table or column is missing.
  for (int i = 0; i < kStmtCount; ++i) {
    if (int rc = sqlite3_prepare_v3(f.db, kSql[i], -1, SQLITE_PREPARE_PERSISTENT, &f.stmts[i], nullptr)) {
      for (sqlite3_stmt*& st : f.stmts) {
        sqlite3_finalize(st);
        st = nullptr;
      }
      return isBusy(rc) ? HST_ERR_IO : HST_ERR_NOT_RESOURCE_FILE;
    }
  }
  if (!healthy && !f.readOnly) return HST_ERR_DAMAGED;
  f.damaged = !healthy;
  return HST_SUCCESS;
}

// True when the file starts with SQLite's header; read by hand so that SQLite never sees other files.
bool hasSqliteHeader(const char* path) {
  static const char kMagic[16] = "SQLite format 3";  // with its terminating zero: 16 bytes
  FILE* fp = std::fopen(path, "rb");
  if (!fp) return false;
  char head[16];
  bool ok =
      std::fread(head, 1, sizeof head, fp) == sizeof head && std::memcmp(head, kMagic, sizeof head) == 0;
  std::fclose(fp);
  return ok;
}

enum class FileKind { Missing, Empty, Other, Sqlite };

FileKind classify(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) return errno == ENOENT ? FileKind::Missing : FileKind::Other;
  if (!S_ISREG(st.st_mode)) return FileKind::Other;
  if (st.st_size == 0) return FileKind::Empty;
  return hasSqliteHeader(path) ? FileKind::Sqlite : FileKind::Other;
}

StatusInt openPath(RscFileHandle* handleP, const char* path, int mode) {
  bool readOnly = mode == HST_RSC_READ_ONLY;
  FileKind kind = classify(path);
  if (kind == FileKind::Empty && !readOnly) {
    // Made whole as a new file is, never initialised in place.
    StatusInt made = createWhole(path, "");
    if (made != HST_SUCCESS && made != HST_ERR_EXISTS) return made;
    kind = classify(path);
  }
  if (kind == FileKind::Missing) return HST_ERR_NOT_FOUND;
  if (kind == FileKind::Other) return HST_ERR_NOT_RESOURCE_FILE;
  auto f = std::make_unique<OpenFile>();
  f->path = path;
  f->readOnly = readOnly;
  if (StatusInt st = connect(path, readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE, &f->db))
    return st;
  // SQLite quietly opens a write-protected file read only; the caller asked for writing, so refuse.
  if (!readOnly && sqlite3_db_readonly(f->db, "main") == 1) return HST_ERR_READ_ONLY;
  if (kind == FileKind::Empty) {
    if (!readOnly) return HST_ERR_IO;  // still empty after making it whole: the folder refused
    f->empty = true;
  }
  if (!f->empty) {
    if (StatusInt st = validateAndPrepare(*f); st != HST_SUCCESS) return st;
  }
  RscFileHandle handle = state().nextHandle++;
  state().files[handle] = std::move(f);
  *handleP = handle;
  return HST_SUCCESS;
}

// The open file behind a resolved handle, or null.
OpenFile* fileFor(RscFileHandle handle) {
  auto it = state().files.find(handle);
  return it == state().files.end() ? nullptr : it->second.get();
}

// For reads: resolves the handle and makes sure the file can be read. *fP is null, with HST_SUCCESS, for a
// zero-length file that is still empty (nothing to find in it).
StatusInt readable(RscFileHandle file, OpenFile** fP, RscFileHandle* resolvedP = nullptr) {
  RscFileHandle h = 0;
  if (StatusInt st = resource::resolveHandle(file, &h)) return st;
  OpenFile* f = fileFor(h);
  if (resolvedP) *resolvedP = h;
  if (f->empty) {
    // Another connection may have made the file a resource file meanwhile.
    struct stat st;
    if (::stat(f->path.c_str(), &st) == 0 && st.st_size == 0) {
      *fP = nullptr;
      return HST_SUCCESS;
    }
    // It was made whole under a new inode: read that one.
    sqlite3* db = nullptr;
    if (StatusInt cs = connect(f->path.c_str(), SQLITE_OPEN_READONLY, &db)) return cs;
    sqlite3_close_v2(f->db);
    f->db = db;
    if (StatusInt vs = validateAndPrepare(*f); vs != HST_SUCCESS) return vs;
    f->empty = false;
  }
  *fP = f;
  return HST_SUCCESS;
}

// For changes: resolves the handle and refuses a file opened read only.
StatusInt writable(RscFileHandle file, OpenFile** fP) {
  RscFileHandle h = 0;
  if (StatusInt st = resource::resolveHandle(file, &h)) return st;
  OpenFile* f = fileFor(h);
  if (f->readOnly) return HST_ERR_READ_ONLY;
  *fP = f;
  return HST_SUCCESS;
}

// True when a stored id is one that the interface's 32-bit ids can name.
bool fitsId(int64_t id) {
  return id >= INT32_MIN && id <= INT32_MAX;
}

void bindKey(sqlite3_stmt* s, uint32_t rscClass, int32_t id) {
  sqlite3_bind_int64(s, 1, static_cast<sqlite3_int64>(rscClass));
  sqlite3_bind_int64(s, 2, id);
}

// ---- Loaded resources ----

constexpr uint64_t kLoadedMagic = 0x4853545252534321ull;  // marks a live loaded resource
constexpr uint64_t kFreedMagic = 0x4853545246524545ull;

struct alignas(16) LoadedHeader {
  uint64_t magic;
  uint32_t size;
  RscFileHandle file;  // resolved handle of the file it came from
  uint32_t rscClass;
  int32_t id;
};
static_assert(sizeof(LoadedHeader) % 16 == 0);

LoadedHeader* headerOf(const void* resource) {
  return reinterpret_cast<LoadedHeader*>(const_cast<char*>(static_cast<const char*>(resource)) -
                                         sizeof(LoadedHeader));
}

}  // namespace

// ---- Internal interface ----

void resetResources() {
  state().files.clear();
}

StatusInt resolveHandle(RscFileHandle file, RscFileHandle* out) {
  *out = 0;
  if (file != 0) {
    if (!fileFor(file)) return HST_ERR_BAD_ARG;
    *out = file;
    return HST_SUCCESS;
  }
  system::Task* task = system::currentTask();
  if (!task) return HST_ERR_NO_TASK;
  if (task->ownRsc == 0 || !fileFor(task->ownRsc)) {
    task->ownRsc = 0;
    if (task->rscPath.empty()) return HST_ERR_NOT_FOUND;
    RscFileHandle h = 0;
    if (StatusInt st = openPath(&h, task->rscPath.c_str(), HST_RSC_READ_ONLY)) return st;
    task->ownRsc = h;
  }
  *out = task->ownRsc;
  return HST_SUCCESS;
}

bool isOpen(RscFileHandle file) {
  if (file != 0) return fileFor(file) != nullptr;
  system::Task* task = system::currentTask();
  return task && task->ownRsc != 0 && fileFor(task->ownRsc) != nullptr;
}

bool isReadOnly(RscFileHandle file) {
  if (file == 0) {
    system::Task* task = system::currentTask();
    file = task ? task->ownRsc : 0;
  }
  OpenFile* f = file ? fileFor(file) : nullptr;
  return f && f->readOnly;
}

bool isDamaged(RscFileHandle file) {
  OpenFile* f = file ? fileFor(file) : nullptr;
  return f && f->damaged;
}

std::string filePath(RscFileHandle file) {
  OpenFile* f = file ? fileFor(file) : nullptr;
  return f ? f->path : std::string();
}

std::vector<std::string> openFilePaths() {
  std::vector<std::string> paths;
  for (const auto& [handle, file] : state().files) paths.push_back(file->path);
  return paths;
}

StatusInt loadBytes(RscFileHandle file, uint32_t rscClass, int32_t id, std::vector<uint8_t>& out) {
  OpenFile* f = nullptr;
  if (StatusInt st = readable(file, &f)) return st;
  if (!f) return HST_ERR_NOT_FOUND;
  StmtUse s(f->stmts[kLoad]);
  bindKey(s.get(), rscClass, id);
  int rc = sqlite3_step(s.get());
  if (rc == SQLITE_DONE) return HST_ERR_NOT_FOUND;
  if (rc != SQLITE_ROW) return statusFor(rc);
  const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(s.get(), 0));
  int size = sqlite3_column_bytes(s.get(), 0);
  try {
    out.assign(data, data + size);
  } catch (const std::bad_alloc&) {
    return HST_ERR_NO_MEMORY;
  }
  return HST_SUCCESS;
}

StatusInt storeBytes(RscFileHandle file, uint32_t rscClass, int32_t id, std::span<const uint8_t> bytes,
                     bool replace) {
  OpenFile* f = nullptr;
  if (StatusInt st = writable(file, &f)) return st;
  StmtUse s(f->stmts[replace ? kUpsert : kInsert]);
  bindKey(s.get(), rscClass, id);
  // A zero-length blob still needs a non-null pointer to be stored as a blob rather than NULL.
  static const uint8_t kNothing = 0;
  sqlite3_bind_blob64(s.get(), 3, bytes.empty() ? &kNothing : bytes.data(), bytes.size(), SQLITE_STATIC);
  int rc = sqlite3_step(s.get());
  return rc == SQLITE_DONE ? HST_SUCCESS : statusFor(rc);
}

StatusInt listIds(RscFileHandle file, uint32_t rscClass, std::vector<int32_t>& out) {
  out.clear();
  OpenFile* f = nullptr;
  if (StatusInt st = readable(file, &f)) return st;
  if (!f) return HST_SUCCESS;
  StmtUse s(f->stmts[kIds]);
  sqlite3_bind_int64(s.get(), 1, static_cast<sqlite3_int64>(rscClass));
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
    const int64_t id = sqlite3_column_int64(s.get(), 0);
    if (!fitsId(id)) continue;  // no 32-bit id names it
    try {
      out.push_back(static_cast<int32_t>(id));
    } catch (const std::bad_alloc&) {
      return HST_ERR_NO_MEMORY;
    }
  }
  return rc == SQLITE_DONE ? HST_SUCCESS : statusFor(rc);
}

}  // namespace hst::resource

// ---- Public interface ----

using hst::resource::OpenFile;

StatusInt hstResource_openFile(RscFileHandle* handleP, const char* fileName, int mode) {
  if (!handleP) return HST_ERR_BAD_ARG;
  *handleP = 0;
  if (mode != HST_RSC_READ_ONLY && mode != HST_RSC_READ_WRITE) return HST_ERR_BAD_ARG;
  if (!fileName) return hst::resource::resolveHandle(0, handleP);
  if (!*fileName) return HST_ERR_BAD_ARG;
  return hst::resource::openPath(handleP, fileName, mode);
}

StatusInt hstResource_createFile(const char* fileName, const char* identification, int /*flags*/) {
  if (!fileName || !*fileName) return HST_ERR_BAD_ARG;
  return hst::resource::createWhole(fileName, identification);
}

StatusInt hstResource_closeFile(RscFileHandle handle) {
  auto& files = hst::resource::state().files;
  auto it = files.find(handle);
  if (it == files.end()) return HST_ERR_BAD_ARG;
  files.erase(it);
  return HST_SUCCESS;
}

void* hstResource_load(RscFileHandle file, uint32_t rscClass, int32_t rscId) {
  RscFileHandle resolved = 0;
  hst::resource::OpenFile* f = nullptr;
  if (hst::resource::readable(file, &f, &resolved) != HST_SUCCESS || !f) return nullptr;
  hst::resource::StmtUse s(f->stmts[hst::resource::kLoad]);
  hst::resource::bindKey(s.get(), rscClass, rscId);
  if (sqlite3_step(s.get()) != SQLITE_ROW) return nullptr;
  const void* data = sqlite3_column_blob(s.get(), 0);
  size_t size = static_cast<size_t>(sqlite3_column_bytes(s.get(), 0));
  auto* header =
      static_cast<hst::resource::LoadedHeader*>(std::malloc(sizeof(hst::resource::LoadedHeader) + size));
  if (!header) return nullptr;
  *header = {hst::resource::kLoadedMagic, static_cast<uint32_t>(size), resolved, rscClass, rscId};
  char* bytes = reinterpret_cast<char*>(header + 1);
  if (size) std::memcpy(bytes, data, size);
  return bytes;
}

uint32_t hstResource_size(const void* resource) {
  if (!resource) return 0;
  const hst::resource::LoadedHeader* header = hst::resource::headerOf(resource);
  return header->magic == hst::resource::kLoadedMagic ? header->size : 0;
}

StatusInt hstResource_free(void* resource) {
  if (!resource) return HST_SUCCESS;
  hst::resource::LoadedHeader* header = hst::resource::headerOf(resource);
  if (header->magic != hst::resource::kLoadedMagic) return HST_ERR_BAD_ARG;  // freed already
  header->magic = hst::resource::kFreedMagic;
  std::free(header);
  return HST_SUCCESS;
}

StatusInt hstResource_add(RscFileHandle file, uint32_t rscClass, int32_t rscId, const void* data,
                          uint32_t size, int32_t /*flags*/) {
  if (!data && size != 0) return HST_ERR_BAD_ARG;
  return hst::resource::storeBytes(file, rscClass, rscId, {static_cast<const uint8_t*>(data), size}, false);
}

StatusInt hstResource_delete(RscFileHandle file, uint32_t rscClass, int32_t rscId) {
  hst::resource::OpenFile* f = nullptr;
  if (StatusInt st = hst::resource::writable(file, &f)) return st;
  hst::resource::StmtUse s(f->stmts[hst::resource::kDelete]);
  hst::resource::bindKey(s.get(), rscClass, rscId);
  int rc = sqlite3_step(s.get());
  if (rc != SQLITE_DONE) return hst::resource::statusFor(rc);
  return sqlite3_changes(f->db) > 0 ? HST_SUCCESS : HST_ERR_NOT_FOUND;
}

StatusInt hstResource_write(void* resource) {
  if (!resource) return HST_ERR_BAD_ARG;
  const hst::resource::LoadedHeader* header = hst::resource::headerOf(resource);
  if (header->magic != hst::resource::kLoadedMagic) return HST_ERR_BAD_ARG;
  // Its file by handle, never handle 0: a resource closed with its file must not land in another one.
  if (header->file == 0 || !hst::resource::isOpen(header->file)) return HST_ERR_BAD_ARG;
  return hst::resource::storeBytes(header->file, header->rscClass, header->id,
                                   {static_cast<const uint8_t*>(resource), header->size}, true);
}

StatusInt hstResource_queryClass(void* result, RscFileHandle file, uint32_t rscClass, int queryCode,
                                 const void* input) {
  if (!result) return HST_ERR_BAD_ARG;
  if (queryCode != HST_RSC_QUERY_COUNT && queryCode != HST_RSC_QUERY_ID_AT_INDEX) return HST_ERR_BAD_ARG;
  if (queryCode == HST_RSC_QUERY_ID_AT_INDEX && (!input || *static_cast<const int32_t*>(input) < 0))
    return HST_ERR_BAD_ARG;
  hst::resource::OpenFile* f = nullptr;
  if (StatusInt st = hst::resource::readable(file, &f)) return st;
  if (!f) {
    if (queryCode == HST_RSC_QUERY_ID_AT_INDEX) return HST_ERR_NOT_FOUND;
    *static_cast<int32_t*>(result) = 0;
    return HST_SUCCESS;
  }
  bool count = queryCode == HST_RSC_QUERY_COUNT;
  hst::resource::StmtUse s(f->stmts[count ? hst::resource::kCount : hst::resource::kIdAt]);
  sqlite3_bind_int64(s.get(), 1, static_cast<sqlite3_int64>(rscClass));
  if (!count) sqlite3_bind_int64(s.get(), 2, *static_cast<const int32_t*>(input));
  int rc = sqlite3_step(s.get());
  if (rc == SQLITE_DONE) return HST_ERR_NOT_FOUND;
  if (rc != SQLITE_ROW) return hst::resource::statusFor(rc);
  const int64_t value = sqlite3_column_int64(s.get(), 0);
  // An id another program stored beyond 32 bits would be cut into another resource's id.
  if (!count && !hst::resource::fitsId(value)) return HST_ERR_BAD_FORMAT;
  *static_cast<int32_t*>(result) = static_cast<int32_t>(value);
  return HST_SUCCESS;
}

namespace {

// Copies `length` bytes of UTF-8 `text` into buffer, cut at a whole character to fit bufferSize.
StatusInt copyCut(char* buffer, int bufferSize, const char* text, size_t length) {
  size_t keep = hst::util::cutUtf8(text, length, static_cast<size_t>(bufferSize - 1));
  std::memcpy(buffer, text, keep);
  buffer[keep] = 0;
  return keep < length ? HST_ERR_TRUNCATED : HST_SUCCESS;
}

}  // namespace

StatusInt hstResource_loadFromStringList(char* buffer, RscFileHandle file, int32_t listId, int index,
                                         int bufferSize) {
  if (!buffer || bufferSize < 1) return HST_ERR_BAD_ARG;
  buffer[0] = 0;
  if (index < 0) return HST_ERR_NOT_FOUND;
  std::vector<uint8_t> bytes;
  if (StatusInt st = hst::resource::loadBytes(file, hst::resource::kStringList, listId, bytes)) return st;
  hst::stringlist::Data list;
  if (hst::stringlist::decode(bytes, list) != HST_SUCCESS) return HST_ERR_BAD_FORMAT;
  if (static_cast<size_t>(index) >= list.rows.size()) return HST_ERR_NOT_FOUND;
  const std::string& text = list.rows[static_cast<size_t>(index)].text;
  return copyCut(buffer, bufferSize, text.data(), text.size());
}

StatusInt hstResource_getIdentification(char* buffer, RscFileHandle file, int bufferSize) {
  if (!buffer || bufferSize < 1) return HST_ERR_BAD_ARG;
  buffer[0] = 0;
  hst::resource::OpenFile* f = nullptr;
  if (StatusInt st = hst::resource::readable(file, &f)) return st;
  if (!f) return HST_SUCCESS;  // a still-empty file has an empty identification
  hst::resource::StmtUse s(f->stmts[hst::resource::kIdentification]);
  int rc = sqlite3_step(s.get());
  if (rc == SQLITE_DONE) return HST_SUCCESS;
  if (rc != SQLITE_ROW) return hst::resource::statusFor(rc);
  const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
  size_t length = static_cast<size_t>(sqlite3_column_bytes(s.get(), 0));
  return copyCut(buffer, bufferSize, text ? text : "", text ? length : 0);
}
