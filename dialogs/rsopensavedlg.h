#pragma once
// The components' own open and save dialogs: the rules they follow that need no window,
// kept as plain functions so the dialogs and their tests share them. (The dialogs
// themselves, a file dialog with the preview panel beside its list, come on top of these.)
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rs {

// The chosen names of a multi-selection as the file name text holds them: the folder, then
// the names, separated by NUL characters (ExplorerStyle) or by spaces, ended by an empty
// item. A single item is itself the whole name; otherwise each name is joined to the folder
// (a "/" added when the folder lacks one) unless it is already absolute (starts with "/").
std::vector<std::string> ParseDialogFileNames(std::string_view Buffer, bool ExplorerStyle);

// The first extension of a filter entry's patterns: from the first "." up to the first ";"
// (".jpg" for "*.jpg;*.jpeg"); "" when there is no ".".
std::string ExtensionOfPattern(std::string_view Patterns);

// The typed name after the user chose the filter entry with NewPatterns: its extension
// replaced by that entry's first one when the extension is a registered image format;
// a name without an extension, or with one no format registers, stays as typed.
std::string SyncFileNameExtension(const std::string& Typed, std::string_view NewPatterns);

// The start folder as the dialogs store it: one trailing "/" dropped, the root "/" kept.
std::string DialogInitialDir(std::string Dir);

// The memory a previewed image takes, as the information line shows it: rows of 1 bit per
// pixel for black and white (one sample of one bit), 24 bits otherwise, aligned to 32 bits,
// computed in floating point and truncated.
int64_t PreviewMemorySize(int32_t Width, int32_t Height, int32_t SamplesPerPixel, int32_t BitsPerSample);

} // namespace rs
