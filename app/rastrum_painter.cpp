// The painter program: starts the library, shows the main window and runs until it closes.
#include <cstdio>
#include <exception>

#include "forms.h"
#include "frmmain.h"
#include "rscodecs_register.h"
#include "rsiopreviews.h"
#include "rsmetafile_emf.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsutils_gui.h"

int main() {
    try {
        rs::RegisterFoundationGui();
        rs::RegisterCodecsUnits();
        rs::RegisterProcessingUnit();
        rs::RegisterDialogsUnit();
        rs::RegisterMetafilePlayer();
        rs::TRSStaticUnitsScope started;
        int code = 0;
        {
            // The inner block destroys the window before started leaves scope, so the units
            // outlive it; code sits outside to carry the result past that.
            rs::TFrmMain main;
            code = rs::RunApplication(main, "Rastrum Painter");
        }
        return code;
    } catch (const std::exception& e) {
        // Standard exceptions from registration, startup or the run end here with exit code 1.
        std::fprintf(stderr, "rastrum-painter: %s\n", e.what());
        return 1;
    }
}
