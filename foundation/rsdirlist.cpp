/*
 * Lists a folder through one FindFirst/FindNext search held by TRSDirContent, and answers
 * questions about sizes, dates and links through std::filesystem. The constructor opens the
 * search, GetItem steps it on and copies the accepted entry into the property fields, and the
 * search is closed either by GetItem at the end or by the destructor. PopulateStrings and
 * FindFirstMatchingFile each run a short-lived TRSDirContent. The std::filesystem calls here take
 * an error code, so a failed query becomes 0, false or the unchanged path.
 */
#include "rsdirlist.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "rsshelllink.h"
#include "stringlist.h"
#include "sysutils.h"

namespace rs {

namespace fs = std::filesystem;

namespace {

bool PassesFilter(const TSearchRec& F, bool GetFiles, bool GetDirs, bool GetHidden) {
    if (F.Name == "." || F.Name == "..")
        return false;
    const bool isDir = (F.Attr & faDirectory) != 0;
    // With both GetFiles and GetDirs false nothing passes.
    if (!((GetFiles && !isDir) || (GetDirs && isDir)))
        return false;
    if (!GetHidden && (F.Attr & (faHidden | faSysFile)) != 0)
        return false;
    return true;
}

} // namespace

TRSDirContent::TRSDirContent(const std::string& Dir, bool CheckDirLinks)
    : fDirectory(Dir), fCheckLinks(CheckDirLinks) {
    fHandleValid = FindFirst(fDirectory, faAnyFile, fFindData) == 0;
}

TRSDirContent::~TRSDirContent() {
    if (fHandleValid)
        FindClose(fFindData);
}

bool TRSDirContent::GetItem(std::string& Filename, bool GetFiles, bool GetDirs, bool GetHidden) {
    Filename.clear();
    fFileSizeBytes = 0;
    fCreateDate = fEditDate = fAccessDate = 0;
    if (!fHandleValid)
        return false;
    bool found = false;
    for (;;) {
        // FindFirst has already loaded the first entry into fFindData, so the first call must test
        // that one; calling FindNext at once would skip it.
        if (fFirstGot && FindNext(fFindData) != 0)
            break;
        fFirstGot = true;
        if (PassesFilter(fFindData, GetFiles, GetDirs, GetHidden)) {
            found = true;
            break;
        }
    }
    if (!found) {
        // The search is over: release it now, later calls answer false at once.
        FindClose(fFindData);
        // Keeps the destructor from closing the same search a second time.
        fHandleValid = false;
        return false;
    }
    Filename = fFindData.Name;
    fIsDir = (fFindData.Attr & faDirectory) != 0;
    fIsHidden = (fFindData.Attr & (faHidden | faSysFile)) != 0;
    fFileSizeBytes = fFindData.Size;
    fEditDate = fFindData.TimeStamp;
    fCreateDate = fFindData.TimeStamp;
    fAccessDate = fFindData.LastAccessTime;
    // The found name has no folder, so the pattern's folder is put in front before resolving.
    // ResolveShellLink goes one level; IsDirectory follows any further links.
    if (fCheckLinks && (fFindData.Attr & faSymLink) != 0)
        fIsDir = IsDirectory(ResolveShellLink(ExtractFilePath(fDirectory) + Filename));
    return true;
}

void TRSDirContent::PopulateStrings(const std::string& Path, TStrings& Strings, bool GetFiles, bool GetDirs,
                                    bool GetHidden, bool IncludePath) {
    Strings.BeginUpdate();
    try {
        Strings.Clear();
        TRSDirContent dc(Path, false);
        const std::string prefix = IncludePath ? ExtractFilePath(Path) : std::string();
        std::string name;
        while (dc.GetItem(name, GetFiles, GetDirs, GetHidden))
            Strings.Add(prefix + name);
    } catch (...) {
        // EndUpdate must balance BeginUpdate even when listing throws, or Strings would stay in
        // its updating state.
        Strings.EndUpdate();
        throw;
    }
    Strings.EndUpdate();
}

std::string FindFirstMatchingFile(const std::string& Pattern, bool GetFiles, bool GetDirs, bool GetHidden) {
    TRSDirContent dc(Pattern, false);
    std::string name;
    if (!dc.GetItem(name, GetFiles, GetDirs, GetHidden))
        return "";
    return ExtractFilePath(Pattern) + name;
}

TDateTime FileTimeToLocalDateTime(const TRSFileTime& FileTime) {
    // Without this test an unknown time would show as a date around 1970-01-01.
    if (FileTime.Seconds == 0 && FileTime.Nanoseconds == 0)
        return 0;
    return FileTimeToLocalDateTime(FileTime.Seconds, FileTime.Nanoseconds);
}

void LocalDateTimeToFileTime(TRSFileTime& FileTime, TDateTime Value) {
    FileTime = TRSFileTime{};
    int32_t y, mo, d, h, mi, s, ms;
    DecodeDateTime(Value, y, mo, d, h, mi, s, ms);
    TDateTime check;
    // Only the success of the encoding matters; check itself is not used. On failure FileTime
    // stays at the zero set above.
    if (!TryEncodeDate(y, mo, d, check))
        return;
    FileTime.Seconds = DateTimeToUnix(Value, false);
    // 250 ms becomes 250000000 ns.
    FileTime.Nanoseconds = static_cast<int64_t>(ms) * 1000000;
}

int64_t GetFileSizeByName(const std::string& Path) {
    std::error_code ec;
    if (Path.empty() || !fs::is_regular_file(Path, ec))
        return 0;
    const auto size = fs::file_size(Path, ec);
    return ec ? 0 : static_cast<int64_t>(size);
}

bool IsDirectory(const std::string& Path) {
    std::error_code ec;
    return !Path.empty() && fs::is_directory(Path, ec);
}

int64_t MakeInt64(uint32_t High, uint32_t Low) {
    // High is widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1
    // and Low 2 give 4294967298.
    return static_cast<int64_t>((static_cast<uint64_t>(High) << 32) | Low);
}

bool GetFileTimesAndSize(const std::string& FileName, int64_t& Size, TDateTime& CreateDate,
                         TDateTime& EditDate) {
    Size = 0;
    CreateDate = EditDate = 0;
    std::error_code ec;
    if (FileName.empty())
        return false;
    const fs::file_status st = fs::status(FileName, ec);
    if (ec || !fs::exists(st))
        return false;
    const auto written = fs::last_write_time(FileName, ec);
    if (ec)
        return false;
    const auto sinceEpoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
    // Rounding down keeps the nanoseconds non-negative before 1970 too: -1.25 s becomes -2 s and
    // 750000000 ns.
    const auto secs = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - secs);
    if (fs::is_regular_file(st))
        Size = GetFileSizeByName(FileName);
    EditDate = FileTimeToLocalDateTime(TRSFileTime{secs.count(), nanos.count()});
    CreateDate = EditDate;
    return true;
}

std::string ResolveShellLink(const std::string& Path) {
    std::error_code ec;
    if (Path.empty())
        return Path;
    if (!fs::is_symlink(Path, ec))
        return ResolveShellLinkFile(Path);
    fs::path target = fs::read_symlink(Path, ec);
    if (ec || target.empty())
        return Path;
    // For the link /a/b/link with target ../c this gives /a/b/../c, which is then normalized to
    // /a/c by text alone, so the target need not exist.
    if (target.is_relative())
        target = fs::path(Path).parent_path() / target;
    return target.lexically_normal().string();
}

} // namespace rs
