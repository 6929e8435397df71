#pragma once
// Our player of enhanced metafiles, and the binding of the metafile player of the I/O
// component (RegisterMetafilePlayer).
#include "rsmetafile.h"

namespace rs {

// Plays the EMF records of Meta stretched over Target (rs32RGB); false for records whose
// sizes or counts do not fit, or a file without its end record.
bool PlayEMF(const TRSMetafile& Meta, TRSBitmap& Target);

void RegisterMetafilePlayer();
void UnregisterMetafilePlayer();

} // namespace rs
