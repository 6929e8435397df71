// ThreadSanitizer suppressions of this test program. Qt is not built with the thread
// sanitizer: its own locks (the posted-event queue's mutex, taken when a worker posts a
// notice to a window) are invisible to it, so the memory moves it makes under them look like
// races. The raster paint engine of the Qt GUI library hands large fills and path drawing to
// a pool of threads of its own and hands the memory back across them the same way. Accesses
// made from inside the two Qt libraries are left out; ours stay checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so\n"
           "called_from_lib:libQt6Gui.so\n";
}
