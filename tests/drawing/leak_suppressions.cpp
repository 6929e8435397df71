// LeakSanitizer suppressions of this test program: fontconfig keeps its configuration and
// font cache for the life of the process (Qt never calls FcFini), which LeakSanitizer
// reports at exit as a leak of the library, not of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
