// Objects through the clipboard and the undo of object edits: copy and paste with and without
// an offset (user data and pictures kept), an empty copy, damaged clipboard blocks that change
// nothing, a cut that keeps the objects when the clipboard is held by another owner, an image
// pasted as a picture object, the view's own undo list and its limits, automatic points (one
// per compound edit) and the shared mode through the processing component.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "clipboard.h"
#include "fuzz_seeds.h"
#include "offscreen_view.h"
#include "rastrumproc.h"
#include "rscodecs_register.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsvect.h"
#include "rsvectextended.h"
#include "rsvectfile.h"
#include "rsxbitmaps.h"
#include "vect_clip_fixture.h"
#include "vect_test_util.h"

namespace rs::test::vectclip_test {

using enum TRSVObjectKind;

class VectClip : public vect::ClipboardStarted {};

// The whole object list is written to memory and returned as a byte string, so two states compare
// with a plain ==. The size is passed along because the stream can hold zero bytes.
std::string Snapshot(TRastrumVect& V) {
    TMemoryStream M;
    V.SaveToStreamRSV(M, RSV_ALL);
    return std::string(static_cast<const char*>(M.Memory()), static_cast<size_t>(M.Size()));
}

using vect::Corners;

// Reads the raw block as it lies on the clipboard. EXPECT_TRUE is used because gtest's ASSERT
// macros return without a value and do not compile in a function that returns one. Close must
// follow, or the next Open by another owner would be refused.
std::vector<uint8_t> ClipBlock() {
    std::vector<uint8_t> D;
    EXPECT_TRUE(Clipboard().Open());
    Clipboard().GetData(VectClipboardFormat(), D);
    Clipboard().Close();
    return D;
}

// Clears the clipboard before setting the block, so a paste finds this block and nothing left from
// an earlier copy. A failed ASSERT here leaves only this helper; the calling test runs on.
void PutClipBlock(const std::vector<uint8_t>& D) {
    ASSERT_TRUE(Clipboard().Open());
    Clipboard().Clear();
    Clipboard().SetData(VectClipboardFormat(), D);
    Clipboard().Close();
}

TEST_F(VectClip, CopyAndPasteWithAndWithoutOffset) {
    auto A = WhiteVectView();
    TRSVObjectStore& S = A->Objects();
    const int32_t line = S.AddNewObject(rskLINE, TRect(0, 0, 100, 100), 0x0000FF, false);
    // The length 3 leaves out the terminating zero, so the checks after the paste build their
    // string from exactly three bytes.
    S.SetObjUserData(line, const_cast<char*>("abc"), 3);
    S.SetObjEndShape(line, TRSVArrowShape::rssOutArrow);
    TRSBitmap P = PatternPicture(7, 5);
    const int32_t pic = S.AddNewObject(rskBITMAP, TRect(10, 10, 30, 20), 0, false);
    S.SetObjBitmap(pic, &P);
    S.AddNewObject(rskBOX, TRect(1, 1, 5, 5), 0, false); // not selected
    // The picture is selected before the line although it was added after it. The paste below
    // yields picture, then line, which shows that the copy follows the order of selection and not
    // the order of the store.
    S.AddSelObject(pic);
    S.AddSelObject(line);
    EXPECT_TRUE(A->ObjIsClipboardAvailable(false) == false);
    ASSERT_TRUE(A->ObjCopyToClipboard());
    EXPECT_TRUE(A->ObjIsClipboardAvailable(false));
    EXPECT_EQ(S.ObjectsCount(), 3); // copying removes nothing

    // Pasting into a second view keeps the pasted objects apart from their originals, so the
    // counts and corners below can come only from the clipboard.
    auto B = WhiteVectView();
    int32_t NewObjects = 0;
    B->OnNewObject = [&](TObject*, int32_t) { ++NewObjects; };
    ASSERT_TRUE(B->ObjPasteFromClipboard(10, 20));
    TRSVObjectStore& T = B->Objects();
    ASSERT_EQ(T.ObjectsCount(), 2);
    EXPECT_EQ(NewObjects, 2);
    EXPECT_EQ(T.SelObjectsCount(), 2);
    const int32_t p2 = T.GetObjFromIndex(0), l2 = T.GetObjFromIndex(1); // selection order
    EXPECT_EQ(T.GetObjKind(p2), rskBITMAP);
    // The picture's box (10, 10, 30, 20) moved by the offset (10, 20) gives (20, 30, 40, 40).
    EXPECT_EQ(Corners(*B, p2), (TRect{20, 30, 40, 40}));
    ASSERT_NE(T.GetObjBitmap(p2), nullptr);
    EXPECT_EQ(T.GetObjBitmap(p2)->Width(), 7);
    // One row is compared: 7 pixels of 3 bytes make 21, which leaves any padding at the end of the
    // row out of the comparison.
    EXPECT_EQ(std::memcmp(T.GetObjBitmap(p2)->GetScanLine(2), P.GetScanLine(2), 21), 0);
    EXPECT_EQ(Corners(*B, l2), (TRect{10, 20, 110, 120}));
    EXPECT_EQ(T.GetObjUserDataLength(l2), 3);
    EXPECT_EQ(std::string(static_cast<const char*>(T.GetObjUserData(l2)), 3), "abc");
    EXPECT_EQ(T.GetObjEndShape(l2), TRSVArrowShape::rssOutArrow);

    // Pasting again replaces the selection; an offset with -1 keeps the coordinates.
    ASSERT_TRUE(B->ObjPasteFromClipboard(-1, 5));
    EXPECT_EQ(T.ObjectsCount(), 2);
    // The -1 in x switches off the whole offset: the 5 given for y is ignored too, and the line is
    // at its copied corners again.
    EXPECT_EQ(Corners(*B, T.GetObjFromIndex(1)), (TRect{0, 0, 100, 100}));

    // The block: K, then each record and, after a picture's, a PNG.
    const std::vector<uint8_t> D = ClipBlock();
    WriteFuzzSeed("vect_clip", "line-and-picture", D);
    ASSERT_GE(D.size(), 4u);
    // The count takes the first four bytes, lowest byte first, so two selected objects show as a 2
    // in byte 0.
    EXPECT_EQ(D[0], 2);
    const std::string Png("\x89PNG", 4);
    EXPECT_NE(std::string(D.begin(), D.end()).find(Png), std::string::npos);

    // Nothing selected: a block of K = 0; pasting it removes the selection, adds nothing.
    S.UnSelAllObjects();
    ASSERT_TRUE(A->ObjCopyToClipboard());
    EXPECT_EQ(ClipBlock(), (std::vector<uint8_t>{0, 0, 0, 0}));
    ASSERT_TRUE(B->ObjPasteFromClipboard(-1, -1));
    EXPECT_EQ(T.ObjectsCount(), 0);
}

TEST_F(VectClip, TheDesktopClipboardCarriesTheBlock) {
    // Through Qt the block travels as "application/x-rastrum-RASTRUM VECT".
    auto Previous = SetClipboard(CreateQtClipboard());
    auto A = WhiteVectView();
    const int32_t line = A->Objects().AddNewObject(rskLINE, TRect(0, 0, 100, 100), 0, false);
    A->Objects().SetObjUserData(line, const_cast<char*>("ud"), 2);
    A->Objects().AddSelObject(line);
    ASSERT_TRUE(A->ObjCopyToClipboard());
    auto B = WhiteVectView();
    EXPECT_TRUE(B->ObjIsClipboardAvailable(false));
    ASSERT_TRUE(B->ObjPasteFromClipboard(10, 20));
    ASSERT_EQ(B->Objects().ObjectsCount(), 1);
    const int32_t h = B->Objects().GetObjFromIndex(0);
    EXPECT_EQ(Corners(*B, h), (TRect{10, 20, 110, 120}));
    EXPECT_EQ(B->Objects().GetObjUserDataLength(h), 2);
    // Puts back the clipboard that the first SetClipboard call returned, so later tests do not run
    // on the Qt one.
    SetClipboard(std::move(Previous));
}

TEST_F(VectClip, DamagedClipboardBlocksChangeNothing) {
    auto A = WhiteVectView();
    TRSVObjectStore& S = A->Objects();
    TRSBitmap P = PatternPicture(4, 4);
    const int32_t pic = S.AddNewObject(rskBITMAP, TRect(10, 10, 30, 20), 0, false);
    S.SetObjBitmap(pic, &P);
    S.AddNewObject(rskLINE, TRect(0, 0, 9, 9), 0, false);
    S.SelAllObjects();
    ASSERT_TRUE(A->ObjCopyToClipboard());
    const std::vector<uint8_t> Good = ClipBlock();
    WriteFuzzSeed("vect_clip", "picture-and-line", Good);

    auto B = WhiteVectView();
    B->Objects().AddNewObject(rskBOX, TRect(0, 0, 5, 5), 0, false);
    // The box is selected on purpose. A good paste removes the selection before it adds anything,
    // so a paste that did this before checking the block would lose the box and change the
    // snapshot.
    B->Objects().SelAllObjects();
    const std::string Before = Snapshot(*B);
    std::vector<std::vector<uint8_t>> Bad;
    // Cuts the block at about a hundred lengths, from 0 upwards in steps of at least one byte. A
    // block of 970 bytes would be cut at 0, 10, 20 and so on to 960; the full length is never
    // reached, so every entry is truly short.
    for (size_t n = 0; n < Good.size(); n += std::max<size_t>(1, Good.size() / 97))
        Bad.emplace_back(Good.begin(), Good.begin() + static_cast<std::ptrdiff_t>(n)); // truncations
    auto Patched = [&](size_t At, uint8_t V) {
        auto D = Good;
        D[At] = V;
        return D;
    };
    // Byte 0 is the low byte of the count, so 2 becomes 255, far more records than the block
    // holds.
    Bad.push_back(Patched(0, 0xFF));  // a count beyond the bytes
    // Byte 3 is the high byte of the count, so 0x80 sets the sign bit of the 32-bit number.
    Bad.push_back(Patched(3, 0x80));  // a negative count
    // Offset 24 is 4 bytes of count plus 20 bytes into the first record.
    Bad.push_back(Patched(24, 0x40)); // the first record's kind out of range
    for (const auto& D : Bad) {
        PutClipBlock(D);
        // The size in the message tells which truncation failed; the three patched blocks all
        // share the full size.
        EXPECT_FALSE(B->ObjPasteFromClipboard(-1, -1)) << D.size();
        EXPECT_EQ(Snapshot(*B), Before) << D.size();
        EXPECT_EQ(B->Objects().SelObjectsCount(), 1);
    }
}

TEST_F(VectClip, CutKeepsTheObjectsWhenTheClipboardIsHeld) {
    auto A = WhiteVectView();
    TRSVObjectStore& S = A->Objects();
    S.AddNewObject(rskBOX, TRect(0, 0, 5, 5), 0, false);
    S.SelAllObjects();
    // Only the address of Holder matters: it identifies another owner of the clipboard, and its
    // value is not used. The same address has to be given to Close.
    int Holder = 0;
    ASSERT_TRUE(Clipboard().Open(&Holder));
    // The cut must not remove anything until its copy has succeeded, otherwise the objects would
    // be lost from both places.
    EXPECT_FALSE(A->ObjCutToClipboard());
    EXPECT_EQ(S.ObjectsCount(), 1);
    EXPECT_FALSE(A->ObjPasteFromClipboard(-1, -1));
    EXPECT_FALSE(A->ObjIsClipboardAvailable(false));
    Clipboard().Close(&Holder);
    // The same cut now works, so the refusal above was due to the held clipboard alone.
    EXPECT_TRUE(A->ObjCutToClipboard());
    EXPECT_EQ(S.ObjectsCount(), 0);
}

TEST_F(VectClip, AnImagePastesAsAPictureObject) {
    TRSBitmap Img = PatternPicture(1000, 100);
    auto Copier = TRastrumProc::CreateFromBitmap(&Img);
    ASSERT_TRUE(Copier->CopyToClipboard(TRSCopyPasteType::rscpFullImage));
    auto V = WhiteVectView(800, 600);
    TRSVObjectStore& S = V->Objects();
    const int32_t h = vect::PastedPicture(*V);
    ASSERT_GE(h, 0);
    ASSERT_NE(S.GetObjBitmap(h), nullptr);
    // The picture keeps all of its 1000 columns, although that is more than the 800 asked for the
    // view.
    EXPECT_EQ(S.GetObjBitmap(h)->Width(), 1000);
    EXPECT_TRUE(S.IsSelObject(h));
    // With an offset: the template's box moved.
    const TRSVObject& T = S.Template();
    // Worked out before the paste, since T is a reference to the store's own template and would
    // show any change the paste made to it.
    const TRect Expected{T.x1 + 5, T.y1 + 6, T.x2 + 5, T.y2 + 6};
    ASSERT_TRUE(V->ObjPasteFromClipboard(5, 6));
    EXPECT_EQ(S.ObjectsCount(), 1); // the selected picture was replaced
    EXPECT_EQ(Corners(*V, S.GetObjFromIndex(0)), Expected);
}

TEST_F(VectClip, OwnUndoListKeepsItsLimit) {
    auto V = WhiteVectView();
    TRSVObjectStore& S = V->Objects();
    int Fired = 0;
    V->OnSaveUndo = [&](TObject* Sender, TRSUndoSource Source) {
        EXPECT_EQ(Sender, V.get());
        EXPECT_EQ(Source, TRSUndoSource::rsuObject);
        ++Fired;
    };
    // A limit of 0 turns the list off: saving stores no entry and does not fire OnSaveUndo either.
    V->SetObjUndoLimit(0);
    V->ObjSaveUndo();
    EXPECT_EQ(V->ObjUndoCount(), 0);
    EXPECT_EQ(Fired, 0);

    V->SetObjUndoLimit(1);
    S.AddNewObject(rskBOX, TRect(0, 0, 5, 5), 0, false);
    V->ObjSaveUndo(); // one box
    S.AddNewObject(rskBOX, TRect(0, 0, 5, 5), 0, false);
    V->ObjSaveUndo(); // two boxes: the only entry
    EXPECT_EQ(V->ObjUndoCount(), 1);
    EXPECT_EQ(Fired, 2);
    S.AddNewObject(rskBOX, TRect(0, 0, 5, 5), 0, false);
    // The third box was never saved, so the undo goes back to the newest entry, the one with two
    // boxes.
    V->ObjUndo();
    EXPECT_EQ(S.ObjectsCount(), 2);
    S.AddNewObject(rskBOX, TRect(0, 0, 5, 5), 0, false);
    V->ObjUndo(); // the entry stays: the same snapshot again
    EXPECT_EQ(S.ObjectsCount(), 2);
    EXPECT_EQ(V->ObjUndoCount(), 1);

    V->SetObjUndoLimit(3);
    S.RemoveAllObjects(false);
    V->ObjSaveUndo(); // none
    S.AddNewObject(rskLINE, TRect(0, 0, 5, 5), 0, false);
    V->ObjSaveUndo(); // one line
    // Drops only the newest entry, the one with the line. The undo after it therefore restores the
    // empty snapshot and leaves 0 objects; with the line's entry still there it would leave 1.
    V->ObjClearUndo();
    V->ObjUndo();
    EXPECT_EQ(S.ObjectsCount(), 0);
    V->ObjUndoAt(5); // beyond the list: nothing
    V->ObjUndoAt(-1);
    EXPECT_EQ(S.ObjectsCount(), 0);
    V->ObjClearAllUndo();
    EXPECT_FALSE(V->ObjCanUndo());
}

TEST_F(VectClip, AutomaticUndoTakesOnePointPerEdit) {
    auto V = WhiteVectView();
    TRSVObjectStore& S = V->Objects();
    V->SetObjUndoLimit(10);
    S.AddNewObject(rskBOX, TRect(0, 0, 5, 5), 0, false);
    const int32_t line = S.AddNewObject(rskLINE, TRect(0, 0, 50, 50), 0, false);
    S.SetObjUserData(line, const_cast<char*>("kept"), 4);
    S.RemoveObject(0);
    EXPECT_EQ(V->ObjUndoCount(), 0); // automatic undo is off
    // Switched on only after the set-up, so that the edits above leave no points and the counts
    // below start from 0.
    V->ObjAutoUndo = true;
    S.SelAllObjects();
    ASSERT_TRUE(V->ObjCutToClipboard());
    EXPECT_EQ(V->ObjUndoCount(), 1);
    ASSERT_TRUE(V->ObjPasteFromClipboard(-1, -1));
    ASSERT_TRUE(V->ObjPasteFromClipboard(-1, -1)); // removes the pasted selection first
    // One point for the cut and one for each paste. The second paste both removes and adds
    // objects, yet counts as a single edit.
    EXPECT_EQ(V->ObjUndoCount(), 3);
    EXPECT_EQ(S.ObjectsCount(), 1);
    // Index 0 is the newest point: the second paste is 0, the first paste 1 and the cut 2. Each
    // point holds the state before its edit.
    V->ObjUndoAt(2); // before the cut
    ASSERT_EQ(S.ObjectsCount(), 1);
    const int32_t back = S.GetObjFromIndex(0);
    EXPECT_EQ(S.GetObjKind(back), rskLINE);
    EXPECT_EQ(std::string(static_cast<const char*>(S.GetObjUserData(back)), 4), "kept");
}

TEST_F(VectClip, SharedModeUndoesThroughTheProcessingComponent) {
    auto V = WhiteVectView();
    // The cast to a reference throws std::bad_cast if the view's processing component is of
    // another type, so the test cannot go on with a wrong one.
    auto& Proc = dynamic_cast<TRastrumProc&>(V->Proc());
    Proc.SetUndoLimit(5);
    TRSVObjectStore& S = V->Objects();
    S.AddNewObject(rskBOX, TRect(0, 0, 5, 5), 0, false);
    S.AddNewObject(rskLINE, TRect(0, 0, 50, 50), 0, false);
    V->ObjAutoUndo = true;
    V->ObjUndoMode = TRSVUndoMode::rsumShared;
    const std::string Before = Snapshot(*V);
    S.RemoveObject(1);
    // In shared mode the point goes to the component's list and the view's own list stays empty.
    EXPECT_EQ(V->ObjUndoCount(), 0);
    ASSERT_EQ(Proc.UndoCount(), 1);
    TRSUndoSource Source;
    int32_t Op, Index;
    std::string Caption;
    Proc.GetUndoInfo(0, Source, Op, Caption, Index);
    EXPECT_EQ(Source, TRSUndoSource::rsuObject);
    Proc.Undo(false);
    EXPECT_EQ(S.ObjectsCount(), 2);
    EXPECT_EQ(Snapshot(*V), Before);

    // Layers and objects together: a damaged snapshot changes neither.
    TMemoryStream M;
    ASSERT_TRUE(V->SaveUndoSnapshot(TRSUndoSource::rsuObjectsAndLayers, M));
    S.RemoveAllObjects(false);
    // Objects and layers are both altered before the restore, so it has something to put right in
    // each part.
    V->LayersAddEx(TRSLayerKind::rslkShape, 0, 0, 10, 10, nullptr, true, false, true, false);
    // Writing left the position at the end of the stream; the restore has to read from the start.
    M.SetPosition(0);
    V->RestoreUndoSnapshot(TRSUndoSource::rsuObjectsAndLayers, M);
    EXPECT_EQ(S.ObjectsCount(), 2);
    EXPECT_EQ(V->LayersCount(), 1);
}

TEST_F(VectClip, MouseActionsTakeAPointAndDropItWhenNothingChanged) {
    for (const TRSVUndoMode Mode : {TRSVUndoMode::rsumSeparated, TRSVUndoMode::rsumShared}) {
        auto V = WhiteVectView();
        TRSDisplayOptions o = V->DisplayOptions();
        o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
        V->SetDisplayOptions(o);
        V->Update();
        // The mouse positions below are screen coordinates but are chosen from the box's bitmap
        // coordinates, so the two must coincide for the clicks to land where they are meant to.
        ASSERT_EQ(V->XBmp2Scr(10), 10);
        auto& Proc = dynamic_cast<TRastrumProc&>(V->Proc());
        Proc.SetUndoLimit(10);
        // Both lists get room, so the same steps run in either mode and Count looks at the list
        // that the mode uses.
        V->SetObjUndoLimit(10);
        V->ObjAutoUndo = true;
        V->ObjUndoMode = Mode;
        const auto Count = [&] {
            return Mode == TRSVUndoMode::rsumShared ? Proc.UndoCount() : V->ObjUndoCount();
        };
        TRSVObjectStore& S = V->Objects();
        // Automatic undo is already on here, but this call takes no point: the count is still 0
        // after the click below.
        const int32_t box = S.AddNewObject(rskBOX, TRect(20, 20, 60, 60), 0, false);
        V->SetMouseInteractVt(TRSMouseInteractVt{TRSMouseInteractVtItem::miObjectSelect});
        using enum TShiftStateItem;
        // A click on nothing changes nothing: no point stays.
        V->MouseDown(TMouseButton::mbLeft, TShiftState{ssLeft}, 200, 150);
        V->MouseUp(TMouseButton::mbLeft, TShiftState{}, 200, 150);
        EXPECT_EQ(Count(), 0);
        // Dragging the box by its edge moves it: one point, which undoes the move.
        V->MouseDown(TMouseButton::mbLeft, TShiftState{ssLeft}, 30, 20); // on the top edge, off the grips
        V->MouseMove(TShiftState{ssLeft}, 40, 25);
        // Two moves within one press and release still make a single point, since the point
        // belongs to the whole drag.
        V->MouseMove(TShiftState{ssLeft}, 50, 30);
        V->MouseUp(TMouseButton::mbLeft, TShiftState{}, 50, 30);
        ASSERT_EQ(Count(), 1);
        // The drag from (30, 20) to (50, 30) moves by (20, 10), which takes (20, 20, 60, 60) to
        // (40, 30, 80, 70) with the size unchanged.
        EXPECT_EQ(Corners(*V, box), (TRect{40, 30, 80, 70}));
        if (Mode == TRSVUndoMode::rsumShared)
            Proc.Undo(false);
        else
            V->ObjUndo();
        // The object is looked up by index again, so the check does not rely on the old handle
        // outliving the restore.
        EXPECT_EQ(Corners(*V, S.GetObjFromIndex(0)), (TRect{20, 20, 60, 60}));
    }
}

} // namespace rs::test::vectclip_test
