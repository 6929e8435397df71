#include "rsplugins.h"

#include <dlfcn.h>
#include <fenv.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "forked_child.h"
#include "required_tool.h"
#include "rsdefs.h"
#include "rssettings.h"
#include "sysinfo.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace rsplugins_test {

// The C source of a test plug-in; the macros choose its export, version and status.
constexpr const char* kPlugInSource = R"(
#include <stdint.h>
#include <string.h>
struct RSVPlugInInterface {
    uint32_t Size; void* Instance;
    int32_t (*GetVersion)(void*, char*, uint32_t);
    void (*Release)(void*);
};
int rsv_test_release_count = 0;
static int32_t GetVersion(void* i, char* b, uint32_t n) {
    (void)i;
    if (VERSION_STATUS != 0 || n < sizeof(VERSION)) return 1;
    memcpy(b, VERSION, sizeof(VERSION));
    return 0;
}
static void Release(void* i) { (void)i; ++rsv_test_release_count; }
static const struct RSVPlugInInterface intf = {sizeof(struct RSVPlugInInterface), 0, GetVersion, Release};
int32_t CREATE(const struct RSVPlugInInterface** lib) { *lib = &intf; return 0; }
#include <fenv.h>
#include <stdio.h>
#include <stdlib.h>
__attribute__((constructor)) static void ChangeRounding(void) {
    fesetround(FE_DOWNWARD);
    const char* m = getenv("RS_TEST_PLUGIN_MARKER");
    FILE* f = m ? fopen(m, "w") : NULL;
    if (f) fclose(f);
}
__attribute__((destructor)) static void ChangeRoundingAgain(void) { fesetround(FE_UPWARD); }
)";

std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    const std::string& log = GetGlobalSettings()->DLLLoadingLog();
    size_t start = 0;
    for (size_t p; (p = log.find("\r\n", start)) != std::string::npos; start = p + 2)
        lines.push_back(log.substr(start, p - start));
    EXPECT_EQ(start, log.size()) << "every line ends with CR LF";
    return lines;
}

bool LogHas(const std::string& line) {
    for (const auto& l : LogLines())
        if (l == line)
            return true;
    return false;
}

int gPdfGateCalls = 0;
bool PdfGate(bool) {
    return ++gPdfGateCalls > 0;
}
bool ThrowingGate(bool) {
    throw EConvertError("wand library is broken");
}

// Every test starts with no library, no configured folder and a fresh log.
class RSPlugIns : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        UnloadRSLib();
        UnloadDEVaroru();
        SetPlugInFolder("");
        RegisterPlugInGate(TRSPlugIn::rspiPDFium, nullptr);
        RegisterPlugInGate(TRSPlugIn::rspiImageMagick, nullptr);
        FreeGlobalSettings();
    }
    // Builds a plug-in as <dir>/<realName>, linked as <dir>/<linkName> when that differs.
    // Skips the test when no C compiler is installed.
    std::string BuildPlugIn(const test::TempDir& dir, const std::string& linkName,
                            const std::string& realName, const std::string& create,
                            const std::string& version, int status = 0) {
        const std::string src = dir.File("plugin.c");
        std::ofstream(src) << kPlugInSource;
        const std::string out = dir.File(realName);
        if (test::RunTool({"cc", "--version"}, "", "") != 0) {
            fSkipped = true;
            return {};
        }
        EXPECT_EQ(0, test::RunTool({"cc", "-shared", "-fPIC", "-o", out, src, "-DCREATE=" + create,
                                    "-DVERSION=\"" + version + "\"",
                                    "-DVERSION_STATUS=" + std::to_string(status), "-lm"}));
        if (linkName != realName)
            std::filesystem::create_symlink(realName, dir.File(linkName));
        return dir.File(linkName);
    }
    test::TempDir fDir{GetProgramFolder()}; // in a folder chain nobody else may write
    bool fSkipped = false;
};

#define REQUIRE_COMPILER()                                                                                   \
    if (fSkipped)                                                                                            \
    FAIL() << test::NotInstalled("the C compiler cc to build a test plug-in", "build-essential")

TEST_F(RSPlugIns, NoLibraryMeansNativeEnginesAndFourFailedAttempts) {
    EXPECT_EQ(ActiveJPEGEngine(false), TRSImagingEngine::rsenNative);
    const std::string folder = IncludeTrailingPathDelimiter(GetProgramFolder());
    const std::vector<std::string> expected = {"RSLIB INITIALIZATION...", folder + "devaroru.so: 0",
                                               folder + "devaroru32.so: 0", folder + "rslib.so: 0",
                                               folder + "veroz32.so: 0"};
    EXPECT_EQ(LogLines(), expected);
    EXPECT_EQ(GetGlobalSettings()->ResolvedJPEGEngine(), TRSImagingEngine::rsenNative);
    EXPECT_FALSE(GetGlobalSettings()->ActivePlugIns().Contains(TRSPlugIn::rspiRSLib));
    EXPECT_EQ(GetRSLib(), nullptr);
}

TEST_F(RSPlugIns, EnginesNeverResolveToAnAbsentOne) {
    using enum TRSImagingEngine;
    // Every format has native code here and nothing else (camera RAW also its argument-list
    // engine): whatever is configured, the engine in use is native (or that legacy one).
    for (auto configured : {rsenAuto, rsenNative, rsenDLL, rsenWIC, rsenLegacy}) {
        auto* s = GetGlobalSettings();
        s->SetImagingEngines(configured);
        EXPECT_EQ(ActiveJPEGEngine(), rsenNative) << int(configured);
        EXPECT_EQ(ActivePNGEngine(), rsenNative) << int(configured);
        EXPECT_EQ(ActiveJPEG2000Engine(), rsenNative) << int(configured);
        EXPECT_EQ(ActiveCameraRawEngine(), configured == rsenLegacy ? rsenLegacy : rsenNative)
            << int(configured);
    }
    // The bare rule, with availabilities given.
    const struct {
        TRSImagingEngine In;
        bool Native, WIC, Legacy;
        TRSImagingEngine Out;
    } cases[] = {
        {rsenWIC, true, true, false, rsenWIC},       {rsenWIC, true, false, false, rsenNative},
        {rsenLegacy, false, true, true, rsenLegacy}, {rsenAuto, false, true, true, rsenWIC},
        {rsenAuto, false, false, true, rsenLegacy},  {rsenAuto, false, false, false, rsenAuto},
        {rsenNative, false, false, false, rsenAuto}, {rsenDLL, false, false, false, rsenAuto},
    };
    for (const auto& c : cases) {
        TRSImagingEngine e = c.In;
        ResolveImagingEngine(e, c.Native, c.WIC, c.Legacy);
        EXPECT_EQ(e, c.Out) << int(c.In) << c.Native << c.WIC << c.Legacy;
    }
}

TEST_F(RSPlugIns, ResolvedEngineIsKeptUntilRecheckOrNewSetting) {
    auto* s = GetGlobalSettings();
    EXPECT_EQ(ActivePNGEngine(), TRSImagingEngine::rsenNative);
    const std::string log = s->DLLLoadingLog();
    EXPECT_EQ(ActivePNGEngine(), TRSImagingEngine::rsenNative);
    EXPECT_EQ(s->DLLLoadingLog(), log); // kept: no second load attempt
    EXPECT_EQ(ActivePNGEngine(true), TRSImagingEngine::rsenNative);
    EXPECT_GT(s->DLLLoadingLog().size(), log.size());
    s->SetPNGEngine(TRSImagingEngine::rsenWIC);
    EXPECT_EQ(s->ResolvedPNGEngine(), TRSImagingEngine::rsenAuto);
}

TEST_F(RSPlugIns, OnlyAbsolutePathsAndRealLibrariesLoad) {
    LoadRSLib("rslib.so", false); // a bare name is never handed to the system's search
    const std::string text = fDir.File("notalib.so");
    std::ofstream(text) << "not a shared object";
    LoadRSLib(text, false);
    LoadDEVaroru(fDir.File("missing.so"), false);
    LoadDEVaroru(text, false);
    // A file without the version in its name is refused before it is opened.
    const std::vector<std::string> expected = {"RSLIB INITIALIZATION...",
                                               "rslib.so: 0",
                                               "RSLIB INITIALIZATION...",
                                               text + ": 0",
                                               "Version MISMATCH",
                                               "RSLib Expected Version: 6.0.1.0",
                                               "RSLib File Version: ",
                                               "DEVARORU INITIALIZATION...",
                                               fDir.File("missing.so") + ": 0",
                                               "File exists? false",
                                               "DEVARORU INITIALIZATION...",
                                               text + ": 0",
                                               "Version MISMATCH",
                                               "DEVaroru Expected Version: 6.0.1.0",
                                               "DEVaroru File Version: ",
                                               "File exists? true"};
    EXPECT_EQ(LogLines(), expected);
    EXPECT_THROW(SetPlugInFolder("relative/folder"), ERSException);
}

TEST_F(RSPlugIns, ALibraryOfTheRightVersionIsHandedOut) {
    const std::string lib = BuildPlugIn(fDir, "rslib.so", "rslib.so.6.0.1.0", "rsv_RSLib_create", "6.0.1.0");
    REQUIRE_COMPILER();
    SetPlugInFolder(fDir.Path());
    ASSERT_TRUE(RSLibAvailable(false));
    EXPECT_TRUE(LogHas(lib + ": 1"));
    EXPECT_TRUE(LogHas("RSLib Version: 6.0.1.0"));
    EXPECT_TRUE(LogHas("RSLib Create: ok"));
    EXPECT_TRUE(GetGlobalSettings()->ActivePlugIns().Contains(TRSPlugIn::rspiRSLib));
    TRSLib* intf = GetRSLib();
    ASSERT_NE(intf, nullptr);
    EXPECT_EQ(intf->Version(), "6.0.1.0");
    EXPECT_EQ(ActiveJPEGEngine(true), TRSImagingEngine::rsenDLL);
    EXPECT_EQ(ActiveCameraRawEngine(true), TRSImagingEngine::rsenDLL);
    // The library's start-up code changed the rounding mode; the loader kept ours.
    EXPECT_EQ(fegetround(), FE_TONEAREST);

    // Unloading releases the interface before the module goes.
    void* probe = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    ASSERT_NE(probe, nullptr);
    auto* released = static_cast<int*>(dlsym(probe, "rsv_test_release_count"));
    ASSERT_NE(released, nullptr);
    EXPECT_EQ(*released, 0);
    UnloadRSLib();
    EXPECT_EQ(*released, 1);
    dlclose(probe); // the last reference: the library's clean-up code runs here
    EXPECT_EQ(fegetround(), FE_UPWARD);
    fesetround(FE_TONEAREST);
    // The library loads again on demand, and RSLib's name does not load the rodavo one.
    EXPECT_NE(GetRSLib(), nullptr);
    EXPECT_EQ(GetDEVaroruLibrary(), nullptr);
}

// A library whose file name carries another version (or none) is never opened, so its
// start-up code never runs; one whose name is right but whose answer is not is unloaded.
TEST_F(RSPlugIns, AWrongVersionIsUnloadedAndHandsOutNothing) {
    const struct {
        const char* RealName;
        const char* Reported;
        const char* After;                 // the log line the expected lines follow
        std::vector<std::string> Expected; // the log after it
    } cases[] = {
        {"rslib.so.6.0.1.1",
         "6.0.1.1",
         "RSLIB INITIALIZATION...",
         {"Version MISMATCH", "RSLib Expected Version: 6.0.1.0", "RSLib File Version: 6.0.1.1"}},
        {"rslib.so",
         "6.0.1.0", // no version in the file name
         "RSLIB INITIALIZATION...",
         {"Version MISMATCH", "RSLib Expected Version: 6.0.1.0", "RSLib File Version: "}},
        {"rslib.so.6.0.1.0",
         "5.9",
         "RSLib Create: ok",
         {"Version MISMATCH", "RSLib Expected Version: 6.0.1.0", "RSLib File Version: 6.0.1.0",
          "RSLib DLL Version: 5.9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.RealName + std::string(" reporting ") + c.Reported);
        Reset();
        test::TempDir dir(GetProgramFolder());
        BuildPlugIn(dir, "rslib.so", c.RealName, "rsv_RSLib_create", c.Reported);
        REQUIRE_COMPILER();
        SetPlugInFolder(dir.Path());
        EXPECT_FALSE(RSLibAvailable(false));
        auto lines = LogLines();
        const auto ok = std::find(lines.begin(), lines.end(), c.After);
        ASSERT_NE(ok, lines.end());
        std::vector<std::string> after(ok + 1, lines.end());
        if (std::string(c.After) == "RSLIB INITIALIZATION...") {
            // Never opened: named as not loaded, among the other candidate names (missing).
            EXPECT_NE(std::find(after.begin(), after.end(), dir.File("rslib.so") + ": 0"), after.end());
            EXPECT_EQ(std::find(lines.begin(), lines.end(), "RSLib Create: ok"), lines.end());
            after.erase(std::remove_if(after.begin(), after.end(),
                                       [](const std::string& L) {
                                           return L.size() > 3 && L.compare(L.size() - 3, 3, ": 0") == 0;
                                       }),
                        after.end());
        }
        EXPECT_EQ(after, c.Expected);
        EXPECT_EQ(GetRSLib(), nullptr);
        EXPECT_FALSE(GetGlobalSettings()->ActivePlugIns().Contains(TRSPlugIn::rspiRSLib));
        // Not loaded again behind the caller's back; the automatic engine is native.
        const size_t logSize = GetGlobalSettings()->DLLLoadingLog().size();
        EXPECT_FALSE(RSLibAvailable(false));
        EXPECT_EQ(ActiveJPEGEngine(true), TRSImagingEngine::rsenNative);
        EXPECT_EQ(GetGlobalSettings()->DLLLoadingLog().size(), logSize);
        // Nothing of the library stays mapped.
        EXPECT_EQ(dlopen(dir.File(c.RealName).c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
        // Loading it on request checks it again (before opening it, or once it is open).
        GetGlobalSettings()->SetDLLLoadingLog("");
        LoadRSLib(dir.File("rslib.so"), false);
        EXPECT_FALSE(RSLibAvailable(false));
        EXPECT_TRUE(LogHas("Version MISMATCH"));
    }
}

// A plug-in in a closed folder of the caller's inside a folder everyone may write (where anyone
// may put another folder in its place): never opened, its start-up code never runs. Every
// folder up to one of the superuser's is checked, not the nearest alone. The superuser's own
// folders end that walk at once, so the superuser (as CI runs) runs the check as an ordinary
// user, in a child.
TEST_F(RSPlugIns, AFolderAnyoneMayWriteAboveThePlugInRefusesIt) {
    BuildPlugIn(fDir, "rslib.so", "rslib.so.6.0.1.0", "rsv_RSLib_create", "6.0.1.0");
    REQUIRE_COMPILER();
    test::TempDir top(GetProgramFolder());
    ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
    ASSERT_TRUE(test::GiveToOrdinaryUser(top.Path()));
    const std::string pub = top.File("pub"), lib = pub + "/lib", plugIn = lib + "/rslib.so";
    ASSERT_EQ(::mkdir(pub.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(lib.c_str(), 0755), 0);
    std::filesystem::copy_file(fDir.File("rslib.so.6.0.1.0"), lib + "/rslib.so.6.0.1.0");
    std::filesystem::create_symlink("rslib.so.6.0.1.0", plugIn);
    for (const std::string& p : {lib, lib + "/rslib.so.6.0.1.0"})
        ASSERT_TRUE(test::GiveToOrdinaryUser(p));
    const std::string marker = top.File("started");
    ::setenv("RS_TEST_PLUGIN_MARKER", marker.c_str(), 1);
    // 1: trusted, 2: loaded, 4: refused in the load log with the folder's reason.
    auto load = [&] {
        return test::RunAsOrdinaryUser([&] {
            std::string reason;
            const bool trusted = PlugInFileTrusted(plugIn, &reason);
            const bool loaded = TRSSharedLibrary::Load(plugIn) != nullptr;
            const bool logged =
                LogHas("Library refused (folder owned or writable by another user): " + plugIn);
            return (trusted ? 1 : 0) | (loaded ? 2 : 0) | (logged ? 4 : 0);
        });
    };
    ASSERT_EQ(::chmod(pub.c_str(), 0777), 0);
    test::ChildOutcome out = load();
    ASSERT_TRUE(out.Exited);
    EXPECT_EQ(out.ExitCode, 4);
    EXPECT_FALSE(std::filesystem::exists(marker));
    // Closed again, the same plug-in loads and runs.
    ASSERT_EQ(::chmod(pub.c_str(), 0755), 0);
    out = load();
    ASSERT_TRUE(out.Exited);
    EXPECT_EQ(out.ExitCode, 3);
    EXPECT_TRUE(std::filesystem::exists(marker));
    ::unsetenv("RS_TEST_PLUGIN_MARKER");
}

TEST_F(RSPlugIns, AFailingVersionQueryRaisesAndUnloads) {
    BuildPlugIn(fDir, "rslib.so", "rslib.so.6.0.1.0", "rsv_RSLib_create", "6.0.1.0", 1);
    REQUIRE_COMPILER();
    SetPlugInFolder(fDir.Path());
    EXPECT_THROW(RSLibAvailable(false), ERSException);
    EXPECT_EQ(GetRSLib(), nullptr);
}

TEST_F(RSPlugIns, ALibraryWithoutItsCreationExportIsFreed) {
    // A rodavo library is not a codec library: its export has the other name.
    const std::string lib =
        BuildPlugIn(fDir, "rslib.so", "rslib.so.6.0.1.0", "rsv_Library_create", "6.0.1.0");
    REQUIRE_COMPILER();
    LoadRSLib(lib, false);
    EXPECT_TRUE(LogHas("RSLib Create: FAILED"));
    EXPECT_EQ(dlopen(fDir.File("rslib.so.6.0.1.0").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    LoadDEVaroru(lib, false);
    EXPECT_TRUE(LogHas("DEVaroru Create: ok"));
    EXPECT_TRUE(DEVaroruAvailable(false));
    EXPECT_NE(GetDEVaroruLibrary(), nullptr);
    EXPECT_TRUE(GetGlobalSettings()->ActivePlugIns().Contains(TRSPlugIn::rspiDEVaroru));
}

TEST_F(RSPlugIns, RegisterPlugInsTriesEachMissingOneOnce) {
    RegisterPlugInGate(TRSPlugIn::rspiPDFium, PdfGate);
    RegisterPlugInGate(TRSPlugIn::rspiImageMagick, ThrowingGate);
    gPdfGateCalls = 0;
    TRSPlugIns active = RegisterPlugIns({}, false);
    EXPECT_EQ(active, TRSPlugIns{TRSPlugIn::rspiPDFium});
    EXPECT_EQ(gPdfGateCalls, 1);
    EXPECT_TRUE(LogHas("RSLIB INITIALIZATION..."));
    EXPECT_TRUE(LogHas("DEVARORU INITIALIZATION..."));
    EXPECT_TRUE(LogHas("ImageMagick Load Error: wand library is broken"));
    RegisterPlugIns({TRSPlugIn::rspiPDFium}, false); // already active: not tried again
    EXPECT_EQ(gPdfGateCalls, 1);

    RegisterPlugInGate(TRSPlugIn::rspiImageMagick, nullptr);
    GetGlobalSettings()->SetDLLLoadingLog("");
    RegisterPlugIns({TRSPlugIn::rspiImageMagick}, true);
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"IMAGEMAGICK INITIALIZATION...", "ImageMagick: not available"}));
    EXPECT_THROW(RegisterPlugInGate(TRSPlugIn::rspiRSLib, PdfGate), ERSException);
}

TEST_F(RSPlugIns, TheLoadLogStopsGrowingPast2000Characters) {
    const std::string line(98, 'x'); // 100 characters with CR LF
    for (int i = 0; i < 20; ++i)
        LogDLLLoading(line);
    EXPECT_EQ(GetGlobalSettings()->DLLLoadingLog().size(), 2000u);
    LogDLLLoading(line); // exactly 2000: still appended
    EXPECT_EQ(GetGlobalSettings()->DLLLoadingLog().size(), 2100u);
    LogDLLLoading("dropped");
    EXPECT_EQ(GetGlobalSettings()->DLLLoadingLog().size(), 2100u);
}

TEST_F(RSPlugIns, FileVersionFromTheSharedObjectName) {
    for (const char* n : {"a.so.6.0.1.0", "b.so.6", "c.so.1.2.3", "d.so", "e.so.1.a", "f.so.1.2.3.4.5"})
        std::ofstream(fDir.File(n)) << "x";
    std::filesystem::create_symlink("c.so.1.2.3", fDir.File("link.so"));
    std::filesystem::create_symlink("link.so", fDir.File("link2.so"));
    const struct {
        const char* Name;
        const char* Version;
    } cases[] = {{"a.so.6.0.1.0", "6.0.1.0"},
                 {"b.so.6", "6.0.0.0"},
                 {"c.so.1.2.3", "1.2.3.0"},
                 {"d.so", ""},
                 {"e.so.1.a", ""},
                 {"f.so.1.2.3.4.5", ""},
                 {"link2.so", "1.2.3.0"},
                 {"missing.so.1.0", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(GetFileVersion(fDir.File(c.Name)), c.Version) << c.Name;
}

TEST(RSPlugInsMisc, RodavoRectKeepsFieldOrder) {
    const TRSRodavoRect r = MakeRodavoRect(1, 2, 3, 4);
    EXPECT_EQ(r.X, 1);
    EXPECT_EQ(r.Y, 2);
    EXPECT_EQ(r.Width, 3);
    EXPECT_EQ(r.Height, 4);
}

} // namespace rsplugins_test
} // namespace rs
