#pragma once
// Shortcut files (".lnk") of the desktop of another system, read by our own reader of their
// binary layout: a fixed header (size 0x4C, the shortcut class identifier, flags, show
// command, hot key, icon index), an optional item list (skipped), an optional location
// block (the target's local path, or a network share and a path below it) and the optional
// counted strings in their fixed order (comment, relative path, start folder, arguments,
// icon file). Every offset and count is checked against the bytes: a damaged file is
// refused, never read past. Nothing is executed or followed across the network.
#include <cstddef>
#include <cstdint>
#include <string>

namespace rs {

struct TShellLinkInfo {
    // The target's path as the shortcut holds it (its local path, or share and path).
    std::string PathName;
    std::string Arguments;
    std::string Description;
    std::string WorkingDirectory;
    std::string IconLocation;
    int32_t IconIndex = 0;
    int32_t ShowCmd = 0;
    // Virtual key in the low byte, modifiers in the high byte.
    uint16_t HotKey = 0;
    // The target relative to the shortcut's folder, when it has one.
    std::string RelativePath;
};

// Reads a shortcut held in memory; false (Info then empty) when the bytes are not one.
bool ParseShellLink(const uint8_t* Data, size_t Size, TShellLinkInfo& Info);

// Reads the shortcut FileName. A symbolic link gives its target as PathName (the rest
// empty, ShowCmd 1). Raises ERSException "Not a shortcut: <name>" when the file cannot be
// read or is no shortcut (at most 1 MiB is read).
void GetShellLinkInfo(const std::string& FileName, TShellLinkInfo& Info);

// The path on this system a shortcut file's target stands at (a file named "*.lnk" in any
// case; ResolveShellLink of rsdirlist.h takes symbolic links first): its relative path taken from
// the shortcut's folder, else its own path ('\' as '/'), whichever exists; "" when the
// shortcut names no path; FileName unchanged when the target does not exist here (a broken
// shortcut) or the file is no shortcut.
std::string ResolveShellLinkFile(const std::string& FileName);

} // namespace rs
