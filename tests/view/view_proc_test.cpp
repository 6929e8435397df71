// The view's two components together: a JPEG loads through View.IO, View.Proc fills the
// image, undo brings the picture back; the window shows each state. Each grab is compared
// with the view's image saved at that step and decoded by Pillow.
#include <gtest/gtest.h>

#include "bitmap_test_util.h"
#include "graphics.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace view_proc_test {

class ViewProc : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterProcessingUnit();
        started = std::make_unique<TRSStaticUnitsScope>();
    }
    // The grab holds, at the image's place, exactly the image saved now (as PNG, decoded by
    // Pillow).
    void ExpectWindowShowsImage(TRastrumView& V, const std::string& Step) {
        SCOPED_TRACE(Step);
        std::string python;
        ASSERT_TRUE(test::FoundPython("PIL.Image", python));
        ProcessGuiEvents(50);
        const std::string png = tmp.File(Step + ".png"), ppm = tmp.File(Step + ".ppm");
        V.IO().SaveToFile(png, 8); // PNG
        ASSERT_FALSE(V.IO().Aborting());
        ASSERT_EQ(test::RunTool({python, "-c",
                                 "import sys; from PIL import Image\n"
                                 "Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2], 'PPM')",
                                 png, ppm}),
                  0);
        TRSBitmap saved;
        ASSERT_TRUE(test::ReadPPM(ppm, saved));
        TBitmap grab;
        V.GrabClient(grab);
        int wrong = 0;
        for (int y = 0; y < saved.Height(); ++y) {
            const auto* a = grab.ScanLine(y + V.OffsetY()) + 3 * V.OffsetX();
            const auto* b = static_cast<const uint8_t*>(saved.GetScanLine(y));
            for (int i = 0; i < saved.Width() * 3; ++i)
                wrong += a[i] != b[i];
        }
        EXPECT_EQ(wrong, 0);
    }
    std::unique_ptr<TRSStaticUnitsScope> started;
    test::TempDir tmp;
};

TEST_F(ViewProc, LoadFillUndoShowInTheWindow) {
    RS_REQUIRE_TOOLS("convert");
    const std::string jpg = tmp.File("in.jpg");
    ASSERT_EQ(test::RunTool({"convert", "-seed", "9", "-size", "80x60", "plasma:", "-quality", "90", jpg}),
              0);
    auto v = TRastrumView::Create();
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetBounds(0, 0, 200, 150);
    v->Show();
    ASSERT_TRUE(v->IO().LoadFromFile(jpg, false));
    ExpectWindowShowsImage(*v, "loaded");

    auto* proc = dynamic_cast<TRastrumProc*>(&v->Proc());
    ASSERT_NE(proc, nullptr);
    proc->SetAutoUndo(true);
    proc->SetUndoLocation(TRSLocation::rsMemory);
    proc->Fill(clRed);
    const auto* px = static_cast<const uint8_t*>(v->RSBitmap()->GetScanLine(10)) + 30;
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[0], 0);
    ExpectWindowShowsImage(*v, "filled");

    proc->Undo(false);
    ExpectWindowShowsImage(*v, "undone");
    TRSBitmap loaded;
    TRastrumIO io;
    io.SetAttachedRSBitmap(&loaded);
    ASSERT_TRUE(io.LoadFromFile(jpg, false));
    EXPECT_EQ(0, std::memcmp(loaded.GetScanLine(20), v->RSBitmap()->GetScanLine(20), 80 * 3));
}

// An image entry of layer 0 recorded while another image layer is current goes back into
// layer 0 (pixels and alpha) and leaves the current layer alone, on undo and on redo.
TEST_F(ViewProc, EntriesOfAnExplicitLayerWhileAnotherIsCurrent) {
    auto v = TRastrumView::Create();
    auto* proc = dynamic_cast<TRastrumProc*>(&v->Proc());
    ASSERT_NE(proc, nullptr);
    proc->SetAutoUndo(false);
    proc->SetUndoLimit(10);
    proc->SetUndoLocation(TRSLocation::rsMemory);
    v->RSBitmap()->Allocate(8, 6, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(static_cast<double>(0x102030)); // TColor: r 0x30, b 0x10
    v->RSBitmap()->AlphaFill(200, false);
    ASSERT_EQ(v->LayersAddKind(TRSLayerKind::rslkImage, 0, 0, 4, 4), 1);
    v->SetLayersCurrent(1);
    v->LayerBitmap(1)->Allocate(4, 4, TRSPixelFormat::rs24RGB);
    v->LayerBitmap(1)->Fill(static_cast<double>(clRed));
    ASSERT_EQ(v->LayersCurrent(), 1);

    proc->SaveUndoOfLayer("Stamp 0", 0, true);
    ASSERT_EQ(proc->UndoCount(), 1);
    EXPECT_EQ(proc->UndoCaptions(0), "Stamp 0");
    TRSBitmap* img = v->LayerBitmap(0);
    img->Fill(static_cast<double>(clWhite));
    img->AlphaFill(7, false);

    proc->SaveRedoOfLayer("Stamp 0", 0);
    proc->Undo(false);
    proc->ClearUndo();
    EXPECT_EQ(v->LayersCurrent(), 1);
    EXPECT_EQ(img->GetPixels(3, 2), (TRGB{0x10, 0x20, 0x30}));
    EXPECT_EQ(img->GetAlpha(3, 2), 200);
    EXPECT_EQ(v->LayerBitmap(1)->GetPixels(1, 1), (TRGB{0, 0, 0xFF})); // the brush stays
    EXPECT_EQ(v->LayerBitmap(1)->Width(), 4);

    proc->Redo(false);
    EXPECT_EQ(img->GetPixels(3, 2), (TRGB{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(img->GetAlpha(3, 2), 7);
    EXPECT_EQ(v->LayerBitmap(1)->Width(), 4);

    // A layer that does not exist records nothing.
    proc->SaveUndoOfLayer("none", 5, false);
    EXPECT_EQ(proc->UndoCount(), 0);
}

TEST(ViewProcHook, WithoutTheProcessingLibraryStarted) {
    SetViewProcFactory(nullptr);
    auto v = TRastrumView::Create();
    EXPECT_THROW(v->Proc(), ERSException);
}

} // namespace view_proc_test
} // namespace rs
