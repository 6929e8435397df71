#pragma once
// Our player of enhanced metafiles (library rs_formats_gui: it draws through the GUI part's
// canvas), and the binding of the metafile player of the I/O component, which plays both
// kinds (Windows metafiles through rsmetafile_wmf). A program that imports metafiles calls
// RegisterMetafilePlayer once at its start; without it an import fails cleanly (False,
// Aborting, nothing drawn).
#include "rsmetafile.h"

namespace rs {

// Plays the EMF records of Meta stretched over Target (rs32RGB); false for records whose
// sizes or counts do not fit, a file without its end record, or one that draws more than
// its picture's work bound (gdi::PlayWorkLimit) allows.
bool PlayEMF(const TRSMetafile& Meta, TRSBitmap& Target);

// Either kind of metafile stretched over Target: PlayWMF or PlayEMF.
bool PlayMetafile(const TRSMetafile& Meta, TRSBitmap& Target);

// Binds PlayMetafile as the I/O component's metafile player.
void RegisterMetafilePlayer();
void UnregisterMetafilePlayer();

} // namespace rs
