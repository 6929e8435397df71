#include "rssignatures.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "byteorder.h"
#include "handleio.h"
#include "rsbufstreams.h"
#include "rsformats.h"
#include "rsplugins.h"
#include "rssettings.h"
#include "rsstreams.h"
#include "rsutils_text.h"
#include "rsxclasses.h"

namespace rs {

namespace {

// Puts the stream back where it was when the keeper was made, also when a test raises.
class TPositionKeeper {
  public:
    explicit TPositionKeeper(TStream& Stream) : fStream(Stream), fStart(Stream.Position()) {}
    ~TPositionKeeper() {
        try {
            fStream.SetPosition(fStart);
        } catch (const std::exception&) {
            // A stream that cannot seek back has failed already; nothing more to do here.
        }
    }
    TPositionKeeper(const TPositionKeeper&) = delete;
    TPositionKeeper& operator=(const TPositionKeeper&) = delete;
    int64_t Start() const { return fStart; }

  private:
    TStream& fStream;
    int64_t fStart;
};

// Up to Count bytes from the current position, repeating short reads; the number read.
int64_t ReadUpTo(TStream& Stream, void* Buffer, int64_t Count) {
    auto* p = static_cast<uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        const int64_t n = Stream.Read(p + done, Count - done);
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

bool ReadExact(TStream& Stream, void* Buffer, int64_t Count) {
    return ReadUpTo(Stream, Buffer, Count) == Count;
}

// Reads N bytes at the current position and puts the stream back: false when fewer are
// there, else what Check says of them.
template <size_t N, class TCheck> bool PeekBytes(TStream& Stream, TCheck Check) {
    TPositionKeeper keep(Stream);
    std::array<uint8_t, N> b;
    return ReadExact(Stream, b.data(), N) && Check(b.data());
}

// Bytes after the current position.
int64_t BytesLeft(TStream& Stream) {
    const int64_t size = Stream.Size();
    const int64_t pos = Stream.Position();
    return size > pos ? size - pos : 0;
}

// The bytes up to the first zero byte among the first Max, as text.
std::string ZText(const uint8_t* Bytes, size_t Max) {
    size_t n = 0;
    while (n < Max && Bytes[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(Bytes), n);
}

bool StartsWith(const uint8_t* Bytes, const char* Text) {
    return std::memcmp(Bytes, Text, std::strlen(Text)) == 0;
}

bool IsPXMMagic(const std::string& Token) {
    return Token.size() == 2 && Token[0] == 'P' && Token[1] >= '1' && Token[1] <= '6';
}

bool IsAsciiAlnum(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A decimal header number of a portable-anymap file; -1 for a token that is no number
// (or one too large for an Integer).
int32_t PXMNumber(const std::string& Token) {
    if (Token.empty() || Token.size() > 10)
        return -1;
    int64_t v = 0;
    for (char c : Token) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v > INT32_MAX ? -1 : static_cast<int32_t>(v);
}

// The streams TIFF-structured tests read through: a 1 KB read buffer, with positions
// counted from the header when the setting UseRelativeStreams is on.
constexpr int32_t kTIFFTestBufferSize = 1024;

bool UseRelativeStreams() {
    return GetGlobalSettings()->UseRelativeStreams();
}

// Loads the first directory of a TIFF-structured stream.
bool LoadFirstDirectory(TRSTIFFIFDReader& Reader, TStream& Stream, bool LittleEndian, int64_t Offset,
                        int32_t ValueFieldSize, bool BigTIFF) {
    Reader.LittleEndian = LittleEndian;
    Reader.Stream = &Stream;
    Reader.StreamBase = 0;
    Reader.IsBigTIFF = BigTIFF;
    Reader.DataPosSize = ValueFieldSize;
    int32_t count = 0;
    return Reader.ReadIFD(0, Offset, count);
}

// The directory count of an icon (Type 1) or cursor (Type 2) file that passes the header
// and directory tests; -1 otherwise.
int32_t IconDirectoryCount(TStream& Stream, uint16_t Type) {
    TPositionKeeper keep(Stream);
    const int64_t left = BytesLeft(Stream);
    if (left < 23)
        return -1;
    TRSBufferedReadStream in(Stream, 1024, true);
    uint8_t header[6];
    if (!ReadExact(in, header, 6))
        return -1;
    const uint16_t count = GetWordLE(header + 4);
    if (GetWordLE(header) != 0 || GetWordLE(header + 2) != Type || count == 0)
        return -1;
    if (int64_t(count) * 16 > left - 6)
        return -1;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t entry[16];
        if (!ReadExact(in, entry, 16))
            return -1;
        const uint32_t entryEnd = 6 + 16 * (i + 1);
        if (entry[3] != 0 || GetCardinalLE(entry + 8) == 0 || GetCardinalLE(entry + 12) < entryEnd)
            return -1;
    }
    return count;
}

constexpr uint32_t kDCXMagic = 987654321;
constexpr int32_t kDCXMaxPages = 1024;

// The page count of a DCX table whose offsets all lie below the stream size; -1 when the
// magic is wrong, the table ends with the stream or an offset lies outside.
int32_t DCXPageCount(TStream& Stream) {
    TPositionKeeper keep(Stream);
    const int64_t size = Stream.Size();
    TRSBufferedReadStream in(Stream, 4096, true);
    uint8_t b[4];
    if (!ReadExact(in, b, 4) || GetCardinalLE(b) != kDCXMagic)
        return -1;
    int32_t pages = 0;
    while (pages < kDCXMaxPages) {
        if (!ReadExact(in, b, 4))
            return -1;
        const uint32_t offset = GetCardinalLE(b);
        if (offset == 0)
            break;
        if (int64_t(offset) >= size)
            return -1;
        ++pages;
    }
    return pages;
}

// Camera-raw signatures among the first 16 bytes.
bool IsCameraRawHead(const uint8_t* b) {
    const bool tiffOrder = StartsWith(b, "MM") || StartsWith(b, "II");
    if (tiffOrder && (StartsWith(b + 2, "RO") || StartsWith(b + 2, "OR") || StartsWith(b + 2, "RS")))
        return true; // Olympus
    if (StartsWith(b, "FUJIFILM"))
        return true;
    if (StartsWith(b + 1, "MRM"))
        return true; // Minolta
    if (tiffOrder && StartsWith(b + 8, "CR"))
        return true;                                              // Canon, TIFF-structured
    return tiffOrder && b[6] == 'H' && StartsWith(b + 11, "CDR"); // Canon heap ("HEAPCCDR")
}

// A TGA header of a kind the codec reads.
bool IsTGAHeader(const uint8_t* h) {
    const uint8_t mapType = h[1], imageType = h[2], depth = h[16];
    const bool typeOk = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 ||
                        imageType == 10 || imageType == 11;
    const bool depthOk = depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
    if (!typeOk || !depthOk || mapType > 1 || GetWordLE(h + 12) == 0 || GetWordLE(h + 14) == 0)
        return false;
    // Not a portable-anymap signature (its digit already fails the colour-map type test;
    // the format's own description names it all the same).
    const bool pxm =
        h[0] == 'P' && h[1] >= '2' && h[1] <= '6' && (h[2] == ' ' || h[2] == '#' || h[2] == '\n');
    return !pxm;
}

std::mutex gSignatureProbeLock;
TRSRAWStreamTest& RAWTest() {
    static TRSRAWStreamTest test;
    return test;
}

// The registry entries, copied so that a content test may not disturb the pass.
TRSFileFormatList RegistryEntries() {
    const TRSRastrumGlobalSettings* settings = GlobalSettingsIfCreated();
    if (!settings || !settings->FileFormats())
        return {};
    return *settings->FileFormats();
}

// The first bytes of a stream, for the tests that look only at them. Reads from the
// current position and puts the stream back.
struct THead {
    explicit THead(TStream& Stream) {
        TPositionKeeper keep(Stream);
        Left = BytesLeft(Stream);
        Count = ReadUpTo(Stream, Bytes.data(), static_cast<int64_t>(Bytes.size()));
    }
    // The tag of a stream-block header (an 8-byte zero-padded text and a 32-bit length that
    // the I/O component writes in front of embedded images): "JFIF", "PCX2" or "TIFF".
    bool BlockTag(const char* Tag) const { return Left > 12 && Count >= 12 && ZText(Bytes.data(), 5) == Tag; }
    bool GIF() const { return Left > 13 && Count >= 13 && StartsWith(Bytes.data(), "GIF"); }
    // The short "PCX" block tag, or a PCX file header (maker byte 10, version 0 to 5).
    bool PCX() const {
        return (Left > 4 && Count >= 4 && ZText(Bytes.data(), 4) == "PCX") ||
               (Left > 128 && Count >= 2 && Bytes[0] == 0x0A && Bytes[1] <= 5);
    }
    bool BM() const { return Left > 14 && Count >= 14 && Bytes[0] == 'B' && Bytes[1] == 'M'; }
    // A plausible bitmap file header: "BM" and an information header of a known size. Such
    // a stream is a bitmap file whatever its pixel bytes hold (they may well contain a JPEG
    // start marker).
    bool BitmapFileHeader() const {
        if (!BM() || Count < 18)
            return false;
        const uint32_t infoSize = GetCardinalLE(Bytes.data() + 14);
        switch (infoSize) {
        case 12:  // core header
        case 40:  // information header
        case 52:  // with RGB masks
        case 56:  // with RGBA masks
        case 108: // version 4
        case 124: // version 5
            return true;
        default:
            return infoSize >= 16 && infoSize <= 64; // the second OS/2 header, of any stored length
        }
    }

    std::array<uint8_t, 152> Bytes{};
    int64_t Count = 0; // bytes read into Bytes
    int64_t Left = 0;  // bytes after the position
};

// A TIFF by the detection's rule: a camera-raw TIFF is none, a TIFF with a camera-raw
// signature is camera RAW (20).
int32_t TIFFKind(TStream& Stream) {
    if (!IsTIFFStream(Stream) || IsCameraRawTIFF(Stream))
        return 0;
    return HasCameraRawSignature(Stream) ? 20 : 1;
}

bool AskImagingComponent(TStream& Stream, int32_t FileType) {
    return GetGlobalSettings()->WICFileTypes() != "-" && IsWICStream(Stream, FileType);
}

// A file read by detection, its first bytes read once: every content test asks for the head
// again (a seek, a size and a read each, some 180 system calls for one file), and all but a
// few read nothing past it. The view answers as the file's descriptor would (positions as
// the system keeps them: any position from 0 on, a read past the end gives nothing, the size
// as it was when the view was made) and reads bytes past the head from the file itself.
class THeadView : public TStream {
  public:
    // The head of a regular file is read from Start, the file's position; Size is its size.
    THeadView(TStream& File, int64_t Start, int64_t Size)
        : fFile(File), fStart(Start), fPosition(Start), fSize(Size) {
        fCount = ReadUpTo(File, fHead.data(), static_cast<int64_t>(fHead.size()));
        fFilePosition = Start + fCount;
    }
    // Made over a stream only where the view answers as the stream does: a descriptor of a
    // regular file (a pipe gives its bytes once; another stream keeps positions its own way).
    static std::unique_ptr<THeadView> Over(TStream& Stream) {
        auto* handle = dynamic_cast<THandleStream*>(&Stream);
        if (!handle)
            return nullptr;
        const int64_t size = HandleRegularFileSize(handle->Handle());
        const int64_t start = size >= 0 ? Stream.Position() : -1;
        return start >= 0 ? std::make_unique<THeadView>(Stream, start, size) : nullptr;
    }

    int64_t Read(void* Buffer, int64_t Count) override {
        if (Count <= 0)
            return 0;
        auto* out = static_cast<uint8_t*>(Buffer);
        int64_t done = 0;
        if (fPosition >= fStart && fPosition < fStart + fCount) {
            done = std::min(Count, fStart + fCount - fPosition);
            std::memcpy(out, fHead.data() + (fPosition - fStart), static_cast<size_t>(done));
            fPosition += done;
            // A head shorter than asked for ended with the file.
            if (done == Count || fCount < static_cast<int64_t>(fHead.size()))
                return done;
        }
        if (fFilePosition != fPosition && fFile.Seek(fPosition, TSeekOrigin::soBeginning) != fPosition) {
            fFilePosition = -1;
            return done;
        }
        const int64_t n = std::max<int64_t>(fFile.Read(out + done, Count - done), 0);
        fPosition += n;
        fFilePosition = fPosition;
        return done + n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        const int64_t base = Origin == TSeekOrigin::soBeginning ? 0
                             : Origin == TSeekOrigin::soCurrent ? fPosition
                                                                : fSize;
        int64_t target = 0;
        if (__builtin_add_overflow(base, Offset, &target) || target < 0)
            return -1; // the system refuses it and keeps the position
        fPosition = target;
        return fPosition;
    }
    int64_t Size() override { return fSize; }

  private:
    TStream& fFile;
    std::array<uint8_t, 4096> fHead{};
    int64_t fStart, fPosition, fSize;
    int64_t fCount = 0;        // bytes of the head
    int64_t fFilePosition = 0; // the file's own position, -1 when unknown
};

// One content test of a record, at its place.
struct TStep {
    int32_t Place;
    int32_t Code;
    TRSTryImageStream Test;
};

// The content tests of the records in the fixed order (records of one place keep their
// registry order).
std::vector<TStep> DetectionSteps() {
    std::vector<TStep> steps;
    for (const TRSFormatDescriptor* r : FormatRecords())
        for (const TRSDetectStep& d : r->Detect)
            if (d.Test)
                steps.push_back({d.Place, r->FileType, d.Test});
    std::stable_sort(steps.begin(), steps.end(),
                     [](const TStep& a, const TStep& b) { return a.Place < b.Place; });
    return steps;
}

// The detection proper; Start is the position at entry, where every test reads.
int32_t DetectAt(TStream& Stream, int64_t Start) {
    // Formats that other subsystems and codec plug-ins registered with a content test, in
    // registry order.
    auto registryPass = [&]() -> int32_t {
        for (const TRSFileFormatInfo* info : RegistryEntries()) {
            if (!info || !info->TryFunction || info->ExplicitOnly)
                continue;
            Stream.SetPosition(Start);
            const bool match = info->TryFunction(Stream, info->FileType);
            Stream.SetPosition(Start);
            if (match)
                return info->FileType;
        }
        return 0;
    };
    bool registryAsked = false;
    for (const TStep& step : DetectionSteps()) {
        if (!registryAsked && step.Place > kDetectRegistryPass) {
            registryAsked = true;
            if (const int32_t code = registryPass())
                return code;
        }
        Stream.SetPosition(Start);
        if (step.Test(Stream, step.Code))
            return step.Code;
    }
    return registryAsked ? 0 : registryPass();
}

} // namespace

// ---------------------------------------------------------------------------
// Detection

int32_t DetectStreamFormat(TStream& Stream) {
    int64_t start = 0;
    try {
        start = Stream.Position();
    } catch (const std::exception&) {
        return 0;
    }
    int32_t result = 0;
    try {
        const std::unique_ptr<THeadView> head = THeadView::Over(Stream);
        result = head ? DetectAt(*head, start) : DetectAt(Stream, start);
    } catch (const std::exception&) {
        result = 0;
    }
    try {
        Stream.SetPosition(start);
    } catch (const std::exception&) {
        // The stream cannot seek back: nothing more can be done for it.
    }
    return result;
}

bool ContentMatchesFileType(TStream& Stream, int32_t FileType) {
    try {
        TPositionKeeper keep(Stream);
        const TRSFormatDescriptor* r = FormatRecord(FileType);
        if (!r || r->External)
            return false;
        if (r->Confirm)
            return r->Confirm(Stream, FileType);
        for (const TRSDetectStep& d : r->Detect) {
            Stream.SetPosition(keep.Start());
            if (d.Test && d.Test(Stream, FileType))
                return true;
        }
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

int32_t DetectFileFormat(const std::string& FileName, uint8_t Mode) {
    if (FileName.empty() || !FileExistsW(FileName))
        return 0;
    const std::string ext = ExtractFileExtLower(FileName, true);
    const TRSFileFormatInfo* entry = FileFormatInfoByExtension(ext);
    const int32_t extCode = entry ? entry->FileType : 0;
    // The extension's format first, when its own content test confirms it; otherwise the
    // tests in their fixed order.
    int32_t content = 0;
    try {
        TRSWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
        // The extension's test and the detection read the head the view keeps.
        const std::unique_ptr<THeadView> head = THeadView::Over(file);
        TStream& in = head ? static_cast<TStream&>(*head) : file;
        if (entry && entry->InternalFormat && ContentMatchesFileType(in, extCode))
            content = extCode;
        else
            content = DetectStreamFormat(in);
    } catch (const std::exception&) {
        content = 0;
    }

    // Content of another format that the extension's format takes (a TIFF-structured file
    // with a camera-raw extension is camera raw).
    if (const TRSFormatDescriptor* named = FormatRecord(extCode))
        for (const TRSContentClaim& claim : named->Claims)
            if (claim.Content == content && (claim.ByContentOnly || Mode != 0))
                return extCode;
    if (entry && !entry->InternalFormat)
        return extCode; // a plug-in or other external format decides by its extension
    if (Mode == 1 && content != 0) {
        if (entry) {
            const TRSFormatDescriptor* found = FormatRecord(content);
            if (found && found->YieldsToExtension)
                return extCode;
            return content == extCode ? content : 0;
        }
        return content == ft::AVI && ext == ".avi" ? content : 0;
    }
    if (Mode == 2 && content == 0 && entry)
        return extCode;
    return content;
}

// ---------------------------------------------------------------------------
// The tests of detection's steps

bool IsJPEGBlockStream(TStream& Stream, int32_t) {
    return THead(Stream).BlockTag("JFIF");
}

bool IsTIFFBlockStream(TStream& Stream, int32_t) {
    return THead(Stream).BlockTag("TIFF");
}

bool IsGIFHeadStream(TStream& Stream, int32_t) {
    return THead(Stream).GIF();
}

bool IsPCXHeadStream(TStream& Stream, int32_t) {
    const THead head(Stream);
    return head.BlockTag("PCX2") || head.PCX();
}

bool IsBitmapFileHeaderStream(TStream& Stream, int32_t) {
    return THead(Stream).BitmapFileHeader();
}

bool IsBMHeadStream(TStream& Stream, int32_t) {
    return THead(Stream).BM();
}

bool IsJPEGNearStartStream(TStream& Stream, int32_t) {
    TPositionKeeper keep(Stream);
    if (HasCameraRawSignature(Stream))
        return false;
    Stream.SetPosition(keep.Start());
    return FindJPEGStart(Stream, true) >= 0;
}

bool IsJPEGAtStartStream(TStream& Stream, int32_t) {
    TPositionKeeper keep(Stream);
    if (THead(Stream).BlockTag("JFIF"))
        return true;
    return FindJPEGStart(Stream, false) >= 0;
}

bool IsPlainTIFFStream(TStream& Stream, int32_t) {
    return TIFFKind(Stream) == 1;
}

bool IsTIFFWithCameraRawSignature(TStream& Stream, int32_t) {
    return TIFFKind(Stream) == 20;
}

bool IsPNGContentStream(TStream& Stream, int32_t) {
    return BytesLeft(Stream) > 8 && IsPNGStream(Stream);
}

bool IsImagingComponentContent(TStream& Stream, int32_t FileType) {
    return AskImagingComponent(Stream, FileType);
}

// ---------------------------------------------------------------------------
// TIFF-structured tests

bool ReadTIFFHeader(TStream& Stream, const TTIFFHeader* ProvidedHeader, bool& LittleEndian,
                    int64_t& FirstIFDOffset, int32_t& ValueFieldSize, bool& IsBigTIFF) {
    LittleEndian = true;
    FirstIFDOffset = 0;
    ValueFieldSize = 4;
    IsBigTIFF = false;
    uint16_t order = 0;
    if (ProvidedHeader) {
        // A header record holds the file's bytes: the byte order word reads the same both
        // ways, the offset is swapped for a big-endian file.
        order = ProvidedHeader->Id;
        uint8_t raw[4];
        PutCardinalLE(raw, ProvidedHeader->PosIFD);
        FirstIFDOffset = order == TIFF_MM ? GetCardinalBE(raw) : GetCardinalLE(raw);
    } else {
        uint8_t b[16];
        if (!ReadExact(Stream, b, 4))
            return false;
        order = GetWordLE(b);
        if (order != TIFF_II && order != TIFF_MM)
            return false;
        const bool le = order == TIFF_II;
        const uint16_t version = le ? GetWordLE(b + 2) : GetWordBE(b + 2);
        if (version == 43) {
            if (!ReadExact(Stream, b, 12))
                return false;
            const uint16_t bytesize = le ? GetWordLE(b) : GetWordBE(b);
            const uint16_t zero = le ? GetWordLE(b + 2) : GetWordBE(b + 2);
            if (bytesize != 8 || zero != 0)
                return false;
            FirstIFDOffset = static_cast<int64_t>(le ? GetUInt64LE(b + 4) : GetUInt64BE(b + 4));
            ValueFieldSize = 8;
            IsBigTIFF = true;
        } else {
            if (!ReadExact(Stream, b, 4))
                return false;
            FirstIFDOffset = le ? GetCardinalLE(b) : GetCardinalBE(b);
        }
        if (FirstIFDOffset == 0)
            return false;
    }
    if (order != TIFF_II && order != TIFF_MM)
        return false;
    LittleEndian = order == TIFF_II;
    return FirstIFDOffset >= 0 && FirstIFDOffset < Stream.Size();
}

bool IsTIFFStream(TStream& Stream) {
    TPositionKeeper keep(Stream);
    TRSBufferedReadStream in(Stream, kTIFFTestBufferSize, UseRelativeStreams());
    if (in.Size() <= 20 || BytesLeft(in) <= 20)
        return false;
    bool le = true, big = false;
    int64_t offset = 0;
    int32_t valueSize = 4;
    if (!ReadTIFFHeader(in, nullptr, le, offset, valueSize, big))
        return false;
    TRSTIFFIFDReader reader;
    if (!LoadFirstDirectory(reader, in, le, offset, valueSize, big))
        return false;
    return reader.FindTAG(256) >= 0 && reader.FindTAG(257) >= 0;
}

bool IsCameraRawTIFF(TStream& Stream) {
    TPositionKeeper keep(Stream);
    TRSBufferedReadStream in(Stream, kTIFFTestBufferSize, UseRelativeStreams());
    uint8_t b[8];
    if (!ReadExact(in, b, 8))
        return false;
    const uint16_t order = GetWordLE(b);
    if (order != TIFF_II && order != TIFF_MM)
        return false;
    const bool le = order == TIFF_II;
    TRSTIFFIFDReader reader;
    if (!LoadFirstDirectory(reader, in, le, le ? GetCardinalLE(b + 4) : GetCardinalBE(b + 4), 4, false))
        return false;
    const int32_t dng = reader.FindTAG(50706); // DNGVersion
    if (dng >= 0 && reader.GetDataType(dng) == 1 && reader.GetDataNum(dng) == 4)
        return true;
    const int32_t photometric = reader.FindTAG(262);
    if (photometric >= 0 && reader.GetDataType(photometric) == 3 && reader.GetDataNum(photometric) == 1) {
        const int64_t v = reader.ReadInteger(262, 0, 0);
        if (v == 32803 || v == 34892) // colour filter array, linear raw
            return true;
    }
    // SubIFDs and the TIFF/EP standard identifier with a small first image (a preview).
    return reader.FindTAG(330) >= 0 && reader.FindTAG(37398) >= 0 && reader.ReadInteger(256, 0, 0) < 200 &&
           reader.ReadInteger(257, 0, 0) < 200;
}

bool IsHDPhotoStream(TStream& Stream) {
    TPositionKeeper keep(Stream);
    TRSBufferedReadStream in(Stream, kTIFFTestBufferSize, UseRelativeStreams());
    if (in.Size() <= 8 || BytesLeft(in) <= 8)
        return false;
    uint8_t b[8];
    if (!ReadExact(in, b, 8) || b[0] != 'I' || b[1] != 'I')
        return false;
    TRSTIFFIFDReader reader;
    if (!LoadFirstDirectory(reader, in, true, GetCardinalLE(b + 4), 4, false))
        return false;
    for (uint16_t tag : {48256, 48257, 48129, 48320, 48321})
        if (reader.FindTAG(tag) < 0)
            return false;
    return true;
}

bool HasCameraRawSignature(TStream& Stream) {
    return BytesLeft(Stream) > 16 &&
           PeekBytes<16>(Stream, [](const uint8_t* b) { return IsCameraRawHead(b); });
}

// ---------------------------------------------------------------------------
// Other signatures

bool IsPNGStream(TStream& Stream) {
    if (ActivePNGEngine() == TRSImagingEngine::rsenWIC && IsWICAvailable())
        return IsWICStream(Stream, 8);
    // Eight bytes are read; the first four are compared, as the PNG library's test does.
    return PeekBytes<8>(Stream,
                        [](const uint8_t* b) { return b[0] == 0x89 && std::memcmp(b + 1, "PNG", 3) == 0; });
}

bool IsDICOMStream(TStream& Stream) {
    return PeekBytes<132>(Stream, [](const uint8_t* b) { return std::memcmp(b + 128, "DICM", 4) == 0; });
}

bool IsICOStream(TStream& Stream) {
    return IconDirectoryCount(Stream, 1) > 0;
}

int32_t GetCURImageCount(TStream& Stream) {
    return IconDirectoryCount(Stream, 2);
}

bool IsCURStream(TStream& Stream) {
    return GetCURImageCount(Stream) >= 0;
}

int32_t GetICOImageCount(TStream& Stream) {
    int32_t count = 0;
    PeekBytes<6>(Stream, [&count](const uint8_t* h) { return (count = GetWordLE(h + 4)) > 0; });
    return count;
}

bool IsTGAStream(TStream& Stream) {
    return PeekBytes<18>(Stream, [](const uint8_t* h) { return IsTGAHeader(h); });
}

std::string ReadPXMToken(TStream& Stream, size_t MaxLength) {
    uint8_t c = 0;
    for (;;) {
        if (Stream.Read(&c, 1) != 1)
            return {};
        if (IsAsciiAlnum(c) || c == '#')
            break;
    }
    std::string token(1, static_cast<char>(c));
    if (c == '#') {
        std::string text;
        while (Stream.Read(&c, 1) == 1 && c != '\r' && c != '\n')
            if (text.size() < MaxLength)
                text += static_cast<char>(c);
        // Blanks and control characters are trimmed from both ends.
        size_t b = 0, e = text.size();
        while (b < e && static_cast<uint8_t>(text[b]) <= ' ')
            ++b;
        while (e > b && static_cast<uint8_t>(text[e - 1]) <= ' ')
            --e;
        return token + text.substr(b, e - b);
    }
    while (Stream.Read(&c, 1) == 1 && IsAsciiAlnum(c))
        if (token.size() < MaxLength)
            token += static_cast<char>(c);
    return token;
}

bool IsPXMStream(TStream& Stream, bool CheckMagic) {
    TPositionKeeper keep(Stream);
    const int64_t left = BytesLeft(Stream);
    if (CheckMagic && left > 2) {
        uint8_t b[2];
        if (!ReadExact(Stream, b, 2) || b[0] != 'P' || b[1] < '1' || b[1] > '6')
            return false;
        Stream.SetPosition(keep.Start());
    }
    // The header of a real file is short even with comments; a test need not read more
    // than the first MiB of anything.
    constexpr int64_t kScanLimit = 1 << 20;
    TRSBufferedReadStream buffered(Stream, 8192, true);
    int32_t width = 0, height = 0;
    std::string magic;
    int32_t fields = 0; // header fields read after the magic
    for (int32_t tokens = 0; tokens < 501; ++tokens) {
        if (buffered.Position() >= kScanLimit)
            break;
        const std::string token = ReadPXMToken(buffered, 64);
        if (token.empty())
            break;
        if (token[0] == '#')
            continue;
        if (magic.empty()) {
            magic = token;
            if (!IsPXMMagic(magic))
                break;
            continue;
        }
        ++fields;
        if (fields == 1)
            width = PXMNumber(token);
        else if (fields == 2)
            height = PXMNumber(token);
        const bool bilevel = magic == "P1" || magic == "P4";
        if (fields >= (bilevel ? 2 : 3))
            break;
    }
    return IsPXMMagic(magic) && width > 0 && height > 0;
}

bool IsJP2Stream(TStream& Stream) {
    return PeekBytes<12>(Stream, [](const uint8_t* b) {
        return GetCardinalBE(b) == 12 && GetCardinalBE(b + 4) == 0x6A502020 &&
               GetCardinalBE(b + 8) == 0x0D0A870A;
    });
}

bool IsJ2KStream(TStream& Stream) {
    return PeekBytes<4>(
        Stream, [](const uint8_t* b) { return GetWordBE(b) == 0xFF4F && GetWordBE(b + 2) == 0xFF51; });
}

bool IsAVIStream(TStream& Stream) {
    return PeekBytes<12>(Stream,
                         [](const uint8_t* b) { return ZText(b, 4) == "RIFF" && ZText(b + 8, 4) == "AVI "; });
}

bool IsDCXStream(TStream& Stream) {
    return DCXPageCount(Stream) >= 0;
}

int32_t GetDCXImageCount(TStream& Stream) {
    return std::max(DCXPageCount(Stream), 0);
}

bool IsWMFStream(TStream& Stream) {
    TPositionKeeper keep(Stream);
    uint8_t b[22];
    if (!ReadExact(Stream, b, 20))
        return false;
    if (GetCardinalLE(b) == 0x9AC6CDD7) // the placeable-metafile key: 22 bytes before the header
        Stream.SetPosition(keep.Start() + 22);
    else
        Stream.SetPosition(keep.Start());
    uint8_t h[18];
    return ReadExact(Stream, h, 18) && GetWordLE(h) == 1 && GetWordLE(h + 2) == 9 && GetWordLE(h + 16) == 0;
}

bool IsEMFStream(TStream& Stream) {
    return PeekBytes<108>(Stream, [](const uint8_t* b) {
        return GetCardinalLE(b) == 1 && GetCardinalLE(b + 40) == 0x464D4520;
    });
}

bool IsPSDStream(TStream& Stream) {
    return PeekBytes<26>(Stream, [](const uint8_t* h) {
        const uint16_t version = GetWordBE(h + 4), channels = GetWordBE(h + 12), depth = GetWordBE(h + 22),
                       mode = GetWordBE(h + 24);
        return std::memcmp(h, "8BPS", 4) == 0 && (version == 1 || version == 2) && channels >= 1 &&
               channels <= 24 && ((depth >= 1 && depth <= 16) || depth == 32) && mode < 10;
    });
}

bool IsRSVStream(TStream& Stream) {
    return PeekBytes<4>(
        Stream, [](const uint8_t* b) { return std::memcmp(b, "RSV", 3) == 0 && b[3] >= '1' && b[3] <= 'W'; });
}

bool IsLayerFileStream(TStream& Stream) {
    return PeekBytes<25>(Stream, [](const uint8_t* b) {
        return std::memcmp(b, "RASTRUMLAYERS", 13) == 0 && GetInt32LE(b + 21) > 0; // the layer count
    });
}

bool IsALLStream(TStream& Stream) {
    TPositionKeeper keep(Stream);
    uint8_t b[4];
    if (!ReadExact(Stream, b, 4))
        return false;
    const int32_t offset = GetInt32LE(b);
    if (offset < 0 || offset > Stream.Size())
        return false;
    if (!IsLayerFileStream(Stream)) // right after the offset
        return false;
    Stream.SetPosition(offset);
    return IsRSVStream(Stream);
}

int64_t FindJPEGStart(TStream& Stream, bool Search) {
    TPositionKeeper keep(Stream);
    constexpr int64_t kPositions = 150;
    uint8_t b[kPositions + 2];
    const int64_t n = ReadUpTo(Stream, b, Search ? kPositions + 2 : 3);
    for (int64_t i = 0; i + 2 < n; ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xD8 && b[i + 2] == 0xFF)
            return keep.Start() + i;
    return -1;
}

bool IsRAWStream(TStream& Stream) {
    if (ActiveCameraRawEngine() == TRSImagingEngine::rsenWIC)
        return IsWICStream(Stream, 20);
    TRSRAWStreamTest test;
    {
        std::lock_guard<std::mutex> guard(gSignatureProbeLock);
        test = RAWTest();
    }
    if (!test)
        return false;
    TPositionKeeper keep(Stream);
    return test(Stream);
}

bool IsPDFStream(TStream& Stream) {
    // The signature first: the engine's module is opened only for a stream that is a PDF.
    {
        TPositionKeeper keep(Stream);
        uint8_t b[10];
        const int64_t n = ReadUpTo(Stream, b, 10);
        if (n < 5 || std::memcmp(b, "%PDF-", 5) != 0)
            return false;
    }
    return PDFRendererAvailable();
}

// ---------------------------------------------------------------------------
// Decoders that answer content tests

void SetRAWStreamTest(TRSRAWStreamTest Test) {
    std::lock_guard<std::mutex> guard(gSignatureProbeLock);
    RAWTest() = std::move(Test);
}

} // namespace rs
