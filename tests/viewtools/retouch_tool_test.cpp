// Strokes of the retouch tool: each mode's result against the processing component's own
// operation on the stroke's overlay, the smudge click, the pixelize grid and the grey mode's
// clamped coefficients.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "brush_fixture.h"
#include "random.h"
#include "rastrumproc.h"
#include "required_tool.h"
#include "rsadjust.h"
#include "rsbrushtips.h"
#include "rsdistort.h"
#include "rsprocconvert.h"
#include "rssettings.h"
#include "rsxretouchtool.h"
#include "tool_runner.h"

namespace retouch_tool_test {

using namespace rs;
using namespace rs::test;

class RetouchTool : public TBrushViewTest {
  protected:
    // A 24-bit picture with detail everywhere, opened with the retouch tool enabled.
    void OpenRetouch() {
        RS_REQUIRE_TOOLS("convert");
        const std::string file = tmp.File("plasma.png");
        Magick(
            {"-seed", "7", "-size", "120x120", "plasma:navy-orange", "-type", "TrueColor", "PNG24:" + file});
        OpenRetouch(file);
        fTool->SetBrushSize(20);
    }
    // File opened with the retouch tool enabled, its edge hard.
    void OpenRetouch(const std::string& File, bool Native = false) {
        OpenView(File, Native);
        TRSMouseInteract mi;
        mi.Include(TRSMouseInteractItems::miRetouchTool);
        fView->SetMouseInteract(mi);
        fTool = dynamic_cast<TRSRetouchToolInteraction*>(fView->RetouchTool());
        ASSERT_NE(fTool, nullptr);
        ASSERT_TRUE(fTool->Enabled());
        fTool->SetFeathering(0);
    }
    // A copy of the view's current image.
    std::unique_ptr<TRSBitmap> Layer() { return std::make_unique<TRSBitmap>(fView->GetRSBitmap()); }
    // Paints Points as one stroke; Overlay gets the stroke's overlay (before its filter) and
    // its place just before the stroke ends.
    void Stroke(std::initializer_list<TPoint> Points, std::unique_ptr<TRSBitmap>* Overlay = nullptr,
                TPoint* Pos = nullptr) {
        auto it = Points.begin();
        fTool->StartPainting(it->X, it->Y);
        for (++it; it != Points.end(); ++it)
            fTool->AddToPainting(it->X, it->Y);
        ASSERT_NE(fTool->CurrentOverlay(), nullptr);
        if (Overlay) {
            // A deep copy, row by row: the stroke's own overlay is filtered in place at the end.
            auto& src = const_cast<TRSBitmap&>(*fTool->CurrentOverlay());
            auto copy = std::make_unique<TRSBitmap>(src.Width(), src.Height(), TRSPixelFormat::rs24RGB);
            copy->AlphaChannel();
            for (int32_t y = 0; y < src.Height(); ++y) {
                std::copy_n(BrushRow(src, y), src.Width(), BrushRow(*copy, y));
                std::copy_n(BrushAlphaRow(src, y), src.Width(), BrushAlphaRow(*copy, y));
            }
            *Overlay = std::move(copy);
        }
        if (Pos)
            *Pos = fTool->CurrentOverlayPos();
        fTool->EndPainting();
    }
    TRSRetouchToolInteraction* fTool = nullptr;
};

// The pixels of A and B that differ (both rs24RGB, the same size).
int CountDiffs(TRSBitmap& A, TRSBitmap& B) {
    int n = 0;
    for (int32_t y = 0; y < A.Height(); ++y)
        for (int32_t x = 0; x < A.Width(); ++x)
            n += !(A.GetPixels(x, y) == B.GetPixels(x, y));
    return n;
}

using TProcOp = std::function<void(TRSBitmap& Overlay, const TRSRetouchToolInteraction& Tool)>;
auto Proc(TRSBitmap& B) {
    return TRastrumProc::CreateFromBitmap(&B);
}

TEST_F(RetouchTool, EachModeEqualsItsOperationOnTheOverlayMerged) {
    OpenRetouch();
    struct Case {
        const char* Name;
        TRSRetouchMode Mode;
        TProcOp Op;
    };
    const Case cases[] = {
        {"smudge", TRSRetouchMode::rsrmSmudge, [](TRSBitmap& B, auto& T) { Proc(B)->Blur(T.SmudgeBlur); }},
        {"blur", TRSRetouchMode::rsrmBlur, [](TRSBitmap& B, auto& T) { Proc(B)->Blur(T.BlurRadius); }},
        {"motion blur at 30 degrees", TRSRetouchMode::rsrmMotionBlur,
         [](TRSBitmap& B, auto& T) { Proc(B)->MotionBlur(30, T.MotionBlurRadius, T.MotionBlurSigma); }},
        {"auto sharpen", TRSRetouchMode::rsrmAutoSharpen,
         [](TRSBitmap& B, auto& T) { Proc(B)->AutoSharp(T.AutoSharpenIntensity, T.AutoSharpenRate); }},
        {"sharpen", TRSRetouchMode::rsrmSharpen,
         [](TRSBitmap& B, auto& T) { Proc(B)->Sharpen(T.SharpenIntensity, T.SharpenNeighbourhood); }},
        {"unsharp", TRSRetouchMode::rsrmUnsharpen,
         [](TRSBitmap& B, auto& T) {
             Proc(B)->UnsharpMask(T.UnsharpenRadius, T.UnsharpenAmount, T.UnsharpenThreshold);
         }},
        {"smooth", TRSRetouchMode::rsrmSmooth,
         [](TRSBitmap& B, auto& T) { Proc(B)->SymmetricNearestNeighbour(T.SmoothRadius); }},
        {"denoise without the plug-in smooths", TRSRetouchMode::rsrmDEVaroruSmooth,
         [](TRSBitmap& B, auto& T) { Proc(B)->SymmetricNearestNeighbour(T.SmoothRadius); }},
        {"brightness", TRSRetouchMode::rsrmBrightness,
         [](TRSBitmap& B, auto& T) {
             const int32_t a = T.BrightnessAdjustment;
             IntensityRGBAllBitmap(B, 0, 0, B.Width(), B.Height(), a, a, a);
         }},
        {"saturation", TRSRetouchMode::rsrmSaturation,
         [](TRSBitmap& B, auto& T) { Proc(B)->AdjustSaturation(T.SaturationAmount + 100); }},
        {"wave", TRSRetouchMode::rsrmWave,
         [](TRSBitmap& B, auto& T) { WaveBitmap(B, T.WaveAmplitude, T.WaveLength, false, T.WavePhase); }},
        {"pencil sketch", TRSRetouchMode::rsrmPencilSketch,
         [](TRSBitmap& B, auto& T) {
             RandSeed = T.SketchSeed();
             Proc(B)->PencilSketch(T.PencilSketchGray, T.PencilSketchLevels, 2147483647, 4, 0.5,
                                   T.PencilSketchThickness, 0.1, T.PencilSketchAlpha, T.PencilSketchDensity,
                                   4.0, false);
         }},
        {"custom grey", TRSRetouchMode::rsrmCustom,
         [](TRSBitmap& B, auto&) { GrayBitmap(B, 0, 0, B.Width(), B.Height(), {}); }},
    };
    const auto original = Layer();
    fTool->SetRandomSeed(1234);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fTool->SetRetouchMode(c.Mode);
        fTool->MotionBlurAngle = 30;
        std::unique_ptr<TRSBitmap> ov;
        TPoint pos;
        const int32_t entries = ProcOf(*fView).UndoCount();
        Stroke({{30, 40}, {60, 55}, {85, 80}}, &ov, &pos);
        EXPECT_EQ(ProcOf(*fView).UndoCount(), entries + 1) << "one undo entry per stroke";
        const auto after = Layer();
        // The expected picture: the operation on the overlay, merged where the stroke went.
        auto expected = std::make_unique<TRSBitmap>(original.get());
        for (int32_t y = 0; y < ov->Height(); ++y)
            for (int32_t x = 0; x < ov->Width(); ++x) {
                const int32_t lx = pos.X + x, ly = pos.Y + y;
                if (lx < 0 || ly < 0 || lx >= expected->Width() || ly >= expected->Height())
                    continue;
                // The whole overlay holds the layer's own pixels, the filters' surroundings
                // included (the smudge's dabs carry them along instead).
                if (c.Mode != TRSRetouchMode::rsrmSmudge) {
                    ASSERT_EQ(BrushRow(*ov, y)[x], original->GetPixels(lx, ly));
                }
            }
        c.Op(*ov, *fTool);
        int touched = 0;
        for (int32_t y = 0; y < ov->Height(); ++y)
            for (int32_t x = 0; x < ov->Width(); ++x) {
                const int32_t lx = pos.X + x, ly = pos.Y + y;
                if (lx < 0 || ly < 0 || lx >= expected->Width() || ly >= expected->Height())
                    continue;
                const uint8_t a = BrushAlphaRow(*ov, y)[x];
                if (a == 255) {
                    expected->SetPixels(lx, ly, BrushRow(*ov, y)[x]);
                    ++touched;
                } else if (a != 0) {
                    // A filter that spreads the alpha (motion blur) blends at the edge: the
                    // blend's rounding may differ by one there.
                    const TRGB o = BrushRow(*ov, y)[x], l = original->GetPixels(lx, ly);
                    const TRGB got = after->GetPixels(lx, ly);
                    auto mix = [a](int O, int L) { return (O * a + L * (255 - a) + 127) / 255; };
                    EXPECT_LE(std::abs(got.r - mix(o.r, l.r)), 1);
                    EXPECT_LE(std::abs(got.g - mix(o.g, l.g)), 1);
                    EXPECT_LE(std::abs(got.b - mix(o.b, l.b)), 1);
                    expected->SetPixels(lx, ly, got);
                }
            }
        EXPECT_GT(touched, 1000);
        EXPECT_EQ(CountDiffs(*after, *expected), 0);
        EXPECT_GT(CountDiffs(*after, *original), 0) << "the stroke changed nothing";
        ProcOf(*fView).Undo(false);
        EXPECT_EQ(CountDiffs(*Layer(), *original), 0) << "one undo entry takes the stroke back";
    }
}

TEST_F(RetouchTool, SmudgeClickChangesNothing) {
    OpenRetouch();
    ASSERT_EQ(fTool->RetouchMode(), TRSRetouchMode::rsrmSmudge);
    const auto original = Layer();
    Stroke({{60, 60}});
    EXPECT_EQ(CountDiffs(*Layer(), *original), 0);
}

TEST_F(RetouchTool, PixelizeDabsSnapToTheBlockGrid) {
    OpenRetouch();
    fTool->SetRetouchMode(TRSRetouchMode::rsrmPixelize);
    fTool->PixelizeBlockSize = 8;
    fTool->SetBrushShape(TRSCursorShape::rscsRectangle);
    fTool->SetBrushSize(16);
    const auto original = Layer();
    // Clicks, and long strokes whose overlay grows to the left and upwards of its start.
    const std::vector<std::vector<TPoint>> strokes = {
        {{37, 45}},
        {{61, 23}},
        {{90, 91}},
        {{97, 93}, {81, 85}, {66, 70}, {53, 61}, {38, 44}, {21, 29}, {13, 14}},
        {{15, 100}, {33, 91}, {52, 77}, {71, 60}, {89, 41}, {103, 19}},
    };
    for (const auto& st : strokes) {
        SCOPED_TRACE(std::to_string(st[0].X) + "," + std::to_string(st[0].Y) + " " +
                     std::to_string(st.size()) + " points");
        fTool->StartPainting(st[0].X, st[0].Y);
        for (size_t i = 1; i < st.size(); ++i)
            fTool->AddToPainting(st[i].X, st[i].Y);
        fTool->EndPainting();
        const auto after = Layer();
        // Every changed pixel lies in a changed block whose pixels are one colour.
        int changed = 0;
        for (int32_t by = 0; by + 8 <= after->Height(); by += 8)
            for (int32_t bx = 0; bx + 8 <= after->Width(); bx += 8) {
                bool any = false, flat = true;
                const TRGB first = after->GetPixels(bx, by);
                for (int32_t y = by; y < by + 8; ++y)
                    for (int32_t x = bx; x < bx + 8; ++x) {
                        any |= !(after->GetPixels(x, y) == original->GetPixels(x, y));
                        flat &= after->GetPixels(x, y) == first;
                    }
                if (any) {
                    ++changed;
                    EXPECT_TRUE(flat) << "block " << bx << "," << by << " is not one colour";
                }
            }
        EXPECT_GE(changed, 3);
        ProcOf(*fView).Undo(false);
    }
}

// With the default angle the motion blur runs along the line from the stroke's first point to
// its last: the same stroke with that angle given gives the same picture, another angle not.
TEST_F(RetouchTool, MotionBlurFollowsTheStroke) {
    OpenRetouch();
    fTool->SetRetouchMode(TRSRetouchMode::rsrmMotionBlur);
    auto strokeAt = [&](double Angle) {
        fTool->MotionBlurAngle = Angle;
        Stroke({{30, 40}, {60, 55}, {85, 80}});
        auto r = Layer();
        ProcOf(*fView).Undo(false);
        return r;
    };
    const double along = std::atan2(80.0 - 40, 85.0 - 30) * 180 / M_PI;
    const auto byDefault = strokeAt(-1);
    const auto given = strokeAt(along);
    const auto across = strokeAt(along + 90);
    EXPECT_EQ(CountDiffs(*byDefault, *given), 0);
    EXPECT_GT(CountDiffs(*byDefault, *across), 0);
}

// The view's handler is the custom mode's filter: it gets the stroke's overlay, and what it
// makes of it is what the stroke leaves.
TEST_F(RetouchTool, TheViewsHandlerIsTheCustomFilter) {
    OpenRetouch();
    fTool->SetRetouchMode(TRSRetouchMode::rsrmCustom);
    int calls = 0;
    TObject* sender = nullptr;
    fView->OnCustomRetouch = [&](TObject* S, TRSBitmap& B) {
        sender = S;
        ++calls;
        for (int32_t y = 0; y < B.Height(); ++y) {
            TRGB* row = BrushRow(B, y);
            for (int32_t x = 0; x < B.Width(); ++x)
                row[x] = TRGB{uint8_t(255 - row[x].r), uint8_t(255 - row[x].g), uint8_t(255 - row[x].b)};
        }
    };
    const auto original = Layer();
    Stroke({{60, 60}, {70, 60}});
    EXPECT_GT(calls, 0);
    EXPECT_EQ(sender, static_cast<TObject*>(&*fView));
    const auto after = Layer();
    const TRGB o = original->GetPixels(65, 60), a = after->GetPixels(65, 60);
    EXPECT_EQ(a, (TRGB{uint8_t(255 - o.r), uint8_t(255 - o.g), uint8_t(255 - o.b)}));
    EXPECT_EQ(after->GetPixels(5, 5), original->GetPixels(5, 5));
}

// On a paletted, a 16-bit grey and a 48-bit layer the stroke changes its own rows and every
// byte of the others stays as it was (the merge converts only the stroked pixels), with one
// undo entry that puts all back. The 16-bit grey picture, saved, is read by Pillow as 16-bit
// samples equal to the original's outside the stroke.
TEST_F(RetouchTool, OtherFormatsKeepEveryByteOutsideTheStroke) {
    RS_REQUIRE_TOOLS("convert");
    std::string py;
    ASSERT_TRUE(FoundPython("PIL.Image, numpy", py));
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        TRSPixelFormat Format;
    };
    const Case cases[] = {
        {"rs8p", {"-colors", "64", "-type", "Palette", "PNG8:"}, TRSPixelFormat::rs8p},
        {"rs16g", {"-depth", "16", "-type", "Grayscale", "PNG:"}, TRSPixelFormat::rs16g},
        {"rs48RGB", {"-depth", "16", "-type", "TrueColor", "PNG48:"}, TRSPixelFormat::rs48RGB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = tmp.File(std::string(c.Name) + ".png");
        std::vector<std::string> args = {"-seed", "3", "-size", "80x60", "plasma:navy-orange"};
        args.insert(args.end(), c.Args.begin(), c.Args.end() - 1);
        args.push_back(c.Args.back() + file);
        Magick(args);
        OpenRetouch(file, true);
        TRSBitmap& layer = *fView->GetRSBitmap();
        ASSERT_EQ(layer.PixelFormat(), c.Format);
        auto rows = [&] {
            std::vector<std::string> r;
            for (int32_t y = 0; y < layer.Height(); ++y)
                r.emplace_back(static_cast<const char*>(layer.GetScanLine(y)), size_t(layer.RowLen()));
            return r;
        };
        const auto before = rows();
        fTool->SetRetouchMode(TRSRetouchMode::rsrmBrightness);
        fTool->BrightnessAdjustment = 40;
        fTool->SetBrushSize(10);
        const int32_t entries = ProcOf(*fView).UndoCount();
        Stroke({{10, 30}, {30, 30}, {50, 30}});
        ASSERT_EQ(layer.PixelFormat(), c.Format);
        EXPECT_EQ(ProcOf(*fView).UndoCount(), entries + 1) << "one undo entry per stroke";
        if (c.Format == TRSPixelFormat::rs16g) {
            const std::string saved = tmp.File("retouched16.png");
            fView->IO().SaveToFile(saved, -1);
            // Whether Pillow reads the saved file as 16-bit grey (newer Pillow names the
            // mode "I;16", older releases widen the samples to "I"), the samples that differ
            // from the original outside the stroke's rows, whether the original has values
            // between the 8-bit steps, and whether the stroke's rows changed.
            const char* script = "import sys, numpy as np\n"
                                 "from PIL import Image\n"
                                 "s = Image.open(sys.argv[2])\n"
                                 "mode = 'I;16' if s.mode in ('I;16', 'I') else s.mode\n"
                                 "a = np.asarray(Image.open(sys.argv[1]), dtype=np.int64)\n"
                                 "b = np.asarray(s, dtype=np.int64)\n"
                                 "out = np.ones(a.shape, bool); out[24:37, :] = False\n"
                                 "print(mode, int((a[out] != b[out]).sum()), int((a % 257 != 0).any()),\n"
                                 "      int((a[~out] != b[~out]).any()))\n";
            std::string res;
            ASSERT_EQ(RunToolCapture({py, "-c", script, file, saved}, res), 0) << res;
            EXPECT_EQ(res, "I;16 0 1 1\n");
        }
        const auto after = rows();
        int changedRows = 0;
        for (int32_t y = 0; y < layer.Height(); ++y) {
            if (y < 24 || y > 36) {
                EXPECT_EQ(after[size_t(y)], before[size_t(y)]) << "row " << y;
            }
            changedRows += after[size_t(y)] != before[size_t(y)];
        }
        EXPECT_GE(changedRows, 6);
        ProcOf(*fView).Undo(false);
        EXPECT_EQ(rows(), before);
    }
}

// Grey coefficients adding up to more than 100 make a bright stroke white, never dark.
TEST_F(RetouchTool, CustomGreyClampsCoefficientsAboveAHundred) {
    RS_REQUIRE_TOOLS("convert");
    const std::string file = tmp.File("light.png");
    Magick({"-size", "60x60", "xc:rgb(250,240,230)", "-type", "TrueColor", "PNG24:" + file});
    OpenRetouch(file);
    fTool->SetRetouchMode(TRSRetouchMode::rsrmCustom);
    auto* s = GetGlobalSettings();
    const int32_t r = s->RedToGrayCoef(), g = s->GreenToGrayCoef(), b = s->BlueToGrayCoef();
    s->SetRedToGrayCoef(60);
    s->SetGreenToGrayCoef(60);
    s->SetBlueToGrayCoef(60);
    Stroke({{30, 30}, {31, 30}});
    s->SetRedToGrayCoef(r);
    s->SetGreenToGrayCoef(g);
    s->SetBlueToGrayCoef(b);
    const TRGB c = fView->GetRSBitmap()->GetPixels(30, 30);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.b, 255);
}

} // namespace retouch_tool_test
