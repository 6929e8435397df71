// DICOM element parser: preamble, file meta group, data set and nested sequences into the
// parameter object's tag list, with the elements that describe the pixel data picked out.
#include <algorithm>
#include <cstring>
#include <memory>

#include "rsbufstreams.h"
#include "rsdicom.h"
#include "rsdicom_p.h"
#include "rsioparams.h"
#include "rssettings.h"
#include "rsutils_text.h"

namespace rs {

using enum TRSDicomTagType;
using namespace dicom_detail;

namespace dicom_detail {

uint16_t Swap16(uint16_t v) {
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

uint32_t Swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

bool HasLongLength(TRSDicomTagType T) {
    switch (T) {
    case dvOB:
    case dvOD:
    case dvOF:
    case dvOL:
    case dvOV:
    case dvOW:
    case dvSQ:
    case dvSV:
    case dvUC:
    case dvUN:
    case dvUR:
    case dvUT:
    case dvUV:
        return true;
    default:
        return false;
    }
}

std::string TrimText(const std::string& S) {
    size_t a = 0, b = S.size();
    while (a < b && (static_cast<unsigned char>(S[a]) <= ' '))
        ++a;
    while (b > a && (static_cast<unsigned char>(S[b - 1]) <= ' '))
        --b;
    return S.substr(a, b - a);
}

double FirstDicomValue(const std::string& S, double Default) {
    const size_t bs = S.find('\\');
    return ParseFloatDefA(TrimText(bs == std::string::npos ? S : S.substr(0, bs)), Default);
}

} // namespace dicom_detail

namespace {

constexpr const char* kDeflatedSyntax = "1.2.840.10008.1.2.1.99";

// The text of a value up to its first NUL.
std::string ValueText(const uint8_t* Data, int64_t Len) {
    if (!Data || Len <= 0)
        return {};
    const auto* end = static_cast<const uint8_t*>(std::memchr(Data, 0, static_cast<size_t>(Len)));
    return std::string(reinterpret_cast<const char*>(Data),
                       end ? static_cast<size_t>(end - Data) : static_cast<size_t>(Len));
}

} // namespace

struct TDicomReadContext::TImpl {
    TDicomReadContext& C;
    TStream& S;
    // The frame count's walk: the same steps over the same bytes, but no tag is kept and only
    // the values the count depends on are read (the others are passed over).
    bool Counting = false;
    // The counting walk's top-level transfer syntax and frame count elements: how many were
    // seen, and the value of the second.
    int32_t TopSeen[2] = {0, 0};
    std::vector<uint8_t> TopSecond[2];

    explicit TImpl(TDicomReadContext& Ctx) : C(Ctx), S(*Ctx.Stream) {}

    int64_t Pos() { return S.Position(); }
    bool Get(void* Buf, int64_t N) { return S.ReadFully(Buf, N) == N; }
    bool U16(uint16_t& V) {
        uint8_t b[2];
        if (!Get(b, 2))
            return false;
        V = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(uint32_t& V) {
        uint8_t b[4];
        if (!Get(b, 4))
            return false;
        V = uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
        return true;
    }
    uint16_t W16(uint16_t V, bool Swap) const { return Swap ? Swap16(V) : V; }
    uint32_t W32(uint32_t V, bool Swap) const { return Swap ? Swap32(V) : V; }

    // The words of a value, swapped for big-endian data.
    std::vector<uint16_t> Words(const TRSDicomTag& T) const {
        std::vector<uint16_t> w(static_cast<size_t>(std::max(0, T.DataLen) / 2));
        for (size_t i = 0; i < w.size(); ++i) {
            const uint16_t v = static_cast<uint16_t>(T.Data[2 * i] | (T.Data[2 * i + 1] << 8));
            w[i] = C.LittleEndian ? v : Swap16(v);
        }
        return w;
    }

    // One element into List; True when the walk must stop.
    bool ReadElement(TRSDicomTags& List, int64_t EndBound, int32_t Depth);
    // The items of a sequence whose value starts here; false when none was found.
    bool ReadSequence(TRSDicomTagItems& Items, int64_t Len, int64_t EndBound, int32_t Depth);
    void Interpret(const TRSDicomTag& T, uint32_t Number, bool HasNumber);
    void SegmentedPalette(int32_t Colour, const TRSDicomTag& T);
};

bool TDicomReadContext::TImpl::ReadElement(TRSDicomTags& List, int64_t EndBound, int32_t Depth) {
    const bool topLevel = Counting ? Depth == 0 : &List == C.IOParams->DICOM_Tags();
    const int64_t bound = std::min(EndBound, C.StreamSize);
    uint16_t group = 0, element = 0;
    if (Pos() + 8 > bound || !U16(group) || !U16(element))
        return true;
    const bool swap = group != 2 && !C.LittleEndian;
    if (swap) {
        group = Swap16(group);
        element = Swap16(element);
    }
    const bool inShared = group == 0x5200 && element == 0x9229;
    if (inShared)
        C.InsideSharedFunctional = true;

    // The representation the dictionary gives, or one read from the data.
    TRSDicomTagType vr;
    if (const TRSDicomDictEntry* d = LookupDicomTag(group, element)) {
        vr = d->VR;
    } else {
        const int64_t at = Pos();
        uint8_t peek[8];
        const bool got = Get(peek, 8);
        S.SetPosition(at);
        vr = got && std::memcmp(peek, "\xFF\xFF\xFF\xFF\xFE\xFF\x00\xE0", 8) == 0 ? dvSQ : dvUN;
    }
    char code[2];
    if (!Get(code, 2))
        return true;
    const TRSDicomTagType coded = StrToDicomTagType(std::string(code, 2));
    bool isImplicit;
    if (group == 2 || coded != dvUnknown) {
        if (vr == dvUN || vr == dvUSorSS)
            vr = coded;
        isImplicit = (C.Implicit && coded == dvUnknown) || vr == dvUnknown;
    } else {
        isImplicit = true;
    }
    int64_t len;
    if (isImplicit) {
        S.Seek(-2, TSeekOrigin::soCurrent);
        uint32_t l = 0;
        if (!U32(l))
            return true;
        l = W32(l, swap);
        len = l == 0xFFFFFFFFu ? -1 : int64_t{l};
    } else if (HasLongLength(coded)) {
        uint16_t reserved = 0;
        uint32_t l = 0;
        if (!U16(reserved) || !U32(l))
            return true;
        l = W32(l, swap);
        len = l == 0xFFFFFFFFu ? -1 : int64_t{l};
    } else {
        uint16_t l = 0;
        if (!U16(l))
            return true;
        len = W16(l, swap);
    }
    if (vr == dvUnknown && coded != dvUnknown && !isImplicit)
        vr = coded;

    // Pixel data: the frame decoder starts at its value.
    if (group == 0x7FE0 && element == 0x0010) {
        const int64_t at = Pos();
        uint8_t head[4] = {};
        const bool got = Get(head, 4);
        S.SetPosition(at);
        if (got && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF && head[3] == 0xE0) {
            C.ThumbPos = at;
        } else if (topLevel) {
            C.ImagePos = at;
            if (!Counting && GetGlobalSettings()->DICOMKeepMainImageTag())
                List.AddTag(group, element, vr, nullptr, 0);
            return true;
        }
    }
    if (group == 0xFFFE && element == 0xE0DD)
        return false;

    const int64_t valueStart = Pos();
    if (len > 0 && valueStart + len > bound)
        return true; // the value runs past what holds it: the walk ends here
    TRSDicomTagItems children;
    std::vector<uint8_t> data;
    uint32_t number = 0;
    bool hasNumber = false;
    const int32_t size = (vr == dvSS || vr == dvUS || vr == dvUSorSS) ? 2
                         : (vr == dvFL || vr == dvSL || vr == dvUL)   ? 4
                         : vr == dvFD                                 ? 8
                                                                      : 1;
    bool stored = false;
    if (vr == dvSQ && (len > 0 || len == -1)) {
        if (Depth >= kDicomMaxDepth)
            return true;
        const bool any = ReadSequence(children, len, bound, Depth + 1);
        if (len > 0)
            S.SetPosition(valueStart + len);
        if (any) {
            List.AddTag(group, element, dvSQ, nullptr, 0, std::move(children));
            stored = true;
        } else if (len > 0) {
            S.SetPosition(valueStart);
        } else {
            if (!Counting)
                List.AddTag(group, element, dvSQ, nullptr, 0);
            stored = true;
        }
    }
    if (!stored && Counting) {
        // Only the transfer syntax and the number of frames count; the rest is passed over.
        const bool needed = (topLevel || C.InsideSharedFunctional) &&
                            ((group == 2 && element == 0x0010) || (group == 0x0028 && element == 0x0008));
        if (!needed) {
            if (len > 0)
                S.SetPosition(valueStart + len);
        } else {
            if (len > 0) {
                data.resize(static_cast<size_t>(len));
                if (!Get(data.data(), len))
                    return true;
            }
            // The read keeps the top level's tags sorted, a key's later elements right after its
            // first, and takes the last of the key's run: from the second element of a key on,
            // that is the second one.
            if (topLevel) {
                const int key = group == 2 ? 0 : 1;
                if (++TopSeen[key] == 2)
                    TopSecond[key] = data;
                else if (TopSeen[key] > 2)
                    data = TopSecond[key];
            }
            TRSDicomTag t;
            t.Group = group;
            t.Element = element;
            t.DataType = vr;
            t.SetValue(data.empty() ? nullptr : data.data(), static_cast<int32_t>(data.size()));
            Interpret(t, 0, false);
        }
        stored = true;
    }
    if (!stored) {
        if (len > 0) {
            data.resize(static_cast<size_t>(len) + 1);
            if (!Get(data.data(), len))
                return true;
            const int64_t count = len / size;
            data[static_cast<size_t>(count * size)] = 0;
            if (count == 1 && (size == 1 || size == 2 || size == 4)) {
                hasNumber = true;
                if (size == 1)
                    number = data[0];
                else if (size == 2)
                    number = W16(static_cast<uint16_t>(data[0] | (data[1] << 8)), swap);
                else
                    number = W32(uint32_t{data[0]} | (uint32_t{data[1]} << 8) | (uint32_t{data[2]} << 16) |
                                     (uint32_t{data[3]} << 24),
                                 swap);
            }
        }
        List.AddTag(group, element, vr, data.empty() ? nullptr : data.data(),
                    len > 0 ? static_cast<int32_t>(len) : 0);
    }
    if (!Counting && (topLevel || C.InsideSharedFunctional)) {
        const int32_t i = List.IndexOf(group, element);
        // The tag just added is the last of its key.
        int32_t last = i;
        while (last + 1 < List.Count() && List.GetTag(last + 1)->Group == group &&
               List.GetTag(last + 1)->Element == element)
            ++last;
        if (TRSDicomTag* t = List.GetTag(last))
            Interpret(*t, number, hasNumber);
    }
    if (inShared)
        C.InsideSharedFunctional = false;
    // A deflated data set cannot be walked: stop after the file meta group.
    if (group == 2 && element == 0x0010 && C.TransferSyntax == kDeflatedSyntax)
        return true;
    return false;
}

bool TDicomReadContext::TImpl::ReadSequence(TRSDicomTagItems& Items, int64_t Len, int64_t EndBound,
                                            int32_t Depth) {
    const int64_t start = Pos();
    const int64_t bound = Len > 0 ? std::min(EndBound, start + Len) : EndBound;
    bool any = false;
    const bool swap = !C.LittleEndian;
    while (Pos() + 8 <= bound) {
        uint16_t g = 0, e = 0;
        uint32_t l = 0;
        const int64_t at = Pos();
        if (!U16(g) || !U16(e) || !U32(l))
            break;
        g = W16(g, swap);
        e = W16(e, swap);
        l = W32(l, swap);
        if (g != 0xFFFE || e != 0xE000) {
            if (g == 0xFFFE && e == 0xE0DD)
                break; // the end of an undefined-length sequence
            S.SetPosition(at);
            break;
        }
        if (l == 0)
            continue;
        auto item = std::make_unique<TRSDicomTags>();
        item->SetSorted(false);
        if (l != 0xFFFFFFFFu) {
            const int64_t itemEnd = Pos() + l;
            if (itemEnd > bound)
                break;
            const int64_t itemBound = std::min(bound, itemEnd);
            while (Pos() < itemBound) {
                const int64_t before = Pos();
                if (ReadElement(*item, itemBound, Depth) || Pos() <= before)
                    break;
            }
            S.SetPosition(itemEnd);
        } else {
            // Undefined length: elements up to the item delimitation.
            while (Pos() + 8 <= bound) {
                const int64_t before = Pos();
                uint16_t dg = 0, de = 0;
                if (!U16(dg) || !U16(de))
                    break;
                if (W16(dg, swap) == 0xFFFE && W16(de, swap) == 0xE00D) {
                    uint32_t skip = 0;
                    U32(skip);
                    break;
                }
                S.SetPosition(before);
                if (ReadElement(*item, bound, Depth) || Pos() <= before)
                    break;
            }
        }
        if (item->Count() > 0) {
            Items.push_back(std::move(item));
            any = true;
        }
    }
    return any;
}

void TDicomReadContext::TImpl::Interpret(const TRSDicomTag& T, uint32_t Number, bool HasNumber) {
    const std::string text = ValueText(T.Value(), T.DataLen);
    const auto num = [&](int32_t Default) { return HasNumber ? static_cast<int32_t>(Number) : Default; };
    if (T.Group == 0x0002 && T.Element == 0x0010) {
        C.TransferSyntax = TrimText(text);
        if (C.TransferSyntax == "1.2.840.10008.1.2.2")
            C.LittleEndian = false;
        return;
    }
    if (T.Group != 0x0028)
        return;
    switch (T.Element) {
    case 0x0002:
        C.SamplesPerPixel = num(C.SamplesPerPixel);
        break;
    case 0x0004: {
        std::string p = TrimText(text);
        std::transform(p.begin(), p.end(), p.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
        C.PhotometricInterpretation = p;
        break;
    }
    case 0x0006:
        C.PlanarConfiguration = num(C.PlanarConfiguration);
        break;
    case 0x0008: {
        const double f = ParseFloatDefA(TrimText(text), 1);
        C.FrameCount = f >= 1 && f <= 2147483647.0 ? static_cast<int32_t>(f) : 1;
        break;
    }
    case 0x0010:
        C.Height = num(C.Height);
        break;
    case 0x0011:
        C.Width = num(C.Width);
        break;
    case 0x0100:
        C.BitsAllocated = num(C.BitsAllocated);
        if (C.BitsStored == 0)
            C.BitsStored = C.BitsAllocated;
        break;
    case 0x0101:
        C.BitsStored = num(C.BitsStored);
        if (C.BitsAllocated == 0)
            C.BitsAllocated = C.BitsStored;
        break;
    case 0x0103:
        C.PixelRepresentation = num(C.PixelRepresentation);
        break;
    case 0x0106:
        C.SmallestImagePixelValue = num(C.SmallestImagePixelValue);
        break;
    case 0x0107:
        C.LargestImagePixelValue = num(C.LargestImagePixelValue);
        break;
    case 0x1050:
        C.WindowCenter = FirstDicomValue(text, kDicomUnsetWindow);
        break;
    case 0x1051:
        C.WindowWidth = FirstDicomValue(text, kDicomUnsetWindow);
        break;
    case 0x1052:
        C.RescaleIntercept = FirstDicomValue(text, 0);
        break;
    case 0x1053:
        C.RescaleSlope = FirstDicomValue(text, 1);
        break;
    case 0x1101:
    case 0x1102:
    case 0x1103: {
        const std::vector<uint16_t> w = Words(T);
        if (w.size() >= 3) {
            C.PaletteEntriesCount = w[0] == 0 ? 65536 : w[0];
            C.PaletteFirstMapped[T.Element - 0x1101] = w[1];
            C.PaletteDepth = w[2];
        }
        break;
    }
    case 0x1201:
    case 0x1202:
    case 0x1203: {
        // The descriptor tells the entries; without one the table keeps what it holds.
        const size_t n =
            C.PaletteEntriesCount > 0 ? static_cast<size_t>(C.PaletteEntriesCount) : size_t{65536};
        const auto bytes = static_cast<size_t>(std::max(0, T.DataLen));
        std::vector<uint16_t> w;
        if (C.PaletteDepth == 8 && bytes < 2 * n) {
            // 8-bit entries stored as 8 bits allocated: one byte each, two to a word (whose
            // bytes a big-endian file swaps). Tables of one entry a word keep it in the low byte.
            w.resize(std::min(bytes, n));
            for (size_t k = 0; k < w.size(); ++k) {
                const size_t at = C.LittleEndian ? k : k ^ 1u;
                w[k] = at < bytes ? T.Data[at] : 0;
            }
        } else {
            w = Words(T);
            if (w.size() > n)
                w.resize(n);
        }
        (T.Element == 0x1201 ? C.RMap : T.Element == 0x1202 ? C.GMap : C.BMap) = std::move(w);
        break;
    }
    case 0x1221:
    case 0x1222:
    case 0x1223:
        SegmentedPalette(T.Element - 0x1221, T);
        break;
    default:
        break;
    }
}

namespace {

// Decodes segments of a segmented palette table (values V from index At) into Out at Index.
// Returns the entries produced; indirect segments recurse at most kDicomMaxDepth deep. An
// indirect segment's offset counts bytes from the start of the data, ValueBytes a value.
int64_t DecodeSegments(const std::vector<uint32_t>& V, size_t At, size_t End, int64_t Segments,
                       std::vector<uint16_t>& Out, int64_t& Index, int32_t Depth, uint32_t& Last,
                       uint32_t ValueBytes) {
    int64_t produced = 0;
    size_t i = At;
    for (int64_t s = 0; (Segments < 0 || s < Segments) && i + 1 < End; ++s) {
        const uint32_t op = V[i];
        const uint32_t n = V[i + 1];
        i += 2;
        auto put = [&](uint32_t value) {
            if (Index >= 0 && Index < static_cast<int64_t>(Out.size()))
                Out[static_cast<size_t>(Index)] = static_cast<uint16_t>(value);
            Last = value;
            ++Index;
            ++produced;
        };
        if (op == 0) {
            for (uint32_t k = 0; k < n && i < End; ++k, ++i)
                put(V[i]);
        } else if (op == 1) {
            if (i >= End)
                break;
            const uint32_t y1 = V[i++];
            const int64_t y0 = Last;
            for (uint32_t k = 1; k <= n && Index < static_cast<int64_t>(Out.size()); ++k)
                put(static_cast<uint32_t>(y0 + (static_cast<int64_t>(y1) - y0) * k / n));
        } else if (op == 2) {
            if (i + 1 >= End)
                break;
            const uint32_t off = (V[i] | (V[i + 1] << 16)) / ValueBytes;
            i += 2;
            if (Depth < kDicomMaxDepth && off < End)
                DecodeSegments(V, off, End, n, Out, Index, Depth + 1, Last, ValueBytes);
        } else {
            // unknown opcode: skipped with its count
        }
    }
    return produced;
}

} // namespace

// Entry 0 of the rebuilt table is the first mapped value's colour, as in a table stored whole
// (the frame reader subtracts the first mapped value from each index).
void TDicomReadContext::TImpl::SegmentedPalette(int32_t Colour, const TRSDicomTag& T) {
    if (C.PaletteDepth != 8 && C.PaletteDepth != 16)
        return;
    std::vector<uint32_t> v;
    if (C.PaletteDepth == 8) {
        v.assign(T.Data.begin(), T.Data.begin() + std::max(0, T.DataLen));
    } else {
        for (uint16_t w : Words(T))
            v.push_back(w);
    }
    const int32_t count = C.PaletteEntriesCount > 0 ? C.PaletteEntriesCount : 65536;
    std::vector<uint16_t> out(static_cast<size_t>(count), 0);
    int64_t index = 0;
    uint32_t last = 0;
    DecodeSegments(v, 0, v.size(), -1, out, index, 0, last, static_cast<uint32_t>(C.PaletteDepth / 8));
    (Colour == 0 ? C.RMap : Colour == 1 ? C.GMap : C.BMap) = std::move(out);
}

TDicomReadContext::TDicomReadContext(TStream& Stream_, const TProgressRec& Progress_)
    : Progress(Progress_), Stream(&Stream_) {
    StreamSize = Stream_.Size();
}

TDicomReadContext::~TDicomReadContext() = default;

void TDicomReadContext::ReadHeader() {
    const int64_t start = Stream->Position();
    uint8_t head[132];
    if (Stream->ReadFully(head, 132) == 132 && std::memcmp(head + 128, "DICM", 4) == 0)
        return;
    Stream->SetPosition(start);
    Implicit = true;
}

void TDicomReadContext::ReadTags(TIOParams& Params) {
    RescaleIntercept = Params.DICOM_RescaleIntercept();
    RescaleSlope = Params.DICOM_RescaleSlope();
    WindowCenter = Params.DICOM_WindowCenter();
    WindowWidth = Params.DICOM_WindowWidth();
    PaletteEntriesCount = 0;
    IOParams = &Params;
    TRSDicomTags& tags = *Params.DICOM_Tags();
    tags.Clear();
    WalkElements(tags, false);
}

int32_t TDicomReadContext::CountFrames() {
    TRSDicomTags none;
    WalkElements(none, true);
    return ImagePos != -1 || ThumbPos != -1 ? FrameCount : 0;
}

void TDicomReadContext::WalkElements(TRSDicomTags& Tags, bool Counting) {
    // The walk reads element headers a few bytes at a time: from a buffer, not the stream
    // (positions stay those of the stream). The frames are read from the stream itself.
    TStream* const own = Stream;
    TRSBufferedReadStream buffered(*own, 65536, false);
    Stream = &buffered;
    struct TRestore {
        TStream*& Slot;
        TStream* Own;
        ~TRestore() { Slot = Own; }
    } restore{Stream, own};
    TImpl impl(*this);
    impl.Counting = Counting;
    while (Stream->Position() < StreamSize) {
        const int64_t before = Stream->Position();
        try {
            if (impl.ReadElement(Tags, StreamSize, 0))
                break;
        } catch (const Exception&) {
            break;
        }
        if (Stream->Position() <= before)
            break;
    }
}

} // namespace rs
