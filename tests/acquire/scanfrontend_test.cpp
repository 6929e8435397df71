// The acquisition front end over the scanners: the virtual test scanner's devices listed,
// selected by index, name and device string, its settings read and written through the front
// end, and pages acquired one at a time and by feeder batch, set beside the scanner library's
// own command-line front end.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dialogs.h"
#include "forms.h"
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
    // The scan area in millimetres (left, top, right, bottom).
    void FrameMm(double L, double T, double R, double B) {
        front_.SetAcquireFrameEnabled(true);
        const double mm[4] = {L, T, R, B};
        for (int i = 0; i < 4; ++i)
            front_.SetAcquireFrame(i, mm[i] / 25.4);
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
    ASSERT_EQ(RunScanimage({"-L"}, "", "", &out), 0);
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
    // The test scanner's bed is 200 mm square. The size comes through the scanner engine's
    // negotiation as a 16.16 fixed-point number of inches, rounded to the nearest 1/65536
    // (7.874008 in), so it can differ from the exact 200 / 25.4 by up to that step.
    EXPECT_NEAR(front_.PhysicalWidth(), 200 / 25.4, 1.0 / 65536);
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
    FrameMm(5, 10, 45, 40);
    TRSBitmap b;
    TIOParams params;
    ASSERT_TRUE(front_.Acquire(&b, &params, nullptr, false)) << front_.LastError();
    EXPECT_EQ(params.DpiX(), 75);
    ExpectSamePixels(
        b, ScanimagePicture(dir_, {"--test-picture", "Color pattern", "--mode", "Color", "--depth", "8",
                                   "--resolution", "75", "-l", "5", "-t", "10", "-x", "40", "-y", "30"}));
}

// A three-pass scanner's 16-bit colour page keeps its samples through the front end when the
// native format is asked for (the command-line front end reads only 8-bit three-pass frames: the
// page is set beside the single-pass scan of the same picture).
TEST_F(ScanFrontEnd, SixteenBitThreePassPageKeepsItsSamples) {
    ASSERT_TRUE(front_.SetSource(rsaTwain, 0));
    TScanStatus st;
    {
        auto d = TScanner::Open("test:0", st);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->SetText("test-picture", "Color pattern"), TScanStatus::tsGood);
        ASSERT_EQ(d->SetText("mode", "Color"), TScanStatus::tsGood);
        ASSERT_EQ(d->SetNumber("three-pass", 1), TScanStatus::tsGood);
    }
    front_.SetPixelType(TRSAcquirePixelType::rsapFullColor16);
    front_.SetXResolution(50);
    FrameMm(0, 0, 60, 50);
    TRSBitmap b;
    TIOParams params;
    const bool ok = front_.Acquire(&b, &params, nullptr, true);
    {
        auto d = TScanner::Open("test:0", st);
        ASSERT_TRUE(d);
        d->SetNumber("three-pass", 0);
    }
    ASSERT_TRUE(ok) << front_.LastError();
    EXPECT_EQ(b.PixelFormat(), TRSPixelFormat::rs48RGB);
    ExpectSamePixels(
        b, ScanimagePicture(dir_, {"--test-picture", "Color pattern", "--mode", "Color", "--depth", "16",
                                   "--resolution", "50", "-l", "0", "-t", "0", "-x", "60", "-y", "50"}));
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

namespace rs::scanfrontend_test {

// The scanner parameters' own rules, with the test scanner's two devices as the sources.
TEST_F(ScanFrontEnd, ScannerParametersDefaultsCopiesAndSelection) {
    // Defaults: the feeder on only for an owner that collects pages; names kept to 32 bytes.
    // (read before the capabilities: the source's answer replaces them)
    TRSTwainParams multi(nullptr, true);
    EXPECT_TRUE(multi.SettingsToSend().FeederEnabled);
    EXPECT_TRUE(multi.SettingsToSend().DuplexEnabled == false); // only where supported
    TRSTwainParams p;
    EXPECT_TRUE(p.VisibleDialog());
    EXPECT_EQ(p.Language(), 0xFFFF);
    EXPECT_EQ(p.Country(), 1);
    EXPECT_EQ(p.AppProductName(), "n/a");
    p.SetAppProductName(std::string(40, 'x'));
    EXPECT_EQ(p.AppProductName(), std::string(32, 'x'));
    for (int i = 0; i < 4; ++i)
        p.SetAcquireFrame(i, 1 + i);
    p.SetAcquireFrame(4, 9); // no such edge: nothing written
    EXPECT_EQ(p.AcquireFrame(2), 3);
    EXPECT_EQ(p.AcquireFrame(4), 0);
    p.SetDefaultParams();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.AcquireFrame(i), 0) << i;

    // Sources: names past the list are empty; the default is the first.
    EXPECT_EQ(p.SourceCount(), 2);
    EXPECT_EQ(p.GetSourceName(2), "");
    EXPECT_EQ(p.GetDefaultSource(), 0);
    EXPECT_EQ(p.SourceNameToIndex("NONAME FRONTEND-TESTER (TEST:1)"), 1);
    EXPECT_FALSE(p.SelectSourceByName(""));
    EXPECT_FALSE(p.SelectSourceByName("Photo Scanner"));
    // Choosing the selected source again still tells the owner, and reads nothing again.
    int told = 0;
    p.OnSelect = [&] { ++told; };
    p.XResolution();
    ASSERT_TRUE(p.CapabilitiesValid());
    p.XResolution().SetCurrentValue(123);
    p.SetSelectedSource(0);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(p.XResolution().CurrentValue(), 123);
    p.SetSelectedSource(1);
    EXPECT_EQ(told, 2);
    EXPECT_NE(p.XResolution().CurrentValue(), 123); // the other source's own value

    // A copy has lists of its own.
    p.PixelType().SetCurrentValue(2);
    TRSTwainParams q;
    q.Assign(p);
    EXPECT_EQ(q.SelectedSource(), 1);
    EXPECT_EQ(q.PixelType().Count(), p.PixelType().Count());
    q.PixelType().Add(7);
    EXPECT_NE(q.PixelType().Count(), p.PixelType().Count());
    // Only what was changed is sent: the untouched resolution keeps the device's value.
    const TRSScanSettings s = p.SettingsToSend();
    EXPECT_EQ(s.PixelType, TRSAcquirePixelType::rsapFullColor);
    EXPECT_EQ(s.XResolution, 0);
    EXPECT_TRUE(std::isnan(s.Brightness));
}

} // namespace rs::scanfrontend_test

namespace rs::scanfrontend_test {

// The capabilities the test scanner does not offer read as the engine's "not offered" values,
// the ones it offers as its own; a copy takes the settings but not what only the source tells;
// a capability can be asked after, and Update sends what was set and reads back what it kept.
TEST_F(ScanFrontEnd, ScannerParametersEveryCapabilityThroughTheEngine) {
    using namespace twain;
    TRSTwainParams p;
    EXPECT_EQ(p.AppVersionInfo(), "n/a");
    p.SetAppProductFamily(std::string(40, 'f'));
    EXPECT_EQ(p.AppProductFamily(), std::string(32, 'f'));
    EXPECT_EQ(p.Gamma(), 2.2);
    EXPECT_EQ(p.AutoDiscardBlankPages(), -2);
    EXPECT_EQ(p.AcceptedImages(), -2);
    EXPECT_EQ(p.Highlight(), -1);
    EXPECT_EQ(p.Shadow(), -1);
    EXPECT_TRUE(p.ProgressIndicators());
    EXPECT_FALSE(p.AutoDeskew());
    EXPECT_FALSE(p.DeviceOnline());
    EXPECT_EQ(p.Filter(), TRSTWFilter::rstwUndefined);
    EXPECT_EQ(p.XScaling().Count(), 1) << "one factor of 1 when not offered";
    EXPECT_EQ(p.XScaling().CurrentValue(), 1.0);
    EXPECT_EQ(p.StandardSize().Count(), 0);
    EXPECT_EQ(p.Orientation().Count(), 1);
    EXPECT_EQ(p.Orientation()[0], TWOR_ROT0);
    EXPECT_EQ(p.BitDepth().Count(), 3);
    EXPECT_TRUE(p.IsCapabilitySupported(ICAP_XRESOLUTION));
    EXPECT_FALSE(p.IsCapabilitySupported(ICAP_AUTOMATICDESKEW));

    // Named edges are the indexed ones.
    p.SetAcquireFrameEnabled(true);
    p.SetAcquireFrameRight(1.5);
    EXPECT_EQ(p.AcquireFrame(2), 1.5);
    p.SetAcquireFrame(3, 2.5);
    EXPECT_EQ(p.AcquireFrameBottom(), 2.5);
    TRSAcquireParams front;
    front.SetAttachedTwainParams(&p);
    front.SetAcquireFrameTop(0.25);
    EXPECT_EQ(p.AcquireFrameTop(), 0.25);
    EXPECT_EQ(front.AcquireFrameLeft(), p.AcquireFrameLeft());

    // A copy: the settings, not what only the source tells.
    p.SetAutoBright(true);
    p.SetHighlight(200);
    TRSTwainParams q;
    q.EnsureCapabilities(); // else its first read would ask the source and replace the copy
    q.Assign(p);
    EXPECT_TRUE(q.AutoBright());
    EXPECT_EQ(q.Highlight(), 200);
    EXPECT_EQ(q.AppProductFamily(), p.AppProductFamily());
    EXPECT_EQ(q.AcquireFrameBottom(), 2.5);

    // Update: the resolution set goes to the device, which reads it back; the frame as the
    // device holds it, in 16.16 fixed-point inches.
    p.XResolution().SetCurrentValue(150);
    p.SetAcquireFrameLeft(10 / 25.4);
    p.SetAcquireFrameTop(20 / 25.4);
    p.SetAcquireFrameRight(60 / 25.4);
    p.SetAcquireFrameBottom(70 / 25.4);
    ASSERT_TRUE(p.Update()) << p.LastErrorStr;
    EXPECT_EQ(p.XResolution().CurrentValue(), 150);
    EXPECT_NEAR(p.AcquireFrameRight(), 60 / 25.4, 1.0 / 65536);
    EXPECT_NEAR(p.AcquireFrameBottom(), 70 / 25.4, 1.0 / 65536);
    double mm = 0;
    TScanStatus st;
    {
        auto d = TScanner::Open("test:0", st);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->GetNumber("resolution", mm), TScanStatus::tsGood);
        EXPECT_EQ(mm, 150);
        ASSERT_EQ(d->GetNumber("br-x", mm), TScanStatus::tsGood);
        EXPECT_NEAR(mm, 60, 1);
        d->SetNumber("resolution", 50);
        d->SetNumber("tl-x", 0);
        d->SetNumber("tl-y", 0);
        d->SetNumber("br-x", 80);
        d->SetNumber("br-y", 100);
    }
    // The source manager let go is loaded again by the next question.
    p.FreeResources();
    EXPECT_TRUE(p.IsCapabilitySupported(ICAP_YRESOLUTION));
}

TEST_F(ScanFrontEnd, SelectSourceThroughTheSourceDialog) {
    ASSERT_TRUE(front_.SetSource(rsaTwain, 0));
    // Without a dialog nothing is shown and nothing changes.
    SetAcquireSourceDialog(nullptr);
    EXPECT_FALSE(front_.SelectSource({}));
    std::vector<std::string> shown;
    std::string preselected;
    int32_t hue = 0;
    bool confirm = true;
    SetAcquireSourceDialog([&](TRSAcquireSourceDialogArgs& Args) {
        shown = Args.Items;
        preselected = Args.Selected;
        hue = Args.DeviceGlyphHue;
        Args.Selected = Args.Items.back();
        return confirm;
    });
    ASSERT_TRUE(front_.SelectSource({}, 30));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(preselected, shown[0]);
    EXPECT_EQ(hue, 30);
    EXPECT_EQ(front_.SelectedSource().Location, 1);
    // Cancelled: the selection stays.
    confirm = false;
    ASSERT_TRUE(front_.SetSource(rsaTwain, 0));
    EXPECT_FALSE(front_.SelectSource({rsaTwain}));
    EXPECT_EQ(front_.SelectedSource().Location, 0);
    // No source at all: the error message, and no dialog.
    shown.clear();
    TScopedDialogs dlg;
    dlg->AnswerMessage(TModalResult::mrOk);
    TRSAcquireParams none;
    EXPECT_FALSE(none.SelectSource({}));
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(dlg->Requests().size(), 1u);
    EXPECT_EQ(dlg->Requests()[0].Message, "No acquisition devices could be located on your computer.");
    EXPECT_EQ(dlg->Requests()[0].MsgType, TMsgDlgType::mtError);
    SetAcquireSourceDialog(nullptr);
}

} // namespace rs::scanfrontend_test

namespace rs::scanfrontend_test {

// Each page fills the parameters it is given (a batch: the object the callback left) with its
// layout, resolution and size; the earlier contents go.
TEST_F(ScanFrontEnd, EachPageFillsItsParameters) {
    ASSERT_TRUE(front_.SetSource(rsaTwain, 0));
    // The layout is the page's: grey becomes colour unless the native format is asked for.
    struct {
        TRSAcquirePixelType Type;
        bool Native;
        int32_t Bits, Samples;
    } const cases[] = {{TRSAcquirePixelType::rsapFullColor, false, 8, 3},
                       {TRSAcquirePixelType::rsap8BitGrayScale, false, 8, 3},
                       {TRSAcquirePixelType::rsap8BitGrayScale, true, 8, 1},
                       {TRSAcquirePixelType::rsapMonochrome, false, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Type) * 2 + c.Native);
        front_.SetPixelType(c.Type);
        front_.SetXResolution(25);
        TRSBitmap b;
        TIOParams params;
        params.SetFileName("old.tif");
        params.SetOriginalWidth(7);
        const TRGB grey{9, 9, 9};
        params.InitColorMap(1, &grey);
        ASSERT_TRUE(front_.Acquire(&b, &params, nullptr, c.Native)) << front_.LastError();
        EXPECT_EQ(params.BitsPerSample(), c.Bits);
        EXPECT_EQ(params.SamplesPerPixel(), c.Samples);
        EXPECT_EQ(params.Width(), b.Width());
        EXPECT_EQ(params.Height(), b.Height());
        EXPECT_EQ(params.OriginalWidth(), b.Width());
        EXPECT_EQ(params.OriginalHeight(), b.Height());
        EXPECT_EQ(params.DpiX(), 25);
        EXPECT_EQ(params.ColorMapCount(), 0);
        EXPECT_EQ(params.FileName(), "old.tif"); // a single page has no caption to give
    }
    // A batch: each page fills the object the callback put in place, caption (none) included.
    front_.SetPixelType(TRSAcquirePixelType::rsapFullColor);
    front_.SetFeederEnabled(true);
    std::vector<std::unique_ptr<TIOParams>> stored;
    ASSERT_TRUE(front_.Acquire(
        [&](TRSBitmap*, TObject*& Params, int32_t, int32_t) {
            stored.push_back(std::make_unique<TIOParams>());
            stored.back()->SetFileName("page");
            Params = stored.back().get();
        },
        nullptr, false));
    ASSERT_EQ(stored.size(), 10u);
    for (const auto& p : stored) {
        EXPECT_EQ(p->DpiX(), 25);
        EXPECT_GT(p->Width(), 0);
        EXPECT_EQ(p->SamplesPerPixel(), 3);
        EXPECT_EQ(p->FileName(), "");
    }
    front_.SetFeederEnabled(false);
}

} // namespace rs::scanfrontend_test
