#pragma once
// Saving a file without ever leaving it half-written: the new content goes to a fresh
// temporary file in the target's folder, which replaces the target only once complete.
//
//   TSafeSaveFile save;
//   if (!BeginSafeSave(name, save)) ... errno tells why
//   write to save.Handle ...
//   int err = FinishSafeSave(save);   // or AbandonSafeSave(save)
//   close(save.Handle);
#include <string>

namespace rs {

struct TSafeSaveFile {
    int Handle = -1;      // descriptor of the temporary file (close-on-exec), the caller's to close
    std::string TempName; // the temporary file
    std::string Target;   // the file it will replace (a symbolic link resolved to what it names)
};

// Creates the temporary file beside Target: exclusive creation (O_EXCL) of an unpredictable
// name, mode 0600. Fails, returning false with errno set, when the folder takes no new file,
// when Target is a folder, or when Target exists and may not be written (EACCES), as
// overwriting it in place would.
bool BeginSafeSave(const std::string& FileName, TSafeSaveFile& Save);

// Puts the temporary file in place of the target: gives it the permissions (and, where
// allowed, the owner) of the file it replaces, or 0666 less the umask for a new file,
// flushes it to disk and renames it over the target. Returns 0, or the errno value of the
// failed step, in which case the temporary file is removed and the target is untouched.
// The handle stays open either way.
int FinishSafeSave(TSafeSaveFile& Save);

// Removes the temporary file; the target is untouched. The handle stays open.
void AbandonSafeSave(TSafeSaveFile& Save);

} // namespace rs
