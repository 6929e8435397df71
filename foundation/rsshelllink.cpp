/*
 * Turns the bytes of a shortcut into a TShellLinkInfo and that into a path on this system.
 * ResolveShellLinkFile filters by name and calls GetShellLinkInfo, which loads the file and hands
 * it to ParseShellLink. The parser moves one offset forward through header, item list, location
 * block and strings; each part's start follows from the size of the part before it, so the order
 * of the steps is fixed. TLinkBytes supplies the bounds checks, but its number reads rely on the
 * caller having asked Has first.
 */
#include "rsshelllink.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "codepage.h"
#include "rsdefs.h"
#include "rsmessages.h"

namespace rs {

namespace {

namespace fs = std::filesystem;

// Serves twice: the value the first field must hold, and the offset at which the optional parts
// begin.
constexpr uint32_t kHeaderSize = 0x4C;
// The shortcut class identifier as it is stored.
constexpr uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
enum : uint32_t {
    kHasIDList = 1u << 0,
    kHasLinkInfo = 1u << 1,
    kHasName = 1u << 2,
    kHasRelativePath = 1u << 3,
    kHasWorkingDir = 1u << 4,
    kHasArguments = 1u << 5,
    kHasIconLocation = 1u << 6,
    kIsUnicode = 1u << 7,
};
// Compared with the file's size before the buffer is allocated, so a huge file costs no memory.
constexpr size_t kMaxFile = 1 << 20;

// Bounded little-endian reads.
class TLinkBytes {
  public:
    // Keeps only the pointer, so the buffer must outlive this object.
    TLinkBytes(const uint8_t* D, size_t N) : fData(D), fSize(N) {}
    // Subtracts instead of computing At + N, which could wrap around for a large N and pass. At ==
    // fSize is accepted for N == 0.
    bool Has(size_t At, size_t N) const { return At <= fSize && N <= fSize - At; }
    // No bounds check here. The top byte is made unsigned before its shift, since an int would
    // take it into the sign bit.
    uint32_t U32(size_t At) const {
        return fData[At] | fData[At + 1] << 8 | fData[At + 2] << 16 |
               static_cast<uint32_t>(fData[At + 3]) << 24;
    }
    uint16_t U16(size_t At) const { return static_cast<uint16_t>(fData[At] | fData[At + 1] << 8); }
    // A NUL-terminated string of the system's 8-bit code page at At inside [.., End).
    bool AnsiZ(size_t At, size_t End, std::string& S) const {
        if (At >= End || End > fSize)
            return false;
        size_t e = At;
        while (e < End && fData[e] != 0)
            ++e;
        // The terminator must lie before End; without one the string is refused and S keeps its
        // value.
        if (e == End)
            return false;
        S = Win1252ToUTF8(std::string_view(reinterpret_cast<const char*>(fData + At), e - At));
        return true;
    }
    // A NUL-terminated UTF-16LE string at At inside [.., End).
    bool WideZ(size_t At, size_t End, std::string& S) const {
        if (At >= End || End > fSize)
            return false;
        size_t e = At;
        // Moves in whole 16-bit units and tests both bytes, as one zero byte is normal in UTF-16
        // text. With At = 0, End = 5 and no terminator, e stops at 4, and the check below refuses
        // the string.
        while (e + 1 < End && (fData[e] != 0 || fData[e + 1] != 0))
            e += 2;
        if (e + 1 >= End)
            return false;
        S = UTF16LEBytesToUTF8(fData + At, e - At);
        return true;
    }
    const uint8_t* Data() const { return fData; }

  private:
    const uint8_t* fData;
    size_t fSize;
};

// The location block at At: the local path (and the common suffix), or a share's name and
// the suffix. Returns the end of the block, 0 when it is damaged.
size_t ReadLinkInfo(const TLinkBytes& B, size_t At, std::string& Path) {
    if (!B.Has(At, 28))
        return 0;
    const uint32_t size = B.U32(At), headerSize = B.U32(At + 4), flags = B.U32(At + 8);
    // Once this passes, any field inside the header can be read without a further check.
    if (size < 28 || headerSize < 28 || headerSize > size || !B.Has(At, size))
        return 0;
    const size_t end = At + size;
    auto field = [&](size_t Off) { return B.U32(At + Off); };
    // Offsets count from the start of the block and must point behind its header; this also
    // refuses 0.
    auto inBlock = [&](uint32_t Off) { return Off >= headerSize && Off < size; };
    std::string base, suffix;
    // The offsets of the UTF-16 strings sit at 28 and 32, so they exist only when the header has
    // at least 36 (0x24) bytes.
    const bool wide = headerSize >= 0x24;
    if (uint32_t o = field(24); o != 0) {
        if (!inBlock(o) || !B.AnsiZ(At + o, end, suffix))
            return 0;
    }
    if (wide) {
        // A UTF-16 suffix replaces the 8-bit one read above; offset 0 leaves the 8-bit one in
        // place.
        if (uint32_t o = field(32); o != 0 && (!inBlock(o) || !B.WideZ(At + o, end, suffix)))
            return 0;
    }
    // The local path wins when both bits are set. With neither, base stays empty and the path is
    // the suffix alone.
    if (flags & 1u) {
        uint32_t o = field(16);
        if (!inBlock(o) || !B.AnsiZ(At + o, end, base))
            return 0;
        if (wide)
            if (uint32_t w = field(28); w != 0 && (!inBlock(w) || !B.WideZ(At + w, end, base)))
                return 0;
    } else if (flags & 2u) {
        // A share: its name (at an offset inside the share block) and the path below it.
        const uint32_t o = field(20);
        if (!inBlock(o) || !B.Has(At + o, 20))
            return 0;
        const size_t share = At + o;
        const uint32_t shareSize = B.U32(share), nameOff = B.U32(share + 8);
        // nameOff counts from the share block, not from the location block. The share block must
        // end inside the location block, and the name inside the share block.
        if (shareSize < 20 || !B.Has(share, shareSize) || share + shareSize > end || nameOff < 20 ||
            nameOff >= shareSize || !B.AnsiZ(share + nameOff, share + shareSize, base))
            return 0;
        // The separator is added only for shares; a local base and its suffix are joined as they
        // stand.
        if (!base.empty() && !suffix.empty() && base.back() != '\\')
            base += '\\';
    }
    Path = base + suffix;
    return end;
}

// A counted string of the string section (a 16-bit count of characters).
bool CountedString(const TLinkBytes& B, size_t& At, bool Unicode, std::string& S) {
    if (!B.Has(At, 2))
        return false;
    const size_t n = B.U16(At);
    // The count is in characters: n = 5 means 10 bytes of UTF-16, and At then moves on by 12,
    // count included.
    const size_t bytes = Unicode ? n * 2 : n;
    if (!B.Has(At + 2, bytes))
        return false;
    const auto* p = B.Data() + At + 2;
    S = Unicode ? UTF16LEBytesToUTF8(p, bytes)
                : Win1252ToUTF8(std::string_view(reinterpret_cast<const char*>(p), bytes));
    At += 2 + bytes;
    return true;
}

std::string Slashes(std::string S) {
    for (char& c : S)
        if (c == '\\')
            c = '/';
    return S;
}

bool HasLnkExtension(const std::string& Name) {
    if (Name.size() < 4)
        return false;
    std::string e = Name.substr(Name.size() - 4);
    // Lowers ASCII letters only, so the result doesn't depend on the locale.
    for (char& c : e)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return e == ".lnk";
}

} // namespace

bool ParseShellLink(const uint8_t* Data, size_t Size, TShellLinkInfo& Info) {
    Info = {};
    if (!Data)
        return false;
    TLinkBytes B(Data, Size);
    if (!B.Has(0, kHeaderSize) || B.U32(0) != kHeaderSize)
        return false;
    for (size_t i = 0; i < 16; ++i)
        if (Data[4 + i] != kLinkClsid[i])
            return false;
    // Filled locally and moved to Info at the end, so a failure halfway leaves Info empty.
    TShellLinkInfo r;
    const uint32_t flags = B.U32(20);
    r.IconIndex = static_cast<int32_t>(B.U32(56));
    r.ShowCmd = static_cast<int32_t>(B.U32(60));
    r.HotKey = B.U16(64);
    size_t at = kHeaderSize;
    if (flags & kHasIDList) {
        if (!B.Has(at, 2) || !B.Has(at + 2, B.U16(at)))
            return false;
        // Skips the 16-bit length and the list: a length of 32 at offset 76 puts the next part at
        // 110.
        at += 2 + B.U16(at);
    }
    if (flags & kHasLinkInfo) {
        at = ReadLinkInfo(B, at, r.PathName);
        // 0 can't be a real end, because the block starts at 76 or later.
        if (at == 0)
            return false;
    }
    const bool unicode = (flags & kIsUnicode) != 0;
    // The strings carry no identification in the file; only this order tells them apart. One whose
    // flag is clear takes up no bytes.
    const std::pair<uint32_t, std::string*> strings[] = {
        {kHasName, &r.Description},
        {kHasRelativePath, &r.RelativePath},
        {kHasWorkingDir, &r.WorkingDirectory},
        {kHasArguments, &r.Arguments},
        {kHasIconLocation, &r.IconLocation},
    };
    for (const auto& [bit, s] : strings)
        if ((flags & bit) && !CountedString(B, at, unicode, *s))
            return false;
    Info = std::move(r);
    return true;
}

void GetShellLinkInfo(const std::string& FileName, TShellLinkInfo& Info) {
    Info = {};
    std::error_code ec;
    // Tested before opening, since fopen would follow the link and read its target. The target is
    // returned as the link stores it, without being made absolute.
    if (fs::is_symlink(FileName, ec)) {
        const fs::path target = fs::read_symlink(FileName, ec);
        if (ec)
            throw ERSException(SNotAShortcut(FileName));
        Info.PathName = target.string();
        Info.ShowCmd = 1;
        return;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(FileName.c_str(), "rb"), &std::fclose);
    // Asks the open handle, not the name, so the size belongs to the very file that is read below.
    struct stat st {};
    if (!f || ::fstat(::fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > kMaxFile)
        throw ERSException(SNotAShortcut(FileName));
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    // An empty file passes the read with 0 bytes and is then refused by the parser.
    if (std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size() ||
        !ParseShellLink(bytes.data(), bytes.size(), Info))
        throw ERSException(SNotAShortcut(FileName));
}

std::string ResolveShellLinkFile(const std::string& FileName) {
    if (!HasLnkExtension(FileName))
        return FileName;
    TShellLinkInfo info;
    try {
        // Every failure ends in the unchanged name, so callers needn't handle exceptions from
        // unreadable or damaged shortcuts.
        GetShellLinkInfo(FileName, info);
    } catch (...) {
        return FileName;
    }
    std::error_code ec;
    if (info.PathName.empty() && info.RelativePath.empty())
        return {}; // a target with no file-system path
    if (!info.RelativePath.empty()) {
        // For "dir/a.lnk" and "..\docs\x.txt" this tests "dir/../docs/x.txt" and returns
        // "docs/x.txt".
        const fs::path rel = fs::path(FileName).parent_path() / Slashes(info.RelativePath);
        if (fs::exists(rel, ec))
            return rel.lexically_normal().string();
    }
    const std::string own = Slashes(info.PathName);
    // A drive path such as "C:/docs/x.txt" doesn't begin with '/' and is passed over; it would
    // otherwise be looked up below the current folder.
    if (!own.empty() && own.front() == '/' && fs::exists(own, ec))
        return fs::path(own).lexically_normal().string();
    return FileName;
}

} // namespace rs
