// The dialogs' command rows: the I/O component's (save properties, print preview) and the
// adjustment dialogs' (effects, colours, layer and brush properties). Each is enabled on the
// targets it works on (with an image where it needs one), and running it opens its dialog
// (a stand-in here) with what the row asks for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "printers.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsbrushprops.h"
#include "rscommands.h"
#include "rsiopreviews.h"
#include "rsviewhooks.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_view.h"

namespace rs::test::dialog_commands_test {

// What the stand-in dialogs were asked.
std::vector<std::string> gOpened;

// Fixture that swaps five dialog hooks for recorders: each appends a label to gOpened and returns
// false, so a test can read which dialog a command asked for without a window. SetUp keeps the
// value each setter returns, and TearDown hands it back, so the replacements don't outlast the
// test.
class DialogCommandRows : public TToolViewTest {
  protected:
    void SetUp() override {
        TToolViewTest::SetUp();
        Printer().SetOutputFileName(fDir.File("out.pdf")); // a printer to preview for
        // Registration runs before the hooks are replaced, so a dialog it installs there can't
        // displace a recorder.
        RegisterDialogsUnit();
        RegisterAdjustDialogsUnit();
        // gOpened is a global shared by the tests, so entries from an earlier one must go.
        gOpened.clear();
        fIOPreviews = SetIOPreviewsDialog([](TRastrumIO&, TPreviewParams, TRSBitmap&) {
            gOpened.push_back("save properties");
            return false;
        });
        fPrint = SetPrintPreviewDialog(
            [](TRastrumIO&, TRSDialogType, const std::string&, bool, const std::string&) {
                gOpened.push_back("print preview");
                return false;
            });
        fProcPreviews = SetProcPreviewsDialog([](TRastrumProc&, TProcPreviewsRequest& R) {
            // One hook serves two rows, told apart by the requested effects: exactly contrast,
            // HSV, RGB and gamma counts as "colour effects", while a set with one more or one
            // fewer counts as "effects".
            const bool colours =
                R.Effects == TPreviewEffects{TPreviewEffect::peContrast, TPreviewEffect::peHSV,
                                             TPreviewEffect::peRGB, TPreviewEffect::peGamma};
            gOpened.push_back(colours ? "colour effects" : "effects");
            return false;
        });
        fLayer = SetLayerPropertiesDialog([](TRastrumView&, int32_t, bool, const std::string&) {
            gOpened.push_back("layer properties");
            return false;
        });
        fBrush = SetBrushPropertiesDialog([](TRastrumView&, bool) {
            gOpened.push_back("brush properties");
            return false;
        });
    }
    void TearDown() override {
        SetIOPreviewsDialog(fIOPreviews);
        SetPrintPreviewDialog(fPrint);
        SetProcPreviewsDialog(fProcPreviews);
        SetLayerPropertiesDialog(fLayer);
        SetBrushPropertiesDialog(fBrush);
        Printer().SetOutputFileName("");
        TToolViewTest::TearDown();
    }
    TIOPreviewsDialog fIOPreviews;
    TIOPrintPreviewDialog fPrint;
    TProcPreviewsDialog fProcPreviews;
    TLayerPropertiesDialog fLayer = nullptr;
    TBrushPropertiesDialog fBrush = nullptr;
    // As a member it outlives TearDown, so the printer has dropped its output file name before the
    // directory object is destroyed.
    TempDir fDir;
};

TEST_F(DialogCommandRows, RowsOpenTheirDialogsOnTheirTargets) {
    for (std::string_view prefix : {"iodialogs.", "adjust."}) {
        // Without this check a prefix that matches no rows would pass, as the loop below would
        // have nothing to test.
        ASSERT_FALSE(Commands().WithPrefix(prefix).empty()) << prefix;
        for (const TRSCommand* r : Commands().WithPrefix(prefix)) {
            SCOPED_TRACE(r->Name);
            EXPECT_TRUE(r->CaptionWord.has_value());
        }
    }
    // A plain object that is neither a view nor an I/O component; every row must be disabled on
    // it.
    TObject other;
    struct Case {
        const char* Row;
        bool NeedsImage;
        bool OnView; // runs on the image view (else on its I/O component)
        const char* Opened;
    };
    const Case cases[] = {
        {"iodialogs.ImageSaveProperties", true, true, "save properties"},
        {"iodialogs.PrintPreview", true, false, "print preview"},
        {"adjust.EditImage", true, true, "effects"},
        {"adjust.AdjustColors", true, true, "colour effects"},
        {"adjust.LayerProperties", false, true, "layer properties"},
        {"adjust.BrushProperties", false, true, "brush properties"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Row);
        const TRSCommand* r = Commands().Find(c.Row);
        ASSERT_NE(r, nullptr);
        // The casts give both branches the common type TObject*, which the conditional operator
        // needs.
        TObject* target = c.OnView ? static_cast<TObject*>(v.get()) : static_cast<TObject*>(&v->IO());
        EXPECT_FALSE(CommandEnabled(*r, {&other}));
        // The bitmap is emptied to see the row disabled, then given 40 x 30 pixels so the same row
        // can be enabled and run.
        if (c.NeedsImage) {
            v->RSBitmap()->Clear();
            EXPECT_FALSE(CommandEnabled(*r, {target})) << "without an image";
            v->RSBitmap()->Allocate(40, 30, TRSPixelFormat::rs24RGB);
            v->Update();
        }
        ASSERT_TRUE(CommandEnabled(*r, {target}));
        // Cleared for each row, so the comparison below demands exactly one dialog: after
        // adjust.AdjustColors the list must be just "colour effects", and a second opening would
        // fail.
        gOpened.clear();
        RunCommand(*r, {target});
        EXPECT_EQ(gOpened, (std::vector<std::string>{c.Opened}));
    }
}

} // namespace rs::test::dialog_commands_test
