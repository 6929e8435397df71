// File operations over std::filesystem, questions and errors through the dialog service.
#include "rsxwindowsfunctions.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <system_error>
#include <utility>

#include "dialogs.h"
#include "rsmessages.h"
#include "shellfiles.h"
#include "stringlist.h"
#include "sysinfo.h"
#include "sysutils.h"
#include "trustedfile.h"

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

// ---- copying a tree without following its links ----
//
// A folder is copied entry by entry through descriptors: every entry is looked at as it is
// (lstat), a symbolic link is copied as a link (its text, never what it names), a folder is
// entered only when it is one (O_NOFOLLOW), a file is read through O_NOFOLLOW. On the
// destination side nothing is followed either: a new entry is created exclusively, an entry
// replaced (a file or a link of the name) is replaced whole by a rename, never written
// through, and a folder is merged into only when it is a folder and no link to one. A folder
// of the copy met again in the source (a folder copied into itself) ends the copy with ELOOP,
// and so does a tree deeper than kMaxDepth. Files get their permission bits (without set-ID
// bits), folders too once filled; times and owners are not kept.

constexpr int kMaxDepth = 256;
constexpr int kTempTries = 100;

// What becomes of an entry of a merge whose name the target folder already holds.
enum class TMergeChoice : uint8_t { mcReplace, mcSkip, mcKeepBoth };
// The choices of one merge, by the entry's path below the merged folder ("2024/d.jpg").
using TMergePlan = std::map<std::string, TMergeChoice>;

struct TTreeCopy {
    std::set<std::pair<dev_t, ino_t>> Made; // the copy's folders
    int Depth = 0;
    const TMergePlan* Plan = nullptr; // of a folder copied onto a folder of its name
    std::string Rel;                  // the folder being copied, below the copied one ("2024/")
    bool Skipped = false;             // an entry was left out as the plan said
};

int ErrnoOr(int Fallback) {
    return errno ? errno : Fallback;
}

// A hidden name beside Name for an entry that replaces it once complete.
std::string TempNameFor(const std::string& Name) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device rd;
    std::string s = "." + Name.substr(0, 200) + ".rscopy-";
    for (int i = 0; i < 6; ++i)
        s += kChars[rd() % (sizeof kChars - 1)];
    return s;
}

// Makes the entry Name in Dir with Create(Dir, name), which creates it exclusively (0 or an
// errno value). A free name is created in place; a name taken by anything but a folder is
// replaced whole: the entry is made under a hidden name and renamed over it. Finish, when set,
// completes the entry under its hidden name before that rename (0 or an errno value); a
// failure removes what was made.
int PlaceEntry(int Dir, const std::string& Name, const std::function<int(const std::string&)>& Create,
               const std::function<int()>& Finish = {}) {
    struct stat st {};
    const bool taken = ::fstatat(Dir, Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (taken && S_ISDIR(st.st_mode))
        return EISDIR;
    std::string made = Name;
    int err = EEXIST;
    for (int i = 0; i < kTempTries && err == EEXIST; ++i) {
        if (taken)
            made = TempNameFor(Name);
        err = Create(made);
        if (!taken)
            break;
    }
    if (err)
        return err;
    if (Finish)
        err = Finish();
    if (!err && taken && ::renameat(Dir, made.c_str(), Dir, Name.c_str()) != 0)
        err = ErrnoOr(EIO);
    if (err)
        ::unlinkat(Dir, made.c_str(), 0);
    return err;
}

int CopyLink(int SrcDir, const std::string& SrcName, int DstDir, const std::string& DstName) {
    std::string text(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(SrcDir, SrcName.c_str(), text.data(), text.size());
    if (n < 0)
        return ErrnoOr(EIO);
    if (static_cast<size_t>(n) >= text.size())
        return ENAMETOOLONG;
    text.resize(static_cast<size_t>(n));
    return PlaceEntry(DstDir, DstName, [&](const std::string& Name) {
        return ::symlinkat(text.c_str(), DstDir, Name.c_str()) == 0 ? 0 : ErrnoOr(EIO);
    });
}

int WriteAllOf(int In, int Out) {
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = ::read(In, buf.data(), buf.size());
        if (n == 0)
            return 0;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ErrnoOr(EIO);
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(Out, buf.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return w < 0 ? ErrnoOr(EIO) : EIO;
            done += w;
        }
    }
}

int CopyFile(int SrcDir, const std::string& SrcName, const struct stat& Was, int DstDir,
             const std::string& DstName) {
    // An entry swapped for a pipe, a folder or a link meanwhile is refused, not waited for.
    int error = 0;
    struct stat st {};
    const TFileHandle in(OpenRegularFileAt(SrcDir, SrcName, false, error, &st));
    if (in.Get() < 0)
        return error == kErrNotRegularFile || error == EISDIR ? EAGAIN : error;
    if (st.st_ino != Was.st_ino || st.st_dev != Was.st_dev)
        return EAGAIN; // changed while being copied
    int out = -1;
    const int err = PlaceEntry(
        DstDir, DstName,
        [&](const std::string& Name) {
            out = ::openat(DstDir, Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            return out >= 0 ? 0 : ErrnoOr(EIO);
        },
        [&] {
            int e = WriteAllOf(in.Get(), out);
            if (!e && ::fchmod(out, st.st_mode & 0777) != 0)
                e = ErrnoOr(EIO);
            return e;
        });
    if (out >= 0 && ::close(out) != 0 && !err)
        return ErrnoOr(EIO);
    return err;
}

int CopyEntry(int SrcDir, const std::string& SrcName, int DstDir, const std::string& DstName, TTreeCopy& C);

int CopyFolder(int SrcDir, const std::string& SrcName, const struct stat& Was, int DstDir,
               const std::string& DstName, TTreeCopy& C) {
    if (C.Made.count({Was.st_dev, Was.st_ino}) || C.Depth >= kMaxDepth)
        return ELOOP;
    const TFileHandle src(::openat(SrcDir, SrcName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (src.Get() < 0)
        return ErrnoOr(EIO);
    const bool made = ::mkdirat(DstDir, DstName.c_str(), 0700) == 0;
    if (!made && errno != EEXIST)
        return ErrnoOr(EIO);
    // An existing folder is merged into; a link of the name is not entered (ELOOP).
    const TFileHandle dst(::openat(DstDir, DstName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dst.Get() < 0)
        return ErrnoOr(EIO);
    struct stat d {};
    if (::fstat(dst.Get(), &d) != 0)
        return ErrnoOr(EIO);
    C.Made.insert({d.st_dev, d.st_ino});
    std::vector<std::string> names;
    {
        const int listFd = ::dup(src.Get());
        DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!list) {
            if (listFd >= 0)
                ::close(listFd);
            return ErrnoOr(EIO);
        }
        errno = 0;
        while (const dirent* e = ::readdir(list))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        const int listErr = errno;
        ::closedir(list);
        if (listErr)
            return listErr;
    }
    const std::string rel = C.Rel;
    if (C.Depth > 0)
        C.Rel += SrcName + "/";
    ++C.Depth;
    int err = 0;
    for (const std::string& name : names)
        if ((err = CopyEntry(src.Get(), name, dst.Get(), name, C)) != 0)
            break;
    --C.Depth;
    C.Rel = rel;
    if (!err && made && ::fchmod(dst.Get(), Was.st_mode & 0777) != 0)
        err = ErrnoOr(EIO);
    return err;
}

int CopyEntry(int SrcDir, const std::string& SrcName, int DstDir, const std::string& DstName, TTreeCopy& C) {
    std::string dstName = DstName;
    if (C.Plan && C.Depth > 0) {
        const auto it = C.Plan->find(C.Rel + SrcName);
        if (it != C.Plan->end() && it->second == TMergeChoice::mcSkip) {
            C.Skipped = true;
            return 0;
        }
        if (it != C.Plan->end() && it->second == TMergeChoice::mcKeepBoth)
            dstName = FreeNameInFolderAt(DstDir, DstName);
    }
    struct stat st {};
    if (::fstatat(SrcDir, SrcName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return ErrnoOr(EIO);
    if (S_ISLNK(st.st_mode))
        return CopyLink(SrcDir, SrcName, DstDir, dstName);
    if (S_ISREG(st.st_mode))
        return CopyFile(SrcDir, SrcName, st, DstDir, dstName);
    if (S_ISDIR(st.st_mode))
        return CopyFolder(SrcDir, SrcName, st, DstDir, dstName, C);
    return ENOTSUP; // a pipe, a socket or a device has no content to copy
}

// Copies a file, a link (as the link) or a folder with its contents to To. A folder merges into
// an existing folder, each entry of a name it holds as Plan says (replaced when it has no
// word on it; Skipped tells whether one was left out); another entry of the name is replaced
// (never written through).
bool CopyItem(const fs::path& From, const fs::path& To, std::error_code& ec, const TMergePlan* Plan = nullptr,
              bool* Skipped = nullptr) {
    ec.clear();
    const fs::path from = From.has_filename() ? From : From.parent_path();
    const fs::path to = To.has_filename() ? To : To.parent_path();
    const auto folderOf = [](const fs::path& P) {
        return P.has_parent_path() ? P.parent_path() : fs::path(".");
    };
    const TFileHandle srcDir(::open(folderOf(from).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const TFileHandle dstDir(::open(folderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int err = srcDir.Get() < 0 || dstDir.Get() < 0 ? ErrnoOr(EIO) : 0;
    if (!err && (!from.has_filename() || !to.has_filename()))
        err = EINVAL;
    TTreeCopy c;
    c.Plan = Plan;
    if (!err)
        err = CopyEntry(srcDir.Get(), TextOf(from.filename()), dstDir.Get(), TextOf(to.filename()), c);
    if (Skipped)
        *Skipped = c.Skipped;
    if (err)
        ec = std::error_code(err, std::generic_category());
    return !ec;
}

std::atomic<bool> gMovesCopy{false};

bool IsFolderNoLink(const fs::path& P) {
    struct stat st {};
    return ::lstat(P.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when the folder Dest is the folder Item or lies inside it, told by device and inode
// along Dest's chain of parents once its links are resolved. An Item that is no folder (a
// file, or a link, which a copy takes as the link) holds nothing.
bool FolderLiesWithin(const fs::path& Dest, const fs::path& Item) {
    struct stat item {};
    if (::lstat(Item.c_str(), &item) != 0 || !S_ISDIR(item.st_mode))
        return false;
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(Dest, ec), ec);
    if (ec)
        return false;
    for (;;) {
        struct stat st {};
        if (::stat(p.c_str(), &st) == 0 && st.st_dev == item.st_dev && st.st_ino == item.st_ino)
            return true;
        if (p == p.parent_path())
            return false;
        p = p.parent_path();
    }
}

// Moves From to To as one entry: a rename, which replaces a file or link of the name whole
// and never deletes first. Across file systems it is copied (links as links) and the
// original removed only once the copy is whole; a copy that failed is removed again when it
// made the target.
bool MoveWhole(const fs::path& From, const fs::path& To, std::error_code& ec) {
    ec.clear();
    if (gMovesCopy)
        ec = std::make_error_code(std::errc::cross_device_link);
    else
        fs::rename(From, To, ec);
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        const bool madeTarget = !Exists(To);
        if (CopyItem(From, To, ec)) {
            fs::remove_all(From, ec);
        } else if (madeTarget) {
            std::error_code ignored;
            fs::remove_all(To, ignored);
        }
    }
    return !ec;
}

// What a move did: the entries moved whole (for a report of a move that stopped part way),
// and the entry that kept a merge from starting.
struct TMoveReport {
    std::vector<std::string> Moved;
    std::string Failed; // the entry of a merge whose move failed
    std::string Conflict;
    bool Skipped = false; // an entry of a merge was left in the source as asked
};

// The first entry below the folders From and To that a merge of From into To could not
// place: a folder on one side and anything else (a link to a folder included) on the other.
// Empty when every entry either is new to To, replaces a file or link, or merges folder
// into folder.
std::string MergeConflict(const fs::path& From, const fs::path& To) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(From, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const fs::path to = To / it->path().filename();
        if (!Exists(to))
            continue;
        const bool fromDir = IsFolderNoLink(it->path()), toDir = IsFolderNoLink(to);
        if (fromDir != toDir)
            return TextOf(it->path());
        if (fromDir) {
            std::string below = MergeConflict(it->path(), to);
            if (!below.empty())
                return below;
        }
    }
    return ec ? TextOf(From) : std::string();
}

// Merges the folder From into the folder To: every entry moved whole to To, a folder met by a
// folder of its name merged in turn, and From removed once empty. Nothing of To is deleted: an
// entry of a name both hold replaces the target's, stays in From or moves in under a free
// name, as Plan says for its path below the merged folder (Rel, this folder's). Stops at the
// first failure, with what had moved in Report.
bool MergeFolder(const fs::path& From, const fs::path& To, std::error_code& ec, TMoveReport& Report,
                 const TMergePlan& Plan, const std::string& Rel) {
    std::vector<fs::path> entries;
    for (auto it = fs::directory_iterator(From, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        entries.push_back(it->path());
    if (ec)
        return false;
    bool kept = false;
    for (const fs::path& from : entries) {
        const std::string name = TextOf(from.filename());
        fs::path to = To / from.filename();
        if (IsFolderNoLink(from) && IsFolderNoLink(to)) {
            if (!MergeFolder(from, to, ec, Report, Plan, Rel + name + "/"))
                return false;
            kept = kept || Exists(from);
            continue;
        }
        const auto choice = Plan.find(Rel + name);
        if (choice != Plan.end() && choice->second == TMergeChoice::mcSkip) {
            kept = Report.Skipped = true;
            continue;
        }
        if (choice != Plan.end() && choice->second == TMergeChoice::mcKeepBoth)
            to = To / PathOf(FreeNameInFolder(TextOf(To), name));
        if (MoveWhole(from, to, ec)) {
            Report.Moved.push_back(TextOf(from));
        } else {
            Report.Failed = TextOf(from);
            return false;
        }
    }
    // A folder that keeps what was left in it stays.
    return kept || fs::remove(From, ec);
}

// Asks what becomes of the entry To, which the merged entry From would replace: replace it,
// skip From or keep both, for this entry or for all the rest (then kept in All). False when
// the question was cancelled.
bool AskMergeChoice(const fs::path& From, const fs::path& To, TMergeChoice& Choice,
                    std::optional<TMergeChoice>& All) {
    TDialogRequest r;
    r.Kind = TDialogKind::dkChoice;
    r.Title = "Replace or Keep Both";
    r.Message = "Replace the existing \"" + TextOf(To) + "\" with \"" + TextOf(From) + "\"?";
    r.Items = {"Replace", "Skip", "Keep both", "Replace all", "Skip all", "Keep both for all"};
    r.ItemIndex = 2;
    const TDialogAnswer a = Dialogs().Execute(r);
    if (!a.Accepted || a.ItemIndex < 0 || a.ItemIndex >= static_cast<int32_t>(r.Items.size()))
        return false;
    Choice = static_cast<TMergeChoice>(a.ItemIndex % 3);
    if (a.ItemIndex >= 3)
        All = Choice;
    return true;
}

// What becomes of each entry below the folder From whose name the folder To already holds (a
// file or link meeting a file or link; a folder meeting a folder is walked into, a folder
// meeting anything else is left to the copy or move, which refuses it), by its path below the
// merged folder (Rel, this folder's) in Plan. With Ask each is asked, in name order, unless an
// answer for all the rest was given (All); without, both are kept. Nothing is changed. False
// when the question was cancelled.
bool PlanMerge(const fs::path& From, const fs::path& To, bool Ask, const std::string& Rel, TMergePlan& Plan,
               std::optional<TMergeChoice>& All) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (auto it = fs::directory_iterator(From, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& from : entries) {
        const std::string name = TextOf(from.filename());
        const fs::path to = To / from.filename();
        if (!Exists(to))
            continue;
        const bool fromDir = IsFolderNoLink(from), toDir = IsFolderNoLink(to);
        if (fromDir && toDir) {
            if (!PlanMerge(from, to, Ask, Rel + name + "/", Plan, All))
                return false;
            continue;
        }
        if (fromDir || toDir)
            continue;
        TMergeChoice choice = TMergeChoice::mcKeepBoth;
        if (Ask && All)
            choice = *All;
        else if (Ask && !AskMergeChoice(from, to, choice, All))
            return false;
        Plan[Rel + name] = choice;
    }
    return true;
}

// Moves From to To. A folder onto a folder of the same name is merged into it as Plan says,
// after a check that every entry can be placed, so that a move that cannot merge leaves both as
// they were; a folder never replaces anything else nor is replaced by it. Any other entry
// replaces the one of its name whole (MoveWhole).
bool MoveItem(const fs::path& From, const fs::path& To, std::error_code& ec, TMoveReport& Report,
              const TMergePlan& Plan) {
    ec.clear();
    if (Exists(To) && !fs::equivalent(From, To, ec)) {
        const bool fromDir = IsFolderNoLink(From), toDir = IsFolderNoLink(To);
        if (fromDir != toDir) {
            Report.Conflict = TextOf(From);
            ec = std::make_error_code(fromDir ? std::errc::not_a_directory : std::errc::is_a_directory);
            return false;
        }
        if (fromDir) {
            Report.Conflict = MergeConflict(From, To);
            if (!Report.Conflict.empty()) {
                ec = std::make_error_code(std::errc::file_exists);
                return false;
            }
            return MergeFolder(From, To, ec, Report, Plan, "");
        }
    }
    return MoveWhole(From, To, ec);
}

// The error text of a copy, move or delete of From that failed.
std::string FailureText(TRSFileOperation Op, const fs::path& From, const std::error_code& ec,
                        const TMoveReport& Report) {
    using enum TRSFileOperation;
    std::string s = "Cannot " +
                    std::string(Op == foDelete ? "delete"
                                : Op == foCopy ? "copy"
                                               : "move") +
                    " \"" + TextOf(From) + "\"";
    if (!Report.Conflict.empty())
        return s + ": \"" + Report.Conflict +
               "\" is a folder on one side and not on the other, so nothing was moved.";
    if (!Report.Failed.empty())
        s += ": \"" + Report.Failed + "\"";
    if (ec)
        s += ": " + ec.message();
    if (!Report.Moved.empty()) {
        s += ". Moved before the failure:";
        for (size_t i = 0; i < Report.Moved.size(); ++i)
            s += (i ? ", \"" : " \"") + Report.Moved[i] + "\"";
        s += ".";
    }
    return s;
}

std::vector<std::string> ListOf(TStrings& Files) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < Files.Count(); ++i)
        out.push_back(Files.Strings(i));
    return out;
}

} // namespace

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
    // A folder copied or moved into itself or one of its own folders is refused before
    // anything is written: the copy would meet its own growing tree.
    if (Op == foCopy || Op == foMove)
        for (const std::string& source : Sources)
            if (FolderLiesWithin(PathOf(Dest), PathOf(source))) {
                ReportError(VerboseErrors, "Cannot " + std::string(Op == foCopy ? "copy" : "move") + " \"" +
                                               source + "\" into itself: \"" + Dest + "\" lies inside it.");
                return false;
            }
    bool all = true;
    std::optional<TMergeChoice> allMerged; // an answer for every entry a merge would replace
    const int32_t n = static_cast<int32_t>(Sources.size());
    for (int32_t i = 0; i < n; ++i) {
        const fs::path from = PathOf(Sources[static_cast<size_t>(i)]);
        std::error_code ec;
        TMoveReport report;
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
            TMergePlan plan;
            std::error_code same;
            if (Exists(to)) {
                if (RenameOnCollision) {
                    to = to.parent_path() /
                         PathOf(FreeNameInFolder(TextOf(to.parent_path()), TextOf(to.filename())));
                } else if (Op == foRename) {
                    ReportError(VerboseErrors, "\"" + TextOf(to.filename()) + "\" already exists.");
                    all = false;
                    continue;
                } else if (IsFolderNoLink(from) && IsFolderNoLink(to) && !fs::equivalent(from, to, same)) {
                    // A folder onto a folder of its name merges, after a question about the
                    // folder, and each file it would replace is asked about in turn (without
                    // questions both are kept). A move that cannot merge is refused before
                    // anything is asked.
                    if (Op == foCopy || MergeConflict(from, to).empty()) {
                        if (ShowConfirmation) {
                            const TModalResult r = MessageDlg(
                                "The folder \"" + TextOf(to) + "\" already exists. Merge \"" + TextOf(from) +
                                    "\" into it? Each file it would replace is asked about.",
                                TMsgDlgType::mtConfirmation,
                                {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
                            if (r == TModalResult::mrCancel)
                                return false;
                            skip = r != TModalResult::mrYes;
                        }
                        if (!skip && !PlanMerge(from, to, ShowConfirmation, "", plan, allMerged))
                            return false;
                    }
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
            bool skipped = false;
            ok =
                Op == foCopy ? CopyItem(from, to, ec, &plan, &skipped) : MoveItem(from, to, ec, report, plan);
            if (ok && (skipped || report.Skipped))
                all = false; // as a skipped item: not every entry was done
        }
        if (!ok) {
            ReportError(VerboseErrors, FailureText(Op, from, ec, report));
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

void SetShellMovesCopyAcrossDevices(bool Value) {
    gMovesCopy = Value;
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
        throw ERSException(SShellExecuteError(2));
    const bool opens = Verb == TShellExecuteVerb::sevDefault || Verb == TShellExecuteVerb::sevOpen ||
                       Verb == TShellExecuteVerb::sevExplore;
    if (!opens || !OpenWithDesktop(FileName))
        throw ERSException(SShellExecuteError(31));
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
