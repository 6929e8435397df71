#pragma once
// What the tests of the toolbars' painted controls share: the dialog font pinned to DejaVu
// Sans at 12 pixels, scripted dialogs, a view with a grey picture, a form with a view and a
// view toolbar, and pixel helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "dialogs.h"
#include "forms.h"
#include "graphics.h"
#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumproc.h"
#include "rssettings.h"
#include "rsviewtools_register.h"
#include "rsxtoolbar_controls.h"
#include "rsxtoolbars.h"
#include "stdctrls.h"
#include "syscolors.h"
#include "tbitmap_pixels.h"

namespace rs::toolbar_controls_test {

using test::InkPixel;
using test::InkRgb;

// Colour C as the canvas paints it (a system colour as the platform resolves it).
inline InkRgb Rgb(TColor C) {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(1, 1);
    b.Canvas()->Brush().SetColor(C);
    b.Canvas()->FillRect(TRect{0, 0, 1, 1});
    return InkPixel(b, 0, 0);
}
inline bool Same(InkRgb A, InkRgb B) {
    return A.r == B.r && A.g == B.g && A.b == B.b;
}
inline ::testing::AssertionResult PixelIs(const TBitmap& Bmp, int32_t X, int32_t Y, TColor C) {
    const InkRgb p = InkPixel(Bmp, X, Y), e = Rgb(C);
    if (Same(p, e))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << X << ", " << Y << ") is " << int(p.r) << "," << int(p.g) << "," << int(p.b) << " not "
           << int(e.r) << "," << int(e.g) << "," << int(e.b);
}
// Text ink: far darker than the button face.
inline bool Ink(InkRgb P) {
    return P.r < 0x60 && P.g < 0x60 && P.b < 0x60;
}

// B made a W x H 24-bit bitmap.
inline void Canvas24(TBitmap& B, int32_t W, int32_t H) {
    B.SetPixelFormat(TPixelFormat::pf24bit);
    B.SetSize(W, H);
}

// The dialog font pinned to DejaVu Sans at 12 pixels, and scripted dialogs.
class ToolbarControls : public test::TLayerStackTest {
  protected:
    void SetUp() override {
        EnsureGuiApplication();
        test::TLayerStackTest::SetUp();
        RegisterViewTools();
        fFont.SetName("DejaVu Sans");
        fFont.SetHeight(-12);
        fOldFont = GetGlobalSettings()->DefaultDialogFont();
        fOldFontHeight = GetGlobalSettings()->DefaultDialogFont_Height();
        GetGlobalSettings()->SetDefaultDialogFont(&fFont);
        GetGlobalSettings()->SetDefaultDialogFont_Height(-12);
        auto d = std::make_unique<TScriptedDialogs>();
        dialogs = d.get();
        fPrevious = SetDialogs(std::move(d));
    }
    void TearDown() override {
        GetGlobalSettings()->SetDefaultDialogFont(fOldFont);
        GetGlobalSettings()->SetDefaultDialogFont_Height(fOldFontHeight);
        GetGlobalSettings()->OnToolbarButtonExecute = nullptr;
        GetGlobalSettings()->OnToolbarButtonUpdate = nullptr;
        GetGlobalSettings()->SetToolbarsAllowExtraControls(true);
        SetDialogs(std::move(fPrevious));
    }
    // The width of Text in the boxes' font at Scale.
    static int32_t BoxTextWidth(const std::string& Text, double Scale) {
        TBitmap b;
        Canvas24(b, 4, 4);
        RSSelectBoxFont(*b.Canvas(), Scale);
        return b.Canvas()->TextWidth(Text);
    }
    static int32_t BoxTextHeight(double Scale) {
        TBitmap b;
        Canvas24(b, 4, 4);
        RSSelectBoxFont(*b.Canvas(), Scale);
        return b.Canvas()->TextHeight("0");
    }
    // A 640 x 480 grey picture in a 320 x 200 view, no undo entries.
    std::unique_ptr<TRastrumView> ImageView() {
        auto v = test::OffscreenView(320, 200);
        v->RSBitmap()->Allocate(640, 480, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(0x808080));
        v->RSBitmap()->SetModified(true);
        v->GetLayer(0)->SetBorderWidth(0);
        v->GetLayer(0)->SetSelected(false);
        v->Update();
        ProcOf(*v).ClearAllUndo();
        return v;
    }
    TScriptedDialogs* dialogs = nullptr;

  private:
    TFont fFont;
    TFont* fOldFont = nullptr;
    double fOldFontHeight = 0;
    std::unique_ptr<TDialogService> fPrevious;
};

// A shown form with a view and a view toolbar attached to it.
struct Window {
    std::unique_ptr<TForm> Form = std::make_unique<TForm>();
    std::unique_ptr<TRastrumView> View;
    std::unique_ptr<TRastrumViewToolbar> Bar;
    explicit Window(std::unique_ptr<TRastrumView> V) : View(std::move(V)) {
        Form->SetBounds(0, 0, 1200, 300);
        View->SetParent(Form.get());
        Form->Show();
        Bar = std::make_unique<TRastrumViewToolbar>(Form.get());
        Bar->SetParent(Form.get());
    }
    ~Window() {
        Bar.reset();
        View.reset();
    }
    TPaintBox* Box(int32_t ID) const {
        for (size_t i = 0; i < Bar->Layout().size(); ++i)
            if (Bar->Layout()[i].ButtonID == ID)
                return dynamic_cast<TPaintBox*>(Bar->LayoutControl(i));
        return nullptr;
    }
};

} // namespace rs::toolbar_controls_test
