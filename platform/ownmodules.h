#pragma once
// Modules of our own: shared objects built with the programs that hold code whose libraries
// a program should map only when it uses them (the 12-bit JPEG decoder and its library
// chain). A module is opened at first use, always by an absolute path: the folder of the
// running program first, then the installed module folder as seen from an installed program
// (<prefix>/<libdir>/rastrum beside <prefix>/<bindir>), the folder the build put the modules
// in, and the installed module folder of the prefix the build was configured with. An
// opened module stays mapped for the life of the process.
#include <cstdint>
#include <string>
#include <vector>

namespace rs {

// The entry Name of the module File (a file name, no folder), or nullptr when no folder
// holds the module or the module lacks the entry. A name with a folder part is refused.
void* OwnModuleEntry(const std::string& File, const char* Name);

// The table of the module File that its C entry Name returns (`const void* Name(void)`),
// whose first field is the table's size in bytes (a uint32_t): nullptr when no folder holds
// the module, the module lacks the entry, or the table has another size than Size (a module
// of another build).
const void* OwnModuleTable(const std::string& File, const char* Name, uint32_t Size);

// The folders searched, in order, each ending with '/'.
std::vector<std::string> OwnModuleFolders();

// Tests: from now on the folders searched are Folders (absolute ones; the others are left
// out), in their order, instead of the order above; an empty list finds no module. Modules
// opened before stay open, and so do tables their users have bound.
void SetOwnModuleFoldersForTesting(std::vector<std::string> Folders);
// Tests: back to the order above.
void ResetOwnModuleFoldersForTesting();

} // namespace rs
