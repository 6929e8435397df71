// ThreadSanitizer suppressions of this test program. Qt is not built with the thread
// sanitizer: its own locks (the posted-event queue's mutex, taken when a worker posts a
// notice to a window) are invisible to it, so the memory moves it makes under them look like
// races. Accesses made from inside the Qt core library are left out; ours stay checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so\n";
}
