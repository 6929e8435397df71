/*
 * Builds a palette holding exactly the colours of an image and turns rows into indices of it.
 * FindExactPalette scans the pixels, gives each distinct key of colour and alpha an index in a
 * hash table, then may renumber the entries to follow a preferred palette. MapRow later looks up
 * the same keys, so both must form them alike. ChoosePalette falls back to a quantiser when no
 * exact palette is found, and MapOpaqueRow uses whichever of the two is there. PackIndices narrows
 * byte indices, and the AlphaRowsOf overloads supply alpha rows for the scan.
 */
#include "rsexactpalette_p.h"

#include <algorithm>

#include "rsioparams.h"
#include "rsmask.h"
#include "rsquantizer.h"
#include "rsxbitmaps.h"

namespace rs::codec_detail {

namespace {

using enum TRSPixelFormat;

constexpr size_t kSlots = 1024; // a power of two, four times the largest palette
constexpr uint32_t kNoKey = 0;  // slots are told empty by their index, not their key

// The product wraps at 32 bits and its top 10 bits are the slot, 0..1023: key 1 gives 632, opaque
// black (0xFF000000) gives 316. A change of kSlots needs a change of the shift too.
size_t SlotOf(uint32_t Key) {
    return static_cast<size_t>((Key * 2654435761u) >> 22) & (kSlots - 1);
}

bool Supported(TRSPixelFormat F) {
    return F == rs1g || F == rs8g || F == rs8p || F == rs24RGB;
}

// The colour of pixel X of a row.
TRGB ColourAt(TRSPixelFormat F, const uint8_t* Row, int32_t X, const std::vector<TRGB>& Palette) {
    switch (F) {
    case rs1g: {
        // The leftmost pixel is the highest bit: X = 10 reads bit 5 of byte 1.
        const uint8_t v = (Row[X >> 3] >> (7 - (X & 7))) & 1 ? 255 : 0;
        return TRGB{v, v, v};
    }
    case rs8g:
        return TRGB{Row[X], Row[X], Row[X]};
    case rs8p:
        return Palette[Row[X]];
    default:
        return reinterpret_cast<const TRGB*>(Row)[X];
    }
}

} // namespace

bool TExactPalette::Translucent() const {
    return std::any_of(fAlpha.begin(), fAlpha.end(), [](uint8_t a) { return a != 255; });
}

// Either order passes, so index 0 may be the white one.
bool TExactPalette::IsBlackWhite() const {
    const TRGB black{0, 0, 0}, white{255, 255, 255};
    return Count() == 2 && !Translucent() &&
           ((fColours[0] == black && fColours[1] == white) || (fColours[0] == white && fColours[1] == black));
}

bool TExactPalette::AllGrey() const {
    return std::all_of(fColours.begin(), fColours.end(), [](TRGB c) { return c.r == c.g && c.g == c.b; });
}

int32_t TExactPalette::BitsFor(int32_t Entries) {
    return Entries <= 2 ? 1 : Entries <= 4 ? 2 : Entries <= 16 ? 4 : 8;
}

// Linear probing from the key's slot, wrapping at the end. The loop ends because at most 256 of
// the 1024 slots are ever filled, so a missing key runs into an empty one.
int32_t TExactPalette::Find(uint32_t K) const {
    for (size_t s = SlotOf(K);; s = (s + 1) & (kSlots - 1)) {
        if (fSlotIndex[s] < 0)
            return -1;
        if (fSlotKeys[s] == K)
            return fSlotIndex[s];
    }
}

// A key already present keeps its slot and only gets the new index, which is how FindExactPalette
// renumbers entries after the scan.
void TExactPalette::Insert(uint32_t K, uint8_t Index) {
    size_t s = SlotOf(K);
    while (fSlotIndex[s] >= 0 && fSlotKeys[s] != K)
        s = (s + 1) & (kSlots - 1);
    fSlotKeys[s] = K;
    fSlotIndex[s] = Index;
}

void TExactPalette::MapRow(const void* SrcRow, const uint8_t* AlphaRow, int32_t Width, uint8_t* Out) const {
    const auto* row = static_cast<const uint8_t*>(SrcRow);
    // With 256 entries this wraps to 0, but FindExactPalette gives such a palette only when the
    // source has no transparent pixel.
    const auto transparent = static_cast<uint8_t>(TransparentIndex());
    uint32_t lastKey = kNoKey;
    int32_t last = -1;
    for (int32_t x = 0; x < Width; ++x) {
        const uint8_t a = AlphaRow && fRule != TExactAlpha::Ignore ? AlphaRow[x] : 255;
        if (fRule == TExactAlpha::Binary && a != 255) {
            Out[x] = transparent;
            continue;
        }
        const TRGB c = ColourAt(static_cast<TRSPixelFormat>(fFormat), row, x, fSourcePalette);
        const uint32_t k = Key(c, fRule == TExactAlpha::Keep ? a : 255);
        if (last < 0 || k != lastKey) {
            last = Find(k);
            lastKey = k;
        }
        Out[x] = static_cast<uint8_t>(std::max(last, 0));
    }
}

std::optional<TExactPalette> FindExactPalette(TRSBitmap& Source, const TAlphaRows& AlphaRows,
                                              TExactAlpha Rule, int32_t Limit,
                                              std::span<const TRGB> Preferred) {
    const TRSPixelFormat f = Source.PixelFormat();
    if (Source.IsEmpty() || !Supported(f) || Limit < 1 || Limit > 256)
        return std::nullopt;
    TExactPalette p;
    p.fRule = AlphaRows ? Rule : TExactAlpha::Ignore;
    p.fFormat = static_cast<int32_t>(f);
    if (f == rs8p) {
        // Filled to 256 entries so that any byte of an rs8p row can index it without a check.
        p.fSourcePalette.resize(256);
        for (int32_t i = 0; i < 256; ++i)
            p.fSourcePalette[static_cast<size_t>(i)] =
                i < Source.PaletteLength() ? Source.GetPalette(i) : TRGB{};
    }
    p.fSlotKeys.assign(kSlots, kNoKey);
    p.fSlotIndex.assign(kSlots, -1);

    // The distinct entries in order of first appearance; a run of one colour costs one
    // look-up.
    const int32_t w = Source.Width(), h = Source.Height();
    std::vector<uint32_t> keys;
    for (int32_t y = 0; y < h; ++y) {
        const auto* row = static_cast<const uint8_t*>(Source.GetScanLine(y));
        const uint8_t* alpha = p.fRule != TExactAlpha::Ignore ? AlphaRows(y) : nullptr;
        uint32_t lastKey = kNoKey;
        bool haveLast = false;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t a = alpha ? alpha[x] : 255;
            if (p.fRule == TExactAlpha::Binary && a != 255) {
                p.fHasTransparent = true;
                continue;
            }
            const TRGB c = ColourAt(f, row, x, p.fSourcePalette);
            const uint32_t k = TExactPalette::Key(c, p.fRule == TExactAlpha::Keep ? a : 255);
            // haveLast is needed because 0 is a real key: black with alpha 0 under Keep.
            if (haveLast && k == lastKey)
                continue;
            haveLast = true;
            lastKey = k;
            if (p.Find(k) >= 0)
                continue;
            if (static_cast<int32_t>(keys.size()) == Limit)
                return std::nullopt;
            p.Insert(k, static_cast<uint8_t>(keys.size()));
            keys.push_back(k);
        }
    }
    if (p.fHasTransparent && static_cast<int32_t>(keys.size()) >= 256)
        return std::nullopt; // no index is left for the transparent pixels

    auto colourOf = [](uint32_t K) {
        return TRGB{static_cast<uint8_t>(K), static_cast<uint8_t>(K >> 8), static_cast<uint8_t>(K >> 16)};
    };
    // The reader's palette, when it holds every entry: each entry takes the first unused
    // index of its colour.
    std::vector<int32_t> order(keys.size(), -1);
    // The transparent index equals the palette's size, so a preferred palette of 256 entries would
    // push it out of a byte.
    bool preferred = !Preferred.empty() && static_cast<int32_t>(Preferred.size()) <= Limit &&
                     (!p.fHasTransparent || Preferred.size() < 256);
    if (preferred) {
        // Matching looks at colour alone, so under Keep one colour with two alphas needs two equal
        // entries in Preferred; used stops both from taking the same one. For keys red, blue and
        // Preferred blue, green, red, order becomes 2, 0. One key without a match ends the
        // attempt.
        std::vector<bool> used(Preferred.size(), false);
        for (size_t i = 0; i < keys.size() && preferred; ++i) {
            const TRGB c = colourOf(keys[i]);
            preferred = false;
            for (size_t j = 0; j < Preferred.size(); ++j)
                if (!used[j] && Preferred[j] == c) {
                    used[j] = true;
                    order[i] = static_cast<int32_t>(j);
                    preferred = true;
                    break;
                }
        }
    }
    if (preferred) {
        p.fColours.assign(Preferred.begin(), Preferred.end());
        p.fAlpha.assign(Preferred.size(), 255);
    } else {
        p.fColours.resize(keys.size());
        p.fAlpha.resize(keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            order[i] = static_cast<int32_t>(i);
    }
    // The table still holds the scan order, so each key is entered again with its final index.
    // Preferred entries that no key took keep their colour and alpha 255.
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto at = static_cast<size_t>(order[i]);
        p.fColours[at] = colourOf(keys[i]);
        p.fAlpha[at] = static_cast<uint8_t>(keys[i] >> 24);
        p.Insert(keys[i], static_cast<uint8_t>(at));
    }
    if (p.fColours.empty()) { // every pixel transparent: one entry for them all
        // Count() becomes 1, so the transparent pixels get index 1.
        p.fColours.push_back(TRGB{});
        p.fAlpha.push_back(255);
    }
    return p;
}

// An Exact passed in is used as it is, without a check against Count, so Palette needs room for
// all its colours.
void ChoosePalette(TRSBitmap& Source, const TIOParams& Params, int32_t Count, std::span<TRGB> Palette,
                   std::optional<TExactPalette>& Exact, std::unique_ptr<TRSQuantizer>& Quantizer) {
    if (!Exact)
        Exact = FindExactPalette(
            Source, {}, TExactAlpha::Ignore, Count,
            std::span<const TRGB>(Params.ColorMap(), static_cast<size_t>(Params.ColorMapCount())));
    if (Exact)
        std::copy(Exact->Colours().begin(), Exact->Colours().end(), Palette.begin());
    else
        Quantizer = std::make_unique<TRSQuantizer>(&Source, Palette.first(static_cast<size_t>(Count)), Count);
}

// MapRow decodes Row by the format of the scanned source, so a TRGB row needs an Exact that was
// found on an rs24RGB bitmap.
void MapOpaqueRow(const std::optional<TExactPalette>& Exact, const TRSQuantizer* Quantizer, const TRGB* Row,
                  int32_t Width, uint8_t* Out) {
    if (Exact)
        Exact->MapRow(Row, nullptr, Width, Out);
    else
        Quantizer->GetRGBIndexes(Row, Out, Width);
}

void PackIndices(const uint8_t* Values, int32_t Count, int32_t Bits, uint8_t* Out) {
    if (Bits == 8) {
        std::copy(Values, Values + Count, Out);
        return;
    }
    const int32_t perByte = 8 / Bits;
    const auto mask = static_cast<uint8_t>((1 << Bits) - 1);
    for (int32_t x = 0; x < Count; x += perByte) {
        uint8_t b = 0;
        for (int32_t k = 0; k < perByte; ++k) {
            // The shift goes on past the last value so that the final byte is filled from the top:
            // at 2 bits, the values 1, 2, 3 pack to 01101100, or 0x6C.
            b = static_cast<uint8_t>(b << Bits);
            if (x + k < Count)
                b |= Values[x + k] & mask;
        }
        Out[x / perByte] = b;
    }
}

// Rows are scanned up to the first value below 255; a full channel gives an empty function, which
// makes FindExactPalette ignore alpha. The returned function holds a bare pointer to the channel,
// which must outlive it.
TAlphaRows AlphaRowsOf(TRSBitmap& Bitmap) {
    if (!Bitmap.HasAlphaChannel())
        return {};
    TRSBitmap* a = Bitmap.AlphaChannelOpt();
    if (!a || a->Width() != Bitmap.Width() || a->Height() != Bitmap.Height() || a->PixelFormat() != rs8g)
        return {};
    for (int32_t y = 0; y < a->Height(); ++y) {
        const auto* r = static_cast<const uint8_t*>(a->GetScanLine(y));
        if (std::any_of(r, r + a->Width(), [](uint8_t v) { return v != 255; }))
            return [a](int32_t Row) { return static_cast<const uint8_t*>(a->GetScanLine(Row)); };
    }
    return {};
}

// Here and in the accessors below a mask goes before a channel; with neither, the answers are
// false, 0 and nullptr.
bool TAlphaPlane::HasBytes() const {
    return fMask ? fMask->BitsPerPixel() == 8 : fChannel && fChannel->PixelFormat() == rs8g;
}

bool TAlphaPlane::HasRows() const {
    return fMask ? fMask->HasBits() : fChannel && !fChannel->IsEmpty();
}

int32_t TAlphaPlane::Width() const {
    return fMask ? fMask->Width() : fChannel ? fChannel->Width() : 0;
}

int32_t TAlphaPlane::Height() const {
    return fMask ? fMask->Height() : fChannel ? fChannel->Height() : 0;
}

bool TAlphaPlane::Full() const {
    return fMask ? fMask->Full() : fChannel && fChannel->Full();
}

const uint8_t* TAlphaPlane::Row(int32_t Y) const {
    return static_cast<const uint8_t*>(fMask      ? fMask->GetScanLine(Y)
                                       : fChannel ? fChannel->GetScanLine(Y)
                                                  : nullptr);
}

TAlphaRows AlphaRowsOf(const TAlphaPlane& Alpha, int32_t Width, int32_t Height) {
    if (!Alpha.HasBytes() || Alpha.Width() != Width || Alpha.Height() != Height)
        return {};
    for (int32_t y = 0; y < Height; ++y) {
        const uint8_t* r = Alpha.Row(y);
        // The plane is copied into the function, but the copy refers to the same mask or channel,
        // which must stay alive.
        if (std::any_of(r, r + Width, [](uint8_t v) { return v != 255; }))
            return [Alpha](int32_t Row) { return Alpha.Row(Row); };
    }
    return {};
}

} // namespace rs::codec_detail
