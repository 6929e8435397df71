// The thumbnail view over a portable device's folder: the pictures are copied off the device
// through the view's device browser and shown in their cells, the device's thumbnails when
// only thumbnails are kept, and an object that cannot be copied shows the placeholder.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "classes.h"
#include "codecs_started.h"
#include "device_passthrough.h"
#include "graphics.h"
#include "mview_test_util.h"
#include "portabledevices.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rsmview.h"
#include "rsxbitmaps.h"
#include "rsxshellthumbnails.h"
#include "rsxwpd.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"

namespace rs::test::mview_device_test {

// The fills here set no entry texts.
constexpr TRSRastrumMViewDefaultText kNoText = TRSRastrumMViewDefaultText::rsdtNone;

// A device over mounted volumes whose objects named in Fail cannot be read, and which offers
// the bytes in Thumbs as the thumbnails of the objects ending so.
struct TDeviceScript {
    std::string Fail;
    std::string ThumbOf;
    std::string Thumb;
    int32_t ThumbReads = 0;
};

bool EndsWith(const std::string& S, const std::string& End) {
    return !End.empty() && S.size() >= End.size() && S.compare(S.size() - End.size(), End.size(), End) == 0;
}

class TScriptedConnection : public TPassThroughConnection {
  public:
    TScriptedConnection(std::unique_ptr<IPortableDeviceConnection> Inner, TDeviceScript& S)
        : TPassThroughConnection(std::move(Inner)), m_s(S) {}
    int32_t ReadObject(const std::string& ID, bool Thumbnail,
                       const std::function<bool(const uint8_t*, size_t)>& Sink) override {
        if (EndsWith(ID, m_s.Fail))
            return -EIO;
        if (Thumbnail) {
            if (!EndsWith(ID, m_s.ThumbOf))
                return -ENOENT;
            ++m_s.ThumbReads;
            Sink(reinterpret_cast<const uint8_t*>(m_s.Thumb.data()), m_s.Thumb.size());
            return 0;
        }
        return TPassThroughConnection::ReadObject(ID, false, Sink);
    }

  private:
    TDeviceScript& m_s;
};

using TScriptedBackend = TPassThroughBackend<TScriptedConnection, TDeviceScript>;

constexpr uint32_t kRed = 0x0000E0, kBlue = 0xE00000, kGreen = 0x00C000, kYellow = 0x00E0E0;

// A W x H PNG of Color (TColor) as its bytes.
std::string PngOf(uint32_t Color, int32_t W, int32_t H) {
    TRSBitmap b(W, H, TRSPixelFormat::rs24RGB);
    b.Fill(static_cast<double>(Color));
    TMemoryStream s;
    TRastrumIO io(nullptr);
    io.SetAttachedRSBitmap(&b);
    io.SaveToStream(s, 8); // PNG
    io.SetAttachedRSBitmap(nullptr);
    return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

class MViewDevice : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        const std::string dcim = tmp.File("media/CARD/DCIM");
        std::filesystem::create_directories(dcim + "/sub");
        WriteAll(dcim + "/red.png", PngOf(kRed, 64, 48));
        WriteAll(dcim + "/blue.png", PngOf(kBlue, 64, 48));
        WriteAll(dcim + "/green.png", PngOf(kGreen, 64, 48));
        script.Fail = "green.png";
        script.ThumbOf = "blue.png";
        script.Thumb = PngOf(kYellow, 32, 24);
        was = PortableDeviceBackends();
        SetPortableDeviceBackends(
            {std::make_shared<TScriptedBackend>(MakeVolumeDeviceBackend({tmp.File("media")}), script)});
    }
    void TearDown() override { SetPortableDeviceBackends(was); }
    static void WriteAll(const std::string& File, const std::string& Bytes) {
        TFileStream f(File, fmCreate);
        f.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
        f.Commit();
    }
    // A view filled from the card's DCIM folder, painted until every entry has its picture.
    std::unique_ptr<TRastrumMView> Filled(TRSStoreType Store, TBitmap& Out) {
        auto v = OffscreenMView(460, 320);
        v->SetShowText(false);
        v->SetThumbnailsBorderWidth(0);
        v->SetThumbHeight(75);
        v->SetStoreType(Store);
        v->FillFromDirectory("WPD:CARD\\CARD\\DCIM\\", -1, false, "", false, "", false, true, kNoText,
                             kNoText, kNoText, false, true, "");
        for (int i = 0; i < 10; ++i) {
            v->PaintTo(Out);
            ProcessGuiEvents(10);
        }
        v->PaintTo(Out);
        return v;
    }
    static int32_t Find(TRastrumMView& V, const std::string& Name) {
        for (int32_t i = 0; i < V.ImageCount(); ++i)
            if (EndsWith(V.GetImageFileName(i), "\\" + Name))
                return i;
        return -1;
    }
    static void ExpectCell(TRastrumMView& V, const TBitmap& Out, int32_t Idx, uint32_t Color) {
        const InkRgb p = InkPixel(Out, V.GetImageX(Idx) + 50, V.GetImageY(Idx) + 37);
        EXPECT_EQ((std::vector<int>{p.r, p.g, p.b}),
                  (std::vector<int>{static_cast<int>(Color & 0xFF), static_cast<int>((Color >> 8) & 0xFF),
                                    static_cast<int>((Color >> 16) & 0xFF)}))
            << V.GetImageFileName(Idx);
    }
    TempDir tmp;
    TDeviceScript script;
    std::vector<std::shared_ptr<IPortableDeviceBackend>> was;
};

// Whole pictures: each cell shows its object's colour; the object that cannot be copied gets
// the placeholder (a file icon, not its colour).
TEST_F(MViewDevice, PicturesOfADeviceFolderFillTheirCells) {
    TBitmap out(460, 320);
    auto v = Filled(TRSStoreType::rstNormal, out);
    ASSERT_EQ(v->ImageCount(), 4);
    const int32_t red = Find(*v, "red.png"), blue = Find(*v, "blue.png"), green = Find(*v, "green.png");
    ASSERT_GE(red, 0);
    ASSERT_GE(blue, 0);
    ASSERT_GE(green, 0);
    ExpectCell(*v, out, red, kRed);
    ExpectCell(*v, out, blue, kBlue);
    EXPECT_EQ(v->GetImageWidth(red), 64);
    EXPECT_EQ(v->ImageInfo(red)->SourceType, TRSSourceType::rsstDefault);
    EXPECT_EQ(script.ThumbReads, 0);
    // The failed copy: the placeholder, stored as a file icon.
    EXPECT_EQ(v->ImageInfo(green)->SourceType, TRSSourceType::rsstFileIcon);
    const InkRgb g = InkPixel(out, v->GetImageX(green) + 50, v->GetImageY(green) + 37);
    EXPECT_FALSE(g.r == 0 && g.g == 0xC0 && g.b == 0);
    TRSBitmap placeholder;
    v->CopyToRSBitmap(green, &placeholder);
    EXPECT_NE(placeholder.Width(), 64);
}

// Thumbnails kept: the device's thumbnail where it offers one, the object itself where not.
TEST_F(MViewDevice, ThumbnailModeShowsTheDevicesThumbnails) {
    TBitmap out(460, 320);
    auto v = Filled(TRSStoreType::rstThumb, out);
    ASSERT_EQ(v->ImageCount(), 4);
    const int32_t red = Find(*v, "red.png"), blue = Find(*v, "blue.png"), green = Find(*v, "green.png");
    ExpectCell(*v, out, blue, kYellow);
    ExpectCell(*v, out, red, kRed);
    EXPECT_GE(script.ThumbReads, 1);
    EXPECT_EQ(v->ImageInfo(green)->SourceType, TRSSourceType::rsstFileIcon);
}

// A device entry the view's own browser did not list (no device browser behind it) is not
// read: the placeholder, without asking any device.
TEST_F(MViewDevice, EntriesWithoutTheBrowserGetThePlaceholder) {
    auto v = OffscreenMView(460, 320);
    v->SetShowText(false);
    v->AppendImage("WPD:CARD\\CARD\\DCIM\\red.png", true, false);
    TRSBitmap b;
    v->CopyToRSBitmap(0, &b);
    EXPECT_EQ(v->ImageInfo(0)->SourceType, TRSSourceType::rsstFileIcon);
    EXPECT_NE(b.Width(), 64);
}

// The built-in pictures: a device object that cannot be copied counts as existing, so it gets
// the blank page of an unreadable file, not the torn page of a missing one.
TEST_F(MViewDevice, AFailedDeviceObjectShowsTheBlankPage) {
    const std::string missing = tmp.File("missing.png"), unreadable = tmp.File("media/CARD/DCIM/green.png");
    std::vector<TRSBitmap> pages;
    for (const std::string* name : {&unreadable, &missing}) {
        auto v = OffscreenMView(460, 320);
        v->SetThumbnailOptionsEx({TRSMThumbnailOptionEx::rstxEnableInternalIcons});
        // A file the reader refuses: its bytes cut short.
        if (name == &unreadable)
            WriteAll(unreadable, "\x89PNG");
        v->AppendImage(*name, true, false);
        pages.emplace_back();
        v->CopyToRSBitmap(0, &pages.back());
    }
    script.Fail = "green.png";
    auto v = OffscreenMView(460, 320);
    v->SetThumbnailOptionsEx({TRSMThumbnailOptionEx::rstxEnableInternalIcons});
    v->FillFromDirectory("WPD:CARD\\CARD\\DCIM\\", -1, false, "", false, "", false, true, kNoText, kNoText,
                         kNoText, false, true, "");
    const int32_t green = Find(*v, "green.png");
    ASSERT_GE(green, 0);
    TRSBitmap device;
    v->CopyToRSBitmap(green, &device);
    EXPECT_EQ(v->ImageInfo(green)->SourceType, TRSSourceType::rsstFileIcon);
    ASSERT_EQ(device.Width(), 180);
    ASSERT_EQ(pages[0].Width(), 180);
    ASSERT_EQ(pages[1].Width(), 180);
    const auto same = [](TRSBitmap& A, TRSBitmap& B) {
        for (int32_t y = 0; y < A.Height(); ++y)
            for (int32_t x = 0; x < A.Width(); ++x)
                if (!(A.GetPixels(x, y) == B.GetPixels(x, y)))
                    return false;
        return true;
    };
    EXPECT_TRUE(same(device, pages[0])) << "the blank page";
    EXPECT_FALSE(same(device, pages[1])) << "not the torn page";
}

// With icons for what cannot be shown, a failed object shows the desktop's stock icon of a
// document and a device folder that of a folder.
TEST_F(MViewDevice, FailedObjectsAndFoldersShowStockIcons) {
    auto v = OffscreenMView(460, 320);
    v->SetThumbnailOptionsEx({TRSMThumbnailOptionEx::rstxShowIconForUnknownFormat});
    v->FillFromDirectory("WPD:CARD\\CARD\\DCIM\\", -1, false, "", false, "", false, true, kNoText, kNoText,
                         kNoText, false, true, "");
    const int32_t green = Find(*v, "green.png"), sub = Find(*v, "sub");
    ASSERT_GE(green, 0);
    ASSERT_GE(sub, 0);
    for (const auto& [idx, stock] : {std::pair{green, 0}, std::pair{sub, 3}}) {
        SCOPED_TRACE(stock);
        TRSBitmap want, got;
        ASSERT_TRUE(GetStockIconBitmap(stock, &want));
        v->CopyToRSBitmap(idx, &got);
        EXPECT_EQ(got.Width(), want.Width());
        EXPECT_EQ(got.Height(), want.Height());
        EXPECT_TRUE(got.GetPixels(want.Width() / 2, want.Height() / 2) ==
                    want.GetPixels(want.Width() / 2, want.Height() / 2));
    }
}

} // namespace rs::test::mview_device_test
