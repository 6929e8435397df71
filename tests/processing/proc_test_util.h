/*
 * Gives the processing tests an in-memory image view, repeatable test pictures, pixel access, byte
 * snapshots for comparing, and a photo fixture. The view owns its layers and one selection mask; a
 * processing object attached to it works on the current layer, while the view records edit reports
 * in public fields that a test reads afterwards. Pictures come from a seeded generator or a single
 * colour, so a test can change one and compare it with a copy or a snapshot. The photo fixture
 * registers and starts the codecs before its first load, because loading and the PNG round trip go
 * through them.
 */
#pragma once
// Helpers of the processing tests: a stand-in image view with layers and a selection mask
// (the real view plugs into the same interface), bitmap makers and comparisons.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "component.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rscodecs_register.h"
#include "rsmask.h"
#include "rsprocview.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "temp_dir.h"

namespace rs::test {

// A view with layers (each an rs24RGB bitmap or a non-image layer) and a selection.
class TTestView : public TComponent, public IRSProcView {
  public:
    explicit TTestView(int32_t W = 0, int32_t H = 0, int32_t Layers = 1) {
        for (int32_t i = 0; i < Layers; ++i)
            AddLayer(W, H);
        // The mask gets its size here, once; a layer added later with another size does not resize
        // it.
        fMask.AllocateBits(W, H, 1, true);
    }
    ~TTestView() override {
        for (auto& [h, cb] : fCallbacks)
            cb(this, TRSChangeType::rsctDestroying);
        BeforeDestruction();
    }
    // A width or height of 0 leaves the bitmap unallocated, which makes the non-image layer. The
    // view keeps ownership; the returned pointer survives further additions, since a growing
    // vector moves the owners and not the bitmaps, and ends with RemoveLayer.
    TRSBitmap* AddLayer(int32_t W, int32_t H) {
        auto b = std::make_unique<TRSBitmap>();
        if (W > 0 && H > 0)
            b->Allocate(W, H, TRSPixelFormat::rs24RGB);
        fLayers.push_back(std::move(b));
        // Counting up before use makes the first identity 101, and a removed layer's number is not
        // given out again.
        fIds.push_back(++fNextId);
        return fLayers.back().get();
    }
    // Index must name an existing layer, as nothing checks it here.
    void RemoveLayer(int32_t Index) {
        fLayers.erase(fLayers.begin() + Index);
        fIds.erase(fIds.begin() + Index);
        // Keeps the current index inside the shorter list: with three layers and index 2, a
        // removal gives min(2, 1) = 1. Removing the last remaining layer gives -1, for which
        // GetRSBitmap returns null.
        fCurrent = std::min(fCurrent, static_cast<int32_t>(fLayers.size()) - 1);
        // Listeners are told after the bitmaps, identities and current index agree again, since
        // they may query the view from the callback.
        Notify(TRSChangeType::rsctGeneral);
    }
    void SetCurrent(int32_t Index) {
        fCurrent = Index;
        Notify(TRSChangeType::rsctGeneral);
    }
    void Notify(TRSChangeType Change) {
        // Walking a copy lets a callback register or remove handlers without upsetting this loop.
        // A handler removed during the round is still called in it.
        auto copy = fCallbacks;
        for (auto& [h, cb] : copy)
            cb(this, Change);
    }
    TRSMask& Mask() { return fMask; }
    // The flag is separate from the mask: drawing into Mask() selects nothing until this is set to
    // true.
    void Select(bool v) { fSelected = v; }

    // IRSProcView
    TComponent* ViewComponent() override { return this; }
    TRSBitmap* GetRSBitmap() override { return LayerBitmap(fCurrent); }
    TColor Background() const override { return fBackground; }
    void SetBackground(TColor v) override { fBackground = v; }
    int32_t DpiX() const override { return fDpi; }
    int32_t DpiY() const override { return fDpi; }
    bool EnableAlphaChannel() const override { return fEnableAlpha; }
    bool Selected() override { return fSelected; }
    TRSMask* SelectionMask() override { return &fMask; }
    void Deselect() override {
        fSelected = false;
        fMask.Empty();
    }
    int32_t LayersCurrent() const override { return fCurrent; }
    int32_t LayersCount() const override { return static_cast<int32_t>(fLayers.size()); }
    TRSBitmap* LayerBitmap(int32_t Index) override {
        return Index >= 0 && Index < LayersCount() ? fLayers[Index].get() : nullptr;
    }
    uint64_t LayerIdentity(int32_t Index) const override {
        return Index >= 0 && Index < LayersCount() ? fIds[Index] : 0;
    }
    // Finds a layer again after indexes have shifted: with identities 101, 102 and 103, removing
    // index 0 puts 103 at index 1. An identity whose layer is gone gives -1.
    int32_t LayerIndexOf(uint64_t Id) const override {
        for (int32_t i = 0; i < LayersCount(); ++i)
            if (fIds[i] == Id)
                return i;
        return -1;
    }
    void ImageEdited() override { ++Edited; }
    void ImageChange(int32_t Source) override { Changes.push_back(Source); }
    // The call is counted even when there is no current bitmap to clear.
    void Blank() override {
        if (GetRSBitmap())
            GetRSBitmap()->Clear();
        ++Blanked;
    }
    void SetProgressTask(TRSTask Task) override { Task_ = Task; }
    void* RegisterBitmapChangeEvent(TRSProcViewChangeEvent Cb) override {
        // The handle is a counter value in pointer form, a key for the map and not an address to
        // read. The first is 1, so it differs from null.
        void* h = reinterpret_cast<void*>(++fNextHandle);
        fCallbacks[h] = std::move(Cb);
        return h;
    }
    void RemoveBitmapChangeEvent(void* Handle) override { fCallbacks.erase(Handle); }
    size_t CallbackCount() const { return fCallbacks.size(); }

    int Edited = 0;
    int Blanked = 0;
    std::vector<int32_t> Changes;
    TRSTask Task_ = TRSTask::rstUnknown;
    int32_t fDpi = 0;
    bool fEnableAlpha = false;

  private:
    // Runs parallel to fIds: entry i of both describes the same layer, so they must grow and
    // shrink together.
    std::vector<std::unique_ptr<TRSBitmap>> fLayers;
    std::vector<uint64_t> fIds;
    uint64_t fNextId = 100;
    int32_t fCurrent = 0;
    TRSMask fMask;
    bool fSelected = false;
    TColor fBackground = 0;
    std::map<void*, TRSProcViewChangeEvent> fCallbacks;
    intptr_t fNextHandle = 0;
};

inline void FillPattern(TRSBitmap& B, uint32_t Seed) {
    // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
    std::mt19937 rng(Seed);
    for (int32_t y = 0; y < B.Height(); ++y) {
        auto* p = static_cast<uint8_t*>(B.GetScanLine(y));
        // Rounds the row up to whole bytes: 9 pixels of 1 bit give (9 + 7) / 8 = 2. Padding after
        // them is not written.
        const int32_t n = (B.Width() * B.BitCount() + 7) / 8;
        for (int32_t i = 0; i < n; ++i)
            p[i] = static_cast<uint8_t>(rng());
    }
}

inline std::unique_ptr<TRSBitmap> MakeImage(int32_t W, int32_t H, TRSPixelFormat F, uint32_t Seed) {
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(W, H, F);
    FillPattern(*b, Seed);
    return b;
}

// The used bytes of every row (and of the alpha channel when there is one).
inline std::vector<uint8_t> Bytes(TRSBitmap& B) {
    std::vector<uint8_t> out;
    // Row padding stays out of the snapshot, as it could differ between equal pictures.
    const int32_t n = (B.Width() * B.BitCount() + 7) / 8;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* p = static_cast<const uint8_t*>(B.GetScanLine(y));
        out.insert(out.end(), p, p + n);
    }
    if (TRSBitmap* a = B.AlphaChannelOpt()) {
        // A marker byte sets the alpha rows apart from the colours: a 12 x 8 image of 24 bits
        // gives 288 bytes, or 288 + 1 + 96 = 385 with alpha.
        out.push_back(0xA5);
        for (int32_t y = 0; y < a->Height(); ++y) {
            const auto* p = static_cast<const uint8_t*>(a->GetScanLine(y));
            out.insert(out.end(), p, p + a->Width());
        }
    }
    return out;
}

inline TRGB Px(TRSBitmap& B, int32_t x, int32_t y) {
    return B.GetPixels_rs24RGB(x, y);
}

// Sets one pixel of an rs24RGB image (blue, green, red in memory).
inline void SetPx(TRSBitmap& B, int32_t x, int32_t y, TRGB c) {
    // Three bytes a pixel, so x = 5 starts at byte 15; neither coordinate is checked.
    auto* p = static_cast<uint8_t*>(B.GetScanLine(y)) + x * 3;
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

// An rs24RGB image of one colour.
inline std::unique_ptr<TRSBitmap> Solid(int32_t W, int32_t H, TRGB c) {
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(W, H, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            SetPx(*b, x, y, c);
    return b;
}

// A binary PPM of an rs24RGB image (ImageMagick reads it).
inline bool WritePPM(TRSBitmap& B, const std::string& Path) {
    FILE* f = std::fopen(Path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", B.Width(), B.Height());
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x) {
            const TRGB c = B.GetPixels(x, y);
            // PPM wants red first, the reverse of the order in the bitmap's memory.
            const uint8_t rgb[3] = {c.r, c.g, c.b};
            std::fwrite(rgb, 1, 3, f);
        }
    // Closing flushes what is still buffered, so a failure of that last write also makes the
    // result false.
    return std::fclose(f) == 0;
}

// Format conversion is installed by the bitmap unit's start; these tests install it alone.
struct TConversionInstalled {
    // Works from the constructor so that a namespace-scope object in a test file installs the
    // conversion before the tests run.
    TConversionInstalled() { InstallPixelFormatConversion(); }
};

// The test photo, read from its JPEG and carried once through a PNG file (what the checks
// compare), with the codecs started and a folder for further round trips.
class TProcPhotoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        started = std::make_unique<TRSStaticUnitsScope>();
        ASSERT_TRUE(Load(std::string(RS_TEST_DATA) + "/processing/photo_testorig.jpg", photo));
        ASSERT_EQ(photo.PixelFormat(), TRSPixelFormat::rs24RGB);
        photo = RoundTrip(photo, "orig.png");
    }
    static bool Load(const std::string& File, TRSBitmap& B) {
        TRastrumIO io;
        io.SetAttachedRSBitmap(&B);
        return io.LoadFromFile(File, 0);
    }
    // B saved as the PNG file Name of the folder and read back.
    TRSBitmap RoundTrip(TRSBitmap& B, const std::string& Name) {
        const std::string file = tmp.File(Name);
        {
            // The inner block ends the writer's life before the file is read back.
            TRastrumIO io;
            io.SetAttachedRSBitmap(&B);
            io.SaveToFile(file, 0);
        }
        TRSBitmap back;
        // EXPECT is used because ASSERT cannot stand in a function that returns a value; after a
        // failed load the bitmap is still returned.
        EXPECT_TRUE(Load(file, back)) << file;
        return back;
    }
    // Declared first and so destroyed last, after the photo and the folder.
    std::unique_ptr<TRSStaticUnitsScope> started;
    TempDir tmp;
    TRSBitmap photo;
};

} // namespace rs::test
