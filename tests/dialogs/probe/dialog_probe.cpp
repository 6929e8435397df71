// A small program showing one of the components' own dialogs as a real window, for the test
// that drives it with real X input (tests/dialogs/dialogs_e2e.sh). Usage:
//   dialog_probe open <folder> <log>    the open dialog with its preview, in <folder>
//   dialog_probe save <folder> <log>    the save dialog with "Advanced..." for a component
//                                       whose JPEG quality is 80 (its default entry JPEG)
//   dialog_probe print <folder> <log>   the print dialog of a 600 x 300 image at 300 DPI
//                                       (units selectable, inches first), printing to
//                                       <folder>/printed.pdf (Letter, 600 DPI)
//   dialog_probe brush <folder> <log>   a window "Brush probe" with an image view in brush mode
//                                       and the buttons "Brush..." (the brush tool's
//                                       ShowBrushProperties, as a command of a program would
//                                       call it) and "Done"; once closed, the strokes the view
//                                       received are made again on a second view whose tool
//                                       was set in code, and both pictures are written to
//                                       <folder>/stroke_user.png and <folder>/stroke_code.png
//   dialog_probe layers <folder> <log>  a window "Layers probe" with an image view holding a
//                                       white 300 x 200 image and one red shape layer that a
//                                       double click opens in the layer-properties dialog
//                                       (on its Style page), and "Done"; once closed, the
//                                       layer's fill colour and opacity are logged ("props"),
//                                       the same change is made in code on a second view
//                                       ("code") and both merged pictures are written to
//                                       <folder>/layers_user.png and <folder>/layers_code.png
//   dialog_probe effects <folder> <log> a window "Effects probe" with an image view holding a
//                                       300 x 200 colour pattern and the buttons "Effects..."
//                                       (the processing component's DoPreviews with the
//                                       contrast page only) and "Done"; once closed, the
//                                       stored contrast is logged ("contrast") and the image
//                                       and the same contrast applied directly to the pattern
//                                       are written to <folder>/effects_user.png and
//                                       <folder>/effects_code.png
// It writes to <log>: "window <caption>" and "control <caption>|<name> <x> <y> <w> <h>" (screen
// pixels) for each window once shown; "state <...>" whenever what the window shows changes
// (the preview's lines, its bitmap's width and whether it is full size; the print form's
// margins and sizes); "result <answer> <...>" once the dialog has closed.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "formhost.h"
#include "printers.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsadjust.h"
#include "rsbrushprops.h"
#include "rscodecs_register.h"
#include "rsiopreviews.h"
#include "rslayerprops.h"
#include "rsopensavedlg.h"
#include "rsprintparams.h"
#include "rsprnform.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsviewtools_register.h"
#include "rsxbitmaps.h"
#include "rsxbrushtool.h"
#include "rsxlayers_layer.h"
#include "syscolors.h"
#include "timers.h"

using namespace rs;

namespace {

std::ofstream gLog;

void Say(const std::string& Line) {
    gLog << Line << std::endl;
}

// Every window: its caption and where its controls are on the screen.
void TellControls(TFormHost& H) {
    Say("window " + H.Caption);
    for (const TFormControl* c : H.Controls) {
        if (!c || !c->Visible)
            continue;
        const TPoint o = H.ClientOrigin(*c);
        Say("control " + H.Caption + "|" + c->Name + " " + std::to_string(o.X) + " " + std::to_string(o.Y) +
            " " + std::to_string(c->Bounds.Right - c->Bounds.Left) + " " +
            std::to_string(c->Bounds.Bottom - c->Bounds.Top));
    }
}

// Calls Read every 100 ms while the program waits in a dialog and logs what it answers when
// that changed.
class TWatch {
  public:
    explicit TWatch(std::function<std::string()> Read) : fRead(std::move(Read)), fTimer(nullptr) {
        fTimer.SetInterval(100);
        fTimer.OnTimer = [this](TObject*) {
            const std::string s = fRead();
            if (!s.empty() && s != fLast)
                Say("state " + s);
            fLast = s;
        };
        fTimer.SetEnabled(true);
    }

  private:
    std::function<std::string()> fRead;
    std::string fLast;
    TTimer fTimer;
};

std::string PreviewState(TOpenRastrumDialog& D) {
    return D.Control("PicLabel1").Caption + " | " + D.Control("PicLabel2").Caption + " | " +
           D.Control("PicLabel3").Caption + " | width " + std::to_string(D.View().RSBitmap()->Width()) +
           " | full " + std::to_string(D.PreviewFullSize() ? 1 : 0) + " | zoom items " +
           std::to_string(D.Control("ZoomCombo").Items.size());
}

int RunOpen(const std::string& Dir) {
    TOpenRastrumDialog d;
    d.SetInitialDir(Dir);
    TWatch watch([&d] { return PreviewState(d); });
    const bool ok = d.Execute();
    Say("result " + std::to_string(ok ? 1 : 0) + " " + d.FileName());
    return 0;
}

int RunSave(const std::string& Dir) {
    TRastrumIO io;
    io.RSBitmap()->Allocate(64, 48, TRSPixelFormat::rs24RGB);
    io.RSBitmap()->Fill(120.0);
    io.Params().SetJPEG_Quality(80);
    for (int showing = 1; showing <= 2; ++showing) {
        TSaveRastrumDialog d;
        d.SetInitialDir(Dir);
        d.SetAttachedRastrumIO(&io);
        d.FilterDefault = 3; // JPEG
        TWatch watch([&d] { return PreviewState(d); });
        const bool ok = d.Execute();
        Say("result " + std::to_string(ok ? 1 : 0) + " " + d.FileName() + " | quality " +
            std::to_string(io.Params().JPEG_Quality()));
    }
    return 0;
}

std::string Stored(const TIOPrintPreviewParams& P) {
    TMemoryStream m;
    P.SaveToStream(m);
    return {static_cast<const char*>(m.Memory()), static_cast<size_t>(m.Size())};
}

int RunPrint(const std::string& Dir) {
    RegisterPrintDialogs();
    TRastrumIO io;
    io.RSBitmap()->Allocate(600, 300, TRSPixelFormat::rs24RGB);
    io.RSBitmap()->Fill(40.0);
    io.Params().SetDpi(300);
    io.SetDialogsMeasureUnit(TRSDialogsMeasureUnit::rsduSelectableDefInches);
    Printer().SetOutputFileName(Dir + "/printed.pdf");
    Printer().SetResolution(600);
    Printer().SetPaperName("Letter");
    Printer().SetOrientation(TPrinterOrientation::poPortrait);
    TFormHost* shown = nullptr;
    TFormHost::SetAutomation([&shown](TFormHost& H) {
        TellControls(H);
        shown = &H;
    });
    TWatch watch([&shown] {
        if (!shown || !shown->Showing())
            return std::string();
        std::string s;
        for (const TFormControl* c : shown->Controls)
            if (c && (c->Name.rfind("Edit", 0) == 0 || c->Name == "cmbMeasurement"))
                s += c->Name + "=" +
                     (c->Kind == TFormControlKind::fckComboBox ? std::to_string(c->ItemIndex) : c->Text) +
                     " ";
        return s;
    });
    for (int showing = 1; showing <= 2; ++showing) {
        const std::string before = Stored(io.PrintPreviewParams());
        const bool ok = io.DoPrintPreviewDialog(TRSDialogType::rsdtDialog, "probe");
        shown = nullptr;
        Say("result " + std::to_string(ok ? 1 : 0) + " | record " +
            (Stored(io.PrintPreviewParams()) == before ? "unchanged" : "changed"));
    }
    Printer().SetOutputFileName("");
    return 0;
}

// ---- brush ----

// A 320 x 240 view without border and bars whose client points are the pixels of a white
// 300 x 200 image at its top left.
std::unique_ptr<TRastrumView> WhiteView() {
    auto v = TRastrumView::Create();
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetImageHorizAlignment(TRSHAlign::rshLeft);
    v->SetImageVertAlignment(TRSVAlign::rsvTop);
    v->SetBackground(clWhite);
    v->SetBounds(0, 0, 320, 240);
    TRSDisplayOptions o = v->DisplayOptions();
    o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
    v->SetDisplayOptions(o);
    v->RSBitmap()->Allocate(300, 200, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(static_cast<double>(clWhite));
    return v;
}

// A window titled Caption (340 x 300) with View at the top and "Done" at the bottom right;
// with a Button name, one more button at the bottom left that runs OnClick. Shown modally
// until Done.
void ShowViewWindow(const std::string& Caption, TRastrumView& View, const std::string& Button = {},
                    const std::string& ButtonCaption = {}, std::function<void()> OnClick = {}) {
    TFormHost host;
    host.Caption = Caption;
    host.ClientWidth = 340;
    host.ClientHeight = 300;
    TFormControl canvas;
    canvas.Name = "View";
    canvas.Kind = TFormControlKind::fckWinControl;
    canvas.Bounds = TRect{10, 10, 330, 250};
    canvas.WinControl = &View;
    TFormControl done;
    done.Name = "btnDone";
    done.Kind = TFormControlKind::fckButton;
    done.Bounds = TRect{230, 262, 330, 290};
    done.Caption = "Done";
    done.ModalResult = TModalResult::mrOk;
    TFormControl extra;
    extra.Name = Button;
    extra.Kind = TFormControlKind::fckButton;
    extra.Bounds = TRect{10, 262, 110, 290};
    extra.Caption = ButtonCaption;
    extra.OnClick = std::move(OnClick);
    host.Controls = {&canvas, &done};
    if (!Button.empty())
        host.Controls.push_back(&extra);
    host.ShowModal();
}

// The white view in brush mode.
std::unique_ptr<TRastrumView> BrushView() {
    auto v = WhiteView();
    v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miBrushTool});
    v->Update();
    return v;
}

TRSBrushToolInteraction& BrushOf(TRastrumView& V) {
    return dynamic_cast<TRSBrushToolInteraction&>(*V.BrushTool());
}

std::string Hex(TColor C) {
    char b[16];
    std::snprintf(b, sizeof b, "%06X", static_cast<unsigned>(C) & 0xFFFFFFu);
    return b;
}

std::string Props(const TRSBrushToolInteraction& T) {
    return "shape " + std::to_string(static_cast<int>(T.BrushShape())) + " fill " +
           std::to_string(static_cast<int>(T.BrushFill())) + " gradient " +
           std::to_string(static_cast<int>(T.BrushGradient())) + " size " + std::to_string(T.BrushWidth()) +
           "x" + std::to_string(T.BrushHeight()) + " colours " + Hex(T.BrushColor()) + " " +
           Hex(T.BrushColor2()) + " feathering " + std::to_string(T.Feathering()) + " rotation " +
           std::to_string(static_cast<int>(T.BrushRotate()));
}

// What the user starts from: a solid black circle 10 x 20 (the lock off, as the sides differ).
void StartingBrush(TRSBrushToolInteraction& T) {
    T.SetBrushShape(TRSCursorShape::rscsCircle);
    T.SetBrushFill(TRSBrushFill::rsbfSolid);
    T.SetBrushGradient(static_cast<TRSGDIPlusGradient>(0));
    T.SetBrushColor(clBlack);
    T.SetBrushColor2(clWhite);
    T.SetBrushWidth(10);
    T.SetBrushHeight(20);
}

// A mouse event the view received.
struct TStrokeEvent {
    int Kind; // 0 press, 1 move, 2 release
    TMouseButton Button;
    TShiftState Shift;
    int32_t X, Y;
};

void SavePicture(TRastrumView& V, const std::string& File) {
    TRastrumIO io;
    io.RSBitmap()->Assign(V.RSBitmap());
    io.SaveToFile(File, 0);
}

int RunBrush(const std::string& Dir) {
    RegisterViewTools();
    RegisterAdjustDialogsUnit();
    auto view = BrushView();
    TRSBrushToolInteraction& brush = BrushOf(*view);
    StartingBrush(brush);
    std::vector<TStrokeEvent> strokes;
    view->OnMouseDown = [&](TObject*, TMouseButton B, TShiftState S, int32_t X, int32_t Y) {
        strokes.push_back({0, B, S, X, Y});
    };
    view->OnMouseMove = [&](TObject*, TShiftState S, int32_t X, int32_t Y) {
        if (!strokes.empty() && strokes.back().Kind != 2)
            strokes.push_back({1, TMouseButton::mbLeft, S, X, Y});
    };
    view->OnMouseUp = [&](TObject*, TMouseButton B, TShiftState S, int32_t X, int32_t Y) {
        strokes.push_back({2, B, S, X, Y});
        Say("state stroke " + std::to_string(strokes.size()));
    };

    ShowViewWindow("Brush probe", *view, "btnBrush", "Brush...", [&] {
        const bool ok = brush.ShowBrushProperties();
        Say("result " + std::to_string(ok ? 1 : 0));
        Say("props " + Props(brush));
    });

    // The same settings in code, and the strokes again.
    auto again = BrushView();
    TRSBrushToolInteraction& coded = BrushOf(*again);
    StartingBrush(coded);
    coded.SetBrushShape(TRSCursorShape::rscsRoundRect);
    coded.SetBrushFill(TRSBrushFill::rsbfGradient);
    coded.SetBrushGradient(static_cast<TRSGDIPlusGradient>(2));
    coded.SetBrushColor(MakeColor(0xC8, 0x1E, 0x1E));
    coded.SetBrushColor2(MakeColor(0x1E, 0x3C, 0xC8));
    coded.SetBrushWidth(40);
    coded.SetBrushHeight(40);
    Say("code " + Props(coded));
    for (const TStrokeEvent& e : strokes) {
        if (e.Kind == 0)
            again->MouseDown(e.Button, e.Shift, e.X, e.Y);
        else if (e.Kind == 1)
            again->MouseMove(e.Shift, e.X, e.Y);
        else
            again->MouseUp(e.Button, e.Shift, e.X, e.Y);
    }
    int64_t differing = 0, painted = 0;
    TRSBitmap& a = *view->RSBitmap();
    TRSBitmap& b = *again->RSBitmap();
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x) {
            const TRGB p = a.GetPixels(x, y), q = b.GetPixels(x, y);
            differing += p.r != q.r || p.g != q.g || p.b != q.b;
            painted += p.r != 255 || p.g != 255 || p.b != 255;
        }
    Say("strokes " + std::to_string(strokes.size()) + " " + std::to_string(differing) + " " +
        std::to_string(painted));
    SavePicture(*view, Dir + "/stroke_user.png");
    SavePicture(*again, Dir + "/stroke_code.png");
    return 0;
}

// ---- layers ----

// The white view with a red shape layer (an ellipse) of 140 x 90 at (60, 40), opened in the layer
// properties by a double click.
constexpr TColor kStartFill = static_cast<TColor>(0x2020D0);
std::unique_ptr<TRastrumView> ShapeView() {
    auto v = WhiteView();
    TRSLayerOptions o = v->LayerOptions();
    o.Include(TRSLayerOption::loPropsOnDblClick);
    v->SetLayerOptions(o);
    const int32_t i = v->LayersAddKind(TRSLayerKind::rslkShape, 60, 40, 140, 90);
    TRSLayer& l = *v->GetLayer(i);
    l.SetProperties("RSLP_FillColor", ColorToString(kStartFill));
    l.SetProperties("RSLP_BorderColor", "clNone");
    v->Update();
    return v;
}

std::string FillAndOpacity(TRSLayer& L) {
    TStringList p;
    L.GetProperties(p);
    std::string fill, opacity;
    for (int32_t i = 0; i < p.Count(); ++i) {
        const std::string& line = p.Strings(i);
        if (line.rfind("RSLP_FillColor=", 0) == 0)
            fill = line.substr(15);
        else if (line.rfind("RSLP_Opacity=", 0) == 0)
            opacity = line.substr(13);
    }
    return "fill " + Hex(StringToColor(fill)) + " opacity " + opacity;
}

int RunLayers(const std::string& Dir) {
    RegisterAdjustDialogsUnit();
    auto view = ShapeView();
    const int32_t layer = view->LayersCount() - 1;
    LastLayerPropertiesPage() = 1; // the Style page first
    TWatch watch([&view, layer] {
        return layer < view->LayersCount() ? FillAndOpacity(*view->GetLayer(layer)) : std::string();
    });
    ShowViewWindow("Layers probe", *view);
    Say("props " + FillAndOpacity(*view->GetLayer(layer)));

    // The same change in code.
    auto again = ShapeView();
    TRSLayer& coded = *again->GetLayer(layer);
    coded.SetProperties("RSLP_FillColor", ColorToString(MakeColor(0x1E, 0x90, 0xC8)));
    coded.SetProperties("RSLP_Opacity", "0.75");
    Say("code " + FillAndOpacity(coded));
    view->LayersSaveMergedTo(Dir + "/layers_user.png");
    again->LayersSaveMergedTo(Dir + "/layers_code.png");
    return 0;
}

// ---- effects ----

// A colour pattern: red across, green down, blue in diagonal bands.
void Pattern(TRSBitmap& B) {
    B.Allocate(300, 200, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < B.Height(); ++y) {
        auto* row = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < B.Width(); ++x) {
            row[x * 3 + 0] = static_cast<uint8_t>((x * 255) / 299);
            row[x * 3 + 1] = static_cast<uint8_t>((y * 255) / 199);
            row[x * 3 + 2] = static_cast<uint8_t>(((x * 7 + y * 13) % 32) * 8);
        }
    }
}

void SaveBitmap(TRSBitmap& B, const std::string& File) {
    TRastrumIO io;
    io.RSBitmap()->Assign(&B);
    io.SaveToFile(File, 0);
}

int RunEffects(const std::string& Dir) {
    RegisterAdjustDialogsUnit();
    auto view = WhiteView();
    Pattern(*view->RSBitmap());
    view->Update();
    auto& proc = dynamic_cast<TRastrumProc&>(view->Proc());
    ShowViewWindow("Effects probe", *view, "btnEffects", "Effects...", [&] {
        const bool ok = proc.DoPreviews(TPreviewEffects{TPreviewEffect::peContrast});
        Say("result " + std::to_string(ok ? 1 : 0));
    });
    const int32_t contrast = proc.IPDialogParams().CONTRAST_Contrast;
    Say("contrast " + std::to_string(contrast) + " brightness " +
        std::to_string(proc.IPDialogParams().CONTRAST_Brightness));

    // The page's operation called directly on the pattern, with its mean colours.
    TRSBitmap direct;
    Pattern(direct);
    int32_t r = 0, g = 0, b = 0;
    AverageRGB(direct, r, g, b);
    ContrastBitmap(direct, 0, 0, direct.Width(), direct.Height(), contrast, r, g, b);
    IntensityRGBAllBitmap(direct, 0, 0, direct.Width(), direct.Height(), 0, 0, 0);
    SaveBitmap(*view->RSBitmap(), Dir + "/effects_user.png");
    SaveBitmap(direct, Dir + "/effects_code.png");
    Say("done");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: dialog_probe <open|save|print|brush|layers|effects> <folder> <log>\n");
        return 2;
    }
    const std::string mode = argv[1], dir = argv[2];
    gLog.open(argv[3]);
    RegisterCodecsUnits();
    RegisterDialogsUnit();
    RegisterProcessingUnit();
    TRSStaticUnitsScope started;
    EnsureGuiApplication();
    if (mode != "print")
        TFormHost::SetAutomation([](TFormHost& H) { TellControls(H); });
    const int code = mode == "open"      ? RunOpen(dir)
                     : mode == "save"    ? RunSave(dir)
                     : mode == "brush"   ? RunBrush(dir)
                     : mode == "layers"  ? RunLayers(dir)
                     : mode == "effects" ? RunEffects(dir)
                                         : RunPrint(dir);
    TFormHost::SetAutomation(nullptr);
    return code;
}
