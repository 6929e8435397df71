// The selection of the release check (scripts/changed_objects.py) over a small repository made
// here: the objects a change reaches through the headers, and with a cap those that compile a
// changed file of their own first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "file_util.h"
#include "required_tool.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test {
namespace changed_objects_test {

// Three objects of one folder: a.cpp and b.cpp include x.h, c.cpp includes nothing.
class ChangedObjects : public ::testing::Test {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("python3", "git");
        const std::string r = root_.Path();
        Write("CMakeLists.txt", "project(p)\n");
        Write("lib/CMakeLists.txt", "rs_add_library(rs_lib)\n");
        Write("lib/x.h", "#pragma once\nint X();\n");
        for (const char* n : {"a", "b"})
            Write(std::string("lib/") + n + ".cpp",
                  "#include \"x.h\"\nint " + std::string(n) + "() { return X(); }\n");
        Write("lib/c.cpp", "int c() { return 0; }\n");
        std::string json = "[";
        for (const char* n : {"a", "b", "c"})
            json += std::string(json.size() > 1 ? "," : "") + "{\"directory\": \"" + r +
                    "/build\", \"file\": \"" + r + "/lib/" + n + ".cpp\", \"command\": \"c++ -o lib/" + n +
                    ".o -c " + r + "/lib/" + n + ".cpp\"}";
        Write("build/compile_commands.json", json + "]");
        Write(".gitignore", "build/\n");
        ASSERT_EQ(Git({"init", "-q"}), 0);
        ASSERT_EQ(Git({"add", "-A"}), 0);
        ASSERT_EQ(Git({"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "-m", "start"}), 0);
    }
    void Write(const std::string& Path, const std::string& Text) {
        const std::filesystem::path file = root_.File(Path);
        std::filesystem::create_directories(file.parent_path());
        WriteAll(file.string(), Text);
    }
    int Git(std::vector<std::string> Args) {
        Args.insert(Args.begin(), {"git", "-C", root_.Path()});
        return RunTool(Args);
    }
    // The objects chosen against HEAD, one a line.
    std::vector<std::string> Chosen(const std::vector<std::string>& Options) {
        std::vector<std::string> args = {
            "python3", std::string(RS_SOURCE_DIR) + "/scripts/changed_objects.py", "--root", root_.Path()};
        args.insert(args.end(), Options.begin(), Options.end());
        args.insert(args.end(), {root_.File("build"), "HEAD"});
        std::string out;
        EXPECT_EQ(RunToolCapture(args, out), 0) << out;
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
    TempDir root_;
};

TEST_F(ChangedObjects, CapTakesTheObjectsWithAChangedFileOfTheirOwnFirst) {
    // The header reaches a and b; b is changed itself as well.
    Write("lib/x.h", "#pragma once\nint X();\nint Y();\n");
    Write("lib/b.cpp", "#include \"x.h\"\nint b() { return X() + 1; }\n");
    std::vector<std::string> all = Chosen({});
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<std::string>{"lib/a.o", "lib/b.o"}));
    EXPECT_EQ(Chosen({"--cap", "1"}), std::vector<std::string>{"lib/b.o"});
    std::vector<std::string> two = Chosen({"--cap", "2"});
    std::sort(two.begin(), two.end());
    EXPECT_EQ(two, all);
}

TEST_F(ChangedObjects, SharedSettingsReachEveryObjectAndTheCapStillHolds) {
    Write("CMakeLists.txt", "project(p)\nset(X 1)\n");
    EXPECT_EQ(Chosen({"--whole"}), std::vector<std::string>{"ALL"});
    EXPECT_EQ(Chosen({}).size(), 3u);
    // Capped, the whole build is not asked: two objects of the three.
    const std::vector<std::string> capped = Chosen({"--whole", "--cap", "2"});
    ASSERT_EQ(capped.size(), 2u);
    for (const std::string& o : capped)
        EXPECT_TRUE(o == "lib/a.o" || o == "lib/b.o" || o == "lib/c.o") << o;
}

} // namespace changed_objects_test
} // namespace rs::test
