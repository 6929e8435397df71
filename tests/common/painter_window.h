#pragma once
// The painter's main window for tests: the library started, the window made offscreen with
// its settings in a private folder, every dialog answered by a script.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dialogs.h"
#include "frmmain.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rscodecs_register.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsviewtools_register.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

namespace rs::test {

class PainterWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterProcessingUnit();
        RegisterViewTools();
        fStarted = std::make_unique<TRSStaticUnitsScope>();
        EnsureGuiApplication();
        fDialogs = std::make_unique<TScopedDialogs>();
    }
    void TearDown() override {
        fWindow.reset();
        fDialogs.reset();
        fStarted.reset();
    }
    // Starts (or restarts) the window with its settings in Settings' folder.
    TFrmMain& Start() {
        fWindow.reset();
        TPainterOptions o;
        o.SettingsFolder = fSettings.Folder();
        o.BusyPauseMs = 0;
        o.DataFolder = std::string(RS_PAINTER_TEST_DATA) + "/";
        fWindow = std::make_unique<TFrmMain>(o);
        return *fWindow;
    }
    // Closes the window: its settings and recent files are written.
    void Stop() { fWindow.reset(); }
    TFrmMain& W() { return *fWindow; }
    TScriptedDialogs& Dlg() { return **fDialogs; }
    TRSBitmap& Image() { return *fWindow->View().RSBitmap(); }
    // The image (layer 0) becomes 640 x 480 in four coloured quarters, opaque: red, lime,
    // blue and white.
    void Quarters() {
        TRSBitmap& img = *fWindow->View().LayerBitmap(0);
        img.Allocate(640, 480, TRSPixelFormat::rs24RGB);
        img.FillRect(0, 0, 319, 239, static_cast<double>(clRed));
        img.FillRect(320, 0, 639, 239, static_cast<double>(clLime));
        img.FillRect(0, 240, 319, 479, static_cast<double>(clBlue));
        img.FillRect(320, 240, 639, 479, static_cast<double>(clWhite));
        img.AlphaFill(255, false);
        fWindow->IO().Params().SetWidth(640);
        fWindow->IO().Params().SetHeight(480);
        fWindow->View().Update();
    }
    // The saving side of the parameters dialog: counts the calls and answers OK.
    int32_t CountPreviews() {
        auto count = std::make_shared<int32_t>(0);
        fWindow->IO().OnDoPreviews = [count](TObject*, bool& Handled) {
            ++*count;
            Handled = true;
        };
        fPreviewCount = count;
        return 0;
    }
    int32_t Previews() const { return fPreviewCount ? *fPreviewCount : 0; }
    // The status bar's colours panel once its count has arrived through the event loop
    // (within two seconds; a count still missing then fails the test).
    std::string ColorsPanel() {
        for (int32_t i = 0; i < 200 && fWindow->ColorCountPending(); ++i)
            ProcessGuiEvents(10);
        EXPECT_FALSE(fWindow->ColorCountPending()) << "the colour count never arrived";
        return fWindow->StatusBar1->PanelText(4);
    }

    TempDir fSettings;
    TempDir fFiles;

  private:
    std::unique_ptr<TRSStaticUnitsScope> fStarted;
    std::unique_ptr<TScopedDialogs> fDialogs;
    std::unique_ptr<TFrmMain> fWindow;
    std::shared_ptr<int32_t> fPreviewCount;
};

} // namespace rs::test
