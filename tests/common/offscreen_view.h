#pragma once
// Image views for tests that compose or place without showing a window.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "rastrumview.h"
#include "rscodecs_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "temp_dir.h"

namespace rs::test {

// A view W x H without border, with the given bars, whose client is its full size although
// it is never shown.
template <class T = TRastrumView>
std::unique_ptr<T> OffscreenView(int32_t W, int32_t H, TScrollStyle Bars = TScrollStyle::ssNone) {
    auto v = TRastrumView::Create<T>();
    TRSDisplayOptions o = v->DisplayOptions();
    o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
    v->SetDisplayOptions(o);
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(Bars);
    v->SetBounds(0, 0, W, H);
    return v;
}

// Adds an image layer for every box (position and size, bitmap pixels) and updates.
inline void AddLayerBoxes(TRastrumView& View, const std::vector<TRect>& Boxes) {
    for (const TRect& b : Boxes) {
        auto l = std::make_unique<TRSImageLayer>(&View, b.Right - b.Left, b.Bottom - b.Top);
        l->SetPosX(b.Left);
        l->SetPosY(b.Top);
        View.LayersAdd(std::move(l));
    }
    View.Update();
}

// A view without border and bars, ClientW x ClientH, with the image at the client's top left
// over a white background (showing it is up to the caller).
template <class T = TRastrumView> std::unique_ptr<T> TopLeftView(int32_t ClientW, int32_t ClientH) {
    auto v = TRastrumView::Create<T>();
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetImageHorizAlignment(TRSHAlign::rshLeft);
    v->SetImageVertAlignment(TRSVAlign::rsvTop);
    v->SetBackground(clWhite);
    v->SetBounds(0, 0, ClientW, ClientH);
    return v;
}

// An offscreen 200 x 160 view at zoom 100 whose client coordinates are bitmap coordinates:
// a W x H background and one image layer per box.
template <class T = TRastrumView>
std::unique_ptr<T> ViewWithLayerBoxes(const std::vector<TRect>& Boxes, int32_t W = 100, int32_t H = 80) {
    auto v = TopLeftView<T>(200, 160);
    TRSDisplayOptions o = v->DisplayOptions();
    o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
    v->SetDisplayOptions(o);
    v->RSBitmap()->Allocate(W, H, TRSPixelFormat::rs24RGB);
    AddLayerBoxes(*v, Boxes);
    return v;
}

// An offscreen view of ClientW x ClientH at zoom 100 whose client points are the pixels of a
// W x H background of one colour (TColor $00BBGGRR) at the client's top left.
template <class T = TRastrumView>
std::unique_ptr<T> ViewOverBackground(int32_t ClientW, int32_t ClientH, int32_t W, int32_t H,
                                      uint32_t Color) {
    auto v = TopLeftView<T>(ClientW, ClientH);
    TRSDisplayOptions o = v->DisplayOptions();
    o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
    v->SetDisplayOptions(o);
    v->RSBitmap()->Allocate(W, H, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(static_cast<double>(Color));
    v->Update();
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
