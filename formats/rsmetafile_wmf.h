#pragma once
// Our player of Windows metafiles (library rs_formats_gui). The records are interpreted by
// libwmf's player (its light library: no drawing back end of its own); every drawing call it
// makes lands in our device layer, which draws through the target bitmap's antialiased canvas
// as the enhanced-metafile player does. libwmf's headers appear only in the .cpp file.
#include <cstddef>
#include <cstdint>

#include "rsmetafile.h"

namespace rs {

// Plays the records of the WMF in Meta stretched over Target (rs32RGB, already filled with the
// background). False, with nothing more drawn, for a file whose records do not chain to their
// end record inside the file, one the interpreter refuses, or one that would take more memory
// or drawing work than its bounds (WMFPlayLimits) allow.
bool PlayWMF(const TRSMetafile& Meta, TRSBitmap& Target);

// The bounds one play of a file of FileBytes bytes onto Width x Height pixels works in.
struct TRSWMFPlayLimits {
    // The most the interpreter may hold at once (its buffers, object table, decoded bitmaps):
    // max(32 MiB, 256 x the file's bytes).
    int64_t MemoryBytes = 0;
    // The most work the drawing calls may do together, in pixels filled (gdi::PlayWorkLimit:
    // a second of filling for each 100 million target pixels, half a second at least).
    int64_t WorkPixels = 0;
};
TRSWMFPlayLimits WMFPlayLimits(size_t FileBytes, int32_t Width, int32_t Height);

} // namespace rs
