// LeakSanitizer suppressions of the acquisition suite: the camera library's drivers keep a few
// small blocks from their loading for the life of the process (the device module keeps them
// mapped, so that they are named), and its USB port driver a device list it never frees;
// reported at exit as their leaks, not ours. The scanner library's virtual test scanner reads
// a page on a thread of its own, which a cancel mid-page ends with its buffer still held. The
// screen-capture tests show windows: fontconfig's cache and the D-Bus connection Qt opens on
// an X display live as long as the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:/libgphoto2/\n"
           "leak:/libgphoto2_port/\n"
           "leak:libgphoto2.so\n"
           "leak:libgphoto2_port.so\n"
           "leak:libusb_get_device_list\n"
           "leak:libsane-test.so\n"
           "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
