// Filling the thumbnail view's entry list: folders, lists, device folders, drives and a file's
// frames (rsmfilling.h).
#include "rsmfilling.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "filesearch.h"
#include "rsdefs.h"
#include "rsdeftypes.h"
#include "rsfileframes.h"
#include "rsformats.h"
#include "rsmath.h"
#include "rsmentrytexts.h"
#include "rsmessages.h"
#include "rsmsortkeys.h"
#include "rsmultibitmap.h"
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

TRSFillRules FillRulesFor(TRSFolderFileTypes FileTypes, const std::string& MaskList, bool ShowHidden,
                          bool ShowFolders) {
    const bool custom = FileTypes == TRSFolderFileTypes::rsfCustom;
    TRSFillRules rules;
    rules.AllowUnknownFormats = custom || FileTypes == TRSFolderFileTypes::rsfAllFiles;
    rules.Mask = SplitExtensionList(custom ? MaskListToExtensions(MaskList) : std::string());
    rules.IncludeVideoFiles = FileTypes != TRSFolderFileTypes::rsfAllImages;
    rules.ShowHidden = ShowHidden;
    rules.ShowFolders = ShowFolders;
    return rules;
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

bool GetFileSizeAndDates(const std::string& FileName, int64_t& Size, TDateTime& CreateDate,
                         TDateTime& EditDate) {
    struct stat st {};
    if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0)
        return false;
    Size = st.st_size;
    EditDate = FileTimeToLocalDateTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    // No birth time in stat: the status change time stands for the creation time.
    CreateDate = st.st_ctim.tv_sec == 0 && st.st_ctim.tv_nsec == 0
                     ? EditDate
                     : FileTimeToLocalDateTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    return true;
}

void ReadFileInfo(TRSImageInfo& Info) {
    if (Info.FileSize == -1)
        return;
    // A date stored by the program (SetImageCreateDate, SetImageEditDate, a fill) stays: only
    // a missing one is taken from the file.
    TDateTime create = 0, edit = 0;
    if (GetFileSizeAndDates(Info.Filename, Info.FileSize, create, edit)) {
        if (Info.CreateDate == 0)
            Info.CreateDate = create;
        if (Info.EditDate == 0)
            Info.EditDate = edit;
    } else {
        Info.FileSize = -1;
    }
}

namespace {

// Painting held off for its lifetime; its end lays out again and, with SelectionChanged,
// tells the application (also when the fill throws).
class TFillScope {
  public:
    TFillScope(IRSMFillingHost& Host, bool SelectionChanged) : H(Host), Changed(SelectionChanged) {
        H.FillBegin();
    }
    ~TFillScope() { H.FillEnd(Changed); }
    TFillScope(const TFillScope&) = delete;
    TFillScope& operator=(const TFillScope&) = delete;

  private:
    IRSMFillingHost& H;
    bool Changed;
};

bool IsDotName(const std::string& Name) {
    return !Name.empty() && Name[0] == '.';
}

} // namespace

TRSMFilling::TRSMFilling(IRSMFillingHost& Host) : H(Host) {}
TRSMFilling::~TRSMFilling() = default;

TRSPortableDevices& TRSMFilling::Devices() {
    if (!fDevices)
        fDevices = std::make_unique<TRSPortableDevices>();
    return *fDevices;
}

void TRSMFilling::FillFromDirectory(const std::string& Directory, int32_t Limit, const TRSFillRules& Rules,
                                    bool LoadOnDemand, const TTexts& Texts) {
    if (IsWPDPath(Directory)) {
        FillFromDevice(Directory, Limit, Rules, Texts);
        return;
    }
    if (SameText(ExcludeTrailingPathDelimiter(Directory), "RSF_DRIVES_FOLDER")) {
        TFillScope scope(H, false);
        FillWithDrives();
        return;
    }
    // Only folders and regular files are listed, links followed (a dangling one stays): a
    // FIFO, socket or device named like a picture is no picture, and reading one could wait
    // for good. Hidden entries and folders as the rules show them.
    const auto listable = [&Rules](const std::filesystem::directory_entry& E, bool& Folder) {
        std::error_code ec;
        const std::string name = E.path().filename().string();
        Folder = E.is_directory(ec);
        if (const auto kind = E.status(ec);
            !Folder && std::filesystem::exists(kind) && !std::filesystem::is_regular_file(kind))
            return false;
        return (Rules.ShowHidden || !IsDotName(name)) && (Rules.ShowFolders || !Folder);
    };
    const bool reporting = !LoadOnDemand && H.FillReports();
    H.FillClearAbort();
    {
        TFillScope scope(H, true);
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
                H.FillProgress(MulDiv(std::min(seen, counted), 100, std::max(counted, 1)));
            ++seen;
            const std::string name = it->path().filename().string();
            const std::string full = IncludeTrailingPathDelimiter(Directory) + name;
            if (!Rules.Accepts(full, folder))
                continue;
            if ((Limit >= 0 && added >= Limit) || H.FillAborting())
                break;
            const int32_t idx = AppendFileEntry(full, folder, IsDotName(name), true, LoadOnDemand);
            if (idx >= 0) {
                SetEntryTexts(idx, Texts, full);
                ++added;
            }
        }
        H.FillArrange();
        int32_t last = H.FillCount() - 1;
        while (last >= 0 && !H.FillShown(last))
            --last;
        if (last >= 0)
            H.FillSelectOnly(last);
        H.FillSortReset();
    }
    if (!LoadOnDemand) {
        H.FillProgress(100);
        H.FillFinished();
    }
}

void TRSMFilling::FillFromDevice(const std::string& Directory, int32_t Limit, const TRSFillRules& Rules,
                                 const TTexts& Texts) {
    std::string dir = Directory;
    while (dir.size() > 4 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    TRSPortableDevices& d = Devices();
    if (!d.NavigateToFolderPath(dir, false, {TRSWPDObjectType::rswFile, TRSWPDObjectType::rswFolder}))
        throw ERSException(SUnableToNavigateToFolder(d.LastError()));
    TFillScope scope(H, true);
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
        if (!H.FillAllow(H.FillCount(), o.ID, folder, o.IsHidden, static_cast<int64_t>(o.SizeBytes),
                         o.DateCreated, o.DateModified))
            continue;
        const std::string entry = dir + "\\" + o.FriendlyName;
        const int32_t idx = H.FillAppend(entry);
        if (TRSImageInfo* info = H.FillEntry(idx)) {
            info->FileSize = static_cast<int64_t>(o.SizeBytes);
            info->CreateDate = o.DateCreated;
            info->EditDate = o.DateModified;
            if (folder)
                info->SourceType = TRSSourceType::rsstFolderIcon;
        }
        H.FillSetID(idx, i);
        SetEntryTexts(idx, Texts, entry);
        ++added;
    }
    H.FillArrange();
    H.FillSortReset();
}

void TRSMFilling::SetEntryTexts(int32_t idx, const TTexts& Texts, const std::string& Name) {
    const auto text = [&Name](TRSRastrumMViewDefaultText Kind) {
        return Kind == TRSRastrumMViewDefaultText::rsdtFilename ? DisplayFileName(Name) : TextTokenOf(Kind);
    };
    H.FillSetTexts(idx, {text(Texts[0]), text(Texts[1]), text(Texts[2])});
}

int32_t TRSMFilling::AppendFileEntry(const std::string& Name, bool IsFolder, bool IsHidden, bool GetFileInfo,
                                     bool LoadOnDemand) {
    TRSImageInfo probe(nullptr);
    probe.Filename = Name;
    if (GetFileInfo)
        ReadFileInfo(probe);
    if (!H.FillAllow(H.FillCount(), Name, IsFolder, IsHidden, probe.FileSize, probe.CreateDate,
                     probe.EditDate))
        return -1;
    const int32_t idx = H.FillAppend(Name);
    if (TRSImageInfo* info = H.FillEntry(idx)) {
        if (GetFileInfo) {
            info->FileSize = probe.FileSize;
            info->CreateDate = probe.CreateDate;
            info->EditDate = probe.EditDate;
        }
        if (IsFolder)
            info->SourceType = TRSSourceType::rsstFolderIcon;
    }
    if (!LoadOnDemand && !IsFolder)
        H.FillLoadNow(idx);
    return idx;
}

void TRSMFilling::FillFromList(const TStrings& Files, const std::string& Directory, bool LoadOnDemand,
                               const TTexts& Texts, bool GetFileInfo) {
    TFillScope scope(H, false);
    const std::string dir = Directory.empty() ? std::string() : IncludeTrailingPathDelimiter(Directory);
    for (int32_t i = 0; i < Files.Count(); ++i) {
        const std::string name = dir + Files[i];
        std::error_code ec;
        // Links to folders count as folders.
        const bool folder = GetFileInfo && std::filesystem::is_directory(name, ec);
        const bool hidden = GetFileInfo && IsDotName(DisplayFileName(name));
        const int32_t idx = AppendFileEntry(name, folder, hidden, GetFileInfo, LoadOnDemand);
        if (idx >= 0)
            SetEntryTexts(idx, Texts, name);
    }
    H.FillSortReset();
}

bool TRSMFilling::FillWithDrives() {
    bool any = false;
    for (const std::string& root : MountRoots()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(root, ec))
            continue;
        const int32_t idx = H.FillAppend(root);
        if (TRSImageInfo* info = H.FillEntry(idx))
            info->SourceType = TRSSourceType::rsstFolderIcon;
        any = true;
    }
    return any;
}

void TRSMFilling::FillWithFrames(const std::string& FileName, bool Append) {
    TFillScope scope(H, false);
    if (!Append)
        H.FillClear();
    const int32_t n = std::max(1, GetFileFrameCount(FileName));
    const int32_t base = H.FillCount();
    for (int32_t i = 0; i < n; ++i)
        H.FillInsert(base + i, FileName + "::" + std::to_string(i));
}

TDateTime TRSMFilling::FileDate(int32_t idx, bool Edit) {
    TRSImageInfo* info = H.FillEntry(idx);
    if (!info)
        return 0;
    TDateTime& date = Edit ? info->EditDate : info->CreateDate;
    if (date == 0)
        ReadFileInfo(*info);
    return date;
}

} // namespace rs
