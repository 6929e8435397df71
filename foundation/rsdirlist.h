#pragma once
// Listing the entries of a folder, and small file-information routines.
//
// Linux semantics:
//  - Names are byte strings (UTF-8 by convention), compared case-sensitively by the file
//    system; the pattern's last part is a wildcard mask (MatchesMask: '*', '?', ASCII
//    letters without case). Paths use '/'.
//  - Hidden entries are those whose name starts with '.'; devices, sockets and pipes carry
//    the system attribute and count as hidden too, so they never show in plain listings.
//  - Dates are local time. Linux file systems keep no portable creation time: the creation
//    date is the last modification time (the rule the routines here already apply when a
//    creation time cannot be had).
//  - Shortcuts are symbolic links. The file system follows them, so a link to a folder is
//    listed as a folder and a dangling link as a file. ResolveShellLink gives the target
//    of a link, and of a shortcut file of another system (".lnk") whose target is here.
#include <cstdint>
#include <string>

#include "datetime.h"
#include "filesearch.h"
#include "sysutils.h"

namespace rs {

class TStrings;

// A file time as the system keeps it: seconds and nanoseconds since 1970-01-01 UTC.
struct TRSFileTime {
    int64_t Seconds = 0;
    int64_t Nanoseconds = 0;
};

class TRSDirContent : public TObject {
  public:
    // Dir: a folder with a wildcard pattern ("/pics/*.jpg", "/pics/*"). The search starts
    // at once. A folder that does not exist or a pattern matching nothing gives an empty
    // listing; nothing is raised.
    TRSDirContent(const std::string& Dir, bool CheckDirLinks);
    ~TRSDirContent() override;
    TRSDirContent(const TRSDirContent&) = delete;
    TRSDirContent& operator=(const TRSDirContent&) = delete;

    // Moves to the next entry that passes the filter: "." and ".." never pass; files pass
    // with GetFiles, folders with GetDirs; hidden and system entries only with GetHidden.
    // Returns true with the entry's name (without folder) in Filename and the properties
    // filled; false when no entry is left (and keeps returning false).
    // With CheckLinks, a symbolic link's IsFolder tells whether its target is a folder.
    bool GetItem(std::string& Filename, bool GetFiles, bool GetDirs, bool GetHidden);

    // Clears Strings and adds the names of the entries of Path that pass the filter,
    // prefixed with the folder of Path (with a final '/') when IncludePath.
    static void PopulateStrings(const std::string& Path, TStrings& Strings, bool GetFiles, bool GetDirs,
                                bool GetHidden, bool IncludePath);

    bool IsFolder() const { return fIsDir; }
    bool IsHiddenFile() const { return fIsHidden; }
    int64_t FileSizeBytes() const { return fFileSizeBytes; }
    TDateTime CreateDate() const { return fCreateDate; }
    TDateTime EditDate() const { return fEditDate; }
    TDateTime AccessDate() const { return fAccessDate; }
    bool CheckLinks() const { return fCheckLinks; }
    void SetCheckLinks(bool Value) { fCheckLinks = Value; }

  private:
    bool fFirstGot = false;
    bool fHandleValid = false;
    TSearchRec fFindData;
    bool fIsDir = false;
    bool fIsHidden = false;
    int64_t fFileSizeBytes = 0;
    TDateTime fCreateDate = 0;
    TDateTime fEditDate = 0;
    TDateTime fAccessDate = 0;
    std::string fDirectory;
    bool fCheckLinks = false;
};

// The folder of Pattern with a final '/' followed by the name of the first entry that
// passes the filter (as TRSDirContent::GetItem, no link checking); "" when there is none.
std::string FindFirstMatchingFile(const std::string& Pattern, bool GetFiles, bool GetDirs, bool GetHidden);

// The file time as local date and time; 0 for the zero file time (no time known) or when
// it cannot be converted.
TDateTime FileTimeToLocalDateTime(const TRSFileTime& FileTime);
// A local date and time as a file time (milliseconds kept); the zero file time when the
// value is not a valid date.
void LocalDateTimeToFileTime(TRSFileTime& FileTime, TDateTime Value);

// Size in bytes of the file Path (links followed); 0 when there is none or it is a folder.
int64_t GetFileSizeByName(const std::string& Path);
// True when Path is a folder (links followed).
bool IsDirectory(const std::string& Path);
// High shl 32 or Low.
int64_t MakeInt64(uint32_t High, uint32_t Low);

// Size, creation and modification dates (local time) of FileName. False with all three 0
// when it does not exist.
bool GetFileTimesAndSize(const std::string& FileName, int64_t& Size, TDateTime& CreateDate,
                         TDateTime& EditDate);

// The target of the symbolic link Path (one level; a relative target is taken from the
// link's folder), or of a shortcut file "*.lnk" (ResolveShellLinkFile, rsshelllink.h: ""
// for a shortcut without a path). Path unchanged when it is neither, the link cannot be
// read or the shortcut's target is not on this system.
std::string ResolveShellLink(const std::string& Path);

} // namespace rs
