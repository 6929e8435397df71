#pragma once
// Explicit initialisation of the formats library. A program (and every test that needs these
// formats) calls RegisterFormatsUnits once after RegisterCodecsUnits and before
// StartStaticUnits; calling it again does nothing. Each unit of the library joins the
// codecs' records through its {Register, Unregister} pair (RegisterFormatUnit), so it is
// bound each time the bitmap unit starts and released before it stops; the library's
// stop-only steps of the chain are filled here too.
namespace rs {

void RegisterFormatsUnits();

} // namespace rs
