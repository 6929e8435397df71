// The scanner engine over the scanner library's virtual test scanner: its sources and
// capabilities as the engine reads them, pages of every kind through memory strips and native
// bitmaps equal to the library's command-line front end, a feeder batch, a hand scanner's page
// of unknown height, read statuses that end a page or a batch, and a settings-only run whose
// settings come back in the next run.
#include <gtest/gtest.h>

#include <fstream>

#include "file_util.h"
#include "required_tool.h"
#include "rsdefs.h"
#include "rsioparams.h"
#include "rssettings.h"
#include "rstwain.h"
#include "rstwainparams.h"
#include "rsxbitmaps.h"
#include "sane_test_util.h"
#include "scanners.h"
#include "temp_dir.h"

namespace rs::twainsane_test {

using namespace rs::test;
using namespace twain;

class TwainSane : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("scanimage");
        ConfigFolder();
        GetGlobalSettings()->SetIsInsideTwain(false);
        Restore();
        p_.FillSourceList(&shared_);
        ASSERT_TRUE(p_.SourceListValid);
        p_.SelectedSource = 0;
        ASSERT_TRUE(p_.GetFromScanner(&shared_));
    }
    void TearDown() override { Restore(); }
    // The test scanner keeps its options from one opening to the next: the ones a test changes
    // go back to their defaults.
    static void Restore() {
        TScanStatus st;
        if (auto d = TScanner::Open("test:0", st)) {
            d->SetNumber("hand-scanner", 0);
            d->SetNumber("three-pass", 0);
            d->SetText("read-return-value", "Default");
            d->SetText("source", "Flatbed");
            d->SetText("test-picture", "Color pattern");
        }
    }
    // The frame in inches (the whole default area when not given).
    void Settings(uint32_t PixelType, uint32_t Depth, double Dpi, bool Area) {
        TRSTWSourceCaps& c = p_.Caps;
        c.fPixelType.SetCurrentValue(PixelType);
        c.fBitDepth.SetCurrentValue(static_cast<int32_t>(Depth));
        c.fXResolution.SetCurrentValue(Dpi);
        c.fYResolution.SetCurrentValue(Dpi);
        c.fAcquireFrameEnabled = true;
        c.fAcquireFrame = Area ? TRSDRect{10 / 25.4, 20 / 25.4, 40 / 25.4, 45 / 25.4}
                               : TRSDRect{0, 0, 80 / 25.4, 100 / 25.4};
    }
    TempDir dir_;
    TRSTwainShared shared_;
    TRSTwainRunSettings p_;
};

TEST_F(TwainSane, SourcesAndCapabilitiesAsTheEngineReadsThem) {
    ASSERT_EQ(p_.Sources.size(), 2u);
    EXPECT_EQ(p_.Sources[0].ProductName, "Noname frontend-tester (test:0)");
    EXPECT_EQ(p_.Sources[1].ProductName, "Noname frontend-tester (test:1)");
    std::string name;
    EXPECT_TRUE(TwainGetDefaultSourceName(&shared_, name, &p_));
    EXPECT_EQ(name, p_.Sources[0].ProductName);
    TRSTWSourceCaps& c = p_.Caps;
    EXPECT_GT(c.fXResolution.RangeMax(), 0) << "a range of resolutions";
    EXPECT_EQ(c.fPixelType.Count(), 3) << "black and white (grey at one bit), grey, colour";
    EXPECT_EQ(c.fBitDepth.Count(), 3) << "1, 8 and 16 bits";
    EXPECT_NEAR(c.fPhysicalWidth, 200 / 25.4, 1e-3);
    // 200 mm as the standard's 16.16 fixed-point inches: 200 / 25.4 x 65536 = 516030.97 rounds to
    // the nearest step (truncating would read 516030, 7.873993 in).
    EXPECT_EQ(c.fPhysicalWidth, 516031 / 65536.0);
    EXPECT_FALSE(c.fDuplexSupported);
    EXPECT_TRUE(TwainQueryCapability(p_, &shared_, ICAP_XRESOLUTION));
    EXPECT_FALSE(TwainQueryCapability(p_, &shared_, ICAP_GAMMA));
    EXPECT_EQ(p_.LastErrorStr, TwainConditionText(TWCC_CAPUNSUPPORTED));
}

TEST_F(TwainSane, PagesEqualTheFrontEndsThroughStripsAndNativeBitmaps) {
    struct Case {
        uint32_t Type;
        const char* Mode;
        uint32_t Depth;
        double Dpi;
        bool Buffered, Native, Area;
        TRSPixelFormat Format;
    };
    using F = TRSPixelFormat;
    const Case cases[] = {
        {TWPT_RGB, "Color", 8, 50, true, false, false, F::rs24RGB},
        {TWPT_RGB, "Color", 8, 300, true, true, true, F::rs24RGB},
        {TWPT_RGB, "Color", 8, 50, false, false, true, F::rs24RGB},
        {TWPT_RGB, "Color", 16, 50, true, true, false, F::rs48RGB},
        {TWPT_RGB, "Color", 16, 50, true, false, true, F::rs24RGB},
        {TWPT_GRAY, "Gray", 8, 50, true, true, false, F::rs8g},
        {TWPT_GRAY, "Gray", 8, 300, false, false, true, F::rs24RGB},
        {TWPT_GRAY, "Gray", 16, 50, true, true, true, F::rs16g},
        {TWPT_BW, "Gray", 1, 50, true, false, false, F::rs1g},
        {TWPT_BW, "Gray", 1, 300, false, true, true, F::rs1g},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Mode) + " " + std::to_string(c.Depth) + " bits " + std::to_string(c.Dpi) +
                     " dpi" + (c.Buffered ? " strips" : " native transfer") +
                     (c.Native ? " native format" : "") + (c.Area ? " area" : ""));
        Settings(c.Type, c.Depth, c.Dpi, c.Area);
        p_.BufferedTransfer = c.Buffered;
        TRSBitmap b;
        TIOParams params;
        ASSERT_TRUE(RSTW_Acquire(&b, false, p_, c.Native, &shared_, nullptr, &params, nullptr))
            << p_.LastErrorStr;
        EXPECT_EQ(b.PixelFormat(), c.Format);
        EXPECT_EQ(params.DpiX(), c.Dpi);
        std::vector<std::string> opts = {"--test-picture", "Color pattern",
                                         "--mode",         c.Mode,
                                         "--depth",        std::to_string(c.Depth),
                                         "--resolution",   std::to_string(static_cast<int>(c.Dpi))};
        if (c.Area)
            opts.insert(opts.end(), {"-l", "10", "-t", "20", "-x", "30", "-y", "25"});
        ExpectSamePixels(b, ScanimagePicture(dir_, opts));
    }
}

// The scanner parameters acquire through the engine: a run while another holds the engine
// is refused at once and says why.
TEST_F(TwainSane, ParametersRefuseARunWhileAnotherIsInProgress) {
    TRSTwainParams params;
    ASSERT_GT(params.SourceCount(), 0);
    GetGlobalSettings()->SetIsInsideTwain(true);
    TRSBitmap b;
    EXPECT_FALSE(params.Acquire(&b, false, false, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(params.LastErrorStr, "Another acquisition is in progress");
    GetGlobalSettings()->SetIsInsideTwain(false);
    EXPECT_TRUE(params.Acquire(&b, false, false, nullptr, nullptr, nullptr, nullptr)) << params.LastErrorStr;
    EXPECT_GT(b.Width(), 0);
}

TEST_F(TwainSane, FeederGivesTenPagesThenTheBatchEnds) {
    Settings(TWPT_GRAY, 8, 10, false);
    p_.Caps.fFeederEnabled = true;
    int32_t pages = 0;
    TIOParams own;
    ASSERT_TRUE(RSTW_Acquire(nullptr, true, p_, true, &shared_, nullptr, nullptr,
                             [&](TRSBitmap* B, TObject*& Params, int32_t DpiX, int32_t) {
                                 ++pages;
                                 EXPECT_GT(B->Height(), 0);
                                 EXPECT_EQ(DpiX, 10);
                                 Params = &own;
                             }));
    EXPECT_EQ(pages, 10);
    EXPECT_EQ(p_.TransferError, "") << "an empty feeder is the batch's normal end";
    EXPECT_EQ(own.DpiX(), 10);
    // A flatbed batch is one page.
    p_.Caps.fFeederEnabled = false;
    pages = 0;
    ASSERT_TRUE(RSTW_Acquire(nullptr, true, p_, true, &shared_, nullptr, nullptr,
                             [&](TRSBitmap*, TObject*&, int32_t, int32_t) { ++pages; }));
    EXPECT_EQ(pages, 1);
}

TEST_F(TwainSane, HandScannerPageIsCroppedToTheRowsReceived) {
    {
        TScanStatus st;
        auto d = TScanner::Open("test:0", st);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->SetNumber("hand-scanner", 1), TScanStatus::tsGood);
    }
    Settings(TWPT_RGB, 8, 50, false);
    std::vector<std::string> lines;
    p_.OnLog = [&](const std::string& M) { lines.push_back(M); };
    for (bool buffered : {true, false}) {
        SCOPED_TRACE(buffered ? "strips" : "native transfer");
        p_.BufferedTransfer = buffered;
        TRSBitmap b;
        ASSERT_TRUE(RSTW_Acquire(&b, false, p_, true, &shared_, nullptr, nullptr, nullptr))
            << p_.LastErrorStr;
        ExpectSamePixels(b, ScanimagePicture(dir_, {"--hand-scanner=yes", "--test-picture", "Color pattern",
                                                    "--mode", "Color", "--resolution", "50"}));
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "RSTW_XferReady : DelayImageInfo = True"), lines.end());
}

// A depth changed alone (the pixel type left as the device has it) is the depth of the
// device's current kind of picture.
TEST_F(TwainSane, DepthSetAloneKeepsTheKindOfPicture) {
    {
        TScanStatus st;
        auto d = TScanner::Open("test:0", st);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->SetText("mode", "Color"), TScanStatus::tsGood);
        ASSERT_EQ(d->SetNumber("depth", 8), TScanStatus::tsGood);
    }
    ASSERT_TRUE(p_.GetFromScanner(&shared_));
    EXPECT_EQ(p_.Caps.fPixelType.CurrentValue(), TWPT_RGB);
    p_.Caps.fBitDepth.SetCurrentValue(16);
    p_.Caps.fXResolution.SetCurrentValue(25);
    TRSBitmap b;
    ASSERT_TRUE(RSTW_Acquire(&b, false, p_, true, &shared_, nullptr, nullptr, nullptr)) << p_.LastErrorStr;
    EXPECT_EQ(b.PixelFormat(), TRSPixelFormat::rs48RGB);
}

// A three-pass scanner's frames of one colour each: the source joins them into chunky rows,
// so the engine takes them as any colour page, through the memory strips (16-bit samples kept
// whole in rs48RGB with the native format, their high bytes without it) or, when asked, the
// native transfer (a device-independent bitmap holds 8-bit samples only).
TEST_F(TwainSane, ThreePassFramesJoinIntoOnePage) {
    using enum TRSPixelFormat;
    struct Case {
        uint32_t Depth;
        const char* Order;
        bool Buffered, NativeFormat;
        TRSPixelFormat Want;
    };
    for (const Case& c : {Case{8, "RGB", true, true, rs24RGB}, Case{8, "BGR", false, true, rs24RGB},
                          Case{16, "GRB", true, true, rs48RGB}, Case{16, "BRG", true, false, rs24RGB},
                          Case{16, "RGB", false, true, rs24RGB}}) {
        SCOPED_TRACE(std::to_string(c.Depth) + " bits " + c.Order + (c.Buffered ? " strips" : " native") +
                     (c.NativeFormat ? " native format" : ""));
        {
            TScanStatus st;
            auto d = TScanner::Open("test:0", st);
            ASSERT_TRUE(d);
            ASSERT_EQ(d->SetText("mode", "Color"), TScanStatus::tsGood); // three passes are of colour
            ASSERT_EQ(d->SetNumber("three-pass", 1), TScanStatus::tsGood);
            ASSERT_EQ(d->SetText("three-pass-order", c.Order), TScanStatus::tsGood);
        }
        Settings(TWPT_RGB, c.Depth, 50, false);
        p_.BufferedTransfer = c.Buffered;
        std::vector<std::string> lines;
        p_.OnLog = [&](const std::string& M) { lines.push_back(M); };
        TRSBitmap b;
        ASSERT_TRUE(RSTW_Acquire(&b, false, p_, c.NativeFormat, &shared_, nullptr, nullptr, nullptr))
            << p_.LastErrorStr;
        EXPECT_EQ(b.PixelFormat(), c.Want);
        const std::string mode = c.Buffered ? "buffered transfer mode" : "Native transfer mode";
        EXPECT_NE(std::find(lines.begin(), lines.end(), "RSTW_XferReady : " + mode), lines.end());
        // The command-line front end reads three-pass frames of 8 bits only (at 16 it stops on
        // an assertion that the depth is 8): a 16-bit page is set beside its single-pass scan,
        // the same picture.
        std::vector<std::string> ref = {"--mode",       "Color", "--depth",        std::to_string(c.Depth),
                                        "--resolution", "50",    "--test-picture", "Color pattern"};
        if (c.Depth == 8)
            ref.insert(ref.end(), {"--three-pass=yes", "--three-pass-order", c.Order});
        ExpectSamePixels(b, ScanimagePicture(dir_, ref));
    }
}

TEST_F(TwainSane, ReadStatusesEndThePageOrTheBatch) {
    struct Case {
        const char* Value;
        const char* Text;
    };
    const Case cases[] = {
        {"SANE_STATUS_JAMMED", "Document feeder jammed"},
        {"SANE_STATUS_NO_DOCS", "Document feeder out of documents"},
        {"SANE_STATUS_IO_ERROR", "Error during device I/O"},
    };
    Settings(TWPT_GRAY, 8, 25, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        {
            TScanStatus st;
            auto d = TScanner::Open("test:0", st);
            ASSERT_TRUE(d);
            ASSERT_EQ(d->SetText("read-return-value", c.Value), TScanStatus::tsGood);
        }
        TRSBitmap b;
        p_.LastErrorStr.clear();
        EXPECT_FALSE(RSTW_Acquire(&b, false, p_, true, &shared_, nullptr, nullptr, nullptr));
        EXPECT_EQ(p_.LastErrorStr, c.Text);
        int32_t pages = 0;
        p_.TransferError.clear();
        EXPECT_FALSE(RSTW_Acquire(nullptr, true, p_, true, &shared_, nullptr, nullptr,
                                  [&](TRSBitmap*, TObject*&, int32_t, int32_t) { ++pages; }));
        EXPECT_EQ(pages, 0);
        if (std::string(c.Value) != "SANE_STATUS_NO_DOCS") {
            EXPECT_EQ(p_.TransferError, c.Text);
        }
    }
}

TEST_F(TwainSane, SettingsOnlyRunKeepsTheOptionsForTheNextRun) {
    p_.ShowSettingsOnly = true;
    Settings(TWPT_GRAY, 8, 75, false);
    TRSBitmap b;
    ASSERT_TRUE(RSTW_Acquire(&b, false, p_, true, &shared_, nullptr, nullptr, nullptr));
    const std::string kept(p_.SourceSettings.begin(), p_.SourceSettings.end());
    EXPECT_NE(kept.find("resolution=75\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("mode=Gray\n"), std::string::npos) << kept;
    // Another value on the device; the next run's source takes the kept settings back first.
    {
        TScanStatus st;
        auto d = TScanner::Open("test:0", st);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->SetNumber("resolution", 150), TScanStatus::tsGood);
    }
    p_.ShowSettingsOnly = false;
    TRSTwainRunSettings next;
    next.Sources = p_.Sources;
    next.SourceListValid = next.CapabilitiesValid = true;
    next.SourceSettings = p_.SourceSettings;
    next.LogFile = dir_.File("twain.log");
    TIOParams params;
    ASSERT_TRUE(RSTW_Acquire(&b, false, next, true, &shared_, nullptr, &params, nullptr))
        << next.LastErrorStr;
    EXPECT_EQ(params.DpiX(), 75);
    // The debug log: a line per step, the date and time first.
    const std::string log = ReadAll(dir_.File("twain.log"));
    EXPECT_NE(log.find(" : RSTW_Acquire\n"), std::string::npos);
    EXPECT_NE(log.find(" : RSTW_Acquire : end\n"), std::string::npos);
    // Settings that name what the device does not have, or say nothing, change nothing.
    next.SourceSettings = {'n', 'o', '=', '1', '\n', '=', '\n', 'x'};
    ASSERT_TRUE(RSTW_Acquire(&b, false, next, true, &shared_, nullptr, &params, nullptr));
}

} // namespace rs::twainsane_test
