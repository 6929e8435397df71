// The installed tree: library, headers, CMake package, pkg-config file, our modules, the
// painter with its desktop file, icon and help texts; an outside project builds against it
// both ways, and its installed programs decode a 12-bit JPEG, a WebP, a HEIF and a DXT-coded
// DDS each through its installed module; the installed command-line program decodes a 12-bit
// lossy DICOM frame and a video frame through the installed modules. Outside programs built
// against one component target each (one through its pkg-config file) read a PDF page and
// write a two-page PDF, make a transition frame, show a thumbnail view offscreen, and convert
// a JPEG to PSD, JPEG 2000, DICOM and PDF; built against the core alone, the converter refuses
// the PSD and names the component. The README's program with the formats component, run from
// outside the prefix, finds the prefix's JPEG 2000 module, and without it refuses the save.
#include <gtest/gtest.h>

#include "required_tool.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace painter_install_test {

TEST(PainterInstall, AnOutsideProjectBuildsAgainstTheInstalledTreeBothWays) {
    RS_REQUIRE_TOOLS("cmake", "pkg-config", "g++", "convert", "identify", "desktop-file-validate", "ffmpeg",
                     "strace", "dcmdump", "pdfinfo");
    RS_REQUIRE_PYTHON("PIL.Image");
    // Outside the build folder, so the installed programs are no programs of the build (those
    // look into the build's module folder first). Our modules load only from a folder chain
    // nobody else may write up to a folder of the superuser's: as the superuser (as CI runs) the
    // private temporary folder is one; anyone else points TMPDIR at a folder of their own.
    test::TempDir work;
    std::string out;
    const int rc = test::RunToolCapture({"bash", std::string(RS_SOURCE_DIR) + "/scripts/check_install.sh",
                                         RS_BINARY_DIR, work.Path(), RS_SANITIZE_FLAGS},
                                        out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("JPEG 40 30\nJPEG 40 30\n"), std::string::npos) << out;
    // The README's example program, built with find_package and with pkg-config.
    EXPECT_NE(out.find("readme JPEG 40 30\nreadme JPEG 40 30\nreadme usage exit 2\nreadme missing exit 1\n"),
              std::string::npos)
        << out;
    // A 12-bit JPEG decoded by each installed program through the installed decoder module.
    const std::string twelve = "PNG 149 227\nmodule lib/rastrum/rsjpeg12.so\n";
    EXPECT_NE(out.find(twelve), std::string::npos) << out;
    // Each module mapped from the prefix by both programs, and by nothing else.
    for (const char* module : {"rsjpeg12.so", "rswebp.so", "rsheif.so", "rssquish.so"}) {
        const std::string line = std::string("\nmodule lib/rastrum/") + module + "\n";
        size_t count = 0;
        for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
            ++count;
        EXPECT_EQ(count, 2u) << module << "\n" << out;
    }
    // The installed command-line program: the DICOM frame (256 x 1024, 12 bits, lossy JPEG)
    // and the fourth frame of a video, each through the module in the prefix.
    EXPECT_NE(out.find("rastrum module lib/rastrum/rsjpeg12.so\nPNG 256 1024\n"), std::string::npos) << out;
    EXPECT_NE(out.find("rastrum module lib/rastrum/rsmedia.so\nPNG 64 48\n"), std::string::npos) << out;
    // The components: each file read back by another program (ImageMagick, Pillow, DCMTK,
    // poppler); the core alone writes no PSD and says where PSD support is.
    for (const char* line :
         {"psd PSD 64 48\n", "jp2 JPEG2000 64 48\n", "dcm 48 64 \n", "pdf 1\n",
          "/core.psd: not written: PSD support is in Rastrum::formats: link it and call "
          "rs::RegisterFormatsUnits() before the library starts\ncore psd exit 1 file no\n",
          "pdf page PNG 595 842\npdf document 2 pages\n",
          "transition 30 20 srgb(0,0,255) srgb(255,0,0)\ntransition 30 20 srgb(0,0,255) srgb(255,0,0)\n",
          "thumbnails red blue\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // The README's program with the formats component, built against the prefix and run from a
    // folder outside it, saves t.jp2 through the prefix's module (the JP2 signature box); with
    // that module gone the save is refused: exit 1 (no abort), no file, and a reason that names
    // the module file and the prefix's module folder among the folders searched.
    EXPECT_NE(out.find("readme jp2 signature 0000000c6a5020200d0a870a\n"), std::string::npos) << out;
    EXPECT_NE(out.find("readme jp2 without its module exit 1 file no\n"), std::string::npos) << out;
    const size_t reason = out.find("readme jp2 reason: ");
    ASSERT_NE(reason, std::string::npos) << out;
    const std::string line = out.substr(reason, out.find('\n', reason) - reason);
    EXPECT_NE(line.find("t2.jp2: not written: A required library file (rsjpeg2000.so) was not found"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("folders searched: PREFIX/lib/rastrum/"), std::string::npos) << line;
    EXPECT_EQ(line.find(".dll"), std::string::npos) << line;
    EXPECT_EQ(out.find("terminate called"), std::string::npos) << out;
}

} // namespace painter_install_test
} // namespace rs
