// LeakSanitizer suppressions of every test program and fuzz harness that draws (linked once
// into each, with the start of the GUI part): system libraries that keep state for the life
// of the process and never free it, reported at exit as their leaks, not ours - fontconfig's
// configuration and font cache (Qt never calls FcFini) and the D-Bus connection Qt opens on
// an X display.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
