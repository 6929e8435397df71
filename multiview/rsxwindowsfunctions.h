#pragma once
// File operations of the multi-image and folder views: copy, move, delete (to the Trash or
// for good) and rename, and small file routines.
//
// One routine does the work over std::filesystem. Names are UTF-8 byte paths taken as they
// are: no pattern is expanded, so "*" or "?" in a name is a character of it. Conflicts and
// confirmations are asked through the dialog service (Dialogs(), platform/dialogs.h), errors
// shown there when VerboseErrors; progress goes to a callback. The Trash is the freedesktop
// Trash (platform/shellfiles.h).
#include <cstdint>
#include <string>
#include <vector>

#include "rsdefs.h"

namespace rs {

class TStrings;

enum class TRSFileOperation : uint8_t { foMove = 1, foCopy = 2, foDelete = 3, foRename = 4 };

// Copy and move: every source into DestFolder (an empty folder: false, nothing done). A name
// taken there is replaced, after a Yes to the question when ShowConfirmation (No skips it,
// Cancel stops), or with RenameOnCollision the item gets the first free name "name (2).ext",
// "name (3).ext", ... Delete: every source to the Trash (SendToRecycleBin) or removed with
// its contents, after one question when ShowConfirmation. Rename: Sources holds the one old
// name and Dest the new full name; an existing target is never replaced (false) unless
// RenameOnCollision gives the new name a free form. OnProgress gets the share done after
// each item. True when every item was done.
bool ShellFileOperation(TRSFileOperation Op, const std::vector<std::string>& Sources, const std::string& Dest,
                        bool SendToRecycleBin, bool RenameOnCollision, bool ShowConfirmation,
                        bool VerboseErrors, const TRSProgressEvent& OnProgress = {});

bool CopyFilesToFolder(TStrings& Files, const std::string& DestFolder, bool RenameOnCollision,
                       bool ShowConfirmation, bool ShowProgress, bool VerboseErrors,
                       const TRSProgressEvent& OnProgress = {});
bool MoveFilesToFolder(TStrings& Files, const std::string& DestFolder, bool RenameOnCollision,
                       bool ShowConfirmation, bool ShowProgress, bool VerboseErrors,
                       const TRSProgressEvent& OnProgress = {});
bool DeleteFiles(TStrings& Files, bool SendToRecycleBin, bool ShowConfirmation, bool ShowProgress,
                 bool VerboseErrors, const TRSProgressEvent& OnProgress = {});
// NewName is a name only: empty, ".", "..", or a name with a "/" gives false. With
// CheckExisting a taken name gives false and, with VerboseErrors, the information box
// "A file already exists of the name, "<NewName>"".
bool ShellRenameFile(const std::string& OldFullName, const std::string& NewName, bool RenameOnCollision,
                     bool ShowConfirmation, bool VerboseErrors, bool CheckExisting);

// ---- verbs, folders and names ----

enum class TShellExecuteVerb : uint8_t { sevDefault, sevEdit, sevExplore, sevOpen, sevPrint, sevProperties };
// The verb's text ("" for the default action, "edit", "explore", "open", "print",
// "properties").
const char* ShellExecuteVerbText(TShellExecuteVerb Verb);
// Default, open and explore hand the file or folder to the desktop's program for it. The
// desktop has no edit, print or properties action for a file: those, like a path the desktop
// cannot open, raise ERSException "Shell execute error #31" (no program associated; #2 for a
// path that does not exist).
void ExecuteShellVerb(const std::string& FileName, TShellExecuteVerb Verb);

// Special folders by their identifier: 0 the desktop, 5 documents, 14 videos, 39 pictures,
// 13 music (the user's folders of the desktop, platform/sysinfo.h); empty for any other.
std::string GetSpecialFolderPath(int32_t CSIDL);
// The same with a final '/' (an empty path stays empty).
std::string GetDocumentsFolderPath();
std::string GetPicturesFolderPath();
std::string GetVideosFolderPath();
std::string GetDesktopFolderPath();
// The file type's name for people ("PNG image"); empty when unknown.
std::string GetFileTypeDescription(const std::string& FileName);
// The name the desktop shows for the file: a volume's name for a mount root, else the last
// part of the path; empty for an empty name.
std::string GetFileDisplayName(const std::string& FileName);
// Roots: a mounted volume's root (an empty path counts as one) and a network file system's.
bool IsDriveRootPath(const std::string& Path);
bool IsNetworkRootPath(const std::string& Path);

// The first of Name, "stem (2).ext", "stem (3).ext", ... that Folder does not hold.
std::string FreeNameInFolder(const std::string& Folder, const std::string& Name);
// The user's temporary folder with a final "/".
std::string GetTempFolder();
// Sets the file's last-access time to now; errors are ignored.
void SetFileAccessTimeToNow(const std::string& FileName);

} // namespace rs
