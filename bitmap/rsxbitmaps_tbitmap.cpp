// Class-library bitmap storage of TRSBitmap (rsTBitmap): the rows live in a TBitmap so
// that its canvas draws into the image directly.
//
// The TBitmap's rows are top-down; the row-pointer cache holds its scan line R at entry R
// and GetScanLine applies the origin before indexing it. With origin rsboTOPLEFT the canvas
// gets a world transform that turns it upside down, so drawing at y lands in
// GetScanLine (y) with either origin.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics.h"
#include "rsdibtbitmap.h"
#include "rsfilebuffer.h"
#include "rsgdiplus.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsrowengine.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert_p.h"
#include "rsxbitmaps_p.h"

namespace rs {

namespace {

using enum TRSPixelFormat;

// The formats class-library storage holds, each as the format its rows take there (16-bit
// grey is kept as 8-bit grey). rsNull is an empty image.
constexpr TRSFormatRule kHeldFormats[] = {{rsNull, rsNull},  {rs1g, rs1g},  {rs8p, rs8p},
                                          {rs8g, rs8g},      {rs16g, rs8g}, {rs24RGB, rs24RGB},
                                          {rs32RGB, rs32RGB}};
// The formats a copy into a class-library bitmap takes: as held, and a Single shown as 8-bit
// grey.
constexpr TRSFormatRule kCopiedFormats[] = {{rsNull, rsNull},   {rs1g, rs1g},      {rs8p, rs8p},
                                            {rs8g, rs8g},       {rs16g, rs8g},     {rs32f, rs8g},
                                            {rs24RGB, rs24RGB}, {rs32RGB, rs32RGB}};

// The class-library format of rows of Bits bits per pixel (24-bit colour for any other count).
TPixelFormat StorageFormatOfBits(int32_t Bits) {
    return Bits == 1    ? TPixelFormat::pf1bit
           : Bits == 8  ? TPixelFormat::pf8bit
           : Bits == 32 ? TPixelFormat::pf32bit
                        : TPixelFormat::pf24bit;
}

TPixelFormat StorageFormatOf(TRSPixelFormat PF) {
    const TRSFormatRule* r = FindFormatRule(kHeldFormats, PF);
    return StorageFormatOfBits(r ? PixelLayout(r->Work).BitsPerPixel : 0);
}

[[noreturn]] void RefuseFormat(TRSPixelFormat PF) {
    switch (PF) {
    case rs32f:
        throw ERSException(SFormatNotInTBitmap("rs32f"));
    case rsCMYK:
        throw ERSException(SFormatNotInTBitmap("rsCMYK"));
    case rs48RGB:
        throw ERSException(SFormatNotInTBitmap("rsRGB48"));
    case rsCIELab:
        throw ERSException(SFormatNotInTBitmap("rsCIELab"));
    default:
        throw ERSException(SPixelFormatNotInTBitmap());
    }
}

[[noreturn]] void RefuseCopy(TRSPixelFormat PF) {
    switch (PF) {
    case rsCMYK:
        throw ERSException(SNoTBitmapCopy("CMYK"));
    case rs48RGB:
        throw ERSException(SNoTBitmapCopy("RGB48"));
    case rsCIELab:
        throw ERSException(SNoTBitmapCopy("CIELab"));
    default:
        RefuseFormat(PF);
    }
}

inline TColor ToColor(TRGB c) {
    return RGB(c.r, c.g, c.b);
}
inline TRGB FromColor(TColor c) {
    return TRGB{static_cast<uint8_t>((c >> 16) & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
                static_cast<uint8_t>(c & 0xFF)};
}

// The colour table a class-library bitmap of Held's rows needs: black and white for 1-bit
// pixels, the grey ramp for grey levels, Palette for indices; none for colour.
std::vector<TColor> ColourTableOf(TRSPixelFormat Held, const std::vector<TRGB>& Palette) {
    std::vector<TColor> table;
    switch (PixelLayout(Held).Kind) {
    case TRSPixelKind::rspkBilevel:
        table = {clBlack, clWhite};
        break;
    case TRSPixelKind::rspkGrey:
        for (int i = 0; i < 256; ++i)
            table.push_back(RGB(static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)));
        break;
    case TRSPixelKind::rspkIndexed:
        for (const TRGB& c : Palette)
            table.push_back(ToColor(c));
        break;
    default:
        break;
    }
    return table;
}

bool IsBlackAndWhiteTable(const std::vector<TColor>& t) {
    return t.size() == 2 && (t[0] & 0xFFFFFF) == 0 && (t[1] & 0xFFFFFF) == 0xFFFFFF;
}

} // namespace

void TRSBitmapStorage::TBitmapDeleter::operator()(TBitmap* b) const {
    delete b;
}
void TRSBitmapStorage::TRSCanvasDeleter::operator()(TRSCanvas* c) const {
    // Through the base (virtual destructor): the canvas's own type information lives with
    // the drawing units (rs_bitmap_gui), which a program that never makes a canvas lacks.
    delete static_cast<TObject*>(c);
}

bool TRSBitmap::TBitmapCanHold(TRSPixelFormat PF) {
    return FindFormatRule(kHeldFormats, PF) != nullptr;
}

// ---------------------------------------------------------------------------
// Storage

bool TRSBitmap::AllocateTBitmapStorage() {
    const TRSFormatRule* held = FindFormatRule(kHeldFormats, fPixelFormat);
    if (!held)
        RefuseFormat(fPixelFormat); // caught by the allocator
    fPixelFormat = held->Work;      // 16-bit grey is kept as 8-bit grey
    fBitCount = PixelFormatToBitsPerPixel(fPixelFormat);
    fChannelCount = PixelFormatToChannelCount(fPixelFormat);
    const int64_t size = CalcRowLength(fWidth, fBitCount, 32) * static_cast<int64_t>(fHeight);
    const uint64_t phys = GetPhysicalMemory(false);
    if (phys > 0 && static_cast<uint64_t>(size) > phys)
        return false;
    fRSCanvas.reset();
    if (!fBitmap) {
        fOwnBitmap.reset(new TBitmap());
        fBitmap = fOwnBitmap.get();
    }
    fBitmapScanlines.clear();
    TBitmap& b = *fBitmap;
    // Empty first, so that no old pixels are converted to the new format.
    b.SetSize(0, 0);
    b.SetPixelFormat(StorageFormatOf(fPixelFormat));
    if (PixelLayout(fPixelFormat).Kind != TRSPixelKind::rspkIndexed) {
        const std::vector<TColor> table = ColourTableOf(fPixelFormat, {});
        if (!table.empty())
            b.SetColorTable(table);
    }
    b.SetSize(fWidth, fHeight);
    if (b.Width() != fWidth || b.Height() != fHeight)
        return false;
    fRowLen = b.RowLength();
    // Pixels start zero, as in every other storage.
    for (int32_t y = 0; y < fHeight; ++y)
        std::memset(b.ScanLine(y), 0, static_cast<size_t>(fRowLen));
    if (PixelLayout(fPixelFormat).Palette && !fRGBPalette.empty())
        b.SetColorTable(ColourTableOf(fPixelFormat, fRGBPalette));
    BuildScanlineTable();
    return true;
}

void TRSBitmap::FreeTBitmapStorage() {
    fRSCanvas.reset(); // before the bitmap its canvas draws on
    fBitmapScanlines.clear();
    fOwnBitmap.reset();
    fBitmap = nullptr;
    fEncapsulatedFromTBitmap = false;
}

void TRSBitmap::BuildScanlineTable() {
    fBitmapScanlines.clear();
    if (!fBitmap || fBitmap->Width() <= 0 || fBitmap->Height() <= 0)
        return;
    const int32_t h = fBitmap->Height();
    fBitmapScanlines.resize(static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y)
        fBitmapScanlines[static_cast<size_t>(y)] = fBitmap->ScanLine(y);
}

void TRSBitmap::SyncFromTBitmap(bool Full) {
    if (!fBitmap || fLocation != TRSLocation::rsTBitmap || IsVirtual())
        return;
    TBitmap& b = *fBitmap;
    TPixelFormat vpf = b.PixelFormat();
    if (vpf != TPixelFormat::pf1bit && vpf != TPixelFormat::pf8bit && vpf != TPixelFormat::pf24bit &&
        vpf != TPixelFormat::pf32bit) {
        // Formats the image cannot address as they are (device-dependent, 4, 15 and 16-bit)
        // are turned into 24-bit colour.
        b.SetPixelFormat(TPixelFormat::pf24bit);
        vpf = TPixelFormat::pf24bit;
    }
    const int32_t w = b.Width(), h = b.Height();
    TRSPixelFormat pf = rs24RGB;
    switch (vpf) {
    case TPixelFormat::pf1bit:
        pf = rs1g;
        break;
    case TPixelFormat::pf32bit:
        pf = rs32RGB;
        break;
    case TPixelFormat::pf8bit:
        // The colour table decides only when asked or when the image was not 8-bit before.
        if (!Full && (fPixelFormat == rs8g || fPixelFormat == rs8p))
            pf = fPixelFormat;
        else
            pf = fIsAlpha || IsGrayColorTable(b) ? rs8g : rs8p;
        break;
    default:
        break;
    }
    const bool changed = w != fWidth || h != fHeight || pf != fPixelFormat;
    if (changed) {
        fWidth = w;
        fHeight = h;
        fPixelFormat = pf;
        fBitCount = PixelFormatToBitsPerPixel(pf);
        fChannelCount = PixelFormatToChannelCount(pf);
        fRowLen = w > 0 && h > 0 ? b.RowLength() : 0;
        if (fAlphaChannel && (fAlphaChannel->fWidth != w || fAlphaChannel->fHeight != h)) {
            // The old alpha values do not fit the new size: the channel starts fully opaque.
            if (w > 0 && h > 0 && fAlphaChannel->Allocate(w, h, rs8g))
                fAlphaChannel->Fill(255.0);
            else
                fAlphaChannel.reset();
        }
        BuildScanlineTable();
    } else if (w > 0 && h > 0 &&
               (fBitmapScanlines.size() != static_cast<size_t>(h) || fBitmapScanlines[0] != b.ScanLine(0))) {
        BuildScanlineTable(); // the class library moved the pixels
    }
    if (PixelLayout(fPixelFormat).Palette && (changed || Full)) {
        if (fRGBPalette.size() != 256)
            fRGBPalette.assign(256, TRGB{});
        const std::vector<TColor> table = b.ColorTable();
        for (size_t i = 0; i < table.size() && i < 256; ++i)
            fRGBPalette[i] = FromColor(table[i]);
        if (Full)
            Changed();
    }
}

void TRSBitmap::UpdateFromTBitmap() {
    SyncFromTBitmap(true);
}

void TRSBitmap::ApplyPaletteToTBitmap() {
    if (fLocation != TRSLocation::rsTBitmap || !fBitmap || fRGBPalette.empty())
        return;
    if (fBitmap->ColorTableSize() == 0)
        return; // a colour bitmap has no table to write
    std::vector<TColor> table;
    table.reserve(fRGBPalette.size());
    for (const TRGB& c : fRGBPalette)
        table.push_back(ToColor(c));
    fBitmap->SetColorTable(table);
    Changed();
}

void TRSBitmap::ReadPaletteFromTBitmap(int32_t N) {
    fRGBPalette.assign(256, TRGB{});
    if (fBitmap) {
        const std::vector<TColor> table = fBitmap->ColorTable();
        for (size_t i = 0; i < table.size() && static_cast<int64_t>(i) < std::min(N, 256); ++i)
            fRGBPalette[i] = FromColor(table[i]);
    }
    Changed();
}

void TRSBitmap::CopyHighBytesFrom(TRSBitmap& Src) {
    TRSRowAccess readOnly(Src, true, false);
    const int32_t rows = std::min(fHeight, Src.fHeight), w = std::min(fWidth, Src.fWidth);
    for (int32_t y = 0; y < rows; ++y) {
        auto* s = static_cast<const uint8_t*>(Src.GetScanLine(y));
        auto* d = static_cast<uint8_t*>(GetScanLine(y));
        if (!s || !d)
            continue;
        // Little-endian words: the high byte is the second one.
        for (int32_t x = 0; x < w; ++x)
            d[x] = s[2 * x + 1];
    }
}

void TRSBitmap::PrepareForAssign(TRSPixelFormat PF, bool freeAlpha) {
    if (fLocation == TRSLocation::rsTBitmap && !TBitmapCanHold(PF)) {
        // That storage cannot hold the image: it goes to memory instead of being lost.
        FreeImage(freeAlpha);
        fLocation = TRSLocation::rsMemory;
        return;
    }
    if (fEncapsulatedFromTBitmap) {
        // The caller's class-library bitmap receives the image.
        if (freeAlpha)
            fAlphaChannel.reset();
        fRGBPalette.clear();
        return;
    }
    FreeImage(freeAlpha);
}

void TRSBitmap::WrapOrCopyTBitmap(TBitmap* Source) {
    switch (Source->PixelFormat()) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf8bit:
    case TPixelFormat::pf24bit:
    case TPixelFormat::pf32bit:
        EncapsulateTBitmap(Source, true);
        break;
    default:
        CopyFromTBitmap(Source);
        break;
    }
}

bool TRSBitmap::ConvertInTBitmapStorage(TRSPixelFormat Value) {
    const TRSFormatRule* held = FindFormatRule(kHeldFormats, Value);
    if (!held)
        RefuseFormat(Value);
    const TRSPixelFormat target = held->Work;
    if (target == fPixelFormat)
        return true;
    const auto& conv = GetPixelFormatConversion();
    if (!conv)
        throw ERSException(SConversionNotAvailable());
    // Convert a copy in memory, then lay the result into the same class-library bitmap
    // (so a caller's bitmap and the canvas stay the same objects).
    TRSBitmap work;
    work.SetLocation(TRSLocation::rsMemory);
    if (!work.Allocate(fWidth, fHeight, fPixelFormat))
        return false;
    work.CopyRowsFrom(*this);
    work.fRGBPalette = fRGBPalette;
    work.fDefaultDitherMethod = fDefaultDitherMethod;
    work.fPaletteUsed = fPaletteUsed;
    if (!conv(work, target) || work.fPixelFormat != target)
        return false;
    fPixelFormat = target;
    fRGBPalette = work.fRGBPalette;
    if (!AllocateTBitmapStorage())
        return false;
    CopyRowsFrom(work);
    ApplyPaletteToTBitmap();
    fFull = false;
    AdjustCanvasOrientation();
    Changed();
    return true;
}

// ---------------------------------------------------------------------------
// Canvas access

TCanvas* TRSBitmap::Canvas() {
    TBitmap* b = VclBitmap();
    return b && !b->Empty() ? b->Canvas() : nullptr;
}

TBitmap* TRSBitmap::VclBitmap() {
    if (IsVirtual())
        return nullptr;
    if (fLocation != TRSLocation::rsTBitmap) {
        if (fPixelFormat == rsNull)
            fPixelFormat = rs24RGB;
        SetLocation(TRSLocation::rsTBitmap);
        if (fLocation != TRSLocation::rsTBitmap)
            return nullptr; // a format it cannot hold
    }
    if (!fBitmap) {
        fOwnBitmap.reset(new TBitmap());
        fBitmap = fOwnBitmap.get();
        if (fPixelFormat == rsNull)
            fPixelFormat = rs24RGB;
        fBitmap->SetPixelFormat(StorageFormatOf(fPixelFormat));
    }
    SyncFromTBitmap(false);
    AdjustCanvasOrientation();
    return fBitmap;
}

void TRSBitmap::AdjustCanvasOrientation() {
    if (!fBitmap)
        return;
    // Changed fires only when the transform really changes: Canvas and VclBitmap come
    // here on every access, and an OnChanged handler that draws must not start a loop.
    TCanvas* c = fBitmap->Canvas();
    const bool advanced = c->GraphicsMode() == TGraphicsMode::GM_ADVANCED;
    if (fOrigin == TRSBitmapOrigin::rsboTOPLEFT) {
        TXForm flip;
        flip.eM22 = -1;
        flip.eDy = static_cast<double>(fBitmap->Height()) - 1;
        if (advanced && c->GetWorldTransform() == flip)
            return;
        c->SetGraphicsMode(TGraphicsMode::GM_ADVANCED);
        c->SetWorldTransform(flip);
        Changed();
    } else if (advanced && !(c->GetWorldTransform() == TXForm{})) {
        c->ModifyWorldTransform(TXForm{}, TModifyWorldTransformMode::MWT_IDENTITY);
        Changed();
    }
}

void TRSBitmap::SetCanvasCurrentAlpha(int32_t Value) {
    if (fCanvasCurrentAlpha == -1) {
        // Alpha is drawn as grey levels into an 8-bit grey image.
        if (fLocation != TRSLocation::rsTBitmap || !fBitmap)
            SetPixelFormat(rs8g);
        SetLocation(TRSLocation::rsTBitmap);
        if (fPixelFormat != rs8g)
            SetPixelFormat(rs8g);
        if (fBitmap && fBitmap->PixelFormat() == TPixelFormat::pf8bit)
            SetGrayColorTable(*fBitmap);
    }
    if (Value != -1 && fBitmap) {
        const auto v = static_cast<uint8_t>(std::clamp(Value, 0, 255));
        TCanvas* c = fBitmap->Canvas();
        c->Pen().SetColor(RGB(v, v, v));
        c->Brush().SetColor(RGB(v, v, v));
    }
    fCanvasCurrentAlpha = Value;
    Changed();
}

// ---------------------------------------------------------------------------
// Wrapping and copying class-library bitmaps

void TRSBitmap::EncapsulateTBitmap(TBitmap* obj, bool DoFreeImage) {
    if (obj && obj == fBitmap) {
        SyncFromTBitmap(false);
        return;
    }
    FreeImage(DoFreeImage);
    if (!obj)
        return;
    TPixelFormat vpf = obj->PixelFormat();
    if (vpf != TPixelFormat::pf1bit && vpf != TPixelFormat::pf8bit && vpf != TPixelFormat::pf24bit &&
        vpf != TPixelFormat::pf32bit) {
        obj->SetPixelFormat(TPixelFormat::pf24bit); // rows the image can address
        vpf = TPixelFormat::pf24bit;
    }
    fWidth = obj->Width();
    fHeight = obj->Height();
    fPixelFormat = vpf == TPixelFormat::pf1bit    ? rs1g
                   : vpf == TPixelFormat::pf8bit  ? rs8p
                   : vpf == TPixelFormat::pf32bit ? rs32RGB
                                                  : rs24RGB;
    fBitCount = PixelFormatToBitsPerPixel(fPixelFormat);
    fChannelCount = PixelFormatToChannelCount(fPixelFormat);
    fRowLen = fWidth > 0 && fHeight > 0 ? obj->RowLength() : 0;
    fLocation = TRSLocation::rsTBitmap;
    fEncapsulatedFromTBitmap = true;
    fBitmap = obj;
    fOwnBitmap.reset();
    if (PixelLayout(fPixelFormat).Palette)
        ReadPaletteFromTBitmap(256);
    BuildScanlineTable();
}

void TRSBitmap::CopyToTBitmap(TBitmap* Dest) {
    if (!Dest)
        return;
    Dest->SetSize(1, 1);
    const TRSFormatRule* copied = FindFormatRule(kCopiedFormats, fPixelFormat);
    if (!copied)
        RefuseCopy(fPixelFormat);
    const TPixelFormat pf = StorageFormatOfBits(PixelLayout(copied->Work).BitsPerPixel);
    const std::vector<TColor> table = ColourTableOf(copied->Work, fRGBPalette);
    Dest->SetPixelFormat(pf);
    if (!table.empty())
        Dest->SetColorTable(table);
    if (IsEmpty()) {
        Dest->SetSize(0, 0);
        return;
    }
    Dest->SetSize(fWidth, fHeight);
    TRSRowAccess readOnly(*this, true, false);
    const auto n = static_cast<size_t>(std::min<int64_t>(fRowLen, Dest->RowLength()));
    for (int32_t y = 0; y < fHeight; ++y) {
        const auto* s = static_cast<const uint8_t*>(GetSegment(y, 0, fWidth));
        uint8_t* d = Dest->ScanLine(y);
        if (!s)
            continue;
        if (copied->Work != fPixelFormat) {
            // Wider grey samples as their 8-bit levels: a word's high byte, a Single limited
            // to 0..1 (NaN counts as 0).
            WithSampleType(fPixelFormat, [&](auto sample) {
                using T = decltype(sample);
                for (int32_t x = 0; x < fWidth; ++x)
                    d[x] = convdetail::SampleLevel<T>(s, x);
            });
        } else {
            std::memcpy(d, s, n);
        }
    }
    Dest->Modified();
}

void TRSBitmap::CopyFromTBitmap(TBitmap* Source) {
    if (!Source || Source == fBitmap)
        return;
    TPixelFormat spf = Source->PixelFormat();
    if (fLocation == TRSLocation::rsTBitmap) {
        // The image's own class-library bitmap becomes a copy; formats other than 1, 24 and
        // 32 bits go through 24-bit colour (on a copy: the caller's bitmap stays as it is).
        std::unique_ptr<TBitmap> tmp;
        const TBitmap* src = Source;
        if (spf != TPixelFormat::pf1bit && spf != TPixelFormat::pf24bit && spf != TPixelFormat::pf32bit) {
            tmp = CloneTBitmap(*Source);
            tmp->SetPixelFormat(TPixelFormat::pf24bit);
            src = tmp.get();
        }
        if (!fBitmap) {
            fOwnBitmap.reset(new TBitmap());
            fBitmap = fOwnBitmap.get();
        }
        if (fAlphaChannel)
            fAlphaChannel.reset();
        fRSCanvas.reset(); // the image is replaced
        CopyTBitmapBits(*src, *fBitmap);
        fPixelFormat = rsNull; // read back below
        fWidth = fHeight = -1;
        SyncFromTBitmap(true);
        fFull = false;
        AdjustCanvasOrientation();
        Changed();
        return;
    }
    const int32_t w = Source->Width(), h = Source->Height();
    if (spf == TPixelFormat::pfDevice || spf == TPixelFormat::pfCustom) {
        auto tmp = CloneTBitmap(*Source);
        tmp->SetPixelFormat(TPixelFormat::pf24bit);
        CopyFromTBitmap(tmp.get());
        return;
    }
    const std::vector<TColor> table = Source->ColorTable();
    const bool bw = spf == TPixelFormat::pf1bit && IsBlackAndWhiteTable(table);
    TRSPixelFormat pf = rs24RGB;
    switch (spf) {
    case TPixelFormat::pf1bit:
        pf = bw ? rs1g : rs8p;
        break;
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit:
        pf = rs8p;
        break;
    case TPixelFormat::pf32bit:
        pf = rs32RGB;
        break;
    default:
        break;
    }
    if (Allocate(w, h, pf)) {
        if (PixelLayout(pf).Palette) {
            fRGBPalette.assign(256, TRGB{});
            for (size_t i = 0; i < table.size() && i < 256; ++i)
                fRGBPalette[i] = FromColor(table[i]);
            fPaletteUsed = static_cast<int32_t>(std::min<size_t>(table.size(), 256));
        }
        const auto n = static_cast<size_t>(std::min<int64_t>(fRowLen, Source->RowLength()));
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* s = Source->ScanLine(y);
            auto* d = static_cast<uint8_t*>(GetScanLine(y));
            if (!d)
                continue;
            switch (spf) {
            case TPixelFormat::pf1bit:
                if (bw)
                    std::memcpy(d, s, n);
                else
                    for (int32_t x = 0; x < w; ++x)
                        d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
                break;
            case TPixelFormat::pf4bit:
                for (int32_t x = 0; x < w; ++x)
                    d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
                break;
            case TPixelFormat::pf15bit:
            case TPixelFormat::pf16bit:
                for (int32_t x = 0; x < w; ++x) {
                    const uint32_t v =
                        static_cast<uint32_t>(s[2 * x]) | (static_cast<uint32_t>(s[2 * x + 1]) << 8);
                    uint8_t* p = d + 3 * x;
                    if (spf == TPixelFormat::pf15bit) {
                        p[2] = static_cast<uint8_t>(((v >> 10) & 31) * 8);
                        p[1] = static_cast<uint8_t>(((v >> 5) & 31) * 8);
                    } else {
                        p[2] = static_cast<uint8_t>((v >> 11) * 8);
                        p[1] = static_cast<uint8_t>(((v >> 5) & 63) * 4);
                    }
                    p[0] = static_cast<uint8_t>((v & 31) * 8);
                }
                break;
            default:
                std::memcpy(d, s, n);
                break;
            }
        }
        fFull = false;
    }
    Changed();
}

TRSBitmap::TRSBitmap(TBitmap* image) {
    InitDefaults();
    if (image)
        CopyFromTBitmap(image);
    fModified = false;
}

TRSBitmap::TRSBitmap(TBitmap* image, const TRect& Rect) {
    InitDefaults();
    if (image && !image->Empty()) {
        TRSBitmap src;
        src.WrapOrCopyTBitmap(image);
        const int32_t l = std::max(std::min(Rect.Left, Rect.Right), 0);
        const int32_t t = std::max(std::min(Rect.Top, Rect.Bottom), 0);
        const int32_t r = std::min(std::max(Rect.Left, Rect.Right), src.Width() - 1);
        const int32_t b = std::min(std::max(Rect.Top, Rect.Bottom), src.Height() - 1);
        if (l <= r && t <= b && Allocate(r - l + 1, b - t + 1, src.PixelFormat())) {
            src.CopyRectTo(this, l, t, 0, 0, r - l + 1, b - t + 1, false);
            src.CopyPaletteTo(this);
        }
    }
    fModified = false;
}

} // namespace rs
