// The unity-name check (scripts/check_unity_names.py) over small source trees made here: it
// must report what would clash or overload silently once files share a batch, and nothing
// that cannot.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "file_util.h"
#include "required_tool.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test {
namespace unity_names_check_test {

struct TTreeCase {
    const char* Name;
    std::vector<std::pair<const char*, const char*>> Files; // path under the root, content
    int ExitCode;
    std::vector<const char*> Reported; // texts the report holds
    std::vector<const char*> Silent;   // names the report must not hold
};

const char* const kLibrary = "rs_add_library(rs_lib)\n";

const TTreeCase kCases[] = {
    {"a file-local overload of a function a header of the folder declares",
     {{"lib/CMakeLists.txt", kLibrary},
      {"lib/qt_p.h", "#pragma once\nnamespace rs {\nQColor ToQColor(TColor Color);\n} // namespace rs\n"},
      {"lib/a.cpp",
       "namespace rs {\nnamespace {\n\nQColor ToQColor(const TFontData& F) {\n    return {};\n}\n\n"
       "} // namespace\n} // namespace rs\n"}},
     1,
     {"file-local function 'ToQColor' in a.cpp"},
     {}},
    {"a static function of that name",
     {{"lib/CMakeLists.txt", kLibrary},
      {"lib/sysutils.h", "#pragma once\nnamespace rs {\nstd::string Trim(std::string_view S);\n}\n"},
      {"lib/b.cpp",
       "namespace rs {\nstatic std::string Trim(const std::string& s) {\n    return s;\n}\n}\n"}},
     1,
     {"file-local function 'Trim' in b.cpp"},
     {}},
    {"the same file-local name in two files",
     {{"lib/CMakeLists.txt", kLibrary},
      {"lib/a.cpp", "namespace {\nint Helper(int x) {\n    return x;\n}\n} // namespace\n"},
      {"lib/b.cpp", "namespace {\nint Helper(double x) {\n    return 1;\n}\n} // namespace\n"}},
     1,
     {"file-local name 'Helper' in a.cpp, b.cpp"},
     {}},
    {"a test suite's file-local overload of its folder's helper",
     {{"tests/bitmap/dib_util.h", "#pragma once\ninline Bytes InfoHeader(int32_t w, int32_t h, int bits) {\n"
                                  "    return {};\n}\n"},
      {"tests/bitmap/x_test.cpp", "namespace {\nBytes InfoHeader(int32_t W, int32_t H, uint16_t B) {\n"
                                  "    return {};\n}\n} // namespace\n"}},
     1,
     {"tests/bitmap/: file-local function 'InfoHeader' in x_test.cpp"},
     {}},
    // An anonymous namespace closed by a bare brace ends there: what follows is public (the
    // definition of the header's function), and braces in strings and comments do not count.
    {"the public definition after an anonymous namespace closed by a bare brace",
     {{"lib/CMakeLists.txt", kLibrary},
      {"lib/utils.h", "#pragma once\nnamespace rs {\nchar GetSeparator();\nbool IsSpace(char C);\n}\n"},
      {"lib/utils.cpp",
       "namespace rs {\nnamespace {\nstd::atomic<char> gSep{'.'};\nconst char* kOpen = \"{\";\n}\n"
       "/* a comment with a { brace\n   over lines } */\n"
       "char GetSeparator() {\n    return gSep;\n}\n"
       "bool IsSpace(char C) {\n    return C == ' ' || C == '}';\n}\n} // namespace rs\n"}},
     0,
     {},
     {"GetSeparator", "IsSpace", "gSep"}},
    // Members of a header's class, types and variables do not overload a free function; the
    // sources of our modules and the files listed as compiling alone are in no batch.
    {"members, types, modules and files outside the batches",
     {{"lib/CMakeLists.txt", "rs_add_own_module(rs_a_module rsa SOURCES a_module.cpp LIBS x)\n"
                             "add_library(rs_b_module MODULE b_module.cpp)\n"
                             "rs_add_library(rs_lib NO_UNITY alone.cpp)\n"},
      {"lib/thing.h", "#pragma once\nclass TThing {\n  public:\n    void Assign(const TThing& S);\n};\n"
                      "struct TSize {\n    int W;\n};\nint Table(int I);\n"},
      {"lib/thing.cpp", "namespace {\nvoid Assign(int* To, int From) {\n    *To = From;\n}\n"
                        "struct Table {\n    int X;\n};\n} // namespace\n"},
      {"lib/a_module.cpp",
       "namespace {\nconst int kTable = 1;\nint Table(int I) {\n    return I;\n}\n} // namespace\n"},
      {"lib/b_module.cpp", "namespace {\nconst int kTable = 2;\n} // namespace\n"},
      {"lib/alone.cpp", "namespace {\nint Table(int I) {\n    return I;\n}\n} // namespace\n"}},
     0,
     {},
     {"Assign", "kTable", "Table"}},
};

TEST(UnityNamesCheck, ReportsWhatOverloadsOrClashesInABatch) {
    RS_REQUIRE_TOOLS("python3");
    for (const TTreeCase& c : kCases) {
        SCOPED_TRACE(c.Name);
        TempDir root;
        for (const auto& [path, text] : c.Files) {
            const std::filesystem::path file = root.File(path);
            std::filesystem::create_directories(file.parent_path());
            WriteAll(file.string(), text);
        }
        std::string out;
        EXPECT_EQ(
            RunToolCapture(
                {"python3", std::string(RS_SOURCE_DIR) + "/scripts/check_unity_names.py", root.Path()}, out),
            c.ExitCode)
            << out;
        for (const char* text : c.Reported)
            EXPECT_NE(out.find(text), std::string::npos) << out;
        for (const char* name : c.Silent)
            EXPECT_EQ(out.find(std::string("'") + name + "'"), std::string::npos) << out;
    }
}

} // namespace unity_names_check_test
} // namespace rs::test
