// The File commands: New, Open (also from the recent-files menu), Save, Save As and Exit.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "dialogs.h"
#include "frmmain.h"
#include "menus.h"
#include "painterfiles.h"
#include "rastrumio.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsformats.h"
#include "rsframecopy.h"
#include "rsimagecheck.h"
#include "rsmath.h"
#include "rsopensavedlg.h"
#include "rsxbitmaps.h"
#include "stringlist.h"
#include "sysutils.h"

namespace rs {

namespace {

constexpr const char* kProgramName = "Rastrum Painter";

// The file types the save-parameters dialog has a page for.
bool HasSaveParametersPage(int32_t FileType) {
    static const int32_t kTypes[] = {1, 2, 3, 4, 5, 8, 11, 13, 14};
    return std::find(std::begin(kTypes), std::end(kTypes), FileType) != std::end(kTypes);
}

void ReportError(const std::string& Text) {
    MessageDlg(Text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// Why FileName did not open, after ": " ("" when nobody said): the pixel budget's refusal
// with the image's size, else the reader's own words about the data of the format its
// extension names ("damaged PNG data: IDAT: CRC error").
std::string UnreadableReason(const std::string& FileName, const std::string& ReaderReason) {
    if (const TRSBudgetRefusal r = LastPixelBudgetRefusal(); r.Width > 0)
        return ": " + PixelBudgetRefusalText(r);
    // No format's data, whatever the extension says.
    std::error_code sizeError;
    if (std::filesystem::file_size(FileName, sizeError) == 0 && !sizeError)
        return ": the file is empty";
    if (ReaderReason.empty())
        return {};
    const TRSFileFormatInfo* info =
        FileFormatInfoByType(RegistryFileTypeOfExtension(LowerExtension(FileName)));
    std::string format = info ? info->SuitableExtension() : std::string();
    for (char& c : format)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ": damaged " + (format.empty() ? std::string("image") : format) + " data: " + ReaderReason;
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
    if (!QuerySaveChanges())
        return;
    TRastrumView& v = *RastrumView1;
    if (v.LayersCount() > 1)
        v.LayersRemove(1);
    v.Blank();
    TRastrumProc& proc = Proc();
    const int32_t width = std::max(1, StrToIntDefault(NewWidth1->Text(), 640));
    const int32_t height = std::max(1, StrToIntDefault(NewHeight1->Text(), 480));
    proc.ImageResize(width, height, TRSHAlign::rshLeft, TRSVAlign::rsvTop, 255);
    proc.CastColor(0, 0, BackGroundColor->Color(), 1, 1, false);
    // The transparent colour offered is the new picture's own, as opening offers the opened
    // file's bottom-left colour (none of the previous file's stays).
    if (TRSBitmap* b = v.RSBitmap(); b != nullptr && b->Width() > 0 && b->Height() > 0) {
        const TRGB c = b->GetPixels(0, b->Height() - 1);
        TransparentColor->SetColor(RGB(c.r, c.g, c.b));
    }
    // A new document starts without history (the old steps belong to the old image) and
    // without a file: Save asks for a name rather than writing over the last file.
    proc.ClearUndoAndRedo();
    // Nothing of the previous file reaches the new picture or its saved file: no camera,
    // dates, places, profiles or comments; it is 8 bits a sample in three samples.
    TIOParams& p = IO().Params();
    p.ResetInfo({});
    p.SetBitsPerSample(8);
    p.SetSamplesPerPixel(3);
    p.SetWidth(v.RSBitmap()->Width());
    p.SetHeight(v.RSBitmap()->Height());
    p.SetFileName("");
    FilePath.clear();
    fDeeperFile.clear();
    PointsButton->SetDown(false);
    if (AutoFitOnLoad1->Checked())
        v.Fit(true, 0);
    SetModified(false);
    UpdateUndoRedoButtons();
    Undo1->SetEnabled(false);
    UpdateStatusBar();
}

void TFrmMain::Open1Click() {
    RastrumView1->SetLayersCurrent(0);
    OpenPictureDialog1->SetFilter(OpenRastrumDialog1->Filter());
    OpenPictureDialog1->SetFilterIndex(1);
    OpenPictureDialog1->SetFileName("");
    OpenPictureDialog1->SetDefaultExt("jpg");
    if (!QuerySaveChanges() || !OpenPictureDialog1->Execute())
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
    if (!FileExists(FilePath) || !QuerySaveChanges())
        return;
    LoadImageFile(FilePath);
}

bool TFrmMain::OpenStartFile(const std::string& FileName) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(FileName, ec);
    const std::string path = ec ? FileName : absolute.lexically_normal().string();
    RastrumView1->SetLayersCurrent(0);
    FilePath = path;
    MRUFiles->Add(path);
    AddMRUItem(path);
    return LoadImageFile(path);
}

bool TFrmMain::LoadImageFile(const std::string& FileName) {
    TRastrumView& v = *RastrumView1;
    // What the window shows now, kept until the new file has loaded (moved aside, not
    // copied: the load replaces the view's image anyway).
    TRSBitmap before;
    before.Swap(v.RSBitmap());
    TIOParams paramsBefore;
    paramsBefore.Assign(IO().Params());
    // The file opens at its own size: a page or drawing without one (PDF at the default
    // resolution, metafiles at their frame) is not fitted to the size of the picture before,
    // which writing the size of every picture also made the size to load to.
    IO().Params().SetLoadToWidth(0);
    IO().Params().SetLoadToHeight(0);
    bool loaded = false;
    std::string error;
    ClearReadFailureReason();
    ClearPixelBudgetRefusal();
    try {
        loaded = IO().LoadFromFile(FileName, true) && !IO().Aborting();
    } catch (const std::exception& e) {
        error = e.what();
    }
    const std::string reason = LastReadFailureReason();
    if (!loaded) {
        v.RSBitmap()->Swap(&before);
        IO().Params().Assign(paramsBefore);
        v.Update();
        FilePath = paramsBefore.FileName();
        ReportError(error.empty() ? "Cannot open the image \"" + FileName + "\"" +
                                        UnreadableReason(FileName, reason) + "."
                                  : error);
        return false;
    }
    // The opened file starts its own history: no step of the previous image may be undone
    // into it, and no area selected on the previous image stays selected on it.
    Proc().ClearUndoAndRedo();
    v.Deselect();
    NoteOpenedDepth(FileName);
    WithHourglass([this] { LoadPostProcessing(); });
    SetModified(false);
    // A reader that stopped early (a JPEG cut short) shows what it could read: the user is
    // told that the rest is missing.
    if (!reason.empty())
        MessageDlg("\"" + PathFileName(FileName) + "\": " + reason +
                       "; the part that could be read is shown.",
                   TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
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
    // The bottom-left colour is offered as the transparent colour, and only offered: opening
    // never changes a pixel. Making it transparent is the user's command (the Transparent
    // Color panel, Pick Transparent), a step of its own that marks the image changed.
    TransparentColor->SetColor(RGB(c.r, c.g, c.b));
    MoveZoomBar(static_cast<int32_t>(Round(v.Zoom())));
    if (AutoFitOnLoad1->Checked()) {
        v.Fit(true, 0);
        Fit1->SetDown(true);
    }
    UpdateUndoRedoButtons();
    UpdateStatusBar();
}

void TFrmMain::Save1Click() {
    SaveDocument();
}

bool TFrmMain::SaveDocument() {
    if (!HasImage())
        return false;
    // A document that has no file yet (or whose file is gone) is named first.
    const std::string file = DocumentFile();
    if (file.empty() || !FileExists(file))
        return SaveAsDocument();
    return SaveTo(file);
}

namespace {

// The bits of one sample of a pixel format (the colour samples; 0 for none).
int32_t PictureSampleBits(TRSPixelFormat Format) {
    switch (Format) {
    case TRSPixelFormat::rs1g:
        return 1;
    case TRSPixelFormat::rs16g:
    case TRSPixelFormat::rs48RGB:
        return 16;
    case TRSPixelFormat::rs32f:
        return 32;
    case TRSPixelFormat::rsNull:
        return 0;
    default:
        return 8;
    }
}

} // namespace

void TFrmMain::NoteOpenedDepth(const std::string& FileName) {
    fDeeperFile.clear();
    const TRSBitmap* img = ImageBitmap();
    if (img == nullptr)
        return;
    fPictureBits = PictureSampleBits(img->PixelFormat());
    // The parameters of the load describe the picture (a 16-bit PNG read as 8 bits says 8);
    // a header-only read describes the file.
    TRSBitmap header;
    const std::unique_ptr<TRastrumIO> headerIO = TRastrumIO::CreateFromBitmap(&header);
    fDeeperFileBits = headerIO->ParamsFromFile(FileName, IO().Params().FileType())
                          ? headerIO->Params().BitsPerSample()
                          : IO().Params().BitsPerSample();
    if (fPictureBits > 0 && fDeeperFileBits > fPictureBits)
        fDeeperFile = FileName;
}

namespace {

bool SameFile(const std::string& A, const std::string& B) {
    if (A == B)
        return true;
    std::error_code ec;
    return std::filesystem::equivalent(A, B, ec) && !ec;
}

// The user's answer to a question about what a save loses: true for Save (Cancel is the
// default button).
bool AskToSaveAnyway(const std::string& Title, const std::string& Message) {
    TDialogRequest r;
    r.Kind = TDialogKind::dkMessage;
    r.Title = Title;
    r.Message = Message;
    r.MsgType = TMsgDlgType::mtWarning;
    r.Buttons = {TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbSave};
    return Dialogs().Execute(r).ModalResult == TModalResult::mrYes;
}

std::string FormatName(int32_t FileType) {
    const TRSFileFormatInfo* info = FileFormatInfoByType(FileType);
    std::string name = info ? info->SuitableExtension() : std::string();
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name.empty() ? std::string("image") : name;
}

} // namespace

bool TFrmMain::ConfirmSaveLosses(const std::string& Path, int32_t FileType, int32_t& Pages,
                                 int32_t& SourceType) {
    Pages = 0;
    SourceType = 0;
    const std::string source = DocumentFile();
    const std::string name = PathFileName(Path);
    // The pages of the file the picture came from: kept where the format of Path holds
    // several and the pages can be read one by one, else dropped only when the user says so.
    if (!source.empty() && FileExists(source)) {
        int32_t sourceType = IO().Params().FileType();
        if (sourceType <= 0)
            sourceType = RegistryFileTypeOfExtension(LowerExtension(source));
        const int32_t count = sourceType > 0 ? FileFrameCount(source, sourceType) : 1;
        if (count > 1) {
            if (FramesCopySupported(sourceType, FileType)) {
                Pages = count;
                SourceType = sourceType;
            } else if (!AskToSaveAnyway("Pages Not Saved",
                                        "\"" + PathFileName(source) + "\" has " + std::to_string(count) +
                                            " pages, and a " + FormatName(FileType) +
                                            " file holds one image: only the page shown is saved in \"" +
                                            name + "\". Save it?")) {
                return false;
            }
        }
    }
    // Saving over a file that holds more depth than the picture read from it.
    if (!fDeeperFile.empty() && SameFile(Path, fDeeperFile) &&
        !AskToSaveAnyway("Less Depth", "\"" + name + "\" holds " + std::to_string(fDeeperFileBits) +
                                           " bits per sample; the picture was opened with " +
                                           std::to_string(fPictureBits) + ". Saving over the file keeps " +
                                           std::to_string(fPictureBits) +
                                           " bits per sample: the finer steps of its colours are lost. Save "
                                           "anyway?"))
        return false;
    return true;
}

bool TFrmMain::SavePages(const std::string& Path, int32_t FileType, int32_t Pages, int32_t SourceType) {
    TIOParams& p = IO().Params();
    TRSFramesCopyOptions options;
    options.Replace.Index = std::clamp(p.ImageIndex(), 0, Pages - 1);
    options.Replace.Image = ImageBitmap();
    options.Replace.Params = &p;
    const std::string source = DocumentFile();
    const TRSFramesWriteResult r = CopyFramesFile(source, SourceType, Pages, Path, FileType, options);
    if (r.Done())
        return true;
    std::string why;
    if (r.Kind == TRSFramesWriteResult::TKind::fwPageFailed)
        why = ": page " + std::to_string(r.Page + 1) + " of \"" + PathFileName(source) + "\" cannot be read";
    if (!r.Error.empty())
        why += ": " + r.Error;
    ReportError("The image could not be saved to \"" + Path + "\"" + why + ".");
    return false;
}

bool TFrmMain::SaveTo(const std::string& Path) {
    bool saved = false;
    TIOParams& p = IO().Params();
    const std::string documentBefore = p.FileName();
    WithHourglass([&] {
        const std::string ext = LowerExtension(Path);
        const int32_t fileType = RegistryFileTypeOfExtension(ext);
        if (fileType <= 0) {
            ReportError("No image format is known for the file name \"" + PathFileName(Path) +
                        "\"; choose a name with the extension of a format.");
            return;
        }
        if (!TRastrumIO::CanWriteFileType(fileType, true)) {
            ReportError("\"" + PathFileName(Path) + "\": the " + FileFormatInfoByType(fileType)->FullName +
                        " format cannot be written; choose another format.");
            return;
        }
        int32_t pages = 0, sourceType = 0;
        if (!ConfirmSaveLosses(Path, fileType, pages, sourceType))
            return;
        p.SetBMP_HandleTransparency(true);
        p.SetBMP_Version(TIOBMPVersion::ioBMP_BM3);
        p.SetFileType(fileType);
        if (HasSaveParametersPage(fileType) && ext != ".ico") {
            IO().SetPreviewsParams(TIOPreviewsParams{TIOPreviewsParamsItem::ioppDefaultLockPreview});
            if (!IO().DoPreviews(TPreviewParams{TPreviewParamsItem::ppAUTO}))
                return;
        }
        // A file of several pages keeps them: the page shown is written from the view, the
        // others as the file holds them.
        if (pages > 1) {
            saved = SavePages(Path, fileType, pages, sourceType);
        } else {
            IO().SaveToFile(Path, 0);
            if (IO().Aborting()) {
                ReportError("The image could not be saved to \"" + Path + "\".");
                return;
            }
            saved = true;
        }
        // The file written holds the picture's own depth.
        if (saved && !fDeeperFile.empty() && SameFile(Path, fDeeperFile))
            fDeeperFile.clear();
    });
    // The document keeps its file unless this one was written.
    p.SetFileName(saved ? Path : documentBefore);
    if (saved)
        SetModified(false);
    UpdateUndoRedoButtons();
    UpdateStatusBar();
    ShowCaption();
    return saved;
}

void TFrmMain::SaveAsClick() {
    SaveAsDocument();
}

bool TFrmMain::SaveAsDocument() {
    if (!HasImage())
        return false;
    const std::string current = DocumentFile();
    std::string folder = current.empty() ? fLastFolder : PathFolder(current);
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    SavePictureDialog1->SetFilter(SaveRastrumDialog1->Filter());
    SavePictureDialog1->SetFilterIndex(1);
    SavePictureDialog1->SetInitialDir(folder);
    SavePictureDialog1->SetFileName(PathFileName(current));
    SavePictureDialog1->SetDefaultExt("png");
    if (!SavePictureDialog1->Execute())
        return false;
    const std::string chosen = SavePictureDialog1->FileName();
    if (chosen.empty())
        return false;
    FilePath = chosen;
    return SaveTo(chosen);
}

void TFrmMain::Exit1Click() {
    Close();
}

// ---------------------------------------------------------------------------------------
// The document

std::string TFrmMain::DocumentFile() const {
    return IO().Params().FileName();
}

void TFrmMain::SetModified(bool Value) {
    if (!Value) {
        fStepsFromSaved = 0;
        fSavedStateLost = false;
    } else if (!fModified) {
        // A change that recorded no step: no undo leads back to the saved state.
        fSavedStateLost = true;
    }
    fModified = Value;
    ShowCaption();
}

void TFrmMain::MoveInHistory(int32_t Delta, bool NewChange) {
    // A change made while the saved state lies in the redo list leaves it behind for good.
    if (NewChange && fStepsFromSaved < 0)
        fSavedStateLost = true;
    fStepsFromSaved += Delta;
    const TRastrumProc& proc = Proc();
    // The image of the saved state is an entry of the undo (or redo) list: gone when the
    // undo limit dropped it or nothing was recorded.
    if (fStepsFromSaved > proc.UndoCount() || -fStepsFromSaved > proc.RedoCount())
        fSavedStateLost = true;
    fModified = fSavedStateLost || fStepsFromSaved != 0;
    ShowCaption();
}

void TFrmMain::ShowCaption() {
    const std::string file = DocumentFile();
    if (!file.empty())
        fLastFolder = PathFolder(file);
    const std::string caption =
        (fModified ? "*" : "") + (file.empty() ? std::string() : PathFileName(file) + " - ") + kProgramName;
    if (caption != Caption())
        SetCaption(caption);
}

void TFrmMain::RecordChange(const std::string& Caption, bool ClearRedo) {
    RecordImageUndo(Proc(), Caption, ClearRedo);
    MoveInHistory(1, true);
}

bool TFrmMain::QuerySaveChanges() {
    if (!fModified)
        return true;
    const std::string file = DocumentFile();
    TDialogRequest r;
    r.Kind = TDialogKind::dkMessage;
    r.Title = "Unsaved Changes";
    r.Message = (file.empty() ? std::string("The new image") : "The image \"" + PathFileName(file) + "\"") +
                " has changed. Save the changes?";
    r.MsgType = TMsgDlgType::mtWarning;
    r.Buttons = {TMsgDlgBtn::mbSave, TMsgDlgBtn::mbDiscard, TMsgDlgBtn::mbCancel};
    switch (Dialogs().Execute(r).ModalResult) {
    case TModalResult::mrYes:
        return SaveDocument();
    case TModalResult::mrNo:
        return true;
    default:
        return false;
    }
}

} // namespace rs
