// libFuzzer target for the view's selection readers. The first byte picks the reader:
//   0: the polygon block alone, with the version from the next four bytes: a refused block
//      must raise EReadError and leave the list as it was; an accepted one must hold only
//      separators and points inside 0 .. RS_MAX_SELECTION_SIDE and a value per polygon;
//   1..3: the selection block loaded into a view (fitted with none, move-to-adapt or
//      sync-layers), 4: merged into it. The view holds a selection first; when the reader
//      refuses the block the view's stored selection must be byte-for-byte what it was, and
//      when it accepts it the mask must have the image's size and a box inside it.
// The rest of the input is the block.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "classes.h"
#include "fuzz_check.h"
#include "rastrumview.h"
#include "rsvectorizedselection.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace {

using rs::fuzz::Fail;

std::vector<uint8_t> Saved(TRastrumView& V) {
    TMemoryStream s;
    V.SaveSelectionToStream(s);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    return std::vector<uint8_t>(p, p + s.Size());
}

TRastrumView& View() {
    static std::unique_ptr<TRastrumView> v = [] {
        auto r = TRastrumView::Create();
        r->RSBitmap()->Allocate(37, 23, TRSPixelFormat::rs24RGB);
        r->Update();
        r->SetSelectionBase(TRSSelectionBase::rssbBitmap);
        return r;
    }();
    return *v;
}

void PolygonBlock(const uint8_t* Data, size_t Size) {
    if (Size < 4)
        return;
    int32_t version;
    std::memcpy(&version, Data, 4);
    TMemoryStream s;
    s.WriteBuffer(Data + 4, static_cast<int64_t>(Size - 4));
    s.SetPosition(0);
    TRSVectorizedSelection v;
    v.BeginNewPolygon(7);
    v.AddPt(1, 2);
    v.AddPt(3, 4);
    try {
        v.LoadPointsFromStream(s, version);
    } catch (const EReadError&) {
        if (v.PointsCount() != 2 || v.Point(1) != TPoint(3, 4) || v.Values.size() != 1 || v.Values[0] != 7)
            Fail("a refused polygon block changed the list");
        return;
    }
    for (const TPoint& p : v.PointSpan())
        if (!TRSVectorizedSelection::IsSeparator(p) &&
            (p.X < 0 || p.Y < 0 || p.X > RS_MAX_SELECTION_SIDE || p.Y > RS_MAX_SELECTION_SIDE))
            Fail("an accepted polygon block holds a point out of range");
    if (v.Values.size() < static_cast<size_t>(v.CountPolygons()))
        Fail("an accepted polygon block lacks polygon values");
    for (int32_t x : v.Values)
        if (x < 0 || x > 255)
            Fail("an accepted polygon block holds a value out of range");
}

void SelectionBlock(uint8_t Mode, const uint8_t* Data, size_t Size) {
    TRastrumView& v = View();
    v.SetSelectionMaskDepth(Mode & 0x10 ? 8 : 1);
    v.Select(2, 3, 20, 15);
    v.SelectEllipse(25, 12, 10, 8, TRSSelOp::rsspAdd);
    const std::vector<uint8_t> before = Saved(v);
    TMemoryStream s;
    if (Size > 0)
        s.WriteBuffer(Data, static_cast<int64_t>(Size));
    s.SetPosition(0);
    bool ok;
    switch (Mode & 0x0F) {
    case 1:
        ok = v.LoadSelectionFromStream(s, TRSRSOptions::rsrsNone);
        break;
    case 2:
        ok = v.LoadSelectionFromStream(s, TRSRSOptions::rsrsMoveToAdapt);
        break;
    case 3:
        ok = v.LoadSelectionFromStream(s, TRSRSOptions::rsrsSyncLayers);
        break;
    default:
        ok = v.MergeSelectionFromStream(s);
        break;
    }
    if (!ok) {
        if (Saved(v) != before)
            Fail("a refused selection block changed the view");
        return;
    }
    TRSMask& m = *v.SelectionMask();
    if (m.Width() != 37 || m.Height() != 23)
        Fail("the mask lost the image size");
    if (!m.IsEmpty() && (m.X1() < 0 || m.Y1() < 0 || m.X2() >= 37 || m.Y2() >= 23 || m.X1() > m.X2()))
        Fail("the mask box left the mask");
    if (v.Selected() == m.IsEmpty())
        Fail("Selected disagrees with the mask");
    for (const TPoint& p : v.PolySelection())
        if (!TRSVectorizedSelection::IsSeparator(p) && (p.X < 0 || p.Y < 0 || p.X > 37 || p.Y > 23))
            Fail("a polygon point left the image");
    // What was accepted saves and loads again unchanged.
    const std::vector<uint8_t> again = Saved(v);
    TMemoryStream t;
    t.WriteBuffer(again.data(), static_cast<int64_t>(again.size()));
    t.SetPosition(0);
    if (!v.LoadSelectionFromStream(t) || Saved(v) != again)
        Fail("an accepted selection does not save and load unchanged");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1)
        return 0;
    const uint8_t mode = Data[0];
    if ((mode & 0x0F) == 0)
        PolygonBlock(Data + 1, Size - 1);
    else
        SelectionBlock(mode, Data + 1, Size - 1);
    return 0;
}
