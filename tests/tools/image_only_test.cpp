// Programs that read, process and write images and draw nothing (the converter and the peer
// benchmark program) record no GUI library: no Qt, no OpenGL or X11; nor the transfer and
// crypto libraries, which are bound at their first use (a download, a digest); nor the 12-bit
// JPEG decoder's library chain (its module is opened at the first 12-bit frame), nor the libraries of the
// formats that live in modules of their own (HEIF/AVIF, WebP, JPEG XR, DXT blocks, JPEG 2000, camera RAW).
// The libraries are split so that image code reaches the GUI part only through hooks the GUI part fills; a
// direct call from an image library into the GUI part would bring Qt back into every program, and this test
// fails. Beyond that, the programs map at start no library outside a short written-down set: every library
// added to their start is a failure that names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "graphics.h"
#include "required_tool.h"
#include "rtlconsts.h"
#include "tool_runner.h"

namespace rs::test {
namespace image_only_test {

// The DT_NEEDED entries of Program ("libc.so.6" ...), from readelf.
std::vector<std::string> NeededOf(const std::string& Program) {
    std::string out;
    EXPECT_EQ(RunToolCapture({"readelf", "-d", "--wide", Program}, out), 0) << Program;
    std::vector<std::string> r;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.find("(NEEDED)") == std::string::npos)
            continue;
        const size_t a = line.find('['), b = line.find(']');
        if (a != std::string::npos && b != std::string::npos && b > a)
            r.push_back(line.substr(a + 1, b - a - 1));
    }
    return r;
}

// The libraries the dynamic loader would load for Program (its whole closure), from ldd.
std::vector<std::string> LoadedBy(const std::string& Program) {
    std::string out;
    EXPECT_EQ(RunToolCapture({"ldd", Program}, out), 0) << Program;
    std::vector<std::string> r;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const size_t a = line.find_first_not_of(" \t");
        if (a == std::string::npos)
            continue;
        r.push_back(line.substr(a, line.find_first_of(" \t", a) - a));
    }
    return r;
}

bool IsGuiOrLateLibrary(const std::string& Lib) {
    for (const char* p :
         {"libQt",     "libGL",     "libOpenGL",  "libEGL",  "libX11",        "libxcb",      "libdbus",
          "libicu",    "libcurl",   "libcrypto",  "libssl",  "libfontconfig", "libfreetype", "libdcm",
          "libijg",    "liboflog",  "libofstd",   "libav",   "libheif",       "libde265",    "libx265",
          "libdav1d",  "libaom",    "libgomp",    "libnuma", "libwebp",       "libsharpyuv", "libjxrglue",
          "libjpegxr", "libsquish", "libopenjp2", "libraw",  "liblcms2",      "libdeflate"})
        if (Lib.rfind(p, 0) == 0)
            return true;
    return false;
}

const std::vector<std::string>& ImageOnlyPrograms() {
    static const std::vector<std::string> p = {RS_PEERBENCH_PATH, RS_RASTRUM_PATH};
    return p;
}

TEST(ImageOnlyPrograms, RecordNoGuiLibrary) {
    RS_REQUIRE_TOOLS("readelf", "ldd");
    for (const std::string& program : ImageOnlyPrograms()) {
        const std::vector<std::string> needed = NeededOf(program);
        // The list was read: every program of ours needs the C library.
        EXPECT_NE(std::find(needed.begin(), needed.end(), "libc.so.6"), needed.end()) << program;
        for (const std::string& lib : needed)
            EXPECT_FALSE(IsGuiOrLateLibrary(lib)) << program << " records " << lib;
    }
}

TEST(ImageOnlyPrograms, LoadNoGuiLibraryThroughOthers) {
    RS_REQUIRE_TOOLS("ldd");
    for (const std::string& program : ImageOnlyPrograms()) {
        const std::vector<std::string> loaded = LoadedBy(program);
        EXPECT_FALSE(loaded.empty()) << program;
        for (const std::string& lib : loaded)
            EXPECT_FALSE(IsGuiOrLateLibrary(lib)) << program << " loads " << lib;
    }
}

// A library's name without folder and version ("/lib64/ld-linux-x86-64.so.2": "ld-linux-x86-64").
std::string LibraryName(const std::string& Lib) {
    const std::string file = Lib.substr(Lib.find_last_of('/') + 1);
    return file.substr(0, file.find(".so"));
}

// What an image-only program maps at start: the loader and the kernel's shared page, the C
// runtime and the C++ runtime (built into the programs outside the sanitizer builds), zlib, the
// JPEG and PNG libraries. Every other format library is in a module opened at the first file
// that needs it (platform/ownmodules.h); the colour engine and libdeflate (TIFF strips) are
// bound at their first profile or deflated strip (platform/systemlib.h).
std::vector<std::string> LightStartSet() {
    std::vector<std::string> r = {"linux-vdso", "ld-linux-x86-64", "libc",    "libm", "libstdc++", "libgcc_s",
                                  "libz",       "libjpeg",         "libpng16"};
#if defined(RS_SANITIZED_BUILD)
    r.insert(r.end(), {"libasan", "libubsan"});
#endif
#if defined(__SANITIZE_THREAD__)
    r.push_back("libtsan");
#endif
    return r;
}

TEST(ImageOnlyPrograms, MapAtStartNoLibraryBeyondTheLightSet) {
    RS_REQUIRE_TOOLS("ldd");
    const std::vector<std::string> light = LightStartSet();
    for (const std::string& program : ImageOnlyPrograms()) {
        std::vector<std::string> names, beyond;
        for (const std::string& lib : LoadedBy(program)) {
            names.push_back(LibraryName(lib));
            if (std::find(light.begin(), light.end(), names.back()) == light.end())
                beyond.push_back(lib);
        }
        std::string all;
        for (const std::string& n : names)
            all += " " + n;
        // The count, and each library beyond the set by name.
        EXPECT_LE(names.size(), light.size()) << program << " maps " << names.size() << ":" << all;
        EXPECT_GE(names.size(), 4u) << program << " (the list was read):" << all;
        for (const std::string& lib : beyond)
            ADD_FAILURE() << program << " maps " << lib << " at start, beyond the light set";
    }
}

// This test program starts no GUI part either: bitmaps keep their rows, tables and format
// changes, and a canvas is refused with a message that says what is missing.
TEST(ImageOnlyPrograms, BitmapsWorkAndDrawingIsAClearError) {
    ASSERT_FALSE(CanvasFactoryRegistered());
    TBitmap b(3, 2, TPixelFormat::pf8bit);
    b.ScanLine(1)[2] = 9; // the ninth standard colour: red
    b.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(b.ScanLine(1)[6], 0x00);
    EXPECT_EQ(b.ScanLine(1)[8], 0xFF);
    EXPECT_EQ(b.ScanLine(0)[0], 0xFF); // new pixels are white
    try {
        b.Canvas();
        ADD_FAILURE() << "a canvas without the GUI part";
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_EQ(std::string(e.what()), std::string(SNoDrawingBackEnd()));
    }
    EXPECT_THROW(NewCanvas(), EInvalidGraphicOperation);
}

// The converter still reads the frames that need the 12-bit decoder: its module is opened
// when the first such frame is decoded. A 12-bit lossy DICOM file and, in the same run, a
// plain one.
TEST(ImageOnlyPrograms, TheConverterOpensTheTwelveBitDecoderWhenAFrameNeedsIt) {
    struct Case {
        const char* File;
        const char* Size;
    };
    const Case cases[] = {
        {"dicom/pydicom/JPEG-lossy.dcm", ": 256 x 1024,"},
        {"dicom/pydicom/MR_small.dcm", ": 64 x 64,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        std::string out;
        ASSERT_EQ(RunToolCapture({RS_RASTRUM_PATH, "load", std::string(RS_TEST_DATA) + "/" + c.File}, out), 0)
            << out;
        EXPECT_NE(out.find(c.Size), std::string::npos) << out;
    }
}

// The converter's thread count: any count gives the same camera RAW picture (its decoder's
// parallel steps follow the count); a count that is not one is refused before any work.
TEST(ImageOnlyPrograms, TheConverterTakesAThreadCount) {
    const std::string in = std::string(RS_TEST_DATA) + "/raw/synthetic_rggb_12bit_le.dng";
    const std::string dir = ::testing::TempDir();
    std::string first;
    for (const char* t : {"1", "2", "0"}) {
        SCOPED_TRACE(t);
        const std::string outFile = dir + "/threads_" + t + ".ppm";
        std::string out;
        ASSERT_EQ(RunToolCapture({RS_RASTRUM_PATH, "--threads", t, "convert", in, outFile}, out), 0) << out;
        std::ifstream f(outFile, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 100u);
        if (first.empty())
            first = bytes;
        else
            EXPECT_EQ(bytes, first);
    }
    for (const char* t : {"x", "-1", "2x", ""}) {
        SCOPED_TRACE(t);
        std::string out;
        EXPECT_EQ(RunToolCapture({RS_RASTRUM_PATH, "--threads", t, "load", in}, out), 2) << out;
    }
}

// The light programs are linked with packed relative relocations where the system runs them
// (cmake/Rastrum.cmake, RS_PACKED_RELOCS): the table is there, with the C library's version
// need that makes the loader accept it (a linker that writes the table without the need
// gives a program that does not start), and the programs start and do their work.
TEST(ImageOnlyPrograms, CarryPackedRelocationsAndStart) {
    RS_REQUIRE_TOOLS("readelf");
    for (const std::string& program : ImageOnlyPrograms()) {
        std::string dyn, versions;
        ASSERT_EQ(RunToolCapture({"readelf", "-d", "--wide", program}, dyn), 0) << program;
        ASSERT_EQ(RunToolCapture({"readelf", "-V", "--wide", program}, versions), 0) << program;
        const bool relr = dyn.find("(RELR)") != std::string::npos;
        EXPECT_EQ(relr, RS_LIGHT_PROGRAMS_RELR != 0) << program;
        if (relr) {
            EXPECT_NE(versions.find("GLIBC_ABI_DT_RELR"), std::string::npos) << program;
        }
    }
    // They start (the benchmark program's start row is run by its own tests); the converter
    // reads a deflated TIFF, binding libdeflate at the first strip.
    std::string out;
    ASSERT_EQ(
        RunToolCapture({RS_RASTRUM_PATH, "load",
                        std::string(RS_TEST_DATA) + "/tiff/read/tiff/generated/tiffcp_deflate_pred2.tif"},
                       out),
        0)
        << out;
    EXPECT_NE(out.find(": 97 x 73,"), std::string::npos) << out;
}

} // namespace image_only_test
} // namespace rs::test
