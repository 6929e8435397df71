#pragma once
// What the grid pictures of a HEIF file ask a decoder to make, read from the file's own boxes
// (the item information, references, locations and properties of its `meta` box) before the
// library decodes anything: the library allocates a grid's whole canvas and decodes every tile
// it references, however few coded tiles the file holds.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rs {

struct THeifGridInfo {
    uint32_t Item = 0;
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

// The grid pictures among Item and the images whose auxiliary reference (alpha, depth) points
// to Item; empty when none of them is a grid. Never reads outside Data[0 .. Size).
std::vector<THeifGridInfo> ReadHeifGrids(const uint8_t* Data, size_t Size, uint32_t Item);

// Every grid picture of the file, in the order of their item IDs.
std::vector<THeifGridInfo> ReadEveryHeifGrid(const uint8_t* Data, size_t Size);

// A grid may be decoded: its boxes are valid; its tiles cover the canvas with no column or row
// of tiles wholly outside it; the canvas, at WorkBytesPerPixel, is within the pixel budget and
// what the coded tile data present may make a reader commit; and so is each tile against its
// own data.
bool HeifGridFits(const THeifGridInfo& Grid, int64_t WorkBytesPerPixel);

} // namespace rs
