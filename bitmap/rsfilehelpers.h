#pragma once
// Dialog filters, files and streams: the pure helpers that the codecs, the I/O subsystem and
// the dialogs share. No GUI here (a codec that writes through SafeStreamWrite must not pull
// the dialogs into a program that converts files); any thread.
#include <cstdint>
#include <functional>
#include <string>

namespace rs {

class TStream;

// ---------------------------------------------------------------------------
// Dialog filters ("Description|patterns|Description|patterns...").

// The 1-based filter entry holding the lower-cased Pattern (found case-sensitively in
// Filter). With FindRepeat and not ForSave the search goes on twice from just after each
// result and takes the third match when there is one (an open dialog's filter lists a
// format first in its all-images entry, then twice in its own entry); else the first.
// 1 when Pattern is absent.
int32_t FilterIndexForPattern(const std::string& Filter, const std::string& Pattern, bool ForSave,
                              bool FindRepeat);
// The entry of a file type: FilterIndexForPattern (Filter, "." + its first extension,
// ForSave, true); 0 when the file type has no extension (or no registry is installed).
int32_t FilterIndexForFileType(const std::string& Filter, int32_t FileType, bool ForSave);
// The extension of entry Index (1-based): its pattern lower-cased, without a leading "*",
// cut before the first ";". Empty for the last entry of the filter and beyond.
std::string FilterExtension(const std::string& Filter, int32_t Index);

// The file-type registry of the I/O subsystem answers the first extension of a file type
// ("jpg", without the dot; empty for none). Installed by that subsystem when it starts;
// nullptr removes it.
using TRSFileTypeExtensionFunc = std::function<std::string(int32_t FileType)>;
void SetFileTypeExtensionHook(TRSFileTypeExtensionFunc Hook);

// ---------------------------------------------------------------------------
// Files and streams.

// Writes Count bytes and sets Failed when the stream took fewer (or raised); never
// clears Failed. A negative Count writes nothing and fails.
void SafeStreamWrite(TStream& Stream, bool& Failed, const void* Buffer, int32_t Count);
// True when Path names an existing folder (links followed).
bool FolderExists(const std::string& Path);
// True when the file exists and nobody may write it (no write permission bit set: the
// read-only attribute of this system).
bool IsFileReadOnly(const std::string& FileName);
// S becomes Len bytes copied from Data (empty for Len <= 0 or no data).
void SetAnsiStringFromBuffer(std::string& S, const void* Data, int32_t Len);

} // namespace rs
