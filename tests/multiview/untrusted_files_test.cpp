// The folder view over a folder that someone else filled: a FIFO named like a picture neither
// blocks a loader nor the view's end, a video's thumbnail comes from our own media reading
// only (an HLS playlist named .mp4 that points at a private video shows no frame of it, and no
// desktop thumbnailer is started for a video), and a folder of all of these with an SVG that
// draws for minutes and a PDF of a thousand attachments that decode to gigabytes fills or
// fails every cell, starts no program and lets the view go at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "codecs_started.h"
#include "file_util.h"
#include "graphics.h"
#include "hostile_pdf.h"
#include "qtapp.h"
#include "required_tool.h"
#include "rsmultibitmap.h"
#include "rsmview.h"
#include "rsxbitmaps.h"
#include "rsxfoldermview.h"
#include "rsxshellthumbnails.h"
#include "shellfiles.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"
#include "thumbnail_desktop.h"
#include "tool_runner.h"

namespace rs::test::untrusted_files_test {

// Opens the writing end of a FIFO after Limit, again and again until Stop: a reader waiting
// in its open then goes on (and reads an empty file), so a test of code that waits there for
// good ends, and fails, instead of hanging. Released() tells whether it had to.
class TFifoReleaser {
  public:
    TFifoReleaser(std::string Fifo, std::chrono::seconds Limit)
        : fThread([this, Fifo, Limit] {
              const auto end = std::chrono::steady_clock::now() + Limit;
              while (!fStop) {
                  if (std::chrono::steady_clock::now() > end)
                      if (const int w = ::open(Fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); w >= 0) {
                          fReleased = true;
                          ::close(w);
                      }
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              }
          }) {}
    ~TFifoReleaser() { Stop(); }
    void Stop() {
        fStop = true;
        if (fThread.joinable())
            fThread.join();
    }
    bool Released() const { return fReleased; }

  private:
    std::atomic<bool> fStop{false}, fReleased{false};
    std::thread fThread;
};

class UntrustedFolder : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        EnsureGuiApplication();
    }
    static std::unique_ptr<TRastrumFolderMView> FolderView() {
        auto v = TRastrumFolderMView::Create();
        v->SetPaintWhenOffScreen(true);
        v->SetBounds(0, 0, 600, 400);
        v->SetStoreType(TRSStoreType::rstFastThumb);
        v->SetFileTypes(TRSFolderFileTypes::rsfAllFiles);
        v->SetShowText(false);
        return v;
    }
    // Paints and pumps events until every entry has its picture (a placeholder counts) or 60 s.
    static void Settle(TRastrumMView& V, TBitmap& Out) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        const auto done = [&] {
            for (int32_t i = 0; i < V.ImageCount(); ++i)
                if (!V.ImageInfo(i)->image && !V.ImageInfo(i)->cacheImage)
                    return false;
            return V.JobsRunning() == 0;
        };
        do {
            V.PaintTo(Out);
            ProcessGuiEvents(10);
        } while (!done() && std::chrono::steady_clock::now() < end);
        V.PaintTo(Out);
    }
    // How many pixels of entry Idx's cell in the painted Out pass Match.
    static int32_t CellPixels(TRastrumMView& V, const TBitmap& Out, int32_t Idx,
                              const std::function<bool(InkRgb)>& Match) {
        const int32_t left = V.GetImageX(Idx) - V.ViewX(), top = V.GetImageY(Idx) - V.ViewY();
        int32_t n = 0;
        for (int32_t y = std::max(top, 0); y < std::min(top + V.ThumbHeight(), Out.Height()); ++y)
            for (int32_t x = std::max(left, 0); x < std::min(left + V.ThumbWidth(), Out.Width()); ++x)
                n += Match(InkPixel(Out, x, y)) ? 1 : 0;
        return n;
    }
    static int32_t IndexOf(TRastrumMView& V, const std::string& Name) {
        for (int32_t i = 0; i < V.ImageCount(); ++i)
            if (std::filesystem::path(V.GetImageFileName(i)).filename() == Name)
                return i;
        return -1;
    }
    // shown/real.mp4 (blue), private/secret.ts (red) and shown/holiday.mp4, an HLS playlist
    // naming the private one.
    void MakeVideos() {
        std::filesystem::create_directories(tmp.File("private"));
        std::filesystem::create_directories(tmp.File("shown"));
        const std::string secret = tmp.File("private/secret.ts");
        ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                           "color=c=red:duration=1:size=160x120:rate=10", "-c:v", "mpeg2video", "-f",
                           "mpegts", secret}),
                  0);
        ASSERT_EQ(RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                           "color=c=blue:duration=1:size=160x120:rate=10", "-c:v", "mpeg4",
                           tmp.File("shown/real.mp4")}),
                  0);
        WriteAll(tmp.File("shown/holiday.mp4"),
                 "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.0,\n" + secret + "\n#EXT-X-ENDLIST\n");
    }
    TempDir tmp;
};

// Listed by the folder (skipped there) and appended by name (the reader refuses it: the cell
// fails). Either way the real picture beside it fills its cell and the view ends at once.
TEST_F(UntrustedFolder, AFifoNamedLikeAPictureNeitherBlocksNorHoldsTheView) {
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "listed by the folder view" : "appended by name");
        TempDir dir;
        const std::string fifo = dir.File("photo.jpg");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        WriteColourPicture(dir.File("real.png"), 0x20C040);
        TFifoReleaser releaser(fifo, std::chrono::seconds(60));
        const auto start = std::chrono::steady_clock::now();
        {
            std::unique_ptr<TRastrumMView> v;
            if (listed) {
                auto f = FolderView();
                f->SetFolder(dir.Path());
                v = std::move(f);
            } else {
                v = TRastrumMView::Create();
                v->SetPaintWhenOffScreen(true);
                v->SetBounds(0, 0, 600, 400);
                v->SetStoreType(TRSStoreType::rstFastThumb);
                v->AppendImage(fifo, true, false);
                v->AppendImage(dir.File("real.png"), true, false);
            }
            TBitmap out(600, 400);
            Settle(*v, out);
            const int32_t real = IndexOf(*v, "real.png");
            ASSERT_GE(real, 0);
            EXPECT_EQ(v->ImageInfo(real)->SourceType, TRSSourceType::rsstDefault);
            EXPECT_GT(
                CellPixels(*v, out, real, [](InkRgb p) { return p.r == 0x40 && p.g == 0xC0 && p.b == 0x20; }),
                1000)
                << "the real picture fills its cell";
            const int32_t pipe = IndexOf(*v, "photo.jpg");
            if (listed) {
                EXPECT_EQ(pipe, -1) << "a FIFO is no picture to list";
            } else {
                ASSERT_GE(pipe, 0);
                EXPECT_EQ(v->ImageInfo(pipe)->SourceType, TRSSourceType::rsstFileIcon) << "a failed read";
            }
        } // the view joins its loaders here
        EXPECT_FALSE(releaser.Released()) << "a loader waited on the FIFO until its writing end was opened";
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
}

// The folder view's defaults: a video's thumbnail. holiday.mp4 is an HLS playlist naming a
// private video elsewhere; the desktop's video thumbnailer, first on PATH, marks that it was
// started and then does what the real one does. Neither the marker nor a frame of the private
// video (red) may appear; the real video (blue) shows its own frame.
TEST_F(UntrustedFolder, VideoThumbnailsComeFromOurOwnReadingOnly) {
    RS_REQUIRE_TOOLS("ffmpeg", "ffmpegthumbnailer");
    const TThumbnailDesktop desktop(tmp);
    const std::string marker = tmp.File("thumbnailer-ran");
    desktop.Program("ffmpegthumbnailer",
                    "#!/bin/sh\necho ran >> '" + marker + "'\nexec /usr/bin/ffmpegthumbnailer \"$@\"\n");

    ASSERT_NO_FATAL_FAILURE(MakeVideos());

    auto v = FolderView();
    v->SetFolder(tmp.File("shown"));
    ASSERT_EQ(v->ImageCount(), 2);
    TBitmap out(600, 400);
    Settle(*v, out);
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a desktop thumbnailer was started";
    const int32_t playlist = IndexOf(*v, "holiday.mp4"), real = IndexOf(*v, "real.mp4");
    ASSERT_GE(playlist, 0);
    ASSERT_GE(real, 0);
    EXPECT_EQ(v->ImageInfo(playlist)->SourceType, TRSSourceType::rsstFileIcon) << "the playlist fails";
    EXPECT_LT(CellPixels(*v, out, playlist, [](InkRgb p) { return p.r > 200 && p.g < 60 && p.b < 60; }), 100)
        << "a frame of the private video was shown";
    EXPECT_EQ(v->ImageInfo(real)->SourceType, TRSSourceType::rsstDefault);
    EXPECT_GT(CellPixels(*v, out, real, [](InkRgb p) { return p.b > 200 && p.r < 60 && p.g < 60; }), 1000)
        << "the real video's own frame";
    EXPECT_FALSE(std::filesystem::exists(marker));
}

// A sandboxed thumbnailer that a hostile file has taken over hands back, as its thumbnail.png,
// a link to a picture of the user's (red), a FIFO, or its own picture padded past any sane
// thumbnail's size: none of these is a thumbnail. The cell gets its icon, nothing red shows,
// and the user's thumbnail cache stores nothing for the file (a failure record only). The
// same thumbnailer's plain picture (blue) is shown and stored. It reads what to do from its
// input.
TEST_F(UntrustedFolder, AThumbnailerHandsBackOnlyAPlainPictureOfItsOwn) {
    std::string bwrap;
    ASSERT_TRUE(FoundTool("bwrap", bwrap));
    const TThumbnailDesktop desktop(tmp);
    std::filesystem::create_directories(tmp.File("private"));
    std::filesystem::create_directories(tmp.File("shown"));
    const std::string secret = tmp.File("private/secret.png");
    WriteColourPicture(secret, 0x0000FF);
    const std::string own = Base64(WriteColourPicture(tmp.File("private/own.png"), 0xFF0000));
    const std::string script = "#!/bin/sh\n"
                               "own() {\n"
                               "base64 -d <<'END'\n" +
                               own +
                               "END\n"
                               "}\n"
                               "case $(cat \"$1\") in\n"
                               "plain) own > \"$2\" ;;\n"
                               "link) ln -s '" +
                               secret +
                               "' \"$2\" ;;\n"
                               "fifo) mkfifo \"$2\" ;;\n"
                               "big) { own; head -c 20000000 /dev/zero; } > \"$2\" ;;\n"
                               "esac\n";
    const std::string program = desktop.Program("thumbnailer.sh", script);
    const char* kinds[] = {"plain", "link", "fifo", "big"};
    std::set<std::string> mimes;
    for (const char* kind : kinds) {
        const std::string file = tmp.File(std::string("shown/") + kind + ".rsq");
        WriteAll(file, std::string(kind) + "\n");
        mimes.insert(FileMimeType(file));
    }
    std::string mimeList;
    for (const std::string& m : mimes)
        mimeList += m + ";";
    ASSERT_EQ(mimes.count(""), 0u);
    desktop.Thumbnailer("hostile", program + " %i %o", mimeList);

    auto v = FolderView();
    v->SetEnableLoadExplorerThumbnails(true);
    v->SetFolder(tmp.File("shown"));
    ASSERT_EQ(v->ImageCount(), 4);
    TBitmap out(600, 400);
    Settle(*v, out);
    const auto red = [](InkRgb p) { return p.r > 200 && p.g < 60 && p.b < 60; };
    const auto blue = [](InkRgb p) { return p.b > 200 && p.r < 60 && p.g < 60; };
    std::set<std::string> stored;
    const std::string root = tmp.File("cache/thumbnails");
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file() && it->path().string().rfind(root + "/fail/", 0) != 0)
            stored.insert(it->path().string());
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        const std::string file = tmp.File(std::string("shown/") + kind + ".rsq");
        const int32_t i = IndexOf(*v, std::string(kind) + ".rsq");
        ASSERT_GE(i, 0);
        EXPECT_LT(CellPixels(*v, out, i, red), 100) << "the user's picture was shown";
        const std::string thumb = FreedesktopThumbnailPath(FileURI(file), 128);
        if (std::string(kind) == "plain") {
            EXPECT_EQ(v->ImageInfo(i)->SourceType, TRSSourceType::rsstDefault);
            EXPECT_GT(CellPixels(*v, out, i, blue), 1000) << "the thumbnailer's own picture";
            EXPECT_EQ(stored.count(thumb), 1u);
        } else {
            EXPECT_EQ(v->ImageInfo(i)->SourceType, TRSSourceType::rsstFileIcon) << "no thumbnail";
            EXPECT_EQ(CellPixels(*v, out, i, blue), 0);
        }
    }
    EXPECT_EQ(stored.size(), 1u) << "only the plain picture is stored";
}

// The process's peak resident memory so far, in bytes.
int64_t PeakResident() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return int64_t{u.ru_maxrss} * 1024;
}

// Everything above in one shown folder, with the usual desktop programs for these types first
// on PATH as fakes that leave a marker, and thumbnailer entries for every type present: the
// playlist fails, the real video shows its frame, the FIFO is not listed, the SVG (which draws
// for minutes) and the PDF of a thousand attachments (each 2 GiB of zeros behind 4 KB) are
// shown or fail without drawing or decoding for long; no program starts, and the view goes
// at once. (The SVG's time limit and the attachments' count are the formats' and the PDF
// document's own tests.)
TEST_F(UntrustedFolder, AFolderOfHostileFilesFillsOrFailsEveryCellAndStartsNothing) {
    RS_REQUIRE_TOOLS("ffmpeg");
    ASSERT_NO_FATAL_FAILURE(MakeVideos());
    ASSERT_EQ(::mkfifo(tmp.File("shown/photo.jpg").c_str(), 0600), 0);
    std::filesystem::copy_file(std::string(RS_TEST_DATA) + "/svg/use-bomb-blur.svg",
                               tmp.File("shown/drawing.svg"));
    WriteAll(tmp.File("shown/attachments.pdf"),
             WithAttachments(999, TwoGiBBomb(), "[/FlateDecode /FlateDecode]"));

    // From here on every program these types could start is a fake that leaves a marker.
    const TThumbnailDesktop desktop(tmp);
    const std::string marker = tmp.File("program-ran");
    for (const char* program :
         {"ffmpeg", "ffmpegthumbnailer", "totem-video-thumbnailer", "gdk-pixbuf-thumbnailer",
          "evince-thumbnailer", "rsvg-convert", "inkscape", "gs", "pdftoppm", "convert", "magick", "bwrap"})
        desktop.Program(program, "#!/bin/sh\necho " + std::string(program) + " >> '" + marker + "'\n");
    desktop.Thumbnailer("everything", "ffmpegthumbnailer -i %i -o %o -s %s",
                        "video/mp4;image/svg+xml;application/pdf;image/jpeg;application/vnd.apple.mpegurl;");

    const int64_t peakBefore = PeakResident();
    TFifoReleaser releaser(tmp.File("shown/photo.jpg"), std::chrono::seconds(60));
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration settled{}, ended{};
    {
        auto v = FolderView();
        v->SetFolder(tmp.File("shown"));
        EXPECT_EQ(IndexOf(*v, "photo.jpg"), -1) << "a FIFO is no picture to list";
        ASSERT_EQ(v->ImageCount(), 4);
        TBitmap out(600, 400);
        Settle(*v, out);
        settled = std::chrono::steady_clock::now() - start;
        for (int32_t i = 0; i < v->ImageCount(); ++i) {
            SCOPED_TRACE(v->GetImageFileName(i));
            EXPECT_TRUE(v->ImageInfo(i)->image != nullptr || v->ImageInfo(i)->cacheImage != nullptr)
                << "the cell is neither filled nor marked failed";
        }
        EXPECT_EQ(v->JobsRunning(), 0);
        EXPECT_EQ(v->ImageInfo(IndexOf(*v, "holiday.mp4"))->SourceType, TRSSourceType::rsstFileIcon);
        EXPECT_EQ(v->ImageInfo(IndexOf(*v, "drawing.svg"))->SourceType, TRSSourceType::rsstFileIcon);
        EXPECT_EQ(v->ImageInfo(IndexOf(*v, "real.mp4"))->SourceType, TRSSourceType::rsstDefault);
        const auto closing = std::chrono::steady_clock::now();
        v.reset();
        ended = std::chrono::steady_clock::now() - closing;
    }
    releaser.Stop();
    EXPECT_FALSE(releaser.Released()) << "a loader waited on the FIFO";
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a program was started: " << ReadAll(marker);
    // Bounds for a slow machine under the sanitizers, far above what a hang would pass.
    EXPECT_LT(settled, std::chrono::seconds(60));
    EXPECT_LT(ended, std::chrono::seconds(20));
    const int64_t grown = PeakResident() - peakBefore;
    EXPECT_LT(grown, int64_t{1} << 30) << "an attachment was decoded";
    std::printf(
        "hostile folder: every cell settled after %.2f s, the view ended in %.3f s, peak grew %.1f MiB\n",
        std::chrono::duration<double>(settled).count(), std::chrono::duration<double>(ended).count(),
        static_cast<double>(grown) / (1 << 20));
}

} // namespace rs::test::untrusted_files_test
