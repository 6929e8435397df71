// libFuzzer target for the TIFF directory machinery: arbitrary bytes are read as a TIFF
// (classic or BigTIFF): every directory of the chain is loaded and every tag read in every
// form; the EXIF, GPS and interoperability sub-directories are opened through the tags
// reader; the first directory is written again by the directory writer and must read back
// to the same values. Maker notes: the EXIF maker note of the file, and the input itself
// read as a note, are parsed, written and parsed again (the normalised data must be the
// same), and relocated in a copy of the input.
//
// Build and run (from the repository root; the libraries of a clang build with RS_FUZZ=ON,
// see tests/fuzz/CMakeLists.txt):
//   cmake --build build/fuzz --target tiffifd_fuzz
//   mkdir -p /tmp/tiffifd_corpus && cp tests/fuzz/corpus/tiffifd/* /tmp/tiffifd_corpus/ &&
//   build/fuzz/tests/fuzz/tiffifd_fuzz -max_total_time=600 -rss_limit_mb=2048 /tmp/tiffifd_corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "rsstreams.h"
#include "rsxclasses.h"

using namespace rs;

namespace {

using rs::fuzz::Fail;

// Every read of every tag of the loaded directory.
void ReadEveryTag(TRSTIFFIFDReader& r) {
    for (int32_t i = 0; i < r.NumTags && i < 256; ++i) {
        const uint16_t tag =
            r.IsBigTIFF ? r.BigIFD[static_cast<size_t>(i)].IdTag : r.IFD[static_cast<size_t>(i)].IdTag;
        const int64_t n = r.GetDataNum(i);
        (void)r.GetDataType(i);
        (void)r.GetDataPos(i);
        if (r.GetDataLengthInBytes(i) < 0)
            Fail();
        for (int64_t k : {int64_t(0), int64_t(1), n - 1, n, int64_t(1) << 40})
            (void)r.GetItem(i, k);
        (void)r.ReadInteger(tag, 0, 0);
        (void)r.ReadRational(tag, 1, 0);
        (void)r.ReadURational(tag, 0, 0);
        std::vector<int64_t> a;
        const int32_t c = r.ReadArrayIntegers(a, tag);
        if (c != 0 && static_cast<size_t>(c) != a.size())
            Fail();
        (void)r.ReadRawDataAsArrayOfByte(tag);
        (void)r.ReadRawData(tag);
        (void)r.ReadString(tag, true);
        (void)r.ReadString(tag, false);
        (void)r.ReadWideString(tag);
    }
}

// The loaded directory written again (little-endian, classic) reads back to the same
// elements for every tag whose values lie in the stream.
void Rewrite(TRSTIFFIFDReader& r) {
    TMemoryStream s;
    s.WriteBuffer("II*\0\0\0\0\0", 8);
    bool aborting = false;
    TRSTIFFIFDWriter w;
    std::vector<std::pair<uint16_t, std::vector<int64_t>>> values;
    for (int32_t i = 0; i < r.NumTags && i < 256; ++i) {
        const uint16_t tag =
            r.IsBigTIFF ? r.BigIFD[static_cast<size_t>(i)].IdTag : r.IFD[static_cast<size_t>(i)].IdTag;
        const uint16_t type = r.GetDataType(i);
        const int32_t es = TIFFDataTypeSize(type);
        std::vector<int64_t> a;
        if (es == 0 || es == 8 || r.FindTAG(tag) != i || r.ReadArrayIntegers(a, tag) == 0 || a.size() > 4096)
            continue;
        std::vector<uint8_t> b(a.size() * static_cast<size_t>(es));
        for (size_t k = 0; k < a.size(); ++k)
            for (int32_t j = 0; j < es; ++j)
                b[k * static_cast<size_t>(es) + static_cast<size_t>(j)] =
                    static_cast<uint8_t>(static_cast<uint64_t>(a[k]) >> (8 * j));
        const int32_t before = w.Count();
        if (b.size() <= 4) {
            uint32_t field = 0;
            for (size_t j = 0; j < b.size(); ++j)
                field |= uint32_t(b[j]) << (8 * j);
            w.AddTag(tag, type, static_cast<int32_t>(a.size()), field);
        } else {
            // Written as bytes (count = bytes), then given its element count.
            w.WriteArrayOfByte(s, tag, type, b, aborting);
            if (w.Count() != before + 1)
                Fail();
            w.GetTag(before).DataNum = static_cast<uint32_t>(a.size());
        }
        values.emplace_back(tag, std::move(a));
    }
    const int64_t dir = w.WriteIFD(s, 0, aborting);
    if (aborting)
        Fail();
    uint8_t off[4];
    PutCardinalLE(off, static_cast<uint32_t>(dir));
    s.SetPosition(4);
    s.WriteBuffer(off, 4);
    s.SetPosition(0);
    TRSTIFFIFDReader back;
    int32_t count = 0;
    if (!values.empty() != LoadTIFFIFDChain(s, count, 0, back, false))
        Fail();
    // Each tag once (FindTAG above kept the first of repeated ones).
    for (const auto& [tag, want] : values) {
        std::vector<int64_t> got;
        back.ReadArrayIntegers(got, tag);
        if (got != want)
            Fail();
    }
}

// Reads a note, writes it, reads the written note: the normalised data agree.
void NoteRoundTrip(TStream& s, int64_t pos, int32_t size, bool le) {
    TRSTagsHandler h;
    s.SetPosition(pos);
    if (!h.ReadFromStream(s, size, le, 0, false))
        return;
    (void)h.GetString(1);
    (void)h.GetRationalIndexed(2, 1, 0);
    std::vector<int64_t> a;
    (void)h.GetIntegerArray(3, a);
    TMemoryStream out;
    out.WriteBuffer("xyz", 3);
    const int32_t len = h.WriteToStream(out, 0);
    if (len == 0)
        return;
    if (out.Size() != 3 + len)
        Fail();
    TRSTagsHandler back;
    out.SetPosition(3);
    if (!back.ReadFromStream(out, len, le, 0, true))
        Fail();
    if (back.Data().Size() != h.Data().Size() ||
        std::memcmp(back.Data().Memory(), h.Data().Memory(), static_cast<size_t>(h.Data().Size())) != 0)
        Fail();
    TRSTagsHandler copy;
    copy.Assign(back);
    if (copy.TagsCount() != h.TagsCount())
        Fail();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TRSMemStream s(data, static_cast<int64_t>(size));

    // Every directory of the chain.
    TRSTIFFIFDReader r;
    int32_t count = 0;
    LoadTIFFIFDChain(s, count, -1, r, false);
    if (count < 0)
        Fail();
    for (int32_t page = 0; page < count && page < 32; ++page) {
        s.SetPosition(0);
        int32_t c2 = 0;
        if (!LoadTIFFIFDChain(s, c2, page, r, false))
            continue;
        ReadEveryTag(r);
        if (page == 0)
            Rewrite(r);
    }

    // Sub-directories and the maker note.
    s.SetPosition(0);
    auto tags = TRSTIFTagsReader::CreateFromStream(s, 0);
    for (int32_t sub : {34665, 34853, 40965, 330}) {
        auto d = TRSTIFTagsReader::CreateFromIFD(*tags, sub);
        (void)d->GetString(1);
        (void)d->GetRational(2, 0);
        if (sub == 34665 && d->TagExists(37500)) {
            const int32_t t = d->IFD().FindTAG(37500);
            const int64_t at = d->IFD().GetDataPos(t);
            const int64_t n = d->IFD().GetDataNum(t);
            if (at >= 0 && n > 0 && n <= static_cast<int64_t>(size))
                NoteRoundTrip(s, at, static_cast<int32_t>(n), d->IFD().LittleEndian);
        }
    }

    // The input read as a maker note at its start, in either byte order.
    if (size > 0 && size <= 1 << 20) {
        NoteRoundTrip(s, 0, static_cast<int32_t>(size), (data[0] & 1) != 0);
        // Relocated in a copy.
        std::vector<uint8_t> copy(data, data + size);
        TMemoryStream m;
        m.WriteBuffer(copy.data(), static_cast<int64_t>(copy.size()));
        TRSTagsHandlerRelocator rel(m, size > 1 ? data[1] % size : 0, static_cast<int64_t>(size),
                                    (data[0] & 2) != 0);
        const int32_t changed = rel.Relocate();
        if (changed > 256 || m.Size() != static_cast<int64_t>(size))
            Fail();
    }
    return 0;
}
