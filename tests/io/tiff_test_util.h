#pragma once
// TIFF structures built byte by byte for the directory, maker-note and EXIF tests, written
// independently of the library's writer so that they can serve as its oracle; and a
// tiffdump front end that lists the tags of a file.
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "classes.h"
#include "tool_runner.h"

namespace rs::test {

// Bytes of numbers in a chosen byte order.
struct TOrder {
    bool le = true;
    void Put(std::vector<uint8_t>& b, uint64_t v, int size) const {
        for (int i = 0; i < size; ++i) {
            const int shift = le ? 8 * i : 8 * (size - 1 - i);
            b.push_back(static_cast<uint8_t>(v >> shift));
        }
    }
    void Set(std::vector<uint8_t>& b, size_t at, uint64_t v, int size) const {
        for (int i = 0; i < size; ++i) {
            const int shift = le ? 8 * i : 8 * (size - 1 - i);
            b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> shift);
        }
    }
};

// One directory entry: the value's bytes are given in the file's order, exactly count x
// element size of them (Count may lie: set RawCount to write another count).
struct TTestEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint64_t count = 0;
    std::vector<uint8_t> data;
    bool forceOffset = false; // write Offset instead of the data
    uint64_t offset = 0;
};

inline int TestTypeSize(uint16_t type) {
    static const int s[19] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 1, 1, 8, 8, 8};
    return type <= 18 ? s[type] : 0;
}

// An entry of numbers of one type, each element encoded in the order (rationals: pairs).
inline TTestEntry Ent(const TOrder& o, uint16_t tag, uint16_t type, std::vector<uint64_t> values) {
    TTestEntry e;
    e.tag = tag;
    e.type = type;
    const int es = TestTypeSize(type);
    if (type == 5 || type == 10) {
        e.count = values.size() / 2;
        for (uint64_t v : values)
            o.Put(e.data, v, 4);
    } else {
        e.count = values.size();
        for (uint64_t v : values)
            o.Put(e.data, v, es);
    }
    return e;
}

inline TTestEntry Bytes(uint16_t tag, uint16_t type, const std::string& s) {
    TTestEntry e;
    e.tag = tag;
    e.type = type;
    e.count = s.size();
    e.data.assign(s.begin(), s.end());
    return e;
}

struct TTestDir {
    std::vector<TTestEntry> entries;
};

// A TIFF stream: header, then each directory followed by its out-of-line data. Next[i] is
// the index of the directory that directory i points to (-1: 0, the end); by default each
// points to the following one. Offsets of the directories come back in DirOffsets.
// With Prefix, that many filler bytes precede the header (offsets stay relative to it).
inline std::vector<uint8_t> BuildTiff(bool le, bool big, const std::vector<TTestDir>& dirs,
                                      std::vector<int> next = {},
                                      std::vector<uint64_t>* DirOffsets = nullptr) {
    TOrder o{le};
    std::vector<uint8_t> b;
    b.push_back(le ? 'I' : 'M');
    b.push_back(le ? 'I' : 'M');
    o.Put(b, big ? 43 : 42, 2);
    if (big) {
        o.Put(b, 8, 2);
        o.Put(b, 0, 2);
    }
    const size_t firstAt = b.size();
    o.Put(b, 0, big ? 8 : 4);
    const int cs = big ? 8 : 2, es = big ? 20 : 12, vs = big ? 8 : 4;
    std::vector<uint64_t> offs;
    std::vector<size_t> nextAt;
    for (const auto& d : dirs) {
        if (b.size() & 1)
            b.push_back(0);
        offs.push_back(b.size());
        o.Put(b, d.entries.size(), cs);
        const size_t table = b.size();
        b.resize(b.size() + d.entries.size() * static_cast<size_t>(es), 0);
        nextAt.push_back(b.size());
        o.Put(b, 0, vs);
        for (size_t i = 0; i < d.entries.size(); ++i) {
            const auto& e = d.entries[i];
            std::vector<uint8_t> ent;
            o.Put(ent, e.tag, 2);
            o.Put(ent, e.type, 2);
            o.Put(ent, e.count, big ? 8 : 4);
            if (e.forceOffset) {
                o.Put(ent, e.offset, vs);
            } else if (e.data.size() <= static_cast<size_t>(vs)) {
                ent.insert(ent.end(), e.data.begin(), e.data.end());
                ent.resize(static_cast<size_t>(es), 0);
            } else {
                if (b.size() & 1)
                    b.push_back(0);
                o.Put(ent, b.size(), vs);
                b.insert(b.end(), e.data.begin(), e.data.end());
            }
            std::memcpy(b.data() + table + i * static_cast<size_t>(es), ent.data(), static_cast<size_t>(es));
        }
    }
    if (!offs.empty())
        o.Set(b, firstAt, offs[0], big ? 8 : 4);
    for (size_t i = 0; i < dirs.size(); ++i) {
        int n = next.empty() ? (i + 1 < dirs.size() ? static_cast<int>(i + 1) : -1) : next[i];
        o.Set(b, nextAt[i], n < 0 ? 0 : offs[static_cast<size_t>(n)], big ? 8 : 4);
    }
    if (DirOffsets)
        *DirOffsets = offs;
    return b;
}

// A memory stream over a copy of bytes.
inline std::unique_ptr<TMemoryStream> StreamOf(const std::vector<uint8_t>& b) {
    auto s = std::make_unique<TMemoryStream>();
    if (!b.empty())
        s->WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
    s->SetPosition(0);
    return s;
}

inline std::vector<uint8_t> BytesOf(TMemoryStream& s) {
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    return std::vector<uint8_t>(p, p + s.Size());
}

// One tag as tiffdump lists it.
struct TDumpTag {
    std::string type; // "SHORT", "RATIONAL", ...
    uint64_t count = 0;
    std::string values; // the text between < and >
};
// Directories of a file as tiffdump lists them (tag number -> tag); false when tiffdump is
// missing or fails.
inline bool TiffDump(const std::string& File, std::vector<std::map<int, TDumpTag>>& Dirs) {
    Dirs.clear();
    const std::string tool = FindTool("tiffdump");
    if (tool.empty())
        return false;
    std::string out;
    if (RunToolCapture({tool, "-m", "100000", File}, out) != 0)
        return false;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Directory ", 0) == 0) {
            Dirs.emplace_back();
            continue;
        }
        if (Dirs.empty())
            continue;
        // Name (tag) TYPE (type) count<values>
        const size_t p1 = line.find(" (");
        const size_t p2 = line.find(") ", p1 == std::string::npos ? 0 : p1);
        const size_t lt = line.find('<');
        if (p1 == std::string::npos || p2 == std::string::npos || lt == std::string::npos ||
            line.back() != '>')
            continue;
        const int tag = std::stoi(line.substr(p1 + 2, p2 - p1 - 2));
        const std::string rest = line.substr(p2 + 2);
        TDumpTag t;
        t.type = rest.substr(0, rest.find(' '));
        const size_t cpos = rest.find(") ");
        const size_t lt2 = rest.find('<');
        t.count = std::stoull(rest.substr(cpos + 2, lt2 - cpos - 2));
        t.values = rest.substr(lt2 + 1, rest.size() - lt2 - 2);
        if (t.type == "ASCII") {
            // tiffdump writes control characters as C escapes.
            std::string u;
            for (size_t i = 0; i < t.values.size(); ++i) {
                if (t.values[i] == '\\' && i + 1 < t.values.size()) {
                    const char c = t.values[++i];
                    u += c == '0' ? '\0' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
                } else {
                    u += t.values[i];
                }
            }
            t.values = u;
        }
        Dirs.back()[tag] = t;
    }
    return true;
}

} // namespace rs::test

namespace rs::test {

// A copy of a JPEG file with an APP1 "Exif" segment holding Tiff, placed after the JFIF
// APP0 segment when there is one (else right after SOI).
inline std::vector<uint8_t> JpegWithExif(const std::vector<uint8_t>& Jpeg, const std::vector<uint8_t>& Tiff) {
    size_t at = 2;
    if (Jpeg.size() > 6 && Jpeg[2] == 0xFF && Jpeg[3] == 0xE0)
        at = 4 + ((size_t(Jpeg[4]) << 8) | Jpeg[5]);
    const size_t len = Tiff.size() + 8;
    std::vector<uint8_t> out(Jpeg.begin(), Jpeg.begin() + static_cast<std::ptrdiff_t>(at));
    const uint8_t head[] = {0xFF, 0xE1, uint8_t(len >> 8), uint8_t(len), 'E', 'x', 'i', 'f', 0, 0};
    out.insert(out.end(), head, head + sizeof head);
    out.insert(out.end(), Tiff.begin(), Tiff.end());
    out.insert(out.end(), Jpeg.begin() + static_cast<std::ptrdiff_t>(at), Jpeg.end());
    return out;
}

// exiftool's output for a file with the given options (its stdout), or false when exiftool
// is missing.
inline bool ExifTool(const std::vector<std::string>& Options, const std::string& File, std::string& Out) {
    const std::string tool = FindTool("exiftool");
    if (tool.empty())
        return false;
    std::vector<std::string> args = {tool};
    args.insert(args.end(), Options.begin(), Options.end());
    args.push_back(File);
    return RunToolCapture(args, Out) >= 0;
}

// The text of "Key": value in exiftool's JSON output (one object), quotes removed; empty
// when absent.
inline std::string JsonValue(const std::string& Json, const std::string& Key) {
    const std::string k = "\"" + Key + "\": ";
    const size_t p = Json.find(k);
    if (p == std::string::npos)
        return {};
    size_t b = p + k.size();
    if (b < Json.size() && Json[b] == '"') {
        std::string v;
        for (size_t i = b + 1; i < Json.size() && Json[i] != '"'; ++i) {
            if (Json[i] == '\\' && i + 1 < Json.size())
                ++i;
            v += Json[i];
        }
        return v;
    }
    size_t e = b;
    int depth = 0;
    while (e < Json.size() && (depth > 0 || (Json[e] != ',' && Json[e] != '\n' && Json[e] != '}'))) {
        if (Json[e] == '[')
            ++depth;
        if (Json[e] == ']')
            --depth;
        ++e;
    }
    return Json.substr(b, e - b);
}

} // namespace rs::test
