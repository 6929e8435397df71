// A small program showing one image view at the screen's top-left corner for tests that drive
// it with real X input. Usage: mouse_probe <folder> <mode> [<image>] where mode is select,
// lasso, polygon or zoomselect (the view's own interactions), or one of the view tools: crop
// (the crop box; Enter crops), rulers (rulers above and left of the image, one guide on
// each: the horizontal ruler's at 100, the vertical one's at 60) or text (a formatted text
// layer at 40, 30, 240 x 60 holding "Hello world" with "world" in italics, edited in place
// on a double click; Enter ends the editing). The view is 320 x 240 over a
// 320 x 240 grey image, or the image file given, at zoom 100 (client pixels are image pixels;
// with rulers the view is 40 pixels wider and higher and the image starts at 40, 40). It
// writes <folder>/ready once shown (with rulers: "hgrip <x> <y>" and "vgrip <x> <y>", the
// client points of the two guides' grips); the key S writes <folder>/mask<n>.pgm (the
// selection mask, 0 or 255), <folder>/image<n>.ppm (the image) and <folder>/state<n>.txt
// (zoom, view origin, selected, the polygon points, the image's size, the guides, the text
// layer's text, the undo list's length and newest caption) and <folder>/rich<n>.rtf (the text
// layer's RichText); the key Q ends it. Other keys reach the view with the tools.
#include <cstdio>
#include <fstream>
#include <string>

#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rscodecs_register.h"
#include "rsmask.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsviewtools_register.h"
#include "rsxbitmaps.h"
#include "rsxlayers_text.h"
#include "rsxviewrulers.h"

using namespace rs;

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr,
                     "usage: mouse_probe <folder> <select|lasso|polygon|zoomselect|crop|rulers> [<image>]\n");
        return 2;
    }
    const std::string dir = argv[1], mode = argv[2];
    const bool rulers = mode == "rulers", text = mode == "text";
    const bool tool = mode == "crop" || rulers || text;
    RegisterProcessingUnit();
    RegisterCodecsUnits();
    TRSStaticUnitsScope started;
    EnsureGuiApplication();
    if (tool)
        RegisterViewTools();
    auto v = TRastrumView::Create();
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetImageHorizAlignment(TRSHAlign::rshLeft);
    v->SetImageVertAlignment(TRSVAlign::rsvTop);
    v->SetBackground(clWhite);
    const int32_t edge = rulers ? 40 : 0;
    v->SetBounds(0, 0, 320 + edge, 240 + edge);
    if (argc == 4) {
        if (!v->IO().LoadFromFile(argv[3], 0)) {
            std::fprintf(stderr, "mouse_probe: cannot load %s\n", argv[3]);
            return 1;
        }
    } else {
        v->RSBitmap()->Allocate(320, 240, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(0x808080));
    }
    TRSSelectionOptions o = v->SelectionOptions();
    o.Exclude(TRSSelectionOption::rssoAnimated); // a still outline for the screenshots
    v->SetSelectionOptions(o);
    using enum TRSMouseInteractItems;
    const TRSMouseInteractItems m = mode == "lasso"        ? miSelectLasso
                                    : mode == "polygon"    ? miSelectPolygon
                                    : mode == "zoomselect" ? miSelectZoom
                                    : mode == "crop"       ? miCropTool
                                                           : miSelect;
    if (text) {
        // The view's own interactions as made: a double click on a layer edits it.
    } else if (rulers) {
        // The view's own interactions as made too: the rulers take the presses on them.
        v->SetShowRulers({TRulerDir::rdHorizontal, TRulerDir::rdVertical});
    } else {
        v->SetMouseInteractGeneral({m});
    }
    TRSViewRulerParams* guides = rulers ? ViewRulerParams(*v) : nullptr;
    if (guides) {
        guides->SetHorzGripsCount(1);
        guides->SetHorzGripsPos(0, 100);
        guides->SetVertGripsCount(1);
        guides->SetVertGripsPos(0, 60);
    }
    TRSTextLayer* layer = nullptr;
    if (text) {
        const int32_t i = v->LayersAdd(TRSLayerKind::rslkText, 40, 30, 240, 60);
        layer = dynamic_cast<TRSTextLayer*>(v->GetLayer(i));
        layer->SetEnableFormatting(true);
        layer->SetRichText(R"({\rtf1{\fonttbl{\f0 DejaVu Sans;}}\f0\fs24 Hello {\i world}})");
        // Enter ends the editing (with returns allowed it would break the line).
        TRSLayerOptions o = v->LayerOptions();
        o.Exclude(TRSLayerOption::loAllowReturnsInRichText);
        v->SetLayerOptions(o);
    }
    v->Update();
    auto& proc = dynamic_cast<TRastrumProc&>(v->Proc());
    if (text)
        proc.ClearAllUndo();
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
            st << "image " << v->RSBitmap()->Width() << " " << v->RSBitmap()->Height() << "\n";
            if (guides)
                st << "guides " << guides->HorzGripsPos(0) << " " << guides->VertGripsPos(0) << "\n";
            if (layer) {
                st << "text " << layer->Text() << "\nundo " << proc.UndoCount() << "\ncaption "
                   << (proc.UndoCount() > 0 ? proc.UndoCaptions(0) : std::string()) << "\n";
                std::ofstream(dir + "/rich" + std::to_string(saved) + ".rtf", std::ios::binary)
                    << layer->RichText();
            }
            // The image comes last and whole (a safe save): once it is there, the test reads
            // texts already complete.
            pgm.close();
            st.close();
            v->IO().SaveToFile(dir + "/image" + std::to_string(saved) + ".ppm", 0);
        } else if (tool) {
            return; // Enter, Escape and the arrows are the tools' keys
        }
        Key = 0;
    };
    v->Show();
    v->SetFocus();
    ProcessGuiEvents(300);
    v->Update();
    ProcessGuiEvents(100);
    {
        // Written under another name and renamed, so that a test never reads half of it.
        std::ofstream ready(dir + "/ready.tmp");
        ready << "ready\n";
        if (guides) {
            // The middle of a guide's grip (engine grip 0 is the cursor's).
            const auto tell = [&](const char* Name, TRSRuler& R, const TRect& Area) {
                const TRect b = R.GripBounds(1);
                ready << Name << " " << Area.Left + (b.Left + b.Right) / 2 << " "
                      << Area.Top + (b.Top + b.Bottom) / 2 << "\n";
            };
            tell("hgrip", guides->HorzRuler(), guides->HorzRulerRect());
            tell("vgrip", guides->VertRuler(), guides->VertRulerRect());
        }
    }
    std::rename((dir + "/ready.tmp").c_str(), (dir + "/ready").c_str());
    for (int i = 0; i < 1200 && !quit; ++i) // at most two minutes
        ProcessGuiEvents(100);
    return 0;
}
