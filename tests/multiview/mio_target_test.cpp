// The multi-image I/O component's view binding (AttachedMView: loads go into the view, the
// view's going leaves no dangling target), PDF documents read page by page through the
// engine, frame counts of streams and files as the codecs see them, dates stored on a
// view's entries and read back by its texts, an image list taken in as icons, and the disk
// cache's backlog written by the caller.
#include <algorithm>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "codecs_started.h"
#include "file_util.h"
#include "graphics.h"
#include "imglist.h"
#include "mview_test_util.h"
#include "offscreen_view.h"
#include "rsformats_register.h"
#include "rsimaging.h"
#include "rsioparams.h"
#include "rsmcaches.h"
#include "rsmentrytexts.h"
#include "rsmio.h"
#include "rsmultibitmap.h"
#include "rspdfium.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"
#include "scoped_env.h"
#include "temp_dir.h"

namespace rs::test::mio_target_test {

const std::string kData = RS_TEST_DATA;
const std::string kThreePageTiff = kData + "/tiff/im_multipage_3.tif";
const std::string kSixPagePdf = kData + "/pdf/gs_6pages.pdf";

class MIOTarget : public CodecsStarted {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterFormatsUnits();
        CodecsStarted::SetUp();
    }
};

// ---- AttachedMView ----

TEST_F(MIOTarget, AttachedViewTakesTheLoadsAndItsGoingLeavesNoTarget) {
    auto view = OffscreenMView(300, 200);
    const int32_t listeners = view->BitmapChangeEventCount();
    TRastrumMIO mio;
    TRSCustomMultiBitmap* own = mio.RSMBitmap();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(mio.AttachedMView(), nullptr);

    mio.SetAttachedMView(view.get());
    EXPECT_EQ(mio.AttachedMView(), view.get());
    EXPECT_EQ(mio.RSMBitmap(), &view->RSMBitmap()) << "the view's container is used";
    ASSERT_TRUE(mio.LoadFromFile(kThreePageTiff, 0));
    EXPECT_EQ(view->ImageCount(), 3) << "the pages became the view's entries";

    // Detached: a new own container, the view keeps what it got.
    mio.SetAttachedMView(nullptr);
    EXPECT_EQ(mio.AttachedMView(), nullptr);
    ASSERT_NE(mio.RSMBitmap(), nullptr);
    EXPECT_NE(mio.RSMBitmap(), &view->RSMBitmap());
    EXPECT_EQ(mio.RSMBitmap()->Count(), 0);
    EXPECT_EQ(view->ImageCount(), 3);
    EXPECT_EQ(view->BitmapChangeEventCount(), listeners) << "the view's callback went with it";

    // A container set later replaces the view as well.
    TRSMultiBitmap container;
    mio.SetAttachedMView(view.get());
    mio.SetAttachedRSMBitmap(&container);
    EXPECT_EQ(mio.AttachedMView(), nullptr);
    EXPECT_EQ(mio.RSMBitmap(), &container);
    EXPECT_EQ(view->BitmapChangeEventCount(), listeners);

    // The view destroyed while attached: no target at all, loads fail cleanly.
    mio.SetAttachedMView(view.get());
    view.reset();
    EXPECT_EQ(mio.AttachedMView(), nullptr);
    EXPECT_EQ(mio.RSMBitmap(), nullptr);
    EXPECT_FALSE(mio.LoadFromFile(kThreePageTiff, 0));
    EXPECT_TRUE(mio.Aborting());
    EXPECT_EQ(container.Count(), 0);
}

TEST_F(MIOTarget, ComponentDestroyedFirstLeavesNoCallbackAndOtherViewsAreRefused) {
    auto view = OffscreenMView(300, 200);
    const int32_t listeners = view->BitmapChangeEventCount();
    {
        TRastrumMIO mio;
        mio.SetAttachedMView(view.get());
        EXPECT_EQ(view->BitmapChangeEventCount(), listeners + 1);
    }
    EXPECT_EQ(view->BitmapChangeEventCount(), listeners);
    view->AppendImage(kThreePageTiff, false, false); // no listener of a gone component runs

    auto plain = TopLeftView(100, 100);
    TRastrumMIO mio;
    TRSCustomMultiBitmap* own = mio.RSMBitmap();
    EXPECT_THROW(mio.SetAttachedMView(plain.get()), ERSException);
    EXPECT_EQ(mio.RSMBitmap(), own) << "a refused view changes nothing";
}

// ---- PDF pages ----

TEST_F(MIOTarget, PdfPagesLoadThroughTheEngine) {
    RegisterPdfEngine();
    ASSERT_TRUE(CheckPdfiumAvailable(true));
    TRSMultiBitmap c;
    auto mio = TRastrumMIO::CreateFromRSMBitmap(&c);
    ASSERT_TRUE(mio->LoadFromFile(kSixPagePdf, 0)) << "by content, every page";
    ASSERT_EQ(c.Count(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const TIOParams& p = *c.GetParams(i);
        EXPECT_EQ(p.FileType(), 18);
        EXPECT_EQ(p.ImageCount(), 6);
        EXPECT_EQ(p.ImageIndex(), i);
        EXPECT_GT(p.DpiX(), 0);
        EXPECT_EQ(c.GetImageDelayTime(i), 100);
        EXPECT_GT(c.GetImageWidth(i), 0);
        EXPECT_LT(c.GetImageWidth(i), c.GetImageHeight(i)) << "Letter pages stand upright";
    }

    // Into a box: each page fits it, keeping its ratio.
    c.Clear();
    ASSERT_TRUE(mio->LoadFromFilePDF(kSixPagePdf, 200, 200, ""));
    ASSERT_EQ(c.Count(), 6);
    EXPECT_LE(c.GetImageWidth(3), 200);
    EXPECT_EQ(c.GetImageHeight(3), 200);

    // A password, hostile documents, and the container's own reading, which goes through the
    // component.
    const struct {
        std::string File, Password;
        bool Loads;
        int32_t Count;
    } cases[] = {
        {"qpdf_encrypted.pdf", "", false, 0},
        {"qpdf_encrypted.pdf", "secret", true, 3},
        {"count_lie.pdf", "", false, 0}, // the engine refuses a page tree that lies
        {"huge_page.pdf", "", false, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.File + " " + k.Password);
        c.Clear();
        EXPECT_EQ(mio->LoadFromFilePDF(kData + "/pdf/" + k.File, -1, -1, k.Password), k.Loads);
        EXPECT_EQ(mio->Aborting(), !k.Loads);
        EXPECT_EQ(c.Count(), k.Count);
    }
    TRSMultiBitmap read;
    EXPECT_TRUE(read.Read(kSixPagePdf));
    EXPECT_EQ(read.Count(), 6);

    // No document: nothing loaded, a failure.
    c.Clear();
    TMemoryStream junk;
    const std::string bytes = "%PDF-1.4\nnot really a document\n";
    junk.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    junk.SetPosition(0);
    EXPECT_FALSE(mio->LoadFromStreamPDF(junk, -1, -1, ""));
    EXPECT_TRUE(mio->Aborting());
    EXPECT_EQ(c.Count(), 0);
}

// ---- the target's paint lock ----

// A container's target that logs what a load asks of it around the images, and raises when
// given the loading task or told of a loaded image if told to.
class TLoggingTarget : public TRSMultiBitmapTarget {
  public:
    using TRSMultiBitmapTarget::TRSMultiBitmapTarget;
    void LockTargetPaint() override { Log.push_back("lock"); }
    void UnlockTargetPaint() override { Log.push_back("unlock"); }
    void SetTargetProgressTask(TRSTask Task) override {
        Log.push_back(Task == TRSTask::rstLoading ? "loading"
                                                  : "task " + std::to_string(static_cast<int>(Task)));
        if (RaiseOnLoading && Task == TRSTask::rstLoading)
            throw std::runtime_error("loading refused");
    }
    void UpdateTarget() override { Log.push_back("update"); }
    void DoImageLoaded(int32_t idx) override {
        if (RaiseOnImage)
            throw std::runtime_error("image refused");
        TRSMultiBitmapTarget::DoImageLoaded(idx);
    }
    std::vector<std::string> Log;
    bool RaiseOnLoading = false, RaiseOnImage = false;
};

// The frame loader (a TIFF's pages) and the page loader (a PDF's) lock the target's painting
// around the whole load, finishing inside the lock; a load left by an exception, as it starts
// or from within the loop, unlocks it and finishes nothing.
TEST_F(MIOTarget, LoadsUnlockTheTargetsPaintingOnEveryWayOut) {
    RegisterPdfEngine();
    ASSERT_TRUE(CheckPdfiumAvailable(true));
    const std::vector<std::string> ranThrough{"lock", "loading", "update",
                                              "task " + std::to_string(static_cast<int>(TRSTask::rstUnknown)),
                                              "unlock"};
    const std::vector<std::string> leftEarly{"lock", "loading", "unlock"};
    enum class TWayOut { RunsThrough, ImageRaises, TargetRaises };
    for (const std::string& file : {kThreePageTiff, kSixPagePdf})
        for (const TWayOut way : {TWayOut::RunsThrough, TWayOut::ImageRaises, TWayOut::TargetRaises}) {
            SCOPED_TRACE(file + " way " + std::to_string(static_cast<int>(way)));
            TRSMultiBitmap c;
            TLoggingTarget target(&c);
            TRastrumMIO mio;
            mio.SetAttachedTarget(&target);
            target.RaiseOnLoading = way == TWayOut::TargetRaises;
            target.RaiseOnImage = way == TWayOut::ImageRaises;
            int32_t finished = 0;
            mio.OnFinishWork = [&](TObject*) { ++finished; };
            if (way == TWayOut::RunsThrough) {
                EXPECT_TRUE(mio.LoadFromFile(file, 0));
                EXPECT_EQ(target.Log, ranThrough);
                EXPECT_EQ(finished, 1);
                EXPECT_GT(c.Count(), 1);
            } else {
                EXPECT_THROW(mio.LoadFromFile(file, 0), std::runtime_error);
                EXPECT_EQ(target.Log, leftEarly);
                EXPECT_EQ(finished, 0);
            }
            mio.SetAttachedTarget(nullptr);
        }

    // A list of files holds the lock around the whole list, let go as well when a load raises.
    TRSMultiBitmap c;
    TLoggingTarget target(&c);
    TRastrumMIO mio;
    mio.SetAttachedTarget(&target);
    EXPECT_NO_THROW(mio.LoadFromFiles(kThreePageTiff + " | " + kThreePageTiff, true, false));
    EXPECT_EQ(c.Count(), 6);
    EXPECT_EQ(target.Log.front(), "loading");
    EXPECT_EQ(std::count(target.Log.begin(), target.Log.end(), "lock"),
              std::count(target.Log.begin(), target.Log.end(), "unlock"));
    target.Log.clear();
    target.RaiseOnImage = true;
    EXPECT_THROW(mio.LoadFromFiles(kThreePageTiff + "|" + kThreePageTiff, false, false), std::runtime_error);
    EXPECT_EQ(target.Log,
              (std::vector<std::string>{"loading", "lock", "lock", "loading", "unlock", "unlock"}));
    mio.SetAttachedTarget(nullptr);
}

// ---- frame counts ----

TEST_F(MIOTarget, FrameCountsOfStreamsAndFiles) {
    RegisterPdfEngine(); // the PDF's page tree is in a compressed object stream
    TempDir dir;
    // Four pages written by the TIFF writer, the others from the test files.
    TRSMultiBitmap pages(40, 30, 4, TRSPixelFormat::rs24RGB);
    auto writer = TRastrumMIO::CreateFromRSMBitmap(&pages);
    writer->SaveToFileTIFF(dir.File("four.tif"));
    ASSERT_FALSE(writer->Aborting());
    TRSBitmap one(20, 10, TRSPixelFormat::rs24RGB);
    one.Fill(90);
    {
        TRSMultiBitmap single;
        single.AppendImage(&one);
        single.GetImageToFile(0, dir.File("one.png"));
    }
    WriteAll(dir.File("garbage.tif"), std::string(300, '\x5a'));
    // Three DICOM frames: a multi-frame stream has its frames, counted by its record as every
    // other format's are (only a video is counted by file name alone).
    {
        TRSMultiBitmap three;
        for (uint8_t v : {10, 120, 240}) {
            TRSBitmap g(8, 6, TRSPixelFormat::rs8g);
            g.Fill(v);
            three.AppendImage(&g);
        }
        ASSERT_TRUE(three.Write(dir.File("three.dcm")));
    }

    const struct {
        std::string File;
        int32_t Count;
    } cases[] = {
        {dir.File("four.tif"), 4},
        {kThreePageTiff, 3},
        {kData + "/gif/im_anim_disposal.gif", 3},
        {kData + "/ico/icotool_pal4_pal8_rgba.ico", 3},
        {dir.File("one.png"), 1},
        {dir.File("three.dcm"), 3},
        {kSixPagePdf, 6},
        {dir.File("garbage.tif"), 0},
        {dir.File("missing.tif"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        EXPECT_EQ(GetWICFileFrameCount(c.File), c.Count);
        if (!std::filesystem::exists(c.File))
            continue;
        // From a stream, whose position comes back.
        TMemoryStream s;
        const std::string bytes = ReadAll(c.File);
        s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        s.SetPosition(0);
        EXPECT_EQ(GetWICStreamFrameCount(s), c.Count);
        EXPECT_EQ(s.Position(), 0);
    }
    TMemoryStream empty;
    EXPECT_EQ(GetWICStreamFrameCount(empty), 0);
}

// ---- dates stored on entries ----

TEST_F(MIOTarget, StoredDatesAreWhatTheTextsShow) {
    TempDir dir;
    const std::string file = dir.File("a.tif");
    std::filesystem::copy_file(kThreePageTiff, file);
    auto view = OffscreenMView(300, 200);
    view->AppendImage(file, true, false);
    const TDateTime created = 36925;   // 3 February 2001
    const TDateTime edited = 36926.75; // the next day, 18:00
    view->SetImageCreateDate(0, created);
    // The edit date is read from the file: the stored creation date stays.
    EXPECT_GT(view->GetImageEditDate(0), created + 1000);
    EXPECT_EQ(view->GetImageCreateDate(0), created);
    EXPECT_EQ(view->DefaultTextValue(0, TRSRastrumMViewDefaultText::rsdtFileCreateDate),
              LocaleDateText(created, false));
    view->SetImageEditDate(0, edited);
    EXPECT_EQ(view->GetImageEditDate(0), edited);
    EXPECT_EQ(view->DefaultTextValue(0, TRSRastrumMViewDefaultText::rsdtFileEditDateTime),
              LocaleDateText(edited, true));
    // Outside the entries: ignored.
    view->SetImageCreateDate(5, created);
    view->SetImageEditDate(-1, edited);
    EXPECT_EQ(view->GetImageCreateDate(5), 0);
}

// ---- the container's records and an image list ----

TEST_F(MIOTarget, EntryRecordsAndImageListIcons) {
    TImageList list;
    list.SetSize(8, 6);
    TBitmap picture;
    picture.SetPixelFormat(TPixelFormat::pf32bit);
    picture.SetSize(8, 6);
    for (int32_t y = 0; y < 6; ++y) {
        auto* row = static_cast<uint8_t*>(picture.ScanLine(y));
        for (int32_t x = 0; x < 8; ++x) {
            row[4 * x] = 10, row[4 * x + 1] = 20, row[4 * x + 2] = 30;
            row[4 * x + 3] = x < 4 ? 0 : 255; // left half transparent
        }
    }
    picture.SetAlphaFormat(TAlphaFormat::afDefined);
    list.Add(picture);
    list.Add(picture);
    TBitmap icon;
    ASSERT_TRUE(list.GetIcon(1, icon));
    EXPECT_FALSE(list.GetIcon(2, icon));

    TRSMultiBitmap c;
    c.Assign(&list);
    ASSERT_EQ(c.Count(), 2);
    TRSBitmap b;
    c.CopyToRSBitmap(1, &b);
    ASSERT_TRUE(b.HasAlphaChannel());
    EXPECT_EQ(static_cast<const uint8_t*>(b.AlphaChannel()->GetScanLine(0))[1], 0);
    EXPECT_EQ(static_cast<const uint8_t*>(b.AlphaChannel()->GetScanLine(0))[6], 255);

    // The records as they stand, one per entry.
    c.SetImageFileName(1, "second.png");
    ASSERT_NE(c.RS_ImageInfo(1), nullptr);
    EXPECT_EQ(c.RS_ImageInfo(1)->Filename, "second.png");
    EXPECT_EQ(c.RS_ImageInfo(1), c.GetImageInfo(1));
    EXPECT_EQ(c.RS_ImageInfo(2), nullptr);
    EXPECT_EQ(c.RS_ImageInfo(-1), nullptr);
}

// ---- the disk cache's backlog ----

TEST_F(MIOTarget, DiskCacheBacklogIsWrittenByTheCaller) {
    TempDir home;
    ScopedEnv xdg("XDG_CACHE_HOME", home.Path().c_str());
    TRSMDiskCache cache;
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex m;
    std::condition_variable cv;
    bool writerInside = false, release = false;
    std::vector<std::string> byCaller;
    std::atomic<int> written{0};
    // The writer thread is held inside its first notice until released.
    cache.OnWritten = [&](const std::string& Path, bool ok) {
        written += ok ? 1 : 0;
        std::unique_lock<std::mutex> g(m);
        if (std::this_thread::get_id() == caller) {
            byCaller.push_back(std::filesystem::path(Path).filename().string());
            return;
        }
        writerInside = true;
        cv.notify_all();
        cv.wait_for(g, std::chrono::seconds(60), [&] { return release; });
    };
    cache.SavePending(); // an empty queue: nothing
    TRSBitmap thumb(16, 12, TRSPixelFormat::rs24RGB);
    thumb.Fill(60);
    cache.SaveCachedImage(&thumb, "~rsfirst");
    {
        std::unique_lock<std::mutex> g(m);
        ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(60), [&] { return writerInside; }));
    }
    // 40 more while the writer is held: 29 wait, the caller writes the 11 oldest itself.
    for (int32_t i = 0; i < 40; ++i)
        cache.SaveCachedImage(&thumb, "~rs" + std::to_string(i));
    EXPECT_EQ(cache.PendingCount(), 30) << "29 queued and the held write";
    cache.SavePending();
    {
        std::lock_guard<std::mutex> g(m);
        ASSERT_EQ(byCaller.size(), 11u);
        for (size_t i = 0; i < byCaller.size(); ++i)
            EXPECT_EQ(byCaller[i], "~rs" + std::to_string(i)) << "oldest first";
        release = true;
    }
    cv.notify_all();
    cache.WaitForPending();
    EXPECT_EQ(written.load(), 41);
    EXPECT_TRUE(std::filesystem::exists(cache.GetCacheFolder(false) + "~rs39"));
}

} // namespace rs::test::mio_target_test
