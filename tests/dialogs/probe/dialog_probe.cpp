// A small program showing one of the components' own dialogs as a real window, for the test
// that drives it with real X input (tests/dialogs/dialogs_e2e.sh). Usage:
//   dialog_probe open <folder> <log>    the open dialog with its preview, in <folder>
//   dialog_probe save <folder> <log>    the save dialog with "Advanced..." for a component
//                                       whose JPEG quality is 80 (its default entry JPEG)
//   dialog_probe print <folder> <log>   the print dialog of a 600 x 300 image at 300 DPI
//                                       (units selectable, inches first), printing to
//                                       <folder>/printed.pdf (Letter, 600 DPI)
// It writes to <log>: "window <caption>" and "control <caption>|<name> <x> <y> <w> <h>" (screen
// pixels) for each window once shown; "state <...>" whenever what the window shows changes
// (the preview's lines, its bitmap's width and whether it is full size; the print form's
// margins and sizes); "result <answer> <...>" once the dialog has closed.
#include <cstdio>
#include <fstream>
#include <string>

#include "formhost.h"
#include "printers.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rscodecs_register.h"
#include "rsiopreviews.h"
#include "rsopensavedlg.h"
#include "rsprintparams.h"
#include "rsprnform.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: dialog_probe <open|save|print> <folder> <log>\n");
        return 2;
    }
    const std::string mode = argv[1], dir = argv[2];
    gLog.open(argv[3]);
    RegisterCodecsUnits();
    RegisterDialogsUnit();
    TRSStaticUnitsScope started;
    EnsureGuiApplication();
    if (mode != "print")
        TFormHost::SetAutomation([](TFormHost& H) { TellControls(H); });
    const int code = mode == "open" ? RunOpen(dir) : mode == "save" ? RunSave(dir) : RunPrint(dir);
    TFormHost::SetAutomation(nullptr);
    return code;
}
