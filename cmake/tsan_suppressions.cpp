// Qt is not built with the thread sanitizer: its mutexes wait on futexes the
// sanitizer cannot see, so the event queue that a call marshalled from another
// thread posts to (thread-safe by Qt's own lock) reads as a race inside Qt.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:libQt6Core.so\n";
}
