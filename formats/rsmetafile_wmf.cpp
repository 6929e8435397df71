// The Windows-metafile player: libwmf's interpreter walks the records and keeps the device
// context (mapping, objects, saved contexts, regions); its device-layer table (the IPA) is
// ours and draws every call through the metafile players' shared GDI unit (rsmetafile_gdi),
// on the target's antialiased canvas as the enhanced-metafile player does.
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
#include <set>
#include <string>
#include <vector>

#include "codepage.h"
#include "rsmetafile_gdi.h"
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
constexpr uint16_t kMetaCreatePatternBrush = 0x01F9;
constexpr uint16_t kMetaDibCreatePatternBrush = 0x0142;
constexpr uint16_t kMetaCreateBrushIndirect = 0x02FC;
constexpr uint16_t kMetaCreatePenIndirect = 0x02FA;
constexpr uint16_t kMetaCreateFontIndirect = 0x02FB;
constexpr uint16_t kMetaCreateRegion = 0x06FF;
constexpr uint16_t kMetaCreatePalette = 0x00F7;
constexpr uint16_t kMetaDeleteObject = 0x01F0;
constexpr uint16_t kMetaSelectPalette = 0x0234;
constexpr uint16_t kMetaSetPalEntries = 0x0037;
constexpr uint16_t kMetaAnimatePalette = 0x0436;
constexpr uint16_t kMetaResizePalette = 0x0139;
// The colour-important count of the bitmaps we make of monochrome pattern brushes: no real
// bitmap header of two colours holds it, so the device knows them as monochrome.
constexpr uint32_t kMonoPatternMark = 0x4F4E4F4D;
constexpr int64_t kMiB = int64_t{1} << 20;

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
    uint16_t Inch = 0; // units an inch of a placeable box (0: none)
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
        w.Inch = MetaU16(d, n, 14);
        if (w.Inch == 0)
            w.Frame = {};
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

void PutLE(std::vector<uint8_t>& B, uint32_t V, int Bytes) {
    for (int i = 0; i < Bytes; ++i)
        B.push_back(static_cast<uint8_t>(V >> (8 * i)));
}

// A record of Function with Params, appended to B.
void PutRecord(std::vector<uint8_t>& B, uint16_t Function, const std::vector<uint8_t>& Params) {
    PutLE(B, static_cast<uint32_t>(3 + Params.size() / 2), 4);
    PutLE(B, Function, 2);
    B.insert(B.end(), Params.begin(), Params.end());
}

// The interpreter does not read the bitmap of the older pattern-brush record (a device bitmap:
// its header, 18 bytes nothing reads, then rows of whole words, top row first): each becomes
// the device-independent pattern-brush record, which it hands to our device, taking the same
// object slot. One bit a pixel is marked monochrome (the context's text and background
// colours paint it, as the enhanced player's monochrome brushes); 24 and 32 bits keep their
// colours; other depths or no pixels give the grey brush of a pattern we cannot read.
// Returns the new record's function, 0 when the pattern runs past its record (the file is
// damaged).
uint16_t DevicePatternAsDib(const uint8_t* P, size_t N, std::vector<uint8_t>& Params) {
    Params.clear();
    if (N < 32)
        return 0;
    const int32_t w = MetaI16(P, N, 2), h = MetaI16(P, N, 4);
    const uint8_t planes = P[8], bits = P[9];
    if (w <= 0 || h <= 0 || planes != 1 || (bits != 1 && bits != 24 && bits != 32)) {
        for (const uint32_t v : {0u, 0x8080u, 0x80u, 0u}) // solid grey
            PutLE(Params, v, 2);
        return kMetaCreateBrushIndirect;
    }
    const size_t stride = ((size_t(w) * bits + 15) >> 4) << 1;
    if (stride * size_t(h) > N - 32)
        return 0;
    const size_t dstride = ((size_t(w) * bits + 31) >> 5) << 2;
    PutLE(Params, 5, 2); // a DIB pattern of its own colours
    PutLE(Params, 0, 2);
    const bool mono = bits == 1;
    for (const uint32_t v : {40u, uint32_t(w), uint32_t(h)})
        PutLE(Params, v, 4);
    PutLE(Params, 1, 2);
    PutLE(Params, bits, 2);
    for (const uint32_t v :
         {0u, uint32_t(dstride * size_t(h)), 0u, 0u, mono ? 2u : 0u, mono ? kMonoPatternMark : 0u})
        PutLE(Params, v, 4);
    if (mono) {
        PutLE(Params, 0, 4);        // 0 bits: black (the text colour paints them)
        PutLE(Params, 0xFFFFFF, 4); // 1 bits: white (the background colour)
    }
    for (int32_t y = h - 1; y >= 0; --y) { // bottom row first
        const uint8_t* row = P + 32 + size_t(y) * stride;
        Params.insert(Params.end(), row, row + std::min(stride, dstride));
        Params.resize(Params.size() + (dstride - std::min(stride, dstride)), 0);
    }
    return kMetaDibCreatePatternBrush;
}

// The logical palettes of the file as its records make, change, select and delete them,
// followed object slot by object slot (each new object takes the lowest free slot), so that
// a pattern brush whose colour table holds palette indices can be given the colours they
// name.
class TPaletteTracker {
  public:
    // Follows the record of Function with its Params (Size bytes).
    void Record(uint16_t Function, const uint8_t* P, size_t N) {
        switch (Function) {
        case kMetaCreatePalette: {
            auto pal = std::make_shared<std::vector<uint32_t>>();
            const uint32_t count = std::min<uint32_t>(MetaU16(P, N, 2), kMaxEntries);
            for (uint32_t i = 0; i < count && 4 + 4 * size_t{i} + 4 <= N; ++i)
                pal->push_back(MetaU32(P, N, 4 + 4 * size_t{i}) & 0xFFFFFF);
            Take(std::move(pal));
            break;
        }
        case kMetaCreatePatternBrush:
        case kMetaDibCreatePatternBrush:
        case kMetaCreateBrushIndirect:
        case kMetaCreatePenIndirect:
        case kMetaCreateFontIndirect:
        case kMetaCreateRegion:
            Take(nullptr);
            break;
        case kMetaDeleteObject: {
            const size_t slot = MetaU16(P, N, 0);
            if (slot < fSlots.size() && fSlots[slot].Used) {
                fSlots[slot] = {false, nullptr};
                fFree.insert(slot);
            }
            break;
        }
        case kMetaSelectPalette: {
            const size_t slot = MetaU16(P, N, 0);
            if (slot < fSlots.size() && fSlots[slot].Palette != nullptr)
                fSelected = fSlots[slot].Palette;
            break;
        }
        case kMetaSetPalEntries:
        case kMetaAnimatePalette:
            if (fSelected != nullptr) {
                const uint32_t start = MetaU16(P, N, 0), count = MetaU16(P, N, 2);
                for (uint32_t i = 0; i < count && start + i < fSelected->size() && 4 + 4 * size_t{i} + 4 <= N;
                     ++i)
                    (*fSelected)[start + i] = MetaU32(P, N, 4 + 4 * size_t{i}) & 0xFFFFFF;
            }
            break;
        case kMetaResizePalette:
            if (fSelected != nullptr)
                fSelected->resize(std::min<uint32_t>(MetaU16(P, N, 0), kMaxEntries), 0);
            break;
        default:
            break;
        }
    }

    // The selected palette, or the default one.
    const std::vector<uint32_t>& Selected() const {
        return fSelected != nullptr ? *fSelected : gdi::GdiDefaultPalette();
    }

  private:
    static constexpr uint32_t kMaxEntries = 1024;
    struct TSlot {
        bool Used = false;
        std::shared_ptr<std::vector<uint32_t>> Palette;
    };
    // The lowest free slot: one a deleted object left, else a new one at the end (a file of
    // many objects costs no walk over the table for each).
    void Take(std::shared_ptr<std::vector<uint32_t>> Palette) {
        if (!fFree.empty()) {
            fSlots[*fFree.begin()] = {true, std::move(Palette)};
            fFree.erase(fFree.begin());
            return;
        }
        if (fSlots.size() < 0x10000)
            fSlots.push_back({true, std::move(Palette)});
    }
    std::vector<TSlot> fSlots;
    std::set<size_t> fFree;                           // the slots below fSlots.size() that no object holds
    std::shared_ptr<std::vector<uint32_t>> fSelected; // nullptr: the default palette
};

// A device-independent pattern brush whose colour table holds 16-bit indices into the
// selected palette (colour usage 1) as one of colours (usage 0) with the palette's entries;
// false (Params untouched) when it is no such brush or its table runs past the record.
bool PaletteIndexPatternAsColours(const uint8_t* P, size_t N, const std::vector<uint32_t>& Palette,
                                  std::vector<uint8_t>& Params) {
    if (N < 4 + 12 || MetaU16(P, N, 2) != 1 || MetaU16(P, N, 0) == 3)
        return false; // colours already, or a device pattern (whose usage does not count)
    const uint8_t* d = P + 4;
    const size_t n = N - 4;
    const uint32_t hsize = MetaU32(d, n, 0);
    uint32_t bits = 0, used = 0;
    if (hsize == 12) {
        bits = MetaU16(d, n, 10);
    } else if (hsize >= 40) {
        bits = MetaU16(d, n, 14);
        used = MetaU32(d, n, 32);
    } else {
        return false;
    }
    if (bits == 0 || bits > 8)
        return false; // no colour table
    const uint32_t most = 1u << bits;
    const uint32_t count = used == 0 || used > most ? most : used;
    if (hsize > n || size_t{count} * 2 > n - hsize)
        return false;
    const size_t entry = hsize == 12 ? 3 : 4;
    Params.assign(P, P + 4 + hsize);
    Params[2] = 0; // colours now
    Params[3] = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t index = MetaU16(d, n, hsize + 2 * size_t{i});
        const uint32_t c = Palette.empty() ? 0 : Palette[std::min(index, Palette.size() - 1)];
        Params.push_back(static_cast<uint8_t>(c >> 16)); // blue, green, red
        Params.push_back(static_cast<uint8_t>(c >> 8));
        Params.push_back(static_cast<uint8_t>(c));
        if (entry == 4)
            Params.push_back(0);
    }
    Params.insert(Params.end(), d + hsize + size_t{count} * 2, d + n);
    if (Params.size() % 2 != 0)
        Params.push_back(0); // records are whole words
    return true;
}

// The file's records with every older pattern-brush record made a DIB one and every pattern
// brush of palette indices made one of the colours they name; false when one of them is
// damaged. Walk.Ok records only.
bool RewritePatternBrushes(const std::vector<uint8_t>& In, size_t HeaderAt, std::vector<uint8_t>& Out) {
    const uint8_t* d = In.data();
    const size_t n = In.size();
    Out.assign(In.begin(), In.begin() + static_cast<std::ptrdiff_t>(HeaderAt + 18));
    std::vector<uint8_t> params;
    TPaletteTracker palettes;
    size_t at = HeaderAt + 18;
    while (at + 6 <= n) {
        const size_t bytes = size_t{MetaU32(d, n, at)} * 2;
        const uint16_t fn = MetaU16(d, n, at + 4);
        if (fn == kMetaCreatePatternBrush) {
            const uint16_t made = DevicePatternAsDib(d + at + 6, bytes - 6, params);
            if (made == 0)
                return false;
            PutRecord(Out, made, params);
        } else if (fn == kMetaDibCreatePatternBrush &&
                   PaletteIndexPatternAsColours(d + at + 6, bytes - 6, palettes.Selected(), params)) {
            PutRecord(Out, fn, params);
        } else {
            Out.insert(Out.end(), d + at, d + at + bytes);
        }
        palettes.Record(fn, d + at + 6, bytes - 6);
        at += bytes;
        if (fn == 0)
            break;
    }
    Out.insert(Out.end(), d + at, d + n); // whatever follows the end record
    return true;
}

// ---------------------------------------------------------------------------------------
// The interpreter's memory: every block carries its size in front, the total is counted and
// held under the ceiling, and so is the number of blocks held at once: the interpreter looks
// each block it frees up in a list of all it holds, so a file that makes it hold many (states
// saved without end, objects never deleted) would make every later call slower.

// The most blocks the interpreter may hold at once; a file needs a few for its object table
// and buffers and one or two for each state it saves and object it holds.
constexpr int64_t kMaxWmfBlocks = 4096;

struct TAllocator {
    int64_t Ceiling = 0;
    int64_t Held = 0;
    int64_t Peak = 0;
    int64_t Blocks = 0;
    bool Refused = false;
};

constexpr size_t kBlockHead = 16; // keeps the payload aligned for any type

void* CountedAlloc(void* Context, size_t Size) {
    auto* a = static_cast<TAllocator*>(Context);
    if (Size > static_cast<size_t>(a->Ceiling) || a->Held + static_cast<int64_t>(Size) > a->Ceiling ||
        a->Blocks >= kMaxWmfBlocks) {
        a->Refused = true;
        return nullptr;
    }
    auto* p = static_cast<uint8_t*>(std::malloc(Size + kBlockHead));
    if (p == nullptr) {
        a->Refused = true;
        return nullptr;
    }
    std::memcpy(p, &Size, sizeof Size);
    ++a->Blocks;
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
    --a->Blocks;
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
// The device: each call of the interpreter becomes a context of the shared GDI unit whose
// world transform takes the interpreter's device units to target pixels, and a call of its
// device.

// A bitmap the interpreter read from a record: its bytes, and the shared unit's view of them.
struct TDeviceBitmap {
    std::vector<uint8_t> Bytes;
    gdi::TGdiDib Dib;
    bool Mono = false; // a monochrome pattern brush's (text and background colours paint it)
};

uint32_t ColorRef(const wmfRGB& c) {
    return uint32_t{c.r} | uint32_t{c.g} << 8 | uint32_t{c.b} << 16;
}

class TWmfDevice {
  public:
    // Placeable files: the box in the interpreter's device units (points: it plays them at 72
    // units an inch); else the picture is the first window the drawing calls see.
    TWmfDevice(TRSBitmap& Target, const TWalk& Walk, TAllocator& Memory, int64_t Work)
        : fGdi(Target, gdi::TGdiXForm{}, 1, 1), fTarget(Target), fMemory(Memory) {
        fGdi.SetWorkLimit(Work);
        if (Walk.Inch != 0) {
            fFrameW = std::abs(Walk.Frame.Right - Walk.Frame.Left) * 72 / Walk.Inch;
            fFrameH = std::abs(Walk.Frame.Bottom - Walk.Frame.Top) * 72 / Walk.Inch;
        }
    }

    bool Start() { return fGdi.Start(); }
    void Finish() { fGdi.Finish(); }
    bool Failed() const { return fFailed || fGdi.WorkSpent(); }
    void Fail() { fFailed = true; }
    gdi::TGdiDevice& Gdi() { return fGdi; }

    // The shared unit's context for a call: the world transform takes the interpreter's device
    // units (y down, its mapping of the file's window already applied) onto the target, the
    // picture's box filling it; the pen, brush, font, colours, modes and clipping of the call.
    gdi::TGdiDC Context(const wmfDC* dc) {
        if (!(fFrameW > 0) || !(fFrameH > 0)) {
            // The picture of a file without a placeable box: its window in device units.
            fFrameW = std::abs(dc->Window.width * dc->pixel_width);
            fFrameH = std::abs(dc->Window.height * dc->pixel_height);
        }
        gdi::TGdiDC c;
        c.World = {Finite(fTarget.Width() / fFrameW), 0, 0, Finite(fTarget.Height() / fFrameH), 0, 0};
        c.MapMode = gdi::kMapText;
        if (dc->pen != nullptr) {
            c.Pen.Style = dc->pen->lopnStyle;
            c.Pen.Width = std::isfinite(dc->pen->width) ? dc->pen->width : 0;
            c.Pen.Color = ColorRef(dc->pen->lopnColor);
        } else {
            c.Pen.Style = gdi::kPenNull;
        }
        if (dc->brush != nullptr) {
            c.Brush.Style = dc->brush->lbStyle;
            c.Brush.Color = ColorRef(dc->brush->lbColor);
            c.Brush.Hatch = dc->brush->lbHatch;
            if (c.Brush.Style == gdi::kBrushPattern || c.Brush.Style == gdi::kBrushDibPattern ||
                c.Brush.Style == gdi::kBrushDibPatternPt) {
                // Tiled from the target's corner (the format keeps no brush origin), through
                // the shared unit as the enhanced player's pattern brushes; one whose bitmap we
                // could not read paints grey.
                c.Brush.Style = gdi::kBrushDibPatternPt;
                c.Brush.Color = 0x808080;
                if (const TDeviceBitmap* b = HeldBitmap(dc->brush->bmp)) {
                    c.Brush.Pattern = std::shared_ptr<const gdi::TGdiDib>(std::shared_ptr<void>(), &b->Dib);
                    c.Brush.Mono = b->Mono;
                } else {
                    c.Brush.Style = gdi::kBrushSolid;
                }
            }
        } else {
            c.Brush.Style = gdi::kBrushNull;
        }
        if (dc->font != nullptr) {
            c.Font.Weight = dc->font->lfWeight;
            c.Font.Italic = dc->font->lfItalic != 0;
            c.Font.Underline = dc->font->lfUnderline != 0;
            c.Font.StrikeOut = dc->font->lfStrikeOut != 0;
            c.Font.Escapement = dc->font->lfEscapement;
            if (dc->font->lfFaceName != nullptr)
                c.Font.Face = Win1252ToUTF8(dc->font->lfFaceName);
        }
        c.TextColor = ColorRef(dc->textcolor);
        c.BkColor = ColorRef(dc->bgcolor);
        c.BkMode = dc->bgmode == gdi::kBkTransparent ? gdi::kBkTransparent : gdi::kBkOpaque;
        c.PolyFillMode = dc->polyfillmode == gdi::kFillWinding ? gdi::kFillWinding : gdi::kFillAlternate;
        c.TextAlign = dc->textalign;
        c.Clip = fClip;
        return c;
    }

    // The clipping region of the interpreter's context, in its device units (none: the whole
    // target).
    void SetClip(const wmfDC* dc, const std::vector<TDRect>& Rects) {
        if (Rects.empty()) {
            fClip.SetWhole();
            return;
        }
        const gdi::TGdiXForm f = Context(dc).World;
        std::vector<TRect> px;
        px.reserve(Rects.size());
        for (const TDRect& r : Rects) {
            const TDPoint a = f.Apply(r.Left, r.Top), b = f.Apply(r.Right, r.Bottom);
            px.emplace_back(Pixel(std::min(a.X, b.X)), Pixel(std::min(a.Y, b.Y)), Pixel(std::max(a.X, b.X)),
                            Pixel(std::max(a.Y, b.Y)));
        }
        gdi::TGdiRegion region;
        if (fGdi.CombineRegion(region, px, gdi::kRgnCopy))
            fClip = region;
    }

    // Draws figures of device-unit points with the call's pen and brush.
    void Shape(const wmfDC* dc, std::vector<gdi::TGdiFigure> Figures, bool Fill, bool Stroke) {
        fGdi.Draw(Context(dc), Figures, Fill, Stroke);
    }

    // Points of the interpreter (device units) in target pixels.
    std::vector<TDPoint> Points(const wmfDC* dc, const wmfD_Coord* Pts, size_t N) {
        const gdi::TGdiXForm f = Context(dc).World;
        std::vector<TDPoint> out;
        out.reserve(N);
        for (size_t i = 0; i < N; ++i)
            out.push_back(f.Apply(Pts[i].x, Pts[i].y));
        return out;
    }

    // A blit of the call's context over the device-unit box (X, Y, W, H).
    void Blit(const wmfDC* dc, double X, double Y, double W, double H, const gdi::TGdiDib* Source, int32_t SX,
              int32_t SY, int32_t SW, int32_t SH, uint32_t Rop) {
        fGdi.Blit(Context(dc), X, Y, W, H, Source, SX, SY, SW, SH, Rop);
    }

    // --- Bitmaps read from the records: kept until freed or the play ends, counted against
    // the interpreter's memory ceiling.
    bool ReadBitmap(wmfBMP_Read_t* r) {
        r->bmp.data = nullptr;
        r->bmp.width = r->bmp.height = 0;
        if (r->buffer == nullptr || r->length <= 0)
            return true;
        const size_t n = static_cast<size_t>(r->length);
        if (fMemory.Held + fBitmapBytes + static_cast<int64_t>(n) > fMemory.Ceiling) {
            fMemory.Refused = true;
            return false;
        }
        auto held = std::make_unique<TDeviceBitmap>();
        held->Bytes.assign(r->buffer, r->buffer + n);
        const uint8_t* d = held->Bytes.data();
        // The pixels follow the header, the masks of a small bit-field header and the colours.
        const uint32_t hsize = MetaU32(d, n, 0);
        size_t at = hsize;
        uint32_t colours = 0, entry = 4;
        if (hsize == 12) {
            const uint16_t bits = MetaU16(d, n, 10);
            colours = bits <= 8 ? 1u << bits : 0;
            entry = 3;
        } else {
            const uint16_t bits = MetaU16(d, n, 14);
            const uint32_t used = MetaU32(d, n, 32);
            if (MetaU32(d, n, 16) == 3 && hsize == 40)
                at += 12;
            if (bits <= 8)
                colours = used == 0 || used > (1u << bits) ? 1u << bits : used;
        }
        at += size_t{colours} * entry;
        if (hsize < 12 || at > n || held->Dib.Parse(d, n, d + at, n - at) != gdi::TGdiDibStatus::Ok ||
            held->Dib.Width() > 0xFFFF || held->Dib.Height() > 0xFFFF)
            return true; // a bitmap we cannot read is not drawn
        held->Mono = hsize == 40 && MetaU16(d, n, 14) == 1 && MetaU32(d, n, 36) == kMonoPatternMark;
        r->bmp.width = static_cast<unsigned short>(held->Dib.Width());
        r->bmp.height = static_cast<unsigned short>(held->Dib.Height());
        r->bmp.data = held.get();
        fBitmapBytes += static_cast<int64_t>(n);
        fBitmaps.push_back(std::move(held));
        return true;
    }

    void FreeBitmap(wmfBMP* b) {
        auto it = std::find_if(fBitmaps.begin(), fBitmaps.end(),
                               [&](const std::unique_ptr<TDeviceBitmap>& p) { return p.get() == b->data; });
        if (it != fBitmaps.end()) {
            fBitmapBytes -= static_cast<int64_t>((*it)->Bytes.size());
            fBitmaps.erase(it);
        }
        b->data = nullptr;
    }

    const TDeviceBitmap* HeldBitmap(const wmfBMP& b) const {
        for (const auto& p : fBitmaps)
            if (p.get() == b.data)
                return p.get();
        return nullptr;
    }
    const gdi::TGdiDib* Bitmap(const wmfBMP& b) const {
        const TDeviceBitmap* p = HeldBitmap(b);
        return p != nullptr ? &p->Dib : nullptr;
    }

  private:
    // A coordinate or scale the back end can take: a context whose window has no extent gives
    // no finite mapping (0), and hostile scales stay within ten million.
    static double Finite(double v) {
        constexpr double kFar = 1e7;
        return std::isfinite(v) ? std::clamp(v, -kFar, kFar) : 0.0;
    }
    static int32_t Pixel(double v) { return RoundHalfAwayToInt32(std::clamp(v, -1e9, 1e9)); }

    gdi::TGdiDevice fGdi;
    TRSBitmap& fTarget;
    TAllocator& fMemory;
    double fFrameW = 0, fFrameH = 0;
    bool fFailed = false;
    gdi::TGdiRegion fClip;
    std::vector<std::unique_ptr<TDeviceBitmap>> fBitmaps;
    int64_t fBitmapBytes = 0;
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

void DeviceNothing(wmfAPI*) {}

void DrawPixel(wmfAPI* API, wmfDrawPixel_t* p) {
    Guard(API, [&](TWmfDevice& d) {
        // A patch of the colour one logical unit wide and high.
        wmfDC dc = *p->dc;
        wmfBrush brush{};
        brush.lbStyle = gdi::kBrushSolid;
        brush.lbColor = p->color;
        dc.brush = &brush;
        d.Blit(&dc, p->pt.x, p->pt.y, p->pixel_width, p->pixel_height, nullptr, 0, 0, 0, 0, gdi::kRopPatCopy);
    });
}

// Arcs, chords, pies and ellipses: the box, and the start and end points from its centre.
void ArcShape(wmfAPI* API, wmfDrawArc_t* a, int Kind) { // 0 arc, 1 chord, 2 pie, 3 ellipse
    Guard(API, [&](TWmfDevice& d) {
        const gdi::TGdiDC c = d.Context(a->dc);
        const double l = a->TL.x, t = a->TL.y, r = a->BR.x, b = a->BR.y;
        const double cx = (l + r) / 2, cy = (t + b) / 2;
        const bool full = Kind == 3 || (a->start.x == a->end.x && a->start.y == a->end.y);
        gdi::TGdiFigure f;
        if (full && Kind != 0) {
            f.Points = d.Gdi().Ellipse(c, l, t, r, b);
        } else {
            // libwmf hands the file's end point as start (its devices go clockwise from start
            // to end); the file's arc runs counter-clockwise from its start to its end.
            f.Points = d.Gdi().Arc(c, l, t, r, b, cx + a->end.x, cy + a->end.y, cx + a->start.x,
                                   cy + a->start.y, Kind == 2);
        }
        f.Closed = Kind != 0;
        d.Shape(a->dc, {std::move(f)}, Kind != 0, true);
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
        const wmfD_Coord pts[2] = {l->from, l->to};
        d.Shape(l->dc, {{d.Points(l->dc, pts, 2), false}}, false, true);
    });
}

void PolyLine(wmfAPI* API, wmfPolyLine_t* p) {
    Guard(API, [&](TWmfDevice& d) {
        if (p->pt != nullptr)
            d.Shape(p->dc, {{d.Points(p->dc, p->pt, p->count), false}}, false, true);
    });
}

void DrawPolygon(wmfAPI* API, wmfPolyLine_t* p) {
    Guard(API, [&](TWmfDevice& d) {
        if (p->pt != nullptr)
            d.Shape(p->dc, {{d.Points(p->dc, p->pt, p->count), true}}, true, true);
    });
}

void DrawPolyPolygon(wmfAPI* API, wmfPolyPoly_t* p) {
    Guard(API, [&](TWmfDevice& d) {
        if (p->pt == nullptr || p->count == nullptr)
            return;
        std::vector<gdi::TGdiFigure> figures;
        for (unsigned i = 0; i < p->npoly; ++i)
            if (p->pt[i] != nullptr)
                figures.push_back({d.Points(p->dc, p->pt[i], p->count[i]), true});
        d.Shape(p->dc, std::move(figures), true, true);
    });
}

void DrawRectangle(wmfAPI* API, wmfDrawRectangle_t* r) {
    Guard(API, [&](TWmfDevice& d) {
        const gdi::TGdiDC c = d.Context(r->dc);
        gdi::TGdiFigure f;
        f.Points = r->width != 0 || r->height != 0
                       ? d.Gdi().RoundRect(c, r->TL.x, r->TL.y, r->BR.x, r->BR.y, r->width, r->height)
                       : d.Gdi().Rectangle(c, r->TL.x, r->TL.y, r->BR.x, r->BR.y);
        f.Closed = true;
        d.Shape(r->dc, {std::move(f)}, true, true);
    });
}

void RopDraw(wmfAPI* API, wmfROP_Draw_t* r) {
    Guard(API, [&](TWmfDevice& d) {
        d.Blit(r->dc, r->TL.x, r->TL.y, double(r->BR.x) - r->TL.x, double(r->BR.y) - r->TL.y, nullptr, 0, 0,
               0, 0, r->ROP);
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
        const gdi::TGdiDib* dib = d.Bitmap(b->bmp);
        if (dib == nullptr || b->crop.w == 0 || b->crop.h == 0)
            return;
        // The crop's pixels, each pixel_width x pixel_height device units.
        d.Blit(b->dc, b->pt.x, b->pt.y, b->crop.w * b->pixel_width, b->crop.h * b->pixel_height, dib,
               b->crop.x, b->crop.y, b->crop.w, b->crop.h, b->type);
    });
}

void DrawText(wmfAPI* API, wmfDrawText_t* t) {
    Guard(API, [&](TWmfDevice& d) {
        if (t->str == nullptr || t->str[0] == 0)
            return;
        gdi::TGdiDC c = d.Context(t->dc);
        // libwmf has placed the point on the start of the baseline by the alignment.
        c.TextAlign = gdi::kAlignBaseline;
        c.Font.Height = -RoundHalfAwayToInt32(std::clamp(t->font_height, 0.0, 1e6));
        d.Gdi().Text(c, t->pt.x, t->pt.y, Win1252ToUTF8(t->str), 0, nullptr);
    });
}

// Region rectangles of a call, in device units.
std::vector<TDRect> Rects(const wmfPolyRectangle_t* r) {
    std::vector<TDRect> out;
    if (r->TL != nullptr && r->BR != nullptr)
        for (unsigned i = 0; i < r->count; ++i)
            out.push_back({r->TL[i].x, r->TL[i].y, r->BR[i].x, r->BR[i].y});
    return out;
}

void RegionClip(wmfAPI* API, wmfPolyRectangle_t* r) {
    Guard(API, [&](TWmfDevice& d) { d.SetClip(r->dc, Rects(r)); });
}

void RegionPaint(wmfAPI* API, wmfPolyRectangle_t* r) {
    Guard(API, [&](TWmfDevice& d) {
        for (const TDRect& q : Rects(r))
            d.Blit(r->dc, q.Left, q.Top, q.Right - q.Left, q.Bottom - q.Top, nullptr, 0, 0, 0, 0,
                   gdi::kRopPatCopy);
    });
}

void RegionFrame(wmfAPI* API, wmfPolyRectangle_t* r) {
    Guard(API, [&](TWmfDevice& d) {
        const double fw = r->width, fh = r->height;
        for (const TDRect& q : Rects(r)) {
            const double w = q.Right - q.Left, h = q.Bottom - q.Top;
            d.Blit(r->dc, q.Left, q.Top, w, fh, nullptr, 0, 0, 0, 0, gdi::kRopPatCopy);
            d.Blit(r->dc, q.Left, q.Bottom - fh, w, fh, nullptr, 0, 0, 0, 0, gdi::kRopPatCopy);
            d.Blit(r->dc, q.Left, q.Top, fw, h, nullptr, 0, 0, 0, 0, gdi::kRopPatCopy);
            d.Blit(r->dc, q.Right - fw, q.Top, fw, h, nullptr, 0, 0, 0, 0, gdi::kRopPatCopy);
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
    return (s->Device != nullptr && (s->Device->Failed() || s->Device->Gdi().Overdue())) || s->Memory->Refused
               ? 1
               : 0;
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
    l.WorkPixels = gdi::PlayWorkLimit(Width, Height);
    return l;
}

bool PlayWMF(const TRSMetafile& Meta, TRSBitmap& Target) {
    if (!Meta.IsWMF() || Target.Width() <= 0 || Target.Height() <= 0)
        return false;
    const TWalk walk = WalkRecords(Meta.Bytes());
    if (!walk.Ok || !walk.Frame.Valid())
        return false;

    // The interpreter reads a copy whose header states the largest record and the size our
    // walk found: a header claiming more cannot make it allocate more.
    std::vector<uint8_t> bytes;
    if (!RewritePatternBrushes(Meta.Bytes(), walk.HeaderAt, bytes))
        return false;
    const TWalk rewritten = WalkRecords(bytes);
    if (!rewritten.Ok)
        return false;
    const size_t h = walk.HeaderAt;
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(h + 6, static_cast<uint32_t>((bytes.size() - h) / 2));
    put32(h + 12, rewritten.LargestWords);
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

    TWmfDevice device(Target, walk, memory, limits.WorkPixels);
    if (!device.Start())
        return false;
    TWmfDevice* devicePtr = &device;
    std::memcpy(slot, &devicePtr, sizeof devicePtr);
    api->device_data = slot;
    TStatus status{&device, &memory};
    wmf_status_function(api.get(), &status, StatusCheck);

    const bool opened = wmf_mem_open(api.get(), bytes.data(), static_cast<long>(bytes.size())) == wmf_E_None;
    // The scan reads the header itself (a header read before it would be read twice).
    wmfD_Rect box{};
    bool ok = opened && wmf_scan(api.get(), 0, &box) == wmf_E_None;
    ok = ok && wmf_play(api.get(), 0, &box) == wmf_E_None;
    ok = ok && !device.Failed() && !memory.Refused;
    device.Finish();
    // The device goes before the interpreter frees the block that points to it.
    api->device_data = nullptr;
    wmf_free(api.get(), slot);
    if (opened)
        wmf_mem_close(api.get());
    return ok;
}

} // namespace rs
