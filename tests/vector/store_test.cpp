// The vector-object store without a window: handles and their reuse, the drawing order, the
// template and its defaults, selection with groups, group indices, polyline and angle points,
// the shared picture table, text and font fields, and the handle faults that are mended
// (searches that find nothing, handles below -4, user data lost on copies, angle corners).
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "clipboard.h"
#include "codecs_started.h"
#include "graphics.h"
#include "rastrumio.h"
#include "rsresources.h"
#include "rsstartup.h"
#include "rstextcwin.h"
#include "rsvect.h"
#include "rsvectcharinfo.h"
#include "rsvectextended.h"
#include "rsvectobjects.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

namespace rs::test::store_test {

using enum TRSVObjectKind;

// Counts what the store asks of its view.
struct CountingHost : IRSVectHost {
    int Updates = 0, Changes = 0, SelectEvents = 0, Cancels = 0, Undos = 0;
    void VectUpdate() override { ++Updates; }
    void VectChanged() override { ++Changes; }
    void VectSelectObject() override { ++SelectEvents; }
    void VectCancelInteracts() override { ++Cancels; }
    void VectAutoSaveUndo() override { ++Undos; }
    TRSUnits VectMUnit() const override { return TRSUnits::rsuMillimeters; }
};

std::unique_ptr<TRSBitmap> Picture(int32_t w, int32_t h, uint8_t shade) {
    auto B = std::make_unique<TRSBitmap>();
    B->Allocate(w, h, TRSPixelFormat::rs24RGB);
    B->Fill(TRGBA{shade, shade, shade, 255});
    return B;
}

int32_t AddBox(TRSVObjectStore& S, TRect R) {
    return S.AddNewObject(rskBOX, R, 0x0000FF, false);
}

TEST(VectStore, TemplateStartsWithTheDefaultsAndAFontAndPicture) {
    CountingHost Host;
    TRSVObjectStore S(&Host);
    const TRSVObject& T = S.Template();
    EXPECT_EQ(T.Kind, rskNONE);
    EXPECT_EQ(TRect(T.x1, T.y1, T.x2, T.y2), TRect(0, 0, 63, 63));
    EXPECT_EQ(T.Transparency, 255);
    EXPECT_EQ(T.BrushStyle, TBrushStyle::bsClear);
    EXPECT_EQ(T.ShapeWidth, 10);
    EXPECT_EQ(T.ShapeHeight, 20);
    EXPECT_DOUBLE_EQ(T.a2, 6.283185307179586);
    EXPECT_EQ(T.RulerUnit, TRSUnits::rsuMillimeters);
    ASSERT_TRUE(T.LogFont.has_value());
    EXPECT_EQ(S.GetObjFontName(RSV_TEMPLATE), u"Arial");
    ASSERT_NE(S.GetObjBitmap(RSV_TEMPLATE), nullptr);
    EXPECT_EQ(S.GetObjBitmap(RSV_TEMPLATE)->Width(), 64);
    EXPECT_EQ(S.GetObjBitmap(RSV_TEMPLATE)->Height(), 64);
    EXPECT_EQ(T.softShadow.OffsetX(), 0);
    EXPECT_EQ(T.softShadow.OffsetY(), 0);
    EXPECT_EQ(S.ObjectsCount(), 0);
    EXPECT_EQ(Host.Updates, 0); // preparing the template repaints nothing
}

TEST(VectStore, HighestHandleIsReusedAMiddleOneNever) {
    TRSVObjectStore S;
    const int32_t a = AddBox(S, {0, 0, 10, 10});
    const int32_t b = AddBox(S, {1, 1, 11, 11});
    const int32_t c = AddBox(S, {2, 2, 12, 12});
    EXPECT_EQ((std::vector<int32_t>{a, b, c}), (std::vector<int32_t>{0, 1, 2}));
    S.RemoveObject(c);
    EXPECT_EQ(AddBox(S, {3, 3, 13, 13}), 2); // the highest handle comes back
    S.RemoveObject(b);
    EXPECT_TRUE(S.IsDeadObject(1));
    EXPECT_EQ(AddBox(S, {4, 4, 14, 14}), 3); // the gap stays
    EXPECT_EQ(S.GetObjLeft(0), 0);           // the others still name their objects
    EXPECT_EQ(S.GetObjLeft(2), 3);
    EXPECT_EQ(S.Objects(), (std::vector<int32_t>{0, 2, 3}));
    S.RemoveAllObjects();
    EXPECT_EQ(AddBox(S, {0, 0, 1, 1}), 0);
}

TEST(VectStore, FiveHundredThirteenAdditionsKeepHandlesOrderAndRecords) {
    TRSVObjectStore S;
    std::vector<TRSVObject*> Records;
    for (int32_t i = 0; i < 513; ++i) {
        ASSERT_EQ(AddBox(S, {i, 0, i + 5, 5}), i);
        Records.push_back(&S.GetObjRecord(i));
    }
    for (int32_t i = 0; i < 513; ++i) {
        EXPECT_EQ(S.GetObjFromIndex(i), i);
        EXPECT_EQ(S.GetObjLeft(i), i);
        EXPECT_EQ(Records[static_cast<size_t>(i)], &S.GetObjRecord(i)); // records never move
    }
}

TEST(VectStore, AddNewObjectWithDefaultsResetsOnlyTheListedFields) {
    TRSVObjectStore S;
    S.SetObjKind(RSV_TEMPLATE, rskTEXT);
    S.SetObjText(RSV_TEMPLATE, u"keep");
    S.SetObjPenColor(RSV_TEMPLATE, 0x123456);
    S.SetObjBrushStyle(RSV_TEMPLATE, TBrushStyle::bsSolid);
    S.SetObjRect(RSV_TEMPLATE, {5, 6, 7, 8}, false);
    S.SetObjStyle(RSV_TEMPLATE, TRSVStyle{TRSVStyleItem::rsvsVisible});
    S.SetObjTransparency(RSV_TEMPLATE, 100);
    S.SetObjName(RSV_TEMPLATE, "tpl");
    TRSBitmap* Pic = S.GetObjBitmap(RSV_TEMPLATE);
    const int32_t h = S.AddNewObject(true);
    EXPECT_EQ(S.GetObjPenColor(h), 0x123456); // the copy has the old template
    EXPECT_EQ(S.GetObjBrushStyle(h), TBrushStyle::bsSolid);
    EXPECT_EQ(S.GetObjText(h), u"keep");
    const TRSVObject& T = S.Template();
    EXPECT_EQ(T.PenColor, 0xFFFFFF);
    EXPECT_EQ(T.BrushStyle, TBrushStyle::bsClear);
    EXPECT_EQ(TRect(T.x1, T.y1, T.x2, T.y2), TRect(0, 0, 63, 63));
    EXPECT_EQ(T.Kind, rskTEXT);
    EXPECT_EQ(T.Style, TRSVStyle{TRSVStyleItem::rsvsVisible});
    EXPECT_EQ(S.GetObjText(RSV_TEMPLATE), u"keep");
    EXPECT_EQ(T.Transparency, 100);
    EXPECT_EQ(T.Name, "tpl");
    EXPECT_TRUE(T.LogFont.has_value());
    EXPECT_EQ(S.GetObjBitmap(RSV_TEMPLATE), Pic);
}

TEST(VectStore, SettersRepaintUnlessTheTemplateAndAddingRaisesTheChange) {
    CountingHost Host;
    TRSVObjectStore S(&Host);
    S.SetObjPenWidth(RSV_TEMPLATE, 3);
    EXPECT_EQ(Host.Updates, 0);
    const int32_t h = AddBox(S, {0, 0, 5, 5});
    EXPECT_EQ(Host.Changes, 1);
    const int Before = Host.Updates;
    S.SetObjPenWidth(h, 4);
    EXPECT_EQ(Host.Updates, Before + 1);
    S.RemoveObject(h);
    EXPECT_EQ(Host.Cancels, 1);
    EXPECT_EQ(Host.Undos, 1);
}

TEST(VectStore, TextDropsCarriageReturnsAndCornerSettersMoveOrSize) {
    TRSVObjectStore S;
    const int32_t t = S.AddNewObject(rskTEXT, {0, 0, 10, 10}, 0, false);
    S.SetObjText(t, u"a\r\nb");
    EXPECT_EQ(S.GetObjText(t), u"a\nb");
    const int32_t h = AddBox(S, {5, 5, 25, 15});
    S.SetObjLeft(h, 10);
    TRect R;
    S.GetObjRect(h, R);
    EXPECT_EQ(R, TRect(10, 5, 30, 15));
    S.SetObjWidth(h, 10);
    EXPECT_EQ(S.GetObjRight(h), 19);
    EXPECT_EQ(S.GetObjWidth(h), 10);
    S.SetObjBottom(h, 40);
    S.GetObjRect(h, R);
    EXPECT_EQ(R, TRect(10, 30, 19, 40));
    S.SetObjHeight(h, 1);
    EXPECT_EQ(S.GetObjHeight(h), 1);
}

TEST(VectStore, SharedPicturesCountAndFreeTheirSlot) {
    TRSVObjectStore S;
    auto P = Picture(8, 6, 0x40);
    const int32_t a = S.AddNewObject(rskBITMAP, {0, 0, 8, 6}, 0, false);
    const int32_t b = S.AddNewObject(rskBITMAP, {0, 0, 8, 6}, 0, false);
    S.SetObjBitmap(a, P.get());
    S.SetObjBitmap(b, P.get());
    const int32_t Slot = S.GetObjRecord(a).BitmapIdx;
    EXPECT_EQ(S.GetObjRecord(b).BitmapIdx, Slot);
    EXPECT_EQ(S.BitmapRefCount(Slot), 2);
    EXPECT_NE(S.GetObjBitmap(a), P.get()); // a copy, never the caller's bitmap
    S.RemoveObject(a);
    EXPECT_EQ(S.BitmapRefCount(Slot), 1);
    ASSERT_NE(S.GetObjBitmap(b), nullptr);
    EXPECT_EQ(S.GetObjBitmap(b)->Width(), 8);
    S.RemoveObject(b);
    EXPECT_EQ(S.BitmapRefCount(Slot), 0);
    auto Q = Picture(3, 3, 0x90);
    const int32_t c = S.AddNewObject(rskBITMAP, {0, 0, 3, 3}, 0, false);
    S.SetObjBitmap(c, Q.get());
    EXPECT_EQ(S.GetObjRecord(c).BitmapIdx, Slot); // the free slot is reused
    // Without sharing, equal pictures take slots of their own.
    S.SetShareBitmaps(false);
    const int32_t d = S.AddNewObject(rskBITMAP, {0, 0, 3, 3}, 0, false);
    S.SetObjBitmap(d, Q.get());
    EXPECT_NE(S.GetObjRecord(d).BitmapIdx, S.GetObjRecord(c).BitmapIdx);
    // The template's picture survives RemoveAllObjects.
    S.RemoveAllObjects();
    ASSERT_NE(S.GetObjBitmap(RSV_TEMPLATE), nullptr);
    EXPECT_EQ(S.GetObjBitmap(RSV_TEMPLATE)->Width(), 64);
    EXPECT_EQ(S.BitmapSlotCount(), 1);
}

// The pixel (x, y) of a 24-bit picture as B, G, R.
std::array<uint8_t, 3> PixelAt(TRSBitmap& B, int32_t x, int32_t y) {
    const auto* Row = static_cast<const uint8_t*>(B.GetScanLine(y));
    return {Row[3 * x], Row[3 * x + 1], Row[3 * x + 2]};
}

std::string PngBytes(TRSBitmap& B) {
    TMemoryStream M;
    TRastrumIO IO;
    IO.SetAttachedRSBitmap(&B);
    IO.SaveToStreamPNG(M);
    IO.SetAttachedRSBitmap(nullptr);
    return {static_cast<const char*>(M.Memory()), static_cast<size_t>(M.Size())};
}

class VectStorePictures : public CodecsStarted {};

TEST_F(VectStorePictures, FromIconsFilesStreamsAndClassLibraryBitmaps) {
    TRSVObjectStore S;
    // The template's picture is the program's icon: a framed landscape with a sun.
    TRSBitmap* T = S.GetObjBitmap(RSV_TEMPLATE);
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(PixelAt(*T, 1, 1), (std::array<uint8_t, 3>{0x80, 0x40, 0x20}));   // frame
    EXPECT_EQ(PixelAt(*T, 20, 18), (std::array<uint8_t, 3>{0x28, 0xC8, 0xFF})); // sun
    EXPECT_EQ(PixelAt(*T, 10, 60), (std::array<uint8_t, 3>{0x2D, 0x78, 0x32})); // front hill
    const int32_t h = S.AddNewObject(rskBITMAP, {0, 0, 9, 9}, 0, false);

    // Icons at any size; a missing or undecodable resource leaves the picture black; an
    // icon with alpha is laid over black.
    S.SetObjBitmapICO(h, RS_RES_ICON_APPLICATION, 32, 16);
    ASSERT_NE(S.GetObjBitmap(h), nullptr);
    EXPECT_EQ(S.GetObjBitmap(h)->Width(), 32);
    EXPECT_EQ(S.GetObjBitmap(h)->Height(), 16);
    auto Half = Picture(4, 4, 200);
    Half->AlphaChannel()->Fill(128.0);
    const std::string Png = PngBytes(*Half);
    const std::string Junk = "\x89PNG\r\n\x1a\n not a picture";
    struct IconCase {
        int32_t Id;
        std::string Bytes;
        uint8_t Expected;
    } Icons[] = {{4242, Png, 100}, {4243, Junk, 0}, {4244, "", 0}, {4245, std::string(), 0}};
    for (const IconCase& C : Icons) {
        if (C.Id != 4245) // 4245 stays unregistered
            RegisterResource(C.Id, RT_RCDATA,
                             {reinterpret_cast<const uint8_t*>(C.Bytes.data()), C.Bytes.size()});
        S.SetObjBitmapICO(h, C.Id, 5, 3);
        TRSBitmap* B = S.GetObjBitmap(h);
        ASSERT_NE(B, nullptr) << C.Id;
        EXPECT_EQ(B->Width(), 5) << C.Id;
        EXPECT_EQ(B->PixelFormat(), TRSPixelFormat::rs24RGB) << C.Id;
        EXPECT_EQ(PixelAt(*B, 2, 1)[0], C.Expected) << C.Id;
        UnregisterResource(C.Id, RT_RCDATA);
    }
    S.SetObjBitmapICO(h, RS_RES_ICON_APPLICATION, 0, 64);
    EXPECT_EQ(S.GetObjBitmap(h), nullptr);

    // Files and streams: a picture that loads replaces the object's, anything else leaves it.
    TempDir Dir;
    auto Grey = Picture(6, 4, 0x50);
    const std::string Good = Dir.File("grey.png"), Bad = Dir.File("bad.png");
    std::ofstream(Good, std::ios::binary) << PngBytes(*Grey);
    std::ofstream(Bad, std::ios::binary) << Junk;
    S.SetObjBitmapICO(h, RS_RES_ICON_APPLICATION, 7, 7);
    for (const std::string& Name :
         {Bad, Dir.File("missing.png"), std::string("http://127.0.0.1:9/x.png"), std::string()}) {
        EXPECT_FALSE(S.SetObjBitmapFromFile(h, Name)) << Name;
        ASSERT_NE(S.GetObjBitmap(h), nullptr);
        EXPECT_EQ(S.GetObjBitmap(h)->Width(), 7) << Name;
    }
    EXPECT_TRUE(S.SetObjBitmapFromFile(h, Good));
    EXPECT_EQ(S.GetObjBitmap(h)->Width(), 6);
    EXPECT_EQ(PixelAt(*S.GetObjBitmap(h), 5, 3)[1], 0x50);
    TBytesStream JunkStream(std::vector<uint8_t>(Junk.begin(), Junk.end()));
    EXPECT_FALSE(S.SetObjBitmapFromStream(h, JunkStream, 0));
    EXPECT_EQ(S.GetObjBitmap(h)->Width(), 6);
    const std::string HalfPng = PngBytes(*Half);
    TBytesStream PngStream(std::vector<uint8_t>(HalfPng.begin(), HalfPng.end()));
    EXPECT_TRUE(S.SetObjBitmapFromStream(h, PngStream, 0));
    EXPECT_EQ(S.GetObjBitmap(h)->Width(), 4);

    // A class-library bitmap's pixels.
    TBitmap V;
    V.SetPixelFormat(TPixelFormat::pf24bit);
    V.SetSize(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t i = 0; i < 9; ++i)
            V.ScanLine(y)[i] = static_cast<uint8_t>(10 * y + i);
    S.ObjSetTBitmap(h, &V);
    ASSERT_NE(S.GetObjBitmap(h), nullptr);
    EXPECT_EQ(S.GetObjBitmap(h)->Width(), 3);
    EXPECT_EQ(PixelAt(*S.GetObjBitmap(h), 2, 1), (std::array<uint8_t, 3>{16, 17, 18}));
    S.ObjSetTBitmap(h, nullptr);
    EXPECT_EQ(S.GetObjBitmap(h), nullptr);
}

TEST(VectStore, BitmapObjectsTakeTheTemplatePictureAndKeepAspectInARect) {
    TRSVObjectStore S;
    const int32_t Slot = S.Template().BitmapIdx;
    const int32_t h = S.AddNewObject(rskBITMAP, {0, 0, 64, 64}, 0, false);
    // AddNewObject copies a box kind at first, then the kind changes: no picture yet.
    EXPECT_EQ(S.GetObjRecord(h).BitmapIdx, -1);
    S.SetObjKind(RSV_TEMPLATE, rskBITMAP);
    const int32_t b = S.AddNewObject(false);
    EXPECT_EQ(S.GetObjRecord(b).BitmapIdx, Slot);
    EXPECT_EQ(S.BitmapRefCount(Slot), 2);
    auto Wide = Picture(40, 20, 0x10);
    S.SetObjBitmap(b, Wide.get());
    S.SetObjRect(b, {0, 0, 100, 100}, true);
    TRect R;
    S.GetObjRect(b, R);
    EXPECT_EQ(R, TRect(0, 25, 100, 75));
}

TEST(VectStore, SelectionFollowsGroupsAndSelectability) {
    CountingHost Host;
    TRSVObjectStore S(&Host);
    const int32_t a = AddBox(S, {0, 0, 5, 5});
    const int32_t b = AddBox(S, {10, 0, 15, 5});
    const int32_t c = AddBox(S, {20, 0, 25, 5});
    const int32_t d = AddBox(S, {-5, 0, 5, 5}); // reaches below 0
    const int32_t e = AddBox(S, {30, 0, 35, 5});
    S.SetObjStyle(e, TRSVStyle{TRSVStyleItem::rsvsVisible}); // not selectable
    S.SelAllObjects();
    EXPECT_EQ(S.SelObjects(), (std::vector<int32_t>{a, b, c}));
    (void)d;
    S.UnSelAllObjects();
    S.SetObjGroupIndex(a, 7);
    S.SetObjGroupIndex(c, 7);
    S.AddSelObject(c);
    EXPECT_EQ(S.SelObjects(), (std::vector<int32_t>{c, a}));
    Host.SelectEvents = 0;
    S.UnSelObject(a);
    EXPECT_EQ(S.SelObjectsCount(), 0);
    EXPECT_EQ(Host.SelectEvents, 2); // once per member
    // A non-selectable object is not added but the event still comes.
    Host.SelectEvents = 0;
    S.AddSelObject(e);
    EXPECT_EQ(S.SelObjectsCount(), 0);
    EXPECT_EQ(Host.SelectEvents, 1);
    // Joining a selected group selects the new member.
    S.AddSelObject(a);
    S.SetObjGroupIndex(b, 7);
    EXPECT_TRUE(S.IsSelObject(b));
    EXPECT_EQ(S.GetSelObjects(5), -1);
    // Range selection takes whole objects only.
    S.UnSelAllObjects();
    S.UngroupObjects(false);
    S.SelectObjectsInRect(RSV_ALL, 0, 0, 16, 5);
    EXPECT_EQ(S.SelObjects(), (std::vector<int32_t>{a, b}));
}

TEST(VectStore, GroupIndicesStartAtAThousandOrAboveTheLargest) {
    TRSVObjectStore S;
    const int32_t a = AddBox(S, {0, 0, 5, 5});
    const int32_t b = AddBox(S, {0, 0, 5, 5});
    S.SetObjGroupIndex(a, 12);
    S.AddSelObject(b);
    S.GroupObjects(true);
    EXPECT_EQ(S.GetObjGroupIndex(b), 1000);
    S.SetObjGroupIndex(a, 1200);
    S.GroupObjects(true);
    EXPECT_EQ(S.GetObjGroupIndex(b), 1201);
    EXPECT_EQ(S.GetObjGroupIndex(a), 1200);
}

TEST(VectStore, SelAllObjectsBoundsAndRemovingTheSelection) {
    TRSVObjectStore S;
    const int32_t a = AddBox(S, {0, 0, 1000000, 5});
    const int32_t b = AddBox(S, {0, 0, 1000001, 5});
    const int32_t c = AddBox(S, {3, 3, 4, 4});
    S.SelAllObjects();
    EXPECT_EQ(S.SelObjects(), (std::vector<int32_t>{a, c}));
    S.RemoveObject(RSV_ALLSELECTED);
    EXPECT_EQ(S.Objects(), (std::vector<int32_t>{b}));
    EXPECT_EQ(S.SelObjectsCount(), 0);
}

// Removing the selection takes every selected object, a selected group whole: removing one
// member takes its group out of the selection, which must not spare the other members.
TEST(VectStore, RemovingTheSelectionTakesASelectedGroupWhole) {
    TRSVObjectStore S;
    const int32_t a = AddBox(S, {0, 0, 5, 5});
    const int32_t b = AddBox(S, {10, 0, 15, 5});
    const int32_t c = AddBox(S, {20, 0, 25, 5});
    const int32_t d = AddBox(S, {30, 0, 35, 5});
    const int32_t e = AddBox(S, {40, 0, 45, 5});
    S.SetObjGroupIndex(a, 7);
    S.SetObjGroupIndex(c, 7);
    S.SetObjGroupIndex(d, 7);
    S.AddSelObject(b);
    S.AddSelObject(c); // with a and d
    ASSERT_EQ(S.SelObjectsCount(), 4);
    S.RemoveObject(RSV_ALLSELECTED);
    EXPECT_EQ(S.Objects(), (std::vector<int32_t>{e}));
    EXPECT_EQ(S.SelObjectsCount(), 0);
}

// The selection lists each object once whichever way it is selected again, so taking it out
// once leaves it (and its group) unselected.
// The store's selection order is the stack's: each object's identity in the order selected,
// the items' selected state from it, emptied with the store.
TEST(VectStore, TheStackKeepsTheSelectionOrder) {
    TRSVObjectStore S;
    const int32_t a = AddBox(S, {0, 0, 5, 5});
    const int32_t b = AddBox(S, {10, 0, 15, 5});
    const int32_t c = AddBox(S, {20, 0, 25, 5});
    S.AddSelObject(c);
    S.AddSelObject(a);
    const auto id = [&S](int32_t h) { return S.Stack().Item(S.GetIndexFromObj(h))->StackIdentity(); };
    EXPECT_EQ(S.Stack().SelectionOrder(), (std::vector<uint64_t>{id(c), id(a)}));
    EXPECT_EQ(S.GetSelObjects(0), c);
    EXPECT_EQ(S.GetSelObjects(1), a);
    EXPECT_EQ(S.GetSelObjects(2), -1);
    for (const int32_t h : {a, b, c})
        EXPECT_EQ(S.Stack().Item(S.GetIndexFromObj(h))->StackSelected(), h != b) << h;
    S.RemoveObject(c);
    EXPECT_EQ(S.SelObjects(), (std::vector<int32_t>{a}));
    S.RemoveAllObjects(false);
    EXPECT_TRUE(S.Stack().SelectionOrder().empty());
    EXPECT_EQ(S.SelObjectsCount(), 0);
}

TEST(VectStore, SelectingASelectedObjectAgainListsItOnce) {
    struct Case {
        const char* Name;
        void (*Select)(TRSVObjectStore&, int32_t);
    };
    const Case Cases[] = {
        {"AddToSelection alone", [](TRSVObjectStore& S, int32_t h) { S.AddToSelection(h, false); }},
        {"AddToSelection with group", [](TRSVObjectStore& S, int32_t h) { S.AddToSelection(h, true); }},
        {"SelectObjectWithEvent", [](TRSVObjectStore& S, int32_t h) { S.SelectObjectWithEvent(h); }},
        {"AddSelObject", [](TRSVObjectStore& S, int32_t h) { S.AddSelObject(h); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TRSVObjectStore S;
        const int32_t a = AddBox(S, {0, 0, 5, 5});
        const int32_t b = AddBox(S, {10, 0, 15, 5});
        const int32_t c = AddBox(S, {20, 0, 25, 5});
        S.SetObjGroupIndex(b, 3);
        S.SetObjGroupIndex(c, 3);
        S.AddSelObject(a);
        S.AddSelObject(b); // with c
        C.Select(S, a);
        C.Select(S, c);
        EXPECT_EQ(S.SelObjects(), (std::vector<int32_t>{a, b, c}));
        S.UnSelObject(a);
        S.UnSelObject(c);
        EXPECT_EQ(S.SelObjectsCount(), 0);
        EXPECT_FALSE(S.IsSelObject(a));
        EXPECT_FALSE(S.IsSelObject(b));
    }
}

// The records lie on the item stack layers use: in drawing order, each known by its handle
// + 1 and selected as the store's selection says; a removed record leaves the stack but keeps
// its handle. A record written as a stack record reads back into another, picture and all.
class VectStoreStack : public CodecsStarted {}; // the stack record's picture is a PNG

TEST_F(VectStoreStack, TheRecordsLieOnTheItemStack) {
    TRSVObjectStore S;
    for (int i = 0; i < 4; ++i)
        AddBox(S, {i, 0, i + 10, 10});
    S.SetObjFrontOf(0, RSV_NONE);
    S.RemoveObject(2);
    const TRSItemStack<TRSVStackItem>& St = S.Stack();
    ASSERT_EQ(St.Count(), 3);
    std::vector<uint64_t> ids;
    for (const auto& Item : St)
        ids.push_back(Item->StackIdentity());
    EXPECT_EQ(ids, (std::vector<uint64_t>{2, 4, 1}));
    EXPECT_EQ(St.IndexOfIdentity(1), 2);
    EXPECT_EQ(&St.Item(0)->Record, &S.GetObjRecord(1));
    EXPECT_TRUE(S.IsDeadObject(2));
    S.AddSelObject(3);
    S.AddSelObject(0);
    EXPECT_EQ(St.SelectedWithRiders(), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(St.Item(2)->StackSelected());
    EXPECT_FALSE(St.Item(0)->StackSelected());

    TRSBitmap Pic;
    Pic.Allocate(3, 2, TRSPixelFormat::rs24RGB);
    Pic.Fill(TRGBA{10, 20, 30, 255});
    const int32_t p = S.AddNewObject(rskBITMAP, TRect(5, 6, 40, 50), 0x00FF00, false);
    S.SetObjBitmap(p, &Pic);
    S.SetObjName(p, "picture");
    TMemoryStream M;
    St.Item(St.Count() - 1)->WriteStackRecord(M, false);
    M.SetPosition(0);
    St.Item(0)->ReadStackRecord(M);
    const TRSVObject& Read = S.GetObjRecord(1);
    EXPECT_EQ(Read.Kind, rskBITMAP);
    EXPECT_EQ(Read.Name, "picture");
    EXPECT_EQ(TRect(Read.x1, Read.y1, Read.x2, Read.y2), TRect(5, 6, 40, 50));
    ASSERT_NE(S.GetObjBitmap(1), nullptr);
    EXPECT_EQ(S.GetObjBitmap(1)->Width(), 3);
    EXPECT_EQ(St.Item(0)->StackIdentity(), 2u); // the handle stays
    // Bytes that are no record raise and leave the record as it was.
    TMemoryStream Bad;
    WriteInt32LE(Bad, 7);
    Bad.SetPosition(0);
    EXPECT_ANY_THROW(St.Item(0)->ReadStackRecord(Bad));
    EXPECT_EQ(S.GetObjRecord(1).Name, "picture");
}

TEST(VectStore, DrawingOrderMoves) {
    TRSVObjectStore S;
    for (int i = 0; i < 4; ++i)
        AddBox(S, {i, 0, i + 1, 1});
    S.SetObjFrontOf(0, RSV_LAST); // one step up
    EXPECT_EQ(S.Objects(), (std::vector<int32_t>{1, 0, 2, 3}));
    S.SetObjFrontOf(1, RSV_NONE); // to the top
    EXPECT_EQ(S.Objects(), (std::vector<int32_t>{0, 2, 3, 1}));
    S.SetObjBackTo(1, 2);
    EXPECT_EQ(S.Objects(), (std::vector<int32_t>{0, 1, 2, 3}));
    S.SetObjBackTo(3, RSV_LAST); // one step down
    EXPECT_EQ(S.Objects(), (std::vector<int32_t>{0, 1, 3, 2}));
    S.SetObjBackTo(2, RSV_NONE);
    EXPECT_EQ(S.Objects(), (std::vector<int32_t>{2, 0, 1, 3}));
    EXPECT_EQ(S.GetIndexFromObj(1), 2);
    EXPECT_EQ(S.GetIndexFromObj(9), -1);
}

// A step beyond the ends moves nothing, an object put in front of or behind itself goes to the
// top or the bottom, and a reference above or below the moving object is met directly.
TEST(VectStore, DrawingOrderMovesAtTheEndsAndAroundTheReference) {
    struct Case {
        bool Front;
        int32_t Obj, Ref;
        std::vector<int32_t> Order;
    };
    const Case Cases[] = {
        {true, 3, RSV_LAST, {0, 1, 2, 3}}, {false, 0, RSV_LAST, {0, 1, 2, 3}}, {true, 2, 2, {0, 1, 3, 2}},
        {false, 1, 1, {1, 0, 2, 3}},       {true, 0, 2, {1, 2, 0, 3}},         {true, 3, 0, {0, 3, 1, 2}},
        {false, 0, 3, {1, 2, 0, 3}},       {false, 3, 1, {0, 3, 1, 2}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Obj) + (C.Front ? " in front of " : " behind ") +
                     std::to_string(C.Ref));
        TRSVObjectStore S;
        for (int i = 0; i < 4; ++i)
            AddBox(S, {i, 0, i + 1, 1});
        if (C.Front)
            S.SetObjFrontOf(C.Obj, C.Ref);
        else
            S.SetObjBackTo(C.Obj, C.Ref);
        EXPECT_EQ(S.Objects(), C.Order);
    }
}

// A parsed list of records becomes the objects of an empty store as it is, and is appended
// to a store that has some; either way each record is settled as one added alone: corners
// ordered, the blocks its kind does not keep dropped, its picture slot counted, user data
// kept, handles in list order.
TEST(VectStore, ListsOfRecordsSettleAsRecordsAddedOneByOne) {
    const auto List = [] {
        std::deque<TRSVObject> L(3);
        L[0].Kind = rskBOX;
        L[0].x1 = 30, L[0].x2 = 10;
        L[0].Text = u"dropped";
        L[0].UserDataBlock = {1, 2, 3};
        L[1].Kind = rskBITMAP;
        L[1].BitmapIdx = 0; // set to the first new slot below
        L[2].Kind = rskPOLYLINE;
        L[2].PolyPoints = {{0, 0}, {5, 5}};
        L[2].PolyBaseX2 = L[2].PolyBaseY2 = 5;
        return L;
    };
    for (const bool Empty : {true, false}) {
        TRSVObjectStore S;
        if (!Empty)
            AddBox(S, {0, 0, 4, 4});
        std::vector<std::unique_ptr<TRSBitmap>> Slots;
        Slots.push_back(Picture(4, 4, 0x20));
        const int32_t Base = S.AppendBitmapSlots(std::move(Slots));
        std::deque<TRSVObject> L = List();
        L[1].BitmapIdx = Base;
        S.AddObjectsFromRecords(L);
        EXPECT_TRUE(L.empty());
        const int32_t First = Empty ? 0 : 1;
        ASSERT_EQ(S.ObjectsCount(), First + 3) << Empty;
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(S.GetObjFromIndex(First + i), First + i);
        const TRSVObject& Box = S.GetObjRecord(First);
        EXPECT_EQ(Box.x1, 10);
        EXPECT_EQ(Box.x2, 30);
        EXPECT_FALSE(Box.Text.has_value());
        EXPECT_EQ(Box.UserDataBlock, (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_EQ(S.GetObjRecord(First + 1).BitmapIdx, Base);
        EXPECT_EQ(S.BitmapRefCount(Base), 1);
        EXPECT_EQ(S.GetObjPolylinePointsCount(First + 2), 2);
        // The store goes on as usual: the next handle follows the list.
        EXPECT_EQ(AddBox(S, {0, 0, 1, 1}), First + 3);
    }
}

TEST(VectStore, PolylinePointsFollowTheCornersAndRestoreOnRemoval) {
    TRSVObjectStore S;
    S.SetObjKind(RSV_TEMPLATE, rskPOLYLINE);
    const int32_t h = S.AddNewObject(false);
    S.SetObjPolylinePoints(h, {{0, 0}, {10, 0}, {10, 10}});
    TRect R;
    S.GetObjRect(h, R);
    EXPECT_EQ(R, TRect(0, 0, 10, 10));
    S.SetObjRect(h, {0, 0, 20, 20}, false);
    EXPECT_EQ(S.GetObjPolylinePoints(h, 1), TPoint(20, 0));
    EXPECT_EQ(S.GetObjPolylinePoints(h, 3), TPoint(-1, -1));
    S.AddPolyLinePoint(h, 10, 10); // equal to the last stored point: ignored
    EXPECT_EQ(S.GetObjPolylinePointsCount(h), 3);
    S.RemovePolyLinePoint(h, 0); // back to the size the points were entered at
    EXPECT_EQ(S.GetObjPolylinePointsCount(h), 2);
    S.GetObjRect(h, R);
    EXPECT_EQ(R, TRect(10, 0, 10, 10));
    // A copy keeps the points and keeps drawing direction of the corners.
    const int32_t c = S.AddObjectFromRecord(S.GetObjRecord(h));
    EXPECT_EQ(S.GetObjPolylinePoints(c, 1), TPoint(10, 10));
    // Other kinds ignore point removal.
    const int32_t b = AddBox(S, {0, 0, 5, 5});
    S.RemovePolyLinePoint(b, 0);
}

TEST(VectStore, AnglePointsSetCornersThatHoldBothArms) {
    TRSVObjectStore S;
    const int32_t h = S.AddNewObject(rskANGLE, {0, 0, 1, 1}, 0, false);
    S.SetObjAnglePoints(h, {{0, 0}, {50, 50}, {40, 60}});
    TRect R;
    S.GetObjRect(h, R);
    EXPECT_EQ(R, TRect(0, 0, 100, 100)); // (0,0) lies inside
    EXPECT_EQ(S.GetObjAnglePoints(h, 2), TPoint(40, 60));
    EXPECT_THROW(S.SetObjAnglePoints(h, {{0, 0}}), ERSException);
    EXPECT_THROW(S.GetObjAnglePoints(h, 3), ERSException);
}

TEST(VectStore, HandleSearchesAndBadHandles) {
    TRSVObjectStore S;
    EXPECT_THROW(S.GetObjRecord(0), ERSException); // no heap yet
    EXPECT_THROW(S.GetObjRecord(RSV_LAST), ERSException);
    const int32_t a = AddBox(S, {0, 0, 1, 1});
    const int32_t b = AddBox(S, {0, 0, 1, 1});
    S.SetObjName(a, "twin");
    S.SetObjName(b, "twin");
    S.SetObjID(a, 42);
    EXPECT_EQ(S.GetObjFromName("twin"), b);
    EXPECT_EQ(S.GetObjFromName("Twin"), RSV_NONE);
    EXPECT_EQ(S.GetObjFromID(42), a);
    EXPECT_EQ(S.GetObjFromID(43), RSV_NONE);
    EXPECT_EQ(S.GetObjFromIndex(2), RSV_NONE);
    EXPECT_EQ(S.GetObjFromIndex(-1), RSV_NONE);
    // A "not found" passed on reaches no record, least of all the template.
    for (const int32_t Bad : {RSV_ALL, RSV_NONE, -5, -9, -100, 2, 1000})
        EXPECT_THROW(S.SetObjPenColor(Bad, 1), ERSException) << Bad;
    EXPECT_NE(S.Template().PenColor, 1);
    EXPECT_EQ(&S.GetObjRecord(RSV_LAST), &S.GetObjRecord(b));
    try {
        S.GetObjRecord(7);
        FAIL();
    } catch (const ERSException& E) {
        EXPECT_STREQ(E.what(), "Invalid object index");
    }
}

TEST(VectStore, CopiesKeepUserDataAndOwnTheirBlocks) {
    TRSVObjectStore S;
    const int32_t a = S.AddNewObject(rskTEXT, {0, 0, 10, 10}, 0, false);
    uint8_t Bytes[] = {1, 2, 3};
    S.SetObjUserData(a, Bytes, 3);
    S.SetObjText(a, u"x");
    Bytes[0] = 9; // the record owns a copy
    const int32_t b = S.AddObjectFromRecord(S.GetObjRecord(a));
    ASSERT_EQ(S.GetObjUserDataLength(b), 3);
    EXPECT_EQ(static_cast<uint8_t*>(S.GetObjUserData(b))[0], 1);
    EXPECT_NE(S.GetObjUserData(a), S.GetObjUserData(b));
    S.SetObjText(b, u"y");
    EXPECT_EQ(S.GetObjText(a), u"x");
    // The template's user data is never carried over.
    S.SetObjUserData(RSV_TEMPLATE, Bytes, 3);
    const int32_t c = S.AddNewObject(false);
    EXPECT_EQ(S.GetObjUserDataLength(c), 0);
    // A foreign pointer stays a pointer.
    int Foreign = 5;
    S.SetObjUserData(a, &Foreign, 0);
    EXPECT_EQ(S.GetObjUserData(a), &Foreign);
}

TEST(VectStore, KindsGetFontAndTextAndFontFieldsNeedAFontBlock) {
    TRSVObjectStore S;
    const int32_t h = AddBox(S, {0, 0, 5, 5});
    EXPECT_FALSE(S.GetObjRecord(h).LogFont.has_value());
    S.SetObjFontHeight(h, 30);
    EXPECT_EQ(S.GetObjFontHeight(h), 0);
    EXPECT_EQ(S.GetObjFontStyles(h), TFontStyles{});
    S.SetObjKind(h, rskRULER);
    EXPECT_TRUE(S.GetObjRecord(h).LogFont.has_value());
    EXPECT_FALSE(S.GetObjRecord(h).Text.has_value());
    S.SetObjKind(h, rskLINELABEL);
    EXPECT_TRUE(S.GetObjRecord(h).Text.has_value());
    S.SetObjFontAngle(h, 45.67);
    EXPECT_DOUBLE_EQ(S.GetObjFontAngle(h), 45.6);
    S.SetObjFontStyles(h, TFontStyles{TFontStyle::fsBold, TFontStyle::fsUnderline});
    EXPECT_EQ(S.GetObjRecord(h).LogFont->lfWeight, 700);
    EXPECT_EQ(S.GetObjFontStyles(h), (TFontStyles{TFontStyle::fsBold, TFontStyle::fsUnderline}));
    S.SetObjFontName(h, u"A-face-name-much-longer-than-thirty-one-characters");
    EXPECT_EQ(S.GetObjFontName(h).size(), 31u);
    S.SetObjTextCurveCharRot(h, -2.37);
    EXPECT_DOUBLE_EQ(S.GetObjTextCurveCharRot(h), -2.3);
}

TEST(VectStore, MemoCopiesTakeTheirFormats) {
    TRSVObjectStore S;
    const int32_t m = S.AddNewObject(rskMEMO, {0, 0, 50, 20}, 0, false);
    TRSVObject& M = S.GetObjRecord(m);
    M.Text = u"ab";
    M.TextFormatRef = std::vector<int32_t>{0, 1, 0};
    TRSCharInfo I;
    I.name = "Sans";
    M.TextFormat = std::vector<TRSCharInfo>{I, I};
    const int32_t c = S.AddObjectFromRecord(S.GetObjRecord(m));
    const TRSVObject& C = S.GetObjRecord(c);
    ASSERT_TRUE(C.TextFormatRef.has_value());
    EXPECT_EQ(*C.TextFormatRef, (std::vector<int32_t>{0, 1, 0}));
    ASSERT_TRUE(C.TextFormat.has_value());
    EXPECT_EQ(C.TextFormat->size(), 2u);
    // Setting a text drops the formats.
    S.SetObjText(c, u"new");
    EXPECT_FALSE(S.GetObjRecord(c).TextFormat.has_value());
}

TEST(VectStore, RecordCopiesOwnTheirFontAndFormats) {
    // The font and the memo's formats live beside the record: copies and assignments must
    // still copy them in depth, and an empty one must empty the target.
    TRSVObject A;
    A.LogFont = TLogFontW{};
    A.LogFont->lfHeight = -12;
    A.TextFormatRef = std::vector<int32_t>{0, 0};
    A.TextFormat = std::vector<TRSCharInfo>(1);
    TRSVObject B = A;
    B.LogFont->lfHeight = -30;
    (*B.TextFormatRef)[1] = 5;
    EXPECT_EQ(A.LogFont->lfHeight, -12);
    EXPECT_EQ(*A.TextFormatRef, (std::vector<int32_t>{0, 0}));
    TRSVObject C;
    C = A;
    EXPECT_EQ(C.LogFont->lfHeight, -12);
    EXPECT_NE(&*C.LogFont, &*A.LogFont);
    C = TRSVObject{};
    EXPECT_FALSE(C.LogFont.has_value());
    EXPECT_FALSE(C.TextFormat.has_value());
    const TRSVObject& Same = B;
    B = Same;
    EXPECT_EQ(B.LogFont->lfHeight, -30);
    EXPECT_EQ(B.TextFormatRef, (std::optional<std::vector<int32_t>>{{0, 5}}));
    EXPECT_EQ(C.LogFont.value_or(A.LogFont.value()).lfHeight, -12);
    EXPECT_THROW(C.LogFont.value(), std::bad_optional_access);
}

TEST(VectCharInfo, StoredFormRoundTripsAndIgnoresCountAndPadding) {
    TRSCharInfo I;
    I.refcount = 7;
    I.name = "Caf\xC3\xA9";
    I.height = -17;
    I.style = TFontStyles{TFontStyle::fsItalic, TFontStyle::fsStrikeOut};
    I.color = 0x112233;
    I.brushColor = 0x445566;
    I.brushStyle = TBrushStyle::bsCross;
    I.align = TRSAlignment::rsjJustify;
    TRSCharInfoBytes B = CharInfoToBytes(I);
    EXPECT_EQ(B[0], 7);
    EXPECT_EQ(B[4], 4);
    EXPECT_EQ(B[8], 0xE9); // Windows-1252 on the stored side
    EXPECT_EQ(B[264], 0x0A);
    EXPECT_EQ(B[265] | B[266] | B[267] | B[278] | B[279], 0);
    B[265] = 0xAA; // padding carries no meaning
    TRSCharInfo R;
    ASSERT_TRUE(CharInfoFromBytes(B.data(), B.size(), R));
    EXPECT_EQ(R.refcount, 0);
    EXPECT_TRUE(R.SameFormat(I));
    EXPECT_FALSE(CharInfoFromBytes(B.data(), 279, R));
    B[276] = 200;
    B[277] = 9;
    ASSERT_TRUE(CharInfoFromBytes(B.data(), B.size(), R));
    EXPECT_EQ(R.brushStyle, TBrushStyle::bsSolid);
    EXPECT_EQ(R.align, TRSAlignment::rsjLeft);
    TRSCharInfo Long;
    Long.name.assign(400, 'x');
    EXPECT_EQ(CharInfoToBytes(Long)[4], 255);
}

// An extended kind that counts what it is told.
struct Probe : TRSExtendedObject {
    static inline int Made = 0;
    int Initialized = 0;
    Probe() { ++Made; }
    void Initialize() override { ++Initialized; }
};

TEST(VectExtended, RegistryClonesAndInstances) {
    CreateExtendedObjectRegistry();
    ASSERT_TRUE(RegisterExtendedObjectClass("TProbe", [] { return std::make_unique<Probe>(); }));
    EXPECT_FALSE(RegisterExtendedObjectClass("", [] { return std::make_unique<Probe>(); }));
    EXPECT_EQ(CreateExtendedObjectByName("tprobe"), nullptr);
    auto P = CreateExtendedObjectByName("TProbe");
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->HOBJ(), -1);
    EXPECT_FALSE(P->MouseOver());
    P->MouseEnter();
    EXPECT_TRUE(P->MouseOver());
    P->MouseLeave();
    EXPECT_FALSE(P->MouseOver());
    TObject Parent;
    P->SetParent(&Parent);
    auto C = P->Clone();
    ASSERT_NE(C, nullptr);
    EXPECT_EQ(C->Parent(), &Parent);
    EXPECT_EQ(C->HOBJ(), -1);
    EXPECT_EQ(static_cast<Probe*>(C.get())->Initialized, 1);
    // The registered name of an instance's class; none for one not made by name.
    EXPECT_EQ(GetExtendedObjectClassName(*C), "TProbe");
    EXPECT_EQ(GetExtendedObjectClassName(Probe()), "");

    // Through the store: the template's instance is cloned into each new object, which is
    // told its handle; 600 additions leave every instance pointing at its own record.
    struct ParentHost : IRSVectHost {
        TObject View;
        TObject* VectParent() override { return &View; }
    } Host;
    TRSVObjectStore S(&Host);
    S.SetObjKind(RSV_TEMPLATE, rskEXTENDED);
    S.SetExtendedObjectToPut("TProbe");
    ASSERT_NE(S.GetObjExtendedObject(RSV_TEMPLATE), nullptr);
    EXPECT_EQ(S.GetObjExtendedObject(RSV_TEMPLATE)->Parent(), &Host.View);
    for (int32_t i = 0; i < 600; ++i)
        ASSERT_EQ(S.AddNewObject(false), i);
    for (int32_t i = 0; i < 600; ++i) {
        TRSExtendedObject* E = S.GetObjExtendedObject(i);
        ASSERT_NE(E, nullptr);
        EXPECT_EQ(E->HOBJ(), i);
        EXPECT_EQ(E->Object(), &S.GetObjRecord(i));
        EXPECT_EQ(E->Parent(), &Host.View);
    }
    S.SetExtendedObjectToPut("Unknown");
    EXPECT_EQ(S.GetObjExtendedObject(RSV_TEMPLATE), nullptr);
    FreeExtendedObjectRegistry();
    EXPECT_EQ(CreateExtendedObjectByName("TProbe"), nullptr);
}

TEST(VectExtended, TheStartChainMakesAndFreesTheRegistry) {
    RegisterVectorEditorUnit();
    RegisterVectorEditorUnit(); // again: nothing changes
    const auto Make = [] { return std::make_unique<Probe>(); };
    {
        TRSStaticUnitsScope Started; // starts empty
        EXPECT_EQ(CreateExtendedObjectByName("TProbe"), nullptr);
        ASSERT_TRUE(RegisterExtendedObjectClass("TProbe", Make));
        EXPECT_NE(CreateExtendedObjectByName("TProbe"), nullptr);
    }
    EXPECT_EQ(CreateExtendedObjectByName("TProbe"), nullptr); // freed with the stop
    UnregisterStaticUnit(TRSStaticUnitStep::VectorEditorUnit);
    UnregisterStaticUnit(TRSStaticUnitStep::FormattedTextUnit);
}

// The two steps' start routines: the clipboard formats by their names (and the registry of
// extended classes with the vector editor's).
TEST(VectExtended, TheStepsRegisterTheClipboardFormats) {
    RegisterVectClipboardFormat();
    RegisterTextMemoClipboardFormat();
    EXPECT_EQ(GetClipboardFormatName(VectClipboardFormat()), "RASTRUM VECT");
    EXPECT_EQ(GetClipboardFormatName(TextMemoClipboardFormat()), "RASTRUM TEXTMEMO");
    EXPECT_EQ(RegisterClipboardFormat("rastrum vect"), VectClipboardFormat());
    const auto Make = [] { return std::make_unique<Probe>(); };
    EXPECT_TRUE(RegisterExtendedObjectClass("TProbe", Make));
    FreeExtendedObjectRegistry();
}

} // namespace rs::test::store_test
