// The Windows-metafile player: libwmf's interpreter walks the records and keeps the device
// context (mapping, objects, saved contexts, regions); its device-layer table (the IPA) is
// ours and draws every call through the target's antialiased canvas.
//
// libwmf is a C library: no exception leaves one of our callbacks (each catches, marks the
// play failed and stops the interpreter through its error state), and its allocations go
// through a counting allocator with a ceiling, so a header that asks for a huge record
// buffer or object table gets a failed allocation, not the memory.
#include "rsmetafile_wmf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "codepage.h"
#include "gdiplus.h"
#include "rsdibhelpers.h"
#include "rsgdiplus.h"
#include "rsmetafile_emf.h"
#include "rsxbitmaps.h"

// libwmf last: its headers define U16, S32 and the like as macros.
extern "C" {
#include <libwmf/api.h>
#include <libwmf/ipa.h>
}

namespace rs {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint16_t kMetaSetWindowOrg = 0x020B;
constexpr uint16_t kMetaSetWindowExt = 0x020C;
constexpr int64_t kMiB = int64_t{1} << 20;

// Pen styles, brush styles, text alignment and the raster operations the device honours.
enum : uint32_t {
    kPenStyleMask = 0x0F,
    kPenNull = 5,
    kPenEndCapMask = 0x0F00,
    kPenEndCapSquare = 0x0100,
    kPenEndCapFlat = 0x0200,
    kPenJoinMask = 0xF000,
    kPenJoinBevel = 0x1000,
    kPenJoinMiter = 0x2000,
    kBrushSolid = 0,
    kBrushNull = 1,
    kBrushHatched = 2,
    kBkOpaque = 2,
    kFillWinding = 2,
    kAlignRight = 2,
    kAlignCenter = 6,
    kAlignBottom = 8,
    kAlignBaseline = 24,
    kRopPatCopy = 0x00F00021,
    kRopBlackness = 0x00000042,
    kRopWhiteness = 0x00FF0062,
};

// The file's own frame in its logical units: the placeable box, else the first window set
// (origin and extent), else nothing (the play fails: there is no picture to fit).
struct TLogicalFrame {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Valid() const { return Right != Left && Bottom != Top; }
};

// What our walk of the records learnt: where they end, the largest, the frame.
struct TWalk {
    bool Ok = false;
    size_t HeaderAt = 0; // after the placeable header, if any
    uint32_t LargestWords = 0;
    TLogicalFrame Frame;
};

// The records must chain by their sizes (at least 3 words, inside the file) to the end
// record: libwmf then never reads past the file or loops, whatever the header claims.
TWalk WalkRecords(const std::vector<uint8_t>& b) {
    TWalk w;
    const uint8_t* d = b.data();
    const size_t n = b.size();
    if (MetaU32(d, n, 0) == kPlaceableKey) {
        w.HeaderAt = 22;
        w.Frame = {double(MetaI16(d, n, 6)), double(MetaI16(d, n, 8)), double(MetaI16(d, n, 10)),
                   double(MetaI16(d, n, 12))};
    }
    const size_t h = w.HeaderAt;
    if (n < h + 18 || MetaU16(d, n, h + 2) != 9)
        return w;
    // Without a placeable box: the first window origin and extent the records set.
    bool haveOrg = false, haveExt = false;
    double orgX = 0, orgY = 0, extX = 0, extY = 0;
    for (size_t at = h + 18; at + 6 <= n;) {
        const uint64_t words = MetaU32(d, n, at);
        const uint16_t fn = MetaU16(d, n, at + 4);
        if (words < 3 || words > (n - at) / 2)
            return w;
        w.LargestWords = std::max(w.LargestWords, static_cast<uint32_t>(words));
        if (fn == 0) {
            w.Ok = true;
            if (h == 0 && haveExt)
                w.Frame = {orgX, orgY, orgX + extX, orgY + extY};
            return w;
        }
        if (words >= 5 && fn == kMetaSetWindowOrg && !haveOrg) {
            orgY = MetaI16(d, n, at + 6), orgX = MetaI16(d, n, at + 8);
            haveOrg = true;
        } else if (words >= 5 && fn == kMetaSetWindowExt && !haveExt) {
            extY = MetaI16(d, n, at + 6), extX = MetaI16(d, n, at + 8);
            haveExt = true;
        }
        at += words * 2;
    }
    return w; // no end record
}

// ---------------------------------------------------------------------------------------
// The interpreter's memory: every block carries its size in front, the total is counted and
// held under the ceiling.

struct TAllocator {
    int64_t Ceiling = 0;
    int64_t Held = 0;
    int64_t Peak = 0;
    bool Refused = false;
};

constexpr size_t kBlockHead = 16; // keeps the payload aligned for any type

void* CountedAlloc(void* Context, size_t Size) {
    auto* a = static_cast<TAllocator*>(Context);
    if (Size > static_cast<size_t>(a->Ceiling) || a->Held + static_cast<int64_t>(Size) > a->Ceiling) {
        a->Refused = true;
        return nullptr;
    }
    auto* p = static_cast<uint8_t*>(std::malloc(Size + kBlockHead));
    if (p == nullptr) {
        a->Refused = true;
        return nullptr;
    }
    std::memcpy(p, &Size, sizeof Size);
    a->Held += static_cast<int64_t>(Size);
    a->Peak = std::max(a->Peak, a->Held);
    return p + kBlockHead;
}

void CountedFree(void* Context, void* Mem) {
    if (Mem == nullptr)
        return;
    auto* a = static_cast<TAllocator*>(Context);
    uint8_t* p = static_cast<uint8_t*>(Mem) - kBlockHead;
    size_t size = 0;
    std::memcpy(&size, p, sizeof size);
    a->Held -= static_cast<int64_t>(size);
    std::free(p);
}

void* CountedRealloc(void* Context, void* Mem, size_t Size) {
    if (Mem == nullptr)
        return CountedAlloc(Context, Size);
    auto* a = static_cast<TAllocator*>(Context);
    uint8_t* p = static_cast<uint8_t*>(Mem) - kBlockHead;
    size_t old = 0;
    std::memcpy(&old, p, sizeof old);
    const int64_t grow = static_cast<int64_t>(Size) - static_cast<int64_t>(old);
    if (Size > static_cast<size_t>(a->Ceiling) || a->Held + grow > a->Ceiling) {
        a->Refused = true;
        return nullptr;
    }
    auto* q = static_cast<uint8_t*>(std::realloc(p, Size + kBlockHead));
    if (q == nullptr) {
        a->Refused = true;
        return nullptr;
    }
    std::memcpy(q, &Size, sizeof Size);
    a->Held += grow;
    a->Peak = std::max(a->Peak, a->Held);
    return q + kBlockHead;
}

// ---------------------------------------------------------------------------------------
// The device.

struct TDeviceBitmap {
    std::unique_ptr<TGPImage> Image;
    int64_t Bytes = 0;
};

class TWmfDevice {
  public:
    TWmfDevice(TRSBitmap& Target, TGPGraphics& G, const TLogicalFrame& Frame, TAllocator& Memory,
               int64_t Work)
        : fTarget(Target), fG(G), fFrame(Frame), fMemory(Memory), fWorkLeft(Work) {
        fSX = Target.Width() / (Frame.Right - Frame.Left);
        fSY = Target.Height() / (Frame.Bottom - Frame.Top);
    }

    bool Failed() const { return fFailed; }
    void Fail() { fFailed = true; }

    // --- Coordinates: the interpreter's device units back to the file's logical units (its
    // own mapping of the context), then the frame onto the target.
    TGPPointF Map(const wmfDC* dc, wmfD_Coord p) const {
        const double lx = dc->pixel_width != 0 ? p.x / dc->pixel_width + dc->Window.Ox : 0;
        const double ly = dc->pixel_height != 0 ? p.y / dc->pixel_height + dc->Window.Oy : 0;
        return {Finite((lx - fFrame.Left) * fSX), Finite((ly - fFrame.Top) * fSY)};
    }
    // A coordinate the back end can take: a context whose window has no extent gives no
    // finite mapping (0), and hostile scales stay within ten million pixels.
    static float Finite(double v) {
        constexpr double kFar = 1e7;
        return std::isfinite(v) ? static_cast<float>(std::clamp(v, -kFar, kFar)) : 0.0f;
    }
    // Target pixels per device unit along x and y (absolute).
    double ScaleX(const wmfDC* dc) const { return Scale(fSX, dc->pixel_width); }
    double ScaleY(const wmfDC* dc) const { return Scale(fSY, dc->pixel_height); }
    static double Scale(double Frame, double Device) {
        const double s = Device != 0 ? std::abs(Frame / Device) : 0;
        return std::isfinite(s) ? std::min(s, 1e7) : 0;
    }

    // --- Clipping: the rectangles of the context's region (none: the whole target).
    void SetClip(std::vector<TGPRectF> Rects) { fClip = std::move(Rects); }

    // Runs Draw once for each clipping rectangle (once unclipped), after charging Box to the
    // work budget; false when the budget is spent.
    template <class TDraw> void Clipped(TGPRectF Box, TDraw Draw) {
        if (fFailed || !std::isfinite(double(Box.X) + Box.Y + Box.Width + Box.Height))
            return;
        const double x0 = std::clamp<double>(Box.X, 0, fTarget.Width());
        const double x1 = std::clamp<double>(double(Box.X) + Box.Width, 0, fTarget.Width());
        const double y0 = std::clamp<double>(Box.Y, 0, fTarget.Height());
        const double y1 = std::clamp<double>(double(Box.Y) + Box.Height, 0, fTarget.Height());
        fWorkLeft -= static_cast<int64_t>((x1 - x0 + 2) * (y1 - y0 + 2)) * std::max<int64_t>(1, fClip.size());
        if (fWorkLeft < 0) {
            fFailed = true;
            return;
        }
        if (fClip.empty()) {
            Draw();
            return;
        }
        for (const TGPRectF& r : fClip) {
            fG.SetClipRect(r, TGPCombineMode::Replace);
            Draw();
        }
        fG.ResetClip();
    }

    // --- Pens and brushes of the context.
    static TGPARGB Argb(const wmfRGB& c, uint8_t Alpha = 255) { return MakeARGB(c.r, c.g, c.b, Alpha); }

    std::unique_ptr<TGPPen> Pen(const wmfDC* dc) const {
        const wmfPen* p = dc->pen;
        if (p == nullptr || (p->lopnStyle & kPenStyleMask) == kPenNull)
            return nullptr;
        const double scale = std::sqrt(ScaleX(dc) * ScaleY(dc));
        const double width = std::max(1.0, std::isfinite(p->width) ? p->width * scale : 1.0);
        std::unique_ptr<TGPPen> pen;
        if (TGPPen::Create(Argb(p->lopnColor), static_cast<float>(std::min(width, 1e6)), pen) !=
            TGPStatus::Ok)
            return nullptr;
        switch (p->lopnStyle & kPenStyleMask) {
        case 1:
            pen->SetDashStyle(TGPDashStyle::Dash);
            break;
        case 2:
            pen->SetDashStyle(TGPDashStyle::Dot);
            break;
        case 3:
            pen->SetDashStyle(TGPDashStyle::DashDot);
            break;
        case 4:
            pen->SetDashStyle(TGPDashStyle::DashDotDot);
            break;
        default:
            break;
        }
        const uint32_t cap = p->lopnStyle & kPenEndCapMask;
        const TGPLineCap c = cap == kPenEndCapFlat     ? TGPLineCap::Flat
                             : cap == kPenEndCapSquare ? TGPLineCap::Square
                                                       : TGPLineCap::Round;
        pen->SetStartCap(c);
        pen->SetEndCap(c);
        const uint32_t join = p->lopnStyle & kPenJoinMask;
        pen->SetLineJoin(join == kPenJoinBevel   ? TGPLineJoin::Bevel
                         : join == kPenJoinMiter ? TGPLineJoin::Miter
                                                 : TGPLineJoin::Round);
        return pen;
    }

    std::unique_ptr<TGPBrush> Brush(const wmfDC* dc) const {
        const wmfBrush* b = dc->brush;
        if (b == nullptr || b->lbStyle == kBrushNull)
            return nullptr;
        std::unique_ptr<TGPBrush> brush;
        if (b->lbStyle == kBrushHatched && b->lbHatch <= 5) {
            const uint8_t backAlpha = dc->bgmode == kBkOpaque ? 255 : 0;
            TGPBrush::CreateHatch(static_cast<TGPHatchStyle>(b->lbHatch), Argb(b->lbColor),
                                  Argb(dc->bgcolor, backAlpha), brush);
        } else {
            // Solid, and the pattern brushes by their colour.
            TGPBrush::CreateSolid(Argb(b->lbColor), brush);
        }
        return brush;
    }

    // --- Shapes in target pixels.
    static TGPRectF Bounds(const std::vector<TGPPointF>& pts, float Grow) {
        float x0 = pts.front().X, x1 = x0, y0 = pts.front().Y, y1 = y0;
        for (const TGPPointF& p : pts) {
            x0 = std::min(x0, p.X), x1 = std::max(x1, p.X);
            y0 = std::min(y0, p.Y), y1 = std::max(y1, p.Y);
        }
        return {x0 - Grow, y0 - Grow, x1 - x0 + 2 * Grow, y1 - y0 + 2 * Grow};
    }

    void FillAndStroke(const wmfDC* dc, const std::vector<std::vector<TGPPointF>>& Figures, bool Fill,
                       bool Closed) {
        std::vector<TGPPointF> all;
        for (const auto& f : Figures)
            all.insert(all.end(), f.begin(), f.end());
        if (all.empty())
            return;
        std::unique_ptr<TGPBrush> brush = Fill ? Brush(dc) : nullptr;
        std::unique_ptr<TGPPen> pen = Pen(dc);
        const float grow = pen ? pen->Width() : 1.0f;
        Clipped(Bounds(all, grow), [&] {
            if (brush) {
                std::unique_ptr<TGPPath> path;
                if (TGPPath::Create(dc->polyfillmode == kFillWinding ? TGPFillMode::Winding
                                                                     : TGPFillMode::Alternate,
                                    path) == TGPStatus::Ok) {
                    for (const auto& f : Figures)
                        if (f.size() >= 3) {
                            path->AddPolygon(f);
                            path->CloseFigure();
                        }
                    fG.FillPath(brush.get(), path.get());
                }
            }
            if (pen)
                for (const auto& f : Figures) {
                    if (f.size() < 2)
                        continue;
                    if (Closed) {
                        std::vector<TGPPointF> ring = f;
                        ring.push_back(f.front());
                        fG.DrawLines(pen.get(), ring);
                    } else {
                        fG.DrawLines(pen.get(), f);
                    }
                }
        });
    }

    // Points of the ellipse in Box (device units) from the ray to Start to the ray to End,
    // counter-clockwise on the target as the format draws arcs; Full: the whole ellipse.
    std::vector<TGPPointF> Ellipse(const wmfDC* dc, wmfD_Coord TL, wmfD_Coord BR, wmfD_Coord Start,
                                   wmfD_Coord End, bool Full) const {
        const TGPPointF a = Map(dc, TL), b = Map(dc, BR);
        const double cx = (double(a.X) + b.X) / 2, cy = (double(a.Y) + b.Y) / 2;
        const double rx = std::abs(double(b.X) - a.X) / 2, ry = std::abs(double(b.Y) - a.Y) / 2;
        std::vector<TGPPointF> pts;
        if (!(rx > 0) || !(ry > 0) || !std::isfinite(rx + ry))
            return pts;
        // Start and End are given from the box's centre, in device units.
        const double sxs = dc->pixel_width < 0 ? -1 : 1, sys = dc->pixel_height < 0 ? -1 : 1;
        const double fx = fSX < 0 ? -sxs : sxs, fy = fSY < 0 ? -sys : sys;
        const double kx = fx * ScaleX(dc) / rx, ky = fy * ScaleY(dc) / ry;
        double t0 = 0, t1 = 0;
        if (!Full) {
            t0 = std::atan2(ky * Start.y, kx * Start.x);
            t1 = std::atan2(ky * End.y, kx * End.x);
        }
        // Counter-clockwise on a y-down target: the parameter falls.
        double sweep = t0 - t1;
        while (sweep <= 0)
            sweep += 2 * M_PI;
        if (Full)
            sweep = 2 * M_PI;
        const int steps = std::clamp(static_cast<int>(sweep * std::max(rx, ry) / 2), 16, 2048);
        pts.reserve(steps + 1);
        for (int i = 0; i <= steps; ++i) {
            const double t = t0 - sweep * i / steps;
            pts.push_back(
                {static_cast<float>(cx + rx * std::cos(t)), static_cast<float>(cy + ry * std::sin(t))});
        }
        return pts;
    }

    // --- Bitmaps read from the records: decoded once, kept until freed or the play ends.
    bool ReadBitmap(wmfBMP_Read_t* r) {
        r->bmp.data = nullptr;
        r->bmp.width = r->bmp.height = 0;
        if (r->buffer == nullptr || r->length <= 0)
            return true;
        TRSBitmap dib;
        if (CopyDIBToBitmap(r->buffer, static_cast<size_t>(r->length), &dib) == 0 || dib.Width() <= 0 ||
            dib.Height() <= 0 || dib.Width() > 0xFFFF || dib.Height() > 0xFFFF)
            return true; // a bitmap we cannot read is not drawn
        const int64_t bytes = int64_t{dib.Width()} * dib.Height() * 4;
        if (fMemory.Held + fImageBytes + 2 * bytes > fMemory.Ceiling) {
            fMemory.Refused = true;
            return false;
        }
        const bool colour = dib.PixelFormat() == TRSPixelFormat::rs24RGB; // else 1-bit black and white
        std::vector<uint8_t> argb(static_cast<size_t>(bytes));
        for (int32_t y = 0; y < dib.Height(); ++y) {
            const auto* src = static_cast<const uint8_t*>(dib.GetScanLine(y));
            uint8_t* dst = argb.data() + size_t(y) * dib.Width() * 4;
            for (int32_t x = 0; x < dib.Width(); ++x) {
                const TRGB c =
                    colour ? TRGB{src[3 * x], src[3 * x + 1], src[3 * x + 2]} : dib.GetPixels(x, y);
                dst[4 * x] = c.b;
                dst[4 * x + 1] = c.g;
                dst[4 * x + 2] = c.r;
                dst[4 * x + 3] = 255;
            }
        }
        auto held = std::make_unique<TDeviceBitmap>();
        if (TGPImage::FromScan0(dib.Width(), dib.Height(), dib.Width() * 4, argb.data(), held->Image) !=
            TGPStatus::Ok)
            return true;
        held->Bytes = bytes;
        fImageBytes += bytes;
        r->bmp.width = static_cast<unsigned short>(dib.Width());
        r->bmp.height = static_cast<unsigned short>(dib.Height());
        r->bmp.data = held.get();
        fBitmaps.push_back(std::move(held));
        return true;
    }

    void FreeBitmap(wmfBMP* b) {
        auto it = std::find_if(fBitmaps.begin(), fBitmaps.end(),
                               [&](const std::unique_ptr<TDeviceBitmap>& p) { return p.get() == b->data; });
        if (it != fBitmaps.end()) {
            fImageBytes -= (*it)->Bytes;
            fBitmaps.erase(it);
        }
        b->data = nullptr;
    }

    const TGPImage* Bitmap(const wmfBMP& b) const {
        for (const auto& p : fBitmaps)
            if (p.get() == b.data)
                return p->Image.get();
        return nullptr;
    }

    TGPGraphics& G() { return fG; }
    TRSBitmap& Target() { return fTarget; }

  private:
    TRSBitmap& fTarget;
    TGPGraphics& fG;
    TLogicalFrame fFrame;
    TAllocator& fMemory;
    int64_t fWorkLeft;
    double fSX = 1, fSY = 1;
    bool fFailed = false;
    std::vector<TGPRectF> fClip;
    std::vector<std::unique_ptr<TDeviceBitmap>> fBitmaps;
    int64_t fImageBytes = 0;
};

// The device of an interpreter: its device_data holds a pointer to ours (a block of the
// interpreter's own memory, so it frees it with the rest).
TWmfDevice* DeviceOf(wmfAPI* API) {
    if (API == nullptr || API->device_data == nullptr)
        return nullptr;
    TWmfDevice* d = nullptr;
    std::memcpy(&d, API->device_data, sizeof d);
    return d;
}

// Every callback runs its body through Guard: an exception ends the play (the interpreter
// stops at its error state) and never crosses the C library's frames.
template <class TBody> void Guard(wmfAPI* API, TBody Body) {
    TWmfDevice* d = DeviceOf(API);
    if (d == nullptr || d->Failed())
        return;
    try {
        Body(*d);
    } catch (...) {
        d->Fail();
    }
    if (d->Failed())
        API->err = wmf_E_DeviceError;
}

std::vector<TGPPointF> MapAll(const TWmfDevice& d, const wmfDC* dc, const wmfD_Coord* pts, size_t n) {
    std::vector<TGPPointF> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.push_back(d.Map(dc, pts[i]));
    return out;
}

void DeviceNothing(wmfAPI*) {}

void DrawPixel(wmfAPI* API, wmfDrawPixel_t* p) {
    Guard(API, [&](TWmfDevice& d) {
        const TGPPointF a = d.Map(p->dc, p->pt);
        const float w = std::max(1.0f, static_cast<float>(p->pixel_width * d.ScaleX(p->dc)));
        const float h = std::max(1.0f, static_cast<float>(p->pixel_height * d.ScaleY(p->dc)));
        std::unique_ptr<TGPBrush> b;
        if (TGPBrush::CreateSolid(TWmfDevice::Argb(p->color), b) == TGPStatus::Ok)
            d.Clipped({a.X, a.Y, w, h}, [&] { d.G().FillRectangle(b.get(), a.X, a.Y, w, h); });
    });
}

void ArcShape(wmfAPI* API, wmfDrawArc_t* a, int Kind) { // 0 arc, 1 chord, 2 pie, 3 ellipse
    Guard(API, [&](TWmfDevice& d) {
        const bool full = Kind == 3 || (a->start.x == a->end.x && a->start.y == a->end.y);
        std::vector<TGPPointF> pts = d.Ellipse(a->dc, a->TL, a->BR, a->start, a->end, full);
        if (pts.empty())
            return;
        if (Kind == 0) {
            d.FillAndStroke(a->dc, {pts}, false, false);
            return;
        }
        if (Kind == 2 && !full) {
            const TGPPointF c0 = d.Map(a->dc, a->TL), c1 = d.Map(a->dc, a->BR);
            pts.push_back({(c0.X + c1.X) / 2, (c0.Y + c1.Y) / 2});
        }
        d.FillAndStroke(a->dc, {pts}, true, true);
    });
}
void DrawArc(wmfAPI* API, wmfDrawArc_t* a) {
    ArcShape(API, a, 0);
}
void DrawChord(wmfAPI* API, wmfDrawArc_t* a) {
    ArcShape(API, a, 1);
}
void DrawPie(wmfAPI* API, wmfDrawArc_t* a) {
    ArcShape(API, a, 2);
}
void DrawEllipse(wmfAPI* API, wmfDrawArc_t* a) {
    ArcShape(API, a, 3);
}

void DrawLine(wmfAPI* API, wmfDrawLine_t* l) {
    Guard(API, [&](TWmfDevice& d) {
        d.FillAndStroke(l->dc, {{d.Map(l->dc, l->from), d.Map(l->dc, l->to)}}, false, false);
    });
}

void PolyLine(wmfAPI* API, wmfPolyLine_t* p) {
    Guard(API, [&](TWmfDevice& d) {
        if (p->pt != nullptr)
            d.FillAndStroke(p->dc, {MapAll(d, p->dc, p->pt, p->count)}, false, false);
    });
}

void DrawPolygon(wmfAPI* API, wmfPolyLine_t* p) {
    Guard(API, [&](TWmfDevice& d) {
        if (p->pt != nullptr)
            d.FillAndStroke(p->dc, {MapAll(d, p->dc, p->pt, p->count)}, true, true);
    });
}

void DrawPolyPolygon(wmfAPI* API, wmfPolyPoly_t* p) {
    Guard(API, [&](TWmfDevice& d) {
        if (p->pt == nullptr || p->count == nullptr)
            return;
        std::vector<std::vector<TGPPointF>> figures;
        for (unsigned i = 0; i < p->npoly; ++i)
            if (p->pt[i] != nullptr)
                figures.push_back(MapAll(d, p->dc, p->pt[i], p->count[i]));
        d.FillAndStroke(p->dc, figures, true, true);
    });
}

void DrawRectangle(wmfAPI* API, wmfDrawRectangle_t* r) {
    Guard(API, [&](TWmfDevice& d) {
        const TGPPointF a = d.Map(r->dc, r->TL), b = d.Map(r->dc, r->BR);
        const float l = std::min(a.X, b.X), t = std::min(a.Y, b.Y), rr = std::max(a.X, b.X),
                    bb = std::max(a.Y, b.Y);
        // Rounded corners: the axes of the corner ellipse, device units.
        const float ex = std::min(static_cast<float>(r->width * d.ScaleX(r->dc)), rr - l) / 2;
        const float ey = std::min(static_cast<float>(r->height * d.ScaleY(r->dc)), bb - t) / 2;
        std::vector<TGPPointF> pts;
        if (ex > 0 && ey > 0) {
            const float cx[4] = {rr - ex, l + ex, l + ex, rr - ex},
                        cy[4] = {t + ey, t + ey, bb - ey, bb - ey};
            for (int q = 0; q < 4; ++q)
                for (int i = 0; i <= 16; ++i) {
                    const double th = -(q * 90.0 + i * 90.0 / 16) * M_PI / 180;
                    pts.push_back({static_cast<float>(cx[q] + ex * std::cos(th)),
                                   static_cast<float>(cy[q] + ey * std::sin(th))});
                }
        } else {
            pts = {{l, t}, {rr, t}, {rr, bb}, {l, bb}};
        }
        d.FillAndStroke(r->dc, {pts}, true, true);
    });
}

void RopDraw(wmfAPI* API, wmfROP_Draw_t* r) {
    Guard(API, [&](TWmfDevice& d) {
        const TGPPointF a = d.Map(r->dc, r->TL), b = d.Map(r->dc, r->BR);
        const float l = std::min(a.X, b.X), t = std::min(a.Y, b.Y);
        const float w = std::abs(b.X - a.X), h = std::abs(b.Y - a.Y);
        std::unique_ptr<TGPBrush> brush;
        if (r->ROP == kRopPatCopy)
            brush = d.Brush(r->dc);
        else if (r->ROP == kRopBlackness)
            TGPBrush::CreateSolid(MakeARGB(0, 0, 0, 255), brush);
        else if (r->ROP == kRopWhiteness)
            TGPBrush::CreateSolid(MakeARGB(255, 255, 255, 255), brush);
        if (brush) // other raster operations combine with the target: not drawn
            d.Clipped({l, t, w, h}, [&] { d.G().FillRectangle(brush.get(), l, t, w, h); });
    });
}

void BmpRead(wmfAPI* API, wmfBMP_Read_t* r) {
    Guard(API, [&](TWmfDevice& d) {
        if (!d.ReadBitmap(r))
            d.Fail();
    });
}

void BmpFree(wmfAPI* API, wmfBMP* b) {
    TWmfDevice* d = DeviceOf(API);
    if (d != nullptr && b != nullptr)
        d->FreeBitmap(b);
}

void BmpDraw(wmfAPI* API, wmfBMP_Draw_t* b) {
    Guard(API, [&](TWmfDevice& d) {
        const TGPImage* image = d.Bitmap(b->bmp);
        if (image == nullptr)
            return;
        const unsigned cx = std::min<unsigned>(b->crop.x, b->bmp.width);
        const unsigned cy = std::min<unsigned>(b->crop.y, b->bmp.height);
        const unsigned cw = std::min<unsigned>(b->crop.w, b->bmp.width - cx);
        const unsigned ch = std::min<unsigned>(b->crop.h, b->bmp.height - cy);
        if (cw == 0 || ch == 0)
            return;
        const TGPPointF at = d.Map(b->dc, b->pt);
        wmfD_Coord far{static_cast<float>(b->pt.x + cw * b->pixel_width),
                       static_cast<float>(b->pt.y + ch * b->pixel_height)};
        const TGPPointF to = d.Map(b->dc, far);
        const float l = std::min(at.X, to.X), t = std::min(at.Y, to.Y);
        const float w = std::abs(to.X - at.X), h = std::abs(to.Y - at.Y);
        std::unique_ptr<TGPImage> part;
        const TGPImage* draw = image;
        if (cw != b->bmp.width || ch != b->bmp.height) {
            std::vector<uint8_t> rows(size_t{cw} * ch * 4);
            for (unsigned y = 0; y < ch; ++y)
                for (unsigned x = 0; x < cw; ++x) {
                    const TGPARGB c =
                        image->Pixel(static_cast<int32_t>(cx + x), static_cast<int32_t>(cy + y));
                    uint8_t* p = rows.data() + (size_t{y} * cw + x) * 4;
                    p[0] = c & 0xFF, p[1] = (c >> 8) & 0xFF, p[2] = (c >> 16) & 0xFF, p[3] = c >> 24;
                }
            if (TGPImage::FromScan0(cw, ch, cw * 4, rows.data(), part) != TGPStatus::Ok)
                return;
            draw = part.get();
        }
        // Stretched as the format's default stretch mode does: each pixel a block of its colour.
        const TGPInterpolationMode mode = d.G().InterpolationMode();
        d.G().SetInterpolationMode(TGPInterpolationMode::NearestNeighbor);
        d.Clipped({l, t, w, h}, [&] { d.G().DrawImageRect(draw, l, t, w, h); });
        d.G().SetInterpolationMode(mode);
    });
}

void DrawText(wmfAPI* API, wmfDrawText_t* t) {
    Guard(API, [&](TWmfDevice& d) {
        if (t->str == nullptr || t->str[0] == 0)
            return;
        const wmfDC* dc = t->dc;
        const wmfFont* f = dc->font;
        const double em = t->font_height * d.ScaleY(dc);
        if (!(em >= 1) || em > 1e5)
            return;
        std::unique_ptr<TGPFontFamily> family;
        if (f == nullptr || f->lfFaceName == nullptr ||
            TGPFontFamily::Create(f->lfFaceName, family) != TGPStatus::Ok)
            TGPFontFamily::GenericSansSerif(family);
        if (!family)
            return;
        int32_t style = GPFontStyleRegular;
        if (f != nullptr) {
            if (f->lfWeight >= 600)
                style |= GPFontStyleBold;
            if (f->lfItalic)
                style |= GPFontStyleItalic;
            if (f->lfUnderline)
                style |= GPFontStyleUnderline;
            if (f->lfStrikeOut)
                style |= GPFontStyleStrikeout;
        }
        std::unique_ptr<TGPFont> font;
        std::unique_ptr<TGPStringFormat> format;
        std::unique_ptr<TGPBrush> brush;
        if (TGPFont::Create(*family, static_cast<float>(em), style, font) != TGPStatus::Ok ||
            TGPStringFormat::GenericTypographic(format) != TGPStatus::Ok ||
            TGPBrush::CreateSolid(TWmfDevice::Argb(dc->textcolor), brush) != TGPStatus::Ok)
            return;
        const std::string text = Win1252ToUTF8(t->str);
        TGPRectF box;
        if (d.G().MeasureString(text, font.get(), {0, 0, 0, 0}, format.get(), box) != TGPStatus::Ok)
            return;
        // The reference point's place on the text by the context's alignment.
        float dx = 0, dy = 0;
        const unsigned h = dc->textalign & kAlignCenter, v = dc->textalign & kAlignBaseline;
        if (h == kAlignCenter)
            dx = -box.Width / 2;
        else if (h == kAlignRight)
            dx = -box.Width;
        if (v == kAlignBaseline)
            dy = -static_cast<float>(em * 0.93); // the ascent of the usual sans faces
        else if (v == kAlignBottom)
            dy = -box.Height;
        const TGPPointF at = d.Map(dc, t->pt);
        const double angle = f != nullptr ? -f->lfEscapement / 10.0 : 0;
        const float reach = box.Width + box.Height;
        d.Clipped({at.X - reach, at.Y - reach, 2 * reach, 2 * reach}, [&] {
            TGPMatrix saved;
            d.G().GetWorldTransform(saved);
            d.G().TranslateWorldTransform(at.X, at.Y);
            if (angle != 0)
                d.G().RotateWorldTransform(static_cast<float>(angle));
            if (dc->bgmode == kBkOpaque) {
                std::unique_ptr<TGPBrush> back;
                if (TGPBrush::CreateSolid(TWmfDevice::Argb(dc->bgcolor), back) == TGPStatus::Ok)
                    d.G().FillRectangle(back.get(), dx, dy, box.Width, box.Height);
            }
            d.G().DrawString(text, font.get(), {dx, dy, 0, 0}, format.get(), brush.get());
            d.G().SetWorldTransform(saved);
        });
    });
}

void RegionClip(wmfAPI* API, wmfPolyRectangle_t* r) {
    Guard(API, [&](TWmfDevice& d) {
        std::vector<TGPRectF> rects;
        if (r->TL != nullptr && r->BR != nullptr)
            for (unsigned i = 0; i < r->count; ++i) {
                const TGPPointF a = d.Map(r->dc, r->TL[i]), b = d.Map(r->dc, r->BR[i]);
                rects.push_back(
                    {std::min(a.X, b.X), std::min(a.Y, b.Y), std::abs(b.X - a.X), std::abs(b.Y - a.Y)});
            }
        // A region of many bands is clipped by its box beyond this many (each band draws again).
        constexpr size_t kMaxBands = 64;
        if (rects.size() > kMaxBands) {
            float x0 = rects[0].X, y0 = rects[0].Y, x1 = x0 + rects[0].Width, y1 = y0 + rects[0].Height;
            for (const TGPRectF& q : rects) {
                x0 = std::min(x0, q.X), y0 = std::min(y0, q.Y);
                x1 = std::max(x1, q.X + q.Width), y1 = std::max(y1, q.Y + q.Height);
            }
            rects = {{x0, y0, x1 - x0, y1 - y0}};
        }
        d.SetClip(std::move(rects));
    });
}

void RegionPaint(wmfAPI* API, wmfPolyRectangle_t* r) {
    Guard(API, [&](TWmfDevice& d) {
        std::unique_ptr<TGPBrush> brush = d.Brush(r->dc);
        if (!brush || r->TL == nullptr || r->BR == nullptr)
            return;
        for (unsigned i = 0; i < r->count; ++i) {
            const TGPPointF a = d.Map(r->dc, r->TL[i]), b = d.Map(r->dc, r->BR[i]);
            const float l = std::min(a.X, b.X), t = std::min(a.Y, b.Y);
            const float w = std::abs(b.X - a.X), h = std::abs(b.Y - a.Y);
            d.Clipped({l, t, w, h}, [&] { d.G().FillRectangle(brush.get(), l, t, w, h); });
        }
    });
}

void RegionFrame(wmfAPI* API, wmfPolyRectangle_t* r) {
    Guard(API, [&](TWmfDevice& d) {
        std::unique_ptr<TGPBrush> brush = d.Brush(r->dc);
        if (!brush || r->TL == nullptr || r->BR == nullptr)
            return;
        const float fw = std::max(1.0f, static_cast<float>(r->width * d.ScaleX(r->dc)));
        const float fh = std::max(1.0f, static_cast<float>(r->height * d.ScaleY(r->dc)));
        for (unsigned i = 0; i < r->count; ++i) {
            const TGPPointF a = d.Map(r->dc, r->TL[i]), b = d.Map(r->dc, r->BR[i]);
            const float l = std::min(a.X, b.X), t = std::min(a.Y, b.Y);
            const float w = std::abs(b.X - a.X), h = std::abs(b.Y - a.Y);
            d.Clipped({l, t, w, h}, [&] {
                d.G().FillRectangle(brush.get(), l, t, w, fh);
                d.G().FillRectangle(brush.get(), l, t + h - fh, w, fh);
                d.G().FillRectangle(brush.get(), l, t, fw, h);
                d.G().FillRectangle(brush.get(), l + w - fw, t, fw, h);
            });
        }
    });
}

void FloodNothing(wmfAPI*, wmfFlood_t*) {} // flood fills read the target back: not drawn
void UserDataNothing(wmfAPI*, wmfUserData_t*) {}

// Called by the interpreter at its creation: our table of device calls.
void InstallDevice(wmfAPI* API) {
    auto* fr = static_cast<wmfFunctionReference*>(wmf_calloc(API, 1, sizeof(wmfFunctionReference)));
    if (fr == nullptr)
        return;
    fr->device_open = DeviceNothing;
    fr->device_close = DeviceNothing;
    fr->device_begin = DeviceNothing;
    fr->device_end = DeviceNothing;
    fr->flood_interior = FloodNothing;
    fr->flood_exterior = FloodNothing;
    fr->draw_pixel = DrawPixel;
    fr->draw_pie = DrawPie;
    fr->draw_chord = DrawChord;
    fr->draw_arc = DrawArc;
    fr->draw_ellipse = DrawEllipse;
    fr->draw_line = DrawLine;
    fr->poly_line = PolyLine;
    fr->draw_polygon = DrawPolygon;
    fr->draw_polypolygon = DrawPolyPolygon;
    fr->draw_rectangle = DrawRectangle;
    fr->rop_draw = RopDraw;
    fr->bmp_draw = BmpDraw;
    fr->bmp_read = BmpRead;
    fr->bmp_free = BmpFree;
    fr->draw_text = DrawText;
    fr->udata_init = UserDataNothing;
    fr->udata_copy = UserDataNothing;
    fr->udata_set = UserDataNothing;
    fr->udata_free = UserDataNothing;
    fr->region_frame = RegionFrame;
    fr->region_paint = RegionPaint;
    fr->region_clip = RegionClip;
    API->function_reference = fr;
}

// Fonts: the interpreter asks for a width to size its text boxes; we draw text ourselves.
void FontMapNothing(wmfAPI*, wmfFont*) {}
float FontStringWidth(wmfAPI*, wmfFont*, char* Text) {
    return Text != nullptr ? 0.55f * static_cast<float>(std::strlen(Text)) : 0.0f;
}

// Stops the interpreter once our device has failed or the allocator refused.
struct TStatus {
    TWmfDevice* Device = nullptr;
    TAllocator* Memory = nullptr;
};
int StatusCheck(void* Context, float) {
    const auto* s = static_cast<TStatus*>(Context);
    return (s->Device != nullptr && s->Device->Failed()) || s->Memory->Refused ? 1 : 0;
}

// The interpreter, destroyed with everything it holds.
struct TApiCloser {
    void operator()(wmfAPI* API) const { wmf_lite_destroy(API); }
};

} // namespace

TRSWMFPlayLimits WMFPlayLimits(size_t FileBytes, int32_t Width, int32_t Height) {
    TRSWMFPlayLimits l;
    l.MemoryBytes =
        std::max<int64_t>(32 * kMiB, 256 * static_cast<int64_t>(std::min<size_t>(FileBytes, kMiB << 10)));
    l.WorkPixels = 1024 * int64_t{std::max(Width, 0)} * std::max(Height, 0) + (int64_t{1} << 24);
    return l;
}

bool PlayWMF(const TRSMetafile& Meta, TRSBitmap& Target) {
    if (!Meta.IsWMF() || Target.Width() <= 0 || Target.Height() <= 0)
        return false;
    const TWalk walk = WalkRecords(Meta.Bytes());
    if (!walk.Ok || !walk.Frame.Valid())
        return false;
    TRSCanvas* canvas = Target.RSCanvas();
    if (canvas == nullptr || canvas->Graphics() == nullptr)
        return false;
    TGPGraphics& g = *canvas->Graphics();
    g.SetSmoothingMode(TGPSmoothingMode::AntiAlias);
    g.ResetClip();

    // The interpreter reads a copy whose header states the largest record and the size our
    // walk found: a header claiming more cannot make it allocate more.
    std::vector<uint8_t> bytes = Meta.Bytes();
    const size_t h = walk.HeaderAt;
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(h + 6, static_cast<uint32_t>((bytes.size() - h) / 2));
    put32(h + 12, walk.LargestWords);
    if (h != 0) { // the placeable header's checksum, which nothing else depends on
        uint16_t sum = 0;
        for (size_t i = 0; i < 20; i += 2)
            sum ^= static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8);
        bytes[20] = static_cast<uint8_t>(sum);
        bytes[21] = static_cast<uint8_t>(sum >> 8);
    }

    const TRSWMFPlayLimits limits = WMFPlayLimits(bytes.size(), Target.Width(), Target.Height());
    TAllocator memory;
    memory.Ceiling = limits.MemoryBytes;
    wmfAPI_Options options{};
    options.context = &memory;
    options.malloc = CountedAlloc;
    options.realloc = CountedRealloc;
    options.free = CountedFree;
    options.function = InstallDevice;
    const unsigned long flags =
        WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI* raw = nullptr;
    const wmf_error_t created = wmf_lite_create(&raw, flags, &options);
    std::unique_ptr<wmfAPI, TApiCloser> api(raw);
    if (created != wmf_E_None || !api || api->function_reference == nullptr)
        return false;

    auto* fonts = static_cast<wmfFontData*>(wmf_calloc(api.get(), 1, sizeof(wmfFontData)));
    auto* slot = wmf_malloc(api.get(), sizeof(TWmfDevice*));
    if (fonts == nullptr || slot == nullptr)
        return false;
    fonts->map = FontMapNothing;
    fonts->stringwidth = FontStringWidth;
    api->font_data = fonts;

    TWmfDevice device(Target, g, walk.Frame, memory, limits.WorkPixels);
    TWmfDevice* devicePtr = &device;
    std::memcpy(slot, &devicePtr, sizeof devicePtr);
    api->device_data = slot;
    TStatus status{&device, &memory};
    wmf_status_function(api.get(), &status, StatusCheck);

    const bool opened = wmf_mem_open(api.get(), bytes.data(), static_cast<long>(bytes.size())) == wmf_E_None;
    bool ok = opened && wmf_header_read(api.get()) == wmf_E_None;
    wmfD_Rect box{};
    ok = ok && wmf_scan(api.get(), 0, &box) == wmf_E_None;
    ok = ok && wmf_play(api.get(), 0, &box) == wmf_E_None;
    ok = ok && !device.Failed() && !memory.Refused;
    g.ResetClip();
    canvas->Flush();
    // The device goes before the interpreter frees the block that points to it.
    api->device_data = nullptr;
    wmf_free(api.get(), slot);
    if (opened)
        wmf_mem_close(api.get());
    return ok;
}

void RegisterWMFAndEMFPlayer() {
    SetMetafilePlayer([](const TRSMetafile& Meta, TRSBitmap& Target) {
        if (Meta.IsWMF())
            return PlayWMF(Meta, Target);
        return Meta.IsEMF() ? PlayEMF(Meta, Target) : false;
    });
}

} // namespace rs
