// The object block of a vector view: a round trip of every stored kind and field, the shared
// picture table, blocks of older forms built byte by byte, and the damaged and impossible
// blocks that must fail without touching the store (every truncation, wrong magic and
// version, impossible counts and indexes, nested groups, an unregistered extended class).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "codecs_started.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsioparams.h"
#include "rsvect.h"
#include "rsvectdraw.h"
#include "rsvectextended.h"
#include "rsvectfile.h"
#include "rsvectobjects.h"
#include "rsviewlutinfo.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "tool_runner.h"
#include "vect_test_util.h"
#include "zcompress.h"

namespace rs::test::vectfile_test {

using enum TRSVObjectKind;

// Adds nothing to the base fixture; it only gives the tests below their suite name.
class VectFile : public CodecsStarted {};

// An extended kind with data of its own: a number and a word, both checked on reading.
struct Stamp : TRSExtendedObject {
    int32_t Number = 0;
    std::string Word;
    // The number goes first and the word after it. LoadFromStream reads in the same order, and the
    // hand-built "TStamp" record in ImpossibleBlocksFail follows it too, so a change here has to
    // be made in all three places.
    void SaveToStream(TStream& S) override {
        WriteInt32LE(S, Number);
        WriteAnsiStringToStream(S, Word);
    }
    // The result is the class's own verdict on its data: a negative number refuses the record, and
    // the loader must then fail the whole block. The word is read before the verdict, so both
    // fields are consumed either way.
    bool LoadFromStream(TStream& S) override {
        Number = ReadInt32LE(S);
        ReadAnsiStringFromStream(S, Word);
        return Number >= 0;
    }
    // Copies carry the data (the store clones a record's instance when it adds the record).
    std::unique_ptr<TRSExtendedObject> Clone() const override {
        // The base call supplies the new instance and this override only copies the two fields
        // into it. The cast guards the copy: should the base return some other type, that object
        // is passed on unchanged.
        auto C = TRSExtendedObject::Clone();
        if (auto* S = dynamic_cast<Stamp*>(C.get())) {
            S->Number = Number;
            S->Word = Word;
        }
        return C;
    }
};

// Has to run before a "TStamp" is put into a store or read from a block, since both go by the
// registered name. It is called once per test that needs it, so within one process it runs several
// times.
void RegisterStamp() {
    CreateExtendedObjectRegistry();
    RegisterExtendedObjectClass("TStamp", [] { return std::make_unique<Stamp>(); });
}

// Italic and character set 1 are fixed for every font made here; only face, height and weight
// vary. Face must be shorter than the lfFaceName array, because std::copy has no bound of its own.
TLogFontW Font(const std::u16string& Face, int32_t Height, int32_t Weight = 400) {
    TLogFontW F;
    F.lfHeight = Height;
    F.lfWeight = Weight;
    F.lfItalic = 1;
    F.lfCharSet = 1;
    std::copy(Face.begin(), Face.end(), F.lfFaceName);
    return F;
}

// The objects of the round trip: one of each stored kind, with the fields that kind keeps
// set away from their defaults.
void Fill(TRSVObjectStore& S) {
    RegisterStamp();
    // The 9 by 5 size is what later checks look for: the reloaded slot must measure 9 by 5, and
    // the Python test expects "9x5" in its output.
    TRSBitmap Pic = PatternPicture(9, 5);
    // The template takes the picture first, so its slot is the one the memo shares further down
    // and the one the two picture objects end up in as well. That makes four users of a single
    // slot.
    S.SetObjBitmap(RSV_TEMPLATE, &Pic);

    const int32_t line = S.AddNewObject(rskLINE, TRect(10, 20, 110, 40), 0x0000FF, false);
    S.SetObjEndShape(line, TRSVArrowShape::rssOutArrow);
    S.SetObjShapeWidth(line, 12);
    S.SetObjPenWidth(line, 3);
    S.SetObjPenStyle(line, TPenStyle::psDash);
    // The count 9 is the length of "line data" without its terminator.
    S.SetObjUserData(line, const_cast<char*>("line data"), 9);
    // The two escaped bytes are one accented letter in UTF-8, so the name checks that bytes above
    // 127 survive the trip.
    S.SetObjName(line, "first line \xC3\xA9");
    S.SetObjID(line, 77);
    S.SetObjLayer(line, 2);
    S.SetObjGroupIndex(line, 5);

    const int32_t box = S.AddNewObject(rskBOX, TRect(5, 5, 50, 60), 0x00FF00, false);
    S.SetObjBrushStyle(box, TBrushStyle::bsDiagCross);
    S.SetObjBrushColor(box, 0x123456);
    // 128 differs from 255, the value a record gets when its version stores no transparency, so a
    // field that was dropped on saving would show up.
    S.SetObjTransparency(box, 128);
    S.SetObjBlendOperation(box, TRSRenderOperation::rslAdd);
    S.SetObjBoxHighLight(box, true);
    S.SetObjAspectRatio(box, true);
    S.GetObjSoftShadow(box).Enabled = true;
    S.GetObjSoftShadow(box).Radius = 4.5;
    S.GetObjSoftShadow(box).SetOffsetX(-3);
    S.GetObjSoftShadow(box).Intensity = 60;
    S.GetObjSoftShadow(box).ShadowColor = TRGB{1, 2, 3};
    S.SetObjStyle(box, TRSVStyle{TRSVStyleItem::rsvsVisible, TRSVStyleItem::rsvsHideGrips});

    const int32_t memo = S.AddNewObject(rskMEMO, TRect(0, 0, 200, 80), 0, false);
    S.SetObjText(memo, u"ab\ncd");
    S.SetObjFont(memo, Font(u"DejaVu Sans", -14), 0);
    {
        TRSVObject& M = S.GetObjRecord(memo);
        TRSCharInfo plain, bold;
        plain.name = "DejaVu Sans";
        plain.height = -14;
        bold = plain;
        bold.style = TFontStyles{TFontStyle::fsBold};
        bold.color = 0x0000FF;
        bold.align = TRSAlignment::rsjCenter;
        // Two formats, indexed 0 for plain and 1 for bold. The references on the next line may
        // only hold those two values; a reference at or past the format count makes the loader
        // refuse the block, as the "memo reference outside its formats" case shows.
        M.TextFormat = std::vector<TRSCharInfo>{plain, bold};
        // The values do not follow a simple repeat, so a list that is shifted or cut by one entry
        // no longer compares equal.
        M.TextFormatRef = std::vector<int32_t>{0, 1, 0, 1, 1, 0};
        M.LineSpace = 3;
        M.MemoBorderColor = 0x445566;
        M.MemoFixedHeight = 40;
        M.MemoMarginLeft = 1.5;
        M.MemoMarginBottom = 2.25;
        M.MemoCharsBrushStyle = TBrushStyle::bsClear;
        M.FontLocked = false;
        M.MemoHasBitmap = true;
    }
    // Shares the template's existing slot by its index instead of handing in a bitmap, which
    // raises the slot's use count without adding a picture.
    S.ShareObjBitmap(memo, S.Template().BitmapIdx);
    // The third of the four bytes is zero. User data is therefore kept by its count; treating it
    // as a C string would lose the last two bytes.
    S.SetObjUserData(memo, const_cast<char*>("\x01\x02\x00\x03"), 4);

    const int32_t poly = S.AddNewObject(rskPOLYLINE, TRect(0, 0, 10, 10), 0, false);
    S.SetObjPolylinePoints(poly, {{0, 0}, {30, 5}, {12, 40}, {3, 9}});
    S.SetObjPolylineClosed(poly, true);

    const int32_t angle = S.AddNewObject(rskANGLE, TRect(0, 0, 10, 10), 0, false);
    S.SetObjAnglePoints(angle, {{100, 0}, {0, 0}, {0, 100}});
    S.SetObjFont(angle, Font(u"Liberation Sans", -11, 700), 0);

    const int32_t text = S.AddNewObject(rskTEXT, TRect(20, 20, 120, 60), 0, false);
    S.SetObjText(text, u"curved \u03a9");
    S.SetObjFont(text, Font(u"DejaVu Serif", -20), 0);
    // The coordinates are sums of powers of two (0.5, 10.25, 8.75), so they are exact in a double
    // and ExpectSameRecord can compare them with plain equality.
    S.GetObjRecord(text).CurvedPos = {{0.5, 1.5}, {10.25, 3}, {20, 8.75}};
    S.GetObjRecord(text).CurvedCharRot = 25;
    S.SetObjTextCurveStretch(text, false);
    S.SetObjTextAlign(text, TRSAlignment::rsjJustify);
    S.SetObjTextAutoSize(text, true);
    S.SetObjTextMaintainAlignmentOnRotate(text, true);
    S.SetObjTextEditable(text, false);
    S.SetObjFontQuality(text, TRSFontQuality::rsfqDraft);

    const int32_t ruler = S.AddNewObject(rskRULER, TRect(0, 100, 100, 100), 0, false);
    S.SetObjRulerUnit(ruler, TRSUnits::rsuCentimeters);
    S.SetObjRulerType(ruler, TRSVRulerType::rsrtRuler);

    // The second y, 10, is smaller than the first, 40. The direction of the line is part of what
    // must come back, so sorting the corners on the way would be noticed.
    const int32_t label = S.AddNewObject(rskLINELABEL, TRect(40, 40, 90, 10), 0, false);
    S.SetObjText(label, u"label");
    S.SetObjLabelBrushColor(label, 0x00FFFF);
    S.SetObjLabelPos(label, TRSLabelPos::rslBegin);
    S.SetObjLabelBorder(label, TRSLabelBorder::rslEllipse);
    S.SetObjBeginShape(label, TRSVArrowShape::rssInArrow);

    const int32_t arc = S.AddNewObject(rskARC, TRect(60, 60, 90, 80), 0, false);
    S.SetObjArcStartingAngle(arc, 0.25);
    S.SetObjArcEndingAngle(arc, 4.5);

    // Two objects with equal pictures: they must add two users to one slot, not two slots. Only
    // the second has a border, so both values of that flag are stored.
    for (int i = 0; i < 2; ++i) {
        const int32_t pic = S.AddNewObject(rskBITMAP, TRect(i * 10, 0, i * 10 + 30, 20), 0, false);
        S.SetObjBitmap(pic, &Pic);
        S.SetObjBitmapBorder(pic, i == 1);
        S.GetObjRecord(pic).Text = u"caption";
    }

    S.SetExtendedObjectToPut("TStamp");
    // The template's kind is switched to rskEXTENDED for the one call that adds the object and set
    // back to rskNONE at the end, so the template leaves this function without the extended kind.
    S.Template().Kind = rskEXTENDED;
    const int32_t ext = S.AddNewObject(rskEXTENDED, TRect(1, 2, 30, 40), 0, false);
    // The instance is fetched from the store because the record holds its own clone; changing any
    // earlier instance would not reach it. The static_cast relies on "TStamp" having just been
    // chosen as the class to put.
    auto* st = static_cast<Stamp*>(S.GetObjExtendedObject(ext));
    st->Number = 4242;
    st->Word = "stamped";
    S.Template().Kind = rskNONE;
}

// An ASSERT here ends only this helper, not the calling test. It also guards the dereference
// below, since past it both fonts are present or both are absent.
void ExpectFont(const std::optional<TLogFontW>& A, const std::optional<TLogFontW>& B, const char* What) {
    ASSERT_EQ(A.has_value(), B.has_value()) << What;
    if (A) {
        // The comparison covers the whole structure, including the characters of lfFaceName after
        // the terminator, so the loader must leave that tail as the saved font had it.
        EXPECT_EQ(std::memcmp(&*A, &*B, sizeof(TLogFontW)), 0) << What;
    }
}

// Every stored field of two records, by name.
void ExpectSameRecord(const TRSVObject& A, const TRSVObject& B, int i) {
    SCOPED_TRACE("object " + std::to_string(i));
// The field's name is turned into the failure text, so each mismatch names itself. BitmapIdx is
// deliberately not in the list: slot numbers may differ between two stores, and the round trip
// checks sharing through use counts instead.
#define SAME(f) EXPECT_EQ(A.f, B.f) << #f
    SAME(x1);
    SAME(y1);
    SAME(x2);
    SAME(y2);
    SAME(Kind);
    SAME(AspectRatio);
    SAME(BlendOperation);
    SAME(Layer);
    SAME(GroupIndex);
    SAME(Name);
    SAME(ID);
    SAME(PenColor);
    SAME(PenStyle);
    SAME(PenWidth);
    SAME(BrushColor);
    SAME(BrushStyle);
    SAME(Style.ToBits());
    SAME(Transparency);
    SAME(BoxHighlight);
    SAME(FontQuality);
    SAME(UserDataBlock);
    SAME(LabelBrushColor);
    SAME(LabelBrushStyle);
    SAME(LabelPosition);
    SAME(LabelBorder);
    SAME(BeginShape);
    SAME(EndShape);
    SAME(ShapeWidth);
    SAME(ShapeHeight);
    SAME(a1);
    SAME(a2);
    SAME(BitmapBorder);
    SAME(Text);
    SAME(TextAlign);
    SAME(TextAutoSize);
    SAME(FontLocked);
    SAME(CurvedPos);
    SAME(CurvedCharRot);
    SAME(CurvedStretch);
    SAME(TextEditable);
    SAME(MaintainTextAlignmentOnRotate);
    SAME(LineSpace);
    SAME(MemoBorderColor);
    SAME(MemoBorderStyle);
    SAME(MemoFixedHeight);
    SAME(MemoHasBitmap);
    SAME(MemoMarginLeft);
    SAME(MemoMarginTop);
    SAME(MemoMarginRight);
    SAME(MemoMarginBottom);
    SAME(MemoCharsBrushStyle);
    SAME(RulerUnit);
    SAME(RulerType);
    SAME(PolyPoints);
    SAME(PolyBaseX1);
    SAME(PolyBaseY1);
    SAME(PolyBaseX2);
    SAME(PolyBaseY2);
    SAME(PolyClosed);
    SAME(AnglePoints[0]);
    SAME(AnglePoints[1]);
    SAME(AnglePoints[2]);
    SAME(softShadow.Enabled);
    SAME(softShadow.Radius);
    SAME(softShadow.OffsetX());
    SAME(softShadow.OffsetY());
    SAME(softShadow.Intensity);
    SAME(softShadow.ShadowColor.r);
    SAME(softShadow.ShadowColor.g);
    SAME(softShadow.ShadowColor.b);
    // Both sides are optional, so this also requires that references are either present in both
    // records or in neither.
    SAME(TextFormatRef);
#undef SAME
    ExpectFont(A.LogFont, B.LogFont, "LogFont");
    ASSERT_EQ(A.TextFormat.has_value(), B.TextFormat.has_value());
    if (A.TextFormat) {
        ASSERT_EQ(A.TextFormat->size(), B.TextFormat->size());
        for (size_t k = 0; k < A.TextFormat->size(); ++k)
            EXPECT_TRUE((*A.TextFormat)[k].SameFormat((*B.TextFormat)[k])) << "format " << k;
    }
    ASSERT_EQ(bool(A.extendedObject), bool(B.extendedObject));
    if (A.extendedObject) {
        // The unchecked casts hold because this helper is used only on Fill's objects, whose
        // single extended object is a Stamp, and on their reloaded copies.
        auto* a = static_cast<Stamp*>(A.extendedObject.get());
        auto* b = static_cast<Stamp*>(B.extendedObject.get());
        EXPECT_EQ(a->Number, b->Number);
        EXPECT_EQ(a->Word, b->Word);
    }
}

// Takes the whole stream from its first byte whatever the current position is. The explicit length
// keeps zero bytes, which a C string would end at.
std::string Bytes(TMemoryStream& M) {
    return std::string(static_cast<const char*>(M.Memory()), static_cast<size_t>(M.Size()));
}

std::string Block(TRSVObjectStore& S, double Scale = 2.5) {
    TMemoryStream M;
    SaveObjectsRSV(S, Scale, M, RSV_ALL);
    return Bytes(M);
}

// Writing leaves the position at the end, so the stream is rewound before reading. Scale is passed
// straight through, which lets callers check that a failed load leaves it alone.
bool Load(TRSVObjectStore& S, const std::string& B, bool Append, double& Scale) {
    TMemoryStream M;
    M.WriteBuffer(B.data(), static_cast<int64_t>(B.size()));
    M.SetPosition(0);
    return LoadObjectsRSV(S, M, Append, Scale);
}

TEST_F(VectFile, RoundTripKeepsEveryFieldAndSharesOnePicture) {
    TRSVObjectStore A;
    Fill(A);
    const int32_t slot = A.Template().BitmapIdx;
    // The block stores 3 for this slot, not 4: the template's own use is not counted among the
    // saved users, which is why the reloaded slot is expected to have 3.
    ASSERT_EQ(A.BitmapRefCount(slot), 4); // the template, the memo and two pictures
    const std::string B = Block(A);
    // Makes the copy from offset 4 below valid before it is done.
    ASSERT_GT(B.size(), 16u);
    EXPECT_EQ(B.substr(0, 4), "RSVW");
    int32_t size = 0;
    // The length field at offset 4 counts the whole block, with the magic, the version and the
    // field itself included.
    std::memcpy(&size, B.data() + 4, 4);
    EXPECT_EQ(size, static_cast<int32_t>(B.size()));

    TRSVObjectStore C;
    double scale = 0;
    ASSERT_TRUE(Load(C, B, false, scale)) << LastRSVError();
    EXPECT_DOUBLE_EQ(scale, 2.5);
    ASSERT_EQ(C.ObjectsCount(), A.ObjectsCount());
    // Objects are matched by position in drawing order. Handles are looked up separately in each
    // store, since the same object need not have the same handle in both.
    for (int32_t i = 0; i < A.ObjectsCount(); ++i)
        ExpectSameRecord(A.GetObjRecord(A.GetObjFromIndex(i)), C.GetObjRecord(C.GetObjFromIndex(i)), i);
    // One slot holds the picture, used by the memo and the two pictures.
    int32_t used = 0;
    // Slots with no user or a single user are passed over; what is left are the shared ones.
    // Exactly one may remain, otherwise the loader has split the picture into copies.
    for (int32_t i = 0; i < C.BitmapSlotCount(); ++i)
        if (C.BitmapRefCount(i) > 0 && C.BitmapRefCount(i) != 1) {
            EXPECT_EQ(C.BitmapRefCount(i), 3);
            ++used;
            const TRSBitmap* P = C.SlotBitmap(i);
            ASSERT_NE(P, nullptr);
            EXPECT_EQ(P->Width(), 9);
            EXPECT_EQ(P->Height(), 5);
        }
    EXPECT_EQ(used, 1);

    // The reload draws the same pixels.
    TRSVObjectDrawer DA(A), DC(C);
    TRSBitmap PA, PC;
    PA.Allocate(220, 160, TRSPixelFormat::rs24RGB);
    PA.Fill(TRGBA{200, 210, 220, 255});
    PC.Allocate(220, 160, TRSPixelFormat::rs24RGB);
    PC.Fill(TRGBA{200, 210, 220, 255});
    DA.DrawObjects(PA, false, -1, RSV_ALL, true);
    DC.DrawObjects(PC, false, -1, RSV_ALL, true);
    // Only the 220 pixels of three bytes are compared in each row; anything a row might hold after
    // them has no meaning.
    for (int32_t y = 0; y < 160; ++y)
        ASSERT_EQ(std::memcmp(PA.GetScanLine(y), PC.GetScanLine(y), 220 * 3), 0) << "row " << y;
}

// One object's record, every object's in drawing order (for -3 and -4 alike), nothing for
// the template, the last-added mark or a removed handle.
TEST_F(VectFile, WriteObjectRecordWritesOneOrAllInDrawingOrder) {
    TRSVObjectStore S;
    const int32_t a = S.AddNewObject(rskBOX, {0, 0, 10, 10}, 0x0000FF, false);
    const int32_t b = S.AddNewObject(rskLINE, {1, 2, 3, 4}, 0x00FF00, false);
    const int32_t c = S.AddNewObject(rskELLIPSE, {5, 5, 9, 9}, 0xFF0000, false);
    S.SetObjBackTo(c, a); // drawing order c, a, b
    // Inside this test the name hides the free function of the same name: this one takes an object
    // handle and returns the bytes WriteObjectRecord makes for it.
    const auto Bytes = [&](int32_t h) {
        TMemoryStream M;
        WriteObjectRecord(S, M, h);
        return std::string(static_cast<const char*>(M.Memory()), static_cast<size_t>(M.Size()));
    };
    // Without this check the equalities below would also hold if nothing were ever written.
    ASSERT_FALSE(Bytes(a).empty());
    // Plain concatenation must match, so there is no header, count or separator between records.
    // The order c, a, b also differs from the order of creation, which shows that drawing order
    // decides.
    EXPECT_EQ(Bytes(RSV_ALL), Bytes(c) + Bytes(a) + Bytes(b));
    EXPECT_EQ(Bytes(RSV_NONE), Bytes(RSV_ALL));
    EXPECT_TRUE(Bytes(RSV_TEMPLATE).empty());
    EXPECT_TRUE(Bytes(RSV_LAST).empty());
    // The handle was good a moment ago and now yields nothing, the same as 99, which was never
    // handed out. The full listing closes up to c and a.
    S.RemoveObject(b);
    EXPECT_TRUE(Bytes(b).empty());
    EXPECT_TRUE(Bytes(99).empty());
    EXPECT_EQ(Bytes(RSV_ALL), Bytes(c) + Bytes(a));
}

TEST_F(VectFile, OneObjectEmptyStoreAndTheTemplatesOwnPicture) {
    TRSVObjectStore A;
    // The template alone holds its default picture: use count 0, no picture stored.
    const std::string Empty = Block(A);
    // 24 bytes are the header up to offset 16, the slot count at 16 and the use count of the first
    // slot at 20, so both copies below stay inside the block.
    ASSERT_GE(Empty.size(), 24u);
    // The starting values 0 and -1 differ from the expected 1 and 0.
    int32_t n = 0, uses = -1;
    std::memcpy(&n, Empty.data() + 16, 4);
    std::memcpy(&uses, Empty.data() + 20, 4);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(uses, 0);
    TRSVObjectStore C;
    // The store begins with one object so that the load has something to replace: with Append
    // false, an empty block must leave a count of 0.
    C.AddNewObject(rskBOX, TRect(0, 0, 5, 5), 0, false);
    double scale = 0;
    ASSERT_TRUE(Load(C, Empty, false, scale));
    EXPECT_EQ(C.ObjectsCount(), 0);

    // One handle saves that object alone.
    const int32_t a = A.AddNewObject(rskBOX, TRect(0, 0, 5, 5), 0, false);
    const int32_t b = A.AddNewObject(rskELLIPSE, TRect(1, 2, 8, 9), 0, false);
    (void)a;
    TMemoryStream M;
    // Passing a handle in place of RSV_ALL saves that one object. The kind check below tells the
    // ellipse from the box, which a count alone would not.
    SaveObjectsRSV(A, 1.0, M, b);
    M.SetPosition(0);
    ASSERT_TRUE(LoadObjectsRSV(C, M, false, scale));
    ASSERT_EQ(C.ObjectsCount(), 1);
    EXPECT_EQ(C.GetObjKind(C.GetObjFromIndex(0)), rskELLIPSE);
    // The reader must stop exactly at the end of the block, so that a caller can go on reading
    // whatever follows it in a stream.
    EXPECT_EQ(M.Position(), M.Size());
}

TEST_F(VectFile, AppendingShiftsPictureIndexesPastExistingSlots) {
    TRSVObjectStore A;
    TRSBitmap P = PatternPicture(4, 4);
    // Three equal pictures share a slot. With the template's slot in front, the block therefore
    // has two slots: 0 without a picture and 1 with three users.
    for (int i = 0; i < 3; ++i)
        A.SetObjBitmap(A.AddNewObject(rskBITMAP, TRect(0, 0, 9, 9), 0, false), &P);
    const std::string B = Block(A);

    TRSVObjectStore C; // its template holds slot 0
    TRSBitmap Q = PatternPicture(6, 2);
    C.SetObjBitmap(C.AddNewObject(rskBITMAP, TRect(0, 0, 9, 9), 0, false), &Q);
    // Two slots exist before the load, so a block slot i must become 2 + i. The block's pictures
    // use slot 1 and end up in slot 3; its slot 0 becomes slot 2.
    ASSERT_EQ(C.BitmapSlotCount(), 2);
    double scale = 0;
    ASSERT_TRUE(Load(C, B, true, scale)) << LastRSVError();
    ASSERT_EQ(C.ObjectsCount(), 4);
    // Starts at 1 because object 0 is the one C already had; appended objects come after it.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(C.GetObjRecord(C.GetObjFromIndex(i)).BitmapIdx, 2 + 1)
            << i; // slot 0 of the block is the template's
    EXPECT_EQ(C.BitmapRefCount(3), 3);
    EXPECT_EQ(C.SlotBitmap(2), nullptr); // the block's template slot stays empty
}

// ---------------------------------------------------------------------------
// Older forms, written byte by byte as their writers did.

struct Bytes8 {
    // The bytes collected so far. Each method appends to them and returns the object, so a record
    // can be written as one chain in the order of its fields.
    std::string b;
    Bytes8& i32(int32_t v) {
        // Copies the value's bytes in the machine's own order, which on a little-endian machine is
        // the order the block uses.
        b.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes8& u8(uint8_t v) {
        b.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes8& f64(double v) {
        b.append(reinterpret_cast<const char*>(&v), 8);
        return *this;
    }
    // A 32-bit byte count followed by the bytes, with no terminator. Use raw for bytes that carry
    // no count, such as a picture or UTF-16 text.
    Bytes8& str(const std::string& s) {
        i32(static_cast<int32_t>(s.size()));
        b += s;
        return *this;
    }
    Bytes8& raw(const std::string& s) {
        b += s;
        return *this;
    }
};

// The common part of a record of version V (fields up to user data).
void Common(Bytes8& R, char V, TRSVObjectKind K, int32_t x2 = 30) {
    // Versions are single characters and compare by their ASCII codes, so the order is '1' to '9',
    // then '<', '=', '@' and the capital letters. Each test below adds the fields from the version
    // that introduced them, at the place where they stand in the record; moving one breaks every
    // later version.
    if (V >= '<')
        R.i32(99);
    R.i32(1).i32(2).i32(x2).i32(40).u8(static_cast<uint8_t>(K));
    if (V >= 'M')
        R.u8(0);
    if (V >= 'R')
        R.u8(0);
    if (V >= 'S')
        R.i32(0);
    if (V >= 'V')
        R.i32(0);
    // The shadow enters the record with '='. Versions before it store none, and the '<' case below
    // checks what the loader puts in its place.
    if (V >= '=')
        R.u8(0).f64(3).i32(2).i32(2);
    if (V >= 'O')
        R.i32(100).u8(0).u8(0).u8(0);
    // With the one-letter name a '1' record takes 41 bytes: 17 up to the kind, 5 for the name with
    // its count, and 19 after it. The tests on large sections multiply this size.
    R.str("n").i32(7).i32(0xFF).u8(0).i32(1).i32(0).u8(1).u8(0x0F);
    if (V >= '=')
        R.i32(255);
    if (V >= '@')
        R.u8(0);
    if (V >= 'Q')
        R.u8(0);
    // A user data length of 0, so nothing follows it and the fields of the particular kind come
    // next.
    if (V >= 'I')
        R.i32(0);
}

// Builds a full block around ready-made records. Count and Slots are given separately from the
// data they describe, so a test can make them disagree on purpose.
std::string Wrap(char V, const std::string& Records, int32_t Count, const std::string& Pictures = "",
                 int32_t Slots = 0) {
    Bytes8 H;
    // The length field is left at 0, and the loader still accepts such blocks, as the group case
    // with version 'W' shows.
    H.raw("RSV").u8(static_cast<uint8_t>(V)).i32(0);
    // The scale takes 4 bytes in version '1' and 8 in the others, which moves the slot count from
    // offset 16 to offset 12.
    if (V == '1')
        H.i32(3);
    else
        H.f64(3);
    // Pictures must already hold, for each slot, its use count followed by the picture's bytes.
    // This part stays uncompressed; only the object section after it is deflated.
    H.i32(Slots).raw(Pictures);
    Bytes8 Sec;
    Sec.i32(Count).raw(Records);
    const auto z = ZCompress(Sec.b.data(), Sec.b.size());
    H.b.append(reinterpret_cast<const char*>(z.data()), z.size());
    return H.b;
}

std::string BMP(int32_t w, int32_t h) {
    // Declared before IO, which is given its address, so the bitmap is destroyed after the object
    // that points to it.
    TRSBitmap B = PatternPicture(w, h);
    TRastrumIO IO;
    IO.SetAttachedRSBitmap(&B);
    TMemoryStream M;
    IO.SaveToStreamBMP(M);
    return Bytes(M);
}

TEST_F(VectFile, OlderFormsReadTheirOwnLayout) {
    double scale = 0;
    {
        SCOPED_TRACE("'1': Int32 scale, slot count at 12, a BMP picture");
        Bytes8 R;
        Common(R, '1', rskBITMAP);
        // The picture's slot number is all that follows the common part here. No border byte is
        // written, so the loader has to supply false for BitmapBorder.
        R.i32(0);
        // One slot with a use count of 1 and the BMP bytes right behind it. The loader has to find
        // where the BMP ends, since the object section follows with nothing in between.
        const std::string B = Wrap('1', R.b, 1, Bytes8().i32(1).raw(BMP(5, 3)).b, 1);
        TRSVObjectStore S;
        ASSERT_TRUE(Load(S, B, false, scale)) << LastRSVError();
        EXPECT_DOUBLE_EQ(scale, 3);
        ASSERT_EQ(S.ObjectsCount(), 1);
        TRSBitmap* P = S.GetObjBitmap(S.GetObjFromIndex(0));
        ASSERT_NE(P, nullptr);
        EXPECT_EQ(P->Width(), 5);
        EXPECT_FALSE(S.GetObjRecord(S.GetObjFromIndex(0)).BitmapBorder);
    }
    {
        SCOPED_TRACE("'<': no shadow stored, offsets 2 and 2");
        Bytes8 R;
        // A box of this version ends with the common part, while a 'W' box carries one more byte,
        // as the group case below writes.
        Common(R, '<', rskBOX);
        const std::string B = Wrap('<', R.b, 1);
        TRSVObjectStore S;
        ASSERT_TRUE(Load(S, B, false, scale)) << LastRSVError();
        const TRSVObject& O = S.GetObjRecord(S.GetObjFromIndex(0));
        EXPECT_EQ(O.softShadow.OffsetX(), 2);
        EXPECT_EQ(O.softShadow.OffsetY(), 2);
        EXPECT_FALSE(O.softShadow.Enabled);
        EXPECT_EQ(O.Transparency, 255);
    }
    {
        SCOPED_TRACE("'T': a curve without its stretch byte stretches");
        Bytes8 R;
        Common(R, 'T', rskTEXT);
        R.u8(2).u8(0).str("hi").u8(0);                // align, autosize, 8-bit text, no font
        R.i32(2).f64(1).f64(2).f64(3).f64(4).i32(15); // curve, char rotation
        R.u8(1).u8(1);                                // kept alignment, editable
        TRSVObjectStore S;
        ASSERT_TRUE(Load(S, Wrap('T', R.b, 1), false, scale)) << LastRSVError();
        const TRSVObject& O = S.GetObjRecord(S.GetObjFromIndex(0));
        EXPECT_TRUE(O.CurvedStretch);
        EXPECT_EQ(O.CurvedCharRot, 15);
        EXPECT_EQ(O.Text, u"hi");
        EXPECT_TRUE(O.MaintainTextAlignmentOnRotate);
    }
    {
        SCOPED_TRACE("'B': a memo always carries its format references; cp1252 text and LOGFONTA");
        Bytes8 R;
        Common(R, 'B', rskMEMO);
        R.str("\xE9t\xE9");                                           // text in cp1252
        // The leading byte says that a font follows. Five 32-bit values run from height to weight,
        // and the last two zeros cover the eight one-byte fields from italic to pitch.
        R.u8(1).i32(-13).i32(0).i32(0).i32(0).i32(700).i32(0).i32(0); // LOGFONTA fields
        // The face name fills a fixed 32 bytes: six characters and 26 zeros. Its last character is
        // a cp1252 byte, so the name has to be converted just as the text is.
        R.raw(std::string("Arial\xE9") + std::string(26, '\0'));
        // One reference for each of the three characters, all pointing at format 0, then the count
        // 1 for the single format that follows.
        R.i32(0).i32(0).i32(0).i32(1); // references, format count
        TRSCharInfo F;
        F.name = "Arial";
        const TRSCharInfoBytes FB = CharInfoToBytes(F);
        R.raw(std::string(reinterpret_cast<const char*>(FB.data()), FB.size()));
        R.u8(1).u8(0).i32(0).i32(0).u8(0).u8(0).i32(0); // locked .. fixed height
        R.u8(1);                                        // editable
        TRSVObjectStore S;
        ASSERT_TRUE(Load(S, Wrap('B', R.b, 1), false, scale)) << LastRSVError();
        const TRSVObject& O = S.GetObjRecord(S.GetObjFromIndex(0));
        EXPECT_EQ(O.Text, u"\u00e9t\u00e9");
        ASSERT_TRUE(O.LogFont);
        EXPECT_EQ(O.LogFont->lfHeight, -13);
        EXPECT_EQ(O.LogFont->lfWeight, 700);
        EXPECT_EQ(std::u16string(O.LogFont->lfFaceName), u"Arial\u00e9");
        ASSERT_TRUE(O.TextFormatRef);
        ASSERT_TRUE(O.TextFormat);
        EXPECT_EQ(O.TextFormat->size(), 1u);
    }
    {
        SCOPED_TRACE("a group header adds its members");
        Bytes8 R;
        Common(R, 'W', rskNONE);
        // The header says that two members follow. The section's own count is 1, because members
        // are not counted there, yet the store must end up with two objects and none for the
        // header itself.
        R.i32(2).u8(1);
        for (int i = 0; i < 2; ++i) {
            // The right edges are 30 and 31, so the check on the second object shows that the
            // members were read one after the other and kept in order.
            Common(R, 'W', rskBOX, 30 + i);
            R.u8(1);
        }
        TRSVObjectStore S;
        ASSERT_TRUE(Load(S, Wrap('W', R.b, 1), false, scale)) << LastRSVError();
        ASSERT_EQ(S.ObjectsCount(), 2);
        EXPECT_EQ(S.GetObjRight(S.GetObjFromIndex(1)), 31);
    }
    {
        SCOPED_TRACE("a ruler and an angle older than their fonts take the template's at 12 and 10");
        Bytes8 R;
        Common(R, '9', rskRULER);
        // The unit and the ruler type are the last bytes of this record, and the angle after it
        // has nothing beyond its common part. Reading a font from either would run into the next
        // record or off the end.
        R.u8(5).u8(0);
        Common(R, '9', rskANGLE);
        TRSVObjectStore S;
        ASSERT_TRUE(Load(S, Wrap('9', R.b, 2), false, scale)) << LastRSVError();
        EXPECT_EQ(S.GetObjRecord(S.GetObjFromIndex(0)).RulerUnit, TRSUnits::rsuMillimeters);
        EXPECT_EQ(S.GetObjFontHeight(S.GetObjFromIndex(0)), 12);
        EXPECT_EQ(S.GetObjFontHeight(S.GetObjFromIndex(1)), 10);
        EXPECT_EQ(S.GetObjFontName(S.GetObjFromIndex(1)), u"Arial");
    }
}

// ---------------------------------------------------------------------------
// Blocks that must fail, leaving the store as it was.

std::string Snapshot(TRSVObjectStore& S) {
    // Two stores with the same objects give the same bytes, so comparing snapshots stands in for
    // comparing every field. The scale is fixed at 1.0 so that it cannot cause a difference.
    TMemoryStream M;
    SaveObjectsRSV(S, 1.0, M, RSV_ALL);
    return Bytes(M);
}

TEST_F(VectFile, EveryTruncationFailsAndChangesNothing) {
    TRSVObjectStore A;
    Fill(A);
    const std::string B = Block(A);
    TRSVObjectStore S;
    // The object gives a failed load something to lose. Append is false below, so a loader that
    // cleared the store before it had read everything would be caught.
    S.AddNewObject(rskBOX, TRect(1, 1, 9, 9), 0, false);
    const std::string before = Snapshot(S);
    double scale = 7;
    // Every length is tried up to 600 bytes, where the header and first structures lie, and every
    // 37th after that to keep the run short. The full length is never reached, so each attempt
    // must fail, the empty stream included.
    for (size_t n = 0; n < B.size(); n += (n < 600 ? 1 : 37)) {
        TMemoryStream M;
        M.WriteBuffer(B.data(), static_cast<int64_t>(n));
        M.SetPosition(0);
        ASSERT_FALSE(LoadObjectsRSV(S, M, false, scale)) << n;
        // After a failure the stream must stand where it began, so that a caller can try another
        // reader on the same data.
        ASSERT_EQ(M.Position(), 0) << n;
    }
    EXPECT_DOUBLE_EQ(scale, 7);
    EXPECT_EQ(Snapshot(S), before);
}

TEST_F(VectFile, ImpossibleBlocksFail) {
    // Registered so that the "extended data refused" case fails because Stamp rejects its number,
    // not because its class is unknown.
    RegisterStamp();
    struct Case {
        const char* What;
        std::string Block;
    };
    // A group of one member which is itself a group header, with no members of its own. The
    // nesting alone must be refused.
    Bytes8 Nest;
    Common(Nest, 'W', rskNONE);
    Nest.i32(1).u8(1);
    Common(Nest, 'W', rskNONE);
    Nest.i32(0).u8(1);
    Bytes8 BadKind;
    Common(BadKind, 'W', static_cast<TRSVObjectKind>(13));
    Bytes8 BadIdx;
    Common(BadIdx, 'W', rskBITMAP);
    // The record names slot 0, but its block is wrapped with no slots at all, so even the lowest
    // index is out of range.
    BadIdx.i32(0).u8(0).i32(0).u8(1);
    Bytes8 HugeText;
    Common(HugeText, 'W', rskTEXT);
    // The claimed length is the largest positive 32-bit value and no text follows. At two bytes a
    // character that is 4,294,967,294 bytes, so a size worked out in 32 bits would overflow before
    // it could be compared with the data left.
    HugeText.u8(0).u8(0).i32(0x7FFFFFFF);
    Bytes8 Unknown;
    Common(Unknown, 'W', rskEXTENDED);
    Unknown.u8(0).u8(0).i32(0).u8(0).i32(0).u8(0).u8(1).u8(1).str("TNoSuchClass").i32(5);
    Bytes8 Refused;
    Common(Refused, 'W', rskEXTENDED);
    // Laid out like the record above it, but with a registered class and the number -1, for which
    // Stamp::LoadFromStream returns false.
    Refused.u8(0).u8(0).i32(0).u8(0).i32(0).u8(0).u8(1).u8(1).str("TStamp").i32(-1).str("x");
    Bytes8 BadRef;
    Common(BadRef, 'W', rskMEMO);
    // The length 1 counts characters, so the text takes two bytes. Then come no font, references
    // present, one reference with the value 3 and a format count of 0, which leaves no valid
    // index.
    BadRef.i32(1).raw(std::string("a\0", 2)).u8(0).u8(1).i32(3).i32(0);
    // Small records that inflate from a few kilobytes into more objects than that size may
    // make in memory.
    std::string Many;
    {
        Bytes8 One;
        Common(One, '1', rskBOX); // 40 bytes: the smallest record
        // 60,000 records of 41 bytes make 2,460,000 bytes, below the 4 MiB any section may inflate
        // to. The block therefore gets past the inflater and fails on the number of objects.
        for (int i = 0; i < 60000; ++i)
            Many += One.b;
    }
    std::string Damaged = Wrap('W', "", 0);
    // A zlib stream ends with a four-byte checksum and this changes one of those bytes. The data
    // itself still inflates, so the loader has to notice the failed check.
    Damaged[Damaged.size() - 3] ^= 0x55;
    // The magic and version cases keep the rest of a sound empty block, so nothing but the first
    // four bytes can be the cause of the failure.
    const std::vector<Case> Cases = {
        {"wrong magic", "RSX" + Wrap('W', "", 0).substr(3)},
        {"version '0'", "RSV0" + Wrap('W', "", 0).substr(4)},
        {"version 'X'", "RSVX" + Wrap('W', "", 0).substr(4)},
        {"group inside a group", Wrap('W', Nest.b, 1)},
        {"kind 13", Wrap('W', BadKind.b, 1)},
        {"picture index beyond the slots", Wrap('W', BadIdx.b, 1)},
        {"text longer than the data", Wrap('W', HugeText.b, 1)},
        {"object count beyond the data", Wrap('W', "", 1000000)},
        {"negative object count", Wrap('W', "", -1)},
        {"picture count beyond the data", Wrap('W', "", 0, "", 1 << 28)},
        {"a slot that says it holds no PNG", Wrap('W', "", 0, Bytes8().i32(1).raw("GIF89a").b, 1)},
        {"unregistered extended class", Wrap('W', Unknown.b, 1)},
        {"extended data refused", Wrap('W', Refused.b, 1)},
        {"memo reference outside its formats", Wrap('W', BadRef.b, 1)},
        {"damaged object section", Damaged},
        {"more objects than the compressed size allows", Wrap('1', Many, 60000)},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        TRSVObjectStore S;
        S.AddNewObject(rskBOX, TRect(1, 1, 9, 9), 0, false);
        const std::string before = Snapshot(S);
        double scale = 7;
        EXPECT_FALSE(Load(S, C.Block, false, scale));
        // Only here is the message checked, because this block could also fail for another reason,
        // such as the inflater's bound, and the test would then prove nothing about the object
        // limit.
        if (std::string(C.What).starts_with("more objects")) {
            EXPECT_EQ(LastRSVError(), "more objects than the block's size allows");
        }
        EXPECT_DOUBLE_EQ(scale, 7);
        EXPECT_EQ(Snapshot(S), before);
    }
}

// Object sections that inflate to many times their size: the inflater's first room is a few
// times the compressed size and grows up to the bound, which a sound section within it never
// meets and a section beyond it always does.
TEST_F(VectFile, SectionsFarLargerThanTheirCompressedSize) {
    Bytes8 One;
    Common(One, '1', rskBOX); // 40 bytes that deflate to almost nothing when repeated
    // Repeats one identical record n times. The repetition is what lets megabytes of records
    // deflate to a few kilobytes.
    const auto Boxes = [&](int n) {
        std::string r;
        for (int i = 0; i < n; ++i)
            r += One.b;
        return r;
    };
    {
        // About 1,000 times its compressed size, within the 4 MiB every section may take.
        TRSVObjectStore S;
        double scale = 0;
        ASSERT_TRUE(Load(S, Wrap('1', Boxes(40000), 40000), false, scale)) << LastRSVError();
        ASSERT_EQ(S.Objects().size(), 40000u);
        // Looking at the last object shows that the records at the far end, written after the
        // output buffer had grown, were decoded properly.
        EXPECT_EQ(S.GetObjRecord(S.Objects().back()).Kind, rskBOX);
    }
    {
        // 6 MB of records from a few kilobytes: past the bound before any record is read.
        TRSVObjectStore S;
        S.AddNewObject(rskLINE, TRect(1, 1, 9, 9), 0, false);
        const std::string before = Snapshot(S);
        double scale = 7;
        // 150,000 records of 41 bytes are 6,150,000 bytes, against a bound of 4,194,304. The
        // message below tells this failure apart from the object limit, which the same block would
        // also be likely to break.
        EXPECT_FALSE(Load(S, Wrap('1', Boxes(150000), 150000), false, scale));
        EXPECT_EQ(LastRSVError(), "object section inflates beyond its bound");
        EXPECT_EQ(Snapshot(S), before);
    }
}

TEST_F(VectFile, IsRSVStreamTakesTheKnownVersionsOnly) {
    // The streams hold a head and nothing more, so the answer rests on four bytes alone. Three
    // bytes are too few, and the letters' case matters.
    for (auto [head, want] : std::vector<std::pair<std::string, bool>>{{"RSV1", true},
                                                                       {"RSVW", true},
                                                                       {"RSV0", false},
                                                                       {"RSVX", false},
                                                                       {"RSV", false},
                                                                       {"rsvW", false}}) {
        TMemoryStream M;
        M.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));
        M.SetPosition(0);
        EXPECT_EQ(IsRSVStream(M), want) << head;
        // Required for both answers: the test only looks, and a caller can load from the same
        // position afterwards.
        EXPECT_EQ(M.Position(), 0);
    }
}

// The view's file calls: the name and type are recorded only after a load that worked.
TEST_F(VectFile, ViewRecordsTheFileOnlyWhenItLoaded) {
    const std::string dir = ::testing::TempDir();
    const std::string good = dir + "/vectfile_good.rsv", bad = dir + "/vectfile_bad.rsv";
    auto v = TRastrumVect::CreateInternal();
    v->Objects().AddNewObject(rskBOX, TRect(0, 0, 9, 9), 0, false);
    v->SetScaleFactor(4);
    v->SaveToFileRSV(good, RSV_ALL);
    // An empty name has no result to check; the call just has to return, since an exception would
    // fail the test.
    v->SaveToFileRSV("", RSV_ALL);
    {
        // The stream lives in its own block so that the file is closed before it is loaded below.
        TFileStream F(bad, fmCreate);
        // Magic, a known version and a zero length: enough to pass as a block by its head, but it
        // ends before the scale.
        F.WriteBuffer("RSVW\0\0\0\0", 8);
        F.Commit();
    }
    auto w = TRastrumVect::CreateInternal();
    // Values that no load below would record, so it is visible whether a failed load wrote to
    // them.
    w->IOParams()->SetFileName("before.rsv");
    w->IOParams()->SetFileType(8);
    EXPECT_FALSE(w->LoadFromFileRSV(bad, false));
    EXPECT_FALSE(w->LoadFromFileRSV("", false));
    EXPECT_EQ(w->IOParams()->FileName(), "before.rsv");
    EXPECT_EQ(w->IOParams()->FileType(), 8);
    ASSERT_TRUE(w->LoadFromFileRSV(good, false));
    // Name and type change together with the objects and the scale, and only now, after two failed
    // attempts left them alone.
    EXPECT_EQ(w->IOParams()->FileName(), good);
    EXPECT_EQ(w->IOParams()->FileType(), 25);
    EXPECT_EQ(w->Objects().ObjectsCount(), 1);
    EXPECT_DOUBLE_EQ(w->ScaleFactor(), 4);
}

} // namespace rs::test::vectfile_test

namespace rs::test::vectfile_test {

// The blocks of tests/vector/rsv_writer.py (the harness's seeds): every form from '1' to 'W',
// with and without a group header, reads its objects and its picture.
TEST_F(VectFile, BlocksOfTheByteWriterLoad) {
    const std::string dir = std::string(RS_TEST_DATA) + "/../fuzz/corpus/vect_rsv/";
    for (const char v : std::string("137<BTUW"))
        for (const bool group : {false, true}) {
            char name[32];
            // The version's character goes into the name as its hexadecimal code: '1' gives
            // v31.rsv and '<' with a group gives v3c-group.rsv.
            std::snprintf(name, sizeof name, "v%02x%s.rsv", static_cast<unsigned>(v), group ? "-group" : "");
            SCOPED_TRACE(name);
            TMemoryStream M;
            M.LoadFromFile(dir + name);
            ASSERT_GT(M.Size(), 1);
            M.SetPosition(1); // the harness's mode byte
            TRSVObjectStore S;
            double scale = 0;
            ASSERT_TRUE(LoadObjectsRSV(S, M, false, scale)) << LastRSVError();
            EXPECT_EQ(M.Position(), M.Size());
            // Version '1' stores its scale as an integer and so cannot hold 2.5.
            EXPECT_DOUBLE_EQ(scale, v == '1' ? 2 : 2.5);
            // The fifth object is the polyline checked at the end, present from '8' on. The count
            // is the same with and without a group, since the header does not become an object.
            ASSERT_EQ(S.ObjectsCount(), v >= '8' ? 5 : 4);
            const int32_t pic = S.GetObjFromIndex(3);
            ASSERT_EQ(S.GetObjKind(pic), rskBITMAP);
            TRSBitmap* P = S.GetObjBitmap(pic);
            ASSERT_NE(P, nullptr);
            EXPECT_EQ(P->Width(), 3);
            EXPECT_EQ(P->Height(), 2);
            const int32_t text = S.GetObjFromIndex(2);
            EXPECT_EQ(S.GetObjText(text), u"h\u00e9");
            EXPECT_EQ(S.GetObjFontName(text), u"Arial");
            // Of the versions in the loop this concerns '7' and '<'. The pixel read is the last of
            // the 3 by 2 picture, so its 128 is right only if the whole alpha plane was read with
            // the proper row layout.
            if (v >= '7' && v <= '<') {
                ASSERT_TRUE(P->HasAlphaChannel());
                EXPECT_EQ(static_cast<uint8_t*>(P->AlphaChannel()->GetScanLine(1))[2], 128);
            }
            if (v >= '8') {
                EXPECT_EQ(S.GetObjPolylinePointsCount(S.GetObjFromIndex(4)), 3);
            }
        }
}

} // namespace rs::test::vectfile_test

namespace rs::test::vectfile_test {

// Makes a view with a bitmap, a shape layer and the given number of boxes. The layer is handed the
// view's address, which stays the same when the owning pointer is returned.
std::unique_ptr<TRastrumVect> ViewWithLayers(int32_t Objects) {
    auto v = TRastrumVect::CreateInternal();
    v->RSBitmap()->Allocate(40, 30, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(TRGBA{10, 20, 30, 255});
    v->LayersAdd(std::make_unique<TRSShapeLayer>(v.get()));
    for (int32_t i = 0; i < Objects; ++i)
        v->Objects().AddNewObject(rskBOX, TRect(i, i, i + 9, i + 9), 0, false);
    v->SetScaleFactor(3);
    return v;
}

// The combined block: the offset at 0 is 4 plus the layers' length; it loads whole or not at
// all (a bad object block leaves the layers, bad layers leave the objects).
TEST_F(VectFile, CombinedBlockHoldsLayersThenObjects) {
    auto v = ViewWithLayers(3);
    TMemoryStream All, Layers;
    v->SaveToStreamAll(All, -1);
    // Saves the layers once more on their own, only to learn their length for the offset check.
    v->LayersSaveToStream(Layers, -1);
    const std::string B = Bytes(All);
    int32_t at = 0;
    std::memcpy(&at, B.data(), 4);
    EXPECT_EQ(at, 4 + Layers.Size());
    EXPECT_EQ(B.substr(static_cast<size_t>(at), 4), "RSVW");

    auto w = TRastrumVect::CreateInternal();
    // Saving left the stream at its end, so it is rewound before the load.
    All.SetPosition(0);
    ASSERT_TRUE(w->LoadFromStreamAll(All));
    EXPECT_EQ(w->LayersCount(), v->LayersCount());
    EXPECT_EQ(w->Objects().ObjectsCount(), 3);
    EXPECT_DOUBLE_EQ(w->ScaleFactor(), 3);
    EXPECT_EQ(All.Position(), All.Size());

    struct Case {
        const char* What;
        size_t At;
    };
    // The first position lies in the last bytes of the object block, the second is the third byte
    // of the layers, just after the 4-byte offset.
    for (const Case& C : {Case{"object block damaged", B.size() - 3}, Case{"layers damaged", 4 + 2}}) {
        SCOPED_TRACE(C.What);
        std::string Bad = B;
        Bad[C.At] ^= 0x5A;
        TMemoryStream M;
        M.WriteBuffer(Bad.data(), static_cast<int64_t>(Bad.size()));
        auto u = ViewWithLayers(1);
        const int32_t layers = u->LayersCount();
        EXPECT_FALSE(u->LoadFromStreamAll(M));
        EXPECT_EQ(u->LayersCount(), layers);
        EXPECT_EQ(u->Objects().ObjectsCount(), 1);
    }
    // An offset outside the stream.
    std::string Bad = B;
    Bad[3] = 0x70;
    TMemoryStream M;
    M.WriteBuffer(Bad.data(), static_cast<int64_t>(Bad.size()));
    EXPECT_FALSE(w->LoadFromStreamAll(M));
}

// A block whose layers reach 2^28 pixels (a record may place them there), read as the view of
// the combined-block harness reads it: the view builds no coordinate tables over that extent
// (they took over 2 GB and ten seconds and more), the block reads back. The block is also a
// replay seed (corpus/vect_all/layers-of-the-largest-extent).
TEST_F(VectFile, LayersOfTheLargestExtentBuildNoWholeTables) {
    // 268,435,454, two below 2^28.
    constexpr int32_t huge = (int32_t{1} << 28) - 2;
    auto v = ViewWithLayers(1);
    v->LayersAddEx(TRSLayerKind::rslkShape, 1, 1, huge, huge, nullptr, false, false, true, false);
    v->GetLayer(0)->SetBounds(0, 0, huge, huge); // the image shown that large
    TMemoryStream All;
    v->SaveToStreamAll(All, -1);
    auto w = TRastrumView::Create<TRastrumVect>();
    w->SetBounds(0, 0, 640, 480);
    All.SetPosition(0);
    ASSERT_TRUE(w->LoadFromStreamAll(All));
    w->Update();
    // Confirms that the huge layer really came through the load. Without it the empty tables below
    // would prove nothing.
    ASSERT_GE(w->MaxLayerWidth(), huge);
    for (double zoom : {100.0, 3.5, 800.0}) {
        SCOPED_TRACE(zoom);
        w->SetZoom(zoom);
        w->BuildLuts();
        const auto i = w->LutInfo();
        // Capacity is checked and not size, because a table that was built and then emptied would
        // have size 0 while still holding its memory.
        EXPECT_EQ(i.GXScr2Bmp->capacity() + i.GXBmp2Scr->capacity() + i.GYScr2Bmp->capacity() +
                      i.GYBmp2Scr->capacity(),
                  0u);
    }
    TMemoryStream Again;
    w->SaveToStreamAll(Again, -1);
    auto u = TRastrumView::Create<TRastrumVect>();
    Again.SetPosition(0);
    EXPECT_TRUE(u->LoadFromStreamAll(Again));
    EXPECT_EQ(u->LayersCount(), w->LayersCount());
}

} // namespace rs::test::vectfile_test

namespace rs::test::vectfile_test {

// Another reader of the same bytes: Python's zlib inflates the object section and Pillow
// decodes the stored PNG, walking the block by its own layout.
TEST_F(VectFile, PythonReadsTheSectionAndThePictures) {
    // Filled in by FoundPython with the interpreter to run. If none offers both modules the test
    // fails; it is not skipped.
    std::string py;
    ASSERT_TRUE(FoundPython("PIL.Image, zlib", py));
    TRSVObjectStore A;
    Fill(A);
    const std::string dir = ::testing::TempDir();
    const std::string file = dir + "/vectfile_cross.rsv", out = dir + "/vectfile_cross.txt";
    {
        TFileStream F(file, fmCreate);
        SaveObjectsRSV(A, 2.5, F, RSV_ALL);
        F.Commit();
    }
    // Slots start at offset 20; one with no users is just its count. A PNG is walked by its chunks
    // after the 8-byte signature: each takes 12 bytes plus its big-endian length, up to IEND. The
    // rest must be one zlib stream ending exactly with the file. The script prints the object
    // count and each picture's size and users.
    const char* script = R"(
import io, struct, sys, zlib
from PIL import Image
b = open(sys.argv[1], 'rb').read()
assert b[:4] == b'RSVW' and struct.unpack_from('<i', b, 4)[0] == len(b)
at = 20
sizes = []
for _ in range(struct.unpack_from('<i', b, 16)[0]):
    uses = struct.unpack_from('<i', b, at)[0]; at += 4
    if uses <= 0:
        continue
    start = at; at += 8
    while True:
        n = struct.unpack_from('>I', b, at)[0]; kind = b[at + 4:at + 8]; at += 12 + n
        if kind == b'IEND':
            break
    im = Image.open(io.BytesIO(b[start:at])); im.load(); sizes.append('%dx%d/%d' % (im.size + (uses,)))
d = zlib.decompressobj(); sec = d.decompress(b[at:])
assert d.eof and not d.unused_data
print(struct.unpack_from('<i', sec, 0)[0], ' '.join(sizes))
)";
    // A failed assert in the script ends Python with a nonzero code, so this check covers the
    // script's own tests too.
    ASSERT_EQ(RunTool({py, "-c", script, file}, out, dir + "/vectfile_cross.err"), 0);
    TMemoryStream M;
    M.LoadFromFile(out);
    // Fill adds 12 objects, so the line reads "12 9x5/3": one stored picture with three users, the
    // template not being counted.
    EXPECT_EQ(Bytes(M), std::to_string(A.ObjectsCount()) + " 9x5/3\n");
}

} // namespace rs::test::vectfile_test
