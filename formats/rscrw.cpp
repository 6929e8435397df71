/*
 * Reads metadata and embedded JPEGs out of the nested heaps of a CRW stream. The public functions
 * wrap the caller's stream in a reader that turns heap positions into stream positions, check the
 * header, then let a recursive walker pass the entries it finds to a callback. The callback fills
 * parameters at once but only remembers which JPEG entry suits best, so a full decode happens
 * once, after the walk. The reader's byte order is set by the header check, so that check has to
 * come before multi-byte reads. The public readers put the stream back where it stood before they
 * return.
 */
#include "rscrw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "classes.h"
#include "datetime.h"
#include "rastrumio.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsxbitmaps.h"
#include "rsxclasses.h"
#include "rsxplugins.h"

namespace rs {

namespace {

constexpr int32_t kHeaderSize = 14;
constexpr int32_t kEntrySize = 10;
constexpr int32_t kMaxTableEntries = 256;

// Tag numbers (bits 0..13 of an entry's tag).
constexpr uint16_t kDescription = 0x0805, kMakeModel = 0x080A, kFirmware = 0x080B, kISO = 0x101C,
                   kFocal = 0x1029, kCameraSettings = 0x102A, kShotInfo = 0x102D, kTime = 0x180E,
                   kImageSize = 0x1810, kExposure = 0x1818, kJPEG1 = 0x2007, kJPEG2 = 0x2008;
// Compared with an entry's tag after the top two bits are masked off. An entry with one of these
// numbers has its value walked as a further heap.
constexpr uint16_t kHeapTags[] = {0x2800, 0x2807, 0x3000, 0x3002, 0x3003, 0x3004, 0x300A, 0x300B};

// Random access to the stream, from the header's position.
class THeapReader {
  public:
    explicit THeapReader(TStream& S) : fStream(S), fBase(S.Position()) {
        const int64_t size = S.Size();
        fSize = size > fBase ? size - fBase : 0;
    }
    int64_t Size() const { return fSize; }
    bool Little() const { return fLittle; }
    void SetLittle(bool L) { fLittle = L; }
    // Count bytes at Pos; false (Out untouched beyond what arrived) unless all are there.
    bool Read(int64_t Pos, void* Out, int64_t Count) {
        // The count is compared with the bytes left, not Pos + Count with the size, so a huge
        // count cannot overflow the sum. With 100 bytes, position 98 and count 4 fail because only
        // 2 remain.
        if (Pos < 0 || Count < 0 || Pos > fSize || Count > fSize - Pos)
            return false;
        fStream.SetPosition(fBase + Pos);
        return fStream.ReadFully(Out, Count) == Count;
    }
    bool Word(int64_t Pos, uint32_t& V) {
        uint8_t b[2];
        if (!Read(Pos, b, 2))
            return false;
        V = fLittle ? (b[0] | (uint32_t{b[1]} << 8)) : ((uint32_t{b[0]} << 8) | b[1]);
        return true;
    }
    bool DWord(int64_t Pos, uint32_t& V) {
        uint8_t b[4];
        if (!Read(Pos, b, 4))
            return false;
        // The bytes are widened to uint32_t before shifting; as plain int, a top byte of 0x80 or
        // more shifted by 24 would reach the sign bit.
        V = fLittle ? (b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24))
                    : ((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
        return true;
    }
    bool Float(int64_t Pos, float& V) {
        uint32_t bits;
        if (!DWord(Pos, bits))
            return false;
        // The bits are assembled in the file's byte order first and then copied unchanged, which
        // avoids reading an integer through a float pointer.
        std::memcpy(&V, &bits, 4);
        return true;
    }
    // Bytes of a value, at most the bytes the stream still holds.
    std::vector<uint8_t> Bytes(int64_t Pos, int64_t Count) {
        if (Pos < 0 || Pos >= fSize)
            return {};
        // An entry's stated size is not checked against the stream during the walk, so it is cut
        // here before it decides an allocation. A short read then gives an empty vector rather
        // than a partly filled one.
        Count = std::clamp<int64_t>(Count, 0, fSize - Pos);
        std::vector<uint8_t> v(static_cast<size_t>(Count));
        if (!Read(Pos, v.data(), Count))
            v.clear();
        return v;
    }
    void Restore() { fStream.SetPosition(fBase); }
    TStream& Stream() { return fStream; }
    int64_t Base() const { return fBase; }

  private:
    TStream& fStream;
    int64_t fBase;
    int64_t fSize = 0;
    bool fLittle = true;
};

// The header: byte order, signature and the root heap's offset.
bool ReadHeapHeader(THeapReader& R, uint32_t& RootOffset) {
    uint8_t h[kHeaderSize];
    if (!R.Read(0, h, kHeaderSize))
        return false;
    if (h[0] == 'I' && h[1] == 'I')
        R.SetLittle(true);
    else if (h[0] == 'M' && h[1] == 'M')
        R.SetLittle(false);
    else
        return false;
    if (std::memcmp(h + 6, "HEAPCCDR", 8) != 0)
        return false;
    // The root offset lies between the byte order mark and the signature, and can only be decoded
    // once SetLittle has run.
    return R.DWord(2, RootOffset);
}

// Where a value lies, not its bytes, so an entry can be kept after the walk and read later through
// the same reader. Size is as the file states it and may reach past the stream's end; users of it
// must clip or check.
struct TEntry {
    uint16_t Tag = 0; // bits 0..13
    int64_t Pos = 0;  // of the value
    int64_t Size = 0; // of the value
};

// Walks heaps depth first, handing every entry to Visit (a heap entry too, before it is
// walked). Bounded as the header says.
template <typename TVisit> class THeapWalker {
  public:
    THeapWalker(THeapReader& R, TVisit& Visit) : fR(R), fVisit(Visit) {}

    // Start and Length delimit one heap. Recording the pair before reading anything stops a heap
    // that names itself, directly or through a child, from being walked again, and the depth limit
    // bounds the recursion. The Length test also covers a root offset beyond the stream, where the
    // length comes out negative.
    void Walk(int64_t Start, int64_t Length, int32_t Depth) {
        if (Depth > kCRWMaxHeapDepth || Length < 4 || !fSeen.insert({Start, Length}).second)
            return;
        uint32_t tableOffset = 0;
        // A heap's last four bytes hold its table's offset from the heap's start. For Start 14 and
        // Length 100 the offset is read at 110; if it is 60, the table is at 74, its count takes
        // two bytes and the first entry stands at 76.
        if (!fR.DWord(Start + Length - 4, tableOffset))
            return;
        const int64_t table = Start + tableOffset;
        uint32_t count = 0;
        if (!fR.Word(table, count))
            return;
        count = std::min<uint32_t>(count, kMaxTableEntries);
        for (uint32_t i = 0; i < count; ++i) {
            // The counter belongs to the walker, not to the call, so nested heaps draw on one
            // budget. Once it is spent, the enclosing loops stop at their next entry too.
            if (++fEntries > kCRWMaxEntries)
                return;
            const int64_t at = table + 2 + int64_t{kEntrySize} * i;
            uint32_t tag = 0, size = 0, offset = 0;
            if (!fR.Word(at, tag) || !fR.DWord(at + 2, size) || !fR.DWord(at + 6, offset))
                return;
            TEntry e;
            e.Tag = static_cast<uint16_t>(tag & 0x3FFF);
            // The top two bits say where the value is. Tag 0x501C has 1 there and the number
            // 0x101C, so its value is the 8 bytes after the tag, where other entries keep size and
            // offset.
            if ((tag >> 14) == 1) {
                e.Pos = at + 2; // the value is the entry's own 8 bytes
                e.Size = 8;
            } else {
                // Offsets count from the start of the heap that holds the entry, not from the file
                // header.
                e.Pos = Start + offset;
                e.Size = size;
            }
            if (e.Pos < 0 || e.Pos >= fR.Size())
                return;
            fVisit(e);
            if (std::find(std::begin(kHeapTags), std::end(kHeapTags), e.Tag) != std::end(kHeapTags))
                Walk(e.Pos, e.Size, Depth + 1);
        }
    }

  private:
    THeapReader& fR;
    TVisit& fVisit;
    std::set<std::pair<int64_t, int64_t>> fSeen;
    int32_t fEntries = 0;
};

// False means only that the header was not accepted. A walk that stops early on a damaged heap
// still gives true, and what was visited until then stands.
template <typename TVisit> bool WalkCRW(THeapReader& R, TVisit& Visit) {
    uint32_t root = 0;
    if (!ReadHeapHeader(R, root))
        return false;
    THeapWalker<TVisit> walker(R, Visit);
    // The root heap runs from its offset to the end of the stream, so its table offset is found in
    // the stream's last four bytes.
    walker.Walk(root, R.Size() - root, 0);
    return true;
}

// The size of the JPEG stored in the value; false when it does not read as one.
// The value's bytes in a stream of their own; false when there are none.
bool ValueStream(THeapReader& R, const TEntry& E, TMemoryStream& S) {
    const std::vector<uint8_t> bytes = R.Bytes(E.Pos, E.Size);
    if (bytes.empty())
        return false;
    S.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    S.SetPosition(0);
    return true;
}

// Reads the JPEG's parameters without decoding its pixels, which keeps it cheap enough to call for
// each candidate during a walk. W and H may have been written even when the result is false.
bool JPEGSize(THeapReader& R, const TEntry& E, int32_t& W, int32_t& H) {
    TMemoryStream s;
    if (!ValueStream(R, E, s))
        return false;
    TRastrumIO io;
    if (!io.ParamsFromStream(s, ft::JPEG) || io.Aborting())
        return false;
    W = io.Params().Width();
    H = io.Params().Height();
    return W > 0 && H > 0;
}

bool DecodeHeapJPEG(THeapReader& R, const TEntry& E, TRSBitmap& Bitmap) {
    TMemoryStream s;
    if (!ValueStream(R, E, s))
        return false;
    // Decoding goes into a local bitmap that is assigned only on success, so a broken JPEG leaves
    // the caller's bitmap as it was.
    TRSBitmap decoded;
    std::unique_ptr<TRastrumIO> io = TRastrumIO::CreateFromBitmap(&decoded);
    if (!io->LoadFromStreamJpeg(s) || io->Aborting() || decoded.IsEmpty())
        return false;
    Bitmap.Assign(&decoded);
    return true;
}

// The JPEG kept so far: the smallest (Smallest) or the largest of the walk.
struct TJPEGChoice {
    bool Smallest = true;
    bool Found = false;
    TEntry Entry;
    int32_t W = 0, H = 0;

    void Offer(THeapReader& R, const TEntry& E) {
        int32_t w = 0, h = 0;
        if (!JPEGSize(R, E, w, h))
            return;
        // A replacement must beat the kept image strictly in both dimensions; otherwise the
        // earlier one stays. With 160 x 120 kept as the smallest, 80 x 60 replaces it but 80 x 120
        // does not.
        const bool better = !Found || (Smallest ? (w < W && h < H) : (w > W && h > H));
        if (better) {
            Found = true;
            Entry = E;
            W = w;
            H = h;
        }
    }
};

// A string of the value: up to a zero byte or the value's end, from Skip bytes in.
std::string ValueString(const std::vector<uint8_t>& V, size_t& Skip) {
    // Skip is both input and output, so repeated calls step through consecutive strings. For AB,
    // zero, CD, zero the first call gives AB and sets Skip to 3, the second gives CD and sets it
    // to 6. Skip can end up past the value, hence the limit; a further call then gives an empty
    // string.
    const size_t start = std::min(Skip, V.size());
    size_t end = start;
    while (end < V.size() && V[end] != 0)
        ++end;
    std::string s(V.begin() + static_cast<std::ptrdiff_t>(start),
                  V.begin() + static_cast<std::ptrdiff_t>(end));
    Skip = end + 1;
    return s;
}

struct TNoteRecord {
    uint16_t Tag = 0;
    std::vector<uint16_t> Values;
};

// Writes the two camera records as the maker note: a count, 12-byte entries of 16-bit values
// (type 3), the values after the table; values of up to 4 bytes sit in the entry itself, as
// the tags handler reads them.
void WriteMakerNote(TRSTagsHandler& Note, const std::vector<TNoteRecord>& Records) {
    std::vector<uint8_t> out;
    auto put16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    put16(static_cast<uint32_t>(Records.size()));
    // Offsets count from the start of the note, and the first free byte follows the table. Two
    // records put it at 2 + 24 = 26; if the first has 3 values it gets offset 26, and the next
    // stored list would begin at 32.
    uint32_t data = 2 + 12 * static_cast<uint32_t>(Records.size());
    for (const TNoteRecord& r : Records) {
        put16(r.Tag);
        put16(3);
        put32(static_cast<uint32_t>(r.Values.size()));
        if (r.Values.size() <= 2) {
            put16(r.Values.empty() ? 0 : r.Values[0]);
            put16(r.Values.size() < 2 ? 0 : r.Values[1]);
        } else {
            put32(data);
            data += 2 * static_cast<uint32_t>(r.Values.size());
        }
    }
    // Must use the same order and the same more-than-two test as the table loop, or the offsets
    // already written would point at the wrong values.
    for (const TNoteRecord& r : Records)
        if (r.Values.size() > 2)
            for (uint16_t v : r.Values)
                put16(v);
    Note.Clear();
    // Has to agree with put16 and put32, which emit the low byte first whatever order the CRW file
    // uses.
    Note.SetLittleEndian(true);
    if (!out.empty())
        Note.Data().WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
    Note.Update();
}

} // namespace

bool IsCRWHeapStream(TStream& Stream) {
    THeapReader r(Stream);
    uint32_t root = 0;
    const bool ok = ReadHeapHeader(r, root);
    r.Restore();
    return ok;
}

void ParseCRWHeap(TStream& Stream, TIOParams& Params) {
    THeapReader r(Stream);
    TJPEGChoice thumb;
    std::vector<TNoteRecord> notes;
    // Runs during the walk, so when a tag occurs more than once the later entry overwrites the
    // parameters set by the earlier one.
    auto visit = [&](const TEntry& e) {
        switch (e.Tag) {
        case kDescription:
        case kMakeModel:
        case kFirmware: {
            const std::vector<uint8_t> v = r.Bytes(e.Pos, e.Size);
            size_t at = 0;
            const std::string first = ValueString(v, at);
            if (e.Tag == kDescription) {
                Params.SetEXIF_ImageDescription(first);
            } else if (e.Tag == kFirmware) {
                Params.SetEXIF_Software(first);
            } else {
                Params.SetEXIF_Make(first);
                // The value holds make and model one after the other; at was moved past the first
                // string's zero byte, so this call picks up the second.
                Params.SetEXIF_Model(ValueString(v, at));
            }
            break;
        }
        case kISO: {
            uint32_t iso = 0;
            if (r.Word(e.Pos, iso))
                Params.SetEXIF_ISOSpeedRatings(0, static_cast<int32_t>(iso));
            break;
        }
        case kFocal: {
            uint32_t focal = 0;
            // The focal length is the second word, in units of 1/32: a stored 1600 gives 50.
            if (e.Size >= 4 && r.Word(e.Pos + 2, focal))
                Params.SetEXIF_FocalLength(focal / 32.0);
            break;
        }
        case kCameraSettings:
        case kShotInfo: {
            // The record's size counts bytes: it holds size / 2 words.
            TNoteRecord rec;
            rec.Tag = e.Tag == kCameraSettings ? 4 : 1;
            // The size is cut to what the stream holds before halving, so a false size cannot run
            // the loop far. An odd last byte is dropped: 7 bytes give 3 words.
            const int64_t words = std::min(e.Size, r.Size() - e.Pos) / 2;
            for (int64_t i = 0; i < words; ++i) {
                uint32_t w = 0;
                if (!r.Word(e.Pos + 2 * i, w))
                    break;
                rec.Values.push_back(static_cast<uint16_t>(w));
            }
            notes.push_back(std::move(rec));
            break;
        }
        case kTime: {
            uint32_t t = 0;
            if (r.DWord(e.Pos, t))
                Params.SetEXIF_DateTime2(UnixToDateTime(t));
            break;
        }
        case kImageSize: {
            uint32_t w = 0, h = 0;
            if (e.Size >= 8 && r.DWord(e.Pos, w) && r.DWord(e.Pos + 4, h)) {
                // Limiting to INT32_MAX keeps a larger unsigned size from turning negative in the
                // cast.
                Params.SetEXIF_ExifImageWidth(static_cast<int32_t>(std::min<uint32_t>(w, INT32_MAX)));
                Params.SetEXIF_ExifImageHeight(static_cast<int32_t>(std::min<uint32_t>(h, INT32_MAX)));
            }
            break;
        }
        case kExposure: {
            float shutter = 0, aperture = 0;
            // The two floats start 4 bytes into the value. Both must be read and be finite before
            // either is stored, so the pair is set together or not at all.
            if (e.Size >= 12 && r.Float(e.Pos + 4, shutter) && r.Float(e.Pos + 8, aperture) &&
                std::isfinite(shutter) && std::isfinite(aperture)) {
                Params.SetEXIF_ShutterSpeedValue(shutter);
                Params.SetEXIF_ApertureValue(aperture);
            }
            break;
        }
        case kJPEG1:
        case kJPEG2:
            thumb.Offer(r, e);
            break;
        default:
            break;
        }
    };
    // A rejected header means the callback never ran, so Params is untouched on this path.
    if (!WalkCRW(r, visit)) {
        r.Restore();
        return;
    }
    if (thumb.Found) {
        if (Params.EXIF_Bitmap() == nullptr)
            Params.SetEXIF_Bitmap(std::make_unique<TRSBitmap>());
        // The previous image is dropped before decoding, so a thumbnail that fails to decode does
        // not leave an older one in its place.
        Params.EXIF_Bitmap()->FreeImage(true);
        DecodeHeapJPEG(r, thumb.Entry, *Params.EXIF_Bitmap());
    }
    // Runs even when no camera record was found; the note's former content is then replaced by a
    // table with a count of zero.
    if (Params.EXIF_MakerNote() != nullptr)
        WriteMakerNote(*Params.EXIF_MakerNote(), notes);
    r.Restore();
}

bool LoadCRWLargestJPEG(TRSBitmap& Bitmap, TStream& Stream) {
    THeapReader r(Stream);
    TJPEGChoice largest;
    largest.Smallest = false;
    auto visit = [&](const TEntry& e) {
        if (e.Tag == kJPEG1 || e.Tag == kJPEG2)
            largest.Offer(r, e);
    };
    // The order matters: the walk fills largest, and only a found entry is decoded. The reader is
    // still needed for that decode, so the stream position is restored afterwards.
    const bool ok = WalkCRW(r, visit) && largest.Found && DecodeHeapJPEG(r, largest.Entry, Bitmap);
    r.Restore();
    return ok;
}

// Until this runs, the hooks do not point at these functions. UnregisterCRWUnit sets both to null,
// whoever installed them.
void RegisterCRWUnit() {
    SetCRWMetadataReader(ParseCRWHeap);
    SetCRWLargestJPEGLoader(LoadCRWLargestJPEG);
}

void UnregisterCRWUnit() {
    SetCRWMetadataReader(nullptr);
    SetCRWLargestJPEGLoader(nullptr);
}

} // namespace rs
