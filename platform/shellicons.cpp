#include "shellicons.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPixmap>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "qtapp.h"
#include "threads.h"

namespace rs {

namespace {

// The theme the system's "default" theme inherits from, or empty.
QString SystemDefaultTheme() {
    const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString& dir : dirs) {
        QFile f(dir + QStringLiteral("/icons/default/index.theme"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (line.startsWith(QStringLiteral("Inherits="))) {
                const QString first = line.mid(9).split(QLatin1Char(',')).value(0).trimmed();
                if (!first.isEmpty())
                    return first;
            }
        }
    }
    return {};
}

void PrepareIconTheme() {
    EnsureGuiApplication();
    static bool done = false;
    if (done)
        return;
    done = true;
    // Without a desktop's platform theme Qt looks only in its resources: add the base
    // folders of freedesktop icon themes.
    QStringList paths = QIcon::themeSearchPaths();
    QStringList bases;
    bases << QDir::homePath() + QStringLiteral("/.icons");
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        bases << dir + QStringLiteral("/icons");
    bases << QStringLiteral("/usr/share/pixmaps");
    bool added = false;
    for (const QString& b : bases)
        if (!paths.contains(b) && QDir(b).exists()) {
            paths << b;
            added = true;
        }
    if (added)
        QIcon::setThemeSearchPaths(paths);
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QStringLiteral("hicolor")) {
        const QString system = SystemDefaultTheme();
        if (!system.isEmpty())
            QIcon::setThemeName(system);
    }
    if (QIcon::fallbackThemeName().isEmpty())
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

bool Render(const QIcon& Icon, int32_t Size, TRSIconPixels& Out) {
    if (Icon.isNull() || Size <= 0 || Size > 1024)
        return false;
    const QSize want(Size, Size);
    const QSize got = Icon.actualSize(want);
    if (got.isEmpty())
        return false;
    QImage img = Icon.pixmap(got).toImage();
    if (img.isNull())
        return false;
    img = img.convertToFormat(QImage::Format_RGBA8888);
    if (img.width() > Size || img.height() > Size)
        img = img.scaled(want, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_RGBA8888);
    TRSIconPixels r;
    r.Width = Size;
    r.Height = Size;
    r.Rgba.assign(static_cast<size_t>(Size) * Size * 4, 0);
    const int w = std::min(img.width(), Size), h = std::min(img.height(), Size);
    for (int y = 0; y < h; ++y)
        std::memcpy(r.Rgba.data() + static_cast<size_t>(y) * Size * 4, img.constScanLine(y),
                    static_cast<size_t>(w) * 4);
    Out = std::move(r);
    return true;
}

// Whether this thread may use Qt's icons: the application's thread, or before there is an
// application the main thread (which then makes it).
bool OnGuiThread() {
    if (const QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return TThread::IsMainThread();
}

// The icons of file types rendered so far, by MIME type name and size, with the types that
// have none (Found false). Few types and sizes occur, so nothing is ever dropped.
struct TRenderedIcon {
    bool Found = false;
    TRSIconPixels Icon;
};
std::mutex gRenderedMutex;
std::map<std::pair<std::string, int32_t>, TRenderedIcon> gRendered;

// The MIME type that decides FileName's icon (from its name and content). The type
// database may be asked from any thread.
std::string IconTypeOf(const std::string& FileName) {
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(QString::fromStdString(FileName));
    return mime.isValid() ? mime.name().toStdString() : std::string();
}

// The kept icon of Type at Size: Found, Missing or NotRendered.
TRSIconLookup FindRendered(const std::string& Type, int32_t Size, TRSIconPixels& Icon) {
    std::lock_guard<std::mutex> lock(gRenderedMutex);
    const auto it = gRendered.find({Type, Size});
    if (it == gRendered.end())
        return TRSIconLookup::NotRendered;
    if (!it->second.Found)
        return TRSIconLookup::Missing;
    Icon = it->second.Icon;
    return TRSIconLookup::Found;
}

// Renders the icon of MIME type Type (the type's icon, its generic icon, a folder's icon,
// the generic file icon) on the GUI thread.
bool RenderTypeIcon(const std::string& Type, int32_t Size, TRSIconPixels& Icon) {
    PrepareIconTheme();
    QStringList names;
    if (const QMimeType mime = QMimeDatabase().mimeTypeForName(QString::fromStdString(Type));
        mime.isValid()) {
        names << mime.iconName() << mime.genericIconName();
        if (mime.inherits(QStringLiteral("inode/directory")) ||
            mime.name() == QStringLiteral("inode/directory"))
            names << QStringLiteral("folder");
    }
    names << QStringLiteral("text-x-generic") << QStringLiteral("unknown");
    for (const QString& n : names) {
        if (!n.isEmpty() && QIcon::hasThemeIcon(n) && Render(QIcon::fromTheme(n), Size, Icon))
            return true;
    }
    return false;
}

} // namespace

bool QtLoadThemeIconPixels(const std::string& IconName, int32_t Size, TRSIconPixels& Icon) {
    if (IconName.empty() || !OnGuiThread())
        return false;
    PrepareIconTheme();
    const QString name = QString::fromStdString(IconName);
    if (!QIcon::hasThemeIcon(name))
        return false;
    return Render(QIcon::fromTheme(name), Size, Icon);
}

bool QtLoadFileIconPixels(const std::string& FileName, int32_t Size, TRSIconPixels& Icon) {
    if (FileName.empty())
        return false;
    const std::string type = IconTypeOf(FileName);
    const TRSIconLookup kept = FindRendered(type, Size, Icon);
    if (kept != TRSIconLookup::NotRendered || !OnGuiThread())
        return kept == TRSIconLookup::Found;
    TRenderedIcon r;
    r.Found = RenderTypeIcon(type, Size, r.Icon);
    const bool found = r.Found;
    if (found)
        Icon = r.Icon;
    std::lock_guard<std::mutex> lock(gRenderedMutex);
    gRendered.insert_or_assign({type, Size}, std::move(r));
    return found;
}

TRSIconLookup QtLookupRenderedFileIcon(const std::string& FileName, int32_t Size, TRSIconPixels& Icon) {
    if (FileName.empty())
        return TRSIconLookup::Missing;
    return FindRendered(IconTypeOf(FileName), Size, Icon);
}

} // namespace rs
