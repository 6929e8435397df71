#pragma once
// Views with the codecs and the processing component started, and the two forms in which
// tests compare whole layer stacks: every layer's record (with its pixels and GUID) and the
// merged picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rscodecs_register.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "temp_dir.h"

namespace rs::test {

class TLayerStackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterProcessingUnit();
        fStarted = std::make_unique<TRSStaticUnitsScope>();
    }
    // The view's processing component, keeping Limit entries in Location.
    static TRastrumProc& ProcOf(TRastrumView& View, int32_t Limit = 20,
                                TRSLocation Location = TRSLocation::rsMemory) {
        auto& p = dynamic_cast<TRastrumProc&>(View.Proc());
        p.SetUndoLimit(Limit);
        p.SetUndoLocation(Location);
        return p;
    }
    std::unique_ptr<TRSStaticUnitsScope> fStarted;
    TempDir tmp;
};

// Every layer's record, pixels included, bottom first.
inline std::vector<std::string> StackRecords(TRastrumView& View) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < View.LayersCount(); ++i) {
        TBytesStream s;
        View.GetLayer(i)->SaveToStream(s, false, -2);
        out.emplace_back(s.Bytes().begin(), s.Bytes().end());
    }
    return out;
}

// Whether two stacks' records are equal; a difference names the layer and the first byte.
inline ::testing::AssertionResult SameStack(const std::vector<std::string>& A,
                                            const std::vector<std::string>& B) {
    if (A.size() != B.size())
        return ::testing::AssertionFailure() << A.size() << " layers against " << B.size();
    for (size_t i = 0; i < A.size(); ++i)
        if (A[i] != B[i]) {
            size_t k = 0;
            while (k < A[i].size() && k < B[i].size() && A[i][k] == B[i][k])
                ++k;
            return ::testing::AssertionFailure() << "layer " << i << " differs from byte " << k << " (sizes "
                                                 << A[i].size() << ", " << B[i].size() << ")";
        }
    return ::testing::AssertionSuccess();
}

// A picture's size, rows and alpha rows (rs24RGB rows; other formats give the size alone).
inline std::string PictureRows(TRSBitmap& b) {
    std::string out = std::to_string(b.Width()) + "x" + std::to_string(b.Height()) + ":";
    const int32_t row = b.PixelFormat() == TRSPixelFormat::rs24RGB ? 3 * b.Width() : 0;
    for (int32_t y = 0; y < b.Height(); ++y) {
        out.append(static_cast<const char*>(b.GetScanLine(y)), static_cast<size_t>(row));
        if (b.HasAlphaChannel())
            out.append(static_cast<const char*>(b.AlphaChannel()->GetScanLine(y)),
                       static_cast<size_t>(b.Width()));
    }
    return out;
}

// The merged picture of the stack (LayersSaveMergedTo): size, rows and alpha rows.
inline std::string MergedPixels(TRastrumView& View) {
    TRSBitmap b;
    EXPECT_TRUE(View.LayersSaveMergedTo(&b));
    return PictureRows(b);
}

// An image layer's bitmap of W x H filled with one colour (TColor $00BBGGRR).
inline std::unique_ptr<TRSBitmap> SolidBitmap(int32_t W, int32_t H, uint32_t Color) {
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(W, H, TRSPixelFormat::rs24RGB);
    b->Fill(static_cast<double>(Color));
    return b;
}

} // namespace rs::test
