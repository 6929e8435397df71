// The freedesktop Trash over the file system's own calls, and the MIME database through Qt's,
// which reads the shared-mime-info database.
#include "shellfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include <QCollator>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStorageInfo>
#include <QString>
#include <QUrl>

#include "sysinfo.h"
#include "trustedfile.h"

namespace rs {

// The freedesktop Trash. A file goes to the Trash of the file system it lives on: the user's
// own ($XDG_DATA_HOME/Trash, made with its missing parents, 0700) for the file system of the
// user's data folder, else the volume's ($topdir/.Trash/$uid under a sticky .Trash that is no
// link, else $topdir/.Trash-$uid). The record info/<name>.trashinfo is made exclusively first,
// then the file renamed to files/<name>: a file that cannot be renamed there stays where it
// was, and nothing is ever put into a folder other than these (the class library's call used
// the current folder when the data folder was missing). No copy across file systems.
namespace {

constexpr int kTrashNameTries = 1000;

// Makes the folder Path and its missing parents, each with mode 0700; true when Path is a
// folder afterwards.
bool MakeFolders(const std::string& Path) {
    struct stat st {};
    if (::stat(Path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (errno != ENOENT)
        return false;
    const size_t slash = Path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(Path.substr(0, slash)))
        return false;
    return (::mkdir(Path.c_str(), 0700) == 0 || errno == EEXIST) && ::stat(Path.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

// The device of Path, or of its nearest existing parent; false when none can be looked at.
bool DeviceOfNearest(std::string Path, dev_t& Device) {
    for (;;) {
        struct stat st {};
        if (::stat(Path.c_str(), &st) == 0) {
            Device = st.st_dev;
            return true;
        }
        const size_t slash = Path.find_last_of('/');
        if (errno != ENOENT || slash == std::string::npos || Path == "/")
            return false;
        Path = slash == 0 ? "/" : Path.substr(0, slash);
    }
}

// The root of the mounted file system that holds the folder Folder (device Device).
std::string MountTopOf(std::string Folder, dev_t Device) {
    while (Folder != "/") {
        const size_t slash = Folder.find_last_of('/');
        const std::string parent = slash == 0 ? "/" : Folder.substr(0, slash);
        struct stat st {};
        if (::stat(parent.c_str(), &st) != 0 || st.st_dev != Device)
            break;
        Folder = parent;
    }
    return Folder;
}

// The folder Name of the open folder Dir, made 0700 when missing, opened without following a
// link; with Owned, refused unless it belongs to the user and nobody else may write it.
TFileHandle OwnFolderAt(int Dir, const char* Name, bool Owned) {
    if (::mkdirat(Dir, Name, 0700) != 0 && errno != EEXIST)
        return TFileHandle();
    TFileHandle fd(::openat(Dir, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.Valid() && Owned &&
        (::fstat(fd.Get(), &st) != 0 || st.st_uid != ::getuid() || (st.st_mode & 022) != 0))
        return TFileHandle();
    return fd;
}

// The Trash folder of a volume whose root is Top, as the standard orders them.
TFileHandle VolumeTrash(const std::string& Top) {
    const TFileHandle top(::open(Top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.Valid())
        return TFileHandle();
    const std::string uid = std::to_string(::getuid());
    struct stat st {};
    if (::fstatat(top.Get(), ".Trash", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & S_ISVTX) != 0) {
        const TFileHandle shared(
            ::openat(top.Get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (shared.Valid())
            if (TFileHandle own = OwnFolderAt(shared.Get(), uid.c_str(), true); own.Valid())
                return own;
    }
    return OwnFolderAt(top.Get(), (".Trash-" + uid).c_str(), true);
}

// The record of a file trashed now from Path.
std::string TrashInfo(const std::string& Path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + PercentEscapedPath(Path) + "\nDeletionDate=" + date + "\n";
}

bool WriteAllTo(int Fd, const std::string& Text) {
    size_t done = 0;
    while (done < Text.size()) {
        const ssize_t n = ::write(Fd, Text.data() + done, Text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string PercentEscapedPath(const std::string& Path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : Path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool MoveFileToTrash(const std::string& Path) {
    if (Path.empty())
        return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path item = fs::absolute(fs::path(Path), ec).lexically_normal();
    if (ec)
        return false;
    if (!item.has_filename())
        item = item.parent_path();
    const std::string abs = item.string(), name = item.filename().string();
    struct stat st {};
    if (name.empty() || name == "." || name == ".." || ::lstat(abs.c_str(), &st) != 0)
        return false;
    const std::string folder = item.parent_path().string();

    // The Trash of the file's own file system.
    TFileHandle trash;
    std::string recorded = abs;
    const std::string data = GetUserDataFolder();
    dev_t dataDevice{};
    if (data.empty() || !DeviceOfNearest(data.substr(0, data.size() - 1), dataDevice))
        return false;
    if (dataDevice == st.st_dev) {
        if (!MakeFolders(data + "Trash"))
            return false;
        trash = TFileHandle(::open((data + "Trash").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    } else {
        const std::string top = MountTopOf(folder, st.st_dev);
        trash = VolumeTrash(top);
        // Records on a volume name the file from the volume's root, which moves with it.
        recorded = abs.substr(top == "/" ? 1 : top.size() + 1);
    }
    if (!trash.Valid())
        return false;
    const TFileHandle files = OwnFolderAt(trash.Get(), "files", false);
    const TFileHandle info = OwnFolderAt(trash.Get(), "info", false);
    if (!files.Valid() || !info.Valid())
        return false;

    // A name free in both folders, taken by making its record exclusively.
    const size_t dot = name.rfind('.');
    const bool hasExt = dot != std::string::npos && dot != 0;
    const std::string stem = hasExt ? name.substr(0, dot) : name, ext = hasExt ? name.substr(dot) : "";
    for (int n = 1; n <= kTrashNameTries; ++n) {
        const std::string candidate = n == 1 ? name : stem + "." + std::to_string(n) + ext;
        struct stat taken {};
        if (::fstatat(files.Get(), candidate.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        const std::string record = candidate + ".trashinfo";
        const TFileHandle out(
            ::openat(info.Get(), record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out.Valid()) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (!WriteAllTo(out.Get(), TrashInfo(recorded))) {
            ::unlinkat(info.Get(), record.c_str(), 0);
            return false;
        }
        // Never over an entry that arrived in files/ meanwhile.
        int moved = ::renameat2(AT_FDCWD, abs.c_str(), files.Get(), candidate.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL)
            moved = ::renameat(AT_FDCWD, abs.c_str(), files.Get(), candidate.c_str());
        if (moved == 0)
            return true;
        const int error = errno;
        ::unlinkat(info.Get(), record.c_str(), 0);
        if (error != EEXIST)
            return false;
    }
    return false;
}

namespace {
QMimeType MimeOfFile(const std::string& FileName) {
    return QMimeDatabase().mimeTypeForFile(
        QString::fromUtf8(FileName.data(), static_cast<qsizetype>(FileName.size())));
}
} // namespace

std::string FileMimeType(const std::string& FileName) {
    const QMimeType mime = MimeOfFile(FileName);
    return mime.isValid() ? mime.name().toStdString() : std::string();
}

std::string FileTypeName(const std::string& FileName) {
    const QMimeType mime = MimeOfFile(FileName);
    return mime.isValid() ? mime.comment().toStdString() : std::string();
}

namespace {

QCollator& CollatorOf(bool CaseSensitive) {
    // One collator per thread and kind: making one costs far more than a comparison.
    thread_local QCollator collators[2];
    thread_local bool made[2] = {};
    QCollator& c = collators[CaseSensitive];
    if (!made[CaseSensitive]) {
        c = QCollator(QLocale());
        c.setCaseSensitivity(CaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
        made[CaseSensitive] = true;
    }
    return c;
}

int32_t Signed(int r) {
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

bool IsAsciiDigitChar(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

namespace {

// A maximal run of digits or of other characters.
struct TNameSegment {
    qsizetype Begin, End;
    bool Digits;
};

std::vector<TNameSegment> NameSegments(const QString& S) {
    std::vector<TNameSegment> out;
    for (qsizetype i = 0; i < S.size();) {
        const bool d = IsAsciiDigitChar(S[i]);
        qsizetype e = i;
        while (e < S.size() && IsAsciiDigitChar(S[e]) == d)
            ++e;
        out.push_back({i, e, d});
        i = e;
    }
    return out;
}

// The natural order of two names split into segments: runs of digits on both sides compare
// by their value (the collator's own numeric mode is missing in some locales, the C locale
// among them); other pairs of segments by Text(k), the locale's order of segment k of each;
// then the name with segments left comes last; then Whole(), the locale's order of the names.
template <class TText, class TWhole>
int32_t CompareSegmented(const QString& a, const std::vector<TNameSegment>& sa, const QString& b,
                         const std::vector<TNameSegment>& sb, TText Text, TWhole Whole) {
    size_t k = 0;
    for (; k < sa.size() && k < sb.size(); ++k) {
        const TNameSegment &x = sa[k], &y = sb[k];
        if (x.Digits && y.Digits) {
            qsizetype iz = x.Begin, jz = y.Begin;
            while (iz < x.End - 1 && a[iz] == u'0')
                ++iz;
            while (jz < y.End - 1 && b[jz] == u'0')
                ++jz;
            if (x.End - iz != y.End - jz)
                return x.End - iz < y.End - jz ? -1 : 1;
            if (const int r = QStringView(a).mid(iz, x.End - iz).compare(QStringView(b).mid(jz, y.End - jz));
                r != 0)
                return Signed(r);
        } else if (const int r = Text(k); r != 0) {
            return Signed(r);
        }
    }
    if (k < sa.size() || k < sb.size())
        return k < sa.size() ? 1 : -1;
    return Signed(Whole());
}

// The rule for empty names: a non-empty name after an empty one.
bool EitherEmpty(bool EmptyA, bool EmptyB, int32_t& Result) {
    if (!EmptyA && !EmptyB)
        return false;
    Result = EmptyA == EmptyB ? 0 : (EmptyA ? -1 : 1);
    return true;
}

} // namespace

namespace {
// The two names in natural order by the collator C.
int32_t CompareNatural(QCollator& C, const QString& a, const std::vector<TNameSegment>& sa, const QString& b,
                       const std::vector<TNameSegment>& sb) {
    return CompareSegmented(
        a, sa, b, sb,
        [&](size_t k) {
            return C.compare(QStringView(a).mid(sa[k].Begin, sa[k].End - sa[k].Begin),
                             QStringView(b).mid(sb[k].Begin, sb[k].End - sb[k].Begin));
        },
        [&] { return C.compare(a, b); });
}

} // namespace

int32_t CompareDisplayNames(const std::string& A, const std::string& B, bool CaseSensitive, bool Natural) {
    if (int32_t r = 0; EitherEmpty(A.empty(), B.empty(), r))
        return r;
    const QString a = QString::fromUtf8(A.data(), static_cast<qsizetype>(A.size()));
    const QString b = QString::fromUtf8(B.data(), static_cast<qsizetype>(B.size()));
    QCollator& c = CollatorOf(CaseSensitive);
    if (!Natural)
        return Signed(c.compare(a, b));
    return CompareNatural(c, a, NameSegments(a), b, NameSegments(b));
}

// The names converted and split once; the collator still compares them (its sort keys do not
// follow the case rule in every locale, the C locale among them).
struct TDisplayNameKeys::TImpl {
    struct TName {
        QString Text;
        std::vector<TNameSegment> Segments;
    };
    std::vector<TName> Names;
    bool CaseSensitive = false, Natural = false;
};

TDisplayNameKeys::TDisplayNameKeys(const std::vector<std::string>& Names, bool CaseSensitive, bool Natural)
    : fImpl(std::make_unique<TImpl>()) {
    fImpl->CaseSensitive = CaseSensitive;
    fImpl->Natural = Natural;
    fImpl->Names.reserve(Names.size());
    for (const std::string& n : Names) {
        TImpl::TName k;
        k.Text = QString::fromUtf8(n.data(), static_cast<qsizetype>(n.size()));
        if (Natural)
            k.Segments = NameSegments(k.Text);
        fImpl->Names.push_back(std::move(k));
    }
}

TDisplayNameKeys::~TDisplayNameKeys() = default;

int32_t TDisplayNameKeys::Compare(size_t I, size_t J) const {
    const TImpl::TName &a = fImpl->Names[I], &b = fImpl->Names[J];
    if (int32_t r = 0; EitherEmpty(a.Text.isEmpty(), b.Text.isEmpty(), r))
        return r;
    QCollator& c = CollatorOf(fImpl->CaseSensitive);
    if (!fImpl->Natural)
        return Signed(c.compare(a.Text, b.Text));
    return CompareNatural(c, a.Text, a.Segments, b.Text, b.Segments);
}

bool IsMountRoot(const std::string& Path) {
    if (Path.empty())
        return false;
    const QString p = QDir::cleanPath(QString::fromUtf8(Path.data(), static_cast<qsizetype>(Path.size())));
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
        if (v.rootPath() == p)
            return true;
    return false;
}

std::vector<std::string> MountRoots() {
    std::vector<std::string> roots;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady())
            roots.push_back(v.rootPath().toStdString());
    return roots;
}

namespace {

// The mounted volume whose root is Path; invalid when none.
QStorageInfo MountAt(const std::string& Path) {
    if (Path.empty())
        return {};
    const QString p = QDir::cleanPath(QString::fromUtf8(Path.data(), static_cast<qsizetype>(Path.size())));
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.rootPath() == p)
            return v;
    return {};
}

} // namespace

std::string MountDisplayName(const std::string& Root) {
    const QStorageInfo v = MountAt(Root);
    if (!v.isValid())
        return {};
    return v.displayName().toStdString();
}

bool IsNetworkFileSystemType(const std::string& Type) {
    static const char* const kTypes[] = {"nfs",        "nfs4",  "cifs",        "smb3",  "smbfs",
                                         "fuse.sshfs", "9p",    "afs",         "ceph",  "fuse.glusterfs",
                                         "glusterfs",  "davfs", "fuse.davfs2", "ncpfs", "coda"};
    for (const char* t : kTypes)
        if (Type == t)
            return true;
    return false;
}

bool IsNetworkMountRoot(const std::string& Path) {
    const QStorageInfo v = MountAt(Path);
    return v.isValid() && IsNetworkFileSystemType(v.fileSystemType().toStdString());
}

bool OpenWithDesktop(const std::string& Path) {
    const QString p = QString::fromUtf8(Path.data(), static_cast<qsizetype>(Path.size()));
    if (Path.empty() || !QFileInfo::exists(p))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(p).absoluteFilePath()));
}

} // namespace rs
