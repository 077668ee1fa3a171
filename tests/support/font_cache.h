// Test programs that draw text through cairo include this once: fontconfig, which cairo asks for the face,
// keeps its configuration and patterns in caches it never frees, and LeakSanitizer would report them at exit.
// Only those allocations are left out of the leak check.
#pragma once

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
