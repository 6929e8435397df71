// Freedesktop thumbnails: lookup, thumbnailers, the video fallback and storing.
#include "rsxshellthumbnails.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "graphics.h"
#include "hash.h"
#include "rastrumio.h"
#include "rsioparams.h"
#include "rssettings.h"
#include "rssignatures.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "shellfiles.h"
#include "stringlist.h"
#include "sysinfo.h"
#include "sysutils.h"
#include "trustedfile.h"

namespace rs {

namespace {

namespace fs = std::filesystem;

constexpr int32_t kPNG = 8;
// This program's folder of failure records (the program's name and version).
constexpr const char* kFailFolder = "rastrum-painter-1.0";
// How long a thumbnailer may run, and what it may take: address space, processor time and the
// size of a file it writes (for it and whatever it starts).
constexpr auto kThumbnailerTime = std::chrono::seconds(10);
constexpr rlim_t kThumbnailerMemory = rlim_t{2} << 30;
constexpr rlim_t kThumbnailerCpuSeconds = 10;
constexpr rlim_t kThumbnailerFileSize = rlim_t{64} << 20;
// The largest thumbnail taken back from a thumbnailer: the largest size uncompressed with room
// to spare.
constexpr off_t kThumbnailMaxBytes = off_t{16} << 20;
// Where the sandbox shows the thumbnailer its input and its output folder.
constexpr const char* kSandboxInput = "/rs-thumb/input";
constexpr const char* kSandboxOutput = "/rs-thumb/out";

struct TSizeDir {
    int32_t Size;
    const char* Name;
};
constexpr TSizeDir kSizeDirs[] = {{128, "normal"}, {256, "large"}, {512, "x-large"}, {1024, "xx-large"}};

const TSizeDir& SizeDirFor(int32_t Size) {
    for (const TSizeDir& d : kSizeDirs)
        if (Size <= d.Size)
            return d;
    return kSizeDirs[3];
}

std::string ThumbnailRoot() {
    const std::string cache = GetUserCacheFolder();
    return cache.empty() ? std::string() : cache + "thumbnails/";
}

std::string Trimmed(std::string_view S) {
    return Trim(S);
}

// At most Limit bytes of a regular file.
std::string ReadFileToString(const std::string& Path, size_t Limit) {
    std::string out;
    int error = 0;
    const int fd = OpenRegularFile(Path, error);
    if (fd < 0)
        return out;
    char buf[4096];
    ssize_t n;
    while (out.size() < Limit && (n = ::read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    if (out.size() > Limit)
        out.resize(Limit);
    return out;
}

// The program Name as PATH finds it in its absolute folders (never in the current one), or
// empty.
std::string FindInPath(const std::string& Name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string cand = dirs.substr(start, end - start) + "/" + Name;
        if (end > start && dirs[start] == '/' && ::access(cand.c_str(), X_OK) == 0)
            return cand;
        start = end + 1;
    }
    return {};
}

// Creates Folder (and the folders above it that are missing) with mode 0700.
bool MakePrivateFolders(const fs::path& Folder) {
    std::error_code ec;
    if (fs::is_directory(Folder, ec))
        return true;
    if (Folder.has_parent_path() && Folder.parent_path() != Folder &&
        !MakePrivateFolders(Folder.parent_path()))
        return false;
    return ::mkdir(Folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// The text of a PNG text chunk, empty when absent.
std::string PngText(TIOParams& P, const std::string& Key) {
    TStringList* keys = P.PNG_TextKeys();
    TStringList* values = P.PNG_TextValues();
    if (!keys || !values)
        return {};
    for (int32_t i = 0; i < keys->Count() && i < values->Count(); ++i)
        if (keys->Strings(i) == Key)
            return values->Strings(i);
    return {};
}

// A stored thumbnail of URI made when the file had modification time MTime.
bool LoadValid(const std::string& Path, const std::string& URI, int64_t MTime, TRSBitmap& Out) {
    std::error_code ec;
    if (!fs::is_regular_file(Path, ec))
        return false;
    TRSBitmap b;
    std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&b);
    if (!io->LoadFromFile(Path, kPNG) || io->Aborting())
        return false;
    if (PngText(io->Params(), "Thumb::URI") != URI ||
        PngText(io->Params(), "Thumb::MTime") != std::to_string(MTime))
        return false;
    Out.Assign(&b);
    return Out.Width() > 0;
}

// Runs Argv (Argv[0] an absolute path) with no shell, the environment Env, the standard
// streams on /dev/null, no other descriptor and the thumbnailer's limits; false when it cannot
// start, fails or outlives the time limit (it is then killed).
bool RunLimited(const std::vector<std::string>& Argv, const std::vector<std::string>& Env) {
    if (Argv.empty() || Argv[0].empty() || Argv[0][0] != '/')
        return false;
    std::vector<char*> argv, envp;
    for (const std::string& a : Argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : Env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        // The child of a threaded process: system calls only, then the program.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::close_range(3, ~0u, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const rlimit core{0, 0}, memory{kThumbnailerMemory, kThumbnailerMemory},
            cpu{kThumbnailerCpuSeconds, kThumbnailerCpuSeconds + 1},
            size{kThumbnailerFileSize, kThumbnailerFileSize};
        ::setrlimit(RLIMIT_CORE, &core);
        ::setrlimit(RLIMIT_AS, &memory);
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::setrlimit(RLIMIT_FSIZE, &size);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + kThumbnailerTime;
    int status = 0;
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (w < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The small, fixed environment of a sandboxed thumbnailer.
const std::vector<std::string>& SandboxEnvironment() {
    static const std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=/tmp", "TMPDIR=/tmp",
                                              "XDG_CACHE_HOME=/tmp/.cache", "LANG=C.UTF-8"};
    return env;
}

// The sandbox program's arguments before its own mounts and the command: no network and no
// other namespace shared, killed with its parent, a session of its own, no capabilities; of
// the file system only the programs and libraries, read-only, and the linker's and fonts'
// settings; its own /proc, /dev and an empty /tmp.
std::vector<std::string> SandboxArguments(const std::string& Bwrap) {
    std::vector<std::string> a{Bwrap,           "--unshare-all", "--die-with-parent",
                               "--new-session", "--cap-drop",    "ALL",
                               "--ro-bind",     "/usr",          "/usr",
                               "--proc",        "/proc",         "--dev",
                               "/dev",          "--tmpfs",       "/tmp",
                               "--chdir",       "/tmp"};
    for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
        struct stat st {};
        if (::lstat(top, &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            std::error_code ec;
            const fs::path target = fs::read_symlink(top, ec);
            if (!ec)
                a.insert(a.end(), {"--symlink", target.string(), top});
        } else if (S_ISDIR(st.st_mode)) {
            a.insert(a.end(), {"--ro-bind", top, top});
        }
    }
    for (const char* etc :
         {"/etc/ld.so.cache", "/etc/ld.so.conf", "/etc/ld.so.conf.d", "/etc/alternatives", "/etc/fonts"})
        a.insert(a.end(), {"--ro-bind-try", etc, etc});
    return a;
}

// The sandbox program when it is installed and can make a sandbox here (asked once for each
// program found: user namespaces may be off); empty otherwise, and then no thumbnailer runs.
std::string UsableSandbox() {
    const std::string bwrap = FindInPath("bwrap");
    if (bwrap.empty())
        return {};
    static std::mutex lock;
    static std::map<std::string, bool> works;
    std::lock_guard<std::mutex> guard(lock);
    auto it = works.find(bwrap);
    if (it == works.end()) {
        std::vector<std::string> probe = SandboxArguments(bwrap);
        probe.insert(probe.end(), {"--", "/usr/bin/true"});
        it = works.emplace(bwrap, RunLimited(probe, SandboxEnvironment())).first;
    }
    return it->second ? bwrap : std::string();
}

std::vector<std::string> ThumbnailerFolders() {
    std::vector<std::string> out;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && home[0] == '/')
        out.push_back(std::string(home) + "/thumbnailers");
    else if (const char* h = std::getenv("HOME"); h && h[0] == '/')
        out.push_back(std::string(h) + "/.local/share/thumbnailers");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start && list[start] == '/')
            out.push_back(list.substr(start, end - start) + "/thumbnailers");
        start = end + 1;
    }
    return out;
}

bool FindThumbnailer(const std::string& Mime, TRSThumbnailerEntry& Found) {
    if (Mime.empty())
        return false;
    for (const std::string& folder : ThumbnailerFolders()) {
        std::error_code ec;
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().extension() == ".thumbnailer")
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            TRSThumbnailerEntry entry;
            if (!ParseThumbnailerEntry(ReadFileToString(f.string(), 1 << 16), entry))
                continue;
            if (std::find(entry.MimeTypes.begin(), entry.MimeTypes.end(), Mime) == entry.MimeTypes.end())
                continue;
            const std::vector<std::string> words = ThumbnailerArguments(entry.Exec, "", "", "", 0);
            const std::string program = !entry.TryExec.empty() ? entry.TryExec
                                        : words.empty()        ? ""
                                                               : words[0];
            if (program.empty() ||
                (program.find('/') != std::string::npos ? ::access(program.c_str(), X_OK) != 0
                                                        : FindInPath(program).empty()))
                continue;
            Found = entry;
            return true;
        }
    }
    return false;
}

// The picture a thumbnailer left as thumbnail.png in its output folder (the open folder
// Folder): only that entry itself, a regular file of at most kThumbnailMaxBytes. The program
// that wrote it may be hostile: a link there would make this process, outside the sandbox,
// read whatever file of the user's it names; a pipe would block it. Anything but a plain file
// of a sane size is no thumbnail.
bool LoadThumbnailerOutput(int Folder, TRSBitmap& Out) {
    int error = 0;
    struct stat st {};
    const TFileHandle file(OpenRegularFileAt(Folder, "thumbnail.png", false, error, &st));
    if (!file.Valid() || st.st_size <= 0 || st.st_size > kThumbnailMaxBytes)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(file.Get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got == 0 || got > static_cast<size_t>(st.st_size))
        return false; // empty, or grown since it was looked at
    std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&Out);
    return io->LoadFromBuffer(bytes.data(), static_cast<int64_t>(got), 0) && !io->Aborting() &&
           Out.Width() > 0;
}

// The thumbnail a thumbnailer makes of the file inside the sandbox Bwrap: it sees the input
// alone, read-only, at a fixed path (with the file's extension), and writes into a private
// output folder, the one place outside that it can change.
bool RunThumbnailer(const TRSThumbnailerEntry& Entry, const std::string& Bwrap, const std::string& Input,
                    int32_t Size, TRSBitmap& Out) {
    std::vector<std::string> command = ThumbnailerArguments(Entry.Exec, "", "", "", 0);
    if (command.empty())
        return false;
    const std::string program =
        command[0].find('/') == std::string::npos ? FindInPath(command[0]) : command[0];
    if (program.empty() || program[0] != '/')
        return false;
    std::string ext = fs::path(Input).extension().string();
    if (ext.size() > 11 || !std::all_of(ext.begin() + (ext.empty() ? 0 : 1), ext.end(),
                                        [](unsigned char c) { return std::isalnum(c) != 0; }))
        ext.clear();
    const std::string input = kSandboxInput + ext;
    const std::string output = std::string(kSandboxOutput) + "/thumbnail.png";
    command = ThumbnailerArguments(Entry.Exec, input, FileURI(input), output, Size);
    command[0] = program;
    std::string dir = GetSystemTempFolder() + "rs-thumb-XXXXXX";
    if (!::mkdtemp(dir.data()))
        return false;
    // The folder as made, held before the thumbnailer can touch it; its output is read through
    // this descriptor alone.
    const TFileHandle folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    bool ok = false;
    if (folder.Valid()) {
        std::vector<std::string> args = SandboxArguments(Bwrap);
        args.insert(args.end(), {"--ro-bind", program, program, "--ro-bind", Input, input, "--bind", dir,
                                 kSandboxOutput, "--"});
        args.insert(args.end(), command.begin(), command.end());
        ok = RunLimited(args, SandboxEnvironment()) && LoadThumbnailerOutput(folder.Get(), Out);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return ok;
}

// A video's first frame, fitted into Size x Size.
bool FirstVideoFrame(const std::string& FileName, int32_t Size, TRSBitmap& Out) {
    std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&Out);
    const bool ok = io->OpenMediaFile(FileName) > 0 && io->LoadFromMediaFile(0) && Out.Width() > 0;
    io->CloseMediaFile();
    if (ok && (Out.Width() > Size || Out.Height() > Size))
        Out.Resample(Size, Size, TResampleFilter::rfFastLinear, true, true);
    return ok;
}

// Stores a thumbnail as the freedesktop thumbnail standard asks: texts, 0600 under a temporary name, renamed.
void Store(TRSBitmap& Thumb, const std::string& Path, const std::string& URI, int64_t MTime, int64_t FileSize,
           const std::string& Mime) {
    try {
        if (!MakePrivateFolders(fs::path(Path).parent_path()))
            return;
        TRSBitmap copy;
        copy.Assign(&Thumb);
        std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&copy);
        TIOParams& p = io->Params();
        const std::pair<const char*, std::string> texts[] = {{"Thumb::URI", URI},
                                                             {"Thumb::MTime", std::to_string(MTime)},
                                                             {"Thumb::Size", std::to_string(FileSize)},
                                                             {"Thumb::Mimetype", Mime},
                                                             {"Software", "Rastrum Painter"}};
        for (const auto& [k, v] : texts) {
            p.PNG_TextKeys()->Add(k);
            p.PNG_TextValues()->Add(v);
        }
        TBytesStream png;
        io->SaveToStream(png, kPNG);
        if (io->Aborting() || png.Size() == 0)
            return;
        std::string temp = Path + ".XXXXXX";
        const int fd = ::mkstemp(temp.data());
        if (fd < 0)
            return;
        const bool written = ::write(fd, png.Memory(), static_cast<size_t>(png.Size())) == png.Size();
        ::close(fd);
        if (!written || ::rename(temp.c_str(), Path.c_str()) != 0)
            ::unlink(temp.c_str());
    } catch (...) {
        // A thumbnail that cannot be stored is made again next time.
    }
}

} // namespace

bool ParseThumbnailerEntry(std::string_view Text, TRSThumbnailerEntry& Entry) {
    Entry = {};
    bool inGroup = false;
    size_t start = 0;
    while (start < Text.size()) {
        size_t end = Text.find('\n', start);
        if (end == std::string_view::npos)
            end = Text.size();
        const std::string line = Trimmed(Text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inGroup = line == "[Thumbnailer Entry]";
            continue;
        }
        const size_t eq = line.find('=');
        if (!inGroup || eq == std::string::npos)
            continue;
        const std::string key = Trimmed(std::string_view(line).substr(0, eq));
        const std::string value = Trimmed(std::string_view(line).substr(eq + 1));
        if (key == "Exec") {
            Entry.Exec = value;
        } else if (key == "TryExec") {
            Entry.TryExec = value;
        } else if (key == "MimeType") {
            size_t s = 0;
            while (s < value.size()) {
                size_t e = value.find(';', s);
                if (e == std::string::npos)
                    e = value.size();
                if (e > s)
                    Entry.MimeTypes.push_back(Trimmed(std::string_view(value).substr(s, e - s)));
                s = e + 1;
            }
        }
    }
    return !Entry.Exec.empty();
}

std::vector<std::string> ThumbnailerArguments(const std::string& Exec, const std::string& Input,
                                              const std::string& URI, const std::string& Output,
                                              int32_t Size) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < Exec.size(); ++i) {
        const char c = Exec[i];
        if (quoted && c == '\\' && i + 1 < Exec.size()) {
            word += Exec[++i];
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '%' && i + 1 < Exec.size()) {
            // An unknown field code stands for nothing; alone it makes no word.
            const char f = Exec[++i];
            const std::string value = f == 'i'   ? Input
                                      : f == 'u' ? URI
                                      : f == 'o' ? Output
                                      : f == 's' ? std::to_string(Size)
                                      : f == '%' ? std::string("%")
                                                 : std::string();
            if (f == 'i' || f == 'u' || f == 'o' || f == 's' || f == '%')
                inWord = true;
            word += value;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

std::string FileURI(const std::string& Path) {
    return "file://" + PercentEscapedPath(Path);
}

std::string FreedesktopThumbnailPath(const std::string& URI, int32_t Size) {
    const std::string root = ThumbnailRoot();
    if (root.empty())
        return {};
    return root + SizeDirFor(Size).Name + "/" + HashToHex(THashAlgorithm::haMD5, URI.data(), URI.size()) +
           ".png";
}

std::string FreedesktopFailPath(const std::string& URI) {
    const std::string root = ThumbnailRoot();
    if (root.empty())
        return {};
    return root + "fail/" + kFailFolder + "/" + HashToHex(THashAlgorithm::haMD5, URI.data(), URI.size()) +
           ".png";
}

bool IsExplorerThumbnailFile(const std::string& FileName) {
    return FileExtInList(FileName, GetGlobalSettings()->MViewExplorerThumbnailExts());
}

bool LoadShellThumbnail(const std::string& FileName, TRSBitmap* Bitmap, int32_t Width, int32_t Height,
                        bool KeepAlpha) {
    if (!Bitmap || FileName.empty())
        return false;
    try {
        std::error_code ec;
        const fs::path abs = fs::absolute(fs::path(FileName), ec);
        struct stat st {};
        if (ec || ::stat(abs.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        const std::string path = abs.string();
        const std::string uri = FileURI(path);
        const int64_t mtime = st.st_mtime;
        const int32_t size = std::max({12, Width, Height});
        TRSBitmap thumb;
        bool ok = false;
        // A stored thumbnail of the size asked or a larger one.
        for (const TSizeDir& d : kSizeDirs)
            if (!ok && d.Size >= SizeDirFor(size).Size)
                ok = LoadValid(FreedesktopThumbnailPath(uri, d.Size), uri, mtime, thumb);
        // A failure recorded for this state of the file is not tried again.
        if (!ok && LoadValid(FreedesktopFailPath(uri), uri, mtime, thumb))
            return false;
        if (!ok) {
            // A video's thumbnail is its first frame as our own media reading gives it, and a
            // type our readers take gets none here (the caller decodes it): neither reaches a
            // desktop thumbnailer. Any other type goes to its thumbnailer inside the sandbox,
            // and to none where there is no sandbox.
            const std::string mime = FileMimeType(path);
            const int32_t made = SizeDirFor(size).Size;
            TRSThumbnailerEntry entry;
            std::string bwrap;
            bool tried = false;
            if (IsExplorerThumbnailFile(path) || mime.rfind("video/", 0) == 0) {
                tried = true;
                ok = FirstVideoFrame(path, made, thumb);
            } else if (FindThumbnailer(mime, entry) && DetectFileFormat(path, 2) == 0 &&
                       !(bwrap = UsableSandbox()).empty()) {
                tried = true;
                ok = RunThumbnailer(entry, bwrap, path, made, thumb);
            }
            if (ok) {
                Store(thumb, FreedesktopThumbnailPath(uri, made), uri, mtime, st.st_size, mime);
            } else if (tried) {
                TRSBitmap failed(1, 1, TRSPixelFormat::rs24RGB);
                failed.Fill(0.0);
                Store(failed, FreedesktopFailPath(uri), uri, mtime, st.st_size, mime);
            }
        }
        if (!ok || thumb.Width() <= 10)
            return false;
        if (!KeepAlpha && thumb.HasAlphaChannel())
            thumb.RemoveAlphaChannel(false, 0);
        Bitmap->Assign(&thumb);
        return true;
    } catch (...) {
        return false;
    }
}

bool GetShellThumbnailBitmap(const std::string& FileName, TBitmap* Bitmap, int32_t Width, int32_t Height,
                             bool KeepAlpha) {
    if (!Bitmap)
        return false;
    try {
        TRSBitmap thumb;
        if (!LoadShellThumbnail(FileName, &thumb, Width, Height, KeepAlpha))
            return false;
        if (thumb.PixelFormat() != TRSPixelFormat::rs24RGB)
            thumb.SetPixelFormat(TRSPixelFormat::rs24RGB);
        TBitmap colour;
        thumb.CopyToTBitmap(&colour);
        if (!KeepAlpha || !thumb.HasAlphaChannel()) {
            Bitmap->Assign(colour);
            return true;
        }
        // Blue, green, red and the straight alpha of each pixel.
        const int32_t w = thumb.Width();
        const int32_t h = thumb.Height();
        TBitmap out(w, h, TPixelFormat::pf32bit);
        out.SetAlphaFormat(TAlphaFormat::afDefined);
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* src = colour.ScanLine(y);
            uint8_t* dst = out.ScanLine(y);
            for (int32_t x = 0; x < w; ++x) {
                dst[4 * x] = src[3 * x];
                dst[4 * x + 1] = src[3 * x + 1];
                dst[4 * x + 2] = src[3 * x + 2];
                dst[4 * x + 3] = thumb.GetAlpha(x, y);
            }
        }
        Bitmap->Assign(out);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace rs
