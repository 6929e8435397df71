/*
 * Turns a Windows PE module into in-memory lists of resource types and names, with pointers to
 * their bytes, and answers queries from those lists. Load runs one TRSResourceReader, which checks
 * the headers, walks the resource tree and then copies the needed section data into blocks,
 * writing straight into the extractor's own vectors. The stream is not touched after that, and the
 * pointers handed out lead into those blocks, so the lists and blocks must stay unchanged once
 * loaded. Queries work by index; group queries decode the group's entries on demand and reach the
 * frame's bytes through its "INTRESOURCE:" name.
 */
#include "rsutils_resextract.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>
#include <string_view>
#include <utility>

#include "byteorder.h"
#include "codepage.h"
#include "rsstreams.h"

namespace rs {

namespace {

constexpr std::string_view kIntResourcePrefix = "INTRESOURCE:";

// Friendly names of the standard numbered resource types.
constexpr std::array<std::pair<uint32_t, std::string_view>, 21> kFriendlyTypes{{
    {1, "Cursor"},        {2, "Bitmap"},       {3, "Icon"},       {4, "Menu"},        {5, "Dialog"},
    {6, "String"},        {7, "FontDir"},      {8, "Font"},       {9, "Accelerator"}, {10, "RCData"},
    {11, "MessageTable"}, {12, "GroupCursor"}, {14, "GroupIcon"}, {16, "Version"},    {17, "DlgInclude"},
    {19, "PlugPlay"},     {20, "VXD"},         {21, "AniCursor"}, {22, "AniIcon"},    {23, "HTML"},
    {24, "Manifest"},
}};

// These numbers are turned into "INTRESOURCE:" strings for lookup, so a frame or group search aims
// at the numbered type and not at a friendly name.
constexpr uint32_t kRTCursor = 1;
constexpr uint32_t kRTIcon = 3;
constexpr uint32_t kRTGroupCursor = 12;
constexpr uint32_t kRTGroupIcon = 14;

// Group resources: a 6-byte header, then 14-byte entries.
constexpr int32_t kGroupHeaderSize = 6;
// Entry i starts at 6 + 14 * i, so a group of three frames needs 6 + 42 = 48 bytes.
constexpr int32_t kGroupEntrySize = 14;

// The number after "INTRESOURCE:" when S is that prefix followed by a decimal number.
bool ParseIntResource(std::string_view S, uint32_t& Id) {
    // This test must come first: substr below throws when its start lies past the end of S, which
    // a string shorter than the prefix would cause.
    if (S.substr(0, kIntResourcePrefix.size()) != kIntResourcePrefix)
        return false;
    const std::string_view digits = S.substr(kIntResourcePrefix.size());
    if (digits.empty())
        return false;
    // The whole rest must be digits that fit 32 bits; a sign, a trailing character or an overflow
    // gives false. Id can be written even then: "INTRESOURCE:12x" leaves 12 in it, so callers use
    // Id only after true.
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), Id);
    return r.ec == std::errc() && r.ptr == digits.data() + digits.size();
}

// Changes only A to Z, independent of the locale, so the bytes of multi-byte UTF-8 characters pass
// through untouched.
char LowerASCII(char C) {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

// The sizes are compared first because std::equal is given no end for B and would read past it if
// B were shorter.
bool SameTextASCII(std::string_view A, std::string_view B) {
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                              [](char X, char Y) { return LowerASCII(X) == LowerASCII(Y); });
}

// "INTRESOURCE:14" gives "GroupIcon", while a number absent from the table, such as 13, keeps its
// string. The result views either the static table or TypeStr itself, so it must not outlive the
// string passed in.
std::string_view FriendlyTypeName(std::string_view TypeStr) {
    uint32_t id = 0;
    if (ParseIntResource(TypeStr, id))
        for (const auto& [num, name] : kFriendlyTypes)
            if (num == id)
                return name;
    return TypeStr;
}

} // namespace

// The reader stores numbered types and names in this form and the lookups build their search
// strings with it, so both sides must keep using this one function.
std::string IntResourceName(uint32_t Id) {
    std::string s(kIntResourcePrefix);
    s += std::to_string(Id);
    return s;
}

// Reads the headers, the resource tree and the parts of the file that hold resource bytes.
// Every offset and size of the file is checked against what is there before it is used.
class TRSResourceReader {
  public:
    // Keeps references to the extractor's members and fills them directly. A run that ends in an
    // exception can therefore leave partial lists behind, which Load clears.
    TRSResourceReader(TStream& Stream, std::vector<TRSResourceExtractor::TResourceType>& Types,
                      std::vector<std::unique_ptr<uint8_t[]>>& Blocks, uint64_t& BlockBytes)
        : fStream(Stream), fTypes(Types), fBlocks(Blocks), fBlockBytes(BlockBytes) {}

    // False when the file is not a PE module; true otherwise (with or without resources).
    bool Run() {
        // A negative stream size counts as an empty file, so the unsigned arithmetic that follows
        // never starts from a huge value.
        fFileSize = static_cast<uint64_t>(std::max<int64_t>(fStream.Size(), 0));
        if (!ReadHeaders())
            return false;
        // Its outcome does not affect validity: a module whose resource tree cannot be read is
        // still a module, just with no types listed.
        ReadResources();
        return true;
    }

  private:
    // Span decides which section an address belongs to, Backed how much of that section can be
    // read from the file. Backed never exceeds Span; addresses between the two belong to the
    // section but have no bytes here.
    struct TSection {
        uint32_t VirtualAddress = 0;
        uint64_t Span = 0;   // bytes of address space it covers
        uint64_t RawPtr = 0; // file position of its data
        uint64_t Backed = 0; // bytes of its address space that come from the file
    };
    // A name of the tree with the data entry of its chosen language.
    struct TPendingName {
        // Positions rather than pointers, because the type and name vectors still grow, and move
        // their elements, while these records are collected.
        size_t Type = 0, Name = 0;
        uint32_t Rva = 0, Size = 0;
    };
    // A piece of the file already read: Len bytes from file position Pos. Data is borrowed from
    // the array owned by fBlocks.
    struct TBlock {
        uint64_t Pos = 0, Len = 0;
        const uint8_t* Data = nullptr;
    };

    // The file holds Count bytes at position Pos.
    bool Holds(uint64_t Pos, uint64_t Count) const { return Pos <= fFileSize && fFileSize - Pos >= Count; }

    // Reads Count bytes at file position Pos; false when they are not all in the file.
    bool ReadAt(uint64_t Pos, void* Buffer, uint64_t Count) {
        // Holds subtracts only after comparing, so a huge Pos or Count cannot wrap around and
        // pass. Nothing is read unless the full range fits.
        if (!Holds(Pos, Count))
            return false;
        if (Count == 0)
            return true;
        fStream.SetPosition(static_cast<int64_t>(Pos));
        fStream.ReadBuffer(Buffer, static_cast<int64_t>(Count));
        return true;
    }

    bool ReadHeaders() {
        uint8_t dos[64];
        if (!ReadAt(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
            return false;
        // The DOS header stores the file position of the PE signature at offset 0x3C.
        const uint64_t ntPos = GetCardinalLE(dos + 0x3C);
        uint8_t nt[24]; // signature and file header
        if (!ReadAt(ntPos, nt, sizeof nt) || nt[0] != 'P' || nt[1] != 'E' || nt[2] != 0 || nt[3] != 0)
            return false;
        // Offsets count from the 4-byte signature: the section count is at 2 and the optional
        // header size at 16 in the file header, hence 6 and 20 here.
        const uint32_t sectionCount = GetWordLE(nt + 6);
        const uint32_t optSize = GetWordLE(nt + 20);
        // At least two bytes are needed because the magic word that tells PE32 from PE32+ is read
        // unconditionally below.
        if (optSize < 2 || !Holds(ntPos + sizeof nt, optSize))
            return false;
        std::vector<uint8_t> opt(optSize);
        // The result can be ignored because Holds has just accepted this same range.
        ReadAt(ntPos + sizeof nt, opt.data(), optSize);
        // The fixed part of the optional header ends with the count of data directories.
        uint32_t fixed = 0;
        switch (GetWordLE(opt.data())) {
        case 0x10B:
            fixed = 96;
            break; // PE32
        case 0x20B:
            fixed = 112;
            break; // PE32+
        default:
            return false;
        }
        if (optSize < fixed)
            return false;
        // The count is the last 32-bit field of the fixed part: offset 92 for PE32, 108 for PE32+.
        const uint32_t dirCount = GetCardinalLE(opt.data() + fixed - 4);
        constexpr uint32_t kResourceDir = 2;
        // Both the declared count and the real header size must cover directory 2. For PE32 that
        // means 96 + 8 * 3 = 120 bytes, for PE32+ 136. Otherwise address and size stay 0, which
        // ReadResources takes as a module without resources.
        if (dirCount > kResourceDir && fixed + 8 * (kResourceDir + 1) <= optSize) {
            fResourceRva = GetCardinalLE(opt.data() + fixed + 8 * kResourceDir);
            fResourceSize = GetCardinalLE(opt.data() + fixed + 8 * kResourceDir + 4);
        }
        // The section table follows the optional header at its declared size, not at the size of
        // the fields understood here. Each of its entries takes 40 bytes.
        const uint64_t tablePos = ntPos + sizeof nt + optSize;
        if (!Holds(tablePos, uint64_t{40} * sectionCount))
            return false;
        std::vector<uint8_t> table(size_t{40} * sectionCount);
        ReadAt(tablePos, table.data(), table.size());
        fSections.resize(sectionCount);
        for (uint32_t i = 0; i < sectionCount; ++i) {
            const uint8_t* e = table.data() + size_t{40} * i;
            const uint32_t virtualSize = GetCardinalLE(e + 8);
            const uint32_t rawSize = GetCardinalLE(e + 16);
            TSection& s = fSections[i];
            s.VirtualAddress = GetCardinalLE(e + 12);
            s.RawPtr = GetCardinalLE(e + 20);
            // The larger size is used for address lookup. With a virtual size of 0x3000 and a raw
            // size of 0x1000, Span is 0x3000 but Backed at most 0x1000.
            s.Span = std::max(virtualSize, rawSize);
            // Bytes past the virtual size are not part of the loaded section, and a file
            // cut short gives only what it still has.
            uint64_t backed = virtualSize != 0 ? std::min(virtualSize, rawSize) : rawSize;
            // The start is compared first so that the subtraction cannot wrap. In a file of 0x1000
            // bytes, a section at 0x400 claiming 0x2000 bytes keeps 0xC00.
            backed = s.RawPtr >= fFileSize ? 0 : std::min(backed, fFileSize - s.RawPtr);
            s.Backed = backed;
        }
        return true;
    }

    // The section whose address space holds Rva (the first one, when a lying table makes
    // several overlap); -1 when none does.
    int32_t SectionOf(uint32_t Rva) const {
        for (size_t i = 0; i < fSections.size(); ++i) {
            const TSection& s = fSections[i];
            // The first comparison guards the unsigned subtraction: without it an address below
            // the section would wrap to a large distance.
            if (Rva >= s.VirtualAddress && Rva - s.VirtualAddress < s.Span)
                return static_cast<int32_t>(i);
        }
        return -1;
    }

    void ReadResources() {
        if (fResourceRva == 0 || fResourceSize == 0)
            return;
        const int32_t si = SectionOf(fResourceRva);
        if (si < 0)
            return;
        const TSection& s = fSections[static_cast<size_t>(si)];
        const uint64_t start = fResourceRva - s.VirtualAddress;
        // The directory's address may fall in the part of the section that has no file bytes;
        // there is then no tree to read, and the subtraction below stays positive.
        if (start >= s.Backed)
            return;
        // The tree may use the rest of its section; the directory size is not trusted.
        fTree.resize(static_cast<size_t>(s.Backed - start));
        if (!ReadAt(s.RawPtr + start, fTree.data(), fTree.size()))
            return;
        // Each byte of the tree can be paid for about once, so tables or strings that overlap
        // cannot multiply the work and memory beyond the size of the tree.
        fBudget = fTree.size();
        std::vector<TPendingName> pending;
        WalkTree(pending);
        // The pending records hold copied addresses and sizes, not pointers into the tree, so it
        // can be released before ResolveData allocates the section blocks.
        fTree.clear();
        fTree.shrink_to_fit();
        ResolveData(pending);
    }

    // The two raw fields of an 8-byte directory entry. The high bit of Name marks a name string,
    // the high bit of Data a subdirectory; the remaining bits are then an offset from the tree's
    // start.
    struct TEntry {
        uint32_t Name = 0, Data = 0;
    };

    // The entries of the directory at tree offset Off; false (and no entries) when it lies
    // outside the tree, was visited before, or would overrun the byte budget.
    bool ReadDirectory(uint32_t Off, std::vector<TEntry>& Entries) {
        Entries.clear();
        // The offset is recorded before any other check, so each offset gets a single attempt
        // during the whole walk, at whatever level it appears.
        if (!fVisited.insert(Off).second)
            return false; // a loop, or a directory two entries share
        const uint64_t len = fTree.size();
        if (Off > len || len - Off < 16)
            return false;
        const uint8_t* d = fTree.data() + Off;
        // The header counts named and numbered entries separately and the entries follow one
        // another. Two named and three numbered ones give 16 + 8 * 5 = 56 bytes. The sum is
        // 64-bit, so two full 16-bit counts cannot overflow it.
        const uint64_t count = uint64_t{GetWordLE(d + 12)} + GetWordLE(d + 14);
        const uint64_t bytes = 16 + 8 * count;
        if (len - Off < bytes || !Spend(bytes))
            return false;
        Entries.resize(static_cast<size_t>(count));
        for (size_t i = 0; i < Entries.size(); ++i) {
            Entries[i].Name = GetCardinalLE(d + 16 + 8 * i);
            Entries[i].Data = GetCardinalLE(d + 16 + 8 * i + 4);
        }
        return true;
    }

    // A refused request takes nothing from the budget, so a smaller table or string met later may
    // still be accepted.
    bool Spend(uint64_t Bytes) {
        if (fBudget < Bytes)
            return false;
        fBudget -= Bytes;
        return true;
    }

    // The string of an entry's name or number; false when a name string lies outside the
    // tree or overruns the budget.
    bool EntryName(uint32_t Field, std::string& Out, uint32_t& Id) {
        Id = 0;
        // With the high bit clear the low 16 bits are the number: 0x0000000E becomes
        // "INTRESOURCE:14". This costs no budget, as no further tree bytes are read.
        if ((Field & 0x80000000u) == 0) {
            Id = Field & 0xFFFFu;
            Out = IntResourceName(Id);
            return true;
        }
        const uint64_t off = Field & 0x7FFFFFFFu, len = fTree.size();
        if (off > len || len - off < 2)
            return false;
        // The string starts with its length in UTF-16 units and has no terminator. Five units
        // therefore need, and spend, 2 + 10 = 12 bytes.
        const uint64_t chars = GetWordLE(fTree.data() + off);
        if (len - off - 2 < 2 * chars || !Spend(2 + 2 * chars))
            return false;
        Out = UTF16LEBytesToUTF8(fTree.data() + off + 2, static_cast<size_t>(2 * chars));
        return true;
    }

    // Serves for both fields of an entry, as the same bit is the flag in each: on Data it means a
    // subdirectory, on Name a name string.
    static bool IsDirectory(uint32_t Field) { return (Field & 0x80000000u) != 0; }
    static uint32_t DirectoryOffset(uint32_t Field) { return Field & 0x7FFFFFFFu; }

    // Types, then names, then languages: exactly three levels, so the walk is bounded
    // whatever the offsets say.
    void WalkTree(std::vector<TPendingName>& Pending) {
        // One vector for each level, because the outer loops are still iterating over their
        // entries while ReadDirectory refills the inner ones.
        std::vector<TEntry> types, names, langs;
        if (!ReadDirectory(0, types))
            return;
        for (const TEntry& te : types) {
            TRSResourceExtractor::TResourceType type;
            uint32_t typeId = 0;
            if (!IsDirectory(te.Data) || !EntryName(te.Name, type.Type, typeId))
                continue;
            // An unreadable directory drops the type. A readable one keeps it, even if none of its
            // names can be used and the list ends up empty.
            if (!ReadDirectory(DirectoryOffset(te.Data), names))
                continue;
            // This is the index the type will have once it is pushed after the loop over its
            // names, so nothing else may be added to fTypes in between.
            const size_t typeIndex = fTypes.size();
            for (const TEntry& ne : names) {
                TRSResourceExtractor::TResourceName name;
                uint32_t nameId = 0;
                if (!IsDirectory(ne.Data) || !EntryName(ne.Name, name.Name, nameId))
                    continue;
                if (!ReadDirectory(DirectoryOffset(ne.Data), langs))
                    continue;
                uint32_t dataOff = 0;
                // Only the chosen language is tried. If its 16-byte data entry does not fit in the
                // tree, the name is still listed below, without bytes, and the other languages are
                // not consulted.
                if (ChooseLanguage(langs, dataOff) && uint64_t{dataOff} + 16 <= fTree.size()) {
                    TPendingName p;
                    p.Type = typeIndex;
                    p.Name = type.Names.size();
                    p.Rva = GetCardinalLE(fTree.data() + dataOff);
                    p.Size = GetCardinalLE(fTree.data() + dataOff + 4);
                    Pending.push_back(p);
                }
                type.Names.push_back(std::move(name));
            }
            fTypes.push_back(std::move(type));
        }
    }

    // The data entry of language 0, else of English (US), else of the first language
    // that leads to a data entry.
    static bool ChooseLanguage(const std::vector<TEntry>& Langs, uint32_t& DataOff) {
        constexpr uint32_t kPreferred[] = {0x0000, 0x0409};
        for (uint32_t want : kPreferred)
            for (const TEntry& le : Langs)
                if (!IsDirectory(le.Name) && !IsDirectory(le.Data) && (le.Name & 0xFFFFu) == want) {
                    DataOff = le.Data;
                    return true;
                }
        for (const TEntry& le : Langs)
            if (!IsDirectory(le.Data)) {
                DataOff = le.Data;
                return true;
            }
        return false;
    }

    // Reads the file-backed parts of the sections that hold resource bytes (each part of
    // the file at most once, overlapping sections merged) and points the names at them.
    void ResolveData(const std::vector<TPendingName>& Pending) {
        struct TNeed {
            const TPendingName* Name;
            const TSection* Section;
        };
        std::vector<TNeed> needs;
        std::vector<std::pair<uint64_t, uint64_t>> ranges; // file ranges [first, last)
        for (const TPendingName& p : Pending) {
            const int32_t si = SectionOf(p.Rva);
            // Sizes are handed out as int32_t, so anything larger is left without data instead of
            // turning negative.
            if (si < 0 || p.Size > static_cast<uint32_t>(INT32_MAX))
                continue;
            const TSection& s = fSections[static_cast<size_t>(si)];
            const uint64_t off = p.Rva - s.VirtualAddress;
            // The first comparison keeps the subtraction from wrapping. With 0x1000 backed bytes,
            // a resource at 0xF00 may have up to 0x100 bytes.
            if (off > s.Backed || s.Backed - off < p.Size)
                continue; // beyond the bytes the file holds for the section
            // These pointers lead into Pending and fSections, which must not change until the last
            // loop is done.
            needs.push_back({&p, &s});
            // The range is the section's whole backed part, so the many resources of one section
            // produce equal ranges, which the merge below reduces to one read.
            if (s.Backed > 0)
                ranges.emplace_back(s.RawPtr, s.RawPtr + s.Backed);
        }
        // Sorting by start is what lets the merge compare each range with the current end only.
        std::sort(ranges.begin(), ranges.end());
        std::vector<TBlock> blocks;
        for (size_t i = 0; i < ranges.size();) {
            uint64_t first = ranges[i].first, last = ranges[i].second;
            // Ranges that overlap or touch are joined: [0x400, 0x1400) and [0x1000, 0x2000) become
            // [0x400, 0x2000), while [0x3000, 0x3800) stays a block of its own.
            for (++i; i < ranges.size() && ranges[i].first <= last; ++i)
                last = std::max(last, ranges[i].second);
            // Left uninitialized, since ReadAt either fills the whole array or the array is
            // dropped.
            auto data = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(last - first));
            if (!ReadAt(first, data.get(), last - first))
                continue;
            blocks.push_back({first, last - first, data.get()});
            // Moving the unique_ptr leaves the array where it is, so the address just stored in
            // blocks, and later in the names, stays valid however fBlocks grows.
            fBlocks.push_back(std::move(data));
            fBlockBytes += last - first;
        }
        for (const TNeed& n : needs) {
            // Turns the address into a file position: address 0x3010 in a section at 0x3000 with
            // data at 0x800 gives 0x810. Names for which no block is found keep their null
            // pointer.
            const uint64_t pos = n.Section->RawPtr + (n.Name->Rva - n.Section->VirtualAddress);
            auto& name = fTypes[n.Name->Type].Names[n.Name->Name];
            for (const TBlock& b : blocks)
                if (pos >= b.Pos && pos - b.Pos <= b.Len && b.Len - (pos - b.Pos) >= n.Name->Size) {
                    name.Data = b.Data + (pos - b.Pos);
                    name.Size = static_cast<int32_t>(n.Name->Size);
                    break;
                }
        }
    }

    TStream& fStream;
    std::vector<TRSResourceExtractor::TResourceType>& fTypes;
    std::vector<std::unique_ptr<uint8_t[]>>& fBlocks;
    uint64_t& fBlockBytes;
    uint64_t fFileSize = 0;
    // Both stay 0 when the header has no resource directory.
    uint32_t fResourceRva = 0, fResourceSize = 0;
    std::vector<TSection> fSections;
    std::vector<uint8_t> fTree; // the resource section from the tree's start
    uint64_t fBudget = 0;       // bytes left for directory tables and name strings
    std::set<uint32_t> fVisited;
};

TRSResourceExtractor::TRSResourceExtractor(const std::string& Filename) {
    std::unique_ptr<TStream> file;
    try {
        file = std::make_unique<TRSWideFileStream>(Filename, fmOpenRead | fmShareDenyWrite);
    } catch (const EStreamError&) {
        // fValid still has its initial false and the lists are empty, so the object is usable and
        // its queries find nothing.
        return; // not valid
    }
    // The file can be closed when the constructor ends, because the reader has copied the resource
    // bytes into fBlocks.
    Load(*file);
}

TRSResourceExtractor::TRSResourceExtractor(TStream& Stream) {
    Load(Stream);
}

TRSResourceExtractor::~TRSResourceExtractor() = default;

void TRSResourceExtractor::Load(TStream& Stream) {
    try {
        TRSResourceReader reader(Stream, fTypes, fBlocks, fBlockBytes);
        fValid = reader.Run();
    } catch (const EStreamError&) {
        fValid = false; // the stream failed under the reader
    } catch (const std::bad_alloc&) {
        fValid = false;
    }
    // The queries do not test fValid but rely on empty lists to find nothing, so whatever a failed
    // run stored has to go.
    if (!fValid) {
        fTypes.clear();
        fBlocks.clear();
        fBlockBytes = 0;
    }
}

int32_t TRSResourceExtractor::TypesCount() const {
    return static_cast<int32_t>(fTypes.size());
}

std::string TRSResourceExtractor::GetTypes(int32_t TypeIndex) const {
    if (TypeIndex < 0 || TypeIndex >= TypesCount())
        return {};
    return fTypes[static_cast<size_t>(TypeIndex)].Type;
}

std::string TRSResourceExtractor::GetFriendlyTypes(int32_t TypeIndex) const {
    if (TypeIndex < 0 || TypeIndex >= TypesCount())
        return {};
    return std::string(FriendlyTypeName(fTypes[static_cast<size_t>(TypeIndex)].Type));
}

// Four searches in order: type string, friendly name, then both again ignoring case. "Icon" thus
// finds a type literally named "Icon" before the numbered type 3, and "groupicon" is found only by
// the last search.
int32_t TRSResourceExtractor::IndexOfType(const std::string& TypeName) const {
    const int32_t n = TypesCount();
    for (bool ignoreCase : {false, true}) {
        const auto same = [&](std::string_view A) {
            return ignoreCase ? SameTextASCII(A, TypeName) : A == TypeName;
        };
        for (int32_t i = 0; i < n; ++i)
            if (same(fTypes[static_cast<size_t>(i)].Type))
                return i;
        for (int32_t i = 0; i < n; ++i)
            if (same(FriendlyTypeName(fTypes[static_cast<size_t>(i)].Type)))
                return i;
    }
    return -1;
}

int32_t TRSResourceExtractor::GetNamesCount(int32_t TypeIndex) const {
    if (TypeIndex < 0 || TypeIndex >= TypesCount())
        return 0;
    return static_cast<int32_t>(fTypes[static_cast<size_t>(TypeIndex)].Names.size());
}

// A bad TypeIndex needs no test of its own: GetNamesCount returns 0 for it, so every NameIndex is
// then out of range. The pointer refers to an element of the list and lasts as long as the list is
// unchanged.
const TRSResourceExtractor::TResourceName* TRSResourceExtractor::NameAt(int32_t TypeIndex,
                                                                        int32_t NameIndex) const {
    if (NameIndex < 0 || NameIndex >= GetNamesCount(TypeIndex))
        return nullptr;
    return &fTypes[static_cast<size_t>(TypeIndex)].Names[static_cast<size_t>(NameIndex)];
}

std::string TRSResourceExtractor::GetNames(int32_t TypeIndex, int32_t NameIndex) const {
    const TResourceName* n = NameAt(TypeIndex, NameIndex);
    return n ? n->Name : std::string();
}

// Compares the friendly name, so a type that carries the string "GroupIcon" as its own name counts
// as well as number 14.
bool TRSResourceExtractor::GetIsGroup(int32_t TypeIndex) const {
    const std::string f = GetFriendlyTypes(TypeIndex);
    return f == "GroupIcon" || f == "GroupCursor";
}

bool TRSResourceExtractor::GetIsGrouped(int32_t TypeIndex) const {
    const std::string f = GetFriendlyTypes(TypeIndex);
    return f == "Icon" || f == "Cursor";
}

// The gate for all group queries: a nonzero result promises at least the 6-byte header, and only
// then are Data and Size set. The type's kind must also agree with the type word stored in the
// header, so a cursor header under an icon group type is refused.
int32_t TRSResourceExtractor::GroupData(int32_t TypeIndex, int32_t NameIndex, const uint8_t*& Data,
                                        int32_t& Size) const {
    Data = nullptr;
    Size = 0;
    const std::string f = GetFriendlyTypes(TypeIndex);
    const int32_t kind = f == "GroupIcon" ? 1 : f == "GroupCursor" ? 2 : 0;
    const TResourceName* n = NameAt(TypeIndex, NameIndex);
    if (kind == 0 || n == nullptr || n->Data == nullptr || n->Size < kGroupHeaderSize)
        return 0;
    if (GetWordLE(n->Data) != 0 || GetWordLE(n->Data + 2) != kind)
        return 0;
    Data = n->Data;
    Size = n->Size;
    return kind;
}

// A resource of 48 bytes holds (48 - 6) / 14 = 3 entries, so a stored count of 5 is cut to 3.
int32_t TRSResourceExtractor::GetGroupCountFrames(int32_t TypeIndex, int32_t NameIndex) const {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    if (GroupData(TypeIndex, NameIndex, data, size) == 0)
        return 0;
    // A count beyond the entries the resource holds would send callers past its end.
    return std::min<int32_t>(GetWordLE(data + 4), (size - kGroupHeaderSize) / kGroupEntrySize);
}

TRSResourceExtractor::TFrame TRSResourceExtractor::GroupFrame(int32_t TypeIndex, int32_t NameIndex,
                                                              int32_t FrameIndex) const {
    TFrame r;
    const uint8_t* data = nullptr;
    int32_t size = 0;
    const int32_t kind = GroupData(TypeIndex, NameIndex, data, size);
    // The kind is tested first because data is null when it is 0. Past this line FrameIndex is
    // below 65535, which keeps the products that follow small.
    if (kind == 0 || FrameIndex < 0 || FrameIndex >= GetWordLE(data + 4))
        return r;
    if (kGroupHeaderSize + int64_t{kGroupEntrySize} * (FrameIndex + 1) > size)
        return r; // the entry is not held whole
    const uint8_t* e = data + kGroupHeaderSize + kGroupEntrySize * FrameIndex;
    r.Kind = kind;
    if (kind == 1) {
        r.Width = e[0] == 0 ? 256 : e[0];
        r.Height = e[1] == 0 ? 256 : e[1];
    } else {
        // Cursor entries use 16-bit sizes where icon entries use single bytes, so 0 has no special
        // meaning here. A stored height of 64 gives 32.
        r.Width = GetWordLE(e);
        r.Height = GetWordLE(e + 2) / 2; // stored for both planes
    }
    // The two layouts differ only in their first four bytes; bit depth and identifier sit at the
    // same offsets in both.
    r.Depth = GetWordLE(e + 6);
    r.Id = GetWordLE(e + 12);
    return r;
}

int32_t TRSResourceExtractor::GetGroupFrameWidth(int32_t TypeIndex, int32_t NameIndex,
                                                 int32_t FrameIndex) const {
    return GroupFrame(TypeIndex, NameIndex, FrameIndex).Width;
}

int32_t TRSResourceExtractor::GetGroupFrameHeight(int32_t TypeIndex, int32_t NameIndex,
                                                  int32_t FrameIndex) const {
    return GroupFrame(TypeIndex, NameIndex, FrameIndex).Height;
}

int32_t TRSResourceExtractor::GetGroupFrameDepth(int32_t TypeIndex, int32_t NameIndex,
                                                 int32_t FrameIndex) const {
    return GroupFrame(TypeIndex, NameIndex, FrameIndex).Depth;
}

std::string TRSResourceExtractor::GetGroupFrameName(int32_t TypeIndex, int32_t NameIndex,
                                                    int32_t FrameIndex) const {
    const TFrame f = GroupFrame(TypeIndex, NameIndex, FrameIndex);
    return f.Kind == 0 ? std::string() : IntResourceName(f.Id);
}

void TRSResourceExtractor::GetGroupAndFrame(int32_t TypeIndex, int32_t NameIndex, int32_t& GroupTypeIndex,
                                            int32_t& GroupIndex, int32_t& GroupFrameIndex) const {
    const std::string f = GetFriendlyTypes(TypeIndex);
    uint32_t groupType = 0;
    if (f == "Icon")
        groupType = kRTGroupIcon;
    else if (f == "Cursor")
        groupType = kRTGroupCursor;
    else
        return;
    // When the module lacks the group type this is -1, GetNamesCount then returns 0, and the loop
    // below does not run.
    GroupTypeIndex = IndexOfType(IntResourceName(groupType));
    const int32_t groups = GetNamesCount(GroupTypeIndex);
    // The "not found" result is stored before the search, so each early return below leaves the
    // outputs complete.
    GroupIndex = groups;
    GroupFrameIndex = -1;
    // Frame names are always "INTRESOURCE:" and a canonical number: compare numbers.
    uint32_t id = 0;
    const std::string name = GetNames(TypeIndex, NameIndex);
    // The string is rebuilt and compared because parsing also accepts leading zeros:
    // "INTRESOURCE:007" parses as 7 but is not the name of frame 7.
    if (!ParseIntResource(name, id) || name != IntResourceName(id))
        return;
    // Groups of a sound file do not overlap; a file whose groups share or overlap their
    // entries is searched no further than the bytes it holds, so a lying file cannot make
    // this quadratic.
    uint64_t budget = fBlockBytes;
    for (int32_t g = 0; g < groups; ++g) {
        const uint8_t* data = nullptr;
        int32_t size = 0;
        if (GroupData(GroupTypeIndex, g, data, size) == 0)
            continue;
        const int32_t frames = GetGroupCountFrames(GroupTypeIndex, g);
        // The cost of a group is charged before it is scanned. With 1000 bytes of blocks and
        // groups of 30 frames (420 bytes each), two are searched and the third ends the search, as
        // only 160 are left.
        if (budget < uint64_t{kGroupEntrySize} * static_cast<uint64_t>(frames))
            return;
        budget -= uint64_t{kGroupEntrySize} * static_cast<uint64_t>(frames);
        // GetGroupCountFrames counts only entries held whole, so reading the identifier at offset
        // 12 of each stays inside the resource.
        for (int32_t i = 0; i < frames; ++i)
            if (GetWordLE(data + kGroupHeaderSize + kGroupEntrySize * i + 12) == id) {
                GroupIndex = g;
                GroupFrameIndex = i;
                return;
            }
    }
}

// Null is the sign of missing bytes, not the length: an empty resource that was located gives a
// non-null pointer with length 0.
const void* TRSResourceExtractor::GetBuffer(int32_t TypeIndex, int32_t NameIndex,
                                            int32_t& BufferLength) const {
    BufferLength = 0;
    const TResourceName* n = NameAt(TypeIndex, NameIndex);
    if (n == nullptr || n->Data == nullptr)
        return nullptr;
    BufferLength = n->Size;
    return n->Data;
}

// An exact match anywhere in the list beats an earlier one that differs in case. A bad TypeIndex
// gives a count of 0, so the list is not indexed with it.
int32_t TRSResourceExtractor::IndexOfName(int32_t TypeIndex, const std::string& NameStr) const {
    const int32_t count = GetNamesCount(TypeIndex);
    for (bool ignoreCase : {false, true})
        for (int32_t i = 0; i < count; ++i) {
            const std::string& s = fTypes[static_cast<size_t>(TypeIndex)].Names[static_cast<size_t>(i)].Name;
            if (ignoreCase ? SameTextASCII(s, NameStr) : s == NameStr)
                return i;
        }
    return -1;
}

const void* TRSResourceExtractor::GetBuffer(const std::string& TypeStr, const std::string& NameStr,
                                            int32_t& BufferLength) const {
    // Cleared before the lookups so that the early returns below report length 0 together with
    // null.
    BufferLength = 0;
    const int32_t t = IndexOfType(TypeStr);
    if (t < 0)
        return nullptr;
    const int32_t n = IndexOfName(t, NameStr);
    if (n < 0)
        return nullptr;
    return GetBuffer(t, n, BufferLength);
}

// Goes from the group entry to a separate resource: frame identifier 5 of an icon group leads to
// type "INTRESOURCE:3", name "INTRESOURCE:5". A group can list a frame whose resource is absent,
// and the result is then null.
const void* TRSResourceExtractor::GetFrameBuffer(int32_t TypeIndex, int32_t NameIndex, int32_t FrameIndex,
                                                 int32_t& BufferLength) const {
    BufferLength = 0;
    const TFrame f = GroupFrame(TypeIndex, NameIndex, FrameIndex);
    if (f.Kind == 0)
        return nullptr;
    // The numbered frame type itself, never a named type that happens to be called "Icon".
    const int32_t t = IndexOfType(IntResourceName(f.Kind == 1 ? kRTIcon : kRTCursor));
    if (t < 0)
        return nullptr;
    const int32_t n = IndexOfName(t, IntResourceName(f.Id));
    if (n < 0)
        return nullptr;
    return GetBuffer(t, n, BufferLength);
}

const void* TRSResourceExtractor::GetBuffer(const TRSResourceBookmark* ResourceBookmark,
                                            int32_t& BufferLength) const {
    BufferLength = 0;
    if (ResourceBookmark == nullptr)
        return nullptr;
    // A negative frame index selects the resource itself; for a group that means the raw group
    // header and entries, not an image.
    if (ResourceBookmark->FrameIndex() < 0)
        return GetBuffer(ResourceBookmark->TypeIndex(), ResourceBookmark->NameIndex(), BufferLength);
    return GetFrameBuffer(ResourceBookmark->TypeIndex(), ResourceBookmark->NameIndex(),
                          ResourceBookmark->FrameIndex(), BufferLength);
}

// The indices are stored unchecked; a wrong one shows only when GetBuffer returns null for the
// bookmark. Each call adds a new object, even for equal indices, and it is kept until the
// extractor is destroyed.
TRSResourceBookmark* TRSResourceExtractor::GetResourceBookmark(int32_t TypeIndex, int32_t NameIndex,
                                                               int32_t FrameIndex) {
    if (!fValid)
        return nullptr;
    // Held through unique_ptr so that pointers returned earlier stay valid when the vector
    // reallocates.
    fBookmarks.push_back(std::make_unique<TRSResourceBookmark>(TypeIndex, NameIndex, FrameIndex));
    return fBookmarks.back().get();
}

} // namespace rs
