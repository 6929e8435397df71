#pragma once
// The reference table of a copied conformance folder: one tab-separated row per file
// (file, expectation, width, height, mode, hash, tool); '#' starts a comment line.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace rs::test {

struct ManifestRow {
    std::string file, expect, mode, hash, tool;
    int32_t width = 0, height = 0;
};

inline std::vector<ManifestRow> ReadManifestTsv(const std::string& Path) {
    std::vector<ManifestRow> rows;
    std::ifstream in(Path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, '\t'))
            f.push_back(cell);
        f.resize(7);
        ManifestRow r{f[0], f[1], f[4], f[5], f[6]};
        r.width = f[2].empty() ? 0 : std::stoi(f[2]);
        r.height = f[3].empty() ? 0 : std::stoi(f[3]);
        rows.push_back(r);
    }
    return rows;
}

} // namespace rs::test
