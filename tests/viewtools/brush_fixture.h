#pragma once
// A view with the codecs, the processing component and the view tools started, holding one
// image loaded from a file, with its brush tool; and ImageMagick round trips of pictures as
// raw 8-bit samples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_util.h"
#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsviewtools_register.h"
#include "rsxbrushtool.h"
#include "tool_runner.h"

namespace rs::test {

class TBrushViewTest : public TLayerStackTest {
  protected:
    void SetUp() override {
        TLayerStackTest::SetUp();
        RegisterViewTools();
    }
    // A 200 x 200 view (image at the client's top left, zoom 100) showing File, with its
    // brush tool enabled and the undo of user changes on. Native keeps the file's pixel
    // format (else the picture is loaded as 24-bit colour).
    void OpenView(const std::string& File, bool Native = false) {
        fView = TopLeftView(200, 200);
        fView->IO().SetNativePixelFormat(Native);
        ASSERT_TRUE(fView->IO().LoadFromFile(File, false));
        TRSLayerOptions o = fView->LayerOptions();
        o.Include(TRSLayerOption::loAutoUndoChangesByUser);
        fView->SetLayerOptions(o);
        TRSMouseInteract mi;
        mi.Include(TRSMouseInteractItems::miBrushTool);
        fView->SetMouseInteract(mi);
        fBrush = dynamic_cast<TRSBrushToolInteraction*>(fView->BrushTool());
        ASSERT_NE(fBrush, nullptr);
        ASSERT_TRUE(fBrush->Enabled());
        ProcOf(*fView).ClearAllUndo();
    }
    // Runs convert with Args; fails the test when it does not succeed.
    static void Magick(const std::vector<std::string>& Args) {
        std::vector<std::string> a{"convert"};
        a.insert(a.end(), Args.begin(), Args.end());
        ASSERT_EQ(RunTool(a), 0) << "convert failed";
    }
    // The picture File as ImageMagick reads it: Channels ("gray", "rgb", "rgba") 8-bit raw.
    std::vector<uint8_t> MagickRaw(const std::string& File, const std::string& Channels) {
        const std::string out = tmp.File("raw_" + std::to_string(fRawCount++) + "." + Channels);
        Magick({File, "-depth", "8", Channels + ":" + out});
        return ReadBytes(out);
    }
    std::unique_ptr<TRastrumView> fView;
    TRSBrushToolInteraction* fBrush = nullptr;
    int fRawCount = 0;
};

} // namespace rs::test
