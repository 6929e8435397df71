// What prints: the working bitmap itself, or a copy of its own with the view's layers merged
// on white, with the annotations drawn (made true colour first), or for a partly transparent
// image; the copy goes after the print call. The large print window shows the page in an
// image view.
#include <gtest/gtest.h>

#include <memory>

#include "../formats/formats_started.h"
#include "classes.h"
#include "graphics.h"
#include "printers.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rsannot.h"
#include "rsprnform.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

namespace rs::printbitmap_test {

TRGB At(TRSBitmap& B, int32_t X, int32_t Y) {
    return B.GetPixels(X, Y);
}

class PrintBitmap : public test::FormatsStarted {
  protected:
    void SetUp() override {
        test::FormatsStarted::SetUp();
        view = TRastrumView::Create();
        view->RSBitmap()->Allocate(40, 30, TRSPixelFormat::rs24RGB);
        view->RSBitmap()->Fill(double(0x646464)); // grey 100
        view->Update();
    }
    TRastrumIO& IO() { return view->IO(); }
    std::unique_ptr<TRastrumView> view;
};

TEST_F(PrintBitmap, TheWorkingBitmapItselfWithoutFlags) {
    ASSERT_TRUE(IO().PreparePrintBitmap(false, false));
    EXPECT_EQ(IO().PrintBitmap(), view->RSBitmap());
    // Layers asked for but only one: a copy of the image, which goes with FreePrintBitmap.
    ASSERT_TRUE(IO().PreparePrintBitmap(false, true));
    ASSERT_NE(IO().PrintBitmap(), view->RSBitmap());
    EXPECT_EQ(IO().PrintBitmap()->Width(), 40);
    EXPECT_EQ(At(*IO().PrintBitmap(), 3, 3).r, 100);
    IO().FreePrintBitmap();
    EXPECT_EQ(IO().PrintBitmap(), view->RSBitmap());
}

TEST_F(PrintBitmap, LayersMergedOnWhite) {
    // A red layer of 10 x 10 at (5, 5) whose right half is transparent.
    TRSBitmap red;
    red.Allocate(10, 10, TRSPixelFormat::rs24RGB);
    red.Fill(double(0x0000FF)); // red
    red.AlphaChannel()->Fill(255.0);
    red.AlphaChannel()->FillRect(5, 0, 9, 9, 0);
    view->LayersAdd(&red, 5, 5, true);
    ASSERT_EQ(view->LayersCount(), 2);
    view->SetLayersCurrent(0); // the image is the working bitmap again
    view->SetBackground(clBlack);
    ASSERT_TRUE(IO().PreparePrintBitmap(false, true));
    TRSBitmap& p = *IO().PrintBitmap();
    ASSERT_NE(&p, view->RSBitmap());
    EXPECT_FALSE(p.HasAlphaChannel());
    EXPECT_EQ(p.Width(), 40);
    EXPECT_EQ(At(p, 6, 6).r, 255) << "the layer";
    EXPECT_EQ(At(p, 6, 6).g, 0);
    EXPECT_EQ(At(p, 12, 6).r, 100) << "the image under the layer's clear half";
    EXPECT_EQ(At(p, 1, 1).g, 100);
    EXPECT_EQ(view->Background(), clBlack) << "the view's background is put back";
    // Without the flag the layers are not printed.
    ASSERT_TRUE(IO().PreparePrintBitmap(false, false));
    EXPECT_EQ(IO().PrintBitmap(), view->RSBitmap());
}

TEST_F(PrintBitmap, AnnotationsDrawnOnATrueColourCopy) {
    view->RSBitmap()->Allocate(40, 30, TRSPixelFormat::rs8g);
    view->RSBitmap()->Fill(200.0);
    auto mark = std::make_unique<TRSImagingObject>();
    mark->attrib.uType = 6; // a filled rectangle
    mark->attrib.lrBounds = TRect{2, 2, 12, 12};
    mark->attrib.rgbColor1 = ColorToRGBQuad(TColor(0x0000FF));
    mark->attrib.bVisible = -1;
    IO().Params().ImagingAnnot()->AddObject(std::move(mark));
    ASSERT_TRUE(IO().PreparePrintBitmap(true, false));
    TRSBitmap& p = *IO().PrintBitmap();
    ASSERT_NE(&p, view->RSBitmap());
    EXPECT_EQ(p.PixelFormat(), TRSPixelFormat::rs24RGB);
    EXPECT_EQ(At(p, 5, 5).r, 255);
    EXPECT_EQ(At(p, 5, 5).b, 0);
    EXPECT_EQ(At(p, 30, 20).g, 200);
    EXPECT_EQ(view->RSBitmap()->PixelFormat(), TRSPixelFormat::rs8g) << "the document is left alone";
}

TEST_F(PrintBitmap, APartlyTransparentImagePrintsFromACopy) {
    view->RSBitmap()->AlphaChannel()->Fill(255.0);
    ASSERT_TRUE(IO().PreparePrintBitmap(false, false));
    EXPECT_EQ(IO().PrintBitmap(), view->RSBitmap()) << "an opaque channel needs no copy";
    view->RSBitmap()->AlphaChannel()->FillRect(0, 0, 4, 4, 0);
    ASSERT_TRUE(IO().PreparePrintBitmap(false, false));
    EXPECT_NE(IO().PrintBitmap(), view->RSBitmap());
}

TEST_F(PrintBitmap, TheLargeWindowShowsThePageInAView) {
    test::TempDir dir;
    Printer().SetOutputFileName(dir.File("out.pdf"));
    Printer().SetPaperName("Letter");
    Printer().SetOrientation(TPrinterOrientation::poPortrait);
    ASSERT_TRUE(IO().PreparePrintBitmap(false, false));
    TfrsPrnForm maxi(TRSPrnFormLayout::plMaxi);
    maxi.io = &IO();
    maxi.fPrintPreviewParams = &IO().PrintPreviewParams();
    maxi.FormActivate();
    ASSERT_NE(maxi.PreviewView(), nullptr);
    EXPECT_EQ(maxi.PreviewView()->RSBitmap()->Width(), maxi.PreviewBitmap().Width());
    EXPECT_EQ(maxi.PreviewView()->RSBitmap()->Height(), maxi.PreviewBitmap().Height());
    EXPECT_GT(maxi.PreviewBitmap().Width(), 5);
    TfrsPrnForm small(TRSPrnFormLayout::plDialog);
    EXPECT_EQ(small.PreviewView(), nullptr);
    Printer().SetOutputFileName("");
}

} // namespace rs::printbitmap_test
