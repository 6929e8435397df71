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

} // namespace rs
