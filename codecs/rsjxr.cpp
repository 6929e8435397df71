// HD Photo / JPEG XR through jxrlib: the decoder copies the image in the file's own pixel
// layout, which we turn into the bitmap; the encoder takes the bitmap's rows as 24-bit BGR,
// 32-bit BGRA, 8- or 16-bit grey or 48-bit RGB. The library's streams are ours: reading
// from the bytes in memory, writing into a buffer that grows.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <vector>

#include "classes.h"
#include "isolated.h"
#include "rsimaging_p.h"
#include "rsioparams.h"
#include "rsmetaquery.h"
#include "rsxbitmaps.h"

// Last: the library's headers define min and max as macros.
#include "rsjxr_module_p.h"

namespace rs {

namespace {

bool SameGuid(const PKPixelFormatGUID& A, const PKPixelFormatGUID& B) {
    return std::memcmp(&A, &B, sizeof A) == 0;
}

// The stored layouts we take, and how they come to the bitmap.
enum class TJxrLayout : uint8_t {
    None,
    BGR24,
    RGB24,
    BGRX32,
    BGRA32,
    RGBA32,
    Grey8,
    Grey16,
    RGB48,
    RGBA64,
    Bilevel
};

struct TJxrFormat {
    const PKPixelFormatGUID* Guid;
    TJxrLayout Layout;
    int BytesPerPixel; // 0: bits, packed (bilevel)
};

// Layouts that carry an alpha channel (the library decodes it as a plane of its own).
bool JxrHasAlpha(const TJxrFormat& F) {
    return F.Layout == TJxrLayout::BGRA32 || F.Layout == TJxrLayout::RGBA32 || F.Layout == TJxrLayout::RGBA64;
}

const TJxrFormat kJxrFormats[] = {
    {&GUID_PKPixelFormat24bppBGR, TJxrLayout::BGR24, 3},
    {&GUID_PKPixelFormat24bppRGB, TJxrLayout::RGB24, 3},
    {&GUID_PKPixelFormat32bppBGR, TJxrLayout::BGRX32, 4},
    {&GUID_PKPixelFormat32bppBGRA, TJxrLayout::BGRA32, 4},
    {&GUID_PKPixelFormat32bppRGBA, TJxrLayout::RGBA32, 4},
    {&GUID_PKPixelFormat8bppGray, TJxrLayout::Grey8, 1},
    {&GUID_PKPixelFormat16bppGray, TJxrLayout::Grey16, 2},
    {&GUID_PKPixelFormat48bppRGB, TJxrLayout::RGB48, 6},
    {&GUID_PKPixelFormat64bppRGBA, TJxrLayout::RGBA64, 8},
    {&GUID_PKPixelFormatBlackWhite, TJxrLayout::Bilevel, 0},
};

const TJxrFormat* JxrFormatOf(const PKPixelFormatGUID& G) {
    for (const TJxrFormat& f : kJxrFormats)
        if (SameGuid(*f.Guid, G))
            return &f;
    return nullptr;
}

struct TJxrDecoderFree {
    void operator()(PKImageDecode* D) const {
        PKImageDecode* d = D;
        d->Release(&d);
    }
};

uint8_t JxrTo8(uint16_t V) {
    return static_cast<uint8_t>((uint32_t{V} * 255 + 32767) / 65535);
}

// Fills the bitmap from the rows the decoder copied.
bool JxrDeliver(const TJxrFormat& F, const uint8_t* Rows, size_t Stride, int32_t W, int32_t H, bool Native,
                TRSBitmap& Bitmap) {
    switch (F.Layout) {
    case TJxrLayout::Bilevel: {
        if (!Bitmap.Allocate(W, H, TRSPixelFormat::rs1g))
            return false;
        const size_t used = (static_cast<size_t>(W) + 7) / 8;
        for (int32_t y = 0; y < H; ++y)
            std::memcpy(Bitmap.GetScanLine(y), Rows + y * Stride, used);
        return true;
    }
    case TJxrLayout::Grey8:
    case TJxrLayout::Grey16: {
        const bool wide = F.Layout == TJxrLayout::Grey16;
        if (Native) {
            if (!Bitmap.Allocate(W, H, wide ? TRSPixelFormat::rs16g : TRSPixelFormat::rs8g))
                return false;
            for (int32_t y = 0; y < H; ++y)
                std::memcpy(Bitmap.GetScanLine(y), Rows + y * Stride,
                            static_cast<size_t>(W) * (wide ? 2 : 1));
            return true;
        }
        std::vector<uint8_t> rgb(static_cast<size_t>(W) * H * 3);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const uint8_t* s = Rows + y * Stride;
                uint16_t v16;
                if (wide)
                    std::memcpy(&v16, s + 2 * x, 2);
                const uint8_t v = wide ? JxrTo8(v16) : s[x];
                std::fill_n(rgb.data() + (static_cast<size_t>(y) * W + x) * 3, 3, v);
            }
        return DeliverRGBA8(Bitmap, rgb.data(), int64_t{W} * 3, W, H, 3, false, false);
    }
    case TJxrLayout::RGB48:
    case TJxrLayout::RGBA64: {
        const bool alpha = F.Layout == TJxrLayout::RGBA64;
        const int n = alpha ? 4 : 3;
        if (Native) {
            std::vector<uint16_t> s16(static_cast<size_t>(W) * H * n);
            for (int32_t y = 0; y < H; ++y)
                std::memcpy(s16.data() + static_cast<size_t>(y) * W * n, Rows + y * Stride,
                            static_cast<size_t>(W) * n * 2);
            return DeliverRGB16(Bitmap, s16.data(), int64_t{W} * n, W, H, alpha);
        }
        std::vector<uint8_t> rgba(static_cast<size_t>(W) * H * n);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t i = 0; i < W * n; ++i) {
                uint16_t v;
                std::memcpy(&v, Rows + y * Stride + 2 * static_cast<size_t>(i), 2);
                rgba[static_cast<size_t>(y) * W * n + static_cast<size_t>(i)] = JxrTo8(v);
            }
        return DeliverRGBA8(Bitmap, rgba.data(), int64_t{W} * n, W, H, n, alpha, false);
    }
    case TJxrLayout::BGR24: {
        // Stored as the bitmap holds its rows: copied as they are.
        if (!Bitmap.Allocate(W, H, TRSPixelFormat::rs24RGB))
            return false;
        for (int32_t y = 0; y < H; ++y)
            std::memcpy(Bitmap.GetScanLine(y), Rows + y * Stride, static_cast<size_t>(W) * 3);
        return true;
    }
    default: {
        // Eight-bit colour: into R, G, B(, A) order.
        const bool bgr =
            F.Layout == TJxrLayout::BGR24 || F.Layout == TJxrLayout::BGRX32 || F.Layout == TJxrLayout::BGRA32;
        const bool alpha = F.Layout == TJxrLayout::BGRA32 || F.Layout == TJxrLayout::RGBA32;
        const int n = alpha ? 4 : 3;
        std::vector<uint8_t> rgba(static_cast<size_t>(W) * H * n);
        for (int32_t y = 0; y < H; ++y) {
            const uint8_t* s = Rows + y * Stride;
            uint8_t* d = rgba.data() + static_cast<size_t>(y) * W * n;
            for (int32_t x = 0; x < W; ++x, s += F.BytesPerPixel, d += n) {
                d[0] = s[bgr ? 2 : 0];
                d[1] = s[1];
                d[2] = s[bgr ? 0 : 2];
                if (alpha)
                    d[3] = s[3];
            }
        }
        return DeliverRGBA8(Bitmap, rgba.data(), int64_t{W} * n, W, H, n, alpha, Native);
    }
    }
}

// A library stream over a growing buffer, for the encoder (which seeks back to fill in
// offsets). The block is reserved at about the size the output will have, so it rarely moves;
// pages are only touched as the bytes arrive.
struct TJxrSink {
    WMPStream Stream{};
    uint8_t* Data = nullptr;
    size_t Used = 0; // bytes written (the stream's end)
    size_t Capacity = 0;
    size_t Pos = 0;

    TJxrSink() = default;
    TJxrSink(const TJxrSink&) = delete;
    TJxrSink& operator=(const TJxrSink&) = delete;
    ~TJxrSink() { std::free(Data); }
    size_t Size() const { return Used; }

    // Room for at least Want bytes; false when there is none.
    bool Reserve(size_t Want) {
        if (Want <= Capacity)
            return true;
        const size_t room = std::max({Want, Capacity < SIZE_MAX / 2 ? Capacity * 2 : Want, size_t{1} << 16});
        void* p = std::realloc(Data, room);
        if (!p)
            return false;
        Data = static_cast<uint8_t*>(p);
        Capacity = room;
        return true;
    }
};

// The library's stream over one of our objects K (a TJxrSink, a TJxrSource): its position,
// its end, and a close that leaves K to its owner.
template <class K> K* StreamOwner(WMPStream* S) {
    return static_cast<K*>(S->state.pvObj);
}
template <class K> Bool JxrStreamEOS(WMPStream* S) {
    return StreamOwner<K>(S)->Pos >= StreamOwner<K>(S)->Size();
}
template <class K> ERR JxrStreamSetPos(WMPStream* S, size_t Pos) {
    StreamOwner<K>(S)->Pos = Pos;
    return WMP_errSuccess;
}
template <class K> ERR JxrStreamGetPos(WMPStream* S, size_t* Pos) {
    *Pos = StreamOwner<K>(S)->Pos;
    return WMP_errSuccess;
}
ERR JxrStreamClose(WMPStream** S) {
    *S = nullptr;
    return WMP_errSuccess;
}
template <class K>
void InitJxrStream(K& Owner, bool Memory, ERR (*Read)(WMPStream*, void*, size_t),
                   ERR (*Write)(WMPStream*, const void*, size_t)) {
    Owner.Stream.state.pvObj = &Owner;
    Owner.Stream.fMem = Memory ? 1 : 0;
    Owner.Stream.Close = JxrStreamClose;
    Owner.Stream.EOS = JxrStreamEOS<K>;
    Owner.Stream.Read = Read;
    Owner.Stream.Write = Write;
    Owner.Stream.SetPos = JxrStreamSetPos<K>;
    Owner.Stream.GetPos = JxrStreamGetPos<K>;
}

ERR JxrSinkRead(WMPStream* S, void* P, size_t N) {
    TJxrSink* k = StreamOwner<TJxrSink>(S);
    if (k->Pos > k->Used || N > k->Used - k->Pos)
        return WMP_errFileIO;
    std::memcpy(P, k->Data + k->Pos, N);
    k->Pos += N;
    return WMP_errSuccess;
}
ERR JxrSinkWrite(WMPStream* S, const void* P, size_t N) {
    TJxrSink* k = StreamOwner<TJxrSink>(S);
    if (N > SIZE_MAX - k->Pos || !k->Reserve(k->Pos + N))
        return WMP_errOutOfMemory;
    if (k->Pos > k->Used) // a gap left by a seek past the end reads as zeros
        std::memset(k->Data + k->Used, 0, k->Pos - k->Used);
    std::memcpy(k->Data + k->Pos, P, N);
    k->Pos += N;
    k->Used = std::max(k->Used, k->Pos);
    return WMP_errSuccess;
}

void InitJxrSink(TJxrSink& K) {
    InitJxrStream(K, true, JxrSinkRead, JxrSinkWrite);
}

// A library stream reading the file's bytes in the child through the kernel (TRSChildBytes).
struct TJxrSource {
    WMPStream Stream{};
    const TRSChildBytes* Bytes = nullptr;
    size_t Pos = 0;
    size_t Size() const { return Bytes->Size(); }
};

// As the library's own memory stream reads: the bytes there are, up to N (the decoder reads
// whole packets, the last one past the end of the data).
ERR JxrSourceRead(WMPStream* S, void* P, size_t N) {
    TJxrSource* k = StreamOwner<TJxrSource>(S);
    const size_t size = k->Size();
    if (k->Pos >= size)
        return WMP_errSuccess;
    const size_t n = std::min(N, size - k->Pos);
    if (!k->Bytes->Read(k->Pos, P, n))
        return WMP_errFileIO;
    k->Pos += n;
    return WMP_errSuccess;
}
ERR JxrSourceWrite(WMPStream*, const void*, size_t) {
    return WMP_errFileIO;
}

void InitJxrSource(TJxrSource& K, const TRSChildBytes& Bytes) {
    K.Bytes = &Bytes;
    InitJxrStream(K, false, JxrSourceRead, JxrSourceWrite);
}

} // namespace

bool IsJXRContent(const uint8_t* Data, size_t Size) {
    // "II", 0xBC and a version byte of 0 or 1.
    return Size >= 8 && Data[0] == 'I' && Data[1] == 'I' && Data[2] == 0xBC && Data[3] <= 1;
}

namespace {

// What the decode in the child hands back: the layout (index into kJxrFormats), the size,
// the resolution and the stride. The rows go into the shared block the parent made.
struct TJxrDecoded {
    uint32_t Format = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    float ResX = 0;
    float ResY = 0;
    uint64_t Stride = 0;
    // 1: the code stream turns or flips the image (its orientation), so no rows were
    // streamed; the parent decodes again through a block of its own, the library's way.
    uint32_t Turned = 0;
};

uint64_t JxrStrideOf(const TJxrFormat& F, int32_t Width) {
    return F.BytesPerPixel ? static_cast<uint64_t>(Width) * F.BytesPerPixel
                           : (static_cast<uint64_t>(Width) + 7) / 8;
}

// At the peak: the decoded rows, a converted copy and the bitmap with its alpha channel,
// besides the library's own planes (up to 4 x 4 bytes for 16-bit samples).
int64_t JxrWorkBytesPerPixel(const TJxrFormat& F) {
    return 3 * std::max(F.BytesPerPixel, 1) + 16 + 5;
}

// The container's own directory, read here with our parser (the library never runs in this
// process): the pixel format and the size, checked before anything is allocated. False for a
// layout we do not take or a size the checks refuse.
bool JxrContainerHeader(const std::vector<uint8_t>& Bytes, TJxrDecoded& D) {
    TRSMetadataQueryReader tree;
    if (!tree.Open(Bytes.data(), Bytes.size(), false))
        return false;
    const std::vector<uint8_t> guid = MetaBytes(tree.Query("/ifd/{ushort=48129}"));
    const int64_t w = MetaInteger(tree.Query("/ifd/{ushort=48256}"), 0);
    const int64_t h = MetaInteger(tree.Query("/ifd/{ushort=48257}"), 0);
    PKPixelFormatGUID g;
    if (guid.size() != sizeof g || w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX)
        return false;
    std::memcpy(&g, guid.data(), sizeof g);
    const TJxrFormat* format = JxrFormatOf(g);
    if (!format ||
        !ImagingHeaderFits(w, h, JxrWorkBytesPerPixel(*format), static_cast<int64_t>(Bytes.size())))
        return false;
    D.Format = static_cast<uint32_t>(format - kJxrFormats);
    D.Width = static_cast<int32_t>(w);
    D.Height = static_cast<int32_t>(h);
    D.Stride = JxrStrideOf(*format, D.Width);
    return true;
}

// Whether the file holds the whole code stream (and the planar alpha's) its directory points
// at. The library decodes a cut file as though the missing bytes were there, so a file that
// ends early is reported here, as a short JPEG is: what was decoded is kept, the load aborted.
bool JxrCodeStreamHeld(const std::vector<uint8_t>& Bytes) {
    TRSMetadataQueryReader tree;
    if (!tree.Open(Bytes.data(), Bytes.size(), false))
        return false;
    const auto held = [&](const char* Offset, const char* Count, bool EndForCount) {
        const int64_t at = MetaInteger(tree.Query(Offset), -1);
        const int64_t n = MetaInteger(tree.Query(Count), -1);
        if (at < 0 && n < 0)
            return true; // no such plane
        const auto size = static_cast<int64_t>(Bytes.size());
        if (at < 0 || n < 0 || at > size)
            return false;
        // The reference encoder writes the planar alpha's end position where its byte count
        // belongs: a "count" beyond the offset is taken as that end.
        return n <= size - at || (EndForCount && n > at && n <= size);
    };
    return held("/ifd/{ushort=48320}", "/ifd/{ushort=48321}", false) &&
           held("/ifd/{ushort=48322}", "/ifd/{ushort=48323}", true);
}

// The library's decoder in the child, over the file's bytes (through the kernel where the
// parent made a memory file of them, else the inherited copy). Made in place: the stream
// points at its own record. The decoder goes first (it closes the stream).
struct TJxrChildDecoder {
    TJxrSource Source;
    std::unique_ptr<PKImageDecode, TJxrDecoderFree> Dec;
    const TJxrFormat* Format = nullptr;
    TJxrDecoded Record;
};

// Opens the decoder in the child. Its header must agree with the container's (Want, read by
// the parent).
bool OpenJxrInChild(const std::vector<uint8_t>& Bytes, const TRSChildBytes* File, const TJxrDecoded& Want,
                    TJxrChildDecoder& C) {
    WMPStream* stream = nullptr;
    if (File && File->Valid()) {
        InitJxrSource(C.Source, *File);
        stream = &C.Source.Stream;
    } else if (Failed(CreateWS_Memory(&stream, const_cast<uint8_t*>(Bytes.data()), Bytes.size()))) {
        return false;
    }
    PKImageDecode* raw = nullptr;
    if (Failed(PKImageDecode_Create_WMP(&raw))) {
        stream->Close(&stream);
        return false;
    }
    C.Dec.reset(raw);
    if (Failed(C.Dec->Initialize(C.Dec.get(), stream))) {
        stream->Close(&stream);
        return false;
    }
    C.Dec->fStreamOwner = 1; // released with the decoder
    PKPixelFormatGUID guid;
    TJxrDecoded& d = C.Record;
    if (Failed(C.Dec->GetPixelFormat(C.Dec.get(), &guid)) ||
        Failed(C.Dec->GetSize(C.Dec.get(), &d.Width, &d.Height)))
        return false;
    C.Dec->GetResolution(C.Dec.get(), &d.ResX, &d.ResY);
    C.Format = JxrFormatOf(guid);
    if (!C.Format || static_cast<uint32_t>(C.Format - kJxrFormats) != Want.Format || d.Width != Want.Width ||
        d.Height != Want.Height)
        return false;
    d.Format = Want.Format;
    d.Stride = Want.Stride;
    if (JxrHasAlpha(*C.Format))
        C.Dec->WMP.wmiSCP.uAlphaMode = 2; // the planar alpha too
    return true;
}

// The whole-image decode. The library stops the process on data it does not expect (its
// assertions), so it runs in a child (RunIsolated). The rows go into Rows (a shared block
// with room for 16 rows more than the image: the library writes whole macroblock rows;
// nullptr for a preview, which decodes nothing), and Out receives a TJxrDecoded.
bool DecodeJxrInChild(const std::vector<uint8_t>& Bytes, const TRSChildBytes* File, const TJxrDecoded& Want,
                      uint8_t* Rows, std::vector<uint8_t>& Out) {
    TJxrChildDecoder c;
    if (!OpenJxrInChild(Bytes, File, Want, c))
        return false;
    if (Rows) {
        PKRect rect{0, 0, c.Record.Width, c.Record.Height};
        if (c.Record.Stride > UINT32_MAX ||
            Failed(c.Dec->Copy(c.Dec.get(), &rect, Rows, static_cast<U32>(c.Record.Stride))))
            return false;
    }
    Out.resize(sizeof c.Record);
    std::memcpy(Out.data(), &c.Record, sizeof c.Record);
    return true;
}

// Rows of one macroblock row: what the library decodes per call when fed in bands.
constexpr int32_t kJxrStreamRows = 16;

// The streamed decode (RunIsolatedStreamed): the record, then the rows top to bottom, Stride
// bytes each, decoded a macroblock row at a time into a small buffer (the library keeps its
// place between calls). A code stream with an orientation of its own sends the record alone
// (Turned).
bool StreamJxrInChild(const std::vector<uint8_t>& Bytes, const TRSChildBytes* File, const TJxrDecoded& Want,
                      TRSIsolatedWriter& Out) {
    TJxrChildDecoder c;
    if (!OpenJxrInChild(Bytes, File, Want, c))
        return false;
    TJxrDecoded& d = c.Record;
    d.Turned = c.Dec->WMP.wmiI.oOrientation != O_NONE ? 1 : 0;
    if (!Out.Write(&d, sizeof d))
        return false;
    if (d.Turned)
        return true;
    if (d.Stride > UINT32_MAX / kJxrStreamRows)
        return false;
    std::vector<uint8_t> band(static_cast<size_t>(d.Stride) * kJxrStreamRows);
    for (int32_t y = 0; y < d.Height; y += kJxrStreamRows) {
        const int32_t n = std::min(kJxrStreamRows, d.Height - y);
        PKRect rect{0, y, d.Width, n};
        if (Failed(c.Dec->Copy(c.Dec.get(), &rect, band.data(), static_cast<U32>(d.Stride))) ||
            !Out.Write(band.data(), static_cast<size_t>(d.Stride) * n))
            return false;
    }
    return true;
}

// What a decoding child may use, by the image's size: 20 seconds and a second for each million
// pixels (at most 10 minutes) of wall clock and of processor time, and 256 MiB besides 16 bytes
// a pixel and twice the file's bytes of memory. The child keeps no descriptor but the memory
// file it reads.
TRSIsolationLimits JxrChildLimits(const TJxrDecoded& Want, const TRSChildBytes* File, size_t DataBytes) {
    const int64_t pixels = int64_t{Want.Width} * Want.Height;
    TRSIsolationLimits l;
    l.TimeoutMs = static_cast<int32_t>(std::min<int64_t>(20'000 + pixels / 1000, 10 * 60 * 1000));
    l.CpuSeconds = l.TimeoutMs / 1000;
    l.MemoryBytes = (int64_t{256} << 20) + pixels * 16 + static_cast<int64_t>(DataBytes) * 2;
    if (File && File->Valid())
        l.KeepFds.push_back(File->Handle());
    return l;
}

// The child's record, checked as anything from outside: the size and layout the container
// gave.
bool JxrRecordAgrees(const TJxrDecoded& D, const TJxrDecoded& Want) {
    return D.Format == Want.Format && D.Width == Want.Width && D.Height == Want.Height &&
           D.Stride == Want.Stride && D.Turned <= 1;
}

// Runs the whole-image decode in a child; false when the child failed or its record is not
// what the container promised.
bool RunJxrDecode(const std::vector<uint8_t>& Bytes, const TJxrDecoded& Want, uint8_t* Rows, TJxrDecoded& D) {
    // A decode of the rows reads the whole code stream: through a memory file. A preview
    // reads the header alone, from the inherited bytes.
    std::unique_ptr<TRSChildBytes> file;
    if (Rows)
        file = std::make_unique<TRSChildBytes>(Bytes.data(), Bytes.size());
    const TRSChildBytes* input = file.get();
    std::vector<uint8_t> result;
    if (!RunIsolated(
            [&Bytes, input, &Want, Rows](std::vector<uint8_t>& Out) {
                return DecodeJxrInChild(Bytes, input, Want, Rows, Out);
            },
            static_cast<int64_t>(sizeof(TJxrDecoded)), JxrChildLimits(Want, input, Bytes.size()), result) ||
        result.size() != sizeof D)
        return false;
    std::memcpy(&D, result.data(), sizeof D);
    return JxrRecordAgrees(D, Want) && !D.Turned;
}

// Streams the rows from a child straight into the bitmap's rows (allocated here in Format,
// the layout the stored rows have): no image-sized block besides the bitmap, nothing copied in
// this process but by the kernel. The bitmap is allocated once the child runs: pages of this
// process present at the fork would be copied on their first write while the child lives.
// False when the child failed or sent what the container does not promise; true with
// D.Turned when the other way must decode the file.
bool StreamJxrRows(const std::vector<uint8_t>& Bytes, const TJxrDecoded& Want, TRSPixelFormat Format,
                   TRSBitmap& Bitmap, TJxrDecoded& D) {
    const TRSChildBytes file(Bytes.data(), Bytes.size());
    return RunIsolatedStreamed(
        [&Bytes, &file, &Want](TRSIsolatedWriter& Out) { return StreamJxrInChild(Bytes, &file, Want, Out); },
        [&Want, Format, &Bitmap, &D](TRSIsolatedReader& In) {
            if (!In.Read(&D, sizeof D) || !JxrRecordAgrees(D, Want))
                return false;
            if (D.Turned)
                return true;
            if (!Bitmap.Allocate(Want.Width, Want.Height, Format))
                return false;
            for (int32_t y = 0; y < Want.Height; ++y) {
                void* row = Bitmap.GetScanLine(y);
                if (!row || !In.Read(row, static_cast<size_t>(Want.Stride)))
                    return false;
            }
            return true;
        },
        JxrChildLimits(Want, &file, Bytes.size()));
}

// The bitmap layout a stored layout is decoded into directly (the library's rows are the
// bitmap's rows); rsNull when the rows need converting.
TRSPixelFormat JxrDirectFormat(TJxrLayout Layout, bool Native) {
    switch (Layout) {
    case TJxrLayout::BGR24:
        return TRSPixelFormat::rs24RGB;
    case TJxrLayout::Grey8:
        return Native ? TRSPixelFormat::rs8g : TRSPixelFormat::rsNull;
    case TJxrLayout::Grey16:
        return Native ? TRSPixelFormat::rs16g : TRSPixelFormat::rsNull;
    default:
        return TRSPixelFormat::rsNull;
    }
}

// The container is a directory of its own: its descriptive tags, EXIF and GPS directories,
// XMP packet (700) and ICC profile (34675).
void ReadJXRMetadata(const std::vector<uint8_t>& Bytes, TIOParams& Params) {
    TRSMetadataQueryReader tree;
    if (!tree.Open(Bytes.data(), Bytes.size(), false))
        return;
    const std::vector<uint8_t> xmp = MetaBytes(tree.Query("/ifd/{ushort=700}"));
    const std::vector<uint8_t> icc = MetaBytes(tree.Query("/ifd/{ushort=34675}"));
    LoadImagingMetadata(Params, tree, std::string(xmp.begin(), xmp.end()), icc.data(), icc.size());
}

TRSImagingLoadInfo JxrLoadInfo(const TJxrDecoded& D) {
    TRSImagingLoadInfo info;
    info.FileType = kImagingHDP;
    info.CodecName = "JPEG XR decoder (jxrlib)";
    info.CodecVersion = "1.2";
    info.FrameWidth = D.Width;
    info.FrameHeight = D.Height;
    info.DpiX = D.ResX;
    info.DpiY = D.ResY;
    return info;
}

// The parameters of a decoded image, its metadata when asked for.
void FinishJXR(const std::vector<uint8_t>& Bytes, const TJxrDecoded& D, TRSBitmap& Bitmap,
               TIOParams& Params) {
    if (Params.GetMetaData())
        ReadJXRMetadata(Bytes, Params);
    FinishImagingParams(Params, Bitmap, JxrLoadInfo(D));
}

} // namespace

void ReadJXR(const std::vector<uint8_t>& Bytes, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress,
             bool Preview) {
    if (!IsJXRContent(Bytes.data(), Bytes.size()) || Params.ImageIndex() != 0) {
        SetAbort(Progress);
        return;
    }
    // The decode runs in a child: the module is opened here, never first in the child.
    RequireModule<TJxrModule>();
    TJxrDecoded want;
    if (!JxrContainerHeader(Bytes, want)) {
        SetAbort(Progress);
        return;
    }
    const TJxrFormat& stored = kJxrFormats[want.Format];
    TJxrDecoded d;
    // Where the library's rows are the bitmap's own they stream from the child straight into
    // the bitmap, a macroblock row at a time.
    const TRSPixelFormat direct = JxrDirectFormat(stored.Layout, Params.NativePixelFormat());
    if (!Preview && direct != TRSPixelFormat::rsNull) {
        if (!StreamJxrRows(Bytes, want, direct, Bitmap, d)) {
            Bitmap.FreeImage(true);
            SetAbort(Progress);
            return;
        }
        if (!d.Turned) {
            FinishJXR(Bytes, d, Bitmap, Params);
            if (!JxrCodeStreamHeld(Bytes))
                SetAbort(Progress);
            return;
        }
        Bitmap.FreeImage(true);
    }
    // Otherwise the whole image comes back in a block shared with the child (not through the
    // pipe) and is turned into the bitmap from there.
    std::unique_ptr<TRSSharedBlock> rows;
    if (!Preview) {
        rows =
            std::make_unique<TRSSharedBlock>(static_cast<size_t>(want.Stride * (uint64_t(want.Height) + 16)));
        if (!rows->Valid()) {
            SetAbort(Progress);
            return;
        }
    }
    if (!RunJxrDecode(Bytes, want, rows ? rows->Data() : nullptr, d)) {
        SetAbort(Progress);
        return;
    }
    const TJxrFormat& format = kJxrFormats[d.Format];
    if (Preview) {
        const TRSImagingLoadInfo info = JxrLoadInfo(d);
        const bool alpha = JxrHasAlpha(format);
        const bool wide = format.Layout == TJxrLayout::Grey16 || format.Layout == TJxrLayout::RGB48 ||
                          format.Layout == TJxrLayout::RGBA64;
        PreviewImagingParams(
            Params, info,
            format.Layout == TJxrLayout::Bilevel ? 1 : (wide && Params.NativePixelFormat() ? 16 : 8),
            alpha ? 4 : 3);
        return;
    }
    if (!JxrDeliver(format, rows->Data(), d.Stride, d.Width, d.Height, Params.NativePixelFormat(), Bitmap)) {
        Bitmap.FreeImage(true);
        SetAbort(Progress);
        return;
    }
    FinishJXR(Bytes, d, Bitmap, Params);
    if (!JxrCodeStreamHeld(Bytes))
        SetAbort(Progress);
}

namespace {

// The layouts the encoder takes, chosen from the bitmap.
struct TJxrEncodeLayout {
    const PKPixelFormatGUID* Guid = &GUID_PKPixelFormat24bppBGR;
    int BytesPerPixel = 3;
};

TJxrEncodeLayout JxrEncodeLayoutOf(TRSPixelFormat Pf, bool Translucent) {
    if (Translucent)
        return {&GUID_PKPixelFormat32bppBGRA, 4};
    switch (Pf) {
    case TRSPixelFormat::rs8g:
        return {&GUID_PKPixelFormat8bppGray, 1};
    case TRSPixelFormat::rs16g:
        return {&GUID_PKPixelFormat16bppGray, 2};
    case TRSPixelFormat::rs48RGB:
        return {&GUID_PKPixelFormat48bppRGB, 6};
    default:
        return {};
    }
}

// Count rows from row Y as the encoder takes them, Stride bytes apart from Band on.
void JxrEncoderRows(TRSBitmap& Bitmap, TRSBitmap* Alpha, int Bpp, int32_t Y, int32_t Count, uint8_t* Band,
                    size_t Stride) {
    const int32_t w = Bitmap.Width();
    const TRSPixelFormat pf = Bitmap.PixelFormat();
    for (int32_t y = Y; y < Y + Count; ++y) {
        uint8_t* d = Band + static_cast<size_t>(y - Y) * Stride;
        if (Bpp == 1 || Bpp == 2 || Bpp == 6 || (Bpp == 3 && pf == TRSPixelFormat::rs24RGB)) {
            // Grey, 48-bit and 24-bit rows are held as the encoder takes them (B, G, R).
            std::memcpy(d, Bitmap.GetScanLine(y), Stride);
            continue;
        }
        if (Bpp == 4 && pf == TRSPixelFormat::rs24RGB) {
            const auto* s = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
            const auto* a = static_cast<const uint8_t*>(Alpha->GetScanLine(y));
            for (int32_t x = 0; x < w; ++x, d += 4, s += 3) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                d[3] = a[x];
            }
            continue;
        }
        for (int32_t x = 0; x < w; ++x, d += Bpp) {
            const TRGB c = Bitmap.GetPixels(x, y);
            d[0] = c.b;
            d[1] = c.g;
            d[2] = c.r;
            if (Bpp == 4)
                d[3] = Alpha->GetPixels_rs8(x, y);
        }
    }
}

// The encoder codes one macroblock row (16 rows) at a time: it is fed bands of that height
// from a small buffer (the library's banded calls), so the image is not copied whole.
constexpr int32_t kJxrBandRows = 16;

} // namespace

void WriteJXR(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress) {
    if (Bitmap.IsEmpty()) {
        SetAbort(Progress);
        return;
    }
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    TRSBitmap* alpha = Bitmap.AlphaChannelOpt();
    const bool translucent = alpha && !alpha->SyncFull();
    const TJxrEncodeLayout layout = JxrEncodeLayoutOf(Bitmap.PixelFormat(), translucent);
    const int bpp = layout.BytesPerPixel;
    const size_t stride = static_cast<size_t>(w) * bpp;
    // Colour with planar alpha keeps the whole-image call: the banded end puts the alpha right
    // after the image data, where the whole-image call starts it on an even offset, and the
    // files stay as they were.
    const bool whole = bpp == 4;
    const size_t bandRows = static_cast<size_t>(whole ? h : kJxrBandRows);
    std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[stride * bandRows]);
    // Quality 1 or lossless: quantiser index 1, which codes losslessly; lower qualities a
    // coarser quantiser.
    const double q = std::clamp(Params.HDP_ImageQuality(), 0.0, 1.0);
    const bool lossless = Params.HDP_Lossless() || q >= 1.0;
    const U8 qp = lossless ? 1 : static_cast<U8>(std::clamp(1.0 + (1.0 - q) * 150.0, 2.0, 255.0));
    TJxrSink sink;
    InitJxrSink(sink);
    // A lossless code stream is seldom larger than the rows it codes.
    const uint64_t raw = static_cast<uint64_t>(stride) * static_cast<uint64_t>(h);
    if (!rows || raw > SIZE_MAX / 2 || !sink.Reserve(static_cast<size_t>(raw) + (size_t{1} << 16))) {
        SetAbort(Progress);
        return;
    }
    CWMIStrCodecParam scp{};
    scp.bVerbose = 0;
    scp.cfColorFormat = YUV_444;
    scp.bdBitDepth = BD_LONG;
    scp.bfBitstreamFormat = FREQUENCY;
    scp.bProgressiveMode = 1;
    scp.olOverlap = OL_ONE;
    scp.sbSubband = SB_ALL;
    scp.uAlphaMode = bpp == 4 ? 2 : 0;
    scp.uiDefaultQPIndex = qp;
    scp.uiDefaultQPIndexAlpha = qp;
    PKImageEncode* enc = nullptr;
    bool ok = !Failed(PKImageEncode_Create_WMP(&enc));
    if (ok) {
        const int32_t dpiX = Params.DpiX() > 0 ? Params.DpiX() : 96,
                      dpiY = Params.DpiY() > 0 ? Params.DpiY() : 96;
        ok = !Failed(enc->Initialize(enc, &sink.Stream, &scp, sizeof scp)) &&
             !Failed(enc->SetPixelFormat(enc, *layout.Guid)) && !Failed(enc->SetSize(enc, w, h)) &&
             !Failed(enc->SetResolution(enc, static_cast<Float>(dpiX), static_cast<Float>(dpiY)));
        if (ok && whole) {
            JxrEncoderRows(Bitmap, alpha, bpp, 0, h, rows.get(), stride);
            ok = !Failed(enc->WritePixels(enc, static_cast<U32>(h), rows.get(), static_cast<U32>(stride)));
        } else if (ok) {
            ok = !Failed(enc->WritePixelsBandedBegin(enc, nullptr));
            for (int32_t y = 0; ok && y < h; y += kJxrBandRows) {
                const int32_t n = std::min(kJxrBandRows, h - y);
                JxrEncoderRows(Bitmap, alpha, bpp, y, n, rows.get(), stride);
                ok = !Failed(enc->WritePixelsBanded(enc, static_cast<U32>(n), rows.get(),
                                                    static_cast<U32>(stride), y + n >= h));
            }
            ok = ok && !Failed(enc->WritePixelsBandedEnd(enc));
        }
        enc->Release(&enc);
    }
    if (!ok || sink.Used == 0) {
        SetAbort(Progress);
        return;
    }
    Stream.WriteBuffer(sink.Data, static_cast<int64_t>(sink.Used));
}

} // namespace rs
