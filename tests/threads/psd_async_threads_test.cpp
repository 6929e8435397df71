// A layered document saved from an image view on a worker of its I/O component (run under
// ThreadSanitizer with the other concurrency tests): the worker writes copies of the layers
// and of the working bitmap taken on the calling thread, so the main thread may paint the
// picture, change, move and add layers while the worker writes, and the bytes equal those of
// a save on the calling thread before the changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "classes.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rscodecs_register.h"
#include "rsformats_records.h"
#include "rspsd.h"
#include "rspsd_view.h"
#include "rsstartup.h"
#include "rsxlayers.h"

namespace rs {
namespace psd_async_threads_test {

constexpr int kRounds = 6;

void Pattern(TRSBitmap& B, int32_t W, int32_t H, int32_t Seed) {
    B.Allocate(W, H, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < H; ++y) {
        auto* r = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < 3 * W; ++x)
            r[x] = static_cast<uint8_t>((x * 7 + y * 13 + Seed * 29) % 251);
    }
}

std::vector<uint8_t> BytesOf(TMemoryStream& S) {
    const auto* p = static_cast<const uint8_t*>(S.Memory());
    return std::vector<uint8_t>(p, p + S.Size());
}

class PSDAsyncSaveThreads : public ::testing::Test {
  protected:
    struct TRegistered {
        TRegistered() {
            RegisterCodecsUnits();
            RegisterFormatsRecordUnit(); // the layered document's record
        }
    } fRegistered;
    TRSStaticUnitsScope fStarted;
    void SetUp() override {
        RegisterPSDCodec();
        RegisterPSDViewRoute();
    }
    void TearDown() override { UnregisterPSDCodec(); }
};

TEST_F(PSDAsyncSaveThreads, TheMainThreadChangesTheLayersWhileTheWorkerWrites) {
    auto v = TRastrumView::Create();
    Pattern(*v->RSBitmap(), 90, 70, 1);
    auto layer = std::make_unique<TRSImageLayer>(v.get(), 0, 0);
    Pattern(*layer->Bitmap(), 40, 30, 2);
    layer->SetPosX(10);
    layer->SetPosY(12);
    layer->SetName("Upper");
    v->LayersAdd(std::move(layer));
    v->SetLayersCurrent(0);
    TMemoryStream sync;
    v->IO().SaveToStreamPSD(sync);
    ASSERT_FALSE(v->IO().Aborting());
    ASSERT_GT(sync.Size(), 0);
    const std::vector<uint8_t> expected = BytesOf(sync);

    v->IO().SetAsyncMode(true);
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        TMemoryStream async;
        v->IO().SaveToStreamPSD(async);
        // While the worker writes: the picture painted over, the upper layer changed and
        // moved, a layer added and made current, then all of it undone by hand.
        v->RSBitmap()->Fill(static_cast<double>(0x00FF00));
        TRSLayer& upper = *v->GetLayer(1);
        upper.Bitmap()->Fill(0.0);
        upper.SetName("Changed");
        upper.SetPosX(upper.PosX() + 3);
        auto extra = std::make_unique<TRSImageLayer>(v.get(), 0, 0);
        extra->Bitmap()->Allocate(9, 9, TRSPixelFormat::rs24RGB);
        v->LayersAdd(std::move(extra));
        v->SetLayersCurrent(2);
        v->IO().WaitThreads(false);
        EXPECT_FALSE(v->IO().Aborting());
        EXPECT_EQ(BytesOf(async), expected);
        v->LayersRemove(2);
        v->SetLayersCurrent(0);
        Pattern(*v->RSBitmap(), 90, 70, 1);
        Pattern(*upper.Bitmap(), 40, 30, 2);
        upper.SetName("Upper");
        upper.SetPosX(10);
    }
}

} // namespace psd_async_threads_test
} // namespace rs
