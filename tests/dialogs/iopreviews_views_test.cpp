// The save-parameters dialog's two image views and its frame, shown offscreen and driven with
// real mouse input: the wheel zooms and a drag scrolls the source while the result follows,
// the preview background and the dialog background come from the settings, the hourglass is
// up while a preview is computed, and the I/O component's and the view's events come before
// the dialog shows.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "forms.h"
#include "graphics.h"
#include "iopreviews_test_util.h"
#include "qt_input.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rssettings.h"

namespace rs::iopreviews_views_test {

using PI = TPreviewParamsItem;

// Shows the dialog through ShowWith and lets each test look at it from inside the modal loop.
// SetUp takes a fresh test image and remembers the preview and dialog background settings, which
// are global and outlive a test; TearDown puts them back. A test changes settings first and calls
// ShowWith afterwards, because the dialog is built inside that call. The step functions read the
// two views directly and send real input to the widgets by name.
class IOPreviewsViews : public test::FormatsStarted {
  protected:
    void SetUp() override {
        test::FormatsStarted::SetUp();
        image = test::PreviewTestImage();
        TRSRastrumGlobalSettings& g = *GetGlobalSettings();
        // Brace initialisation goes by position, so these three values must stay in the order of
        // the members of Saved.
        saved = {g.PreviewImageBackgroundStyle(), g.PreviewImageBackgroundColor(), g.DialogBackgroundStyle()};
    }
    void TearDown() override {
        // The automation captures locals of a finished test by reference, so it must not stay
        // installed for the next window.
        TFormHost::SetAutomation(nullptr);
        SetIOPreviewsDialog(nullptr);
        TRSRastrumGlobalSettings& g = *GetGlobalSettings();
        g.SetPreviewImageBackgroundStyle(saved.Style);
        g.SetPreviewImageBackgroundColor(saved.Color);
        g.SetDialogBackgroundStyle(saved.Dialog);
        // SetUp remembers no background image, so this one is cleared instead of restored.
        g.SetDialogBackgroundImage(nullptr);
        test::FormatsStarted::TearDown();
    }
    // Shows the dialog for a PNG save of the test image and runs Steps while it is up.
    void ShowWith(std::function<void(TfIOPreviews&)> Steps) {
        params.SetFileType(8);
        auto p = test::PrepareDialog(params, *image, TPreviewParams{PI::ppPNG}, false, false);
        // An ASSERT leaves only the function it stands in: here ShowWith returns and the test body
        // goes on. In the same way a failed ASSERT inside Steps ends Steps alone, so btnCancel is
        // still pressed and ShowModal can return.
        ASSERT_TRUE(p.Accepted);
        TfIOPreviews& d = *p.Dialog;
        // Without this flag a window that never ran the automation would skip all checks of Steps
        // unnoticed.
        bool ran = false;
        TFormHost::SetAutomation([&](TFormHost& h) {
            ran = true;
            Steps(d);
            h.UserClick("btnCancel");
        });
        EXPECT_EQ(d.ShowModal(), TModalResult::mrCancel);
        EXPECT_TRUE(ran);
    }
    static void ExpectFollowed(TfIOPreviews& D) {
        EXPECT_DOUBLE_EQ(D.ResultView().Zoom(), D.SourceView().Zoom());
        EXPECT_EQ(D.ResultView().ViewX(), D.SourceView().ViewX());
        EXPECT_EQ(D.ResultView().ViewY(), D.SourceView().ViewY());
    }

    struct Saved {
        TRSBackgroundStyle Style;
        TColor Color;
        TRSDialogBackgroundStyle Dialog;
    } saved{};
    std::unique_ptr<TRSBitmap> image;
    TIOParams params;
};

TEST_F(IOPreviewsViews, TheWheelZoomsAndADragScrollsTheSourceAndTheResultFollows) {
    ShowWith([&](TfIOPreviews& d) {
        TRastrumView& src = d.SourceView();
        ASSERT_TRUE(test::QtWidgetShown("rsnSource"));
        ASSERT_TRUE(test::QtWidgetShown("rsnPreview"));
        // Shown fitted: the whole image is visible, nothing to scroll.
        const double fitted = src.Zoom();
        // Zoom is in percent. The 64 x 40 picture is smaller than the view, so fitting it enlarges
        // it beyond 100.
        EXPECT_GT(fitted, 100.0);
        // The spare pixel allows for rounding of the fitted size.
        EXPECT_LE(image->Width() * fitted / 100.0, src.ClientWidth() + 1.0);
        EXPECT_LE(image->Height() * fitted / 100.0, src.ClientHeight() + 1.0);
        ExpectFollowed(d);
        // Three notches towards the user zoom in (the views' wheel: up is out), one away
        // zooms out again a step.
        for (int i = 0; i < 3; ++i)
            test::QtWheel("rsnSource", -120);
        const double in = src.Zoom();
        EXPECT_GT(in, fitted);
        ExpectFollowed(d);
        test::QtWheel("rsnSource", 120);
        EXPECT_LT(src.Zoom(), in);
        // One of three notches is taken back, so the zoom must lie strictly between the fitted one
        // and the one reached before.
        EXPECT_GT(src.Zoom(), fitted);
        ExpectFollowed(d);
        // Far enough in that the image overflows, a drag to the left and up scrolls right and
        // down; the result shows the same part.
        for (int i = 0; i < 12; ++i)
            test::QtWheel("rsnSource", -120);
        // The drag needs room to scroll: with the picture more than twice as wide as the view,
        // more than a whole view width lies outside it.
        ASSERT_GT(image->Width() * src.Zoom() / 100.0, src.ClientWidth() * 2.0);
        // Taken after the last zoom step, so that only the drag can account for a difference.
        const int32_t x0 = src.ViewX(), y0 = src.ViewY();
        const TPoint from{src.ClientWidth() / 2, src.ClientHeight() / 2};
        test::QtPress("rsnSource", TMouseButton::mbLeft, from);
        for (int step = 1; step <= 4; ++step)
            test::QtMove("rsnSource", TPoint{from.X - 10 * step, from.Y - 5 * step});
        // The release is at the point of the last move (step 4: 40 left, 20 up) and adds no
        // movement of its own.
        test::QtRelease("rsnSource", TMouseButton::mbLeft, TPoint{from.X - 40, from.Y - 20});
        EXPECT_GT(src.ViewX(), x0) << "dragging to the left shows more of the right";
        EXPECT_GT(src.ViewY(), y0);
        ExpectFollowed(d);
    });
}

TEST_F(IOPreviewsViews, TheViewsTakeThePreviewBackgroundOfTheSettings) {
    struct TCase {
        const char* Name;
        TRSBackgroundStyle Style;
        TColor Color;
    };
    const std::vector<TCase> cases = {
        {"solid red", TRSBackgroundStyle::rsbsSolid, static_cast<TColor>(0x0000FF)},
        {"chessboard", TRSBackgroundStyle::rsbsChessboard, static_cast<TColor>(0x00FF00)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        GetGlobalSettings()->SetPreviewImageBackgroundStyle(c.Style);
        GetGlobalSettings()->SetPreviewImageBackgroundColor(c.Color);
        ShowWith([&](TfIOPreviews& d) {
            for (TRastrumView* v : {&d.SourceView(), &d.ResultView()}) {
                EXPECT_EQ(v->BackgroundStyle(), c.Style);
                EXPECT_EQ(v->Background(), c.Color);
                // The square size is expected for both styles, also where the solid one draws no
                // squares.
                EXPECT_EQ(v->ChessboardSize(), 12);
            }
            // The solid background shows beside the fitted picture (left of it: the view is
            // wider than the picture's shape).
            if (c.Style == TRSBackgroundStyle::rsbsSolid) {
                TBitmap shot;
                ASSERT_TRUE(d.Host().Grab(shot));
                const TRect& b = d.Control("rsnSource").Bounds;
                // The shot covers the whole form, so the view's bounds give the place: three
                // pixels inside its left edge, at half its height.
                const TColor px = shot.Canvas()->Pixels(b.Left + 3, b.Top + b.Height() / 2);
                // A TColor holds red in its low byte, so 0x0000FF is pure red; the mask drops the
                // top byte, which is no part of the colour.
                EXPECT_EQ(px & 0xFFFFFF, 0x0000FF);
            }
        });
    }
}

TEST_F(IOPreviewsViews, TheDialogBackgroundFollowsTheSettingsStyle) {
    // A point of the client area no control covers (below the buttons, right of the pages).
    const TPoint free{540, 400};
    TBitmap tile(2, 2, TPixelFormat::pf24bit);
    // Read as blue, green, red: 0x80, 0x00, 0xC0. The custom case expects these three values. As
    // all four pixels are alike, it does not matter where a tile starts.
    tile.Canvas()->Brush().SetColor(static_cast<TColor>(0x8000C0));
    tile.Canvas()->FillRect(TRect{0, 0, 2, 2});
    struct TCase {
        const char* Name;
        TRSDialogBackgroundStyle Style;
        std::function<void(uint8_t R, uint8_t G, uint8_t B)> Check;
    };
    const std::vector<TCase> cases = {
        {"paper: the grey of the row", TRSDialogBackgroundStyle::rsdbPaper,
         [&](uint8_t R, uint8_t G, uint8_t B) {
             // The grey depends on the row alone and repeats every four rows. The tested point is
             // in row 400, and 400 % 4 = 0, so 240 is expected; moving the point to row 401 would
             // make it 251.
             const uint8_t greys[] = {240, 251, 255, 251};
             EXPECT_EQ(R, greys[free.Y % 4]);
             EXPECT_EQ(G, R);
             EXPECT_EQ(B, R);
         }},
        {"metal: a grey of the streaks", TRSDialogBackgroundStyle::rsdbMetal,
         [](uint8_t R, uint8_t G, uint8_t B) {
             EXPECT_GE(R, 160);
             EXPECT_LE(R, 218);
             EXPECT_EQ(G, R);
             EXPECT_EQ(B, R);
         }},
        {"custom: the image tiled", TRSDialogBackgroundStyle::rsdbCustom,
         [](uint8_t R, uint8_t G, uint8_t B) {
             EXPECT_EQ(R, 0xC0);
             EXPECT_EQ(G, 0x00);
             EXPECT_EQ(B, 0x80);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Set for every style, so the paper and metal cases also show that a present image is
        // ignored unless the style asks for it.
        GetGlobalSettings()->SetDialogBackgroundImage(&tile);
        GetGlobalSettings()->SetDialogBackgroundStyle(c.Style);
        ShowWith([&](TfIOPreviews& d) {
            TBitmap shot;
            ASSERT_TRUE(d.Host().Grab(shot));
            const uint32_t px = static_cast<uint32_t>(shot.Canvas()->Pixels(free.X, free.Y));
            // Takes the colour apart from the low byte up: red, green, blue.
            c.Check(px & 0xFF, (px >> 8) & 0xFF, (px >> 16) & 0xFF);
        });
    }
}

TEST_F(IOPreviewsViews, TheHourglassIsUpWhileAPreviewIsComputedAndGoesAfterAFailure) {
    ShowWith([&](TfIOPreviews& d) {
        ASSERT_EQ(Screen().Cursor(), crDefault);
        ASSERT_EQ(test::QtOverrideCursor(), crDefault);
        TRastrumIO& io = *d.SourceIO();
        // The dialog's own handler is kept, to be called from the replacement and put back at the
        // end.
        const auto progress = io.OnProgress;
        std::vector<int32_t> seen;
        bool fail = false;
        io.OnProgress = [&](TObject* Sender, int32_t Percent) {
            // Both the program's cursor and the one Qt really shows are noted, since either could
            // be wrong alone.
            seen.push_back(Screen().Cursor());
            seen.push_back(test::QtOverrideCursor());
            // Throws only after noting the cursors, from the middle of the computation.
            if (fail)
                throw std::runtime_error("the writer failed");
            progress(Sender, Percent);
        };
        d.btnPreviewClick();
        // With no progress call the loop below would pass without checking anything.
        ASSERT_FALSE(seen.empty());
        for (int32_t c : seen)
            EXPECT_EQ(c, crHourGlass);
        EXPECT_EQ(Screen().Cursor(), crDefault);
        EXPECT_EQ(test::QtOverrideCursor(), crDefault);
        fail = true;
        // The exception has to reach the caller, and the cursor has to be reset on that way out
        // too, not just after a normal end.
        EXPECT_THROW(d.btnPreviewClick(), std::runtime_error);
        EXPECT_EQ(Screen().Cursor(), crDefault);
        EXPECT_EQ(test::QtOverrideCursor(), crDefault);
        // The replacement refers to locals of this step function, while the dialog lives on until
        // ShowWith returns, so it must not stay in place.
        io.OnProgress = progress;
    });
}

TEST_F(IOPreviewsViews, TheComponentAndTheViewHearOfTheDialogBeforeItShows) {
    // Installs the dialog that DoPreviews opens; the other tests here build theirs directly and do
    // without it.
    RegisterDialogsUnit();
    auto view = TRastrumView::Create();
    view->RSBitmap()->Assign(image.get());
    // The two wheel settings are read back from the dialog's views in OnIOPreview, which shows
    // that they are handed over before that event.
    view->MouseWheelParams().SetAction(TRSMouseWheelParamsAction::rsmwVScroll);
    view->MouseWheelParamsAlt().SetAction(TRSMouseWheelParamsAction::rsmwZoom);
    TRastrumIO& io = view->IO();
    io.Params().SetFileType(8);
    std::vector<std::string> order;
    io.OnIOPreview = [&](TObject* Sender, TRSDialogForm& Dialog) {
        order.push_back("io");
        // A cast to a reference throws std::bad_cast if the form is of another type, so no null
        // check is needed.
        auto& Form = dynamic_cast<TfIOPreviews&>(Dialog);
        EXPECT_EQ(Sender, &io);
        EXPECT_EQ(Form.Params, &io.Params());
        EXPECT_FALSE(Form.Host().Showing());
        EXPECT_EQ(Form.SourceView().MouseWheelParams().Action(), TRSMouseWheelParamsAction::rsmwVScroll);
        EXPECT_EQ(Form.ResultView().MouseWheelParamsAlt().Action(), TRSMouseWheelParamsAction::rsmwZoom);
        // This caption is a marker: OnShowDialog and the search for the shown window both expect
        // it, so a change made in the first event must last into the window.
        Form.Host().Caption = "Saving the photo";
    };
    view->OnShowDialog = [&](TObject* Sender, TRSDlgType Kind, TFormHost& Form) {
        order.push_back("view");
        EXPECT_EQ(Sender, view.get());
        EXPECT_EQ(Kind, TRSDlgType::rsfIOPreview);
        EXPECT_EQ(Form.Caption, "Saving the photo");
    };
    TFormHost::SetAutomation([&](TFormHost& h) {
        order.push_back("shown");
        EXPECT_TRUE(test::QtWidgetShown("rsnSource", "Saving the photo"));
        h.UserClick("btnOK");
    });
    EXPECT_TRUE(io.DoPreviews(TPreviewParams{PI::ppAUTO}));
    EXPECT_EQ(order, (std::vector<std::string>{"io", "view", "shown"}));
    // No page to show: no dialog, and nobody hears of one.
    order.clear();
    // The handlers and the automation are still installed, so any event or window would add an
    // entry to the cleared list.
    io.Params().SetFileType(6);
    EXPECT_FALSE(io.DoPreviews(TPreviewParams{PI::ppAUTO}));
    EXPECT_TRUE(order.empty());
}

} // namespace rs::iopreviews_views_test
