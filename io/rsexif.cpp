// The EXIF block helpers: building and parsing EXIF blocks, finding them in streams, the
// EXIF tag mapping of TIFF directories, and the orientation of thumbnails.
#include "rsexif.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "byteorder.h"
#include "codepage.h"
#include "rsbitmapflip.h"
#include "rsbufstreams.h"
#include "rsexiffields_p.h"
#include "rsrotate.h"
#include "rssettings.h"
#include "rsstreams.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// ---------------------------------------------------------------------------
// The thumbnail codec hooks.

std::mutex gCodecLock;
// Both hooks are read and replaced under gCodecLock. They may be empty, so callers test them
// before the call.
TRSEXIFThumbnailDecoder gDecoder;
TRSEXIFThumbnailEncoder gEncoder;

// Hands out a copy, so the lock is released before the codec runs; a long decode does not block
// SetEXIFThumbnailCodec, and a replacement made meanwhile does not disturb the call in progress.
TRSEXIFThumbnailDecoder Decoder() {
    std::lock_guard<std::mutex> lock(gCodecLock);
    return gDecoder;
}
TRSEXIFThumbnailEncoder Encoder() {
    std::lock_guard<std::mutex> lock(gCodecLock);
    return gEncoder;
}

using namespace exiffield;

// ---------------------------------------------------------------------------
// Reading helpers

// An EXIF text: valid UTF-8 as it is, anything else as Windows-1252.
std::string TextOf(const std::string& Bytes) {
    return IsValidUTF8(Bytes) ? Bytes : Win1252ToUTF8(Bytes);
}

std::string ReadText(const TRSTIFFIFDReader& r, uint16_t tag) {
    return TextOf(r.ReadString(tag, true));
}

// A rational element read by the tag's own signedness; Default when absent.
double ReadRat(const TRSTIFFIFDReader& r, uint16_t tag, int32_t idx, double Default) {
    // The stored type decides the reader: the numerator bytes FF FF FF FF over 1 are -1 as
    // SRATIONAL but 4294967295 as an unsigned rational. A type other than SRATIONAL goes to
    // ReadURational.
    const int32_t t = r.FindTAG(tag);
    if (t < 0)
        return Default;
    if (r.GetDataType(t) == TIFF_SRATIONAL)
        return r.ReadRational(tag, idx, Default);
    return r.ReadURational(tag, idx, Default);
}

// Element idx when the tag has that many elements, else Default.
int64_t ReadElement(const TRSTIFFIFDReader& r, uint16_t tag, int64_t idx, int64_t Default) {
    // The element count is tested here so that a short tag gives Default for its missing elements:
    // a SubjectArea of two values reads as x, y, -1, -1, and the writer later finds the length
    // again from those -1 marks.
    const int32_t t = r.FindTAG(tag);
    if (t < 0 || idx >= r.GetDataNum(t))
        return Default;
    return r.ReadInteger(tag, idx, Default);
}

// Loads the sub-directory a tag of Parent points to, with Parent's stream, base, order and
// layout; false when there is no such directory.
bool LoadSubIFD(const TRSTIFFIFDReader& Parent, uint16_t tag, TRSTIFFIFDReader& Sub) {
    // The stream, base, byte order and layout must be in place before ReadIFD, which decodes the
    // directory with them. An absent tag reads as offset 0 and counts as no directory. After a
    // false result Sub still has the parent's stream, so callers go by the result and not by Sub.
    Sub.Clear();
    Sub.Stream = Parent.Stream;
    Sub.StreamBase = Parent.StreamBase;
    Sub.LittleEndian = Parent.LittleEndian;
    Sub.IsBigTIFF = Parent.IsBigTIFF;
    Sub.DataPosSize = Parent.DataPosSize;
    const int64_t offset = Parent.ReadInteger(tag, 0, 0);
    if (offset <= 0 || !Parent.Stream)
        return false;
    int32_t count = 0;
    return Sub.ReadIFD(0, offset, count);
}

// The tag is an 8-byte character code followed by the text. Without the tag Params keeps its old
// comment; with fewer than 9 bytes there is no text after the code, and the comment becomes empty.
void ReadUserComment(const TRSTIFFIFDReader& r, TIOParams& Params) {
    const int32_t t = r.FindTAG(kUserComment);
    if (t < 0)
        return;
    const TRSArrayOfByte b = r.ReadRawDataAsArrayOfByte(kUserComment);
    if (b.size() < 9) {
        Params.SetEXIF_UserCommentCode("UNICODE");
        Params.SetEXIF_UserComment("");
        return;
    }
    const std::string code(b.begin(), b.begin() + 8);
    // For UTF-16 the cut at the first NUL has to come after the conversion: "A" is stored as 41
    // 00, so cutting the raw bytes would end the text after one character. The single-byte codes
    // are cut before TextOf looks at the bytes, so that leftovers behind the NUL do not influence
    // the choice of encoding.
    auto cutAtNul = [](std::string s) {
        const size_t z = s.find('\0');
        if (z != std::string::npos)
            s.resize(z);
        return s;
    };
    if (code == std::string("UNICODE\0", 8)) {
        // UTF-16 in the byte order of the file, a half unit at the end completed.
        std::string units(b.begin() + 8, b.end());
        if (units.size() & 1)
            units.push_back('\0');
        std::string text = r.LittleEndian ? UTF16LEBytesToUTF8(units) : UTF16BEBytesToUTF8(units);
        Params.SetEXIF_UserCommentCode(code);
        Params.SetEXIF_UserComment(cutAtNul(text));
    } else if (code == std::string("ASCII\0\0\0", 8) || code == std::string("JIS\0\0\0\0\0", 8) ||
               code == std::string(8, '\0')) {
        Params.SetEXIF_UserCommentCode(code);
        Params.SetEXIF_UserComment(TextOf(cutAtNul(std::string(b.begin() + 8, b.end()))));
    } else {
        // No known code in front: the first 8 bytes are taken as part of the text. "Hello world"
        // stored without a code is therefore kept whole instead of losing "Hello wo".
        Params.SetEXIF_UserCommentCode(std::string(8, '\0'));
        Params.SetEXIF_UserComment(TextOf(cutAtNul(std::string(b.begin(), b.end()))));
    }
}

std::string FormatGPSVersionID(const TRSTIFFIFDReader& g) {
    const int32_t t = g.FindTAG(0);
    if (t < 0)
        return "2.2.0.0";
    std::string s;
    // The count comes from the file, so it is capped: a tag that claims thousands of elements
    // still gives a short text.
    const int64_t n = std::min<int64_t>(g.GetDataNum(t), 16);
    for (int64_t i = 0; i < n; ++i)
        s += IntToStr(g.GetItem(t, i) & 0xFF) + ".";
    if (!s.empty())
        s.pop_back();
    return s;
}

// Runs through the field tables, whose rows pair a tag with member function pointers of TIOParams,
// then reads the fields with fixed tag numbers. Missing tags set 0 or an empty text, so a call
// replaces the earlier values. The coordinates are adjusted last, when the degrees, minutes,
// seconds and references are in place.
void ReadGPS(const TRSTIFFIFDReader& g, TIOParams& Params) {
    Params.SetEXIF_GPSVersionID(FormatGPSVersionID(g));
    for (const auto& c : kGPSCoordinates) {
        (Params.*c.ref.set)(ReadText(g, c.ref.tag));
        // Degrees signed, minutes and seconds unsigned.
        (Params.*c.deg.set)(g.ReadRational(c.tag, 0, 0));
        (Params.*c.min.set)(g.ReadURational(c.tag, 1, 0));
        (Params.*c.sec.set)(g.ReadURational(c.tag, 2, 0));
    }
    // The number is kept as text, and an absent tag gives "0". WriteGPS tests this text for
    // emptiness to decide whether the altitude is written, and turns it back into a byte.
    Params.SetEXIF_GPSAltitudeRef(IntToStr(g.ReadInteger(5, 0, 0)));
    Params.SetEXIF_GPSAltitude(ReadRat(g, 6, 0, 0));
    Params.SetEXIF_GPSTimeStampHour(ReadRat(g, 7, 0, 0));
    Params.SetEXIF_GPSTimeStampMinute(ReadRat(g, 7, 1, 0));
    Params.SetEXIF_GPSTimeStampSecond(ReadRat(g, 7, 2, 0));
    Params.SetEXIF_GPSDOP(ReadRat(g, 11, 0, 0));
    for (const auto& p : kGPSPairs) {
        (Params.*p.ref.set)(ReadText(g, p.ref.tag));
        (Params.*p.value.set)(ReadRat(g, p.value.tag, 0, 0));
    }
    for (const auto& t : kGPSTexts)
        (Params.*t.set)(ReadText(g, t.tag));
    Params.AdjustGPSCoordinates();
}

// ---------------------------------------------------------------------------
// Writing helpers

// EXIF texts go out as their UTF-8 bytes with the terminating NUL that EXIF asks for (in
// the value field when they fit: GPS references have count 2).
void WriteText(TStream& s, TRSTIFFIFDWriter& w, uint16_t tag, const std::string& text, bool& ab) {
    if (text.empty())
        return;
    // The terminating NUL is part of the count. Up to 4 bytes are packed with the first character
    // in the lowest byte: "N" becomes count 2 and field 0x0000004E, which is 4E 00 00 00 in a
    // little-endian file. Longer texts go to the stream and the tag points at them.
    const std::string z = text + '\0';
    if (z.size() <= 4) {
        uint32_t field = 0;
        for (size_t i = 0; i < z.size(); ++i)
            field |= uint32_t(static_cast<uint8_t>(z[i])) << (8 * i);
        w.AddTag(tag, TIFF_ASCII, static_cast<int32_t>(z.size()), field);
        return;
    }
    w.WriteArrayOfByte(s, tag, TIFF_ASCII, std::span(reinterpret_cast<const uint8_t*>(z.data()), z.size()),
                       ab);
}

// A version such as "0230" as the 4 UNDEFINED bytes EXIF defines.
void WriteVersion(TStream& s, TRSTIFFIFDWriter& w, uint16_t tag, const std::string& v, bool& ab) {
    if (v.empty())
        return;
    // Short versions are filled up with the digit "0" on the right and long ones are cut: "023"
    // gives "0230", and "02301" gives "0230" too. No NUL is added, as the field has exactly 4
    // bytes.
    uint8_t b[4] = {'0', '0', '0', '0'};
    std::memcpy(b, v.data(), std::min<size_t>(v.size(), 4));
    w.WriteArrayOfByte(s, tag, TIFF_UNDEFINED, b, ab);
}

void WriteRational(TStream& s, TRSTIFFIFDWriter& w, uint16_t tag, double v, bool isSigned, bool& ab,
                   const TRSArrayOfInteger* filter = nullptr) {
    // The filter may keep the tag from being added, and the count shows whether it was. Without
    // this comparison the type change below would hit the previous tag, or no tag at all in an
    // empty directory.
    const int32_t before = w.Count();
    w.WriteSingleRational(s, tag, v, ab, filter);
    // The fraction's numerator is signed: signed EXIF tags say so.
    if (isSigned && w.Count() > before)
        w.GetTag(w.Count() - 1).DataType = TIFF_SRATIONAL;
}

// A SHORT, or a LONG for a value SHORT cannot hold.
void WriteShortOrLong(TRSTIFFIFDWriter& w, uint16_t tag, int32_t v,
                      const TRSArrayOfInteger* filter = nullptr) {
    // 65535 still goes out as SHORT and 65536 as LONG. A negative value also takes the LONG branch
    // and is stored as its unsigned 32-bit pattern, -1 as 4294967295. The LONG call gets no
    // filter, so the branch looks the tag up in the filter itself.
    if (v >= 0 && v <= 0xFFFF) {
        w.WriteSingleShort(tag, v, filter);
    } else if (!filter || std::find(filter->begin(), filter->end(), tag) != filter->end()) {
        w.WriteSingleLong(tag, static_cast<uint32_t>(v));
    }
}

void WriteUserComment(TStream& s, TRSTIFFIFDWriter& w, const TIOParams& p, bool& ab) {
    const std::string& text = p.EXIF_UserComment();
    if (text.empty())
        return;
    // The code is 8 bytes; shorter names ("UNICODE", "ASCII") are padded with zeros.
    std::string code = p.EXIF_UserCommentCode().empty() ? std::string("UNICODE") : p.EXIF_UserCommentCode();
    // A code that does not fit the 8-byte field drops the whole comment. The padding must come
    // before the comparison below, as it makes the 7-letter "UNICODE" equal to the 8-byte form
    // that ReadUserComment stores.
    if (code.size() > 8)
        return;
    code.resize(8, '\0');
    TRSArrayOfByte b(code.begin(), code.end());
    if (code == std::string("UNICODE\0", 8)) {
        // The text is written as UTF-16LE whatever the caller's stream holds, which matches the
        // "II" header of SaveEXIFToBuffer. Its terminator is two zero bytes, one full unit; the
        // other codes get the UTF-8 bytes and a single zero.
        const std::string units = UTF8ToUTF16LEBytes(text);
        b.insert(b.end(), units.begin(), units.end());
        b.push_back(0);
        b.push_back(0);
    } else {
        b.insert(b.end(), text.begin(), text.end());
        b.push_back(0);
    }
    w.WriteArrayOfByte(s, kUserComment, TIFF_UNDEFINED, b, ab);
}

void WriteMakerNote(TStream& s, TRSTIFFIFDWriter& w, const TIOParams& p, bool& ab) {
    TRSTagsHandler& h = *p.EXIF_MakerNote();
    using enum TRSEXIFMakerNotesHandling;
    // The note goes out either as the raw bytes kept from reading or rebuilt from the parsed data.
    // Raw bytes are chosen when the setting asks for them, or under rsmhDecodeOrMaintainRaw when
    // parsing gave less than 12 bytes. If no raw bytes are held, the parsed data is used under any
    // setting, provided it is longer than 12 bytes.
    const auto handling = GetGlobalSettings()->EXIFMakerNotesHandling();
    const int64_t parsed = h.Data().Size();
    const bool raw = h.UnparsedDataLength() > 0;
    if (raw && ((parsed < 12 && handling == rsmhDecodeOrMaintainRaw) || handling == rsmhDecodeAndSaveRaw ||
                handling == rsmhMaintainRawOnly)) {
        w.WriteArrayOfByte(s, kMakerNote, TIFF_UNDEFINED, h.UnparsedData(), ab);
        return;
    }
    if (parsed <= 12)
        return;
    // The position is taken before the note is written because the tag needs the note's start as
    // its offset. A directory entry has 32 bits for it, so a start beyond 4294967295 ends the save
    // through the abort flag instead of storing a cut offset.
    const int64_t pos = AlignStreamToWord(s, ab);
    if (pos > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
        ab = true;
        return;
    }
    // The stream's positions are the offsets (header at 0): the note's own segment base too.
    const int32_t len = h.WriteToStream(s, 0);
    if (len > 0)
        w.AddTag(kMakerNote, TIFF_UNDEFINED, len, static_cast<uint32_t>(pos));
}

void WriteGPS(TStream& s, TRSTIFFIFDWriter& w, const TIOParams& p, bool& ab) {
    // The dotted version as 4 bytes, each number a byte.
    uint8_t ver[4] = {0, 0, 0, 0};
    {
        const std::string& v = p.EXIF_GPSVersionID();
        size_t i = 0, k = 0;
        while (k < 4 && i < v.size()) {
            size_t j = v.find('.', i);
            if (j == std::string::npos)
                j = v.size();
            ver[k++] = static_cast<uint8_t>(StrToIntDef(v.substr(i, j - i), 0));
            i = j + 1;
        }
    }
    w.WriteArrayOfByte(s, 0, TIFF_BYTE, ver, ab);
    // Writes a reference and reports whether there was one. The loops below use the answer as a
    // gate: a latitude without N or S, or another value without its reference, is left out
    // together with it.
    auto ref = [&](const TGPSText& t) -> bool {
        const std::string r = (p.*t.get)();
        if (r.empty())
            return false;
        WriteText(s, w, t.tag, r, ab);
        return true;
    };
    for (const auto& c : kGPSCoordinates) {
        if (!ref(c.ref))
            continue;
        const double v[3] = {(p.*c.deg.get)(), (p.*c.min.get)(), (p.*c.sec.get)()};
        w.WriteMultiRational(s, c.tag, v, ab);
    }
    if (!p.EXIF_GPSAltitudeRef().empty()) {
        w.WriteSingleByte(5, static_cast<uint8_t>(StrToIntDef(p.EXIF_GPSAltitudeRef(), 0)));
        w.WriteSingleRational(s, 6, p.EXIF_GPSAltitude(), ab);
    }
    // The time and the DOP value have no reference tag to serve as a gate, so they are written
    // even when they are 0.
    const double ts[3] = {p.EXIF_GPSTimeStampHour(), p.EXIF_GPSTimeStampMinute(),
                          p.EXIF_GPSTimeStampSecond()};
    w.WriteMultiRational(s, 7, ts, ab);
    for (const auto& t : kGPSTexts)
        WriteText(s, w, t.tag, (p.*t.get)(), ab);
    w.WriteSingleRational(s, 11, p.EXIF_GPSDOP(), ab);
    for (const auto& pr : kGPSPairs)
        if (ref(pr.ref))
            w.WriteSingleRational(s, pr.value.tag, (p.*pr.value.get)(), ab);
}

// ---------------------------------------------------------------------------
// Thumbnails

// The JPEG stream of an old-style JPEG directory (JPEGInterchangeFormat and its length);
// empty when there is none inside the stream.
TRSArrayOfByte ThumbnailJPEG(const TRSTIFFIFDReader& r) {
    const int64_t off = r.ReadInteger(kJPEGInterchangeFormat, 0, 0);
    const int64_t len = r.ReadInteger(kJPEGInterchangeFormatLength, 0, 0);
    if (!r.Stream || off <= 0 || len <= 0)
        return {};
    const int64_t size = r.Stream->Size();
    // The offset counts from the header, so the base is added. The length is compared with the
    // bytes left instead of adding it to the position, which cannot overflow: with a size of 1000,
    // a start of 900 and a length of 200, 200 > 100 refuses it. The test comes before the
    // allocation, so the buffer is never larger than the stream.
    const int64_t at = r.StreamBase + off;
    if (at < 0 || at > size || len > size - at)
        return {};
    TRSArrayOfByte b(static_cast<size_t>(len));
    r.Stream->SetPosition(at);
    if (r.Stream->Read(b.data(), len) != len)
        return {};
    return b;
}

// The width in the first frame header of a JPEG stream; 0 when there is none.
int32_t JpegWidth(const TRSArrayOfByte& b) {
    // The walk starts behind the two bytes of the start marker, which the next test requires. From
    // there it goes from marker to marker without decoding image data.
    size_t i = 2;
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return 0;
    while (i + 4 <= b.size()) {
        // Bytes between segments are skipped until the next FF. A run of FF bytes is padding, so
        // the walk moves on by one until the marker code follows directly.
        if (b[i] != 0xFF) {
            ++i;
            continue;
        }
        const uint8_t m = b[i + 1];
        if (m == 0xFF) {
            ++i;
            continue;
        }
        // Start of image, the restart markers and 01 stand alone. They have no length field, and
        // reading one would take bytes of the next marker for it.
        if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) {
            i += 2;
            continue;
        }
        // The length is big-endian and includes its own two bytes, so the next marker is at i + 2
        // + len: a segment of length 67 moves the walk on by 69 bytes.
        const size_t len = (size_t(b[i + 2]) << 8) | b[i + 3];
        // C0 to CF are frame headers except C4, C8 and CC. Behind the marker and length come one
        // byte of precision, two of height and two of width, so the width is at i + 7: the bytes
        // 00 A0 give 160.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            if (i + 9 > b.size())
                return 0;
            return (b[i + 7] << 8) | b[i + 8];
        }
        // After the start of scan or the end of image no frame header is expected, as the
        // compressed data follows. A length below 2 cannot be right, since it does not even cover
        // the length field.
        if (m == 0xDA || m == 0xD9 || len < 2)
            return 0;
        i += 2 + len;
    }
    return 0;
}

// Fills the thumbnail of Params from JPEG bytes: the bytes are kept; the pixels only with
// a decoder.
void SetThumbnail(TIOParams& Params, TRSArrayOfByte Jpeg) {
    // Makes sure a bitmap exists, so callers may dereference EXIF_Bitmap after this call. The old
    // pixels are released first; otherwise the previous picture would stay beside the new bytes
    // when there is no decoder. A failed decode releases what it left behind, but the JPEG bytes
    // are still kept and can be written again.
    if (!Params.EXIF_Bitmap())
        Params.SetEXIF_Bitmap(std::make_unique<TRSBitmap>());
    TRSBitmap& bmp = *Params.EXIF_Bitmap();
    bmp.FreeImage(true);
    if (!Jpeg.empty()) {
        if (auto decode = Decoder(); decode && !decode(Jpeg.data(), Jpeg.size(), bmp))
            bmp.FreeImage(true);
    }
    Params.SetEXIF_ThumbnailJPEG(std::move(Jpeg));
}

// The JPEG bytes of the thumbnail to write: the bytes as read, or the thumbnail bitmap
// encoded when an encoder is installed (it then reflects any change of the bitmap).
TRSArrayOfByte ThumbnailToWrite(const TIOParams& p) {
    // Without a bitmap, without an encoder, or when encoding fails or gives no bytes, the stored
    // bytes are used, so the thumbnail is not lost on a save.
    TRSBitmap* bmp = p.EXIF_Bitmap();
    if (bmp && !bmp->IsEmpty()) {
        if (auto encode = Encoder()) {
            TRSArrayOfByte out;
            if (encode(*bmp, out) && !out.empty())
                return out;
        }
    }
    return p.EXIF_ThumbnailJPEG();
}

// Reads the TIFF structure at position 0 of S (a stream whose positions count from the
// header) into Params: EXIF tags of the first directory.
void ReadEXIFStructure(TStream& S, TIOParams& Params, bool ReadXMP) {
    // Leaves Params as it is when no directory can be loaded. The tag reader is told that this is
    // EXIF data, so fields placed directly in the first directory are accepted when there is no
    // EXIF directory.
    TRSTIFFIFDReader main;
    int32_t count = 0;
    S.SetPosition(0);
    if (!LoadTIFFIFDChain(S, count, 0, main, false))
        return;
    ReadTIFFEXIFTags(main, Params, true, ReadXMP);
}

// The JPEG bytes of directory Page of the TIFF structure at position 0 of S.
TRSArrayOfByte PageJPEG(TStream& S, int32_t Page) {
    // Page counts from 0, and in an EXIF block page 1 is the thumbnail's directory. A missing page
    // gives an empty array, the same as a page without a JPEG stream.
    TRSTIFFIFDReader r;
    int32_t count = 0;
    S.SetPosition(0);
    if (!LoadTIFFIFDChain(S, count, Page, r, false))
        return {};
    return ThumbnailJPEG(r);
}

} // namespace

// ---------------------------------------------------------------------------

void SetEXIFThumbnailCodec(TRSEXIFThumbnailDecoder Decoder, TRSEXIFThumbnailEncoder Encoder) {
    // The parameters hide the helper functions of the same names in here. Both hooks change under
    // one lock; passing empty ones takes the codec out again.
    std::lock_guard<std::mutex> lock(gCodecLock);
    gDecoder = std::move(Decoder);
    gEncoder = std::move(Encoder);
}

void ReadEXIFMakerNote(const TRSTIFFIFDReader& r, TRSTagsHandler& h) {
    // The handler is emptied before any check, so a note from an earlier image does not survive
    // when this one has none or the setting discards it.
    h.Clear();
    const auto handling = GetGlobalSettings()->EXIFMakerNotesHandling();
    const int32_t t = r.FindTAG(kMakerNote);
    if (handling == TRSEXIFMakerNotesHandling::rsmhDiscard || t < 0 || !r.Stream)
        return;
    const int64_t count = r.GetDataLengthInBytes(t);
    const int64_t size = r.Stream->Size();
    // The handler takes a 32-bit length, so a larger count is refused before the casts below.
    if (count <= 0 || count > std::numeric_limits<int32_t>::max())
        return;
    int64_t at = 0;
    if (count <= r.DataPosSize) {
        // A note of a few bytes in the value field is not a note that can be parsed.
        return;
    }
    at = r.StreamBase + r.GetDataPos(t);
    if (at < 0 || at > size || count > size - at)
        return;
    r.Stream->SetPosition(at);
    if (handling == TRSEXIFMakerNotesHandling::rsmhMaintainRawOnly) {
        if (count >= 2)
            h.ReadFromStreamUnparse(*r.Stream, static_cast<int32_t>(count));
        return;
    }
    // The stream base goes along so that offsets inside the note can be resolved against the
    // header. The last argument is true for rsmhDecodeOrDiscardRaw and false for the other
    // settings that reach this call.
    h.ReadFromStream(*r.Stream, static_cast<int32_t>(count), r.LittleEndian, r.StreamBase,
                     handling == TRSEXIFMakerNotesHandling::rsmhDecodeOrDiscardRaw);
}

void SetEXIFThumbnail(TIOParams& Params, TRSArrayOfByte Jpeg, int32_t Orientation) {
    // The order matters: SetThumbnail creates the bitmap that the next line dereferences. The
    // orientation is applied to the pixels alone, while the stored JPEG bytes stay as they were
    // read.
    SetThumbnail(Params, std::move(Jpeg));
    ApplyExifOrientation(*Params.EXIF_Bitmap(), Orientation);
}

// Reads IFD0, then the EXIF, interoperability and GPS directories it leads to. Most absent tags
// overwrite their field with a default, but the user comment, the XMP text, the interoperability
// fields and the GPS fields keep what Params had. The load functions therefore read into a fresh
// TIOParams and copy from it.
void ReadTIFFEXIFTags(const TRSTIFFIFDReader& Main, TIOParams& Params, bool IsEXIFData, bool ReadXMP) {
    const TRSTIFFIFDReader& m = Main;
    // Image fields of IFD0.
    Params.SetTIFF_Orientation(static_cast<int32_t>(m.ReadInteger(kOrientation, 0, 1)));
    for (const auto& t : kMainTexts)
        (Params.*t.set)(ReadText(m, t.tag));
    const int32_t unit = static_cast<int32_t>(m.ReadInteger(kResolutionUnit, 0, 2));
    Params.SetEXIF_ResolutionUnit(unit);
    // Unit 3 is the centimetre, so the value is turned into dots per inch: 100 dots per centimetre
    // become 254. The unit itself is kept as read, but the resolution fields hold inches from here
    // on.
    const double factor = unit == 3 ? 2.54 : 1.0;
    TRSRastrumGlobalSettings* gs = GetGlobalSettings();
    Params.SetEXIF_XResolution(ReadRat(m, kXResolution, 0, gs->DefaultDPIX()) * factor);
    Params.SetEXIF_YResolution(ReadRat(m, kYResolution, 0, gs->DefaultDPIY()) * factor);
    Params.SetEXIF_XPRating(static_cast<int32_t>(m.ReadInteger(kRating, 0, -1)));
    for (const auto& t : kXPTexts)
        (Params.*t.set)(m.ReadWideString(t.tag));
    for (const auto& a : kMainArrays)
        for (int32_t i = 0; i < a.count; ++i) {
            // Elements the tag does not have become -1.0, the mark by which the writer recognizes
            // an array that was not given.
            const int32_t t = m.FindTAG(a.tag);
            (Params.*a.set)(i, t >= 0 && i < m.GetDataNum(t) ? ReadRat(m, a.tag, i, -1) : -1.0);
        }
    Params.SetEXIF_YCbCrPositioning(static_cast<int32_t>(m.ReadInteger(kYCbCrPositioning, 0, -1)));
    if (ReadXMP) {
        const int32_t t = m.FindTAG(kXMP);
        if (t >= 0 && (m.GetDataType(t) == TIFF_BYTE || m.GetDataType(t) == TIFF_UNDEFINED) &&
            m.GetDataNum(t) > 0) {
            const TRSArrayOfByte x = m.ReadRawDataAsArrayOfByte(kXMP);
            Params.SetXMP_Info(std::string(x.begin(), x.end()));
        }
    }

    // The EXIF directory; an EXIF block without one has its fields in IFD0.
    TRSTIFFIFDReader exifDir;
    // There are three cases. With a readable EXIF directory e points at it; with a pointer to an
    // unreadable one e stays null, but the data still counts as present; with no pointer e is IFD0
    // itself, provided the caller said that this is EXIF data.
    const TRSTIFFIFDReader* e = nullptr;
    if (LoadSubIFD(m, kExifIFD, exifDir)) {
        e = &exifDir;
        Params.SetEXIF_HasEXIFData(true);
    } else if (m.ReadInteger(kExifIFD, 0, 0) != 0) {
        Params.SetEXIF_HasEXIFData(true);
    } else if (IsEXIFData) {
        e = &m;
    }
    static const TRSTIFFIFDReader kEmpty;
    // An empty reader stands in for a missing directory, so the loops below need no null tests and
    // give every field its absent value.
    const TRSTIFFIFDReader& x = e ? *e : kEmpty;
    for (const auto& f : kRationals)
        (Params.*f.set)(ReadRat(x, f.tag, 0, f.absent));
    for (const auto& f : kPlainRationals)
        (Params.*f.set)(ReadRat(x, f.tag, 0, f.absent));
    for (const auto& f : kTaggedShorts)
        (Params.*f.set)(static_cast<int32_t>(x.ReadInteger(f.tag, 0, f.absent)));
    for (const auto& f : kTaggedUndefined)
        (Params.*f.set)(static_cast<int32_t>(x.ReadInteger(f.tag, 0, f.absent)));
    for (const auto& f : kPlainShorts)
        (Params.*f.set)(static_cast<int32_t>(x.ReadInteger(f.tag, 0, f.absent)));
    for (int32_t i = 0; i < 2; ++i)
        Params.SetEXIF_ISOSpeedRatings(i, static_cast<int32_t>(ReadElement(x, kISOSpeedRatings, i, 0)));
    for (int32_t i = 0; i < 4; ++i)
        Params.SetEXIF_SubjectArea(i, static_cast<int32_t>(ReadElement(x, kSubjectArea, i, -1)));
    Params.SetEXIF_SubjectLocationX(static_cast<int32_t>(ReadElement(x, kSubjectLocation, 0, -1)));
    Params.SetEXIF_SubjectLocationY(static_cast<int32_t>(ReadElement(x, kSubjectLocation, 1, -1)));
    Params.SetEXIF_ExifVersion(ReadText(x, kExifVersion));
    Params.SetEXIF_FlashPixVersion(ReadText(x, kFlashPixVersion));
    for (const auto& t : kExifTexts)
        (Params.*t.set)(ReadText(x, t.tag));
    ReadUserComment(x, Params);
    ReadEXIFMakerNote(x, *Params.EXIF_MakerNote());

    // Interoperability, from the EXIF directory.
    TRSTIFFIFDReader interop;
    // The interoperability pointer is looked up where the EXIF fields were found, which is IFD0
    // for a block without an EXIF directory. The GPS pointer below comes from IFD0 in either case.
    if (e && LoadSubIFD(*e, kInteropIFD, interop)) {
        Params.SetEXIF_InteropIndex(ReadText(interop, 1));
        Params.SetEXIF_InteropVersion(ReadText(interop, 2));
    }

    // GPS, when its directory has entries.
    TRSTIFFIFDReader gps;
    if (LoadSubIFD(m, kGPSIFD, gps) && gps.NumTags > 0)
        ReadGPS(gps, Params);
}

// Appends the values and the finished sub-directories to Stream but adds only tags to Main; the
// caller writes Main afterwards, as SaveEXIFToBuffer does. Each sub-directory is written before
// its pointer tag is added, because the pointer needs its offset. Without EXIF data just the
// description and the resolution go out.
void WriteTIFFEXIFTags(TStream& Stream, TRSTIFFIFDWriter& Main, const TIOParams& p, bool& Aborting) {
    TStream& s = Stream;
    bool& ab = Aborting;
    if (!p.EXIF_HasEXIFData()) {
        WriteText(s, Main, kImageDescription, p.TIFF_ImageDescription(), ab);
        WriteRational(s, Main, kXResolution, p.DpiX(), false, ab);
        WriteRational(s, Main, kYResolution, p.DpiY(), false, ab);
        Main.WriteSingleShort(kResolutionUnit, 2);
        return;
    }
    // IFD0.
    WriteText(s, Main, kImageDescription, p.EXIF_ImageDescription(), ab);
    if (p.EXIF_XResolution() != 0)
        WriteRational(s, Main, kXResolution, p.EXIF_XResolution(), false, ab);
    if (p.EXIF_YResolution() != 0)
        WriteRational(s, Main, kYResolution, p.EXIF_YResolution(), false, ab);
    Main.WriteSingleShort(kOrientation, p.TIFF_Orientation());
    // The unit is written as 2, inches, even if EXIF_ResolutionUnit says 3, because reading has
    // already converted the resolutions. Writing 3 here would scale them by 2.54 again on the next
    // read.
    Main.WriteSingleShort(kResolutionUnit, 2);
    // The description is among these texts but was written above; the test keeps the directory
    // from having the tag twice.
    for (const auto& t : kMainTexts)
        if (t.tag != kImageDescription)
            WriteText(s, Main, t.tag, (p.*t.get)(), ab);
    if (p.EXIF_XPRating() >= 0)
        Main.WriteSingleShort(kRating, p.EXIF_XPRating());
    for (const auto& t : kXPTexts)
        Main.WriteWideString(s, t.tag, (p.*t.get)(), ab);
    // An array goes out in full as soon as one entry differs from -1.0, and is left out when none
    // does.
    for (const auto& a : kMainArrays) {
        std::vector<double> v;
        bool any = false;
        for (int32_t i = 0; i < a.count; ++i) {
            v.push_back((p.*a.get)(i));
            any = any || v.back() != -1.0;
        }
        if (any)
            Main.WriteMultiRational(s, a.tag, v, ab);
    }
    if (p.EXIF_YCbCrPositioning() != 0 && p.EXIF_YCbCrPositioning() != -1)
        Main.WriteSingleShort(kYCbCrPositioning, p.EXIF_YCbCrPositioning());

    // The EXIF directory: its data first, then the directory.
    const TRSArrayOfInteger* present = &p.EXIF_Tags();
    // The three tables handled first have no mark for an absent value that is tested here. Their
    // tags are written only when EXIF_Tags lists them, so a field someone sets needs its tag in
    // that list to be saved. The later fields go by emptiness, 0 or -1 instead.
    TRSTIFFIFDWriter e;
    for (const auto& f : kRationals)
        WriteRational(s, e, f.tag, (p.*f.get)(), f.isSigned, ab, present);
    for (const auto& f : kTaggedShorts)
        WriteShortOrLong(e, f.tag, (p.*f.get)(), present);
    for (const auto& f : kTaggedUndefined)
        e.WriteSingleUndefined(f.tag, static_cast<uint32_t>((p.*f.get)()) & 0xFF, present);
    // A second value other than 0 makes the tag two values long, even when the first one is 0.
    // With just the first set it has one, and with neither there is no tag.
    if (p.EXIF_ISOSpeedRatings(1) != 0) {
        const uint16_t v[2] = {static_cast<uint16_t>(p.EXIF_ISOSpeedRatings(0)),
                               static_cast<uint16_t>(p.EXIF_ISOSpeedRatings(1))};
        e.WriteMultiShort(s, kISOSpeedRatings, v, ab);
    } else if (p.EXIF_ISOSpeedRatings(0) != 0) {
        const uint16_t v[1] = {static_cast<uint16_t>(p.EXIF_ISOSpeedRatings(0))};
        e.WriteMultiShort(s, kISOSpeedRatings, v, ab);
    }
    WriteVersion(s, e, kExifVersion, p.EXIF_ExifVersion(), ab);
    WriteVersion(s, e, kFlashPixVersion, p.EXIF_FlashPixVersion(), ab);
    for (const auto& t : kExifTexts)
        WriteText(s, e, t.tag, (p.*t.get)(), ab);
    for (const auto& f : kPlainShorts)
        if ((p.*f.get)() != -1)
            e.WriteSingleShort(f.tag, (p.*f.get)());
    for (const auto& f : kPlainRationals)
        if ((p.*f.get)() != -1)
            WriteRational(s, e, f.tag, (p.*f.get)(), false, ab);
    // The number of values carries the meaning in EXIF: 2 are a point, 3 a circle, 4 a rectangle.
    // The loop takes the longest form whose last value is set: 100, 80, 30, -1 fails for 4 and is
    // written with 3 values. The break keeps the shorter forms from being added as well.
    for (int32_t n = 4; n >= 2; --n) {
        if (p.EXIF_SubjectArea(n - 1) == -1)
            continue;
        std::vector<uint16_t> v;
        for (int32_t i = 0; i < n; ++i)
            v.push_back(static_cast<uint16_t>(p.EXIF_SubjectArea(i)));
        e.WriteMultiShort(s, kSubjectArea, v, ab);
        break;
    }
    if (p.EXIF_SubjectLocationX() != -1 && p.EXIF_SubjectLocationY() != -1) {
        const uint16_t v[2] = {static_cast<uint16_t>(p.EXIF_SubjectLocationX()),
                               static_cast<uint16_t>(p.EXIF_SubjectLocationY())};
        e.WriteMultiShort(s, kSubjectLocation, v, ab);
    }
    WriteUserComment(s, e, p, ab);
    WriteMakerNote(s, e, p, ab);
    if (!p.EXIF_InteropIndex().empty()) {
        TRSTIFFIFDWriter i;
        WriteText(s, i, 1, p.EXIF_InteropIndex(), ab);
        WriteVersion(s, i, 2, p.EXIF_InteropVersion(), ab);
        const int64_t at = i.WriteIFD(s, 0, ab);
        e.WriteSingleLong(kInteropIFD, static_cast<uint32_t>(at));
    }
    // No EXIF directory without a tag for it: a directory of no entries is refused by
    // libtiff and ImageMagick ("zero tag directories not supported").
    if (e.Count() > 0) {
        const int64_t exifAt = e.WriteIFD(s, 0, ab);
        Main.WriteSingleLong(kExifIFD, static_cast<uint32_t>(exifAt));
    }

    if (!p.EXIF_GPSVersionID().empty()) {
        TRSTIFFIFDWriter g;
        WriteGPS(s, g, p, ab);
        const int64_t gpsAt = g.WriteIFD(s, 0, ab);
        Main.WriteSingleLong(kGPSIFD, static_cast<uint32_t>(gpsAt));
    }
}

void SaveEXIFToBuffer(const TIOParams& Params, TRSArrayOfByte& Buffer, bool WithPrefix) {
    Buffer.clear();
    TBytesStream s;
    bool ab = false;
    // The header is "II", the version 42 and four zero bytes that hold the place of the IFD0
    // offset, which is known only at the end. The header is at position 0, so stream positions
    // serve directly as file offsets.
    s.WriteBuffer("II*\0\0\0\0\0", 8);
    TRSTIFFIFDWriter main;
    WriteTIFFEXIFTags(s, main, Params, ab);

    // The thumbnail directory (old-style JPEG) is written before IFD0 so that IFD0 can
    // point at it.
    uint32_t thumbAt = 0;
    const TRSArrayOfByte jpeg = ThumbnailToWrite(Params);
    if (!jpeg.empty() && jpeg.size() <= 0xFFFFFFFFu) {
        TRSTIFFIFDWriter t;
        const int64_t at = AlignStreamToWord(s, ab);
        s.WriteBuffer(jpeg.data(), static_cast<int64_t>(jpeg.size()));
        t.WriteSingleShort(kCompression, 6);
        WriteRational(s, t, kXResolution, 72, false, ab);
        WriteRational(s, t, kYResolution, 72, false, ab);
        t.WriteSingleShort(kResolutionUnit, 2);
        t.WriteSingleLong(kJPEGInterchangeFormat, static_cast<uint32_t>(at));
        t.WriteSingleLong(kJPEGInterchangeFormatLength, static_cast<uint32_t>(jpeg.size()));
        thumbAt = static_cast<uint32_t>(t.WriteIFD(s, 0, ab));
    }
    // The thumbnail's directory becomes the successor of IFD0, where PageJPEG finds it as page 1.
    // Without a thumbnail thumbAt is 0, which ends the chain. The offset of IFD0 itself then goes
    // into the reserved bytes at position 4.
    const int64_t ifd0 = main.WriteIFD(s, thumbAt, ab);
    s.SetPosition(4);
    uint8_t off[4];
    PutCardinalLE(off, static_cast<uint32_t>(ifd0));
    s.WriteBuffer(off, 4);
    std::vector<uint8_t> bytes = s.TakeBytes();
    if (WithPrefix) {
        static const uint8_t prefix[6] = {'E', 'x', 'i', 'f', 0, 0};
        // The prefix is put in front after all offsets are final. They count from the "II" header,
        // so writing the 6 bytes first would have shifted each of them.
        bytes.insert(bytes.begin(), prefix, prefix + 6);
    }
    Buffer = std::move(bytes);
}

bool LoadEXIFFromBuffer(const void* Data, int64_t Length, TIOParams& Params, bool WithPrefix) {
    // A wrong prefix returns before Params is touched. Once past it the result is true even if the
    // structure cannot be read, so a caller cannot take true as proof that fields were found.
    if (WithPrefix && !IsEXIFData(Data, Length))
        return false;
    const auto* p = static_cast<const uint8_t*>(Data);
    // Null data or a negative length becomes an empty stream. The prefix is then stepped over so
    // that position 0 of the stream is the TIFF header, as ReadEXIFStructure and PageJPEG expect.
    int64_t n = Data ? std::max<int64_t>(Length, 0) : 0;
    if (WithPrefix) {
        const int64_t skip = std::min<int64_t>(6, n);
        p += skip;
        n -= skip;
    }
    TRSMemStream s(n > 0 ? p : nullptr, n);
    TIOParams temp;
    if (!Params.EXIF_Bitmap())
        Params.SetEXIF_Bitmap(std::make_unique<TRSBitmap>());
    Params.EXIF_Bitmap()->FreeImage(true);
    ReadEXIFStructure(s, temp, false);
    // The thumbnail: the JPEG stream of the second directory.
    TRSArrayOfByte jpeg = PageJPEG(s, 1);
    // The thumbnail is handled apart from the other fields: it is set after the copy, when the
    // bitmap of Params can be filled from the JPEG bytes and turned.
    temp.SetEXIF_ThumbnailJPEG({});
    CopyEXIFParams(temp, Params, false);
    Params.SetEXIF_HasEXIFData(true);
    SetEXIFThumbnail(Params, std::move(jpeg), Params.TIFF_Orientation());
    return true;
}

bool LoadEXIFFromTIFFStream(TStream& Stream, TIOParams& Params, bool ReadXMP) {
    const int64_t start = Stream.Position();
    {
        // Positions count from the header.
        TRSBufferedReadStream s(Stream, 65536, true);
        TIOParams temp;
        if (!Params.EXIF_Bitmap())
            Params.SetEXIF_Bitmap(std::make_unique<TRSBitmap>());
        Params.EXIF_Bitmap()->FreeImage(true);
        ReadEXIFStructure(s, temp, ReadXMP);
        CopyEXIFParams(temp, Params, false);
        Params.SetEXIF_HasEXIFData(true);
        if (ReadXMP)
            Params.SetXMP_Info(temp.XMP_Info());

        // The thumbnail: the narrower of the first two directories' JPEG streams (not an
        // all-black one when they can be decoded).
        TRSArrayOfByte a = PageJPEG(s, 0), b = PageJPEG(s, 1);
        // A width of 0 means that the stream cannot be used. Without a decoder the header's width
        // has to do; with one it is replaced by the decoded width, or by 0 when decoding fails or
        // the picture is empty or all black.
        int32_t wa = JpegWidth(a), wb = JpegWidth(b);
        if (auto decode = Decoder()) {
            auto check = [&](TRSArrayOfByte& j, int32_t& w) {
                TRSBitmap bmp;
                if (j.empty() || !decode(j.data(), j.size(), bmp) || bmp.IsEmpty() || bmp.IsAllBlack())
                    w = 0;
                else
                    w = bmp.Width();
            };
            check(a, wa);
            check(b, wb);
        }
        // Widths of 4000 and 160 pick the second, 160 and 0 the first, and equal widths the first.
        // When both are 0 pick stays empty, and SetThumbnail then clears the old thumbnail.
        TRSArrayOfByte pick;
        if (wa > 0 && (wb == 0 || wa < wb))
            pick = std::move(a);
        else if (wb > 0 && (wa == 0 || wb < wa))
            pick = std::move(b);
        else if (wa > 0 && wa == wb)
            pick = std::move(a);
        Params.SetEXIF_ThumbnailJPEG({});
        SetThumbnail(Params, std::move(pick));
    }
    // The buffered reader's block has ended by now, so it cannot move Stream again after the
    // position is put back.
    Stream.SetPosition(start);
    return true;
}

// Returns the position of the TIFF header, or -1, and puts Stream back where it was. The first 128
// positions are tried directly. Then the rest is searched block by block: a header behind an
// "Exif" marker ends the search at once, while a header without the marker is just remembered.
int64_t FindEXIFInStream(TStream& Stream) {
    const int64_t p0 = Stream.Position();
    const int64_t size = Stream.Size();

    auto readAt = [&](int64_t q, uint8_t* b, int64_t n) -> bool {
        // Subtracting on the right side also covers a stream shorter than n: the difference is
        // negative, and any q from 0 up is refused.
        if (q < 0 || q > size - n)
            return false;
        Stream.SetPosition(q);
        return Stream.Read(b, n) == n;
    };
    // The byte order, version and first offset of 8 header bytes; false when they cannot be
    // those of an EXIF TIFF header.
    auto quick = [&](const uint8_t* h, bool& le, uint32_t& first) -> bool {
        if (h[0] == 'I' && h[1] == 'I')
            le = true;
        else if (h[0] == 'M' && h[1] == 'M')
            le = false;
        else
            return false;
        const uint16_t ver = le ? GetWordLE(h + 2) : GetWordBE(h + 2);
        if (ver != 42 && ver != 0x4F52 && ver != 0x5352)
            return false;
        first = le ? GetCardinalLE(h + 4) : GetCardinalBE(h + 4);
        // The first directory must start inside the stream. This test and the ones above need no
        // stream access, so the block search uses them to sort out chance "II" and "MM" pairs
        // before it reads anything.
        return first < size;
    };
    auto headerAt = [&](int64_t q) -> bool {
        uint8_t h[8];
        bool le = true;
        uint32_t first = 0;
        if (!readAt(q, h, 8) || !quick(h, le, first))
            return false;
        uint8_t c[2];
        // A directory begins with its entry count, read in the byte order that quick has just set.
        // A count from 1 to 8191 is accepted.
        auto countOk = [&](int64_t at) {
            if (!readAt(at, c, 2))
                return false;
            const uint16_t n = le ? GetWordLE(c) : GetWordBE(c);
            return n >= 1 && n <= 8191;
        };
        // The offset is tried from the stream's start and then from the header. For a header at 30
        // with offset 8 the count is looked for at 8 and then at 38.
        return countOk(first) || countOk(q + first);
    };
    auto scan = [&](int64_t from) -> int64_t {
        for (int64_t q = from; q < from + 128; ++q)
            if (headerAt(q))
                return q;
        return -1;
    };

    int64_t result = scan(p0);
    if (result < 0) {
        constexpr int64_t kBlock = 131072;
        std::vector<uint8_t> block(kBlock);
        int64_t fallback = -1;
        int64_t blockStart = p0;
        while (result < 0 && blockStart < size) {
            // The scans inside the block loop move the stream, so each block sets its position
            // anew instead of reading on.
            Stream.SetPosition(blockStart);
            const int64_t n = Stream.Read(block.data(), kBlock);
            if (n <= 0)
                break;
            for (int64_t i = 0; i + 5 <= n && result < 0; ++i) {
                const uint8_t* b = block.data() + i;
                if (b[0] == 'E' && b[1] == 'x' && b[2] == 'i' && b[3] == 'f' && b[4] == 0) {
                    result = scan(blockStart + i);
                } else if (i + 8 <= n && ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M'))) {
                    bool le = true;
                    uint32_t first = 0;
                    if (quick(b, le, first)) {
                        // A later hit replaces an earlier one, so the last header without a marker
                        // is what remains when no marker leads to a header.
                        const int64_t r = scan(blockStart + i);
                        if (r >= 0)
                            fallback = r;
                    }
                }
            }
            if (n < kBlock)
                break;
            // The next block repeats the last 5 bytes, so that a marker split between two
            // blocks is seen.
            blockStart += n - 5;
        }
        if (result < 0)
            result = fallback;
    }
    Stream.SetPosition(p0);
    return result;
}

void ApplyExifOrientation(TRSBitmap& Bitmap, int32_t Orientation) {
    // 1 is the upright position, so it needs no change, like values outside 2 to 8 and an empty
    // bitmap.
    if (Orientation < 2 || Orientation > 8 || Bitmap.IsEmpty())
        return;
    auto quarter = [&](bool clockwise) {
        // The alpha channel is taken off before the turn and turned the same way on its own. It
        // goes back after the swap, because only then does Bitmap have the exchanged width and
        // height that the turned alpha matches.
        std::unique_ptr<TRSBitmap> alpha;
        if (Bitmap.HasAlphaChannel())
            alpha = Bitmap.DetachAlphaChannel(false);
        TRSBitmap turned;
        RotateQuarter(Bitmap, turned, clockwise);
        Bitmap.Swap(&turned);
        if (alpha) {
            auto turnedAlpha = std::make_unique<TRSBitmap>();
            RotateQuarter(*alpha, *turnedAlpha, clockwise);
            Bitmap.ReplaceAlphaChannel(std::move(turnedAlpha));
        }
    };
    switch (Orientation) {
    case 2:
        FlipBitmap(Bitmap, TFlipDir::fdHorizontal);
        break;
    case 3:
        // The two flips together are a half turn, so their order does not matter.
        FlipBitmap(Bitmap, TFlipDir::fdVertical);
        FlipBitmap(Bitmap, TFlipDir::fdHorizontal);
        break;
    case 4:
        FlipBitmap(Bitmap, TFlipDir::fdVertical);
        break;
    case 5:
        // Flip and turn together swap rows and columns: in a picture of width W, the pixel (x, y)
        // goes to (W-1-x, y) and then to (y, x). The order matters, since turning first would give
        // the result of case 7.
        FlipBitmap(Bitmap, TFlipDir::fdHorizontal);
        quarter(false);
        break;
    case 6:
        quarter(true);
        break;
    case 7:
        FlipBitmap(Bitmap, TFlipDir::fdHorizontal);
        quarter(true);
        break;
    case 8:
        quarter(false);
        break;
    }
}

} // namespace rs
