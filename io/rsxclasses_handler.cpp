/*
 * Loads a classic TIFF into memory as a list of pages, lets callers edit pages and tags by index,
 * and writes the result back with freshly computed offsets. Reading goes from the header along the
 * chain of directories; strips, tiles and JPEG streams are pulled in as blocks, and EXIF-like
 * sub-directories become nested lists. Values stay as raw bytes in the byte order of the handler,
 * which is why the getters and setters convert and why pages of the other order are refused.
 * Writing lays out the directories again and derives the length tags from the blocks, so it also
 * changes the pages held. Other image formats enter by being decoded and re-encoded as a TIFF in
 * memory.
 */
#include "rsxclasses_handler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "byteorder.h"
#include "rastrumio.h"
#include "rsdrawhelpers.h"
#include "rsioparams.h"
#include "rsstreams.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "rtlconsts.h"
#include "sysutils.h"

namespace rs {

namespace {

// Page directories are read at depth 0 and a directory at depth 4 drops its own sub-directories,
// so at most four nested levels hang below a page.
constexpr int32_t kMaxSubDepth = 4;
// Checked against the pages already in the handler plus those being read, so a long chain stops
// loading once the total gets there.
constexpr int32_t kMaxPages = 65536;

// Tags whose single value is the offset of another directory: EXIF, GPS and interoperability.
// ReadDirectory loads them as nested lists, and ChangeTagCode refuses to rename them.
bool IsSubDirTag(uint16_t Tag) {
    return Tag == 34665 || Tag == 34853 || Tag == 40965;
}

// The tag giving the lengths of the blocks of a data-offset tag, 0 for other tags.
uint16_t LengthTagOf(uint16_t Tag, uint16_t Version) {
    // A non-zero result also marks the tag as one whose data live in Blocks rather than in Value,
    // and both reader and writer branch on that. The header version matters because 48320 and
    // 48322 are treated as offsets under version 444 and as plain values otherwise.
    switch (Tag) {
    case 273:
        return 279;
    case 324:
        return 325;
    case 513:
        return 514;
    case 48320:
        return Version == 444 ? 48321 : 0;
    case 48322:
        return Version == 444 ? 48323 : 0;
    default:
        return 0;
    }
}

// The flag comes from the file header. Entry values are kept in that order and converted at each
// access, so a number must go through these helpers in both directions.
uint16_t Get16(const uint8_t* p, bool be) {
    return be ? GetWordBE(p) : GetWordLE(p);
}
uint32_t Get32(const uint8_t* p, bool be) {
    return be ? GetCardinalBE(p) : GetCardinalLE(p);
}
void Put16(uint8_t* p, uint16_t v, bool be) {
    be ? PutWordBE(p, v) : PutWordLE(p, v);
}
void Put32(uint8_t* p, uint32_t v, bool be) {
    be ? PutCardinalBE(p, v) : PutCardinalLE(p, v);
}

// Element i of an integer entry (BYTE, SHORT, LONG and their signed forms, IFD) as unsigned.
bool ElementU32(const TRSTIFFHandler::TEntry& E, uint32_t i, bool be, uint32_t& v) {
    // The element must lie within the declared count and within the bytes really held, as the two
    // can differ. On false, v is left as it was, so callers set their own default. Signed types
    // are not sign-extended: an SBYTE of -1 gives 255.
    const int32_t es = TIFFDataTypeSize(E.Type);
    if (i >= E.Count || es <= 0 || static_cast<size_t>(i + 1) * es > E.Value.size())
        return false;
    const uint8_t* p = E.Value.data() + static_cast<size_t>(i) * es;
    switch (E.Type) {
    case TIFF_BYTE:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED:
        v = p[0];
        return true;
    case TIFF_SHORT:
    case TIFF_SSHORT:
        v = Get16(p, be);
        return true;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_IFD:
        v = Get32(p, be);
        return true;
    default:
        return false;
    }
}

// An entry owns its nested list through a unique pointer, so it has no default copy. The nested
// entries are rebuilt recursively, and the result shares no storage with the source.
void DeepCopy(const TRSTIFFHandler::TEntry& Src, TRSTIFFHandler::TEntry& Dst) {
    Dst.Tag = Src.Tag;
    Dst.Type = Src.Type;
    Dst.Count = Src.Count;
    Dst.Value = Src.Value;
    Dst.Blocks = Src.Blocks;
    // Drops a list the target may still own, so that a source without a sub-directory yields a
    // target without one.
    Dst.Sub.reset();
    if (Src.Sub) {
        Dst.Sub = std::make_unique<TRSTIFFHandler::TEntries>();
        for (const auto& e : *Src.Sub) {
            Dst.Sub->emplace_back();
            DeepCopy(e, Dst.Sub->back());
        }
    }
}

// TIFF wants directory entries in ascending tag order. The stable sort leaves entries with the
// same tag in their former order.
void SortEntries(TRSTIFFHandler::TEntries& D) {
    std::stable_sort(D.begin(), D.end(), [](const auto& a, const auto& b) { return a.Tag < b.Tag; });
}

// Read may deliver less than asked for, so it is repeated until the count is met or nothing more
// comes. The result is the number of bytes obtained; callers compare it with the request to detect
// a truncated stream. The stream position is moved.
int64_t ReadUpToAt(TStream& S, int64_t At, void* Dest, int64_t Count) {
    S.SetPosition(At);
    int64_t got = 0;
    auto* d = static_cast<uint8_t*>(Dest);
    while (got < Count) {
        const int64_t n = S.Read(d + got, Count - got);
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

} // namespace

TRSTIFFHandler::TRSTIFFHandler() = default;
// The result of the read is not reported here: after a failure the handler simply holds no pages,
// so check the page count. The stream constructor behaves alike.
TRSTIFFHandler::TRSTIFFHandler(const std::string& FileName) {
    ReadFile(FileName);
}
TRSTIFFHandler::TRSTIFFHandler(TStream& Stream) {
    ReadStream(Stream);
}
TRSTIFFHandler::~TRSTIFFHandler() = default;

// Byte order and version are left as they were; the next successful header read replaces them.
void TRSTIFFHandler::FreeData() {
    fPages.clear();
}

bool TRSTIFFHandler::ReadFile(const std::string& FileName) {
    // A missing file returns before ReadStream is reached, so the pages held so far stay.
    if (!FileExists(FileName))
        return false;
    TRSWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return ReadStream(f);
}

// Reads eight bytes at the current position: the order mark, the version and the offset of the
// first directory. Results go to the caller's variables and not to the handler, so a refused
// stream changes neither byte order nor version.
bool TRSTIFFHandler::ReadHeader(TStream& S, bool& BigEndian, uint16_t& Version, uint32_t& First) {
    uint8_t h[8];
    const int64_t at = S.Position();
    if (at < 0 || ReadUpToAt(S, at, h, 8) != 8)
        return false;
    if (!((h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M')))
        return false;
    // The order has to be known before the next two fields are decoded. The bytes 49 49 2A 00 mean
    // little-endian, version 42; 4D 4D 00 2A give the same version in big-endian.
    BigEndian = h[0] == 'M';
    Version = Get16(h + 2, BigEndian);
    First = Get32(h + 4, BigEndian);
    // Version 43 is BigTIFF, whose 64-bit offsets do not fit the 12-byte entries parsed here.
    // Other numbers pass and are kept for writing.
    return Version != 43; // classic layout only
}

bool TRSTIFFHandler::ReadStream(TStream& Stream) {
    // The old pages go first, so a stream with a bad header leaves the handler empty.
    FreeData();
    bool be = false;
    uint16_t ver = 42;
    uint32_t first = 0;
    if (!ReadHeader(Stream, be, ver, first))
        return false;
    fBigEndian = be;
    fVersion = ver;
    return ReadPages(Stream, be, ver, first, 0);
}

// Follows the chain of directories and inserts the pages from Index on. A directory that cannot be
// read ends the chain; pages read before it are kept and the result is still true, so true does
// not promise that a page was added.
bool TRSTIFFHandler::ReadPages(TStream& S, bool be, uint16_t Version, uint32_t First, int32_t Index) {
    std::vector<uint32_t> visited;
    uint32_t off = First;
    int32_t at = std::clamp(Index, 0, GetPagesCount());
    // An offset of 0 ends the chain, and one below 8 would point into the header. The list of
    // offsets already seen stops a chain that links back to itself, which would otherwise repeat
    // its pages up to the limit.
    while (off >= 8 && std::find(visited.begin(), visited.end(), off) == visited.end() &&
           GetPagesCount() < kMaxPages) {
        visited.push_back(off);
        auto page = std::make_unique<TEntries>();
        uint32_t next = 0;
        // Starts empty for each page, so two pages may refer to the same sub-directory while a
        // loop within one page is still caught.
        std::vector<uint32_t> subVisited;
        if (!ReadDirectory(S, be, Version, off, 0, subVisited, *page, next))
            break;
        // Advancing the position after each insert keeps the file order: pages x and y read at
        // index 1 into A, B give A, x, y, B.
        fPages.insert(fPages.begin() + at, std::move(page));
        ++at;
        off = next;
    }
    return true;
}

bool TRSTIFFHandler::ReadDirectory(TStream& S, bool be, uint16_t Version, uint32_t Offset, int32_t Depth,
                                   std::vector<uint32_t>& Visited, TEntries& Out, uint32_t& Next) {
    // Works in three passes: decode the 12-byte entries, load the blocks that the offset tags
    // point to, then tidy old-style JPEG pages and sort. Next is set to 0 at once, so a failure or
    // a missing link field ends the page chain.
    Next = 0;
    const int64_t size = S.Size();
    uint8_t b2[2];
    if (int64_t{Offset} + 2 > size || ReadUpToAt(S, Offset, b2, 2) != 2)
        return false;
    const uint32_t n = Get16(b2, be);
    // Checks the size of the table against the stream before it is allocated. For 10 entries at
    // offset 8 the stream needs at least 8 + 2 + 120 = 130 bytes.
    if (int64_t{Offset} + 2 + int64_t{n} * 12 > size)
        return false;
    std::vector<uint8_t> table(static_cast<size_t>(n) * 12);
    if (ReadUpToAt(S, int64_t{Offset} + 2, table.data(), static_cast<int64_t>(table.size())) !=
        static_cast<int64_t>(table.size()))
        return false;
    uint8_t nb[4] = {};
    // A stream that ends right after the entries is accepted and counts as the last page.
    if (ReadUpToAt(S, int64_t{Offset} + 2 + int64_t{n} * 12, nb, 4) == 4)
        Next = Get32(nb, be);
    for (uint32_t k = 0; k < n; ++k) {
        const uint8_t* e = table.data() + 12 * k;
        TEntry en;
        en.Tag = Get16(e, be);
        en.Type = Get16(e + 2, be);
        en.Count = Get32(e + 4, be);
        const int32_t es = TIFFDataTypeSize(en.Type);
        // The product is taken in 64 bits, as a 32-bit count times an element size of 8 would
        // overflow. Unknown types give 0 here and are handled apart below.
        const uint64_t bytes = uint64_t{en.Count} * static_cast<uint64_t>(std::max(es, 0));
        // A sub-directory tag with another type or count is not followed and is kept as an
        // ordinary value.
        if (IsSubDirTag(en.Tag) && (en.Type == TIFF_LONG || en.Type == TIFF_IFD) && en.Count == 1) {
            const uint32_t sub = Get32(e + 8, be);
            if (Depth >= kMaxSubDepth || std::find(Visited.begin(), Visited.end(), sub) != Visited.end())
                continue; // a sub-directory met again (or too deep) is dropped
            // Noted before the recursive call, so that a sub-directory pointing back to itself is
            // recognised from within.
            Visited.push_back(sub);
            auto list = std::make_unique<TEntries>();
            uint32_t ignored = 0;
            // A sub-directory that cannot be read loses its tag, but the rest of the directory is
            // still read. Its own link to a next directory is ignored.
            if (!ReadDirectory(S, be, Version, sub, Depth + 1, Visited, *list, ignored))
                continue;
            en.Sub = std::move(list);
            Out.push_back(std::move(en));
            continue;
        }
        if (es <= 0) {
            // With four bytes in Value the writer puts them back into the entry unchanged, so tags
            // of unknown type survive a round trip. GetValueRAW returns null for them.
            en.Value.assign(e + 8, e + 12); // unknown type: the value field as it stands
        } else if (bytes > 4) {
            // More than four bytes do not fit the entry, whose last field is then an offset. Three
            // SHORTs take 6 bytes and are stored elsewhere; two take 4 and are stored inline.
            const uint32_t at = Get32(e + 8, be);
            if (static_cast<int64_t>(bytes) >= size || int64_t{at} + static_cast<int64_t>(bytes) > size)
                break; // data that cannot be in the stream end the directory
            en.Value.resize(static_cast<size_t>(bytes));
            if (ReadUpToAt(S, at, en.Value.data(), static_cast<int64_t>(bytes)) !=
                static_cast<int64_t>(bytes))
                break;
        } else {
            // Inline data are left-justified in the field, so one SHORT is its first two bytes
            // whichever the byte order.
            en.Value.assign(e + 8, e + 8 + bytes);
        }
        Out.push_back(std::move(en));
    }
    // Blocks of the data-offset tags.
    for (TEntry& en : Out) {
        const uint16_t lenTag = LengthTagOf(en.Tag, Version);
        if (!lenTag || en.Sub)
            continue;
        const TEntry* lens = nullptr;
        for (const TEntry& l : Out)
            if (l.Tag == lenTag)
                lens = &l;
        // The count comes from the file, so the number of blocks is capped at 1048576.
        for (uint32_t i = 0; i < en.Count && i < 1u << 20; ++i) {
            uint32_t off = 0, len = 0;
            // An offset or length that cannot be read becomes 0. A missing length thus gives an
            // empty block, which still takes its place so that later blocks keep their index.
            if (!ElementU32(en, i, be, off))
                off = 0;
            if (!lens || !ElementU32(*lens, i, be, len))
                len = 0;
            // A block is cut at the end of the stream: offset 900 and length 200 in a stream of
            // 1000 bytes give 100 bytes. A short read trims it further.
            const int64_t avail = std::max<int64_t>(0, size - int64_t{off});
            std::vector<uint8_t> block(static_cast<size_t>(std::min<int64_t>(len, avail)));
            if (!block.empty())
                block.resize(static_cast<size_t>(
                    ReadUpToAt(S, off, block.data(), static_cast<int64_t>(block.size()))));
            en.Blocks.push_back(std::move(block));
        }
        // The file offsets mean nothing once the data are in memory, so they are discarded and the
        // count becomes the number of blocks. GetInteger therefore gives 0 for such a tag, and
        // GetTagLength gives the block count.
        en.Count = static_cast<uint32_t>(en.Blocks.size());
        en.Type = TIFF_LONG;
        en.Value.clear();
    }
    // An old-style JPEG page keeps its interchange stream only.
    auto has = [&](uint16_t t) {
        return std::any_of(Out.begin(), Out.end(), [t](const TEntry& x) { return x.Tag == t; });
    };
    uint32_t comp = 0;
    for (const TEntry& en : Out)
        if (en.Tag == 259)
            ElementU32(en, 0, be, comp);
    // Compression 6 is old-style JPEG. With the whole stream held under 513, the strips and the
    // separate table tags refer to the same image by file offsets; WriteDirectory makes a new 273
    // from the stream.
    if (comp == 6 && has(273) && has(513))
        std::erase_if(Out, [](const TEntry& x) {
            return x.Tag == 273 || x.Tag == 519 || x.Tag == 520 || x.Tag == 521;
        });
    SortEntries(Out);
    return true;
}

void TRSTIFFHandler::WriteFile(const std::string& FileName, int32_t page) {
    TRSWideFileStream f(FileName, fmCreate);
    WriteStream(f, page);
    // Reached only when WriteStream has not thrown.
    f.Commit();
}

// Writes one page, or the whole list when the page index is out of range, as with -1. Offsets are
// absolute stream positions, so output that starts at position 100 contains offsets counted from 0
// and not from its header.
void TRSTIFFHandler::WriteStream(TStream& S, int32_t page) {
    const bool be = fBigEndian;
    const int64_t base = S.Position();
    bool failed = false;
    uint8_t h[8];
    h[0] = h[1] = be ? 'M' : 'I';
    Put16(h + 2, fVersion, be);
    // A provisional value; the loop overwrites it with the real position of the first page, or the
    // empty case sets it to 0.
    Put32(h + 4, static_cast<uint32_t>(base + 8), be);
    SafeStreamWrite(S, failed, h, 8);
    std::vector<TEntries*> pages;
    if (page < 0 || page >= GetPagesCount()) {
        for (auto& p : fPages)
            pages.push_back(p.get());
    } else {
        pages.push_back(fPages[static_cast<size_t>(page)].get());
    }
    // Position of the link to fill in next: first the field in the header, then the end of each
    // directory written. A page's position is known only when its turn comes, so the link before
    // it is patched afterwards.
    int64_t prevNext = base + 4;
    for (TEntries* p : pages) {
        // Directories start on an even offset, as TIFF requires, so an odd position gets one zero
        // byte.
        if (S.Position() & 1) {
            const uint8_t z = 0;
            SafeStreamWrite(S, failed, &z, 1);
        }
        const int64_t at = S.Position();
        if (at > 0xFFFFFFFFLL)
            failed = true;
        uint8_t b[4];
        Put32(b, static_cast<uint32_t>(at), be);
        S.SetPosition(prevNext);
        SafeStreamWrite(S, failed, b, 4);
        S.SetPosition(at);
        int64_t dataEnd = 0;
        WriteDirectory(S, *p, failed, prevNext, dataEnd);
        // Patching and table writing move the position about; the next page must start behind the
        // data of this one.
        S.SetPosition(dataEnd);
        if (failed)
            break;
    }
    // Without pages the first offset has to be 0, or the header would point to a directory that
    // does not exist.
    if (pages.empty()) {
        uint8_t b[4] = {};
        S.SetPosition(base + 4);
        SafeStreamWrite(S, failed, b, 4);
        S.SetPosition(base + 8);
    }
    if (failed)
        throw EWriteError(SWriteError());
}

// Starts at the current stream position, leaves room for the entry table, writes the data behind
// it and the table last, when the offsets are known. NextField returns where the link to the next
// page belongs, DataEnd the first position after the output. Dir itself is altered: length tags
// are replaced and entries sorted, so tag indexes found earlier may no longer fit.
void TRSTIFFHandler::WriteDirectory(TStream& S, TEntries& Dir, bool& Failed, int64_t& NextField,
                                    int64_t& DataEnd) {
    const bool be = fBigEndian;
    // The length tags follow the blocks as held.
    std::vector<TEntry> lengths;
    for (const TEntry& x : Dir) {
        const uint16_t lenTag = LengthTagOf(x.Tag, fVersion);
        if (!lenTag || x.Sub)
            continue;
        TEntry len;
        len.Tag = lenTag;
        len.Type = TIFF_LONG;
        len.Count = static_cast<uint32_t>(x.Blocks.size());
        len.Value.resize(x.Blocks.size() * 4);
        for (size_t i = 0; i < x.Blocks.size(); ++i)
            Put32(len.Value.data() + 4 * i, static_cast<uint32_t>(x.Blocks[i].size()), be);
        // Collected apart and added after the loop, because growing Dir while iterating over it
        // would invalidate the iteration.
        lengths.push_back(std::move(len));
    }
    for (TEntry& len : lengths) {
        // Lengths held from reading may no longer match the blocks, so they give way to the new
        // ones.
        std::erase_if(Dir, [&](const TEntry& x) { return x.Tag == len.Tag && !x.Sub; });
        Dir.push_back(std::move(len));
    }
    SortEntries(Dir);
    // Needed for a page that holds a JPEG stream but no strip tag, which is what ReadDirectory
    // leaves of an old-style JPEG page.
    const bool addStrip = std::any_of(Dir.begin(), Dir.end(), [](const TEntry& x) { return x.Tag == 513; }) &&
                          std::none_of(Dir.begin(), Dir.end(), [](const TEntry& x) { return x.Tag == 273; });
    // The final entry count must be fixed before data are placed, since it decides where they
    // start. With 3 entries at position 8, the table takes 2 + 36 + 4 bytes and the data begin at
    // 50.
    const size_t n = Dir.size() + (addStrip ? 1 : 0);
    const int64_t at = S.Position();
    int64_t end = at + 2 + 12 * static_cast<int64_t>(n) + 4;
    std::vector<uint8_t> table;
    table.reserve(2 + 12 * n + 4);
    table.resize(2);
    Put16(table.data(), static_cast<uint16_t>(n), be);
    // Appends data at the running end and returns their position for the entry. An odd end is
    // padded first when even is set. A position beyond 32 bits sets Failed, because the offset
    // field could not hold it.
    auto place = [&](const void* data, size_t len, bool even) -> uint32_t {
        if (even && (end & 1)) {
            const uint8_t z = 0;
            S.SetPosition(end);
            SafeStreamWrite(S, Failed, &z, 1);
            ++end;
        }
        const int64_t pos = end;
        if (pos + static_cast<int64_t>(len) > 0xFFFFFFFFLL)
            Failed = true;
        S.SetPosition(pos);
        for (size_t done = 0; done < len && !Failed;) {
            // SafeStreamWrite is given a 32-bit length, so large blocks go out in pieces of at
            // most 1 GiB.
            const size_t piece = std::min<size_t>(len - done, size_t{1} << 30);
            SafeStreamWrite(S, Failed, static_cast<const uint8_t*>(data) + done, static_cast<int32_t>(piece));
            done += piece;
        }
        end = pos + static_cast<int64_t>(len);
        return static_cast<uint32_t>(pos);
    };
    // Entries are gathered in memory and not written yet, as the stream position is busy with the
    // data. They must come in tag order, which the sorted Dir provides.
    auto addEntry = [&](uint16_t tag, uint16_t type, uint32_t count, const uint8_t* field) {
        uint8_t e[12] = {};
        Put16(e, tag, be);
        Put16(e + 2, type, be);
        Put32(e + 4, count, be);
        std::memcpy(e + 8, field, 4);
        table.insert(table.end(), e, e + 12);
    };
    int64_t sosAt = -1;
    for (TEntry& en : Dir) {
        uint8_t field[4] = {};
        if (en.Sub) {
            if (end & 1) {
                const uint8_t z = 0;
                S.SetPosition(end);
                SafeStreamWrite(S, Failed, &z, 1);
                ++end;
            }
            // The nested call starts writing at the stream position, so this has to precede it.
            // The end it reports becomes the new running end, and its link field keeps the zeros
            // of a chain's end.
            S.SetPosition(end);
            Put32(field, static_cast<uint32_t>(end), be);
            int64_t subNext = 0, subEnd = 0;
            WriteDirectory(S, *en.Sub, Failed, subNext, subEnd);
            end = subEnd;
            addEntry(en.Tag, TIFF_LONG, 1, field);
        } else if (LengthTagOf(en.Tag, fVersion)) {
            std::vector<uint8_t> offs(en.Blocks.size() * 4);
            for (size_t i = 0; i < en.Blocks.size(); ++i) {
                const auto& blk = en.Blocks[i];
                // Blocks get new positions here, whatever offsets they had in the source file.
                const uint32_t pos = place(blk.data(), blk.size(), true);
                Put32(offs.data() + 4 * i, pos, be);
                // FF DA is the JPEG start-of-scan marker. The first one in the first block is
                // noted as an absolute position: a block at 200 with the marker at index 600 gives
                // 800. Without a marker the end of the block is used.
                if (en.Tag == 513 && i == 0)
                    for (size_t j = 0; j + 1 < blk.size(); ++j)
                        if (blk[j] == 0xFF && blk[j + 1] == 0xDA) {
                            sosAt = int64_t{pos} + static_cast<int64_t>(j);
                            break;
                        }
                if (en.Tag == 513 && i == 0 && sosAt < 0)
                    sosAt = int64_t{pos} + static_cast<int64_t>(blk.size());
            }
            // A single offset fits the entry itself. Three blocks need an array of 12 bytes, which
            // is stored as data with its own offset.
            if (offs.size() <= 4)
                std::memcpy(field, offs.data(), offs.size());
            else
                Put32(field, place(offs.data(), offs.size(), true), be);
            addEntry(en.Tag, TIFF_LONG, static_cast<uint32_t>(en.Blocks.size()), field);
        } else if (en.Value.size() > 4) {
            Put32(field, place(en.Value.data(), en.Value.size(), true), be);
            addEntry(en.Tag, en.Type, en.Count, field);
        } else {
            // Shorter values fill the field from the left and the remaining bytes stay 0.
            std::memcpy(field, en.Value.data(), en.Value.size());
            addEntry(en.Tag, en.Type, en.Count, field);
        }
    }
    if (addStrip) {
        // The strip of an old-style JPEG page starts at the scan inside its stream.
        uint8_t field[4] = {};
        Put32(field, static_cast<uint32_t>(std::max<int64_t>(sosAt, 0)), be);
        uint8_t e[12] = {};
        Put16(e, 273, be);
        Put16(e + 2, TIFF_LONG, be);
        Put32(e + 4, 1, be);
        std::memcpy(e + 8, field, 4);
        // Kept in tag order: 273 goes before every larger tag.
        size_t pos = 2;
        // Starts behind the two-byte count and moves on by whole entries, comparing the tag at the
        // front of each.
        while (pos < table.size() && Get16(table.data() + pos, be) < 273)
            pos += 12;
        table.insert(table.begin() + static_cast<std::ptrdiff_t>(pos), e, e + 12);
    }
    // For the directory of 3 entries at position 8 this is 8 + 2 + 36 = 46, the four bytes just
    // before the data.
    NextField = at + 2 + 12 * static_cast<int64_t>(n);
    // Zeros mark the end of the chain. They stay for the last page and are overwritten by
    // WriteStream when another page follows.
    table.insert(table.end(), 4, 0);
    S.SetPosition(at);
    SafeStreamWrite(S, Failed, table.data(), static_cast<int32_t>(table.size()));
    // A directory without outside data ends with its table, otherwise with the last data placed.
    DataEnd = std::max(end, at + static_cast<int64_t>(table.size()));
}

// ---------------------------------------------------------------------------
// Pages

TRSTIFFHandler::TEntries& TRSTIFFHandler::PageAt(int32_t pageIndex) {
    // Unlike EntryAt, this throws for a bad page index, so the editing methods that call it report
    // the error to the caller.
    if (pageIndex < 0 || pageIndex >= GetPagesCount())
        throw EListError(SListIndexError(pageIndex));
    return *fPages[static_cast<size_t>(pageIndex)];
}

int32_t TRSTIFFHandler::InsertPage(int32_t pageIndex) {
    // An index out of range, including -1, means append. The result is the index really used,
    // which the caller needs to fill the page.
    if (pageIndex < 0 || pageIndex >= GetPagesCount())
        pageIndex = GetPagesCount();
    fPages.insert(fPages.begin() + pageIndex, std::make_unique<TEntries>());
    return pageIndex;
}

int32_t TRSTIFFHandler::InsertPage(int32_t pageIndex, TRSTIFFHandler& sourceHandler, int32_t sourcePage) {
    const int32_t at = InsertPage(pageIndex);
    // A source page that does not exist leaves the new page empty. So does a source handler of the
    // other byte order, because CopyTag then copies nothing.
    if (sourcePage >= 0 && sourcePage < sourceHandler.GetPagesCount())
        for (int32_t t = 0; t < sourceHandler.GetTagsCount(sourcePage); ++t)
            CopyTag(sourcePage, t, sourceHandler, at);
    return at;
}

bool TRSTIFFHandler::InsertTIFFStream(TStream& Stream, int32_t pageIndex) {
    bool be = false;
    uint16_t ver = 42;
    uint32_t first = 0;
    if (!ReadHeader(Stream, be, ver, first))
        return false;
    // A handler has one byte order for its values and its output, so a stream of the other order
    // cannot join existing pages.
    if (!fPages.empty() && be != fBigEndian)
        return false;
    // An empty handler has no values to clash with and takes over the order and version of the
    // stream.
    if (fPages.empty()) {
        fBigEndian = be;
        fVersion = ver;
    }
    return ReadPages(Stream, be, ver, first, pageIndex < 0 ? GetPagesCount() : pageIndex);
}

bool TRSTIFFHandler::InsertTIFFFile(const std::string& FileName, int32_t pageIndex) {
    if (!FileExists(FileName))
        return false;
    TRSWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return InsertTIFFStream(f, pageIndex);
}

bool TRSTIFFHandler::InsertPageAsStream(TStream& Stream, int32_t pageIndex) {
    // Accepts image formats that TRastrumIO can load: the stream is decoded to a bitmap, saved as
    // TIFF in memory and read back as pages. The result is also subject to the byte order check in
    // InsertTIFFStream.
    TRSBitmap bmp;
    TRastrumIO io;
    io.SetAttachedRSBitmap(&bmp);
    if (!io.LoadFromStream(Stream, 0) || io.Aborting())
        return false;
    // An image that came as JPEG is stored with JPEG compression inside the TIFF as well.
    if (io.Params().FileType() == ft::JPEG)
        io.Params().SetTIFF_Compression(TIOTIFFCompression::ioTIFF_JPEG);
    TMemoryStream m;
    io.SaveToStreamTIFF(m);
    if (io.Aborting())
        return false;
    // Saving leaves the position behind the data, while the header is read from the current
    // position.
    m.SetPosition(0);
    return InsertTIFFStream(m, pageIndex);
}

bool TRSTIFFHandler::InsertPageAsImage(TObject* viewer, int32_t pageIndex) {
    // A null viewer, one of another class, or one without a filled bitmap gives false before
    // anything is encoded.
    auto* io = dynamic_cast<TRastrumIO*>(viewer);
    if (!io || !io->AttachedRSBitmap() || io->AttachedRSBitmap()->IsEmpty())
        return false;
    TMemoryStream m;
    io->SaveToStreamTIFF(m);
    if (io->Aborting())
        return false;
    m.SetPosition(0);
    return InsertTIFFStream(m, pageIndex);
}

bool TRSTIFFHandler::InsertPageAsFile(const std::string& FileName, int32_t pageIndex) {
    if (!FileExists(FileName))
        return false;
    TRSWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return InsertPageAsStream(f, pageIndex);
}

void TRSTIFFHandler::DeletePage(int32_t pageIndex) {
    // Called for its range check alone: it throws before the list is touched.
    PageAt(pageIndex);
    fPages.erase(fPages.begin() + pageIndex);
}

void TRSTIFFHandler::ExchangePage(int32_t Index1, int32_t Index2) {
    PageAt(Index1);
    PageAt(Index2);
    // Swaps the owning pointers, so the entries themselves are not copied.
    std::swap(fPages[static_cast<size_t>(Index1)], fPages[static_cast<size_t>(Index2)]);
}

void TRSTIFFHandler::MovePage(int32_t CurIndex, int32_t NewIndex) {
    PageAt(CurIndex);
    PageAt(NewIndex);
    auto p = std::move(fPages[static_cast<size_t>(CurIndex)]);
    fPages.erase(fPages.begin() + CurIndex);
    // NewIndex is the final position, since the page has already been taken out: moving 0 to 2 in
    // A, B, C, D gives B, C, A, D.
    fPages.insert(fPages.begin() + NewIndex, std::move(p));
}

// ---------------------------------------------------------------------------
// Tags

const TRSTIFFHandler::TEntry* TRSTIFFHandler::EntryAt(int32_t pageIndex, int32_t tagIndex) const {
    // A bad page index gives null, which the getters turn into a neutral result, but a bad tag
    // index on an existing page throws. That includes the -1 of FindTag, so test its result before
    // passing it on.
    if (pageIndex < 0 || pageIndex >= GetPagesCount())
        return nullptr;
    const TEntries& d = *fPages[static_cast<size_t>(pageIndex)];
    if (tagIndex < 0 || tagIndex >= static_cast<int32_t>(d.size()))
        throw EListError(SListIndexError(tagIndex));
    return &d[static_cast<size_t>(tagIndex)];
}

int32_t TRSTIFFHandler::GetTagsCount(int32_t pageIndex) const {
    return pageIndex >= 0 && pageIndex < GetPagesCount()
               ? static_cast<int32_t>(fPages[static_cast<size_t>(pageIndex)]->size())
               : 0;
}

int32_t TRSTIFFHandler::FindTag(int32_t pageIndex, uint16_t tagCode) const {
    if (pageIndex < 0 || pageIndex >= GetPagesCount())
        return -1;
    const TEntries& d = *fPages[static_cast<size_t>(pageIndex)];
    // Searched from the front, because new tags are appended and the list is sorted only on
    // reading and writing. The index holds until tags are added, deleted or sorted.
    for (size_t i = 0; i < d.size(); ++i)
        if (d[i].Tag == tagCode)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TRSTIFFHandler::GetTagCode(int32_t pageIndex, int32_t tagIndex) const {
    const TEntry* e = EntryAt(pageIndex, tagIndex);
    return e ? e->Tag : -1;
}
int32_t TRSTIFFHandler::GetTagType(int32_t pageIndex, int32_t tagIndex) const {
    const TEntry* e = EntryAt(pageIndex, tagIndex);
    return e ? e->Type : 0;
}
int32_t TRSTIFFHandler::GetTagLength(int32_t pageIndex, int32_t tagIndex) const {
    const TEntry* e = EntryAt(pageIndex, tagIndex);
    // Counts elements, not bytes. For a tag with blocks it is the number of blocks.
    return e ? static_cast<int32_t>(e->Count) : 0;
}
int32_t TRSTIFFHandler::GetTagLengthInBytes(int32_t pageIndex, int32_t tagIndex) const {
    const TEntry* e = EntryAt(pageIndex, tagIndex);
    // Five SHORTs give 10. The product is formed in 64 bits and capped at the largest int32_t. For
    // a tag with blocks this is the size of its offset array, not of the image data.
    return e ? static_cast<int32_t>(
                   std::min<int64_t>(int64_t{e->Count} * std::max(TIFFDataTypeSize(e->Type), 0), INT32_MAX))
             : 0;
}

std::string TRSTIFFHandler::GetTagDescription(int32_t pageIndex, int32_t tagIndex) const {
    return GetTagDescription(GetTagCode(pageIndex, tagIndex));
}

std::string TRSTIFFHandler::GetTagDescription(int32_t tagCode) {
    static const std::pair<int32_t, const char*> kNames[] = {{254, "NewSubfileType"},
                                                             {255, "SubfileType"},
                                                             {256, "ImageWidth"},
                                                             {257, "ImageLength"},
                                                             {258, "BitsPerSample"},
                                                             {259, "Compression"},
                                                             {262, "PhotometricInterpretation"},
                                                             {263, "Thresholding"},
                                                             {264, "CellWidth"},
                                                             {265, "CellHeight"},
                                                             {266, "FillOrder"},
                                                             {269, "DocumentName"},
                                                             {270, "ImageDescription"},
                                                             {271, "Manufacturer"},
                                                             {272, "Model"},
                                                             {273, "StripOffsets"},
                                                             {274, "Orientation"},
                                                             {277, "SamplesPerPixel"},
                                                             {278, "RowsPerStrip"},
                                                             {279, "StripByteCounts"},
                                                             {280, "MinSampleValue"},
                                                             {281, "MaxSampleValue"},
                                                             {282, "XResolution"},
                                                             {283, "YResolution"},
                                                             {284, "PlanarConfiguration"},
                                                             {285, "PageName"},
                                                             {286, "XPosition"},
                                                             {287, "YPosition"},
                                                             {288, "FreeOffsets"},
                                                             {289, "FreeByteCounts"},
                                                             {290, "GratResponseUnit"},
                                                             {291, "GrayResponseCurve"},
                                                             {292, "T4Options"},
                                                             {293, "T6Options"},
                                                             {296, "ResolutionUnit"},
                                                             {297, "PageNumber"},
                                                             {301, "TransferFunction"},
                                                             {305, "Software"},
                                                             {306, "DateTime"},
                                                             {315, "Artist"},
                                                             {316, "HostComputer"},
                                                             {317, "Predictor"},
                                                             {318, "WhitePoint"},
                                                             {319, "PrimaryChromaticities"},
                                                             {320, "ColorMap"},
                                                             {321, "HalftoneHints"},
                                                             {322, "TileWidth"},
                                                             {323, "TileLength"},
                                                             {324, "TileOffsets"},
                                                             {325, "TileByteCounts"},
                                                             {326, "BadFaxLines"},
                                                             {327, "CleanFaxData"},
                                                             {328, "ConsecutiveBadFaxLines"},
                                                             {330, "SubIFDs"},
                                                             {332, "InkSet"},
                                                             {333, "InkNames"},
                                                             {334, "NumberOfInks"},
                                                             {336, "DotRange"},
                                                             {337, "TargetPrinter"},
                                                             {338, "ExtraSamples"},
                                                             {339, "SampleFormat"},
                                                             {340, "SMinSampleValue"},
                                                             {341, "SMaxSampleValue"},
                                                             {342, "TransferRange"},
                                                             {347, "JPEGTables"},
                                                             {512, "JPEGProc"},
                                                             {513, "JPEGInterchangeFormat"},
                                                             {514, "JPEGInterchangeFormatLength"},
                                                             {515, "JPEGRestartInterval"},
                                                             {517, "JPEGLosslessPredictors"},
                                                             {518, "JPEGPointTransforms"},
                                                             {519, "JPEGQTables"},
                                                             {520, "JPEGDCTables"},
                                                             {521, "JPEGACTables"},
                                                             {529, "YCbCrCoefficients"},
                                                             {530, "YCbCrSubSampling"},
                                                             {531, "YCbCrPositioning"},
                                                             {532, "ReferenceBlackWhite"},
                                                             {700, "XMP"},
                                                             {32932, "Imaging Wang annot."},
                                                             {33432, "Copyright"},
                                                             {33723, "IPTC info"},
                                                             {34377, "PhotoshopTags"},
                                                             {34665, "Sub EXIF"},
                                                             {34675, "ICC Color Profile"},
                                                             {34853, "GPS IFD"},
                                                             {37398, "EP Standard"},
                                                             {40965, "Interoperability IFD"},
                                                             {50706, "DNGVersion"}};
    // A plain search by code; the -1 that GetTagCode gives for a bad page ends as "Unknown" too.
    for (const auto& [code, name] : kNames)
        if (code == tagCode)
            return name;
    return "Unknown";
}

const uint8_t* TRSTIFFHandler::GetValueRAW(int32_t pageIndex, int32_t tagIndex, int32_t arrayIndex) const {
    const TEntry* e = EntryAt(pageIndex, tagIndex);
    const int32_t es = e ? TIFFDataTypeSize(e->Type) : 0;
    // Also null for sub-directories and tags with blocks, whose Value is empty. The pointer leads
    // into the entry's own buffer, so it lasts only as long as that value is kept, and the bytes
    // are in the handler's byte order.
    if (!e || es <= 0 || arrayIndex < 0 || static_cast<size_t>(arrayIndex + 1) * es > e->Value.size())
        return nullptr;
    return e->Value.data() + static_cast<size_t>(arrayIndex) * es;
}

int32_t TRSTIFFHandler::GetInteger(int32_t pageIndex, int32_t tagIndex, int32_t arrayIndex) const {
    // A missing element and a type without a case, such as RATIONAL or DOUBLE, both give 0, so a 0
    // alone does not prove that the tag holds one. For ASCII the result is the code of one
    // character.
    const TEntry* e = EntryAt(pageIndex, tagIndex);
    const uint8_t* p = GetValueRAW(pageIndex, tagIndex, arrayIndex);
    if (!e || !p)
        return 0;
    switch (e->Type) {
    case TIFF_BYTE:
    case TIFF_ASCII:
    case TIFF_UNDEFINED:
        return p[0];
    case TIFF_SBYTE:
        return static_cast<int8_t>(p[0]);
    case TIFF_SHORT:
    case TIFF_SSHORT:
        return Get16(p, fBigEndian);
    case TIFF_LONG:
    case TIFF_SLONG:
        return static_cast<int32_t>(Get32(p, fBigEndian));
    default:
        return 0;
    }
}

double TRSTIFFHandler::GetFloat(int32_t pageIndex, int32_t tagIndex, int32_t arrayIndex) const {
    // Covers the fractional types only; integer tags give 0 here and belong to GetInteger, so
    // check GetTagType when the type is not known.
    const TEntry* e = EntryAt(pageIndex, tagIndex);
    const uint8_t* p = GetValueRAW(pageIndex, tagIndex, arrayIndex);
    if (!e || !p)
        return 0;
    const bool be = fBigEndian;
    switch (e->Type) {
    case TIFF_RATIONAL: {
        const uint32_t d = Get32(p + 4, be);
        // A denominator of 0 is replaced by 1 to avoid a division by zero: 72/0 reads as 72, and
        // 3/2 as 1.5.
        return static_cast<double>(Get32(p, be)) / (d ? d : 1);
    }
    case TIFF_SRATIONAL: {
        const int32_t d = static_cast<int32_t>(Get32(p + 4, be));
        return static_cast<double>(static_cast<int32_t>(Get32(p, be))) / (d ? d : 1);
    }
    case TIFF_FLOAT: {
        // The bits are first assembled as an integer in the right byte order and then copied into
        // the float, which avoids a misaligned or type-punned access.
        const uint32_t bits = Get32(p, be);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    case TIFF_DOUBLE: {
        const uint64_t bits = be ? GetUInt64BE(p) : GetUInt64LE(p);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    default:
        return 0;
    }
}

std::string TRSTIFFHandler::GetString(int32_t pageIndex, int32_t tagIndex) const {
    // Lets the -1 of a failed FindTag pass as an empty string instead of an exception.
    if (tagIndex < 0)
        return {};
    const TEntry* e = EntryAt(pageIndex, tagIndex);
    if (!e)
        return {};
    const size_t n = std::min(
        e->Value.size(), static_cast<size_t>(int64_t{e->Count} * std::max(TIFFDataTypeSize(e->Type), 0)));
    size_t len = n;
    // Removes the terminator and zero padding at the end; zeros between characters stay, as they
    // separate strings within one ASCII tag.
    while (len > 0 && e->Value[len - 1] == 0)
        --len;
    return std::string(e->Value.begin(), e->Value.begin() + static_cast<std::ptrdiff_t>(len));
}

// Sets a tag by replacing the entries with this code, whatever they held, and appending a new one,
// so tag indexes on the page can shift. The buffer must provide dataNum elements of tagType,
// already in the handler's byte order, and must not lie inside the entry being replaced, which is
// erased before the copy.
void TRSTIFFHandler::SetValueRAW(int32_t pageIndex, uint16_t tagCode, uint16_t tagType, int32_t dataNum,
                                 const void* buffer) {
    TEntries& d = PageAt(pageIndex);
    std::erase_if(d, [&](const TEntry& x) { return x.Tag == tagCode; });
    TEntry e;
    e.Tag = tagCode;
    e.Type = tagType;
    e.Count = static_cast<uint32_t>(std::max(dataNum, 0));
    e.Value.assign(static_cast<size_t>(e.Count) * static_cast<size_t>(std::max(TIFFDataTypeSize(tagType), 0)),
                   0);
    // Without a buffer the value keeps the zeros it was filled with.
    if (buffer && !e.Value.empty())
        std::memcpy(e.Value.data(), buffer, e.Value.size());
    d.push_back(std::move(e));
}

void TRSTIFFHandler::SetValue(int32_t pageIndex, uint16_t tagCode, uint16_t tagType, double value) {
    const bool be = fBigEndian;
    uint8_t b[8] = {};
    switch (tagType) {
    case TIFF_BYTE:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED:
        // Going through int64_t cuts the fraction and then keeps the low bits, so -1 becomes 255.
        // Converting a negative double straight to an unsigned type would be undefined.
        b[0] = static_cast<uint8_t>(static_cast<int64_t>(value));
        break;
    case TIFF_SHORT:
    case TIFF_SSHORT:
        Put16(b, static_cast<uint16_t>(static_cast<int64_t>(value)), be);
        break;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_IFD:
        Put32(b, static_cast<uint32_t>(static_cast<int64_t>(value)), be);
        break;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL: {
        int32_t num = 0, den = 1;
        // The unsigned form cannot express a negative number, so such a value is stored as 0.
        const double v = tagType == TIFF_RATIONAL ? std::max(value, 0.0) : value;
        FloatToFraction(num, den, v, 5e-9);
        Put32(b, static_cast<uint32_t>(num), be);
        Put32(b + 4, static_cast<uint32_t>(den), be);
        break;
    }
    case TIFF_FLOAT: {
        const float f = static_cast<float>(value);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Put32(b, bits, be);
        break;
    }
    case TIFF_DOUBLE: {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        be ? PutUInt64BE(b, bits) : PutUInt64LE(b, bits);
        break;
    }
    default:
        // A type that has no single-number form, ASCII among them, leaves the tag present with a
        // count of 0.
        SetValueRAW(pageIndex, tagCode, tagType, 0, nullptr);
        return;
    }
    SetValueRAW(pageIndex, tagCode, tagType, 1, b);
}

void TRSTIFFHandler::SetValue(int32_t pageIndex, uint16_t tagCode, const std::string& value) {
    std::vector<uint8_t> bytes(value.begin(), value.end());
    // The terminating zero belongs to the ASCII value and its count: "abc" has count 4 and still
    // fits inside the directory entry.
    bytes.push_back(0);
    SetValueRAW(pageIndex, tagCode, TIFF_ASCII, static_cast<int32_t>(bytes.size()), bytes.data());
}

void TRSTIFFHandler::CopyTag(int32_t srcPageIndex, int32_t srcTagIndex, const TRSTIFFHandler& source,
                             int32_t dstPageIndex) {
    // Values are copied as raw bytes, so a source of the other byte order is ignored. Bad page
    // indexes and a negative tag index are ignored as well, while a tag index past the end throws
    // in EntryAt.
    if (srcPageIndex < 0 || srcPageIndex >= source.GetPagesCount() || dstPageIndex < 0 ||
        dstPageIndex >= GetPagesCount() || srcTagIndex < 0 || source.fBigEndian != fBigEndian)
        return;
    const TEntry* src = source.EntryAt(srcPageIndex, srcTagIndex);
    TEntry copy;
    // Copied before the target's entry is erased, so the source stays readable even when both are
    // the same page.
    DeepCopy(*src, copy);
    TEntries& d = PageAt(dstPageIndex);
    std::erase_if(d, [&](const TEntry& x) { return x.Tag == copy.Tag; });
    d.push_back(std::move(copy));
}

void TRSTIFFHandler::DeleteTag(int32_t pageIndex, int32_t tagIndex) {
    if (tagIndex < 0)
        return;
    // Checks the tag index and throws before the erase; a bad page index passes here and throws in
    // PageAt.
    EntryAt(pageIndex, tagIndex);
    TEntries& d = PageAt(pageIndex);
    d.erase(d.begin() + tagIndex);
}

void TRSTIFFHandler::ChangeTagCode(int32_t pageIndex, int32_t tagIndex, uint16_t newCode) {
    EntryAt(pageIndex, tagIndex);
    TEntry& e = PageAt(pageIndex)[static_cast<size_t>(tagIndex)];
    // Reader and writer choose how to store a tag by its code, so renaming one with blocks or a
    // sub-directory would separate the data from their handling. Such calls are ignored.
    if (e.Sub || LengthTagOf(e.Tag, fVersion) || IsSubDirTag(e.Tag))
        return;
    // The entry keeps its place in the list; the order by tag is restored when the page is
    // written.
    e.Tag = newCode;
}

void TRSTIFFHandler::SaveTagToFile(int32_t pageIndex, int32_t tagIndex, const std::string& fileName) const {
    if (tagIndex < 0)
        return;
    const TEntry* e = EntryAt(pageIndex, tagIndex);
    if (!e)
        return;
    TMemoryStream m;
    if (e->Sub) {
        // WriteDirectory takes byte order and version from its handler, so the scratch one must
        // match this one for the copied bytes to keep their meaning.
        TRSTIFFHandler scratch;
        scratch.fBigEndian = fBigEndian;
        scratch.fVersion = fVersion;
        // A copy is needed because WriteDirectory sorts the list and replaces length tags, while
        // this method must leave the page unchanged.
        TEntries copy;
        for (const TEntry& x : *e->Sub) {
            copy.emplace_back();
            DeepCopy(x, copy.back());
        }
        bool failed = false;
        int64_t next = 0, end = 0;
        // The directory starts at position 0 of the file without a TIFF header, and its offsets
        // count from there.
        scratch.WriteDirectory(m, copy, failed, next, end);
    } else if (!e->Blocks.empty()) {
        // Strips or tiles are joined in index order with nothing between them, so the file alone
        // does not show where one ends.
        for (const auto& b : e->Blocks)
            if (!b.empty())
                m.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
    } else if (!e->Value.empty()) {
        // Written as held: numbers appear in the handler's byte order, and text with its
        // terminating zero if it has one.
        m.WriteBuffer(e->Value.data(), static_cast<int64_t>(e->Value.size()));
    }
    m.SaveToFile(fileName);
}

} // namespace rs
