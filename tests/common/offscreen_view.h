#pragma once
// Image views for tests that compose or place without showing a window.
#include <gtest/gtest.h>

#include <memory>

#include "rastrumview.h"
#include "rscodecs_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

namespace rs::test {

// A view W x H without border, with the given bars, whose client is its full size although
// it is never shown.
inline std::unique_ptr<TRastrumView> OffscreenView(int32_t W, int32_t H,
                                                   TScrollStyle Bars = TScrollStyle::ssNone) {
    auto v = TRastrumView::Create();
    TRSDisplayOptions o = v->DisplayOptions();
    o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
    v->SetDisplayOptions(o);
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(Bars);
    v->SetBounds(0, 0, W, H);
    return v;
}

// What the view composes into a W x H picture (background and layers, no gadgets).
inline TRSBitmap ComposeView(TRastrumView& View, int32_t W, int32_t H) {
    TRSBitmap out;
    out.Allocate(W, H, TRSPixelFormat::rs24RGB);
    out.SetLocation(TRSLocation::rsTBitmap);
    View.PaintToEx(out, nullptr, true, false);
    return out;
}

// A test with the codecs started (files load through the view's I/O component) and a
// temporary folder.
class TCodecsStartedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        fStarted = std::make_unique<TRSStaticUnitsScope>();
    }
    std::unique_ptr<TRSStaticUnitsScope> fStarted;
    TempDir tmp;
};

} // namespace rs::test
