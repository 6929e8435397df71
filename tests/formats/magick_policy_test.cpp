// Outside files read through the imaging-library bridge run no program and read no other
// file: fake decoders first on PATH record any start, a watch on a folder of private files
// records any open, and every hostile file (a playlist named as a video, SVG, MVG and MSL
// documents that name a private picture, page-description files, "text:" names) either
// fails cleanly or renders without what it references. The same holds when the library's
// own policy file allows everything (MAGICK_CONFIGURE_PATH naming such a file, as an
// unrestricted installation has): the bridge's fixed policy does not depend on it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "file_util.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsdefs.h"
#include "rsformats.h"
#include "rsformats_register.h"
#include "rsioparams.h"
#include "rsmagick.h"
#include "rsplugins.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace magick_policy_test {

using namespace rs::test;

// The programs the library's delegates and coders start (decoders of video, vector, page
// and printer formats, and fetchers of addresses).
const char* const kFakePrograms[] = {"ffmpeg",       "inkscape", "gs",   "gsx",     "gsc",         "pcl6",
                                     "rsvg-convert", "curl",     "wget", "potrace", "uniconvertor"};

// A folder of fake programs first on PATH; each appends its name to the record when run.
class TFakePrograms {
  public:
    explicit TFakePrograms(const TempDir& Dir) : fRecord(Dir.File("ran.txt")) {
        const std::string bin = Dir.File("bin");
        std::filesystem::create_directory(bin);
        for (const char* name : kFakePrograms) {
            const std::string path = bin + "/" + name;
            WriteAll(path, "#!/bin/sh\necho " + std::string(name) + " >> '" + fRecord + "'\nexit 1\n");
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        }
        const char* old = std::getenv("PATH");
        fOldPath = old ? old : "";
        ::setenv("PATH", (bin + ":" + fOldPath).c_str(), 1);
    }
    ~TFakePrograms() { ::setenv("PATH", fOldPath.c_str(), 1); }
    // What ran, one name a line; empty when nothing did.
    std::string Ran() const { return std::filesystem::exists(fRecord) ? ReadAll(fRecord) : std::string(); }

  private:
    std::string fRecord;
    std::string fOldPath;
};

// Records every open of a file in a folder (inotify).
class TOpenWatch {
  public:
    explicit TOpenWatch(const std::string& Folder) {
        fFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fFd >= 0)
            ::inotify_add_watch(fFd, Folder.c_str(), IN_OPEN | IN_ACCESS);
    }
    ~TOpenWatch() {
        if (fFd >= 0)
            ::close(fFd);
    }
    bool Valid() const { return fFd >= 0; }
    // The names opened or read since the last call.
    std::string Opened() {
        std::string names;
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fFd, buf, sizeof buf);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                names += (e->len ? std::string(e->name) : std::string("(folder)")) + " ";
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return names;
    }

  private:
    int fFd = -1;
};

// A 4 x 4 opaque red PNG.
const uint8_t kRedPNG[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49,
                           0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x02,
                           0x00, 0x00, 0x00, 0x26, 0x93, 0x09, 0x29, 0x00, 0x00, 0x00, 0x13, 0x49, 0x44,
                           0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x80, 0x07, 0x31, 0x8C, 0x50,
                           0x0E, 0x00, 0x61, 0xB1, 0x0F, 0xF1, 0xF8, 0xBC, 0x2F, 0x00, 0x00, 0x00, 0x00,
                           0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

struct THostileFile {
    const char* Name;    // the file's name (its extension is what a loader sees)
    std::string Content; // "@" stands for the private folder
    int32_t Code;        // 0: the component detects the format; else the code the caller names
    bool MayRender;      // an explicit SVG renders (without its reference); all else fails
};

std::string WithFolder(std::string Text, const std::string& Folder) {
    for (size_t at = Text.find('@'); at != std::string::npos; at = Text.find('@', at + Folder.size()))
        Text.replace(at, 1, Folder);
    return Text;
}

const std::string kPlaylist =
    "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n@/secret.png\n#EXT-X-ENDLIST\n";
const std::string kSVG =
    "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"8\" height=\"4\">"
    "<rect x=\"4\" y=\"0\" width=\"4\" height=\"4\" fill=\"#00ff00\"/>"
    "<image x=\"0\" y=\"0\" width=\"4\" height=\"4\" xlink:href=\"@/secret.png\"/></svg>\n";
const std::string kSVGFileURL =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"8\" "
    "height=\"4\"><rect x=\"4\" y=\"0\" width=\"4\" height=\"4\" fill=\"#00ff00\"/>"
    "<image x=\"0\" y=\"0\" width=\"4\" height=\"4\" xlink:href=\"file://@/secret.png\"/></svg>\n";
const std::string kMVG = "push graphic-context\nviewbox 0 0 8 4\nimage over 0,0 4,4 '@/secret.png'\n"
                         "pop graphic-context\n";
const std::string kMSL =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<image>\n<read filename=\"@/secret.png\"/>\n"
    "<write filename=\"@/copy.png\"/>\n</image>\n";
const std::string kPS = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n(@/secret.png) (r) file pop\n"
                        "newpath 0 0 moveto 10 10 lineto stroke\nshowpage\n";
const std::string kPDF =
    "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]"
    "/Count 1>>endobj\n3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 10 10]>>endobj\n"
    "trailer<</Root 1 0 R>>\n%%EOF\n";
const std::string kPCL = "\x1B"
                         "E\x1B*t75R\x1B*r1A\x1B*b1W\xFF\x1B*rB\x1B"
                         "E";

// A load that raises (a format nobody reads, a code without an entry, a missing file) is
// refused too.
bool Loads(const std::function<bool()>& Load) {
    try {
        return Load();
    } catch (const std::exception&) {
        return false;
    }
}

// Whether any pixel has the private picture's red.
bool HasSecretRed(TRSBitmap& B) {
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x) {
            const TRGB px = B.GetPixels(x, y);
            if (px.r > 200 && px.g < 60 && px.b < 60)
                return true;
        }
    return false;
}

std::vector<THostileFile> HostileFiles() {
    return {
        {"evil.mpg", kPlaylist, 0, false},
        {"evil.mpeg", kPlaylist, 0, false},
        {"evil.m2v", kPlaylist, 0, false},
        {"evil.mov", kPlaylist, 0, false},
        {"evil.mp4", kPlaylist, 0, false},
        {"evil-mpeg-row.mpg", kPlaylist, 8204, false},
        {"evil-mp4-row.mp4", kPlaylist, 8208, false},
        {"evil.svg", kSVG, 0, false},
        {"evil-svg-without-extension", kSVG, 0, false},
        {"evil.svgz", kSVG, 0, false},
        {"evil.msvg", kSVG, 0, false},
        {"evil-named.svg", kSVG, 8214, true},
        {"evil-named-msvg.svg", kSVG, 8209, true},
        {"evil-file-url.svg", kSVGFileURL, 8214, true},
        {"evil.mvg", kMVG, 0, false},
        {"evil-mvg-as.svg", kMVG, 8214, false},
        {"evil.msl", kMSL, 0, false},
        {"evil-msl-as.svg", kMSL, 8214, false},
        {"evil.ps", kPS, 0, false},
        {"evil.eps", kPS, 0, false},
        {"evil.epi", kPS, 0, false},
        {"evil.ept", kPS, 0, false},
        {"evil.epsf", kPS, 0, false},
        {"evil-ps-row.ps", kPS, 8211, false},
        {"evil-ps-without-extension", kPS, 0, false},
        {"evil.pdf", kPDF, 0, false},
        {"evil.epdf", kPDF, 0, false},
        {"evil-pdf-row.pdf", kPDF, 8196, false},
        {"evil.xps", kPDF, 0, false},
        {"evil-xps-row.xps", kPDF, 8216, false},
        {"evil.pcl", kPCL, 0, false},
        {"evil-pcl-row.pcl", kPCL, 8195, false},
        {"evil.txt", "@/secret.png\n", 0, false},
    };
}

// The reproducers, run in this process (whose library reads the policy files it finds).
void RunReproducers() {
    RegisterCodecsUnits();
    RegisterFormatsUnits();
    RegisterImageMagickUnits();
    TRSStaticUnitsScope started;
    ASSERT_TRUE(RegisterPlugIns({}, false).Contains(TRSPlugIn::rspiImageMagick));

    TempDir d;
    const std::string secret = d.File("secret");
    std::filesystem::create_directory(secret);
    WriteAll(secret + "/secret.png", std::vector<uint8_t>(std::begin(kRedPNG), std::end(kRedPNG)));
    WriteAll(secret + "/secret.txt", "private text");
    const std::string work = d.File("work");
    std::filesystem::create_directory(work);
    TFakePrograms fakes(d);
    TOpenWatch watch(secret);
    ASSERT_TRUE(watch.Valid());

    std::vector<THostileFile> files = HostileFiles();
    for (const THostileFile& f : files) {
        SCOPED_TRACE(f.Name);
        const std::string path = work + "/" + f.Name;
        WriteAll(path, WithFolder(f.Content, secret));
        TRSBitmap b;
        TRastrumIO io;
        io.SetAttachedRSBitmap(&b);
        // Unnamed: detected (content first, then the extension), and by the extension with
        // unknown content checked.
        const bool loaded = f.Code ? Loads([&] { return io.LoadFromFile(path, f.Code); })
                                   : Loads([&] { return io.LoadFromFile(path, int32_t{0}); }) ||
                                         Loads([&] { return io.LoadFromFile(path, true); });
        EXPECT_EQ(fakes.Ran(), "");
        EXPECT_EQ(watch.Opened(), "");
        EXPECT_FALSE(std::filesystem::exists(secret + "/copy.png"));
        if (!f.MayRender) {
            // Refused, or (an SVG that a reader of ours takes by its name or content) drawn
            // without the picture it names.
            if (loaded) {
                EXPECT_FALSE(HasSecretRed(b));
            }
            continue;
        }
        // Rendered without the reference: the left half (the picture's place) stays clear,
        // the right half is the document's own green.
        ASSERT_TRUE(loaded);
        ASSERT_EQ(b.Width(), 8);
        ASSERT_EQ(b.Height(), 4);
        ASSERT_TRUE(b.HasAlphaChannel());
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const uint8_t a = static_cast<uint8_t*>(b.AlphaChannel()->GetScanLine(y))[x];
                const TRGB px = b.GetPixels(x, y);
                if (x < 4) {
                    EXPECT_EQ(a, 0) << x << "," << y;
                } else {
                    EXPECT_EQ(a, 255);
                    EXPECT_EQ(px.g, 255);
                    EXPECT_EQ(px.r, 0);
                }
            }
    }
    // Names the library would take as coders or commands are only file names here.
    for (const std::string& name :
         {"text:" + secret + "/secret.txt", "msl:" + work + "/evil.msl", "mvg:" + work + "/evil.mvg",
          std::string("|ffmpeg"), "ephemeral:" + secret + "/secret.png"}) {
        SCOPED_TRACE(name);
        TRSBitmap b;
        TRastrumIO io;
        io.SetAttachedRSBitmap(&b);
        EXPECT_FALSE(Loads([&] { return io.LoadFromFile(name, int32_t{0}); }));
        EXPECT_FALSE(Loads([&] { return io.LoadFromFile(name, true); }));
        EXPECT_FALSE(Loads([&] { return io.LoadFromFile(name, 8206); }));
        EXPECT_EQ(fakes.Ran(), "");
        EXPECT_EQ(watch.Opened(), "");
    }
    // Every row's reader, given each hostile content directly: nothing runs, nothing opens.
    for (int i = 0; i < ImageMagickFormatCount; ++i)
        for (const std::string& content : {kPlaylist, kSVG, kMVG, kMSL, kPS, kPDF, kPCL}) {
            const int32_t type = ImageMagickFormats()[i].FileType;
            SCOPED_TRACE(type);
            const std::string text = WithFolder(content, secret);
            TMemoryStream s;
            s.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
            s.SetPosition(0);
            TRSBitmap b;
            TIOParams p;
            p.SetFileType(type);
            bool aborting = false;
            TProgressRec prog;
            prog.Aborting = &aborting;
            ReadImageMagickStream(s, b, p, prog, false);
            s.SetPosition(0);
            (void)GetImageMagickPageCount(s, type);
            EXPECT_EQ(fakes.Ran(), "");
            EXPECT_EQ(watch.Opened(), "");
        }
}

TEST(MagickReproducers, NothingRunsAndNothingElseIsRead) {
    RunReproducers();
}

// The same reproducers in a fresh process whose library finds a policy file that allows
// every coder, delegate and path (MAGICK_CONFIGURE_PATH), standing in for an installation
// without the distribution's restrictions. The fake programs are shown to work first: the
// library's own program, under that policy, starts them for the SVG and the playlist.
TEST(MagickReproducers, UnderAPolicyFileThatAllowsEverything) {
    if (std::getenv("RS_MAGICK_OPEN_POLICY_CHILD")) {
        RunReproducers();
        return;
    }
    RS_REQUIRE_TOOLS("convert");
    TempDir d;
    const std::string conf = d.File("conf");
    std::filesystem::create_directory(conf);
    WriteAll(conf + "/policy.xml",
             std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<policymap>\n"
                         "  <policy domain=\"coder\" rights=\"read|write\" pattern=\"*\"/>\n"
                         "  <policy domain=\"delegate\" rights=\"read|write|execute\" "
                         "pattern=\"*\"/>\n"
                         "  <policy domain=\"path\" rights=\"read|write\" pattern=\"*\"/>\n"
                         "  <policy domain=\"filter\" rights=\"read|write|execute\" "
                         "pattern=\"*\"/>\n</policymap>\n"));
    ::setenv("MAGICK_CONFIGURE_PATH", conf.c_str(), 1);
    {
        TFakePrograms fakes(d);
        WriteAll(d.File("control.svg"), WithFolder(kSVG, d.Path()));
        WriteAll(d.File("control.mpg"), WithFolder(kPlaylist, d.Path()));
        RunTool({"convert", d.File("control.svg"), d.File("control.png")}, d.File("c1.out"),
                d.File("c1.err"));
        RunTool({"convert", d.File("control.mpg"), d.File("control2.png")}, d.File("c2.out"),
                d.File("c2.err"));
        const std::string ran = fakes.Ran();
        EXPECT_NE(ran.find("inkscape"), std::string::npos) << ran;
        EXPECT_NE(ran.find("ffmpeg"), std::string::npos) << ran;
    }
    ::setenv("RS_MAGICK_OPEN_POLICY_CHILD", "1", 1);
    const int rc =
        RunTool({"/proc/self/exe", "--gtest_filter=MagickReproducers.UnderAPolicyFileThatAllowsEverything"},
                d.File("child.out"), d.File("child.err"));
    ::unsetenv("RS_MAGICK_OPEN_POLICY_CHILD");
    ::unsetenv("MAGICK_CONFIGURE_PATH");
    EXPECT_EQ(rc, 0) << ReadAll(d.File("child.out")) << ReadAll(d.File("child.err"));
}

} // namespace magick_policy_test
} // namespace rs
