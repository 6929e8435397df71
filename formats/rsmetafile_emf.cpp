// The enhanced-metafile player: records walked by their sizes, every count and offset checked
// against its record, the device context kept as the records change it; the drawing itself
// is the shared GDI unit's (rsmetafile_gdi).
#include "rsmetafile_emf.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "codepage.h"
#include "rsmetafile_gdi.h"
#include "rsmetafile_wmf.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

using namespace gdi;

// Record type numbers of the EMF format. Poly() relies on their order: its 16-bit forms run from
// 85 to 89 and its 32-bit forms lie below, so one comparison with EMR_POLYBEZIER16 tells them
// apart.
enum : uint32_t {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_SETBRUSHORGEX = 13,
    EMR_EOF = 14,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_OFFSETCLIPRGN = 26,
    EMR_MOVETOEX = 27,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SCALEVIEWPORTEXTEX = 31,
    EMR_SCALEWINDOWEXTEX = 32,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ANGLEARC = 41,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_ARC = 45,
    EMR_CHORD = 46,
    EMR_PIE = 47,
    EMR_LINETO = 54,
    EMR_ARCTO = 55,
    EMR_SELECTPALETTE = 48,
    EMR_CREATEPALETTE = 49,
    EMR_SETPALETTEENTRIES = 50,
    EMR_RESIZEPALETTE = 51,
    EMR_SETARCDIRECTION = 57,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_MASKBLT = 78,
    EMR_PLGBLT = 79,
    EMR_SETDIBITSTODEVICE = 80,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
};

// The smallest record of each type we read (type and size included); others need 8.
struct TEmfMinSize {
    uint32_t Type;
    uint8_t Size;
};
// These minimums let the handlers read fixed fields and subtract from rn without a check of their
// own: PolyPoly computes rn - 32, which cannot wrap because its four types need 32 bytes here. A
// handler that starts reading a fixed field further in needs its minimum raised too. Size is a
// uint8_t, so 255 is the highest value that fits.
constexpr TEmfMinSize kEmfMinSizes[] = {
    {EMR_POLYBEZIER, 28},
    {EMR_POLYGON, 28},
    {EMR_POLYLINE, 28},
    {EMR_POLYBEZIERTO, 28},
    {EMR_POLYLINETO, 28},
    {EMR_POLYPOLYLINE, 32},
    {EMR_POLYPOLYGON, 32},
    {EMR_SETWINDOWEXTEX, 16},
    {EMR_SETWINDOWORGEX, 16},
    {EMR_SETVIEWPORTEXTEX, 16},
    {EMR_SETVIEWPORTORGEX, 16},
    {EMR_SETBRUSHORGEX, 16},
    {EMR_SETMAPMODE, 12},
    {EMR_SETBKMODE, 12},
    {EMR_SETPOLYFILLMODE, 12},
    {EMR_SETTEXTALIGN, 12},
    {EMR_SETTEXTCOLOR, 12},
    {EMR_SETBKCOLOR, 12},
    {EMR_OFFSETCLIPRGN, 16},
    {EMR_MOVETOEX, 16},
    {EMR_EXCLUDECLIPRECT, 24},
    {EMR_INTERSECTCLIPRECT, 24},
    {EMR_SCALEVIEWPORTEXTEX, 24},
    {EMR_SCALEWINDOWEXTEX, 24},
    {EMR_RESTOREDC, 12},
    {EMR_SETWORLDTRANSFORM, 32},
    {EMR_MODIFYWORLDTRANSFORM, 36},
    {EMR_SELECTOBJECT, 12},
    {EMR_CREATEPEN, 28},
    {EMR_CREATEBRUSHINDIRECT, 24},
    {EMR_DELETEOBJECT, 12},
    {EMR_ANGLEARC, 28},
    {EMR_ELLIPSE, 24},
    {EMR_RECTANGLE, 24},
    {EMR_ROUNDRECT, 32},
    {EMR_ARC, 40},
    {EMR_CHORD, 40},
    {EMR_PIE, 40},
    {EMR_LINETO, 16},
    {EMR_ARCTO, 40},
    {EMR_SELECTPALETTE, 12},
    {EMR_CREATEPALETTE, 16},
    {EMR_SETPALETTEENTRIES, 20},
    {EMR_RESIZEPALETTE, 16},
    {EMR_SETARCDIRECTION, 12},
    {EMR_SELECTCLIPPATH, 12},
    {EMR_EXTSELECTCLIPRGN, 16},
    {EMR_BITBLT, 100},
    {EMR_STRETCHBLT, 108},
    {EMR_MASKBLT, 128},
    {EMR_PLGBLT, 140},
    {EMR_SETDIBITSTODEVICE, 76},
    {EMR_STRETCHDIBITS, 80},
    {EMR_EXTCREATEFONTINDIRECTW, 104},
    {EMR_EXTTEXTOUTA, 76},
    {EMR_EXTTEXTOUTW, 76},
    {EMR_POLYBEZIER16, 28},
    {EMR_POLYGON16, 28},
    {EMR_POLYLINE16, 28},
    {EMR_POLYBEZIERTO16, 28},
    {EMR_POLYLINETO16, 28},
    {EMR_POLYPOLYLINE16, 32},
    {EMR_POLYPOLYGON16, 32},
    {EMR_CREATEMONOBRUSH, 32},
    {EMR_CREATEDIBPATTERNBRUSHPT, 32},
    {EMR_EXTCREATEPEN, 52},
};

// A type not in the table gets 8, the type and size fields that Play has already checked, so such
// a record passes the test in Record and is skipped there.
size_t EmfMinSize(uint32_t Type) {
    for (const TEmfMinSize& m : kEmfMinSizes)
        if (m.Type == Type)
            return m.Size;
    return 8;
}

// Marks a handle that names a stock object instead of a slot of fObjects; the remaining bits are
// the stock number. Slot numbers stay below kMaxHandles, so the two ranges cannot meet.
constexpr uint32_t kStockFlag = 0x80000000u;
// Bounds the memory a run of save records can take, since each save copies a whole TGdiDC. Saves
// beyond it are ignored.
constexpr size_t kMaxSavedDCs = 1024;
constexpr uint32_t kMaxHandles = 65535;
// A user-style pen with more entries than this fails the file.
constexpr uint32_t kMaxDashEntries = 64;
// Points an open path may gather (16 MiB): records of a few bytes become many points (an
// ellipse up to 4,096), so a file of them could otherwise ask for gigabytes.
constexpr size_t kMaxPathPoints = size_t{1} << 20;
// Characters of one text record that are drawn.
constexpr uint32_t kMaxTextChars = 8192;
// Entries a logical palette may be resized to.
constexpr uint32_t kMaxPaletteEntries = 1024;
constexpr uint32_t kDefaultPalette = kStockFlag | 15;
// Colour tables: colours, or 16-bit indices into the selected logical palette.
constexpr uint32_t kDibRgbColors = 0, kDibPalColors = 1;

enum class TEmfObjKind : uint8_t { None, Pen, Brush, Font, Palette };

// One slot of the handle table. Kind tells which of the other members counts; None marks an empty
// or deleted slot, and selecting it changes nothing.
struct TEmfObj {
    TEmfObjKind Kind = TEmfObjKind::None;
    TGdiPen Pen;
    TGdiBrush Brush;
    TGdiFont Font;
    std::shared_ptr<std::vector<uint32_t>> Palette; // COLORREF entries
};

TEmfObj EmfPen(uint32_t Style, uint32_t Color) {
    TEmfObj o;
    o.Kind = TEmfObjKind::Pen;
    o.Pen.Style = Style;
    o.Pen.Color = Color;
    return o;
}

TEmfObj EmfBrush(uint32_t Style, uint32_t Color) {
    TEmfObj o;
    o.Kind = TEmfObjKind::Brush;
    o.Brush.Style = Style;
    o.Brush.Color = Color;
    return o;
}

// Makes the object anew from its stock number. Numbers 9 and 15 fall to the default with ok true
// and an object of kind None, so selecting them changes nothing; from 20 up ok is false.
TEmfObj EmfStockObject(uint32_t n, bool& ok) {
    ok = true;
    switch (n) {
    case 0:
        return EmfBrush(kBrushSolid, 0xFFFFFF);
    case 1:
        return EmfBrush(kBrushSolid, 0xC0C0C0);
    case 2:
        return EmfBrush(kBrushSolid, 0x808080);
    case 3:
        return EmfBrush(kBrushSolid, 0x404040);
    case 4:
        return EmfBrush(kBrushSolid, 0x000000);
    case 5:
        return EmfBrush(kBrushNull, 0);
    case 6:
        return EmfPen(kPenSolid, 0xFFFFFF);
    case 7:
        return EmfPen(kPenSolid, 0x000000);
    case 8:
        return EmfPen(kPenNull, 0);
    case 10:
    case 11:
    case 16: { // the fixed-pitch fonts
        TEmfObj o;
        o.Kind = TEmfObjKind::Font;
        o.Font.Face = "DejaVu Sans Mono";
        return o;
    }
    case 12:
    case 13:
    case 14:
    case 17: {
        TEmfObj o;
        o.Kind = TEmfObjKind::Font;
        return o;
    }
    case 18: // the context's own brush and pen
        return EmfBrush(kBrushSolid, 0xFFFFFF);
    case 19:
        return EmfPen(kPenSolid, 0x000000);
    default:
        ok = n <= 19;
        return {}; // palettes: nothing we draw with
    }
}

// Plays one file. Play() sets up the device and walks the records, Record() checks the size and
// passes each to its handler, and the handlers change fDC, fObjects or the path, or draw through
// fDevice. Field offsets count from the record's start, with the type at 0 and the size at 4. A
// false return from a handler ends the play as a failure, so a record that is merely to be ignored
// must return true. The bytes and the target are borrowed and must outlive the player.
class TEMFPlayer {
  public:
    TEMFPlayer(const uint8_t* Data, size_t Size, TRSBitmap& Target) : d(Data), n(Size), fTarget(Target) {}

    // True means that the end record was reached. After a failure nothing is rolled back here, so
    // the target may hold part of the picture.
    bool Play() {
        // The header record's own size, so the walk begins at the record after it.
        const uint32_t hsize = MetaU32(d, n, 4);
        // The reference device in pixels and in millimetres: 1920 pixels over 480 mm give ux = 4.
        // Without usable values, 96 pixels to the inch of 25.4 mm are assumed.
        const int32_t devW = MetaI32(d, n, 72), devH = MetaI32(d, n, 76);
        const int32_t mmW = MetaI32(d, n, 80), mmH = MetaI32(d, n, 84);
        // Reference device pixels a millimetre.
        const double ux = (devW > 0 && mmW > 0) ? double(devW) / mmW : 96 / 25.4;
        const double uy = (devH > 0 && mmH > 0) ? double(devH) / mmH : 96 / 25.4;
        // The frame is in hundredths of a millimetre. From 0 to 10000 at ux = 4 it is 400 device
        // pixels wide, and a target 800 wide then gets sx = 2. The edges are subtracted as doubles
        // because the difference of two int32_t values can overflow.
        const double fl = MetaI32(d, n, 24) * ux / 100, ft = MetaI32(d, n, 28) * uy / 100;
        const double fw = (double(MetaI32(d, n, 32)) - MetaI32(d, n, 24)) * ux / 100;
        const double fh = (double(MetaI32(d, n, 36)) - MetaI32(d, n, 28)) * uy / 100;
        // An empty or inverted frame gives no scale, and the divisions below need a positive size.
        if (!(fw > 0) || !(fh > 0))
            return false;
        const double sx = fTarget.Width() / fw, sy = fTarget.Height() / fh;
        // Puts the frame's top-left corner at target (0, 0). The device has to exist before Map or
        // DevicePixel is called, since both go through it.
        fDevice = std::make_unique<TGdiDevice>(fTarget, TGdiXForm{sx, 0, 0, sy, -fl * sx, -ft * sy}, ux, uy);
        // One slot more than the header's count: 5 allows the handles 0 to 5. The table keeps this
        // size for the whole play, so Object can hold a reference to a slot.
        fObjects.resize(std::min<uint32_t>(MetaU16(d, n, 56) + 1u, kMaxHandles));
        fDC.BrushOrg = DevicePixel(0, 0);
        if (!fDevice->Start())
            return false;
        // The loop condition guarantees that the type and size fields can be read. A size of at
        // least 8 keeps the walk moving forward, and comparing with n - at finds a record running
        // past the data without a sum that could wrap.
        for (size_t at = hsize; at + 8 <= n;) {
            const uint32_t type = MetaU32(d, n, at), size = MetaU32(d, n, at + 4);
            if (size < 8 || size % 4 != 0 || size > n - at)
                break;
            if (type == EMR_EOF) {
                fDevice->Finish();
                return true;
            }
            r = d + at;
            rn = size;
            // The deadline is tested before the record runs, the path and work limits after it.
            // The record that crosses kMaxPathPoints is therefore still carried out before the
            // walk stops.
            if (fDevice->Overdue() || !Record(type) || fPathPoints > kMaxPathPoints || fDevice->WorkSpent())
                break;
            at += size;
        }
        // Both exits after a successful Start() go through Finish().
        fDevice->Finish();
        return false; // a bad record, or no end record
    }

  private:
    const uint8_t* d;
    size_t n;
    TRSBitmap& fTarget;
    std::unique_ptr<TGdiDevice> fDevice;
    const uint8_t* r = nullptr; // the current record
    size_t rn = 0;
    // The context as the records have left it. Its position is in logical units; Map turns logical
    // points into target pixels with the settings valid at that moment.
    TGdiDC fDC;
    std::vector<TGdiDC> fSaved;
    std::vector<TEmfObj> fObjects;
    std::shared_ptr<std::vector<uint32_t>> fPalette; // selected; nullptr: the default one
    bool fInPath = false;
    bool fPathEnded = false;       // a path closed by its end record waits to be used
    bool fFigureOpen = false;      // lines continue the path's last figure
    // Points are mapped when their record is read, so a later change of transform does not move
    // figures already gathered.
    std::vector<TGdiFigure> fPath; // figures in target pixels
    // Raised by Shape, Continue and PolyPoly, reset by DropPath, and compared with kMaxPathPoints
    // in Play.
    size_t fPathPoints = 0;

    uint32_t U32(size_t at) const { return MetaU32(r, rn, at); }
    int32_t I32(size_t at) const { return MetaI32(r, rn, at); }
    int16_t I16(size_t at) const { return MetaI16(r, rn, at); }
    // The bits are copied with memcpy because reading them through a float pointer would break the
    // aliasing rules. The result can be NaN or infinite, which Transform tests for.
    float F32(size_t at) const {
        const uint32_t bits = U32(at);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }

    TDPoint Map(double x, double y) const { return fDevice->Map(fDC, x, y); }

    // A point of the reference device on the target, in whole pixels.
    TPoint DevicePixel(double x, double y) const {
        // Applies the device transform alone, without the window, viewport and world settings of
        // fDC. The clamp to 1e9 keeps the value inside int32_t, and a value that is not finite
        // becomes 0.
        const TDPoint p = fDevice->Device().Apply(x, y);
        auto px = [](double v) {
            return RoundHalfAwayToInt32(std::isfinite(v) ? std::clamp(v, -1e9, 1e9) : 0);
        };
        return TPoint(px(p.X), px(p.Y));
    }

    // The palette a colour table of Usage refers to: none for colours, the selected one for
    // indices; false for a usage we do not read.
    bool PaletteOf(uint32_t Usage, const std::vector<uint32_t>*& Palette) const {
        // The pointer handed out is borrowed from fPalette or from the shared default palette, so
        // it is meant for use within the current record.
        Palette = nullptr;
        if (Usage == kDibPalColors)
            Palette = fPalette != nullptr ? fPalette.get() : &GdiDefaultPalette();
        return Usage == kDibRgbColors || Usage == kDibPalColors;
    }

    // The bitmap whose header and pixels the fields at the four offsets give (offset and
    // size of each), read with the colour usage. Present is false for a record without one.
    // Bad for parts outside the record.
    TGdiDibStatus Bitmap(size_t At, uint32_t Usage, TGdiDib& Dib, bool& Present,
                         int64_t ExpandLimit = 0) const {
        const uint8_t *info = nullptr, *bits = nullptr;
        size_t infoSize = 0, bitsSize = 0;
        Present = false;
        if (!Slice(At, At + 4, info, infoSize) || !Slice(At + 8, At + 12, bits, bitsSize))
            return TGdiDibStatus::Bad;
        if (info == nullptr)
            return TGdiDibStatus::Ok;
        Present = true;
        const std::vector<uint32_t>* palette = nullptr;
        const bool known = PaletteOf(Usage, palette);
        // Parse runs even when the usage is unknown, so that parts leaving the record are still
        // reported as Bad and fail the file. An unknown usage turns only an otherwise good result
        // into Unsupported.
        const TGdiDibStatus st = Dib.Parse(info, infoSize, bits, bitsSize, palette, ExpandLimit);
        return st == TGdiDibStatus::Ok && !known ? TGdiDibStatus::Unsupported : st;
    }

    // Leaves fInPath alone; the records that open or abort a path set it themselves.
    void DropPath() {
        fPath.clear();
        fPathPoints = 0;
        fPathEnded = false;
    }

    // A shape of its own: a closed figure, filled and outlined.
    void Shape(std::vector<TDPoint> pts, bool Closed, bool Fill) {
        // While a path is open nothing is drawn and Fill is dropped: the record that later uses
        // the path decides on filling and outlining. Clearing fFigureOpen makes the next line
        // start a figure of its own.
        if (fInPath) {
            // Counted before the move below empties pts.
            fPathPoints += pts.size();
            fPath.push_back({std::move(pts), Closed});
            fFigureOpen = false;
            return;
        }
        fDevice->Draw(fDC, {{std::move(pts), Closed}}, Fill, true);
    }

    // Lines from the current position: they continue the path's open figure.
    void Continue(std::vector<TDPoint> pts) {
        // The first point of pts is the mapped current position. With an open figure it stands for
        // that figure's last point and is left out, so 3 points continued by 2 make 4, not 5.
        // Otherwise the points begin a new open figure.
        if (fInPath) {
            fPathPoints += pts.size();
            if (fFigureOpen && !fPath.empty() && !fPath.back().Points.empty()) {
                auto& back = fPath.back().Points;
                back.insert(back.end(), pts.begin() + (pts.empty() ? 0 : 1), pts.end());
            } else {
                fPath.push_back({std::move(pts), false});
                fFigureOpen = true;
            }
            return;
        }
        fDevice->Draw(fDC, {{std::move(pts), false}}, false, true);
    }

    // Count points from At, 16 or 32 bits a coordinate, mapped to target pixels.
    bool Points(size_t At, bool Short, uint32_t Count, std::vector<TDPoint>& pts) const {
        // Dividing the room left avoids a product that could overflow, and testing before reserve
        // keeps the allocation in proportion to the record. With rn = 48 and At = 28 there is room
        // for (48 - 28) / 4 = 5 points of 16-bit coordinates.
        const size_t each = Short ? 4 : 8;
        if (At > rn || Count > (rn - At) / each)
            return false;
        pts.clear();
        pts.reserve(Count);
        for (uint32_t i = 0; i < Count; ++i) {
            const size_t p = At + i * each;
            pts.push_back(Short ? Map(I16(p), I16(p + 2)) : Map(I32(p), I32(p + 4)));
        }
        return true;
    }

    // The count is at 24 and the points start at 28; the bounding rectangle at 8 is not used.
    bool Poly(uint32_t type) {
        const bool isShort = type >= EMR_POLYBEZIER16;
        const uint32_t count = U32(24);
        std::vector<TDPoint> pts;
        if (!Points(28, isShort, count, pts))
            return false;
        switch (type) {
        case EMR_POLYGON:
        case EMR_POLYGON16:
            Shape(std::move(pts), true, true);
            break;
        case EMR_POLYLINE:
        case EMR_POLYLINE16:
            Shape(std::move(pts), false, false);
            break;
        case EMR_POLYBEZIER:
        case EMR_POLYBEZIER16:
            // The first point is the curve's start, which Bezier takes apart from the points that
            // follow it.
            if (!pts.empty()) {
                const TDPoint first = pts.front();
                pts.erase(pts.begin());
                Shape(TGdiDevice::Bezier(first, pts), false, false);
            }
            break;
        default: { // the To forms start at the current position and move it
            if (pts.empty())
                break;
            // Mapped here, before fDC.Pos is moved to the record's last point.
            const TDPoint start = Map(fDC.Pos.X, fDC.Pos.Y);
            std::vector<TDPoint> fig;
            if (type == EMR_POLYLINETO || type == EMR_POLYLINETO16) {
                fig.push_back(start);
                fig.insert(fig.end(), pts.begin(), pts.end());
            } else {
                fig = TGdiDevice::Bezier(start, pts);
            }
            // The new position is read from the record again, because pts holds target pixels and
            // fDC.Pos is logical. With three 16-bit points the last one is at 28 + 2 * 4 = 36. The
            // count is at least 1 here, as an empty list has already left the switch.
            const size_t last = 28 + (count - 1) * (isShort ? 4 : 8);
            fDC.Pos = isShort ? TDPoint{double(I16(last)), double(I16(last + 2))}
                              : TDPoint{double(I32(last)), double(I32(last + 4))};
            Continue(std::move(fig));
            break;
        }
        }
        return true;
    }

    bool PolyPoly(uint32_t type) {
        const bool isShort = type == EMR_POLYPOLYGON16 || type == EMR_POLYPOLYLINE16;
        const bool closed = type == EMR_POLYPOLYGON16 || type == EMR_POLYPOLYGON;
        const uint32_t groups = U32(24), total = U32(28);
        // The group sizes start at 32 and the points follow them, so two groups put the points at
        // 32 + 2 * 4 = 40.
        if (groups > (rn - 32) / 4)
            return false;
        std::vector<TDPoint> all;
        if (!Points(32 + size_t{groups} * 4, isShort, total, all))
            return false;
        std::vector<TGdiFigure> figs;
        size_t used = 0;
        for (uint32_t g = 0; g < groups; ++g) {
            const uint32_t c = U32(32 + size_t{g} * 4);
            // Each group takes from what the earlier ones left, so the group sizes together cannot
            // pass the total. A smaller sum is accepted, and the points left over are not drawn.
            if (c > all.size() - used)
                return false;
            figs.push_back({std::vector<TDPoint>(all.begin() + used, all.begin() + used + c), closed});
            used += c;
        }
        if (fInPath) {
            fPathPoints += all.size();
            fPath.insert(fPath.end(), figs.begin(), figs.end());
            fFigureOpen = false;
        } else {
            // The polygons fill together: where they overlap the fill mode decides.
            fDevice->Draw(fDC, figs, closed, true);
        }
        return true;
    }

    // Arcs, chords and pies: box at 8, start point at 24, end point at 32.
    void ArcRecord(uint32_t type) {
        // When Arc gives no points, nothing is drawn and the current position stays, also for
        // EMR_ARCTO.
        const double l = I32(8), t = I32(12), rr = I32(16), b = I32(20);
        const double xs = I32(24), ys = I32(28), xe = I32(32), ye = I32(36);
        std::vector<TDPoint> pts = fDevice->Arc(fDC, l, t, rr, b, xs, ys, xe, ye, type == EMR_PIE);
        if (pts.empty())
            return;
        if (type == EMR_ARCTO) {
            pts.insert(pts.begin(), Map(fDC.Pos.X, fDC.Pos.Y));
            // The current position ends on the arc: its end taken back to logical space.
            const double cx = (l + rr) / 2, cy = (t + b) / 2, rx = std::abs(rr - l) / 2,
                         ry = std::abs(b - t) / 2;
            // The record's end point only gives a direction and need not lie on the ellipse, so
            // the angle is taken in the ellipse's own scale and put back on the curve. For the box
            // (0, 0) to (100, 50) and the end point (200, 25), the centre is (50, 25), a =
            // atan2(0, 3) = 0, and the position becomes (100, 25).
            const double a = std::atan2((ye - cy) / ry, (xe - cx) / rx);
            fDC.Pos = {cx + rx * std::cos(a), cy + ry * std::sin(a)};
            Continue(std::move(pts));
            return;
        }
        // Chord and pie share the closed, filled branch; what sets them apart is the last argument
        // given to Arc above.
        if (type == EMR_ARC)
            Shape(std::move(pts), false, false);
        else
            Shape(std::move(pts), true, true);
    }

    // Selection comes first because stock handles are valid there; the records after it fill,
    // change or empty a slot of the table. A handle that does not fit is ignored, while counts or
    // bitmap parts that leave the record fail the file.
    bool Object(uint32_t type) {
        const uint32_t h = U32(8);
        if (type == EMR_SELECTOBJECT) {
            TEmfObj o;
            if (h & kStockFlag) {
                bool ok = false;
                o = EmfStockObject(h & ~kStockFlag, ok);
                if (!ok)
                    return true; // unknown stock objects change nothing
            } else if (h < fObjects.size()) {
                o = fObjects[h];
            }
            // The object is copied into the context, so deleting or replacing its slot later does
            // not change what is drawn with. A palette or an empty slot matches no branch.
            if (o.Kind == TEmfObjKind::Pen)
                fDC.Pen = o.Pen;
            else if (o.Kind == TEmfObjKind::Brush)
                fDC.Brush = o.Brush;
            else if (o.Kind == TEmfObjKind::Font)
                fDC.Font = o.Font;
            return true;
        }
        // fPalette shares ownership with the slot. A deleted palette therefore stays usable while
        // it is selected, and changing or resizing entries through its handle shows in the
        // selected palette too.
        if (type == EMR_SELECTPALETTE) {
            if (h == kDefaultPalette)
                fPalette = nullptr;
            else if (h < fObjects.size() && fObjects[h].Kind == TEmfObjKind::Palette)
                fPalette = fObjects[h].Palette;
            return true;
        }
        if (h & kStockFlag || h >= fObjects.size())
            return true; // a handle outside the table: ignored like an unknown record
        TEmfObj& o = fObjects[h];
        switch (type) {
        case EMR_DELETEOBJECT:
            o = {};
            break;
        case EMR_CREATEPEN:
            o = EmfPen(U32(12), U32(24));
            o.Pen.Width = I32(16);
            break;
        case EMR_EXTCREATEPEN: {
            o = EmfPen(U32(28), U32(40));
            o.Pen.Width = I32(32);
            // A pen with a null brush leaves no mark, so its line style becomes the null pen; the
            // bits outside kPenStyleMask are kept.
            if (U32(36) == kBrushNull)
                o.Pen.Style = (o.Pen.Style & ~kPenStyleMask) | kPenNull;
            // The dash lengths follow from 52 on: a record of 60 bytes has room for (60 - 52) / 4
            // = 2 of them.
            const uint32_t entries = U32(48);
            if ((o.Pen.Style & kPenStyleMask) == kPenUserStyle) {
                if (entries > kMaxDashEntries || entries > (rn - 52) / 4)
                    return false;
                for (uint32_t i = 0; i < entries; ++i)
                    o.Pen.UserDash.push_back(U32(52 + 4 * size_t{i}));
                if (entries == 0)
                    o.Pen.Style &= ~kPenStyleMask; // no pattern: solid
            }
            break;
        }
        case EMR_CREATEBRUSHINDIRECT:
            o = EmfBrush(U32(12), U32(16));
            o.Brush.Hatch = U32(20);
            // Any other style is painted solid in the record's colour.
            if (o.Brush.Style != kBrushSolid && o.Brush.Style != kBrushNull && o.Brush.Style != kBrushHatched)
                o.Brush.Style = kBrushSolid;
            break;
        case EMR_CREATEMONOBRUSH:
        case EMR_CREATEDIBPATTERNBRUSHPT: {
            // The pattern's bitmap, painted tiled; a monochrome brush takes the context's text
            // and background colours. One we cannot read paints grey. Run-length pixels are
            // expanded while the brush lives: at most 256 a byte of them.
            const bool mono = type == EMR_CREATEMONOBRUSH;
            auto dib = std::make_shared<TGdiDib>();
            bool present = false;
            // The last argument limits the expansion of run-length pixels: a record of 1,000 bytes
            // allows 256 * 1,000 + 64 = 256,064. A monochrome brush ignores the record's own
            // colour usage.
            const TGdiDibStatus st =
                Bitmap(16, mono ? kDibRgbColors : U32(12), *dib, present, 256 * int64_t(rn) + 64);
            if (st == TGdiDibStatus::Bad)
                return false;
            o = EmfBrush(kBrushSolid, 0x808080);
            // The grey brush stands unless a bitmap is present, readable and, for a monochrome
            // brush, one bit a pixel. The pattern is shared, so brushes copied into fDC or fSaved
            // keep it alive after the slot is deleted.
            if (present && st == TGdiDibStatus::Ok && (!mono || dib->BitCount() == 1)) {
                o.Brush.Style = kBrushDibPatternPt;
                o.Brush.Pattern = std::move(dib);
                o.Brush.Mono = mono;
            }
            break;
        }
        case EMR_CREATEPALETTE: {
            const uint32_t count = MetaU16(r, rn, 14);
            if (count > (rn - 16) / 4)
                return false;
            // A new vector is made instead of refilling the old one, so a palette still selected
            // keeps its entries when its handle is used again.
            o = {};
            o.Kind = TEmfObjKind::Palette;
            o.Palette = std::make_shared<std::vector<uint32_t>>();
            for (uint32_t i = 0; i < count; ++i) // red, green, blue, flags
                o.Palette->push_back(U32(16 + 4 * size_t{i}) & 0xFFFFFF);
            break;
        }
        case EMR_SETPALETTEENTRIES: {
            const uint32_t start = U32(12), count = U32(16);
            if (count > (rn - 20) / 4)
                return false;
            if (o.Kind != TEmfObjKind::Palette)
                break;
            // Entries past the palette's end are dropped, not appended: with 16 entries, start 14
            // and count 5, just 14 and 15 are set. The sum is tested in 64 bits because start can
            // be close to the top of uint32_t.
            for (uint32_t i = 0; i < count && uint64_t{start} + i < o.Palette->size(); ++i)
                (*o.Palette)[start + i] = U32(20 + 4 * size_t{i}) & 0xFFFFFF;
            break;
        }
        case EMR_RESIZEPALETTE:
            // Entries added by growing are 0, which is black; a size above kMaxPaletteEntries is
            // cut to it.
            if (o.Kind == TEmfObjKind::Palette)
                o.Palette->resize(std::min(U32(12), kMaxPaletteEntries), 0);
            break;
        case EMR_EXTCREATEFONTINDIRECTW: {
            o = {};
            o.Kind = TEmfObjKind::Font;
            // The logical font begins at 12; its orientation, at 24, is not read.
            o.Font.Height = I32(12);
            o.Font.Width = I32(16);
            o.Font.Escapement = I32(20);
            o.Font.Weight = I32(28);
            o.Font.Italic = r[32] != 0;
            o.Font.Underline = r[33] != 0;
            o.Font.StrikeOut = r[34] != 0;
            // The minimum of 104 bytes covers the whole name field, 40 + 2 * 32, so it can be read
            // directly from r. A name that fills all 32 units needs no closing zero.
            size_t len = 0; // the face name: up to 32 UTF-16 units, ended by a zero
            while (len < 32 && MetaU16(r, rn, 40 + 2 * len) != 0)
                ++len;
            o.Font.Face = UTF16LEBytesToUTF8(r + 40, 2 * len);
            break;
        }
        default:
            break;
        }
        return true;
    }

    // A part of the record given by its offset and size fields; false when it leaves the
    // record (an empty part is fine and gives nullptr).
    bool Slice(size_t OffAt, size_t SizeAt, const uint8_t*& P, size_t& Size) const {
        // The offset is ignored when the size is 0. Below 8 it would point into the record's type
        // and size fields. The subtraction keeps off + size from wrapping: with rn = 100 and off =
        // 90, up to 10 bytes are accepted.
        const uint32_t off = U32(OffAt), size = U32(SizeAt);
        P = nullptr;
        Size = 0;
        if (size == 0)
            return true;
        if (off < 8 || off > rn || size > rn - off)
            return false;
        P = r + off;
        Size = size;
        return true;
    }

    // The blits. A source that cannot be read (JPEG or PNG pixels, an unknown colour usage)
    // draws nothing; one whose sizes leave the record fails the file before any pixel is read.
    bool BlitRecord(uint32_t type) {
        // Two results are kept apart: a false return from source or maskAt means a broken record
        // and fails the file, while drawn = false skips this blit and lets the play go on.
        TGdiDib dib, mask;
        bool haveSource = false, haveMask = false;
        // The source bitmap at At; Drawn: false when the blit draws nothing.
        auto source = [&](size_t At, uint32_t Usage, bool& Drawn) {
            const TGdiDibStatus st = Bitmap(At, Usage, dib, haveSource);
            Drawn = st == TGdiDibStatus::Ok;
            return st != TGdiDibStatus::Bad;
        };
        // The mask: one bit a pixel, else the blit draws nothing.
        auto maskAt = [&](size_t At, bool& Drawn) {
            const TGdiDibStatus st = Bitmap(At, kDibRgbColors, mask, haveMask);
            // Narrows the verdict that source left in Drawn, so it has to run after source. A
            // missing mask leaves that verdict as it is.
            Drawn = Drawn && st == TGdiDibStatus::Ok && (!haveMask || mask.BitCount() == 1);
            return st != TGdiDibStatus::Bad;
        };
        bool drawn = false;
        switch (type) {
        case EMR_BITBLT:
        case EMR_STRETCHBLT: {
            const double x = I32(24), y = I32(28), w = I32(32), h = I32(36);
            const uint32_t rop = U32(40);
            if (!source(84, U32(80), drawn))
                return false;
            if (!haveSource) { // no source: the brush and the target only
                fDevice->Blit(fDC, x, y, w, h, nullptr, 0, 0, 0, 0, rop);
                return true;
            }
            if (!drawn)
                return true;
            // EMR_BITBLT has no source size of its own and uses the destination's. The fields at
            // 100 and 104 belong to the stretching record, whose minimum of 108 bytes covers them.
            const int32_t sw = type == EMR_STRETCHBLT ? I32(100) : I32(32);
            const int32_t sh = type == EMR_STRETCHBLT ? I32(104) : I32(36);
            fDevice->Blit(fDC, x, y, w, h, &dib, I32(44), I32(48), sw, sh, rop);
            return true;
        }
        case EMR_MASKBLT: {
            // A quaternary operation: the foreground code where the mask is 1, the background
            // code (the high byte) where it is 0; no mask: the foreground code alone. The
            // destination's size is the source's and the mask's.
            const int32_t w = I32(32), h = I32(36);
            const uint32_t rop = U32(40);
            if (!source(84, U32(80), drawn) || !maskAt(112, drawn))
                return false;
            if (!drawn)
                return true;
            // A rop of 0xAACC0020 gives fore = 0xCC, which copies the source, and back = 0xAA,
            // which leaves the target as it is.
            const uint8_t fore = static_cast<uint8_t>(rop >> 16), back = static_cast<uint8_t>(rop >> 24);
            fDevice->Blit(fDC, {{double(I32(24)), double(I32(28))}, {double(w), 0}, {0, double(h)}},
                          {haveSource ? &dib : nullptr, I32(44), I32(48), w, h, haveMask ? &mask : nullptr,
                           I32(100), I32(104)},
                          fore, haveMask ? back : fore);
            return true;
        }
        case EMR_PLGBLT: {
            // The source rectangle onto the parallelogram of its three corners (top-left,
            // top-right, bottom-left); where the mask is 0 the target stays.
            if (!source(96, U32(92), drawn) || !maskAt(124, drawn))
                return false;
            if (!haveSource || !drawn)
                return true;
            const TDPoint p0{double(I32(24)), double(I32(28))}, p1{double(I32(32)), double(I32(36))},
                p2{double(I32(40)), double(I32(44))};
            // The destination is passed as a corner and two edge vectors. Corners (10, 10), (30,
            // 10) and (10, 50) give the edges (20, 0) and (0, 40).
            fDevice->Blit(
                fDC, {p0, {p1.X - p0.X, p1.Y - p0.Y}, {p2.X - p0.X, p2.Y - p0.Y}},
                {&dib, I32(48), I32(52), I32(56), I32(60), haveMask ? &mask : nullptr, I32(112), I32(116)},
                uint8_t(kRopSrcCopy >> 16), 0xAA);
            return true;
        }
        case EMR_STRETCHDIBITS:
        case EMR_SETDIBITSTODEVICE: {
            if (!source(48, U32(64), drawn))
                return false;
            if (!haveSource || !drawn)
                return true;
            // For a bottom-up bitmap of 100 rows, a start row of 10 and 20 rows, the first row
            // counted from the top is 100 - 10 - 20 = 70. The old 12-byte header has no signed
            // height, so it counts as bottom-up.
            const int32_t sx = I32(32), sw = I32(40), sh = I32(44);
            // The source rectangle counts rows from the bottom of a bottom-up bitmap; ours
            // from the top.
            const bool bottomUp = MetaI32(r, rn, U32(48) + 8) > 0 || MetaU32(r, rn, U32(48)) == 12;
            // (Counted in 64 bits: a record's rectangle may lie anywhere, and so far off stays off.)
            const int32_t sy =
                bottomUp ? static_cast<int32_t>(std::clamp<int64_t>(int64_t{dib.Height()} - I32(36) - sh,
                                                                    std::numeric_limits<int32_t>::min(),
                                                                    std::numeric_limits<int32_t>::max()))
                         : I32(36);
            // EMR_SETDIBITSTODEVICE draws at the source's size with a plain copy. The fields at
            // 68, 72 and 76 are read as operation and size for the stretching record alone.
            const bool stretch = type == EMR_STRETCHDIBITS;
            fDevice->Blit(fDC, I32(24), I32(28), stretch ? I32(72) : sw, stretch ? I32(76) : sh, &dib, sx, sy,
                          sw, sh, stretch ? U32(68) : kRopSrcCopy);
            return true;
        }
        default:
            return true;
        }
    }

    bool TextRecord(uint32_t type) {
        const bool wide = type == EMR_EXTTEXTOUTW;
        const uint32_t chars = U32(44), off = U32(48), options = U32(52);
        const size_t unit = wide ? 2 : 1;
        // The room is counted in characters: with rn = 100 and off = 76, 12 wide or 24 single-byte
        // characters fit.
        if (off > rn || chars > (rn - off) / unit)
            return false;
        std::string text;
        if (wide) {
            text = UTF16LEBytesToUTF8(r + off, size_t{chars} * 2);
        } else {
            text = CodePageToUTF8(std::string_view(reinterpret_cast<const char*>(r + off), chars),
                                  CP_WINDOWS1252);
        }
        const TDRect rect{double(I32(56)), double(I32(60)), double(I32(64)), double(I32(68))};
        // With this flag the record's reference point is ignored: the text starts at the current
        // position, whose x then moves on by the advance, so the next such record continues the
        // line. The y coordinate stays.
        const bool updateCP = (fDC.TextAlign & kAlignUpdateCP) != 0;
        const TDPoint at = updateCP ? fDC.Pos : TDPoint{double(I32(36)), double(I32(40))};
        const double advance = fDevice->Text(fDC, at.X, at.Y, text, options, &rect);
        if (updateCP)
            fDC.Pos.X += advance;
        return true;
    }

    bool ClipRegion() {
        const uint32_t bytes = U32(8), mode = U32(12);
        if (bytes > rn - 16)
            return false;
        std::vector<TDRect> rects;
        // The region data start at 16 with a header of 32 bytes, which puts the count at 24 and
        // the rectangles, 16 bytes each, from 48 on. Data of 80 bytes hold at most (80 - 32) / 16
        // = 3. Data shorter than the header leave the list empty, and SelectClip gets just the
        // mode.
        if (bytes >= 32) {
            const uint32_t count = U32(24);
            if (count > (bytes - 32) / 16)
                return false;
            for (uint32_t i = 0; i < count; ++i) {
                const size_t at = 48 + size_t{i} * 16;
                rects.push_back(
                    {double(I32(at)), double(I32(at + 4)), double(I32(at + 8)), double(I32(at + 12))});
            }
        }
        fDevice->SelectClip(fDC, rects, mode);
        return true;
    }

    bool Transform(uint32_t type) {
        double f[6];
        for (int i = 0; i < 6; ++i) {
            // A single value that is not finite makes the record ignored as a whole, since
            // fDC.World is written after the loop.
            f[i] = F32(8 + size_t(i) * 4);
            if (!std::isfinite(f[i]))
                return true;
        }
        const TGdiXForm x{f[0], f[1], f[2], f[3], f[4], f[5]};
        // Setting the transform is treated as mode 4 of modifying it. Mode 2 applies the new
        // matrix before the current one and mode 3 after it, and the order matters: doubling and
        // then adding 10 takes 5 to 20, the other way round to 30. Unknown modes change nothing.
        const uint32_t mode = type == EMR_SETWORLDTRANSFORM ? 4 : U32(32);
        if (mode == 1)
            fDC.World = {};
        else if (mode == 2)
            fDC.World = x.Then(fDC.World);
        else if (mode == 3)
            fDC.World = fDC.World.Then(x);
        else if (mode == 4)
            fDC.World = x;
        return true;
    }

    bool Record(uint32_t type) {
        // The handlers rely on this test for their fixed fields, so it has to stay ahead of the
        // switch.
        if (rn < EmfMinSize(type))
            return false;
        switch (type) {
        case EMR_POLYBEZIER:
        case EMR_POLYGON:
        case EMR_POLYLINE:
        case EMR_POLYBEZIERTO:
        case EMR_POLYLINETO:
        case EMR_POLYBEZIER16:
        case EMR_POLYGON16:
        case EMR_POLYLINE16:
        case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO16:
            return Poly(type);
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYLINE16:
        case EMR_POLYPOLYGON16:
            return PolyPoly(type);
        case EMR_SETWINDOWEXTEX:
            fDC.WinExtX = I32(8), fDC.WinExtY = I32(12);
            return true;
        case EMR_SETWINDOWORGEX:
            fDC.WinOrgX = I32(8), fDC.WinOrgY = I32(12);
            return true;
        case EMR_SETVIEWPORTEXTEX:
            fDC.VpExtX = I32(8), fDC.VpExtY = I32(12);
            return true;
        case EMR_SETVIEWPORTORGEX:
            fDC.VpOrgX = I32(8), fDC.VpOrgY = I32(12);
            return true;
        case EMR_SCALEVIEWPORTEXTEX:
        case EMR_SCALEWINDOWEXTEX: {
            const int32_t xn = I32(8), xd = I32(12), yn = I32(16), yd = I32(20);
            if (xd == 0 || yd == 0)
                return true;
            // The extents are doubles, so multiplying first neither overflows an integer nor loses
            // the fraction: 100 scaled by 3 / 2 becomes 150. A zero divisor in either direction
            // has already left both extents unchanged.
            double& ex = type == EMR_SCALEVIEWPORTEXTEX ? fDC.VpExtX : fDC.WinExtX;
            double& ey = type == EMR_SCALEVIEWPORTEXTEX ? fDC.VpExtY : fDC.WinExtY;
            ex = ex * xn / xd;
            ey = ey * yn / yd;
            return true;
        }
        case EMR_SETMAPMODE:
            fDC.MapMode = U32(8);
            return true;
        case EMR_SETBKMODE:
            fDC.BkMode = U32(8);
            return true;
        case EMR_SETPOLYFILLMODE:
            fDC.PolyFillMode = U32(8);
            return true;
        case EMR_SETTEXTALIGN:
            fDC.TextAlign = U32(8);
            return true;
        case EMR_SETTEXTCOLOR:
            fDC.TextColor = U32(8);
            return true;
        case EMR_SETBKCOLOR:
            fDC.BkColor = U32(8);
            return true;
        case EMR_SETARCDIRECTION:
            // 2 is GDI's clockwise direction; any other value counts as counterclockwise.
            fDC.ArcClockwise = U32(8) == 2;
            return true;
        case EMR_MOVETOEX:
            fDC.Pos = {double(I32(8)), double(I32(12))};
            // A move ends the figure being built, so the next line starts a new one from here.
            fFigureOpen = false;
            return true;
        case EMR_LINETO: {
            const TDPoint to{double(I32(8)), double(I32(12))};
            // The start is mapped from the old position, so fDC.Pos may change only after this
            // call.
            Continue({Map(fDC.Pos.X, fDC.Pos.Y), Map(to.X, to.Y)});
            fDC.Pos = to;
            return true;
        }
        case EMR_SAVEDC:
            if (fSaved.size() < kMaxSavedDCs)
                fSaved.push_back(fDC);
            return true;
        case EMR_RESTOREDC: {
            const int32_t rel = I32(8);
            // rel counts back from the newest save. With 3 saved and rel = -2 the list is cut to 3
            // - 2 + 1 = 2, its last entry is restored and removed, and 1 remains. Zero, positive
            // values and values beyond the depth change nothing. The negation is done in 64 bits
            // because the lowest int32_t has no positive counterpart.
            if (rel < 0 && static_cast<size_t>(-static_cast<int64_t>(rel)) <= fSaved.size()) {
                fSaved.resize(fSaved.size() + rel + 1);
                fDC = fSaved.back();
                fSaved.pop_back();
            }
            return true;
        }
        case EMR_SETWORLDTRANSFORM:
        case EMR_MODIFYWORLDTRANSFORM:
            return Transform(type);
        case EMR_SELECTOBJECT:
        case EMR_DELETEOBJECT:
        case EMR_CREATEPEN:
        case EMR_EXTCREATEPEN:
        case EMR_CREATEBRUSHINDIRECT:
        case EMR_CREATEMONOBRUSH:
        case EMR_CREATEDIBPATTERNBRUSHPT:
        case EMR_EXTCREATEFONTINDIRECTW:
        case EMR_SELECTPALETTE:
        case EMR_CREATEPALETTE:
        case EMR_SETPALETTEENTRIES:
        case EMR_RESIZEPALETTE:
            return Object(type);
        case EMR_SETBRUSHORGEX:
            // Uses the device transform alone, like the starting origin set in Play.
            fDC.BrushOrg = DevicePixel(I32(8), I32(12));
            return true;
        case EMR_ELLIPSE:
            Shape(fDevice->Ellipse(fDC, I32(8), I32(12), I32(16), I32(20)), true, true);
            return true;
        case EMR_RECTANGLE:
            Shape(fDevice->Rectangle(fDC, I32(8), I32(12), I32(16), I32(20)), true, true);
            return true;
        case EMR_ROUNDRECT:
            Shape(fDevice->RoundRect(fDC, I32(8), I32(12), I32(16), I32(20), I32(24), I32(28)), true, true);
            return true;
        case EMR_ARC:
        case EMR_CHORD:
        case EMR_PIE:
        case EMR_ARCTO:
            ArcRecord(type);
            return true;
        case EMR_ANGLEARC: {
            const double cx = I32(8), cy = I32(12), radius = U32(16), a0 = F32(20), sweep = F32(24);
            std::vector<TDPoint> pts = fDevice->AngleArc(fDC, cx, cy, radius, a0, sweep);
            if (pts.empty())
                return true;
            // Adds the straight line from the current position to the start of the arc.
            pts.insert(pts.begin(), Map(fDC.Pos.X, fDC.Pos.Y));
            // Angles are in degrees, and the sine is subtracted because y is taken to grow
            // downwards: centre (100, 100), radius 50, start 0 and sweep 90 end at (100, 50).
            const double a = (a0 + sweep) * 3.14159265358979323846 / 180;
            fDC.Pos = {cx + radius * std::cos(a), cy - radius * std::sin(a)};
            Continue(std::move(pts));
            return true;
        }
        case EMR_INTERSECTCLIPRECT:
        case EMR_EXCLUDECLIPRECT:
            fDevice->ClipRect(fDC, I32(8), I32(12), I32(16), I32(20),
                              type == EMR_INTERSECTCLIPRECT ? kRgnAnd : kRgnDiff);
            return true;
        case EMR_SELECTCLIPPATH:
            // The closed path's inside combined with the clip by the record's mode (a path
            // still open, or none, changes nothing); the path is used up.
            if (fPathEnded)
                fDevice->SelectClipPath(fDC, fPath, U32(8));
            // A path still being gathered must survive this record, so it is dropped only when
            // none is open.
            if (!fInPath)
                DropPath();
            return true;
        case EMR_OFFSETCLIPRGN:
            fDevice->OffsetClip(fDC, I32(8), I32(12));
            return true;
        case EMR_EXTSELECTCLIPRGN:
            return ClipRegion();
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        case EMR_MASKBLT:
        case EMR_PLGBLT:
        case EMR_SETDIBITSTODEVICE:
        case EMR_STRETCHDIBITS:
            return BlitRecord(type);
        case EMR_EXTTEXTOUTA:
        case EMR_EXTTEXTOUTW:
            return TextRecord(type);
        case EMR_BEGINPATH:
            // Throws away figures left from an earlier path, so that they do not mix with the new
            // one.
            DropPath();
            fInPath = true;
            fFigureOpen = false;
            return true;
        case EMR_ENDPATH:
            // The figures stay in fPath for the record that uses them. An end without a begin
            // leaves the flag false, so no clip is taken from it.
            fPathEnded = fInPath;
            fInPath = false;
            return true;
        case EMR_ABORTPATH:
            fInPath = false;
            DropPath();
            return true;
        case EMR_CLOSEFIGURE:
            // Closing sets a flag on the last figure and adds no point; lines that follow start a
            // new figure.
            if (!fPath.empty())
                fPath.back().Closed = true;
            fFigureOpen = false;
            return true;
        case EMR_FILLPATH:
        case EMR_STROKEANDFILLPATH:
        case EMR_STROKEPATH:
            // The combined record passes both tests and is filled and outlined; the other two get
            // one of these each. The path is used up afterwards.
            fDevice->Draw(fDC, fPath, type != EMR_STROKEPATH, type != EMR_FILLPATH);
            DropPath();
            return true;
        default:
            return true; // records we do not draw are skipped by their size
        }
    }
};

} // namespace

// False for data that is not an EMF, for an empty target, and for a play that broke off. The
// player lives within this call, so the borrowed bytes and target outlast it.
bool PlayEMF(const TRSMetafile& Meta, TRSBitmap& Target) {
    if (!Meta.IsEMF() || Target.Width() <= 0 || Target.Height() <= 0)
        return false;
    TEMFPlayer player(Meta.Bytes().data(), Meta.Bytes().size(), Target);
    return player.Play();
}

// The one entry point for both kinds: WMF data go to their own player, EMF data to the one here,
// and anything else gives false.
bool PlayMetafile(const TRSMetafile& Meta, TRSBitmap& Target) {
    if (Meta.IsWMF())
        return PlayWMF(Meta, Target);
    return Meta.IsEMF() && PlayEMF(Meta, Target);
}

void RegisterMetafilePlayer() {
    SetMetafilePlayer(PlayMetafile);
}

// Clears the player without checking that it is still PlayMetafile.
void UnregisterMetafilePlayer() {
    SetMetafilePlayer(nullptr);
}

} // namespace rs
