// libFuzzer target for the names and paths portable devices hand over: the file-name part a
// copy gives a device-supplied name is empty or one safe name (no separator of either kind,
// no control character, neither "." nor ".."), the tail of the name it came from; telling
// device paths from file paths never fails.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "rsxwpd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string name(reinterpret_cast<const char*>(Data), Size);
    const std::string safe = rs::SafeDeviceFileName(name);
    if (!safe.empty()) {
        if (safe == "." || safe == ".." || safe.find_first_of("/\\") != std::string::npos)
            rs::fuzz::Fail("a separator or a dot name passed");
        for (char c : safe)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                rs::fuzz::Fail("a control character passed");
        if (name.size() < safe.size() || name.compare(name.size() - safe.size(), safe.size(), safe) != 0)
            rs::fuzz::Fail("the safe name is not the name's tail");
    }
    (void)rs::IsWPDPath(name);
    return 0;
}
