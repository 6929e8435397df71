// Scanning through the scanner library's virtual test scanner, set beside the library's own
// command-line front end on the same device and options. The library reads a private
// configuration folder that lists the test backend alone, so no real device is ever asked.
#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "file_util.h"
#include "required_tool.h"
#include "rsscanner.h"
#include "rsxbitmaps.h"
#include "sane_test_util.h"
#include "scanners.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::scanner_test {

using namespace rs::test;

class Scanner : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("scanimage");
        ConfigFolder();
        ASSERT_TRUE(scanner_.Open("test:0")) << scanner_.LastErrorStr();
    }
    // The test scanner keeps its options from one opening to the next: the ones that change how
    // it reads go back to their defaults.
    void TearDown() override {
        if (TScanner* d = scanner_.Device()) {
            d->SetNumber("hand-scanner", 0);
            d->SetNumber("three-pass", 0);
            d->SetText("read-return-value", "Default");
            d->SetNumber("read-delay", 0);
            d->SetText("source", "Flatbed");
        }
    }
    TPnm Reference(const std::vector<std::string>& Options) { return ScanimagePicture(dir_, Options); }
    TempDir dir_;
    TRSScanner scanner_;
};

TEST_F(Scanner, ListsTheDevicesTheFrontEndLists) {
    std::string out;
    ASSERT_EQ(RunScanimage({"-L"}, "", "", &out), 0);
    const std::vector<TScannerInfo> ours = TRSScanner::Sources();
    ASSERT_EQ(ours.size(), 2u);
    for (const TScannerInfo& s : ours) {
        EXPECT_NE(out.find("device `" + s.Name + "' is a " + s.Vendor + " " + s.Model + " " + s.Type),
                  std::string::npos)
            << s.Name << "\n"
            << out;
    }
    EXPECT_EQ(ours[0].Name, "test:0");
    EXPECT_EQ(ours[1].Name, "test:1");
    TScanStatus status;
    EXPECT_EQ(TScanner::Open("nosuch:0", status), nullptr);
    EXPECT_NE(status, TScanStatus::tsGood);
}

TEST_F(Scanner, PagesEqualTheFrontEndsPixelForPixel) {
    using enum TRSAcquirePixelType;
    struct Case {
        TRSAcquirePixelType Type;
        const char* Mode;
        int Depth;
        int Dpi;
        bool Native;
        TRSPixelFormat Format;
        bool Area;
    };
    const Case cases[] = {
        {rsapFullColor, "Color", 8, 50, false, TRSPixelFormat::rs24RGB, false},
        {rsapFullColor, "Color", 8, 300, true, TRSPixelFormat::rs24RGB, true},
        {rsapFullColor16, "Color", 16, 50, true, TRSPixelFormat::rs48RGB, false},
        {rsapFullColor16, "Color", 16, 50, false, TRSPixelFormat::rs24RGB, true},
        {rsap8BitGrayScale, "Gray", 8, 50, true, TRSPixelFormat::rs8g, false},
        {rsap8BitGrayScale, "Gray", 8, 300, false, TRSPixelFormat::rs24RGB, true},
        {rsap16BitGrayScale, "Gray", 16, 50, true, TRSPixelFormat::rs16g, true},
        {rsap16BitGrayScale, "Gray", 16, 50, false, TRSPixelFormat::rs24RGB, false},
        {rsapMonochrome, "Gray", 1, 50, false, TRSPixelFormat::rs1g, false},
        {rsapMonochrome, "Gray", 1, 300, true, TRSPixelFormat::rs1g, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Mode) + " " + std::to_string(c.Depth) + " bits " + std::to_string(c.Dpi) +
                     " dpi" + (c.Native ? " native" : "") + (c.Area ? " area" : ""));
        ASSERT_EQ(scanner_.Device()->SetText("test-picture", "Color pattern"), TScanStatus::tsGood);
        TRSScanSettings s;
        s.PixelType = c.Type;
        s.XResolution = s.YResolution = c.Dpi;
        // The area 10 mm in, 20 mm down, 30 by 25 mm; else the whole default area.
        s.AcquireFrameEnabled = true;
        s.AcquireFrame = c.Area ? TRSDRect{10 / 25.4, 20 / 25.4, 40 / 25.4, 45 / 25.4}
                                : TRSDRect{0, 0, 80 / 25.4, 100 / 25.4};
        ASSERT_TRUE(scanner_.Apply(s)) << scanner_.LastErrorStr();
        EXPECT_TRUE(scanner_.IsPixelTypeSupported(c.Type));
        TRSBitmap b;
        int32_t dpiX = 0, dpiY = 0;
        ASSERT_EQ(scanner_.AcquirePage(b, c.Native, nullptr, nullptr, &dpiX, &dpiY), TRSScanEnd::rsseDone)
            << scanner_.LastErrorStr();
        EXPECT_EQ(b.PixelFormat(), c.Format);
        EXPECT_EQ(dpiX, c.Dpi);
        EXPECT_EQ(dpiY, c.Dpi);
        std::vector<std::string> opts = {
            "--test-picture", "Color pattern",         "--mode",       c.Mode,
            "--depth",        std::to_string(c.Depth), "--resolution", std::to_string(c.Dpi)};
        if (c.Area)
            opts.insert(opts.end(), {"-l", "10", "-t", "20", "-x", "30", "-y", "25"});
        ExpectSamePixels(b, Reference(opts));
    }
}

TEST_F(Scanner, ProgressRisesToAHundredAndAbortStopsThePage) {
    TRSScanSettings s;
    s.PixelType = TRSAcquirePixelType::rsapFullColor;
    s.XResolution = 300;
    ASSERT_TRUE(scanner_.Apply(s));
    std::vector<int32_t> seen;
    TRSBitmap b;
    ASSERT_EQ(scanner_.AcquirePage(
                  b, false, [&](TObject*, int32_t per) { seen.push_back(per); }, nullptr),
              TRSScanEnd::rsseDone);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
    // An abort asked from the progress ends the page; the next page reads whole again.
    bool abort = false;
    TRSBitmap c;
    EXPECT_EQ(scanner_.AcquirePage(
                  c, false, [&](TObject*, int32_t) { abort = true; }, &abort),
              TRSScanEnd::rsseCancelled);
    TRSBitmap d;
    ASSERT_EQ(scanner_.AcquirePage(d, false, nullptr, nullptr), TRSScanEnd::rsseDone);
    EXPECT_EQ(d.Height(), b.Height());
}

// A reader slowed down (as on a machine with every core taken) still ends the frame by itself
// when the page is aborted: the rest of the frame is read and thrown away for as long as data
// keeps coming, and the reader is never cancelled in the middle (a reader cancelled there can die
// holding a lock of the C library, and the process then hangs at its next thread start or
// allocation). The test reader pauses 0.2 s after each of the 18 buffers of this frame, so the
// aborted page can only end once the 17 after the first have come: 3.4 s of pauses at least,
// where the abort used to cancel the reader after 2 s.
TEST_F(Scanner, AbortOfASlowFrameWaitsForTheReaderToEndIt) {
    TRSScanSettings s;
    s.PixelType = TRSAcquirePixelType::rsap8BitGrayScale;
    s.XResolution = s.YResolution = 300;
    s.AcquireFrameEnabled = true;
    s.AcquireFrame = TRSDRect{0, 0, 80 / 25.4, 100 / 25.4};
    ASSERT_TRUE(scanner_.Apply(s)) << scanner_.LastErrorStr();
    TScanner* d = scanner_.Device();
    // The plain picture: the reader hands it over in buffers of 64 KiB.
    ASSERT_EQ(d->SetText("test-picture", "Solid black"), TScanStatus::tsGood);
    ASSERT_EQ(d->SetNumber("read-delay", 1), TScanStatus::tsGood);
    ASSERT_EQ(d->SetNumber("read-delay-duration", 200000), TScanStatus::tsGood);
    bool abort = false;
    TRSBitmap b;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(scanner_.AcquirePage(
                  b, false, [&](TObject*, int32_t) { abort = true; }, &abort),
              TRSScanEnd::rsseCancelled);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 3.0);
    // The next page reads whole.
    d->SetNumber("read-delay", 0);
    TRSBitmap c;
    ASSERT_EQ(scanner_.AcquirePage(c, false, nullptr, nullptr), TRSScanEnd::rsseDone);
    EXPECT_EQ(c.Height(), 1181);
}

TEST_F(Scanner, FeederGivesTenPagesThenReportsItEmpty) {
    TRSScanSettings s;
    s.FeederEnabled = true;
    s.XResolution = 10;
    ASSERT_TRUE(scanner_.Apply(s)) << scanner_.LastErrorStr();
    EXPECT_TRUE(scanner_.FeederSupported());
    int32_t pages = 0;
    TRSScanEnd end;
    const int32_t n = scanner_.AcquireBatch(
        [&](TRSBitmap* B, TObject*&, int32_t DpiX, int32_t) {
            ++pages;
            EXPECT_GT(B->Height(), 0);
            EXPECT_EQ(DpiX, 10);
        },
        false, nullptr, nullptr, end);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(pages, 10);
    EXPECT_EQ(end, TRSScanEnd::rsseFeederEmpty);
    EXPECT_EQ(scanner_.LastErrorStr(), "Document feeder out of documents");
    // The front end's batch on the same options ends after as many pages with the same text.
    const std::string err = dir_.File("err.txt");
    RunScanimage({"-d", "test:0", "--source", "Automatic Document Feeder", "--resolution", "10",
                  "--batch=" + dir_.File("p%d.pnm")},
                 "/dev/null", err);
    EXPECT_TRUE(std::filesystem::exists(dir_.File("p10.pnm")));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("p11.pnm")));
    EXPECT_NE(ReadAll(err).find("sane_start: Document feeder out of documents"), std::string::npos);
    // A flatbed batch is one page.
    s.FeederEnabled = false;
    ASSERT_TRUE(scanner_.Apply(s));
    EXPECT_EQ(scanner_.AcquireBatch(nullptr, false, nullptr, nullptr, end), 1);
    EXPECT_EQ(end, TRSScanEnd::rsseDone);
}

// Line art through the feeder: every page of the batch equals the front end's page of the same
// number (its set bit black, ours white: each page turned once, the last one too, and nothing
// turned again after the batch).
TEST_F(Scanner, LineArtFeederPagesEachEqualTheFrontEndsPage) {
    ASSERT_EQ(scanner_.Device()->SetText("test-picture", "Color pattern"), TScanStatus::tsGood);
    TRSScanSettings s;
    s.FeederEnabled = true;
    s.XResolution = s.YResolution = 25;
    s.PixelType = TRSAcquirePixelType::rsapMonochrome;
    s.AcquireFrameEnabled = true;
    s.AcquireFrame = TRSDRect{0, 0, 40 / 25.4, 30 / 25.4};
    ASSERT_TRUE(scanner_.Apply(s)) << scanner_.LastErrorStr();
    std::vector<std::unique_ptr<TRSBitmap>> pages;
    TRSScanEnd end;
    scanner_.AcquireBatch(
        [&](TRSBitmap* B, TObject*&, int32_t, int32_t) {
            pages.push_back(std::make_unique<TRSBitmap>());
            pages.back()->Assign(B);
        },
        true, nullptr, nullptr, end);
    ASSERT_EQ(pages.size(), 10u);
    EXPECT_EQ(end, TRSScanEnd::rsseFeederEmpty);
    RunTool({"scanimage",
             "-d",
             "test:0",
             "--source",
             "Automatic Document Feeder",
             "--test-picture",
             "Color pattern",
             "--mode",
             "Gray",
             "--depth",
             "1",
             "--resolution",
             "25",
             "-l",
             "0",
             "-t",
             "0",
             "-x",
             "40",
             "-y",
             "30",
             "--batch=" + dir_.File("p%d.pnm")},
            "/dev/null", "/dev/null");
    for (size_t i : {size_t{0}, size_t{9}}) {
        SCOPED_TRACE(i);
        TPnm ref;
        ASSERT_TRUE(ReadPnm(dir_.File("p" + std::to_string(i + 1) + ".pnm"), ref));
        EXPECT_EQ(pages[i]->PixelFormat(), TRSPixelFormat::rs1g);
        ExpectSamePixels(*pages[i], ref);
    }
    scanner_.Device()->SetText("test-picture", "Solid black");
}

TEST_F(Scanner, HandScannerPageIsCroppedToTheRowsReceived) {
    ASSERT_EQ(scanner_.Device()->SetNumber("hand-scanner", 1), TScanStatus::tsGood);
    ASSERT_EQ(scanner_.Device()->SetText("test-picture", "Color pattern"), TScanStatus::tsGood);
    TRSScanSettings s;
    s.PixelType = TRSAcquirePixelType::rsapFullColor;
    s.XResolution = 50;
    s.AcquireFrameEnabled = true; // the default area: the scanner keeps what a test before set
    s.AcquireFrame = {0, 0, 80 / 25.4, 100 / 25.4};
    ASSERT_TRUE(scanner_.Apply(s));
    TScanParameters p;
    ASSERT_EQ(scanner_.Device()->Parameters(p), TScanStatus::tsGood);
    EXPECT_EQ(p.Lines, -1);
    TRSBitmap b;
    ASSERT_EQ(scanner_.AcquirePage(b, true, nullptr, nullptr), TRSScanEnd::rsseDone)
        << scanner_.LastErrorStr();
    ExpectSamePixels(b, Reference({"--hand-scanner=yes", "--test-picture", "Color pattern", "--mode", "Color",
                                   "--resolution", "50"}));
}

TEST_F(Scanner, ThreePassFramesFillTheChannelsOfOnePage) {
    struct Case {
        int Depth;
        bool Native;
        const char* Order;
        TRSPixelFormat Format;
    };
    const Case cases[] = {
        {8, false, "RGB", TRSPixelFormat::rs24RGB},
        {8, true, "BGR", TRSPixelFormat::rs24RGB},
        {16, true, "GRB", TRSPixelFormat::rs48RGB},
        {16, false, "RGB", TRSPixelFormat::rs24RGB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Depth) + " bits " + c.Order + (c.Native ? " native" : ""));
        TRSScanSettings s;
        s.PixelType =
            c.Depth == 16 ? TRSAcquirePixelType::rsapFullColor16 : TRSAcquirePixelType::rsapFullColor;
        s.XResolution = 50;
        s.AcquireFrameEnabled = true;
        s.AcquireFrame = {0, 0, 80 / 25.4, 100 / 25.4};
        ASSERT_TRUE(scanner_.Apply(s));
        ASSERT_EQ(scanner_.Device()->SetNumber("three-pass", 1), TScanStatus::tsGood);
        ASSERT_EQ(scanner_.Device()->SetText("three-pass-order", c.Order), TScanStatus::tsGood);
        ASSERT_EQ(scanner_.Device()->SetText("test-picture", "Color pattern"), TScanStatus::tsGood);
        std::vector<int32_t> seen;
        TRSBitmap b;
        ASSERT_EQ(scanner_.AcquirePage(
                      b, c.Native, [&](TObject*, int32_t per) { seen.push_back(per); }, nullptr),
                  TRSScanEnd::rsseDone)
            << scanner_.LastErrorStr();
        EXPECT_EQ(b.PixelFormat(), c.Format);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_EQ(seen.back(), 100);
        // The front end reads three-pass frames of 8 bits only: a 16-bit page is set beside its
        // single-pass scan, the same picture.
        std::vector<std::string> ref = {"--mode",       "Color", "--depth",        std::to_string(c.Depth),
                                        "--resolution", "50",    "--test-picture", "Color pattern"};
        if (c.Depth == 8)
            ref.insert(ref.end(), {"--three-pass=yes", "--three-pass-order", c.Order});
        ExpectSamePixels(b, Reference(ref));
    }
}

TEST_F(Scanner, ReadStatusesEndThePageOrTheBatch) {
    struct Case {
        const char* Value;
        TRSScanEnd End;
        const char* Text;
    };
    const Case cases[] = {
        {"SANE_STATUS_JAMMED", TRSScanEnd::rsseJammed, "Document feeder jammed"},
        {"SANE_STATUS_NO_DOCS", TRSScanEnd::rsseFeederEmpty, "Document feeder out of documents"},
        {"SANE_STATUS_IO_ERROR", TRSScanEnd::rsseFailed, "Error during device I/O"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        ASSERT_EQ(scanner_.Device()->SetText("read-return-value", c.Value), TScanStatus::tsGood);
        TRSBitmap b;
        EXPECT_EQ(scanner_.AcquirePage(b, false, nullptr, nullptr), c.End);
        EXPECT_EQ(scanner_.LastErrorStr(), c.Text);
        TRSScanEnd end;
        int32_t pages = 0;
        EXPECT_EQ(scanner_.AcquireBatch([&](TRSBitmap*, TObject*&, int32_t, int32_t) { ++pages; }, false,
                                        nullptr, nullptr, end),
                  0);
        EXPECT_EQ(pages, 0);
        EXPECT_EQ(end, c.End);
        // The front end stops on the same status with the same text.
        const std::string err = dir_.File("err.txt");
        EXPECT_NE(RunScanimage({"-d", "test:0", "--read-return-value", c.Value}, "/dev/null", err), 0);
        EXPECT_NE(ReadAll(err).find(std::string("sane_read: ") + c.Text), std::string::npos) << ReadAll(err);
    }
}

} // namespace rs::scanner_test
