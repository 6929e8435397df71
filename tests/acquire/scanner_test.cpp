// Scanning through the scanner library's virtual test scanner, set beside the library's own
// command-line front end on the same device and options. The library reads a private
// configuration folder that lists the test backend alone, so no real device is ever asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "file_util.h"
#include "required_tool.h"
#include "rsscanner.h"
#include "rsxbitmaps.h"
#include "scanners.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::scanner_test {

using namespace rs::test;

// The configuration folder of the process, made and named in the environment before the
// library's first question (the library reads it once).
const std::string& ConfigFolder() {
    static TempDir dir;
    static const bool made = [] {
        WriteAll(dir.File("dll.conf"), "test\n");
        WriteAll(dir.File("test.conf"), "number_of_devices 2\nmode Gray\ndepth 8\nhand-scanner false\n"
                                        "resolution 50.0\ntest-picture \"Solid black\"\n"
                                        "geometry_min 0.0\ngeometry_max 200.0\ngeometry_quant 1.0\n"
                                        "tl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n");
        ::setenv("SANE_CONFIG_DIR", dir.Path().c_str(), 1);
        return true;
    }();
    (void)made;
    return dir.Path();
}

// A netpbm image as the front end writes it: P4, P5 or P6, 8 or 16-bit samples (big-endian).
struct TPnm {
    char Kind = 0;
    int W = 0, H = 0, Max = 1;
    std::vector<uint8_t> Data;
};

bool ReadPnm(const std::string& File, TPnm& Out) {
    std::ifstream in(File, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    const auto token = [&]() {
        for (;;) {
            while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at])))
                ++at;
            if (at < s.size() && s[at] == '#')
                at = s.find('\n', at);
            else
                break;
        }
        const size_t start = at;
        while (at < s.size() && !std::isspace(static_cast<unsigned char>(s[at])))
            ++at;
        return s.substr(start, at - start);
    };
    const std::string magic = token();
    if (magic.size() != 2 || magic[0] != 'P')
        return false;
    Out.Kind = magic[1];
    Out.W = std::stoi(token());
    Out.H = std::stoi(token());
    if (Out.Kind != '4')
        Out.Max = std::stoi(token());
    ++at;
    Out.Data.assign(s.begin() + static_cast<std::ptrdiff_t>(at), s.end());
    return true;
}

// Compares the bitmap with the front end's image sample by sample: 1-bit with the bits
// inverted (the netpbm bit is black), 16-bit samples against their big-endian pairs, or
// their high bytes where the bitmap holds 8 bits.
void ExpectSamePixels(TRSBitmap& B, const TPnm& P) {
    ASSERT_EQ(B.Width(), P.W);
    ASSERT_EQ(B.Height(), P.H);
    const int channels = P.Kind == '6' ? 3 : 1;
    const int bytes = P.Max > 255 ? 2 : 1;
    const size_t pnmRow =
        P.Kind == '4' ? (static_cast<size_t>(P.W) + 7) / 8 : static_cast<size_t>(P.W) * channels * bytes;
    ASSERT_GE(P.Data.size(), pnmRow * static_cast<size_t>(P.H));
    for (int y = 0; y < P.H; ++y) {
        const uint8_t* src = P.Data.data() + pnmRow * static_cast<size_t>(y);
        const auto* row = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int x = 0; x < P.W; ++x) {
            if (P.Kind == '4') {
                const bool pnmBlack = (src[x / 8] >> (7 - x % 8)) & 1;
                const bool ourWhite = (row[x / 8] >> (7 - x % 8)) & 1;
                ASSERT_NE(pnmBlack, ourWhite) << "x " << x << " y " << y;
                continue;
            }
            for (int c = 0; c < channels; ++c) {
                const uint8_t* s = src + (static_cast<size_t>(x) * channels + c) * bytes;
                const int want16 = bytes == 2 ? s[0] << 8 | s[1] : s[0];
                int got = 0;
                switch (B.PixelFormat()) {
                case TRSPixelFormat::rs8g:
                    got = row[x];
                    break;
                case TRSPixelFormat::rs16g:
                    got = reinterpret_cast<const uint16_t*>(row)[x];
                    break;
                case TRSPixelFormat::rs24RGB:
                    got = row[3 * x + (channels == 3 ? 2 - c : 0)];
                    break;
                case TRSPixelFormat::rs48RGB:
                    got = reinterpret_cast<const uint16_t*>(row)[3 * x + c]; // red, green, blue
                    break;
                default:
                    FAIL() << "format " << static_cast<int>(B.PixelFormat());
                }
                const bool wide =
                    B.PixelFormat() == TRSPixelFormat::rs16g || B.PixelFormat() == TRSPixelFormat::rs48RGB;
                const int want = bytes == 2 && !wide ? want16 >> 8 : want16;
                ASSERT_EQ(got, want) << "x " << x << " y " << y << " channel " << c;
            }
        }
    }
}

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
            d->SetText("read-return-value", "Default");
            d->SetText("source", "Flatbed");
        }
    }
    // The front end's picture of the same device and options.
    TPnm Reference(std::vector<std::string> Options) {
        std::vector<std::string> args = {"scanimage", "-d", "test:0", "--format=pnm"};
        args.insert(args.end(), Options.begin(), Options.end());
        const std::string file = dir_.File("ref.pnm");
        EXPECT_EQ(RunTool(args, file), 0);
        TPnm p;
        EXPECT_TRUE(ReadPnm(file, p));
        return p;
    }
    TempDir dir_;
    TRSScanner scanner_;
};

TEST_F(Scanner, ListsTheDevicesTheFrontEndLists) {
    std::string out;
    ASSERT_EQ(RunToolCapture({"scanimage", "-L"}, out), 0);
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
    RunTool({"scanimage", "-d", "test:0", "--source", "Automatic Document Feeder", "--resolution", "10",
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

TEST_F(Scanner, HandScannerPageIsCroppedToTheRowsReceived) {
    ASSERT_EQ(scanner_.Device()->SetNumber("hand-scanner", 1), TScanStatus::tsGood);
    ASSERT_EQ(scanner_.Device()->SetText("test-picture", "Color pattern"), TScanStatus::tsGood);
    TRSScanSettings s;
    s.PixelType = TRSAcquirePixelType::rsapFullColor;
    s.XResolution = 50;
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
        EXPECT_NE(RunTool({"scanimage", "-d", "test:0", "--read-return-value", c.Value}, "/dev/null", err),
                  0);
        EXPECT_NE(ReadAll(err).find(std::string("sane_read: ") + c.Text), std::string::npos) << ReadAll(err);
    }
}

} // namespace rs::scanner_test
