// libFuzzer target for shortcut files (".lnk"): any bytes are refused or read into fields of
// valid UTF-8, the same on a second read, with nothing read past the input (the sanitizers
// see the input's own buffer).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codepage.h"
#include "fuzz_check.h"
#include "rsshelllink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    // An exact copy, so a read one byte past the input is a heap overflow.
    const std::vector<uint8_t> bytes(Data, Data + Size);
    rs::TShellLinkInfo a, b;
    const bool ok = rs::ParseShellLink(bytes.data(), bytes.size(), a);
    if (ok != rs::ParseShellLink(bytes.data(), bytes.size(), b))
        rs::fuzz::Fail("a shortcut reads differently twice");
    if (!ok) {
        if (!a.PathName.empty() || !a.Description.empty() || a.IconIndex != 0)
            rs::fuzz::Fail("a refused shortcut left fields filled");
        return 0;
    }
    for (const std::string* s :
         {&a.PathName, &a.Arguments, &a.Description, &a.WorkingDirectory, &a.IconLocation, &a.RelativePath})
        if (!rs::IsValidUTF8(*s))
            rs::fuzz::Fail("a shortcut field is not UTF-8");
    if (a.PathName != b.PathName || a.RelativePath != b.RelativePath || a.HotKey != b.HotKey)
        rs::fuzz::Fail("a shortcut reads differently twice");
    return 0;
}
