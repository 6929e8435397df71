#pragma once
// Modules of our own: shared objects built with the programs that hold code whose libraries
// a program should map only when it uses them (the 12-bit JPEG decoder and its library
// chain). A module is opened at first use, always by an absolute path: the folder of the
// running program first, then the installed module folder as seen from an installed program
// (<prefix>/<libdir>/rastrum beside <prefix>/<bindir>), the folder the build put the modules
// in, and the installed module folder of the prefix the build was configured with. An
// opened module stays mapped for the life of the process.
#include <string>
#include <vector>

namespace rs {

// The entry Name of the module File (a file name, no folder), or nullptr when no folder
// holds the module or the module lacks the entry. A name with a folder part is refused.
void* OwnModuleEntry(const std::string& File, const char* Name);

// The folders searched, in order, each ending with '/'.
std::vector<std::string> OwnModuleFolders();

} // namespace rs
