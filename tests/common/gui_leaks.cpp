// LeakSanitizer suppressions of every test program and fuzz harness that draws (linked once
// into each, with the start of the GUI part): system libraries that keep state for the life
// of the process and never free it, reported at exit as their leaks, not ours - fontconfig's
// configuration and font cache (Qt never calls FcFini) and the D-Bus connection Qt opens on
// an X display; and the camera library's USB port driver, which never frees the device list
// it asks for when cameras are looked for (the thumbnail view's acquisition asks), and the
// scanner library's virtual test scanner, whose reader thread keeps its buffer when a batch is
// stopped in the middle of a page.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libusb_get_device_list\n"
           "leak:/libgphoto2_port/\n"
           "leak:libsane-test.so\n";
}
