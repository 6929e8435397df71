// The effects dialog's window and the processing component's DoPreviews: every page against
// the component's own operation called directly, previews against the same operation on the
// rendered preview, the debounce on a clock the test moves, the page controls' worked
// numbers, and the driver's undo entries, log, selection write-back and Cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "formhost.h"
#include "forms.h"
#include "golden_png.h"
#include "graphics.h"
#include "histogrambox.h"
#include "hsvbox.h"
#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsadjust.h"
#include "rsbrushprops.h"
#include "rscolorconv.h"
#include "rsconvolve.h"
#include "rsdistort.h"
#include "rsfft.h"
#include "rsipdialogparams.h"
#include "rsmask.h"
#include "rspreviewsdlg.h"
#include "rsrank.h"
#include "rssettings.h"
#include "rsutils_gui.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "rulerbox.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::previewsdlg_test {

using E = TPreviewEffect;

// A 24-bit picture with gradients in every channel and a little texture.
TRSBitmap Fixture(int32_t W = 48, int32_t H = 36) {
    // W and H must be at least 2, because the ramps divide by W - 1 and H - 1. In the 48 x 36
    // default the first byte of a pixel runs from 0 at x = 0 to 255 at x = 47; x = 24 gives 6120 /
    // 47 = 130.
    TRSBitmap b;
    b.Allocate(W, H, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            row[x * 3 + 0] = static_cast<uint8_t>((x * 255) / (W - 1));
            row[x * 3 + 1] = static_cast<uint8_t>((y * 255) / (H - 1));
            // The remainder is at most 31, so the product stays at 248 or below and fits the byte.
            // At (1, 1) it is 20 x 8 = 160. The steep steps give the filters something to act on
            // that the two smooth ramps would not.
            row[x * 3 + 2] = static_cast<uint8_t>(((x * 7 + y * 13) % 32) * 8);
        }
    }
    return b;
}

// Copies row by row through GetScanLine, so bytes between the end of one row and the start of the
// next never enter a comparison. Anything that is not 48-bit is read as 3 bytes a pixel, so
// callers pass 24-bit or 48-bit bitmaps only.
std::vector<uint8_t> Pixels(TRSBitmap& B) {
    std::vector<uint8_t> out;
    const int32_t bpp = B.PixelFormat() == TRSPixelFormat::rs48RGB ? 6 : 3;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* r = static_cast<const uint8_t*>(B.GetScanLine(y));
        out.insert(out.end(), r, r + static_cast<size_t>(B.Width() * bpp));
    }
    return out;
}

// The sizes are compared first, because a 2 x 3 and a 3 x 2 picture can give the same run of
// bytes. A 24-bit and a 48-bit picture of one size differ through the length of their byte
// vectors.
bool SamePixels(TRSBitmap& A, TRSBitmap& B) {
    return A.Width() == B.Width() && A.Height() == B.Height() && Pixels(A) == Pixels(B);
}

// Holds what outlives a dialog: the remembered parameters and the log. Each test opens its own
// TfPreviews on them, drives it by calling its handlers directly, and reads fParams and fLog
// afterwards to see what OK wrote back.
class PreviewsDlg : public test::TLayerStackTest {
  protected:
    // Both hooks are static, so they would carry over into the next test. An automation callback
    // left behind would still refer to local variables of a test that has returned.
    void TearDown() override {
        TFormHost::SetAutomation(nullptr);
        SetProcPreviewsDialog(nullptr);
    }
    // A dialog on Source with the remembered values in fParams, opened (first activation).
    std::unique_ptr<TfPreviews> Open(TRSBitmap& Source, TPreviewEffects pe = {}) {
        // Parameters, source and the set of effects all go in before FormActivate, which lays out
        // the tabs and makes the first preview from them. Setting pe later would leave the tabs as
        // they were at the opening.
        auto d = std::make_unique<TfPreviews>();
        d->SetParams(fParams, fLog);
        d->SetSource(Source);
        d->pe = pe;
        d->FormActivate();
        return d;
    }
    // The same with the views drawing at their designed sizes, as in the window.
    std::unique_ptr<TfPreviews> OpenLaidOut(TRSBitmap& Source) {
        auto d = std::make_unique<TfPreviews>();
        d->SetParams(fParams, fLog);
        d->SetSource(Source);
        // The option is added to what each view already has, and before FormActivate, so that the
        // first preview is rendered at the laid-out size too. Tests that depend on the preview's
        // scale use this opening instead of Open.
        for (TRastrumView* v : {&d->Rastrum1(), &d->Rastrum2()}) {
            TRSDisplayOptions o = v->DisplayOptions();
            o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
            v->SetDisplayOptions(o);
        }
        d->FormActivate();
        return d;
    }
    // The dialog writes into this object on OK, so it has to live longer than any dialog opened on
    // it. As a fixture member it does, and a second dialog in the same test starts from what the
    // first one stored.
    TIPDialogParams fParams;
    // Accepted operations append their lines here and nothing clears it between dialogs, so a test
    // that counts lines counts them for the whole test.
    std::vector<std::string> fLog;
};

// ---- every page against a direct call ----

struct TPageCase {
    // Goes into SCOPED_TRACE, so a failure inside the shared loop names the page it came from.
    const char* Name;
    E Effect;
    // Called right after SetDefaultParams, so a case lists only the values that differ from the
    // defaults. Direct repeats the same numbers as literals; a change to one needs the same change
    // in the other.
    std::function<void(TIPDialogParams&)> Set;
    // The component's operation called directly on B (Final: the original, else a preview).
    std::function<void(TRSBitmap& B, TfPreviews& D, bool Final)> Direct;
    // False for crop, resize, wave, lens and bump map. Their Direct works with pixel distances of
    // the original or changes the picture's size, so the same call on a rendered preview of
    // another scale is no fair comparison. The final result is still compared.
    bool ComparePreview = true;
};

// Holder owns the component, and the returned reference is good only while Holder keeps it. The
// component works on B itself, so B holds the result after the chained call; a lambda that needs a
// second step goes on through its Holder.
TRastrumProc& ProcOn(std::unique_ptr<TRastrumProc>& Holder, TRSBitmap& B) {
    Holder = TRastrumProc::CreateFromBitmap(&B);
    return *Holder;
}

// Built once and handed out by reference to two tests: the one on a whole picture and the driver's
// one on a selection. The second passes over the pages that change the size, so a new case that
// does so must be added to its exception too.
const std::vector<TPageCase>& PageCases() {
    static const std::vector<TPageCase> cases = {
        {"contrast", E::peContrast,
         [](TIPDialogParams& P) {
             P.CONTRAST_Contrast = 35;
             P.CONTRAST_Brightness = -12;
         },
         [](TRSBitmap& B, TfPreviews& D, bool) {
             // Contrast comes before brightness, and the order matters because each step rounds
             // and limits its result to a byte. The means are those the dialog took from its
             // source, not those of B, so a preview and the original are pulled towards the same
             // grey.
             ContrastBitmap(B, 0, 0, B.Width(), B.Height(), 35, D.MeanR(), D.MeanG(), D.MeanB());
             IntensityRGBAllBitmap(B, 0, 0, B.Width(), B.Height(), -12, -12, -12);
         }},
        {"hsl", E::peHSL,
         [](TIPDialogParams& P) {
             P.HSL_H = 40;
             P.HSL_S = -20;
             P.HSL_L = 10;
         },
         [](TRSBitmap& B, TfPreviews&, bool) { HSLvarBitmap(B, 0, 0, B.Width(), B.Height(), 40, -20, 10); }},
        {"hsv", E::peHSV,
         [](TIPDialogParams& P) {
             P.HSV_H = -60;
             P.HSV_S = 30;
             P.HSV_V = -15;
         },
         [](TRSBitmap& B, TfPreviews&, bool) { HSVvarBitmap(B, 0, 0, B.Width(), B.Height(), -60, 30, -15); }},
        {"rgb", E::peRGB,
         [](TIPDialogParams& P) {
             P.RGB_R = 50;
             P.RGB_G = -40;
             P.RGB_B = 5;
         },
         [](TRSBitmap& B, TfPreviews&, bool) {
             IntensityRGBAllBitmap(B, 0, 0, B.Width(), B.Height(), 50, -40, 5);
         }},
        {"levels", E::peLevels,
         [](TIPDialogParams& P) {
             P.Levels_Shadow = 20;
             P.Levels_MidTone = 100;
             P.Levels_Highlight = 180;
             P.Levels_OutShadow = 10;
             P.Levels_OutHighlight = 240;
         },
         [](TRSBitmap& B, TfPreviews&, bool) {
             // The page centres the mid grip when it opens (100 becomes 20 + 160 div 2).
             AdjustLevelsBitmap(B, 0, 0, B.Width(), B.Height(), 20, 100, 180, 10, 240);
         }},
        {"equalization", E::peEqualize,
         [](TIPDialogParams& P) {
             P.EQUALIZATION_ThresholdDown = TRGB{0, 0, 30};
             P.EQUALIZATION_ThresholdUp = TRGB{255, 255, 220};
             P.EQUALIZATION_EqDown = TRGB{10, 20, 30};
             P.EQUALIZATION_EqUp = TRGB{200, 210, 220};
             P.EQUALIZATION_EqualizeButton = true;
         },
         [](TRSBitmap& B, TfPreviews&, bool) {
             // Three operations in a row, each on the result of the one before: the thresholds,
             // the equalisation between its two limits, and the automatic equalisation because the
             // button is set. In another order the histogram each step sees would differ.
             ThresholdBitmap(B, 0, 0, B.Width(), B.Height(), TRGB{0, 0, 30}, TRGB{255, 255, 220},
                             TRGB{0, 0, 0}, TRGB{255, 255, 255});
             HistEqualizeBitmap(B, 0, 0, B.Width(), B.Height(), TRGB{10, 20, 30}, TRGB{200, 210, 220});
             HistAutoEqualizeBitmap(B, 0, 0, B.Width(), B.Height());
         }},
        {"gamma", E::peGamma,
         [](TIPDialogParams& P) {
             P.GAMMACORRECTION_Value = 2.5;
             // Only green is switched off, so the expected call names red and blue. A page that
             // ignored the channel boxes would change the second byte of each pixel and fail.
             P.GAMMACORRECTION_Green = false;
         },
         [](TRSBitmap& B, TfPreviews&, bool) {
             std::unique_ptr<TRastrumProc> p;
             ProcOn(p, B).GammaCorrect(2.5, TRSChannels{TRSChannel::rscRed, TRSChannel::rscBlue});
         }},
        {"user filter", E::peUserFilt, [](TIPDialogParams& P) { P.USERFILTER_Values = GetPresetFilter(3); },
         [](TRSBitmap& B, TfPreviews&, bool) {
             ApplyGraphFilter24(B, GetPresetFilter(3), 0, 0, B.Width(), B.Height());
         }},
        {"morphing", E::peMorph,
         [](TIPDialogParams& P) {
             P.MORPH_Filter = 2;
             P.MORPH_WinSize = 2;
         },
         [](TRSBitmap& B, TfPreviews&, bool) { MorphologyFilter(B, 0, 0, B.Width(), B.Height(), 2, 2); }},
        {"sharpen", E::peSharpen,
         [](TIPDialogParams& P) {
             // SharpenBitmap takes these two the other way round: the size 5 first, then the
             // strength 7. Different numbers are used so that a swap would show.
             P.SHARPEN_Sharpen = 7;
             P.SHARPEN_Size = 5;
         },
         [](TRSBitmap& B, TfPreviews&, bool) { SharpenBitmap(B, 0, 0, B.Width(), B.Height(), 5, 7); }},
        {"smoothing", E::peSmoothing, [](TIPDialogParams& P) { P.Smooth_Radius = 3; },
         [](TRSBitmap& B, TfPreviews&, bool) {
             std::unique_ptr<TRastrumProc> p;
             ProcOn(p, B).SymmetricNearestNeighbour(3);
         }},
        {"pixelize", E::pePixelize, [](TIPDialogParams& P) { P.Pixelize_BlockSize = 0.1; },
         [](TRSBitmap& B, TfPreviews&, bool) {
             std::unique_ptr<TRastrumProc> p;
             ProcOn(p, B).Pixelize(0.1);
         }},
        {"auto-enhance general", E::peAutoEnhance,
         [](TIPDialogParams& P) {
             P.AutoEnhance1_Slope = 30;
             P.AutoEnhance1_Range = 20;
             P.AutoEnhance1_Quality = 4;
         },
         [](TRSBitmap& B, TfPreviews&, bool Final) {
             std::unique_ptr<TRastrumProc> p;
             // Here the preview and the final run are different calls: the first argument is 49
             // for the original and 24 for the preview, the last 2 and 1. Both pairs belong to
             // quality 4; slope 30 and range 20 pass through unchanged.
             if (Final)
                 ProcOn(p, B).AutoVevirUdhance1(49, 30, 20, 2);
             else
                 ProcOn(p, B).AutoVevirUdhance1(24, 30, 20, 1);
         }},
        {"auto-enhance tone mapping", E::peAutoEnhance,
         [](TIPDialogParams& P) {
             // Nothing here names the method. Setting the AutoEnhance3 values is enough for the
             // page to open on tone mapping, just as the case above gets the general method by
             // leaving them at their defaults.
             P.AutoEnhance3_Gamma = 0.5;
             P.AutoEnhance3_Saturation = 60;
         },
         [](TRSBitmap& B, TfPreviews&, bool) {
             std::unique_ptr<TRastrumProc> p;
             ProcOn(p, B).AutoVevirUdhance3(0.5, 60);
         }},
        {"rotate and flip", E::peRotate,
         [](TIPDialogParams& P) {
             P.ROTATE_Angle = 30;
             P.FLIP_Horz = true;
             P.BackgroundColor = MakeColor(10, 200, 30);
         },
         [](TRSBitmap& B, TfPreviews&, bool Final) {
             std::unique_ptr<TRastrumProc> p;
             // The flip must come before the turn. The two do not commute: mirroring after a turn
             // of 30 degrees gives the same picture as mirroring first and turning by -30.
             ProcOn(p, B).Flip(TFlipDir::fdHorizontal);
             // The original is turned with the global anti-alias setting and a preview with the
             // fast mode, so the expected call has to follow Final or the edge pixels would
             // differ.
             p->Rotate(30, Final ? GetGlobalSettings()->DefaultRotateAntiAlias() : TRSAntialiasMode::rsrFast,
                       MakeColor(10, 200, 30));
         }},
        {"crop with borders", E::peCrop,
         [](TIPDialogParams& P) {
             // A positive margin cuts and a negative one adds a border. For 48 x 36 the cut leaves
             // columns 0 to 42 and rows 3 to 35, which is 43 x 33; the border of 4 on the left
             // makes the result 47 x 33.
             P.Crop_Left = -4;
             P.Crop_Top = 3;
             P.Crop_Right = 5;
             P.Crop_Bottom = 0;
             P.BackgroundColor = MakeColor(250, 0, 0);
         },
         [](TRSBitmap& B, TfPreviews&, bool) {
             std::unique_ptr<TRastrumProc> p;
             // The background is set before ImageResize, which fills the new columns with it. The
             // right edge handed to Crop is inclusive: B.Width() - 6 is the last column, 47, less
             // the margin of 5.
             ProcOn(p, B).SetBackground(MakeColor(250, 0, 0));
             p->Crop(0, 3, B.Width() - 6, B.Height() - 1);
             p->ImageResize(4, 0, 0, 0, 255);
         },
         false},
        {"resize", E::peResize,
         [](TIPDialogParams& P) {
             // Equal percentages let the direct call give only the width, 48 / 2 = 24, and pass -1
             // to leave the height to Resample. With two different percentages the expected call
             // would have to name both.
             P.Resize_WidthPercent = 50;
             P.Resize_HeightPercent = 50;
             P.Resize_QualityFilter = false;
         },
         [](TRSBitmap& B, TfPreviews&, bool) {
             std::unique_ptr<TRastrumProc> p;
             ProcOn(p, B).Resample(B.Width() / 2, -1, TResampleFilter::rfNone, false);
         },
         false},
        {"wave", E::peWave,
         [](TIPDialogParams& P) {
             P.WAVE_Amplitude = 4;
             P.WAVE_WaveLength = 9;
             P.WAVE_Phase = 30;
         },
         [](TRSBitmap& B, TfPreviews&, bool) { WaveBitmap(B, 4, 9, false, 30); }, false},
        {"lens", E::peLens,
         [](TIPDialogParams& P) {
             // Auto is off so that the place and size given here are the ones used. LensBitmap
             // takes the height before the width, so its last two arguments read 24, 30.
             P.LENS_Auto = false;
             P.LENS_Left = 20;
             P.LENS_Top = 15;
             P.LENS_Width = 30;
             P.LENS_Height = 24;
             P.LENS_Ref = 2.2;
         },
         [](TRSBitmap& B, TfPreviews&, bool) { LensBitmap(B, 20, 15, 2.2, 24, 30); }, false},
        {"bump map", E::peBumpMap,
         [](TIPDialogParams& P) {
             // As with the lens, Auto is off to keep the given place and size. BumpMapBitmap also
             // ends with the height and then the width, 20 and 30, after the strength 40.
             P.BUMPMAP_Auto = false;
             P.BUMPMAP_Left = 10;
             P.BUMPMAP_Top = 12;
             P.BUMPMAP_Width = 30;
             P.BUMPMAP_Height = 20;
             P.BUMPMAP_Src = 40;
             P.BUMPMAP_Col = TRGB{255, 200, 100};
         },
         [](TRSBitmap& B, TfPreviews&, bool) {
             BumpMapBitmap(B, 10, 12, 0, 0, B.Width(), B.Height(), TRGB{255, 200, 100}, 40, 20, 30);
         },
         false},
    };
    return cases;
}

// Each case is checked twice from one dialog: the preview against the operation on the rendered
// picture, then the original after OK against the operation on a fresh fixture. The preview must
// be read first, because OK changes the source view's bitmap.
TEST_F(PreviewsDlg, EveryPageGivesTheComponentsOwnOperation) {
    for (const TPageCase& c : PageCases()) {
        SCOPED_TRACE(c.Name);
        // fParams is shared by all cases and OK writes into it, so without this a case would
        // inherit the values of the one before.
        fParams.SetDefaultParams();
        c.Set(fParams);
        TRSBitmap source = Fixture();
        auto d = Open(source);
        d->SelectPage(PreviewPageOf(c.Effect));

        // The preview: the operation's preview variant on the rendered picture.
        if (c.ComparePreview) {
            ASSERT_NE(d->PreviewSnapshot(), nullptr);
            TRSBitmap expected;
            // Assign takes a pointer to a non-const bitmap, hence the cast. The snapshot is only
            // read; the expected operation then runs on the copy, as it changes its bitmap in
            // place.
            expected.Assign(const_cast<TRSBitmap*>(d->PreviewSnapshot()));
            c.Direct(expected, *d, false);
            EXPECT_TRUE(SamePixels(*d->Rastrum2().RSBitmap(), expected)) << "preview";
        }

        // OK: the original.
        d->OkButtonClick();
        // Built anew instead of copied from source or from a view, so the expectation cannot take
        // over anything the dialog did to its own bitmaps.
        TRSBitmap expected = Fixture();
        c.Direct(expected, *d, true);
        EXPECT_TRUE(SamePixels(*d->Rastrum1().RSBitmap(), expected))
            << "final " << d->Rastrum1().RSBitmap()->Width() << "x" << d->Rastrum1().RSBitmap()->Height()
            << " against " << expected.Width() << "x" << expected.Height() << " op " << d->CurrentOp()
            << " L " << d->Working().Crop_Left << " R " << d->Working().Crop_Right;
        EXPECT_EQ(d->UndoCaption(), PreviewUndoCaption(PreviewPageOf(c.Effect)));
    }
}

TEST_F(PreviewsDlg, TheColourCurveAppliesTheEditorsCurvesAndLogsTheirTextOnlyInPreviews) {
    // Read as pairs, these are the points 0 to 0, 128 to 200 and 255 to 255, a curve that lifts
    // the middle tones and keeps both ends.
    fParams.ColorCurve_CurvePoints = "0,0,128,200,255,255";
    TRSBitmap source = Fixture();
    auto d = Open(source);
    d->SelectPage(0);
    EXPECT_TRUE(d->ColorCurve().CurveSpecified());
    TRSBitmap expected;
    expected.Assign(const_cast<TRSBitmap*>(d->PreviewSnapshot()));
    d->ColorCurve().ApplyCurve(expected);
    EXPECT_TRUE(SamePixels(*d->Rastrum2().RSBitmap(), expected));
    // A search with rfind limited to position 0 asks whether the text begins with the phrase. The
    // curve's own text follows the colon and is not pinned here; after OK the phrase stands alone,
    // without the colon.
    EXPECT_EQ(d->CurrentOp().rfind("Color curve adjustment: ", 0), 0u) << d->CurrentOp();
    d->OkButtonClick();
    EXPECT_EQ(d->CurrentOp(), "Color curve adjustment");
    ASSERT_EQ(fLog.size(), 1u);
    EXPECT_EQ(fLog[0], "Color curve adjustment");
}

TEST_F(PreviewsDlg, UserFilterFilesLoadWholeOrNotAtAll) {
    test::TempDir dir;
    TGraphFilter emboss = GetPresetFilter(3);
    // The changed divisor is what the checks below look for, in the working copy and in Edit20, so
    // the file's content is told apart from the values the page opened with.
    emboss.Divisor = 3;
    SaveGraphFilter(dir.File("emboss.flt"), emboss);
    {
        TFileStream f(dir.File("bad.flt"), fmCreate);
        // The bytes after the first three are zero. If the loader took any of the matrix from this
        // file before rejecting it, the centre value of 1 would be overwritten, which is what the
        // check on Values[1][1] watches.
        const uint8_t bytes[43] = {1, 3, 4};
        f.WriteBuffer(bytes, sizeof bytes);
        f.Commit();
    }
    TRSBitmap source = Fixture();
    auto d = Open(source);
    d->SelectPage(PreviewPageOf(E::peUserFilt));
    d->LoadFilterFile(dir.File("bad.flt"));
    EXPECT_EQ(d->Working().USERFILTER_Values.Values[1][1], 1) << "a wrong header changes nothing";
    // Loaded after the bad file and into the same dialog, so this also shows that a refused file
    // leaves the page able to take the next one.
    d->LoadFilterFile(dir.File("emboss.flt"));
    EXPECT_EQ(d->Working().USERFILTER_Values.Divisor, 3);
    EXPECT_EQ(d->Control("Edit20").Position, 3);
    EXPECT_EQ(d->Control("edtFilter0").Position, emboss.Values[0][0]);
    d->OkButtonClick();
    EXPECT_EQ(fLog.back(), "Filter " + GraphFilterToText(emboss));
}

// ---- the FFT page ----

// The inverse transform of Bitmap's own transform with the frequencies under Region (a mask
// of any size, scaled to the transform's side) set to zero.
void ClearedByFFT(TRSBitmap& Bitmap, bool Gray, TRSMask* Region) {
    // Replaces Bitmap's pixels with its own round trip through the transform. With a null Region
    // nothing is cleared, but the pixels still go there and back, which is what the page shows
    // when nothing is selected.
    TRSFtImage ft;
    ft.BuildFT(Bitmap, Gray ? TRSFtImageType::rsitGrayscale : TRSFtImageType::rsitRGB);
    if (Region) {
        // One selection serves pictures of different size: the region drawn on the reduced
        // picture's spectrum is scaled here to the side of whichever transform was just built. The
        // scaled mask covers that whole transform, so ClearZone takes it at offset 0, 0.
        auto m = Region->CreateResampledMask(ft.ComplexWidth(), ft.ComplexHeight());
        m->SyncRect();
        ft.ClearZone(*m, 0, 0);
    }
    // The temporary component lives until the end of this statement, which is long enough:
    // FTConvertFrom writes the result into Bitmap, which the caller owns.
    TRastrumProc::CreateFromBitmap(&Bitmap)->FTConvertFrom(ft);
}

// Follows one region through its whole life: drawn on the spectrum, cleared in the preview,
// applied to the original on OK, stored, restored in a second dialog and removed by Reset. The
// expected pictures all come from ClearedByFFT.
TEST_F(PreviewsDlg, TheFFTPageClearsTheSelectedFrequenciesInThePreviewAndTheOriginal) {
    for (const bool gray : {true, false}) {
        SCOPED_TRACE(gray ? "grey" : "rgb");
        fParams.SetDefaultParams();
        fParams.FFT_GrayScale = gray;
        TRSBitmap source = Fixture(96, 72);
        auto d = Open(source);
        d->SelectPage(PreviewPageOf(E::peFFT));
        // The frequency view: a square of the transform's side for the reduced source.
        int32_t w = 0, h = 0, n = 0;
        // The two calls build on each other: the first picks the reduced source size w x h for 96
        // x 72, and the second picks the square transform's side n for that reduced size.
        TRSFtImage::CalcSuitableSourceSize(96, 72, w, h);
        TRSFtImage::CalcFFTImageSize(w, h, n);
        ASSERT_NE(d->FTImage(), nullptr);
        EXPECT_EQ(d->FTImage()->ComplexWidth(), n);
        EXPECT_EQ(d->rsnFFT().RSBitmap()->Width(), n);
        EXPECT_EQ(d->rsnFFT().RSBitmap()->Height(), n);

        // The reduced source, transformed and back, is the preview; a region cleared on the
        // frequency view takes its frequencies out (Clear makes the preview again).
        TRSBitmap reduced;
        reduced.Assign(&source);
        // The expected reduced copy has to use the same resample filter setting as the page, or
        // the comparison would already fail before any frequency is cleared.
        TRastrumProc::CreateFromBitmap(&reduced)->Resample(w, h, GetGlobalSettings()->DefaultResampleFilter(),
                                                           false);
        TRSBitmap expected;
        expected.Assign(&reduced);
        ClearedByFFT(expected, gray, nullptr);
        EXPECT_TRUE(SamePixels(*d->Rastrum2().RSBitmap(), expected)) << "nothing selected";
        // Placed to one side of the centre, so the centre point itself is kept. If n were 128, the
        // corners passed would be (68, 58) and (84, 70).
        d->rsnFFT().Select(n / 2 + 4, n / 2 - 6, n / 2 + 20, n / 2 + 6, TRSSelOp::rsspReplace);
        ASSERT_TRUE(d->rsnFFT().Selected());
        // A reference to the view's own mask, not a copy. It is used again further down, so the
        // selection has to stay in place until then; ClearClick leaves it, as the check below
        // confirms.
        TRSMask& region = *d->rsnFFT().SelectionMask();
        d->ClearClick();
        expected.Assign(&reduced);
        ClearedByFFT(expected, gray, &region);
        EXPECT_TRUE(SamePixels(*d->Rastrum2().RSBitmap(), expected)) << "region cleared";
        // Guards the comparison above against passing for the wrong reason: a region that took
        // nothing out would leave a picture very close or equal to the reduced source.
        EXPECT_FALSE(SamePixels(*d->Rastrum2().RSBitmap(), reduced));
        EXPECT_TRUE(d->rsnFFT().Selected()) << "the region stays on the spectrum";
        // The bar shows a transform's progress and is hidden once it is done.
        d->rspFFTProgress(40);
        EXPECT_TRUE(d->Control("pbrFFT").Visible);
        EXPECT_EQ(d->Control("pbrFFT").Position, 40);
        d->ClearClick();
        EXPECT_FALSE(d->Control("pbrFFT").Visible);
        EXPECT_EQ(d->Control("pbrFFT").Position, 0);
        const std::string box = IntToStr(region.X1()) + "," + IntToStr(region.Y1()) + "," +
                                IntToStr(region.X2()) + "," + IntToStr(region.Y2());
        // The blanks belong to the exact text: with the ones around the mode name the grey line
        // reads with two spaces before and two after GRAYSCALE.
        EXPECT_EQ(d->CurrentOp(), std::string("FFT ") + (gray ? " GRAYSCALE " : " RGB ") + " (" + box + ")");

        // OK: the whole original's transform, the region scaled to its side.
        TRSBitmap original;
        original.Assign(&source);
        ClearedByFFT(original, gray, &region);
        // Read before OK, so the remembered rectangle is compared with the selection as it stood
        // when the user accepted.
        const int32_t x1 = d->rsnFFT().SelX1(), y2 = d->rsnFFT().SelY2();
        d->OkButtonClick();
        EXPECT_TRUE(SamePixels(*d->Rastrum1().RSBitmap(), original));
        // The region is remembered as its rectangle and as the selection itself.
        EXPECT_EQ(fParams.FFT_Left(), x1);
        EXPECT_EQ(fParams.FFT_Bottom(), y2);
        EXPECT_GT(fParams.FFT_Selection().Size(), 0);
        // Opens on the same source and the same fParams. The source bitmap was not touched by OK,
        // so the reduced copy made at the start still serves as the expectation for this second
        // dialog.
        auto again = Open(source);
        again->SelectPage(PreviewPageOf(E::peFFT));
        ASSERT_TRUE(again->rsnFFT().Selected());
        EXPECT_EQ(again->rsnFFT().SelX1(), x1);
        EXPECT_EQ(again->rsnFFT().SelY2(), y2);
        // Reset removes the region: the preview is the plain round trip again.
        again->Button7Click();
        EXPECT_FALSE(again->rsnFFT().Selected());
        expected.Assign(&reduced);
        ClearedByFFT(expected, gray, nullptr);
        EXPECT_TRUE(SamePixels(*again->Rastrum2().RSBitmap(), expected));
    }
}

TEST_F(PreviewsDlg, TheFFTPageTakesTheRememberedRectangleAndIgnoresABadSelectionBlock) {
    TRSBitmap source = Fixture(96, 72);
    // A rectangle without a stored selection.
    fParams.SetFFT_Left(70);
    fParams.SetFFT_Top(60);
    fParams.SetFFT_Right(80);
    fParams.SetFFT_Bottom(66);
    {
        auto d = Open(source);
        d->SelectPage(PreviewPageOf(E::peFFT));
        ASSERT_TRUE(d->rsnFFT().Selected());
        EXPECT_EQ(d->rsnFFT().SelX1(), 70);
        EXPECT_EQ(d->rsnFFT().SelY1(), 60);
    }
    // A stored block that does not read: no region, the page works.
    const uint8_t junk[] = {9, 9, 9, 9, 1, 2, 3};
    // The rectangle is still in fParams, as the first dialog was closed without OK. A stored block
    // that is present but unreadable therefore wins over the rectangle and gives no region,
    // instead of falling back to it.
    fParams.FFT_Selection().WriteBuffer(junk, sizeof junk);
    auto d = Open(source);
    d->SelectPage(PreviewPageOf(E::peFFT));
    EXPECT_FALSE(d->rsnFFT().Selected());
    EXPECT_EQ(d->CurrentOp().rfind("FFT ", 0), 0u);
}

// ---- colour boxes, picks on the result and histograms ----

TEST_F(PreviewsDlg, TheHSVBoxesSetTheBarsAndAPickOnTheResultSetsTheBaseColour) {
    TRSBitmap source = Fixture();
    auto d = Open(source);
    d->SelectPage(PreviewPageOf(E::peHSV));
    // HSVBox3 holds the base colour and HSVBox1 the wanted one. The bars are the difference,
    // wanted minus base, so neither box has a fixed relation to a bar by itself.
    THSVBox& base = d->HSVBox3();
    THSVBox& now = d->HSVBox1();
    struct TCase {
        int32_t BaseH, BaseS, BaseV, NewH, NewS, NewV;
        int32_t H, S, V; // the bars and the parameters
    };
    // First row: 50 - 10 = 40, 60 - 20 = 40, 10 - 30 = -20. Second: 0 - 350 = -350, held at -180.
    // Third: 359 - 0 is held at 180. Saturation and value are held to -99 and 99, and hue is not
    // taken the short way round the circle.
    const TCase cases[] = {
        {10, 20, 30, 50, 60, 10, 40, 40, -20},
        {350, 90, 99, 0, 0, 0, -180, -90, -99}, // beyond a bar: clamped
        {0, 99, 0, 359, 0, 99, 180, -99, 99},
    };
    for (const TCase& c : cases) {
        base.SetHue(c.BaseH), base.SetSat(c.BaseS), base.SetVal(c.BaseV);
        now.SetHue(c.NewH), now.SetSat(c.NewS), now.SetVal(c.NewV);
        // The setters do not announce a change, so the test raises it once all six values are in.
        // Raised earlier, the page would compute its bars from a mixture of old and new colours.
        now.OnChange(&now);
        EXPECT_EQ(d->Working().HSV_H, c.H);
        EXPECT_EQ(d->Working().HSV_S, c.S);
        EXPECT_EQ(d->Working().HSV_V, c.V);
        EXPECT_EQ(d->Control("TrackBar9").Position, c.H);
        EXPECT_EQ(d->Control("Edit17").Text, IntToStr(c.V));
    }
    d->PreviewButtonClick();
    TRSBitmap expected;
    expected.Assign(const_cast<TRSBitmap*>(d->PreviewSnapshot()));
    // These are the bars left by the last row of the table, so adding a row there means changing
    // the numbers here.
    HSVvarBitmap(expected, 0, 0, expected.Width(), expected.Height(), 180, -99, 99);
    EXPECT_TRUE(SamePixels(*d->Rastrum2().RSBitmap(), expected));

    // A pick on a result of one colour: the base box takes that colour's hue, saturation
    // and value; the bars stay (the base box's setters start no change).
    TRSBitmap plain;
    // With one colour everywhere it does not matter which pixel the pick lands on, so the check
    // depends on the colour conversion and not on how a screen point maps to a pixel.
    plain.Allocate(40, 30, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            static_cast<TRGB*>(plain.GetScanLine(y))[x] = TRGB{50, 100, 200};
    fParams.SetDefaultParams();
    auto p = Open(plain);
    p->SelectPage(PreviewPageOf(E::peHSV));
    p->Rastrum2().Fit(true, 0);
    // Five pixels inside the corner of the drawn picture. Without the view's offsets the point
    // could lie in the margin that a fitted picture leaves.
    const int32_t cx = p->Rastrum2().OffsetX() + 5, cy = p->Rastrum2().OffsetY() + 5;
    p->Rastrum2MouseUp(TMouseButton::mbLeft, cx, cy);
    // The preview of offsets 0 (an HSV round trip) may move a channel by one.
    int32_t h = 0, sat = 0, v = 0;
    RGBToHSV(h, sat, v, static_cast<const TRGB*>(p->Rastrum2().RSBitmap()->GetScanLine(5))[5]);
    EXPECT_EQ(p->HSVBox3().Hue(), h);
    EXPECT_EQ(p->HSVBox3().Sat(), sat);
    EXPECT_EQ(p->HSVBox3().Val(), v);
    EXPECT_EQ(p->Working().HSV_H, 0);
    // The picked colour's own hue is not 0, so moving the base to 0 first makes a pick by the
    // right button visible.
    p->HSVBox3().SetHue(0);
    p->Rastrum2MouseUp(TMouseButton::mbRight, cx, cy);
    EXPECT_EQ(p->HSVBox3().Hue(), 0) << "only the left button picks";
}

// A grip of a ruler dragged with the mouse to about X (the box's client pixel).
void DragGrip(TRulerBox& R, int32_t Grip, int32_t X) {
    // Takes the grip's place from the ruler itself, so the helper works for any ruler and width.
    // An ASSERT here leaves only the helper, not the calling test, which goes on to its own
    // checks.
    const TRect g = R.Engine().GripBounds(Grip);
    ASSERT_GT(g.Right, g.Left);
    const TPoint at{(g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2};
    R.SendMouseDown(TMouseButton::mbLeft, at);
    // Grips can lie close together or on top of each other, so the press is checked to have caught
    // the intended one before the drag moves it.
    ASSERT_EQ(R.Engine().ClickedGrip(), Grip);
    R.SendMouseMove({X, at.Y}, {TShiftStateItem::ssLeft});
    R.SendMouseUp(TMouseButton::mbLeft, {X, at.Y});
}

TEST_F(PreviewsDlg, TheRulersGripsMoveTheLimitsAndLevelsByTheirRules) {
    fParams.SetDefaultParams();
    TRSBitmap source = Fixture();
    auto d = Open(source);
    d->SelectPage(PreviewPageOf(E::peLevels));
    TRulerBox& in = d->rulLevelsIn();
    EXPECT_EQ(in.GetGripsPos(0), 0);
    EXPECT_EQ(in.GetGripsPos(2), 255);
    // The worked numbers: the low grip to 200 with mid 128 and high 255 gives mid 227.
    in.SetGripsPos(0, 200);
    d->RulerGripMoved(in, 0, 200);
    EXPECT_EQ(d->Working().Levels_Shadow, 200);
    EXPECT_EQ(d->Working().Levels_MidTone, 227);
    EXPECT_EQ(d->Control("edtInputMid").Text, "227");
    EXPECT_EQ(in.GetGripsPos(1), 227) << "the grips follow";
    // A real drag of the output's high grip to the left stores its value.
    TRulerBox& out = d->rulLevelsOut();
    // Half the ruler's width is about the middle of the scale. The bounds 60 and 200 are wide on
    // purpose, as the scale need not fill the whole control; the exact value is then compared with
    // the grip and with the edit.
    DragGrip(out, 1, out.Width() / 2);
    const int32_t high = d->Working().Levels_OutHighlight;
    EXPECT_LT(high, 200);
    EXPECT_GT(high, 60);
    EXPECT_EQ(high, static_cast<int32_t>(out.GetGripsPos(1)));
    EXPECT_EQ(d->Control("edtOutputHigh").Text, IntToStr(high));

    // Equalisation: a threshold grip dragged past the other drags it along; only the
    // checked channels take the values.
    d->SelectPage(PreviewPageOf(E::peEqualize));
    // Assigning Checked does not notify the page, so OnChange is raised after each. The three
    // other boxes are cleared before blue is set, which leaves blue as the only channel the grips
    // may write to.
    for (const char* n : {"chkEqualRed", "chkEqualGreen", "chkEqualGray"}) {
        d->Control(n).Checked = false;
        d->Control(n).OnChange();
    }
    d->Control("chkEqualBlue").Checked = true;
    d->Control("chkEqualBlue").OnChange();
    TRulerBox& t = d->rulThreshold();
    t.SetGripsPos(1, 100);
    d->RulerGripMoved(t, 1, 100);
    // The high grip stands at 100 and the low one is dragged to the right end, so it has to pass
    // the other. Both must end on the same value, and red must still hold its defaults of 0 and
    // 255.
    DragGrip(t, 0, t.Width() - 2);
    const TRGB down = d->Working().EQUALIZATION_ThresholdDown, up = d->Working().EQUALIZATION_ThresholdUp;
    EXPECT_GT(down.b, 200);
    EXPECT_EQ(up.b, down.b) << "the high grip came along";
    EXPECT_EQ(t.GetGripsPos(1), down.b);
    EXPECT_EQ(down.r, 0) << "red is not checked";
    EXPECT_EQ(up.r, 255);
}

TEST_F(PreviewsDlg, TheAutoEnhanceGammaUpDownStepsWithinItsBounds) {
    // One step of 0.01 below the upper bound, so the first click up reaches 1 and the second has
    // to be held there. The lower bound is tested in the same way, from 0.02 down to 0.01 and no
    // further.
    fParams.AutoEnhance3_Gamma = 0.99;
    fParams.AutoEnhance3_Saturation = 70;
    TRSBitmap source = Fixture();
    auto d = Open(source);
    d->SelectPage(PreviewPageOf(E::peAutoEnhance));
    EXPECT_TRUE(d->Control("updAutoEnhance3GammaUp").Visible) << "tone mapping";
    d->updAutoEnhance3GammaClick(true);
    EXPECT_DOUBLE_EQ(d->Working().AutoEnhance3_Gamma, 1);
    d->updAutoEnhance3GammaClick(true);
    EXPECT_DOUBLE_EQ(d->Working().AutoEnhance3_Gamma, 1) << "1 stays 1";
    d->Control("edtAutoEnhance3Gamma").Text = FloatToStr(0.02);
    d->Control("edtAutoEnhance3Gamma").OnChange();
    d->updAutoEnhance3GammaClick(false);
    EXPECT_DOUBLE_EQ(d->Working().AutoEnhance3_Gamma, 0.01);
    d->updAutoEnhance3GammaClick(false);
    EXPECT_DOUBLE_EQ(d->Working().AutoEnhance3_Gamma, 0.01) << "0.01 stays 0.01";
    // The general method hides the up-down.
    d->Control("cmbAutoEnhance").ItemIndex = 0;
    d->Control("cmbAutoEnhance").OnChange();
    EXPECT_FALSE(d->Control("updAutoEnhance3GammaUp").Visible);
}

TEST_F(PreviewsDlg, TheGammaCurveFollowsTheBar) {
    TRSBitmap source = Fixture();
    auto d = Open(source);
    d->SelectPage(PreviewPageOf(E::peGamma));
    // The bar counts tenths: 25 is gamma 2.5, 1 is 0.1 and 10 is 1.0, the straight line. One
    // dialog is used for all three, so each curve must also replace the one before.
    for (const int32_t bar : {25, 1, 10}) {
        SCOPED_TRACE(bar);
        TFormControl& b = d->Control("trkGamma");
        b.Position = bar;
        b.OnChange();
        TBitmap shot(361, 90, TPixelFormat::pf24bit);
        d->PaintGammaCurve(*shot.Canvas(), 361, 90);
        // Every point of the gamma's curve is drawn in black; the corners off the curve stay
        // light grey (gamma 2.5 passes over the top-left corner's neighbourhood, 0.1 under).
        const auto points = PreviewsGammaCurve(bar / 10.0, 361, 90);
        for (size_t i = 0; i + 1 < points.size(); ++i) { // a polyline leaves out its last pixel
            const TPoint& p = points[i];
            const test::InkRgb c = test::InkPixel(shot, p.X, p.Y);
            ASSERT_TRUE(c.r == 0 && c.g == 0 && c.b == 0) << p.X << "," << p.Y;
        }
        // For 2.5 the curve bows towards the top left, so the bottom right corner is looked at;
        // for 0.1 and 1.0 it is the top left one. A pixel still at 0xEE there shows that the
        // canvas was not filled with black, which would satisfy the loop above.
        const test::InkRgb corner = test::InkPixel(shot, bar > 10 ? 360 : 0, bar > 10 ? 89 : 0);
        EXPECT_EQ(corner.r, 0xEE);
    }
}

TEST_F(PreviewsDlg, APressOnTheResultPlacesTheLightAndTheLens) {
    for (const E page : {E::peBumpMap, E::peLens}) {
        SCOPED_TRACE(page == E::peBumpMap ? "bump map" : "lens");
        TRSBitmap source = Fixture();
        auto d = Open(source);
        d->SelectPage(PreviewPageOf(page));
        TRastrumView& s = d->Rastrum1();
        const double z = s.ZoomX();
        // The two extra screen pixels added below stay inside the chosen source pixel only when a
        // source pixel is drawn several screen pixels wide.
        ASSERT_GT(z, 100) << "the small source is stretched";
        // The screen point of source pixel (20, 9) in the source view, inside the pixel: the
        // result view shows the same part at the same place.
        const int32_t x = s.XBmp2Scr(20) + 2;
        const int32_t y = s.YBmp2Scr(9) + 2;
        const int32_t before = d->PreviewCount();
        // With the lock off the press may change the values but must not render, which is why the
        // preview count is expected to stay the same at the end.
        d->chkLockPreview.Checked = false;
        // The right button is used here, so placing the light or the lens is not tied to the left
        // button as the colour pick on the HSV page is.
        d->Rastrum2MouseUp(TMouseButton::mbRight, x, y);
        const bool bump = page == E::peBumpMap;
        EXPECT_EQ(bump ? d->Working().BUMPMAP_Left : d->Working().LENS_Left, 20);
        EXPECT_EQ(bump ? d->Working().BUMPMAP_Top : d->Working().LENS_Top, 9);
        EXPECT_EQ(d->Control(bump ? "Edit22" : "Edit27").Position, 20);
        EXPECT_EQ(d->Control(bump ? "Edit23" : "Edit28").Position, 9);
        EXPECT_EQ(d->PreviewCount(), before) << "the preview waits for the Preview button";
    }
}

TEST_F(PreviewsDlg, TheHistogramsShowTheResultPreviewInTheCheckedChannelsAndScale) {
    // The scale list writes to the global settings, which outlive this test, so the old value is
    // kept and put back on the last line.
    const THistogramScale savedScale = GetGlobalSettings()->DefaultPreviewHistogramScale();
    TRSBitmap source = Fixture();
    auto d = Open(source);
    // The box as a second one with the same settings draws it from the result preview.
    const auto sameAsResult = [&d](THistogramBox& Box) {
        THistogramBox mirror;
        mirror.SetBounds(TRect{0, 0, Box.Width(), Box.Height()});
        mirror.SetLabels(Box.Labels());
        mirror.SetCompBar(Box.CompBar());
        mirror.SetHistogramStyle(Box.HistogramStyle());
        mirror.SetScale(Box.Scale());
        mirror.SetHistogramKind(Box.HistogramKind());
        mirror.UpdateFromBitmap(*d->Rastrum2().RSBitmap());
        const TBitmap& a = Box.Picture();
        const TBitmap& b = mirror.Picture();
        if (a.Width() != b.Width() || a.Height() != b.Height())
            return false;
        for (int32_t y = 0; y < a.Height(); ++y)
            for (int32_t x = 0; x < a.Width(); ++x) {
                const test::InkRgb p = test::InkPixel(a, x, y), q = test::InkPixel(b, x, y);
                if (p.r != q.r || p.g != q.g || p.b != q.b)
                    return false;
            }
        return true;
    };
    d->SelectPage(PreviewPageOf(E::peEqualize));
    EXPECT_TRUE(sameAsResult(d->hstEqualize()));
    // Only blue: the histogram shows blue; a threshold grip changes the result and the box.
    for (const char* n : {"chkEqualRed", "chkEqualGreen", "chkEqualGray"}) {
        d->Control(n).Checked = false;
        d->Control(n).OnChange();
    }
    d->Control("chkEqualBlue").Checked = true;
    d->Control("chkEqualBlue").OnChange();
    EXPECT_EQ(d->hstEqualize().HistogramKind(), THistogramKind{THistogramKindItem::hkBlue});
    // Moves the low threshold through its named control and not through the ruler object; the page
    // has to treat both ways alike. Only blue is checked, so only the blue field may become 120.
    d->Control("rulThreshold0").Position = 120;
    d->Control("rulThreshold0").OnChange();
    d->PreviewButtonClick();
    EXPECT_EQ(d->Working().EQUALIZATION_ThresholdDown.b, 120);
    EXPECT_EQ(d->Working().EQUALIZATION_ThresholdDown.r, 0) << "only the checked channel";
    EXPECT_TRUE(sameAsResult(d->hstEqualize()));

    // The scale list sets the global setting and both boxes.
    d->Control("cmbEScale").ItemIndex = 2;
    d->Control("cmbEScale").OnChange();
    EXPECT_EQ(GetGlobalSettings()->DefaultPreviewHistogramScale(), THistogramScale::rshsLogarithmic);
    EXPECT_EQ(d->hstLevels().Scale(), THistogramScale::rshsLogarithmic);
    d->SelectPage(PreviewPageOf(E::peLevels));
    EXPECT_EQ(d->Control("cmbLScale").ItemIndex, 2);
    d->Control("edtInputLow").Text = "60";
    d->Control("edtInputLow").OnChange();
    d->PreviewButtonClick();
    EXPECT_TRUE(sameAsResult(d->hstLevels()));
    // The checks above are EXPECTs, which let the test run on after a failure, so this line is
    // still reached and the setting goes back.
    GetGlobalSettings()->SetDefaultPreviewHistogramScale(savedScale);
}

// ---- previews of a large picture ----

// The largest difference of the channels' means over the picture, and the largest single
// difference, between two pictures of one size.
void Differences(TRSBitmap& A, TRSBitmap& B, double& MeanDiff, int& MaxDiff) {
    // Both pictures must be 24-bit and of one size, because A's width and height drive the loops
    // for both. MeanDiff is the worst of the three channels: if one channel is off by 3 everywhere
    // and the others match, it is 3 and not 1.
    MeanDiff = 0;
    MaxDiff = 0;
    int64_t sum[3] = {0, 0, 0};
    for (int32_t y = 0; y < A.Height(); ++y) {
        const auto* a = static_cast<const uint8_t*>(A.GetScanLine(y));
        const auto* b = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int32_t i = 0; i < A.Width() * 3; ++i) {
            // The byte's index modulo 3 picks the channel, so an error in one channel is not
            // thinned out by the two others.
            sum[i % 3] += std::abs(a[i] - b[i]);
            MaxDiff = std::max(MaxDiff, std::abs(a[i] - b[i]));
        }
    }
    for (int64_t v : sum)
        MeanDiff = std::max(MeanDiff, static_cast<double>(v) / (A.Width() * A.Height()));
}

TEST_F(PreviewsDlg, APreviewOfALargePictureIsDrawnFromAReducedCopyMadeAgainWhenTheOriginalChanges) {
    TRSBitmap source;
    source.Allocate(1600, 1200, TRSPixelFormat::rs24RGB);
    // All three channels change slowly, so averaging and sampling should nearly agree. The first
    // value peaks at 60 + 2798 / 40 = 129 and so never wraps.
    for (int32_t y = 0; y < 1200; ++y) {
        auto* row = static_cast<TRGB*>(source.GetScanLine(y));
        for (int32_t x = 0; x < 1600; ++x)
            row[x] = TRGB{static_cast<uint8_t>(60 + (x + y) / 40), static_cast<uint8_t>(y * 255 / 1199),
                          static_cast<uint8_t>(x * 255 / 1599)};
    }
    // A strong contrast makes the copy to the original further down change the picture clearly. A
    // preview drawn from a reduced copy of the old picture would then miss the tolerances.
    fParams.CONTRAST_Contrast = 60;
    auto d = OpenLaidOut(source);
    // The preview as the source drawn whole into the preview's size: the reduced copy gives
    // it within a level or two (the copy averages where the zoom filter samples).
    const auto expectRendering = [&d](const char* When) {
        SCOPED_TRACE(When);
        int32_t xd = 0, yd = 0, dxd = 0, dyd = 0, xs = 0, ys = 0, dxs = 0, dys = 0;
        // Supplies the part of the source the view is showing; the expectation stretches just that
        // part into the snapshot's size. The bitmap is fetched from the view on each call, so the
        // second call sees the original as the copy changed it.
        d->Rastrum1().GetRenderRectangles(xd, yd, dxd, dyd, xs, ys, dxs, dys);
        const TRSBitmap& shot = *d->PreviewSnapshot();
        ASSERT_LT(shot.Width() * 4, dxs) << "a preview much smaller than the picture";
        TRSBitmap direct;
        direct.Allocate(shot.Width(), shot.Height(), TRSPixelFormat::rs24RGB);
        d->Rastrum1().RSBitmap()->StretchRectTo(&direct, 0, 0, shot.Width(), shot.Height(), xs, ys, dxs, dys,
                                                GetGlobalSettings()->DefaultPreviewsZoomFilter(), 255, 1.0);
        double mean = 0;
        int most = 0;
        Differences(const_cast<TRSBitmap&>(shot), direct, mean, most);
        // Two limits for two kinds of error: 1.5 for the mean of a channel catches a shift over
        // the whole picture, while 40 for a single byte leaves room for edges, where averaging and
        // filtering differ most.
        EXPECT_LE(mean, 1.5);
        EXPECT_LE(most, 40);
    };
    d->SelectPage(PreviewPageOf(E::peRGB));
    EXPECT_GT(d->PreviewLevelCount(), 1u);
    expectRendering("opened");
    // A copy to the original changes the source: the next preview is drawn from it.
    d->SelectPage(kContrastPage);
    d->ResultToSourceButtonClick();
    d->SelectPage(PreviewPageOf(E::peRGB));
    expectRendering("after a copy to the original");
}

// ---- the opening, the tabs, Cancel and Reset ----

TEST_F(PreviewsDlg, TabsStartPageAndTheContrastMeans) {
    TRSBitmap source = Fixture();
    auto all = Open(source);
    int visible = 0;
    for (const TFormTab& t : all->Host.Tabs)
        visible += t.Visible;
    EXPECT_EQ(visible, 22);
    EXPECT_EQ(all->ActivePage(), 0) << "the colour curve first";
    // The contrast page is ready although the colour curve page is the one shown. The means that
    // its operation needs are taken at the opening, as the next checks show against AverageRGB.
    EXPECT_TRUE(all->PageInitialised(kContrastPage)) << "the contrast page is loaded at opening";
    int32_t r = 0, g = 0, b = 0;
    AverageRGB(source, r, g, b);
    EXPECT_EQ(all->MeanR(), r);
    EXPECT_EQ(all->MeanB(), b);

    // One effect: its page alone, without the row of tabs, and the page's caption.
    auto one = Open(source, TPreviewEffects{E::peHSL});
    // Exactly one tab may be visible, and it has to be the effect's own. The row of tabs is hidden
    // as a whole in addition, since a row with a single tab would tell the user nothing.
    for (size_t i = 0; i < one->Host.Tabs.size(); ++i)
        EXPECT_EQ(one->Host.Tabs[i].Visible, static_cast<int32_t>(i) == PreviewPageOf(E::peHSL)) << i;
    EXPECT_FALSE(one->Host.TabBarVisible);
    EXPECT_EQ(one->Host.Caption, "HSL");
    EXPECT_EQ(one->ActivePage(), PreviewPageOf(E::peHSL));
}

TEST_F(PreviewsDlg, CancelAndResetLeaveTheRememberedValues) {
    fParams.HSL_H = 25;
    fParams.CONTRAST_Contrast = 40;
    TMemoryStream before;
    // The stream's size is a coarse check that nothing was added to or dropped from the stored
    // values; the two values set above are compared one by one as well.
    fParams.SaveToStream(before);
    TRSBitmap source = Fixture();
    {
        auto d = Open(source);
        d->SelectPage(PreviewPageOf(E::peHSL));
        // Assigning Text does not reach the page by itself, so OnChange is raised as the window
        // would do after typing. The same pair of steps is used for every edit in these tests.
        d->Control("Edit4").Text = "90";
        d->Control("Edit4").OnChange();
        EXPECT_EQ(d->Working().HSL_H, 90);
        d->ResetButtonClick(); // hard reset (the default options): the copy only
        EXPECT_EQ(d->Working().HSL_H, 0);
        EXPECT_EQ(d->Control("Edit4").Text, "0");
    } // closed without OK
    TMemoryStream after;
    fParams.SaveToStream(after);
    EXPECT_EQ(before.Size(), after.Size());
    EXPECT_EQ(fParams.HSL_H, 25);
    EXPECT_EQ(fParams.CONTRAST_Contrast, 40);

    // A soft reset of the visible page only.
    auto d = Open(source);
    // A soft reset goes back to the values the dialog opened with, here 25, where the hard reset
    // above gave the default 0. ResetAllTabs off limits it to the visible page.
    d->HardReset = false;
    d->ResetAllTabs = false;
    d->SelectPage(PreviewPageOf(E::peHSL));
    d->Control("Edit4").Text = "90";
    d->Control("Edit4").OnChange();
    d->ResetButtonClick();
    EXPECT_EQ(d->Working().HSL_H, 25) << "the value the dialog opened with";
}

// ---- copy to the original, the undo caption and the log ----

TEST_F(PreviewsDlg, CopyToOriginalThenOkGivesBothCaptionsAndLines) {
    fParams.HSL_H = 30;
    fParams.CONTRAST_Contrast = 20;
    TRSBitmap source = Fixture();
    auto d = Open(source);
    d->SelectPage(PreviewPageOf(E::peHSL));
    // This applies the HSL result to the dialog's original and records its caption and log line.
    // OK then applies only the page that is showing, so the two operations end up on the picture
    // one after the other.
    d->ResultToSourceButtonClick();
    d->SelectPage(kContrastPage);
    d->OkButtonClick();
    EXPECT_EQ(d->UndoCaption(), "Adjust HSL, Contrast/Brightness");
    ASSERT_EQ(fLog.size(), 2u);
    EXPECT_EQ(fLog[0], "HSL 30 0 0");
    EXPECT_EQ(fLog[1], "Contrast 20 Brightness 0");
    // The original had HSL applied once, then contrast.
    TRSBitmap expected = Fixture();
    // The order follows the user's steps: HSL first, contrast on its result. The means are read
    // from the dialog, so the expectation uses whatever the page itself worked with.
    HSLvarBitmap(expected, 0, 0, expected.Width(), expected.Height(), 30, 0, 0);
    ContrastBitmap(expected, 0, 0, expected.Width(), expected.Height(), 20, d->MeanR(), d->MeanG(),
                   d->MeanB());
    // Brightness is 0 but the call is kept, because the contrast page's operation is always these
    // two calls in a row.
    IntensityRGBAllBitmap(expected, 0, 0, expected.Width(), expected.Height(), 0, 0, 0);
    EXPECT_TRUE(SamePixels(*d->Rastrum1().RSBitmap(), expected));
}

// ---- the debounce ----

TEST_F(PreviewsDlg, ThreeMovesWithTheLockGiveOnePreviewAQuarterSecondAfterTheLast) {
    TRSBitmap source = Fixture();
    int64_t now = 0;
    auto d = std::make_unique<TfPreviews>();
    // The clock is replaced before the dialog is activated, so every time the dialog notes comes
    // from the test's variable. Real time plays no part and no test has to sleep.
    d->Clock = [&now] { return now; };
    d->DefaultLockPreview = true;
    d->SetParams(fParams, fLog);
    d->SetSource(source);
    d->FormActivate();
    d->SelectPage(kContrastPage);
    // Opening and selecting a page make previews of their own, so the checks count from here and
    // not from 0.
    const int32_t start = d->PreviewCount();
    TFormControl& bar = d->Control("TrackBar1");
    // Changes fall at 0, 100 and 200 ms. Each one starts the wait again, so the preview is due 250
    // ms after the last, at 450, and not at 250.
    for (int k = 0; k < 3; ++k) {
        now = k * 100;
        bar.Position = 10 * (k + 1);
        bar.OnChange();
        d->tmrUpdatePreviewTimer(); // a tick in between changes nothing
    }
    EXPECT_EQ(d->PreviewCount(), start);
    // At 449 ms the wait is one millisecond short and at 450 it is over. The pair of checks pins
    // the limit itself, and the tick at 1000 shows that nothing is left pending after the preview.
    now = 200 + 249;
    d->tmrUpdatePreviewTimer();
    EXPECT_EQ(d->PreviewCount(), start) << "not yet";
    now = 200 + 250;
    d->tmrUpdatePreviewTimer();
    EXPECT_EQ(d->PreviewCount(), start + 1);
    now = 1000;
    d->tmrUpdatePreviewTimer();
    EXPECT_EQ(d->PreviewCount(), start + 1) << "one preview only";
    EXPECT_EQ(d->Working().CONTRAST_Contrast, 30);

    // Lock off: a change waits for the Preview button.
    d->chkLockPreview.Checked = false;
    d->chkLockPreviewClick();
    // Counted after the click on the lock, so a preview that the click itself may cause is not
    // mistaken for one caused by the bar.
    const int32_t afterClick = d->PreviewCount();
    bar.Position = -50;
    bar.OnChange();
    now = 5000;
    d->tmrUpdatePreviewTimer();
    EXPECT_EQ(d->PreviewCount(), afterClick);
    EXPECT_TRUE(d->PreviewButton.Visible);
    d->PreviewButtonClick();
    EXPECT_EQ(d->PreviewCount(), afterClick + 1);
}

// Sizing the window with the button held re-renders nothing until the end of the size, then
// once; a resize without the button re-renders at once.
TEST_F(PreviewsDlg, ASizeDragRendersThePreviewOnceAtItsEnd) {
    TRSBitmap source = Fixture();
    int64_t now = 0;
    bool down = true;
    auto d = std::make_unique<TfPreviews>();
    d->Clock = [&now] { return now; };
    // The dialog asks this function whether the mouse button is held, which lets the test switch
    // between a running drag and its end without a real mouse.
    d->PrimaryButtonDown = [&down] { return down; };
    d->SetParams(fParams, fLog);
    d->SetSource(source);
    d->FormActivate();
    const int32_t start = d->PreviewCount();
    // Three sizes, 700, 710 and 720 wide, come 50 ms apart. Only the last may be rendered, which
    // the later check on the client width confirms.
    for (int k = 0; k < 3; ++k) {
        now += 50;
        d->Host.OnResize(700 + 10 * k, 500, true);
    }
    EXPECT_EQ(d->PreviewCount(), start) << "nothing while the edge is dragged";
    // Enough time has passed here, but the button is still held, so elapsed time alone must not
    // end the drag. Only when both conditions are met does the timer render.
    now += TfPreviews::kResizeEndMs;
    d->ResizeEndTimer();
    EXPECT_EQ(d->PreviewCount(), start) << "the button is still down";
    down = false;
    d->ResizeEndTimer();
    EXPECT_EQ(d->PreviewCount(), start + 1) << "one preview at the end";
    EXPECT_EQ(d->ClientWidth(), 720);
    now += 1000;
    d->ResizeEndTimer();
    EXPECT_EQ(d->PreviewCount(), start + 1) << "and only one";
    d->Host.OnResize(650, 480, true);
    EXPECT_EQ(d->PreviewCount(), start + 2) << "without the button: at once";
}

// Zooming the source view makes the preview again from the part now shown.
TEST_F(PreviewsDlg, ZoomingTheSourceRendersThePreviewFromTheVisiblePart) {
    TRSBitmap source = Fixture(160, 120);
    auto d = OpenLaidOut(source);
    d->SelectPage(kContrastPage);
    const int32_t before = d->PreviewCount();
    d->Rastrum1().SetZoom(400);
    EXPECT_GT(d->PreviewCount(), before);
    int32_t xd = 0, yd = 0, dxd = 0, dyd = 0, xs = 0, ys = 0, dxs = 0, dys = 0;
    d->Rastrum1().GetRenderRectangles(xd, yd, dxd, dyd, xs, ys, dxs, dys);
    // If the whole picture were still visible, the comparison below could pass without showing
    // that the preview follows the zoom.
    ASSERT_LT(dxs, 160) << "only a part is shown";
    const TRSBitmap& shot = *d->PreviewSnapshot();
    TRSBitmap expected;
    expected.Allocate(shot.Width(), shot.Height(), TRSPixelFormat::rs24RGB);
    // Drawn straight from the full source. At this zoom no reduced copy comes in, so the match has
    // to be exact, unlike the large picture's, which allows a tolerance.
    source.StretchRectTo(&expected, 0, 0, shot.Width(), shot.Height(), xs, ys, dxs, dys,
                         GetGlobalSettings()->DefaultPreviewsZoomFilter(), 255, 1.0);
    expected.RemoveAlphaChannel(false, clWhite);
    EXPECT_TRUE(SamePixels(const_cast<TRSBitmap&>(shot), expected));
}

// ---- page controls by their worked numbers ----

TEST_F(PreviewsDlg, PageControlsFollowTheirWorkedNumbers) {
    TRSBitmap source = Fixture(400, 300);
    auto d = Open(source);
    struct TStep {
        E Page;
        const char* Control;
        const char* Text;
        std::function<void(TfPreviews&)> Check;
    };
    // One dialog runs through all steps, and a page's state carries over while consecutive steps
    // stay on it. The order therefore matters: the resize steps go from 50 to 33 percent and back
    // to the full 400.
    const std::vector<TStep> steps = {
        {E::peContrast, "Edit1", "abc",
         [](TfPreviews& D) {
             EXPECT_EQ(D.Working().CONTRAST_Contrast, 0);
             EXPECT_EQ(D.Control("TrackBar1").Position, 0);
         }},
        {E::peHSL, "Edit4", "500",
         [](TfPreviews& D) {
             // The edit is held to the bar's range, so 500 becomes 180 and the text is rewritten
             // to match. Unreadable text, as in the step before, counts as 0.
             EXPECT_EQ(D.Working().HSL_H, 180);
             EXPECT_EQ(D.Control("Edit4").Text, "180");
         }},
        {E::peLevels, "edtInputLow", "200",
         [](TfPreviews& D) {
             // The mid follows as on the ruler, to 200 + 55 div 2 = 227. The next step's 300 is
             // not held at 255 but wraps to 300 - 256 = 44.
             EXPECT_EQ(D.Working().Levels_Shadow, 200);
             EXPECT_EQ(D.Working().Levels_MidTone, 227);
         }},
        {E::peLevels, "edtInputLow", "300", [](TfPreviews& D) { EXPECT_EQ(D.Working().Levels_Shadow, 44); }},
        {E::peResize, "edtNewWidth", "200",
         [](TfPreviews& D) {
             // 200 of 400 is 50 percent; the height takes the same percentage, and 300 x 0.5 is
             // 150. The next step goes the other way: 33 percent of 400 is 132 and of 300 is 99.
             EXPECT_EQ(D.Control("edtNewWidthPercent").Text, "50");
             EXPECT_EQ(D.Control("edtNewHeightPercent").Text, "50");
             EXPECT_EQ(D.Control("edtNewHeight").Text, "150");
         }},
        {E::peResize, "edtNewWidthPercent", "33",
         [](TfPreviews& D) {
             EXPECT_EQ(D.Control("edtNewWidth").Text, "132");
             EXPECT_EQ(D.Control("edtNewHeight").Text, "99");
             EXPECT_EQ(D.Working().Resize_WidthPercent, 33);
         }},
        {E::peResize, "edtNewWidth", "x",
         [](TfPreviews& D) {
             EXPECT_EQ(D.Control("edtNewWidth").Text, "400");
             EXPECT_EQ(D.Control("edtNewWidthPercent").Text, "100");
         }},
        {E::peRotate, "edtRotate", "12.5",
         [](TfPreviews& D) {
             // Angles are whole degrees. 12.5 goes to the even 12, by the same rule that takes
             // 45.5 to 46 below.
             EXPECT_EQ(D.Working().ROTATE_Angle, 12);
             EXPECT_EQ(D.Control("edtRotate").Text, "12");
         }},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(std::string(s.Control) + " = " + s.Text);
        // Selecting the page again on every step might reload its controls, so it is done only on
        // a change of page.
        if (d->ActivePage() != PreviewPageOf(s.Page))
            d->SelectPage(PreviewPageOf(s.Page));
        TFormControl& c = d->Control(s.Control);
        c.Text = s.Text;
        c.OnChange();
        s.Check(*d);
    }
    // The rotate bar at 4550: 45.5 rounds to the even 46, and the background shows.
    TFormControl& bar = d->Control("trkRotate");
    // The bar counts hundredths of a degree, so 4550 is 45.5 and 9000 is 90. A turn by a multiple
    // of 90 leaves no corners to fill, which is why the background button goes away.
    bar.Position = 4550;
    bar.OnChange();
    EXPECT_EQ(d->Working().ROTATE_Angle, 46);
    EXPECT_TRUE(d->btnRotateBackground().Control().Visible);
    bar.Position = 9000;
    bar.OnChange();
    EXPECT_FALSE(d->btnRotateBackground().Control().Visible) << "a multiple of 90";
}

TEST_F(PreviewsDlg, CropMarginsSelectOnTheSourceAndCrossingMarginsAreRefused) {
    TRSBitmap source = Fixture(100, 80);
    auto d = Open(source);
    d->SelectPage(PreviewPageOf(E::peCrop));
    for (const char* n : {"edtCropLeft", "edtCropTop", "edtCropRight", "edtCropBottom"}) {
        d->Control(n).Text = "10";
        d->Control(n).OnChange();
    }
    ASSERT_TRUE(d->Rastrum1().Selected());
    // The selection's edges are inclusive: on 100 x 80 a margin of 10 leaves columns 10 to 100 -
    // 10 - 1 = 89 and rows 10 to 80 - 10 - 1 = 69.
    EXPECT_EQ(d->Rastrum1().SelX1(), 10);
    EXPECT_EQ(d->Rastrum1().SelY1(), 10);
    EXPECT_EQ(d->Rastrum1().SelX2(), 89);
    EXPECT_EQ(d->Rastrum1().SelY2(), 69);
    d->Control("edtCropLeft").Text = "-5";
    d->Control("edtCropLeft").OnChange();
    EXPECT_TRUE(d->btnCropBackground().Control().Visible);

    // Left + right past the width: nothing applied, nothing logged.
    d->Control("edtCropLeft").Text = "60";
    d->Control("edtCropLeft").OnChange();
    d->Control("edtCropRight").Text = "50";
    d->Control("edtCropRight").OnChange();
    d->OkButtonClick();
    EXPECT_TRUE(SamePixels(*d->Rastrum1().RSBitmap(), source));
    EXPECT_TRUE(fLog.empty());
}

// ---- outside checks: the pages' results against ImageMagick ----

class PreviewsAgainstMagick : public PreviewsDlg {
  protected:
    // The original after OK on Effect with the parameters Set.
    TRSBitmap Final(TRSBitmap& Source, E Effect, const std::function<void(TIPDialogParams&)>& Set) {
        // Runs the page the way a user would and returns a copy of the result, because the view
        // that holds it goes away with the dialog at the end of this function. SetDefaultParams
        // keeps one case's values out of the next.
        fParams.SetDefaultParams();
        Set(fParams);
        auto d = Open(Source);
        d->SelectPage(PreviewPageOf(Effect));
        d->OkButtonClick();
        TRSBitmap out;
        out.Assign(d->Rastrum1().RSBitmap());
        return out;
    }
    // Returns void because an ASSERT can only be used in a void function. The file named in.png is
    // the one Magick reads, so a test has to save its source before calling that.
    void Save(TRSBitmap& B, const std::string& File) {
        TRastrumIO io;
        io.SetAttachedRSBitmap(&B);
        io.SaveToFile(dir.File(File), 0);
        ASSERT_FALSE(io.Aborting());
    }
    // Runs convert on in.png with the case's arguments in the middle, so they act after the
    // reading and before the depth and type are forced to 8-bit colour. Each call overwrites
    // magick.png, which is read back before it returns.
    TRSBitmap Magick(const std::vector<std::string>& Args) {
        std::vector<std::string> cmd{convert, dir.File("in.png")};
        cmd.insert(cmd.end(), Args.begin(), Args.end());
        for (const char* a : {"-depth", "8", "-type", "TrueColor"})
            cmd.emplace_back(a);
        cmd.push_back(dir.File("magick.png"));
        // An EXPECT, since a function that returns a bitmap cannot hold an ASSERT. After a failed
        // run the function still goes on, and the load below reports as well.
        EXPECT_EQ(test::RunTool(cmd), 0);
        TRSBitmap out;
        TRastrumIO io;
        io.SetAttachedRSBitmap(&out);
        EXPECT_TRUE(io.LoadFromFile(dir.File("magick.png"), 0));
        if (out.PixelFormat() != TRSPixelFormat::rs24RGB)
            out.SetPixelFormat(TRSPixelFormat::rs24RGB); // a grey result is stored as grey
        return out;
    }
    // 999 is larger than any difference of two bytes can be, so pictures of different size fail
    // whatever limit the caller uses, and the loop never reads past the shorter vector.
    int MaxDiff(TRSBitmap& A, TRSBitmap& B) {
        if (A.Width() != B.Width() || A.Height() != B.Height())
            return 999;
        const std::vector<uint8_t> a = Pixels(A), b = Pixels(B);
        int m = 0;
        for (size_t i = 0; i < a.size(); ++i)
            m = std::max(m, std::abs(a[i] - b[i]));
        return m;
    }
    void SetUp() override {
        PreviewsDlg::SetUp();
        convert = test::FindTool("/usr/bin/convert");
        // A machine without the tool makes these tests fail instead of skipping them.
        ASSERT_FALSE(convert.empty()) << "ImageMagick's convert is required (scripts/deps.txt)";
    }
    std::string convert;
    test::TempDir dir;
};

TEST_F(PreviewsAgainstMagick, CropRotateFlipAndResize) {
    TRSBitmap source = Fixture(48, 36);
    Save(source, "in.png");
    struct TCase {
        const char* Name;
        E Effect;
        std::function<void(TIPDialogParams&)> Set;
        std::vector<std::string> Magick;
    };
    // The crop leaves 48 - 20 = 28 by 36 - 20 = 16 at offset 10, 10, and +repage drops the offset
    // ImageMagick would otherwise keep. The angle's sign is reversed because its -rotate turns
    // clockwise. Its -flop mirrors left to right and its -flip top to bottom.
    const std::vector<TCase> cases = {
        {"crop 10s",
         E::peCrop,
         [](TIPDialogParams& P) { P.Crop_Left = P.Crop_Top = P.Crop_Right = P.Crop_Bottom = 10; },
         {"-crop", "28x16+10+10", "+repage"}},
        {"border left",
         E::peCrop,
         [](TIPDialogParams& P) {
             P.Crop_Left = -10;
             P.Crop_Top = P.Crop_Right = P.Crop_Bottom = 0;
             P.BackgroundColor = MakeColor(20, 140, 230);
         },
         {"-background", "rgb(20,140,230)", "-splice", "10x0"}},
        {"rotate 90", E::peRotate, [](TIPDialogParams& P) { P.ROTATE_Angle = 90; }, {"-rotate", "-90"}},
        {"flip horizontal", E::peRotate, [](TIPDialogParams& P) { P.FLIP_Horz = true; }, {"-flop"}},
        {"flip vertical", E::peRotate, [](TIPDialogParams& P) { P.FLIP_Vert = true; }, {"-flip"}},
        {"resize 50 %",
         E::peResize,
         [](TIPDialogParams& P) {
             // With the quality filter off the page picks single pixels, which is what -sample
             // does too; -resize would filter and could not match exactly.
             P.Resize_WidthPercent = P.Resize_HeightPercent = 50;
             P.Resize_QualityFilter = false;
         },
         {"-sample", "50%"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRSBitmap ours = Final(source, c.Effect, c.Set);
        TRSBitmap theirs = Magick(c.Magick);
        EXPECT_EQ(MaxDiff(ours, theirs), 0) << ours.Width() << "x" << ours.Height() << " against "
                                            << theirs.Width() << "x" << theirs.Height();
    }
}

TEST_F(PreviewsAgainstMagick, LevelsAndGammaOnAGreyRampWithinOneLevel) {
    TRSBitmap ramp;
    // Each of the 256 greys appears once in every row, so the result's row 0 is the page's whole
    // lookup table, with the input value as the column.
    ramp.Allocate(256, 4, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 4; ++y) {
        auto* row = static_cast<uint8_t*>(ramp.GetScanLine(y));
        for (int32_t x = 0; x < 256; ++x)
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<uint8_t>(x);
    }
    Save(ramp, "in.png");
    // Levels: the mid grip at 100 bends the ramp with the power 1 / K, K = (1 - 2 x 100 / 255)
    // x 9 + 1, which ImageMagick's -level calls its gamma; the output range follows.
    const double k = (1.0 - 2.0 * 100 / 255.0) * 9.0 + 1.0;
    TRSBitmap levels = Final(ramp, E::peLevels, [](TIPDialogParams& P) {
        P.Levels_Shadow = 20;
        P.Levels_MidTone = 100;
        P.Levels_Highlight = 230;
        P.Levels_OutShadow = 15;
        P.Levels_OutHighlight = 240;
    });
    // ImageMagick reads plain levels in its own quantum: the levels go as percentages of 255.
    const auto pc = [](int V) { return FloatToStrDot(V * 100.0 / 255.0) + "%"; };
    TRSBitmap magickLevels =
        Magick({"-level", pc(20) + "," + pc(230) + "," + FloatToStrDot(k), "+level", pc(15) + "," + pc(240)});
    // Within the input range. Above the highlight ImageMagick holds the output at its top,
    // where the component's table goes on rising (255 gives 249 here): its rule clamps to
    // 0..255 only.
    const auto* ours = static_cast<const uint8_t*>(levels.GetScanLine(0));
    const auto* theirs = static_cast<const uint8_t*>(magickLevels.GetScanLine(0));
    // One level of difference is allowed, as the two programs round at different places. Column x
    // holds input grey x, so a failure's message names the input level.
    for (int x = 0; x <= 230; ++x)
        EXPECT_LE(std::abs(ours[3 * x] - theirs[3 * x]), 1) << x;
    EXPECT_EQ(ours[3 * 255], 249);

    // Final sets the defaults again before this case, so none of the levels set above are left in
    // the parameters when the gamma page runs.
    TRSBitmap gamma = Final(ramp, E::peGamma, [](TIPDialogParams& P) { P.GAMMACORRECTION_Value = 2.5; });
    TRSBitmap magickGamma = Magick({"-gamma", "2.5"});
    EXPECT_LE(MaxDiff(gamma, magickGamma), 1);
}

// ---- the driver ----

class PreviewsDriver : public PreviewsDlg {
  protected:
    // Sets up the real path: a view with a 40 x 30 bitmap, its attached component, and the dialog
    // registered so that DoPreviews can open it. The registration is repeated for each test
    // because the base class's TearDown clears it.
    void SetUp() override {
        PreviewsDlg::SetUp();
        RegisterAdjustDialogsUnit();
        v = test::ViewOverBackground(200, 160, 40, 30, 0);
        TRSBitmap f = Fixture(40, 30);
        v->RSBitmap()->Assign(&f);
        v->Update();
        proc = &ProcOf(*v);
        // Lets an accepted run make its own undo entry, which the test with two runs counts.
        proc->SetAutoUndo(true);
    }
    void TearDown() override {
        // The view goes first, while the rest of the fixture is still in place. From here on proc
        // points at nothing and must not be used.
        v.reset();
        PreviewsDlg::TearDown();
    }
    // The dialog DoPreviews opens, as shown on Page (-1: the page it opens on) after Ms, then
    // cancelled.
    void ShownThenCancelled(TBitmap& Seen, int Page = -1, int32_t Ms = 150) {
        // The callback runs inside DoPreviews while the window is up. The condition never holds,
        // so UserWait uses up the full time and gives the page time to paint; the grab has to come
        // before the click that closes the window.
        TFormHost::SetAutomation([&](TFormHost& H) {
            if (Page >= 0)
                H.UserSelectTab(Page);
            H.UserWait([] { return false; }, Ms);
            H.Grab(Seen);
            H.UserClick("CancelButton");
        });
        EXPECT_FALSE(proc->DoPreviews({}));
    }
    std::unique_ptr<TRastrumView> v;
    // Borrowed from v, which owns the component, so it is valid only as long as the view is.
    TRastrumProc* proc = nullptr;
};

// One effect: the window shows its page without the row of tabs (the page's tab was hidden
// with the others, which left the page empty), and what the user types there is applied on OK
// exactly as the page's operation called directly.
TEST_F(PreviewsDriver, OneEffectShowsItsPageAndAppliesWhatIsTyped) {
    // f stays behind as the untouched original: the dialog works on the view's bitmap, and the
    // expected result is computed from f afterwards.
    TRSBitmap f = Fixture(40, 30);
    v->RSBitmap()->Assign(&f);
    v->Update();
    bool seen = false;
    std::string caption;
    TFormHost::SetAutomation([&](TFormHost& H) {
        caption = H.Caption;
        seen = H.UserSees("Edit1") && H.UserSees("TrackBar1");
        H.UserSetText("Edit1", "40");
        H.UserClick("OkButton");
    });
    EXPECT_TRUE(proc->DoPreviews(TPreviewEffects{E::peContrast}));
    EXPECT_TRUE(seen) << "the contrast page's edit and bar";
    EXPECT_EQ(caption, "Contrast");
    EXPECT_EQ(proc->IPDialogParams().CONTRAST_Contrast, 40);
    int32_t r = 0, g = 0, b = 0;
    // The means have to be taken before ContrastBitmap changes f, since the page works with the
    // means of the picture as it was at the opening.
    AverageRGB(f, r, g, b);
    ContrastBitmap(f, 0, 0, f.Width(), f.Height(), 40, r, g, b);
    IntensityRGBAllBitmap(f, 0, 0, f.Width(), f.Height(), 0, 0, 0);
    EXPECT_TRUE(SamePixels(*v->RSBitmap(), f));
}

// Every page that keeps the size, accepted on a selection of a 24-bit picture: the selected
// box holds the page's own operation applied to that box alone, every other pixel is as it was.
TEST_F(PreviewsDriver, EveryPageOnASelectionGivesTheOperationOnTheSelectedBox) {
    // Makes the coordinates given to Select count in bitmap pixels, so they do not depend on the
    // view's zoom or scroll position.
    v->SetSelectionBase(TRSSelectionBase::rssbBitmap);
    for (const TPageCase& c : PageCases()) {
        if (c.Effect == E::peRotate || c.Effect == E::peCrop || c.Effect == E::peResize)
            continue; // not offered with a selection
        SCOPED_TRACE(c.Name);
        TRSBitmap f = Fixture(40, 30);
        v->RSBitmap()->Assign(&f);
        v->Update();
        v->Select(10, 8, 26, 21);
        // The edges are read back from the view instead of assumed: Select's 10 to 26 gives 16
        // columns, not 17. The rest of the test uses only these inclusive edges.
        const int32_t x1 = v->SelX1(), y1 = v->SelY1(), x2 = v->SelX2(), y2 = v->SelY2();
        ASSERT_EQ(x2 - x1 + 1, 16);
        proc->IPDialogParams().SetDefaultParams();
        c.Set(proc->IPDialogParams());
        // Keeps the parameters as they were before the run, because OK writes the page's values
        // back into the component. The reference dialog below needs the ones the real dialog
        // opened with.
        TMemoryStream chosen;
        proc->IPDialogParams().SaveToStream(chosen);
        TFormHost::SetAutomation([&](TFormHost& H) {
            H.UserSelectTab(PreviewPageOf(c.Effect));
            H.UserClick("OkButton");
        });
        ASSERT_TRUE(proc->DoPreviews({}));
        // The same operation on a copy of the box alone (the dialog's means are the box's).
        TRSBitmap box;
        box.Allocate(x2 - x1 + 1, y2 - y1 + 1, TRSPixelFormat::rs24RGB);
        f.CopyRectTo(&box, x1, y1, 0, 0, box.Width(), box.Height(), false);
        TRSBitmap boxSource;
        // Two copies of the box are needed: this one stays unchanged as the reference dialog's
        // source, while Direct overwrites box with the expected result.
        boxSource.Assign(&box);
        TIPDialogParams params;
        // Saving left the stream at its end, so it has to be rewound before it can be read.
        chosen.SetPosition(0);
        ASSERT_TRUE(params.LoadFromStream(chosen));
        std::vector<std::string> log;
        // Never shown; it is opened on the box only to supply the values Direct asks it for, such
        // as the means. Means taken from the whole picture would give a different contrast inside
        // the selection.
        TfPreviews d;
        d.SetParams(params, log);
        d.SetSource(boxSource);
        d.FormActivate();
        c.Direct(box, d, true);
        TRSBitmap& now = *v->RSBitmap();
        int wrong = 0;
        for (int32_t y = 0; y < 30; ++y) {
            const auto* got = static_cast<const TRGB*>(now.GetScanLine(y));
            const auto* was = static_cast<const TRGB*>(f.GetScanLine(y));
            for (int32_t x = 0; x < 40; ++x) {
                const bool inside = x >= x1 && x <= x2 && y >= y1 && y <= y2;
                // Inside the selection the box's pixel is wanted, shifted by the selection's
                // corner; outside, the pixel from before the run. The mismatches are counted so
                // that a broken page gives one failure and not 1200.
                const TRGB want = inside ? static_cast<const TRGB*>(box.GetScanLine(y - y1))[x - x1] : was[x];
                wrong += !(got[x] == want);
            }
        }
        EXPECT_EQ(wrong, 0);
        v->Deselect();
    }
}

// The border and the place asked for: a resizable border follows the user's resizing and a
// fixed one keeps its size; a given corner places the window there, none centres it on the
// screen's free area. The view paints nothing of its own while the dialog is up.
TEST_F(PreviewsDriver, TheBorderAndThePlaceAskedFor) {
    struct Case {
        bool Resizeable;
        int32_t Left, Top;
    };
    const TRect work = Screen().Monitors(0).WorkareaRect;
    // Corner coordinates of -1 mean that no place was asked for. The case's fixed border is
    // combined with both a given place and none, the resizable one with a given place only.
    for (const Case c : {Case{true, 40, 30}, Case{false, 60, 50}, Case{false, -1, -1}}) {
        SCOPED_TRACE(std::to_string(c.Resizeable) + " " + std::to_string(c.Left));
        TRect placed;
        // locked starts at -1, so the later check for more than 0 also fails if the automation
        // never ran.
        int32_t w0 = 0, h0 = 0, w1 = 0, h1 = 0, locked = -1;
        TFormHost::SetAutomation([&](TFormHost& H) {
            placed = H.WindowBounds();
            w0 = H.ClientWidth;
            h0 = H.ClientHeight;
            locked = v->LockPaintCount();
            // The new size is asked for and then given 100 ms to arrive before it is read. Without
            // the wait a resizable window might still report its old size.
            H.UserResize(w0 + 60, h0 + 40);
            H.UserWait([] { return false; }, 100);
            w1 = H.ClientWidth;
            h1 = H.ClientHeight;
            H.UserClick("CancelButton");
        });
        EXPECT_FALSE(proc->DoPreviews({}, c.Resizeable, 640, 480, c.Left, c.Top));
        ASSERT_FALSE(placed.IsEmpty());
        if (c.Left >= 0) {
            EXPECT_EQ(placed.Left, c.Left);
            EXPECT_EQ(placed.Top, c.Top);
        } else {
            // Halving an odd width or height loses half a pixel, so the centres may differ by one.
            EXPECT_NEAR((placed.Left + placed.Right) / 2, (work.Left + work.Right) / 2, 1);
            EXPECT_NEAR((placed.Top + placed.Bottom) / 2, (work.Top + work.Bottom) / 2, 1);
        }
        if (c.Resizeable) {
            EXPECT_EQ(w1, w0 + 60);
            EXPECT_EQ(h1, h0 + 40);
        } else {
            EXPECT_EQ(w1, w0);
            EXPECT_EQ(h1, h0);
        }
        EXPECT_GT(locked, 0);
        // The lock seen while the dialog was up has to be released on Cancel too, or the view
        // would never paint again.
        EXPECT_EQ(v->LockPaintCount(), 0);
    }
}

TEST_F(PreviewsDriver, TwoAcceptedRunsGiveTwoUndoEntriesAndCancelChangesNothing) {
    int shown = 0;
    TFormHost::SetAutomation([&](TFormHost& H) {
        ++shown;
        H.UserSelectTab(PreviewPageOf(E::peHSL));
        H.UserSetText("Edit4", "45");
        H.UserClick("OkButton");
    });
    EXPECT_TRUE(proc->DoPreviews({}));
    // A new callback for the second run, as each one drives a single dialog from its tab to OK.
    // The counter is shared and shows that both really ran.
    TFormHost::SetAutomation([&](TFormHost& H) {
        ++shown;
        H.UserSelectTab(kContrastPage);
        H.UserSetText("Edit1", "30");
        H.UserClick("OkButton");
    });
    EXPECT_TRUE(proc->DoPreviews({}));
    EXPECT_EQ(shown, 2);
    ASSERT_EQ(proc->UndoCount(), 2);
    // Index 0 is the newest entry, so the second run's caption comes first.
    EXPECT_EQ(proc->UndoCaptions(0), "Contrast/Brightness");
    EXPECT_EQ(proc->UndoCaptions(1), "Adjust HSL");
    EXPECT_EQ(proc->IPDialogParams().HSL_H, 45);
    EXPECT_EQ(proc->IPDialogParams().CONTRAST_Contrast, 30);

    // Cancel after a hard reset: image, undo, options and remembered values as they were.
    const std::vector<uint8_t> image = Pixels(*v->RSBitmap());
    const auto options = proc->PreviewsParams();
    TFormHost::SetAutomation([&](TFormHost& H) {
        H.UserSelectTab(PreviewPageOf(E::peHSL));
        H.UserSetText("Edit4", "-90");
        // Reset and the copy to the original both take effect inside the dialog before it is
        // cancelled. This is the hardest case for Cancel, since the dialog's own picture and
        // values have already changed by then.
        H.UserClick("ResetButton");
        H.UserClick("ResultToSourceButton");
        H.UserClick("CancelButton");
    });
    EXPECT_FALSE(proc->DoPreviews({}));
    EXPECT_EQ(Pixels(*v->RSBitmap()), image);
    EXPECT_EQ(proc->UndoCount(), 2);
    EXPECT_EQ(proc->PreviewsParams(), options);
    EXPECT_EQ(proc->IPDialogParams().HSL_H, 45);
    EXPECT_GT(proc->IPDialogParams().DialogWidth, 0) << "the size is remembered also on Cancel";
}

TEST_F(PreviewsDriver, ASelectionChangesOnlySelectedPixelsAtFullPrecision) {
    v->RSBitmap()->SetPixelFormat(TRSPixelFormat::rs48RGB);
    // Low bytes that a trip through 24 bits would lose.
    for (int32_t y = 0; y < 30; ++y) {
        // Every channel gets low bits that eight bits cannot hold: 0x8000 becomes 0x8037, and a
        // trip through 24 bits would bring it back as something else. The check outside the
        // selection is exact to the byte, so such a loss would be seen.
        auto* row = static_cast<uint16_t*>(v->RSBitmap()->GetScanLine(y));
        for (int32_t x = 0; x < 40 * 3; ++x)
            row[x] = static_cast<uint16_t>(row[x] | 0x0037);
    }
    v->Update();
    v->SetSelectionBase(TRSSelectionBase::rssbBitmap);
    v->Select(10, 8, 25, 20);
    const std::vector<uint8_t> before = Pixels(*v->RSBitmap());
    TPreviewEffects offered;
    TFormHost::SetAutomation([&](TFormHost& H) {
        // The tabs and PreviewPages share one index, so a visible tab's position gives its effect.
        for (size_t i = 0; i < H.Tabs.size(); ++i)
            if (H.Tabs[i].Visible)
                offered.Include(PreviewPages()[i].Effect);
        H.UserSelectTab(PreviewPageOf(E::peRGB));
        H.UserSetText("Edit7", "100");
        H.UserClick("OkButton");
    });
    EXPECT_TRUE(proc->DoPreviews({}));
    EXPECT_FALSE(offered.Contains(E::peResize)) << "pages that change the size are not offered";
    EXPECT_FALSE(offered.Contains(E::peRotate));
    EXPECT_TRUE(offered.Contains(E::peRGB));
    EXPECT_EQ(v->RSBitmap()->PixelFormat(), TRSPixelFormat::rs48RGB);
    const std::vector<uint8_t> after = Pixels(*v->RSBitmap());
    int changedInside = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            // Six bytes a pixel and no gap between rows, as Pixels lays them out. The pixel at
            // (10, 8) starts at (8 x 40 + 10) x 6 = 1980.
            const size_t at = (static_cast<size_t>(y) * 40 + static_cast<size_t>(x)) * 6;
            const bool inside = x >= 10 && x <= 25 && y >= 8 && y <= 20;
            const bool same =
                std::equal(before.begin() + static_cast<long>(at), before.begin() + static_cast<long>(at + 6),
                           after.begin() + static_cast<long>(at));
            if (!inside)
                EXPECT_TRUE(same) << x << "," << y;
            else
                changedInside += !same;
        }
    // Inside the selection only some change is asked for, not every pixel: one that already has
    // its channel at the limit may stay as it is.
    EXPECT_GT(changedInside, 0);
}

TEST_F(PreviewsDriver, TheWindowMatchesItsGolden) {
    // A value that is not the default, so the golden picture also covers the bar, the edit and the
    // changed result and not only an empty page.
    proc->IPDialogParams().HSL_H = 60;
    TBitmap seen;
    ShownThenCancelled(seen, PreviewPageOf(E::peHSL));
    ASSERT_FALSE(seen.Empty());
    test::ExpectMatchesGolden(seen, "adjustdialogs/effects_dialog.png");
}

// The window's background follows the global dialog style (a free spot between the result
// view and the buttons).
TEST_F(PreviewsDriver, TheBackgroundFollowsTheDialogStyle) {
    TRSRastrumGlobalSettings& g = *GetGlobalSettings();
    const TRSDialogBackgroundStyle saved = g.DialogBackgroundStyle();
    // Window coordinates of a spot with no control on it. If the layout moves a control there, the
    // test compares that control with the background and fails.
    const TPoint free{519, 130};
    for (const auto style : {TRSDialogBackgroundStyle::rsdbPaper, TRSDialogBackgroundStyle::rsdbMetal}) {
        g.SetDialogBackgroundStyle(style);
        TBitmap seen;
        ShownThenCancelled(seen, -1, 50);
        ASSERT_FALSE(seen.Empty());
        // The background is painted at the grabbed window's own size, so that the same point in
        // both pictures falls on the same place of the pattern.
        TBitmap expected;
        if (style == TRSDialogBackgroundStyle::rsdbPaper)
            PaintPaperBackground(expected, seen.Width(), seen.Height());
        else
            PaintMetalBackground(expected, seen.Width(), seen.Height());
        const test::InkRgb a = test::InkPixel(seen, free.X, free.Y),
                           b = test::InkPixel(expected, free.X, free.Y);
        EXPECT_EQ(a.r, b.r);
        EXPECT_EQ(a.g, b.g);
        EXPECT_EQ(a.b, b.b);
    }
    g.SetDialogBackgroundStyle(saved);
}

// On a screen at 150 %: a remembered width of 700 opens the window 1050 wide, and closing it
// so stores 700 again.
TEST_F(PreviewsDriver, ARememberedSizeIsScaledOnAScaledScreen) {
    // 144 is 1.5 times the usual 96 pixels per inch. The stored size is in unscaled units, so 700
    // x 500 opens as 1050 x 750 and has to be divided by 1.5 again on closing, or the window would
    // grow with each opening.
    v->ScaleForPPI(144);
    proc->IPDialogParams().DialogWidth = 700;
    proc->IPDialogParams().DialogHeight = 500;
    TBitmap seen;
    ShownThenCancelled(seen, -1, 50);
    // Takes the scaling off again before the checks, which read only the grabbed picture and the
    // stored numbers.
    v->ScaleForPPI(0);
    EXPECT_EQ(seen.Width(), 1050);
    EXPECT_EQ(seen.Height(), 750);
    EXPECT_EQ(proc->IPDialogParams().DialogWidth, 700);
    EXPECT_EQ(proc->IPDialogParams().DialogHeight, 500);
}

// The pages with colour boxes, a histogram and the frequency view, as shown.
TEST_F(PreviewsDriver, ThePagesWithPaintedControlsMatchTheirGoldens) {
    const struct {
        E Effect;
        const char* Golden;
    } pages[] = {{E::peHSV, "adjustdialogs/effects_hsv.png"},
                 {E::peEqualize, "adjustdialogs/effects_equalize.png"},
                 {E::peFFT, "adjustdialogs/effects_fft.png"},
                 {E::peGamma, "adjustdialogs/effects_gamma.png"},
                 {E::peLevels, "adjustdialogs/effects_levels.png"},
                 {E::peAutoEnhance, "adjustdialogs/effects_autoenhance.png"}};
    // Set once for all pages: ShownThenCancelled always cancels, so no page's run changes the
    // values the next one opens with.
    proc->IPDialogParams().GAMMACORRECTION_Value = 2.5;
    proc->IPDialogParams().AutoEnhance3_Gamma = 0.35; // tone mapping, with the gamma's up-down
    for (const auto& p : pages) {
        SCOPED_TRACE(p.Golden);
        TBitmap seen;
        ShownThenCancelled(seen, PreviewPageOf(p.Effect));
        ASSERT_FALSE(seen.Empty());
        test::ExpectMatchesGolden(seen, p.Golden);
    }
}

} // namespace rs::previewsdlg_test
