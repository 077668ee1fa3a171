// hst/base.h: the types and result codes that every service family of the host's development interface
// shares.
//
// A plug-in includes only <hst/...> headers. Functions of the interface keep the hst<Family>_<verb> names,
// are plain C functions, and report through an int status: 0 (HST_SUCCESS) for success, one of the codes
// below otherwise. Nothing throws across the boundary. Objects that a call hands out are released by the
// matching free call of the same family; the header of each family says which.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define HST_BEGIN_DECLS extern "C" {
#define HST_END_DECLS }
#else
#define HST_BEGIN_DECLS
#define HST_END_DECLS
#endif

// Marks what the host exports to plug-ins (and what a plug-in exports to the host: HstMain).
#define HST_EXPORT __attribute__((visibility("default")))

typedef int StatusInt;

// Wide text is UTF-16, one code unit per CXWChar, zero-terminated.
typedef char16_t CXWChar;

// A resource file opened through hstResource_openFile. 0 stands for "none" in a handle variable and, passed
// as the file argument of a call that reads resources, for the calling plug-in's own resource file.
typedef uint32_t RscFileHandle;

// Result codes. Each is defined once here; a family's header says which of them its calls return.
enum {
  HST_SUCCESS = 0,                // the call did what it says
  HST_ERROR = 1,                  // failure with no more specific code
  HST_ERR_BAD_ARG = 2,            // a null, empty or out-of-range argument
  HST_ERR_NOT_FOUND = 3,          // no such file, resource, variable, item, level or name
  HST_ERR_NO_MEMORY = 4,          // an allocation failed
  HST_ERR_READ_ONLY = 5,          // a write to a file that was opened read only
  HST_ERR_NOT_RESOURCE_FILE = 6,  // the file exists but is not a resource file (or is damaged)
  HST_ERR_IO = 7,                 // the file system refused: open, create, read or write failed
  HST_ERR_EXISTS = 8,             // the thing to add is already there
  HST_ERR_BAD_FORMAT = 9,  // malformed content: a design file, resource bytes, an access string, a number
  HST_ERR_TRUNCATED = 10,  // the result did not fit the caller's buffer and was cut
  HST_SCAN_MORE = 11,      // a scan filled the caller's buffer and more positions follow
  HST_ERR_UNKNOWN_COMMAND = 12,  // a key-in matched no command word
  HST_ERR_NO_TASK = 13,          // no plug-in is loaded under that task id
  HST_ERR_DAMAGED = 14,          // a resource file fails its integrity check: it opens only read only
  HST_ERR_LOAD_LIBRARY = 20,     // a plug-in's library could not be found or loaded
  HST_ERR_NO_ENTRY = 21,         // a plug-in's library has no HstMain
  HST_ERR_ENTRY_FAILED = 22,     // a plug-in's HstMain did not return 1
};

// A file position that stands for no element.
#define HST_NO_FILE_POSITION 0xFFFFFFFFu

// Four-character codes, used for resource classes and dialog item types: 'SEL' is 0x53454C, 'lBox'
// 0x6C426F78.
#define HST_FOURCC(a, b, c, d)                                                                 \
  ((uint32_t)(uint8_t)(a) << 24 | (uint32_t)(uint8_t)(b) << 16 | (uint32_t)(uint8_t)(c) << 8 | \
   (uint32_t)(uint8_t)(d))
