// The thumbnail view's snapshot and its operations on the whole view: a snapshot gives back
// the entries, texts, geometry and pixels (and with its cache, the display thumbnails
// without making them again); another class's snapshot is refused before the view changes;
// a hostile snapshot fails with the view empty. Copying a selection, setting every text,
// the morphing sequence and the container's page clean-ups through the view.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "codecs_started.h"
#include "graphics.h"
#include "mview_test_util.h"
#include "rastrumview.h"
#include "rsimagecheck.h"
#include "rsmentrytexts.h"
#include "rsmultibitmap.h"
#include "rsmview.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs::test::mview_snapshot_test {

class MViewSnapshot : public CodecsStarted {
  protected:
    // Four entries of distinct colours and sizes with texts, one checked; geometry off its
    // defaults; painted once so every entry has its display thumbnail.
    std::unique_ptr<TRastrumMView> Sample() {
        auto v = OffscreenMView(460, 330);
        const uint32_t colors[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x336699};
        for (int32_t i = 0; i < 4; ++i) {
            TRSBitmap b(40 + 10 * i, 30 + 5 * i, TRSPixelFormat::rs24RGB);
            b.Fill(static_cast<double>(colors[i]));
            b.SetPixels(i, i, TRGB{.b = 1, .g = 2, .r = 3});
            v->AppendImage(&b);
            v->SetImageTopText(i, "top " + std::to_string(i));
            v->SetImageBottomText(i, "bottom " + std::to_string(i));
        }
        v->SetChecked(2, true);
        v->SetThumbWidth(90);
        v->SetThumbHeight(70);
        v->SetUpperGap(3);
        v->SetBottomGap(5);
        v->SetLeftGap(7);
        v->SetRightGap(2);
        v->SetTextMargin(4);
        Paint(*v);
        return v;
    }
    static void Paint(TRastrumMView& V) {
        TBitmap out(V.ClientWidth(), V.ClientHeight());
        V.PaintTo(out);
    }
    static std::vector<std::string> Hashes(TRastrumMView& V) {
        std::vector<std::string> h;
        for (int32_t i = 0; i < V.ImageCount(); ++i)
            h.push_back(V.RSMBitmap().GetImageHash(i));
        return h;
    }
    static std::vector<uint8_t> Bytes(TMemoryStream& S) {
        const auto* p = static_cast<const uint8_t*>(S.Memory());
        return {p, p + S.Size()};
    }
    static std::vector<uint8_t> Save(TRastrumMView& V, bool Cache, bool Compressed, bool Params = true) {
        TMemoryStream s;
        V.SaveSnapshot(s, Cache, Compressed, Params);
        return Bytes(s);
    }
    static bool Load(TRastrumMView& V, const std::vector<uint8_t>& B) {
        TMemoryStream s;
        if (!B.empty())
            s.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
        s.SetPosition(0);
        return V.LoadSnapshot(s);
    }
};

TEST_F(MViewSnapshot, ReloadsEntriesTextsGeometryAndPixels) {
    struct Case {
        bool Cache, Compressed;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "cache " << c.Cache << " compressed " << c.Compressed);
        auto v = Sample();
        const std::vector<std::string> hashes = Hashes(*v);
        const std::vector<uint8_t> snap = Save(*v, c.Cache, c.Compressed);

        auto w = OffscreenMView(460, 330);
        w->AppendImage(); // replaced by the snapshot's entries
        ASSERT_TRUE(Load(*w, snap));
        ASSERT_EQ(w->ImageCount(), 4);
        EXPECT_EQ(Hashes(*w), hashes);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(w->GetImageTopText(i), "top " + std::to_string(i));
            EXPECT_EQ(w->GetImageBottomText(i), "bottom " + std::to_string(i));
            EXPECT_EQ(w->GetImageWidth(i), 40 + 10 * i);
            EXPECT_EQ(w->GetChecked(i), i == 2);
        }
        EXPECT_EQ(w->ThumbWidth(), 90);
        EXPECT_EQ(w->ThumbHeight(), 70);
        EXPECT_EQ(w->UpperGap(), 3);
        EXPECT_EQ(w->BottomGap(), 5);
        EXPECT_EQ(w->LeftGap(), 7);
        EXPECT_EQ(w->RightGap(), 2);
        EXPECT_EQ(w->TextMargin(), 4);
        // What was read writes the same snapshot again (before painting touches the cache).
        const std::vector<uint8_t> again = Save(*w, c.Cache, false), first = Save(*v, c.Cache, false);
        ASSERT_EQ(again.size(), first.size());
        const auto diff = std::mismatch(again.begin(), again.end(), first.begin());
        EXPECT_EQ(diff.first, again.end())
            << "first difference at byte " << (diff.first - again.begin()) << " of " << again.size();
        // With the cache no display thumbnail is made again; without it each entry's is.
        const int32_t before = w->ThumbnailsMade();
        Paint(*w);
        EXPECT_EQ(w->ThumbnailsMade() - before, c.Cache ? 0 : 4);
    }
}

TEST_F(MViewSnapshot, CompressedSharesTheHeaderWithPlain) {
    auto v = Sample();
    const std::vector<uint8_t> plain = Save(*v, true, false), packed = Save(*v, true, true);
    ASSERT_GT(packed.size(), 23u);
    // Int32 13, "MVIEWSNAPSHOT", version 94, class 100: 22 bytes; then the compressed flag.
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 22, packed.begin()));
    EXPECT_EQ(plain[17], 94);
    EXPECT_EQ(plain[22], 0);
    EXPECT_EQ(packed[22], 1);
    EXPECT_NE(plain[23], packed[23]);
    EXPECT_LT(packed.size(), plain.size());
}

TEST_F(MViewSnapshot, AnotherClassIsRefusedUntouchedAndOldVersionsAreTakenByAll) {
    auto v = Sample();
    TMemoryStream s;
    v->SaveSnapshotEx(s, 101, false, false, false, nullptr);
    const std::vector<uint8_t> folder = Bytes(s);
    auto w = OffscreenMView(460, 330);
    w->AppendImage();
    w->SetImageTopText(0, "kept");
    EXPECT_FALSE(Load(*w, folder));
    ASSERT_EQ(w->ImageCount(), 1);
    EXPECT_EQ(w->GetImageTopText(0), "kept");
    // Version 91 has no class identifier: every class takes it.
    std::vector<uint8_t> old = Save(*v, false, false, false);
    old[17] = 91;
    old.erase(old.begin() + 18, old.begin() + 22);
    ASSERT_TRUE(Load(*w, old));
    EXPECT_EQ(w->ImageCount(), 4);
    EXPECT_EQ(Hashes(*w), Hashes(*v));
    // Another text than the magic, and an empty stream, leave the view as it is.
    EXPECT_FALSE(Load(*w, {}));
    std::vector<uint8_t> other = Save(*v, false, false);
    other[4] = 'X';
    EXPECT_FALSE(Load(*w, other));
    EXPECT_EQ(w->ImageCount(), 4);
}

TEST_F(MViewSnapshot, HostileSnapshotsFailWithTheViewEmpty) {
    auto v = Sample();
    const std::vector<uint8_t> good = Save(*v, false, false, true);
    // Where the fields lie: header 23 bytes, 7 Int32s, an empty filter (Int32 0), the store
    // type byte, then the image list.
    TMemoryStream list;
    v->RSMBitmap().RS_ImageList()->SaveToStream(list, nullptr, nullptr);
    const size_t thumbWidth = 23, textMargin = 23 + 6 * 4, filter = 23 + 7 * 4, storeType = filter + 4;
    const size_t images = storeType + 1, cacheFlag = images + static_cast<size_t>(list.Size());
    const size_t count = cacheFlag + 1, firstImage = count + 4;
    ASSERT_EQ(good[cacheFlag], 0);
    const auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v32) {
        for (int k = 0; k < 4; ++k)
            b[at + static_cast<size_t>(k)] = static_cast<uint8_t>(v32 >> (8 * k));
    };
    struct Case {
        const char* Name;
        std::function<void(std::vector<uint8_t>&)> Spoil;
    };
    const Case cases[] = {
        {"thumb width beyond any screen", [&](auto& b) { put32(b, thumbWidth, 1000000000u); }},
        {"negative text margin", [&](auto& b) { put32(b, textMargin, 0xFFFFFFFBu); }},
        {"filter longer than the stream", [&](auto& b) { put32(b, filter, 0x7FFFFFFFu); }},
        {"store type out of its range", [&](auto& b) { b[storeType] = 7; }},
        {"cache flag neither 0 nor 1", [&](auto& b) { b[cacheFlag] = 2; }},
        {"entry count beyond the bytes left", [&](auto& b) { put32(b, count, 0x10000000u); }},
        {"negative entry count", [&](auto& b) { put32(b, count, 0xFFFFFFFFu); }},
        {"image index past the list", [&](auto& b) { put32(b, firstImage, 4); }},
        {"image index below -1", [&](auto& b) { put32(b, firstImage, 0xFFFFFFFEu); }},
        {"two entries on one image", [&](auto& b) { put32(b, firstImage, 1); }},
        {"cut inside the entries", [&](auto& b) { b.resize(b.size() - 9); }},
        {"cut inside the image list", [&](auto& b) { b.resize(images + 40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> bad = good;
        c.Spoil(bad);
        auto w = OffscreenMView(460, 330);
        w->AppendImage();
        EXPECT_FALSE(Load(*w, bad));
        EXPECT_EQ(w->ImageCount(), 0);
        EXPECT_EQ(w->ThumbWidth(), 100);
        EXPECT_EQ(w->TextMargin(), 0);
        Paint(*w);
    }
    // A zlib body that is damaged.
    std::vector<uint8_t> packed = Save(*v, false, true);
    for (size_t i = 30; i < packed.size(); i += 7)
        packed[i] ^= 0x5A;
    auto w = OffscreenMView(460, 330);
    EXPECT_FALSE(Load(*w, packed));
    EXPECT_EQ(w->ImageCount(), 0);
}

// Writer and reader take the same geometry: what one view holds and writes, another reads
// back; what the reader refuses (a side over 16384, a thumbnail over the pixel budget, a
// side below -1, a margin over 16384) the writer refuses before writing a byte, and a file
// already there stays as it was.
TEST_F(MViewSnapshot, GeometryAtTheEdgesRoundTripsOrIsRefusedByBoth) {
    struct Case {
        const char* Name;
        int32_t Width, Height, Gap, Margin;
        int64_t Budget; // 0: the default
        bool Kept;
    };
    const Case cases[] = {
        {"just over 4096", 4097, 70, 3, 4, 0, true},
        {"the largest side both ways, the whole budget", 16384, 16384, 16384, 16384, 0, true},
        {"automatic sides and gap", -1, -1, -1, 0, 0, true},
        {"a side over 16384", 16385, 70, 3, 4, 0, false},
        {"a gap over 16384", 90, 70, 16385, 4, 0, false},
        {"a side below -1", -2, 70, 3, 4, 0, false},
        {"a margin over 16384", 90, 70, 3, 16385, 0, false},
        {"a thumbnail over a lowered budget", 2048, 1024, 3, 4, int64_t{1} << 20, false},
        {"a thumbnail just within a lowered budget", 1024, 1024, 3, 4, int64_t{1} << 20, true},
    };
    const std::string file = testing::TempDir() + "/mview_snapshot_edges.snap";
    struct BudgetBack {
        ~BudgetBack() { SetImagePixelBudget(0); }
    } budgetBack;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SetImagePixelBudget(c.Budget);
        auto v = Sample();
        // A good snapshot first: the refused geometry is written into its bytes by hand.
        std::vector<uint8_t> snap = Save(*v, false, false);
        v->SetThumbWidth(c.Width);
        v->SetThumbHeight(c.Height);
        v->SetUpperGap(c.Gap);
        v->SetTextMargin(c.Margin);
        ASSERT_EQ(v->TextMargin(), c.Margin);
        if (c.Kept) {
            snap = Save(*v, false, c.Width > 0);
        } else {
            TMemoryStream s;
            EXPECT_THROW(v->SaveSnapshot(s, false, false, true), ERSException);
            EXPECT_EQ(s.Size(), 0);
            {
                TFileStream f(file, fmCreate);
                f.WriteBuffer("kept", 4);
            }
            EXPECT_THROW(v->SaveSnapshot(file, false, false, true), ERSException);
            TFileStream f(file, fmOpenRead);
            EXPECT_EQ(f.Size(), 4);
            // Header 23 bytes, then ThumbWidth, ThumbHeight, UpperGap, BottomGap, LeftGap,
            // RightGap and TextMargin.
            const auto put32 = [&](size_t at, int32_t v32) {
                for (int k = 0; k < 4; ++k)
                    snap[at + static_cast<size_t>(k)] =
                        static_cast<uint8_t>(static_cast<uint32_t>(v32) >> (8 * k));
            };
            put32(23, c.Width);
            put32(27, c.Height);
            put32(31, c.Gap);
            put32(23 + 6 * 4, c.Margin);
        }
        auto w = OffscreenMView(460, 330);
        EXPECT_EQ(Load(*w, snap), c.Kept);
        EXPECT_EQ(w->ImageCount(), c.Kept ? 4 : 0);
        EXPECT_EQ(w->ThumbWidth(), c.Kept ? c.Width : 100);
        if (c.Kept) {
            EXPECT_EQ(w->ThumbHeight(), c.Height);
            EXPECT_EQ(w->UpperGap(), c.Gap);
            EXPECT_EQ(w->TextMargin(), c.Margin);
        }
    }
    std::remove(file.c_str());
}

TEST_F(MViewSnapshot, FileFormsRoundTripAndMissingFilesRaise) {
    auto v = Sample();
    const std::string dir = testing::TempDir();
    const std::string name = dir + "/mview_snapshot_test.snap";
    v->SaveSnapshot(name, true, true, false);
    auto w = OffscreenMView(460, 330);
    ASSERT_TRUE(w->LoadSnapshot(name));
    EXPECT_EQ(Hashes(*w), Hashes(*v));
    std::remove(name.c_str());
    EXPECT_ANY_THROW(w->LoadSnapshot(dir + "/no-such-dir/x.snap"));
}

TEST_F(MViewSnapshot, CopySelectionNeedsEqualCountsAndMultiSelect) {
    auto src = Sample();
    src->SetEnableMultiSelect(true);
    src->SetMultiSelecting(true);
    src->SelectImage(1);
    src->SelectImage(3);
    src->SetMultiSelecting(false);
    ASSERT_EQ(src->MultiSelectedImagesList(), (std::vector<int32_t>{1, 3}));

    auto same = Sample();
    same->SetEnableMultiSelect(true);
    same->SetSelectedImage(0);
    int32_t changed = 0;
    same->OnSelectionChanged = [&](TObject*) { ++changed; };
    same->CopySelection(src.get());
    EXPECT_EQ(same->MultiSelectedImagesList(), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(changed, 1);

    auto fewer = Sample();
    fewer->DeleteImage(3);
    fewer->SetEnableMultiSelect(true);
    fewer->SetSelectedImage(0);
    fewer->CopySelection(src.get());
    EXPECT_EQ(fewer->MultiSelectedImagesList(), (std::vector<int32_t>{0}));

    auto single = Sample();
    single->SetSelectedImage(2);
    single->CopySelection(src.get());
    EXPECT_EQ(single->SelectedImage(), 2);
}

TEST_F(MViewSnapshot, SetAllTextGivesTokensAndRemovesEmptyAreas) {
    auto v = Sample();
    v->SetAllText(TRSRastrumMViewDefaultText::rsdtFilename, TRSRastrumMViewDefaultText::rsdtNone,
                  TRSRastrumMViewDefaultText::rsdtNone);
    for (int32_t i = 0; i < v->ImageCount(); ++i) {
        EXPECT_EQ(v->GetImageTopText(i), TextTokenOf(TRSRastrumMViewDefaultText::rsdtFilename));
        EXPECT_EQ(v->GetImageInfoText(i), "");
        EXPECT_EQ(v->GetImageBottomText(i), "");
    }
    EXPECT_EQ(v->DefaultTopText(), TRSRastrumMViewDefaultText::rsdtNone);
    EXPECT_GT(v->ThumbSizeInfo(TRSThumbSizeType::itsCell).Y, 0);
}

TEST_F(MViewSnapshot, RemoveDuplicatesAndBlankPagesThroughTheView) {
    auto v = Sample();
    TRSBitmap copy;
    v->CopyToRSBitmap(1, &copy);
    v->AppendImage(&copy);
    v->SetSelectedImage(4);
    int32_t changed = 0;
    v->OnChanged = [&](TObject*) { ++changed; };
    EXPECT_EQ(v->RemoveDuplicates(), 1);
    EXPECT_EQ(v->ImageCount(), 4);
    EXPECT_EQ(v->SelectedImage(), 3);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(v->RemoveDuplicates(), 0);
    EXPECT_EQ(changed, 1);
    // Each sample page is one colour but for a pixel: blank at a tolerance of 1 %.
    EXPECT_EQ(v->RemoveBlankPages(0.01, true, true), 4);
    EXPECT_EQ(v->ImageCount(), 0);
    EXPECT_EQ(v->SelectedImage(), -1);
    v->RSMBitmap().SetIsVirtual(true);
    EXPECT_THROW(v->RemoveDuplicates(), ERSException);
}

// A 60 x 40 image view of one colour with two rectangle layers over it at Offset.
std::unique_ptr<TRastrumView> MorphView(uint32_t Color, int32_t Offset, TRSPixelFormat Format) {
    auto r = TRastrumView::Create();
    r->RSBitmap()->Allocate(60, 40, Format);
    r->RSBitmap()->Fill(static_cast<double>(Color));
    for (int32_t k = 0; k < 2; ++k) {
        auto l = std::make_unique<TRSShapeLayer>(r.get());
        l->SetBounds(5 + Offset + 20 * k, 5 + Offset, 10, 10);
        r->LayersAdd(std::move(l));
    }
    return r;
}

TEST_F(MViewSnapshot, MorphingSequenceAddsSourceFramesAndTarget) {
    auto a = MorphView(0x0000FF, 0, TRSPixelFormat::rs24RGB);
    auto b = MorphView(0xFF0000, 8, TRSPixelFormat::rs24RGB);
    auto v = OffscreenMView(460, 330);
    v->AppendImage();
    v->CreateMorphingSequence(a.get(), b.get(), 5);
    ASSERT_EQ(v->ImageCount(), 1 + 6);
    TRSBitmap first, mid, last;
    v->CopyToRSBitmap(1, &first);
    v->CopyToRSBitmap(4, &mid);
    v->CopyToRSBitmap(6, &last);
    EXPECT_EQ(first.GetPixels(30, 20).r, 255);
    EXPECT_EQ(last.GetPixels(30, 20).b, 255);
    // A frame in between mixes both colours.
    EXPECT_GT(mid.GetPixels(30, 20).r, 0);
    EXPECT_GT(mid.GetPixels(30, 20).b, 0);
    // An 8-bit source, or views with unlike layer counts, add nothing.
    auto gray = MorphView(0x808080, 0, TRSPixelFormat::rs8g);
    v->CreateMorphingSequence(gray.get(), b.get(), 5);
    b->LayersAdd(std::make_unique<TRSShapeLayer>(b.get()));
    v->CreateMorphingSequence(a.get(), b.get(), 5);
    EXPECT_EQ(v->ImageCount(), 7);
    // Fewer than 2 frames: just the two images.
    auto c = MorphView(0xFF0000, 8, TRSPixelFormat::rs24RGB);
    v->CreateMorphingSequence(a.get(), c.get(), 1);
    EXPECT_EQ(v->ImageCount(), 9);
}

} // namespace rs::test::mview_snapshot_test
