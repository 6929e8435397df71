#pragma once
// Facts about the machine and the process: processor and memory figures, and the
// folders a program needs (temporary files, its own folder, per-user settings).
#include <cstdint>
#include <string>
#include <vector>

namespace rs {

// Number of physical processor cores (hyper-threads of one core count once), from the
// CPU topology the kernel publishes. Falls back to the logical count; never less than 1.
int32_t GetPhysicalCoreCount();

// Number of logical processors online in the machine; never less than 1.
int32_t GetLogicalCpuCount();

// Number of logical processors this process may run on (its CPU affinity mask);
// never less than 1 and never more than GetLogicalCpuCount().
int32_t GetProcessCpuCount();

// Installed physical memory in bytes; 0 when it cannot be determined.
uint64_t GetTotalPhysicalMemory();

// Memory available to new allocations without swapping, in bytes ("MemAvailable" of the
// kernel, or free + buffers + cache on kernels without it); 0 when unknown.
uint64_t GetAvailablePhysicalMemory();

// Bytes a new allocation can still be given without the out-of-memory killer stepping
// in: the available memory plus free swap, less where the memory limit of the process's
// control group (v1 or v2, the tightest along its path) leaves less. 0 when unknown,
// at least 1 otherwise.
uint64_t GetAllocatableMemory();

// The system's temporary folder: $TMPDIR when it names an existing absolute directory,
// else "/tmp/". Always ends with '/'.
std::string GetSystemTempFolder();

// Folder of the running program's executable, ending with '/'. Empty when unknown.
std::string GetProgramFolder();

// Full path of the running program's executable. Empty when unknown.
std::string GetProgramFileName();

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// "$HOME/.config" (home taken from the password database when HOME is unset).
// Ends with '/'. Empty when no home folder can be found. The folder is not created.
std::string GetUserConfigFolder();
// The user's cache folder: $XDG_CACHE_HOME when it is an absolute path, else ~/.cache/ (the
// same home rule); with a final '/', empty when there is no home.
std::string GetUserCacheFolder();
// The user's data folder: $XDG_DATA_HOME when it is an absolute path (a relative one is
// ignored), else ~/.local/share/ (the same home rule); with a final '/', empty when there is
// no home. The folder is not created.
std::string GetUserDataFolder();
// The computer's name for people: PRETTY_HOSTNAME of /etc/machine-info, else the host name;
// empty when neither can be had.
std::string GetComputerName();
// One of the user's folders of the desktop ("DESKTOP", "DOCUMENTS", "PICTURES", "VIDEOS",
// "MUSIC", "DOWNLOAD" ...) as $XDG_CONFIG_HOME/user-dirs.dirs names it (XDG_<Key>_DIR),
// else the desktop's default ($HOME/Desktop for the desktop, $HOME for the others); with a
// final '/', empty without a home folder.
std::string GetUserDirectory(const std::string& Key);

// Milliseconds of a monotonic clock (time since boot): GetTickCount wraps around every
// 49.7 days on 32 bits, as the OS counter does; GetTickCount64 does not wrap.
uint32_t GetTickCount();
uint64_t GetTickCount64();

// Parsers behind the functions above, exposed so they can be tested on fixed text.

// PRETTY_HOSTNAME of a machine-info text (quotes and backslash escapes of its shell-like
// syntax undone); empty when absent.
std::string PrettyHostnameFromMachineInfo(const std::string& Text);
// XDG_<Key>_DIR of a user-dirs.dirs text with "$HOME" replaced by Home; empty when absent.
// A value that is neither "$HOME/..." nor absolute is ignored.
std::string UserDirFromUserDirs(const std::string& Text, const std::string& Key, const std::string& Home);

// Counts distinct (physical id, core id) pairs of a /proc/cpuinfo text; 0 when the text
// carries no such pairs (some architectures do not publish them).
int32_t CountPhysicalCoresInCpuInfo(const std::string& cpuinfo);

// The CPU numbers of a kernel CPU list ("0-3,8,10-11\n", as in
// /sys/devices/system/cpu/online), ascending as written; empty when the text is malformed or
// names more than MaxCount CPUs.
std::vector<int32_t> ParseCpuList(const std::string& Text, size_t MaxCount = 65536);

// Room left under the tightest memory limit of the control groups named in a
// /proc/self/cgroup text, with the hierarchies mounted under MountRoot ("/sys/fs/cgroup"):
// limit less usage of the group and each of its ancestors, the usage without the file
// cache the kernel can reclaim (memory.stat "file" in v2, "total_cache" in v1); -1 when no
// limit is set.
int64_t CgroupMemoryHeadroom(const std::string& ProcCgroup, const std::string& MountRoot);

// Value in bytes of one "Key:   123 kB" line of a /proc/meminfo text; -1 when the key is
// missing or its value malformed.
int64_t MemInfoValue(const std::string& meminfo, const std::string& key);

} // namespace rs
