/*
 * Finds the painter's settings and data folders, reads and writes the recent-files list, and
 * offers small helpers for number texts and path parts. The functions share no state. Folder
 * lookups report failure with an empty string, which callers must test before appending a file
 * name; the strict number parser reports it with an empty optional, which StrToIntDefault turns
 * into the caller's default.
 */
#include "painterfiles.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "rastrumio.h"
#include "rsdefs.h"
#include "rsformats.h"
#include "rsutils_text.h"
#include "stringlist.h"
#include "sysinfo.h"

#ifndef RS_PAINTER_SOURCE_DATA
#define RS_PAINTER_SOURCE_DATA ""
#endif

namespace rs {

std::string PainterSettingsFolder() {
    // The folder name is appended directly, so the configuration folder must come with its
    // trailing slash.
    const std::string config = GetUserConfigFolder();
    if (config.empty() || config == "/")
        return {};
    return config + "RastrumPainter/";
}

std::string PainterDataFolder() {
    std::error_code ec;
    const std::string program = GetProgramFolder();
    if (!program.empty()) {
        // The first parent_path() drops the trailing slash, the second the last folder:
        // "/opt/x/bin/" gives "/opt/x/bin", then "/opt/x", and so "/opt/x/share/rastrum-painter".
        const std::filesystem::path installed =
            std::filesystem::path(program).parent_path().parent_path() / "share" / "rastrum-painter";
        if (std::filesystem::is_directory(installed, ec))
            return installed.string() + "/";
    }
    const std::string source = RS_PAINTER_SOURCE_DATA;
    // The test keeps an empty build-time folder from turning into "/", the file-system root.
    return source.empty() ? std::string() : source + "/";
}

void CreateFolderPath(const std::string& Path) {
    if (Path.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(Path, ec);
}

// For "1234567" pos is 5, giving "1234,567", then 2, giving "1,234,567". Working from the right
// keeps the positions still to come valid. The signed type matters: for texts shorter than 2, an
// unsigned size minus 2 would wrap.
std::string InsertThousandsSeparators(const std::string& Digits, char Separator) {
    std::string s = Digits;
    // Positions are 1-based: from length - 2 back in steps of 3 while above 1.
    for (int64_t pos = static_cast<int64_t>(s.size()) - 2; pos > 1; pos -= 3)
        s.insert(static_cast<size_t>(pos - 1), 1, Separator);
    return s;
}

// Leading spaces are skipped, but trailing ones make the text invalid, as does a sign alone.
std::optional<int32_t> StrToIntStrict(const std::string& S) {
    size_t i = 0;
    while (i < S.size() && S[i] == ' ')
        ++i;
    const std::string t = S.substr(i);
    if (t.empty())
        return std::nullopt;
    size_t k = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (k == t.size())
        return std::nullopt;
    for (size_t j = k; j < t.size(); ++j)
        if (t[j] < '0' || t[j] > '9')
            return std::nullopt;
    // strtoll sets errno on overflow but does not clear it, so an older error would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno != 0 || v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(v);
}

int32_t StrToIntDefault(const std::string& Text, int32_t Default) {
    return StrToIntStrict(Text).value_or(Default);
}

bool LoadRecentFiles(const std::string& FileName, TStrings& List) {
    // Cleared before the file test, so a missing file also leaves the list empty.
    List.Clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(FileName, ec))
        return false;
    TStringList lines;
    lines.LoadFromFile(FileName);
    // Plain absolute paths only: a line that is an address (the component would download it)
    // or a relative name (taken from whatever folder is current) is not a file we listed.
    for (int32_t i = 0; i < lines.Count(); ++i) {
        const std::string& line = lines.Strings(i);
        if (!line.empty() && line[0] == '/' && GetURLType(line) == 0)
            List.Add(line);
    }
    return true;
}

void SaveRecentFiles(const std::string& FileName, const TStrings& List) {
    // A working copy, so the CR LF setting does not touch the caller's list.
    TStringList lines;
    lines.SetLineBreak("\r\n");
    lines.AddStrings(List);
    lines.SaveToFile(FileName);
}

std::string PathFileName(const std::string& Path) {
    const size_t slash = Path.find_last_of('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

std::string PathFolder(const std::string& Path) {
    const size_t slash = Path.find_last_of('/');
    return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

// Looks for the dot in the file name alone, so "/a.b/c" has no extension; "x.tar.GZ" gives ".gz".
// Only A to Z are lowered, whatever the locale.
std::string LowerExtension(const std::string& Path) {
    const std::string name = PathFileName(Path);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return {};
    std::string e = name.substr(dot);
    for (char& c : e)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return e;
}

} // namespace rs
