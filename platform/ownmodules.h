#pragma once
// Modules of our own: shared objects built with the programs that hold code whose libraries
// a program should map only when it uses them (the 12-bit JPEG decoder and its library
// chain). A module is opened at first use, always by an absolute path, and only when it passes
// the trust rule of trustedfile.h (it and every folder above it, up to one of the superuser's,
// owned by the superuser or the caller and writable by nobody else); it is checked on its open
// descriptor and mapped through that descriptor. The folders searched: for a program that runs
// from the build's own folder, the folder the build put the modules in first; then, for every
// program, the installed module folder as seen from an installed program (<prefix>/<libdir>/
// rastrum beside <prefix>/<bindir>), the installed module folder of the prefix the build was
// configured with, and the folder of the running program. A program built against an
// installed tree knows that tree's module folder (the install step writes it into the installed
// headers, rscodecs_register.h takes it into the program as RsInstalledModuleFolder): that
// folder is searched right after the build's, and the configured prefix's is not. A program
// outside the build's folder never looks into it. An opened module stays mapped for the life
// of the process.
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
// The module folder of the installed tree a program was built against (an absolute path), or
// a null address for a program built otherwise. Defined by the program (rscodecs_register.h).
__attribute__((weak)) extern const char RsInstalledModuleFolder[];
}

namespace rs {

// A module of ours that could not be opened: no folder holds it, or none that passes the
// trust rule, or it is of another build. Raised together with a format's own exception class
// (EOwnModuleMissingAs<ERSJPEG2000Exception> ...), so callers of the format's routines catch
// what they always did and the I/O component knows the case: it refuses the load or save
// with Reason() as its abort reason instead of raising.
class EOwnModuleMissing {
  public:
    explicit EOwnModuleMissing(std::string Reason) : fReason(std::move(Reason)) {}
    virtual ~EOwnModuleMissing() = default;
    const std::string& Reason() const { return fReason; }

  private:
    std::string fReason;
};

template <class E> class EOwnModuleMissingAs : public E, public EOwnModuleMissing {
  public:
    explicit EOwnModuleMissingAs(const std::string& Reason) : E(Reason), EOwnModuleMissing(Reason) {}
};

// The reason a module File could not be opened, naming the file and the folders searched:
// "A required library file (File) was not found, or not trusted or of another build (folders
// searched: ...)".
std::string MissingOwnModuleText(const std::string& File);

// The entry Name of the module File (a file name, no folder), or nullptr when no folder
// holds the module or the module lacks the entry. A name with a folder part is refused.
void* OwnModuleEntry(const std::string& File, const char* Name);

// The table of the module File that its C entry Name returns (`const void* Name(void)`),
// whose first field is the table's size in bytes (a uint32_t): nullptr when no folder holds
// the module, the module lacks the entry, or the table has another size than Size (a module
// of another build).
const void* OwnModuleTable(const std::string& File, const char* Name, uint32_t Size);

// Several tables of one module, from one opening of it: the module is the first one the
// folders hold that has the first table's entry, and each table is what OwnModuleTable
// would answer for it from that module (nullptr for an entry it lacks or a size that
// differs). All nullptr when no folder holds such a module.
struct TOwnModuleTableName {
    const char* Name;
    uint32_t Size;
};
std::vector<const void*> OwnModuleTables(const std::string& File,
                                         const std::vector<TOwnModuleTableName>& Tables);

// The folders searched, in order, each ending with '/'.
std::vector<std::string> OwnModuleFolders();
// The folders a program in ProgramFolder searches (the order above, without a test's folders).
std::vector<std::string> OwnModuleFoldersFor(const std::string& ProgramFolder);
// Whether a program in ProgramFolder is one of the build's own: its folder lies inside the
// folder the build was made in.
bool ProgramRunsFromBuildTree(const std::string& ProgramFolder);

// Tests: from now on the folders searched are Folders (absolute ones; the others are left
// out), in their order, instead of the order above; an empty list finds no module. Modules
// opened before stay open, and so do tables their users have bound.
void SetOwnModuleFoldersForTesting(std::vector<std::string> Folders);
// Tests: back to the order above.
void ResetOwnModuleFoldersForTesting();

} // namespace rs
