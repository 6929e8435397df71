// The Trash through Qt's file class, which follows the freedesktop Trash standard, and the
// MIME database through Qt's, which reads the shared-mime-info database.
#include "shellfiles.h"

#include <QCollator>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStorageInfo>
#include <QString>
#include <QUrl>

namespace rs {

bool MoveFileToTrash(const std::string& Path) {
    if (Path.empty())
        return false;
    return QFile::moveToTrash(QString::fromUtf8(Path.data(), static_cast<qsizetype>(Path.size())));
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
