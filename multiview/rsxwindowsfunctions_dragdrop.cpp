// File lists between programs: URI lists, the clipboard with the file managers' cut markers,
// and the drag-and-drop component.
#include <cstring>

#include "controls.h"
#include "graphics.h"
#include "rsmath.h"
#include "rsutils_sys.h"
#include "rsxshellthumbnails.h"
#include "rsxwindowsfunctions.h"
#include "stringlist.h"
#include "sysutils.h"

namespace rs {

namespace {

// Carries lists of file paths between programs as URI lists, over the clipboard and by dragging.
// Both ways share two conversions: paths become file URIs with CRLF line ends, and incoming text
// is split and decoded again, without the lines that name no local file. On the clipboard a cut
// differs from a copy only in the markers put beside the list, which the reader merges into one
// flag. For dragging, the component keeps a drop target on its control while dropping is enabled,
// settles the effect from its allowed actions and the keys, and hands the decoded files to its
// event handler.
constexpr char kUriListMime[] = "text/uri-list";
constexpr char kGnomeMime[] = "x-special/gnome-copied-files";
constexpr char kKdeCutMime[] = "application/x-kde-cutselection";
constexpr char kDropEffectName[] = "Preferred DropEffect";

std::vector<uint8_t> Bytes(const std::string& S) {
    return {S.begin(), S.end()};
}

std::string Text(const std::vector<uint8_t>& B) {
    return {B.begin(), B.end()};
}

// The path of a local file URI ("file:///p", "file://localhost/p"); false for anything else
// or a path that decodes to a NUL.
bool PathOfFileUri(const std::string& Uri, std::string& Path) {
    // sizeof counts the terminating NUL, so it is 8 here: a shorter text cannot hold the 7
    // characters of the scheme and at least one more.
    constexpr char kScheme[] = "file://";
    if (Uri.size() < sizeof kScheme || CompareText(Uri.substr(0, sizeof kScheme - 1), kScheme) != 0)
        return false;
    std::string Rest = Uri.substr(sizeof kScheme - 1);
    if (Rest.compare(0, 9, "localhost") == 0)
        Rest.erase(0, 9);
    if (Rest.empty() || Rest[0] != '/')
        return false; // another host's file
    Path.clear();
    for (size_t I = 0; I < Rest.size(); ++I) {
        char C = Rest[I];
        // Only a % with two hex digits after it is decoded: "a%20b" gives "a b", while "100%"
        // keeps its percent sign.
        if (C == '%' && I + 2 < Rest.size() && HexDigitValue(Rest[I + 1]) >= 0 &&
            HexDigitValue(Rest[I + 2]) >= 0) {
            C = static_cast<char>(HexDigitValue(Rest[I + 1]) * 16 + HexDigitValue(Rest[I + 2]));
            I += 2;
        }
        if (C == '\0')
            return false;
        Path += C;
    }
    return true;
}

// Trailing slashes go, so "/a/b//" becomes "/a/b", but a lone "/" stays. Empty entries are
// dropped, so the result may be empty even when Files is not.
std::vector<std::string> ListNames(const TStrings& Files) {
    std::vector<std::string> Names;
    for (int32_t I = 0; I < Files.Count(); ++I) {
        std::string N = Files.Strings(I);
        while (N.size() > 1 && N.back() == '/')
            N.pop_back();
        if (!N.empty())
            Names.push_back(N);
    }
    return Names;
}

// Puts the list with its markers; Cut marks it for moving.
bool PutFileList(TClipboardOwner Wnd, const TStrings& Files, bool Cut) {
    const std::vector<std::string> Names = ListNames(Files);
    if (Names.empty())
        return false;
    TClipboard& Board = Clipboard();
    if (!Board.Open(Wnd))
        return false;
    TClipboardCloser Closer(Board, Wnd);
    std::string Gnome = Cut ? "cut" : "copy";
    for (const std::string& N : Names)
        Gnome += "\n" + FileURI(N);
    // Old formats must go first: a copy writes no drop effect, so one left over from an earlier
    // cut would make the new list read as a move.
    Board.Clear();
    // After the first SetData that fails the remaining formats are skipped and the caller gets
    // false.
    bool Ok = Board.SetData(RegisterClipboardFormat(kUriListMime), Bytes(FileListToUriList(Names)));
    Ok = Ok && Board.SetData(RegisterClipboardFormat(kGnomeMime), Bytes(Gnome));
    Ok = Ok && Board.SetData(RegisterClipboardFormat(kKdeCutMime), Bytes(Cut ? "1" : "0"));
    // The four bytes are the little-endian form of 2, which GetClipboardFileList compares with
    // DROPEFFECT_MOVE.
    if (Cut)
        Ok = Ok && Board.SetData(RegisterClipboardFormat(kDropEffectName), {2, 0, 0, 0});
    return Ok;
}

} // namespace

std::string FileListToUriList(const std::vector<std::string>& Files) {
    std::string Out;
    for (const std::string& F : Files)
        Out += FileURI(F) + "\r\n";
    return Out;
}

// Splits at line feeds and trims carriage returns and spaces from the end of each line, so either
// line-end style works and the last line needs none. Lines that start with # are comments in this
// format; they and the URIs that PathOfFileUri refuses are left out without an error.
std::vector<std::string> UriListToFileList(const std::string& UriList) {
    std::vector<std::string> Files;
    size_t Pos = 0;
    while (Pos < UriList.size()) {
        size_t End = UriList.find('\n', Pos);
        if (End == std::string::npos)
            End = UriList.size();
        std::string Line = UriList.substr(Pos, End - Pos);
        Pos = End + 1;
        while (!Line.empty() && (Line.back() == '\r' || Line.back() == ' '))
            Line.pop_back();
        std::string Path;
        if (!Line.empty() && Line[0] != '#' && PathOfFileUri(Line, Path))
            Files.push_back(Path);
    }
    return Files;
}

bool CutFileListToClipboard(TClipboardOwner Wnd, const TStrings& Files) {
    return PutFileList(Wnd, Files, true);
}

bool CopyFileListToClipboard(TClipboardOwner Wnd, const TStrings& Files) {
    return PutFileList(Wnd, Files, false);
}

// List may be null when only the answer matters. True means that a list format was present, not
// that it held a usable path, so callers must still test for an empty list.
bool GetClipboardFileList(TClipboardOwner Wnd, TStrings* List, bool& IsCut) {
    IsCut = false;
    if (List)
        List->Clear();
    TClipboard& Board = Clipboard();
    if (!Board.Open(Wnd))
        return false;
    TClipboardCloser Closer(Board, Wnd);
    std::vector<uint8_t> Data;
    std::vector<std::string> Files;
    bool Found = false;
    if (Board.GetData(RegisterClipboardFormat(kUriListMime), Data)) {
        Files = UriListToFileList(Text(Data));
        Found = true;
    }
    if (Board.GetData(RegisterClipboardFormat(kGnomeMime), Data)) {
        // The first line says "cut" or "copy"; the URIs follow.
        const std::string G = Text(Data);
        const size_t Eol = G.find('\n');
        // Without a line feed Eol is npos and the whole text is compared; the URIs are taken from
        // here only when the plain URI list was absent.
        IsCut = G.substr(0, Eol) == "cut";
        if (!Found && Eol != std::string::npos) {
            Files = UriListToFileList(G.substr(Eol + 1));
            Found = true;
        }
    }
    if (Board.GetData(RegisterClipboardFormat(kKdeCutMime), Data) && !Data.empty() && Data[0] == '1')
        IsCut = true;
    if (Board.GetData(RegisterClipboardFormat(kDropEffectName), Data) && Data.size() >= 4) {
        uint32_t Effect = 0;
        // Copied out because the byte buffer promises no alignment for a 32-bit read.
        std::memcpy(&Effect, Data.data(), 4);
        if (Effect == static_cast<uint32_t>(DROPEFFECT_MOVE))
            IsCut = true;
    }
    // A marker without a file list means nothing, so it must not be reported as a cut.
    if (!Found)
        IsCut = false;
    if (List)
        for (const std::string& F : Files)
            List->Add(F);
    return Found;
}

bool ClipboardHasFileList(TClipboardOwner Wnd) {
    try {
        bool IsCut = false;
        return GetClipboardFileList(Wnd, nullptr, IsCut);
    } catch (...) {
        return false;
    }
}

int32_t DropEffectValue(TRSDropEffect Effect) {
    switch (Effect) {
    case TRSDropEffect::rsdeCopy:
        return DROPEFFECT_COPY;
    case TRSDropEffect::rsdeMove:
        return DROPEFFECT_MOVE;
    case TRSDropEffect::rsdeLink:
        return DROPEFFECT_LINK;
    default:
        return DROPEFFECT_NONE;
    }
}

TRSFileDragDrop::TRSFileDragDrop(TComponent* AOwner)
    : TComponent(AOwner),
      fDropActions({TRSFileDragDropActionsItem::rsdaCopy, TRSFileDragDropActionsItem::rsdaMove}) {}

// The target's handlers hold this object's address, so the target has to go before the rest of the
// component.
TRSFileDragDrop::~TRSFileDragDrop() {
    RevokeDropTarget();
    BeforeDestruction();
}

// When the control is being removed, its target and the pointer to it are dropped here, so that
// neither is used afterwards. Dropping is switched off too, because it needs a control.
void TRSFileDragDrop::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == fDropControl) {
        RevokeDropTarget();
        fDropControl = nullptr;
        fEnableDropping = false;
    }
}

void TRSFileDragDrop::SetDropControl(TWinControl* Value) {
    if (Value == fDropControl)
        return;
    // The old target has to go before the control changes: RegisterDropTarget does nothing while a
    // target exists, so the new control would never get one.
    RevokeDropTarget();
    if (fDropControl)
        RemoveFreeNotification(fDropControl);
    fDropControl = Value;
    if (!fDropControl) {
        fEnableDropping = false;
        return;
    }
    FreeNotification(fDropControl);
    if (fEnableDropping)
        RegisterDropTarget();
}

// Enabling without a control is ignored and the flag stays false, so set the control first.
void TRSFileDragDrop::SetEnableDropping(bool Value) {
    if (Value == fEnableDropping || (Value && !fDropControl))
        return;
    fEnableDropping = Value;
    if (Value)
        RegisterDropTarget();
    else
        RevokeDropTarget();
}

void TRSFileDragDrop::RegisterDropTarget() {
    if (fTarget || !fDropControl)
        return;
    TDropHandlers H;
    H.Enter = [this](int32_t K, TPoint P) {
        const int32_t Effect = DropEffectValue(GetDropEffect(K, P.X, P.Y));
        if (OnBeginFileDrop)
            OnBeginFileDrop(this);
        return Effect;
    };
    H.Over = [this](int32_t K, TPoint P) { return DropEffectValue(GetDropEffect(K, P.X, P.Y)); };
    H.Drop = [this](const std::string& UriList, int32_t K, TPoint P) {
        return HandleDrop(UriList, K, P.X, P.Y);
    };
    fTarget = std::make_unique<TDropTarget>(*fDropControl, std::move(H));
}

void TRSFileDragDrop::RevokeDropTarget() {
    fTarget.reset();
}

// With both actions allowed, Shift chooses a move and anything else a copy; with one allowed, the
// keys do not matter. The event runs last and may replace the result, even when no action is
// allowed.
TRSDropEffect TRSFileDragDrop::GetDropEffect(int32_t KeyState, int32_t X, int32_t Y) {
    const bool Copy = fDropActions.Contains(TRSFileDragDropActionsItem::rsdaCopy);
    const bool Move = fDropActions.Contains(TRSFileDragDropActionsItem::rsdaMove);
    TRSDropEffect Effect = TRSDropEffect::rsdeNone;
    if (Copy && Move)
        Effect = (KeyState & MK_SHIFT) ? TRSDropEffect::rsdeMove : TRSDropEffect::rsdeCopy;
    else if (Copy)
        Effect = TRSDropEffect::rsdeCopy;
    else if (Move)
        Effect = TRSDropEffect::rsdeMove;
    if (OnGetDragDropEffect)
        OnGetDragDropEffect(this, X, Y, KeyState, Effect);
    return Effect;
}

// Without a handler nobody takes the files, so the source is told that nothing was done. Otherwise
// the effect is settled before the handler runs, and the same value goes to the handler and back
// to the source.
int32_t TRSFileDragDrop::HandleDrop(const std::string& UriList, int32_t KeyState, int32_t X, int32_t Y) {
    if (!OnFileDrop)
        return DROPEFFECT_NONE;
    const int32_t Effect = DropEffectValue(GetDropEffect(KeyState, X, Y));
    TStringList Files;
    for (const std::string& F : UriListToFileList(UriList))
        Files.Add(F);
    OnFileDrop(this, X, Y, Files, Effect);
    return Effect;
}

TRSDragResult TRSFileDragDrop::InitiateDragging(const TStrings& Files, TRSFileDragDropActions DragActions) {
    const std::vector<std::string> Names = ListNames(Files);
    if (Names.empty() || !fDropControl)
        return TRSDragResult::rsdUnknown;
    // Only a set holding exactly one of the two actions narrows this; an empty set allows both.
    int32_t Allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    if (DragActions == TRSFileDragDropActions{TRSFileDragDropActionsItem::rsdaCopy})
        Allowed = DROPEFFECT_COPY;
    else if (DragActions == TRSFileDragDropActions{TRSFileDragDropActionsItem::rsdaMove})
        Allowed = DROPEFFECT_MOVE;
    TBitmap Image;
    bool HasImage = false;
    if (fShowPreview && OnGetDragImage)
        HasImage = OnGetDragImage(Names[0], fPreviewWidth, fPreviewHeight, Image) && !Image.Empty();
    // The hot spot is halfway across and three quarters down: a 64 by 40 image gives (32, 30).
    const TPoint HotSpot{HasImage ? Image.Width() / 2 : 0, HasImage ? MulDiv(Image.Height(), 3, 4) : 0};
    const int32_t Done = StartDrag(*fDropControl, {{kUriListMime, FileListToUriList(Names)}}, Allowed,
                                   HasImage ? &Image : nullptr, HotSpot);
    // An effect that was not allowed is masked away: a move reported for a copy-only drag leaves 0
    // and counts as canceled. Negative results skip the mask, whose bits could pass for a real
    // effect, and end as unknown.
    switch (Done < 0 ? -1 : Done & Allowed) {
    case DROPEFFECT_NONE:
        return TRSDragResult::rsdCanceled;
    case DROPEFFECT_COPY:
        return TRSDragResult::rsdDropCopy;
    case DROPEFFECT_MOVE:
        return TRSDragResult::rsdDropMove;
    case DROPEFFECT_LINK:
        return TRSDragResult::rsdDropLink;
    default:
        return TRSDragResult::rsdUnknown;
    }
}

} // namespace rs
