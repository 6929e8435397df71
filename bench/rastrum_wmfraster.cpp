// Metafile rasterisation as one whole process, for bench/peerbench.sh's metafile row beside
// libwmf's wmf2gd: reads a WMF (or EMF), draws it through our player at its own size (or the
// size given) on white and writes a PNG.
//
// usage: rastrum_wmfraster IN.wmf OUT.png [WIDTH HEIGHT]
// Exit status: 0 written, 1 the metafile did not import or the PNG was not written, 2 usage.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rsformats_register.h"
#include "rsmetafile_emf.h"
#include "rsstartup.h"
#include "rsutils_gui.h"
#include "rsxbitmaps.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: rastrum_wmfraster IN.wmf OUT.png [WIDTH HEIGHT]\n");
        return 2;
    }
    const int32_t w = argc == 5 ? std::atoi(argv[3]) : -1;
    const int32_t h = argc == 5 ? std::atoi(argv[4]) : -1;
    try {
        rs::RegisterFoundationGui();
        rs::RegisterCodecsUnits();
        rs::RegisterFormatsUnits();
        rs::RegisterMetafilePlayer();
        rs::TRSStaticUnitsScope started;
        rs::TRSBitmap bitmap;
        rs::TRastrumIO io;
        io.SetAttachedRSBitmap(&bitmap);
        if (!io.ImportMetafile(std::string(argv[1]), w, h, false, rs::clWhite, false)) {
            std::fprintf(stderr, "rastrum_wmfraster: %s did not import\n", argv[1]);
            return 1;
        }
        io.SaveToFile(argv[2], 0);
        if (io.Aborting()) {
            std::fprintf(stderr, "rastrum_wmfraster: %s was not written\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rastrum_wmfraster: %s\n", e.what());
        return 1;
    }
    return 0;
}
