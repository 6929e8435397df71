#pragma once
// The desktop's thumbnails of files, as the freedesktop thumbnail standard keeps them:
// $XDG_CACHE_HOME/thumbnails/{normal,large,x-large,xx-large}/<md5 of the file's URI>.png,
// valid while its "Thumb::URI" and "Thumb::MTime" texts match the file. A file without one
// gets it from the desktop's thumbnailer for its MIME type (".thumbnailer" entries under
// $XDG_DATA_HOME and $XDG_DATA_DIRS), run with an argument vector (never a shell), a time
// limit and a private output file; a video without a thumbnailer gets its first frame. What
// is made is stored as that standard asks (PNG with Thumb::URI, Thumb::MTime, Thumb::Size,
// Thumb::Mimetype and Software; folders 0700, files 0600, written under a temporary name
// and renamed). Never the file's icon. Rows are taken as they are: images are top-down here.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rs {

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

// Whether the file's thumbnail is taken from the desktop (the extensions of the global
// setting MViewExplorerThumbnailExts, video files by default).
bool IsExplorerThumbnailFile(const std::string& FileName);
// The desktop's thumbnail of the file for a cell of Width x Height (no side asked below 12):
// a valid stored one, else one made by a thumbnailer or from a video's first frame (then
// stored). True when Bitmap holds an image wider than 10 pixels; false leaves it as it was.
// KeepAlpha false drops the alpha channel.
bool LoadShellThumbnail(const std::string& FileName, TRSBitmap* Bitmap, int32_t Width, int32_t Height,
                        bool KeepAlpha);

} // namespace rs
