#pragma once
// Codec plug-in libraries: shared objects that add image formats through a small C
// interface whose exports begin with "RSX_".
//
// AddCodecPlugin loads such a library and registers each of its formats in the file-format
// registry (rsformats.h) under the codes 4097 and up, in load order. The registry entries
// point to three adapters (ReadPluginStream, WritePluginStream, TryPluginStream); each call
// of an adapter is one call sequence on the library: RSX_Initialize, RSX_SetCallBacks, the
// work, RSX_Finalize. The library reaches the stream, the progress event and the image
// parameters only through the eight callbacks it is handed.
//
// Loading rules:
// - only by absolute path, and only from the plug-in folder (SetPlugInFolder) or the
//   program's folder (PlugInSearchFolders, rsplugins.h); a relative name, a path that
//   leaves those folders ("..", a linked folder) or any other folder is refused;
// - the version gate: the library must export RSX_GetVersion and report the version the
//   other plug-in libraries report (TRSVersion::RSLibVersionStr, "6.0.1.0"); it is asked
//   before anything else is called, and a library that fails is unloaded unused;
// - all nine entry points must be present (RSX_Initialize, RSX_Finalize, RSX_GetInfo,
//   RSX_SetInfo, RSX_SetCallBacks, RSX_ExecuteRead, RSX_ExecuteWrite, RSX_ExecuteTry,
//   RSX_AddParameter); RSX_UseCDECL may be exported and changes nothing (one C calling
//   convention on this platform; the "_cdecl" type names are aliases);
// - the library reports its number of formats (info 261) on the handle of format 0; a
//   count below 1 registers nothing, and no format gets a code from 8193 up (the external
//   image library's range), so at most 4096 plug-in formats are registered in all.
//
// The data contract (info ids of RSX_GetInfo and RSX_SetInfo; the result of RSX_GetInfo
// points to an Integer unless said otherwise):
//   0, 1  width and height (get after a read, set before a write)
//   2     pixel format, the ordinal of TRSPixelFormat (1 rs1g, 2 rs8p, 3 rs8g, 4 rs16g,
//         5 rs24RGB, 6 rs32f, 7 rsCMYK, 8 rs48RGB); 0 after a read: the buffer holds a
//         complete encoded image file
//   4     the buffer itself: rows one after the other, each packed to whole bytes without
//         padding, first row first; 24-bit pixels in the order R, G, B; 48-bit pixels as
//         three big-endian 16-bit words R, G, B (both ways); other formats as the bitmap
//         stores them. Or the encoded file (pixel format 0).
//   6     the size of that buffer in bytes. A read is refused (abort flag) when the
//         library does not report it or reports less than width x height needs; the
//         write adapter sets it before info 4. Buffers are limited to 2^31 - 1 bytes.
//   7, 8  original width and height (7 nil: not provided)
//   257   capability bits (read + content test 0x1, write 0x10, may be called from
//         several threads at once 0x100)
//   258   display name, 259 extensions separated by ";" (zero-terminated 8-bit texts:
//         UTF-8, or Windows-1252 when they are not valid UTF-8)
//   260   non-zero: the file carries TIFF-structured metadata the system reads itself
//   261   number of formats of the library
// RSX_ExecuteWrite returns non-zero when the library wrote the image; zero, a short write
// to the stream or an exception inside the sequence set the abort flag.
//
// Threads: every call sequence of a format without capability 0x100 runs inside that
// format's own lock. Loading and unloading happen on the main thread (the registry has no
// lock). An exception raised inside a callback (a failing stream, a raising progress
// event) never crosses the library's frames: the callback answers as a failed transfer
// would, and the adapter raises the exception again once the sequence has ended
// (progress events are the exception: their exceptions are swallowed, as everywhere).
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "locks.h"
#include "rsdefs.h"
#include "rsformats.h"
#include "rsplugins.h"

namespace rs {

class TIOParams;
class TRSBitmap;

extern "C" {
// ---- Entry points of a library -----------------------------------------------------------
typedef void* (*TRSX_Initialize)(int32_t format);
typedef void (*TRSX_Finalize)(void* handle);
typedef void* (*TRSX_GetInfo)(void* handle, int32_t info);
typedef void (*TRSX_SetInfo)(void* handle, int32_t info, void* value);

// ---- Callbacks handed to a library (UserData: what RSX_SetCallBacks was given) -----------
// percentage 0..100.
typedef void (*TRSX_Progress)(int32_t percentage, void* UserData);
// The bytes read or written; 0 for a negative length.
typedef int32_t (*TRSX_Read)(void* buffer, int32_t bufferLength, void* UserData);
typedef int32_t (*TRSX_Write)(void* buffer, int32_t bufferLength, void* UserData);
// Positions are sign-extended to 64 bits when set and cut to 32 bits when reported.
typedef void (*TRSX_PositionSet)(int32_t position, void* UserData);
typedef int32_t (*TRSX_PositionGet)(void* UserData);
typedef int32_t (*TRSX_Length)(void* UserData);
// Copies the parameter's text with a terminating zero into value, which holds
// valueLength bytes; a longer text is cut at a character boundary (nothing is written
// when valueLength < 1). Returns the length in bytes of the whole text (without its zero),
// so that a library can ask again with a larger buffer; -1 when no parameters are
// available (a content test).
typedef int32_t (*TRSX_GetParameter)(const char* Param, char* value, int32_t valueLength, void* UserData);
typedef void (*TRSX_SetParameter)(const char* Param, const char* value, void* UserData);

typedef void (*TRSX_SetCallBacks)(void* handle, TRSX_Progress progressfun, TRSX_Read readfun,
                                  TRSX_Write writefun, TRSX_PositionSet posset, TRSX_PositionGet posget,
                                  TRSX_Length lenfun, TRSX_GetParameter getparam, TRSX_SetParameter setparam,
                                  void* userData);
// parametersOnly: a LongBool (non-zero: only the header).
typedef void (*TRSX_ExecuteRead)(void* handle, int32_t parametersOnly);
// Non-zero when the image was written.
typedef int32_t (*TRSX_ExecuteWrite)(void* handle);
// Non-zero when the stream holds this format.
typedef int32_t (*TRSX_ExecuteTry)(void* handle);
typedef void (*TRSX_AddParameter)(void* handle, const char* param);
// The version text of the library's interface, zero-terminated (the version gate).
typedef const char* (*TRSX_GetVersion)(void);
} // extern "C"

// One calling convention on this platform: the C-convention names are the same types.
using TRSX_Initialize_cdecl = TRSX_Initialize;
using TRSX_Finalize_cdecl = TRSX_Finalize;
using TRSX_GetInfo_cdecl = TRSX_GetInfo;
using TRSX_SetInfo_cdecl = TRSX_SetInfo;
using TRSX_SetCallBacks_cdecl = TRSX_SetCallBacks;
using TRSX_ExecuteRead_cdecl = TRSX_ExecuteRead;
using TRSX_ExecuteWrite_cdecl = TRSX_ExecuteWrite;
using TRSX_ExecuteTry_cdecl = TRSX_ExecuteTry;
using TRSX_AddParameter_cdecl = TRSX_AddParameter;
using TRSX_Progress_cdecl = TRSX_Progress;
using TRSX_Read_cdecl = TRSX_Read;
using TRSX_Write_cdecl = TRSX_Write;
using TRSX_PositionSet_cdecl = TRSX_PositionSet;
using TRSX_PositionGet_cdecl = TRSX_PositionGet;
using TRSX_Length_cdecl = TRSX_Length;
using TRSX_GetParameter_cdecl = TRSX_GetParameter;
using TRSX_SetParameter_cdecl = TRSX_SetParameter;

// Info ids and capability bits.
constexpr int32_t RSX_INFO_WIDTH = 0;
constexpr int32_t RSX_INFO_HEIGHT = 1;
constexpr int32_t RSX_INFO_PIXELFORMAT = 2;
constexpr int32_t RSX_INFO_BUFFER = 4;
constexpr int32_t RSX_INFO_BUFFERSIZE = 6;
constexpr int32_t RSX_INFO_ORIGINALWIDTH = 7;
constexpr int32_t RSX_INFO_ORIGINALHEIGHT = 8;
constexpr int32_t RSX_INFO_CAPABILITY = 257;
constexpr int32_t RSX_INFO_NAME = 258;
constexpr int32_t RSX_INFO_EXTENSIONS = 259;
constexpr int32_t RSX_INFO_HASTIFFMETADATA = 260;
constexpr int32_t RSX_INFO_FORMATCOUNT = 261;
constexpr int32_t RSX_CAP_READ = 0x1;
constexpr int32_t RSX_CAP_WRITE = 0x10;
constexpr int32_t RSX_CAP_MULTITHREAD = 0x100;

// The first code of plug-in formats, and the first code past their range.
constexpr int32_t RSX_FIRST_FILETYPE = 4097;
constexpr int32_t RSX_END_FILETYPE = 8193;

// The nine entry points of a library (and the optional version export).
struct TRSXEntryPoints {
    TRSX_ExecuteRead RSX_ExecuteRead = nullptr;
    TRSX_ExecuteWrite RSX_ExecuteWrite = nullptr;
    TRSX_ExecuteTry RSX_ExecuteTry = nullptr;
    TRSX_AddParameter RSX_AddParameter = nullptr;
    TRSX_SetCallBacks RSX_SetCallBacks = nullptr;
    TRSX_Initialize RSX_Initialize = nullptr;
    TRSX_Finalize RSX_Finalize = nullptr;
    TRSX_GetInfo RSX_GetInfo = nullptr;
    TRSX_SetInfo RSX_SetInfo = nullptr;
    // True when all nine are present.
    bool Complete() const;
};

// One registered plug-in format.
struct TRSIOPlugin {
    // The library, opened once per registered format (freed with the record).
    std::unique_ptr<TRSSharedLibrary> libhandle;
    TRSXEntryPoints EntryPoints;
    int32_t FileType = 0;
    // Serialises the format's call sequences; nullptr with capability 0x100.
    std::unique_ptr<TCriticalSection> PluginsCS;
    int32_t Capability = 0;
    int32_t pluginFormat = 0; // the format index within the library
    std::string DLLFileName;  // as given to AddCodecPlugin
    bool use_cdecl = false;   // the library exports RSX_UseCDECL (no effect here)
};

// What every callback is handed back (RSX_SetCallBacks' user data). Lives on the adapter's
// stack for one call sequence.
struct TRSPluginUserData {
    TRSProgressEvent OnProgress;   // may be empty
    TObject* Sender = nullptr;     // first argument of the progress event
    TStream* Stream = nullptr;     // the stream read or written
    TIOParams* IOParams = nullptr; // nullptr in a content test
    // Set by the callbacks: the first exception raised inside them (raised again by the
    // adapter after the sequence), and a write the stream took only in part.
    std::exception_ptr Error;
    bool ShortWrite = false;
};

// ---- Loading ---------------------------------------------------------------------------

// Loads the library at FileName (see the loading rules above) and registers each of its
// formats. Returns the file type of the last format registered, 0 when a library with the
// same file name part is loaded already (nothing happens then), -1 when nothing was
// registered. Raises ERSException "brenmar.dll is no longer supported. Use veroz32.dll
// instead!" for that library name (".dll" or ".so", any case); the registry must be
// started (StartBitmapsUnit). Main thread only.
int32_t AddCodecPlugin(const std::string& FileName);
// True when the file name part (without folder) of a loaded plug-in's DLLFileName equals
// that of FileName exactly (case counts).
bool IsCodecPluginLoaded(const std::string& FileName);
// Unregisters every plug-in format, frees the locks and closes the libraries (once per
// record), in load order; then the list is empty. The bitmap unit's stop calls it.
void UnloadCodecPlugins();
// The first record with that file type, or nullptr. Valid until UnloadCodecPlugins.
TRSIOPlugin* FindCodecPlugin(int32_t FileType);
// The number of registered plug-in formats.
int32_t CodecPluginCount();

// The settings' legacy ImageMagick registration: when rspiImageMagick is not active and
// "imagemagick.so" exists in the plug-in folder (else the program's folder), registers it
// as a codec plug-in library and, on success, adds rspiImageMagick to ActivePlugIns. An
// exception is logged as "ImageMagick (Legacy) Load Error: " and its message. True when
// the plug-in is active afterwards.
bool RegisterLegacyImageMagickPlugin();

// ---- The registry routines of plug-in formats -------------------------------------------

// Read and write find their record by IOParams.FileType, the content test by TryingFormat;
// a code without a record does nothing (false). The content test leaves the stream's
// position where it found it and never raises.
void ReadPluginStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                      bool Preview);
void WritePluginStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);
bool TryPluginStream(TStream& Stream, int32_t TryingFormat);

// ---- The callbacks (UserData is a TRSPluginUserData) -------------------------------------
extern "C" {
void PluginProgress(int32_t percentage, void* UserData);
int32_t PluginRead(void* buffer, int32_t bufferLength, void* UserData);
int32_t PluginWrite(void* buffer, int32_t bufferLength, void* UserData);
void PluginPositionSet(int32_t position, void* UserData);
int32_t PluginPositionGet(void* UserData);
int32_t PluginLength(void* UserData);
int32_t PluginGetParameter(const char* Param, char* value, int32_t valueLength, void* UserData);
void PluginSetParameter(const char* Param, const char* value, void* UserData);
}

// ---- Hooks -------------------------------------------------------------------------------

// Reads the metadata heap of a Canon CRW stream into the parameters (the camera-raw
// subsystem installs it); used by plug-in reads whose library asks for TIFF-structured
// metadata when the stream has no EXIF block. Empty: none.
using TRSCRWMetadataReader = std::function<void(TStream& Stream, TIOParams& IOParams)>;
void SetCRWMetadataReader(TRSCRWMetadataReader Reader);

} // namespace rs
