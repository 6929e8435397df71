#pragma once
// Saving a file without ever leaving it half-written: the new content goes to a fresh
// temporary file in the target's folder, which replaces the target only once complete.
//
//   TSafeSaveFile save;
//   if (!BeginSafeSave(name, save)) ... errno tells why
//   write to save.Handle ...
//   int err = FinishSafeSave(save);   // or AbandonSafeSave(save)
//   close(save.Handle);
//
// The temporary file has no name at all while it is written where the file system allows
// (O_TMPFILE): a save killed before it finishes leaves nothing behind. Elsewhere it is
// named ".<target name>.rstmp-XXXXXX" (hidden, unpredictable, created exclusively) and
// holds a lock for as long as its creator has it open; the next save of the same target
// there removes such files whose creator is gone (RemoveStaleSafeSaveFiles). The nameless file
// gets that kind of name only for the moment between linking it into the folder and
// renaming it over the target.
//
// A file that may be written in a folder that takes no new file cannot be replaced: its
// new content is staged whole in a nameless 0600 file in the temporary folder (or in
// memory), and only the finish copies it over the old content, after reserving the room,
// with the catchable signals held off on that thread. A kill during that copy is the one
// moment that can leave a mixed file; nothing can shorten it further on POSIX.
//
// A symbolic link is saved through: the file it names (following a chain of links) is
// replaced or, for a dangling link, created, and the link stays; but only a link that
// SafeSaveMayFollowLink allows (a link another user planted in a shared sticky folder, or in
// a folder of someone else that others may write, is refused with EACCES). The rule holds for
// every link of the path, a folder's as well as the file's: the path is walked one component at
// a time (trustedfile.h), and the save then works only relative to the folder the walk ended in
// (held open), so no folder can be put in the place of the one checked.
//
// A target that is a device, a pipe or a socket is refused (EINVAL) unless the caller asks
// for it to be written in place; even then the open never waits for a reader.
#include <cstdint>
#include <string>

#include "trustedfile.h"

namespace rs {

struct TSafeSaveFile {
    int Handle = -1;      // descriptor of the temporary file (close-on-exec), the caller's to close
    std::string TempName; // the named temporary file; empty for a nameless one
    std::string Target;   // the file it will replace (a symbolic link resolved to what it names)
    // Permissions of a target that does not exist yet, before the umask.
    unsigned NewFileMode = 0666;
    bool Nameless = false; // the temporary file has no directory entry (O_TMPFILE)
    // The target is not a regular file (a device, a pipe, a socket) and the caller asked
    // for it: it is written in place, as nothing can replace it.
    bool InPlace = false;
    // The folder takes no new file but the target may be written: Handle is the staged
    // content (elsewhere), and the finish copies it over the target through RewriteHandle.
    bool Rewrite = false;
    int RewriteHandle = -1; // the target, open for writing without truncation (Rewrite)
    bool Pending = false;   // begun, neither finished nor abandoned
    // The target's folder, as the walk of the path found it: the save works relative to it.
    // Closed by the finish or the abandon.
    TFileHandle Folder;
    std::string FolderPath; // that folder's path as the walk found it (see TResolvedPath)
    // The finish replaces nothing: it fails with EEXIST, the save still pending, when the
    // name is taken by then (BeginNewFileSave without ReplaceExisting).
    bool Exclusive = false;
};

// Creates the temporary file beside Target: nameless where the file system allows, else
// by exclusive creation (O_EXCL) of an unpredictable hidden name, after removing the stale
// temporary files of Target's earlier saves; mode 0600 either way. An existing regular
// Target that may be written in a folder that takes no new file is staged elsewhere
// (Rewrite). Fails, returning false with errno set, when the folder takes no new file and
// Target cannot be rewritten, when Target is a folder, when a chain of symbolic links does
// not end (ELOOP), or when Target exists and may not be written (EACCES), as overwriting
// it in place would, or when a link of the path (a folder's or the file's) may not be
// followed (EACCES). An existing Target that is a device, a pipe or a socket fails with
// EINVAL (see the form with SpecialTargets).
bool BeginSafeSave(const std::string& FileName, TSafeSaveFile& Save);
// The same; with ReplaceReadOnly an existing Target that may not be written is replaced all
// the same (the folder must take the new file), and the new file gets its permissions: for
// callers told to rewrite a read-only file.
bool BeginSafeSave(const std::string& FileName, TSafeSaveFile& Save, bool ReplaceReadOnly);
// The same; with SpecialTargets an existing Target that is a device, a pipe or a socket is
// opened for writing as it is (InPlace; ENXIO for a pipe nobody reads); without it such a
// Target fails with EINVAL.
bool BeginSafeSave(const std::string& FileName, TSafeSaveFile& Save, bool ReplaceReadOnly,
                   bool SpecialTargets);

// A save of a file that arrives from elsewhere (an import, a copy off a device) under the name
// of FileName as it stands: the folder part is walked as for BeginSafeSave (each of its links
// under the same rule), but the name itself is never resolved, so a symbolic link there (a
// dangling one too) is neither followed nor written through. Without ReplaceExisting nothing
// is replaced: a taken name fails with EEXIST here and, should the name be taken meanwhile, at
// the finish, which then leaves the save pending so that the caller may set another Target in
// the same folder (the one held; a Target elsewhere fails with EINVAL) and finish again, or
// abandon it. With ReplaceExisting an entry of the name that is no folder (a file, a link, a
// pipe) is replaced whole at the finish, taking the permissions of a regular file it replaces.
// A folder of the name fails with EISDIR; the folder must take a new file (no rewrite in
// place). The new file is 0600 while written, NewFileMode less the umask once in place.
bool BeginNewFileSave(const std::string& FileName, TSafeSaveFile& Save, bool ReplaceExisting);

// Whether a save follows by hand a symbolic link owned by LinkOwner in a folder owned by
// FolderOwner with mode FolderMode, for the user Caller (any link of the path). In a sticky
// folder that everyone may write, only a link of the caller or of the folder's owner (the
// kernel's protected-links rule, applied whatever the kernel's setting). Elsewhere a link of
// the caller or in the caller's folder, or one that the folder's owner put in a folder nobody
// else may write.
bool SafeSaveMayFollowLink(uint32_t Caller, uint32_t LinkOwner, uint32_t FolderOwner, uint32_t FolderMode);

// Puts the temporary file in place of the target: gives it the permissions (and, where
// allowed, the owner) of the file it replaces, or NewFileMode less the umask for a new file,
// flushes it to disk, gives a nameless file its temporary name, renames it over the target and
// flushes the folder. Both flushes are needed: the file's puts the content on the disk before
// the name points at it (so a power cut leaves the old file or the whole new one, never the
// target's name over data that never arrived), and the folder's after the rename is what makes
// the rename itself durable (without it the folder may come back after a power cut still
// naming the old file, though the save reported success). Returns 0, or the errno value of the
// failed step, in which case the temporary file is removed and the target is untouched. The
// handle stays open either way. A Rewrite first reserves the room the new content needs (a
// full disk fails here, the target untouched), then writes it over the old content from the
// start, cuts the file to its length and flushes it; the target keeps its owner and
// permissions. Only an error in that copy itself (after the room was reserved) can leave the
// target mixed.
int FinishSafeSave(TSafeSaveFile& Save);

// Drops the temporary file; the target is untouched. The handle stays open (a nameless
// file disappears when it is closed). Finish and Abandon close RewriteHandle.
void AbandonSafeSave(TSafeSaveFile& Save);

// Removes the temporary files of interrupted saves of FileName (".<name>.rstmp-XXXXXX" in
// its folder) that belong to this user and whose creator no longer holds them open.
// Returns how many were removed.
int RemoveStaleSafeSaveFiles(const std::string& FileName);

// Whether the nameless form is used where the file system offers it (default true). Tests
// switch it off to exercise the named form; process-wide.
bool SafeSaveNamelessFiles();
void SetSafeSaveNamelessFiles(bool Enabled);

} // namespace rs
