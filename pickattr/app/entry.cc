/*
 * Exports HstMain, which ignores its arguments and just returns 1.
 */
#include <hst/base.h>
extern "C" HST_EXPORT int HstMain(int, char**) { return 1; }
