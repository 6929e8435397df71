/*
 * Checks what the program learns about its machine: processor counts, memory, clocks, standard
 * folders and names. The parsers take text as an argument, so they are tested with fixed samples,
 * while calls that ask the live system are only held to relations true on any machine. Folder
 * lookups depend on environment variables, which ScopedEnv changes for one block at a time. Those
 * variables belong to the whole process, so these tests must not run in parallel threads.
 */
#include "sysinfo.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "scoped_env.h"
#include "temp_dir.h"

namespace rs {
namespace sysinfo_test {

// Sets an environment variable for one scope and puts the old value back.
using test::ScopedEnv;

TEST(SysInfoCpu, CountsAreSaneAndOrdered) {
    int32_t logical = GetLogicalCpuCount();
    int32_t physical = GetPhysicalCoreCount();
    int32_t process = GetProcessCpuCount();
    EXPECT_GE(physical, 1);
    EXPECT_LE(physical, logical);
    EXPECT_GE(process, 1);
    EXPECT_LE(process, logical);
}

TEST(SysInfoCpu, CpuInfoParsing) {
    struct Case {
        const char* name;
        const char* text;
        int32_t cores;
    };
    // The result is the number of distinct pairs of physical id and core id. Hyper-threads repeat
    // a pair, so four processors give 2 cores; two sockets that both have core 0 give different
    // pairs and also 2. Without a complete pair the result is 0. A block may end at the next
    // "processor" line instead of a blank one.
    const Case cases[] = {
        {"empty", "", 0},
        {"no topology (some ARM kernels)",
         "processor\t: 0\nBogoMIPS\t: 48.00\n\nprocessor\t: 1\nBogoMIPS\t: 48.00\n", 0},
        {"one socket, two cores, hyper-threaded",
         "processor\t: 0\nphysical id\t: 0\ncore id\t\t: 0\n\n"
         "processor\t: 1\nphysical id\t: 0\ncore id\t\t: 1\n\n"
         "processor\t: 2\nphysical id\t: 0\ncore id\t\t: 0\n\n"
         "processor\t: 3\nphysical id\t: 0\ncore id\t\t: 1\n",
         2},
        {"two sockets reuse core ids",
         "processor : 0\nphysical id : 0\ncore id : 0\n\n"
         "processor : 1\nphysical id : 1\ncore id : 0\n",
         2},
        {"no blank lines between blocks",
         "processor : 0\nphysical id : 0\ncore id : 3\nprocessor : 1\nphysical id : 0\ncore id : 5\n", 2},
        {"garbage values are skipped", "processor : x\ncore id : y\nphysical id : 0\n", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountPhysicalCoresInCpuInfo(c.text), c.cores) << c.name;
}

TEST(SysInfoCpu, CpuListParsing) {
    struct Case {
        const char* text;
        std::vector<int32_t> cpus;
    };
    // One bad item rejects the whole list: "0,,2" gives nothing rather than 0 and 2, so a caller
    // never works with half a list. The huge range must be refused before it is expanded, or it
    // would fill gigabytes.
    const Case cases[] = {
        {"0-7\n", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"0", {0}},
        {"0-1,4,6-7\n", {0, 1, 4, 6, 7}},
        {"", {}},
        {"\n", {}},
        {"3-1", {}},          // a range running backwards
        {"0-", {}},           // an open range
        {"0,,2", {}},         // an empty item
        {"0,", {}},           // a trailing comma
        {"-1", {}},           // negative
        {"0-3x", {}},         // trailing garbage
        {"0-2147483647", {}}, // more CPUs than any list may name
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseCpuList(c.text), c.cpus) << '"' << c.text << '"';
    // The second argument sets the limit: four CPUs pass with 4, and a fifth empties the result
    // instead of being cut off.
    EXPECT_EQ(ParseCpuList("0-3", 4).size(), 4u);
    EXPECT_TRUE(ParseCpuList("0-4", 4).empty());
}

TEST(SysInfoMemory, MemInfoParsing) {
    const std::string text = "MemTotal:       16318480 kB\n"
                             "MemFree:         1234 kB\n"
                             "MemAvailable:   8000000 kB\n"
                             "HugePages_Total:       0\n"
                             "Weird:   12 MB\n";
    // A kB figure is multiplied by 1024 and one without a unit is taken as it stands. Failure is
    // -1, so a genuine 0, as for HugePages_Total, stays distinguishable.
    EXPECT_EQ(MemInfoValue(text, "MemTotal"), 16318480LL * 1024);
    EXPECT_EQ(MemInfoValue(text, "MemAvailable"), 8000000LL * 1024);
    EXPECT_EQ(MemInfoValue(text, "HugePages_Total"), 0);
    EXPECT_EQ(MemInfoValue(text, "Mem"), -1) << "a prefix of a key is not the key";
    EXPECT_EQ(MemInfoValue(text, "Missing"), -1);
    EXPECT_EQ(MemInfoValue(text, "Weird"), -1) << "unknown unit";
    EXPECT_EQ(MemInfoValue("X: 99999999999999999999 kB\n", "X"), -1) << "overflow";
}

TEST(SysInfoMemory, LiveFiguresAreConsistent) {
    uint64_t total = GetTotalPhysicalMemory();
    uint64_t avail = GetAvailablePhysicalMemory();
    EXPECT_GT(total, 0u);
    EXPECT_LE(avail, total);
}

TEST(SysInfoClock, TickCountsAreMonotonicAndAgree) {
    uint64_t a = GetTickCount64();
    uint32_t t = GetTickCount();
    uint64_t b = GetTickCount64();
    EXPECT_LE(a, b);
    // The 32-bit count is the low half of the 64-bit one, read a moment earlier.
    EXPECT_LE(static_cast<uint32_t>(static_cast<uint32_t>(b) - t), 1000u);
}

TEST(SysInfoFolders, TempFolder) {
    {
        ScopedEnv e("TMPDIR", nullptr);
        EXPECT_EQ(GetSystemTempFolder(), "/tmp/");
    }
    {
        ScopedEnv e("TMPDIR", "relative/dir");
        EXPECT_EQ(GetSystemTempFolder(), "/tmp/");
    }
    {
        // An absolute path is not enough: a folder that does not exist also falls back to /tmp/.
        ScopedEnv e("TMPDIR", "/nonexistent-rastrum-dir-xyz");
        EXPECT_EQ(GetSystemTempFolder(), "/tmp/");
    }
    test::TempDir dir;
    {
        ScopedEnv e("TMPDIR", dir.Path().c_str());
        EXPECT_EQ(GetSystemTempFolder(), dir.Path() + "/");
        std::string withSlash = dir.Path() + "/";
        // e2 is destroyed before e, so the variable returns first to the path without a slash and
        // then to its value from before the block.
        ScopedEnv e2("TMPDIR", withSlash.c_str());
        EXPECT_EQ(GetSystemTempFolder(), withSlash) << "no doubled slash";
    }
}

TEST(SysInfoFolders, ProgramFolderHoldsTheProgram) {
    std::string dir = GetProgramFolder();
    std::string exe = GetProgramFileName();
    // Stops the test here, because front() and back() on an empty string are undefined.
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(exe.compare(0, dir.size(), dir), 0);
    EXPECT_EQ(::access(exe.c_str(), X_OK), 0);
}

TEST(SysInfoFolders, UserConfigFolder) {
    {
        ScopedEnv x("XDG_CONFIG_HOME", "/custom/cfg");
        EXPECT_EQ(GetUserConfigFolder(), "/custom/cfg/");
    }
    {
        // A relative path is disregarded as if the variable were not set, and the folder is then
        // built from HOME.
        ScopedEnv x("XDG_CONFIG_HOME", "not/absolute");
        ScopedEnv h("HOME", "/home/someone");
        EXPECT_EQ(GetUserConfigFolder(), "/home/someone/.config/");
    }
    {
        ScopedEnv x("XDG_CONFIG_HOME", nullptr);
        ScopedEnv h("HOME", nullptr);
        std::string f = GetUserConfigFolder(); // from the password database
        // An account without a usable entry may give an empty result, which is accepted. The 9 is
        // the length of "/.config/"; the check also keeps size() - 9 from being computed on an
        // empty string.
        if (!f.empty()) {
            EXPECT_EQ(f.substr(f.size() - 9), "/.config/");
        }
    }
}

TEST(SysInfoNames, ComputerNameAndUserFolders) {
    struct Pretty {
        const char* text;
        const char* name;
    };
    // The value is unquoted as a shell would do it: the outer quotes go, double quotes inside
    // single quotes stay, and a backslash before a space disappears. Leading blanks before the key
    // are allowed, and a missing key gives an empty name.
    for (const Pretty& c : {Pretty{"PRETTY_HOSTNAME=\"Anna's Laptop\"\nCHASSIS=laptop\n", "Anna's Laptop"},
                            Pretty{"CHASSIS=vm\n  PRETTY_HOSTNAME='Studio \"B\"'\n", "Studio \"B\""},
                            Pretty{"PRETTY_HOSTNAME=Plain\\ name\n", "Plain name"},
                            Pretty{"ICON_NAME=computer\n", ""}, Pretty{"", ""}})
        EXPECT_EQ(PrettyHostnameFromMachineInfo(c.text), c.name) << c.text;
    EXPECT_FALSE(GetComputerName().empty()) << "the host name at least";

    const std::string dirs = "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                             "XDG_PICTURES_DIR=\"/data/pictures\"\nXDG_VIDEOS_DIR=\"$HOME\"\n"
                             "XDG_MUSIC_DIR=\"relative/music\"\n";
    // $HOME in a value is replaced by the folder passed in, not by the environment. A path below
    // it comes back without a closing slash, but $HOME alone gives "/home/a/".
    EXPECT_EQ(UserDirFromUserDirs(dirs, "DESKTOP", "/home/a"), "/home/a/Schreibtisch");
    EXPECT_EQ(UserDirFromUserDirs(dirs, "PICTURES", "/home/a"), "/data/pictures");
    EXPECT_EQ(UserDirFromUserDirs(dirs, "VIDEOS", "/home/a"), "/home/a/");
    EXPECT_EQ(UserDirFromUserDirs(dirs, "MUSIC", "/home/a"), "") << "a relative value is ignored";
    EXPECT_EQ(UserDirFromUserDirs(dirs, "DOCUMENTS", "/home/a"), "");

    test::TempDir home;
    // Both variables point into the temporary folder, so the settings of whoever runs the test
    // cannot influence the result. They are restored before the folder object is destroyed, as it
    // was declared first.
    ScopedEnv h("HOME", home.Path().c_str());
    ScopedEnv cfg("XDG_CONFIG_HOME", home.File("cfg").c_str());
    EXPECT_EQ(GetUserDirectory("DESKTOP"), home.Folder() + "Desktop/") << "the default without a file";
    // Pictures has no default folder name of its own and falls back to the home folder, unlike the
    // desktop.
    EXPECT_EQ(GetUserDirectory("PICTURES"), home.Folder());
    std::filesystem::create_directories(home.File("cfg"));
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the next call reads the file. That call must see the new entry although the same question
    // was answered without it just above.
    std::ofstream(home.File("cfg/user-dirs.dirs")) << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(GetUserDirectory("PICTURES"), home.Folder() + "Bilder/");
}

} // namespace sysinfo_test
} // namespace rs
