// The pictures of the toolbars and menus (2000 to 2132): every number is a real drawing at 24
// and 36 pixels, each list size takes the form drawn for it, the grey list is grey, a toolbar
// at 144 DPI shows the 36-pixel drawings, and an application's own picture wins at every size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "forms.h"
#include "imglist.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsformats.h"
#include "rsproc_register.h"
#include "rsresources.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "rsxcanvasutils_pickers.h"
#include "rsxpopupmenus.h"
#include "rsxtoolbarpictures.h"
#include "rsxtoolbars.h"

namespace toolbar_pictures_test {

using namespace rs;

constexpr int32_t kFirst = 2000;
constexpr int32_t kLast = 2132;
constexpr int32_t kCount = kLast - kFirst + 1;

// The BGRA pixels of one list picture.
struct Pixels {
    int32_t Side = 0;
    std::vector<uint8_t> Bgra;
    const uint8_t* At(int32_t x, int32_t y) const {
        return Bgra.data() + (static_cast<size_t>(y) * Side + x) * 4;
    }
    int32_t Covered() const { // pixels not fully transparent
        int32_t n = 0;
        for (size_t i = 3; i < Bgra.size(); i += 4)
            n += Bgra[i] != 0;
        return n;
    }
    bool operator==(const Pixels&) const = default;
};

Pixels ListPicture(const TCustomImageList& List, int32_t Index) {
    TBitmap pic;
    EXPECT_TRUE(List.GetBitmap(Index, pic)) << Index;
    Pixels p;
    p.Side = pic.Width();
    p.Bgra.resize(static_cast<size_t>(pic.Width()) * pic.Height() * 4);
    for (int32_t y = 0; y < pic.Height(); ++y)
        std::memcpy(p.Bgra.data() + static_cast<size_t>(y) * pic.Width() * 4, pic.ScanLine(y),
                    static_cast<size_t>(pic.Width()) * 4);
    return p;
}

// A resource's PNG decoded and put through the same list path, unchanged in size.
Pixels ResourcePicture(const TRSResourceName& Name, int32_t Side) {
    TRSBitmap b;
    b.LoadFromResource(Name, RT_RCDATA, ft::PNG);
    EXPECT_EQ(b.Width(), Side) << Name.ToString();
    TImageList one;
    one.SetSize(Side, Side);
    one.SetColorDepth(TColorDepth::cd32Bit);
    AddBitmapToImageList(b, one);
    return ListPicture(one, 0);
}

// The largest difference between the colour channels of a visible pixel.
int32_t MostSaturated(const Pixels& P) {
    int32_t most = 0;
    for (size_t i = 0; i < P.Bgra.size(); i += 4) {
        if (P.Bgra[i + 3] == 0)
            continue;
        const int32_t b = P.Bgra[i], g = P.Bgra[i + 1], r = P.Bgra[i + 2];
        most = std::max(most, std::max({r, g, b}) - std::min({r, g, b}));
    }
    return most;
}

class ToolbarPictures : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterRastrumIOForBitmaps();
        RegisterProcessingUnit(); // installs the colour adjustment of the grey lists
        fStarted = std::make_unique<TRSStaticUnitsScope>();
        RegisterToolbarPictures();
    }
    void TearDown() override { fStarted.reset(); }

  private:
    std::unique_ptr<TRSStaticUnitsScope> fStarted;
};

TEST_F(ToolbarPictures, EveryNumberIsItsOwnDrawingAtBothSizes) {
    // The compiled set: each number once per size, 24 then 36.
    const auto data = ToolbarPictureData();
    ASSERT_EQ(data.size(), static_cast<size_t>(kCount) * 2);
    for (int32_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(data[2 * i].Number, kFirst + i);
        EXPECT_EQ(data[2 * i].Size, 24);
        EXPECT_EQ(data[2 * i + 1].Number, kFirst + i);
        EXPECT_EQ(data[2 * i + 1].Size, 36);
    }
    for (const int32_t side : {24, 36}) {
        TImageList list;
        FillImageListFromResources(kFirst, kLast, 24, list, side, 0, nullptr, true);
        ASSERT_EQ(list.Count(), kCount);
        std::set<std::vector<uint8_t>> distinct;
        for (int32_t i = 0; i < kCount; ++i) {
            const int32_t number = kFirst + i;
            const Pixels p = ListPicture(list, i);
            ASSERT_EQ(p.Side, side);
            // Not the loader's transparent stand-in, and a drawing rather than a blot.
            EXPECT_GE(p.Covered(), side * side / 12) << number << " at " << side;
            EXPECT_LT(p.Covered(), side * side) << number << " at " << side << " fills its whole square";
            // The list holds the form drawn for its size, not the small one enlarged.
            const TRSResourceName form = side == 24 ? TRSResourceName(number)
                                                    : TRSResourceName(SizedPictureResourceName(number, side));
            EXPECT_EQ(p, ResourcePicture(form, side)) << number << " at " << side;
            distinct.insert(p.Bgra);
        }
        EXPECT_EQ(distinct.size(), static_cast<size_t>(kCount))
            << "two numbers share one drawing at " << side;
    }
}

TEST_F(ToolbarPictures, MenuPictureListHoldsThemCentredAt22Pixels) {
    TRSRastrumGlobalSettings& g = *GetGlobalSettings();
    const int32_t hue = g.PopupMenuImageHue();
    g.SetPopupMenuImageHue(0);
    InstallDefaultPopupMenus();
    TImageList* menu = g.PopupMenuImageList();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->Count(), kCount);
    EXPECT_EQ(menu->Width(), 22);
    // The 24-pixel pictures centred, not resampled: the menus crop their outer ring, where our
    // drawings leave nothing and the theme's pictures only a faint shadow.
    TImageList full;
    FillImageListFromResources(kFirst, kLast, 24, full, 24, 0, nullptr, false);
    for (int32_t i = 0; i < kCount; ++i) {
        const Pixels m = ListPicture(*menu, i), f = ListPicture(full, i);
        int32_t ring = 0;
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 24; ++x) {
                if (x == 0 || y == 0 || x == 23 || y == 23)
                    ring = std::max<int32_t>(ring, f.At(x, y)[3]);
                else
                    ASSERT_EQ(std::memcmp(m.At(x - 1, y - 1), f.At(x, y), 4), 0)
                        << kFirst + i << " " << x << "," << y;
            }
        EXPECT_LT(ring, 64) << kFirst + i;
    }
    // Another hue makes another list, filled for it.
    g.SetPopupMenuImageHue(-990);
    menu = g.PopupMenuImageList();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->Count(), kCount);
    for (int32_t i = 0; i < kCount; ++i)
        EXPECT_LE(MostSaturated(ListPicture(*menu, i)), 2) << kFirst + i;
    // Without the filler the list is empty again, for the program's own pictures.
    UninstallDefaultPopupMenus();
    EXPECT_EQ(g.PopupMenuImageList()->Count(), 0);
    g.SetPopupMenuImageHue(hue);
}

TEST_F(ToolbarPictures, GreyListsHoldNoSaturatedPixel) {
    for (const int32_t side : {24, 36}) {
        TImageList coloured, grey;
        FillImageListFromResources(kFirst, kLast, 24, coloured, side, 0, nullptr, true);
        FillImageListFromResources(kFirst, kLast, 24, grey, side, -990, nullptr, true);
        int32_t colourful = 0;
        for (int32_t i = 0; i < kCount; ++i) {
            const Pixels g = ListPicture(grey, i);
            EXPECT_LE(MostSaturated(g), 2) << kFirst + i << " at " << side;
            EXPECT_EQ(g.Covered(), ListPicture(coloured, i).Covered()) << kFirst + i << " at " << side;
            colourful += MostSaturated(ListPicture(coloured, i)) > 40;
        }
        // Greying has work to do: most pictures are in colour.
        EXPECT_GT(colourful, kCount * 3 / 4) << side;
    }
}

TEST_F(ToolbarPictures, AToolbarAt144DpiShowsThe36PixelDrawings) {
    TForm form;
    form.SetBounds(0, 0, 900, 300);
    auto view = test::OffscreenView(320, 200);
    view->SetParent(&form);
    form.Show();
    auto bar = std::make_unique<TRastrumViewToolbar>(&form);
    bar->SetParent(&form);
    bar->ScaleForPPI(144);
    bar->SetAutoScale(false);
    bar->SetAutoScale(true);
    ProcessGuiEvents(300);
    ASSERT_NE(bar->ImageList(), nullptr);
    ASSERT_EQ(bar->ImageList()->Width(), 36);
    ASSERT_EQ(bar->ImageList()->Count(), kCount);
    for (int32_t i = 0; i < kCount; ++i)
        EXPECT_EQ(ListPicture(*bar->ImageList(), i),
                  ResourcePicture(SizedPictureResourceName(kFirst + i, 36), 36))
            << kFirst + i;

    // A hue of its own: the toolbar builds its grey list too, at the same size.
    bar->SetImageHue(40);
    ProcessGuiEvents(300);
    ASSERT_NE(bar->GrayImageList(), nullptr);
    ASSERT_EQ(bar->GrayImageList()->Width(), 36);
    ASSERT_EQ(bar->GrayImageList()->Count(), kCount);
    for (int32_t i = 0; i < kCount; ++i) {
        const Pixels g = ListPicture(*bar->GrayImageList(), i);
        EXPECT_EQ(g.Covered(), ResourcePicture(SizedPictureResourceName(kFirst + i, 36), 36).Covered())
            << kFirst + i;
        EXPECT_LE(MostSaturated(g), 2) << kFirst + i;
    }
    bar.reset();
    view.reset();
}

TEST_F(ToolbarPictures, AnApplicationsOwnPictureServesEverySize) {
    constexpr int32_t kNumber = 2027;
    const std::string sized = SizedPictureResourceName(kNumber, 36);
    // The application's picture: the 36-pixel drawing of another number, registered as its own
    // 24-pixel one would be.
    std::vector<uint8_t> theirs;
    {
        auto s = OpenResource(SizedPictureResourceName(2044, 36), RT_RCDATA);
        ASSERT_NE(s, nullptr);
        theirs.assign(s->Bytes().begin(), s->Bytes().end());
    }
    RegisterResource(kNumber, RT_RCDATA, theirs);
    RegisterToolbarPictures();
    EXPECT_FALSE(ResourceExists(sized, RT_RCDATA)) << "our larger form would hide theirs at 36";
    TImageList list;
    FillImageListFromResources(kNumber, kNumber, 24, list, 36, 0, nullptr, true);
    EXPECT_EQ(ListPicture(list, 0), ResourcePicture(kNumber, 36)) << "their picture, at its own size";
    FillImageListFromResources(kNumber, kNumber, 24, list, 24, 0, nullptr, true);
    EXPECT_EQ(ListPicture(list, 0).Side, 24);

    // Without it, ours come back in both forms.
    ASSERT_TRUE(UnregisterResource(kNumber, RT_RCDATA));
    RegisterToolbarPictures();
    EXPECT_TRUE(ResourceExists(sized, RT_RCDATA));
    FillImageListFromResources(kNumber, kNumber, 24, list, 36, 0, nullptr, true);
    EXPECT_EQ(ListPicture(list, 0), ResourcePicture(sized, 36));
}

} // namespace toolbar_pictures_test
