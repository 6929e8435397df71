/*
 * Lists a folder's entries by wildcard, working on a snapshot of names. FindFirst reads the whole
 * folder once, keeps the names that match, sorts them and hands over to FindNext. FindNext walks
 * that list and asks the file system about each name only when its turn comes, so entries deleted
 * meanwhile are skipped. The state between calls hangs on the record's FindHandle, and FindFirst
 * must succeed before FindNext can return anything.
 */
#include "filesearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "sysutils.h"

namespace rs {

namespace {

struct Search {
    std::string Folder; // with trailing '/'
    std::vector<std::string> Names;
    size_t Next = 0;
};

inline char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Length of the UTF-8 character starting at s[i] (1 for bytes that start none).
size_t CharLen(std::string_view s, size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    // A character cut off by the end of the string counts as one byte, which keeps the caller's
    // index within bounds.
    if (i + n > s.size())
        return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
            return 1;
    return n;
}

// For "abcb" against "*b", the first 'b' matches but the mask is then used up, so the star takes
// in more of the name until the last 'b' ends both.
bool Match(std::string_view n, std::string_view m) {
    // Iterative wildcard match with one back-tracking point (the last '*').
    size_t ni = 0, mi = 0, starM = std::string_view::npos, starN = 0;
    while (ni < n.size()) {
        if (mi < m.size() && m[mi] == '*') {
            starM = mi++;
            starN = ni;
        } else if (mi < m.size() && m[mi] == '?') {
            ++mi;
            ni += CharLen(n, ni);
        } else if (mi < m.size() && Fold(m[mi]) == Fold(n[ni])) {
            ++mi;
            ++ni;
        } else if (starM != std::string_view::npos) {
            mi = starM + 1;
            // The star grows by a whole character, so a later '?' does not start in the middle of
            // one.
            starN += CharLen(n, starN);
            ni = starN;
        } else {
            return false;
        }
    }
    while (mi < m.size() && m[mi] == '*')
        ++mi;
    return mi == m.size();
}

// F is written only on success; false tells FindNext to try the next name.
bool Fill(Search& s, const std::string& name, TSearchRec& F) {
    std::string full = s.Folder + name;
    struct stat lst {
    }, st{};
    if (::lstat(full.c_str(), &lst) != 0)
        return false; // vanished meanwhile
    bool isLink = S_ISLNK(lst.st_mode);
    if (!isLink || ::stat(full.c_str(), &st) != 0)
        st = lst; // a dangling link is seen as itself
    int32_t attr = 0;
    if (S_ISDIR(st.st_mode))
        attr |= faDirectory;
    else if (S_ISREG(st.st_mode))
        attr |= faArchive;
    else if (!S_ISLNK(st.st_mode))
        attr |= faSysFile;
    if (isLink)
        attr |= faSymLink;
    // "." and ".." are not hidden, so leaving out faHidden does not drop them.
    if (name.size() > 1 && name[0] == '.' && name != "..")
        attr |= faHidden;
    if ((st.st_mode & S_IWUSR) == 0)
        attr |= faReadOnly;
    if ((attr & F.ExcludeAttr) != 0)
        return false;
    F.Name = name;
    F.Attr = attr;
    F.Size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
    F.TimeStamp = FileTimeToLocalDateTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    F.LastAccessTime = FileTimeToLocalDateTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    return true;
}

} // namespace

bool MatchesMask(std::string_view Name, std::string_view Mask) {
    // "*.*" needs its own test because Match would demand a dot and refuse "Makefile".
    if (Mask == "*.*" || Mask == "*")
        return true;
    return Match(Name, Mask);
}

int32_t FindFirst(const std::string& Path, int32_t Attr, TSearchRec& F) {
    FindClose(F);
    auto s = std::make_shared<Search>();
    std::string folder = ExtractFilePath(Path);
    std::string mask = ExtractFileName(Path);
    if (mask.empty())
        return ENOENT;
    s->Folder = folder.empty() ? "./" : folder;
    DIR* d = ::opendir(s->Folder.c_str());
    if (!d)
        return errno ? errno : ENOENT;
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // cleared first.
    errno = 0;
    while (struct dirent* e = ::readdir(d)) {
        if (MatchesMask(e->d_name, mask))
            s->Names.emplace_back(e->d_name);
    }
    // Saved before closedir, which may change errno.
    int err = errno;
    ::closedir(d);
    if (err)
        return err;
    std::sort(s->Names.begin(), s->Names.end());
    // With Attr = faDirectory (0x10) this gives 0x0E: hidden, system and volume entries are left
    // out. Read-only, archive and link bits do not exclude an entry.
    F.ExcludeAttr = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    F.FindHandle = s;
    int32_t r = FindNext(F);
    if (r != 0)
        FindClose(F);
    return r;
}

int32_t FindNext(TSearchRec& F) {
    auto* s = static_cast<Search*>(F.FindHandle.get());
    if (!s)
        return ENOENT;
    while (s->Next < s->Names.size()) {
        const std::string& name = s->Names[s->Next++];
        if (Fill(*s, name, F))
            return 0;
    }
    // The handle stays set here, so further calls give ENOENT again.
    return ENOENT;
}

void FindClose(TSearchRec& F) {
    // Copies of F share one search and its position; the list is freed when the last copy lets go.
    F.FindHandle.reset();
}

} // namespace rs
