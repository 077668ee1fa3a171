// hst/file.h: finding, creating, copying and shortening the names of files.
//
// Paths are zero-terminated UTF-8. Every output path buffer is HST_MAX_PATH bytes by contract: the calls
// never write more than that and, when a path does not fit, leave an empty string and return
// HST_ERR_TRUNCATED rather than a cut path that would name another file.
//
// A search path names a configuration variable (hstSystem_getCfgVar) whose value is a list of folders, or,
// when no variable of that name is defined, is itself such a list. Folders are separated by ';' or ':'; empty
// entries are skipped. Relative folders and names are taken from the current working folder.
#pragma once

#include <hst/base.h>

#define HST_MAX_PATH 256

HST_BEGIN_DECLS

// Looks for `fileName` in the folders of `searchPath`, in order. A fileName that is absolute or contains '/'
// is looked up as is, and so is any fileName when searchPath is null or empty. A null or empty fileName is
// replaced by `defaultName` (which may be null). Returns HST_SUCCESS when a file (not a folder) is found:
// outPath holds the path of the first match. Otherwise HST_ERR_NOT_FOUND, and outPath holds the path at which
// the file would be created: the first folder of the path joined with fileName, or fileName itself when the
// name is looked up as is or the path holds no folder. HST_ERR_TRUNCATED when that path does not fit
// HST_MAX_PATH (outPath empty); HST_ERR_BAD_ARG for a null outPath or no name at all (outPath empty).
HST_EXPORT StatusInt hstFile_find(char* outPath, const char* fileName, const char* searchPath,
                                  const char* defaultName);

// Creates an empty (zero-length) file `fileName`. A fileName with a folder part is created as given;
// otherwise in the first folder of `dirCfgVar` (a search path as above; null or empty: the current folder).
// `flags` is not used (pass 0). An existing file is never truncated. outPath gets the path created, or tried
// when the result is HST_ERR_EXISTS; it is left empty on the other failures. Returns HST_SUCCESS,
// HST_ERR_EXISTS, HST_ERR_IO (the folder is missing or refuses), HST_ERR_TRUNCATED (the path does not fit
// HST_MAX_PATH), HST_ERR_BAD_ARG (null outPath, null or empty fileName).
HST_EXPORT StatusInt hstFile_create(char* outPath, const char* fileName, const char* dirCfgVar, int flags);

// Copies the whole file `source` to `destination`, replacing it if it exists. The copy is written to a
// temporary file beside `destination` and renamed over it only when complete, so a failure leaves
// `destination` as it was. Returns HST_SUCCESS, HST_ERR_NOT_FOUND (no source), HST_ERR_IO, HST_ERR_BAD_ARG (a
// null or empty path).
HST_EXPORT StatusInt hstFile_copy(const char* destination, const char* source);

// Shortens `path` in place to at most `maxChars` bytes (UTF-8, never cut inside a character). The file name
// is kept whole and the folders nearest to it are kept as far as they fit; the folders left out are shown as
// "...", after the first folder when that still fits: "/home/.../pickattr.rsc". A path that already fits is
// left as it is. Returns HST_SUCCESS; HST_ERR_TRUNCATED when even the file name alone does not fit, and only
// its end is kept ("...attr.rsc"); HST_ERR_BAD_ARG for a null path or maxChars below 1.
HST_EXPORT StatusInt hstFile_abbreviateName(char* path, int maxChars);

HST_END_DECLS
