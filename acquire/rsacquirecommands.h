#pragma once
// Acquisition as rows of the command registry (rscommands.h), "acquire.<command>", category
// "acquire", captioned with message words: the choice of the source
// ("acquire.SelectSource") and the acquisition of an image from it ("acquire.Acquire"), run
// on an I/O component (a view binds its component). RegisterIOAcquisition registers them.
namespace rs {

void RegisterAcquireCommands();

} // namespace rs
