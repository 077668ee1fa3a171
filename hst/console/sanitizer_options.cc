// Linked into the hst program of a sanitizer build only (hst/console/CMakeLists.txt): fontconfig, which cairo
// asks for the text face of a view, keeps its configuration and patterns in caches it never frees, and
// LeakSanitizer would report them at exit (and fail every session that drew a view). Only those allocations
// are left out of the leak check, as the test programs leave them out (tests/support/font_cache.h).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

// Without the table of suppressions used that LeakSanitizer would print on standard error at every exit.
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
