// Filling the thumbnail view from a folder, a list, a device or a file's frames, and what its
// entry list part (rsmentryedit.h) asks of it: the container's insertions, removals and
// reorderings with the loads, caches, animation and notices kept in step. Loads under way
// are dropped before a reordering (their indexes would no longer name their entries) and
// asked for again by the next paint.
#include <algorithm>
#include <filesystem>
#include <numeric>

#include "filesearch.h"
#include "rsdefs.h"
#include "rsfileframes.h"
#include "rsformats.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmio.h"
#include "rsmlayoutsettings.h"
#include "rsmselection.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rssignatures.h"
#include "rsxwpd.h"
#include "shellfiles.h"
#include "stringlist.h"
#include "sysutils.h"

namespace rs {

std::vector<std::string> SplitExtensionList(const std::string& List) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : List + ",") {
        if (c == ',') {
            if (!Trim(cur).empty())
                out.push_back(LowerCase(Trim(cur)));
            cur.clear();
        } else {
            cur += c;
        }
    }
    return out;
}

std::string MaskListToExtensions(const std::string& MaskList) {
    // "*.jpg;*.png" becomes "jpg,png".
    std::string mask;
    for (size_t i = 0; i < MaskList.size(); ++i) {
        if (MaskList.compare(i, 2, "*.") == 0)
            ++i;
        else
            mask += MaskList[i] == ';' ? ',' : MaskList[i];
    }
    return mask == "*" ? std::string() : mask;
}

bool TRSFillRules::Accepts(const std::string& FullName, bool IsFolder) const {
    const size_t slash = FullName.rfind('/');
    const std::string name = slash == std::string::npos ? FullName : FullName.substr(slash + 1);
    const bool hidden = !name.empty() && name[0] == '.';
    if ((hidden && !ShowHidden) || (IsFolder && !ShowFolders))
        return false;
    if (IsFolder)
        return true;
    // Whole extensions: "peg" is not "jpeg".
    const size_t dot = name.rfind('.');
    const std::string ext =
        dot == std::string::npos || dot == 0 ? std::string() : LowerCase(name.substr(dot + 1));
    auto listed = [&ext](const std::vector<std::string>& L) {
        return std::find(L.begin(), L.end(), ext) != L.end();
    };
    if (listed(Exclude) || (!Mask.empty() && !listed(Mask)) ||
        (!FilenameFilter.empty() && !MatchesMask(name, FilenameFilter)))
        return false;
    return AllowUnknownFormats || IsKnownFileFormat(FullName, IncludeVideoFiles) ||
           (DetectContent && DetectFileFormat(FullName, 0) != 0);
}

void TRSCustomMView::FillFromDirectory(const std::string& Directory, int32_t Limit, bool AllowUnknownFormats,
                                       const std::string& ExcludeExtensions, bool DetectFileFormat,
                                       const std::string& FilterMask, bool IncludeVideoFiles,
                                       bool LoadOnDemand, TRSRastrumMViewDefaultText DefaultTopText,
                                       TRSRastrumMViewDefaultText DefaultInfoText,
                                       TRSRastrumMViewDefaultText DefaultBottomText, bool bShowHiddenFiles,
                                       bool bShowFolders, const std::string& FilenameFilter) {
    TRSFillRules rules{AllowUnknownFormats,
                       SplitExtensionList(ExcludeExtensions),
                       SplitExtensionList(FilterMask),
                       IncludeVideoFiles,
                       bShowHiddenFiles,
                       bShowFolders,
                       FilenameFilter};
    rules.DetectContent = DetectFileFormat;
    const TFillTexts texts{DefaultTopText, DefaultInfoText, DefaultBottomText};
    if (IsWPDPath(Directory)) {
        FillFromDevice(Directory, Limit, rules, LoadOnDemand, texts);
        return;
    }
    if (SameText(ExcludeTrailingPathDelimiter(Directory), "RSF_DRIVES_FOLDER")) {
        TFillScope scope(*this, false);
        FillWithDrives();
        return;
    }
    // Only folders and regular files are listed, links followed (a dangling one stays): a
    // FIFO, socket or device named like a picture is no picture, and reading one could wait
    // for good. Hidden entries and folders as the rules show them.
    const auto listable = [&rules](const std::filesystem::directory_entry& E, bool& Folder) {
        std::error_code ec;
        const std::string name = E.path().filename().string();
        Folder = E.is_directory(ec);
        if (const auto kind = E.status(ec);
            !Folder && std::filesystem::exists(kind) && !std::filesystem::is_regular_file(kind))
            return false;
        return (rules.ShowHidden || name.empty() || name[0] != '.') && (rules.ShowFolders || !Folder);
    };
    const bool reporting = !LoadOnDemand && OnProgress;
    // The abort flag is the multi-image I/O component's (none made: nobody can set it).
    if (HasMIO())
        MIO().SetAborting(false);
    {
        TFillScope scope(*this, true);
        // The count first, for the progress: the entries listed, up to Limit.
        int32_t counted = 0;
        std::error_code ec;
        if (reporting)
            for (std::filesystem::directory_iterator it(Directory, ec), end;
                 !ec && it != end && (Limit < 0 || counted < Limit); it.increment(ec)) {
                bool folder = false;
                counted += listable(*it, folder);
            }
        int32_t added = 0, seen = 0;
        for (std::filesystem::directory_iterator it(Directory, ec), end; !ec && it != end; it.increment(ec)) {
            bool folder = false;
            if (!listable(*it, folder))
                continue;
            if (reporting)
                OnProgress(this, MulDiv(std::min(seen, counted), 100, std::max(counted, 1)));
            ++seen;
            const std::string name = it->path().filename().string();
            const std::string full = IncludeTrailingPathDelimiter(Directory) + name;
            if (!rules.Accepts(full, folder))
                continue;
            if ((Limit >= 0 && added >= Limit) || (HasMIO() && MIO().Aborting()))
                break;
            const int32_t idx =
                AppendFileEntry(full, folder, !name.empty() && name[0] == '.', true, LoadOnDemand);
            if (idx >= 0) {
                SetEntryTexts(idx, texts, full);
                ++added;
            }
        }
        ArrangeThumbnails();
        int32_t last = ImageCount() - 1;
        while (last >= 0 && GetImageFiltered(last))
            --last;
        if (last >= 0) {
            DeselectNoUpdate(false);
            AddToSelection(last, false);
        }
        fParts->Entries->ResetSort();
    }
    if (!LoadOnDemand) {
        if (OnProgress)
            OnProgress(this, 100);
        if (OnFinishWork)
            OnFinishWork(this);
    }
}

void TRSCustomMView::SetEntryTexts(int32_t idx, const TFillTexts& Texts, const std::string& Name) {
    const auto text = [&Name](TRSRastrumMViewDefaultText Kind) {
        return Kind == TRSRastrumMViewDefaultText::rsdtFilename ? DisplayFileName(Name) : TextTokenOf(Kind);
    };
    SetImageTopText(idx, text(Texts[0]));
    SetImageInfoText(idx, text(Texts[1]));
    SetImageBottomText(idx, text(Texts[2]));
}

TRSPortableDevices& TRSCustomMView::PortableDevices() {
    if (!fParts->PortableDevices)
        fParts->PortableDevices = std::make_unique<TRSPortableDevices>();
    return *fParts->PortableDevices;
}

void TRSCustomMView::FillFromDevice(const std::string& Directory, int32_t Limit, const TRSFillRules& Rules,
                                    bool LoadOnDemand, const TFillTexts& Texts) {
    (void)LoadOnDemand; // device objects always load when shown
    std::string dir = Directory;
    while (dir.size() > 4 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    TRSPortableDevices& d = PortableDevices();
    if (!d.NavigateToFolderPath(dir, false, {TRSWPDObjectType::rswFile, TRSWPDObjectType::rswFolder}))
        throw ERSException(SUnableToNavigateToFolder(d.LastError()));
    TFillScope scope(*this, true);
    int32_t added = 0;
    for (int32_t i = 0; i < d.ObjectCount(); ++i) {
        const TRSWPDObject o = d.GetObjects(i);
        const bool folder = o.ObjectType == TRSWPDObjectType::rswFolder;
        const std::string name = o.Filename.empty() ? o.FriendlyName : o.Filename;
        // Hidden: what the device flags, and dot-files as in a folder of this system.
        if (!Rules.Accepts("/" + name, folder) || (o.IsHidden && !Rules.ShowHidden))
            continue;
        if (Limit >= 0 && added >= Limit)
            break;
        bool allow = true;
        if (OnImageAdd)
            OnImageAdd(this, ImageCount(), o.ID, folder, o.IsHidden, static_cast<int64_t>(o.SizeBytes),
                       o.DateCreated, o.DateModified, allow);
        if (!allow)
            continue;
        const int32_t idx = AppendImage(dir + "\\" + o.FriendlyName, true, false);
        if (TRSImageInfo* info = ImageInfo(idx)) {
            info->FileSize = static_cast<int64_t>(o.SizeBytes);
            info->CreateDate = o.DateCreated;
            info->EditDate = o.DateModified;
            if (folder)
                info->SourceType = TRSSourceType::rsstFolderIcon;
        }
        SetImageID(idx, i);
        SetEntryTexts(idx, Texts, dir + "\\" + o.FriendlyName);
        ++added;
    }
    ArrangeThumbnails();
    fParts->Entries->ResetSort();
}

TRSCustomMView::TFillScope::TFillScope(TRSCustomMView& V, bool Changed) : View(V), SelectionChanged(Changed) {
    View.LockPaint();
}

TRSCustomMView::TFillScope::~TFillScope() {
    View.UnlockPaint();
    View.UpdateEx(true, false);
    if (SelectionChanged)
        View.DoSelectionChanged();
}

int32_t TRSCustomMView::AppendFileEntry(const std::string& Name, bool IsFolder, bool IsHidden,
                                        bool GetFileInfo, bool LoadOnDemand) {
    TRSImageInfo probe(nullptr);
    probe.Filename = Name;
    if (GetFileInfo)
        ReadFileInfo(probe);
    bool allow = true;
    if (OnImageAdd)
        OnImageAdd(this, ImageCount(), Name, IsFolder, IsHidden, probe.FileSize, probe.CreateDate,
                   probe.EditDate, allow);
    if (!allow)
        return -1;
    const int32_t idx = AppendImage(Name, true, false);
    if (TRSImageInfo* info = ImageInfo(idx)) {
        if (GetFileInfo) {
            info->FileSize = probe.FileSize;
            info->CreateDate = probe.CreateDate;
            info->EditDate = probe.EditDate;
        }
        if (IsFolder)
            info->SourceType = TRSSourceType::rsstFolderIcon;
    }
    if (!LoadOnDemand && !IsFolder)
        ObtainImageNow(idx);
    return idx;
}

void TRSCustomMView::FillFromList(const TStrings& ssFiles, const std::string& Directory, bool LoadOnDemand,
                                  TRSRastrumMViewDefaultText DefaultTopText,
                                  TRSRastrumMViewDefaultText DefaultInfoText,
                                  TRSRastrumMViewDefaultText DefaultBottomText, bool GetFileInfo) {
    TFillScope scope(*this, false);
    const std::string dir = Directory.empty() ? std::string() : IncludeTrailingPathDelimiter(Directory);
    for (int32_t i = 0; i < ssFiles.Count(); ++i) {
        const std::string name = dir + ssFiles[i];
        std::error_code ec;
        // Links to folders count as folders.
        const bool folder = GetFileInfo && std::filesystem::is_directory(name, ec);
        const std::string shown = DisplayFileName(name);
        const bool hidden = GetFileInfo && !shown.empty() && shown[0] == '.';
        const int32_t idx = AppendFileEntry(name, folder, hidden, GetFileInfo, LoadOnDemand);
        if (idx < 0)
            continue;
        SetEntryTexts(idx, {DefaultTopText, DefaultInfoText, DefaultBottomText}, name);
    }
    fParts->Entries->ResetSort();
}

bool TRSCustomMView::FillWithDrives() {
    bool any = false;
    for (const std::string& root : MountRoots()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(root, ec))
            continue;
        const int32_t idx = AppendImage(root, true, false);
        if (TRSImageInfo* info = ImageInfo(idx))
            info->SourceType = TRSSourceType::rsstFolderIcon;
        any = true;
    }
    return any;
}

void TRSCustomMView::LoadFromFileOnDemand(const std::string& FileName, bool Append) {
    TFillScope scope(*this, false);
    if (!Append)
        DeleteAllImages();
    const int32_t n = std::max(1, GetFileFrameCount(FileName));
    const int32_t base = ImageCount();
    for (int32_t i = 0; i < n; ++i) {
        InsertImageEx(base + i, TRSMSelectMode::imsNever);
        SetImageFileName(base + i, FileName + "::" + std::to_string(i));
        DoImageAdded(base + i);
    }
}

void TRSCustomMView::EnsureImageLoaded(int32_t idx) {
    if (idx < 0 || idx >= ImageCount())
        return;
    std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
    if (!ImageInfo(idx)->image)
        ObtainImageNow(idx);
}

int32_t TRSCustomMView::Seek(TRSIOSeekDestination Destination) {
    const int32_t n = ImageCount();
    if (n == 0)
        return -1;
    const bool single = fParts->Layout->DisplayMode == TRSMDisplayMode::mdSingle;
    const int32_t cur = single ? fFrame : fParts->Sel->Current();
    int32_t target = cur;
    switch (Destination) {
    case TRSIOSeekDestination::rsioSeekFirst:
        target = FindVisibleImage(0, +1, 0);
        break;
    case TRSIOSeekDestination::rsioSeekLast:
        target = FindVisibleImage(n - 1, -1, 0);
        break;
    case TRSIOSeekDestination::rsioSeekPrior:
        target = cur <= 0 ? cur : FindVisibleImage(cur, -1, 1);
        break;
    case TRSIOSeekDestination::rsioSeekNext:
        target = cur < 0 ? FindVisibleImage(0, +1, 0) : FindVisibleImage(cur, +1, 1);
        break;
    }
    if (target < 0 || !DoSelectionChanging(target))
        return -1;
    if (single) {
        SetVisibleFrame(target);
    } else {
        SetSelectedImageEx(target, true);
        ScrollToSelectedImage();
    }
    return target;
}

void TRSCustomMView::ScrollToSelectedImage() {
    if (fLockPaint > 0 || fLockUpdate > 0)
        return;
    if (fParts->Sel->Current() >= ImageCount())
        fParts->Sel->SetCurrentQuiet(FindVisibleImage(ImageCount() - 1, -1, 0));
    if (!HasParentWindow() || fParts->Sel->Current() < 0 ||
        (fParts->Sel->EnableMultiSelect && fParts->Sel->MultiSelecting))
        return;
    const TRSImageInfo* info = ImageInfo(fParts->Sel->Current());
    const TPoint cell = ThumbSizeInfo(TRSThumbSizeType::itsCell);
    const int32_t cw = ClientWidth(), ch = ClientHeight();
    const auto axis = [](int32_t Origin, int32_t Pos, int32_t Size, int32_t Client, bool First) {
        if (First)
            return 0;
        if (Pos < Origin)
            return Pos;
        if (Pos + Size > Origin + Client)
            return Pos + Size - Client;
        return Origin;
    };
    SetViewXY(axis(fViewX, info->X, cell.X, cw, info->col == 0),
              axis(fViewY, info->Y, cell.Y, ch, info->row == 0));
}

void TRSCustomMView::DisplayImageAt(int32_t idx, int32_t x, int32_t y) {
    const TRSImageInfo* info = ImageInfo(idx);
    if (!info || info->Filtered)
        return;
    SetViewXY(info->X + x, info->Y + y);
}

void TRSCustomMView::FillFromDirectory(const std::string& Directory, TRSFolderFileTypes FileTypes,
                                       const std::string& FilterMask, bool LoadOnDemand,
                                       TRSRastrumMViewDefaultText DefaultTopText,
                                       TRSRastrumMViewDefaultText DefaultInfoText,
                                       TRSRastrumMViewDefaultText DefaultBottomText, bool bShowHiddenFiles,
                                       bool bShowFolders) {
    const bool custom = FileTypes == TRSFolderFileTypes::rsfCustom;
    const std::string mask = custom ? MaskListToExtensions(FilterMask) : std::string();
    FillFromDirectory(Directory, -1, custom || FileTypes == TRSFolderFileTypes::rsfAllFiles, "", false, mask,
                      FileTypes != TRSFolderFileTypes::rsfAllImages, LoadOnDemand, DefaultTopText,
                      DefaultInfoText, DefaultBottomText, bShowHiddenFiles, bShowFolders, "");
}

class TRSCustomMView::TEntriesHost final : public IRSMEntryEditHost {
  public:
    explicit TEntriesHost(TRSCustomMView& View) : V(View) {}
    int32_t EntryCount() override { return V.ImageCount(); }
    std::string EntryName(int32_t idx) override { return V.ImageInfo(idx)->Filename; }
    TRSSourceType EntrySource(int32_t idx) override { return V.ImageInfo(idx)->SourceType; }
    std::string EntryText(int32_t idx, TRSMTextPos Position) override {
        return V.GetDisplayText(idx, Position, false, false);
    }
    int64_t EntryPixels(int32_t idx) override {
        return static_cast<int64_t>(V.GetImageOriginalWidth(idx)) * V.GetImageOriginalHeight(idx);
    }
    int64_t EntryFileSize(int32_t idx) override { return V.GetImageFileSize(idx); }
    TDateTime EntryDate(int32_t idx, bool Edit) override { return V.FileDate(idx, Edit); }
    std::string EntryFileType(int32_t idx) override { return V.GetImageFileType(idx); }
    bool EntriesFixed() override { return V.fMBitmap->IsVirtual(); }
    void Rearrange(const std::function<void()>& Change) override {
        V.AbortAllLoads();
        std::lock_guard<std::recursive_mutex> lock(V.fParts->ThreadCS);
        V.LockUpdate();
        Change();
        --V.fLockUpdate;
    }
    void SwapEntries(int32_t A, int32_t B) override { V.fMBitmap->SwapImages(A, B); }
    void MoveEntry(int32_t idx, int32_t Destination) override { V.fMBitmap->MoveImage(idx, Destination); }
    void EntriesReordered() override { V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral); }
    void InsertEntry(int32_t idx) override {
        V.fParts->AllDisplayed = false;
        {
            std::lock_guard<std::recursive_mutex> lock(V.fParts->ThreadCS);
            V.fMBitmap->InsertImage(idx);
            V.ShiftLoadIndexes(idx, 1);
        }
        ++V.fFilteredCount;
        if (TRSAnimation* a = V.fParts->Animation.get(); a && a->ImageCount() + 1 == V.ImageCount())
            a->InsertImage(std::min(idx, V.ImageCount() - 1));
    }
    void EntryCreated(int32_t idx) override {
        if (V.OnCreateImage)
            V.OnCreateImage(&V, idx);
    }
    void EntryAdded(int32_t idx) override { V.DoImageAdded(idx); }
    void EntryLeaving(int32_t idx) override {
        V.CancelImageLoad(idx);
        if (V.OnDestroyImage)
            V.OnDestroyImage(&V, idx);
        if (const TRSImageInfo* info = V.ImageInfo(idx); info && info->image) {
            if (info->image == V.fParts->HeldImage)
                V.ReleaseHeldBitmap(true);
            V.ClearImageCache(idx);
        }
    }
    void RemoveEntry(int32_t idx) override {
        {
            // A loader finishing now must see the entries and its index moved together.
            std::lock_guard<std::recursive_mutex> lock(V.fParts->ThreadCS);
            V.fMBitmap->DeleteImage(idx);
            V.ShiftLoadIndexes(idx + 1, -1);
        }
        --V.fFilteredCount;
        if (V.fParts->Animation)
            V.fParts->Animation->DeleteImage(idx);
    }
    void EntryCountChanged() override {
        V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
        V.fParts->Controls->ForgetCheckedCount();
    }
    void EntriesRefresh(bool ShowCurrent) override {
        V.UpdateEx(false, ShowCurrent && V.fSelectedImageAlwaysVisible);
    }
    void EntriesChanged() override { V.DoChanged(); }
    void EntriesSelectionChanged() override { V.DoSelectionChanged(); }

  private:
    TRSCustomMView& V;
};

std::unique_ptr<IRSMEntryEditHost> TRSCustomMView::NewEntriesHost(TRSCustomMView& View) {
    return std::make_unique<TEntriesHost>(View);
}

void TRSCustomMView::ProbeLastSort(TRSRastrumMViewSortBy& OrderBy, bool& Ascending,
                                   bool& CaseSensitive) const {
    fParts->Entries->ProbeLastSort(OrderBy, Ascending, CaseSensitive);
}

int32_t TRSCustomMView::CompareEntries(int32_t A, int32_t B, TRSRastrumMViewSortBy OrderBy,
                                       const TRSMSortOptions& Options) {
    return fParts->Entries->Compare(A, B, OrderBy, Options);
}

void TRSCustomMView::Sort(TRSRastrumMViewSortBy OrderBy, bool Ascending, bool CaseSensitive) {
    Sort(OrderBy, SortOptionsOf(Ascending, CaseSensitive));
}

void TRSCustomMView::Sort(TRSRastrumMViewSortBy OrderBy, const TRSMSortOptions& SortOptions) {
    fParts->Entries->Sort(OrderBy, SortOptions);
}

void TRSCustomMView::Sort(const TRSRastrumMViewSortCompare& Compare) {
    fParts->Entries->Sort(Compare);
}

void TRSCustomMView::MoveImage(int32_t idx, int32_t destination) {
    fParts->Entries->Move(idx, destination);
}

void TRSCustomMView::MoveSelectedImagesTo(int32_t beforeImage, bool UseDisplayOrder) {
    fParts->Entries->MoveSelectedTo(beforeImage, UseDisplayOrder);
}

} // namespace rs
