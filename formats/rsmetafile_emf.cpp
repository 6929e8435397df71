// The enhanced-metafile player: records walked by their sizes, every count checked against
// its record, the device context kept as the records change it, shapes transformed to the
// target's pixels and drawn through the antialiased back end.
#include "rsmetafile_emf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "rsgdiplus.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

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
    EMR_EOF = 14,
    EMR_SETMAPMODE = 17,
    EMR_MOVETOEX = 27,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_LINETO = 54,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_ABORTPATH = 68,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
};

constexpr uint32_t kStockFlag = 0x80000000u;
constexpr size_t kMaxSavedDCs = 1024;
constexpr uint32_t kMaxHandles = 65535;

// A 2-D affine transform (x' = M11 x + M21 y + Dx, y' = M12 x + M22 y + Dy).
struct TXForm {
    double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
    TDPoint Apply(double x, double y) const { return {M11 * x + M21 * y + Dx, M12 * x + M22 * y + Dy}; }
    // this, then B.
    TXForm Then(const TXForm& B) const {
        return {M11 * B.M11 + M12 * B.M21, M11 * B.M12 + M12 * B.M22,      M21 * B.M11 + M22 * B.M21,
                M21 * B.M12 + M22 * B.M22, Dx * B.M11 + Dy * B.M21 + B.Dx, Dx * B.M12 + Dy * B.M22 + B.Dy};
    }
};

enum class TObjKind : uint8_t { None, Pen, Brush };

struct TObj {
    TObjKind Kind = TObjKind::None;
    uint32_t Style = 0;
    double Width = 0;
    uint32_t Color = 0; // COLORREF: red in the low byte
};

struct TDC {
    TXForm World;
    uint32_t MapMode = 1; // MM_TEXT
    double WinOrgX = 0, WinOrgY = 0, WinExtX = 1, WinExtY = 1;
    double VpOrgX = 0, VpOrgY = 0, VpExtX = 1, VpExtY = 1;
    TObj Pen{TObjKind::Pen, 0, 0, 0};
    TObj Brush{TObjKind::Brush, 0, 0, 0xFFFFFF};
    TDPoint Pos;
};

TObj StockObject(uint32_t n, bool& ok) {
    ok = true;
    switch (n) {
    case 0:
        return {TObjKind::Brush, 0, 0, 0xFFFFFF};
    case 1:
        return {TObjKind::Brush, 0, 0, 0xC0C0C0};
    case 2:
        return {TObjKind::Brush, 0, 0, 0x808080};
    case 3:
        return {TObjKind::Brush, 0, 0, 0x404040};
    case 4:
        return {TObjKind::Brush, 0, 0, 0x000000};
    case 5:
        return {TObjKind::Brush, 1, 0, 0};
    case 6:
        return {TObjKind::Pen, 0, 0, 0xFFFFFF};
    case 7:
        return {TObjKind::Pen, 0, 0, 0x000000};
    case 8:
        return {TObjKind::Pen, 5, 0, 0};
    default:
        ok = n <= 19;
        return {}; // fonts and palettes: nothing we draw with
    }
}

class TEMFPlayer {
  public:
    TEMFPlayer(const uint8_t* Data, size_t Size, TRSBitmap& Target) : d(Data), n(Size), fTarget(Target) {}

    bool Play() {
        const uint32_t hsize = MetaU32(d, n, 4);
        const int32_t devW = MetaI32(d, n, 72), devH = MetaI32(d, n, 76);
        const int32_t mmW = MetaI32(d, n, 80), mmH = MetaI32(d, n, 84);
        // Reference device pixels per hundredth of a millimetre.
        const double px = (devW > 0 && mmW > 0) ? devW / (mmW * 100.0) : 96 / 2540.0;
        const double py = (devH > 0 && mmH > 0) ? devH / (mmH * 100.0) : 96 / 2540.0;
        const double fl = MetaI32(d, n, 24) * px, ft = MetaI32(d, n, 28) * py;
        const double fw = (MetaI32(d, n, 32) - MetaI32(d, n, 24)) * px;
        const double fh = (MetaI32(d, n, 36) - MetaI32(d, n, 28)) * py;
        if (!(fw > 0) || !(fh > 0))
            return false;
        const double sx = fTarget.Width() / fw, sy = fTarget.Height() / fh;
        fDevice = {sx, 0, 0, sy, -fl * sx, -ft * sy};
        fObjects.resize(std::min<uint32_t>(MetaU16(d, n, 52) + 1u, kMaxHandles));
        fCanvas = fTarget.RSCanvas();
        if (fCanvas == nullptr)
            return false;
        fCanvas->SetSmoothingMode(TRSCanvasSmoothingMode::rssmBestRenderingQuality);
        for (size_t at = hsize; at + 8 <= n;) {
            const uint32_t type = MetaU32(d, n, at), size = MetaU32(d, n, at + 4);
            if (size < 8 || size % 4 != 0 || size > n - at)
                return false;
            if (type == EMR_EOF) {
                fCanvas->Flush();
                return true;
            }
            r = d + at;
            rn = size;
            if (!Record(type))
                return false;
            at += size;
        }
        return false; // no end record
    }

  private:
    const uint8_t* d;
    size_t n;
    TRSBitmap& fTarget;
    TRSCanvas* fCanvas = nullptr;
    const uint8_t* r = nullptr; // the current record
    size_t rn = 0;
    TXForm fDevice;
    TDC fDC;
    std::vector<TDC> fSaved;
    std::vector<TObj> fObjects;
    bool fInPath = false;
    std::vector<std::vector<TDPoint>> fPath; // figures in target pixels
    std::vector<bool> fClosed;

    uint32_t U32(size_t at) const { return MetaU32(r, rn, at); }
    int32_t I32(size_t at) const { return MetaI32(r, rn, at); }
    int16_t I16(size_t at) const { return MetaI16(r, rn, at); }

    // Logical to target pixels: world, then page (window to viewport), then device.
    TXForm Full() const {
        TXForm page;
        if (fDC.MapMode == 7 || fDC.MapMode == 8) { // isotropic, anisotropic
            double kx = fDC.WinExtX != 0 ? fDC.VpExtX / fDC.WinExtX : 1;
            double ky = fDC.WinExtY != 0 ? fDC.VpExtY / fDC.WinExtY : 1;
            if (fDC.MapMode == 7) {
                const double k = std::min(std::abs(kx), std::abs(ky));
                kx = std::copysign(k, kx);
                ky = std::copysign(k, ky);
            }
            page = {kx, 0, 0, ky, fDC.VpOrgX - fDC.WinOrgX * kx, fDC.VpOrgY - fDC.WinOrgY * ky};
        } else {
            page = {1, 0, 0, 1, fDC.VpOrgX - fDC.WinOrgX, fDC.VpOrgY - fDC.WinOrgY};
        }
        return fDC.World.Then(page).Then(fDevice);
    }

    TDPoint Map(double x, double y) const { return Full().Apply(x, y); }

    double PenWidth() const {
        const TXForm f = Full();
        const double scale = std::sqrt(std::abs(f.M11 * f.M22 - f.M12 * f.M21));
        return std::max(1.0, fDC.Pen.Width * scale);
    }

    static TColor Colour(uint32_t ref) { return ToColor(ref & 0xFFFFFF); }

    void ApplyPen(bool Stroke) {
        TRSPen& p = fCanvas->Pen();
        if (!Stroke || (fDC.Pen.Style & 0xF) == 5) {
            p.SetStyle(TPenStyle::psClear);
            return;
        }
        p.SetStyle(TPenStyle::psSolid);
        p.SetColor(Colour(fDC.Pen.Color));
        p.SetTransparency(255);
        p.SetWidth(static_cast<float>(PenWidth()));
    }

    void ApplyBrush(bool Fill) {
        TRSBrush& b = fCanvas->Brush();
        if (!Fill || fDC.Brush.Style == 1) {
            b.SetStyle(TBrushStyle::bsClear);
            return;
        }
        b.SetStyle(TBrushStyle::bsSolid);
        b.SetColor(Colour(fDC.Brush.Color));
        b.SetTransparency(255);
    }

    void DrawFigure(const std::vector<TDPoint>& pts, bool Closed, bool Fill, bool Stroke) {
        if (pts.size() < 2)
            return;
        if (Closed && Fill && fDC.Brush.Style != 1) {
            ApplyPen(false);
            ApplyBrush(true);
            fCanvas->PolygonD(pts);
        }
        if (Stroke && (fDC.Pen.Style & 0xF) != 5) {
            ApplyPen(true);
            ApplyBrush(false);
            std::vector<TDPoint> line = pts;
            if (Closed)
                line.push_back(pts.front());
            fCanvas->PolylineD(line);
        }
    }

    // Adds a figure to the open path, or draws it.
    void Emit(std::vector<TDPoint> pts, bool Closed, bool Fill) {
        if (fInPath) {
            fPath.push_back(std::move(pts));
            fClosed.push_back(Closed);
            return;
        }
        DrawFigure(pts, Closed, Fill, true);
    }

    // Points of a record: Count at CountAt, points from At, 16 or 32 bits a coordinate.
    bool Points(size_t CountAt, size_t At, bool Short, std::vector<TDPoint>& pts, uint32_t Count) const {
        const size_t each = Short ? 4 : 8;
        (void)CountAt;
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

    static std::vector<TDPoint> Flatten(const TDPoint& start, const std::vector<TDPoint>& ctrl) {
        std::vector<TDPoint> out{start};
        TDPoint p0 = start;
        for (size_t i = 0; i + 2 < ctrl.size() + 0 && i + 2 < ctrl.size(); i += 3) {
            const TDPoint p1 = ctrl[i], p2 = ctrl[i + 1], p3 = ctrl[i + 2];
            constexpr int steps = 32;
            for (int s = 1; s <= steps; ++s) {
                const double t = static_cast<double>(s) / steps, u = 1 - t;
                out.push_back(
                    {u * u * u * p0.X + 3 * u * u * t * p1.X + 3 * u * t * t * p2.X + t * t * t * p3.X,
                     u * u * u * p0.Y + 3 * u * u * t * p1.Y + 3 * u * t * t * p2.Y + t * t * t * p3.Y});
            }
            p0 = p3;
        }
        return out;
    }

    bool Poly(uint32_t type) {
        const bool isShort = type >= EMR_POLYBEZIER16;
        const uint32_t count = U32(24);
        std::vector<TDPoint> pts;
        if (!Points(24, 28, isShort, pts, count))
            return false;
        switch (type) {
        case EMR_POLYGON:
        case EMR_POLYGON16:
            Emit(std::move(pts), true, true);
            break;
        case EMR_POLYLINE:
        case EMR_POLYLINE16:
            Emit(std::move(pts), false, false);
            break;
        case EMR_POLYBEZIER:
        case EMR_POLYBEZIER16:
            if (!pts.empty()) {
                const TDPoint first = pts.front();
                pts.erase(pts.begin());
                Emit(Flatten(first, pts), false, false);
            }
            break;
        case EMR_POLYLINETO:
        case EMR_POLYLINETO16:
        case EMR_POLYBEZIERTO:
        case EMR_POLYBEZIERTO16: {
            if (pts.empty())
                break;
            const TDPoint start = Map(fDC.Pos.X, fDC.Pos.Y);
            std::vector<TDPoint> fig;
            if (type == EMR_POLYLINETO || type == EMR_POLYLINETO16) {
                fig.push_back(start);
                fig.insert(fig.end(), pts.begin(), pts.end());
            } else {
                fig = Flatten(start, pts);
            }
            // The current position is logical: take it from the record again.
            const size_t last = 28 + (count - 1) * (isShort ? 4 : 8);
            fDC.Pos = isShort ? TDPoint{double(I16(last)), double(I16(last + 2))}
                              : TDPoint{double(I32(last)), double(I32(last + 4))};
            Emit(std::move(fig), false, false);
            break;
        }
        default:
            break;
        }
        return true;
    }

    bool PolyPoly(uint32_t type) {
        const bool isShort = type == EMR_POLYPOLYGON16 || type == EMR_POLYPOLYLINE16;
        const bool closed = type == EMR_POLYPOLYGON16 || type == EMR_POLYPOLYGON;
        const uint32_t groups = U32(24), total = U32(28);
        if (groups > (rn - 32) / 4)
            return false;
        const size_t ptsAt = 32 + size_t{groups} * 4;
        std::vector<TDPoint> all;
        if (!Points(28, ptsAt, isShort, all, total))
            return false;
        size_t used = 0;
        for (uint32_t g = 0; g < groups; ++g) {
            const uint32_t c = U32(32 + g * 4);
            if (c > all.size() - used)
                return false;
            Emit(std::vector<TDPoint>(all.begin() + used, all.begin() + used + c), closed, closed);
            used += c;
        }
        return true;
    }

    void Box(bool Ellipse) {
        const TDPoint a = Map(I32(8), I32(12)), b = Map(I32(16), I32(12)), c = Map(I32(16), I32(20)),
                      e = Map(I32(8), I32(20));
        std::vector<TDPoint> pts;
        if (!Ellipse) {
            pts = {a, b, c, e};
        } else {
            const double l = I32(8), t = I32(12), rr = I32(16), bb = I32(20);
            const double cx = (l + rr) / 2, cy = (t + bb) / 2, rx = (rr - l) / 2, ry = (bb - t) / 2;
            constexpr int steps = 128;
            for (int i = 0; i < steps; ++i) {
                const double t2 = 2 * M_PI * i / steps;
                pts.push_back(Map(cx + rx * std::cos(t2), cy + ry * std::sin(t2)));
            }
        }
        Emit(std::move(pts), true, true);
    }

    bool Object(uint32_t type) {
        const uint32_t h = U32(8);
        if (type == EMR_SELECTOBJECT) {
            TObj o;
            if (h & kStockFlag) {
                bool ok = false;
                o = StockObject(h & ~kStockFlag, ok);
                if (!ok)
                    return true; // unknown stock objects change nothing
            } else if (h < fObjects.size()) {
                o = fObjects[h];
            }
            if (o.Kind == TObjKind::Pen)
                fDC.Pen = o;
            else if (o.Kind == TObjKind::Brush)
                fDC.Brush = o;
            return true;
        }
        if (h & kStockFlag || h >= fObjects.size())
            return true; // a handle outside the table: ignored like an unknown record
        if (type == EMR_DELETEOBJECT)
            fObjects[h] = {};
        else if (type == EMR_CREATEPEN)
            fObjects[h] = {TObjKind::Pen, U32(12), static_cast<double>(I32(16)), U32(24)};
        else if (type == EMR_CREATEBRUSHINDIRECT)
            fObjects[h] = {TObjKind::Brush, U32(12), 0, U32(16)};
        return true;
    }

    bool Record(uint32_t type) {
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
            return rn >= 28 && Poly(type);
        case EMR_POLYPOLYLINE:
        case EMR_POLYPOLYGON:
        case EMR_POLYPOLYLINE16:
        case EMR_POLYPOLYGON16:
            return rn >= 32 && PolyPoly(type);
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
        case EMR_SETMAPMODE:
            fDC.MapMode = U32(8);
            return true;
        case EMR_MOVETOEX:
            fDC.Pos = {double(I32(8)), double(I32(12))};
            return true;
        case EMR_LINETO: {
            const TDPoint to{double(I32(8)), double(I32(12))};
            Emit({Map(fDC.Pos.X, fDC.Pos.Y), Map(to.X, to.Y)}, false, false);
            fDC.Pos = to;
            return true;
        }
        case EMR_SAVEDC:
            if (fSaved.size() < kMaxSavedDCs)
                fSaved.push_back(fDC);
            return true;
        case EMR_RESTOREDC: {
            const int32_t rel = I32(8);
            if (rel < 0 && static_cast<size_t>(-static_cast<int64_t>(rel)) <= fSaved.size()) {
                fSaved.resize(fSaved.size() + rel + 1);
                fDC = fSaved.back();
                fSaved.pop_back();
            }
            return true;
        }
        case EMR_SETWORLDTRANSFORM:
        case EMR_MODIFYWORLDTRANSFORM: {
            if (rn < 32)
                return false;
            float f[6];
            for (int i = 0; i < 6; ++i) {
                const uint32_t bits = U32(8 + i * 4);
                std::memcpy(&f[i], &bits, 4);
                if (!std::isfinite(f[i]))
                    return true;
            }
            const TXForm x{f[0], f[1], f[2], f[3], f[4], f[5]};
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
        case EMR_SELECTOBJECT:
        case EMR_DELETEOBJECT:
            return rn >= 12 && Object(type);
        case EMR_CREATEPEN:
            return rn >= 28 && Object(type);
        case EMR_CREATEBRUSHINDIRECT:
            return rn >= 24 && Object(type);
        case EMR_ELLIPSE:
        case EMR_RECTANGLE:
            if (rn < 24)
                return false;
            Box(type == EMR_ELLIPSE);
            return true;
        case EMR_BEGINPATH:
            fInPath = true;
            fPath.clear();
            fClosed.clear();
            return true;
        case EMR_ENDPATH:
            fInPath = false;
            return true;
        case EMR_ABORTPATH:
            fInPath = false;
            fPath.clear();
            fClosed.clear();
            return true;
        case EMR_CLOSEFIGURE:
            if (!fClosed.empty())
                fClosed.back() = true;
            return true;
        case EMR_FILLPATH:
        case EMR_STROKEANDFILLPATH:
        case EMR_STROKEPATH:
            for (size_t i = 0; i < fPath.size(); ++i)
                DrawFigure(fPath[i], fClosed[i] || type != EMR_STROKEPATH, type != EMR_STROKEPATH,
                           type != EMR_FILLPATH);
            fPath.clear();
            fClosed.clear();
            return true;
        default:
            return true; // records we do not draw are skipped by their size
        }
    }
};

} // namespace

bool PlayEMF(const TRSMetafile& Meta, TRSBitmap& Target) {
    if (!Meta.IsEMF() || Target.Width() <= 0 || Target.Height() <= 0)
        return false;
    TEMFPlayer player(Meta.Bytes().data(), Meta.Bytes().size(), Target);
    return player.Play();
}

void RegisterMetafilePlayer() {
    SetMetafilePlayer([](const TRSMetafile& Meta, TRSBitmap& Target) {
        return Meta.IsEMF() ? PlayEMF(Meta, Target) : false;
    });
}

void UnregisterMetafilePlayer() {
    SetMetafilePlayer(nullptr);
}

} // namespace rs
