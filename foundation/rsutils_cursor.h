#pragma once
// Cursors read from the program's resources and turned by an angle (the rotate tool shows
// its cursor turned with the image), and the 1-bit plane rotation they use.
#include <cstdint>
#include <span>
#include <vector>

#include "cursors.h"
#include "rsdefs.h"
#include "rsresources.h"

namespace rs {

// Nearest-neighbour rotation of a packed 1-bit plane (rows from the top, most significant
// bit leftmost; input and output rows padded to RowAlign bits, see CalcRowLength).
// With a = Angle in radians, output pixel (x, y) takes source pixel
//   (Round(Centre.X + sin a (y - Centre.Y) + cos a (x - Centre.X)),
//    Round((y - Centre.Y) cos a + Centre.Y - (x - Centre.X) sin a)),
// which turns the picture clockwise on the screen for a positive Angle; a source pixel
// outside the plane gives Fill (0 or, for any other value, 1). Padding bits are 0.
// - Angle 0: the plane is copied unchanged, whatever KeepSize.
// - KeepSize: the output has the input's size and Centre stays in place.
// - Otherwise the output has the size of CalcRotatedBoundsSize (Width, Height, Centre,
//   Angle) and holds the whole turned plane: its top-left pixel is the top-left corner of
//   the turned plane's bounds.
// NewWidth, NewHeight and Result are 0, 0 and empty when Width or Height is below 1 or
// Plane holds fewer than Height rows.
void RotateBitPlane(std::span<const uint8_t> Plane, int32_t Width, int32_t Height, int32_t& NewHeight,
                    int32_t& NewWidth, std::vector<uint8_t>& Result, bool KeepSize, int32_t Fill,
                    double Angle, const TDPoint& Centre, int32_t RowAlign);

// A cursor made from the program's cursor resource (type RT_CURSOR) ResourceName, turned by
// Angle (as RotateBitPlane: clockwise for positive angles) about its hot spot and keeping
// its size. The resource holds the hot spot X and Y (16-bit words), a bitmap information
// header of at least 40 bytes (1 plane, 1 bit, uncompressed; its height counts both
// planes; a negative height means rows from the top), a colour table of two entries, then
// the XOR plane and the AND plane, rows padded to 32 bits (from the bottom unless the
// height is negative). The XOR plane turns with fill 0 and the AND plane with fill 1, so
// the corners the picture leaves are transparent. An empty handle when the resource is
// missing, empty, not 1 bit deep, shorter than its header says, or when its cursor cannot
// be made (see CreateCursor). The resource is released before returning, in every case.
// Main thread (CreateCursor). The rotate tool uses RS_RES_CURSOR_ROTATE.
HCURSOR CreateRotatedCursor(const TRSResourceName& ResourceName, double Angle);

} // namespace rs
