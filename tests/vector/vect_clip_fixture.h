#pragma once
// The clipboard tests' set-up: codecs, processing and the vector editor started, and a
// clipboard service of the test's choice in place for the test's life.
#include <gtest/gtest.h>

#include <memory>

#include "clipboard.h"
#include "rscodecs_register.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsvect.h"
#include "rsvectextended.h"

namespace rs::test::vect {

class ClipboardStarted : public ::testing::Test {
  protected:
    // The clipboard the tests use (the in-memory one by default).
    virtual std::unique_ptr<TClipboard> MakeClipboard() { return std::make_unique<TMemoryClipboard>(); }
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterProcessingUnit();
        RegisterVectorEditorUnit();
        fStarted = std::make_unique<TRSStaticUnitsScope>();
        fPrevious = SetClipboard(MakeClipboard());
    }
    void TearDown() override {
        SetClipboard(std::move(fPrevious));
        fStarted.reset();
    }

  private:
    std::unique_ptr<TRSStaticUnitsScope> fStarted;
    std::unique_ptr<TClipboard> fPrevious;
};

// An object's corners as stored.
inline TRect Corners(TRastrumVect& V, int32_t h) {
    const TRSVObject& O = V.Objects().GetObjRecord(h);
    return TRect{O.x1, O.y1, O.x2, O.y2};
}

// Pastes the clipboard's image (a 1000 x 100 picture) into the view (800 x 600) and checks
// the picture object it makes, fitted into the middle; its handle, -1 when none was made.
inline int32_t PastedPicture(TRastrumVect& V) {
    EXPECT_TRUE(V.ObjIsClipboardAvailable(true));
    EXPECT_FALSE(V.ObjIsClipboardAvailable(false));
    if (!V.ObjPasteFromClipboard(-1, -1) || V.Objects().ObjectsCount() != 1) {
        ADD_FAILURE() << "no picture object pasted";
        return -1;
    }
    const int32_t h = V.Objects().GetObjFromIndex(0);
    EXPECT_EQ(V.Objects().GetObjKind(h), TRSVObjectKind::rskBITMAP);
    EXPECT_EQ(Corners(V, h), (TRect{200, 250, 600, 350}));
    return h;
}

} // namespace rs::test::vect
