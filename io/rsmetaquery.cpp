// Metadata queries over a parsed directory tree and the parameters read through them.
#include "rsmetaquery.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "codepage.h"
#include "rsexif.h"
#include "rsexiffields_p.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsstreams.h"
#include "rstiffmeta.h"
#include "rsxclasses.h"
#include "sysutils.h"

namespace rs {

using MT = TRSMetaType;

// The readers hold a plain pointer to Stream, set by Prepare, so the tree is built on the heap and
// handed over by pointer: its address, and with it the readers' link to the stream, stays the same
// for the life of an open reader. The Has flags say which directories Query may use.
struct TRSMetadataQueryReader::TTree {
    TTree(const uint8_t* Data, size_t Size) : Stream(Data, static_cast<int64_t>(Size)) {}
    TRSMemStream Stream;
    TRSTIFFIFDReader Main, Exif, Gps, Interop, Thumb;
    bool HasExif = false, HasGps = false, HasInterop = false, HasThumb = false;
};

namespace {

// The range of main directory tags whose bytes ValueOf reads as UTF-16 text.
constexpr uint16_t kXPFirst = 40091, kXPLast = 40095;

// Binds a reader before ReadIFD. With a base of 0, offsets count from the TIFF header, which is
// why Open removes an "Exif" prefix before it makes the stream.
void Prepare(TRSTIFFIFDReader& R, TStream& Stream, bool Little) {
    R.Clear();
    R.Stream = &Stream;
    R.StreamBase = 0;
    R.LittleEndian = Little;
}

// Loads the directory a pointer tag of Parent names.
bool LoadSub(const TRSTIFFIFDReader& Parent, uint16_t Tag, TRSTIFFIFDReader& Sub) {
    // Sub shares the parent's stream and byte order, and is cleared even if the load then fails.
    Prepare(Sub, *Parent.Stream, Parent.LittleEndian);
    const int64_t offset = Parent.ReadInteger(Tag, 0, 0);
    int32_t count = 0;
    // The first 8 bytes are the TIFF header, so a smaller offset, including the 0 used for a
    // missing pointer, names no directory. A directory without tags counts as absent.
    return offset >= 8 && Sub.ReadIFD(0, offset, count) && Sub.NumTags > 0;
}

// Text that is valid UTF-8 stays as it is, and anything else is taken as Windows-1252. A lone byte
// E9 is not valid UTF-8, for instance, and becomes "é".
std::string QueryTextOf(const std::string& Bytes) {
    return IsValidUTF8(Bytes) ? Bytes : Win1252ToUTF8(Bytes);
}

// Drops the first NUL and what follows: "abc", NUL, "def" gives "abc".
std::string CutAtNul(std::string s) {
    const size_t z = s.find('\0');
    if (z != std::string::npos)
        s.resize(z);
    return s;
}

// Maps a TIFF field type to the type a query answers with. Rationals share the 64-bit types, both
// halves packed into one item, so MetaInteger refuses those types and MetaRational accepts no
// others.
MT TypeOf(uint16_t TiffType) {
    switch (TiffType) {
    case TIFF_BYTE:
        return MT::mtUI1;
    case 6:
        return MT::mtI1;
    case 3:
        return MT::mtUI2;
    case 8:
        return MT::mtI2;
    case 4:
    case TIFF_IFD:
        return MT::mtUI4;
    case 9:
        return MT::mtI4;
    case 5:
    case TIFF_LONG8:
    case TIFF_IFD8:
        return MT::mtUI8;
    case TIFF_SRATIONAL:
    case 17:
        return MT::mtI8;
    case 11:
        return MT::mtR4;
    case TIFF_DOUBLE:
        return MT::mtR8;
    case 2:
        return MT::mtText;
    case 7:
        return MT::mtBlob;
    // ValueOf treats an unknown field type like a missing tag.
    default:
        return MT::mtEmpty;
    }
}

// The two flags tell which directory R is, because the special text tags apply in one directory
// only: the XP range in the main one, the user comment in the EXIF one. The same number elsewhere
// is read by its plain type.
TRSMetaValue ValueOf(const TRSTIFFIFDReader& R, uint16_t Tag, bool MainDir, bool ExifDir) {
    TRSMetaValue v;
    const int32_t t = R.FindTAG(Tag);
    if (t < 0)
        return v;
    const int64_t count = R.GetDataNum(t);
    const MT type = TypeOf(R.GetDataType(t));
    // Entries whose data cannot lie in the structure answer nothing.
    if (count <= 0 || type == MT::mtEmpty || R.GetDataLengthInBytes(t) > R.Stream->Size())
        return v;
    // These values are read as one run of bytes. What reaches the item loop further down is
    // numeric.
    if (type == MT::mtText || type == MT::mtBlob || (MainDir && Tag >= kXPFirst && Tag <= kXPLast) ||
        (ExifDir && Tag == exiffield::kUserComment)) {
        const std::string bytes = R.ReadString(Tag, false);
        if (bytes.empty())
            return v;
        // These texts are UTF-16 little-endian even in a big-endian file, so R.LittleEndian is not
        // consulted. An odd last byte is dropped: 7 bytes are read as 6. An entry typed as ASCII
        // goes to the plain text branch instead.
        if (MainDir && Tag >= kXPFirst && Tag <= kXPLast && type != MT::mtText) {
            v.Type = MT::mtWideText;
            v.Text = CutAtNul(UTF16LEBytesToUTF8(bytes.data(), bytes.size() & ~size_t{1}));
        } else if (ExifDir && Tag == exiffield::kUserComment && bytes.size() >= 8 &&
                   bytes.compare(0, 8, std::string("UNICODE\0", 8)) == 0) {
            // Behind the 8-byte character code, this text follows the byte order of the file,
            // unlike the XP tags.
            v.Type = MT::mtWideText;
            // Whole 16-bit units after the code: 13 bytes leave 5, of which 4 are used.
            const size_t n = (bytes.size() - 8) & ~size_t{1};
            v.Text = CutAtNul(R.LittleEndian ? UTF16LEBytesToUTF8(bytes.data() + 8, n)
                                             : UTF16BEBytesToUTF8(bytes.data() + 8, n));
        } else if (ExifDir && Tag == exiffield::kUserComment && bytes.size() >= 8 &&
                   bytes.compare(0, 8, std::string("ASCII\0\0\0", 8)) == 0) {
            // The text loses its 8-byte code but may keep trailing NULs, which MetaText cuts off.
            v.Type = MT::mtText;
            v.Text = QueryTextOf(bytes.substr(8));
        } else if (type == MT::mtText) {
            v.Type = MT::mtText;
            v.Text = QueryTextOf(bytes);
        } else {
            // A user comment with another character code also ends here unless its field type is
            // ASCII. Its code stays in the bytes, and MetaText gives an empty string for it.
            v.Type = MT::mtBlob;
            v.Bytes.assign(bytes.begin(), bytes.end());
        }
        return v;
    }
    v.Type = type;
    // MetaRational needs this to tell a single value from one element of a list.
    v.IsVector = count > 1;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t item = R.GetItem(t, i);
        if (type == MT::mtR4) {
            float f;
            // A float arrives as its bit pattern in the low 32 bits, so the bits are copied, not
            // converted: 0x3F800000 becomes 1.0, not 1065353216.
            const auto bits = static_cast<uint32_t>(item);
            std::memcpy(&f, &bits, sizeof f);
            v.Reals.push_back(f);
        } else if (type == MT::mtR8) {
            double d;
            std::memcpy(&d, &item, sizeof d);
            v.Reals.push_back(d);
        } else {
            v.Items.push_back(item);
        }
    }
    return v;
}

// The directories a query names.
enum class TQueryDir : uint8_t { Main, Interop, Exif, Gps, Thumb, ThumbBytes };

// The directory and tag of a query after the prefix; false for anything else.
bool ParseQuery(std::string_view Q, TQueryDir& Dir, uint16_t& Tag) {
    // Example: "/ifd/exif/{ushort=33434}" gives Dir = Exif and Tag = 33434.
    constexpr std::string_view kThumb = "/thumb";
    // Without a final slash this means the thumbnail image itself, while "/thumb/" starts a tag
    // query on its directory. Tag is left unset here.
    if (Q == kThumb) {
        Dir = TQueryDir::ThumbBytes;
        return true;
    }
    struct TDirName {
        std::string_view Name;
        TQueryDir Dir;
    };
    // Longest first: "/ifd/exif/interop/" before "/ifd/exif/" before "/ifd/".
    static constexpr TDirName kDirs[] = {{"/ifd/exif/interop/", TQueryDir::Interop},
                                         {"/ifd/exif/", TQueryDir::Exif},
                                         {"/ifd/gps/", TQueryDir::Gps},
                                         {"/ifd/", TQueryDir::Main},
                                         {"/thumb/", TQueryDir::Thumb}};
    const TDirName* dir = nullptr;
    // The first match wins, so the order of the table decides: with "/ifd/" first, an EXIF path
    // would match it and then fail on the rest.
    for (const TDirName& d : kDirs)
        if (Q.substr(0, d.Name.size()) == d.Name) {
            dir = &d;
            break;
        }
    if (!dir)
        return false;
    Dir = dir->Dir;
    Q.remove_prefix(dir->Name.size());
    constexpr std::string_view kOpen = "{ushort=";
    // The 2 stands for at least one digit and the closing brace, so the shortest accepted rest has
    // 10 characters.
    if (Q.size() < kOpen.size() + 2 || Q.substr(0, kOpen.size()) != kOpen || Q.back() != '}')
        return false;
    const std::string_view digits = Q.substr(kOpen.size(), Q.size() - kOpen.size() - 1);
    // At most 5 digits keep n at 99999 or below, so the sum cannot overflow. The later range check
    // then refuses 65536 to 99999.
    if (digits.empty() || digits.size() > 5)
        return false;
    uint32_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    if (n > 0xFFFF)
        return false;
    Tag = static_cast<uint16_t>(n);
    return true;
}

// The JPEG stream a thumbnail directory points at (JPEGInterchangeFormat and its length), as
// a blob; empty when there is none or it does not lie in the structure.
TRSMetaValue ThumbnailBytesOf(const TRSTIFFIFDReader& R) {
    TRSMetaValue v;
    const int64_t at = R.ReadInteger(exiffield::kJPEGInterchangeFormat, 0, 0);
    const int64_t length = R.ReadInteger(exiffield::kJPEGInterchangeFormatLength, 0, 0);
    const int64_t size = R.Stream->Size();
    // Comparing length with size - at avoids the sum at + length, which could overflow. It relies
    // on at <= size having been checked just before.
    if (at <= 0 || length <= 0 || at > size || length > size - at)
        return v;
    v.Bytes.resize(static_cast<size_t>(length));
    R.Stream->SetPosition(at);
    // On a short read a fresh value is returned, because v already holds a buffer of the full
    // length.
    if (R.Stream->Read(v.Bytes.data(), length) != length)
        return {};
    // Set last, so the earlier exits return a value that still counts as empty.
    v.Type = MT::mtBlob;
    return v;
}

} // namespace

// Defined here, where TTree is a complete type, so that the owning pointer can destroy it.
TRSMetadataQueryReader::TRSMetadataQueryReader() = default;
TRSMetadataQueryReader::~TRSMetadataQueryReader() = default;

// Accepts a TIFF structure with or without the "Exif" prefix. The old tree is dropped first, so
// after a failure the reader is closed and does not go on answering from earlier data. App1
// changes only the paths that Query expects, not the parsing.
bool TRSMetadataQueryReader::Open(const uint8_t* Data, size_t Size, bool App1) {
    fTree.reset();
    fApp1 = App1;
    if (!Data)
        return false;
    if (Size >= 6 && std::memcmp(Data, "Exif\0\0", 6) == 0) {
        Data += 6;
        Size -= 6;
    }
    // The byte order mark, the magic number and the offset of the first directory take 8 bytes.
    if (Size < 8)
        return false;
    bool little;
    // The second signature is that of JPEG XR, which keeps the little-endian directory layout.
    if (std::memcmp(Data, "II*\0", 4) == 0 || std::memcmp(Data, "II\xBC\x01", 4) == 0)
        little = true;
    else if (std::memcmp(Data, "MM\0*", 4) == 0)
        little = false;
    else
        return false;
    // Each byte is widened before shifting, so an offset with its top bit set stays positive. The
    // bytes 08 00 00 00 give 8 in a little-endian file, as do 00 00 00 08 in a big-endian one.
    const int64_t first =
        little ? (int64_t{Data[4]} | int64_t{Data[5]} << 8 | int64_t{Data[6]} << 16 | int64_t{Data[7]} << 24)
               : (int64_t{Data[7]} | int64_t{Data[6]} << 8 | int64_t{Data[5]} << 16 | int64_t{Data[4]} << 24);
    // Kept local until the main directory has been read, so a failure leaves fTree null.
    auto tree = std::make_unique<TTree>(Data, Size);
    Prepare(tree->Main, tree->Stream, little);
    int32_t count = 0;
    if (first < 8 || !tree->Main.ReadIFD(0, first, count))
        return false;
    // A missing subdirectory does not fail Open. It only clears its flag, and queries on it answer
    // nothing.
    tree->HasExif = LoadSub(tree->Main, exiffield::kExifIFD, tree->Exif);
    tree->HasGps = LoadSub(tree->Main, exiffield::kGPSIFD, tree->Gps);
    // The interoperability pointer is a tag of the EXIF directory, so that one must be loaded
    // first.
    tree->HasInterop = tree->HasExif && LoadSub(tree->Exif, exiffield::kInteropIFD, tree->Interop);
    // The thumbnail's directory is the second of the chain.
    Prepare(tree->Thumb, tree->Stream, little);
    tree->HasThumb = tree->Thumb.ReadIFD(1, first, count) && tree->Thumb.NumTags > 0;
    fTree = std::move(tree);
    return true;
}

bool TRSMetadataQueryReader::IsOpen() const {
    return fTree != nullptr;
}

bool TRSMetadataQueryReader::HasGPS() const {
    return fTree && fTree->HasGps;
}

// Returns an empty value, never an error, for a closed reader, a malformed path, an absent
// directory or a missing tag.
TRSMetaValue TRSMetadataQueryReader::Query(const std::string& Path) const {
    if (!fTree)
        return {};
    std::string_view q = Path;
    // With App1, "/app1/ifd/{ushort=271}" is reduced to "/ifd/{ushort=271}" and a path without the
    // prefix is refused. Without App1 the prefix stays and ParseQuery rejects it.
    if (fApp1) {
        constexpr std::string_view kApp1 = "/app1";
        if (q.substr(0, kApp1.size()) != kApp1)
            return {};
        q.remove_prefix(kApp1.size());
    }
    TQueryDir dir = TQueryDir::Main;
    uint16_t tag = 0;
    if (!ParseQuery(q, dir, tag))
        return {};
    switch (dir) {
    case TQueryDir::Main:
        return ValueOf(fTree->Main, tag, true, false);
    case TQueryDir::Interop:
        return fTree->HasInterop ? ValueOf(fTree->Interop, tag, false, false) : TRSMetaValue{};
    case TQueryDir::Exif:
        return fTree->HasExif ? ValueOf(fTree->Exif, tag, false, true) : TRSMetaValue{};
    case TQueryDir::Gps:
        return fTree->HasGps ? ValueOf(fTree->Gps, tag, false, false) : TRSMetaValue{};
    case TQueryDir::Thumb:
        return fTree->HasThumb ? ValueOf(fTree->Thumb, tag, false, false) : TRSMetaValue{};
    case TQueryDir::ThumbBytes:
        return fTree->HasThumb ? ThumbnailBytesOf(fTree->Thumb) : TRSMetaValue{};
    }
    return {};
}

// Without an EXIF directory the handler is cleared, so it cannot keep the note of an earlier file.
void TRSMetadataQueryReader::ReadMakerNote(TRSTagsHandler& Handler) const {
    if (fTree && fTree->HasExif)
        ReadEXIFMakerNote(fTree->Exif, Handler);
    else
        Handler.Clear();
}

// ---- value rules ---------------------------------------------------------------------------

namespace {

// The 64-bit types are left out because they also carry packed rationals, whose raw value makes no
// sense as an integer.
bool IsIntegerType(MT t) {
    return t == MT::mtI1 || t == MT::mtUI1 || t == MT::mtI2 || t == MT::mtUI2 || t == MT::mtI4 ||
           t == MT::mtUI4;
}

} // namespace

// In a blob, Index counts bytes, so a one-byte field of undefined type works as a number: the blob
// {3} gives 3 at index 0 and Default at index 1.
int64_t MetaInteger(const TRSMetaValue& V, int64_t Default, size_t Index) {
    if (V.Type == MT::mtBlob)
        return Index < V.Bytes.size() ? V.Bytes[Index] : Default;
    if (IsIntegerType(V.Type) && Index < V.Items.size())
        return V.Items[Index];
    return Default;
}

// The low 32 bits hold the numerator and the high 32 bits the denominator: 0x0000000A00000019 is
// 25 / 10 = 2.5.
double MetaRational(const TRSMetaValue& V, double Default, size_t Index) {
    if ((V.Type != MT::mtUI8 && V.Type != MT::mtI8) || Index >= V.Items.size())
        return Default;
    const auto raw = static_cast<uint64_t>(V.Items[Index]);
    double num, den;
    if (V.Type == MT::mtI8) {
        // The step through int32_t restores the sign of each half: 0xFFFFFFFF becomes -1.
        num = static_cast<int32_t>(static_cast<uint32_t>(raw));
        den = static_cast<int32_t>(static_cast<uint32_t>(raw >> 32));
    } else {
        const auto n = static_cast<uint32_t>(raw);
        // A single unsigned value with a numerator in the top 256 values is taken as not given.
        // List elements are exempt.
        if (!V.IsVector && n >= 0xFFFFFF00u)
            return Default;
        num = n;
        den = static_cast<uint32_t>(raw >> 32);
    }
    // A zero denominator gives Default, so no infinity or NaN reaches the parameters.
    return den != 0 ? num / den : Default;
}

std::string MetaText(const TRSMetaValue& V) {
    return V.Type == MT::mtText || V.Type == MT::mtWideText ? CutAtNul(V.Text) : std::string();
}

// Takes UTF-16 text already converted by ValueOf, or a plain byte array. Other types, ASCII text
// included, give an empty string.
std::string MetaXPText(const TRSMetaValue& V) {
    if (V.Type == MT::mtWideText)
        return CutAtNul(V.Text);
    if (V.Type == MT::mtUI1) {
        std::string s;
        // Skipping the zero bytes turns UTF-16 in the Latin-1 range into single characters: 41 00
        // 42 00 becomes "AB".
        for (int64_t b : V.Items)
            if (b & 0xFF)
                s.push_back(static_cast<char>(b & 0xFF));
        return Latin1ToUTF8(s);
    }
    return {};
}

std::vector<uint8_t> MetaBytes(const TRSMetaValue& V) {
    if (V.Type == MT::mtBlob)
        return V.Bytes;
    std::vector<uint8_t> b;
    if (V.Type == MT::mtUI1)
        for (int64_t i : V.Items)
            b.push_back(static_cast<uint8_t>(i));
    return b;
}

// Version fields are usually undefined bytes holding digits without a NUL, so the bytes 30 32 33
// 30 give "0230". A blob is taken whole, and a text goes through MetaText.
std::string MetaVersion(const TRSMetaValue& V) {
    if (V.Type == MT::mtBlob)
        return std::string(V.Bytes.begin(), V.Bytes.end());
    return MetaText(V);
}

// ---- the parameters ---------------------------------------------------------------------------

namespace {

using namespace exiffield;

// The queries of one reader, with the record of what sets EXIF_HasEXIFData.
class TQueries {
  public:
    // The prefix must agree with the App1 flag given to Open: a JPEG file type needs a reader
    // opened with App1 and other types need one without it, or every query comes back empty. The
    // reader is held by reference and must outlive this object.
    TQueries(const TRSMetadataQueryReader& R, int32_t FileType)
        : fR(R), fPrefix(FileType == ft::JPEG ? "/app1" : "") {}

    TRSMetaValue Get(const char* Dir, uint16_t Tag) const {
        // Dir is the part after "/ifd": "/exif" with tag 33434 makes "/ifd/exif/{ushort=33434}",
        // and "" addresses the main directory.
        return fR.Query(fPrefix + "/ifd" + Dir + "/{ushort=" + std::to_string(Tag) + "}");
    }
    int32_t Int(const char* Dir, uint16_t Tag, int32_t Default, size_t Index = 0) {
        const auto v = static_cast<int32_t>(MetaInteger(Get(Dir, Tag), Default, Index));
        // A tag that holds just its default counts as no data: orientation 1 leaves the flag
        // alone, 6 sets it.
        fHasData |= v != Default;
        return v;
    }
    // Rationals never set the flag, so a file with only a resolution is not reported as having
    // EXIF data.
    double Rat(const char* Dir, uint16_t Tag, double Default, size_t Index = 0) const {
        return MetaRational(Get(Dir, Tag), Default, Index);
    }
    // Texts; Counted: whether a non-empty one sets EXIF_HasEXIFData.
    std::string Text(const char* Dir, uint16_t Tag, bool Counted = true) {
        std::string s = MetaText(Get(Dir, Tag));
        fHasData |= Counted && !s.empty();
        return s;
    }
    std::string XPText(uint16_t Tag) {
        std::string s = MetaXPText(Get("", Tag));
        fHasData |= !s.empty();
        return s;
    }
    std::string Version(const char* Dir, uint16_t Tag) {
        std::string s = MetaVersion(Get(Dir, Tag));
        fHasData |= !s.empty();
        return s;
    }
    // The thumbnail's JPEG stream.
    TRSMetaValue Thumbnail() const { return fR.Query(fPrefix + "/thumb"); }
    void Found() { fHasData = true; }
    bool HasData() const { return fHasData; }

  private:
    const TRSMetadataQueryReader& fR;
    std::string fPrefix;
    bool fHasData = false;
};

constexpr const char* kMainDir = "";
constexpr const char* kExifDir = "/exif";
constexpr const char* kGpsDir = "/gps";
constexpr const char* kInteropDir = "/exif/interop";

// Stores every field, with its default where the tag is missing, so main directory values from an
// earlier read do not survive.
void ReadMain(TQueries& Q, TIOParams& P) {
    const int32_t orientation = Q.Int(kMainDir, kOrientation, 1);
    P.SetTIFF_Orientation(orientation);
    P.SetEXIF_Orientation(orientation);
    P.SetTIFF_Compression(TIFFCompressionToParam(Q.Int(kMainDir, kCompression, 1), Q.Int(kMainDir, 292, 0)));
    P.SetTIFF_PhotometInterpret(TIFFPhotometricToParam(Q.Int(kMainDir, 262, 2)));
    P.SetTIFF_PlanarConf(Q.Int(kMainDir, 284, 1));
    P.SetTIFF_DocumentName(Q.Text(kMainDir, 269));
    const std::string description = Q.Text(kMainDir, kImageDescription);
    P.SetTIFF_ImageDescription(description);
    P.SetTIFF_PageName(Q.Text(kMainDir, 285));
    // One tag holds both numbers: item 0 is the page number and item 1 the page count.
    P.SetTIFF_PageNumber(Q.Int(kMainDir, 297, 0, 0));
    P.SetTIFF_PageCount(Q.Int(kMainDir, 297, 0, 1));
    P.SetTIFF_FillOrder(Q.Int(kMainDir, 266, 1));
    P.SetTIFF_NewSubfileType(Q.Int(kMainDir, 254, 0));
    for (const auto& t : kMainTexts) {
        // These four texts are stored like the others but do not by themselves mark the file as
        // having EXIF data.
        const bool counted = t.tag != kMake && t.tag != kModel && t.tag != kSoftware && t.tag != kDateTime;
        (P.*t.set)(Q.Text(kMainDir, t.tag, counted));
    }
    TRSRastrumGlobalSettings* gs = GetGlobalSettings();
    // Still in the file's own unit here. ReadMetadataQueries converts it to per inch at the end,
    // once the unit is known.
    P.SetEXIF_XResolution(Q.Rat(kMainDir, kXResolution, gs->DefaultDPIX()));
    P.SetEXIF_YResolution(Q.Rat(kMainDir, kYResolution, gs->DefaultDPIY()));
    P.SetEXIF_ResolutionUnit(Q.Int(kMainDir, kResolutionUnit, 2));
    // The default is -1 and not 0, so a stored rating of 0 differs from a missing one and counts
    // as data.
    P.SetEXIF_XPRating(Q.Int(kMainDir, kRating, -1));
    for (const auto& t : kXPTexts)
        (P.*t.set)(Q.XPText(t.tag));
    P.SetEXIF_YCbCrPositioning(Q.Int(kMainDir, kYCbCrPositioning, -1));
}

void ReadExif(TQueries& Q, TIOParams& P) {
    // Each table row pairs a tag with a setter of TIOParams and the value to store when the tag is
    // missing. A new field of the same kind needs only a new row.
    for (const auto& f : kRationals)
        (P.*f.set)(Q.Rat(kExifDir, f.tag, f.absent));
    for (const auto& f : kPlainRationals)
        (P.*f.set)(Q.Rat(kExifDir, f.tag, f.absent));
    // Spans give the three arrays one type whatever their length, so a single loop can walk them.
    for (std::span<const TIntegerField> table :
         {std::span<const TIntegerField>(kTaggedShorts), std::span<const TIntegerField>(kTaggedUndefined),
          std::span<const TIntegerField>(kPlainShorts)})
        for (const auto& f : table)
            (P.*f.set)(Q.Int(kExifDir, f.tag, f.absent));
    for (int32_t i = 0; i < 2; ++i)
        P.SetEXIF_ISOSpeedRatings(i, Q.Int(kExifDir, kISOSpeedRatings, 0, static_cast<size_t>(i)));
    P.SetEXIF_SubjectLocationX(Q.Int(kExifDir, kSubjectLocation, -1, 0));
    P.SetEXIF_SubjectLocationY(Q.Int(kExifDir, kSubjectLocation, -1, 1));
    P.SetEXIF_ExifVersion(Q.Version(kExifDir, kExifVersion));
    P.SetEXIF_FlashPixVersion(Q.Version(kExifDir, kFlashPixVersion));
    for (const auto& t : kExifTexts)
        (P.*t.set)(Q.Text(kExifDir, t.tag));
    const TRSMetaValue comment = Q.Get(kExifDir, kUserComment);
    // Without a comment tag, the code and text already in Params stay as they are, unlike the
    // fields above, which fall back to a default.
    if (!comment.Empty()) {
        P.SetEXIF_UserCommentCode(comment.Type == MT::mtText ? std::string("ASCII\0\0\0", 8)
                                                             : std::string("UNICODE\0", 8));
        const std::string text = MetaText(comment);
        P.SetEXIF_UserComment(text);
        // Get does not touch the flag, so a comment with text has to set it explicitly.
        if (!text.empty())
            Q.Found();
    }
}

void ReadGpsDir(TQueries& Q, TIOParams& P) {
    const TRSMetaValue version = Q.Get(kGpsDir, 0);
    std::string id;
    for (size_t i = 0; i < std::min<size_t>(version.Items.size(), 16); ++i)
        id += IntToStr(version.Items[i] & 0xFF) + ".";
    if (!id.empty())
        id.pop_back();
    P.SetEXIF_GPSVersionID(version.Empty() ? std::string("2.2.0.0") : id);
    // Each coordinate is one tag with three rationals, for degrees, minutes and seconds, plus a
    // separate reference text.
    for (const auto& c : kGPSCoordinates) {
        (P.*c.ref.set)(Q.Text(kGpsDir, c.ref.tag));
        (P.*c.deg.set)(Q.Rat(kGpsDir, c.tag, 0, 0));
        (P.*c.min.set)(Q.Rat(kGpsDir, c.tag, 0, 1));
        (P.*c.sec.set)(Q.Rat(kGpsDir, c.tag, 0, 2));
    }
    P.SetEXIF_GPSAltitudeRef(IntToStr(Q.Int(kGpsDir, 5, 0)));
    P.SetEXIF_GPSAltitude(Q.Rat(kGpsDir, 6, 0));
    P.SetEXIF_GPSTimeStampHour(Q.Rat(kGpsDir, 7, 0, 0));
    P.SetEXIF_GPSTimeStampMinute(Q.Rat(kGpsDir, 7, 0, 1));
    P.SetEXIF_GPSTimeStampSecond(Q.Rat(kGpsDir, 7, 0, 2));
    P.SetEXIF_GPSDOP(Q.Rat(kGpsDir, 11, 0));
    for (const auto& p : kGPSPairs) {
        (P.*p.ref.set)(Q.Text(kGpsDir, p.ref.tag));
        (P.*p.value.set)(Q.Rat(kGpsDir, p.value.tag, 0));
    }
    for (const auto& t : kGPSTexts)
        (P.*t.set)(Q.Text(kGpsDir, t.tag));
    // Must stay last: it takes no arguments and works on the fields stored above.
    P.AdjustGPSCoordinates();
}

} // namespace

// Copies what the reader offers into Params. A closed reader leaves Params untouched. ReadMain has
// to run first, because the thumbnail and the resolution steps below read back the orientation,
// resolution and unit it stored.
void ReadMetadataQueries(const TRSMetadataQueryReader& Reader, TIOParams& Params, int32_t FileType) {
    if (!Reader.IsOpen())
        return;
    TQueries q(Reader, FileType);
    ReadMain(q, Params);
    ReadExif(q, Params);
    // Without a GPS directory the GPS fields keep their previous values, not the defaults of
    // ReadGpsDir.
    if (Reader.HasGPS())
        ReadGpsDir(q, Params);
    Params.SetEXIF_InteropIndex(q.Text(kInteropDir, 1));
    Params.SetEXIF_InteropVersion(q.Version(kInteropDir, 2));
    // Tested after the interoperability texts, which can also set the flag. The parameter is only
    // ever raised here, never reset to false.
    if (q.HasData())
        Params.SetEXIF_HasEXIFData(true);
    // The maker note, and the thumbnail turned upright by the orientation just read.
    Reader.ReadMakerNote(*Params.EXIF_MakerNote());
    SetEXIFThumbnail(Params, MetaBytes(q.Thumbnail()), Params.TIFF_Orientation());

    // Resolution and position, per inch.
    TRSRastrumGlobalSettings* gs = GetGlobalSettings();
    // Unit 3 means per centimetre: 118.11 * 2.54 = 299.9994, which rounds to 300 dots per inch.
    const double factor = Params.EXIF_ResolutionUnit() == 3 ? 2.54 : 1.0;
    const double xres = Params.EXIF_XResolution() * factor, yres = Params.EXIF_YResolution() * factor;
    const auto dpiX = static_cast<int32_t>(Round(xres)), dpiY = static_cast<int32_t>(Round(yres));
    // A resolution that rounds to 0 would leave the image without a usable size, so the global
    // default replaces it. The EXIF fields below still receive the unrounded value.
    Params.SetDpiX(dpiX != 0 ? dpiX : gs->DefaultDPIX());
    Params.SetDpiY(dpiY != 0 ? dpiY : gs->DefaultDPIY());
    Params.SetEXIF_XResolution(xres);
    Params.SetEXIF_YResolution(yres);
    Params.SetTIFF_XPos(static_cast<int32_t>(Trunc(q.Rat(kMainDir, 286, 0) * factor)));
    Params.SetTIFF_YPos(static_cast<int32_t>(Trunc(q.Rat(kMainDir, 287, 0) * factor)));
}

} // namespace rs
