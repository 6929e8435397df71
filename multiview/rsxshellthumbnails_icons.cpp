// Icons of files, stock icons, the computer's name and icon, and display names, from the
// desktop's icon theme and the mounted volumes.
#include <filesystem>
#include <memory>

#include "rsico.h"
#include "rsxbitmaps.h"
#include "rsxshellthumbnails.h"
#include "shellfiles.h"
#include "shellicons.h"
#include "sysinfo.h"

namespace rs {

namespace {

// The pixel size of a list size code; 0 for an unknown code.
int32_t ListPixels(int32_t ImageListSize) {
    static constexpr int32_t kSizes[] = {32, 16, 48, 16, 256};
    return ImageListSize >= 0 && ImageListSize < 5 ? kSizes[ImageListSize] : 0;
}

// The icon names of the stock identifiers that have one.
struct TStockIcon {
    int32_t ID;
    const char* Name;
};
constexpr TStockIcon kStockIcons[] = {
    {0, "text-x-generic"},
    {1, "text-x-generic"},
    {2, "application-x-executable"},
    {3, "folder"},
    {4, "folder-open"},
    {5, "media-floppy"},
    {6, "media-floppy"},
    {7, "drive-removable-media"},
    {8, "drive-harddisk"},
    {9, "folder-remote"},
    {10, "folder-remote"},
    {11, "drive-optical"},
    {12, "drive-harddisk"},
    {13, "applications-internet"},
    {15, "network-server"},
    {16, "printer"},
    {17, "network-workgroup"},
    {22, "system-search"},
    {23, "help-browser"},
    {28, "emblem-shared"},
    {29, "emblem-symbolic-link"},
    {31, "user-trash"},
    {32, "user-trash-full"},
    {40, "media-optical"},
    {47, "system-lock-screen"},
    {50, "printer"},
    {51, "folder-remote"},
    {58, "drive-harddisk"},
    {59, "drive-optical"},
    {60, "media-optical"},
    {70, "media-optical"},
    {71, "audio-x-generic"},
    {72, "image-x-generic"},
    {73, "video-x-generic"},
    {78, "dialog-warning"},
    {79, "dialog-information"},
    {80, "dialog-error"},
    {81, "dialog-password"},
    {84, "edit-delete"},
    {94, "computer"},
    {95, "computer"},
    {96, "system-users"},
    {97, "media-flash"},
    {98, "media-flash"},
    {99, "phone"},
    {100, "camera-photo"},
    {101, "camera-video"},
    {102, "multimedia-player"},
    {103, "network-wired"},
    {104, "applications-internet"},
    {105, "package-x-generic"},
    {106, "preferences-system"},
};

// Icon into Bitmap by the conversion mode; true when the result is wider than 10 pixels.
bool IconInto(const TRSIconPixels& Icon, TRSBitmap& Bitmap, int32_t Mode) {
    return IconHandleToBitmap(&Icon, Bitmap, Mode) && Bitmap.Width() > 10;
}

} // namespace

bool GetFileIconBitmap(const std::string& FileName, TRSBitmap* Bitmap, int32_t ImageListSize) {
    const int32_t size = ListPixels(ImageListSize);
    if (!Bitmap || FileName.empty() || size == 0)
        return false;
    TRSBitmap b;
    std::unique_ptr<TRSIconPixels> icon = GetFileShellIcon(FileName, size);
    // Mode 1 refuses a small icon in the corner of a large canvas: the ordinary icon then.
    bool ok = icon && IconInto(*icon, b, 1);
    if (!ok)
        ok = FileShellIconToBitmap(FileName, b) && b.Width() > 10;
    if (ok)
        Bitmap->Assign(&b);
    return ok;
}

std::string StockIconName(int32_t StockIconID) {
    for (const TStockIcon& s : kStockIcons)
        if (s.ID == StockIconID)
            return s.Name;
    return {};
}

bool GetStockIconBitmap(int32_t StockIconID, TRSBitmap* Bitmap) {
    const std::string name = StockIconName(StockIconID);
    TRSIconPixels icon;
    if (!Bitmap || name.empty() || !LoadThemeIconPixels(name, 256, icon))
        return false;
    TRSBitmap b;
    // Mode 2 crops a small icon in the corner of the canvas to its picture.
    if (!IconInto(icon, b, 2))
        return false;
    Bitmap->Assign(&b);
    return true;
}

void GetComputerDisplayName(std::string& Name) {
    Name = GetComputerName();
    if (Name.empty())
        Name = "This PC";
}

void GetComputerIconAndName(TRSBitmap* Bitmap, std::string& Name) {
    GetComputerDisplayName(Name);
    if (!Bitmap)
        return;
    TRSIconPixels icon;
    TRSBitmap b;
    if (LoadThemeIconPixels("computer", 256, icon) && IconInto(icon, b, 1)) {
        Bitmap->Assign(&b);
        return;
    }
    // The ordinary icon, kept whatever its content.
    TRSIconPixels small;
    if (LoadThemeIconPixels("computer", 32, small) && IconHandleToBitmap(&small, b, 0))
        Bitmap->Assign(&b);
}

void GetShellDisplayName(const std::string& Item, uint32_t Flags, std::string& Name) {
    Name.clear();
    if (Item.empty())
        return;
    if (Flags & SHGDN_FORPARSING) {
        Name = Item;
        return;
    }
    Name = MountDisplayName(Item);
    if (Name.empty()) {
        std::filesystem::path p(Item);
        if (!p.has_filename() && p.has_parent_path())
            p = p.parent_path();
        Name = p.filename().string();
    }
    if (Name.empty() && Flags == SHGDN_NORMAL)
        GetShellDisplayName(Item, SHGDN_FORPARSING, Name);
}

} // namespace rs
