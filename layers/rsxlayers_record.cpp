// Layer records: the stored form of one layer (a size-prefixed common part and a tail per
// kind), written and read through the layers' field tables (rsxlayers_fields_p.h): the
// common table's stored fields, then the kind's, each with the record versions that hold
// it. The common table also reads the legacy records of the oldest layer files, whose
// header versions (below LayerRecordOldestVersion) never meet the record versions.
//
// Reading runs the tables twice over the record: a check pass that reads every field into
// nothing (counts and lengths checked against the bytes the record has left, an image
// layer's pixels decoded into a bitmap of their own), then, only when the whole record
// holds, the pass that applies the fields. A bad record therefore changes nothing.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "classes.h"
#include "graphics.h"
#include "rastrumio.h"
#include "rsformats.h"
#include "rsmessages.h"
#include "rsstreamrecords.h"
#include "rsxbitmaps_raw.h"
#include "rsxlayers_fields_p.h"
#include "rsxlayers_image.h"
#include "rsxlayers_layer.h"
#include "rsxlayers_polyline.h"
#include "zcompress.h"

namespace rs {

namespace {

// Versions at which record forms changed.
constexpr int32_t kRecV8006 = 8006;
// Versions 10311 to this one are newer records; anything else out of range is damage.
constexpr int32_t kRecNewestKnownFuture = 50000;

// Image data forms of the image tail and of legacy records.
constexpr int32_t kImageRawZlib = -1;
constexpr int32_t kImageRaw = -2;

// The little-endian Int32 at byte At of B.
int32_t RecordLEInt32(const std::string& B, size_t At) {
    uint32_t v = 0;
    for (size_t i = 4; i-- > 0;)
        v = v << 8 | static_cast<uint8_t>(B[At + i]);
    return static_cast<int32_t>(v);
}

void PutGuid(const TGUID& G, uint8_t* b) {
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(G.D1 >> (8 * i));
    b[4] = static_cast<uint8_t>(G.D2);
    b[5] = static_cast<uint8_t>(G.D2 >> 8);
    b[6] = static_cast<uint8_t>(G.D3);
    b[7] = static_cast<uint8_t>(G.D3 >> 8);
    std::memcpy(b + 8, G.D4, 8);
}

TGUID GetGuid(const uint8_t* b) {
    TGUID G;
    G.D1 = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    G.D2 = static_cast<uint16_t>(b[4] | b[5] << 8);
    G.D3 = static_cast<uint16_t>(b[6] | b[7] << 8);
    std::memcpy(G.D4, b + 8, 8);
    return G;
}

} // namespace

// ---------------------------------------------------------------------------
// The record stream's forms

void TRSLayerRecordIO::Guid(TGUID& G) {
    uint8_t b[16];
    if (Writing()) {
        PutGuid(G, b);
        fS.WriteBuffer(b, 16);
        return;
    }
    Need(16);
    fS.ReadBuffer(b, 16);
    if (Applying())
        G = GetGuid(b);
}

void TRSLayerRecordIO::Text(std::string& V, bool Ansi) {
    if (Writing())
        return Ansi ? WriteAnsiStringToStream(fS, V) : WriteStringToStream(fS, V);
    PeekCount(Ansi ? 1 : 2, 0);
    std::string s;
    if (Ansi)
        ReadAnsiStringFromStream(fS, s);
    else
        ReadStringFromStream(fS, s);
    if (Applying())
        V = std::move(s);
}

void TRSLayerRecordIO::Font(TFont& F) {
    if (Writing()) {
        TRSFontRecord r{F.Name(), F.Charset(), F.Color(), F.Height(), F.Style()};
        return WriteFontToStream(fS, r);
    }
    PeekCount(2, 10);
    TRSFontRecord r;
    ReadFontFromStream(fS, r);
    if (r.Height > kRecExtentLimit || r.Height < -kRecExtentLimit)
        RaiseRecordCorrupted();
    if (Applying()) {
        F.SetName(r.Name);
        F.SetCharset(r.Charset);
        F.SetColor(r.Color);
        F.SetHeight(r.Height);
        F.SetStyle(r.Style);
    }
}

void TRSLayerRecordIO::Shadow(TRSVSoftShadow& V, bool Doubles) {
    if (Writing())
        return V.WriteToStream(fS, Doubles, true);
    Need(Doubles ? 32 : 24);
    TRSVSoftShadow s;
    s.ReadFromStream(fS, Doubles, true);
    if (Applying()) {
        V.Enabled = s.Enabled;
        V.Radius = s.Radius;
        V.SetOffsetXD(s.OffsetXD());
        V.SetOffsetYD(s.OffsetYD());
        V.Intensity = s.Intensity;
        V.ShadowColor = s.ShadowColor;
    }
}

void TRSLayerRecordIO::Bytes(std::vector<uint8_t>& V) {
    int32_t n = static_cast<int32_t>(V.size());
    Local(n);
    if (Writing()) {
        if (n > 0)
            fS.WriteBuffer(V.data(), n);
        return;
    }
    if (n < 0)
        RaiseRecordCorrupted();
    Need(n);
    std::string raw = n > 0 ? ReadStreamBytes(fS, n) : std::string();
    if (Applying())
        V.assign(raw.begin(), raw.end());
}

int32_t TRSLayerRecordIO::PeekCount(int32_t UnitSize, int32_t Extra) {
    Need(4);
    const int32_t n = ReadInt32LE(fS);
    fS.Seek(-4, TSeekOrigin::soCurrent);
    if (n < 0)
        RaiseRecordCorrupted();
    Need(4 + static_cast<int64_t>(n) * UnitSize + Extra);
    return n;
}

// ---------------------------------------------------------------------------
// Kind fields with forms of their own

// The ruler of line and text records before 10101: a flag (the layer is a ruler label)
// and the units.
void TRSLayerFields::OldRuler(TRSLayerRecordIO& io, TRSLayer& L) {
    bool ruler = false;
    io.Local(ruler);
    if (io.Applying())
        L.fRulerMode = ruler ? TRSRulerMode::rsrmLabel : TRSRulerMode::rsrmNone;
    io.Enum(L.fRulerUnits, TRSUnitsCount);
}

// The point count and the points: Doubles in bitmap pixels, or (before 8006) Int32 pairs in
// range units of the box just read.
void TRSLayerFields::PolylinePoints(TRSLayerRecordIO& io, TRSLayer& L) {
    auto& k = static_cast<TRSPolylineLayer&>(L);
    int32_t n = k.fPoints.PtCount;
    io.Local(n);
    if (io.Writing()) {
        for (TDPoint p : k.fPoints.Used())
            io.Point(p);
        return;
    }
    const bool doubles = io.Version() >= kRecV8006;
    if (n < 0)
        RaiseRecordCorrupted();
    io.Need(static_cast<int64_t>(n) * (doubles ? 16 : 8));
    std::vector<TDPoint> pts(static_cast<size_t>(n));
    for (TDPoint& p : pts) {
        if (doubles) {
            io.Local(p.X);
            io.Local(p.Y);
        } else {
            int32_t x = 0, y = 0;
            io.Coord(x);
            io.Coord(y);
            p.X = L.fPosX + x / 1000.0 * std::max(L.fResizedWidth, 1.0);
            p.Y = L.fPosY + y / 1000.0 * std::max(L.fResizedHeight, 1.0);
        }
    }
    if (io.Applying())
        k.SetRS_Points(pts);
}

// ---------------------------------------------------------------------------
// Image data

// Whether pixels follow, their form, and the pixels.
void TRSLayerFields::ImageData(TRSLayerRecordIO& io, TRSLayer& L) {
    auto& img = static_cast<TRSImageLayer&>(L);
    bool has = false;
    int32_t format = io.ImageFormat;
    if (io.Writing()) {
        const TRSBitmap* b = img.fBitmap;
        has = !io.MetaOnly && b && b->Width() >= 1 && b->Height() >= 1;
    }
    io.Local(has);
    io.Local(format);
    if (!has)
        return;
    if (io.Writing())
        return WriteImageData(io, L, format);
    if (io.Applying()) {
        // The check pass decoded the pixels: skip them and put the bitmap in place.
        io.Stream().Seek(io.End(), TSeekOrigin::soBeginning);
        if (io.StagedBitmap && img.fBitmap) {
            img.fBitmap->Swap(io.StagedBitmap.get());
            img.fBitmap->SetModified(false);
        }
        return;
    }
    int64_t count = io.Left();
    if (format == kImageRawZlib || format == kImageRaw) {
        int32_t n = 0;
        io.Local(n);
        count = n;
    }
    DecodeImageData(io, L, format, count);
}

void TRSLayerFields::DecodeImageData(TRSLayerRecordIO& io, TRSLayer& L, int32_t Format, int64_t Count) {
    io.Need(Count);
    const std::string raw = ReadStreamBytes(io.Stream(), Count);
    auto staged = std::make_unique<TRSBitmap>();
    bool ok = false;
    if (Format == kImageRaw) {
        ok = LoadRAWFromBufferOrStream(*staged, raw.data(), static_cast<int64_t>(raw.size()), nullptr);
    } else if (Format == kImageRawZlib) {
        TZDecompressionStream z(raw.data(), raw.size());
        ok = LoadRAWFromBufferOrStream(*staged, nullptr, 0, &z) && !z.Damaged();
    } else {
        TBytesStream file(std::vector<uint8_t>(raw.begin(), raw.end()));
        std::unique_ptr<TRastrumIO> rio = TRastrumIO::CreateFromBitmap(staged.get());
        rio->SetNativePixelFormat(L.fIsMask);
        ok = rio->LoadFromStream(file, Format) && !rio->Aborting();
    }
    if (!ok || staged->Width() < 1 || staged->Height() < 1)
        RaiseRecordCorrupted();
    io.StagedBitmap = std::move(staged);
}

void TRSLayerFields::WriteImageData(TRSLayerRecordIO& io, TRSLayer& L, int32_t Format) {
    TRSBitmap& b = *static_cast<TRSImageLayer&>(L).fBitmap;
    TStream& s = io.Stream();
    if (Format == kImageRawZlib || Format == kImageRaw) {
        const int64_t size = CalcRAWSize(b);
        std::vector<uint8_t> raw(static_cast<size_t>(size));
        if (!SaveRAWToBufferOrStream(b, raw.data(), size, nullptr, false))
            throw EWriteError(SWriteError());
        if (Format == kImageRawZlib)
            raw = ZCompress(raw.data(), raw.size());
        if (raw.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            throw EWriteError(SWriteError());
        WriteInt32LE(s, static_cast<int32_t>(raw.size()));
        if (!raw.empty())
            s.WriteBuffer(raw.data(), static_cast<int64_t>(raw.size()));
        return;
    }
    std::unique_ptr<TRastrumIO> rio = TRastrumIO::CreateFromBitmap(&b);
    TIOParams& p = rio->Params();
    if (b.PixelFormat() == TRSPixelFormat::rs1g) {
        p.SetBitsPerSample(1);
        p.SetSamplesPerPixel(1);
    } else if (b.PixelFormat() == TRSPixelFormat::rs8g) {
        p.SetBitsPerSample(8);
        p.SetSamplesPerPixel(1);
        p.SetJPEG_ColorSpace(TIOJPEGColorspace::ioJPEG_GRAYLEV);
    } else {
        p.SetBitsPerSample(8);
        p.SetSamplesPerPixel(3);
        p.SetJPEG_ColorSpace(TIOJPEGColorspace::ioJPEG_YCbCr);
    }
    rio->SaveToStream(s, Format);
    if (rio->Aborting())
        throw EWriteError(SWriteError());
}

// The image data of a legacy record, which lies at io.LegacyImagePos (read by the common
// fields) in the layer file's form.
void TRSLayerFields::LegacyImageData(TRSLayerRecordIO& io, TRSLayer& L) {
    TStream& s = io.Stream();
    const int64_t after = s.Position();
    const int32_t format = io.ImageFormat;
    if (io.Applying()) {
        auto& img = static_cast<TRSImageLayer&>(L);
        if (io.StagedBitmap && img.fBitmap) {
            img.fBitmap->Swap(io.StagedBitmap.get());
            img.fBitmap->SetModified(false);
        }
        return;
    }
    s.SetPosition(io.LegacyImagePos);
    if (format == kImageRawZlib || format == kImageRaw) {
        int32_t n = 0;
        io.Local(n);
        DecodeImageData(io, L, format, n);
    } else {
        DecodeImageData(io, L, format, io.End() - io.LegacyImagePos);
    }
    s.SetPosition(after);
}

// ---------------------------------------------------------------------------
// The frame of a record: size, version and kind

void TRSLayerFields::WriteHeader(TStream& S, TRSLayer& L, int64_t Start) {
    WriteInt32LE(S, static_cast<int32_t>(static_cast<uint32_t>(Start))); // patched by PatchSize
    WriteInt32LE(S, LayerRecordVersion);
    WriteInt32LE(S, static_cast<int32_t>(L.fKind));
}

int64_t TRSLayerFields::PatchSize(TStream& S, TRSLayer& L, int64_t Start) {
    const int64_t size = S.Position() - Start;
    if (size > std::numeric_limits<int32_t>::max())
        throw EWriteError(SWriteError());
    S.SetPosition(Start);
    WriteInt32LE(S, static_cast<int32_t>(size));
    S.SetPosition(Start + size);
    L.fLayerSize = static_cast<int32_t>(size);
    return size;
}

// Reads size, version and kind of the record at the stream's position (whose bytes are
// all there: the caller made sure) and checks them; End becomes the record's end.
int32_t TRSLayerFields::ReadHeader(TStream& S, TRSLayer& L, int64_t& End) {
    const int64_t start = S.Position();
    const int64_t left = StreamBytesLeft(S);
    if (left >= 0 && left < 8)
        RaiseRecordCorrupted();
    const int32_t size = ReadInt32LE(S);
    const int32_t version = ReadInt32LE(S);
    L.fLayerSize = size;
    if (version > LayerRecordVersion && version <= kRecNewestKnownFuture)
        throw ERSException(SUnsupportedRSNVersion());
    if (version < LayerRecordOldestVersion || version > LayerRecordVersion)
        RaiseRecordCorrupted();
    if (size < 12 || (left >= 0 && size > left))
        RaiseRecordCorrupted();
    // The kind must be the layer's own: the tail of another kind is no data of this one.
    if (ReadInt32LE(S) != static_cast<int32_t>(L.fKind))
        RaiseRecordCorrupted();
    End = start + size;
    return version;
}

// Checks the fields of the record whole, then applies them (see the top of this file):
// the common ones, and with TailToo the kind's and the stream left at the record's End.
// A legacy record (Legacy) reads from wherever its fields start to wherever they end.
void TRSLayerFields::ReadChecked(TStream& S, TRSLayer& L, int64_t End, int32_t Version, bool TailToo,
                                 int32_t ImageFormat) {
    const int64_t fields = S.Position();
    TRSLayerRecordIO check(S, TRSLayerRecordIO::TMode::Check, Version, End);
    check.ImageFormat = ImageFormat;
    Walk(check, L, Base());
    if (TailToo)
        Walk(check, L, L.FieldTable());
    const int64_t after = S.Position();
    S.SetPosition(fields);
    TRSLayerRecordIO apply(S, TRSLayerRecordIO::TMode::Apply, Version, End);
    apply.ImageFormat = ImageFormat;
    apply.LegacyImagePos = check.LegacyImagePos;
    apply.StagedBitmap = std::move(check.StagedBitmap);
    {
        TRSScopedFlag updating(L.fUpdating);
        Walk(apply, L, Base());
        if (TailToo)
            Walk(apply, L, L.FieldTable());
    }
    S.SetPosition(Version < LayerRecordOldestVersion ? after : TailToo ? End : S.Position());
}

// ---------------------------------------------------------------------------
// The layer's record routines

void TRSLayer::SaveToStream(TStream& Stream, bool MetaOnly, int32_t CompressionFormat) {
    if (fKind == TRSLayerKind::rslkPolyline)
        Update(); // pending moves and rescales belong in the written points
    int32_t format = CompressionFormat;
    // TIFF, as a file or beside JPEG, is stored as a zlib-compressed raw bitmap.
    if (format == ft::TIFF || format == LayerCompressionOpaqueJPEG(ft::TIFF))
        format = kImageRawZlib;
    if (format > 9997) {
        TRSBitmap* b = GetBitmap();
        TRSBitmap* a = fKind == TRSLayerKind::rslkImage && b ? b->AlphaChannelOpt() : nullptr;
        format = !a || a->SyncFull() ? ft::JPEG : format - LayerCompressionOpaqueJPEG(0);
    }
    const int64_t start = Stream.Position();
    TRSLayerRecordIO io(Stream, TRSLayerRecordIO::TMode::Write, LayerRecordVersion, 0);
    io.MetaOnly = MetaOnly;
    io.ImageFormat = format;
    TRSLayerFields::WriteHeader(Stream, *this, start);
    TRSLayerFields::Walk(io, *this, TRSLayerFields::Base());
    TRSLayerFields::Walk(io, *this, FieldTable());
    TRSLayerFields::PatchSize(Stream, *this, start);
}

void TRSLayer::SaveCommonToStream(TStream& Stream) {
    const int64_t start = Stream.Position();
    TRSLayerRecordIO io(Stream, TRSLayerRecordIO::TMode::Write, LayerRecordVersion, 0);
    TRSLayerFields::WriteHeader(Stream, *this, start);
    TRSLayerFields::Walk(io, *this, TRSLayerFields::Base());
}

void TRSLayer::LoadFromStream(TStream& Stream) {
    if (StreamBytesLeft(Stream) < 0) {
        // A stream that cannot tell its length: the record comes into memory first, growing
        // only with the bytes that arrive.
        TBytesStream head;
        const std::string h = ReadStreamBytes(Stream, 4);
        const int32_t size = RecordLEInt32(h, 0);
        if (size < 12)
            RaiseRecordCorrupted();
        const std::string rest = ReadStreamBytes(Stream, size - 4);
        head.WriteBuffer(h.data(), 4);
        head.WriteBuffer(rest.data(), static_cast<int64_t>(rest.size()));
        head.SetPosition(0);
        return LoadFromStream(head);
    }
    int64_t end = 0;
    const int32_t version = TRSLayerFields::ReadHeader(Stream, *this, end);
    TRSLayerFields::ReadChecked(Stream, *this, end, version, true, 0);
    fModified = false;
    ClearLayerCache();
}

int32_t TRSLayer::LoadCommonFromStream(TStream& Stream) {
    int64_t end = 0;
    const int32_t version = TRSLayerFields::ReadHeader(Stream, *this, end);
    TRSLayerFields::ReadChecked(Stream, *this, end, version, false, 0);
    return version;
}

void TRSLayer::LoadFromLegacyStream(TStream& Stream, int32_t HdrVersion, int32_t FileFormat) {
    if (!fOwner)
        throw ERSException(SOwnerNotAssigned());
    if (HdrVersion < 0 || HdrVersion >= LayerRecordOldestVersion)
        RaiseRecordCorrupted();
    const int64_t size = Stream.Size();
    if (size < 0)
        RaiseRecordCorrupted();
    TRSLayerFields::ReadChecked(Stream, *this, size, HdrVersion, true, FileFormat);
    fModified = false;
    ClearLayerCache();
}

void TRSLayer::PeekLayerRecordHeader(TStream& Stream, bool Rewind, int32_t& Size, TGUID& Guid,
                                     uint8_t& Kind) {
    const int64_t start = Stream.Position();
    const std::string b = ReadStreamBytes(Stream, 28);
    Size = RecordLEInt32(b, 0);
    Kind = static_cast<uint8_t>(b[8]);
    TBytesStream g(std::vector<uint8_t>(b.begin() + 12, b.end()));
    TRSLayerRecordIO io(g, TRSLayerRecordIO::TMode::Apply, LayerRecordVersion, 16);
    io.Guid(Guid);
    if (Rewind)
        Stream.SetPosition(start);
}

} // namespace rs
