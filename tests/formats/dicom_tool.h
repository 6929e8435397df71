#pragma once
// What the DICOM tests share: the pixel data of a file as dcmdump writes it out.
#include <cstdint>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "file_util.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test {

// The pixel data element of File as the tool writes it (dcmdump +W; little-endian samples);
// empty when it writes none (encapsulated pixel data, or no pixel data).
inline std::vector<uint8_t> ToolPixelData(const TempDir& D, const std::string& File) {
    const std::string dir = D.File("w_" + std::to_string(std::hash<std::string>{}(File)));
    RunTool({"mkdir", "-p", dir});
    std::string out;
    RunToolCapture({"dcmdump", "-q", "+W", dir, File}, out);
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(R"(\(7fe0,0010\) O[BW] =(\S+))")))
        return {};
    return ReadBytes(m[1].str());
}

} // namespace rs::test
