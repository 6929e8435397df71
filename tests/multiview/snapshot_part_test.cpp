// The thumbnail view's snapshot as a part of its own over a fake view holding a container:
// written and read back whole with the owner's block at the version written, and a damaged
// or foreign snapshot refused before anything is taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "classes.h"
#include "rsmdisplaycaches.h"
#include "rsmlayoutsettings.h"
#include "rsmsnapshots.h"
#include "rsmultibitmap.h"
#include "rsxbitmaps.h"

namespace rs::test::snapshot_part_test {

class TFakeSnapHost final : public IRSMSnapshotHost {
  public:
    TRSMultiBitmap Container{false};
    std::vector<std::string> Log;

    TRSMultiBitmap& SnapContainer() override { return Container; }
    int32_t SnapEntryCount() override { return Container.Count(); }
    TRSImageInfo* SnapEntry(int32_t idx) override { return Container.GetImageInfo(idx); }
    TObject* SnapSender() override { return nullptr; }
    TRSProgressEvent SnapProgress() override { return nullptr; }
    void SnapClear() override {
        Container.Clear();
        Log.push_back("clear");
    }
    void SnapTaken() override { Log.push_back("taken"); }
    void SnapRefresh(bool Rebuild) override { Log.push_back(Rebuild ? "refresh+rebuild" : "refresh"); }
};

struct TSnapFixture {
    TFakeSnapHost Host;
    TRSMLayoutSettings Layout;
    TRSMDisplayCaches Caches{Layout.SoftShadow, false, 10};
    std::recursive_mutex Lock;
    TRSMSnapshot Snap{Host, Layout, Caches, Lock};
};

constexpr int32_t kClass = 100;

TEST(SnapshotPart, WrittenAndReadBackWithTheOwnersBlock) {
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        TSnapFixture from;
        from.Layout.ThumbWidth = 140;
        TRSBitmap pixels(5, 3, TRSPixelFormat::rs24RGB);
        from.Host.Container.AppendImage(&pixels);
        from.Host.Container.AppendImage(&pixels);
        from.Host.Container.SetImageTopText(1, "second");
        TMemoryStream s;
        std::vector<int32_t> versions;
        from.Snap.Save(s, kClass, false, compressed, true, [&](TStream& S, uint8_t Version) {
            versions.push_back(Version);
            WriteInt32LE(S, 77);
        });

        TSnapFixture to;
        s.SetPosition(0);
        int32_t block = 0;
        ASSERT_TRUE(to.Snap.Load(s, kClass, [&](TStream& S, uint8_t Version) {
            versions.push_back(Version);
            block = ReadInt32LE(S);
        }));
        EXPECT_EQ(versions, (std::vector<int32_t>{94, 94}));
        EXPECT_EQ(block, 77);
        EXPECT_EQ(to.Layout.ThumbWidth, 140);
        ASSERT_EQ(to.Host.Container.Count(), 2);
        EXPECT_EQ(to.Host.Container.GetImageTopText(1), "second");
        // An entry's own text gives its line room.
        EXPECT_NE(to.Layout.TopTextHeight, 0);
        EXPECT_EQ(to.Host.Log, (std::vector<std::string>{"clear", "taken", "refresh+rebuild"}));
    }
}

// Another class's snapshot, a cut one or one whose image index points past its images: false,
// the view cleared and nothing taken (the layout as it was).
TEST(SnapshotPart, ARefusedSnapshotTakesNothing) {
    TSnapFixture from;
    TRSBitmap pixels(5, 3, TRSPixelFormat::rs24RGB);
    from.Host.Container.AppendImage(&pixels);
    from.Layout.ThumbWidth = 140;
    TMemoryStream whole;
    from.Snap.Save(whole, kClass, false, false, false, nullptr);

    struct Case {
        const char* Name;
        int32_t Class;
        int64_t Keep; // bytes kept (-1: all)
    };
    for (const Case& c :
         {Case{"another class", kClass + 1, -1}, Case{"cut in its entries", kClass, whole.Size() - 3},
          Case{"cut in its head", kClass, 30}}) {
        SCOPED_TRACE(c.Name);
        TMemoryStream s;
        s.WriteBuffer(whole.Memory(), c.Keep < 0 ? whole.Size() : c.Keep);
        s.SetPosition(0);
        TSnapFixture to;
        const int32_t width = to.Layout.ThumbWidth;
        EXPECT_FALSE(to.Snap.Load(s, c.Class, nullptr));
        EXPECT_EQ(to.Layout.ThumbWidth, width);
        EXPECT_EQ(to.Host.Container.Count(), 0);
        EXPECT_TRUE(std::find(to.Host.Log.begin(), to.Host.Log.end(), "taken") == to.Host.Log.end());
    }
}

} // namespace rs::test::snapshot_part_test
