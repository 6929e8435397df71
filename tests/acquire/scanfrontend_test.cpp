// The acquisition front end over the scanners: the virtual test scanner's devices listed,
// selected by index, name and device string, its settings read and written through the front
// end, and pages acquired one at a time and by feeder batch, set beside the scanner library's
// own command-line front end.
#include <gtest/gtest.h>

#include <cmath>

#include "required_tool.h"
#include "rsacquireparams.h"
#include "rsioparams.h"
#include "rstwainparams.h"
#include "rsxbitmaps.h"
#include "sane_test_util.h"
#include "scanners.h"
#include "stringlist.h"

namespace rs::scanfrontend_test {

using namespace rs::test;
using enum TRSAcquireApi;

class ScanFrontEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("scanimage");
        ConfigFolder();
        front_.SetAttachedTwainParams(&twain_);
    }
    void TearDown() override {
        TScanStatus s;
        if (auto d = TScanner::Open("test:0", s))
            d->SetText("source", "Flatbed");
    }
    TempDir dir_;
    TRSTwainParams twain_;
    TRSAcquireParams front_;
};

TEST_F(ScanFrontEnd, ListsAndSelectsTheScanners) {
    // Nothing stored: the scanners are the interface, their first source the selection.
    EXPECT_EQ(front_.SelectedSourceApi(), rsaTwain);
    EXPECT_EQ(front_.SelectedSource().Location, 0);
    TStringList list;
    front_.FillListWithSources(list, {rsaTwain}, false);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], "Noname frontend-tester (test:0)||0||TWN||---");
    EXPECT_EQ(list[1], "Noname frontend-tester (test:1)||1||TWN||---");
    // The same devices the command-line front end lists, by their model and device name.
    std::string out;
    ASSERT_EQ(RunToolCapture({"scanimage", "-L"}, out), 0);
    for (const char* dev : {"test:0", "test:1"})
        EXPECT_NE(out.find(std::string("device `") + dev + "' is a Noname frontend-tester"),
                  std::string::npos);

    ASSERT_TRUE(front_.SetSourceByStr(list[1]));
    EXPECT_EQ(front_.SelectedSource(), StrToAcquireSource(list[1]));
    // An index past the list and a name no source has are refused and keep the selection.
    EXPECT_FALSE(front_.SetSource(rsaTwain, 2));
    EXPECT_EQ(front_.LastError(), "Source not found");
    EXPECT_FALSE(front_.SetSource(rsaTwain, std::string("Flatbed 3000")));
    EXPECT_EQ(front_.SelectedSource().Location, 1);
    // Names ignore case; a beginning selects the first source it begins.
    EXPECT_TRUE(front_.SetSource(rsaTwain, std::string("noname FRONTEND-tester (test:0)")));
    EXPECT_EQ(front_.SelectedSource().Location, 0);
    EXPECT_TRUE(front_.SetSourceByStr("noname frontend-tester (test:1)"));
    EXPECT_EQ(front_.SelectedSource().Location, 1);
    EXPECT_TRUE(front_.SetSource(rsaTwain, std::string("Noname")));
    EXPECT_EQ(front_.SelectedSource().Location, 0);
    EXPECT_EQ(front_.FindSourceByName("NONAME frontend-tester (test:1)").Location, 1);
}

TEST_F(ScanFrontEnd, SettingsReadAndWriteThroughTheFrontEnd) {
    ASSERT_TRUE(front_.SetSource(rsaTwain, 0));
    using enum TRSAcquirePixelType;
    for (TRSAcquirePixelType t :
         {rsapMonochrome, rsap8BitGrayScale, rsap16BitGrayScale, rsapFullColor, rsapFullColor16, rsapOther})
        EXPECT_TRUE(front_.IsPixelTypeSupported(t)) << static_cast<int>(t);
    EXPECT_TRUE(front_.BitDepthIsPerChannel());
    for (TRSAcquirePixelType t :
         {rsapMonochrome, rsap8BitGrayScale, rsap16BitGrayScale, rsapFullColor, rsapFullColor16}) {
        front_.SetPixelType(t);
        EXPECT_EQ(front_.PixelType(), t) << static_cast<int>(t);
    }
    front_.SetXResolution(75);
    front_.SetYResolution(75);
    EXPECT_EQ(front_.XResolution(), 75);
    // The test scanner's bed is 200 mm square.
    EXPECT_NEAR(front_.PhysicalWidth(), 200 / 25.4, 1e-9);
    EXPECT_EQ(front_.PhysicalWidthPixels(), static_cast<int32_t>(75 * 200 / 25.4));
    front_.SetRotation(TRSAcquireRotation::rsar180CW);
    EXPECT_EQ(front_.Rotation(), TRSAcquireRotation::rsar180CW);
    front_.SetOrientation(TRSAcquireOrientation::rsaoLandscape);
    EXPECT_EQ(front_.Orientation(), TRSAcquireOrientation::rsaoLandscape);
    EXPECT_FALSE(front_.DuplexSupported());
    // Without an interface the neutral values, writes ignored.
    TRSAcquireParams none;
    none.SetXResolution(300);
    EXPECT_EQ(none.XResolution(), 0);
    EXPECT_EQ(none.PixelType(), rsapFullColor);
    EXPECT_EQ(none.BitDepth(), 8);
    EXPECT_TRUE(none.AcquireFrameEnabled());
    EXPECT_FALSE(none.IsPixelTypeSupported(rsapFullColor));
    EXPECT_TRUE(none.IsPixelTypeSupported(rsapOther));
    TRSBitmap b;
    EXPECT_FALSE(none.Acquire(&b, nullptr, nullptr, false));
}

TEST_F(ScanFrontEnd, OneImageEqualsTheCommandLineFrontEnds) {
    ASSERT_TRUE(front_.SetSource(rsaTwain, 0));
    TScanStatus st;
    {
        auto d = TScanner::Open("test:0", st);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->SetText("test-picture", "Color pattern"), TScanStatus::tsGood);
    }
    front_.SetPixelType(TRSAcquirePixelType::rsapFullColor);
    front_.SetXResolution(75);
    front_.SetAcquireFrameEnabled(true);
    const double frame[4] = {5, 10, 45, 40}; // millimetres
    for (int i = 0; i < 4; ++i)
        front_.SetAcquireFrame(i, frame[i] / 25.4);
    TRSBitmap b;
    TIOParams params;
    ASSERT_TRUE(front_.Acquire(&b, &params, nullptr, false)) << front_.LastError();
    EXPECT_EQ(params.DpiX(), 75);
    ExpectSamePixels(
        b, ScanimagePicture(dir_, {"--test-picture", "Color pattern", "--mode", "Color", "--depth", "8",
                                   "--resolution", "75", "-l", "5", "-t", "10", "-x", "40", "-y", "30"}));
}

TEST_F(ScanFrontEnd, FeederBatchThroughTheCallbackStopsWhenAborted) {
    ASSERT_TRUE(front_.SetSource(rsaTwain, 0));
    front_.SetFeederEnabled(true);
    front_.SetXResolution(10);
    int32_t pages = 0;
    ASSERT_TRUE(front_.Acquire([&](TRSBitmap* B, TObject*&, int32_t, int32_t) { pages += B->Height() > 0; },
                               nullptr, false));
    EXPECT_EQ(pages, 10);
    // The empty feeder at the end is the batch's normal end, not an error.
    EXPECT_EQ(front_.LastError(), "");
    pages = 0;
    ASSERT_TRUE(front_.Acquire(
        [&](TRSBitmap*, TObject*&, int32_t, int32_t) {
            if (++pages == 3)
                front_.SetAborting(true);
        },
        nullptr, false));
    EXPECT_EQ(pages, 3);
}

} // namespace rs::scanfrontend_test
