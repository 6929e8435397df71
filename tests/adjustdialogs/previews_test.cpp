// The effects dialog's pages, offered tabs, options, opening and remembered sizes, the
// places of its controls after a resize, and the remembered parameters that only OK writes.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "classes.h"
#include "rsipdialogparams.h"
#include "rspreviews.h"

namespace rs::previews_test {

using E = TPreviewEffect;

TEST(Previews, PageTableCoversEveryEffectOnceInTabOrder) {
    // Both sets drop duplicates, so their sizes count distinct effects and sheets. A repeated row
    // would still pass those counts; the closing loop catches it, because one effect cannot map
    // back to two indexes.
    const auto& rows = PreviewPages();
    std::set<int> effects;
    std::set<std::string> sheets;
    for (const auto& r : rows) {
        EXPECT_NE(r.Effect, E::peAll);
        effects.insert(static_cast<int>(r.Effect));
        sheets.insert(r.TabSheet);
    }
    EXPECT_EQ(effects.size(), 22u) << "every effect value but peAll selects exactly one page";
    EXPECT_EQ(sheets.size(), 22u);
    // Having no page of its own, peAll maps to -1, an index the caption and log functions answer
    // with an empty string.
    EXPECT_EQ(PreviewPageOf(E::peAll), -1);
    EXPECT_EQ(PreviewPageOf(E::peColorCurve), 0);
    EXPECT_EQ(PreviewPageOf(E::peContrast), kContrastPage);
    EXPECT_EQ(PreviewPageOf(E::peSoftShadow), 21);
    for (int i = 0; i < kPreviewPageCount; ++i)
        EXPECT_EQ(PreviewPageOf(rows[i].Effect), i);
}

TEST(Previews, CaptionsOfPages) {
    struct Case {
        E Effect;
        const char* Tab;
        const char* Undo;
    };
    // The tab and undo captions are separate texts: they agree for Color Curve and Pixelize but
    // differ for Equalization, so changing one must not be assumed to change the other.
    const Case cases[] = {
        {E::peColorCurve, "Color Curve", "Color Curve"},
        {E::peEqualize, "Equalization", "Adjust Histogram"},
        {E::peContrast, "Contrast", "Contrast/Brightness"},
        {E::peHSL, "HSL", "Adjust HSL"},
        {E::peGamma, "Gamma", "Gamma correction"},
        {E::peUserFilt, "User filter", "Convolution Filter"},
        {E::peSoftShadow, "Soft Shadow", "Add Soft Shadow"},
        {E::pePixelize, "Pixelize", "Pixelize"},
    };
    for (const Case& c : cases) {
        const int page = PreviewPageOf(c.Effect);
        EXPECT_EQ(PreviewTabCaption(page), c.Tab) << page;
        EXPECT_EQ(PreviewUndoCaption(page), c.Undo) << page;
    }
    // Indexes just outside the table on either side give an empty caption, so a caller may pass on
    // the -1 of a failed page lookup.
    EXPECT_EQ(PreviewTabCaption(-1), "");
    EXPECT_EQ(PreviewUndoCaption(kPreviewPageCount), "");
}

TEST(Previews, OfferedTabsAndStartPage) {
    struct Case {
        TPreviewEffects Effects;
        int Initial;
        int Shown;
        int Start;
        bool Tabless;
        const char* Caption;
    };
    // An initial page of -1 means no preference, and the first offered page opens. Contrast is
    // page 4 and HSL page 6, so a set of both starts at 4 whatever order it is written in, and an
    // initial page 0 outside the set falls back to 4. A single effect shows no tabs at all; its
    // page supplies the caption instead.
    const Case cases[] = {
        {{}, -1, 22, 0, false, ""}, // an empty set is every page
        {{E::peAll}, -1, 22, 0, false, ""},
        {{E::peAll, E::peHSL}, -1, 22, 0, false, ""},
        {{E::peAll}, 6, 22, 6, false, ""},
        {{E::peHSL}, -1, 0, 6, true, "HSL"},
        {{E::peCrop}, 0, 0, 17, true, "Crop"}, // a page not offered is not opened
        {{E::peHSL, E::peContrast}, -1, 2, 4, false, ""},
        {{E::peHSL, E::peContrast}, 6, 2, 6, false, ""},
        {{E::peHSL, E::peContrast}, 0, 2, 4, false, ""},
    };
    for (const Case& c : cases) {
        const TPreviewTabs t = PreviewTabs(c.Effects, c.Initial);
        int shown = 0;
        // Each visible tab adds one, so this checks how many are offered but not which.
        for (bool v : t.Visible)
            shown += v;
        SCOPED_TRACE(testing::Message() << "set " << c.Effects.ToBits() << " initial " << c.Initial);
        EXPECT_EQ(shown, c.Shown);
        EXPECT_EQ(t.StartPage, c.Start);
        EXPECT_EQ(t.Tabless, c.Tabless);
        EXPECT_EQ(t.Caption, c.Caption);
    }
    // The count alone would pass with two wrong tabs, so the pair is checked by index here.
    const TPreviewTabs two = PreviewTabs({E::peHSL, E::peContrast});
    EXPECT_TRUE(two.Visible[kContrastPage] && two.Visible[6]);
}

TEST(Previews, OptionsFromPreviewsParams) {
    struct Case {
        unsigned long long Bits;
        bool Lock, ShowReset, Hard, AllTabs;
    };
    // Bit 0 locks the preview, and bit 3 works in reverse: setting it turns ResetAllTabs off,
    // which is why 0 still resets all tabs and 9 (1 + 8) does not. Bits 1 and 2 are set or clear
    // together in these rows, so they do not show which of ShowReset and HardReset belongs to
    // which bit.
    const Case cases[] = {
        {kDefaultPreviewsParamsBits, false, true, true, true},
        {0, false, false, false, true},
        {9, true, false, false, false},
        {15, true, true, true, false},
    };
    for (const Case& c : cases) {
        const TPreviewsOptions o = PreviewsOptions(TPRPreviewsParams::FromBits(c.Bits));
        EXPECT_EQ(o.DefaultLockPreview, c.Lock) << c.Bits;
        EXPECT_EQ(o.ShowReset, c.ShowReset) << c.Bits;
        EXPECT_EQ(o.HardReset, c.Hard) << c.Bits;
        EXPECT_EQ(o.ResetAllTabs, c.AllTabs) << c.Bits;
    }
    const auto p = TPRPreviewsParams::FromBits(kDefaultPreviewsParamsBits);
    // The default is 6, so setting the lock adds bit 0 and gives 7, and clearing it returns to 6
    // with the other bits untouched.
    EXPECT_EQ(WithDefaultLockPreview(p, true).ToBits(), 7u);
    EXPECT_EQ(WithDefaultLockPreview(WithDefaultLockPreview(p, true), false).ToBits(), 6u);
}

TEST(Previews, OpeningAndRememberedSizes) {
    struct Case {
        int32_t Requested, Remembered, Design;
        double Scale;
        int32_t Value;
        bool Outer;
    };
    // The order of choice is requested, remembered, designed, and both 0 and -1 count as not
    // given. Outer tells the caller what the value measures: true for the whole window, false for
    // the client area, so the two must not be applied the same way.
    const Case cases[] = {
        {-1, 700, 619, 1.5, 1050, true}, // remembered in 96-DPI units, scaled
        {0, 700, 619, 1.0, 700, true},
        {800, 700, 619, 1.5, 800, true}, // a requested size wins as it stands
        {-1, -1, 619, 1.0, 619, false},  // nothing remembered: the designed client size
        {-1, 0, 462, 1.5, 693, false},
        {-1, -1, 619, 1.25, 773, false}, // 773.75 truncated
    };
    for (const Case& c : cases) {
        const TPreviewsSide s = PreviewsOpeningSide(c.Requested, c.Remembered, c.Design, c.Scale);
        EXPECT_EQ(s.Value, c.Value) << c.Requested << " " << c.Remembered << " " << c.Scale;
        EXPECT_EQ(s.Outer, c.Outer) << c.Requested << " " << c.Remembered << " " << c.Scale;
    }
    // The remembered side goes back to 96-DPI units by dividing by the scale, 1050 / 1.5 = 700, so
    // it can be reused on a screen with another scale.
    EXPECT_EQ(PreviewsRememberedSide(1050, 1.5), 700);
    EXPECT_EQ(PreviewsRememberedSide(1051, 1.5), 701); // 700.67 rounds up
    EXPECT_EQ(PreviewsRememberedSide(640, 1.0), 640);
    // Open at the remembered size and close untouched: the same size is remembered.
    EXPECT_EQ(PreviewsRememberedSide(PreviewsOpeningSide(-1, 613, 619, 1.75).Value, 1.75), 613);
}

TEST(Previews, LayoutAfterResize) {
    // The same fixed measures serve every row, so differences between the expected layouts come
    // from the client size and scale alone.
    const TPreviewsFixed fixed{8, 24, 75, 25, 17};
    struct Case {
        int32_t W, H;
        double Scale;
        TPreviewsLayout Want;
    };
    // Fields: minimum size, views, result left, Reset and Preview tops, copy button, result
    // label, lock box top, page control, buttons' left.
    const Case cases[] = {
        // The designed size.
        {619, 462, 1.0, {548, 454, 232, 188, 275, 187, 156, 249, 103, 275, 434, 8, 222, 599, 205, 532}},
        // Scale 1.5 and a larger client: dx = Trunc(71.5 / 2) = 35, dy = 107.
        {1000, 800, 1.5, {822, 681, 383, 389, 447, 388, 354, 408, 207, 447, 767, 8, 428, 974, 328, 907}},
        // One pixel short each way: the differences truncate toward zero, so the views
        // keep their width and lose a row.
        {618, 461, 1.0, {548, 454, 232, 187, 275, 186, 155, 249, 103, 275, 433, 8, 221, 598, 205, 531}},
    };
    for (const Case& c : cases) {
        // In the scaled row the designed client size is 928.5 x 693, leaving 71.5 and 107 to share
        // out. The two views split the width, 232 * 1.5 + 35 = 383, while each takes the full
        // extra height, 188 * 1.5 + 107 = 389.
        const TPreviewsLayout l = PreviewsLayout(c.W, c.H, c.Scale, fixed);
        const TPreviewsLayout& w = c.Want;
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " at " << c.Scale);
        // A failure names a field by its position in this list, counted from 0, so field 3 is
        // ViewHeight.
        const std::pair<int32_t, int32_t> fields[] = {
            {l.MinWidth, w.MinWidth},       {l.MinHeight, w.MinHeight},
            {l.ViewWidth, w.ViewWidth},     {l.ViewHeight, w.ViewHeight},
            {l.ResultLeft, w.ResultLeft},   {l.ResetTop, w.ResetTop},
            {l.PreviewTop, w.PreviewTop},   {l.CopyLeft, w.CopyLeft},
            {l.CopyTop, w.CopyTop},         {l.ResultLabelLeft, w.ResultLabelLeft},
            {l.LockTop, w.LockTop},         {l.PagesLeft, w.PagesLeft},
            {l.PagesTop, w.PagesTop},       {l.PagesWidth, w.PagesWidth},
            {l.PagesHeight, w.PagesHeight}, {l.ButtonsLeft, w.ButtonsLeft},
        };
        for (size_t i = 0; i < std::size(fields); ++i)
            EXPECT_EQ(fields[i].first, fields[i].second) << "field " << i;
    }
}

TEST(Previews, UndoCaptionAndLogGrowPerApplication) {
    std::vector<std::string> log{"left from the last opening"};
    // The record empties the caller's log and goes on writing to it, so the vector must outlive
    // the record.
    TPreviewsRecord rec(log);
    EXPECT_TRUE(log.empty()) << "the log starts anew with each opening";
    rec.Applied(PreviewPageOf(TPreviewEffect::peHSL), "HSL 10,0,0");         // copy to original
    rec.Applied(PreviewPageOf(TPreviewEffect::peContrast), "Contrast 20,5"); // OK
    // The undo caption joins the captions of the applied pages in order of application, while the
    // log keeps the parameter lines.
    EXPECT_EQ(rec.UndoCaption(), "Adjust HSL, Contrast/Brightness");
    EXPECT_EQ(log, (std::vector<std::string>{"HSL 10,0,0", "Contrast 20,5"}));

    // An application that logged nothing (a resize to the same size) still names its page.
    std::vector<std::string> log2;
    TPreviewsRecord rec2(log2);
    // An empty line is left out of the log, but the page still counts for undo, so the two can
    // differ in length.
    rec2.Applied(PreviewPageOf(TPreviewEffect::peResize), "");
    EXPECT_EQ(rec2.UndoCaption(), "Resize");
    EXPECT_TRUE(log2.empty());
}

TEST(Previews, LogLinesOfPages) {
    TIPDialogParams p;
    p.CONTRAST_Contrast = 20;
    p.CONTRAST_Brightness = -5;
    p.HSL_H = 10;
    p.HSL_S = -3;
    // The log prints the colour members in reverse of this initializer: {3, 2, 1} appears as 1, 2,
    // 3, and the bump map's {0, 128, 255} as 255, 128, 0.
    p.EQUALIZATION_ThresholdDown = TRGB{3, 2, 1};
    p.EQUALIZATION_EqualizeButton = true;
    p.Levels_Shadow = 10;
    p.Levels_MidTone = 100;
    p.BUMPMAP_Col = TRGB{0, 128, 255};
    p.LENS_Ref = 1.7;
    p.WAVE_Reflect = true;
    p.MORPH_WinSize = 3;
    p.MORPH_Filter = 2;
    p.ROTATE_Angle = 46;
    p.FLIP_Vert = true;
    p.GAMMACORRECTION_Value = 2.5;
    // With green and blue off, the gamma line ends in R alone.
    p.GAMMACORRECTION_Green = false;
    p.GAMMACORRECTION_Blue = false;
    p.Resize_WidthPercent = 33;
    p.Shadow_Position = 5;
    p.Crop_Left = -10;
    p.Pixelize_BlockSize = 0.125;
    TPreviewsLogContext c;
    // The crop line needs the image size to tell whether the margins leave anything.
    c.Width = 100;
    c.Height = 80;
    struct Case {
        E Effect;
        const char* Line;
    };
    const Case cases[] = {
        {E::peContrast, "Contrast 20 Brightness -5"},
        {E::peHSL, "HSL 10 -3 0"},
        {E::peRGB, "RGB 0 0 0"},
        {E::peEqualize, "Threshold 1, 2, 3 255, 255, 255 HistEqualize 0, 0, 0 255, 255, 255 (Equalize)"},
        {E::peLevels, "AdjustLevels, In 10 100 255, Out 0 255"},
        {E::peColorCurve, "Color curve adjustment"},
        {E::peBumpMap, "Bumpmap 0 0 150 150 0 255, 128, 0"},
        {E::peLens, "Lens 0 0 150 150 1.7"},
        {E::peWave, "Wave 10 10 0 1"},
        {E::peMorph, "Morph 3 2"},
        {E::peRotate, "Rotate 46 Flip Vertical"},
        {E::peGamma, "GammaCorrection 2.5 R"},
        {E::peSharpen, "Sharpen 1 4"},
        {E::peSmoothing, "Smoothing 6"},
        {E::peResize, "Resize 33%"},
        {E::peSoftShadow, ""}, // no alpha channel: nothing applied, nothing logged
        {E::peAutoEnhance, "Auto-Enhancement"},
        {E::peCrop, "Crop -10,0,0,0"},
        {E::pePixelize, "Pixelize 12%"}, // 12.5 to even
    };
    for (const Case& k : cases)
        EXPECT_EQ(PreviewsLogLine(PreviewPageOf(k.Effect), p, c), k.Line) << PreviewPageOf(k.Effect);

    // The variants: a preview of the curves, an inner shadow with alpha, tone mapping, a
    // resize of both sides, a resize to the same size, crop margins that leave nothing.
    c.Final = false;
    // From here the steps change the same parameters and context one after another, so their order
    // matters: Final stays false until the same-size resize has been checked as a preview.
    c.CurveText = "0,0;255,255";
    EXPECT_EQ(PreviewsLogLine(PreviewPageOf(E::peColorCurve), p, c), "Color curve adjustment: 0,0;255,255");
    c.AlphaEnabled = true;
    EXPECT_EQ(PreviewsLogLine(PreviewPageOf(E::peSoftShadow), p, c), "Add Inner Shadow 3 3");
    // Position 5 gave the inner shadow above; 4 gives the soft one with the same two numbers.
    p.Shadow_Position = 4;
    EXPECT_EQ(PreviewsLogLine(PreviewPageOf(E::peSoftShadow), p, c), "Add Soft Shadow 3 3");
    p.AutoEnhance3_Gamma = 0.35;
    EXPECT_EQ(PreviewsLogLine(PreviewPageOf(E::peAutoEnhance), p, c), "Tone Mapping Enhancement");
    // Without the kept aspect ratio both percentages are printed. The 50 is not set in this test,
    // so it is the default height percentage.
    p.Resize_MaintainAR = false;
    EXPECT_EQ(PreviewsLogLine(PreviewPageOf(E::peResize), p, c), "Resize 33% / 50%");
    c.ResizeToSameSize = true;
    EXPECT_EQ(PreviewsLogLine(PreviewPageOf(E::peResize), p, c), "Resize 33% / 50%")
        << "a preview still logs";
    // A same-size resize is silent only when it is final, which is how an application can reach
    // the record with an empty line.
    c.Final = true;
    EXPECT_EQ(PreviewsLogLine(PreviewPageOf(E::peResize), p, c), "");
    // 60 + 40 equals the width of 100, so no column is left and the crop logs nothing, just as the
    // crop box is refused for such margins.
    p.Crop_Left = 60;
    p.Crop_Right = 40;
    EXPECT_EQ(PreviewsLogLine(PreviewPageOf(E::peCrop), p, c), "");
    EXPECT_EQ(PreviewsLogLine(-1, p, c), "");
}

namespace {
// Turning the parameters into their stored bytes lets a single comparison cover every field that
// SaveToStream writes; a field it leaves out would go unnoticed. The explicit size keeps zero
// bytes from cutting the string short.
std::string Stored(TIPDialogParams& p) {
    TMemoryStream m;
    p.SaveToStream(m);
    return std::string(static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size()));
}
} // namespace

TEST(Previews, RememberedParametersChangeOnlyOnCommit) {
    TIPDialogParams remembered;
    remembered.CONTRAST_Contrast = 40;
    remembered.HSL_H = -30;
    remembered.DialogWidth = 700;
    const std::string before = Stored(remembered);
    {
        // The session edits a copy made when it is opened. Leaving the block without Commit stands
        // for Cancel, so the destructor must not write back.
        TPreviewsParamsSession s(remembered);
        EXPECT_EQ(Stored(s.Working()), before) << "the working copy carries every field";
        s.Working().CONTRAST_Contrast = 55;
        s.Reset(true); // hard: the factory defaults, in the copy only
        EXPECT_EQ(s.Working().CONTRAST_Contrast, 0);
        EXPECT_EQ(s.Working().HSL_H, 0);
    } // Cancel
    // Comparing the bytes also catches changes in fields this test never touches, such as the
    // remembered dialog width.
    EXPECT_EQ(Stored(remembered), before) << "reset and cancel lose nothing";

    TPreviewsParamsSession s(remembered);
    s.Working().CONTRAST_Contrast = 55;
    // The contrast returns to 40, not to the factory 0, because a soft reset goes back to the
    // opening values.
    s.Reset(false); // soft: the values the dialog opened with
    EXPECT_EQ(s.Working().CONTRAST_Contrast, 40);
    s.Working().HSL_S = 12;
    // Commit writes the working copy as it stands now: the 12 set after the reset arrives, the 55
    // dropped by the reset does not, and the hue of -30, never edited in this session, survives.
    s.Commit(); // OK
    EXPECT_EQ(remembered.HSL_S, 12);
    EXPECT_EQ(remembered.CONTRAST_Contrast, 40);
    EXPECT_EQ(remembered.HSL_H, -30);
}

} // namespace rs::previews_test
