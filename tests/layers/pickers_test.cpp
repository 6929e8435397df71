// Picker entries, tiling and image lists filled from PNG resources, drawn offscreen and
// compared with a golden picture. The PNG resources are made at test time by Pillow.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls.h"
#include "file_util.h"
#include "golden_png.h"
#include "graphics.h"
#include "imglist.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsresources.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "rsxcanvasutils_pickers.h"
#include "shape_standin.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace pickers_test {

// Checks how image lists are filled from numbered picture resources, how combo box entries are
// sized, padded and drawn, and how a bitmap is tiled. The fixture turns three small generated PNGs
// into resources numbered upwards from this id. Most tests then fill an image list from a range of
// ids and read single pixels back, while the last one draws entries onto one bitmap and compares
// it with a stored picture. Resources, settings and hooks outlive a single test body, so whatever
// a test or the fixture installs there has to be taken out again.
constexpr int32_t kFirstId = 9001;

// Three 16 x 16 RGBA pictures: a red disc, a green square with a half-transparent rim, a
// blue triangle, each on a transparent ground.
const char* kMakePNGs = "import sys\n"
                        "from PIL import Image, ImageDraw\n"
                        "a = Image.new('RGBA', (16, 16), (0, 0, 0, 0))\n"
                        "ImageDraw.Draw(a).ellipse((1, 1, 14, 14), fill=(220, 0, 0, 255))\n"
                        "a.save(sys.argv[1] + '/1.png')\n"
                        "b = Image.new('RGBA', (16, 16), (0, 0, 0, 0))\n"
                        "d = ImageDraw.Draw(b)\n"
                        "d.rectangle((0, 0, 15, 15), fill=(0, 160, 0, 128))\n"
                        "d.rectangle((3, 3, 12, 12), fill=(0, 160, 0, 255))\n"
                        "b.save(sys.argv[1] + '/2.png')\n"
                        "c = Image.new('RGBA', (16, 16), (0, 0, 0, 0))\n"
                        "ImageDraw.Draw(c).polygon([(8, 1), (15, 14), (1, 14)], fill=(0, 0, 230, 255))\n"
                        "c.save(sys.argv[1] + '/3.png')\n";

class Pickers : public ::testing::Test {
  protected:
    // The codecs and bitmap readers are registered before the startup scope is opened, and the
    // settings are touched after it. Any failed assertion here skips the test body, but TearDown
    // still runs.
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterRastrumIOForBitmaps();
        started_ = std::make_unique<TRSStaticUnitsScope>();
        GetGlobalSettings()->SetUseGDIPlus(true);
        SetShapeCatalogueHooks(test::StandInCatalogue());
        std::string python;
        ASSERT_TRUE(test::FoundPython("PIL.Image", python));
        test::TempDir dir;
        // With "-c" the directory arrives in the script as sys.argv[1], which is where it saves
        // 1.png to 3.png.
        ASSERT_EQ(test::RunTool({python, "-c", kMakePNGs, dir.Path()}), 0);
        for (int i = 0; i < 3; ++i) {
            // File number i + 1 becomes id kFirstId + i, so 1.png is 9001 and 3.png is 9003. The
            // bytes are read into memory here because the temporary directory lasts only until
            // SetUp returns.
            const auto bytes = test::ReadBytes(dir.File(std::to_string(i + 1) + ".png"));
            ASSERT_FALSE(bytes.empty());
            RegisterResource(kFirstId + i, RT_RCDATA, bytes);
        }
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i)
            UnregisterResource(kFirstId + i, RT_RCDATA);
        SetShapeCatalogueHooks({});
        SetImageListColorAdjust({});
        started_.reset();
    }
    std::unique_ptr<TRSStaticUnitsScope> started_;
};

TEST_F(Pickers, LastIdBelowFirstIdOnlyClearsAndSizes) {
    TImageList list;
    FillImageListFromResources(kFirstId, kFirstId + 2, 16, list, 0, 0, nullptr, false);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Width(), 16); // ListSize below 1 takes SourceSize
    // The list still holds three pictures from the first call, so a count of 0 shows that the old
    // entries are dropped even when the id range is empty.
    FillImageListFromResources(kFirstId + 2, kFirstId, 16, list, 24, 0, nullptr, false);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Width(), 24);
    EXPECT_EQ(list.Height(), 24);
    EXPECT_EQ(list.ColorDepth(), TColorDepth::cd32Bit);
}

TEST_F(Pickers, PicturesAreCentredOrResampledAndCallbacksSeeEveryId) {
    TImageList list;
    std::vector<int32_t> ids;
    int32_t settingsCalls = 0;
    // This hook belongs to the global settings and captures a local counter by reference, so it is
    // set back to null right after the call. It must fire in addition to the callback passed as an
    // argument: four ids give four calls each.
    GetGlobalSettings()->OnAddToolbarButtonImage = [&](TObject*, int32_t, TRSBitmap*&) { ++settingsCalls; };
    FillImageListFromResources(
        kFirstId, kFirstId + 3, 16, list, 24, 0,
        [&](TObject*, int32_t Id, TRSBitmap*& B) {
            ids.push_back(Id);
            // A width of 24 for a 16 pixel source shows that the callback gets the picture after
            // it was brought to the list size.
            EXPECT_EQ(B->Width(), 24);
        },
        false);
    GetGlobalSettings()->OnAddToolbarButtonImage = nullptr;
    EXPECT_EQ(ids, (std::vector<int32_t>{kFirstId, kFirstId + 1, kFirstId + 2, kFirstId + 3}));
    EXPECT_EQ(settingsCalls, 4);
    // The id without a resource keeps its place with a transparent picture.
    ASSERT_EQ(list.Count(), 4);
    TBitmap pic;
    ASSERT_TRUE(list.GetBitmap(0, pic));
    // Pixels are four bytes with red at index 2 and alpha at index 3. The lambda refers to pic
    // itself, so after each GetBitmap it reads the newly fetched picture.
    auto px = [&](int x, int y) { return pic.ScanLine(y) + x * 4; };
    EXPECT_EQ(px(1, 1)[3], 0) << "the centred picture's new border is transparent";
    // Centring 16 pixels in 24 leaves a border of 4, so (12, 12) is source pixel (8, 8), inside
    // the disc, while (1, 1) above lies in the border.
    EXPECT_EQ(px(12, 12)[2], 220);
    EXPECT_EQ(px(12, 12)[3], 255);
    ASSERT_TRUE(list.GetBitmap(3, pic));
    EXPECT_EQ(px(12, 12)[3], 0);

    FillImageListFromResources(kFirstId, kFirstId, 16, list, 32, 0, nullptr, true);
    ASSERT_TRUE(list.GetBitmap(0, pic));
    EXPECT_EQ(pic.Width(), 32);
    EXPECT_GT(px(16, 16)[2], 200) << "resampled to the list size";
    EXPECT_EQ(px(16, 16)[3], 255);
    // The source corner is transparent, but resampling may spread a little of the disc's edge,
    // hence a limit instead of an exact 0.
    EXPECT_LT(px(0, 0)[3], 40);
}

TEST_F(Pickers, AdjustValuesReachTheColourHook) {
    std::vector<std::array<int32_t, 3>> calls;
    SetImageListColorAdjust([&](TRSBitmap&, int32_t h, int32_t s, int32_t l) { calls.push_back({h, s, l}); });
    TImageList list;
    FillImageListFromResources(1, 14, 16, list, 16, -997, nullptr, false);
    ASSERT_EQ(calls.size(), 14u);
    // For -997 the hue starts at -160 and climbs by 27 per id. Id 13 gives -160 + 12 * 27 = 164;
    // id 14 would give 191, which wraps by 360 to -169.
    const int32_t hues[] = {-160, -133, -106, -79, -52, -25, 2, 29, 56, 83, 110, 137, 164, -169};
    for (size_t i = 0; i < 14; ++i)
        EXPECT_EQ(calls[i][0], hues[i]) << i;
    struct Case {
        int32_t adjust;
        std::array<int32_t, 3> want;
    } cases[] = {{-999, {0, -100, -5}}, {-998, {0, -100, -20}}, {-990, {0, -100, 10}}, {45, {45, 0, 0}}};
    for (const Case& c : cases) {
        calls.clear();
        FillImageListFromResources(1, 1, 16, list, 16, c.adjust, nullptr, false);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], c.want) << c.adjust;
    }
    calls.clear();
    // An adjustment of 0 means no change, and the hook is not called at all.
    FillImageListFromResources(1, 1, 16, list, 16, 0, nullptr, false);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Pickers, AFormDrawnForTheListSizeIsTakenBeforeResampling) {
    // The red disc (16 pixels) has a form registered for 24-pixel lists: the green square.
    const std::string form = SizedPictureResourceName(kFirstId, 24);
    EXPECT_EQ(form, std::to_string(kFirstId) + "@24");
    {
        const auto green = OpenResource(kFirstId + 1, RT_RCDATA);
        ASSERT_NE(green, nullptr);
        RegisterResource(form, RT_RCDATA, green->Bytes());
    }
    struct Case {
        int32_t Side;
        bool Resample;
        bool FromForm;
    } cases[] = {
        {24, true, true},   // the form of the list's size
        {24, false, true},  // also without resampling
        {32, true, true},   // enlarging starts from the form at 3/2 of the native size
        {32, false, false}, // centring only takes a form of the exact size
        {12, true, false},  // reducing starts from the native picture
        {16, true, false},  // the native size takes the picture itself
    };
    for (const Case& c : cases) {
        TImageList list;
        FillImageListFromResources(kFirstId, kFirstId, 16, list, c.Side, 0, nullptr, c.Resample);
        TBitmap pic;
        ASSERT_TRUE(list.GetBitmap(0, pic));
        // The middle pixel tells the two sources apart: the square has green 160 and no red, the
        // disc red 220 and no green. Both checks below must agree with FromForm, so a blend or a
        // blank picture fails too.
        const uint8_t* centre = pic.ScanLine(c.Side / 2) + c.Side / 2 * 4;
        EXPECT_EQ(centre[1] > 100 && centre[2] < 50, c.FromForm) << c.Side << " " << c.Resample;
        EXPECT_EQ(centre[2] > 150 && centre[1] < 50, !c.FromForm) << c.Side << " " << c.Resample;
    }
    // The form is registered by name, and TearDown removes just the three numbered resources, so
    // it has to be taken out here or later tests would pick it up for 9001.
    UnregisterResource(form, RT_RCDATA);
}

TEST_F(Pickers, TilingRepeatsThePictureAndSkipsAnEmptyOne) {
    TBitmap target(25, 25, TPixelFormat::pf24bit);
    target.Canvas()->Brush().SetColor(clWhite);
    target.Canvas()->FillRect(TRect{0, 0, 25, 25});
    TBitmap empty;
    // Neither a bitmap without size nor a null pointer may draw anything; the ink box of an
    // untouched white target is all zeros.
    TileBitmap(*target.Canvas(), 25, 25, &empty);
    TileBitmap(*target.Canvas(), 25, 25, nullptr);
    EXPECT_EQ(test::InkBox(target, [](test::InkRgb c) { return c.r != 255 || c.g != 255; }),
              (TRect{0, 0, 0, 0}));
    TBitmap tile(10, 10, TPixelFormat::pf24bit);
    tile.Canvas()->Brush().SetColor(clRed);
    tile.Canvas()->FillRect(TRect{0, 0, 10, 10});
    // One blue pixel marks each tile's origin. Tiles start at 0, 10 and 20, so the last mark is at
    // 20 and the blue box ends at 21, its right and bottom edges being exclusive. The red box
    // reaches 25 because the last tiles are cut off at the target's edge.
    tile.Canvas()->SetPixels(0, 0, clBlue);
    TileBitmap(*target.Canvas(), 25, 25, &tile);
    EXPECT_EQ(test::InkBox(target, [](test::InkRgb c) { return c.r == 255 && c.g == 0; }),
              (TRect{0, 0, 25, 25}));
    EXPECT_EQ(test::InkBox(target, [](test::InkRgb c) { return c.b == 255 && c.r == 0; }),
              (TRect{0, 0, 21, 21}));
}

TEST(PickerCombos, ItemHeightGrowsForOwnerDrawnBoxesOnlyAndPaddingNeverRemoves) {
    TComboBox box;
    box.Font().SetName("DejaVu Sans");
    box.Font().SetHeight(-20);
    box.SetItemHeight(10);
    AdjustComboItemHeight(box); // csDropDown: left alone
    EXPECT_EQ(box.ItemHeight(), 10);
    box.SetStyle(TComboBoxStyle::csOwnerDrawFixed);
    AdjustComboItemHeight(box);
    TBitmap probe(1, 1, TPixelFormat::pf24bit);
    probe.Canvas()->Font().Assign(box.Font());
    TTextMetric tm;
    ASSERT_TRUE(probe.Canvas()->GetTextMetrics(tm));
    // The expected height is measured with the box's own font on a probe canvas, plus the border
    // above and below, so the check does not depend on the metrics of the installed font.
    EXPECT_EQ(box.ItemHeight(), tm.tmHeight + 2 * GetGlobalSettings()->BorderY());
    box.SetItemHeight(60);
    AdjustComboItemHeight(box);
    EXPECT_EQ(box.ItemHeight(), 60) << "a larger height stays";

    box.AddItem("a");
    box.AddItem("b");
    box.AddItem("c");
    // Asking for fewer entries than the box holds leaves all three in place; asking for five
    // appends two empty ones at the end.
    PadComboItems(box, 2);
    EXPECT_EQ(box.ItemCount(), 3);
    PadComboItems(box, 5);
    EXPECT_EQ(box.ItemCount(), 5);
    EXPECT_EQ(box.Item(0), "a");
    EXPECT_EQ(box.Item(4), "");
}

// Every kind of entry, enabled and disabled, in one golden picture.
TEST_F(Pickers, GoldenEntries) {
    TImageList list;
    FillImageListFromResources(kFirstId, kFirstId + 2, 16, list, 20, 0, nullptr, false);
    // The height holds 18 rows of 24 pixels. Shapes, gradients and image lists take 8 of them,
    // which leaves room for ten kinds of line end before rows run off the picture.
    TBitmap bmp(340, 440, TPixelFormat::pf24bit);
    TCanvas& c = *bmp.Canvas();
    c.Brush().SetColor(clWhite);
    c.FillRect(TRect{0, 0, 340, 440});
    c.Font().SetName("DejaVu Sans");
    c.Font().SetHeight(-12);
    c.Font().SetColor(clBlack);
    const int32_t rowH = 24;
    // Cells are 168 by 22 pixels in a grid of 170 by 24, leaving a 2 pixel gap so that an entry
    // drawing outside its rectangle shows up. By convention the right-hand call of each pair
    // advances r.
    auto row = [&](int col, int r) {
        return TRect{col * 170, r * rowH, col * 170 + 168, r * rowH + rowH - 2};
    };
    int r = 0;
    // Shapes; the last row on a selection colour.
    DrawShapeListItem(c, row(0, r), true, TRSShape::rssEllipse, clRed, true);
    DrawShapeListItem(c, row(1, r++), false, TRSShape::rssEllipse, clRed, true);
    DrawShapeListItem(c, row(0, r), true, TRSShape::rssTriangle, clGreen, true);
    DrawShapeListItem(c, row(1, r++), false, TRSShape::rssTriangle, clGreen, false);
    c.Brush().SetColor(ToColor(0xF0D0A0));
    DrawShapeListItem(c, row(0, r), true, TRSShape::rssStar5, clBlue, true);
    DrawShapeListItem(c, row(1, r++), false, TRSShape::rssStar5, clBlue, true);
    // Back to white, so that the selection colour does not carry over into the entries that
    // follow.
    c.Brush().SetColor(clWhite);
    // Gradients.
    using enum TRSGDIPlusGradient;
    DrawGradientListItem(c, row(0, r), true, gpgHorizontal, clRed, clYellow, "Horizontal");
    DrawGradientListItem(c, row(1, r++), false, gpgHorizontal, clRed, clYellow, "Horizontal");
    DrawGradientListItem(c, row(0, r), true, gpgVertical, clBlue, clWhite, "Vertical");
    DrawGradientListItem(c, row(1, r++), true, gpgNone, clGreen, clWhite, "Solid");
    // Line ends: at the end on the left, at the start (disabled every other one) on the right.
    for (int k = 0; k < TRSLineEndShapeCount; ++k) {
        // The cast relies on the line end kinds being numbered from 0 without gaps.
        const auto kind = static_cast<TRSLineEndShape>(k);
        DrawLineEndShapeItem(c, row(0, r), true, kind, clBlack, clYellow, true, true);
        DrawLineEndShapeItem(c, row(1, r++), k % 2 == 0, kind, clNavy, clAqua, true, false);
    }
    // Image lists.
    DrawImageListItem(c, row(0, r), true, "Red disc", &list, 0);
    DrawImageListItem(c, row(1, r++), false, "Red disc", &list, 0);
    DrawImageListItem(c, row(0, r), true, "Green square", &list, 1);
    DrawImageListItem(c, row(1, r++), true, "A caption far too long for the entry", &list, 2);
    // A null image list must still give an entry with its caption.
    DrawImageListItem(c, row(0, r), true, "No picture", nullptr, 0);
    DrawLineEndShapeItem(c, row(1, r++), true, TRSLineEndShape::rsesArrow, clBlack, clRed, false, true);
    test::ExpectMatchesGolden(bmp, "layers/pickers.png");
}

} // namespace pickers_test
} // namespace rs
