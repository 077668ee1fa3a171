// hst/resource.h: the resource manager: resource files, the resources in them, and messages.
//
// A resource file holds resources, each a run of bytes under a (class, id) pair, and an identification
// string. A file is opened into a handle (a small non-zero integer, never reused while that file is open) and
// closed with hstResource_closeFile; the file argument 0 of a reading call means the calling task's own
// resource file. Every change (add, delete, write) happens whole or not at all; a file opened read only is
// never changed (HST_ERR_READ_ONLY). A file that is not a resource file, or so damaged that its tables cannot
// be read, is refused with HST_ERR_NOT_RESOURCE_FILE. A resource file that fails SQLite's integrity check
// (PRAGMA integrity_check) is refused for writing with HST_ERR_DAMAGED and opens read only, so that what
// can still be read is, and nothing is written into the damage. An unknown handle gives HST_ERR_BAD_ARG.
//
// Ids are 32-bit: a resource whose id in the file lies outside that range (written by another program) is
// not listed by its id (HST_RSC_QUERY_ID_AT_INDEX gives HST_ERR_BAD_FORMAT at its index) and cannot be
// loaded. A change waits for another process's change of the same file to end (a few seconds at most)
// before it fails with HST_ERR_IO.
//
// A loaded resource is the caller's copy: it stays valid, also after its file is closed, until
// hstResource_free, and remembers where it came from so that hstResource_write can store it back.
#pragma once

#include <hst/base.h>

HST_BEGIN_DECLS

// Opening modes of hstResource_openFile.
#define HST_RSC_READ_ONLY 0
#define HST_RSC_READ_WRITE 1

// Query codes of hstResource_queryClass.
#define HST_RSC_QUERY_ID_AT_INDEX \
  3  // input: const int32_t* index; result: int32_t id at that index (ascending ids)
#define HST_RSC_QUERY_COUNT 6  // input: unused; result: int32_t number of resources of the class

// Opens `fileName` for reading (mode 0) or reading and writing (mode 1) and stores its handle in *handleP.
// A zero-length file counts as an empty resource file; opened for writing it is made into one. A null
// fileName gives the calling task's own resource file (opened read only when the task has none open yet,
// whatever the mode). Returns HST_SUCCESS, HST_ERR_NOT_FOUND (no such file), HST_ERR_NOT_RESOURCE_FILE,
// HST_ERR_DAMAGED (mode 1 only: the file fails its integrity check), HST_ERR_IO (also for a file that another
// process keeps locked for longer than a change waits, 5 seconds), HST_ERR_NO_TASK (null fileName outside a
// task), HST_ERR_BAD_ARG. *handleP is 0 on failure.
HST_EXPORT StatusInt hstResource_openFile(RscFileHandle* handleP, const char* fileName, int mode);

// Creates an empty resource file with `identification` (null: empty) at `fileName`; `flags` is not used (pass
// -1). The file is not left open. It appears under its name whole, with the mode a new file gets (0666 less
// the umask), or not at all: of several processes creating one file at once one succeeds and the others get
// HST_ERR_EXISTS, and a process killed meanwhile leaves nothing half-made. An existing file, or a link
// (dangling or not), is refused with HST_ERR_EXISTS and left alone, unless it is a zero-length regular file
// (what hstFile_create leaves), which is replaced by the new resource file. Returns HST_SUCCESS,
// HST_ERR_EXISTS, HST_ERR_IO, HST_ERR_NO_MEMORY, HST_ERR_BAD_ARG.
HST_EXPORT StatusInt hstResource_createFile(const char* fileName, const char* identification, int flags);

// Closes the file. Resources loaded from it stay valid until freed. Returns HST_SUCCESS, HST_ERR_BAD_ARG.
HST_EXPORT StatusInt hstResource_closeFile(RscFileHandle handle);

// Returns a copy of the bytes of resource (rscClass, rscId), owned by the caller until hstResource_free; null
// when it is missing or the file cannot be read. `file` 0: the calling task's own file.
HST_EXPORT void* hstResource_load(RscFileHandle file, uint32_t rscClass, int32_t rscId);

// Size in bytes of a resource from hstResource_load; 0 for null.
HST_EXPORT uint32_t hstResource_size(const void* resource);

// Releases a resource from hstResource_load; null is fine. REQUIRES: `resource` came from hstResource_load
// and was not freed yet.
HST_EXPORT StatusInt hstResource_free(void* resource);

// Adds resource (rscClass, rscId) with `size` bytes from `data` (null only when size is 0); `flags` is not
// used (pass 0). Returns HST_SUCCESS, HST_ERR_EXISTS when the pair is taken, HST_ERR_READ_ONLY,
// HST_ERR_BAD_ARG, HST_ERR_IO.
HST_EXPORT StatusInt hstResource_add(RscFileHandle file, uint32_t rscClass, int32_t rscId, const void* data,
                                     uint32_t size, int32_t flags);

// Deletes resource (rscClass, rscId). Returns HST_SUCCESS, HST_ERR_NOT_FOUND, HST_ERR_READ_ONLY,
// HST_ERR_BAD_ARG, HST_ERR_IO.
HST_EXPORT StatusInt hstResource_delete(RscFileHandle file, uint32_t rscClass, int32_t rscId);

// Stores the (possibly changed) bytes of a loaded resource back as the resource it was loaded from, adding it
// again if it was deleted meanwhile. Returns HST_SUCCESS, HST_ERR_BAD_ARG (null, or its file is no longer
// open), HST_ERR_READ_ONLY, HST_ERR_IO.
HST_EXPORT StatusInt hstResource_write(void* resource);

// Answers a question about the resources of class `rscClass` (query codes above) into `result`. Returns
// HST_SUCCESS, HST_ERR_NOT_FOUND (index past the end), HST_ERR_BAD_FORMAT (the id at that index lies outside
// 32 bits), HST_ERR_BAD_ARG (unknown code, null result or input).
HST_EXPORT StatusInt hstResource_queryClass(void* result, RscFileHandle file, uint32_t rscClass,
                                            int queryCode, const void* input);

// Copies entry `index` (from 0) of message list `listId` (a string-list resource of class 'StrL') into
// `buffer`, at most bufferSize bytes with the terminator, cut at a whole character. `file` 0: the calling
// task's own file. Returns HST_SUCCESS, HST_ERR_TRUNCATED, HST_ERR_NOT_FOUND (no such list or entry; buffer
// then holds ""), HST_ERR_BAD_FORMAT, HST_ERR_BAD_ARG.
HST_EXPORT StatusInt hstResource_loadFromStringList(char* buffer, RscFileHandle file, int32_t listId,
                                                    int index, int bufferSize);

// Copies the file's identification string into `buffer` (bufferSize bytes with the terminator, cut to fit).
// Returns HST_SUCCESS, HST_ERR_TRUNCATED, HST_ERR_BAD_ARG, HST_ERR_IO.
HST_EXPORT StatusInt hstResource_getIdentification(char* buffer, RscFileHandle file, int bufferSize);

HST_END_DECLS
