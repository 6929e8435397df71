// Dialog filters, files and streams (see rsfilehelpers.h).
#include "rsfilehelpers.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "classes.h"
#include "rsutils.h"
#include "sysutils.h"

namespace rs {

// ---------------------------------------------------------------------------
// Dialog filters

namespace {

// Finds entries and extensions in dialog filter strings, and wraps stream writes, file checks and
// buffer copies. A filter alternates descriptions and patterns, so entry n has its pattern in part
// 2n - 1, counted from 0. The file-type lookup asks an installed hook for an extension and passes
// it to the pattern search. That hook is the only state kept between calls, and this mutex guards
// it.
std::mutex gHookLock;
TRSFileTypeExtensionFunc& ExtensionHook() {
    static TRSFileTypeExtensionFunc hook;
    return hook;
}

std::vector<std::string> SplitFilter(const std::string& Filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = Filter.find('|', start);
        if (bar == std::string::npos) {
            parts.push_back(Filter.substr(start));
            return parts;
        }
        parts.push_back(Filter.substr(start, bar - start));
        start = bar + 1;
    }
}

} // namespace

int32_t FilterIndexForPattern(const std::string& Filter, const std::string& Pattern, bool ForSave,
                              bool FindRepeat) {
    const std::string pat = LowerCase(Pattern);
    if (pat.empty())
        return 1;
    size_t pos = Filter.find(pat);
    if (pos == std::string::npos)
        return 1;
    // With "All|*.jpg;*.png|PNG (*.png)|*.png" and ".png", the matches follow 1, 2 and 3 bars. The
    // third gives entry 3 / 2 + 1 = 2, the first 1 / 2 + 1 = 1. With only two matches the first is
    // kept.
    if (FindRepeat && !ForSave) {
        const size_t second = Filter.find(pat, pos + 1);
        if (second != std::string::npos) {
            const size_t third = Filter.find(pat, second + 1);
            if (third != std::string::npos)
                pos = third;
        }
    }
    int32_t bars = 0;
    for (size_t i = 0; i < pos; ++i)
        if (Filter[i] == '|')
            ++bars;
    return bars / 2 + 1;
}

void SetFileTypeExtensionHook(TRSFileTypeExtensionFunc Hook) {
    std::lock_guard<std::mutex> g(gHookLock);
    ExtensionHook() = std::move(Hook);
}

int32_t FilterIndexForFileType(const std::string& Filter, int32_t FileType, bool ForSave) {
    TRSFileTypeExtensionFunc hook;
    {
        // The hook is copied under the lock and called after its release, so a hook that installs
        // another one does not deadlock.
        std::lock_guard<std::mutex> g(gHookLock);
        hook = ExtensionHook();
    }
    const std::string ext = hook ? hook(FileType) : std::string();
    if (ext.empty())
        return 0;
    return FilterIndexForPattern(Filter, "." + ext, ForSave, true);
}

std::string FilterExtension(const std::string& Filter, int32_t Index) {
    if (Index < 1)
        return {};
    const std::vector<std::string> parts = SplitFilter(Filter);
    // Widened so that doubling a large Index cannot overflow.
    if (static_cast<int64_t>(Index) * 2 >= static_cast<int64_t>(parts.size()))
        return {};
    std::string s = LowerCase(parts[static_cast<size_t>(Index) * 2 - 1]);
    // "*.JPG;*.jpeg" ends up as ".jpg"; the dot stays.
    if (!s.empty() && s[0] == '*')
        s.erase(0, 1);
    const size_t semi = s.find(';');
    if (semi != std::string::npos)
        s.erase(semi);
    return s;
}

// ---------------------------------------------------------------------------
// Files and streams

void SafeStreamWrite(TStream& Stream, bool& Failed, const void* Buffer, int32_t Count) {
    if (Count < 0) {
        Failed = true;
        return;
    }
    if (Count == 0)
        return;
    try {
        if (Stream.Write(Buffer, Count) < Count)
            Failed = true;
    } catch (const std::exception&) {
        // A standard exception counts as a failed write, so a caller can make several writes and
        // test Failed once at the end.
        Failed = true;
    }
}

bool FolderExists(const std::string& Path) {
    if (Path.empty())
        return false;
    struct stat st {};
    return ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFileReadOnly(const std::string& FileName) {
    if (FileName.empty())
        return false;
    struct stat st {};
    // A file that cannot be examined counts as not read-only, so false does not prove that it
    // exists.
    if (::stat(FileName.c_str(), &st) != 0)
        return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

void SetAnsiStringFromBuffer(std::string& S, const void* Data, int32_t Len) {
    if (Len <= 0 || Data == nullptr) {
        S.clear();
        return;
    }
    S.assign(static_cast<const char*>(Data), static_cast<size_t>(Len));
}

} // namespace rs
