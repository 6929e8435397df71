#pragma once
// The desktop's thumbnails of files, as the freedesktop thumbnail standard keeps them:
// $XDG_CACHE_HOME/thumbnails/{normal,large,x-large,xx-large}/<md5 of the file's URI>.png,
// valid while its "Thumb::URI" and "Thumb::MTime" texts match the file. A video without one
// gets its first frame from our own media reading; a type our readers take gets none (the
// caller decodes it); only another type goes to the desktop's thumbnailer for its MIME type
// (".thumbnailer" entries under $XDG_DATA_HOME and $XDG_DATA_DIRS), and only inside a sandbox
// (bwrap: no network, the programs read-only, the one input read-only and a private output
// folder, a clean environment, time, memory and processor limits), never without one. What
// is made is stored as that standard asks (PNG with Thumb::URI, Thumb::MTime, Thumb::Size,
// Thumb::Mimetype and Software; folders 0700, files 0600, written under a temporary name
// and renamed). Never the file's icon. Rows are taken as they are: images are top-down here.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rsshelllink.h" // GetShellLinkInfo and the shortcut resolution of this family

namespace rs {

class TBitmap;
class TRSBitmap;

// A thumbnailer: the command line with %i %u %o %s, the program that must exist, the types.
struct TRSThumbnailerEntry {
    std::string Exec;
    std::string TryExec;
    std::vector<std::string> MimeTypes;
};

// Reads the [Thumbnailer Entry] group of a ".thumbnailer" file; false when it has no Exec.
// Lines of other groups, comments and unknown keys are passed over; MimeType is a ";" list.
bool ParseThumbnailerEntry(std::string_view Text, TRSThumbnailerEntry& Entry);
// Exec split into words (double quotes group, a backslash escapes inside them) with %i the
// input path, %u its URI, %o the output path, %s the size and %% a percent sign; a field code
// inside a word is replaced within it. Empty for an empty command line.
std::vector<std::string> ThumbnailerArguments(const std::string& Exec, const std::string& Input,
                                              const std::string& URI, const std::string& Output,
                                              int32_t Size);

// "file://" and the absolute path with every byte outside the unreserved set and "/"
// percent-encoded (upper-case hex).
std::string FileURI(const std::string& Path);
// The thumbnail path for URI at the smallest standard size not below Size (128 normal, 256
// large, 512 x-large, 1024 xx-large).
std::string FreedesktopThumbnailPath(const std::string& URI, int32_t Size);

// The failure record for URI: thumbnails/fail/<this program>/<md5 of the URI>.png, a PNG
// with the file's Thumb::URI and Thumb::MTime. While it matches the file, no thumbnailer is
// run for it again.
std::string FreedesktopFailPath(const std::string& URI);

// Whether the file's thumbnail is taken from the desktop (the extensions of the global
// setting MViewExplorerThumbnailExts, video files by default).
bool IsExplorerThumbnailFile(const std::string& FileName);
// The desktop's thumbnail of the file for a cell of Width x Height (no side asked below 12):
// a valid stored one, else one made from a video's first frame or by a sandboxed thumbnailer
// (then stored). True when Bitmap holds an image wider than 10 pixels; false leaves it as it was.
// KeepAlpha false drops the alpha channel. A file whose thumbnailer or first frame failed
// gets a failure record and is not tried again until it changes.
bool LoadShellThumbnail(const std::string& FileName, TRSBitmap* Bitmap, int32_t Width, int32_t Height,
                        bool KeepAlpha);
// The same thumbnail into a class-library bitmap: pf32bit with the alpha of each pixel
// (afDefined) when KeepAlpha and the thumbnail has one, else pf24bit. False leaves Bitmap as
// it was; never raises.
bool GetShellThumbnailBitmap(const std::string& FileName, TBitmap* Bitmap, int32_t Width, int32_t Height,
                             bool KeepAlpha);

// ---- icons and names (rsxshellthumbnails_icons.cpp) ----
// The icon theme's pictures stand in for the system image lists: ImageListSize is a list's
// size code (0: 32, 1: 16, 2: 48, 3: 16, 4: 256 pixels).

// The icon of the file's type at that list's size. An icon that is only a small picture in
// the corner of a large canvas is refused and the type's ordinary 32-pixel icon taken
// instead. True when Bitmap holds an icon wider than 10 pixels (rs24RGB with alpha).
bool GetFileIconBitmap(const std::string& FileName, TRSBitmap* Bitmap, int32_t ImageListSize);
// The freedesktop icon name of a stock icon identifier (3 "folder", 94 "computer", 99
// "phone" ...); empty for an identifier without one.
std::string StockIconName(int32_t StockIconID);
// The stock icon at 256 pixels; a small picture in the corner of the canvas is cropped to
// it. False for an identifier without an icon or a theme without it.
bool GetStockIconBitmap(int32_t StockIconID, TRSBitmap* Bitmap);
// The computer's name for people (GetComputerName, platform/sysinfo.h; "This PC" when it
// has none) and, when Bitmap is given, the theme's "computer" icon.
void GetComputerIconAndName(TRSBitmap* Bitmap, std::string& Name);
void GetComputerDisplayName(std::string& Name);

// Display-name forms: the normal name, or the name that parses back to the item (its path).
constexpr uint32_t SHGDN_NORMAL = 0;
constexpr uint32_t SHGDN_FORPARSING = 0x8000;
// The name of Item (a path): with SHGDN_FORPARSING the path itself; otherwise a mounted
// volume's display name for a mount root, else the last part of the path. An empty normal
// name with Flags 0 tries once more with SHGDN_FORPARSING; with other flags it stays empty.
void GetShellDisplayName(const std::string& Item, uint32_t Flags, std::string& Name);

} // namespace rs
