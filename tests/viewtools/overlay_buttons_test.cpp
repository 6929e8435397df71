// The overlay buttons: their hit zones, the zoom button toggling between fit and 100 %, the
// keys that step the frames of a GIF, what the window shows with and without hovering, and
// a view too narrow for them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "golden_png.h"
#include "graphics.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rsioparams.h"
#include "rsviewtools_keys.h"
#include "rsxbuttons.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "tool_view.h"

namespace rs {
namespace overlay_buttons_test {

using B = TRSVButton;

// The rows of a 24-bit bitmap, to compare two window pictures.
std::vector<uint8_t> Pixels(const TBitmap& Bmp) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < Bmp.Height(); ++y) {
        const uint8_t* r = Bmp.ScanLine(y);
        out.insert(out.end(), r, r + 3 * Bmp.Width());
    }
    return out;
}

class OverlayButtons : public test::TToolViewTest {
  protected:
    void SetUp() override {
        TToolViewTest::SetUp();
        v = test::ViewOverBackground(400, 300, 800, 600, 0x806040);
        v->Fit();
    }
    TRSButtonInteraction& Tool() { return *ButtonParams(*v); }
    void All() { SetShowButtons(*v, {B::rsbtPrevious, B::rsbtNext, B::rsbtZoomIn, B::rsbtZoomOut}); }
    std::vector<uint8_t> Shot() {
        TBitmap b(0, 0);
        v->GrabClient(b);
        return Pixels(b);
    }
};

TEST_F(OverlayButtons, HitZones) {
    All();
    ASSERT_TRUE(Tool().Enabled());
    // s = 25, o = 40, half 12: the left strip is x < 77, the right x > 323, the corner also y > 223.
    struct Case {
        TPoint At;
        bool Hit;
        B Want;
    };
    const Case cases[] = {
        {{5, 3}, true, B::rsbtPrevious},
        {{76, 150}, true, B::rsbtPrevious},
        {{10, 297}, true, B::rsbtPrevious},
        {{77, 150}, false, {}},
        {{200, 150}, false, {}},
        {{324, 10}, true, B::rsbtNext},
        {{324, 223}, true, B::rsbtNext},
        {{324, 224}, true, B::rsbtZoomIn},
        {{399, 299}, true, B::rsbtZoomIn},
        {{323, 290}, false, {}},
    };
    for (const Case& c : cases) {
        B got{};
        EXPECT_EQ(Tool().FindButtonAt(c.At.X, c.At.Y, got), c.Hit) << c.At.X << "," << c.At.Y;
        if (c.Hit) {
            EXPECT_EQ(got, c.Want) << c.At.X << "," << c.At.Y;
        }
    }
    // A button the application hides has no zone.
    Tool().OnButtonState = [](TObject*, B Button, bool& Visible, bool&) { Visible = Button != B::rsbtNext; };
    B got{};
    EXPECT_FALSE(Tool().FindButtonAt(330, 10, got));
    EXPECT_EQ(Tool().GetButtonState(B::rsbtNext), 0);
}

TEST_F(OverlayButtons, TheZoomButtonTogglesFitAndFullSize) {
    All();
    EXPECT_EQ(v->ZoomX(), 50);
    EXPECT_EQ(Tool().ZoomState(), B::rsbtZoomIn);
    test::ClickAt(*v, 390, 290);
    EXPECT_EQ(v->ZoomX(), 100);
    EXPECT_EQ(Tool().ZoomState(), B::rsbtZoomOut);
    test::ClickAt(*v, 390, 290);
    EXPECT_EQ(v->ZoomX(), 50);
    // A right click only tells.
    int told = 0;
    Tool().OnButtonClickEx = [&](TObject*, B, TMouseButton, TShiftState, bool& Handled) {
        ++told;
        Handled = false;
    };
    test::ClickAt(*v, 390, 290, {}, TMouseButton::mbRight);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(v->ZoomX(), 50);
    // An application that handles the click keeps the view as it is.
    Tool().OnButtonClick = [](TObject*, B, TMouseButton, TShiftState, bool&) {};
    test::ClickAt(*v, 390, 290);
    EXPECT_EQ(v->ZoomX(), 50);
}

TEST_F(OverlayButtons, PageKeysStepTheFrames) {
    RS_REQUIRE_TOOLS("convert");
    test::TempDir dir;
    const std::string gif = dir.File("three.gif");
    ASSERT_EQ(test::RunTool({"convert", "-size", "60x40", "xc:red", "xc:lime", "xc:blue", gif}), 0);
    ASSERT_TRUE(v->IO().LoadFromFileAuto(gif));
    ASSERT_EQ(v->IO().Params().ImageCount(), 3);
    All();
    struct Step {
        TVirtualKey Key;
        int32_t Index;
        uint8_t Green; // the frame's green, to see it was loaded
    };
    const Step steps[] = {{vkNext, 1, 255}, {vkNext, 2, 0}, {vkHome, 0, 0}, {vkEnd, 2, 0}, {vkPrior, 1, 255}};
    for (const Step& s : steps) {
        TVirtualKey k = s.Key;
        v->KeyDown(k, {});
        k = s.Key;
        v->KeyUp(k, {});
        EXPECT_EQ(v->IO().Params().ImageIndex(), s.Index) << int(s.Key);
        EXPECT_EQ(v->RSBitmap()->GetPixels(5, 5).g, s.Green) << int(s.Key);
    }
}

// While the application handles the buttons' clicks (OnButtonClickEx), the view's Seek
// clicks them: the previous or the next button with the left mouse button, with Shift for the
// first and the last frame, whatever NavigateLayers asks; CanSeek is the button's enabled
// state. Without that handler Seek walks the layers again.
TEST_F(OverlayButtons, SeekClicksTheButtonsTheApplicationHandles) {
    using D = TRSIOSeekDestination;
    All();
    v->LayersAdd(TRSLayerKind::rslkShape);
    v->LayersAdd(TRSLayerKind::rslkShape);
    ASSERT_EQ(v->LayersCount(), 3);
    v->SetLayersCurrent(0);
    struct Click {
        B Button;
        TMouseButton Mouse;
        bool Shift;
    };
    std::vector<Click> got;
    Tool().OnButtonClickEx = [&](TObject* Sender, B Button, TMouseButton Mouse, TShiftState Shift, bool&) {
        EXPECT_EQ(Sender, v.get());
        got.push_back({Button, Mouse, Shift.Contains(TShiftStateItem::ssShift)});
    };
    struct Case {
        D Destination;
        B Button;
        bool Shift;
    };
    const Case cases[] = {{D::rsioSeekFirst, B::rsbtPrevious, true},
                          {D::rsioSeekPrior, B::rsbtPrevious, false},
                          {D::rsioSeekNext, B::rsbtNext, false},
                          {D::rsioSeekLast, B::rsbtNext, true}};
    for (const Case& c : cases) {
        got.clear();
        v->Seek(c.Destination, true);
        ASSERT_EQ(got.size(), 1u) << int(c.Destination);
        EXPECT_EQ(got[0].Button, c.Button) << int(c.Destination);
        EXPECT_EQ(got[0].Mouse, TMouseButton::mbLeft) << int(c.Destination);
        EXPECT_EQ(got[0].Shift, c.Shift) << int(c.Destination);
    }
    // The handler kept the clicks: no layer was selected and no frame loaded.
    EXPECT_EQ(v->LayersCurrent(), 0);
    // No file is loaded, yet the buttons say a step is possible; a disabled or hidden button
    // says it is not.
    EXPECT_TRUE(v->CanSeek(D::rsioSeekNext));
    EXPECT_TRUE(v->CanSeek(D::rsioSeekFirst));
    Tool().OnButtonStateEx = [](TObject*, B Button, bool& Visible, bool& Enabled) {
        if (Button == B::rsbtNext)
            Enabled = false;
        if (Button == B::rsbtPrevious)
            Visible = false;
    };
    for (D d : {D::rsioSeekFirst, D::rsioSeekPrior, D::rsioSeekNext, D::rsioSeekLast})
        EXPECT_FALSE(v->CanSeek(d, true)) << int(d);
    // Without the application's handler the view seeks by itself: the next layer.
    Tool().OnButtonClickEx = nullptr;
    Tool().OnButtonStateEx = nullptr;
    got.clear();
    v->Seek(D::rsioSeekNext, true);
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(v->LayersCurrent(), 1);
    EXPECT_TRUE(v->CanSeek(D::rsioSeekPrior, true));
    EXPECT_FALSE(v->CanSeek(D::rsioSeekPrior, false));
}

// With OnlyOnHover the window shows the image alone until the pointer reaches a button; then
// the buttons of that side appear (the golden a developer looked at), and leaving hides them.
TEST_F(OverlayButtons, OnlyOnHoverShowsNothingUntilHovered) {
    const std::vector<uint8_t> plain = Shot();
    All();
    const std::vector<uint8_t> always = Shot();
    EXPECT_NE(always, plain);
    Tool().SetOnlyOnHover(true);
    v->InvalidateClient();
    EXPECT_EQ(Shot(), plain);
    v->MouseMove({}, 390, 150);
    EXPECT_EQ(Tool().ActiveButton(), static_cast<int32_t>(B::rsbtNext));
    EXPECT_EQ(v->InteractionHint(), "Next");
    TBitmap hovered(0, 0);
    v->GrabClient(hovered);
    test::ExpectMatchesGolden(hovered, "viewtools/buttons_hover_next.png");
    Tool().MouseLeave();
    EXPECT_EQ(Shot(), plain);
}

TEST_F(OverlayButtons, ANarrowViewShowsNone) {
    v->SetBounds(0, 0, 2 * 25 + 3 * 40 - 1, 300);
    v->Update();
    const std::vector<uint8_t> plain = Shot();
    All();
    EXPECT_EQ(Shot(), plain);
    B got{};
    EXPECT_TRUE(Tool().FindButtonAt(3, 100, got));
}

// A shown document's pages: what the tool in the PDF viewer's place answers.
class TPagesProbe : public TRSUserInteraction {
  public:
    using TRSUserInteraction::TRSUserInteraction;
    bool SeekButtonClick(bool Forward, bool ToEnd) override {
        Clicks.emplace_back(Forward, ToEnd);
        return true;
    }
    std::vector<std::pair<bool, bool>> Clicks;
};

// The viewer of a document asks for its previous and next buttons (the zoom buttons stay as
// they are, and no button left hides the tool); while it shows a document the two buttons
// step its pages, with Shift to the first or last, not the frames of the file.
TEST_F(OverlayButtons, PageButtonsOfTheViewerStepItsPages) {
    SetShowButtons(*v, {B::rsbtZoomIn});
    Tool().ShowPageButtons(true, false);
    EXPECT_EQ(Tool().Buttons(), (TRSVButtons{B::rsbtPrevious, B::rsbtZoomIn}));
    Tool().ShowPageButtons(false, true);
    EXPECT_EQ(Tool().Buttons(), (TRSVButtons{B::rsbtNext, B::rsbtZoomIn}));
    SetShowButtons(*v, {});
    Tool().ShowPageButtons(true, true);
    EXPECT_TRUE(Tool().Enabled());
    Tool().ShowPageButtons(false, false);
    EXPECT_TRUE(Tool().Buttons().Empty());
    EXPECT_FALSE(Tool().Enabled());

    RegisterUserInteraction(rsitPdfViewer, [](TRastrumView* View) -> std::unique_ptr<TRSUserInteraction> {
        return std::make_unique<TPagesProbe>(View);
    });
    auto* pages = dynamic_cast<TPagesProbe*>(v->UserInteraction(rsitPdfViewer));
    ASSERT_NE(pages, nullptr);
    pages->SetEnabled(true);
    const TShiftState shift{TShiftStateItem::ssShift};
    Tool().ClickButton(B::rsbtNext, TMouseButton::mbLeft, {});
    Tool().ClickButton(B::rsbtPrevious, TMouseButton::mbLeft, shift);
    using P = std::pair<bool, bool>;
    EXPECT_EQ(pages->Clicks, (std::vector<P>{{true, false}, {false, true}}));
    // Switched off, it takes no clicks.
    pages->SetEnabled(false);
    Tool().ClickButton(B::rsbtNext, TMouseButton::mbLeft, {});
    EXPECT_EQ(pages->Clicks.size(), 2u);
    RegisterUserInteraction(rsitPdfViewer, {});
}

} // namespace overlay_buttons_test
} // namespace rs
