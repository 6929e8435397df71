#pragma once
// What the grid pictures of a HEIF file ask a decoder to make, read from the file's own boxes
// (the item information, references, locations and properties of its `meta` box) before the
// library decodes anything: the library allocates a grid's whole canvas and decodes every tile
// it references, however few coded tiles the file holds.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rs {

// A grid (`grid`) or overlay (`iovl`) picture: a canvas made from the images it references.
struct THeifGridInfo {
    uint32_t Item = 0;
    // An overlay: its inputs sit anywhere on the canvas (Rows 1, Columns the inputs), so they
    // need not cover it.
    bool Overlay = false;
    // The boxes are whole and agree: the grid's data are there, it references rows x columns
    // tile items, and every tile's data lie in the file.
    bool Valid = false;
    int32_t Rows = 0, Columns = 0;
    int64_t Width = 0, Height = 0;         // the canvas, from the grid's data
    int64_t TileWidth = 0, TileHeight = 0; // the largest tile sides (image spatial extents)
    bool TileSizesKnown = false;           // every tile has its sides
    int64_t Tiles = 0;                     // tile items referenced
    // Coded tile data present in the file, each byte counted once however many tiles share it.
    int64_t TileBytes = 0;
    int64_t LeastTileBytes = 0; // the fewest bytes of any one tile
};

// The lists of a file's meta box that the library's parsing walks once per item.
struct THeifItemCounts {
    bool Found = false;       // a meta box was read
    int64_t Items = 0;        // item information entries (or location or association entries)
    int64_t References = 0;   // items referenced, each reference counted
    int64_t Associations = 0; // item to property associations
};

// The library's parsing takes time that grows with the square of the item count (image items
// each with a thumbnail reference: 0.26 s for 2,000, 0.56 s for 3,000, 0.87 s for 4,000, 2.7 s
// for 8,000, 6.3 s for 12,000), and a load parses the file twice: past these counts a file is
// refused before it is parsed. Real pictures hold tens of items (a 16384 x 16384 grid of
// 512 x 512 tiles: 1,025).
inline constexpr int64_t kHeifMostItems = 3072;
inline constexpr int64_t kHeifMostReferences = 2 * kHeifMostItems;
inline constexpr int64_t kHeifMostAssociations = 16 * kHeifMostItems;

// Counts the meta box's lists; never reads outside Data[0 .. Size).
THeifItemCounts ReadHeifItemCounts(const uint8_t* Data, size_t Size);

// The counts are within the limits above.
bool HeifItemCountsFit(const THeifItemCounts& Counts);

// The grid and overlay pictures among Item and the images whose auxiliary reference (alpha, depth) points
// to Item; empty when none of them is a grid. Never reads outside Data[0 .. Size).
std::vector<THeifGridInfo> ReadHeifGrids(const uint8_t* Data, size_t Size, uint32_t Item);

// Every grid and overlay picture of the file, in the order of their item IDs.
std::vector<THeifGridInfo> ReadEveryHeifGrid(const uint8_t* Data, size_t Size);

// A grid may be decoded: its boxes are valid; its tiles (not an overlay's inputs) cover the canvas with no
// column or row of tiles wholly outside it; the canvas, at WorkBytesPerPixel, is within the pixel budget and
// what the coded tile data present may make a reader commit; and so is each tile against its
// own data. An overlay's inputs together, decoded once per reference, are within what their
// data may make a reader commit too.
bool HeifGridFits(const THeifGridInfo& Grid, int64_t WorkBytesPerPixel);

} // namespace rs
