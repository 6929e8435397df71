// The Trash through Qt's file class, which follows the freedesktop Trash standard, and the
// MIME database through Qt's, which reads the shared-mime-info database.
#include "shellfiles.h"

#include <QFile>
#include <QMimeDatabase>
#include <QString>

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

} // namespace rs
