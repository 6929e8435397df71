// The image view's selection block: writing it, reading it back (load or merge), the file
// forms and the stack of saved selections.
//
// Block, little-endian: version 100001; mask width and height; the polygon block; Selected
// (byte); the current layer's PosX and PosY; the polygon layout; mask bits per pixel (1 or
// 8); the mask box X1, Y1, X2, Y2; Full (byte); the mask rows as the mask stores them,
// bottom row first, each padded to 4 bytes. A first value outside 100000..101001 means an
// old block without version, read from its start.
//
// A block is read whole into a parsed form and checked before the view is touched: sizes
// 1 .. RS_MAX_SELECTION_SIDE (or 0 x 0 with the empty box: a view without pixels), depth 1 or
// 8, a box inside the mask (or the empty box), a layout of 0, 1 or 2, points inside the mask,
// every count against the bytes left.
#include <algorithm>

#include "rsstreamrecords.h"
#include "rsvectorizedselection.h"
#include "rsviewselection.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

constexpr int32_t kSelVersion = 100001;
constexpr int32_t kFirstVersion = 100000;
constexpr int32_t kLastVersion = 101001;

struct TSelBlock {
    int32_t Version = 0;
    TRSVectorizedSelection Polygons;
    bool Selected = false;
    int32_t LayerPosX = 0, LayerPosY = 0;
    TRSMask Mask;
};

bool SideOk(int32_t v) {
    return v >= 1 && v <= RS_MAX_SELECTION_SIDE;
}

// Reads and checks a whole block; false (the stream position then undefined) on anything
// refused.
bool ReadSelBlock(TStream& Stream, TSelBlock& B) {
    try {
        const int64_t start = Stream.Position();
        const int32_t first = ReadInt32LE(Stream);
        if (first >= kFirstVersion && first <= kLastVersion) {
            B.Version = first;
        } else {
            if (start < 0 || Stream.Seek(start, TSeekOrigin::soBeginning) != start)
                return false;
            B.Version = 0;
        }
        const int32_t w = ReadInt32LE(Stream), h = ReadInt32LE(Stream);
        // A view whose image has no pixels (a layers stream may hold a layer 0 of 0 x 0)
        // writes its mask of 0 x 0, empty: read back as such.
        const bool noPixels = w == 0 && h == 0;
        if (!noPixels && (!SideOk(w) || !SideOk(h)))
            return false;
        B.Polygons.LoadPointsFromStream(Stream, B.Version);
        for (const TPoint& p : B.Polygons.PointSpan())
            if (!TRSVectorizedSelection::IsSeparator(p) && (p.X > w || p.Y > h))
                return false;
        B.Polygons.ClampTo(w, h); // the box (points are inside already)
        B.Selected = ReadByte(Stream) != 0;
        B.LayerPosX = ReadInt32LE(Stream);
        B.LayerPosY = ReadInt32LE(Stream);
        int32_t layout = RS_SEL_LAYOUT_FREE;
        if (B.Version > kFirstVersion)
            layout = ReadInt32LE(Stream);
        if (layout < RS_SEL_LAYOUT_FREE || layout > RS_SEL_LAYOUT_ELLIPSE)
            return false;
        B.Polygons.Layout = layout;
        const int32_t bpp = ReadInt32LE(Stream);
        if (bpp != 1 && bpp != 8)
            return false;
        int32_t box[4];
        for (int32_t& v : box)
            v = ReadInt32LE(Stream);
        const bool emptyBox = box[0] == TRSMask::EmptyBoxValue;
        if (!emptyBox &&
            !(box[0] >= 0 && box[0] <= box[2] && box[2] < w && box[1] >= 0 && box[1] <= box[3] && box[3] < h))
            return false;
        ReadByte(Stream); // Full: recomputed from the rows below
        TRSMask& m = B.Mask;
        m.AllocateBits(w, h, bpp, true);
        const std::string rows = ReadStreamBytes(Stream, m.Rowlen() * h);
        std::copy(rows.begin(), rows.end(), m.Bits());
        if (emptyBox) {
            m.Empty();
        } else {
            m.SetX1(box[0]);
            m.SetY1(box[1]);
            m.SetX2(box[2]);
            m.SetY2(box[3]);
            // Nothing is selected outside the box.
            m.Intersect(box[0], box[1], box[2], box[3]);
        }
        m.SyncFull();
        return true;
    } catch (const EStreamError&) {
        return false;
    }
}

} // namespace

void TRSViewSelection::SaveSelectionToStream(TStream& Stream) {
    TRSMask& m = fSelection->Mask();
    const TRSVectorizedSelection& v = fSelection->Outline();
    WriteInt32LE(Stream, kSelVersion);
    WriteInt32LE(Stream, m.Width());
    WriteInt32LE(Stream, m.Height());
    v.SavePointsToStream(Stream);
    WriteByte(Stream, fSelection->Selected() ? 1 : 0);
    const TPoint layerPos = fHost.CurrentLayerPos();
    WriteInt32LE(Stream, layerPos.X);
    WriteInt32LE(Stream, layerPos.Y);
    WriteInt32LE(Stream, v.Layout);
    WriteInt32LE(Stream, m.BitsPerPixel());
    WriteInt32LE(Stream, m.X1());
    WriteInt32LE(Stream, m.Y1());
    WriteInt32LE(Stream, m.X2());
    WriteInt32LE(Stream, m.Y2());
    WriteByte(Stream, m.Full() ? 1 : 0);
    const int64_t bytes = m.Rowlen() * m.Height();
    if (bytes > 0)
        Stream.WriteBuffer(m.Bits(), bytes);
}

bool TRSViewSelection::LoadSelectionFromStream(TStream& Stream, TRSRSOptions Options) {
    TRSBitmap* bmp = SelectionBitmap();
    if (bmp == nullptr)
        return false;
    TSelBlock B;
    if (!ReadSelBlock(Stream, B))
        return false;
    const int32_t iw = bmp->Width(), ih = bmp->Height();
    TRSMask& sm = B.Mask;
    const int32_t sw = sm.Width(), sh = sm.Height();
    fSelection->Outline().AssignPolygons(B.Polygons);
    fSelection->SetSelected(B.Selected);
    if (sm.BitsPerPixel() != fSelection->MaskDepth())
        fSelection->TakeDepth(sm.BitsPerPixel());
    fSelection->Mask().Assign(&sm);
    TRSMask& m = fSelection->Mask();
    fHost.LockUpdate();
    if (Options == TRSRSOptions::rsrsSyncLayers) {
        fSelection->Outline().Clear();
        // Stored pixel (x, y) lands on (x + LayerPosX - PosX, y + LayerPosY - PosY) of the
        // image; what falls left of or above the stored layer's origin is cut, as is what
        // leaves the image.
        const TPoint layerPos = fHost.CurrentLayerPos();
        const int64_t dx = static_cast<int64_t>(B.LayerPosX) - layerPos.X;
        const int64_t dy = static_cast<int64_t>(B.LayerPosY) - layerPos.Y;
        m.AllocateBits(iw, ih, sm.BitsPerPixel(), true);
        if (!sm.IsEmpty())
            for (int32_t y = sm.Y1(); y <= sm.Y2(); ++y) {
                const int64_t ty = y + dy;
                if (y + static_cast<int64_t>(B.LayerPosY) < 0 || ty < 0 || ty >= ih)
                    continue;
                for (int32_t x = sm.X1(); x <= sm.X2(); ++x) {
                    const int64_t tx = x + dx;
                    if (x + static_cast<int64_t>(B.LayerPosX) < 0 || tx < 0 || tx >= iw)
                        continue;
                    const int32_t v = sm.GetPixel(x, y);
                    if (v != 0)
                        m.SetPixel(static_cast<int32_t>(tx), static_cast<int32_t>(ty), v);
                }
            }
        m.SyncRect();
        m.SyncFull();
    } else if (iw != sw || ih != sh) {
        if (m.IsEmpty()) {
            m.AllocateBits(iw, ih, m.BitsPerPixel(), true);
        } else {
            if (Options == TRSRSOptions::rsrsMoveToAdapt) {
                int32_t ox = iw <= m.X2() ? iw - 1 - m.X2() : 0;
                int32_t oy = ih <= m.Y2() ? ih - 1 - m.Y2() : 0;
                if (ox != 0 || oy != 0) {
                    const bool cut = fSelectionOptions.Contains(TRSSelectionOption::rssoCutBorders);
                    m.TranslateBitmap(ox, oy, cut);
                    fSelection->Outline().Move(ox, oy, sw, sh, cut);
                }
            }
            m.Resize(iw, ih);
            m.SyncRect();
            m.SyncFull();
        }
    }
    // The polygons and their box (kept by an emptied list too) stay inside the image.
    fSelection->Outline().ClampTo(iw, ih);
    if (m.IsEmpty()) {
        fSelection->SetSelected(true); // Deselect hides the outline of a selection
        fHost.UnlockUpdateEx();
        fHost.Deselect();
        return true;
    }
    fSelection->SetSelected(true);
    ShowSelectionOutline();
    SelectionRepaint();
    fHost.UnlockUpdate();
    return true;
}

bool TRSViewSelection::MergeSelectionFromStream(TStream& Stream) {
    if (SelectionBitmap() == nullptr)
        return false;
    TSelBlock B;
    if (!ReadSelBlock(Stream, B))
        return false;
    fSelection->Outline().Clear();
    TRSMask& m = fSelection->Mask();
    TRSMask& sm = B.Mask;
    const bool bothFull = m.Full() && sm.Full();
    if (!sm.IsEmpty()) {
        // A 1-bit stored selection counts as full strength in an 8-bit mask.
        const int32_t y2 = std::min(sm.Y2(), m.Height() - 1), x2 = std::min(sm.X2(), m.Width() - 1);
        for (int32_t y = sm.Y1(); y <= y2; ++y)
            for (int32_t x = sm.X1(); x <= x2; ++x) {
                const int32_t s = sm.GetPixel(x, y);
                if (s == 0)
                    continue;
                const int32_t v = sm.BitsPerPixel() == 1 ? 255 : s;
                if (m.BitsPerPixel() == 1)
                    m.SetPixel(x, y, 1);
                else if (v > m.GetPixel(x, y))
                    m.SetPixel(x, y, v);
            }
    }
    m.SyncRect();
    m.SetFull(bothFull);
    SelectCustom();
    return true;
}

bool TRSViewSelection::CheckBlock(TStream& Stream) {
    TSelBlock B;
    return ReadSelBlock(Stream, B);
}

void TRSViewSelection::SaveSelectionToFile(const std::string& FileName) {
    TFileStream f(FileName, fmCreate);
    SaveSelectionToStream(f);
    f.Commit();
}

bool TRSViewSelection::LoadSelectionFromFile(const std::string& FileName, TRSRSOptions Options) {
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return LoadSelectionFromStream(f, Options);
}

bool TRSViewSelection::MergeSelectionFromFile(const std::string& FileName) {
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return MergeSelectionFromStream(f);
}

void TRSViewSelection::SaveSelection() {
    auto s = std::make_unique<TMemoryStream>();
    SaveSelectionToStream(*s);
    fSelection->Saved().push_back(std::move(s));
}

bool TRSViewSelection::RestoreSelection(bool Remove, TRSRSOptions Options) {
    if (fSelection->Saved().empty())
        return false;
    TMemoryStream& s = *fSelection->Saved().back();
    s.SetPosition(0);
    const bool r = LoadSelectionFromStream(s, Options);
    if (Remove)
        fSelection->Saved().pop_back();
    return r;
}

bool TRSViewSelection::DiscardSavedSelection() {
    if (fSelection->Saved().empty())
        return false;
    fSelection->Saved().pop_back();
    return true;
}

} // namespace rs
