#pragma once
// The metafile player for programs that do not link the players (rs_formats_gui): it plays
// through the players' module, mapped at the first metafile, so a converting program reads
// Windows and enhanced metafiles with no GUI library at its start. The formats' registration
// installs it when no player is bound; a program that links the players binds them after
// (RegisterMetafilePlayer) and plays them in its own process.
#include "rsmetafile.h"

namespace rs {

class TRSBitmap;

// Plays Meta over Target (rs32RGB, holding the picture it is drawn over) in the module;
// false without the module, or when the module could not play it.
bool PlayMetafileThroughModule(const TRSMetafile& Meta, TRSBitmap& Target);

// Binds PlayMetafileThroughModule as the I/O component's player unless one is bound; the
// removal unbinds it only when it is the one bound.
void RegisterMetafileModulePlayer();
void UnregisterMetafileModulePlayer();

} // namespace rs
