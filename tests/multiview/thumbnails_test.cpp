// Desktop thumbnails: the thumbnailer entries and their argument vectors, a thumbnail that
// Pillow stored per the freedesktop thumbnail standard used as it is (and refused when stale),
// a video thumbnail made by our own media reading stored so that Pillow reads it back, no
// desktop thumbnailer for a video or a type our readers take, the others only in the sandbox,
// failure records, file and stock icons, the computer's name and display names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "file_util.h"
#include "graphics.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsxbitmaps.h"
#include "rsxshellthumbnails.h"
#include "scoped_env.h"
#include "shellfiles.h"
#include "temp_dir.h"
#include "thumbnail_desktop.h"
#include "tool_runner.h"

namespace rs::test::thumbnails_test {

TEST(Thumbnailers, EntriesAndArgumentVectors) {
    TRSThumbnailerEntry e;
    ASSERT_TRUE(
        ParseThumbnailerEntry("# c\n[Desktop Entry]\nExec=wrong\n[Thumbnailer Entry]\r\n"
                              "TryExec = ffmpegthumbnailer\nExec=ffmpegthumbnailer -i %i -o %o -s %s -f\n"
                              "MimeType=video/mp4;video/x-msvideo;\n",
                              e));
    EXPECT_EQ(e.TryExec, "ffmpegthumbnailer");
    EXPECT_EQ(e.MimeTypes, (std::vector<std::string>{"video/mp4", "video/x-msvideo"}));
    EXPECT_EQ(ThumbnailerArguments(e.Exec, "/a b/c;rm -rf ~.mp4", "file:///x", "/o.png", 256),
              (std::vector<std::string>{"ffmpegthumbnailer", "-i", "/a b/c;rm -rf ~.mp4", "-o", "/o.png",
                                        "-s", "256", "-f"}))
        << "a name is one argument, whatever it holds";
    EXPECT_EQ(ThumbnailerArguments("\"/opt/my tools/t\" --u=%u \"a \\\"b\\\"\" 5%% %x", "i", "u", "o", 1),
              (std::vector<std::string>{"/opt/my tools/t", "--u=u", "a \"b\"", "5%"}));
    EXPECT_FALSE(ParseThumbnailerEntry("[Thumbnailer Entry]\nMimeType=a/b\n", e));
    EXPECT_FALSE(ParseThumbnailerEntry("", e));
    EXPECT_EQ(FileURI("/tmp/a b/\xc3\xa9#1.png"), "file:///tmp/a%20b/%C3%A9%231.png");
}

class Thumbnails : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        ASSERT_TRUE(FoundPython("PIL.Image, hashlib", py));
    }
    std::string Py(const std::string& Script, const std::vector<std::string>& Args) {
        std::vector<std::string> a{py, "-c", Script};
        a.insert(a.end(), Args.begin(), Args.end());
        std::string out;
        EXPECT_EQ(RunToolCapture(a, out), 0);
        return out;
    }
    TempDir dir;
    std::string py;
};

TEST_F(Thumbnails, AStoredThumbnailIsUsedWhileItsTimeMatches) {
    // No thumbnailer anywhere: only the stored file can answer.
    ScopedEnv cache("XDG_CACHE_HOME", dir.File("cache").c_str());
    ScopedEnv dataHome("XDG_DATA_HOME", dir.File("none").c_str());
    ScopedEnv dataDirs("XDG_DATA_DIRS", dir.File("none").c_str());
    const std::string file = dir.File("scan data.bin");
    WriteAll(file, std::string(5000, 'x'));
    const std::string store =
        "import sys, os, hashlib\nfrom PIL import Image, PngImagePlugin\n"
        "f, root, mtime = sys.argv[1], sys.argv[2], sys.argv[3]\n"
        "uri = 'file://' + f.replace(' ', '%20')\n"
        "os.makedirs(root + '/thumbnails/normal', mode=0o700, exist_ok=True)\n"
        "im = Image.new('RGBA', (96, 64), (10, 120, 230, 255))\n"
        "im.putpixel((0, 0), (255, 0, 0, 255))\n"
        "im.putpixel((2, 0), (0, 200, 0, 128))\n"
        "info = PngImagePlugin.PngInfo()\n"
        "info.add_text('Thumb::URI', uri); info.add_text('Thumb::MTime', mtime)\n"
        "im.save(root + '/thumbnails/normal/' + hashlib.md5(uri.encode()).hexdigest() + '.png',"
        " pnginfo=info)\n";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    Py(store, {file, dir.File("cache"), std::to_string(st.st_mtime)});
    TRSBitmap b;
    ASSERT_TRUE(LoadShellThumbnail(file, &b, 100, 80, true));
    EXPECT_EQ(b.Width(), 96);
    EXPECT_EQ(b.GetPixels(0, 0), (TRGB{0, 0, 255})) << "upright: the marked pixel stays top left";
    EXPECT_EQ(b.GetPixels(5, 5), (TRGB{230, 120, 10}));

    // The class-library form: blue, green, red and the pixel's own alpha; 24 bits without it.
    TBitmap withAlpha;
    ASSERT_TRUE(GetShellThumbnailBitmap(file, &withAlpha, 100, 80, true));
    ASSERT_EQ(withAlpha.PixelFormat(), TPixelFormat::pf32bit);
    EXPECT_EQ(withAlpha.AlphaFormat(), TAlphaFormat::afDefined);
    ASSERT_EQ(withAlpha.Width(), 96);
    const uint8_t* row = withAlpha.ScanLine(0);
    EXPECT_EQ(std::vector<int>(row, row + 12),
              (std::vector<int>{0, 0, 255, 255, 230, 120, 10, 255, 0, 200, 0, 128}));
    TBitmap opaque;
    ASSERT_TRUE(GetShellThumbnailBitmap(file, &opaque, 100, 80, false));
    EXPECT_EQ(opaque.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(std::vector<int>(opaque.ScanLine(0), opaque.ScanLine(0) + 3), (std::vector<int>{0, 0, 255}));

    // A stale time: not used, and nothing else makes one.
    Py(store, {file, dir.File("cache"), std::to_string(st.st_mtime - 60)});
    TRSBitmap stale;
    EXPECT_FALSE(LoadShellThumbnail(file, &stale, 100, 80, true));
    EXPECT_EQ(stale.Width(), 0) << "left as it was";
    EXPECT_FALSE(GetShellThumbnailBitmap(file, &opaque, 100, 80, true));
    EXPECT_EQ(opaque.PixelFormat(), TPixelFormat::pf24bit) << "left as it was";
}

TEST_F(Thumbnails, VideoThumbnailsAreMadeAndStoredPerTheDesktopStandard) {
    std::string ffmpeg;
    ASSERT_TRUE(FoundTool("ffmpeg", ffmpeg));
    ScopedEnv cache("XDG_CACHE_HOME", dir.File("cache").c_str());
    const std::string video = dir.File("clip one.mp4");
    ASSERT_EQ(RunTool({ffmpeg, "-v", "error", "-f", "lavfi", "-i", "testsrc=duration=1:size=320x240:rate=10",
                       "-c:v", "mpeg4", video}),
              0);
    TRSBitmap b;
    ASSERT_TRUE(LoadShellThumbnail(video, &b, 128, 96, true));
    EXPECT_EQ(std::max(b.Width(), b.Height()), 128);
    EXPECT_GT(b.Width(), b.Height()) << "upright and in proportion";
    struct stat st {};
    ASSERT_EQ(::stat(video.c_str(), &st), 0);
    const std::string out =
        Py("import sys, os, hashlib, stat\nfrom PIL import Image\n"
           "f, root = sys.argv[1], sys.argv[2]\n"
           "uri = 'file://' + f.replace(' ', '%20')\n"
           "p = root + '/thumbnails/normal/' + hashlib.md5(uri.encode()).hexdigest() + '.png'\n"
           "im = Image.open(p)\n"
           "print(im.text['Thumb::URI'] == uri, im.text['Thumb::MTime'], im.text['Thumb::Size'],"
           " im.text['Thumb::Mimetype'])\n"
           "print(oct(os.stat(p).st_mode & 0o777), oct(os.stat(os.path.dirname(p)).st_mode & 0o777),"
           " oct(os.stat(root + '/thumbnails').st_mode & 0o777))\n",
           {video, dir.File("cache")});
    EXPECT_EQ(out, "True " + std::to_string(st.st_mtime) + " " + std::to_string(st.st_size) + " video/mp4\n" +
                       "0o600 0o700 0o700\n");
    // The stored one answers next time.
    TRSBitmap again;
    ASSERT_TRUE(LoadShellThumbnail(video, &again, 100, 100, true));
    EXPECT_EQ(again.Width(), b.Width());
}

// The desktop's thumbnailers are set up by the test: its own folder first, and a program that
// marks that it was started. A video, and any type our own readers take, never reaches one:
// holiday.mp4 is an HLS playlist that names a private video, and no program may start for it
// (before, the video thumbnailer ran with every demuxer and made the private video's frame the
// thumbnail). A real video gets its first frame from our own media reading.
TEST_F(Thumbnails, VideosAndOurOwnTypesNeverReachADesktopThumbnailer) {
    std::string ffmpeg;
    ASSERT_TRUE(FoundTool("ffmpeg", ffmpeg));
    const TThumbnailDesktop desktop(dir);
    std::filesystem::create_directories(dir.File("private"));
    const std::string marker = dir.File("ran");
    const std::string fake =
        desktop.Program("ffmpegthumbnailer", "#!/bin/sh\necho \"$@\" >> '" + marker + "'\nexit 1\n");
    desktop.Thumbnailer("any", fake + " %i %o",
                        "video/mp4;application/vnd.apple.mpegurl;application/x-mpegurl;video/x-msvideo;"
                        "image/png;image/jpeg;");

    const std::string secret = dir.File("private/secret.ts");
    ASSERT_EQ(
        RunTool({ffmpeg, "-v", "error", "-f", "lavfi", "-i", "color=c=red:duration=1:size=160x120:rate=10",
                 "-c:v", "mpeg2video", "-f", "mpegts", secret}),
        0);
    const std::string playlist = dir.File("holiday.mp4");
    WriteAll(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.0,\n" + secret + "\n#EXT-X-ENDLIST\n");
    const std::string video = dir.File("real.mp4");
    ASSERT_EQ(RunTool({ffmpeg, "-v", "error", "-f", "lavfi", "-i",
                       "color=c=blue:duration=1:size=160x120:rate=10", "-c:v", "mpeg4", video}),
              0);
    const std::string picture = dir.File("photo.png");
    WriteColourPicture(picture, 0x00FF00);

    TRSBitmap b;
    EXPECT_FALSE(LoadShellThumbnail(playlist, &b, 128, 128, true)) << "the playlist is no video of ours";
    EXPECT_EQ(b.Width(), 0);
    EXPECT_FALSE(LoadShellThumbnail(picture, &b, 128, 128, true)) << "our reader decodes it instead";
    ASSERT_TRUE(LoadShellThumbnail(video, &b, 128, 128, true));
    const TRGB mid = b.GetPixels(b.Width() / 2, b.Height() / 2);
    EXPECT_TRUE(mid.b > 200 && mid.r < 60 && mid.g < 60) << "its own first frame";
    EXPECT_FALSE(std::filesystem::exists(marker)) << ReadAll(marker);
}

// A type our readers do not take goes to its desktop thumbnailer only inside the sandbox: no
// network, nothing of the file system but the programs, the one input (read-only) and a
// private output folder. The thumbnailer here tries to leave a mark beside the test and to read
// a private picture (red) as its thumbnail; confined, both fail and it gives its own (blue).
// Without the sandbox program, or when it cannot make a sandbox, nothing runs.
TEST_F(Thumbnails, AThumbnailerRunsConfinedOrNotAtAll) {
    std::string bwrap;
    ASSERT_TRUE(FoundTool("bwrap", bwrap));
    const TThumbnailDesktop desktop(dir);
    std::filesystem::create_directories(dir.File("none"));
    std::filesystem::create_directories(dir.File("failing"));
    const std::string input = dir.File("notes.rsq");
    WriteAll(input, "plain words, no picture\n");
    const std::string mime = FileMimeType(input);
    ASSERT_FALSE(mime.empty());
    const std::string marker = dir.File("ran"), secret = dir.File("secret.png");
    WriteColourPicture(secret, 0x0000FF, 32, 24);
    const std::string own = Base64(WriteColourPicture(dir.File("own.png"), 0xFF0000, 32, 24));
    const std::string program = desktop.Program(
        "thumbnailer.sh", "#!/bin/sh\necho ran > '" + marker + "'\n[ -r \"$1\" ] || exit 1\n/bin/cat '" +
                              secret + "' > \"$2\" || /usr/bin/base64 -d > \"$2\" <<'END'\n" + own + "END\n");
    desktop.Thumbnailer("notes", program + " %i %o", mime + ";");
    WriteAll(dir.File("failing/bwrap"), "#!/bin/sh\nexit 1\n");
    ::chmod(dir.File("failing/bwrap").c_str(), 0755);
    const std::string usual = TThumbnailDesktop::UsualPath();
    struct TCase {
        const char* What;
        std::string Path;
        bool Made;
    } cases[] = {
        {"confined", usual, true},
        {"no sandbox program", dir.File("none"), false},
        {"a sandbox program that cannot make one", dir.File("failing") + ":" + usual, false},
    };
    int k = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        ScopedEnv onPath("PATH", c.Path.c_str());
        ScopedEnv cache("XDG_CACHE_HOME", dir.File("cache" + std::to_string(k++)).c_str());
        TRSBitmap b;
        EXPECT_EQ(LoadShellThumbnail(input, &b, 128, 128, true), c.Made);
        EXPECT_FALSE(std::filesystem::exists(marker)) << "it wrote outside its sandbox";
        if (c.Made) {
            ASSERT_EQ(b.Width(), 32);
            EXPECT_EQ(b.GetPixels(5, 5), (TRGB{0xFF, 0, 0})) << "its own picture, not the private one";
        } else {
            EXPECT_EQ(b.Width(), 0);
        }
    }
}

// A thumbnailer that fails is recorded and not run again until the file changes; the runs are
// counted by a sandbox program in front of the real one.
TEST_F(Thumbnails, AFailedThumbnailIsRecordedAndNotTriedAgainUntilTheFileChanges) {
    std::string bwrap;
    ASSERT_TRUE(FoundTool("bwrap", bwrap));
    const TThumbnailDesktop desktop(dir);
    const std::string runs = dir.File("runs");
    desktop.Program("bwrap", "#!/bin/sh\necho \"$@\" >> '" + runs + "'\nexec '" + bwrap + "' \"$@\"\n");
    const std::string file = dir.File("broken.rsq");
    WriteAll(file, std::string(3000, 'x') + "\n");
    const std::string mime = FileMimeType(file);
    ASSERT_FALSE(mime.empty());
    desktop.Thumbnailer("fail", "/bin/false %i %o", mime + ";");
    auto count = [&] {
        const std::string log = std::filesystem::exists(runs) ? ReadAll(runs) : std::string();
        // One line a start of the sandbox program; the probe runs another command.
        int n = 0;
        for (size_t p = log.find("-- /bin/false"); p != std::string::npos;
             p = log.find("-- /bin/false", p + 1))
            ++n;
        return n;
    };
    TRSBitmap b;
    EXPECT_FALSE(LoadShellThumbnail(file, &b, 128, 128, true));
    EXPECT_EQ(count(), 1);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const std::string out =
        Py("import sys, os, hashlib\nfrom PIL import Image\n"
           "f, root = sys.argv[1], sys.argv[2]\n"
           "uri = 'file://' + f\n"
           "d = root + '/thumbnails/fail/'\n"
           "apps = os.listdir(d)\n"
           "im = Image.open(d + apps[0] + '/' + hashlib.md5(uri.encode()).hexdigest() + '.png')\n"
           "print(len(apps), im.text['Thumb::URI'] == uri, im.text['Thumb::MTime'])\n",
           {file, dir.File("cache")});
    EXPECT_EQ(out, "1 True " + std::to_string(st.st_mtime) + "\n");
    EXPECT_FALSE(LoadShellThumbnail(file, &b, 128, 128, true));
    EXPECT_EQ(count(), 1) << "the record stops a second run";
    // A changed file is tried again.
    const struct timespec later[2] = {{0, UTIME_OMIT}, {st.st_mtime + 10, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), later, 0), 0);
    EXPECT_FALSE(LoadShellThumbnail(file, &b, 128, 128, true));
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(b.Width(), 0);
}

TEST_F(Thumbnails, IconsStockIconsTheComputerAndDisplayNames) {
    const std::string png = dir.File("a.png");
    WriteAll(png, std::string("\x89PNG\r\n\x1a\n", 8));
    struct Size {
        int32_t code;
        bool ok;
        int32_t atMost;
    };
    for (const Size& c : {Size{4, true, 256}, Size{2, true, 48}, Size{0, true, 32}, Size{1, true, 16},
                          Size{9, false, 0}, Size{-1, false, 0}}) {
        TRSBitmap b;
        const bool ok = GetFileIconBitmap(png, &b, c.code);
        EXPECT_EQ(ok, c.ok) << c.code;
        if (ok) {
            EXPECT_LE(b.Width(), c.atMost) << c.code;
            EXPECT_GT(b.Width(), 10) << c.code;
            EXPECT_TRUE(b.HasAlphaChannel()) << c.code;
        }
    }
    EXPECT_FALSE(GetFileIconBitmap("", nullptr, 4));

    EXPECT_EQ(StockIconName(3), "folder");
    EXPECT_EQ(StockIconName(99), "phone");
    EXPECT_EQ(StockIconName(14), "");
    TRSBitmap folder;
    ASSERT_TRUE(GetStockIconBitmap(3, &folder));
    EXPECT_GT(folder.Width(), 10);
    EXPECT_LE(folder.Width(), 256);
    TRSBitmap none;
    EXPECT_FALSE(GetStockIconBitmap(14, &none));
    EXPECT_EQ(none.Width(), 0);

    std::string name;
    TRSBitmap computer;
    GetComputerIconAndName(&computer, name);
    EXPECT_FALSE(name.empty());
    std::string again;
    GetComputerDisplayName(again);
    EXPECT_EQ(again, name);
    EXPECT_GT(computer.Width(), 10);

    struct Shown {
        std::string item;
        uint32_t flags;
        std::string name;
    };
    for (const Shown& c :
         {Shown{"/tmp/x/a picture.png", SHGDN_NORMAL, "a picture.png"},
          Shown{"/tmp/x/folder/", SHGDN_NORMAL, "folder"},
          Shown{"/tmp/x/a.png", SHGDN_FORPARSING, "/tmp/x/a.png"}, Shown{"", SHGDN_NORMAL, ""}}) {
        std::string n = "old";
        GetShellDisplayName(c.item, c.flags, n);
        EXPECT_EQ(n, c.name) << c.item;
    }
    std::string root;
    GetShellDisplayName("/", SHGDN_NORMAL, root);
    EXPECT_FALSE(root.empty()) << "the root volume's name, else its path";
}

} // namespace rs::test::thumbnails_test
