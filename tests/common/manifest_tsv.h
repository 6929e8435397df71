#pragma once
// The reference tables of the copied conformance folders. Two layouts: the short one of the
// BMP and PNG folders, and the MANIFEST.tsv of the other formats' folders.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace rs::test {

// The cells of one tab-separated line, padded with empty cells to at least Cells.
inline std::vector<std::string> SplitTsvLine(const std::string& Line, size_t Cells = 0) {
    std::vector<std::string> c;
    std::stringstream s(Line);
    std::string cell;
    while (std::getline(s, cell, '\t'))
        c.push_back(cell);
    if (c.size() < Cells)
        c.resize(Cells);
    return c;
}

// Short layout: one tab-separated row per file (file, expectation, width, height, mode, hash,
// tool); '#' starts a comment line.

struct TTsvRow {
    std::string file, expect, mode, hash, tool;
    int32_t width = 0, height = 0;
};

inline std::vector<TTsvRow> ReadManifestTsv(const std::string& Path) {
    std::vector<TTsvRow> rows;
    std::ifstream in(Path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f = SplitTsvLine(line);
        f.resize(7);
        TTsvRow r{f[0], f[1], f[4], f[5], f[6]};
        r.width = f[2].empty() ? 0 : std::stoi(f[2]);
        r.height = f[3].empty() ? 0 : std::stoi(f[3]);
        rows.push_back(r);
    }
    return rows;
}

// MANIFEST.tsv of a fixture folder under the test data: a header line, then per file its
// path, format (column 2: the content's, which a misnamed file shows), expectation (column 4), width, height,
// SHA-256 of the 8-bit RGBA image (column 8) and the reference tool (column 9).
struct TConformanceRow {
    std::string Path, Format, Expect, RefTool, Sha256;
    int32_t Width = 0, Height = 0;
};

inline std::vector<TConformanceRow> ReadManifest(const std::string& Folder) {
    std::vector<TConformanceRow> rows;
    std::ifstream f(std::string(RS_TEST_DATA) + "/" + Folder + "/MANIFEST.tsv");
    std::string line;
    std::getline(f, line); // the column names
    while (std::getline(f, line)) {
        std::vector<std::string> c = SplitTsvLine(line);
        c.resize(10);
        TConformanceRow r;
        r.Path = c[0];
        r.Format = c[1];
        r.Expect = c[3];
        r.Width = std::atoi(c[4].c_str());
        r.Height = std::atoi(c[5].c_str());
        r.Sha256 = c[7];
        r.RefTool = c[8];
        rows.push_back(r);
    }
    return rows;
}

} // namespace rs::test
