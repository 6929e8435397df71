// Saves of an image view's picture handed to a worker of its I/O component write the picture
// as it stood at the call: the main thread paints over the view's bitmap while the writer is
// between its rows, and the file is the one a save on the calling thread makes of the picture
// from before, through the built-in writers' save and through a frame inserted into a file.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "offscreen_view.h"
#include "rastrumio.h"
#include "rastrumview.h"

namespace rs {
namespace view_async_save_test {

// The rows of an rs24RGB picture, top first.
std::vector<uint8_t> Rows(TRSBitmap& B) {
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* r = static_cast<const uint8_t*>(B.GetScanLine(y));
        v.insert(v.end(), r, r + int64_t{3} * B.Width());
    }
    return v;
}

void Pattern(TRSBitmap& B, int32_t Seed) {
    B.Allocate(40, 240, TRSPixelFormat::rs24RGB); // several TIFF strips
    for (int32_t y = 0; y < B.Height(); ++y) {
        auto* r = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < 3 * B.Width(); ++x)
            r[x] = static_cast<uint8_t>((x * 7 + y * 13 + Seed * 29) % 251);
    }
}

class ViewAsyncSave : public test::TCodecsStartedTest {};

TEST_F(ViewAsyncSave, WorkerWritesThePictureAsItStoodAtTheCall) {
    struct Case {
        const char* Name;
        const char* File;
        int32_t ReadAs;
        void (*Save)(TRastrumIO& IO, const std::string& Name);
    };
    const Case cases[] = {
        {"TGA", "out.tga", ft::TGA, [](TRastrumIO& IO, const std::string& Name) { IO.SaveToFileTGA(Name); }},
        {"GIF frame inserted", "out.gif", ft::GIF,
         [](TRastrumIO& IO, const std::string& Name) {
             IO.Params().SetImageIndex(0);
             IO.InsertToFileGIF(Name);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string saved = tmp.File(c.File), expected = tmp.File(std::string("expected_") + c.File);
        if (c.ReadAs == ft::GIF) {
            // The files the frame goes into: one frame of another picture.
            for (const std::string& f : {saved, expected}) {
                TRastrumIO io;
                Pattern(*io.RSBitmap(), 2);
                io.SaveToFileGIF(f);
                ASSERT_FALSE(io.Aborting());
            }
        }
        auto v = TRastrumView::Create();
        Pattern(*v->RSBitmap(), 1);
        {
            // The file a save on the calling thread makes of the picture.
            auto sync = TRastrumView::Create();
            Pattern(*sync->RSBitmap(), 1);
            c.Save(sync->IO(), expected);
            ASSERT_FALSE(sync->IO().Aborting());
        }
        TRastrumIO& io = v->IO();
        io.SetAsyncMode(true);
        std::mutex lock;
        std::condition_variable changed;
        bool writing = false, painted = false;
        io.OnProgress = [&](TObject*, int32_t Percent) {
            if (Percent >= 100)
                return;
            std::unique_lock l(lock);
            if (!writing) {
                writing = true;
                changed.notify_all();
                changed.wait(l, [&] { return painted; });
            }
        };
        c.Save(io, saved);
        {
            std::unique_lock l(lock);
            ASSERT_TRUE(changed.wait_for(l, std::chrono::seconds(60), [&] { return writing; }));
        }
        // The writer stands between two rows: the user paints the picture over.
        v->RSBitmap()->Fill(static_cast<double>(0x00FF00));
        {
            std::lock_guard l(lock);
            painted = true;
            changed.notify_all();
        }
        io.WaitThreads(false);
        EXPECT_EQ(io.LastAsyncCall()->State(), TRSIOAsyncState::rsasSucceeded);
        TRastrumIO back, want;
        ASSERT_TRUE(back.LoadFromFile(saved, c.ReadAs));
        ASSERT_TRUE(want.LoadFromFile(expected, c.ReadAs));
        back.RSBitmap()->SetPixelFormat(TRSPixelFormat::rs24RGB);
        want.RSBitmap()->SetPixelFormat(TRSPixelFormat::rs24RGB);
        EXPECT_EQ(back.RSBitmap()->Height(), 240);
        EXPECT_EQ(Rows(*back.RSBitmap()), Rows(*want.RSBitmap()));
    }
}

} // namespace view_async_save_test
} // namespace rs
