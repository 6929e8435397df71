// File operations over std::filesystem, questions and errors through the dialog service.
#include "rsxwindowsfunctions.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "dialogs.h"
#include "shellfiles.h"
#include "stringlist.h"
#include "sysinfo.h"

namespace rs {

namespace fs = std::filesystem;

namespace {

fs::path PathOf(const std::string& S) {
    return fs::path(std::u8string(S.begin(), S.end()));
}

std::string TextOf(const fs::path& P) {
    const std::u8string s = P.u8string();
    return std::string(s.begin(), s.end());
}

bool Exists(const fs::path& P) {
    std::error_code ec;
    return fs::symlink_status(P, ec).type() != fs::file_type::not_found && !ec;
}

void ReportError(bool Verbose, const std::string& Text) {
    if (Verbose)
        MessageDlg(Text, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

// Copies a file or a folder with its contents; an existing target is replaced.
bool CopyItem(const fs::path& From, const fs::path& To, std::error_code& ec) {
    if (fs::is_directory(fs::symlink_status(From, ec)))
        fs::copy(From, To, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    else
        fs::copy(From, To, fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks, ec);
    return !ec;
}

bool MoveItem(const fs::path& From, const fs::path& To, std::error_code& ec) {
    if (Exists(To) && !fs::equivalent(From, To, ec))
        fs::remove_all(To, ec);
    fs::rename(From, To, ec);
    if (ec == std::errc::cross_device_link) {
        // Another file system: copied, then the original removed.
        ec.clear();
        if (CopyItem(From, To, ec))
            fs::remove_all(From, ec);
    }
    return !ec;
}

std::vector<std::string> ListOf(TStrings& Files) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < Files.Count(); ++i)
        out.push_back(Files.Strings(i));
    return out;
}

} // namespace

std::string FreeNameInFolder(const std::string& Folder, const std::string& Name) {
    const fs::path dir = PathOf(Folder);
    const fs::path name = PathOf(Name);
    if (!Exists(dir / name))
        return Name;
    const std::string stem = TextOf(name.stem()), ext = TextOf(name.extension());
    for (int32_t n = 2;; ++n) {
        const std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
        if (!Exists(dir / PathOf(candidate)))
            return candidate;
    }
}

bool ShellFileOperation(TRSFileOperation Op, const std::vector<std::string>& Sources, const std::string& Dest,
                        bool SendToRecycleBin, bool RenameOnCollision, bool ShowConfirmation,
                        bool VerboseErrors, const TRSProgressEvent& OnProgress) {
    using enum TRSFileOperation;
    if (Sources.empty() || (Op != foDelete && Dest.empty()))
        return false;
    if (Op == foDelete && ShowConfirmation) {
        const std::string q = Sources.size() == 1
                                  ? "Delete \"" + Sources[0] + "\"?"
                                  : "Delete these " + std::to_string(Sources.size()) + " items?";
        if (MessageDlg(q, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) !=
            TModalResult::mrYes)
            return false;
    }
    bool all = true;
    const int32_t n = static_cast<int32_t>(Sources.size());
    for (int32_t i = 0; i < n; ++i) {
        const fs::path from = PathOf(Sources[static_cast<size_t>(i)]);
        std::error_code ec;
        bool ok = false;
        if (!Exists(from)) {
            ReportError(VerboseErrors, "Cannot find \"" + TextOf(from) + "\".");
            all = false;
            continue;
        }
        if (Op == foDelete) {
            ok = SendToRecycleBin ? MoveFileToTrash(TextOf(from)) : fs::remove_all(from, ec) > 0 && !ec;
        } else {
            fs::path to = Op == foRename ? PathOf(Dest) : PathOf(Dest) / from.filename();
            bool skip = false;
            if (Exists(to)) {
                if (RenameOnCollision) {
                    to = to.parent_path() /
                         PathOf(FreeNameInFolder(TextOf(to.parent_path()), TextOf(to.filename())));
                } else if (Op == foRename) {
                    ReportError(VerboseErrors, "\"" + TextOf(to.filename()) + "\" already exists.");
                    all = false;
                    continue;
                } else if (ShowConfirmation) {
                    const TModalResult r = MessageDlg(
                        "Replace the existing \"" + TextOf(to) + "\"?", TMsgDlgType::mtConfirmation,
                        {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
                    if (r == TModalResult::mrCancel)
                        return false;
                    skip = r != TModalResult::mrYes;
                }
            }
            if (skip) {
                all = false;
                continue;
            }
            ok = Op == foCopy ? CopyItem(from, to, ec) : MoveItem(from, to, ec);
        }
        if (!ok) {
            ReportError(VerboseErrors, "Cannot " +
                                           std::string(Op == foDelete ? "delete"
                                                       : Op == foCopy ? "copy"
                                                                      : "move") +
                                           " \"" + TextOf(from) + "\"" +
                                           (ec ? ": " + ec.message() : std::string()));
            all = false;
        }
        if (OnProgress)
            OnProgress(nullptr, static_cast<int32_t>((i + 1) * 100.0 / n));
    }
    return all;
}

bool CopyFilesToFolder(TStrings& Files, const std::string& DestFolder, bool RenameOnCollision,
                       bool ShowConfirmation, bool ShowProgress, bool VerboseErrors,
                       const TRSProgressEvent& OnProgress) {
    return ShellFileOperation(TRSFileOperation::foCopy, ListOf(Files), DestFolder, true, RenameOnCollision,
                              ShowConfirmation, VerboseErrors, OnProgress);
}

bool MoveFilesToFolder(TStrings& Files, const std::string& DestFolder, bool RenameOnCollision,
                       bool ShowConfirmation, bool ShowProgress, bool VerboseErrors,
                       const TRSProgressEvent& OnProgress) {
    return ShellFileOperation(TRSFileOperation::foMove, ListOf(Files), DestFolder, true, RenameOnCollision,
                              ShowConfirmation, VerboseErrors, OnProgress);
}

bool DeleteFiles(TStrings& Files, bool SendToRecycleBin, bool ShowConfirmation, bool ShowProgress,
                 bool VerboseErrors, const TRSProgressEvent& OnProgress) {
    return ShellFileOperation(TRSFileOperation::foDelete, ListOf(Files), "", SendToRecycleBin, false,
                              ShowConfirmation, VerboseErrors, OnProgress);
}

bool ShellRenameFile(const std::string& OldFullName, const std::string& NewName, bool RenameOnCollision,
                     bool ShowConfirmation, bool VerboseErrors, bool CheckExisting) {
    // A name only: a separator or a step up would move the file elsewhere.
    if (OldFullName.empty() || NewName.empty() || NewName == "." || NewName == ".." ||
        NewName.find('/') != std::string::npos || NewName.find('\0') != std::string::npos)
        return false;
    const fs::path newFull = PathOf(OldFullName).parent_path() / PathOf(NewName);
    if (CheckExisting && Exists(newFull)) {
        if (VerboseErrors)
            MessageDlg("A file already exists of the name, \"" + NewName + "\"", TMsgDlgType::mtInformation,
                       {TMsgDlgBtn::mbOK});
        return false;
    }
    return ShellFileOperation(TRSFileOperation::foRename, {OldFullName}, TextOf(newFull), false,
                              RenameOnCollision, ShowConfirmation, VerboseErrors);
}

std::string GetTempFolder() {
    std::string t = GetSystemTempFolder();
    if (!t.empty() && t.back() != '/')
        t += '/';
    return t;
}

// ---- verbs, folders and names ----

const char* ShellExecuteVerbText(TShellExecuteVerb Verb) {
    switch (Verb) {
    case TShellExecuteVerb::sevDefault:
        return "";
    case TShellExecuteVerb::sevEdit:
        return "edit";
    case TShellExecuteVerb::sevExplore:
        return "explore";
    case TShellExecuteVerb::sevOpen:
        return "open";
    case TShellExecuteVerb::sevPrint:
        return "print";
    case TShellExecuteVerb::sevProperties:
        return "properties";
    }
    return "";
}

void ExecuteShellVerb(const std::string& FileName, TShellExecuteVerb Verb) {
    std::error_code ec;
    if (FileName.empty() || !std::filesystem::exists(FileName, ec))
        throw ERSException("Shell execute error #2");
    const bool opens = Verb == TShellExecuteVerb::sevDefault || Verb == TShellExecuteVerb::sevOpen ||
                       Verb == TShellExecuteVerb::sevExplore;
    if (!opens || !OpenWithDesktop(FileName))
        throw ERSException("Shell execute error #31");
}

std::string GetSpecialFolderPath(int32_t CSIDL) {
    const char* key = nullptr;
    switch (CSIDL) {
    case 0:
        key = "DESKTOP";
        break;
    case 5:
        key = "DOCUMENTS";
        break;
    case 13:
        key = "MUSIC";
        break;
    case 14:
        key = "VIDEOS";
        break;
    case 39:
        key = "PICTURES";
        break;
    default:
        return {};
    }
    std::string dir = GetUserDirectory(key);
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

namespace {
std::string WithDelimiter(std::string Path) {
    if (!Path.empty() && Path.back() != '/')
        Path += '/';
    return Path;
}
} // namespace

std::string GetDocumentsFolderPath() {
    return WithDelimiter(GetSpecialFolderPath(5));
}
std::string GetPicturesFolderPath() {
    return WithDelimiter(GetSpecialFolderPath(39));
}
std::string GetVideosFolderPath() {
    return WithDelimiter(GetSpecialFolderPath(14));
}
std::string GetDesktopFolderPath() {
    return WithDelimiter(GetSpecialFolderPath(0));
}

std::string GetFileTypeDescription(const std::string& FileName) {
    return FileName.empty() ? std::string() : FileTypeName(FileName);
}

std::string GetFileDisplayName(const std::string& FileName) {
    if (FileName.empty())
        return {};
    std::string name = MountDisplayName(FileName);
    if (!name.empty())
        return name;
    std::filesystem::path p(FileName);
    if (!p.has_filename() && p.has_parent_path())
        p = p.parent_path();
    name = p.filename().string();
    return name.empty() ? FileName : name;
}

bool IsDriveRootPath(const std::string& Path) {
    return Path.empty() || IsMountRoot(Path);
}

bool IsNetworkRootPath(const std::string& Path) {
    return Path.empty() || IsNetworkMountRoot(Path);
}

} // namespace rs
