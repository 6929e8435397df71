// The painter program: starts the library with every format it can read and write (the formats
// library too, so JPEG 2000 and the layered documents open and save), shows the main window and
// runs until it closes.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "clipboard.h"
#include "forms.h"
#include "frmmain.h"
#include "rsbrushprops.h"
#include "rscodecs_register.h"
#include "rsds.h"
#include "rsformats_register.h"
#include "rsiopreviews.h"
#include "rsmetafile_emf.h"
#include "rspdfium.h"
#include "rspdfviewer.h"
#include "rspdfwrite_register.h"
#include "rsproc_register.h"
#include "rspsd_view.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsutils_gui.h"
#include "rsviewtools_keys.h"
#include "rsviewtools_register.h"
#include "rsxlayers_pdf.h"
#include "rsxpopupmenus.h"
#include "timers.h"

namespace {

// The desktop's clipboard while the window runs, so that copies and pastes reach other
// programs; the in-memory one is back before the window system goes away.
class TDesktopClipboard {
  public:
    TDesktopClipboard() : fMemory(rs::SetClipboard(rs::CreateQtClipboard())) {}
    ~TDesktopClipboard() { rs::SetClipboard(std::move(fMemory)); }
    TDesktopClipboard(const TDesktopClipboard&) = delete;
    TDesktopClipboard& operator=(const TDesktopClipboard&) = delete;

  private:
    std::unique_ptr<rs::TClipboard> fMemory;
};

// The first file named on the command line (the desktop's "%F" passes every file chosen;
// the painter shows one image): the first argument that is no option, or the one after "--".
std::string FirstFileArgument(int argc, char** argv) {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (options && a == "--") {
            options = false;
            continue;
        }
        if (options && !a.empty() && a[0] == '-')
            continue;
        return a;
    }
    return {};
}

// "--version" among the options (before "--"): the program prints its version and ends
// without opening a window.
bool VersionAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--")
            return false;
        if (a == "--version")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (VersionAsked(argc, argv)) {
            std::printf("rastrum-painter %s\n", rs::GetGlobalSettings()->RastrumVersion().VersionStr.c_str());
            return 0;
        }
        rs::RegisterFoundationGui();
        rs::RegisterCodecsUnits();
        rs::RegisterFormatsUnits();
        rs::RegisterPSDViewRoute();
        rs::RegisterMetafilePlayer();
        // PDF and PostScript saving (a view with layers saves them as a PDF page of objects).
        rs::RegisterPDFWriteUnit();
        rs::RegisterLayersPDF();
        rs::RegisterProcessingUnit();
        rs::RegisterDialogsUnit();
        // The brush-properties dialog the view opens for its painting tools.
        rs::RegisterAdjustDialogsUnit();
        rs::RegisterViewTools();
        // A PDF file opens as its first page, rendered through the engine's module.
        rs::RegisterPdfEngine();
        // The view's PDF viewer under the view tools' key for it.
        rs::RegisterPdfViewer(rs::rsitPdfViewer);
        // The views' default context menus, made of the ready-made commands, for a view that
        // turns them on. The canvas keeps them off: every button of the mouse draws there.
        rs::InstallDefaultPopupMenus();
        // The I/O component's media source reader and player (frames and capture shown in the
        // view); the media libraries themselves are opened at their first use.
        rs::RegisterVideoObjects();
        rs::TRSStaticUnitsScope started;
        int code = 0;
        {
            rs::TFrmMain main;
            TDesktopClipboard desktop;
            // The file opens once the window is shown at its size (its fit and the view's
            // origin are those of the shown canvas, as after Open).
            rs::TTimer opener(nullptr);
            opener.SetEnabled(false);
            if (const std::string file = FirstFileArgument(argc, argv); !file.empty()) {
                opener.SetInterval(1);
                opener.OnTimer = [&main, &opener, file](rs::TObject*) {
                    opener.SetEnabled(false);
                    main.OpenStartFile(file);
                };
                opener.SetEnabled(true);
            }
            code = rs::RunApplication(main, "Rastrum Painter");
        }
        return code;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rastrum-painter: %s\n", e.what());
        return 1;
    }
}
