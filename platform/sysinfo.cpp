/*
 * Answers questions about the machine and the user's folders from procfs, sysfs, the environment
 * and a few libc calls. Small helpers turn a file into text, and most of the parsing works on that
 * text alone, so it runs the same on a fixed sample. Where one source has nothing, a function goes
 * on to the next, from the most exact to the roughest. Failure comes back as a value (0, -1 or an
 * empty string) and never as an error code. Nothing is cached, so each call reads its sources
 * again.
 */
#include "sysinfo.h"

#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace rs {

namespace {

// A file that cannot be opened and an empty one both give an empty text, which the parsers take as
// "nothing found". Copying the stream reads up to end of file without asking for the size, which
// procfs and sysfs do not report truthfully.
std::string ReadWholeFile(const char* path) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return {};
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Apart from the blanks around it, the whole text must be one number. The word "max", which a v2
// control group writes for "no limit", therefore gives false, and out keeps its old value.
bool ReadIntFile(const std::string& path, long long& out) {
    std::string s = ReadWholeFile(path.c_str());
    size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    size_t e = s.size();
    while (e > b && (s[e - 1] == '\n' || s[e - 1] == ' ' || s[e - 1] == '\r'))
        --e;
    if (b == e)
        return false;
    auto r = std::from_chars(s.data() + b, s.data() + e, out);
    return r.ec == std::errc() && r.ptr == s.data() + e;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty string would become "/", the root, so callers with a possibly empty folder test for
// that first.
std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

std::string TrimSpace(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Distinct (package, core) pairs from the sysfs topology of the online CPUs.
int32_t CountPhysicalCoresInSysfs() {
    // The set does the counting, since hyper-threads of one core yield the same pair. Core numbers
    // repeat from package to package, hence the pair: two packages of 4 cores with 2 threads each
    // are 16 CPUs but 8 entries.
    std::set<std::pair<long long, long long>> cores;
    std::vector<int32_t> cpus = ParseCpuList(ReadWholeFile("/sys/devices/system/cpu/online"));
    if (cpus.empty()) {
        // No list: CPU numbers may have holes (offline CPUs), so look a little further than
        // the count.
        const int32_t limit = GetLogicalCpuCount() * 2 + 64;
        for (int32_t i = 0; i < limit; ++i)
            cpus.push_back(i);
    }
    for (int32_t i : cpus) {
        std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(i) + "/topology/";
        long long pkg = 0, core = 0;
        // A number without a readable core_id is passed over, which lets the loop probe numbers
        // that do not exist. If none is readable the result is 0 and GetPhysicalCoreCount tries
        // /proc/cpuinfo.
        if (!ReadIntFile(base + "core_id", core))
            continue;
        if (!ReadIntFile(base + "physical_package_id", pkg))
            pkg = 0;
        cores.emplace(pkg, core);
    }
    return static_cast<int32_t>(cores.size());
}

} // namespace

// All or nothing: "0-3,8" gives 0, 1, 2, 3, 8, while an error anywhere drops the numbers collected
// so far. Numbers stay in the order written, and repeated ones are kept.
std::vector<int32_t> ParseCpuList(const std::string& Text, size_t MaxCount) {
    std::vector<int32_t> out;
    const char* p = Text.data();
    const char* end = p + Text.size();
    while (end > p && (end[-1] == '\n' || end[-1] == ' '))
        --end;
    if (p == end)
        return out;
    while (p < end) {
        int32_t first = 0, last = 0;
        auto r = std::from_chars(p, end, first);
        // from_chars accepts a minus sign for a signed type, so negative numbers have to be
        // refused separately.
        if (r.ec != std::errc() || first < 0)
            return {};
        p = r.ptr;
        last = first;
        if (p < end && *p == '-') {
            r = std::from_chars(p + 1, end, last);
            if (r.ec != std::errc() || last < first)
                return {};
            p = r.ptr;
        }
        // Tests the size of a range before expanding it, so "0-2000000000" allocates nothing. The
        // subtraction cannot wrap because out never grows past MaxCount. With MaxCount 4 and 3
        // numbers held, "8" still fits (0 >= 1 is false) and "8-9" does not (1 >= 1).
        if (static_cast<size_t>(last - first) >= MaxCount - out.size())
            return {};
        for (int32_t i = first; i <= last; ++i)
            out.push_back(i);
        if (p < end) {
            // Only a comma may follow an entry, and another entry must follow the comma: "0-3," is
            // malformed.
            if (*p != ',' || p + 1 == end)
                return {};
            ++p;
        }
    }
    return out;
}

int32_t CountPhysicalCoresInCpuInfo(const std::string& cpuinfo) {
    std::set<std::pair<long long, long long>> cores;
    std::istringstream in(cpuinfo);
    std::string line;
    long long phys = -1, core = -1;
    // Closes one processor block. A block without a core id adds nothing, and one without a
    // physical id counts as package 0. The reset makes a second call in a row harmless, as happens
    // at a blank line followed by "processor".
    auto flush = [&] {
        if (core >= 0)
            cores.emplace(phys < 0 ? 0 : phys, core);
        phys = core = -1;
    };
    while (std::getline(in, line)) {
        if (TrimSpace(line).empty()) { // blank line ends one processor block
            flush();
            continue;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = TrimSpace(line.substr(0, colon));
        std::string val = TrimSpace(line.substr(colon + 1));
        long long v = 0;
        auto r = std::from_chars(val.data(), val.data() + val.size(), v);
        // Lines whose value does not begin with a number are of no interest. Text after the number
        // is tolerated here, unlike in ReadIntFile.
        if (r.ec != std::errc())
            continue;
        if (key == "processor") {
            flush();
        } else if (key == "physical id") {
            phys = v;
        } else if (key == "core id") {
            core = v;
        }
    }
    // The last block need not end with a blank line.
    flush();
    return static_cast<int32_t>(cores.size());
}

// The text before the colon must equal key exactly, and the first such line decides, even when its
// value is malformed. "MemTotal:  16384 kB" gives 16384 * 1024 = 16777216.
int64_t MemInfoValue(const std::string& meminfo, const std::string& key) {
    std::istringstream in(meminfo);
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos || line.compare(0, colon, key) != 0 || colon != key.size())
            continue;
        std::string val = TrimSpace(line.substr(colon + 1));
        long long v = 0;
        auto r = std::from_chars(val.data(), val.data() + val.size(), v);
        if (r.ec != std::errc() || v < 0)
            return -1;
        std::string unit = TrimSpace(std::string(r.ptr, static_cast<const char*>(val.data() + val.size())));
        if (unit.empty())
            return v;
        if (unit == "kB" || unit == "KB" || unit == "kb") {
            // Checked before multiplying, because signed overflow would be undefined.
            if (v > INT64_MAX / 1024)
                return -1;
            return v * 1024;
        }
        return -1;
    }
    return -1;
}

// sysconf reports failure as -1 and hardware_concurrency reports "unknown" as 0, so both tests ask
// for less than 1.
int32_t GetLogicalCpuCount() {
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (n < 1)
        n = static_cast<long>(std::thread::hardware_concurrency());
    if (n < 1)
        n = 1;
    return static_cast<int32_t>(n);
}

int32_t GetProcessCpuCount() {
    int32_t logical = GetLogicalCpuCount();
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails when the kernel's mask is larger than cpu_set_t; the logical count then
    // stands in for the mask.
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n >= 1)
            return n < logical ? n : logical;
    }
    return logical;
}

// Each source is asked only when the one before it found no core. The sources can disagree, so the
// result is capped: 8 cores listed with 4 logical CPUs online gives 4.
int32_t GetPhysicalCoreCount() {
    int32_t logical = GetLogicalCpuCount();
    int32_t n = CountPhysicalCoresInSysfs();
    if (n < 1)
        n = CountPhysicalCoresInCpuInfo(ReadWholeFile("/proc/cpuinfo"));
    if (n < 1)
        n = static_cast<int32_t>(std::thread::hardware_concurrency());
    if (n < 1)
        n = 1;
    return n > logical ? logical : n;
}

uint64_t GetTotalPhysicalMemory() {
    struct sysinfo si {};
    // The kernel counts in units of mem_unit bytes, where 0 is taken as 1. Widening before the
    // multiplication keeps the product in 64 bits where long has 32.
    if (::sysinfo(&si) == 0 && si.totalram > 0)
        return static_cast<uint64_t>(si.totalram) * (si.mem_unit ? si.mem_unit : 1);
    int64_t v = MemInfoValue(ReadWholeFile("/proc/meminfo"), "MemTotal");
    return v > 0 ? static_cast<uint64_t>(v) : 0;
}

uint64_t GetAvailablePhysicalMemory() {
    std::string mi = ReadWholeFile("/proc/meminfo");
    int64_t v = MemInfoValue(mi, "MemAvailable");
    if (v >= 0)
        return static_cast<uint64_t>(v);
    int64_t f = MemInfoValue(mi, "MemFree"), b = MemInfoValue(mi, "Buffers"), c = MemInfoValue(mi, "Cached");
    // A missing Buffers or Cached is -1 and must add 0; added as it is, it would reduce the
    // unsigned sum.
    if (f >= 0)
        return static_cast<uint64_t>(f) + (b > 0 ? b : 0) + (c > 0 ? c : 0);
    struct sysinfo si {};
    // struct sysinfo has no figure for the page cache, so this last estimate comes out lower than
    // the ones above.
    if (::sysinfo(&si) == 0)
        return static_cast<uint64_t>(si.freeram + si.bufferram) * (si.mem_unit ? si.mem_unit : 1);
    return 0;
}

namespace {
// Value of one "key value" line of a control group's memory.stat; -1 when missing.
long long CgroupStatValue(const std::string& Stat, const std::string& Key) {
    std::istringstream in(Stat);
    std::string k;
    long long v = 0;
    // Keys are compared whole, so "file" does not match "file_mapped". Reading ends at the first
    // pair whose value is not a number.
    while (in >> k >> v)
        if (k == Key)
            return v;
    return -1;
}
} // namespace

// Each line reads "id:controllers:path". For "0::/a/b" the limits of /a/b, /a and the mount's root
// are looked at in turn, and the smallest room wins. A limit of 1000 with a usage of 900, of which
// 300 is file cache, leaves 1000 - 600 = 400.
int64_t CgroupMemoryHeadroom(const std::string& ProcCgroup, const std::string& MountRoot) {
    constexpr long long kNoLimit = 1LL << 62; // v1 writes "no limit" as a huge page-rounded value
    int64_t best = -1;
    std::istringstream in(ProcCgroup);
    std::string line;
    while (std::getline(in, line)) {
        const size_t a = line.find(':');
        // Only the first two colons separate fields; the path may contain more of them.
        const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos)
            continue;
        const std::string id = line.substr(0, a), controllers = line.substr(a + 1, b - a - 1);
        std::string path = line.substr(b + 1);
        // The usage counts the group's file cache, which the kernel reclaims before it
        // fails anything: that part does not count against the room left.
        std::string base, limitFile, usageFile, cacheKey;
        if (id == "0" && controllers.empty()) { // the unified (v2) hierarchy
            // Where v1 and v2 are mounted side by side, the v2 tree sits in the "unified" folder;
            // otherwise it is the mount root itself.
            base = IsDirectory(MountRoot + "/unified") ? MountRoot + "/unified" : MountRoot;
            limitFile = "/memory.max";
            usageFile = "/memory.current";
            cacheKey = "file";
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            // The commas put round the list make the test above match whole names: "cpu,memory"
            // passes, a longer name that merely contains "memory" does not.
            base = MountRoot + "/memory";
            limitFile = "/memory.limit_in_bytes";
            usageFile = "/memory.usage_in_bytes";
            cacheKey = "total_cache";
        } else {
            continue;
        }
        // The group, then each ancestor up to the mount's root; a limit anywhere applies.
        while (!path.empty() && path.back() == '/')
            path.pop_back();
        // The path "/" is empty by now, so the loop still runs once, on the root of the hierarchy.
        for (;;) {
            long long limit = 0, usage = 0;
            // A level without a limit file, with "max" in it or with an unreadable usage sets no
            // bound, and the walk goes on to its parent.
            if (ReadIntFile(base + path + limitFile, limit) && limit >= 0 && limit < kNoLimit &&
                ReadIntFile(base + path + usageFile, usage)) {
                const long long cache =
                    CgroupStatValue(ReadWholeFile((base + path + "/memory.stat").c_str()), cacheKey);
                // The two files are read at different moments, so the cache can exceed the usage;
                // the room then counts as if nothing were used.
                if (cache > 0)
                    usage = cache < usage ? usage - cache : 0;
                const int64_t room = limit > usage ? limit - usage : 0;
                // A negative best means no limit was met yet. 0 is a real result, a full group,
                // and must not be overwritten by a larger room.
                best = best < 0 ? room : std::min(best, room);
            }
            if (path.empty())
                break;
            // Cuts off the last component: "/a/b" becomes "/a", then the empty path, which is
            // examined before the loop ends.
            const size_t slash = path.find_last_of('/');
            path.resize(slash == std::string::npos ? 0 : slash);
        }
    }
    return best;
}

uint64_t GetAllocatableMemory() {
    const std::string mi = ReadWholeFile("/proc/meminfo");
    uint64_t avail = GetAvailablePhysicalMemory();
    // Has to come before the swap is added, or an unknown figure would turn into a known one.
    if (avail == 0)
        return 0;
    const int64_t swap = MemInfoValue(mi, "SwapFree");
    if (swap > 0)
        avail += static_cast<uint64_t>(swap);
    const int64_t room = CgroupMemoryHeadroom(ReadWholeFile("/proc/self/cgroup"), "/sys/fs/cgroup");
    if (room >= 0)
        avail = std::min(avail, static_cast<uint64_t>(room));
    return std::max<uint64_t>(avail, 1); // known: nothing left is still not "unknown"
}

uint64_t GetTickCount64() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole milliseconds, rounded down: 5 s and 250999999 ns give 5250.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint32_t GetTickCount() {
    // Keeps the low 32 bits. Subtract two readings as uint32_t: the difference stays right across
    // a wrap if less than 49.7 days lie between them.
    return static_cast<uint32_t>(GetTickCount64());
}

std::string GetSystemTempFolder() {
    const char* t = std::getenv("TMPDIR");
    if (t && t[0] == '/' && IsDirectory(t))
        return WithSlash(t);
    return "/tmp/";
}

std::string GetProgramFileName() {
    std::vector<char> buf(1024);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        // readlink neither adds a terminator nor reports truncation. A result that fills the
        // buffer may have been cut, so it is read again with twice the room, up to 65536 bytes.
        if (static_cast<size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<size_t>(n));
        if (buf.size() >= 65536)
            return {};
        buf.resize(buf.size() * 2);
    }
}

std::string GetProgramFolder() {
    std::string exe = GetProgramFileName();
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return {};
    return exe.substr(0, slash + 1);
}

namespace {

// The user's home folder ($HOME, else the password database's); empty when none.
std::string HomeFolder() {
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
        home = h;
    } else {
        std::vector<char> buf(16384);
        struct passwd pw {};
        struct passwd* res = nullptr;
        // getpwuid_r returns 0 with a null res when the user has no entry, so both are tested.
        // pw_dir points into buf and is copied before buf goes.
        if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_dir)
            home = res->pw_dir;
    }
    return home;
}

// $Variable when it is an absolute path, else the home folder's Fallback; with a final '/'.
std::string XdgFolder(const char* Variable, const char* Fallback) {
    const char* x = std::getenv(Variable);
    if (x && x[0] == '/')
        return WithSlash(x);
    const std::string home = HomeFolder();
    if (home.empty())
        return {};
    return WithSlash(home) + Fallback;
}

// The value of a shell-like assignment line "KEY=value" of Text: double or single quotes
// removed, backslash escapes undone. False when the key is absent.
bool AssignedValue(const std::string& Text, const std::string& Key, std::string& Value) {
    std::istringstream in(Text);
    std::string line;
    while (std::getline(in, line)) {
        line = TrimSpace(line);
        // The '=' is part of the comparison, so a longer key with the same beginning does not
        // match. The first matching line wins.
        if (line.compare(0, Key.size() + 1, Key + "=") != 0)
            continue;
        const std::string raw = line.substr(Key.size() + 1);
        Value.clear();
        char quote = 0;
        for (size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (quote == 0 && (c == '"' || c == '\'')) {
                quote = c;
            } else if (c == quote) {
                // Only the quote character that opened a section closes it; the other kind is
                // ordinary text inside: "it's" in double quotes gives it's.
                quote = 0;
            } else if (c == '\\' && quote != '\'' && i + 1 < raw.size()) {
                // Takes the next character literally, so an escaped quote neither opens nor closes
                // a section. Within single quotes a backslash stands for itself, as it does at the
                // very end of the value.
                Value += raw[++i];
            } else {
                Value += c;
            }
        }
        return true;
    }
    return false;
}

} // namespace

std::string GetUserConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config/");
}

std::string GetUserCacheFolder() {
    return XdgFolder("XDG_CACHE_HOME", ".cache/");
}

std::string GetUserDataFolder() {
    return XdgFolder("XDG_DATA_HOME", ".local/share/");
}

std::string PrettyHostnameFromMachineInfo(const std::string& Text) {
    std::string v;
    // Trimmed after the quotes are gone, so a quoted name of blanks counts as empty and
    // GetComputerName falls back to the host name.
    return AssignedValue(Text, "PRETTY_HOSTNAME", v) ? TrimSpace(v) : std::string();
}

std::string GetComputerName() {
    std::string name = PrettyHostnameFromMachineInfo(ReadWholeFile("/etc/machine-info"));
    if (!name.empty())
        return name;
    char host[256] = {};
    // gethostname may leave out the terminator when it truncates; the zeroed last byte, which it
    // is not told about, supplies one.
    if (::gethostname(host, sizeof(host) - 1) == 0)
        name = host;
    return name;
}

std::string UserDirFromUserDirs(const std::string& Text, const std::string& Key, const std::string& Home) {
    std::string v;
    if (!AssignedValue(Text, "XDG_" + Key + "_DIR", v))
        return {};
    // With Home "/home/u", "$HOME/Music" gives "/home/u/Music" and "$HOME" alone gives "/home/u/".
    // Other variables are not expanded; such a value ends up empty below.
    if (v == "$HOME" || v.compare(0, 6, "$HOME/") == 0)
        return Home.empty() ? std::string() : WithSlash(Home) + (v.size() > 6 ? v.substr(6) : std::string());
    return !v.empty() && v[0] == '/' ? v : std::string();
}

std::string GetUserDirectory(const std::string& Key) {
    const std::string home = HomeFolder();
    const std::string config = GetUserConfigFolder();
    std::string dir;
    if (!config.empty())
        dir = UserDirFromUserDirs(ReadWholeFile((config + "user-dirs.dirs").c_str()), Key, home);
    if (dir.empty() && !home.empty())
        dir = Key == "DESKTOP" ? WithSlash(home) + "Desktop" : home;
    // WithSlash would turn an empty folder into the root.
    return dir.empty() ? dir : WithSlash(dir);
}

} // namespace rs
