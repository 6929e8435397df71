// The painted controls of the toolbars (offscreen): each painting routine against its geometry
// (the swatch's square and outline, the value box's outline and centred text, the two cells of
// the name-and-size box and the shortened name), what each control shows for a real view or
// editor, the application's Handled answers that stop a paint or a click, the click rules on a
// real view (colours through the scripted dialog service into the brush, the chroma key, the
// fill tool and the layers, with their undo captions), and the rich edit's alignment drop-down.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dialogs.h"
#include "forms.h"
#include "graphics.h"
#include "layer_stack_util.h"
#include "menus.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumproc.h"
#include "rslayerprops.h"
#include "rssettings.h"
#include "rsvectorizedselection.h"
#include "rsviewhooks.h"
#include "rsviewtools_modes.h"
#include "rsviewtools_register.h"
#include "rsxcursortool.h"
#include "rsxfilltool.h"
#include "rsxlayers_text.h"
#include "rsxrichedit.h"
#include "rsxtoolbar_controls.h"
#include "rsxtoolbars.h"
#include "stdctrls.h"
#include "syscolors.h"
#include "tbitmap_pixels.h"
#include "toolbar_controls_fixture.h"

namespace rs::toolbar_controls_test {

using B = TRastrumViewButton;
namespace OD = RSOwnerDrawnID;

// Paints each size and colour into a fresh bitmap and probes single pixels just inside and just
// outside each expected edge, so an outline shifted by one pixel fails. The colour constants carry
// red in their low byte, which makes 0x0000FF red.
TEST_F(ToolbarControls, TheSwatchFillsItsSquareAndOutlinesItInTheShadowColour) {
    const TColor red = ToColor(0x0000FF);
    struct Case {
        int32_t W, H;
        TColor Color;
        bool Enabled;
        TColor Inside;
    };
    // The two odd sizes matter: 26 x 33 leaves an uneven remainder around the square, and 40 x 30
    // leaves no margin at all. The last two cases expect the button face inside, since both clNone
    // and a disabled swatch keep the outline but lose the filling.
    for (const Case& c :
         {Case{26, 30, red, true, red}, Case{26, 33, red, true, red}, Case{40, 30, red, true, red},
          Case{26, 30, clNone, true, RSToolbarFaceColor()}, Case{26, 30, red, false, RSToolbarFaceColor()}}) {
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        TBitmap b;
        Canvas24(b, c.W, c.H);
        RSPaintColorSwatch(*b.Canvas(), c.W, c.H, c.Color, c.Enabled);
        const int32_t m = RSSwatchMargin(c.W, c.H);
        // The side is the width less 5 pixels left and right, but no more than the height. 26 x 30
        // gives side 16 and margin (30 - 16) / 2 = 7; 26 x 33 gives 17 / 2 = 8; 40 x 30 gives side
        // 30 and margin 0.
        EXPECT_EQ(m, (c.H - std::min(c.W - 10, c.H)) / 2);
        // The outline's corners (right and bottom exclusive), the inside, the face around.
        EXPECT_TRUE(PixelIs(b, 5, m, RSToolbarShadowColor()));
        // Margins are equal above and below, so an odd remainder stretches the outline: at 26 x 33
        // it covers columns 5 to 20 but rows 8 to 24, which is 16 wide and 17 high.
        EXPECT_TRUE(PixelIs(b, c.W - 6, c.H - m - 1, RSToolbarShadowColor()));
        EXPECT_TRUE(PixelIs(b, c.W / 2, c.H / 2, c.Inside));
        EXPECT_TRUE(PixelIs(b, 4, c.H / 2, RSToolbarFaceColor()));
        EXPECT_TRUE(PixelIs(b, c.W - 5, c.H / 2, RSToolbarFaceColor()));
        // With margin 0 the square touches the top and bottom of the bitmap, and the rows m - 1
        // and H - m would lie outside it, so there is no face to probe.
        if (m > 0) {
            EXPECT_TRUE(PixelIs(b, c.W / 2, m - 1, RSToolbarFaceColor()));
            EXPECT_TRUE(PixelIs(b, c.W / 2, c.H - m, RSToolbarFaceColor()));
        }
    }
    // 26 x 30: the 16-pixel square of the toolbar at scale 1.
    EXPECT_EQ(RSSwatchMargin(26, 30), 7);
}

// Runs the value box at scale 1 and 2, because the pen width, the font and the box size all depend
// on the scale. The expected text sizes come from the fixture helpers, which select the same box
// font on a scratch canvas.
TEST_F(ToolbarControls, TheValueBoxOutlinesAndCentresItsText) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const int32_t w = scale == 1.0 ? 56 : 112, h = RSToolbarButtonHeight(scale);
        TBitmap b;
        Canvas24(b, w, h);
        RSPaintValueBox(*b.Canvas(), w, h, "100%", scale);
        const int32_t th = BoxTextHeight(scale), tw = BoxTextWidth("100%", scale);
        const int32_t m = RSValueBoxMargin(h, th);
        // The box is twice the text height, centred, as long as that leaves more than 8 pixels
        // over; otherwise a fixed margin of 4 applies. For a height of 30, text 10 high gives (30
        // - 20) / 2 = 5, and text 15 high gives 4.
        EXPECT_EQ(m, 2 * th < h - 8 ? (h - 2 * th) / 2 : 4);
        // The outline through (2, m), as wide as the scale.
        const int32_t pen = scale == 1.0 ? 1 : 2;
        EXPECT_TRUE(PixelIs(b, 2, h / 2, RSToolbarShadowColor()));
        EXPECT_TRUE(PixelIs(b, 6, m, RSToolbarShadowColor()));
        // Counts the outline's thickness by walking across the left edge and down through the top
        // edge. Counting, instead of naming the pixels, accepts a 2-pixel pen on either side of
        // the nominal coordinate. The margin is at least 4, so the row k + m - 2 stays inside the
        // bitmap.
        int32_t across = 0, down = 0;
        for (int32_t k = 0; k < 6; ++k) {
            across += Same(InkPixel(b, k, h / 2), Rgb(RSToolbarShadowColor()));
            down += Same(InkPixel(b, 6, k + m - 2), Rgb(RSToolbarShadowColor()));
        }
        EXPECT_EQ(across, pen);
        EXPECT_EQ(down, pen);
        EXPECT_TRUE(PixelIs(b, 2 + pen + 1, h / 2, RSToolbarFaceColor()));
        EXPECT_TRUE(PixelIs(b, 0, h / 2, RSToolbarFaceColor()));
        EXPECT_TRUE(PixelIs(b, w - 3, h / 2, RSToolbarFaceColor()));
        // The text: in the window-text colour, starting at ((W - tw - 7) div 2 + 2), centred
        // on the height.
        const TRect ink = test::InkBox(b, Ink);
        ASSERT_GT(ink.Right, 0) << "no text";
        // For a box 56 wide and text 33 wide this is (56 - 33 - 7) / 2 + 2 = 10.
        const int32_t x = (w - tw - 7) / 2 + 2;
        EXPECT_GE(ink.Left, x);
        // Glyphs begin a little to the right of the pen position, so the ink may start up to two
        // pen widths after x but not before it.
        EXPECT_LE(ink.Left, x + 2 * pen);
        EXPECT_LE(ink.Right, x + tw + 1);
        // Top + Bottom is twice the ink's centre, so a difference of 4 from the height allows the
        // text to sit 2 pixels off centre.
        EXPECT_LE(std::abs((ink.Top + ink.Bottom) - h), 4) << ink.Top << ".." << ink.Bottom;
    }
}

// Draws a name that fits and one that does not with the same size text, then checks the frame of
// both cells and where each text lies. The size cell's width grows with the scale, 30 at 1.0 and
// 45 at 1.5.
TEST_F(ToolbarControls, TheNameAndSizeBoxHasTwoCellsAndShortensTheName) {
    const int32_t w = 126, h = 30, c = RSNameSizeCellWidth(1.0);
    EXPECT_EQ(c, 30);
    EXPECT_EQ(RSNameSizeCellWidth(1.5), 45);
    const int32_t th = BoxTextHeight(1.0);
    const int32_t m = RSValueBoxMargin(h, th);
    const int32_t sizeWidth = BoxTextWidth("12", 1.0);
    for (const std::string name : {"DejaVu Sans", "A font family whose name is far too long"}) {
        SCOPED_TRACE(name);
        TBitmap b;
        Canvas24(b, w, h);
        RSPaintNameSizeBox(*b.Canvas(), w, h, name, "12", 1.0);
        // Left cell from 2 to W - c - 3, right cell from W - c to W - 2.
        EXPECT_TRUE(PixelIs(b, 2, h / 2, RSToolbarShadowColor()));
        // With a width of 126 and a size cell of 30, the left cell ends at column 92, column 94 is
        // the gap between the cells, the right cell runs from 96 to 123, and column 125 is face
        // again.
        EXPECT_TRUE(PixelIs(b, w - c - 4, h / 2, RSToolbarShadowColor()));
        EXPECT_TRUE(PixelIs(b, w - c - 2, h / 2, RSToolbarFaceColor()));
        EXPECT_TRUE(PixelIs(b, w - c, h / 2, RSToolbarShadowColor()));
        EXPECT_TRUE(PixelIs(b, w - 3, h / 2, RSToolbarShadowColor()));
        EXPECT_TRUE(PixelIs(b, w - 1, h / 2, RSToolbarFaceColor()));
        EXPECT_TRUE(PixelIs(b, w - c + 5, m, RSToolbarShadowColor()));
        // The size centred in the right cell, the name from x = 6 within W - c - 12 pixels.
        TBitmap right;
        // The ink box covers a whole bitmap, so the name and the size would merge into one box.
        // Copying the right cell to its own bitmap separates them, and makes column 0 there stand
        // for column W - c of the original.
        Canvas24(right, c, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < c; ++x)
                std::copy_n(b.ScanLine(y) + 3 * (w - c + x), 3, right.ScanLine(y) + 3 * x);
        const TRect sizeInk = test::InkBox(right, Ink);
        ASSERT_GT(sizeInk.Right, 0) << "no size";
        // The right cell is c - 2 = 28 pixels wide, since it ends 2 pixels before the bitmap does.
        // Text 15 wide would start at (28 - 15) / 2 = 6.
        const int32_t sx = (c - 2 - sizeWidth) / 2;
        EXPECT_GE(sizeInk.Left, sx);
        EXPECT_LE(sizeInk.Right, sx + sizeWidth + 1);
        TBitmap left;
        // Takes columns 0 to 92, up to and including the left cell's right edge, three bytes to a
        // pixel. Column numbers stay those of the original because the copy starts at 0.
        Canvas24(left, w - c - 3, h);
        for (int32_t y = 0; y < h; ++y)
            std::copy_n(b.ScanLine(y), 3 * (w - c - 3), left.ScanLine(y));
        const TRect nameInk = test::InkBox(left, Ink);
        ASSERT_GT(nameInk.Right, 0) << "no name";
        EXPECT_GE(nameInk.Left, 6);
        // The name may use 126 - 30 - 12 = 84 pixels from column 6, so its ink ends by column 90,
        // with one pixel of slack. The long name passes just because it was shortened; in full it
        // would run on towards the size cell.
        EXPECT_LE(nameInk.Right, 6 + (w - c - 12) + 1);
    }
}

// Checks the result by its properties instead of fixed strings: a whole prefix of the name plus
// three dots, the longest that fits. That way the loop does not depend on exact glyph widths.
TEST_F(ToolbarControls, ANameIsShortenedACharacterAtATimeUntilItAndTheDotsFit) {
    TBitmap b;
    Canvas24(b, 4, 4);
    // The bitmap is a mere carrier for a canvas; nothing is painted on it. The font has to be
    // selected first, since the limits in the cases below and the shortening are measured with it.
    RSSelectBoxFont(*b.Canvas(), 1.0);
    const TCanvas& cv = *b.Canvas();
    struct Case {
        std::string Text;
        int32_t MaxWidth;
    };
    const std::string sans = "DejaVu Sans";
    // The first two cases lie on both sides of the limit: a name exactly as wide as allowed comes
    // back whole, and one pixel less forces the dots. The umlauts take two bytes each in UTF-8, so
    // a cut by bytes could split one. The last case leaves no room for even one letter.
    for (const Case& c :
         {Case{sans, cv.TextWidth(sans)}, Case{sans, cv.TextWidth(sans) - 1}, Case{sans, 40},
          Case{"Überschrift Überschrift", 60}, Case{"ÄÖÜäöü", cv.TextWidth("ÄÖ...")}, Case{"W", 2}}) {
        SCOPED_TRACE(c.Text + " in " + std::to_string(c.MaxWidth));
        const std::string s = RSShortenToWidth(cv, c.Text, c.MaxWidth);
        if (cv.TextWidth(c.Text) <= c.MaxWidth) {
            EXPECT_EQ(s, c.Text);
            continue;
        }
        ASSERT_GE(s.size(), 3u);
        ASSERT_EQ(s.substr(s.size() - 3), "...");
        const std::string kept = s.substr(0, s.size() - 3);
        EXPECT_EQ(c.Text.compare(0, kept.size(), kept), 0) << "a prefix of the name";
        // Never half a character: the rest starts a character.
        ASSERT_LT(kept.size(), c.Text.size());
        // UTF-8 continuation bytes have the top bits 10. Ä is C3 84: a cut between the two would
        // leave 84 as the first dropped byte, and 84 & C0 is 80.
        EXPECT_NE(static_cast<unsigned char>(c.Text[kept.size()]) & 0xC0, 0x80);
        // When not even one character fits, the dots come back alone although they may be wider
        // than the limit, so the width is checked just when something of the name was kept.
        if (!kept.empty()) {
            EXPECT_LE(cv.TextWidth(s), c.MaxWidth);
            // One character more would not fit.
            size_t next = kept.size() + 1;
            // Steps over the continuation bytes to the end of the next character. With "ÄÖ" kept,
            // 4 bytes, next starts at 5, finds the second byte of Ü there and moves on to 6, so
            // the comparison uses "ÄÖÜ...".
            while (next < c.Text.size() && (static_cast<unsigned char>(c.Text[next]) & 0xC0) == 0x80)
                ++next;
            EXPECT_GT(cv.TextWidth(c.Text.substr(0, next) + "..."), c.MaxWidth);
        }
    }
    // Pins one exact result, where the limit is just the width of the answer: the dots count
    // towards the width, and an exact fit is accepted.
    EXPECT_EQ(RSShortenToWidth(cv, "ÄÖÜäöü", cv.TextWidth("ÄÖ...")), "ÄÖ...");
}

// Looks at the face, the description of what a control should show, without painting anything. A
// control with no view still gets a face: placeholder text for the boxes, clNone for the swatches,
// and Enabled false.
TEST_F(ToolbarControls, EachControlShowsWhatTheViewHolds) {
    // Without a view.
    EXPECT_EQ(RSOwnerDrawnFace(OD::ZoomBox, nullptr, nullptr).Text, "---");
    EXPECT_EQ(RSOwnerDrawnFace(OD::LayerBorderWidth, nullptr, nullptr).Text, "-");
    EXPECT_EQ(RSOwnerDrawnFace(OD::BrushColor, nullptr, nullptr).Color, clNone);
    EXPECT_EQ(RSOwnerDrawnFace(OD::LayerFont, nullptr, nullptr).Text, "");
    EXPECT_FALSE(RSOwnerDrawnFace(OD::LayerBorderColor, nullptr, nullptr).Enabled);

    auto v = ImageView();
    // The zoom rounded, halves to the even neighbour.
    for (const auto& [zoom, text] : std::vector<std::pair<double, std::string>>{
             {100, "100%"}, {250, "250%"}, {32.5, "32%"}, {33.5, "34%"}, {12.4, "12%"}}) {
        v->SetZoom(zoom);
        EXPECT_EQ(RSOwnerDrawnFace(OD::ZoomBox, v.get(), nullptr).Text, text) << zoom;
    }
    auto* brush = dynamic_cast<TRSCursorToolInteraction*>(v->BrushTool());
    ASSERT_NE(brush, nullptr);
    brush->SetBrushColor(ToColor(0x123456));
    EXPECT_EQ(RSOwnerDrawnFace(OD::BrushColor, v.get(), nullptr).Color, ToColor(0x123456));
    EXPECT_EQ(RSOwnerDrawnFace(OD::BrushColor, v.get(), nullptr).Look, TRSOwnerDrawnLook::odlColorSwatch);
    // The brush's size: one number, or width/height while they differ and stay below 200.
    for (const auto& [size, text] : std::vector<std::pair<int32_t, std::string>>{
             {5, "5"}, {50008, "5/8"}, {1200070, "120/70"}, {900090, "90"}, {1500060, "150"}}) {
        // The number packs two sizes as width * 10000 + height, so 50008 is 5 and 8, and 900090 is
        // 90 twice and shows one number. 1500060 is 150 and 60, together 210, and shows the width
        // alone, while 120 and 70, together 190, show both.
        brush->SetBrushSize(size);
        EXPECT_EQ(RSOwnerDrawnFace(OD::BrushSize, v.get(), nullptr).Text, text) << size;
    }

    // A selected shape layer with a red border of 3 and a blue fill.
    const int32_t shape = v->LayersAdd(TRSLayerKind::rslkShape, 20, 20, 80, 60);
    TRSLayer& s = *v->GetLayer(shape);
    s.SetBorderWidth(3);
    s.SetBorderColor(ToColor(0x0000FF));
    s.SetFillColor(ToColor(0xFF0000));
    // Adding a layer may leave others selected. Clearing the selection first makes the shape the
    // first selected layer, which the assertion below confirms before the border and fill faces
    // are read.
    v->LayersDeselectAll();
    s.SetSelected(true);
    ASSERT_EQ(v->FirstSelectedLayer(), &s);
    EXPECT_EQ(RSOwnerDrawnFace(OD::LayerBorderColor, v.get(), nullptr).Color, ToColor(0x0000FF));
    EXPECT_EQ(RSOwnerDrawnFace(OD::LayerBorderWidth, v.get(), nullptr).Text, "3");
    EXPECT_EQ(RSOwnerDrawnFace(OD::LayerFillColor, v.get(), nullptr).Color, ToColor(0xFF0000));
    // No border: the swatch shows none, the width box "-".
    s.SetBorderWidth(0);
    // The layer still stores red, but with width 0 the face reports clNone. Enabled stays true, so
    // a layer without a border is told apart from a view that cannot be edited.
    EXPECT_EQ(RSOwnerDrawnFace(OD::LayerBorderColor, v.get(), nullptr).Color, clNone);
    EXPECT_TRUE(RSOwnerDrawnFace(OD::LayerBorderColor, v.get(), nullptr).Enabled);
    EXPECT_EQ(RSOwnerDrawnFace(OD::LayerBorderWidth, v.get(), nullptr).Text, "-");
    s.SetBorderWidth(2);
    // Either half is enough for no border: a width of 2 with clNone as the colour gives "-", just
    // as width 0 does.
    s.SetBorderColor(clNone);
    EXPECT_EQ(RSOwnerDrawnFace(OD::LayerBorderWidth, v.get(), nullptr).Text, "-");
    // A disabled view: the swatches look disabled.
    v->SetEnabled(false);
    EXPECT_FALSE(RSOwnerDrawnFace(OD::LayerBorderColor, v.get(), nullptr).Enabled);
    EXPECT_FALSE(RSOwnerDrawnFace(OD::LayerFillColor, v.get(), nullptr).Enabled);
    v->SetEnabled(true);

    // The current text layer's font: its name and the absolute value of its size.
    const int32_t text = v->LayersAdd(TRSLayerKind::rslkText, 30, 30, 120, 40);
    // The font faces follow the current layer, whereas the border and fill faces above were read
    // for the selected one. Making layer 0 current further down therefore empties the font box.
    v->SetLayersCurrent(text);
    TFont* font = v->GetLayer(text)->RS_Font();
    ASSERT_NE(font, nullptr);
    font->SetName("DejaVu Serif");
    font->SetSize(14);
    font->SetColor(ToColor(0x00FF00));
    const TRSOwnerDrawnFace f = RSOwnerDrawnFace(OD::LayerFont, v.get(), nullptr);
    EXPECT_EQ(f.Look, TRSOwnerDrawnLook::odlNameSizeBox);
    EXPECT_EQ(f.Text, "DejaVu Serif");
    EXPECT_EQ(f.Size, "14");
    EXPECT_EQ(RSOwnerDrawnFace(OD::LayerFontColor, v.get(), nullptr).Color, ToColor(0x00FF00));
    // The background has no font.
    v->SetLayersCurrent(0);
    EXPECT_EQ(RSOwnerDrawnFace(OD::LayerFont, v.get(), nullptr).Text, "");
    EXPECT_EQ(RSOwnerDrawnFace(OD::LayerFontColor, v.get(), nullptr).Color, clNone);
}

// Walks the layout slot by slot; LayoutControl(i) is the control that belongs to Layout()[i].
// Painted slots and separators must be paint boxes, and the remaining slots must not be.
TEST_F(ToolbarControls, PaintedControlsArePaintBoxesOfTheCataloguesSizeAndGoWithoutExtraControls) {
    Window w(ImageView());
    w.Bar->SetButtonMode(TRSViewMode::rsvEditing);
    w.Bar->SetButtons({B::ivbImageZoom, B::ivbImageEditTools, B::ivbLayersStyle});
    int32_t painted = 0, separators = 0;
    for (size_t i = 0; i < w.Bar->Layout().size(); ++i) {
        const TRSToolbarSlot& s = w.Bar->Layout()[i];
        TWinControl* c = w.Bar->LayoutControl(i);
        auto* box = dynamic_cast<TPaintBox*>(c);
        if (s.Kind == TRSToolbarSlotKind::tskOwnerDrawn) {
            ++painted;
            ASSERT_NE(box, nullptr) << s.ButtonID;
            EXPECT_EQ(box->Tag(), s.ButtonID);
            EXPECT_EQ(box->Width(), s.Item->Width) << s.ButtonID;
            EXPECT_EQ(box->Height(), w.Bar->ButtonHeight());
            EXPECT_EQ(box->Hint(), s.Item->Caption);
        } else if (s.Kind == TRSToolbarSlotKind::tskSeparator) {
            ++separators;
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->Width(), RSSeparatorBoxWidth);
            TBitmap shot;
            box->PaintTo(shot);
            // The test for ink is turned round here: whatever differs from the face colour counts,
            // so a Right of 0 means that not one pixel was drawn on.
            EXPECT_EQ(test::InkBox(shot, [](InkRgb P) { return !Same(P, Rgb(RSToolbarFaceColor())); }).Right,
                      0)
                << "a separator is plain button face";
        } else {
            EXPECT_EQ(box, nullptr) << s.ButtonID;
        }
    }
    // Zoom; colour, brush size; border colour, border width, fill colour.
    EXPECT_EQ(painted, 6);
    EXPECT_EQ(separators, 2);
    // The zoom box paints the view's zoom.
    w.View->SetZoom(100);
    TBitmap shot;
    w.Box(OD::ZoomBox)->PaintTo(shot);
    TBitmap expected;
    Canvas24(expected, shot.Width(), shot.Height());
    // The expected picture comes from the painting routine itself, called with the control's own
    // size and the bar's scale. Equal ink boxes then show that the control passed on the right
    // text, size and scale.
    RSPaintValueBox(*expected.Canvas(), shot.Width(), shot.Height(), "100%", w.Bar->GetButtonScale());
    EXPECT_EQ(test::InkBox(shot, Ink), test::InkBox(expected, Ink));

    // Without extra controls: the colour boxes become their actions, the others go.
    GetGlobalSettings()->SetToolbarsAllowExtraControls(false);
    w.Bar->UpdateButtons();
    for (size_t i = 0; i < w.Bar->Layout().size(); ++i) {
        EXPECT_NE(w.Bar->Layout()[i].Kind, TRSToolbarSlotKind::tskOwnerDrawn) << w.Bar->Layout()[i].ButtonID;
        // The slot keeps its ID but now holds a tool button. Box() casts to a paint box and would
        // return null here, so the control is fetched through the layout. TearDown turns the extra
        // controls on again.
        if (w.Bar->Layout()[i].ButtonID == OD::BrushColor) {
            EXPECT_NE(dynamic_cast<TToolButton*>(w.Bar->LayoutControl(i)), nullptr);
        }
    }
    EXPECT_EQ(w.Box(OD::ZoomBox), nullptr);
}

// First lets the update handlers suppress painting, then the execute handler suppress a click. In
// each half the handler is removed afterwards and the normal effect must return, which shows that
// the Handled answer was what stopped it.
TEST_F(ToolbarControls, AHandledAnswerStopsThePaintAndTheClick) {
    Window w(ImageView());
    w.Bar->SetButtons({B::ivbImageZoom, B::ivbImageEditTools});
    w.View->SetZoom(50);
    std::vector<std::pair<TObject*, int32_t>> asked;
    w.Bar->OnActionUpdate = [&](TObject* Sender, int32_t ID, bool& Handled) {
        asked.emplace_back(Sender, ID);
        Handled = true;
    };
    TPaintBox* zoom = w.Box(OD::ZoomBox);
    TPaintBox* color = w.Box(OD::BrushColor);
    ASSERT_NE(zoom, nullptr);
    ASSERT_NE(color, nullptr);
    TBitmap shot;
    zoom->PaintTo(shot);
    EXPECT_EQ(test::InkBox(shot, [](InkRgb P) { return !Same(P, Rgb(RSToolbarFaceColor())); }).Right, 0)
        << "nothing but the face";
    ASSERT_FALSE(asked.empty());
    // The sender is the painted control itself, not the toolbar, so a handler can tell which box
    // is asking.
    EXPECT_EQ(asked.back(), (std::pair<TObject*, int32_t>{zoom, OD::ZoomBox}));
    // A swatch shows the button face in its frame.
    auto* brush = dynamic_cast<TRSCursorToolInteraction*>(w.View->BrushTool());
    brush->SetBrushColor(ToColor(0x0000FF));
    color->PaintTo(shot);
    // Red is set as the brush colour beforehand, so a face-coloured centre can come just from the
    // Handled answer. The outline is still drawn, unlike the value box, which paints nothing at
    // all when handled.
    EXPECT_TRUE(PixelIs(shot, shot.Width() / 2, shot.Height() / 2, RSToolbarFaceColor()));
    EXPECT_TRUE(PixelIs(shot, 5, RSSwatchMargin(shot.Width(), shot.Height()), RSToolbarShadowColor()));
    // The settings' handler is asked after the toolbar's.
    w.Bar->OnActionUpdate = nullptr;
    // Answers for the brush swatch alone and by ID. The toolbar's own handler has been cleared, so
    // the face in the centre must now be due to this one.
    GetGlobalSettings()->OnToolbarButtonUpdate = [](TObject*, int32_t ID, bool& Handled) {
        Handled = ID == OD::BrushColor;
    };
    color->PaintTo(shot);
    EXPECT_TRUE(PixelIs(shot, shot.Width() / 2, shot.Height() / 2, RSToolbarFaceColor()));
    GetGlobalSettings()->OnToolbarButtonUpdate = nullptr;
    color->PaintTo(shot);
    EXPECT_TRUE(PixelIs(shot, shot.Width() / 2, shot.Height() / 2, ToColor(0x0000FF)));

    // A handled click does nothing more.
    std::vector<int32_t> clicked;
    w.Bar->OnActionExecute = [&](TObject* Sender, int32_t ID, bool& Handled) {
        EXPECT_EQ(Sender, zoom);
        clicked.push_back(ID);
        Handled = true;
    };
    zoom->Click();
    EXPECT_EQ(clicked, (std::vector<int32_t>{OD::ZoomBox}));
    // The zoom was set to 50 at the start. It stays there after the handled click, and the same
    // click without a handler takes it to 100.
    EXPECT_DOUBLE_EQ(w.View->ZoomX(), 50);
    w.Bar->OnActionExecute = nullptr;
    zoom->Click();
    EXPECT_DOUBLE_EQ(w.View->ZoomX(), 100);
}

TEST_F(ToolbarControls, TheZoomBoxGoesToFullSizeThenFitsAndTellsTheView) {
    Window w(ImageView());
    w.Bar->SetButtons({B::ivbImageZoom});
    std::vector<int32_t> ids;
    // The view is told of the action with itself as the sender and the clicked box as the action.
    // The handler refers to ids, which is destroyed before w, so it is removed at the end of the
    // test.
    w.View->OnActionExecute = [&](TObject* Sender, TObject* Action, int32_t ID) {
        EXPECT_EQ(Sender, w.View.get());
        EXPECT_EQ(Action, w.Box(OD::ZoomBox));
        ids.push_back(ID);
    };
    w.View->SetZoom(37);
    w.Box(OD::ZoomBox)->Click();
    EXPECT_DOUBLE_EQ(w.View->ZoomX(), 100);
    w.Box(OD::ZoomBox)->Click();
    // The width would allow 320 / 640 = 50% and the height 200 / 480 = 41.67%. The smaller one
    // wins, so that the whole picture is visible.
    EXPECT_NEAR(w.View->ZoomX(), 100.0 * 200 / 480, 0.01) << "640 x 480 fitted into 320 x 200";
    EXPECT_EQ(ids, (std::vector<int32_t>{OD::ZoomBox, OD::ZoomBox}));
    w.View->OnActionExecute = nullptr;
}

TEST_F(ToolbarControls, TheBrushSwatchColoursTheBrushTheFillAndTheChromaKey) {
    Window w(ImageView());
    w.Bar->SetButtons({B::ivbImageEditTools});
    auto* brush = dynamic_cast<TRSCursorToolInteraction*>(w.View->BrushTool());
    brush->SetBrushColor(ToColor(0x101010));
    std::vector<int32_t> ids;
    w.View->OnActionExecute = [&](TObject*, TObject*, int32_t ID) { ids.push_back(ID); };
    // Lets pending refreshes run out. The timer must be idle before the click, or finding it
    // enabled afterwards would say nothing about the click.
    ProcessGuiEvents(300);
    ASSERT_FALSE(w.Bar->UpdateTimer().Enabled());
    // A scripted answer serves one request. The first click uses it up, and the second click on
    // the swatch finds none and counts as cancelled.
    dialogs->AcceptColor(ToColor(0x336699));
    w.Box(OD::BrushColor)->Click();
    ASSERT_EQ(dialogs->Requests().size(), 1u);
    EXPECT_EQ(dialogs->Requests()[0].Color, ToColor(0x101010)) << "the dialog starts at the brush colour";
    EXPECT_EQ(brush->BrushColor(), ToColor(0x336699));
    EXPECT_EQ(dynamic_cast<TRSFillToolInteraction*>(w.View->FillTool())->ColorFillValue(), ToColor(0x336699));
    EXPECT_EQ(w.View->ChromaKeyOptions().KeyColor(), ToColor(0x336699));
    EXPECT_TRUE(w.Bar->UpdateTimer().Enabled()) << "the toolbars refresh";
    EXPECT_EQ(ids, (std::vector<int32_t>{OD::BrushColor}));
    // Cancelled: nothing changes.
    w.Box(OD::BrushColor)->Click();
    EXPECT_EQ(brush->BrushColor(), ToColor(0x336699));

    // The brush-size box opens the brush dialog; an OK is told as the brush-size command.
    static bool answer = false;
    static int runs = 0;
    // The replacement dialog captures nothing, which is why its answer and counter are static. The
    // setter returns the previous dialog, which is put back below so that later tests do not get
    // this one.
    const TBrushPropertiesDialog before = SetBrushPropertiesDialog([](TRastrumView&, bool ApplyAll) {
        EXPECT_TRUE(ApplyAll);
        ++runs;
        return answer;
    });
    ids.clear();
    w.Box(OD::BrushSize)->Click();
    answer = true;
    w.Box(OD::BrushSize)->Click();
    EXPECT_EQ(runs, 2);
    // The dialog ran twice but the view was told once: the first run answered false and was not
    // reported.
    EXPECT_EQ(ids, (std::vector<int32_t>{1040}));
    SetBrushPropertiesDialog(before);
    w.View->OnActionExecute = nullptr;
}

TEST_F(ToolbarControls, LayerSwatchesWriteTheColourWithOneNamedUndoEntry) {
    Window w(ImageView());
    w.Bar->SetButtonMode(TRSViewMode::rsvLayerEditing);
    w.Bar->SetButtons({B::ivbLayersStyle});
    // Reads the current options, adds one and writes the set back, so the options that were
    // already on stay on.
    TRSLayerOptions o = w.View->LayerOptions();
    o.Include(TRSLayerOption::loAutoUndoChangesByUser);
    w.View->SetLayerOptions(o);
    const int32_t i = w.View->LayersAdd(TRSLayerKind::rslkShape, 20, 20, 80, 60);
    TRSLayer& s = *w.View->GetLayer(i);
    // The border has width 0 but a stored colour. The dialog is expected to start at that stored
    // colour, although the swatch shows none for such a layer.
    s.SetBorderWidth(0);
    s.SetBorderColor(ToColor(0x808000));
    // No fill: the dialog starts at white.
    s.SetFillColor(clNone);
    w.View->LayersDeselectAll();
    s.SetSelected(true);
    w.View->SetLayersCurrent(i);
    TRastrumProc& proc = ProcOf(*w.View);
    proc.ClearAllUndo();
    std::vector<int32_t> ids;
    w.View->OnActionExecute = [&](TObject*, TObject*, int32_t ID) { ids.push_back(ID); };

    struct Case {
        int32_t ID;
        TColor Chosen;
        TColor Start;
        const char* Caption;
    };
    for (const Case& c : {Case{OD::LayerBorderColor, ToColor(0x0000FF), ToColor(0x808000), "Border"},
                          Case{OD::LayerFillColor, ToColor(0x00FF00), ToColor(0xFFFFFF), "Fill"}}) {
        SCOPED_TRACE(c.Caption);
        // Both counts are taken anew for each case, because the requests and undo entries of the
        // case before, its cancelled request included, are still there.
        const size_t asked = dialogs->Requests().size();
        const int32_t entries = proc.UndoCount();
        dialogs->AcceptColor(c.Chosen);
        ASSERT_NE(w.Box(c.ID), nullptr);
        w.Box(c.ID)->Click();
        ASSERT_EQ(dialogs->Requests().size(), asked + 1);
        EXPECT_EQ(dialogs->Requests().back().Color, c.Start);
        // The border case writes two things, the colour and a width raised from 0 to 1, and they
        // must still undo as one step.
        EXPECT_EQ(proc.UndoCount(), entries + 1) << "one entry";
        // Index 0 is the newest entry: in the second case it reads "Fill" while the "Border" entry
        // is still on the stack.
        EXPECT_EQ(proc.UndoCaptions(0), c.Caption);
        // Cancelled: nothing written.
        w.Box(c.ID)->Click();
        EXPECT_EQ(proc.UndoCount(), entries + 1);
    }
    EXPECT_EQ(s.BorderColor(), ToColor(0x0000FF));
    EXPECT_EQ(s.BorderWidth(), 1) << "a layer without border gets one of 1";
    EXPECT_EQ(s.FillColor(), ToColor(0x00FF00));
    // Each swatch was clicked twice, once accepted and once cancelled, and the view was told both
    // times. This differs from the brush-size box, which reports just an OK.
    EXPECT_EQ(ids, (std::vector<int32_t>{OD::LayerBorderColor, OD::LayerBorderColor, OD::LayerFillColor,
                                         OD::LayerFillColor}));
    // The swatches show the colours now.
    TBitmap shot;
    w.Box(OD::LayerBorderColor)->PaintTo(shot);
    EXPECT_TRUE(PixelIs(shot, shot.Width() / 2, shot.Height() / 2, ToColor(0x0000FF)));
    w.Box(OD::LayerFillColor)->PaintTo(shot);
    EXPECT_TRUE(PixelIs(shot, shot.Width() / 2, shot.Height() / 2, ToColor(0x00FF00)));

    // The border-width box opens the layer-properties dialog on the selected layers.
    static int32_t dialogLayer = 0;
    const TLayerPropertiesDialog before =
        SetLayerPropertiesDialog([](TRastrumView&, int32_t LayerIdx, bool, const std::string&) {
            dialogLayer = LayerIdx;
            return true;
        });
    ids.clear();
    // LastLayerPropertiesPage() gives access to a remembered value. Setting it to 0 first makes
    // sure that the 1 found afterwards was put there by the click.
    LastLayerPropertiesPage() = 0;
    w.Box(OD::LayerBorderWidth)->Click();
    EXPECT_EQ(dialogLayer, i) << "the current layer";
    EXPECT_EQ(LastLayerPropertiesPage(), 1) << "the dialog opens on its border page";
    EXPECT_EQ(ids, (std::vector<int32_t>{OD::LayerBorderWidth}));
    SetLayerPropertiesDialog(before);
    w.View->OnActionExecute = nullptr;
}

TEST_F(ToolbarControls, TheLayerFontBoxesPromptBelowThemselves) {
    Window w(ImageView());
    w.Bar->SetButtonMode(TRSViewMode::rsvLayerEditing);
    w.Bar->SetButtons({B::ivbLayersFont});
    const int32_t i = w.View->LayersAdd(TRSLayerKind::rslkText, 20, 20, 120, 40);
    w.View->LayersDeselectAll();
    w.View->GetLayer(i)->SetSelected(true);
    w.View->SetLayersCurrent(i);
    // The boxes are looked up in the bar's layout, so the bar is brought up to date with the new
    // current layer before they are fetched.
    w.Bar->UpdateButtons();
    ASSERT_NE(w.Box(OD::LayerFont), nullptr);
    ASSERT_NE(w.Box(OD::LayerFontColor), nullptr);
    TFontData font;
    font.Name = "DejaVu Serif";
    font.SetSize(20);
    dialogs->AcceptFont(font);
    w.Box(OD::LayerFont)->Click();
    TFont* f = w.View->GetLayer(i)->RS_Font();
    EXPECT_EQ(f->Name(), "DejaVu Serif");
    // Compares the absolute value, so either sign of the stored size is accepted.
    EXPECT_EQ(std::abs(f->Size()), 20);
    EXPECT_EQ(RSOwnerDrawnFace(OD::LayerFont, w.View.get(), nullptr).Text, "DejaVu Serif");
    dialogs->AcceptColor(ToColor(0x0080FF));
    w.Box(OD::LayerFontColor)->Click();
    EXPECT_EQ(f->Color(), ToColor(0x0080FF));
    ASSERT_EQ(dialogs->Requests().size(), 2u);
}

TEST_F(ToolbarControls, TheStateRefreshRepaintsWithoutARebuild) {
    Window w(ImageView());
    w.Bar->SetButtons({B::ivbImageZoom});
    ProcessGuiEvents(300);
    // Counted after the pending events have run, so that a rebuild left over from setting up the
    // buttons is not taken for one caused by the refresh.
    const int64_t built = w.Bar->RebuildCount();
    w.View->SetZoom(100);
    TBitmap before;
    w.Box(OD::ZoomBox)->PaintTo(before);
    w.View->SetZoom(200);
    GetGlobalSettings()->UpdateToolbars(false);
    ProcessGuiEvents(400);
    EXPECT_EQ(w.Bar->RebuildCount(), built);
    TBitmap after;
    w.Box(OD::ZoomBox)->PaintTo(after);
    TBitmap expected;
    Canvas24(expected, after.Width(), after.Height());
    RSPaintValueBox(*expected.Canvas(), after.Width(), after.Height(), "200%", w.Bar->GetButtonScale());
    EXPECT_EQ(test::InkBox(after, Ink), test::InkBox(expected, Ink));
    // The two texts differ just in their first digit. This guards the comparison above: if 100%
    // and 200% had the same ink box, a stale picture would pass unnoticed.
    EXPECT_NE(test::InkBox(after, Ink), test::InkBox(before, Ink));
}

// A rich-edit toolbar with the alignment drop-down (not wide) on a shown form.
TEST_F(ToolbarControls, TheAlignmentDropDownShowsAndStepsTheParagraphsAlignment) {
    auto form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 900, 300);
    form->Show();
    auto edit = std::make_unique<TRSRichEdit>(form.get());
    edit->SetParent(form.get());
    edit->SetText("One paragraph");
    auto bar = std::make_unique<TRSRichEditToolbar>(form.get());
    bar->SetWideToolbar(false);
    bar->SetButtons({TRSRichEditButton::irbRichEditAlignment, TRSRichEditButton::irbRichEditFont});
    bar->SetParent(form.get());
    bar->SetAttachedRichEdit(edit.get());
    bar->UpdateButtons();
    size_t align = 0;
    while (align < bar->Layout().size() && bar->Layout()[align].ButtonID != RSButtonID::RichEditAlignment)
        ++align;
    ASSERT_LT(align, bar->Layout().size());
    auto* button = dynamic_cast<TToolButton*>(bar->LayoutControl(align));
    ASSERT_NE(button, nullptr);
    // Reads the layout anew on each call, so it reports the picture after a refresh and not the
    // one at the time the button was found.
    const auto shown = [&] { return bar->Layout()[align].ImageIndex; };
    using A = TRSParaAlignment;
    EXPECT_EQ(shown(), 5) << "left: picture 2005";
    // A click on the button part steps left, right, centre, justify, left.
    for (A next : {A::paRightJustify, A::paCenter, A::paJustify, A::paLeftJustify}) {
        button->Click();
        EXPECT_EQ(edit->Paragraph().Alignment(), next);
        ProcessGuiEvents(300);
        // The picture index is 5 plus the enumerator's value, so the order of the alignment values
        // and the order of the pictures must agree. The events are pumped first because the bar
        // takes up the new alignment in its refresh.
        EXPECT_EQ(shown(), 5 + static_cast<int32_t>(next));
    }
    // The menu: four items, the current one checked; choosing one sets it.
    edit->Paragraph().SetAlignment(A::paCenter);
    TPopupMenu* menu = bar->DropDownMenu(RSButtonID::RichEditAlignment);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->OnPopup);
    // Calls the handler directly, which fills the menu without showing it. The alignment was
    // changed behind the bar's back just before, so the check mark has to be worked out here, at
    // the time of opening.
    menu->OnPopup(menu);
    ASSERT_EQ(menu->Items().Count(), 4);
    std::vector<bool> checked;
    for (int32_t k = 0; k < 4; ++k)
        checked.push_back(menu->Items().Items(k)->Checked());
    // Centre is the third item; the items run left, right, centre, justify, the same order in
    // which the button steps.
    EXPECT_EQ(checked, (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(menu->Items().Items(1)->Caption(), "Align Text Right");
    menu->Items().Items(3)->Click();
    EXPECT_EQ(edit->Paragraph().Alignment(), A::paJustify);
    // Filling again must replace the items. Appending would give 8, and the check mark would have
    // to move from centre to justify as well.
    menu->OnPopup(menu);
    ASSERT_EQ(menu->Items().Count(), 4) << "refilled, not added to";
    EXPECT_TRUE(menu->Items().Items(3)->Checked());

    // The font boxes show the selection's font.
    edit->SelectAll();
    edit->SelAttributes().SetName("DejaVu Sans Mono");
    edit->SelAttributes().SetSize(15);
    const TRSOwnerDrawnFace f = RSOwnerDrawnFace(OD::RichEditFont, nullptr, edit.get());
    EXPECT_EQ(f.Text, "DejaVu Sans Mono");
    EXPECT_EQ(f.Size, "15");
    // They prompt just below themselves and the selection takes what was chosen.
    const auto box = [&](int32_t ID) -> TPaintBox* {
        for (size_t i = 0; i < bar->Layout().size(); ++i)
            if (bar->Layout()[i].ButtonID == ID)
                return dynamic_cast<TPaintBox*>(bar->LayoutControl(i));
        return nullptr;
    };
    ASSERT_NE(box(OD::RichEditFont), nullptr);
    ASSERT_NE(box(OD::RichEditFontColor), nullptr);
    TFontData font;
    font.Name = "DejaVu Serif";
    font.SetSize(18);
    dialogs->AcceptFont(font);
    box(OD::RichEditFont)->Click();
    EXPECT_EQ(edit->SelAttributes().Name(), "DejaVu Serif");
    EXPECT_EQ(edit->SelAttributes().Size(), 18);
    // The point (0, Height) is the first row under the box at its left edge. Converted to screen
    // coordinates, it is where the dialog's top left corner must lie.
    const TPoint below = box(OD::RichEditFont)->ClientToScreen(TPoint{0, box(OD::RichEditFont)->Height()});
    ASSERT_FALSE(dialogs->WindowBounds().empty());
    EXPECT_EQ(dialogs->WindowBounds().back().Left, below.X);
    EXPECT_EQ(dialogs->WindowBounds().back().Top, below.Y);
    dialogs->AcceptColor(ToColor(0x0000C0));
    box(OD::RichEditFontColor)->Click();
    EXPECT_EQ(edit->SelAttributes().Color(), ToColor(0x0000C0));
    EXPECT_EQ(RSOwnerDrawnFace(OD::RichEditFontColor, nullptr, edit.get()).Color, ToColor(0x0000C0));
    // The bar is attached to the edit, so it goes first, then the edit, and the form that owns
    // both goes last at the end of the scope.
    bar.reset();
    edit.reset();
}

} // namespace rs::toolbar_controls_test
