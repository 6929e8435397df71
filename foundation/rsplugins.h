#pragma once
// Optional plug-in libraries and the choice of imaging engine per format.
//
// Plug-in libraries are shared objects loaded only by absolute path: from the configured
// plug-in folder (SetPlugInFolder) or the program's own folder, never by a bare name
// through the system's search path. Two are known here, the codec library (interface
// TRSLib) and the rodavo library; both must report exactly the version the components
// were built against ("6.0.1.0"), and a library that fails that gate is unloaded and
// hands out nothing. What happened is recorded in the settings' DLLLoadingLog.
//
// The image formats whose engine is chosen here (JPEG, PNG, JPEG 2000, camera RAW) have
// native code on this platform (the system's JPEG, PNG, JPEG 2000 and RAW libraries),
// and no imaging component of the operating system, so the automatic choice is the
// codec library when it is installed and passes its gate, and native code otherwise.
//
// Plug-in C interface: a library exports a creation function
//     int32_t rsv_RSLib_create(const RSVPlugInInterface** Lib)      (codec library)
//     int32_t rsv_Library_create(const RSVPlugInInterface** Lib)    (rodavo library)
// returning 0 and the interface through its out parameter. Its file version is the
// numeric suffix of the real file's name after ".so." (rslib.so -> rslib.so.6.0.1.0),
// the way shared objects carry their version on this platform.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rssettings_types.h"
#include "sysutils.h"
#include "trustedfile.h"

namespace rs {

extern "C" {
// The function table a plug-in hands out. Size is sizeof(RSVPlugInInterface) as the
// plug-in was built, so that fields may be added at the end later.
struct RSVPlugInInterface {
    uint32_t Size;
    void* Instance;
    // Writes the library's version text, NUL-terminated, into Buffer; 0 on success.
    int32_t (*GetVersion)(void* Instance, char* Buffer, uint32_t BufferSize);
    // Frees the instance; the table is not used afterwards.
    void (*Release)(void* Instance);
};
typedef int32_t (*RSVPlugInCreateProc)(const RSVPlugInInterface** Lib);
}

// Whether the file (links resolved) may be loaded as code: it and every folder above it, up
// to one of the superuser's, are owned by the superuser or the calling user, and nobody else
// may write them (world-writable never, sticky or not; group-writable only for the caller's or
// the superuser's group): OpenTrustedFile of platform/trustedfile.h. Reason, when given, says
// why not.
bool PlugInFileTrusted(const std::string& AbsolutePath, std::string* Reason = nullptr);

// An open shared object, closed when freed.
class TRSSharedLibrary : public TObject {
  public:
    // Opens the file (RTLD_NOW | RTLD_LOCAL). Nil when the path is not absolute, when the
    // file or a folder above it is not trusted (PlugInFileTrusted; logged in the load log), or
    // the file does not load. The file is checked on its open descriptor and mapped through
    // that descriptor, so the one checked is the one loaded. The calling thread's floating-point environment
    // is kept across the library's start-up code, and across its clean-up code when it is closed.
    static std::unique_ptr<TRSSharedLibrary> Load(const std::string& AbsolutePath);
    ~TRSSharedLibrary() override;
    TRSSharedLibrary(const TRSSharedLibrary&) = delete;
    TRSSharedLibrary& operator=(const TRSSharedLibrary&) = delete;

    // The address of an exported symbol, or nil.
    void* Symbol(const char* Name) const;
    const std::string& FileName() const { return fFileName; }

  private:
    TRSSharedLibrary(void* Handle, TFileHandle Through, std::string FileName)
        : fHandle(Handle), fThrough(std::move(Through)), fFileName(std::move(FileName)) {}
    void* fHandle;
    // The descriptor the library was loaded through, which names it to the loader; closed
    // after the library.
    TFileHandle fThrough;
    std::string fFileName;
};

// The interface a plug-in library handed out, released when freed.
class TRSPlugInInterface : public TObject {
  public:
    explicit TRSPlugInInterface(const RSVPlugInInterface* Intf) : fIntf(Intf) {}
    ~TRSPlugInInterface() override;
    TRSPlugInInterface(const TRSPlugInInterface&) = delete;
    TRSPlugInInterface& operator=(const TRSPlugInInterface&) = delete;

    // The version text the library reports; raises ERSException when it reports a failure.
    std::string Version() const;
    const RSVPlugInInterface* Raw() const { return fIntf; }

  private:
    const RSVPlugInInterface* fIntf;
};
using TRSLib = TRSPlugInInterface;
using TRSDEVaroruLibrary = TRSPlugInInterface;

// The rodavo library's rectangle record, fields in this order.
struct TRSRodavoRect {
    int32_t X = 0, Y = 0, Width = 0, Height = 0;
};
TRSRodavoRect MakeRodavoRect(int32_t X, int32_t Y, int32_t Width, int32_t Height);

// --- Folders and names -------------------------------------------------------------------

// The configured plug-in folder (empty: none). Raises ERSException for a folder that is
// not absolute.
void SetPlugInFolder(const std::string& Folder);
std::string PlugInFolder();
// The folders searched, each with a trailing delimiter: the configured plug-in folder
// (unless ExeFolderOnly) and the program's folder.
std::vector<std::string> PlugInSearchFolders(bool ExeFolderOnly);
// The candidate file names of the codec and rodavo libraries, in the order tried.
const std::vector<std::string>& PlugInCandidateNames();
// The version of a shared object: the numbers after ".so." in the name of the file the
// path finally leads to (links followed), as four numbers joined by "." (missing ones
// are 0); empty when the name carries no version.
std::string GetFileVersion(const std::string& FileName);

// --- Load log ------------------------------------------------------------------------------

// Appends Line and CR LF to the settings' DLLLoadingLog, unless the log already holds more
// than 2000 characters (the line is then dropped). Thread-safe.
void LogDLLLoading(const std::string& Line);

// --- The codec and rodavo libraries --------------------------------------------------------
// FileName: "exe" (any case) tries the candidate names in the program's folder; an empty
// name tries them in every search folder; any other name must be an absolute path (a
// relative one is refused and logged as not loaded). Nothing happens while a library is
// held, unless Reload (which unloads first). Loading and unloading are serialised.

void LoadRSLib(const std::string& FileName, bool Reload);
void LoadDEVaroru(const std::string& FileName, bool Reload);
// One attempt at one absolute path, when no library is held yet.
void LoadRSLibFile(const std::string& Name);
void LoadDEVaroruFile(const std::string& Name);
// Releases the interface and closes the library when one is held.
void UnloadRSLib();
void UnloadDEVaroru();
// The library's interface, loading it (search folders, no reload) when missing; nil when
// there is none or it fails the version gate (below). The interface stays valid until the
// library is unloaded.
TRSLib* GetRSLib();
TRSDEVaroruLibrary* GetDEVaroruLibrary();
// Loads the library when needed ("exe" when ExeFolderOnly, else the search folders) and
// checks that its file version and its reported version are both "6.0.1.0". On success
// the plug-in joins the settings' ActivePlugIns; on failure the reason is logged, the
// library is unloaded and later calls answer False without loading it again until the
// program loads a library explicitly (LoadRSLib, LoadRSLibFile).
bool RSLibAvailable(bool ExeFolderOnly);
bool DEVaroruAvailable(bool ExeFolderOnly);

// --- Engines -------------------------------------------------------------------------------

// Resolves a configured engine to one that exists: an engine that is not available for
// the format (native, the system's imaging component, legacy, or the codec library when
// it is missing or fails its gate) becomes automatic; automatic becomes native on the old
// systems that prefer it, else the codec library when it is available from the program's
// folder, else native, the imaging component or legacy, whichever is available first,
// else rsenAuto, meaning no engine at all.
void ResolveImagingEngine(TRSImagingEngine& Engine, bool NativeAvailable, bool WICAvailable,
                          bool LegacyAvailable);
// The engine in use for each format: the resolved one kept in the settings, resolved
// again from the configured engine when Recheck or not resolved yet.
TRSImagingEngine ActiveJPEGEngine(bool Recheck = false);
TRSImagingEngine ActivePNGEngine(bool Recheck = false);
TRSImagingEngine ActiveJPEG2000Engine(bool Recheck = false);
TRSImagingEngine ActiveCameraRawEngine(bool Recheck = false);

// --- Registering plug-ins ------------------------------------------------------------------

// The availability test of a plug-in that a higher library provides (the PDF renderer,
// the ImageMagick bridge): loads it when needed and answers whether it is usable.
using TRSPlugInGate = bool (*)(bool ExeFolderOnly);
// Installs (or with nil removes) the test of rspiPDFium or rspiImageMagick; raises
// ERSException for the plug-ins of this library (codec, rodavo and language libraries).
void RegisterPlugInGate(TRSPlugIn PlugIn, TRSPlugInGate Gate);
// Tries each requested plug-in that is not yet active (an empty set means all five), in
// the order rodavo, codec library, languages (LanguageLibraryAvailable), PDF renderer,
// ImageMagick; each that passes joins ActivePlugIns, which is returned. A plug-in without a provider on this
// platform is logged as
// "<name> INITIALIZATION..." and "<name>: not available" and is not added. An exception of
// the ImageMagick test is logged as "ImageMagick Load Error: " and its message.
TRSPlugIns RegisterPlugIns(TRSPlugIns PlugIns, bool ExeFolderOnly);

} // namespace rs
