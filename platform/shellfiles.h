#pragma once
// The desktop's file services that need the desktop's own library: the freedesktop Trash and
// the MIME database.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rs {

// Moves the file or folder into the user's Trash (the freedesktop Trash of its volume, with
// the record of where it came from and when). The user's own Trash is $XDG_DATA_HOME/Trash
// ($XDG_DATA_HOME only when absolute, else ~/.local/share), made with its missing parents,
// mode 0700; another volume's is its .Trash/$uid or .Trash-$uid. False when it cannot be
// moved there; the file is then where it was, and nothing is written anywhere else.
bool MoveFileToTrash(const std::string& Path);
// Path with every byte but the unreserved ones (letters, digits, "-._~") and "/" escaped as
// "%XX", as a file URI and a Trash record hold a path.
std::string PercentEscapedPath(const std::string& Path);

// The file's MIME type by the desktop's MIME database (name and content), e.g. "video/mp4";
// empty when it has none.
std::string FileMimeType(const std::string& FileName);
// The MIME database's description of that type for people, e.g. "PNG image"; empty when
// the file has no type.
std::string FileTypeName(const std::string& FileName);

// Orders two names for people by the user's locale: letter case ignored unless
// CaseSensitive, and with Natural the runs of digits compared as numbers ("img2" before
// "img10"). A non-empty name sorts after an empty one. <0, 0, >0.
int32_t CompareDisplayNames(const std::string& A, const std::string& B, bool CaseSensitive, bool Natural);
// Many names prepared once for sorting: Compare(i, j) answers what CompareDisplayNames gives
// for names i and j, without converting and collating the texts again on every comparison.
class TDisplayNameKeys {
  public:
    TDisplayNameKeys(const std::vector<std::string>& Names, bool CaseSensitive, bool Natural);
    ~TDisplayNameKeys();
    TDisplayNameKeys(const TDisplayNameKeys&) = delete;
    TDisplayNameKeys& operator=(const TDisplayNameKeys&) = delete;
    int32_t Compare(size_t I, size_t J) const;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
};
// Whether Path is the root of a mounted volume (what the desktop lists as a drive).
bool IsMountRoot(const std::string& Path);
// The roots of the mounted volumes that are ready, in the system's order.
std::vector<std::string> MountRoots();
// The name the desktop shows for the volume mounted at Root (its label, else the last part
// of the root, "/" for the root file system); empty when Root is no mount root.
std::string MountDisplayName(const std::string& Root);
// Whether Path is the root of a mounted network file system (NFS, SMB/CIFS, SSHFS, 9P,
// AFS, Ceph, GlusterFS, WebDAV).
bool IsNetworkMountRoot(const std::string& Path);
// Whether the file system type names a network file system ("nfs4", "cifs", "fuse.sshfs").
bool IsNetworkFileSystemType(const std::string& Type);

// Hands Path (a file or folder) to the desktop's default program for it; false when the
// desktop has none or Path does not exist.
bool OpenWithDesktop(const std::string& Path);

} // namespace rs
