// BC7 and BC6H block decoders. Both codings split the 16 pixels of a block into one, two or
// three subsets by a shape number; each subset has two endpoints, and each pixel an index that
// weights its subset's endpoints. The block's bits are read from bit 0 of byte 0 upwards.
#include "rsbcblocks_p.h"

#include <algorithm>
#include <cstring>

#include "rsfloatsamples_p.h"

namespace rs {

namespace {

// The block's bits, read in order from bit 0.
class TBcBits {
  public:
    explicit TBcBits(const uint8_t* Block) : fBlock(Block) {}
    uint32_t Read(int Count) {
        uint32_t v = 0;
        for (int i = 0; i < Count; ++i, ++fPos)
            v |= uint32_t{(fBlock[fPos >> 3] >> (fPos & 7)) & 1u} << i;
        return v;
    }
    int Pos() const { return fPos; }
    void Seek(int Pos) { fPos = Pos; }

  private:
    const uint8_t* fBlock;
    int fPos = 0;
};

// The 64 shapes of two subsets: bit i tells the subset of pixel i (BC6H uses the first 32).
constexpr uint16_t kBcShapes2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
    0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
    0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
    0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22};

// The 64 shapes of three subsets, a pixel's subset in each digit (pixel 0 first).
constexpr const char* kBcShapes3[64] = {
    "0011001102212222", "0001001122112221", "0000200122112211", "0222002200110111", "0000000011221122",
    "0011001100220022", "0022002211111111", "0011001122112211", "0000000011112222", "0000111111112222",
    "0000111122222222", "0012001200120012", "0112011201120112", "0122012201220122", "0011011211221222",
    "0011200122002220", "0001001101121122", "0111001120012200", "0000112211221122", "0022002200221111",
    "0111011102220222", "0001000122212221", "0000001101220122", "0000110022102210", "0122012200110000",
    "0012001211222222", "0110122112210110", "0000011012211221", "0022110211020022", "0110011020022222",
    "0011012201220011", "0000200022112221", "0000000211221222", "0222002200120011", "0011001200220222",
    "0120012001200120", "0000111122220000", "0120120120120120", "0120201212010120", "0011220011220011",
    "0011112222000011", "0101010122222222", "0000000021212121", "0022112200221122", "0022001100220011",
    "0220122102201221", "0101222222220101", "0000212121212121", "0101010101012222", "0222011102220111",
    "0002111200021112", "0000211221122112", "0222011101110222", "0002111211120002", "0110011001102222",
    "0000000021122112", "0110011022222222", "0022001100110022", "0022112211220022", "0000000000002112",
    "0002000100020001", "0222122202221222", "0101222222222222", "0111201122012220"};

// The pixel whose index drops its top bit (it is 0), per shape: subset 1 of two subsets, and
// subsets 1 and 2 of three. Subset 0's is pixel 0.
constexpr uint8_t kBcAnchor2[64] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                                    15, 2,  8,  2,  2,  8,  8,  15, 2,  8,  2,  2,  8,  8,  2,  2,
                                    15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6,
                                    6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2,  15};
constexpr uint8_t kBcAnchor3a[64] = {3, 3,  15, 15, 8, 3,  15, 15, 8,  8,  6,  6,  6,  5,  3,  3,
                                     3, 3,  8,  15, 3, 3,  6,  10, 5,  8,  8,  6,  8,  5,  15, 15,
                                     8, 15, 3,  5,  6, 10, 8,  15, 15, 3,  15, 5,  15, 15, 15, 15,
                                     3, 15, 5,  5,  5, 8,  5,  10, 5,  10, 8,  13, 15, 12, 3,  3};
constexpr uint8_t kBcAnchor3b[64] = {15, 8, 8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,
                                     15, 8, 15, 3,  15, 8,  15, 8,  3,  15, 6,  10, 15, 15, 10, 8,
                                     15, 3, 15, 10, 10, 8,  9,  10, 6,  15, 8,  15, 3,  6,  6,  8,
                                     15, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8};

constexpr int kBcWeights2[4] = {0, 21, 43, 64};
constexpr int kBcWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr int kBcWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

const int* BcWeights(int Bits) {
    return Bits == 2 ? kBcWeights2 : Bits == 3 ? kBcWeights3 : kBcWeights4;
}

// The subset of pixel I in shape Shape of Subsets subsets.
int BcSubset(int Subsets, int Shape, int I) {
    if (Subsets == 2)
        return (kBcShapes2[Shape] >> I) & 1;
    if (Subsets == 3)
        return kBcShapes3[Shape][I] - '0';
    return 0;
}

// Whether pixel I is the anchor of its subset (its index one bit shorter).
bool BcIsAnchor(int Subsets, int Shape, int I) {
    if (I == 0)
        return true;
    if (Subsets == 2)
        return I == kBcAnchor2[Shape];
    if (Subsets == 3)
        return I == kBcAnchor3a[Shape] || I == kBcAnchor3b[Shape];
    return false;
}

// Reads the 16 indices of Bits bits each, the anchors' one bit shorter.
void BcReadIndices(TBcBits& In, int Subsets, int Shape, int Bits, uint8_t* Index) {
    for (int i = 0; i < 16; ++i)
        Index[i] = static_cast<uint8_t>(In.Read(BcIsAnchor(Subsets, Shape, i) ? Bits - 1 : Bits));
}

// ---------------------------------------------------------------------------
// BC7

struct TBc7Mode {
    int Subsets, ShapeBits, RotationBits, SelectorBits, ColorBits, AlphaBits;
    int EndpointPBits, SharedPBits, IndexBits, Index2Bits;
};

constexpr TBc7Mode kBc7Modes[8] = {{3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0},
                                   {3, 6, 0, 0, 5, 0, 0, 0, 2, 0}, {2, 6, 0, 0, 7, 0, 1, 0, 2, 0},
                                   {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
                                   {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0}};

// A value of Bits bits widened to 8 by repeating its top bits below it.
uint8_t Bc7Widen(uint32_t V, int Bits) {
    V <<= 8 - Bits;
    return static_cast<uint8_t>(V | (V >> Bits));
}

int BcInterpolate(int E0, int E1, int Weight) {
    return ((64 - Weight) * E0 + Weight * E1 + 32) >> 6;
}

} // namespace

void DecodeBC7Block(const uint8_t* Block, uint8_t* Rgba) {
    int mode = 0;
    while (mode < 8 && ((Block[0] >> mode) & 1) == 0)
        ++mode;
    if (mode == 8) {
        std::memset(Rgba, 0, 64);
        return;
    }
    const TBc7Mode& m = kBc7Modes[mode];
    TBcBits in(Block);
    in.Read(mode + 1);
    const int shape = static_cast<int>(in.Read(m.ShapeBits));
    const int rotation = static_cast<int>(in.Read(m.RotationBits));
    const int selector = static_cast<int>(in.Read(m.SelectorBits));
    const int ends = m.Subsets * 2;
    // Endpoints: every red value of every subset, then green, blue and alpha.
    uint32_t e[6][4] = {};
    for (int c = 0; c < 4; ++c) {
        const int bits = c < 3 ? m.ColorBits : m.AlphaBits;
        for (int i = 0; i < ends; ++i)
            e[i][c] = bits ? in.Read(bits) : 255;
    }
    uint32_t pbit[6] = {};
    if (m.EndpointPBits)
        for (int i = 0; i < ends; ++i)
            pbit[i] = in.Read(1);
    if (m.SharedPBits)
        for (int s = 0; s < m.Subsets; ++s)
            pbit[2 * s] = pbit[2 * s + 1] = in.Read(1);
    const int pbits = m.EndpointPBits | m.SharedPBits;
    uint8_t end[6][4];
    for (int i = 0; i < ends; ++i)
        for (int c = 0; c < 4; ++c) {
            const int bits = c < 3 ? m.ColorBits : m.AlphaBits;
            end[i][c] = bits == 0 ? 255 : Bc7Widen((e[i][c] << pbits) | pbit[i], bits + pbits);
        }
    uint8_t index[16], index2[16] = {};
    BcReadIndices(in, m.Subsets, shape, m.IndexBits, index);
    if (m.Index2Bits)
        BcReadIndices(in, 1, 0, m.Index2Bits, index2);
    // With two index sets, the selector bit swaps which of them colour and alpha take.
    const int colorBits = selector ? m.Index2Bits : m.IndexBits;
    const int alphaBits = m.Index2Bits == 0 ? m.IndexBits : selector ? m.IndexBits : m.Index2Bits;
    const uint8_t* colorIndex = selector ? index2 : index;
    const uint8_t* alphaIndex = m.Index2Bits == 0 ? index : selector ? index : index2;
    for (int i = 0; i < 16; ++i) {
        const int s = BcSubset(m.Subsets, shape, i);
        const uint8_t* e0 = end[2 * s];
        const uint8_t* e1 = end[2 * s + 1];
        uint8_t* d = Rgba + 4 * i;
        const int wc = BcWeights(colorBits)[colorIndex[i]];
        const int wa = BcWeights(alphaBits)[alphaIndex[i]];
        for (int c = 0; c < 3; ++c)
            d[c] = static_cast<uint8_t>(BcInterpolate(e0[c], e1[c], wc));
        d[3] = static_cast<uint8_t>(BcInterpolate(e0[3], e1[3], wa));
        if (rotation)
            std::swap(d[3], d[rotation - 1]);
    }
}

// ---------------------------------------------------------------------------
// BC6H

namespace {

// Where the bits of a BC6H mode's endpoint values lie: runs of a field's bits in the order the
// block holds them. A run gives the field (endpoint 0..3 times channel r, g, b), its first
// bit, its count, and whether its bits run from high to low.
struct TBc6Run {
    uint8_t Field; // 4 * endpoint + channel (0 red, 1 green, 2 blue)
    uint8_t First; // the field's bit that the run's first block bit holds
    uint8_t Count;
    bool Reversed = false;
};

constexpr uint8_t R0 = 0, G0 = 1, B0 = 2, R1 = 4, G1 = 5, B1 = 6, R2 = 8, G2 = 9, B2 = 10, R3 = 12, G3 = 13,
                  B3 = 14;

struct TBc6Mode {
    uint8_t Code;         // the mode bits' value
    uint8_t CodeBits;     // 2 or 5
    bool TwoRegions;      // else one
    bool Transformed;     // endpoints after the first are differences from it
    uint8_t EndpointBits; // the first endpoint's precision
    uint8_t DeltaBits[3]; // the other endpoints' bits per channel
    TBc6Run Runs[24];     // up to the first of Count 0
};

// Each mode's runs, transcribed from the format's bit layout table.
const TBc6Mode kBc6Modes[14] = {
    {0x00,
     2,
     true,
     true,
     10,
     {5, 5, 5},
     {{G2, 4, 1},
      {B2, 4, 1},
      {B3, 4, 1},
      {R0, 0, 10},
      {G0, 0, 10},
      {B0, 0, 10},
      {R1, 0, 5},
      {G3, 4, 1},
      {G2, 0, 4},
      {G1, 0, 5},
      {B3, 0, 1},
      {G3, 0, 4},
      {B1, 0, 5},
      {B3, 1, 1},
      {B2, 0, 4},
      {R2, 0, 5},
      {B3, 2, 1},
      {R3, 0, 5},
      {B3, 3, 1}}},
    {0x01, 2, true, true, 7, {6, 6, 6}, {{G2, 5, 1}, {G3, 4, 1}, {G3, 5, 1}, {R0, 0, 7}, {B3, 0, 1},
                                         {B3, 1, 1}, {B2, 4, 1}, {G0, 0, 7}, {B2, 5, 1}, {B3, 2, 1},
                                         {G2, 4, 1}, {B0, 0, 7}, {B3, 3, 1}, {B3, 5, 1}, {B3, 4, 1},
                                         {R1, 0, 6}, {G2, 0, 4}, {G1, 0, 6}, {G3, 0, 4}, {B1, 0, 6},
                                         {B2, 0, 4}, {R2, 0, 6}, {R3, 0, 6}}},
    {0x02,
     5,
     true,
     true,
     11,
     {5, 4, 4},
     {{R0, 0, 10},
      {G0, 0, 10},
      {B0, 0, 10},
      {R1, 0, 5},
      {R0, 10, 1},
      {G2, 0, 4},
      {G1, 0, 4},
      {G0, 10, 1},
      {B3, 0, 1},
      {G3, 0, 4},
      {B1, 0, 4},
      {B0, 10, 1},
      {B3, 1, 1},
      {B2, 0, 4},
      {R2, 0, 5},
      {B3, 2, 1},
      {R3, 0, 5},
      {B3, 3, 1}}},
    {0x06, 5, true, true, 11, {4, 5, 4}, {{R0, 0, 10}, {G0, 0, 10}, {B0, 0, 10}, {R1, 0, 4},  {R0, 10, 1},
                                          {G3, 4, 1},  {G2, 0, 4},  {G1, 0, 5},  {G0, 10, 1}, {G3, 0, 4},
                                          {B1, 0, 4},  {B0, 10, 1}, {B3, 1, 1},  {B2, 0, 4},  {R2, 0, 4},
                                          {B3, 0, 1},  {B3, 2, 1},  {R3, 0, 4},  {G2, 4, 1},  {B3, 3, 1}}},
    {0x0A, 5, true, true, 11, {4, 4, 5}, {{R0, 0, 10}, {G0, 0, 10}, {B0, 0, 10}, {R1, 0, 4},  {R0, 10, 1},
                                          {B2, 4, 1},  {G2, 0, 4},  {G1, 0, 4},  {G0, 10, 1}, {B3, 0, 1},
                                          {G3, 0, 4},  {B1, 0, 5},  {B0, 10, 1}, {B2, 0, 4},  {R2, 0, 4},
                                          {B3, 1, 1},  {B3, 2, 1},  {R3, 0, 4},  {B3, 4, 1},  {B3, 3, 1}}},
    {0x0E,
     5,
     true,
     true,
     9,
     {5, 5, 5},
     {{R0, 0, 9},
      {B2, 4, 1},
      {G0, 0, 9},
      {G2, 4, 1},
      {B0, 0, 9},
      {B3, 4, 1},
      {R1, 0, 5},
      {G3, 4, 1},
      {G2, 0, 4},
      {G1, 0, 5},
      {B3, 0, 1},
      {G3, 0, 4},
      {B1, 0, 5},
      {B3, 1, 1},
      {B2, 0, 4},
      {R2, 0, 5},
      {B3, 2, 1},
      {R3, 0, 5},
      {B3, 3, 1}}},
    {0x12,
     5,
     true,
     true,
     8,
     {6, 5, 5},
     {{R0, 0, 8},
      {G3, 4, 1},
      {B2, 4, 1},
      {G0, 0, 8},
      {B3, 2, 1},
      {G2, 4, 1},
      {B0, 0, 8},
      {B3, 3, 1},
      {B3, 4, 1},
      {R1, 0, 6},
      {G2, 0, 4},
      {G1, 0, 5},
      {B3, 0, 1},
      {G3, 0, 4},
      {B1, 0, 5},
      {B3, 1, 1},
      {B2, 0, 4},
      {R2, 0, 6},
      {R3, 0, 6}}},
    {0x16, 5, true, true, 8, {5, 6, 5}, {{R0, 0, 8}, {B3, 0, 1}, {B2, 4, 1}, {G0, 0, 8}, {G2, 5, 1},
                                         {G2, 4, 1}, {B0, 0, 8}, {G3, 5, 1}, {B3, 4, 1}, {R1, 0, 5},
                                         {G3, 4, 1}, {G2, 0, 4}, {G1, 0, 6}, {G3, 0, 4}, {B1, 0, 5},
                                         {B3, 1, 1}, {B2, 0, 4}, {R2, 0, 5}, {B3, 2, 1}, {R3, 0, 5},
                                         {B3, 3, 1}}},
    {0x1A, 5, true, true, 8, {5, 5, 6}, {{R0, 0, 8}, {B3, 1, 1}, {B2, 4, 1}, {G0, 0, 8}, {B2, 5, 1},
                                         {G2, 4, 1}, {B0, 0, 8}, {B3, 5, 1}, {B3, 4, 1}, {R1, 0, 5},
                                         {G3, 4, 1}, {G2, 0, 4}, {G1, 0, 5}, {B3, 0, 1}, {G3, 0, 4},
                                         {B1, 0, 6}, {B2, 0, 4}, {R2, 0, 5}, {B3, 2, 1}, {R3, 0, 5},
                                         {B3, 3, 1}}},
    {0x1E, 5, true, false, 6, {6, 6, 6}, {{R0, 0, 6}, {G3, 4, 1}, {B3, 0, 1}, {B3, 1, 1}, {B2, 4, 1},
                                          {G0, 0, 6}, {G2, 5, 1}, {B2, 5, 1}, {B3, 2, 1}, {G2, 4, 1},
                                          {B0, 0, 6}, {G3, 5, 1}, {B3, 3, 1}, {B3, 5, 1}, {B3, 4, 1},
                                          {R1, 0, 6}, {G2, 0, 4}, {G1, 0, 6}, {G3, 0, 4}, {B1, 0, 6},
                                          {B2, 0, 4}, {R2, 0, 6}, {R3, 0, 6}}},
    {0x03,
     5,
     false,
     false,
     10,
     {10, 10, 10},
     {{R0, 0, 10}, {G0, 0, 10}, {B0, 0, 10}, {R1, 0, 10}, {G1, 0, 10}, {B1, 0, 10}}},
    {0x07,
     5,
     false,
     true,
     11,
     {9, 9, 9},
     {{R0, 0, 10},
      {G0, 0, 10},
      {B0, 0, 10},
      {R1, 0, 9},
      {R0, 10, 1},
      {G1, 0, 9},
      {G0, 10, 1},
      {B1, 0, 9},
      {B0, 10, 1}}},
    {0x0B,
     5,
     false,
     true,
     12,
     {8, 8, 8},
     {{R0, 0, 10},
      {G0, 0, 10},
      {B0, 0, 10},
      {R1, 0, 8},
      {R0, 10, 2, true},
      {G1, 0, 8},
      {G0, 10, 2, true},
      {B1, 0, 8},
      {B0, 10, 2, true}}},
    {0x0F,
     5,
     false,
     true,
     16,
     {4, 4, 4},
     {{R0, 0, 10},
      {G0, 0, 10},
      {B0, 0, 10},
      {R1, 0, 4},
      {R0, 10, 6, true},
      {G1, 0, 4},
      {G0, 10, 6, true},
      {B1, 0, 4},
      {B0, 10, 6, true}}},
};

int32_t BcSignExtend(uint32_t V, int Bits) {
    const uint32_t sign = 1u << (Bits - 1);
    return static_cast<int32_t>((V ^ sign) - sign);
}

// An endpoint value of Bits bits to the 16-bit scale the interpolation works in.
int32_t Bc6Unquantize(int32_t V, int Bits, bool Signed) {
    if (!Signed) {
        if (Bits >= 15 || V == 0)
            return V;
        if (V == (1 << Bits) - 1)
            return 0xFFFF;
        return ((V << 16) + 0x8000) >> Bits;
    }
    if (Bits >= 16)
        return V;
    const bool negative = V < 0;
    int32_t a = negative ? -V : V;
    if (a == 0)
        return 0;
    a = a >= (1 << (Bits - 1)) - 1 ? 0x7FFF : ((a << 15) + 0x4000) >> (Bits - 1);
    return negative ? -a : a;
}

// An interpolated value to the bits of a half float (unsigned: 31/64 of the range; signed:
// 31/32 of its magnitude, the sign apart).
uint16_t Bc6Finish(int32_t V, bool Signed) {
    if (!Signed)
        return static_cast<uint16_t>((V * 31) >> 6);
    return V < 0 ? static_cast<uint16_t>(0x8000 | (((-V) * 31) >> 5)) : static_cast<uint16_t>((V * 31) >> 5);
}

} // namespace

void DecodeBC6HBlockHalves(const uint8_t* Block, bool Signed, uint16_t* Rgb) {
    TBcBits in(Block);
    uint32_t code = in.Read(2);
    if (code > 1)
        code |= in.Read(3) << 2;
    const TBc6Mode* m = nullptr;
    for (const TBc6Mode& mode : kBc6Modes)
        if (mode.Code == code && (mode.CodeBits == 2) == (code < 2))
            m = &mode;
    if (m == nullptr) { // a reserved mode
        std::memset(Rgb, 0, 16 * 3 * sizeof(uint16_t));
        return;
    }
    uint32_t field[16] = {};
    for (const TBc6Run& run : m->Runs) {
        for (int i = 0; i < run.Count; ++i) {
            const int bit = run.Reversed ? run.First + run.Count - 1 - i : run.First + i;
            field[run.Field] |= in.Read(1) << bit;
        }
    }
    const int regions = m->TwoRegions ? 2 : 1;
    const int shape = m->TwoRegions ? static_cast<int>(in.Read(5)) : 0;
    const int eb = m->EndpointBits;
    const uint32_t mask = (1u << eb) - 1;
    int32_t ends[4][3];
    for (int c = 0; c < 3; ++c) {
        const uint32_t e0 = field[c];
        ends[0][c] = Signed ? BcSignExtend(e0, eb) : static_cast<int32_t>(e0);
        for (int i = 1; i < 2 * regions; ++i) {
            uint32_t v = field[4 * i + c];
            if (m->Transformed)
                v = (e0 + static_cast<uint32_t>(BcSignExtend(v, m->DeltaBits[c]))) & mask;
            ends[i][c] = Signed ? BcSignExtend(v, eb) : static_cast<int32_t>(v);
        }
        for (int i = 0; i < 2 * regions; ++i)
            ends[i][c] = Bc6Unquantize(ends[i][c], eb, Signed);
    }
    const int indexBits = m->TwoRegions ? 3 : 4;
    uint8_t index[16];
    BcReadIndices(in, regions, shape, indexBits, index);
    for (int i = 0; i < 16; ++i) {
        const int s = BcSubset(regions, shape, i);
        const int w = BcWeights(indexBits)[index[i]];
        for (int c = 0; c < 3; ++c)
            Rgb[3 * i + c] = Bc6Finish(BcInterpolate(ends[2 * s][c], ends[2 * s + 1][c], w), Signed);
    }
}

void DecodeBC6HBlock(const uint8_t* Block, bool Signed, uint8_t* Rgba) {
    uint16_t halves[48];
    DecodeBC6HBlockHalves(Block, Signed, halves);
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c)
            Rgba[4 * i + c] = FloatRGBSampleTo8(HalfToFloat(halves[3 * i + c]));
        Rgba[4 * i + 3] = 255;
    }
}

} // namespace rs
