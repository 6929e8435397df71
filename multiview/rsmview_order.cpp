// Reordering the thumbnail view's entries: sorting by a key or a caller's comparison, and
// moving one entry or the whole selection. The selection follows through the selection
// model; loads under way are dropped first (their indexes would no longer name their
// entries) and asked for again by the next paint.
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

namespace {

bool IsFolderEntry(const TRSImageInfo& I) {
    return I.SourceType == TRSSourceType::rsstFolderIcon;
}

int32_t Sign(int64_t v) {
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

std::string ExtensionOf(const std::string& Name) {
    const std::string shown = DisplayFileName(Name);
    const size_t dot = shown.rfind('.');
    return dot == std::string::npos ? std::string() : shown.substr(dot);
}

} // namespace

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
        fParts->CurrentSortBy = TRSRastrumMViewSortBy::rssbFilename;
        fParts->CurrentSortOptions.Clear();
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
    fParts->CurrentSortBy = TRSRastrumMViewSortBy::rssbFilename;
    fParts->CurrentSortOptions.Clear();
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
    fParts->CurrentSortBy = TRSRastrumMViewSortBy::rssbFilename;
    fParts->CurrentSortOptions.Clear();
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

void TRSCustomMView::ProbeLastSort(TRSRastrumMViewSortBy& OrderBy, bool& Ascending,
                                   bool& CaseSensitive) const {
    OrderBy = fParts->CurrentSortBy;
    Ascending = !fParts->CurrentSortOptions.Contains(TRSMSortOption::rssDescending);
    CaseSensitive = fParts->CurrentSortOptions.Contains(TRSMSortOption::rssCaseSensitive);
}

int32_t TRSCustomMView::CompareEntries(int32_t A, int32_t B, TRSRastrumMViewSortBy OrderBy,
                                       const TRSMSortOptions& Options) {
    using enum TRSRastrumMViewSortBy;
    const TRSImageInfo& a = *ImageInfo(A);
    const TRSImageInfo& b = *ImageInfo(B);
    const bool cs = Options.Contains(TRSMSortOption::rssCaseSensitive);
    const bool natural = Options.Contains(TRSMSortOption::rssNaturalSorting);
    const int32_t sign = Options.Contains(TRSMSortOption::rssDescending) ? -1 : 1;
    const bool va = a.SourceType == TRSSourceType::rsstDeviceIcon,
               vb = b.SourceType == TRSSourceType::rsstDeviceIcon;
    if (va != vb)
        return sign * (va ? 1 : -1);
    // Drive roots are the mounted volumes' roots among the folders.
    const bool fa = IsFolderEntry(a), fb = IsFolderEntry(b);
    const bool da = fa && IsMountRoot(a.Filename), db = fb && IsMountRoot(b.Filename);
    if (da != db)
        return sign * (da ? 1 : -1);
    if (fa != fb)
        return sign * (fa ? -1 : 1);
    if ((fa || va) &&
        (OrderBy == rssbFilename || OrderBy == rssbImageSize || OrderBy == rssbFilenameWithoutPath ||
         OrderBy == rssbFileExtension || OrderBy == rssbFileSize || OrderBy == rssbFileType)) {
        const bool ra = SameText(a.Filename, "RSF_DRIVES_FOLDER"),
                   rb = SameText(b.Filename, "RSF_DRIVES_FOLDER");
        if (ra || rb)
            return ra == rb ? 0 : sign * (ra ? -1 : 1);
        auto caption = [](const std::string& n) { return n.size() > 3 ? DisplayFileName(n) : n; };
        return sign * CompareDisplayNames(caption(a.Filename), caption(b.Filename), cs, false);
    }
    int32_t r = 0;
    bool tieByName = true;
    switch (OrderBy) {
    case rssbFilename:
        r = fParts->NameKeys ? fParts->NameKeys->Compare(static_cast<size_t>(A), static_cast<size_t>(B))
                             : CompareDisplayNames(a.Filename, b.Filename, cs, natural);
        tieByName = false;
        break;
    case rssbTopText:
    case rssbBottomText:
    case rssbInfoText: {
        const TRSMTextPos p = OrderBy == rssbTopText      ? TRSMTextPos::rsmtpTop
                              : OrderBy == rssbBottomText ? TRSMTextPos::rsmtpBottom
                                                          : TRSMTextPos::rsmtpInfo;
        r = CompareDisplayNames(GetDisplayText(A, p, false, false), GetDisplayText(B, p, false, false), cs,
                                false);
        tieByName = false;
        break;
    }
    case rssbImageSize:
        r = Sign(static_cast<int64_t>(GetImageOriginalWidth(A)) * GetImageOriginalHeight(A) -
                 static_cast<int64_t>(GetImageOriginalWidth(B)) * GetImageOriginalHeight(B));
        break;
    case rssbFilenameWithoutPath:
        r = fParts->NameKeys
                ? fParts->NameKeys->Compare(static_cast<size_t>(A), static_cast<size_t>(B))
                : CompareDisplayNames(DisplayFileName(a.Filename), DisplayFileName(b.Filename), cs, natural);
        tieByName = false;
        break;
    case rssbFileExtension:
        r = Sign(CompareText(ExtensionOf(a.Filename), ExtensionOf(b.Filename)));
        break;
    case rssbFileSize:
        r = Sign(GetImageFileSize(A) - GetImageFileSize(B));
        break;
    case rssbCreateDate:
    case rssbEditDate: {
        const bool edit = OrderBy == rssbEditDate;
        const TDateTime x = FileDate(A, edit), y = FileDate(B, edit);
        r = x == y ? 0 : (x < y || !(x > y)) ? -1 : 1;
        break;
    }
    case rssbFileType: {
        auto typeOf = [&](const TRSImageInfo& I) {
            return I.FileTypeIndex >= 0 && I.FileTypeIndex < static_cast<int32_t>(fParts->FileTypeList.size())
                       ? fParts->FileTypeList[static_cast<size_t>(I.FileTypeIndex)]
                       : std::string();
        };
        r = Sign(CompareText(typeOf(a), typeOf(b)));
        break;
    }
    default:
        tieByName = false;
        break;
    }
    if (r == 0 && tieByName)
        r = Sign(CompareStr(a.Filename, b.Filename));
    return sign * r;
}

void TRSCustomMView::ApplyOrder(const std::vector<int32_t>& Order) {
    const int32_t n = static_cast<int32_t>(Order.size());
    // cur[slot] = original index now at slot; where[original] = its slot.
    std::vector<int32_t> cur(static_cast<size_t>(n)), where(static_cast<size_t>(n));
    std::iota(cur.begin(), cur.end(), 0);
    std::iota(where.begin(), where.end(), 0);
    AbortAllLoads();
    std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
    LockUpdate();
    for (int32_t p = 0; p < n; ++p) {
        const int32_t want = Order[static_cast<size_t>(p)];
        if (cur[static_cast<size_t>(p)] == want)
            continue;
        const int32_t s = where[static_cast<size_t>(want)];
        fMBitmap->SwapImages(p, s);
        std::swap(cur[static_cast<size_t>(p)], cur[static_cast<size_t>(s)]);
        where[static_cast<size_t>(cur[static_cast<size_t>(p)])] = p;
        where[static_cast<size_t>(cur[static_cast<size_t>(s)])] = s;
    }
    --fLockUpdate;
}

void TRSCustomMView::Sort(TRSRastrumMViewSortBy OrderBy, bool Ascending, bool CaseSensitive) {
    TRSMSortOptions o;
    if (!Ascending)
        o.Include(TRSMSortOption::rssDescending);
    if (CaseSensitive)
        o.Include(TRSMSortOption::rssCaseSensitive);
    Sort(OrderBy, o);
}

void TRSCustomMView::Sort(TRSRastrumMViewSortBy OrderBy, const TRSMSortOptions& SortOptions) {
    if (OrderBy == TRSRastrumMViewSortBy::rssbFileType) {
        fParts->FileTypeList.clear();
        for (int32_t i = 0; i < ImageCount(); ++i) {
            fParts->FileTypeList.push_back(GetImageFileType(i));
            ImageInfo(i)->FileTypeIndex = i;
        }
    }
    fParts->CurrentSortBy = OrderBy;
    fParts->CurrentSortOptions = SortOptions;
    if (OrderBy != TRSRastrumMViewSortBy::rssbCustom && OrderBy != TRSRastrumMViewSortBy::rssbNone) {
        const TRSMSortOptions o = SortOptions;
        // Names are converted and collated once for the whole sort, not on every comparison.
        std::unique_ptr<TDisplayNameKeys> keys;
        if (OrderBy == TRSRastrumMViewSortBy::rssbFilename ||
            OrderBy == TRSRastrumMViewSortBy::rssbFilenameWithoutPath) {
            std::vector<std::string> names;
            names.reserve(static_cast<size_t>(ImageCount()));
            for (int32_t i = 0; i < ImageCount(); ++i)
                names.push_back(OrderBy == TRSRastrumMViewSortBy::rssbFilename
                                    ? ImageInfo(i)->Filename
                                    : DisplayFileName(ImageInfo(i)->Filename));
            keys = std::make_unique<TDisplayNameKeys>(names, o.Contains(TRSMSortOption::rssCaseSensitive),
                                                      o.Contains(TRSMSortOption::rssNaturalSorting));
        }
        struct TKeysScope {
            const TDisplayNameKeys*& Slot;
            ~TKeysScope() { Slot = nullptr; }
        } scope{fParts->NameKeys};
        fParts->NameKeys = keys.get();
        Sort([this, OrderBy, o](int32_t A, int32_t B) { return CompareEntries(A, B, OrderBy, o); });
        fParts->CurrentSortBy = OrderBy;
        fParts->CurrentSortOptions = SortOptions;
    }
    fParts->FileTypeList.clear();
}

void TRSCustomMView::Sort(const TRSRastrumMViewSortCompare& Compare) {
    fParts->CurrentSortBy = TRSRastrumMViewSortBy::rssbCustom;
    fParts->CurrentSortOptions.Clear();
    const int32_t n = ImageCount();
    if (n == 0 || !Compare)
        return;
    const int32_t sel = fParts->Sel->Current();
    DeselectNoUpdate(false);
    std::vector<int32_t> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t A, int32_t B) { return Compare(A, B) < 0; });
    ApplyOrder(order);
    CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    AddToSelection(sel, false);
    UpdateEx(false, false);
    DoChanged();
}

void TRSCustomMView::MoveImage(int32_t idx, int32_t destination) {
    if (fMBitmap->IsVirtual())
        throw ERSException(SVirtualMultiBitmapUnsupported());
    const int32_t n = ImageCount();
    if (idx < 0 || idx >= n || destination < 0 || destination == idx)
        return;
    const int32_t sel = fParts->Sel->Current();
    const std::vector<int32_t> mapped = fParts->Sel->MovedList(idx, destination, n);
    AbortAllLoads();
    {
        std::lock_guard<std::recursive_mutex> lock(fParts->ThreadCS);
        LockUpdate();
        fMBitmap->MoveImage(idx, destination);
        --fLockUpdate;
    }
    CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    if (!mapped.empty()) {
        fParts->Sel->Place(mapped.front(), mapped);
    } else {
        DeselectNoUpdate(false);
        AddToSelection(sel, false);
        fParts->Sel->MarkUnsorted();
    }
    UpdateEx(false, false);
    DoChanged();
}

void TRSCustomMView::MoveSelectedImagesTo(int32_t beforeImage, bool UseDisplayOrder) {
    const int32_t n = ImageCount();
    if (beforeImage < 0 || beforeImage > n || fMBitmap->IsVirtual())
        return;
    if (!fParts->Sel->EnableMultiSelect) {
        MoveImage(fParts->Sel->Current(), beforeImage);
        return;
    }
    if (UseDisplayOrder)
        MultiSelectSortList();
    std::vector<int32_t> list = fParts->Sel->Listed();
    const bool temporary = list.empty() && fParts->Sel->Current() >= 0;
    if (temporary)
        list.push_back(fParts->Sel->Current());
    if (list.empty())
        return;
    // The new order: the others in their order, the listed entries (in list order) where
    // the entry at beforeImage stood.
    std::vector<bool> listed(static_cast<size_t>(n), false);
    for (int32_t i : list)
        listed[static_cast<size_t>(i)] = true;
    std::vector<int32_t> order;
    order.reserve(static_cast<size_t>(n));
    for (int32_t k = 0; k <= n; ++k) {
        if (k == beforeImage)
            order.insert(order.end(), list.begin(), list.end());
        if (k < n && !listed[static_cast<size_t>(k)])
            order.push_back(k);
    }
    ApplyOrder(order);
    std::vector<int32_t> slot(static_cast<size_t>(n));
    for (int32_t p = 0; p < n; ++p)
        slot[static_cast<size_t>(order[static_cast<size_t>(p)])] = p;
    for (int32_t& i : list)
        i = slot[static_cast<size_t>(i)];
    CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    fParts->Sel->Place(list.front(), temporary ? std::vector<int32_t>{} : list);
    UpdateEx(false, false);
    DoChanged();
}

} // namespace rs
