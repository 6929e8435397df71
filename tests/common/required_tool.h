#pragma once
// Cross-check tools that scripts/test.sh installs (scripts/deps.txt). A test that needs one
// FAILS when it is missing, never skips: a machine set up wrongly cannot pass unseen.
//
//   RS_REQUIRE_TOOLS("convert", "identify");   // programs on PATH (or full paths)
//   RS_REQUIRE_PYTHON("PIL.Image");            // modules python3 must import
//   std::string py;                            // ... and where the one to run is
//   ASSERT_TRUE(FoundPython("PIL.Image, numpy", py));
//   ASSERT_TRUE(FoundTool("convert-im6.q16", convert));
//
// Each is an ASSERT: it ends the test (or its SetUp, which then skips the body) with a
// failure that names what is missing and the Debian package that brings it.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "tool_runner.h"

namespace rs::test {

// The Debian package that brings Tool (a program, found by its base name, or with Python a
// module), or empty.
inline std::string DebianPackageOf(const std::string& Tool, bool Python = false) {
    // Each package with the names it brings: whole names, or prefixes ending in '*'.
    static const std::pair<const char*, const char*> kPrograms[] = {
        {"imagemagick", "convert convert-im6.q16 identify compare"},
        {"libtiff-tools", "tiff* fax2tiff"},
        {"libimage-exiftool-perl", "exiftool"},
        {"libjpeg-turbo-progs", "cjpeg djpeg jpegtran"},
        {"netpbm", "pnm* pam* ppm* pbm* pgm* pcxtoppm wbmptopbm"},
        {"jq", "jq"},
        {"poppler-utils", "pdfinfo pdftoppm pdftotext pdfimages"},
        {"ghostscript", "gs ps2pdf*"},
        {"qpdf", "qpdf"},
        {"libxml2-utils", "xmllint"},
        {"liblcms2-utils", "transicc"},
        {"ffmpeg", "ffmpeg ffprobe"},
        {"dcmtk", "img2dcm dump2dcm dcm*"},
        {"libgdcm-tools", "gdcm*"},
        {"dicom3tools", "dciodvfy"},
        {"pngcheck", "pngcheck"},
        {"gifsicle", "gifsicle"},
        {"xvfb", "Xvfb xvfb-run"},
        {"xdotool", "xdotool"},
        {"openbox", "openbox"},
        {"x11-utils", "xmessage xprop xwininfo"},
        {"xclip", "xclip"},
        {"coreutils", "md5sum sha*"},
        {"build-essential", "cc"},
        {"gcc-mingw-w64-i686", "i686-w64-mingw32-gcc"},
        {"gcc-mingw-w64-x86-64", "x86_64-w64-mingw32-gcc"},
        {"binutils-mingw-w64-i686", "i686-w64-mingw32-*"},
        {"binutils-mingw-w64-x86-64", "x86_64-w64-mingw32-*"},
        {"libopenjp2-tools", "opj_*"},
        {"webp", "cwebp dwebp img2webp webpmux"},
        {"libjxr-tools", "JxrEncApp JxrDecApp"},
        {"libheif-examples", "heif-*"},
        {"icoutils", "icotool"},
        {"apngasm", "apngasm"},
        {"trash-cli", "trash-*"},
        {"ffmpegthumbnailer", "ffmpegthumbnailer"},
        {"bubblewrap", "bwrap"},
        {"libvips-tools", "vips"},
        {"openssl", "openssl"},
        {"libraw-bin", "dcraw_emu raw-identify"},
        {"libwmf-bin", "wmf2gd wmf2svg"},
        {"librsvg2-bin", "rsvg-convert"},
        {"strace", "strace"},
    };
    static const std::pair<const char*, const char*> kModules[] = {
        {"python3-pil", "PIL*"},           {"python3-numpy", "numpy*"}, {"python3-pyftpdlib", "pyftpdlib*"},
        {"python3-tifffile", "tifffile*"}, {"python3-ezdxf", "ezdxf*"},
    };
    const std::string name = Python ? Tool : Tool.substr(Tool.find_last_of('/') + 1);
    auto find = [&](const auto& Table) -> std::string {
        for (const auto& [package, names] : Table) {
            std::string list = names;
            for (size_t start = 0; start < list.size();) {
                size_t end = list.find(' ', start);
                if (end == std::string::npos)
                    end = list.size();
                const std::string n = list.substr(start, end - start);
                const bool prefix = !n.empty() && n.back() == '*';
                if (prefix ? name.compare(0, n.size() - 1, n, 0, n.size() - 1) == 0 : name == n)
                    return package;
                start = end + 1;
            }
        }
        return {};
    };
    return Python ? find(kModules) : find(kPrograms);
}

// The failure text for What (a program, a module, a locale ...) that scripts/test.sh
// installs through the Debian Packages but that is missing: FAIL() << NotInstalled(...)
// where no RS_REQUIRE_ form fits.
inline std::string NotInstalled(const std::string& What, const std::string& Packages) {
    return "missing " + What + ": scripts/test.sh installs it (" +
           (Packages.empty() ? std::string("see scripts/deps.txt")
                             : "Debian " + Packages + ", in scripts/deps.txt") +
           ")";
}

namespace required_tool_detail {

inline ::testing::AssertionResult Report(const std::string& Missing, const std::string& Packages) {
    if (Missing.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << NotInstalled(Missing, Packages);
}

inline void Note(std::string& List, const std::string& Item) {
    if (List.find(Item) == std::string::npos)
        List += (List.empty() ? "" : ", ") + Item;
}

} // namespace required_tool_detail

// Success when every program of Names is found; otherwise a failure naming the missing ones.
inline ::testing::AssertionResult ToolsInstalled(std::initializer_list<std::string> Names) {
    std::string missing, packages;
    for (const std::string& n : Names)
        if (FindTool(n).empty()) {
            required_tool_detail::Note(missing, n);
            const std::string p = DebianPackageOf(n);
            if (!p.empty())
                required_tool_detail::Note(packages, p);
        }
    return required_tool_detail::Report(missing, packages);
}

// Success when python3 imports every module of Modules.
inline ::testing::AssertionResult PythonModulesInstalled(std::initializer_list<std::string> Modules) {
    std::string missing, packages;
    for (const std::string& m : Modules)
        if (FindPython(m).empty()) {
            required_tool_detail::Note(missing, "python3 module " + m);
            const std::string p = DebianPackageOf(m, true);
            if (!p.empty())
                required_tool_detail::Note(packages, p);
        }
    return required_tool_detail::Report(missing, packages);
}

// The program Name as found (Path), or a failure as ToolsInstalled gives it.
inline ::testing::AssertionResult FoundTool(const std::string& Name, std::string& Path) {
    Path = FindTool(Name);
    return Path.empty() ? ToolsInstalled({Name}) : ::testing::AssertionSuccess();
}

// The python3 that imports Modules (one import statement's list, "PIL.Image, numpy"), tried
// in the order of Candidates as FindPython does, or a failure naming each missing module.
inline ::testing::AssertionResult FoundPython(const std::string& Modules, std::string& Path,
                                              std::initializer_list<const char*> Candidates = {
                                                  "/usr/bin/python3", "python3"}) {
    Path = FindPython(Modules, Candidates);
    if (!Path.empty())
        return ::testing::AssertionSuccess();
    std::string missing, packages;
    for (size_t start = 0; start < Modules.size();) {
        size_t end = Modules.find(',', start);
        if (end == std::string::npos)
            end = Modules.size();
        std::string m = Modules.substr(start, end - start);
        m.erase(0, m.find_first_not_of(' '));
        m.erase(m.find_last_not_of(' ') + 1);
        required_tool_detail::Note(missing, "python3 module " + m);
        const std::string p = DebianPackageOf(m, true);
        if (!p.empty())
            required_tool_detail::Note(packages, p);
        start = end + 1;
    }
    return required_tool_detail::Report(missing, packages);
}

} // namespace rs::test

#define RS_REQUIRE_TOOLS(...) ASSERT_TRUE(::rs::test::ToolsInstalled({__VA_ARGS__}))
#define RS_REQUIRE_PYTHON(...) ASSERT_TRUE(::rs::test::PythonModulesInstalled({__VA_ARGS__}))
