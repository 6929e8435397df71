// A small program showing one image view at the screen's top-left corner for tests that drive
// it with real X input. Usage: mouse_probe <folder> <mode> where mode is select, lasso,
// polygon or zoomselect. The view is 320 x 240 over a 320 x 240 grey image at zoom 100
// (client pixels are image pixels). It writes <folder>/ready once shown; the key S writes
// <folder>/mask<n>.pgm (the selection mask, 0 or 255) and <folder>/state<n>.txt (zoom, view
// origin, selected, the polygon points); the key Q ends it.
#include <cstdio>
#include <fstream>
#include <string>

#include "qtapp.h"
#include "rastrumview.h"
#include "rsmask.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"

using namespace rs;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mouse_probe <folder> <select|lasso|polygon|zoomselect>\n");
        return 2;
    }
    const std::string dir = argv[1], mode = argv[2];
    RegisterProcessingUnit();
    TRSStaticUnitsScope started;
    EnsureGuiApplication();
    auto v = TRastrumView::Create();
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetImageHorizAlignment(TRSHAlign::rshLeft);
    v->SetImageVertAlignment(TRSVAlign::rsvTop);
    v->SetBackground(clWhite);
    v->SetBounds(0, 0, 320, 240);
    v->RSBitmap()->Allocate(320, 240, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(static_cast<double>(0x808080));
    TRSSelectionOptions o = v->SelectionOptions();
    o.Exclude(TRSSelectionOption::rssoAnimated); // a still outline for the screenshots
    v->SetSelectionOptions(o);
    using enum TRSMouseInteractItems;
    const TRSMouseInteractItems m = mode == "lasso"        ? miSelectLasso
                                    : mode == "polygon"    ? miSelectPolygon
                                    : mode == "zoomselect" ? miSelectZoom
                                                           : miSelect;
    v->SetMouseInteractGeneral({m});
    v->Update();
    int saved = 0;
    bool quit = false;
    v->OnKeyDown = [&](TObject*, TVirtualKey& Key, const TShiftState&) {
        if (Key == vkQ) {
            quit = true;
        } else if (Key == vkS) {
            ++saved;
            TRSMask& mask = *v->SelectionMask();
            std::ofstream pgm(dir + "/mask" + std::to_string(saved) + ".pgm", std::ios::binary);
            pgm << "P5\n" << mask.Width() << " " << mask.Height() << "\n255\n";
            for (int32_t y = 0; y < mask.Height(); ++y)
                for (int32_t x = 0; x < mask.Width(); ++x)
                    pgm.put(static_cast<char>(v->Selected() && mask.GetPixel(x, y) ? 255 : 0));
            std::ofstream st(dir + "/state" + std::to_string(saved) + ".txt");
            st << "zoom " << v->Zoom() << "\nview " << v->ViewX() << " " << v->ViewY() << "\nselected "
               << v->Selected() << "\npoints";
            for (const TPoint& p : v->PolySelection())
                st << " " << p.X << "," << p.Y;
            st << "\n";
        }
        Key = 0;
    };
    v->Show();
    v->SetFocus();
    ProcessGuiEvents(300);
    std::ofstream(dir + "/ready") << "ready\n";
    for (int i = 0; i < 1200 && !quit; ++i) // at most two minutes
        ProcessGuiEvents(100);
    return 0;
}
