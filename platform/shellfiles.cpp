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

int32_t CompareDisplayNames(const std::string& A, const std::string& B, bool CaseSensitive, bool Natural) {
    if (A.empty() || B.empty())
        return A.empty() == B.empty() ? 0 : (A.empty() ? -1 : 1);
    const QString a = QString::fromUtf8(A.data(), static_cast<qsizetype>(A.size()));
    const QString b = QString::fromUtf8(B.data(), static_cast<qsizetype>(B.size()));
    QCollator& c = CollatorOf(CaseSensitive);
    if (!Natural)
        return Signed(c.compare(a, b));
    // Runs of digits compare by their value (the collator's own numeric mode is missing in
    // some locales, the C locale among them); the text between by the locale.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = IsAsciiDigitChar(a[i]), db = IsAsciiDigitChar(b[j]);
        qsizetype ie = i, je = j;
        while (ie < a.size() && IsAsciiDigitChar(a[ie]) == da)
            ++ie;
        while (je < b.size() && IsAsciiDigitChar(b[je]) == db)
            ++je;
        if (da && db) {
            qsizetype iz = i, jz = j;
            while (iz < ie - 1 && a[iz] == u'0')
                ++iz;
            while (jz < je - 1 && b[jz] == u'0')
                ++jz;
            if (ie - iz != je - jz)
                return ie - iz < je - jz ? -1 : 1;
            if (const int r = QStringView(a).mid(iz, ie - iz).compare(QStringView(b).mid(jz, je - jz));
                r != 0)
                return Signed(r);
        } else if (const int r = c.compare(QStringView(a).mid(i, ie - i), QStringView(b).mid(j, je - j));
                   r != 0) {
            return Signed(r);
        }
        i = ie;
        j = je;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return Signed(c.compare(a, b));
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
