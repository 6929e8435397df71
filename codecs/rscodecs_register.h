#pragma once
// Explicit initialisation of the codecs library: fills the bitmap unit's step and the
// drawing back end's step of the start chain. A program (and every test that needs the installed coders)
// calls RegisterCodecsUnits once before StartStaticUnits; calling it again does nothing.

// A program built against an installed tree: the install step wrote the folder of the tree's
// modules into the installed headers, and the program hands it to the library, which looks
// there for its modules wherever the program itself lives (platform/ownmodules.h). Inside the
// build the header does not exist and the program defines nothing.
#if __has_include("rsinstalledmodules.h")
#include "rsinstalledmodules.h"
extern "C" {
__attribute__((weak)) extern const char RsInstalledModuleFolder[];
extern const char RsInstalledModuleFolder[] = RS_INSTALLED_MODULE_FOLDER;
}
#endif

namespace rs {

void RegisterCodecsUnits();

// The bitmap unit's start and stop routines, as registered. The start installs the
// built-in GIF and TIFF LZW coders into the settings' four coder hooks, fills the
// file-format registry and binds the URL-download library; the stop undoes these in reverse
// (the settings object itself goes at the end of the stop chain).
void BitmapUnitStart();
void BitmapUnitStop();

// The records of every format (io/'s own and each codec unit's, with the codecs' routines
// and hooks), as the bitmap unit's start registers them, and their removal.
void RegisterFormatRecords();
void UnregisterFormatRecords();

// A unit of a higher library that binds codecs to the records (RegisterIOCodec) or adds its
// own: its Register runs after the built-in codec units each time the records are made,
// its Unregister before they go. Registering the same pair again does nothing. Main thread,
// before the components start.
using TRSFormatUnitProc = void (*)();
void RegisterFormatUnit(TRSFormatUnitProc Register, TRSFormatUnitProc Unregister);

} // namespace rs
