/*
 * Writes a store's vector objects as one versioned binary block, or as a plain list of records for
 * the clipboard and stack items, and reads both back. A block holds a signature, its size, a
 * scale, PNG pictures by slot and a compressed section of records. WriteRecord and TBlockReader
 * are the two halves of one record layout, so their field order has to change together.
 * ParseObjectsRSV builds a detached result, and CommitObjectsRSV then moves it into the store, so
 * a bad block fails before the store's objects are replaced. Reading code throws on impossible
 * values, and the parse functions turn that into a null or false result plus a message for
 * LastRSVError.
 */
#include "rsvectfile.h"

#include "byteorder.h"
#include "codepage.h"
#include "rastrumio.h"
#include "rsmessages.h"
#include "rssignatures.h"
#include "rsstreamrecords.h"
#include "rsxbitmaps.h"
#include "sysutils.h"
#include "zcompress.h"
#include "zwhole.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace rs {

namespace {

using enum TRSVObjectKind;

// Each thread has its own text. A parse clears it at the start and sets it on failure, so it
// describes the last parse made on the calling thread.
thread_local std::string tLastError;

// A failure of the block: the message says which part was impossible.
class ERSVBlockError : public Exception {
  public:
    using Exception::Exception;
};

// Never returns, so code after a failed test can rely on the tested value without an else branch.
[[noreturn]] void Fail(const std::string& Why) {
    throw ERSVBlockError(Why);
}

// The inflated object section is held whole; it may grow this far beyond 64 times its
// compressed size (records then take about ten times their stored size in memory).
constexpr int64_t kMinInflatedCap = 4 << 20;
// The larger of the two limits holds: 1,000 compressed bytes may inflate to 4 MiB, while 1 MiB may
// inflate to 64 MiB.
constexpr int64_t kInflatedPerCompressed = 64;
// The smallest stored record: the common part of the first form with empty strings.
constexpr int64_t kMinRecordBytes = 16 + 1 + 4 + 4 + 4 + 1 + 4 + 4 + 1 + 1;
// Records take far more room in memory than stored; a block may make this many bytes of
// them at least, and twice its own size in records of memory per stored byte beyond that.
constexpr int64_t kMinRecordMemory = int64_t(32) << 20;
// The two allowances meet at 65,536 stored bytes, as 65,536 * 512 is 32 MiB; only larger input
// raises the limit above the minimum.
constexpr int64_t kRecordMemoryPerByte = 512;
// What one record is counted for: the record and the blocks it keeps on the heap when its
// kind has them (font, memo formats), so the bound holds whatever the kinds.
constexpr int64_t kRecordMemory =
    static_cast<int64_t>(sizeof(TRSVObject) + sizeof(TLogFontW) + 2 * sizeof(std::vector<int32_t>));
// Pictures: a single chunk and a whole stored picture are bounded like any outside image.
constexpr int64_t kMaxPictureBytes = int64_t(1) << 30;

// A read-only view of bytes kept elsewhere.
class TBytesReadStream final : public TCustomMemoryStream {
  public:
    // Takes no copy, so the bytes must outlive the stream.
    TBytesReadStream(const void* Data, size_t Size) {
        // The cast only satisfies SetPointer; Write below is overridden to store nothing, so the
        // const bytes are not changed through it.
        SetPointer(const_cast<void*>(Data), static_cast<int64_t>(Size));
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    // The record reader's quick path: the N bytes at the position (stepped over), or nullptr
    // when fewer are left (the position stays).
    const uint8_t* Take(int64_t N) {
        // Compares N with the remainder instead of adding it to the position, so a huge N cannot
        // overflow the sum.
        if (N < 0 || fPosition < 0 || DataSize() - fPosition < N)
            return nullptr;
        const uint8_t* p = static_cast<const uint8_t*>(Memory()) + fPosition;
        fPosition += N;
        return p;
    }
    // Clamped at 0, because the position may have been set past the end.
    int64_t Left() const { return std::max<int64_t>(DataSize() - fPosition, 0); }
};

// Kinds that share the text part of a record. Memos are left out because they store text, formats
// and margins in a layout of their own.
bool IsTextRecordKind(TRSVObjectKind K) {
    return K == rskTEXT || K == rskLINELABEL || K == rskEXTENDED;
}

// ---------------------------------------------------------------------------
// Writing

void WriteBool(TStream& S, bool V) {
    WriteByte(S, V ? 1 : 0);
}

// The length counts UTF-16 units, not bytes: a two-letter text is stored as 2 followed by four
// bytes. An absent text is stored as length 0 and so comes back as an empty text, not as an absent
// one.
void WriteText(TStream& S, const std::optional<std::u16string>& T) {
    const std::u16string Empty;
    const std::u16string& Txt = T ? *T : Empty;
    WriteInt32LE(S, static_cast<int32_t>(Txt.size()));
    for (char16_t c : Txt)
        WriteWordLE(S, static_cast<uint16_t>(c));
}

void WriteFontFields(TStream& S, const TLogFontFields& F) {
    WriteInt32LE(S, F.lfHeight);
    WriteInt32LE(S, F.lfWidth);
    WriteInt32LE(S, F.lfEscapement);
    WriteInt32LE(S, F.lfOrientation);
    WriteInt32LE(S, F.lfWeight);
    for (uint8_t b : {F.lfItalic, F.lfUnderline, F.lfStrikeOut, F.lfCharSet, F.lfOutPrecision,
                      F.lfClipPrecision, F.lfQuality, F.lfPitchAndFamily})
        WriteByte(S, b);
}

// A presence flag, then the fields and the whole fixed-size face array, padding included;
// TBlockReader::Font reads the same fixed number of units.
void WriteFont(TStream& S, const std::optional<TLogFontW>& F) {
    WriteBool(S, F.has_value());
    if (!F)
        return;
    WriteFontFields(S, *F);
    for (char16_t c : F->lfFaceName)
        WriteWordLE(S, static_cast<uint16_t>(c));
}

// Writes one record in the current layout: the common fields first, then parts chosen by kind.
// Nothing marks where a part begins, so a field added or moved here needs the same step at the
// same place in TBlockReader::ReadRecord, behind a new version test so that older blocks still
// read.
void WriteRecord(TRSVObjectStore& Store, TStream& S, int32_t h) {
    const TRSVObject& O = Store.GetObjRecord(h);
    // The handle is stored for the layout's sake; ReadRecord steps over it, since loaded records
    // get handles from the store they enter.
    WriteInt32LE(S, h);
    for (int32_t v : {O.x1, O.y1, O.x2, O.y2})
        WriteInt32LE(S, v);
    WriteByte(S, static_cast<uint8_t>(O.Kind));
    WriteBool(S, O.AspectRatio);
    WriteByte(S, static_cast<uint8_t>(O.BlendOperation));
    WriteInt32LE(S, O.Layer);
    WriteInt32LE(S, O.GroupIndex);
    // The last argument corresponds to Since('O') in ReadRecord, which holds for the version
    // written here.
    O.softShadow.WriteToStream(S, false, true);
    WriteAnsiStringToStream(S, O.Name);
    WriteInt32LE(S, O.ID);
    WriteInt32LE(S, static_cast<int32_t>(O.PenColor));
    WriteByte(S, static_cast<uint8_t>(O.PenStyle));
    WriteInt32LE(S, O.PenWidth);
    WriteInt32LE(S, static_cast<int32_t>(O.BrushColor));
    WriteByte(S, static_cast<uint8_t>(O.BrushStyle));
    WriteByte(S, static_cast<uint8_t>(O.Style.ToBits()));
    WriteInt32LE(S, O.Transparency);
    WriteBool(S, O.BoxHighlight);
    WriteByte(S, static_cast<uint8_t>(O.FontQuality));
    // The length is written even when it is 0, because the reader expects it in every record.
    WriteInt32LE(S, O.UserDataLength());
    if (!O.UserDataBlock.empty())
        S.WriteBuffer(O.UserDataBlock.data(), static_cast<int64_t>(O.UserDataBlock.size()));

    if (O.Kind == rskLINELABEL) {
        WriteInt32LE(S, static_cast<int32_t>(O.LabelBrushColor));
        WriteByte(S, static_cast<uint8_t>(O.LabelBrushStyle));
        WriteByte(S, static_cast<uint8_t>(O.LabelPosition));
        WriteByte(S, static_cast<uint8_t>(O.LabelBorder));
    }
    if (O.Kind == rskLINE || O.Kind == rskLINELABEL) {
        WriteByte(S, static_cast<uint8_t>(O.BeginShape));
        WriteByte(S, static_cast<uint8_t>(O.EndShape));
        WriteInt32LE(S, O.ShapeWidth);
        WriteInt32LE(S, O.ShapeHeight);
    }
    if (O.Kind == rskARC) {
        WriteDoubleLE(S, O.a1);
        WriteDoubleLE(S, O.a2);
    }
    if (O.Kind == rskBITMAP) {
        WriteInt32LE(S, O.BitmapIdx);
        WriteBool(S, O.BitmapBorder);
        WriteText(S, O.Text);
    }
    if (IsTextRecordKind(O.Kind)) {
        WriteByte(S, static_cast<uint8_t>(O.TextAlign));
        WriteBool(S, O.TextAutoSize);
        WriteText(S, O.Text);
        WriteFont(S, O.LogFont);
        WriteInt32LE(S, O.CurvedLen());
        // The rotation and stretch fields exist only when there are curve points; the reader
        // applies the same test to the count it has just read.
        if (O.CurvedLen() > 0) {
            for (const TDPoint& p : O.CurvedPos) {
                WriteDoubleLE(S, p.X);
                WriteDoubleLE(S, p.Y);
            }
            WriteInt32LE(S, O.CurvedCharRot);
            WriteBool(S, O.CurvedStretch);
        }
        WriteBool(S, O.MaintainTextAlignmentOnRotate);
    }
    if (O.Kind == rskMEMO) {
        WriteText(S, O.Text);
        WriteFont(S, O.LogFont);
        const size_t n = O.Text ? O.Text->size() : 0;
        WriteBool(S, O.TextFormatRef.has_value());
        // Exactly one reference per character is written, with 0 filling in for missing ones,
        // because the reader takes their number from the text length and finds no count of its
        // own.
        if (O.TextFormatRef)
            for (size_t i = 0; i < n; ++i)
                WriteInt32LE(S, i < O.TextFormatRef->size() ? (*O.TextFormatRef)[i] : 0);
        const size_t F = O.TextFormat ? O.TextFormat->size() : 0;
        WriteInt32LE(S, static_cast<int32_t>(F));
        for (size_t i = 0; i < F; ++i) {
            const TRSCharInfoBytes b = CharInfoToBytes((*O.TextFormat)[i]);
            S.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
        }
        WriteBool(S, O.FontLocked);
        WriteBool(S, O.TextAutoSize);
        WriteInt32LE(S, O.LineSpace);
        WriteInt32LE(S, static_cast<int32_t>(O.MemoBorderColor));
        WriteByte(S, static_cast<uint8_t>(O.MemoBorderStyle));
        WriteByte(S, static_cast<uint8_t>(O.TextAlign));
        WriteInt32LE(S, O.MemoFixedHeight);
        WriteBool(S, O.MemoHasBitmap);
        // The picture fields are present only when the flag just written is true.
        if (O.MemoHasBitmap) {
            WriteInt32LE(S, O.BitmapIdx);
            WriteBool(S, O.BitmapBorder);
        }
        for (double m : {O.MemoMarginLeft, O.MemoMarginTop, O.MemoMarginRight, O.MemoMarginBottom})
            WriteDoubleLE(S, m);
        WriteByte(S, static_cast<uint8_t>(O.MemoCharsBrushStyle));
    }
    // Stored for every kind, after the memo part but before the ruler, polyline, angle and
    // extended parts; the reader depends on this position.
    WriteBool(S, O.TextEditable);
    if (O.Kind == rskRULER) {
        WriteByte(S, static_cast<uint8_t>(O.RulerUnit));
        WriteByte(S, static_cast<uint8_t>(O.RulerType));
        WriteFont(S, O.LogFont);
    }
    if (O.Kind == rskPOLYLINE) {
        WriteInt32LE(S, O.PolyPointsCount());
        for (const TPoint& p : O.PolyPoints) {
            WriteInt32LE(S, p.X);
            WriteInt32LE(S, p.Y);
        }
        for (int32_t v : {O.PolyBaseX1, O.PolyBaseY1, O.PolyBaseX2, O.PolyBaseY2})
            WriteInt32LE(S, v);
        WriteBool(S, O.PolyClosed);
    }
    if (O.Kind == rskANGLE) {
        for (const TPoint& p : O.AnglePoints) {
            WriteInt32LE(S, p.X);
            WriteInt32LE(S, p.Y);
        }
        WriteFont(S, O.LogFont);
    }
    if (O.Kind == rskEXTENDED) {
        // The flag lets the reader skip a missing object. When there is one, its class name comes
        // first, since the reader must create the object before it can load its data.
        WriteBool(S, O.extendedObject.operator bool());
        if (O.extendedObject) {
            WriteAnsiStringToStream(S, O.extendedObject->ClassName());
            O.extendedObject->SaveToStream(S);
        }
    }
}

// Appends the bitmap as a PNG without a length in front; ReadPNGBytes finds the end by walking the
// chunks.
void WritePicture(TStream& S, TRSBitmap& Bmp) {
    TRastrumIO IO;
    IO.SetAttachedRSBitmap(&Bmp);
    IO.SaveToStreamPNG(S);
    if (IO.Aborting())
        throw EWriteError(SVectorPictureWriteError());
}

// ---------------------------------------------------------------------------
// Reading

// The slot count of a reader whose records carry no picture index of their own.
constexpr int32_t kNoPictureSlots = -1;

// Decodes records field by field from a stream, following the layout of the version it was given.
// It keeps no bytes read ahead, so after each record the stream stands exactly behind it and the
// caller may read a picture from there. It holds a reference to the stream, which must outlive it,
// and throws on the first impossible value.
class TBlockReader {
  public:
    TBlockReader(TStream& S, uint8_t Version, int32_t SlotCount, TRSVObject Template, TObject* Parent,
                 int64_t MaxRecords)
        : S(S), V(Version), fSlots(SlotCount), fTemplate(std::move(Template)), fParent(Parent),
          fMaxRecords(MaxRecords), fMem(dynamic_cast<TBytesReadStream*>(&S)) {}

    // One record that must not be a group header.
    void ReadLoneRecord(std::deque<TRSVObject>& Out) { ReadRecord(Out, true); }

    // Count is the number of stored entries, and the members of a group come on top of it. A count
    // of 2 made up of a group header with three members and one line yields four records.
    void ReadRecords(std::deque<TRSVObject>& Out, int32_t Count, bool InGroup) {
        for (int32_t i = 0; i < Count; ++i)
            ReadRecord(Out, InGroup);
    }

    // Reads a stored count and refuses it unless the remaining bytes could hold that many items of
    // at least MinItemBytes. This has to happen before anything is sized by the count.
    int32_t Count(int64_t MinItemBytes, const char* What) {
        const int32_t n = ReadInt32LE(S);
        const int64_t left = StreamBytesLeft(S);
        // Multiplied in 64 bits so the product cannot wrap. With 1,000 bytes left and 40 bytes per
        // item, 25 passes and 26 fails.
        if (n < 0 || (MinItemBytes > 0 && static_cast<int64_t>(n) * MinItemBytes > left))
            Fail(std::string("impossible count of ") + What);
        return n;
    }

  private:
    TStream& S;
    uint8_t V;
    int32_t fSlots;
    TRSVObject fTemplate;
    TObject* fParent;
    int64_t fMaxRecords;
    // The inflated section in memory: the fields are read straight from its bytes (a short
    // read goes the stream's way, which raises its error).
    TBytesReadStream* fMem;

    // This and the readers below hide the functions of the same name in rs. They try the in-memory
    // section first; when Take refuses, the position has not moved, so the stream version starts
    // at the same byte.
    int32_t ReadInt32LE(TStream& In) {
        if (const uint8_t* p = fMem ? fMem->Take(4) : nullptr)
            return GetInt32LE(p);
        return rs::ReadInt32LE(In);
    }
    double ReadDoubleLE(TStream& In) {
        if (const uint8_t* p = fMem ? fMem->Take(8) : nullptr)
            return GetDoubleLE(p);
        return rs::ReadDoubleLE(In);
    }
    uint8_t ReadByte(TStream& In) {
        if (const uint8_t* p = fMem ? fMem->Take(1) : nullptr)
            return *p;
        return rs::ReadByte(In);
    }
    std::string ReadStreamBytes(TStream& In, int64_t Count) {
        if (const uint8_t* p = fMem ? fMem->Take(Count) : nullptr)
            return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(Count));
        return rs::ReadStreamBytes(In, Count);
    }
    // Count bytes in place in the inflated section, else read from the stream into Hold.
    const uint8_t* TakeBytes(TStream& In, int64_t Count, std::string& Hold) {
        if (const uint8_t* p = fMem ? fMem->Take(Count) : nullptr)
            return p;
        // Hold owns the bytes in this case, so the returned pointer is good only until Hold is
        // refilled or destroyed.
        Hold = rs::ReadStreamBytes(In, Count);
        return reinterpret_cast<const uint8_t*>(Hold.data());
    }
    int64_t StreamBytesLeft(TStream& In) { return fMem ? fMem->Left() : rs::StreamBytesLeft(In); }

    // Versions are compared as character codes: the digits come first, then ':', ';', '<', '=',
    // '?' and '@', then the capital letters. So a version 'A' block also passes Since('9') and
    // Since('=').
    bool Since(uint8_t Version) const { return V >= Version; }
    bool Bool() { return ReadByte(S) != 0; }
    // Reads one byte as an enum value; Count is the number of valid values, so the highest
    // accepted byte is Count - 1. Checking before the cast keeps out-of-range values from entering
    // the record.
    template <typename E> E Ordinal(int Count, const char* What) {
        const uint8_t b = ReadByte(S);
        if (b >= Count)
            Fail(std::string("impossible ") + What);
        return static_cast<E>(b);
    }

    std::u16string Text() {
        // From 'U' on the text is UTF-16 and the count is in two-byte units; before that it is one
        // Windows-1252 byte per character.
        if (Since('U')) {
            const int32_t n = Count(2, "text characters");
            std::string hold;
            const uint8_t* b = TakeBytes(S, int64_t(n) * 2, hold);
            std::u16string t(static_cast<size_t>(n), u'\0');
            // Low byte first whatever the machine's byte order: the bytes 0x41 0x00 give 'A'.
            for (size_t i = 0; i < t.size(); ++i)
                t[i] = static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
            return t;
        }
        const int32_t n = Count(1, "text characters");
        return UTF8ToUTF16(Win1252ToUTF8(ReadStreamBytes(S, n)));
    }

    void FontFields(TLogFontFields& F) {
        F.lfHeight = ReadInt32LE(S);
        F.lfWidth = ReadInt32LE(S);
        F.lfEscapement = ReadInt32LE(S);
        F.lfOrientation = ReadInt32LE(S);
        F.lfWeight = ReadInt32LE(S);
        for (uint8_t* b : {&F.lfItalic, &F.lfUnderline, &F.lfStrikeOut, &F.lfCharSet, &F.lfOutPrecision,
                           &F.lfClipPrecision, &F.lfQuality, &F.lfPitchAndFamily})
            *b = ReadByte(S);
    }

    std::optional<TLogFontW> Font() {
        // A false flag means that no font is stored and no further bytes follow.
        if (!Bool())
            return std::nullopt;
        TLogFontW W;
        if (Since('U')) {
            FontFields(W);
            std::string hold;
            const uint8_t* b = TakeBytes(S, 2 * LF_FACESIZE, hold);
            for (int i = 0; i < LF_FACESIZE; ++i)
                W.lfFaceName[i] = static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
        } else {
            TLogFontA A;
            FontFields(A);
            const std::string face = ReadStreamBytes(S, LF_FACESIZE);
            std::memcpy(A.lfFaceName, face.data(), LF_FACESIZE);
            // Terminated before the conversion, since a stored face may fill the whole array
            // without a null.
            A.lfFaceName[LF_FACESIZE - 1] = '\0';
            LogFontAToW(A, W);
        }
        // Ends the face for both layouts, so later code can treat it as a null-terminated string.
        W.lfFaceName[LF_FACESIZE - 1] = u'\0';
        return W;
    }

    // The template's font with another height and face, for records older than their font.
    TLogFontW DefaultFont(int32_t Height) const {
        // A template without a font gives a default-constructed one, whose height and face are
        // replaced below.
        TLogFontW F = fTemplate.LogFont.value_or(TLogFontW{});
        F.lfHeight = Height;
        // Clears the whole array first; otherwise the tail of a longer template face would remain
        // behind the five letters copied in.
        std::fill(std::begin(F.lfFaceName), std::end(F.lfFaceName), u'\0');
        const std::u16string face = u"Arial";
        std::copy(face.begin(), face.end(), F.lfFaceName);
        return F;
    }

    TPoint Point() {
        const int32_t x = ReadInt32LE(S);
        return TPoint{x, ReadInt32LE(S)};
    }

    int32_t BitmapIndex() {
        // The index is read even when it is not used, to keep the stream in step with the record.
        const int32_t idx = ReadInt32LE(S);
        if (fSlots == kNoPictureSlots)
            return -1; // the picture follows the record (clipboard blocks)
        // -1 means no picture. With three slots the valid values are -1 to 2, so CommitObjectsRSV
        // can shift an index without checking it again.
        if (idx < -1 || idx >= fSlots)
            Fail("picture index outside the block's pictures");
        return idx;
    }

    // The record is built in its place at the end of Out (a failure leaves it there, half
    // read: the caller drops the whole list).
    void ReadRecord(std::deque<TRSVObject>& Out, bool InGroup) {
        // Fields that the block's version does not store keep the values of a fresh TRSVObject,
        // except where a branch below sets an older default.
        TRSVObject& O = Out.emplace_back();
        if (Since('<'))
            (void)ReadInt32LE(S);
        O.x1 = ReadInt32LE(S);
        O.y1 = ReadInt32LE(S);
        O.x2 = ReadInt32LE(S);
        O.y2 = ReadInt32LE(S);
        // The kind decides which parts follow, so it must be known to be valid before the rest is
        // read.
        O.Kind = Ordinal<TRSVObjectKind>(TRSVObjectKindCount, "object kind");
        if (Since('M'))
            O.AspectRatio = Bool();
        if (Since('R'))
            O.BlendOperation = Ordinal<TRSRenderOperation>(TRSRenderOperationCount, "blend operation");
        if (Since('S'))
            O.Layer = ReadInt32LE(S);
        if (Since('V'))
            O.GroupIndex = ReadInt32LE(S);
        if (Since('=')) {
            O.softShadow.ReadFromStream(S, false, Since('O'));
            // A damaged double can be infinite or not a number; it is refused here, before the
            // record can reach the store.
            if (!std::isfinite(O.softShadow.Radius))
                Fail("impossible shadow radius");
        } else {
            // Blocks before '=' store no shadow: it is switched off but given a usable radius and
            // offset.
            O.softShadow.Enabled = false;
            O.softShadow.Radius = 3.0;
            O.softShadow.SetOffsetX(2);
            O.softShadow.SetOffsetY(2);
        }
        {
            std::string name = ReadStreamBytes(S, Count(1, "name bytes"));
            // The encoding is not stored. Bytes that form valid UTF-8 are kept as they are, and
            // others are taken as Windows-1252, so a lone 0xE9 becomes a two-byte é.
            O.Name = IsValidUTF8(name) ? std::move(name) : Win1252ToUTF8(name);
        }
        O.ID = ReadInt32LE(S);
        O.PenColor = static_cast<TColor>(ReadInt32LE(S));
        O.PenStyle = Ordinal<TPenStyle>(TPenStyleCount, "pen style");
        O.PenWidth = ReadInt32LE(S);
        O.BrushColor = static_cast<TColor>(ReadInt32LE(S));
        O.BrushStyle = Ordinal<TBrushStyle>(TBrushStyleCount, "brush style");
        // Only the low five bits are passed on; higher bits in the stored byte are dropped.
        O.Style = TRSVStyle::FromBits(ReadByte(S) & 0x1F);
        if (Since('='))
            O.Transparency = ReadInt32LE(S);
        if (Since('@'))
            O.BoxHighlight = Bool();
        if (Since('Q'))
            O.FontQuality = Ordinal<TRSFontQuality>(7, "font quality");
        if (Since('I')) {
            const int32_t n = Count(1, "user data bytes");
            std::string hold;
            const uint8_t* d = TakeBytes(S, n, hold);
            O.UserDataBlock.assign(d, d + n);
        }

        if (O.Kind == rskNONE) {
            // A group header: its members follow as objects of their own.
            const int32_t members = Count(kMinRecordBytes, "group members");
            if (Since('J'))
                (void)Bool();
            // This keeps the recursion at one level, and it is also how ReadLoneRecord refuses
            // headers, since it passes true.
            if (InGroup)
                Fail("a group header inside a group");
            // Removed before the members are read, because they are appended to the same list and
            // a later pop would take the last member. O refers to nothing after this line.
            Out.pop_back(); // the header is no object
            ReadRecords(Out, members, true);
            return;
        }
        if (O.Kind == rskLINELABEL) {
            O.LabelBrushColor = static_cast<TColor>(ReadInt32LE(S));
            O.LabelBrushStyle = Ordinal<TBrushStyle>(TBrushStyleCount, "label brush style");
            O.LabelPosition = Ordinal<TRSLabelPos>(2, "label position");
            if (Since('P'))
                O.LabelBorder = Ordinal<TRSLabelBorder>(4, "label border");
        }
        if (O.Kind == rskLINE || O.Kind == rskLINELABEL) {
            O.BeginShape = Ordinal<TRSVArrowShape>(3, "arrow shape");
            O.EndShape = Ordinal<TRSVArrowShape>(3, "arrow shape");
            O.ShapeWidth = ReadInt32LE(S);
            O.ShapeHeight = ReadInt32LE(S);
        }
        if (O.Kind == rskARC) {
            O.a1 = ReadDoubleLE(S);
            O.a2 = ReadDoubleLE(S);
        }
        if (O.Kind == rskBITMAP) {
            O.BitmapIdx = BitmapIndex();
            // The version test must come first: in older blocks there is no such byte, and reading
            // one would shift every later field.
            O.BitmapBorder = Since('B') && Bool();
            if (Since('F'))
                O.Text = Text();
        }
        if (IsTextRecordKind(O.Kind)) {
            if (Since('4'))
                O.TextAlign = Ordinal<TRSAlignment>(TRSAlignmentCount, "text alignment");
            if (Since('9'))
                O.TextAutoSize = Bool();
            O.Text = Text();
            O.LogFont = Font();
            // Not stored for these kinds, so it is set to true for each record read; memos store
            // their own flag.
            O.FontLocked = true;
            if (Since('?')) {
                // Each point is two doubles, 16 bytes, so the count is checked against the bytes
                // left before the resize.
                const int32_t n = Count(16, "curve points");
                O.CurvedPos.resize(static_cast<size_t>(n));
                for (TDPoint& p : O.CurvedPos) {
                    p.X = ReadDoubleLE(S);
                    p.Y = ReadDoubleLE(S);
                }
                if (n > 0) {
                    O.CurvedCharRot = ReadInt32LE(S);
                    // Blocks before 'W' have curve points but no stretch flag; their curves count
                    // as stretched.
                    O.CurvedStretch = Since('W') ? Bool() : true;
                }
            }
            if (Since('T'))
                O.MaintainTextAlignmentOnRotate = Bool();
        }
        if (O.Kind == rskMEMO)
            ReadMemo(O);
        if (Since('J'))
            O.TextEditable = Bool();
        if (O.Kind == rskRULER) {
            if (Since('5')) {
                O.RulerUnit = Ordinal<TRSUnits>(TRSUnitsCount, "ruler unit");
                O.RulerType = Ordinal<TRSVRulerType>(4, "ruler type");
            }
            // Rulers stored before 'A' carry no font and get the template's font with height 12
            // and face Arial.
            O.LogFont = Since('A') ? Font() : DefaultFont(12);
        }
        // Polylines before '8' have neither points nor base box in the stream and keep an empty
        // list.
        if (O.Kind == rskPOLYLINE && Since('8')) {
            const int32_t n = Count(8, "polyline points");
            O.PolyPoints.resize(static_cast<size_t>(n));
            for (TPoint& p : O.PolyPoints)
                p = Point();
            O.PolyBaseX1 = ReadInt32LE(S);
            O.PolyBaseY1 = ReadInt32LE(S);
            O.PolyBaseX2 = ReadInt32LE(S);
            O.PolyBaseY2 = ReadInt32LE(S);
            if (Since(';'))
                O.PolyClosed = Bool();
        }
        if (O.Kind == rskANGLE) {
            if (Since(':'))
                for (TPoint& p : O.AnglePoints)
                    p = Point();
            // As for rulers, but the font was added in version 'K' and the substitute height is
            // 10.
            O.LogFont = Since('K') ? Font() : DefaultFont(10);
        }
        if (O.Kind == rskEXTENDED && Since('N') && Bool()) {
            const std::string cls = ReadStreamBytes(S, Count(1, "class name bytes"));
            auto X = CreateExtendedObjectByName(cls);
            // The data has no length of its own, so an unknown class cannot be skipped and the
            // whole parse fails.
            if (!X)
                Fail("extended object of an unregistered class: " + cls);
            // The object gets its parent and is initialized before it reads its data. It is handed
            // to the record only after loading has succeeded; until then X owns it.
            X->SetParent(fParent);
            X->Initialize();
            if (!X->LoadFromStream(S))
                Fail("extended object data of class " + cls + " refused");
            O.extendedObject.reset(std::move(X));
        }
        // Checked after each record, so at most one beyond the limit is ever held. Group members
        // are counted as well, because they land in the same list.
        if (static_cast<int64_t>(Out.size()) > fMaxRecords)
            Fail("more objects than the block's size allows");
    }

    // Reads the memo part of a record: text, font, one format index per character, the formats
    // themselves, then layout, border, picture and margins. The references come before the
    // formats, so they can be checked only once both have been read.
    void ReadMemo(TRSVObject& O) {
        O.Text = Text();
        O.LogFont = Font();
        const size_t n = O.Text->size();
        std::vector<int32_t> refs;
        // Before 'C' there is no flag and the references are always present.
        if (!Since('C') || Bool()) {
            // The number of references is implied by the text length, so Count cannot check it: a
            // text of 100 characters needs 400 more bytes.
            if (static_cast<int64_t>(n) * 4 > StreamBytesLeft(S))
                Fail("impossible count of format references");
            refs.resize(n);
            for (int32_t& r : refs)
                r = ReadInt32LE(S);
            O.TextFormatRef = refs;
        }
        const int32_t F = Count(RSCharInfoStoredSize, "character formats");
        std::vector<TRSCharInfo> formats(static_cast<size_t>(F));
        std::string hold;
        for (TRSCharInfo& f : formats)
            CharInfoFromBytes(TakeBytes(S, RSCharInfoStoredSize, hold), RSCharInfoStoredSize, f);
        // With three formats the valid references are 0 to 2. After this check every reference can
        // index the format list directly.
        for (int32_t r : refs)
            if (r < 0 || r >= F)
                Fail("memo format reference outside its formats");
        // Formats are read in any case to move past them, but kept only when there are references
        // that use them.
        if (O.TextFormatRef)
            O.TextFormat = std::move(formats);
        O.FontLocked = Bool();
        O.TextAutoSize = Bool();
        O.LineSpace = ReadInt32LE(S);
        O.MemoBorderColor = static_cast<TColor>(ReadInt32LE(S));
        O.MemoBorderStyle = Ordinal<TPenStyle>(TPenStyleCount, "memo border style");
        O.TextAlign = Ordinal<TRSAlignment>(TRSAlignmentCount, "text alignment");
        O.MemoFixedHeight = ReadInt32LE(S);
        if (Since('I')) {
            O.MemoHasBitmap = Bool();
            if (O.MemoHasBitmap) {
                O.BitmapIdx = BitmapIndex();
                O.BitmapBorder = Bool();
            }
        }
        // Margins came with 'H'; older memos keep those of a fresh record.
        if (Since('H')) {
            O.MemoMarginLeft = ReadDoubleLE(S);
            O.MemoMarginTop = ReadDoubleLE(S);
            O.MemoMarginRight = ReadDoubleLE(S);
            O.MemoMarginBottom = ReadDoubleLE(S);
        }
        if (Since('L'))
            O.MemoCharsBrushStyle = Ordinal<TBrushStyle>(TBrushStyleCount, "memo character brush style");
    }
};

// A PNG stream copied chunk by chunk up to and including IEND, so that the reading stops
// exactly at its end.
std::string ReadPNGBytes(TStream& S) {
    static const char kSig[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    // The eight signature bytes stay in the result, since the decoder needs the complete file.
    std::string out = ReadStreamBytes(S, 8);
    if (std::memcmp(out.data(), kSig, 8) != 0)
        Fail("picture is no PNG");
    for (;;) {
        const std::string head = ReadStreamBytes(S, 8);
        // The first four bytes of a chunk are its data length, highest byte first: 00 00 00 0D
        // means 13.
        const uint32_t len = (uint32_t(uint8_t(head[0])) << 24) | (uint32_t(uint8_t(head[1])) << 16) |
                             (uint32_t(uint8_t(head[2])) << 8) | uint32_t(uint8_t(head[3]));
        // Tested before the data is read, so a false length cannot make the buffer grow past the
        // picture limit.
        if (len > 0x7FFFFFFFu || static_cast<int64_t>(out.size()) + len > kMaxPictureBytes)
            Fail("impossible PNG chunk length");
        out += head;
        // The extra four bytes are the chunk's checksum. A chunk with 13 data bytes thus takes 8 +
        // 13 + 4 = 25 bytes, and the final IEND, which has no data, takes 12.
        out += ReadStreamBytes(S, int64_t(len) + 4);
        if (head.compare(4, 4, "IEND") == 0)
            return out;
    }
}

// A BMP stream: the file header's size says where it ends.
std::string ReadBMPBytes(TStream& S) {
    // The 14 bytes are the BMP file header. The total size stands at offset 2, lowest byte first,
    // and includes these 14 bytes.
    std::string out = ReadStreamBytes(S, 14);
    if (out[0] != 'B' || out[1] != 'M')
        Fail("picture is no BMP");
    const uint32_t size = uint32_t(uint8_t(out[2])) | (uint32_t(uint8_t(out[3])) << 8) |
                          (uint32_t(uint8_t(out[4])) << 16) | (uint32_t(uint8_t(out[5])) << 24);
    // The least possible size is the file header plus the smallest bitmap header, 12 bytes. It
    // also keeps the subtraction below from going negative.
    if (size < 14 + 12 || size > kMaxPictureBytes)
        Fail("impossible BMP size");
    out += ReadStreamBytes(S, int64_t(size) - 14);
    return out;
}

// Decodes a picture already held whole in memory, so the decoder cannot move the block's own
// stream. Throws unless the result is a non-empty bitmap, and the caller owns what is returned.
std::unique_ptr<TRSBitmap> DecodePicture(const std::string& Bytes, bool Png) {
    auto B = std::make_unique<TRSBitmap>();
    TBytesReadStream M(Bytes.data(), Bytes.size());
    TRastrumIO IO;
    IO.SetAttachedRSBitmap(B.get());
    const bool ok = Png ? IO.LoadFromStreamPNG(M) : IO.LoadFromStreamBMP(M);
    if (!ok || IO.Aborting() || B->IsEmpty())
        Fail("picture cannot be decoded");
    // Detached before ownership of the bitmap passes to the caller.
    IO.SetAttachedRSBitmap(nullptr);
    return B;
}

// The separate alpha block of the middle forms: rows of the alpha channel, bottom row first.
void ReadAlphaBlock(TStream& S, TRSBitmap& B) {
    const int32_t L = ReadInt32LE(S);
    // The length may be 0 but must not be negative or larger than what is left in the stream.
    if (L < 0 || L > StreamBytesLeft(S))
        Fail("impossible alpha block length");
    const std::string z = ReadStreamBytes(S, L);
    TRSBitmap* A = B.AlphaChannel();
    const int32_t w = A->Width(), h = A->Height(), row = A->RowLen();
    std::vector<uint8_t> rows;
    // Two layouts are accepted: rows as long as the channel's RowLen, or packed rows of exactly
    // the width.
    if (!ZDecompress(z.data(), z.size(), size_t(row) * size_t(h), rows) &&
        !ZDecompress(z.data(), z.size(), size_t(w) * size_t(h), rows))
        Fail("alpha block damaged");
    // Tells the two layouts apart by the size obtained. With width 5, RowLen 8 and three rows, 24
    // bytes give a stride of 8 and 15 bytes a stride of 5. The max avoids dividing by zero.
    const size_t stride = rows.size() / size_t(std::max(h, 1));
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(A->GetScanLine(h - 1 - y), rows.data() + size_t(y) * stride, size_t(w));
}

// An inflated section: its bytes are written by the inflater alone (no zero fill first).
struct TInflated {
    // The buffer may be larger than Size; the bytes beyond it are uninitialized and must not be
    // read.
    std::unique_ptr<uint8_t[]> Data;
    size_t Size = 0;
};

// Inflates the object section into one buffer, trying ZInflateWhole first and falling back to the
// streaming zlib reader. The buffer doubles until the data fits or the bound is reached, and the
// bound keeps a small section from claiming unlimited memory.
TInflated Inflate(const std::string& Z) {
    // For 1 MiB of input the room starts at 8 MiB and can double to 16, 32 and 64 MiB, the bound.
    // For 1,000 bytes it starts at 65,536 bytes and the bound is 4 MiB.
    const int64_t cap = std::max<int64_t>(kMinInflatedCap, int64_t(Z.size()) * kInflatedPerCompressed);
    // The result starts at a few times the compressed size (records deflate to about a sixth)
    // and doubles up to the bound.
    size_t room =
        static_cast<size_t>(std::min<int64_t>(cap, std::max<int64_t>(65536, 8 * int64_t(Z.size()))));
    const auto* src = reinterpret_cast<const uint8_t*>(Z.data());
    // In one call when the one-call library is there: a sound section inflates at about twice
    // zlib's speed. Too little room: again in a buffer twice as large (at most three times
    // from the start room to the bound).
    for (;;) {
        TInflated out{std::make_unique_for_overwrite<uint8_t[]>(room), 0};
        const TZWholeResult r = ZInflateWhole(src, Z.size(), out.Data.get(), room, out.Size);
        if (r == TZWholeResult::zwOk)
            return out;
        if (r != TZWholeResult::zwNoRoom)
            break; // no library, or damage: zlib below says which and where
        if (static_cast<int64_t>(room) >= cap)
            Fail("object section inflates beyond its bound");
        room = static_cast<size_t>(std::min<int64_t>(cap, 2 * static_cast<int64_t>(room)));
    }
    // Through zlib, inflated straight into the result.
    TZDecompressionStream D(Z.data(), Z.size());
    TInflated out{std::make_unique_for_overwrite<uint8_t[]>(room), 0};
    for (;;) {
        if (out.Size == room) {
            // A full buffer at the bound is not yet an error: the data may end exactly there. One
            // more byte is requested, and only if it arrives is the section too large.
            if (static_cast<int64_t>(room) >= cap) {
                uint8_t more = 0;
                if (D.Read(&more, 1) > 0)
                    Fail("object section inflates beyond its bound");
                break;
            }
            room = static_cast<size_t>(std::min<int64_t>(cap, 2 * static_cast<int64_t>(room)));
            auto Bigger = std::make_unique_for_overwrite<uint8_t[]>(room);
            std::memcpy(Bigger.get(), out.Data.get(), out.Size);
            out.Data = std::move(Bigger);
        }
        const int64_t got = D.Read(out.Data.get() + out.Size, static_cast<int64_t>(room - out.Size));
        if (got <= 0)
            break;
        out.Size += static_cast<size_t>(got);
    }
    // The loop ends the same way for the end of the data and for broken data, so the stream has to
    // be asked which it was.
    if (D.Damaged())
        Fail("object section damaged");
    return out;
}

// Reads the block whole; throws on anything impossible. Stream is at the version's end.
void ParseBlock(TStream& S, uint8_t V, const TRSVObject& Template, TObject* Parent, int64_t Start,
                TRSVParsedBlock& P) {
    // Kept for later: it is needed only once the pictures have been read and the start of the
    // object section is known.
    const int32_t blockSize = ReadInt32LE(S);
    // Version '1' stores the scale as a 32-bit integer, later ones as a double, so the offsets of
    // all that follows differ by four bytes.
    if (V == '1')
        P.Scale = ReadInt32LE(S);
    else
        P.Scale = ReadDoubleLE(S);
    if (!std::isfinite(P.Scale))
        Fail("impossible scale");
    const int32_t N = ReadInt32LE(S);
    // Each slot takes at least its four-byte use count, so more slots than a quarter of the bytes
    // left cannot be real. This is checked before the resize.
    if (N < 0 || N > StreamBytesLeft(S) / 4)
        Fail("impossible picture count");
    P.Slots.resize(static_cast<size_t>(N));
    for (auto& slot : P.Slots) {
        // A slot without uses has no picture behind its count. It stays empty but keeps its place,
        // so the indexes in the records still match.
        if (ReadInt32LE(S) <= 0)
            continue;
        // Pictures are BMP files before version '3' and PNG from then on.
        slot = V >= '3' ? DecodePicture(ReadPNGBytes(S), true) : DecodePicture(ReadBMPBytes(S), false);
        if (V >= '7' && V <= '<')
            ReadAlphaBlock(S, *slot);
    }
    // The object section runs to the block's end when its size is believable, else to the
    // stream's end.
    const int64_t here = S.Position();
    int64_t left = StreamBytesLeft(S);
    // The size counts from the signature. With Start 100, a size of 500 and the pictures ending at
    // 180, the section has 420 bytes. A size of 0, or one that does not fit, leaves everything up
    // to the stream's end.
    if (blockSize > 0 && Start + blockSize > here && Start + blockSize - here <= left)
        left = Start + blockSize - here;
    const std::string z = ReadStreamBytes(S, left);
    const TInflated objects = Inflate(z);
    // R only points into objects, so objects must stay alive until the last record has been read.
    TBytesReadStream R(objects.Data.get(), objects.Size);
    // Based on the compressed size, not the inflated one, so data that inflates strongly does not
    // earn itself more records.
    const int64_t maxRecords =
        std::max(kMinRecordMemory, kRecordMemoryPerByte * static_cast<int64_t>(z.size())) / kRecordMemory;
    TBlockReader Reader(R, V, N, Template, Parent, maxRecords);
    const int32_t M = Reader.Count(kMinRecordBytes, "objects");
    Reader.ReadRecords(P.Records, M, false);
}

} // namespace

// Both RSV_ALL and RSV_NONE write every object, in store order. A single handle is written only if
// it is in range and alive; otherwise nothing is written.
void WriteObjectRecord(TRSVObjectStore& Store, TStream& Stream, int32_t hobj) {
    if (hobj == RSV_ALL || hobj == RSV_NONE) {
        for (const int32_t h : Store.Objects())
            WriteRecord(Store, Stream, h);
        return;
    }
    if (hobj >= 0 && hobj < Store.HeapCount() && !Store.IsDeadObject(hobj))
        WriteRecord(Store, Stream, hobj);
}

// Returns a reference to the calling thread's text, which the next parse on that thread changes;
// copy it to keep it.
const std::string& LastRSVError() {
    return tLastError;
}

// Writes the block from the current position. The stream must allow seeking back, because the size
// near the start is known only at the end.
void SaveObjectsRSV(TRSVObjectStore& Store, double Scale, TStream& Stream, int32_t hobj) {
    // Must come first: it can change the slot table, and the slot order written below is what the
    // record indexes refer to.
    Store.CompactBitmapTable();
    const int64_t start = Stream.Position();
    Stream.WriteBuffer("RSV", 3);
    WriteByte(Stream, RSVCurrentVersion);
    // A placeholder for the block size, filled in at the end.
    WriteInt32LE(Stream, 0);
    WriteDoubleLE(Stream, Scale);
    const int32_t N = Store.BitmapSlotCount();
    WriteInt32LE(Stream, N);
    for (int32_t i = 0; i < N; ++i) {
        // The template's own reference does not count, as the template is not saved. A slot with
        // the single use by the template is written as 0, without a picture.
        int32_t uses = Store.BitmapRefCount(i);
        if (Store.Template().BitmapIdx == i)
            --uses;
        WriteInt32LE(Stream, uses);
        if (uses > 0)
            WritePicture(Stream, *Store.SlotBitmap(i));
    }
    // The records are collected in memory because ZCompress takes the section in one piece.
    TMemoryStream Section;
    if (hobj == RSV_ALL) {
        // The count precedes the records and must equal the number written next, or the reader
        // stops early or runs out of data.
        WriteInt32LE(Section, Store.ObjectsCount());
        WriteObjectRecord(Store, Section, RSV_ALL);
    } else {
        WriteInt32LE(Section, 1);
        if (hobj >= 0)
            WriteRecord(Store, Section, hobj);
    }
    const std::vector<uint8_t> z = ZCompress(Section.Memory(), static_cast<size_t>(Section.Size()));
    Stream.WriteBuffer(z.data(), static_cast<int64_t>(z.size()));
    const int64_t end = Stream.Position();
    // Offset 4 lies behind the three signature letters and the version byte. Afterwards the
    // position returns to the end, so the caller can go on writing after the block.
    Stream.SetPosition(start + 4);
    WriteInt32LE(Stream, static_cast<int32_t>(end - start));
    Stream.SetPosition(end);
}

// Reads a block without adding anything to the store, which is needed only for its template and
// its host's parent object. Returns null on failure, with the reason in LastRSVError; the store
// must have a host.
std::unique_ptr<TRSVParsedBlock> ParseObjectsRSV(TRSVObjectStore& Store, TStream& Stream) {
    tLastError.clear();
    const int64_t start = Stream.Position();
    if (!IsRSVStream(Stream)) {
        tLastError = "no object block";
        return nullptr;
    }
    uint8_t head[4];
    // Relies on IsRSVStream leaving the position at the signature, as these four bytes include it;
    // the last one is the version.
    Stream.ReadBuffer(head, 4);
    auto P = std::make_unique<TRSVParsedBlock>();
    try {
        ParseBlock(Stream, head[3], Store.Template(), Store.Host()->VectParent(), start, *P);
    } catch (const Exception& E) {
        tLastError = E.Message();
        // Puts the stream back to the block's start, so the caller can try another format.
        Stream.SetPosition(start);
        return nullptr;
    } catch (const std::bad_alloc&) {
        tLastError = "out of memory";
        Stream.SetPosition(start);
        return nullptr;
    }
    return P;
}

// Moves a parsed block into the store, replacing the present objects or adding to them. The slots
// are moved out of P, so a block can be committed only once; P.Scale remains readable.
void CommitObjectsRSV(TRSVObjectStore& Store, TRSVParsedBlock& P, bool AppendObjects) {
    const bool share = Store.ShareBitmaps();
    // Sharing is switched on only for this operation and then set back to the caller's setting.
    Store.SetShareBitmaps(true);
    if (!AppendObjects)
        Store.RemoveAllObjects(false);
    // Returns the index at which the block's first slot landed in the store's table.
    const int32_t base = Store.AppendBitmapSlots(std::move(P.Slots));
    if (base != 0)
        for (TRSVObject& O : P.Records)
            if (O.BitmapIdx >= 0)
                O.BitmapIdx += base;
    Store.AddObjectsFromRecords(P.Records);
    // Comes after the records are added, since only then is it known which of the new slots, from
    // base on, are used.
    Store.ReleaseUnusedSlots(base);
    Store.SetShareBitmaps(share);
    // The host is told last, when objects, pictures and the sharing flag are final.
    Store.Host()->VectChanged();
    Store.Host()->VectUpdate();
}

// Writes a count and then uncompressed records, each directly followed by its PNG if its kind
// calls for one. There is no signature or version, so the format can be read only as the current
// version.
void SaveObjectsClip(TRSVObjectStore& Store, const std::vector<int32_t>& Handles, TStream& Stream) {
    WriteInt32LE(Stream, static_cast<int32_t>(Handles.size()));
    for (const int32_t h : Handles) {
        WriteRecord(Store, Stream, h);
        const TRSVObject& O = Store.GetObjRecord(h);
        // The same condition stands in ParseObjectsClip. If the two differ, the reader takes
        // picture bytes for a record or the reverse.
        if (O.Kind != rskBITMAP && !(O.Kind == rskMEMO && O.MemoHasBitmap))
            continue;
        if (TRSBitmap* B = Store.GetObjBitmap(h)) {
            WritePicture(Stream, *B);
        } else {
            // Every picture record is followed by a picture: one without gets a single
            // transparent pixel.
            TRSBitmap Dot;
            Dot.Allocate(1, 1, TRSPixelFormat::rs24RGB);
            Dot.Fill(TRGBA{255, 255, 255, 0});
            WritePicture(Stream, Dot);
        }
    }
}

// Reads what SaveObjectsClip wrote into Items without changing the store's objects. On failure
// Items is empty and the reason is in LastRSVError; unlike in ParseObjectsRSV, the stream position
// is not put back.
bool ParseObjectsClip(TRSVObjectStore& Store, TStream& Stream, std::vector<TRSVClipItem>& Items) {
    tLastError.clear();
    Items.clear();
    try {
        const int64_t size = StreamBytesLeft(Stream);
        const int64_t maxRecords = std::max(kMinRecordMemory, kRecordMemoryPerByte * size) / kRecordMemory;
        TBlockReader Reader(Stream, RSVCurrentVersion, kNoPictureSlots, Store.Template(),
                            Store.Host()->VectParent(), maxRecords);
        const int32_t K = Reader.Count(kMinRecordBytes, "objects");
        std::deque<TRSVObject> one;
        for (int32_t i = 0; i < K; ++i) {
            // A list of one is used because ReadRecord builds records inside a list; it is emptied
            // after each move. A group header is refused, since each entry must be exactly one
            // object.
            Reader.ReadLoneRecord(one);
            TRSVClipItem Item{std::move(one.front()), nullptr};
            one.clear();
            const TRSVObject& O = Item.Record;
            if (O.Kind == rskBITMAP || (O.Kind == rskMEMO && O.MemoHasBitmap))
                Item.Picture = DecodePicture(ReadPNGBytes(Stream), true);
            Items.push_back(std::move(Item));
        }
    } catch (const Exception& E) {
        tLastError = E.Message();
        Items.clear();
        return false;
    } catch (const std::bad_alloc&) {
        tLastError = "out of memory";
        Items.clear();
        return false;
    }
    return true;
}

// Stores a single object in the clipboard form, picture included.
void TRSVStackItem::WriteStackRecord(TStream& Stream, bool) {
    SaveObjectsClip(*fStore, {fHandle}, Stream);
}

void TRSVStackItem::ReadStackRecord(TStream& Stream) {
    std::vector<TRSVClipItem> Items;
    // A stack record holds exactly one object, so any other number counts as corrupt.
    // RaiseCorrupted must not return, because the next line takes the first item.
    if (!ParseObjectsClip(*fStore, Stream, Items) || Items.size() != 1)
        itemstack::RaiseCorrupted();
    // The handle stays the same while its content and picture are exchanged.
    fStore->ReplaceRecord(fHandle, std::move(Items.front().Record), std::move(Items.front().Picture));
}

// Parses and commits in one call. On failure it returns false with the store's objects and Scale
// untouched.
bool LoadObjectsRSV(TRSVObjectStore& Store, TStream& Stream, bool AppendObjects, double& Scale) {
    auto P = ParseObjectsRSV(Store, Stream);
    if (!P)
        return false;
    CommitObjectsRSV(Store, *P, AppendObjects);
    Scale = P->Scale;
    return true;
}

} // namespace rs
