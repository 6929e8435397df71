// The thumbnail view's background loaders under ThreadSanitizer: ten loaders fill a grid of
// generated files while the window's thread paints, scrolls to the end, inserts and deletes
// entries and finally destroys the view with loads still running. Every cell shown ends
// with its own file's colour, OnAllDisplayed comes once per settled screen, the pool never
// grows past its size, and nothing is touched without the loader lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "graphics.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rsmview.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

namespace rs::test::mview_loader_threads_test {

// The colour of file i: distinct in red and green, blue fixed.
TRGB ColourOf(int i) {
    return TRGB{
        .b = 90, .g = static_cast<uint8_t>(40 + (i * 37) % 200), .r = static_cast<uint8_t>(20 + i % 200)};
}

class MViewLoaderThreads : public CodecsStarted {
  protected:
    // N files of 64 x 48 in their colours, PNG and JPEG by turns.
    std::vector<std::string> MakeFiles(int N) {
        std::vector<std::string> names;
        for (int i = 0; i < N; ++i) {
            TRSBitmap b(64, 48, TRSPixelFormat::rs24RGB);
            for (int32_t y = 0; y < 48; ++y)
                for (int32_t x = 0; x < 64; ++x)
                    b.SetPixels(x, y, ColourOf(i));
            TRastrumIO io(nullptr);
            io.SetAttachedRSBitmap(&b);
            names.push_back(tmp.File("f" + std::to_string(i) + (i % 2 ? ".jpg" : ".png")));
            io.Params().SetJPEG_Quality(98);
            io.SaveToFile(names.back(), 0);
            EXPECT_FALSE(io.Aborting());
            io.SetAttachedRSBitmap(nullptr);
        }
        return names;
    }
    std::unique_ptr<TRastrumMView> View(const std::vector<std::string>& Names) {
        auto v = TRastrumMView::Create();
        v->SetPaintWhenOffScreen(true);
        v->SetBorderStyle(TBorderStyle::bsNone);
        v->SetScrollBars(TScrollStyle::ssNone);
        v->SetBounds(0, 0, 420, 320);
        v->SetShowText(false);
        v->SetThumbnailsBorderWidth(0);
        v->SetStoreType(TRSStoreType::rstThumb);
        v->SetLookAhead(8);
        v->LockUpdate();
        for (const std::string& n : Names)
            v->AppendImage(n, true, false);
        v->UnlockUpdate();
        v->Deselect();
        return v;
    }
    // Paints and pumps events until Done or 60 s.
    template <class F> void Settle(TRastrumMView& V, F Done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do {
            V.PaintTo(out);
            ProcessGuiEvents(10);
        } while (!Done() && std::chrono::steady_clock::now() < end);
        V.PaintTo(out);
    }
    // Whether every entry from First to Last has its own file's colour at its centre.
    bool CellsMatch(TRastrumMView& V, const std::vector<std::string>& Names, int32_t First, int32_t Last) {
        for (int32_t i = First; i <= Last && i < V.ImageCount(); ++i) {
            TRSBitmap b;
            V.CopyToRSBitmap(i, &b, false);
            const std::string name = V.GetImageFileName(i);
            int k = -1;
            for (size_t j = 0; j < Names.size(); ++j)
                if (Names[j] == name)
                    k = static_cast<int>(j);
            if (b.Width() == 0 || k < 0)
                return false;
            const TRGB got = b.GetPixels(b.Width() / 2, b.Height() / 2), want = ColourOf(k);
            if (std::abs(got.r - want.r) > 6 || std::abs(got.g - want.g) > 6 ||
                std::abs(got.b - want.b) > 6) {
                ADD_FAILURE() << "entry " << i << " (" << name << ")";
                return false;
            }
        }
        return true;
    }
    TempDir tmp;
    TBitmap out{420, 320};
};

TEST_F(MViewLoaderThreads, LoadersFillTheGridWhileTheWindowScrollsAndEdits) {
    const std::vector<std::string> names = MakeFiles(80);
    auto v = View(names);
    ASSERT_EQ(v->ThreadPoolSize(), 10);
    std::atomic<int> loaded{0}, allDisplayed{0};
    // Raised on the loaders' threads under the loader lock.
    v->OnImageLoaded = [&](TObject*, int32_t) { ++loaded; };
    v->OnAllDisplayed = [&](TObject*) { ++allDisplayed; };

    Settle(*v, [&] { return allDisplayed.load() > 0; });
    ASSERT_EQ(allDisplayed.load(), 1);
    EXPECT_TRUE(CellsMatch(*v, names, 0, 11));

    // Edits on the window's thread while the look-ahead and the next screen load.
    v->SetViewY(v->ViewY() + 200);
    v->PaintTo(out);
    v->DeleteImage(3);
    v->InsertImage(5, names[79], true, false);
    v->PaintTo(out);
    // To the end: what the top of the grid still waits for is dropped.
    v->SetViewY(1 << 20);
    allDisplayed = 0;
    Settle(*v, [&] { return allDisplayed.load() > 0; });
    EXPECT_EQ(allDisplayed.load(), 1);
    EXPECT_TRUE(CellsMatch(*v, names, v->ImageCount() - 8, v->ImageCount() - 1));
    EXPECT_LE(v->JobsRunningPeak(), 10);
    EXPECT_GE(loaded.load(), 12);

    // Destroyed with loads queued and running: the loaders are joined.
    v->SetViewY(0);
    for (int i = 0; i < 12; ++i)
        v->InsertImage(0, names[i], true, false);
    v->PaintTo(out);
    v.reset();
}

} // namespace rs::test::mview_loader_threads_test
