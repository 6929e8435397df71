/*
 * Reads, writes and converts two kinds of image annotation. TRSImagingAnnot holds a list of marks
 * that TWangReader fills from a standard buffer and SaveToStandardBuffer turns back into one.
 * TRSDiverezUzuvo keeps an opaque stream of either vector objects or view layers, with
 * fRSVectObjects telling which. Neither touches a view directly: copying, drawing and counting go
 * through two shared tables of operations, which must be installed before such a call or it
 * throws. Loading and saving buffers works without them.
 */
#include "rsannot.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>

#include "codepage.h"
#include "rsdibhelpers.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsstreamcheck_p.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"
#include "rsxclasses.h"
#include "syscolors.h"

namespace rs {

namespace {

// Each magic is exactly kMagicSize characters; the literal's closing NUL is neither written nor
// compared.
constexpr char kMagicVect[] = "DIVEREZUZUVO";
constexpr char kMagicLayers[] = "RSNVIEWANNOT";
constexpr int32_t kMagicSize = 12;

// Windows-1252 for text that code page holds exactly and whose bytes cannot be mistaken
// for UTF-8; UTF-8 otherwise (so nothing is lost).
std::string TextToAnsiOrUTF8(const std::string& S) {
    // "é" becomes the single byte E9, which is not valid UTF-8, so it is stored that way. "Ã©"
    // would become C3 A9, which BytesToText would read back as "é", so it stays in UTF-8.
    std::string cp = UTF8ToWin1252(S);
    if (Win1252ToUTF8(cp) == S && (cp == S || !IsValidUTF8(cp)))
        return cp;
    return S;
}

std::string BytesToText(std::string_view B) {
    // The counterpart of TextToAnsiOrUTF8: bytes that form valid UTF-8 are taken as such, and the
    // rest as Windows-1252. Plain ASCII reads the same both ways.
    return IsValidUTF8(B) ? std::string(B) : Win1252ToUTF8(B);
}

// The bytes of a text stored in a mark.
std::string MarkTextBytes(const std::string& Text) {
    // With the setting on, the text goes out as UTF-8 even where the code page could hold it.
    if (GetGlobalSettings()->UTF8EncodeImagingAnnot())
        return Text;
    return TextToAnsiOrUTF8(Text);
}

int32_t SatInt32(int64_t V) {
    // Clamps instead of wrapping, so a huge height keeps its sign.
    return static_cast<int32_t>(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX));
}

void PutLE32(std::string& Out, uint32_t V) {
    // Lowest byte first whatever the machine's byte order: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        Out.push_back(static_cast<char>(V >> (8 * i)));
}

// ---------------------------------------------------------------- Wang block reading

// Named blocks kept by name, their data as stored (texts cut at their NUL).
using TNamedBlocks = std::map<std::string, std::string>;

// Walks the buffer once, record by record. Named blocks gather in a map until the next attribute
// record or the end of the data, and then become one mark. The buffer is borrowed and must outlive
// the reader.
class TWangReader {
  public:
    TWangReader(const uint8_t* B, int64_t Len) : b(B), len(Len) {}

    // Appends the marks to Out. Damaged or cut-off data ends the walk without an error, and the
    // mark being gathered is still added with the blocks read so far.
    void Run(std::vector<std::unique_ptr<TRSImagingObject>>& Out) {
        // The second word of the 8-byte start tells how wide the size field of the named blocks
        // is. A shorter buffer skips the loop altogether.
        if (len >= 8)
            intSizeFlag = GetCardinalLE(b + 4);
        pos = 8;
        TNamedBlocks global, mark;
        OIAN_MARK_ATTRIBUTES attrs;
        while (pos < len) {
            if (len - pos < 8)
                break;
            const uint32_t type = GetCardinalLE(b + pos);
            const uint32_t size = GetCardinalLE(b + pos + 4);
            pos += 8;
            // The record's own size field is not used for these: the writer puts 12 there, the
            // length of name and data size without the data. ParseNamedBlock finds the true end.
            if (type == 2 || type == 6) {
                if (!ParseNamedBlock(type == 2 ? global : mark, attrs.uType))
                    break;
            } else if (type == 5) {
                // The blocks of a mark follow its attributes, so a new attribute record is what
                // completes the mark before it.
                AddMarkFromBlocks(attrs, mark, Out);
                mark.clear();
                // Reset before the length check. Otherwise a cut-off record would leave the loop
                // with the old attributes still set, and the previous mark would be added twice.
                attrs = {};
                if (len - pos < OIAN_MARK_ATTRIBUTES::Size)
                    break;
                attrs = OIAN_MARK_ATTRIBUTES::FromBytes(b + pos);
                pos += OIAN_MARK_ATTRIBUTES::Size;
            } else {
                // A record of another type: skipped by its size.
                if (size > static_cast<uint64_t>(len - pos))
                    break;
                pos += size;
            }
        }
        // No further attribute record closes the last mark, so it is added here.
        AddMarkFromBlocks(attrs, mark, Out);
    }

  private:
    // Name (up to 8 bytes, NUL-padded), data size n (4 bytes; 8 with an integer-size flag of
    // 0), then n bytes. False when the block does not fit in the buffer.
    bool ParseNamedBlock(TNamedBlocks& Set, uint32_t MarkType) {
        const int64_t header = intSizeFlag == 0 ? 16 : 12;
        if (len - pos < header)
            return false;
        // A name of eight characters, such as "OiAnoDat", fills its field and has no NUL.
        const auto* nameEnd = static_cast<const uint8_t*>(std::memchr(b + pos, 0, 8));
        const std::string name(reinterpret_cast<const char*>(b + pos), nameEnd ? nameEnd - (b + pos) : 8);
        const uint32_t n = GetCardinalLE(b + pos + 8);
        pos += header;
        // The header check keeps len - pos from being negative, so the cast cannot turn it into a
        // huge number.
        if (n > static_cast<uint64_t>(len - pos))
            return false;
        const auto* data = reinterpret_cast<const char*>(b + pos);
        // The position moves past the data before the name is looked at, so a block with an
        // unknown name is skipped and the walk goes on. A repeated name replaces the earlier data.
        pos += n;
        if (name == "OiAnoDat") {
            if (MarkType == 1 || MarkType == 2 || MarkType == 12 || MarkType == OIAN_STRAIGHT_LINE ||
                MarkType == OIAN_FREEHAND_LINE)
                Set[name].assign(data, n);
        } else if (name == "OiFilNam" || name == "OiGroup" || name == "OiIndex") {
            const auto* end = static_cast<const char*>(std::memchr(data, 0, n));
            Set[name].assign(data, end ? static_cast<size_t>(end - data) : n);
        } else if (name == "OiDIB" || name == "OiAnText") {
            // Kept whole, because these hold binary data: a cut at the first NUL would already
            // fall inside the 16-byte head of "OiAnText".
            Set[name].assign(data, n);
        }
        return true;
    }

    static void AddMarkFromBlocks(const OIAN_MARK_ATTRIBUTES& Attrs, const TNamedBlocks& Set,
                                  std::vector<std::unique_ptr<TRSImagingObject>>& Out) {
        // Read as signed, so type 0 and types from 0x80000000 up add no mark.
        if (static_cast<int32_t>(Attrs.uType) < 1)
            return;
        auto obj = std::make_unique<TRSImagingObject>();
        obj->attrib = Attrs;
        const uint32_t type = Attrs.uType;
        if (type == OIAN_IMAGE_EMBEDDED) {
            if (auto it = Set.find("OiDIB"); it != Set.end()) {
                auto bmp = std::make_unique<TRSBitmap>();
                // An image that cannot be converted leaves the mark in the list without a bitmap.
                if (CopyDIBToBitmap(it->second.data(), it->second.size(), bmp.get()) != 0)
                    obj->image = std::move(bmp);
            }
        } else if (type == OIAN_STRAIGHT_LINE || type == OIAN_FREEHAND_LINE) {
            if (auto it = Set.find("OiAnoDat"); it != Set.end() && it->second.size() >= 8) {
                const auto* d = reinterpret_cast<const uint8_t*>(it->second.data());
                // The stated count, but never more points than the block holds.
                const uint64_t count = std::min<uint64_t>(GetCardinalLE(d + 4), (it->second.size() - 8) / 8);
                obj->points.resize(static_cast<size_t>(count));
                for (size_t i = 0; i < count; ++i)
                    obj->points[i] = {GetInt32LE(d + 8 + 8 * i), GetInt32LE(d + 12 + 8 * i)};
            }
        } else if (type >= OIAN_TYPED_TEXT && type <= OIAN_ATTACH_A_NOTE) {
            // The head is four words of 4 bytes, and the text starts at byte 16. A shorter block
            // leaves the text empty and the font height as stored.
            if (auto it = Set.find("OiAnText"); it != Set.end() && it->second.size() >= 16) {
                const std::string& d = it->second;
                const auto* hd = reinterpret_cast<const uint8_t*>(d.data());
                // The text ends at the first NUL or, without one, at the end of the block; the
                // length word at byte 12 is not consulted.
                const size_t nul = d.find('\0', 16);
                obj->text = BytesToText(
                    std::string_view(d).substr(16, nul == std::string::npos ? std::string::npos : nul - 16));
                int32_t scale = GetInt32LE(hd + 8);
                // Zero would divide by zero below; 7500 is the scale SaveToStandardBuffer writes.
                if (scale == 0)
                    scale = 7500;
                // Brings the height to the 7500 scale. With scale 1000 and height -12, inner is
                // -12 and the stored height becomes -Trunc(7.5 * 12) = -90.
                const int64_t inner = Trunc(1000.0 / scale * obj->attrib.lfFont.lfHeight);
                obj->attrib.lfFont.lfHeight = SatInt32(-Trunc(7500.0 / 1000.0 * -static_cast<double>(inner)));
            }
        }
        Out.push_back(std::move(obj));
    }

    const uint8_t* b;
    int64_t len;
    int64_t pos = 0;
    uint32_t intSizeFlag = 1;
};

// ---------------------------------------------------------------- Wang block writing

// A named-block record: type, size 12, the 8-byte name, the data size and the data.
void AppendNamedBlock(std::string& Out, uint32_t RecordType, const char* Name, const std::string& Data) {
    // "OiGroup" with the two bytes "0" and NUL takes 4 + 4 + 8 + 4 + 2 = 22 bytes. The 4-byte data
    // size matches the nonzero integer-size flag that SaveToStandardBuffer writes at the start.
    PutLE32(Out, RecordType);
    PutLE32(Out, 12);
    std::string name(Name);
    // Pads a short name with NULs, and would cut one longer than eight characters.
    name.resize(8, '\0');
    Out += name;
    PutLE32(Out, static_cast<uint32_t>(Data.size()));
    Out += Data;
}

std::string Words(std::initializer_list<uint32_t> Values) {
    std::string s;
    for (uint32_t v : Values)
        PutLE32(s, v);
    return s;
}

// A layer file (the view's layers stream) with at least one layer: the magic
// "RASTRUMLAYERS", Int32 version, Int32 compression, Int32 layer count above 0.
bool IsLayersData(const TMemoryStream& Data) {
    const int64_t size = const_cast<TMemoryStream&>(Data).Size();
    const auto* p = static_cast<const uint8_t*>(Data.Memory());
    // The count lies at 13 + 4 + 4 = 21, so 25 bytes are needed to read it. The size is tested
    // first, which keeps the comparison and the read inside the data.
    return size >= 25 && std::memcmp(p, "RASTRUMLAYERS", 13) == 0 && GetInt32LE(p + 21) > 0;
}

// ---------------------------------------------------------------- the image view's side

TRSAnnotViewOps& AnnotViewOpsSlot() {
    // A function-local static is built at its first use, so operations can be installed even from
    // another file's static initialisation.
    static TRSAnnotViewOps Ops;
    return Ops;
}

// The installed operations; "Unsupported operation" while the view library has not started.
const TRSAnnotViewOps& ViewOps() {
    const TRSAnnotViewOps& o = AnnotViewOpsSlot();
    // The whole table is checked at once, so callers may call any entry without testing it first.
    if (!o.IsImageView || !o.MarksFromView || !o.MarksToView || !o.SaveLayers || !o.AppendLayers ||
        !o.DrawOver || !o.HeaderLayerCount || !o.ParamsView)
        throw ERSException(SUnsupportedOperation());
    return o;
}

// The image view a copy works on: Target, or for null the view attached to the I/O component
// of the parameters that own the annotation.
TObject& ViewTarget(TObject* Target, const TIOParams* Parent, const TRSAnnotViewOps& Ops) {
    // A Target given by the caller wins over the attached view. The null test comes before
    // IsImageView, which therefore never gets a null pointer from here.
    if (Target == nullptr && Parent != nullptr)
        Target = Ops.ParamsView(*Parent);
    if (Target == nullptr || !Ops.IsImageView(Target))
        throw ERSException(STargetNotRastrumView());
    return *Target;
}

TRSAnnotVectOps& AnnotVectOpsSlot() {
    static TRSAnnotVectOps Ops;
    return Ops;
}

const TRSAnnotVectOps& VectOps() {
    // Complete or refused, as in ViewOps, but independent of it: the vector operations can be in
    // place without the image view's.
    const TRSAnnotVectOps& o = AnnotVectOpsSlot();
    if (!o.IsVectView || !o.SaveObjects || !o.AppendObjects || !o.AppendLayersAsObjects || !o.ObjectsToView ||
        !o.DrawObjects || !o.CountObjects || !o.MarksFromVect || !o.MarksToVect)
        throw ERSException(SUnsupportedOperation());
    return o;
}

// The vector view a copy works on: Target, or for null the view attached to the I/O
// component of the parameters that own the annotation.
TObject& VectTarget(TObject* Target, const TIOParams* Parent, const TRSAnnotVectOps& Ops) {
    // ParamsView belongs to the other table. That one is read directly and not through ViewOps, so
    // a vector copy does not require the image view's operations to be installed.
    if (Target == nullptr && Parent != nullptr && AnnotViewOpsSlot().ParamsView)
        Target = AnnotViewOpsSlot().ParamsView(*Parent);
    if (Target == nullptr || !Ops.IsVectView(Target))
        throw ERSException(STargetNotRastrumVect());
    return *Target;
}

// The bytes of a block's data as a stream of their own (the data's position stays).
TRSMemStream DataStream(const TMemoryStream& Data) {
    // The const_cast is there because Size() cannot be called on a const stream.
    return TRSMemStream(Data.Memory(), const_cast<TMemoryStream&>(Data).Size());
}

} // namespace

// Replaces the whole table; installing an empty one makes ViewOps throw again.
void SetAnnotViewOps(TRSAnnotViewOps Ops) {
    AnnotViewOpsSlot() = std::move(Ops);
}

// Returns the table unchecked, so its entries may be empty and the caller has to test them.
const TRSAnnotViewOps& InstalledAnnotViewOps() {
    return AnnotViewOpsSlot();
}

void SetAnnotVectOps(TRSAnnotVectOps Ops) {
    AnnotVectOpsSlot() = std::move(Ops);
}

const TRSAnnotVectOps& InstalledAnnotVectOps() {
    return AnnotVectOpsSlot();
}

// ===========================================================================
// Colours, fonts, attributes

TRGBQuad ColorToRGBQuad(TColor Color) {
    // ColorToRGB first turns a system colour into a real one. The value holds red in its lowest
    // byte, while the quad starts with blue: 0x00FF8000 gives blue FF, green 80, red 00.
    const auto c = static_cast<uint32_t>(ColorToRGB(Color));
    return {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 0};
}

TColor RGBQuadToColor(const TRGBQuad& Quad) {
    return ToColor(uint32_t(Quad.rgbRed) | (uint32_t(Quad.rgbGreen) << 8) | (uint32_t(Quad.rgbBlue) << 16));
}

std::string LogFontFaceName(const TLogFontA& Font) {
    const char* p = Font.lfFaceName;
    // A name that fills the whole field has no NUL, so the search and the length both stop at
    // LF_FACESIZE.
    const auto* end = static_cast<const char*>(std::memchr(p, 0, LF_FACESIZE));
    return BytesToText(std::string_view(p, end ? static_cast<size_t>(end - p) : LF_FACESIZE));
}

void SetLogFontFaceName(TLogFontA& Font, const std::string& Name) {
    std::string b = TextToAnsiOrUTF8(Name);
    // One byte stays free for the closing NUL.
    if (b.size() > LF_FACESIZE - 1) {
        size_t n = LF_FACESIZE - 1;
        // Never cut a UTF-8 sequence in two.
        if (IsValidUTF8(b))
            while (n > 0 && (static_cast<uint8_t>(b[n]) & 0xC0) == 0x80)
                --n;
        b.resize(n);
    }
    // Clears the rest of the field, so no part of a longer old name is saved or makes two equal
    // attributes compare as different.
    std::memset(Font.lfFaceName, 0, LF_FACESIZE);
    std::memcpy(Font.lfFaceName, b.data(), b.size());
}

bool operator==(const OIAN_MARK_ATTRIBUTES& A, const OIAN_MARK_ATTRIBUTES& B) {
    // Compares the stored form, so padding in the structure plays no part, but the reserved fields
    // and the face name's bytes after its NUL do.
    uint8_t a[OIAN_MARK_ATTRIBUTES::Size], b[OIAN_MARK_ATTRIBUTES::Size];
    A.ToBytes(a);
    B.ToBytes(b);
    return std::memcmp(a, b, sizeof a) == 0;
}

// Reads little-endian fields at fixed offsets and checks no length: the caller must have Size
// bytes at p, as TWangReader::Run makes sure. The offsets must stay the same as in ToBytes.
OIAN_MARK_ATTRIBUTES OIAN_MARK_ATTRIBUTES::FromBytes(const uint8_t* p) {
    OIAN_MARK_ATTRIBUTES a;
    auto quad = [](const uint8_t* q) { return TRGBQuad{q[0], q[1], q[2], q[3]}; };
    a.uType = GetCardinalLE(p);
    a.lrBounds = {GetInt32LE(p + 4), GetInt32LE(p + 8), GetInt32LE(p + 12), GetInt32LE(p + 16)};
    a.rgbColor1 = quad(p + 20);
    a.rgbColor2 = quad(p + 24);
    a.bHighlighting = GetInt32LE(p + 28);
    a.bTransparent = GetInt32LE(p + 32);
    a.uLineSize = GetCardinalLE(p + 36);
    a.uReserved1 = GetCardinalLE(p + 40);
    a.uReserved2 = GetCardinalLE(p + 44);
    TLogFontA& f = a.lfFont;
    f.lfHeight = GetInt32LE(p + 48);
    f.lfWidth = GetInt32LE(p + 52);
    f.lfEscapement = GetInt32LE(p + 56);
    f.lfOrientation = GetInt32LE(p + 60);
    f.lfWeight = GetInt32LE(p + 64);
    f.lfItalic = p[68];
    f.lfUnderline = p[69];
    f.lfStrikeOut = p[70];
    f.lfCharSet = p[71];
    f.lfOutPrecision = p[72];
    f.lfClipPrecision = p[73];
    f.lfQuality = p[74];
    f.lfPitchAndFamily = p[75];
    std::memcpy(f.lfFaceName, p + 76, LF_FACESIZE);
    a.bReserved3 = GetCardinalLE(p + 108);
    a.Time = GetInt32LE(p + 112);
    a.bVisible = GetInt32LE(p + 116);
    a.dwReserved4 = GetCardinalLE(p + 120);
    for (size_t i = 0; i < a.lReserved.size(); ++i)
        a.lReserved[i] = GetInt32LE(p + 124 + 4 * i);
    return a;
}

// The mirror of FromBytes: a field moved in one must move in the other, or saved marks no longer
// read back. p must have room for Size bytes.
void OIAN_MARK_ATTRIBUTES::ToBytes(uint8_t* p) const {
    auto quad = [](uint8_t* q, const TRGBQuad& c) {
        q[0] = c.rgbBlue;
        q[1] = c.rgbGreen;
        q[2] = c.rgbRed;
        q[3] = c.rgbReserved;
    };
    PutCardinalLE(p, uType);
    PutInt32LE(p + 4, lrBounds.Left);
    PutInt32LE(p + 8, lrBounds.Top);
    PutInt32LE(p + 12, lrBounds.Right);
    PutInt32LE(p + 16, lrBounds.Bottom);
    quad(p + 20, rgbColor1);
    quad(p + 24, rgbColor2);
    PutInt32LE(p + 28, bHighlighting);
    PutInt32LE(p + 32, bTransparent);
    PutCardinalLE(p + 36, uLineSize);
    PutCardinalLE(p + 40, uReserved1);
    PutCardinalLE(p + 44, uReserved2);
    const TLogFontA& f = lfFont;
    PutInt32LE(p + 48, f.lfHeight);
    PutInt32LE(p + 52, f.lfWidth);
    PutInt32LE(p + 56, f.lfEscapement);
    PutInt32LE(p + 60, f.lfOrientation);
    PutInt32LE(p + 64, f.lfWeight);
    p[68] = f.lfItalic;
    p[69] = f.lfUnderline;
    p[70] = f.lfStrikeOut;
    p[71] = f.lfCharSet;
    p[72] = f.lfOutPrecision;
    p[73] = f.lfClipPrecision;
    p[74] = f.lfQuality;
    p[75] = f.lfPitchAndFamily;
    std::memcpy(p + 76, f.lfFaceName, LF_FACESIZE);
    PutCardinalLE(p + 108, bReserved3);
    PutInt32LE(p + 112, Time);
    PutInt32LE(p + 116, bVisible);
    PutCardinalLE(p + 120, dwReserved4);
    for (size_t i = 0; i < lReserved.size(); ++i)
        PutInt32LE(p + 124 + 4 * i, lReserved[i]);
}

int32_t FontHeightToMarkHeight(int32_t Height) {
    // A font height of 12 gives -(12 * 7500 / 1000) = -90. The product is formed in 64 bits so it
    // cannot overflow, the division drops fractions, and the result is clamped.
    return SatInt32(-(int64_t(Height) * 7500 / 1000));
}

int32_t MarkHeightToFontHeight(int32_t lfHeight) {
    // The reverse: -90 gives -(-90 * 1000 / 7500) = 12.
    return SatInt32(-(int64_t(lfHeight) * 1000 / 7500));
}

// ===========================================================================
// TRSImagingObject

TRSImagingObject::TRSImagingObject() = default;
TRSImagingObject::~TRSImagingObject() = default;

void TRSImagingObject::Assign(const TRSImagingObject& Source) {
    // Without this, the reset below would destroy the image that is about to be copied.
    if (&Source == this)
        return;
    attrib = Source.attrib;
    points = Source.points;
    text = Source.text;
    // Reset first, so a source without an image leaves none behind. Otherwise the bitmap is
    // duplicated and the two marks share nothing.
    image.reset();
    if (Source.image)
        image = std::make_unique<TRSBitmap>(Source.image.get());
}

// ===========================================================================
// TRSImagingAnnot

TRSImagingAnnot::TRSImagingAnnot(TIOParams* AParent) : fParent(AParent) {}
TRSImagingAnnot::~TRSImagingAnnot() = default;

TRSImagingObject* TRSImagingAnnot::GetObject(int32_t idx) const {
    // The annotation keeps ownership: the pointer is valid until the mark is removed by Clear,
    // Assign or destruction.
    if (idx < 0 || idx >= ObjectsCount())
        return nullptr;
    return fObjects[static_cast<size_t>(idx)].get();
}

// Takes ownership and returns the new mark's index. A null mark gives -1 and leaves the list and
// the changed flag alone.
int32_t TRSImagingAnnot::AddObject(std::unique_ptr<TRSImagingObject> Obj) {
    if (!Obj)
        return -1;
    fObjects.push_back(std::move(Obj));
    fUserChanged = true;
    return ObjectsCount() - 1;
}

void TRSImagingAnnot::Clear() {
    fObjects.clear();
    fUserChanged = true;
}

void TRSImagingAnnot::Assign(const TRSImagingAnnot* Source) {
    if (Source == nullptr || Source == this)
        return;
    // The copies are built aside and swapped in at the end, so a failure midway leaves the old
    // marks in place. fParent is not taken over.
    std::vector<std::unique_ptr<TRSImagingObject>> objs;
    for (const auto& o : Source->fObjects) {
        auto c = std::make_unique<TRSImagingObject>();
        c->Assign(*o);
        objs.push_back(std::move(c));
    }
    fObjects = std::move(objs);
    fUserChanged = true;
}

void TRSImagingAnnot::SaveToStream(TStream& /*Stream*/) const {}
void TRSImagingAnnot::LoadFromStream(TStream& /*Stream*/) {}

void TRSImagingAnnot::LoadFromStandardBuffer(const void* buffer, int32_t buflen) {
    if (buffer == nullptr || buflen <= 0)
        return;
    // Marks are added behind those already held, so a caller who wants just the buffer's marks
    // calls Clear first. Clear sets the changed flag, and it is lowered again after reading.
    TWangReader(static_cast<const uint8_t*>(buffer), buflen).Run(fObjects);
    fUserChanged = false;
}

std::vector<uint8_t> TRSImagingAnnot::SaveToStandardBuffer() const {
    // No marks give no bytes at all, not a buffer with just the start and the default blocks.
    if (fObjects.empty())
        return {};
    std::string out;
    PutLE32(out, 0);
    // The nonzero integer-size flag: TWangReader then expects 12-byte block headers, which is what
    // AppendNamedBlock writes.
    PutLE32(out, 1);
    // The length 2 takes in the literal's own NUL, so the stored data is "0" and a NUL.
    AppendNamedBlock(out, 2, "OiGroup", std::string("0", 2));
    AppendNamedBlock(out, 2, "OiIndex", std::string("1", 2));
    const TRSRastrumGlobalSettings* settings = GetGlobalSettings();
    // A resolution that is not positive is replaced by 96.
    const uint32_t dpiX = static_cast<uint32_t>(settings->SystemDPIX() > 0 ? settings->SystemDPIX() : 96);
    const uint32_t dpiY = static_cast<uint32_t>(settings->SystemDPIY() > 0 ? settings->SystemDPIY() : 96);
    for (size_t i = 0; i < fObjects.size(); ++i) {
        const TRSImagingObject& o = *fObjects[i];
        // The attribute record must come before the mark's blocks, because the reader ties blocks
        // to the attributes it read last.
        PutLE32(out, 5);
        PutLE32(out, OIAN_MARK_ATTRIBUTES::Size);
        uint8_t attr[OIAN_MARK_ATTRIBUTES::Size];
        o.attrib.ToBytes(attr);
        out.append(reinterpret_cast<const char*>(attr), sizeof attr);
        const uint32_t type = o.attrib.uType;
        if (type == OIAN_IMAGE_EMBEDDED) {
            std::string ano = Words({1, 1000, dpiX, dpiY, dpiX, dpiY, 0, 0});
            ano.append(24, '\0');
            AppendNamedBlock(out, 6, "OiAnoDat", ano);
            if (o.image) {
                // An image that yields no DIB is left out; the mark itself is still written.
                const TRSPackedDIB dib = CopyBitmaptoDIBEx(o.image.get(), 0, 0, 0, 0, 200, 200);
                if (!dib.empty())
                    AppendNamedBlock(out, 6, "OiDIB", std::string(dib.begin(), dib.end()));
            }
        } else if (type == OIAN_STRAIGHT_LINE || type == OIAN_FREEHAND_LINE) {
            const auto n = static_cast<uint32_t>(o.points.size());
            // The point count is written twice, and TWangReader takes the second one. Two points
            // make a block of 8 + 16 = 24 bytes.
            std::string ano = Words({n, n});
            for (const TPoint& pt : o.points) {
                PutLE32(ano, static_cast<uint32_t>(pt.X));
                PutLE32(ano, static_cast<uint32_t>(pt.Y));
            }
            AppendNamedBlock(out, 6, "OiAnoDat", ano);
        } else if (type >= OIAN_TYPED_TEXT && type <= OIAN_ATTACH_A_NOTE) {
            const std::string bytes = MarkTextBytes(o.text);
            // The length word counts the text without the NUL added after it. The third word is
            // the scale 7500, at which the reader keeps the font height's units.
            std::string txt = Words({0, 1000, 7500, static_cast<uint32_t>(bytes.size())});
            txt += bytes;
            txt.push_back('\0');
            AppendNamedBlock(out, 6, "OiAnText", txt);
        }
        AppendNamedBlock(out, 6, "OiGroup", std::string("0", 2));
        // The mark's position in the list, as decimal text with a NUL: the mark at 10 stores "1",
        // "0" and NUL.
        AppendNamedBlock(out, 6, "OiIndex", std::to_string(i) + '\0');
    }
    return std::vector<uint8_t>(out.begin(), out.end());
}

void TRSImagingAnnot::CopyFromTRastrumVect(TObject* Target) {
    const TRSAnnotVectOps& ops = VectOps();
    ops.MarksFromVect(VectTarget(Target, fParent, ops), *this);
}

void TRSImagingAnnot::CopyToTRastrumVect(TObject* Target) const {
    // The table is checked before the target, so missing operations are reported even when Target
    // is null.
    const TRSAnnotVectOps& ops = VectOps();
    ops.MarksToVect(*this, VectTarget(Target, fParent, ops));
}

void TRSImagingAnnot::CopyFromTRastrumView(TObject* Target) {
    const TRSAnnotViewOps& ops = ViewOps();
    ops.MarksFromView(ViewTarget(Target, fParent, ops), *this);
}

void TRSImagingAnnot::CopyToTRastrumView(TObject* Target) const {
    const TRSAnnotViewOps& ops = ViewOps();
    // Passes null where DrawToBitmap passes the image's rectangle, so no picture bounds limit the
    // marks copied.
    ops.MarksToView(*this, ViewTarget(Target, fParent, ops), true, nullptr);
}

void TRSImagingAnnot::DrawToBitmap(TRSBitmap* target, bool Antialias) const {
    const TRSAnnotViewOps& ops = ViewOps();
    // An empty target or an empty list is no error, yet missing operations still throw because
    // they are fetched first.
    if (target == nullptr || target->IsEmpty() || fObjects.empty())
        return;
    // Marks that lie wholly outside the image have nothing to draw.
    const TRect image(0, 0, target->Width(), target->Height());
    ops.DrawOver(*target, [&](TObject& View) { ops.MarksToView(*this, View, Antialias, &image); });
}

// ===========================================================================
// TRSDiverezUzuvo

TRSDiverezUzuvo::TRSDiverezUzuvo(TIOParams* AParent)
    : fParent(AParent), fData(std::make_unique<TMemoryStream>()) {}
TRSDiverezUzuvo::~TRSDiverezUzuvo() = default;

void TRSDiverezUzuvo::Clear() {
    fData->Clear();
}

bool TRSDiverezUzuvo::IsEmpty() const {
    return fData->Size() == 0;
}

void TRSDiverezUzuvo::Assign(const TRSDiverezUzuvo* Source) {
    if (Source == nullptr || Source == this)
        return;
    // Copied into a fresh stream that replaces the old one once complete. The kind flag has to
    // travel with the bytes, since it decides how they are read; fParent stays.
    auto data = std::make_unique<TMemoryStream>();
    const int64_t n = Source->fData->Size();
    if (n > 0)
        data->WriteBuffer(Source->fData->Memory(), n);
    data->SetPosition(0);
    fData = std::move(data);
    fRSVectObjects = Source->fRSVectObjects;
}

// Looks at the first 12 bytes alone. IsRSVectObjects is set on a match and keeps the caller's
// value otherwise.
bool TRSDiverezUzuvo::BufferContainsDiverezUzuvo(const void* buffer, int32_t buflen, bool& IsRSVectObjects) {
    if (buffer == nullptr || buflen < kMagicSize)
        return false;
    if (std::memcmp(buffer, kMagicVect, kMagicSize) == 0) {
        IsRSVectObjects = true;
        return true;
    }
    if (std::memcmp(buffer, kMagicLayers, kMagicSize) == 0) {
        IsRSVectObjects = false;
        return true;
    }
    return false;
}

bool TRSDiverezUzuvo::TIFFContainsDiverezUzuvo(TStream& Stream, int32_t ImageIndex) {
    const int32_t tag = GetGlobalSettings()->ObjectsTIFFTag();
    const int64_t pos = Stream.Position();
    bool result = false;
    // A TIFF tag number has 16 bits, so a setting outside that range cannot match and the stream
    // is not searched.
    if (tag >= 0 && tag <= 0xFFFF) {
        try {
            const auto reader = TRSTIFTagsReader::CreateFromStream(Stream, ImageIndex);
            if (reader->Loaded()) {
                const auto data = reader->GetRawData(static_cast<uint16_t>(tag));
                bool vect = true;
                // The size is tested before the cast, which would otherwise turn very large data
                // into a negative length.
                result = data && data->size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max()) &&
                         BufferContainsDiverezUzuvo(data->data(), static_cast<int32_t>(data->size()), vect);
            }
        } catch (const EStreamError&) {
            // A stream error while reading the tags counts as no annotation, and the position is
            // still put back below.
            result = false;
        }
    }
    Stream.SetPosition(pos);
    return result;
}

bool TRSDiverezUzuvo::TIFFContainsDiverezUzuvo(const std::string& FileName, int32_t ImageIndex) {
    TRSWideFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return TIFFContainsDiverezUzuvo(f, ImageIndex);
}

void TRSDiverezUzuvo::LoadFromBuffer(const void* buffer, int32_t buflen) {
    // Old data goes first, so a buffer without either magic leaves the annotation empty.
    Clear();
    bool vect = true;
    if (!BufferContainsDiverezUzuvo(buffer, buflen, vect))
        return;
    fRSVectObjects = vect;
    // The magic is stripped here and put back by SaveToBuffer; fData itself never includes it. A
    // buffer of just the magic leaves the data empty.
    if (buflen > kMagicSize)
        fData->WriteBuffer(static_cast<const uint8_t*>(buffer) + kMagicSize, buflen - kMagicSize);
    fData->SetPosition(0);
}

std::vector<uint8_t> TRSDiverezUzuvo::SaveToBuffer() const {
    const int64_t n = fData->Size();
    if (n == 0)
        return {};
    // 100 bytes of data give a buffer of 112, the magic first. Empty data gives no buffer, so a
    // magic is never written alone.
    std::vector<uint8_t> out(static_cast<size_t>(kMagicSize + n));
    std::memcpy(out.data(), fRSVectObjects ? kMagicVect : kMagicLayers, kMagicSize);
    std::memcpy(out.data() + kMagicSize, fData->Memory(), static_cast<size_t>(n));
    return out;
}

void TRSDiverezUzuvo::SaveToStream(TStream& Stream) const {
    const int64_t n = fData->Size();
    // The length goes out as a signed 32-bit number, so larger data is refused before a byte is
    // written.
    if (n > std::numeric_limits<int32_t>::max())
        throw EWriteError(SWriteError());
    WriteInt32LE(Stream, static_cast<int32_t>(n));
    if (n > 0)
        Stream.WriteBuffer(fData->Memory(), n);
}

void TRSDiverezUzuvo::LoadFromStream(TStream& Stream) {
    const int32_t n = ReadInt32LE(Stream);
    // A negative length is refused before any data is read or replaced.
    if (n < 0)
        throw EReadError(SReadError());
    // Read completely before fData is touched: if the stream ends early with an exception, the old
    // annotation stays.
    const std::string bytes = ReadStreamBytes(Stream, n);
    auto data = std::make_unique<TMemoryStream>();
    if (n > 0)
        data->WriteBuffer(bytes.data(), n);
    data->SetPosition(0);
    fData = std::move(data);
    // SaveToStream writes neither magic nor kind, so the kind is worked out from the data.
    // Whatever is not a layers stream with at least one layer, empty data included, counts as
    // vector objects.
    fRSVectObjects = !IsLayersData(*fData);
}

void TRSDiverezUzuvo::CopyFromTRastrumVect(TObject* Target) {
    const TRSAnnotVectOps& ops = VectOps();
    // The view is resolved before Clear, so a wrong target leaves the present data untouched. A
    // failure after that leaves the annotation empty.
    TObject& view = VectTarget(Target, fParent, ops);
    Clear();
    fRSVectObjects = true;
    auto data = std::make_unique<TMemoryStream>();
    ops.SaveObjects(view, *data);
    if (data->Size() > MaxDataSize)
        throw ERSException(SAnnotationTooLarge());
    data->SetPosition(0);
    fData = std::move(data);
}

void TRSDiverezUzuvo::CopyToTRastrumVect(TObject* Target) const {
    const TRSAnnotVectOps& ops = VectOps();
    TObject& view = VectTarget(Target, fParent, ops);
    if (IsEmpty())
        return;
    TRSMemStream s = DataStream(*fData);
    // The kind decides the reader: layers are turned into objects for a vector view. A false
    // result is reported as corrupted data.
    if (!(fRSVectObjects ? ops.AppendObjects(view, s) : ops.AppendLayersAsObjects(view, s)))
        throw ERSException(SRSNFileCorrupted());
}

void TRSDiverezUzuvo::CopyFromTRastrumView(TObject* Target) {
    const TRSAnnotViewOps& ops = ViewOps();
    TObject& view = ViewTarget(Target, fParent, ops);
    Clear();
    fRSVectObjects = false;
    auto data = std::make_unique<TMemoryStream>();
    ops.SaveLayers(view, *data);
    if (data->Size() > MaxDataSize)
        throw ERSException(SAnnotationTooLarge());
    // A view without layers to keep gives no annotation: a layers stream without layers would
    // come back from the parameters stream as vector objects.
    data->SetPosition(0);
    int32_t count = 0;
    // fData was cleared above, so returning here leaves the annotation empty.
    if (!ops.HeaderLayerCount(*data, count) || count < 1)
        return;
    data->SetPosition(0);
    fData = std::move(data);
}

void TRSDiverezUzuvo::CopyToTRastrumView(TObject* Target) const {
    const TRSAnnotViewOps& ops = ViewOps();
    TObject& view = ViewTarget(Target, fParent, ops);
    if (IsEmpty())
        return;
    TRSMemStream s = DataStream(*fData);
    // The vector operations are asked for just when the data holds objects, so layers can be
    // copied without them.
    if (!(fRSVectObjects ? VectOps().ObjectsToView(s, view) : ops.AppendLayers(view, s)))
        throw ERSException(SRSNFileCorrupted());
}

void TRSDiverezUzuvo::DrawToBitmap(TRSBitmap* target, bool Antialias) const {
    const TRSAnnotViewOps& ops = ViewOps();
    if (IsEmpty() || target == nullptr || target->IsEmpty())
        return;
    // Objects are drawn straight onto target, while layers need a view, which DrawOver hands to
    // the function below.
    if (fRSVectObjects) {
        TRSMemStream s = DataStream(*fData);
        VectOps().DrawObjects(s, *target, Antialias);
        return;
    }
    // The layers are read whole before anything is drawn: data that does not read leaves
    // target as it was.
    ops.DrawOver(*target, [&](TObject& View) {
        TRSMemStream s = DataStream(*fData);
        if (!ops.AppendLayers(View, s))
            throw ERSException(SRSNFileCorrupted());
    });
}

int32_t TRSDiverezUzuvo::ObjectsCount() const {
    const TRSAnnotViewOps& ops = ViewOps();
    if (IsEmpty())
        return 0;
    TRSMemStream s = DataStream(*fData);
    // A negative result from CountObjects is reported as 0.
    if (fRSVectObjects)
        return std::max(VectOps().CountObjects(s), 0);
    int32_t count = 0;
    // For layers the header's count is enough, so the layers are not loaded; a header that does
    // not read gives 0.
    return ops.HeaderLayerCount(s, count) ? count : 0;
}

} // namespace rs
