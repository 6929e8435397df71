// The Trash through Qt's file class, which follows the freedesktop Trash specification.
#include "shellfiles.h"

#include <QFile>
#include <QString>

namespace rs {

bool MoveFileToTrash(const std::string& Path) {
    if (Path.empty())
        return false;
    return QFile::moveToTrash(QString::fromUtf8(Path.data(), static_cast<qsizetype>(Path.size())));
}

} // namespace rs
