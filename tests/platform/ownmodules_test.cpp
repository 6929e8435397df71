#include "ownmodules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "forked_child.h"
#include "required_tool.h"
#include "sysinfo.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace ownmodules_test {

using test::TempDir;

// A module whose start-up code leaves a marker file (named by RS_TEST_MODULE_MARKER) and that
// exports one entry.
constexpr const char* kModuleSource = R"(
#include <stdio.h>
#include <stdlib.h>
__attribute__((constructor)) static void Started(void) {
    const char* m = getenv("RS_TEST_MODULE_MARKER");
    FILE* f = m ? fopen(m, "w") : NULL;
    if (f) fclose(f);
}
int RsTestModuleEntry(void) { return 42; }
)";
constexpr const char* kModuleFile = "rstestmodule.so";

class OwnModules : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("cc");
        const std::string src = fBuild.File("module.c");
        std::ofstream(src) << kModuleSource;
        fModule = fBuild.File(kModuleFile);
        ASSERT_EQ(0, test::RunTool({"cc", "-shared", "-fPIC", "-o", fModule, src}));
        fMarker = fBuild.File("started");
        ::setenv("RS_TEST_MODULE_MARKER", fMarker.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("RS_TEST_MODULE_MARKER");
        ResetOwnModuleFoldersForTesting();
    }
    // A fresh copy of the module in Folder (a new file each time: a module once mapped stays).
    std::string Install(const std::string& Folder) const {
        const std::string path = Folder + "/" + kModuleFile;
        std::filesystem::copy_file(fModule, path);
        EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
        return path;
    }
    bool Started() const { return std::filesystem::exists(fMarker); }

    // Folders nobody else may write, up to one of the superuser's.
    static std::string Trusted() { return GetProgramFolder(); }
    TempDir fBuild{Trusted()};
    std::string fModule, fMarker;
};

// A module that someone else could have changed or put in place is never mapped: its start-up
// code does not run and its entry is not handed out. The same module, trusted, loads.
TEST_F(OwnModules, AnUntrustedModuleNeverRuns) {
    struct Case {
        const char* What;
        // Builds the case under the private folder Root; the folder to search.
        std::function<std::string(const std::string& Root)> Make;
        bool RootOnly;
    };
    const std::vector<Case> cases = {
        {"a module everyone may write",
         [&](const std::string& R) {
             ::chmod(Install(R).c_str(), 0666);
             return R;
         },
         false},
        {"a module in a folder everyone may write",
         [&](const std::string& R) {
             Install(R);
             ::chmod(R.c_str(), 0777);
             return R;
         },
         false},
        {"a module owned by another user",
         [&](const std::string& R) {
             EXPECT_EQ(::chown(Install(R).c_str(), test::kOrdinaryUser, test::kOrdinaryUser), 0);
             return R;
         },
         true},
        {"a module in a folder owned by another user",
         [&](const std::string& R) {
             const std::string sub = R + "/lib";
             ::mkdir(sub.c_str(), 0755);
             Install(sub);
             EXPECT_EQ(::chown(sub.c_str(), test::kOrdinaryUser, test::kOrdinaryUser), 0);
             return sub;
         },
         true},
    };
    const bool root = ::geteuid() == 0;
    if (!root)
        std::printf("[ NOTE ] not root: files owned by another user cannot be made here; the other "
                    "untrusted cases ran\n");
    for (const Case& c : cases) {
        if (c.RootOnly && !root)
            continue;
        SCOPED_TRACE(c.What);
        TempDir root(Trusted());
        SetOwnModuleFoldersForTesting({c.Make(root.Path())});
        EXPECT_EQ(OwnModuleEntry(kModuleFile, "RsTestModuleEntry"), nullptr);
        EXPECT_FALSE(Started());
        ::chmod(root.Path().c_str(), 0700);
    }
    // Trusted, through a link too: it loads and its entry works.
    TempDir good(Trusted());
    Install(good.Path());
    const std::string linked = good.File("linked");
    ASSERT_EQ(::mkdir(linked.c_str(), 0755), 0);
    ASSERT_EQ(::symlink((good.File(kModuleFile)).c_str(), (linked + "/" + kModuleFile).c_str()), 0);
    SetOwnModuleFoldersForTesting({linked});
    auto entry = reinterpret_cast<int (*)()>(OwnModuleEntry(kModuleFile, "RsTestModuleEntry"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(), 42);
    EXPECT_TRUE(Started());
}

// A module's functions are bound at their first call, not all at load: a module one of whose
// functions calls a name nothing defines loads, and its other entries work (binding every
// function of a module's library chain at load is what made the loader dear).
TEST_F(OwnModules, AModulesFunctionsAreBoundAtTheirFirstCall) {
    const std::string src = fBuild.File("lazy.c");
    std::ofstream(src) << "extern int RsNowhereDefined(void);\n"
                          "int RsTestNeverCalled(void) { return RsNowhereDefined(); }\n"
                          "int RsTestModuleEntry(void) { return 7; }\n";
    TempDir folder(Trusted());
    const std::string module = folder.File("rslazymodule.so");
    ASSERT_EQ(0, test::RunTool({"cc", "-shared", "-fPIC", "-o", module, src}));
    ASSERT_EQ(::chmod(module.c_str(), 0755), 0);
    SetOwnModuleFoldersForTesting({folder.Path()});
    auto entry = reinterpret_cast<int (*)()>(OwnModuleEntry("rslazymodule.so", "RsTestModuleEntry"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(), 7);
}

// A module in a closed folder of the caller's inside a folder everyone may write (where anyone
// may put another folder in its place): never mapped. Every folder up to one of the
// superuser's is checked, not the nearest alone. The superuser's own folders end that walk at
// once, so the superuser (as CI runs) runs the check as an ordinary user, in a child.
TEST_F(OwnModules, AFolderOthersMayWriteAboveTheModuleRefusesIt) {
    TempDir top(Trusted());
    ASSERT_EQ(::chmod(top.Path().c_str(), 0755), 0);
    ASSERT_TRUE(test::GiveToOrdinaryUser(top.Path()));
    const std::string pub = top.File("pub"), lib = pub + "/lib";
    ASSERT_EQ(::mkdir(pub.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(lib.c_str(), 0755), 0);
    ASSERT_TRUE(test::GiveToOrdinaryUser(lib));
    ASSERT_TRUE(test::GiveToOrdinaryUser(Install(lib)));
    const std::string marker = top.File("started");
    ::setenv("RS_TEST_MODULE_MARKER", marker.c_str(), 1);
    auto load = [&] {
        return test::RunAsOrdinaryUser([&] {
            SetOwnModuleFoldersForTesting({lib});
            return OwnModuleEntry(kModuleFile, "RsTestModuleEntry") ? 1 : 0;
        });
    };
    ASSERT_EQ(::chmod(pub.c_str(), 0777), 0);
    test::ChildOutcome out = load();
    ASSERT_TRUE(out.Exited);
    EXPECT_EQ(out.ExitCode, 0) << "the module was handed out";
    EXPECT_FALSE(std::filesystem::exists(marker));
    // Closed again, the module loads.
    ASSERT_EQ(::chmod(pub.c_str(), 0755), 0);
    out = load();
    ASSERT_TRUE(out.Exited);
    EXPECT_EQ(out.ExitCode, 1);
    EXPECT_TRUE(std::filesystem::exists(marker));
}

// Several tables of one module from one opening: the module is the first that has the first
// table's entry (a module of an earlier folder without it is passed over, even when it has the
// others), and each table is answered as OwnModuleTable answers it.
TEST_F(OwnModules, SeveralTablesComeFromTheModuleThatHasTheFirst) {
    auto build = [&](const std::string& Folder, const std::string& Source) {
        const std::string src = Folder + "/tables.c";
        std::ofstream(src) << "#include <stdint.h>\n"
                              "struct Table { uint32_t Size; uint32_t Folder; };\n"
                           << Source;
        EXPECT_EQ(0, test::RunTool({"cc", "-shared", "-fPIC", "-o", Folder + "/rstables.so", src}));
        EXPECT_EQ(::chmod((Folder + "/rstables.so").c_str(), 0755), 0);
    };
    TempDir first(Trusted()), second(Trusted());
    build(first.Path(), "static const struct Table b = {8, 1};\n"
                        "const void* RsTableB(void) { return &b; }\n");
    build(second.Path(), "static const struct Table a = {8, 2}, b = {8, 2};\n"
                         "const void* RsTableA(void) { return &a; }\n"
                         "const void* RsTableB(void) { return &b; }\n");
    SetOwnModuleFoldersForTesting({first.Path(), second.Path()});
    auto folderOf = [](const void* Table) { return Table ? static_cast<const uint32_t*>(Table)[1] : 0u; };
    const struct {
        const char* What;
        std::vector<TOwnModuleTableName> Tables;
        std::vector<uint32_t> Folders; // the folder each table came from, 0: none
    } cases[] = {
        {"both from the module with the first", {{"RsTableA", 8}, {"RsTableB", 8}}, {2, 2}},
        {"the first alone decides the module", {{"RsTableB", 8}, {"RsTableA", 8}}, {1, 0}},
        {"a table of another size", {{"RsTableA", 8}, {"RsTableB", 12}}, {2, 0}},
        {"an entry the module lacks", {{"RsTableA", 8}, {"RsNoSuchTable", 8}}, {2, 0}},
        {"no module has the first", {{"RsNoSuchTable", 8}, {"RsTableB", 8}}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const std::vector<const void*> tables = OwnModuleTables("rstables.so", c.Tables);
        ASSERT_EQ(tables.size(), c.Tables.size());
        for (size_t i = 0; i < tables.size(); ++i)
            EXPECT_EQ(folderOf(tables[i]), c.Folders[i]) << c.Tables[i].Name;
        // One table alone is what the single form answers.
        EXPECT_EQ(tables[0], OwnModuleTable("rstables.so", c.Tables[0].Name, c.Tables[0].Size));
    }
}

// The build's module folder is searched only by a program inside the build's folder, and
// searched first there; an installed program looks in the installed folders before its own.
TEST(OwnModuleSearch, TheBuildFolderOnlyForAProgramOfTheBuild) {
    const std::string self = GetProgramFolder();
    ASSERT_TRUE(ProgramRunsFromBuildTree(self)) << self;
    const std::vector<std::string> built = OwnModuleFoldersFor(self);
    ASSERT_FALSE(built.empty());
    const std::string modules = built.front();
    EXPECT_TRUE(std::filesystem::exists(modules + "rsmedia.so")) << modules;
    EXPECT_EQ(built.back(), self);

    for (const std::string& program : {std::string("/usr/bin/"), std::string("/opt/rastrum/bin/")}) {
        SCOPED_TRACE(program);
        EXPECT_FALSE(ProgramRunsFromBuildTree(program));
        const std::vector<std::string> installed = OwnModuleFoldersFor(program);
        ASSERT_FALSE(installed.empty());
        for (const std::string& f : installed)
            EXPECT_NE(f, modules);
        EXPECT_EQ(installed.back(), program) << "the program's own folder comes last";
        EXPECT_NE(installed.front().find("/rastrum/"), std::string::npos) << installed.front();
    }
    // A copy of a program of the build elsewhere is no program of the build.
    TempDir elsewhere;
    EXPECT_FALSE(ProgramRunsFromBuildTree(elsewhere.Folder()));
}

} // namespace ownmodules_test
} // namespace rs
