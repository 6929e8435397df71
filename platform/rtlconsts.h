#pragma once
// The texts of the class-library layer's exceptions, each declared once (see msgtext.h).
// They are part of the behaviour: callers and tests compare them, so a text never changes
// once written. Layers above use them too where they raise the same condition (a short
// stream read, a list index out of range); their own texts are in rsmessages.h.
#include <cstdint>
#include <string_view>

#include "msgtext.h"

namespace rs {

// ---- streams and files
inline constexpr TMsgText<> SReadError{"Stream read error"};
inline constexpr TMsgText<> SWriteError{"Stream write error"};
inline constexpr TMsgText<> SSeekError{"Stream seek error"};
inline constexpr TMsgText<> SMemoryStreamError{"Out of memory while expanding memory stream"};
// The system's text of the error.
inline constexpr TMsgText<std::string_view> SStreamSetSizeError{"Cannot set the stream size. %s"};
// The expanded file name and the system's text of the error.
inline constexpr TMsgText<std::string_view, std::string_view> SFCreateErrorEx{
    "Cannot create file \"%s\". %s"};
inline constexpr TMsgText<std::string_view, std::string_view> SFOpenErrorEx{"Cannot open file \"%s\". %s"};

// ---- lists
inline constexpr TMsgText<int64_t> SListIndexError{"List index out of bounds (%d)"};
inline constexpr TMsgText<int64_t> SListCountError{"List count out of bounds (%d)"};
inline constexpr TMsgText<int64_t> SListCapacityError{"List capacity out of bounds (%d)"};
inline constexpr TMsgText<> SDuplicateString{"String list does not allow duplicates"};
inline constexpr TMsgText<> SSortedListError{"Operation not allowed on sorted list"};
inline constexpr TMsgText<> SPrinterIndexError{"Printer selected is not valid"};

// ---- memory, conversions and formatting
inline constexpr TMsgText<> SOutOfMemory{"Out of memory"};
inline constexpr TMsgText<> SInvalidCast{"Invalid class typecast"};
inline constexpr TMsgText<> SAbstractError{"Abstract Error"};
// The resource's name or number.
inline constexpr TMsgText<std::string_view> SResNotFound{"Resource %s not found"};
inline constexpr TMsgText<std::string_view> SInvalidInteger{"'%s' is not a valid integer value"};
inline constexpr TMsgText<std::string_view> SInvalidFloat{"'%s' is not a valid floating point value"};
inline constexpr TMsgText<std::string_view> SInvalidFormat{
    "Format '%s' invalid or incompatible with argument"};
inline constexpr TMsgText<std::string_view> SArgumentMissing{"No argument for format '%s'"};
inline constexpr TMsgText<uint32_t> SUnsupportedCodePage{"Unsupported code page %d"};
inline constexpr TMsgText<> SDateEncodeError{"Invalid argument to date encode"};
inline constexpr TMsgText<> STimeEncodeError{"Invalid argument to time encode"};

// ---- components
inline constexpr TMsgText<std::string_view> SDuplicateName{"A component named %s already exists"};
inline constexpr TMsgText<std::string_view> SInvalidName{"'%s' is not a valid component name"};
inline constexpr TMsgText<> SOwnerLoop{"A component cannot own itself or one of its owners"};

// ---- bitmaps and drawing
inline constexpr TMsgText<int32_t, int32_t> SBitmapOutOfMemory{
    "Not enough memory for a bitmap of %d x %d pixels"};
inline constexpr TMsgText<> SBitmapCopyOutOfMemory{"Not enough memory for a copy of the bitmap"};
inline constexpr TMsgText<> SCanvasOutOfMemory{"Not enough memory to draw on the bitmap"};
inline constexpr TMsgText<> SUnsupportedPixelFormat{"Unsupported pixel format"};
inline constexpr TMsgText<> SScanLineError{"Scan line index out of range"};
inline constexpr TMsgText<> SNoDrawingBackEnd{
    "Drawing needs the GUI part of the platform layer: this program did not start it (RegisterGuiPlatform)"};

// ---- hashes
inline constexpr TMsgText<> SHashNotAvailable{"Hash algorithm not available"};
inline constexpr TMsgText<> SHashFinished{"The hash is finished"};
inline constexpr TMsgText<> SHashAddError{"Unable to add hash data"};
inline constexpr TMsgText<> SHashFinishError{"Unable to finish the hash"};

// ---- INI files
inline constexpr TMsgText<std::string_view> SIniInvalidKey{"Invalid key name \"%s\""};
inline constexpr TMsgText<std::string_view> SIniInvalidSection{"Invalid section name \"%s\""};
// The file name and the system's text of the error.
inline constexpr TMsgText<std::string_view, std::string_view> SIniWriteError{"Unable to write to %s. %s"};

// ---- threads and dialogs
inline constexpr TMsgText<> SThreadStartError{"Cannot call Start on a running or finished thread"};
inline constexpr TMsgText<> SThreadWaitSelf{"Thread cannot wait for itself"};
inline constexpr TMsgText<> SDialogsMainThread{"Dialogs can only be shown from the main thread"};
// The kind of dialog asked for ("message", "open" ...).
inline constexpr TMsgText<std::string_view> SScriptedDialogMismatch{
    "Scripted dialogs: the next answer is not for a %s dialog"};

} // namespace rs
