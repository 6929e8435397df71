#pragma once
// The desktop's file services that need the desktop's own library: the freedesktop Trash and
// the MIME database.
#include <string>

namespace rs {

// Moves the file or folder into the user's Trash (the freedesktop Trash of its volume, with
// the record of where it came from and when). False when it cannot be moved; the file is
// then where it was.
bool MoveFileToTrash(const std::string& Path);

// The file's MIME type by the desktop's MIME database (name and content), e.g. "video/mp4";
// empty when it has none.
std::string FileMimeType(const std::string& FileName);
// The MIME database's description of that type for people, e.g. "PNG image"; empty when
// the file has no type.
std::string FileTypeName(const std::string& FileName);

} // namespace rs
