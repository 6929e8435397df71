// The view contract on its own: a view that implements only the interfaces below the view
// (IRSView and the undo snapshots) attaches to the I/O component and to the processing
// component; a file loads into its current layer, an edit and its undo go through the
// processing component, and the view records its own edits (a selection, a layer move)
// through the component's undo recorder and gets them back on undo and redo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "component.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rscodecs_register.h"
#include "rsmask.h"
#include "rsstartup.h"
#include "rsundostore.h"
#include "rsviewcontract.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

namespace rs {
namespace viewcontract_test {

// Layers are image bitmaps or nullptr (a layer without image); each keeps its identity.
// The selection is a rectangle (empty: none), shown to the components as a 1-bit mask.
class TContractView : public TComponent, public IRSView, public IRSUndoSnapshots {
  public:
    TContractView(int32_t W, int32_t H, int32_t Layers) {
        for (int32_t i = 0; i < Layers; ++i) {
            auto b = std::make_unique<TRSBitmap>();
            b->Allocate(W, H, TRSPixelFormat::rs24RGB);
            fLayers.push_back({std::move(b), ++fNextId});
        }
        SetSelection(TRect{});
    }
    ~TContractView() override {
        Notify(TRSChangeType::rsctDestroying);
        BeforeDestruction();
    }
    void AddLayerWithoutImage() { fLayers.push_back({nullptr, ++fNextId}); }
    void SetSelection(const TRect& R) {
        fSel = R;
        const TRSBitmap* b = fLayers[0].Bitmap.get();
        fMask.AllocateBits(b->Width(), b->Height(), 1, true);
        if (R.Right > R.Left && R.Bottom > R.Top)
            fMask.SetRectangle(R.Left, R.Top, R.Right - 1, R.Bottom - 1, 1);
    }
    TRect Selection() const { return fSel; }
    // Moves layer From to position To (the current layer follows its layer).
    void MoveLayer(int32_t From, int32_t To) {
        const uint64_t cur = LayerIdentity(fCurrent);
        TLayer l = std::move(fLayers[From]);
        fLayers.erase(fLayers.begin() + From);
        fLayers.insert(fLayers.begin() + To, std::move(l));
        fCurrent = LayerIndexOf(cur);
        Notify(TRSChangeType::rsctGeneral);
    }
    std::vector<uint64_t> Order() const {
        std::vector<uint64_t> ids;
        for (const TLayer& l : fLayers)
            ids.push_back(l.Id);
        return ids;
    }

    int32_t Edited = 0;
    std::vector<int32_t> Changes;

    // IRSView
    TComponent* ViewComponent() override { return this; }
    TRSBitmap* GetRSBitmap() override { return LayerBitmap(fCurrent); }
    TColor Background() const override { return fBackground; }
    void SetBackground(TColor Value) override { fBackground = Value; }
    bool Selected() override { return fSel.Right > fSel.Left && fSel.Bottom > fSel.Top; }
    TRSMask* SelectionMask() override { return &fMask; }
    int32_t LayersCurrent() const override { return fCurrent; }
    void SetLayersCurrent(int32_t Index) override {
        fCurrent = Index;
        Notify(TRSChangeType::rsctGeneral);
    }
    int32_t LayersCount() const override { return static_cast<int32_t>(fLayers.size()); }
    TRSBitmap* LayerBitmap(int32_t Index) override {
        return Index >= 0 && Index < LayersCount() ? fLayers[Index].Bitmap.get() : nullptr;
    }
    uint64_t LayerIdentity(int32_t Index) const override {
        return Index >= 0 && Index < LayersCount() ? fLayers[Index].Id : 0;
    }
    int32_t LayerIndexOf(uint64_t Identity) const override {
        for (int32_t i = 0; i < LayersCount(); ++i)
            if (fLayers[i].Id == Identity)
                return i;
        return -1;
    }
    void* RegisterBitmapChangeEvent(TRSBitmapChangeEvent Callback) override {
        void* h = reinterpret_cast<void*>(++fNextHandle);
        fCallbacks[h] = std::move(Callback);
        return h;
    }
    void RemoveBitmapChangeEvent(void* Handle) override { fCallbacks.erase(Handle); }
    void ImageEdited() override { ++Edited; }
    void ImageChange(int32_t ChangeSource) override { Changes.push_back(ChangeSource); }

    // IRSUndoSnapshots: the selection rectangle, or the layer order by identity.
    bool SaveUndoSnapshot(TRSUndoSource Source, TStream& Stream) override {
        if (Source == TRSUndoSource::rsuSelection) {
            const int32_t r[4] = {fSel.Left, fSel.Top, fSel.Right, fSel.Bottom};
            Stream.WriteBuffer(r, sizeof(r));
            return true;
        }
        if (Source == TRSUndoSource::rsuLayer) {
            for (uint64_t id : Order())
                Stream.WriteBuffer(&id, sizeof(id));
            return true;
        }
        return false;
    }
    void RestoreUndoSnapshot(TRSUndoSource Source, TStream& Stream) override {
        if (Source == TRSUndoSource::rsuSelection) {
            int32_t r[4];
            Stream.ReadBuffer(r, sizeof(r));
            SetSelection(TRect{r[0], r[1], r[2], r[3]});
        } else if (Source == TRSUndoSource::rsuLayer) {
            for (int32_t to = 0; to < LayersCount(); ++to) {
                uint64_t id = 0;
                Stream.ReadBuffer(&id, sizeof(id));
                MoveLayer(LayerIndexOf(id), to);
            }
        }
    }

  private:
    void Notify(TRSChangeType Change) {
        auto copy = fCallbacks;
        for (auto& [h, cb] : copy)
            if (fCallbacks.count(h))
                cb(this, Change);
    }
    struct TLayer {
        std::unique_ptr<TRSBitmap> Bitmap;
        uint64_t Id;
    };
    std::vector<TLayer> fLayers;
    uint64_t fNextId = 40;
    int32_t fCurrent = 0;
    TRect fSel;
    TRSMask fMask;
    TColor fBackground = 0;
    std::map<void*, TRSBitmapChangeEvent> fCallbacks;
    intptr_t fNextHandle = 0;
};

// A 6 x 4 binary PPM whose pixel (x, y) is (40 x, 50 y, 7).
std::string WritePpm(const test::TempDir& Tmp) {
    const std::string name = Tmp.File("six.ppm");
    std::ofstream f(name, std::ios::binary);
    f << "P6\n6 4\n255\n";
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            f << static_cast<char>(40 * x) << static_cast<char>(50 * y) << static_cast<char>(7);
    return name;
}

// Red, green, blue of pixel (X, Y) of an rs24RGB bitmap (stored blue first).
std::vector<int> Rgb(TRSBitmap& B, int32_t X, int32_t Y) {
    const auto* p = static_cast<const uint8_t*>(B.GetScanLine(Y)) + 3 * X;
    return {p[2], p[1], p[0]};
}

class ViewContract : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        started = std::make_unique<TRSStaticUnitsScope>();
        proc.SetAutoUndo(true);
        proc.SetUndoLimit(10);
        proc.SetUndoLocation(TRSLocation::rsMemory);
    }
    std::unique_ptr<TRSStaticUnitsScope> started;
    test::TempDir tmp;
    TRastrumIO io;
    TRastrumProc proc;
};

TEST_F(ViewContract, LoadEditUndoThroughBothComponents) {
    TContractView view(2, 2, 2);
    view.SetLayersCurrent(1);
    io.SetAttachedRastrum(&view);
    proc.SetAttachedRastrum(&view);
    EXPECT_EQ(io.AttachedRastrum(), &view);
    EXPECT_EQ(proc.AttachedRastrum(), &view);

    // The load goes into the current layer; a view without an I/O side updates as after an edit.
    ASSERT_TRUE(io.LoadFromFile(WritePpm(tmp), 0));
    TRSBitmap& layer = *view.LayerBitmap(1);
    ASSERT_EQ(layer.Width(), 6);
    ASSERT_EQ(layer.Height(), 4);
    EXPECT_EQ(view.LayerBitmap(0)->Width(), 2);
    EXPECT_EQ(Rgb(layer, 5, 3), (std::vector<int>{200, 150, 7}));
    EXPECT_GE(view.Edited, 1);
    EXPECT_NE(std::find(view.Changes.begin(), view.Changes.end(), 0), view.Changes.end());

    // An edit through the processing component works on the same layer, then undo and redo.
    const int edited = view.Edited;
    proc.Negative();
    EXPECT_EQ(Rgb(layer, 5, 3), (std::vector<int>{55, 105, 248}));
    EXPECT_GT(view.Edited, edited);
    ASSERT_EQ(proc.UndoCount(), 1);
    proc.Undo(true);
    EXPECT_EQ(Rgb(layer, 5, 3), (std::vector<int>{200, 150, 7}));
    EXPECT_EQ(view.Changes.back(), 2);
    proc.Redo(true);
    EXPECT_EQ(Rgb(layer, 5, 3), (std::vector<int>{55, 105, 248}));

    // The selection of the contract bounds the edit.
    view.SetSelection(TRect{0, 0, 2, 2});
    proc.Negative();
    EXPECT_EQ(Rgb(layer, 1, 1), (std::vector<int>{40, 50, 7}));
    EXPECT_EQ(Rgb(layer, 5, 3), (std::vector<int>{55, 105, 248}));
}

TEST_F(ViewContract, LoadIntoALayerWithoutImageGoesToLayerZero) {
    TContractView view(2, 2, 1);
    view.AddLayerWithoutImage();
    view.SetLayersCurrent(1);
    io.SetAttachedRastrum(&view);
    ASSERT_TRUE(io.LoadFromFile(WritePpm(tmp), 0));
    EXPECT_EQ(view.LayersCurrent(), 0);
    EXPECT_EQ(view.LayerBitmap(0)->Width(), 6);
}

TEST_F(ViewContract, TheViewRecordsItsOwnEditsThroughTheRecorder) {
    TContractView view(6, 4, 3);
    proc.SetAttachedRastrum(&view);
    IRSUndoRecorder& recorder = proc;

    // A selection: recorded before the change, back on undo, again on redo.
    recorder.SaveUndo("Select", TRSUndoSource::rsuSelection, true, 0);
    view.SetSelection(TRect{1, 1, 4, 3});
    ASSERT_EQ(proc.UndoCount(), 1);
    EXPECT_EQ(proc.UndoCaptions(0), "Select");
    proc.Undo(true);
    EXPECT_FALSE(view.Selected());
    EXPECT_EQ(proc.RedoCount(), 1);
    proc.Redo(true);
    EXPECT_EQ(view.Selection(), (TRect{1, 1, 4, 3}));
    EXPECT_TRUE(view.SelectionMask()->GetPixel(2, 2) != 0);

    // A layer move: the order comes back by identity.
    const std::vector<uint64_t> before = view.Order();
    recorder.SaveUndo("Move", TRSUndoSource::rsuLayer, true, 0);
    view.MoveLayer(0, 2);
    ASSERT_NE(view.Order(), before);
    proc.Undo(true);
    EXPECT_EQ(view.Order(), before);
    proc.Redo(true);
    EXPECT_EQ(view.Order().back(), before.front());

    // An image entry follows its layer's identity across a move.
    view.SetSelection(TRect{});
    view.SetLayersCurrent(1);
    const uint64_t id = view.LayerIdentity(1);
    TRSBitmap& red = *view.LayerBitmap(1);
    for (int32_t y = 0; y < red.Height(); ++y)
        for (int32_t x = 0; x < red.Width(); ++x) {
            auto* p = static_cast<uint8_t*>(red.GetScanLine(y)) + 3 * x;
            p[0] = 0, p[1] = 0, p[2] = 255;
        }
    proc.Negative();
    view.MoveLayer(1, 0);
    view.SetLayersCurrent(2);
    proc.Undo(false);
    TRSBitmap& moved = *view.LayerBitmap(view.LayerIndexOf(id));
    EXPECT_EQ(Rgb(moved, 0, 0), (std::vector<int>{255, 0, 0}));

    // Sources the view keeps no state for record nothing.
    const int32_t n = proc.UndoCount();
    recorder.SaveUndo("", TRSUndoSource::rsuObject, true, 0);
    EXPECT_EQ(proc.UndoCount(), n);
}

TEST_F(ViewContract, BothComponentsForgetADestroyedView) {
    auto view = std::make_unique<TContractView>(4, 4, 1);
    io.SetAttachedRastrum(view.get());
    proc.SetAttachedRastrum(view.get());
    view.reset();
    EXPECT_EQ(io.AttachedRastrum(), nullptr);
    EXPECT_EQ(proc.AttachedRastrum(), nullptr);
    ASSERT_TRUE(io.LoadFromFile(WritePpm(tmp), 0));
    EXPECT_EQ(io.RSBitmap()->Width(), 6);
}

} // namespace viewcontract_test
} // namespace rs
