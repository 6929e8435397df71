// The leak checker's suppressions of every harness that draws (linked once into each such
// program): fontconfig keeps its configuration for the life of the process (Qt never frees it).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
