// Strokes of the brush tool against ImageMagick's lines, their undo entry and the saved file.
#include <gtest/gtest.h>

#include <cstdlib>

#include "brush_fixture.h"
#include "qtapp.h"
#include "xvfb_rerun.h"

namespace brush_stroke_test {

using namespace rs;
using namespace rs::test;

class BrushStroke : public TBrushViewTest {};

// Counts the pixels where A and B differ: Rim those on the edge of Reference's band (their
// 3 x 3 neighbourhood in Reference holds both dark and light pixels), the result those
// elsewhere (faults beyond a one-pixel rim along the edges).
int CountOffRim(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B,
                const std::vector<uint8_t>& Reference, int W, int H, int& Rim) {
    int off = 0;
    Rim = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = static_cast<size_t>(y) * W + x;
            if (A[i] == B[i])
                continue;
            bool dark = false, light = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= W || ny >= H)
                        continue;
                    (Reference[static_cast<size_t>(ny) * W + nx] < 128 ? dark : light) = true;
                }
            (dark && light ? Rim : off)++;
        }
    return off;
}

// How many pixels of A and B differ and the largest difference.
struct TRimBound {
    int Count = 0, Worst = 0;
};
TRimBound RimBound(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B, int W, int H) {
    TRimBound r;
    for (size_t i = 0; i < static_cast<size_t>(W) * H && i < A.size() && i < B.size(); ++i)
        if (A[i] != B[i]) {
            ++r.Count;
            r.Worst = std::max(r.Worst, std::abs(int(A[i]) - int(B[i])));
        }
    return r;
}
TEST_F(BrushStroke, RoundStrokeMatchesImageMagickLineAndUndoRestoresTheFile) {
    RS_REQUIRE_TOOLS("convert");
    const std::string white = tmp.File("white.png");
    Magick({"-size", "100x100", "xc:white", "-type", "TrueColor", "PNG24:" + white});
    struct Case {
        const char* Name;
        TPoint From, To;
        // Differing pixels allowed on the rim and their largest difference: a little above
        // what the stroke shows (224, 284, 279 pixels by at most 74, 74, 189); ImageMagick's
        // line one pixel wider differs from its own in 164, 204, 314 pixels by up to 255,
        // 255, 190 and fails each.
        int RimLimit, WorstLimit;
    };
    const Case cases[] = {
        {"horizontal", {20, 50}, {80, 50}, 240, 96},
        {"vertical", {30, 10}, {30, 90}, 300, 96},
        {"diagonal", {15, 20}, {85, 75}, 290, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        OpenView(white);
        fBrush->SetBrushSize(10);
        fBrush->SetBrushColor(clBlack);
        const TRect r0 = fBrush->StartPainting(c.From.X, c.From.Y);
        EXPECT_LT(r0.Left, r0.Right);
        // Through the points of the segment, one pixel at a time along the longer axis, as
        // mouse moves come.
        const int n = std::max(std::abs(c.To.X - c.From.X), std::abs(c.To.Y - c.From.Y));
        for (int i = 1; i <= n; ++i)
            fBrush->AddToPainting(c.From.X + (c.To.X - c.From.X) * i / n,
                                  c.From.Y + (c.To.Y - c.From.Y) * i / n);
        const TRect r = fBrush->EndPainting();
        EXPECT_LT(r.Left, r.Right);
        EXPECT_EQ(fBrush->CurrentOverlay(), nullptr);
        EXPECT_EQ(ProcOf(*fView).UndoCount(), 1);

        // Saved as PNG: Pillow opens it, ImageMagick reads the same band it draws itself.
        const std::string ours = tmp.File(std::string("ours_") + c.Name + ".png");
        fView->IO().SaveToFile(ours, -1);
        std::string py;
        ASSERT_TRUE(FoundPython("PIL.Image", py));
        std::string out;
        ASSERT_EQ(
            RunToolCapture({py, "-c",
                            "import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
                            "print(im.size[0], im.size[1], im.convert('L').getpixel((" +
                                std::to_string((c.From.X + c.To.X) / 2) + "," +
                                std::to_string((c.From.Y + c.To.Y) / 2) + ")))",
                            ours},
                           out),
            0);
        EXPECT_EQ(out, "100 100 0\n");

        // ImageMagick's coordinates are pixel centres: our dab centre X is the edge between
        // pixels X - 1 and X.
        const std::string theirs = tmp.File(std::string("im_") + c.Name + ".png");
        auto f = [](int v) { return std::to_string(v - 1) + ".5"; };
        Magick({white, "-stroke", "black", "-strokewidth", "10", "-draw",
                "stroke-linecap round line " + f(c.From.X) + "," + f(c.From.Y) + " " + f(c.To.X) + "," +
                    f(c.To.Y),
                theirs});
        const auto a = MagickRaw(ours, "gray"), b = MagickRaw(theirs, "gray");
        ASSERT_EQ(a.size(), 10000u);
        ASSERT_EQ(b.size(), 10000u);
        int rim = 0;
        EXPECT_EQ(CountOffRim(a, b, b, 100, 100, rim), 0);
        // The rim is bounded too: few of its pixels differ, and by little. A line one pixel
        // wider than ImageMagick's own (its 11-pixel line against its 10) breaks the bound.
        const TRimBound bound = RimBound(a, b, 100, 100);
        EXPECT_LE(bound.Count, c.RimLimit);
        EXPECT_LE(bound.Worst, c.WorstLimit);
        const std::string wider = tmp.File(std::string("im11_") + c.Name + ".png");
        Magick({white, "-stroke", "black", "-strokewidth", "11", "-draw",
                "stroke-linecap round line " + f(c.From.X) + "," + f(c.From.Y) + " " + f(c.To.X) + "," +
                    f(c.To.Y),
                wider});
        const TRimBound tooWide = RimBound(MagickRaw(wider, "gray"), b, 100, 100);
        EXPECT_TRUE(tooWide.Count > c.RimLimit || tooWide.Worst > c.WorstLimit);
        std::printf(
            "[ brush ] %s stroke: %d pixels differ from ImageMagick's line, all on the rim, by at most "
            "%d (bound %d, %d); a line one pixel wider: %d pixels, at most %d\n",
            c.Name, rim, bound.Worst, c.RimLimit, c.WorstLimit, tooWide.Count, tooWide.Worst);
        RecordProperty(std::string("rim_") + c.Name, rim);

        // One undo entry brings back the file's pixels exactly.
        ProcOf(*fView).Undo(false);
        const std::string undone = tmp.File(std::string("undone_") + c.Name + ".png");
        fView->IO().SaveToFile(undone, -1);
        EXPECT_EQ(MagickRaw(undone, "rgb"), MagickRaw(white, "rgb"));
    }
}

TEST_F(BrushStroke, BrushSizePacksBothSides) {
    const std::string white = tmp.File("w.png");
    RS_REQUIRE_TOOLS("convert");
    Magick({"-size", "8x8", "xc:white", white});
    OpenView(white);
    struct Case {
        int32_t Value, Width, Height, ReadBack;
    };
    const Case cases[] = {
        {20005, 2, 5, 20005}, {30, 30, 30, 30},      {9999, 9999, 9999, 9999},
        {10000, 1, 0, 10000}, {30030, 3, 30, 30030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Value);
        fBrush->SetBrushSize(c.Value);
        EXPECT_EQ(fBrush->BrushWidth(), c.Width);
        EXPECT_EQ(fBrush->BrushHeight(), c.Height);
        EXPECT_EQ(fBrush->BrushSize(), c.ReadBack);
    }
    // Equal sides written one by one read back as one.
    fBrush->SetBrushWidth(7);
    fBrush->SetBrushHeight(7);
    EXPECT_EQ(fBrush->BrushSize(), 7);
}

TEST_F(BrushStroke, CancelAndMissingImageLeaveTheLayerAndUndoAlone) {
    RS_REQUIRE_TOOLS("convert");
    const std::string white = tmp.File("w.png");
    Magick({"-size", "40x40", "xc:white", "-type", "TrueColor", "PNG24:" + white});
    OpenView(white);
    std::vector<TRSUserInteractionEvent> events;
    fView->OnUserInteraction = [&](TObject*, TRSUserInteractionEvent e, int32_t) { events.push_back(e); };
    fBrush->StartPainting(10, 10);
    fBrush->AddToPainting(30, 30);
    ASSERT_NE(fBrush->CurrentOverlay(), nullptr);
    fBrush->Cancel();
    EXPECT_EQ(fBrush->CurrentOverlay(), nullptr);
    EXPECT_EQ(fBrush->EndPainting().Right, 0);
    EXPECT_EQ(ProcOf(*fView).UndoCount(), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], TRSUserInteractionEvent::rsiPaintCanceled);
    // Cancel fires also with no stroke under way.
    fBrush->Cancel();
    EXPECT_EQ(events.size(), 2u);

    // The image tip without an image paints nothing and records nothing.
    fBrush->SetBrushFill(TRSBrushFill::rsbfImage);
    EXPECT_EQ(fBrush->StartPainting(10, 10).Right, 0);
    EXPECT_EQ(fBrush->EndPainting().Right, 0);
    EXPECT_EQ(ProcOf(*fView).UndoCount(), 0);
    const std::string after = tmp.File("after.png");
    fView->IO().SaveToFile(after, -1);
    EXPECT_EQ(MagickRaw(after, "rgb"), MagickRaw(white, "rgb"));
}

TEST_F(BrushStroke, TheRunningStrokeShowsInTheViewButNotInTheLayer) {
    RS_REQUIRE_TOOLS("convert");
    const std::string white = tmp.File("w.png");
    Magick({"-size", "100x100", "xc:white", "-type", "TrueColor", "PNG24:" + white});
    struct Case {
        const char* Name;
        TRSTransparencyMode Mode;
        int32_t Transparency;
        int MaxGrey, MinGrey; // the stroke's middle on screen
    };
    const Case cases[] = {
        {"opaque", TRSTransparencyMode::rstmCompositing, 255, 0, 0},
        {"half", TRSTransparencyMode::rstmCompositing, 128, 130, 125},
        {"replace", TRSTransparencyMode::rstmReplace, 255, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        OpenView(white);
        TRSDisplayOptions o = fView->DisplayOptions();
        o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
        fView->SetDisplayOptions(o);
        fBrush->SetTransparencyMode(c.Mode);
        fBrush->SetTransparency(c.Transparency);
        fBrush->SetBrushSize(10);
        fBrush->StartPainting(20, 50);
        fBrush->AddToPainting(80, 50);
        fView->PaintWindow(TRect{0, 0, 200, 200});
        const TRGB shown = fView->BackBufferRS().GetPixels(50, 50);
        EXPECT_LE(shown.r, c.MaxGrey);
        EXPECT_GE(shown.r, c.MinGrey);
        EXPECT_EQ(fView->BackBufferRS().GetPixels(50, 30), (TRGB{255, 255, 255}));
        EXPECT_EQ(fView->GetRSBitmap()->GetPixels(50, 50), (TRGB{255, 255, 255}));
        fBrush->Cancel();
        fView->PaintWindow(TRect{0, 0, 200, 200});
        EXPECT_EQ(fView->BackBufferRS().GetPixels(50, 50), (TRGB{255, 255, 255}));
    }
}

// The same stroke by the mouse: Qt mouse events sent to the view, and real X input from
// xdotool on the view's window under a virtual display, each give the pixels of the stroke
// painted by code.
TEST(BrushStrokeX, RealInputUnderXvfb) {
    RS_REQUIRE_TOOLS("xdotool");
    RerunUnderXvfb("BrushStrokeXChild.*", "RS_BRUSH_STROKE_X_CHILD", "-screen 0 1280x1024x24");
}

RS_XVFB_CHILD_TEST_F(BrushStroke, MouseStrokesGiveTheCodeStrokesPixels, "RS_BRUSH_STROKE_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool", "convert");
    const std::string white = tmp.File("white.png");
    Magick({"-size", "100x100", "xc:white", "-type", "TrueColor", "PNG24:" + white});
    auto strokeOf = [&](const std::string& Name) {
        const std::string f = tmp.File(Name + ".png");
        fView->IO().SaveToFile(f, -1);
        return MagickRaw(f, "rgb");
    };
    OpenView(white);
    fBrush->SetBrushSize(10);
    fBrush->StartPainting(20, 50);
    for (int x = 21; x <= 80; ++x)
        fBrush->AddToPainting(x, 50);
    fBrush->EndPainting();
    const auto byCode = strokeOf("code");
    ASSERT_NE(byCode, MagickRaw(white, "rgb"));

    // Qt's mouse events on the shown view.
    OpenView(white);
    fBrush->SetBrushSize(10);
    fView->Show();
    fView->Update();
    ProcessGuiEvents(200);
    fView->SendMouseDown(TMouseButton::mbLeft, {20, 50});
    for (int x = 25; x <= 80; x += 5)
        fView->SendMouseMove({x, 50}, TShiftState{TShiftStateItem::ssLeft});
    fView->SendMouseUp(TMouseButton::mbLeft, {80, 50});
    ProcessGuiEvents(100);
    EXPECT_EQ(ProcOf(*fView).UndoCount(), 1);
    EXPECT_EQ(strokeOf("qt"), byCode);

    // Real pointer input through the X server.
    OpenView(white);
    fBrush->SetBrushSize(10);
    fView->Show();
    fView->Update();
    ProcessGuiEvents(200);
    const std::string win = std::to_string(fView->WindowId());
    ASSERT_NE(fView->WindowId(), 0u);
    const auto xdo = [](std::vector<std::string> Args) { Xdo(std::move(Args), 60); };
    xdo({"windowfocus", "--sync", win});
    xdo({"mousemove", "--window", win, "20", "50"});
    xdo({"mousedown", "1"});
    for (int x = 30; x <= 80; x += 10)
        xdo({"mousemove", "--window", win, std::to_string(x), "50"});
    xdo({"mouseup", "1"});
    ProcessGuiEvents(200);
    EXPECT_EQ(ProcOf(*fView).UndoCount(), 1);
    EXPECT_EQ(strokeOf("x"), byCode);
    EXPECT_EQ(fBrush->CurrentOverlay(), nullptr);
}

} // namespace brush_stroke_test
