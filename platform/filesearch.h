#pragma once
// Searching a folder for entries by wildcard, the class library's FindFirst / FindNext /
// FindClose, and the wildcard match itself.
//
// Attributes as the class library names them, mapped from POSIX: faDirectory for folders
// (links to folders included), faHidden for names starting with '.', faReadOnly when the
// owner may not write, faSysFile for devices, sockets and pipes, faSymLink for symbolic
// links, faArchive for regular files.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "datetime.h"

namespace rs {

constexpr int32_t faReadOnly = 0x00000001;
constexpr int32_t faHidden = 0x00000002;
constexpr int32_t faSysFile = 0x00000004;
constexpr int32_t faVolumeID = 0x00000008;
constexpr int32_t faDirectory = 0x00000010;
constexpr int32_t faArchive = 0x00000020;
constexpr int32_t faNormal = 0x00000080;
constexpr int32_t faSymLink = 0x00000400;
constexpr int32_t faAnyFile = 0x000001FF;

struct TSearchRec {
    TDateTime TimeStamp = 0;      // last modification, local time
    TDateTime LastAccessTime = 0; // local time
    int64_t Size = 0;
    int32_t Attr = 0;
    std::string Name; // the entry's name, without folder
    int32_t ExcludeAttr = 0;
    std::shared_ptr<void> FindHandle; // the search in progress
};

// True when Name matches Mask: '*' any run of characters, '?' one character (a UTF-8
// character counts as one), ASCII letters without case; "*.*" matches every name.
bool MatchesMask(std::string_view Name, std::string_view Mask);

// Starts a search for the entries of a folder matching the last part of Path (a name or a
// wildcard mask; "folder/*" lists everything, "." and ".." included). Files without the
// special attributes always qualify; folders, hidden and system entries only when Attr
// includes faDirectory, faHidden or faSysFile. Entries come in byte order of their names.
// Returns 0 with the first entry in F, or a non-zero error code (ENOENT when nothing
// matches, the system's error when the folder cannot be read).
int32_t FindFirst(const std::string& Path, int32_t Attr, TSearchRec& F);
// The next entry: 0, or ENOENT when there are no more.
int32_t FindNext(TSearchRec& F);
// Ends the search (also done when F is destroyed).
void FindClose(TSearchRec& F);

} // namespace rs
