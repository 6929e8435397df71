// TRSBitmap: the separate alpha channel.
#include <algorithm>
#include <cstring>

#include "rspixelrows.h"
#include "rsresample.h"
#include "rsrowengine.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_p.h"

namespace rs {

namespace {

// Alpha channels the operations below read and write: one byte of level per pixel.
constexpr TRSFormatRule kAlphaFormats[] = {{TRSPixelFormat::rs8g, TRSPixelFormat::rs8g},
                                           {TRSPixelFormat::rs8p, TRSPixelFormat::rs8p}};

// This guards the loops that address a channel as a[x]. A channel handed to ReplaceAlphaChannel is
// not checked there, so its format can be a different one.
bool IsByteFormat(TRSPixelFormat pf) {
    return FindFormatRule(kAlphaFormats, pf) != nullptr;
}

} // namespace

// If the allocation fails the caller gets an empty bitmap, not null. A location of rsTBitmap is
// replaced by rsMemory for the channel, here as well as in AlphaChannel and SyncAlphaChannel.
std::unique_ptr<TRSBitmap> TRSBitmap::CreateAsAlphaChannel(int32_t ImageWidth, int32_t ImageHeight,
                                                           TRSLocation ImageLocation) {
    auto b = std::make_unique<TRSBitmap>();
    b->fIsAlpha = true;
    b->fLocation = ImageLocation == TRSLocation::rsTBitmap ? TRSLocation::rsMemory : ImageLocation;
    if (b->Allocate(ImageWidth, ImageHeight, TRSPixelFormat::rs8g))
        b->Fill(255.0);
    // Done last, so that nothing from the creation, the opaque fill included, counts as a
    // modification.
    b->SetModified(false);
    return b;
}

// Creates the channel on first use, opaque and of the image's size. The result is null for an
// alpha bitmap, which prevents channels of channels. Code that must not create one uses
// AlphaChannelOpt instead.
TRSBitmap* TRSBitmap::AlphaChannel() {
    if (fIsAlpha)
        return nullptr;
    if (!fAlphaChannel) {
        auto ch = std::make_unique<TRSBitmap>();
        // The channel follows this bitmap's storage choices: origin and memory limit.
        ch->fIsAlpha = true;
        ch->fOrigin = fOrigin;
        ch->fMinFileSize = fMinFileSize;
        ch->fLocation = fLocation == TRSLocation::rsTBitmap ? TRSLocation::rsMemory : fLocation;
        // After a failed allocation the empty channel is stored all the same, so later calls
        // return it without trying again. Callers therefore have to compare sizes and not just
        // test for null.
        if (ch->Allocate(fWidth, fHeight, TRSPixelFormat::rs8g))
            ch->Fill(255.0);
        ch->SetModified(false);
        fAlphaChannel = std::move(ch);
    }
    return fAlphaChannel.get();
}

TRSBitmap* TRSBitmap::AlphaChannelOpt() {
    return fIsAlpha ? nullptr : fAlphaChannel.get();
}

bool TRSBitmap::HasAlphaChannel(bool Validate) {
    if (!fAlphaChannel)
        return false;
    // With Validate a channel that is opaque throughout is deleted as redundant, so pointers from
    // AlphaChannel become invalid. SyncFull also returns true for an empty channel, which is
    // dropped in the same way.
    if (Validate && fAlphaChannel->SyncFull()) {
        fAlphaChannel.reset();
        return false;
    }
    return true;
}

void TRSBitmap::ReplaceAlphaChannel(std::unique_ptr<TRSBitmap> Value) {
    // Two unique_ptrs would now own the same object. Value has to let go of it, or the channel
    // would be destroyed on return while fAlphaChannel still points to it.
    if (Value && Value.get() == fAlphaChannel.get()) {
        (void)Value.release(); // already ours
        return;
    }
    if (fIsAlpha)
        return; // an alpha bitmap has no alpha channel; Value is dropped
    fAlphaChannel = std::move(Value);
    if (fAlphaChannel) {
        // The new channel is marked as alpha and loses a channel of its own. Its size is not
        // compared with the image here; SyncAlphaChannel adjusts it, and until then the loops
        // below work on the common area.
        fAlphaChannel->fIsAlpha = true;
        fAlphaChannel->fAlphaChannel.reset();
    }
    Changed();
}

std::unique_ptr<TRSBitmap> TRSBitmap::DetachAlphaChannel(bool CreateIfNotExists) {
    if (!fAlphaChannel && CreateIfNotExists)
        AlphaChannel();
    if (!fAlphaChannel)
        return nullptr;
    // Moving the pointer out leaves the image without a channel. The detached bitmap keeps its
    // alpha mark and now belongs to the caller.
    std::unique_ptr<TRSBitmap> r = std::move(fAlphaChannel);
    Changed();
    return r;
}

void TRSBitmap::SyncAlphaChannel(bool AntiAlias) {
    if (fIsAlpha)
        return;
    // A channel created here already has the right size and format and is opaque, so nothing is
    // left to adjust.
    if (!fAlphaChannel) {
        AlphaChannel();
        return;
    }
    TRSBitmap& ch = *fAlphaChannel;
    // The format is settled before the size, because the resampling below writes into an rs8g
    // bitmap.
    if (ch.PixelFormat() != TRSPixelFormat::rs8g && !ch.IsEmpty())
        ch.SetPixelFormat(TRSPixelFormat::rs8g);
    if (ch.Width() != fWidth || ch.Height() != fHeight) {
        if (ch.IsEmpty() || fWidth <= 0 || fHeight <= 0) {
            // Nothing to resample from (or to): a fresh opaque channel of the image's size.
            fAlphaChannel.reset();
            AlphaChannel();
            return;
        }
        // Resampled into a new channel of the image's size, the aspect ratio not kept:
        // bicubic when antialiased, else nearest neighbour (target column x takes source
        // column Trunc (x * srcW / dstW), rows likewise).
        auto n = std::make_unique<TRSBitmap>();
        n->fIsAlpha = true;
        n->fOrigin = ch.fOrigin;
        n->fMinFileSize = ch.fMinFileSize;
        n->fLocation = ch.fLocation == TRSLocation::rsTBitmap ? TRSLocation::rsMemory : ch.fLocation;
        if (!n->Allocate(fWidth, fHeight, TRSPixelFormat::rs8g)) {
            fAlphaChannel = std::move(n); // an empty channel tells the caller
            return;
        }
        ResampleBitmap(ch, *n, AntiAlias ? TResampleFilter::rfBicubic : TResampleFilter::rfNone);
        n->SetModified(false);
        fAlphaChannel = std::move(n);
    }
    // Goes through fAlphaChannel and not through ch, which refers to a destroyed bitmap once the
    // resampled channel has taken its place. The scan is needed because conversion and resampling
    // can change the levels.
    fAlphaChannel->SyncFull();
}

namespace pixdetail {

void MergeAlphaOntoBackground(TRSBitmap& bmp, TColor BackgroundColor) {
    TRSBitmap* alpha = bmp.AlphaChannelOpt();
    if (!alpha || bmp.PixelFormat() != TRSPixelFormat::rs24RGB || bmp.IsVirtual())
        return;
    if (!IsByteFormat(alpha->PixelFormat()))
        return;
    const TRGB bg = ColorToTRGB(BackgroundColor);
    // The channel may differ in size from the image; pixels it does not cover keep their colour.
    const int32_t w = std::min(bmp.Width(), alpha->Width());
    const int32_t h = std::min(bmp.Height(), alpha->Height());
    TRSRowAccess imgAccess(bmp, true, true);
    TRSRowAccess alphaAccess(*alpha, true, false);
    // bg + floor((c - bg) * a / 256); the arithmetic right shift floors negative products.
    auto mix = [](int32_t c, int32_t b, int32_t a) { return static_cast<uint8_t>(b + (((c - b) * a) >> 8)); };
    for (int32_t y = 0; y < h; ++y) {
        auto* p = static_cast<uint8_t*>(bmp.GetRow(y));
        const auto* a = static_cast<const uint8_t*>(alpha->GetRow(y));
        if (p && a) {
            for (int32_t x = 0; x < w; ++x, p += 3) {
                const int32_t av = a[x];
                // Alpha 0 gives exactly the background. With alpha 255, colour 200 on background 0
                // gives 51000 >> 8 = 199, while colour 0 on background 200 gives 200 - 200 = 0.
                // The result lies between the two colours and fits a byte.
                p[0] = mix(p[0], bg.b, av);
                p[1] = mix(p[1], bg.g, av);
                p[2] = mix(p[2], bg.r, av);
            }
        }
        alpha->FreeRow(y);
        bmp.FreeRow(y);
    }
}

} // namespace pixdetail

void TRSBitmap::RemoveAlphaChannel(bool Merge, TColor BackgroundColor) {
    if (fIsAlpha || !fAlphaChannel)
        return;
    // Merging reads the channel, so it has to come before the reset. For formats other than
    // rs24RGB the channel is dropped without merging.
    if (Merge && fPixelFormat == TRSPixelFormat::rs24RGB)
        pixdetail::MergeAlphaOntoBackground(*this, BackgroundColor);
    fAlphaChannel.reset();
    Changed();
}

// Paints the pixels whose alpha lies in MinAlpha..MaxAlpha, both ends included, and leaves the
// alpha itself alone. A range of 0..0 reaches the fully transparent pixels; MinAlpha above
// MaxAlpha selects none.
void TRSBitmap::SetColorFromAlpha(int32_t MinAlpha, int32_t MaxAlpha, TColor Color) {
    TRSBitmap* alpha = AlphaChannelOpt();
    if (!alpha || fPixelFormat != TRSPixelFormat::rs24RGB || IsVirtual())
        return;
    if (!IsByteFormat(alpha->PixelFormat()))
        return;
    const TRGB c = ColorToTRGB(Color);
    const int32_t w = std::min(fWidth, alpha->Width());
    const int32_t h = std::min(fHeight, alpha->Height());
    TRSRowAccess imgAccess(*this, true, true);
    TRSRowAccess alphaAccess(*alpha, true, false);
    for (int32_t y = 0; y < h; ++y) {
        auto* p = static_cast<TRGB*>(GetRow(y));
        const auto* a = static_cast<const uint8_t*>(alpha->GetRow(y));
        if (p && a)
            for (int32_t x = 0; x < w; ++x)
                if (a[x] >= MinAlpha && a[x] <= MaxAlpha)
                    p[x] = c;
        alpha->FreeRow(y);
        FreeRow(y);
    }
}

void TRSBitmap::SynchronizeRGBA(bool RGBAtoAlpha, bool UpdatePixelFormat) {
    if (fIsAlpha)
        return;
    if (RGBAtoAlpha) {
        if (fPixelFormat == TRSPixelFormat::rs32RGB && !IsVirtual()) {
            TRSBitmap* alpha = AlphaChannel();
            if (alpha && IsByteFormat(alpha->PixelFormat())) {
                // Tracked while copying, which saves a second scan through SyncFull. One fourth
                // byte below 255 turns it false for good.
                bool full = true;
                const int32_t w = std::min(fWidth, alpha->Width());
                const int32_t h = std::min(fHeight, alpha->Height());
                {
                    TRSRowAccess imgAccess(*this, true, false);
                    TRSRowAccess alphaAccess(*alpha, true, true);
                    for (int32_t y = 0; y < h; ++y) {
                        const auto* p = static_cast<const TRGBA*>(GetRow(y));
                        auto* a = static_cast<uint8_t*>(alpha->GetRow(y));
                        if (p && a)
                            for (int32_t x = 0; x < w; ++x) {
                                a[x] = p[x].a;
                                full = full && p[x].a == 255;
                            }
                        alpha->FreeRow(y);
                        FreeRow(y);
                    }
                }
                alpha->SetFull(full);
            }
            // The format changes after the copy, because rs24RGB has no fourth byte and the alpha
            // would be lost.
            if (UpdatePixelFormat)
                SetPixelFormat(TRSPixelFormat::rs24RGB);
        }
    } else {
        // In this direction the format changes first, since the pixels need a fourth byte to
        // receive the alpha. Without UpdatePixelFormat an image of another format is left as it
        // is, though Changed still fires.
        if (UpdatePixelFormat && fPixelFormat != TRSPixelFormat::rs32RGB && !IsEmpty())
            SetPixelFormat(TRSPixelFormat::rs32RGB);
        if (fPixelFormat == TRSPixelFormat::rs32RGB && !IsVirtual()) {
            TRSBitmap* alpha = AlphaChannel();
            if (alpha && IsByteFormat(alpha->PixelFormat())) {
                const int32_t w = std::min(fWidth, alpha->Width());
                const int32_t h = std::min(fHeight, alpha->Height());
                TRSRowAccess imgAccess(*this, true, true);
                TRSRowAccess alphaAccess(*alpha, true, false);
                for (int32_t y = 0; y < h; ++y) {
                    auto* p = static_cast<TRGBA*>(GetRow(y));
                    const auto* a = static_cast<const uint8_t*>(alpha->GetRow(y));
                    if (p && a)
                        for (int32_t x = 0; x < w; ++x)
                            p[x].a = a[x];
                    alpha->FreeRow(y);
                    FreeRow(y);
                }
            }
        }
    }
    Changed();
}

bool TRSBitmap::SyncFull() {
    bool full = true;
    // An empty bitmap counts as full. The test works on raw bytes, which suits integer samples,
    // where the highest value has all bits set.
    if (!IsEmpty()) {
        // Padding at the end of a row is left out: Fill sets it to zero for several formats, and a
        // full image would fail the test because of it.
        const int64_t used = pixdetail::UsedRowBytes(*this);
        TRSRowAccess access(*this, true, false);
        for (int32_t y = 0; y < fHeight && full; ++y) {
            const auto* p = static_cast<const uint8_t*>(GetRow(y));
            // A row that cannot be read counts as not full, so a channel is not taken for opaque
            // and dropped on a failed access.
            if (!p) {
                full = false;
            } else {
                for (int64_t i = 0; i < used; ++i)
                    if (p[i] != 255) {
                        full = false;
                        break;
                    }
            }
            FreeRow(y);
        }
    }
    fFull = full;
    return full;
}

} // namespace rs

namespace rs {

namespace {

inline bool InRange(uint8_t v, uint8_t lo, uint8_t hi) {
    return v >= lo && v <= hi;
}

} // namespace

// Gives Alpha to the pixels whose red, green and blue each lie within the limits, both included.
// The other pixels keep their alpha, so several calls with different colours add up.
void TRSBitmap::SetTransparentColors(TRGB MinColor, TRGB MaxColor, int32_t Alpha) {
    // The formats whose colours are tested: 8-bit colour, grey, palette and 1-bit images.
    static constexpr TRSFormatRule kTested[] = {{TRSPixelFormat::rs1g, TRSPixelFormat::rs1g},
                                                {TRSPixelFormat::rs8p, TRSPixelFormat::rs8p},
                                                {TRSPixelFormat::rs8g, TRSPixelFormat::rs8g},
                                                {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs24RGB},
                                                {TRSPixelFormat::rs32RGB, TRSPixelFormat::rs32RGB}};
    if (fIsAlpha || IsEmpty() || IsVirtual())
        return;
    const TRSPixelFormat pf = fPixelFormat;
    if (!FindFormatRule(kTested, pf))
        return;
    TRSBitmap* alpha = AlphaChannel();
    if (!alpha || !IsByteFormat(alpha->PixelFormat()))
        return;
    const uint8_t value = ClampByte(Alpha);
    auto selected = [&](TRGB c) {
        return InRange(c.r, MinColor.r, MaxColor.r) && InRange(c.g, MinColor.g, MaxColor.g) &&
               InRange(c.b, MinColor.b, MaxColor.b);
    };
    const TRSPixelLayout& L = PixelLayout(pf);
    const TRSPixelRead read = PixelRows(pf).ReadPixel;
    TRSRowContext ctx;
    ctx.Palette = fRGBPalette.data();
    ctx.PaletteLen = static_cast<int32_t>(fRGBPalette.size());
    const int32_t w = std::min(fWidth, alpha->Width());
    const int32_t h = std::min(fHeight, alpha->Height());
    {
        TRSRowAccess imgAccess(*this, true, false);
        TRSRowAccess alphaAccess(*alpha, true, true);
        for (int32_t y = 0; y < h; ++y) {
            const auto* p = static_cast<const uint8_t*>(GetRow(y));
            auto* a = static_cast<uint8_t*>(alpha->GetRow(y));
            if (p && a) {
                if (L.Kind == TRSPixelKind::rspkBilevel) {
                    // Only the red of MinColor counts: non-zero selects set pixels.
                    const bool wantSet = MinColor.r != 0;
                    for (int32_t x = 0; x < w; ++x)
                        if (((p[x >> 3] & (0x80 >> (x & 7))) != 0) == wantSet)
                            a[x] = value;
                } else {
                    for (int32_t x = 0; x < w; ++x) {
                        // An index beyond the palette has no colour and is never selected.
                        if (L.Palette && p[x] >= ctx.PaletteLen)
                            continue;
                        if (selected(read(p, x, ctx)))
                            a[x] = value;
                    }
                }
            }
            alpha->FreeRow(y);
            FreeRow(y);
        }
    }
    // Runs after the block above, as SyncFull opens its own access to the rows. The channel may
    // have become opaque or ceased to be.
    alpha->SyncFull();
    // The first false means from the channel to the pixels. The fourth byte is then taken from the
    // channel for every covered pixel, not just for the selected ones.
    if (L.Alpha == TRSAlphaRule::rsarFourthByte)
        SynchronizeRGBA(false, false); // fires Changed
    else
        Changed();
}

void TRSBitmap::SetTransparentColors(TColor MinColor, TColor MaxColor, int32_t Alpha) {
    SetTransparentColors(ColorToTRGB(MinColor), ColorToTRGB(MaxColor), Alpha);
}

void TRSBitmap::FeatherAlphaEdges(int32_t FeatherDepth, bool Quick) {
    if (fIsAlpha || !fAlphaChannel)
        return;
    TRSBitmap& ch = *fAlphaChannel;
    if (ch.IsEmpty() || ch.IsVirtual() || !IsByteFormat(ch.PixelFormat())) {
        Changed();
        return;
    }
    const int32_t w = ch.Width(), h = ch.Height();
    {
        TRSRowAccess access(ch, true, true);
        if (FeatherDepth > 0) {
            // With a depth of 4, d is 64, and the row 0, 255, 255, 255, 255 becomes 0, 64, 128,
            // 192, 255. A depth above 256 gives d = 0, so that behind a zero the alpha cannot rise
            // again.
            const int32_t d = 256 / FeatherDepth;
            // A running limit f: where alpha rises, it may rise by at most d per pixel.
            auto step = [d](int32_t& f, uint8_t& g) {
                if (f < g) {
                    f = std::min(f + d, 255);
                    if (f < g)
                        g = static_cast<uint8_t>(f);
                } else {
                    f = g;
                }
            };
            for (int32_t y = 0; y < h; ++y) {
                if (auto* r = static_cast<uint8_t*>(ch.GetRow(y))) {
                    // Starting at 255 means that the image border itself is not treated as an
                    // edge: an opaque row stays opaque. The limit is reset before the way back,
                    // which softens the edges facing the other direction.
                    int32_t f = 255;
                    for (int32_t x = 0; x < w; ++x)
                        step(f, r[x]);
                    f = 255;
                    for (int32_t x = w - 1; x >= 0; --x)
                        step(f, r[x]);
                }
                ch.FreeRow(y);
            }
            // Columns, all at once: one running limit per column.
            std::vector<int32_t> f(static_cast<size_t>(w));
            std::fill(f.begin(), f.end(), 255);
            // The downward and upward passes work on what the row passes left behind. Going row by
            // row with a limit for each column avoids fetching the rows again for every column.
            for (int32_t y = 0; y < h; ++y) {
                if (auto* r = static_cast<uint8_t*>(ch.GetRow(y)))
                    for (int32_t x = 0; x < w; ++x)
                        step(f[x], r[x]);
                ch.FreeRow(y);
            }
            std::fill(f.begin(), f.end(), 255);
            for (int32_t y = h - 1; y >= 0; --y) {
                if (auto* r = static_cast<uint8_t*>(ch.GetRow(y)))
                    for (int32_t x = 0; x < w; ++x)
                        step(f[x], r[x]);
                ch.FreeRow(y);
            }
        }
        // A depth of 0 skips the ramps above and gets this smoothing even with Quick.
        if (!Quick || FeatherDepth == 0) {
            // Mean of the four neighbours in the unchanged channel: rows beyond the edges
            // repeat the edge row, columns beyond them count as 0.
            auto readRow = [&](int32_t y, std::vector<uint8_t>& out) {
                out.assign(static_cast<size_t>(w), 0);
                if (const auto* r = static_cast<const uint8_t*>(ch.GetRow(y)))
                    std::memcpy(out.data(), r, w);
                ch.FreeRow(y);
            };
            std::vector<uint8_t> above, cur, below;
            // The smoothing overwrites rows in place, so the three rows it reads are kept as
            // copies. Reading from the channel directly would mix in values that are already
            // smoothed.
            readRow(0, cur);
            above = cur;
            for (int32_t y = 0; y < h; ++y) {
                if (y + 1 < h)
                    readRow(y + 1, below);
                else
                    below = cur;
                if (auto* r = static_cast<uint8_t*>(ch.GetRow(y))) {
                    for (int32_t x = 0; x < w; ++x) {
                        // Fully transparent pixels stay at 0, so the visible area does not grow.
                        if (cur[x] == 0)
                            continue;
                        const int32_t left = x > 0 ? cur[x - 1] : 0;
                        const int32_t right = x + 1 < w ? cur[x + 1] : 0;
                        // The pixel's own value does not enter the mean. Four opaque neighbours
                        // give 1020 >> 2 = 255, three opaque and one transparent give 765 >> 2 =
                        // 191.
                        r[x] = static_cast<uint8_t>((left + right + above[x] + below[x]) >> 2);
                    }
                }
                ch.FreeRow(y);
                // The window moves down by exchanging buffers: above takes the current row, cur
                // takes the next one, and below is left with an old buffer that is overwritten in
                // the next round.
                above.swap(cur);
                cur.swap(below);
            }
        }
    }
    // Set without a scan, so the flag can be false for a channel that is still opaque;
    // HasAlphaChannel with Validate finds that out.
    ch.SetFull(false);
    ch.Changed();
    Changed();
}

} // namespace rs
