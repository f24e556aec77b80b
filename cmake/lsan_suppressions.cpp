// Leaks inside system libraries that our code cannot release (the font caches of
// Qt's font back end), kept out of the sanitizer build's leak reports.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
