#pragma once
// Colour quantiser: reduces a true-colour image to a palette of at most 256 entries and
// maps colours of that image to palette indexes.
//
// Every writer of a palette format and every conversion to rs8p makes one quantiser per
// image: construct it on the source bitmap with an array that receives the palette,
// write the palette, then call GetRGBIndex (or GetRGBIndexes for whole rows) for every
// pixel. Construction does all the work; afterwards the object is read-only, so several
// threads may map rows of the same image at once.
//
// How the palette is made, by source:
//  - an rs24RGB image that is not grey and holds at most NCol distinct colours: exactly
//    those colours, in order of first appearance (FoundColors tells how many);
//  - any other colourful rs24RGB image: a reduction, chosen by the global setting
//    ColorReductionAlgorithm: -1 (default) the variance box split below 128 colours and
//    the neural colour network from 128, its palette then refined over the image's colours
//    (each entry moved to the mean of the pixels nearest to it until nothing changes);
//    0 the network and 1 the box split, their palettes as the methods make them; other
//    values the network. ColorReductionQuality (-1 automatic, else 0..100) sets how many
//    pixels the network samples;
//  - an rs8p image: its palette entries 0..NCol-1;
//  - a grey image (every pixel or palette entry with R = G = B; formats without colour
//    count as grey): the ramp Trunc(256 / NCol x i);
//  - anything else (for example rs32RGB or rs48RGB with colour): no palette is made and
//    every colour maps to 0. Convert such sources to rs24RGB first.
// Palette entries the chosen path does not produce are left as the caller gave them.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "rsdefs.h"
#include "sysutils.h"

namespace rs {

class TRSBitmap;

class TRSQuantizer : public TObject {
  public:
    // Reduction methods (Method()).
    static constexpr int32_t kNeuralNetwork = 0;
    static constexpr int32_t kBoxSplit = 1;

    // Builds the palette of SrcBitmap into ColorMap (see above). NCol is 1..256 and
    // ColorMap must hold at least NCol entries; otherwise raises ERSException
    // ("Invalid number of palette colours"). A null SrcBitmap raises ERSException
    // ("No source bitmap"). The source is only read here: it may change or go away once
    // the constructor returns.
    TRSQuantizer(TRSBitmap* SrcBitmap, std::span<TRGB> ColorMap, int32_t NCol);
    ~TRSQuantizer() override;
    TRSQuantizer(const TRSQuantizer&) = delete;
    TRSQuantizer& operator=(const TRSQuantizer&) = delete;

    // Palette index of cl, always a valid index of the palette made:
    //  - exact colours: the entry equal to cl, else the nearest entry;
    //  - grey ramp: (cl.r x NCol) div 256 (the red byte alone);
    //  - a reduction: the nearest of the entries made;
    //  - rs8p source: the first of entries 0..NCol-1 equal to cl, else the nearest;
    //  - no palette made: 0.
    // "Nearest" is the smallest sum of squared channel differences, the first entry on
    // ties.
    int32_t GetRGBIndex(TRGB cl) const;
    // GetRGBIndex for Count pixels of a row.
    void GetRGBIndexes(const TRGB* Row, uint8_t* Indexes, int32_t Count) const;

    // The source was grey at construction.
    bool GrayScale() const { return fGrayScale; }
    // Palette size delivered: the number of distinct colours on the exact path, else NCol
    // (the box split may fill fewer entries: BoxCount tells how many).
    int32_t FoundColors() const { return fFoundColors; }
    // The reduction method used (kNeuralNetwork or kBoxSplit) when Reduced(), else 0.
    int32_t Method() const { return fMethod; }
    bool Reduced() const { return fPath == TPath::Reduced; }
    // The reduced palette was refined over the image's colours (automatic choice).
    bool Refined() const { return fRefined; }
    // Palette entries the box split filled (0 when it did not run).
    int32_t BoxCount() const { return fBoxCount; }

    // Moves the entries of Palette (1 .. 256 of them, else ERSException "Invalid number of
    // palette colours") to serve the colours of Src, an rs24RGB image, better: the
    // refinement the automatic choice gives the methods' palettes. Another format leaves
    // Palette as it is.
    static void RefinePalette(TRSBitmap& Src, std::span<TRGB> Palette);

  private:
    friend class TRSNearestEntry;
    struct TBoxSplit;
    struct TNeuralNet;
    struct TNearestMap;
    struct TColourCells;
    enum class TPath : uint8_t { None, Exact, Gray, Reduced, Palette };

    void BuildExact(TRSBitmap& Src, std::span<TRGB> ColorMap, bool& Fits);
    void BuildPalette(TRSBitmap& Src, std::span<TRGB> ColorMap);
    int32_t LookupList(TRGB cl) const;
    void InsertHash(uint32_t Key, uint8_t Index);
    static void MarkUsedCells(TRSBitmap& Src, const TNearestMap& Map, std::vector<uint8_t>& Used);
    static void Refine(const TColourCells& Cells, std::span<TRGB> Palette);

    int32_t fMethod = 0;
    bool fGrayScale = false;
    int32_t fNCol = 0;
    int32_t fFoundColors = 0;
    TPath fPath = TPath::None;
    bool fRefined = false;
    int32_t fBoxCount = 0;
    // Lookup of the nearest entry of a reduced palette.
    std::unique_ptr<TNearestMap> fMap;
    // Exact colours or the copied source palette, with an open-addressing table of them
    // (key: 0x1000000 | RGB, 0 = empty slot).
    std::vector<TRGB> fSQ;
    static constexpr uint32_t kHashSize = 1024;
    std::array<uint32_t, kHashSize> fHashKey{};
    std::array<uint8_t, kHashSize> fHashIndex{};
};

// The nearest entry of a fixed palette for any colour: the smallest sum of squared channel
// differences, the first entry on ties, which is what a search of every entry answers. The
// colour cube is cut into cells of 8 levels a side, each listing only the entries that can
// be nearest to one of its colours, so a look-up searches a few entries instead of all.
// Made for error diffusion, whose colours leave those of the image the palette was made
// from. Read-only once made: several threads may look up at once.
class TRSNearestEntry {
  public:
    // Palette holds 1 .. 256 entries; otherwise raises ERSException ("Invalid number of
    // palette colours").
    explicit TRSNearestEntry(std::span<const TRGB> Palette);
    ~TRSNearestEntry();
    TRSNearestEntry(const TRSNearestEntry&) = delete;
    TRSNearestEntry& operator=(const TRSNearestEntry&) = delete;

    int32_t Index(int32_t R, int32_t G, int32_t B) const;

  private:
    std::unique_ptr<TRSQuantizer::TNearestMap> fMap;
};

} // namespace rs
