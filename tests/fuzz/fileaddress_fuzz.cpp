// libFuzzer target for the file addresses the source reader takes: the path of a "file:"
// address is empty or absolute and holds no NUL, and the same path written back as an
// address (every byte escaped) reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_check.h"
#include "rsmmf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string address(reinterpret_cast<const char*>(Data), Size);
    const std::string path = rs::FileAddressPath(address);
    if (path.empty())
        return 0;
    if (path[0] != '/')
        rs::fuzz::Fail("a path that is not absolute");
    if (path.find('\0') != std::string::npos)
        rs::fuzz::Fail("a NUL in the path");
    std::string again = "file://";
    for (const unsigned char c : path) {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        again += c == '/' ? std::string("/") : std::string(escaped);
    }
    if (rs::FileAddressPath(again) != path)
        rs::fuzz::Fail("an escaped path does not read back");
    return 0;
}
