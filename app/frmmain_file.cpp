// The File commands: New, Open (also from the recent-files menu), Save, Save As and Exit.
#include <algorithm>

#include "dialogs.h"
#include "frmmain.h"
#include "menus.h"
#include "painterfiles.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsformats.h"
#include "rsmath.h"
#include "rsxbitmaps.h"
#include "stringlist.h"
#include "sysutils.h"

namespace rs {

namespace {

constexpr const char* kCaptionSuffix = "- Rastrum Painter";

// The file types the save-parameters dialog has a page for.
bool HasSaveParametersPage(int32_t FileType) {
    static const int32_t kTypes[] = {1, 2, 3, 4, 5, 8, 11, 13, 14};
    return std::find(std::begin(kTypes), std::end(kTypes), FileType) != std::end(kTypes);
}

void ReportError(const std::string& Text) {
    MessageDlg(Text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

} // namespace

// Every file command runs through here: an exception is reported in a message box and the
// window stays usable.
template <class F> void TFrmMain::WithHourglass(F&& Fn) {
    try {
        Fn();
    } catch (const std::exception& e) {
        ReportError(e.what());
    }
}

void TFrmMain::New1Click() {
    TRastrumView& v = *RastrumView1;
    if (v.LayersCount() > 1)
        v.LayersRemove(1);
    v.Blank();
    TRastrumProc& proc = Proc();
    const int32_t width = std::max(1, StrToIntDefault(NewWidth1->Text(), 640));
    const int32_t height = std::max(1, StrToIntDefault(NewHeight1->Text(), 480));
    proc.ImageResize(width, height, TRSHAlign::rshLeft, TRSVAlign::rsvTop, 255);
    proc.CastColor(0, 0, BackGroundColor->Color(), 1, 1, false);
    // A new document starts without history: the old steps belong to the old image.
    proc.ClearUndoAndRedo();
    IO().Params().SetWidth(v.RSBitmap()->Width());
    IO().Params().SetHeight(v.RSBitmap()->Height());
    PointsButton->SetDown(false);
    if (AutoFitOnLoad1->Checked())
        v.Fit(true, 0);
    UpdateUndoRedoButtons();
    Undo1->SetEnabled(false);
    UpdateStatusBar();
}

void TFrmMain::Open1Click() {
    RastrumView1->SetLayersCurrent(0);
    OpenPictureDialog1->SetFilter(PainterDialogFilter(false));
    OpenPictureDialog1->SetFilterIndex(1);
    OpenPictureDialog1->SetFileName("");
    OpenPictureDialog1->SetDefaultExt("jpg");
    if (!OpenPictureDialog1->Execute())
        return;
    const std::string path = OpenPictureDialog1->FileName();
    FilePath = path;
    MRUFiles->Add(path);
    AddMRUItem(path);
    LoadImageFile(path);
}

void TFrmMain::MRUItemClick(TMenuItem* Item) {
    RastrumView1->SetLayersCurrent(0);
    FilePath = Item->Caption();
    if (!FileExists(FilePath))
        return;
    LoadImageFile(FilePath);
}

bool TFrmMain::LoadImageFile(const std::string& FileName) {
    TRastrumView& v = *RastrumView1;
    // What the window shows now, kept until the new file has loaded (moved aside, not
    // copied: the load replaces the view's image anyway).
    TRSBitmap before;
    before.Swap(v.RSBitmap());
    TIOParams paramsBefore;
    paramsBefore.Assign(IO().Params());
    const std::string captionBefore = Caption();
    bool loaded = false;
    std::string error;
    try {
        SetCaption(PathFileName(FileName) + kCaptionSuffix);
        loaded = IO().LoadFromFile(FileName, true) && !IO().Aborting();
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!loaded) {
        v.RSBitmap()->Swap(&before);
        IO().Params().Assign(paramsBefore);
        v.Update();
        SetCaption(captionBefore);
        FilePath = paramsBefore.FileName();
        ReportError(error.empty() ? "Cannot open the image \"" + FileName + "\"." : error);
        return false;
    }
    WithHourglass([this] { LoadPostProcessing(); });
    return true;
}

void TFrmMain::LoadPostProcessing() {
    TRastrumView& v = *RastrumView1;
    TRSBitmap& bmp = *v.RSBitmap();
    TIOParams& p = IO().Params();
    const TRGB c = bmp.Height() > 0 && bmp.Width() > 0 ? bmp.GetPixels(0, bmp.Height() - 1) : TRGB{};
    p.SetBMP_HandleTransparency(BMP_HandleTransparency1->Checked());
    const std::string ext = LowerExtension(FilePath);
    if (ext == ".cur")
        p.SetCUR_Background(c);
    else if (ext == ".ico")
        p.SetICO_Background(c);
    else if (ext == ".gif" && p.GIF_FlagTranspColor())
        p.SetGIF_TranspColor(c);
    else if (ext == ".png")
        p.SetPNG_Background(c);
    else if (ext == ".tga")
        p.SetTGA_Background(c);
    TransparentColor->SetColor(RGB(c.r, c.g, c.b));
    if (p.BitsPerSample() == 8 && p.SamplesPerPixel() == 4) {
        // The transparency the painter makes is a step of its own, so it can be undone.
        TRastrumProc& proc = Proc();
        proc.SaveUndo("Transparency " + std::to_string(proc.UndoCount()), TRSUndoSource::rsuImage, true, 0);
        proc.SetTransparentColors(c, c, 0);
        v.Update();
    }
    // The load itself has updated the view with the new image; only the transparency above
    // changed it since.
    MoveZoomBar(static_cast<int32_t>(Round(v.Zoom())));
    if (AutoFitOnLoad1->Checked()) {
        v.Fit(true, 0);
        Fit1->SetDown(true);
    }
    UpdateUndoRedoButtons();
    UpdateStatusBar();
}

void TFrmMain::Save1Click() {
    if (!HasImage())
        return;
    // A document that has no file yet (or whose file is gone) is named first.
    if (!FileExists(FilePath)) {
        SaveAsClick();
        return;
    }
    SaveTo(FilePath, false);
}

void TFrmMain::SaveTo(const std::string& Path, bool SaveAsCaption) {
    WithHourglass([&] {
        const std::string ext = LowerExtension(Path);
        TIOParams& p = IO().Params();
        const int32_t fileType = RegistryFileTypeOfExtension(ext);
        if (fileType <= 0) {
            ReportError("No image format is known for the file name \"" + PathFileName(Path) +
                        "\"; choose a name with the extension of a format.");
            return;
        }
        p.SetBMP_HandleTransparency(true);
        p.SetBMP_Version(TIOBMPVersion::ioBMP_BM3);
        p.SetFileType(fileType);
        bool write = true;
        if (HasSaveParametersPage(fileType) && ext != ".ico") {
            IO().SetPreviewsParams(TIOPreviewsParams{TIOPreviewsParamsItem::ioppDefaultLockPreview});
            write = IO().DoPreviews(TPreviewParams{TPreviewParamsItem::ppAUTO});
        }
        if (write) {
            IO().SaveToFile(Path, 0);
            if (IO().Aborting())
                ReportError("The image could not be saved to \"" + Path + "\".");
        }
        SetCaption(SaveAsCaption ? Path : PathFileName(Path) + kCaptionSuffix);
        UpdateUndoRedoButtons();
        UpdateStatusBar();
    });
}

void TFrmMain::SaveAsClick() {
    if (!HasImage())
        return;
    const std::string current = IO().Params().FileName();
    std::string folder = PathFolder(current);
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    SavePictureDialog1->SetFilter(PainterDialogFilter(true));
    SavePictureDialog1->SetFilterIndex(1);
    SavePictureDialog1->SetInitialDir(folder);
    SavePictureDialog1->SetFileName(PathFileName(current));
    SavePictureDialog1->SetDefaultExt("png");
    if (!SavePictureDialog1->Execute())
        return;
    FilePath = SavePictureDialog1->FileName();
    if (FilePath.empty())
        return;
    SaveTo(FilePath, true);
}

void TFrmMain::Exit1Click() {
    Close();
}

} // namespace rs
