// The folder view: listing, navigation, renaming, new folders and watching.
#include "rsxfoldermview.h"
#include "rsmfilling.h"
#include "rsmlayoutsettings.h"
#include "rsmview_p.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "dialogs.h"
#include "folderwatcher.h"
#include "graphics.h"
#include "rscommands.h"
#include "rsformats.h"
#include "rsmath.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsxwpd.h"
#include "sysutils.h"

namespace rs {

namespace {

// These three names may stay in fFolder as they are, whereas ReplacePseudoFolder turns the other
// RSF_ names into real paths before they are stored. They are compared without regard to letter
// case.
constexpr char kDesktop[] = "RSF_DESKTOP_FOLDER";
constexpr char kDrives[] = "RSF_DRIVES_FOLDER";
constexpr char kDevices[] = "RSF_CONNECTED_DEVICES";

bool IsPseudo(const std::string& S, const char* Name) {
    return SameText(S, Name);
}

// The kind of text of line Index (0 top, 1 bottom, 2 info, the layout's order).
TRSRastrumMViewDefaultText DefaultTextOfLine(const TRSCustomMView& View, int32_t Index) {
    return Index == 0   ? View.DefaultTopText()
           : Index == 1 ? View.DefaultBottomText()
                        : View.DefaultInfoText();
}

// The folder a pseudo folder set into Folder stands for; S itself for anything else.
std::string ReplacePseudoFolder(const std::string& S) {
    if (IsPseudo(S, "RSF_ROOT_DIRECTORY"))
        return "/";
    if (IsPseudo(S, "RSF_MYDOCUMENTS_FOLDER")) {
        // A missing documents folder stays empty; adding the slash regardless would turn it into
        // the root.
        const std::string D = XdgUserFolder("DOCUMENTS");
        return D.empty() ? D : D + "/";
    }
    if (IsPseudo(S, "RSF_MYPICTURES_FOLDER"))
        return XdgUserFolder("PICTURES");
    if (IsPseudo(S, "RSF_MYVIDEOS_FOLDER"))
        return XdgUserFolder("VIDEOS");
    if (IsPseudo(S, "RSF_APPEXE_FOLDER")) {
        std::error_code Ec;
        // On Linux this link leads to the running program, so its parent is the program's folder.
        // If it cannot be read the answer is empty.
        const auto Exe = std::filesystem::read_symlink("/proc/self/exe", Ec);
        return Ec ? std::string() : Exe.parent_path().string();
    }
    return S;
}

// The extension of the last path part, its dot included: "/a/b.JPG" gives ".JPG" and "x.tar.gz"
// gives ".gz". A dot in a folder name ("/a.d/b") does not count, nor does the leading dot of a
// hidden file. Without a slash, Slash + 1 wraps to 0, so ".profile" is treated as hidden as well.
std::string ExtensionWithDot(const std::string& Name) {
    const size_t Slash = Name.rfind('/');
    const size_t Dot = Name.rfind('.');
    return Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash) || Dot == Slash + 1
               ? std::string()
               : Name.substr(Dot);
}

} // namespace

// Looks up a user folder such as "PICTURES" in the desktop's user-dirs.dirs. The first line for
// the key decides; a missing file, a missing key or a path that is not absolute gives an empty
// string.
std::string XdgUserFolder(const std::string& Name) {
    const char* Home = std::getenv("HOME");
    const char* Config = std::getenv("XDG_CONFIG_HOME");
    // An XDG_CONFIG_HOME that is set but empty counts as not set, and ~/.config is used.
    const std::string ConfigDir =
        Config && *Config ? std::string(Config) : (Home ? std::string(Home) + "/.config" : std::string());
    std::ifstream In(ConfigDir + "/user-dirs.dirs");
    const std::string Key = "XDG_" + Name + "_DIR=";
    std::string Line;
    while (std::getline(In, Line)) {
        // The key must start the line, which also passes over commented lines.
        if (Line.compare(0, Key.size(), Key) != 0)
            continue;
        std::string V = Line.substr(Key.size());
        if (V.size() >= 2 && V.front() == '"' && V.back() == '"')
            V = V.substr(1, V.size() - 2);
        // With HOME=/home/u, "$HOME/Pictures" becomes "/home/u/Pictures".
        if (V.compare(0, 5, "$HOME") == 0)
            V = (Home ? std::string(Home) : std::string()) + V.substr(5);
        // Trailing slashes go, but a lone "/" is kept.
        while (V.size() > 1 && V.back() == '/')
            V.pop_back();
        return V.empty() || V[0] != '/' ? std::string() : V;
    }
    return {};
}

// Keeps a new name a single entry of its folder: no separator, no "." or "..", and no NUL, at
// which the system calls would cut the name short.
bool IsValidEntryName(const std::string& NewName) {
    return !NewName.empty() && NewName != "." && NewName != ".." && NewName.find('/') == std::string::npos &&
           NewName.find('\0') == std::string::npos;
}

// Shortcuts that act on files (delete, copy, cut, paste) are not among these defaults: KeyUp
// ignores them until rsboEnableFileShortcuts is added.
TRastrumFolderMView::TRastrumFolderMView(TComponent* AOwner)
    : TRastrumMView(AOwner), fFolderInteract({TRSFolderInteractOption::rsboOpenFoldersOnDblClick,
                                              TRSFolderInteractOption::rsboEnableFolderShortcuts,
                                              TRSFolderInteractOption::rsboClickToSortColumns}) {}

TRastrumFolderMView::~TRastrumFolderMView() {
    // Both go before the base class is torn down; the folder watch holds callbacks that use this
    // view.
    fDragDrop.reset();
    fFolderMonitor.reset();
}

void TRastrumFolderMView::Init() {
    TRastrumMView::Init();
    // The folder view's commands are rows of the registry from the first folder view on.
    if (Commands().Find(std::string(kFolderMViewCommandOwner) + ".Refresh") == nullptr)
        RegisterFolderViewCommands();
    ApplyFolderViewDefaults();
}

// Splits fFolder at '|' into folders with a trailing delimiter, each followed by its subfolders
// when they are wanted: "/a|/b" gives "/a/", "/b/". It reads the disk on every call when
// subfolders are included, and so do CurrentFolder and what is built on it.
std::vector<std::string> TRastrumFolderMView::FolderList() const {
    std::vector<std::string> Parts;
    // Folders gathered under IncludeSubFolders, by their real path: a link back up the tree
    // does not gather the same folders again and again.
    std::set<std::string> Seen;
    // Takes itself as a parameter because a lambda cannot call itself by name.
    const auto Gather = [&](const auto& Self, const std::string& Dir) -> void {
        std::error_code Ec;
        std::filesystem::directory_iterator It(Dir, Ec), End;
        // Errors go to Ec rather than being thrown, so a folder that cannot be read just ends its
        // own level.
        for (; !Ec && It != End; It.increment(Ec)) {
            const std::string Name = It->path().filename().string();
            std::error_code E2;
            if (!It->is_directory(E2) || (!fShowHiddenFiles && !Name.empty() && Name[0] == '.'))
                continue;
            const std::string Sub = IncludeTrailingPathDelimiter(It->path().string());
            // The path with its links resolved. Parts keeps the path as found, Seen the real one,
            // and the second stops a link that leads back to a folder already gathered.
            const std::string Real = std::filesystem::weakly_canonical(It->path(), E2).string();
            if (std::find(Parts.begin(), Parts.end(), Sub) != Parts.end() || !Seen.insert(Real).second)
                continue;
            // Added before the descent, so a folder comes ahead of its own subfolders.
            Parts.push_back(Sub);
            Self(Self, Sub);
            // The count includes the folders named in fFolder, and 0 or less means no limit. The
            // check comes after the descent, so once the limit is reached the outer levels stop in
            // turn.
            if (fSubFolderLimit > 0 && static_cast<int32_t>(Parts.size()) >= fSubFolderLimit)
                return;
        }
    };
    size_t Pos = 0;
    while (Pos <= fFolder.size()) {
        size_t End = fFolder.find('|', Pos);
        if (End == std::string::npos)
            End = fFolder.size();
        std::string Part = fFolder.substr(Pos, End - Pos);
        Pos = End + 1;
        // Passes over empty parts such as the middle of "/a||/b"; an empty fFolder gives an empty
        // list.
        if (Part.empty())
            continue;
        // The devices folder is not among these, so it gets a trailing delimiter like a path.
        // Comparisons with kDevices therefore strip the delimiter first.
        const bool Pseudo = IsPseudo(Part, kDesktop) || IsPseudo(Part, kDrives);
        if (!Pseudo)
            Part = IncludeTrailingPathDelimiter(Part);
        // A part listed already ends the list.
        if (std::find(Parts.begin(), Parts.end(), Part) != Parts.end())
            break;
        Parts.push_back(Part);
        if (fIncludeSubFolders && !Pseudo && Part.compare(0, 4, "WPD:") != 0) {
            std::error_code Ec;
            // The starting folder counts as seen too, or a link back to it from below would list
            // it twice.
            Seen.insert(std::filesystem::weakly_canonical(Part, Ec).string());
            Gather(Gather, Part);
        }
    }
    return Parts;
}

// The first folder of the list. Going to the parent, watching and creating a folder work on this
// one alone when fFolder names several.
std::string TRastrumFolderMView::CurrentFolder() const {
    const std::vector<std::string> Parts = FolderList();
    return Parts.empty() ? std::string() : Parts.front();
}

// The central step behind every change of folder: resolve the name, ask the handler, store it,
// then read the listing now or when the last lock is released. Forced reads again even if the
// value is the same and leaves fDefaultFolder alone.
void TRastrumFolderMView::SetFolderValue(std::string Value, bool Forced) {
    Value = ReplacePseudoFolder(Value);
    // Resolves parent steps before the comparison, so "/a/../b" is stored as "/b".
    if (Value.find("../") != std::string::npos || Value.find("/..") != std::string::npos)
        Value = ExpandFileName(Value);
    if (Value == fFolder && !Forced)
        return;
    const std::string Old = fFolder;
    StopWatching();
    // The handler can refuse a new folder, but it is not asked when the folder is cleared.
    if (!Value.empty() && OnFolderChanging) {
        bool Allow = true;
        OnFolderChanging(this, Value, Allow);
        if (!Allow) {
            // The watch was stopped above; since fFolder has not changed, this takes up the old
            // folder again.
            if (fAutoRefresh)
                StartWatching();
            return;
        }
    }
    fPreviousFolder = Old;
    fFolder = Value;
    if (fAttachedToFolderTree)
        CallBitmapChangeEvents(TRSChangeType::rsctMViewContent);
    // Records that the folder was set explicitly, or takes that mark back when it is cleared. The
    // other default choices are not touched by clearing.
    if (!Forced) {
        if (!Value.empty())
            fDefaultFolder = TRSDefaultFolder::rsdfSpecified;
        else if (fDefaultFolder == TRSDefaultFolder::rsdfSpecified)
            fDefaultFolder = TRSDefaultFolder::rsdfNone;
    }
    // Under a lock the reading is left to UnlockUpdate, so several changes cost one listing.
    if (LockUpdateCount() > 0)
        fNeedRefreshFileList = true;
    else
        ReadFileList(true);
}

void TRastrumFolderMView::SetFolderEx(const std::string& sFolder, TRSFolderFileTypes xFileTypes,
                                      const std::string& sFileTypesMask, const std::string& sExclusionMask,
                                      const std::string& sFilter) {
    // The lock turns all the changes into one listing: the forced SetFolderValue just marks it as
    // due and the unlock reads it. If the caller holds a lock as well, it waits for that one.
    LockUpdate();
    try {
        fFileTypes = xFileTypes;
        fFileTypesMask = sFileTypesMask;
        fExclusionMask = sExclusionMask;
        SetFilter(sFilter);
        SetFolderValue(sFolder, true);
    } catch (...) {
        // Balances the lock before passing the error on; otherwise the view would stay locked.
        UnlockUpdate();
        throw;
    }
    UnlockUpdate();
}

// Empties the view and fills it again from each folder in FolderList, then sorts. NewFolder tells
// a change of folder, which drops the selection and raises OnFolderChanged, from a refresh, which
// keeps the selected file by name.
void TRastrumFolderMView::ReadFileList(bool NewFolder) {
    // Cleared before the work: the UnlockUpdate below acts on this flag and would start the
    // listing over.
    fNeedRefreshFileList = false;
    LockUpdate();
    StopWatching();
    // Must be read before the entries are deleted; an index would mean nothing in the new list.
    const std::string Keep = NewFolder ? std::string() : SelectedFilename();
    DeleteAllImages();
    const std::vector<std::string> Parts = FolderList();
    const bool Custom = fFileTypes == TRSFolderFileTypes::rsfCustom;
    // The mask counts for the custom file type alone; the other types pass an empty one.
    const std::string Mask = Custom ? MaskListToExtensions(fFileTypesMask) : std::string();
    auto FillFolder = [&](const std::string& Dir) {
        FillFromDirectory(Dir, fFileLimit, Custom || fFileTypes == TRSFolderFileTypes::rsfAllFiles,
                          fExclusionMask, false, Mask, fFileTypes != TRSFolderFileTypes::rsfAllImages,
                          fLoadOnDemand, TRSRastrumMViewDefaultText::rsdtNone,
                          TRSRastrumMViewDefaultText::rsdtNone, TRSRastrumMViewDefaultText::rsdtNone,
                          fShowHiddenFiles, fShowFolders, "");
    };
    auto FillPart = [&](const std::string& Part) {
        // Without the delimiter the devices name matches its constant.
        const std::string Dir = ExcludeTrailingPathDelimiter(Part);
        if (IsPseudo(Dir, kDesktop)) {
            // The desktop starts with an entry leading to the drives folder, followed by the files
            // of the real desktop folder, if there is one.
            const int32_t Idx = AppendFileEntry(kDrives, true, false, false, true);
            // This source type is what IsFolderIndex looks at, so it is what makes the entry open
            // as a folder.
            if (Idx >= 0)
                ImageInfo(Idx)->SourceType = TRSSourceType::rsstFolderIcon;
            const std::string Desktop = XdgUserFolder("DESKTOP");
            if (!Desktop.empty())
                FillFolder(Desktop);
        } else if (IsPseudo(Dir, kDrives)) {
            FillWithDrives();
            // As a part of the drives folder a failing device list is passed over silently; the
            // devices folder itself reports the error.
            if (fShowDevices)
                FillWithDevices(false);
        } else if (IsPseudo(Dir, kDevices)) {
            FillWithDevices(true);
        } else {
            FillFolder(Part == "/" ? Part : Dir); // a device folder through the device browser
        }
    };
    // A device folder that cannot be opened raises: the view is left readable.
    try {
        for (const std::string& Part : Parts)
            FillPart(Part);
    } catch (...) {
        UnlockUpdate();
        throw;
    }
    // Sorting comes before the selection is restored, and Deselect clears whatever filling or
    // sorting has selected.
    RefreshSorting();
    Deselect();
    if (!Keep.empty())
        SetSelectedFilename(Keep);
    UnlockUpdate();
    // Raised after the unlock, when the listing is complete and the view may be used by the
    // handler.
    if (NewFolder && OnFolderChanged)
        OnFolderChanged(this);
    // Last, after the handler: StartWatching asks for the current folder again, so it follows a
    // change made there.
    if (fAutoRefresh)
        StartWatching();
}

void TRastrumFolderMView::RefreshFileList() {
    if (fFolder.empty()) {
        // Only the entries whose files are gone leave.
        for (int32_t I = ImageCount() - 1; I >= 0; --I) {
            const std::string F = GetImageFileName(I);
            struct stat St {};
            // Entries without a file name are kept, as there is no file to look for.
            if (!F.empty() && ::stat(F.c_str(), &St) != 0)
                DeleteImage(I);
        }
        return;
    }
    ReadFileList(false);
}

void TRastrumFolderMView::RefreshSorting() {
    fNeedRefreshSorting = false;
    // The base's lock, paired with the base's unlock below, goes round this class's UnlockUpdate.
    TRastrumMView::LockUpdate();
    const std::string Keep = SelectedFilename();
    // Custom order without a handler, like no order at all, leaves the entries as they stand.
    if (fSortOrder == TRSRastrumMViewSortBy::rssbCustom && OnCustomSortCompare)
        Sort(OnCustomSortCompare);
    else if (fSortOrder != TRSRastrumMViewSortBy::rssbNone && fSortOrder != TRSRastrumMViewSortBy::rssbCustom)
        Sort(fSortOrder, fSortOptions);
    // Sorting moves the entries, so the selected one is found again by its name.
    if (!Keep.empty())
        SetSelectedFilename(Keep);
    TRastrumMView::UnlockUpdate(); // the base's: no deferred work of ours while sorting
}

int32_t TRastrumFolderMView::UnlockUpdate() {
    // The last unlock does what became due meanwhile: the listing, else the sort.
    if (LockUpdateCount() == 1) {
        // The listing sorts as well, hence the "else". The lock count is still 1 here, so the lock
        // pairs inside these calls end at 1 and do not come back into this branch.
        if (fNeedRefreshFileList && !fFolder.empty())
            ReadFileList(true);
        else if (fNeedRefreshSorting)
            RefreshSorting();
    }
    return TRastrumMView::UnlockUpdate();
}

// Answers a change of what is listed. Without a lock it reads again and keeps the selection; under
// a lock it marks the listing as due. With no folder set there is nothing to read, and the mark
// stays as it was.
void TRastrumFolderMView::ListingSettingChanged() {
    StopWatching();
    if (LockUpdateCount() > 0 || fFolder.empty())
        fNeedRefreshFileList = !fFolder.empty() || fNeedRefreshFileList;
    else
        ReadFileList(false);
}

void TRastrumFolderMView::SetFileTypes(TRSFolderFileTypes Value) {
    SetListingSetting(fFileTypes, Value);
}

void TRastrumFolderMView::SetFileTypesMask(const std::string& Value) {
    if (Value != fFileTypesMask) {
        fFileTypesMask = Value;
        // For the other file types the mask is just stored until the custom type is chosen.
        if (fFileTypes == TRSFolderFileTypes::rsfCustom)
            ListingSettingChanged();
    }
}

void TRastrumFolderMView::SetExclusionMask(const std::string& Value) {
    SetListingSetting(fExclusionMask, Value);
}

void TRastrumFolderMView::SetShowFolders(bool Value) {
    SetListingSetting(fShowFolders, Value);
}

void TRastrumFolderMView::SetShowHiddenFiles(bool Value) {
    SetListingSetting(fShowHiddenFiles, Value);
}

void TRastrumFolderMView::SetShowDevices(bool Value) {
    SetListingSetting(fShowDevices, Value);
}

// Adds or removes one option and keeps the rest. Setting an option to the state it already has
// ends in SetSortOrderEx without a new sort.
void TRastrumFolderMView::SetSortOption(TRSMSortOption Option, bool On) {
    const TRSMSortOptions One{Option};
    SetSortOrderEx(fSortOrder, On ? fSortOptions + One : fSortOptions - One);
}

void TRastrumFolderMView::SetSortOrderEx(TRSRastrumMViewSortBy xSortOrder, bool bSortAscending,
                                         bool bSortCaseSensitive) {
    // Natural sorting, which this form does not name, stays as it was.
    TRSMSortOptions Options = fSortOptions;
    // Both are cleared first and then set again as asked, so the result does not depend on their
    // earlier state.
    Options.Exclude(TRSMSortOption::rssDescending);
    Options.Exclude(TRSMSortOption::rssCaseSensitive);
    if (!bSortAscending)
        Options.Include(TRSMSortOption::rssDescending);
    if (bSortCaseSensitive)
        Options.Include(TRSMSortOption::rssCaseSensitive);
    SetSortOrderEx(xSortOrder, Options);
}

void TRastrumFolderMView::SetSortOrder(TRSRastrumMViewSortBy Value) {
    SetSortOrderEx(Value, fSortOptions);
}

void TRastrumFolderMView::SetSortOptions(TRSMSortOptions Value) {
    SetSortOrderEx(fSortOrder, Value);
}

// The other sort setters end here. The same order with the same options does nothing; under a lock
// the sort is left to the last unlock.
void TRastrumFolderMView::SetSortOrderEx(TRSRastrumMViewSortBy xSortOrder, TRSMSortOptions xSortOptions) {
    if (xSortOrder == fSortOrder && xSortOptions == fSortOptions)
        return;
    fSortOrder = xSortOrder;
    fSortOptions = xSortOptions;
    if (LockUpdateCount() > 0)
        fNeedRefreshSorting = true;
    else
        RefreshSorting();
}

// --- navigation ---

int32_t TRastrumFolderMView::EntryIndex(int32_t idx) {
    // -999 stands for the current entry: the visible frame in single display, otherwise the
    // selected image. The result can still be out of range, so callers check it.
    if (idx == -999)
        return DisplayMode() == TRSMDisplayMode::mdSingle ? VisibleFrame() : SelectedImage();
    return idx;
}

bool TRastrumFolderMView::IsFolderIndex(int32_t idx) {
    // Covers the index of an empty selection too, which spares OpenFolder a check of its own.
    if (idx < 0 || idx >= ImageCount())
        return false;
    const TRSSourceType T = ImageInfo(idx)->SourceType;
    return T == TRSSourceType::rsstFolderIcon || T == TRSSourceType::rsstDeviceIcon;
}

bool TRastrumFolderMView::OpenFolder(int32_t idx) {
    idx = EntryIndex(idx);
    if (!IsFolderIndex(idx))
        return false;
    // The entry's name may also be a pseudo folder or a "WPD:" name; SetFolder takes these like a
    // path.
    SetFolder(GetImageFileName(idx));
    return true;
}

// An empty answer means there is nothing above. On the file system "/a/b/" leads to "/a/" and
// "/a/" to "/".
std::string TRastrumFolderMView::ParentFolder() const {
    const std::string Cur = CurrentFolder();
    if (Cur.empty() || IsPseudo(Cur, kDrives))
        return {};
    // The desktop and the devices folder both lie directly below the drives folder, which is the
    // top.
    if (IsPseudo(Cur, kDesktop) || IsPseudo(ExcludeTrailingPathDelimiter(Cur), kDevices))
        return kDrives;
    const std::string Dir = ExcludeTrailingPathDelimiter(Cur);
    if (Dir.compare(0, 4, "WPD:") == 0) {
        // "WPD:device\\storage\\folder": a device's own folder is in the drives folder.
        const size_t Back = Dir.rfind('\\');
        // "WPD:cam\\store\\dcim" leads to "WPD:cam\\store", and "WPD:cam" to the drives folder.
        return Back == std::string::npos ? std::string(kDrives) : Dir.substr(0, Back);
    }
    // Above the root there is the drives folder, but only with special folders enabled.
    if (Dir.empty() || Dir == "/")
        return fEnableSpecialFolders ? kDrives : std::string();
    const size_t Slash = Dir.rfind('/');
    if (Slash == std::string::npos)
        return {};
    return Dir.substr(0, Slash + 1);
}

bool TRastrumFolderMView::OpenParentFolder() {
    const std::string Parent = ParentFolder();
    if (Parent.empty())
        return false;
    SetFolder(Parent);
    return true;
}

// Turns the current folder into something the file system can use. The desktop becomes its real
// path; drives and devices become empty, which callers read as "no directory here". "WPD:" names
// pass unchanged, so callers test for that prefix themselves.
std::string TRastrumFolderMView::NormalizeFolder(const std::string& sFolder) const {
    if (IsPseudo(sFolder, kDesktop)) {
        const std::string D = XdgUserFolder("DESKTOP");
        return D.empty() ? D : D + "/";
    }
    if (IsPseudo(ExcludeTrailingPathDelimiter(sFolder), kDrives) ||
        IsPseudo(ExcludeTrailingPathDelimiter(sFolder), kDevices))
        return {};
    return sFolder;
}

// Adds an entry for each portable device found. ErrorBox decides whether a failed search is shown
// to the user or just adds nothing.
void TRastrumFolderMView::FillWithDevices(bool ErrorBox) {
    TRSPortableDevices& Devices = PortableDevices();
    Devices.SetHideEmptyDevices(false);
    if (!Devices.RefreshDevices()) {
        if (ErrorBox)
            MessageDlg("Unable to list the portable devices\n\n" + Devices.LastError(), TMsgDlgType::mtError,
                       {TMsgDlgBtn::mbOK});
        return;
    }
    for (int32_t I = 0; I < Devices.DeviceCount(); ++I) {
        const TRSPortableDevice D = Devices.GetDevices(I);
        // A device without a friendly name is listed under its description.
        const std::string Name = D.FriendlyName.empty() ? D.Description : D.FriendlyName;
        // The prefix marks the name as a device folder for the tests on "WPD:" across this class.
        const int32_t Idx = AppendFileEntry("WPD:" + Name, true, false, false, true);
        if (Idx >= 0)
            ImageInfo(Idx)->SourceType = TRSSourceType::rsstDeviceIcon;
    }
}

bool TRastrumFolderMView::InDeviceFolder() const {
    return NormalizeFolder(CurrentFolder()).compare(0, 4, "WPD:") == 0;
}

// --- entries ---

int32_t TRastrumFolderMView::IndexOfFile(const std::string& sFilename) {
    // The delimiter is dropped on both sides, so "/a/b/" finds the entry "/a/b". Letter case
    // counts, and the first match is returned.
    const std::string Want = ExcludeTrailingPathDelimiter(sFilename);
    for (int32_t I = 0; I < ImageCount(); ++I)
        if (ExcludeTrailingPathDelimiter(GetImageFileName(I)) == Want)
            return I;
    return -1;
}

// Puts one existing file or folder into the view without reading the folder again. False means it
// does not exist or, with bCheckFileType, that the listing's rules refuse it.
bool TRastrumFolderMView::InsertFile(int32_t idx, const std::string& sFilename, bool bSelectIt,
                                     bool bCheckFileType) {
    const std::string Name = ExcludeTrailingPathDelimiter(sFilename);
    struct stat St {};
    if (Name.empty() || ::stat(Name.c_str(), &St) != 0)
        return false;
    const bool IsFolder = S_ISDIR(St.st_mode);
    if (bCheckFileType && !IsFolder && !S_ISREG(St.st_mode))
        return false; // a FIFO, socket or device is listed no more than by the folder's listing
    if (bCheckFileType) {
        const bool Custom = fFileTypes == TRSFolderFileTypes::rsfCustom;
        // Built from the same settings that ReadFileList passes on, so a file reported by the
        // watch is accepted or refused as a full listing would do it. Change the two together.
        const TRSFillRules Rules{
            Custom || fFileTypes == TRSFolderFileTypes::rsfAllFiles,
            SplitExtensionList(fExclusionMask),
            SplitExtensionList(Custom ? MaskListToExtensions(fFileTypesMask) : std::string()),
            fFileTypes != TRSFolderFileTypes::rsfAllImages,
            fShowHiddenFiles,
            fShowFolders,
            ""};
        if (!Rules.Accepts(Name, IsFolder))
            return false;
    }
    // Any index is accepted: -5 inserts at the start, one past the end appends.
    idx = std::clamp(idx, 0, ImageCount());
    InsertImage(idx, Name, fLoadOnDemand, bSelectIt);
    TRSImageInfo* Info = ImageInfo(idx);
    if (Info) {
        ReadFileInfo(*Info);
        // Set after ReadFileInfo, so that the folder mark is the one that remains.
        if (IsFolder)
            Info->SourceType = TRSSourceType::rsstFolderIcon;
    }
    return true;
}

int32_t TRastrumFolderMView::AppendFile(const std::string& sFilename, bool bSelectIt, bool bCheckFileType) {
    // The count before the insertion is the index the new entry gets.
    const int32_t At = ImageCount();
    return InsertFile(At, sFilename, bSelectIt, bCheckFileType) ? At : -1;
}

// Takes the entry out of the view and returns the index it had, or -1 if it was not listed.
int32_t TRastrumFolderMView::RemoveFile(const std::string& sFilename) {
    const int32_t Idx = IndexOfFile(sFilename);
    if (Idx >= 0)
        DeleteImage(Idx);
    return Idx;
}

// Renames on disk within the same folder and keeps the view in step. Device entries and names that
// would leave the folder are refused.
bool TRastrumFolderMView::RenameFile(int32_t idx, const std::string& NewName) {
    idx = EntryIndex(idx);
    if (idx < 0 || idx >= ImageCount())
        return false;
    const std::string Old = ExcludeTrailingPathDelimiter(GetImageFileName(idx));
    // A name with a separator or ".." would move the file out of its folder.
    if (Old.empty() || !IsValidEntryName(NewName) || Old.compare(0, 4, "WPD:") == 0)
        return false;
    std::string Name = NewName;
    // A file keeps its type when the new name has no extension: "photo" for "IMG.JPG" becomes
    // "photo.jpg", in lower case. Folders are left as typed.
    if (ExtensionWithDot(Name).empty() && !IsFolderIndex(idx))
        Name += LowerCase(ExtensionWithDot(Old));
    const size_t Slash = Old.rfind('/');
    const std::string Dir = Slash == std::string::npos ? std::string() : Old.substr(0, Slash + 1);
    // Names differ by letter case here: only the same bytes are the same name.
    if (Dir + Name == Old)
        return true;
    if (!ShellRenameFile(Old, Name, false, true, true, true))
        return false;
    // With a running watch the entry is changed by WatchNotify. Otherwise the new entry is added
    // and selected first, then the old one is removed, looked up by name.
    if (!Watching() && AppendFile(Dir + Name, true, true) >= 0)
        DeleteImage(IndexOfFile(Old));
    return true;
}

bool TRastrumFolderMView::RenameFileInPlace() {
    ShowTextEditor(false);
    // Tells that the editor was asked for, not that anything was renamed.
    return true;
}

bool TRastrumFolderMView::SetDisplayText(int32_t idx, TRSMTextPos Position, const std::string& NewText) {
    // The cast relies on the text positions being numbered top, bottom, info, as DefaultTextOfLine
    // expects.
    const TRSRastrumMViewDefaultText Kind = DefaultTextOfLine(*this, static_cast<int32_t>(Position));
    if (Kind == TRSRastrumMViewDefaultText::rsdtFilename)
        return RenameFile(idx, NewText);
    // The shown text lacks the extension, so it is put back here. For "my.trip" on a JPG this
    // matters, as RenameFile alone would take ".trip" for the extension.
    if (Kind == TRSRastrumMViewDefaultText::rsdtFilenameNoExt)
        return RenameFile(idx, NewText + ExtensionWithDot(GetImageFileName(idx)));
    return TRastrumMView::SetDisplayText(idx, Position, NewText);
}

// Creates a folder in the first folder shown. Drives, devices and device folders have no directory
// to create it in, so they answer false.
bool TRastrumFolderMView::CreateNewFolder(const std::string& FolderName) {
    const std::string Cur = NormalizeFolder(CurrentFolder());
    const bool FileSystem = !Cur.empty() && Cur.compare(0, 4, "WPD:") != 0;
    const std::string Name = Trim(FolderName);
    // An empty name creates nothing and answers whether a folder could be created here.
    if (Name.empty())
        return FileSystem;
    if (!FileSystem || !IsValidEntryName(Name))
        return false;
    const std::string Full = IncludeTrailingPathDelimiter(Cur) + Name;
    // The process's umask takes rights away from 0777. An existing entry of that name makes the
    // call fail and is reported like other errors.
    if (::mkdir(Full.c_str(), 0777) != 0) {
        // Saved at once, because building the message may change errno.
        const int Err = errno;
        MessageDlg("Unable to create \"" + Name + "\"\n\n" + std::strerror(Err), TMsgDlgType::mtError,
                   {TMsgDlgBtn::mbOK});
        return false;
    }
    // A running watch reports the new folder itself.
    if (!Watching())
        AppendFile(Full, true, true);
    return true;
}

// --- watching ---

bool TRastrumFolderMView::Watching() const {
    // The monitor object stays after a stop, so its existence alone does not mean that changes are
    // followed.
    return fFolderMonitor && fFolderMonitor->Running();
}

void TRastrumFolderMView::SetAutoRefresh(bool Value) {
    if (Value == fAutoRefresh)
        return;
    fAutoRefresh = Value;
    if (Value)
        StartWatching();
    else
        StopWatching();
}

void TRastrumFolderMView::StartWatching() {
    // Watches the first folder only. The desktop is watched at its real path, while drives and
    // devices give an empty one and are not watched.
    const std::string Dir = NormalizeFolder(CurrentFolder());
    if (Dir.empty() || Dir.compare(0, 4, "WPD:") == 0)
        return;
    // Made once and used again for later folders; Stop and SetPath below move it.
    if (!fFolderMonitor) {
        fFolderMonitor = std::make_unique<TRSFolderWatch>();
        fFolderMonitor->SetWatchOptions({TWatchOption::woFileName, TWatchOption::woFolderName});
        fFolderMonitor->SetWatchActions({TWatchAction::waAdded, TWatchAction::waRemoved,
                                         TWatchAction::waRenamedOld, TWatchAction::waRenamedNew});
        fFolderMonitor->OnNotify = [this](TObject*, TWatchAction Action, const std::string& FileName) {
            WatchNotify(Action, FileName);
        };
        fFolderMonitor->OnError = [this](TObject*, int32_t Code, const std::string&) {
            // Changes were lost: read the folder again (the view stays usable).
            if (Code == FOLDER_WATCH_OVERFLOW)
                RefreshFileList();
        };
    }
    fFolderMonitor->Stop();
    fFolderMonitor->SetPath(ExcludeTrailingPathDelimiter(Dir));
    try {
        fFolderMonitor->Start();
    } catch (const ERSException&) {
        // A folder that cannot be watched is listed without following it.
    }
}

void TRastrumFolderMView::StopWatching() {
    if (fFolderMonitor)
        fFolderMonitor->Stop();
}

// Applies one change on disk to the view. A rename arrives as two notices, old name then new, and
// fRenamedSelected carries the selection from the first to the second.
void TRastrumFolderMView::WatchNotify(TWatchAction Action, const std::string& FileName) {
    switch (Action) {
    case TWatchAction::waAdded:
    case TWatchAction::waRenamedNew: {
        // A renamed entry that was the selected one is selected under its new name: the
        // selection would otherwise have passed to a neighbour, which the next Delete or
        // Ctrl+X would then take for the file just renamed.
        const bool Select = Action == TWatchAction::waRenamedNew && fRenamedSelected;
        fRenamedSelected = false;
        // An entry already listed is not added twice, and one refused by the listing's rules
        // raises no event.
        if (IndexOfFile(FileName) < 0 && AppendFile(FileName, Select, true) >= 0 && OnAutoRefresh)
            OnAutoRefresh(this, Action, FileName);
        break;
    }
    case TWatchAction::waRemoved:
    case TWatchAction::waRenamedOld: {
        const int32_t Idx = IndexOfFile(FileName);
        // Worked out before RemoveFile, which moves the selection. With several images selected
        // the flag stays false and the new name is added unselected.
        fRenamedSelected = Action == TWatchAction::waRenamedOld && Idx >= 0 && Idx == SelectedImage() &&
                           MultiSelectedImagesCount() <= 1;
        if (RemoveFile(FileName) >= 0 && OnAutoRefresh)
            OnAutoRefresh(this, Action, FileName);
        break;
    }
    default:
        break;
    }
}

// --- input ---

void TRastrumFolderMView::KeyUp(TVirtualKey& Key, const TShiftState& Shift) {
    TRastrumMView::KeyUp(Key, Shift);
    // A key of 0 means the base class has used it up; the branches below mark their keys in the
    // same way.
    if (Key == 0)
        return;
    const auto& Settings = *GetGlobalSettings();
    const TShortCut Sc = ShortCut(Key, Shift);
    // A shortcut of 0 is an unassigned one, so it must not match a key that has no shortcut
    // either.
    auto Is = [&](TRSKeyboardShortcut S) { return Sc != 0 && Sc == Settings.KeyboardShortcuts(S); };
    if (fFolderInteract.Contains(TRSFolderInteractOption::rsboEnableFolderShortcuts) && FolderKey(Key, Shift))
        return;
    if (!fFolderInteract.Contains(TRSFolderInteractOption::rsboEnableFileShortcuts))
        return;
    // Shift is left out of the comparison so that both Delete and Shift+Delete arrive here;
    // whether it was held is passed on to the delete call.
    TShiftState NoShift = Shift;
    NoShift.Exclude(TShiftStateItem::ssShift);
    const TShortCut DeleteKey = Settings.KeyboardShortcuts(TRSKeyboardShortcut::rssDelete);
    if (DeleteKey != 0 && ShortCut(Key, NoShift) == DeleteKey) {
        Key = 0;
        DeleteSelectedFilesFromFolder(Shift.Contains(TShiftStateItem::ssShift));
    } else if (Is(TRSKeyboardShortcut::rssCopy)) {
        Key = 0;
        CopySelectedFilesToClipboard();
    } else if (Is(TRSKeyboardShortcut::rssCut)) {
        Key = 0;
        CutSelectedFilesToClipboard();
    } else if (Is(TRSKeyboardShortcut::rssPaste)) {
        Key = 0;
        PasteFilesFromClipboard();
    } else if (Is(TRSKeyboardShortcut::rssSystemMenu) && fPopupMenuUseSystem && !PopupMenu() &&
               PopupMenus().Empty()) {
        Key = 0;
        // From the keyboard: under the selected entry's caption (the top left without one).
        const int32_t Sel = SelectedImage();
        const TRect R = Sel >= 0 ? GetTextRect(Sel, TRSMTextPos::rsmtpBottom) : TRect{};
        PopupSystemMenu(R.Left, R.Bottom);
    } else if (Is(TRSKeyboardShortcut::rssProperties)) {
        Key = 0;
        ExecuteFile(-999, TShellExecuteVerb::sevProperties);
    }
}

// Handles the keys for moving between folders and returns whether it used the key; false lets
// KeyUp go on to the file shortcuts.
bool TRastrumFolderMView::FolderKey(TVirtualKey& Key, const TShiftState& Shift) {
    const auto& Settings = *GetGlobalSettings();
    const TShortCut Sc = ShortCut(Key, Shift);
    // Enter is left alone when the combination is the Properties shortcut, which KeyUp handles.
    // Otherwise it is used up even if the selected entry is not a folder.
    if (Key == vkReturn && Sc != Settings.KeyboardShortcuts(TRSKeyboardShortcut::rssProperties)) {
        Key = 0;
        OpenFolder(-999);
    } else if (Key == vkBack ||
               (Sc != 0 && Sc == Settings.KeyboardShortcuts(TRSKeyboardShortcut::rssOpenParent))) {
        Key = 0;
        OpenParentFolder();
    } else if (Sc != 0 && Sc == Settings.KeyboardShortcuts(TRSKeyboardShortcut::rssRefresh)) {
        Key = 0;
        RefreshFileList();
    } else {
        return false;
    }
    return true;
}

void TRastrumFolderMView::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    // Set before the base's handling, so it is already up to date when that runs.
    fClickedFrameIndex = ImageAtPos(X, Y);
    TRastrumMView::MouseUp(Button, Shift, X, Y);
    // The view's own built-in menus, when it has any, stand in for the desktop's.
    if (Button == TMouseButton::mbRight && fPopupMenuUseSystem && !PopupMenu() && PopupMenus().Empty())
        PopupSystemMenu(X, Y);
}

void TRastrumFolderMView::DoubleClickMessage(const TPoint& ClientPt, const TShiftState& Shift) {
    TRastrumMView::DoubleClickMessage(ClientPt, Shift);
    const int32_t Idx = ImageAtPos(ClientPt.X, ClientPt.Y);
    if (Idx >= 0 && IsFolderIndex(Idx) &&
        fFolderInteract.Contains(TRSFolderInteractOption::rsboOpenFoldersOnDblClick))
        OpenFolder(Idx);
}

// Sorts by what the clicked column shows. The key comes from the column's kind of text, and a kind
// with no matching key leaves the order alone.
void TRastrumFolderMView::ColumnHeaderClick(int32_t Column) {
    if (!fFolderInteract.Contains(TRSFolderInteractOption::rsboClickToSortColumns) || Column < 0 ||
        Column > 2)
        return;
    using K = TRSRastrumMViewDefaultText;
    using S = TRSRastrumMViewSortBy;
    const K Kind = DefaultTextOfLine(*this, Column);
    S Key = S::rssbNone;
    switch (Kind) {
    case K::rsdtFilename:
    case K::rsdtFilenameNoExt:
        Key = S::rssbFilenameWithoutPath;
        break;
    case K::rsdtFilePath:
        Key = S::rssbFilename;
        break;
    case K::rsdtImageDimensions:
    case K::rsdtImageDimAndSize:
        Key = S::rssbImageSize;
        break;
    case K::rsdtFileSize:
        Key = S::rssbFileSize;
        break;
    case K::rsdtFileCreateDate:
    case K::rsdtFileCreateDateTime:
    case K::rsdtFileCreateDateAndSize:
        Key = S::rssbCreateDate;
        break;
    case K::rsdtFileEditDate:
    case K::rsdtFileEditDateTime:
    case K::rsdtFileEditDateAndSize:
        Key = S::rssbEditDate;
        break;
    case K::rsdtFileType:
        Key = S::rssbFileType;
        break;
    case K::rsdtFileExt:
        Key = S::rssbFileExtension;
        break;
    default:
        return;
    }
    TRSMSortOptions Options = fSortOptions;
    // A click on another column keeps the direction: sorted by size descending, a click on the
    // name column sorts by name descending.
    if (ColumnCarriesSortKey(Column)) {
        // The sorted column again: the other direction.
        if (Options.Contains(TRSMSortOption::rssDescending))
            Options -= TRSMSortOptions{TRSMSortOption::rssDescending};
        else
            Options += TRSMSortOptions{TRSMSortOption::rssDescending};
    }
    SetSortOrderEx(Key, Options);
}

// Whether the column shows what the view is sorted by. It is the reverse of the table in
// ColumnHeaderClick: a key added there without a case here would get no mark and never change
// direction.
bool TRastrumFolderMView::ColumnCarriesSortKey(int32_t Column) const {
    if (Column < 0 || Column > 2)
        return false;
    using K = TRSRastrumMViewDefaultText;
    using S = TRSRastrumMViewSortBy;
    const K k = DefaultTextOfLine(*this, Column);
    const auto In = [k](std::initializer_list<K> Kinds) {
        return std::find(Kinds.begin(), Kinds.end(), k) != Kinds.end();
    };
    switch (fSortOrder) {
    case S::rssbFilename:
        return k == K::rsdtFilePath;
    // The three text orders belong to a position, whatever kind of text stands there.
    case S::rssbTopText:
        return Column == 0;
    case S::rssbBottomText:
        return Column == 1;
    case S::rssbInfoText:
        return Column == 2;
    case S::rssbImageSize:
        return In({K::rsdtImageDimensions, K::rsdtImageDimAndSize});
    case S::rssbFilenameWithoutPath:
        return In({K::rsdtFilename, K::rsdtFilenameNoExt});
    case S::rssbFileExtension:
        return k == K::rsdtFileExt;
    case S::rssbFileSize:
        return k == K::rsdtFileSize;
    case S::rssbCreateDate:
        return In({K::rsdtFileCreateDate, K::rsdtFileCreateDateTime, K::rsdtFileCreateDateAndSize});
    case S::rssbEditDate:
        return In({K::rsdtFileEditDate, K::rsdtFileEditDateTime, K::rsdtFileEditDateAndSize});
    case S::rssbFileType:
        return k == K::rsdtFileType;
    default:
        return false;
    }
}

void TRastrumFolderMView::PaintColumnHeader(TCanvas& Canvas, const TRect& Rect, int32_t Column) {
    if (!ColumnCarriesSortKey(Column))
        return;
    // A small mark centred at the top of the caption: pointing up when descending, down
    // when ascending, drawn in the scroll-bar colour with a light inner line.
    constexpr int32_t w = 6, h = 3;
    // Centres the mark, 6 wide: in a column of 100 it starts (100 - 6) / 2 = 47 from the left.
    const int32_t x = Rect.Left + RoundToInt32((Rect.Right - Rect.Left - 6.0) / 2), y = Rect.Top + 1;
    // Names the sort direction, not the mark's: y grows downwards, so the middle point at y, above
    // its neighbours, makes the tip point up.
    const bool down = !SortAscending();
    Canvas.Pen().SetStyle(TPenStyle::psSolid);
    Canvas.Pen().SetWidth(1);
    const auto Line3 = [&](TColor C, TPoint A, TPoint B, TPoint D) {
        Canvas.Pen().SetColor(C);
        Canvas.MoveTo(A.X, A.Y);
        Canvas.LineTo(B.X, B.Y);
        Canvas.LineTo(D.X, D.Y);
    };
    if (down) {
        Line3(clScrollBar, {x, y + h}, {x + w / 2, y}, {x + w + 1, y + h + 1});
        Line3(cl3DLight, {x + 1, y + h}, {x + w / 2, y + 1}, {x + w, y + h + 1});
    } else {
        Line3(clScrollBar, {x, y}, {x + w / 2, y + h}, {x + w + 1, y - 1});
        Line3(cl3DLight, {x + 1, y}, {x + w / 2, y + h - 1}, {x + w, y - 1});
    }
}

void TRastrumFolderMView::ShownChanged(bool Shown) {
    TRastrumMView::ShownChanged(Shown);
    // Acts on the first showing only; hiding the view and showing it again does not bring the
    // default folder back.
    if (!Shown || fHadWindow)
        return;
    fHadWindow = true;
    // First shown holding nothing: the default folder.
    static const char* const kPseudo[] = {"",
                                          kDesktop,
                                          kDrives,
                                          "RSF_ROOT_DIRECTORY",
                                          "RSF_MYDOCUMENTS_FOLDER",
                                          "RSF_MYPICTURES_FOLDER",
                                          "RSF_MYVIDEOS_FOLDER",
                                          kDevices,
                                          "RSF_APPEXE_FOLDER"};
    // Images added before the first showing take precedence over the default folder.
    if (ImageCount() > 0 || fDefaultFolder == TRSDefaultFolder::rsdfNone)
        return;
    // The names above are indexed by the value of fDefaultFolder, so their order has to follow
    // that enumeration.
    const std::string Target = fDefaultFolder == TRSDefaultFolder::rsdfSpecified
                                   ? fFolder
                                   : std::string(kPseudo[static_cast<int>(fDefaultFolder)]);
    // Forced, because a specified folder equals fFolder already and would otherwise be skipped as
    // unchanged; it also leaves fDefaultFolder as it is.
    SetFolderValue(Target, true);
}

bool TRastrumFolderMView::PromptForFolder() {
    // The dialog starts in the current folder, or with an empty path from the drives and devices
    // folders.
    std::string Dir = NormalizeFolder(CurrentFolder());
    if (!SelectDirectory(GetMsgWord(TMsgLanguageWords::RSMsg_SelectAFolderToOpen), Dir) || Dir.empty())
        return false;
    SetFolder(Dir);
    return true;
}

namespace {

// The desktop's action on a file or folder; an error is shown and answers false.
bool RunShellVerb(const std::string& Name, TShellExecuteVerb Verb) {
    // Device entries have no path in the file system that could be handed to the desktop.
    if (Name.empty() || Name.compare(0, 4, "WPD:") == 0)
        return false;
    try {
        ExecuteShellVerb(Name, Verb);
    } catch (const std::exception& E) {
        MessageDlg(E.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return false;
    }
    return true;
}

} // namespace

bool TRastrumFolderMView::ExecuteFolder(TShellExecuteVerb Verb) {
    // In the drives and devices folders the path is empty, so the answer is false and nothing is
    // run.
    return RunShellVerb(ExcludeTrailingPathDelimiter(NormalizeFolder(CurrentFolder())), Verb);
}

bool TRastrumFolderMView::ExecuteFile(int32_t idx, TShellExecuteVerb Verb) {
    idx = EntryIndex(idx);
    if (idx < 0 || idx >= ImageCount())
        return false;
    return RunShellVerb(ExcludeTrailingPathDelimiter(GetImageFileName(idx)), Verb);
}

// Renames the current entry, either in the view's text editor or through a question. Cancelling or
// a blank answer returns false and changes nothing.
bool TRastrumFolderMView::RenameFile(bool InplaceEditing) {
    if (InplaceEditing)
        return RenameFileInPlace();
    const int32_t idx = EntryIndex(-999);
    if (idx < 0 || idx >= ImageCount())
        return false;
    const std::string Old = GetImageFileName(idx);
    std::string Answer;
    if (!InputQuery(GetMsgWord(TMsgLanguageWords::RSMsg_RenameFile) + ": " + Old,
                    GetMsgWord(TMsgLanguageWords::RSMsg_SpecifyNewName), Answer))
        return false;
    Answer = Trim(Answer);
    if (Answer.empty())
        return false;
    // Added here in its own letter case, so "photo" for "IMG.JPG" gives "photo.JPG"; RenameFile
    // would have made it lower case.
    if (ExtensionWithDot(Answer).empty() && !IsFolderIndex(idx))
        Answer += ExtensionWithDot(ExcludeTrailingPathDelimiter(Old));
    return RenameFile(idx, Answer);
}

bool TRastrumFolderMView::CreateNewFolder(const std::string& FolderName, bool PromptForName) {
    if (!PromptForName)
        return CreateNewFolder(FolderName);
    std::string Name;
    // A cancelled question becomes an empty name, for which the call below creates nothing.
    // FolderName is not used when the user is asked.
    if (!InputQuery(GetMsgWord(TMsgLanguageWords::RSMsg_CreateFolder),
                    GetMsgWord(TMsgLanguageWords::RSMsg_NameOfNewFolder), Name))
        Name.clear();
    return CreateNewFolder(Name);
}

} // namespace rs
