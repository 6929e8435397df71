#pragma once
// Private to the codecs: the option record of the lossless JPEG transforms and the
// coefficient rearrangement behind the engine's transform operations
// (rsjpegfilt_transform.cpp). Only codecs/*.cpp include this header (it brings in
// jpeglib.h through rsjpegfilt_p.h).
//
// Geometry. The library keeps every component as a grid of 8 x 8 blocks of DCT
// coefficients; an iMCU is max_h_samp x max_v_samp blocks of the largest component (8 x 8
// pixels for a one-component output). A transform moves whole blocks and rearranges the
// coefficients inside each block:
// - mirroring left-right reverses the block order in each row and negates the odd
//   horizontal frequencies (the odd columns of the block), top-bottom likewise with rows;
// - transposing swaps block rows with block columns, transposes each block, swaps the
//   sampling factors of every component and transposes the quantisation tables;
// - the other turns are compositions: rotate 90 = transpose then mirror left-right,
//   rotate 270 = transpose then mirror top-bottom, rotate 180 = both mirrors,
//   transverse = transpose then both mirrors.
// A mirror can move only the whole iMCUs: the partial iMCU column at the right edge (row at
// the bottom) cannot become the left (top) edge. With trim those partial edges are cut off
// the output; an image smaller than one iMCU is not cut, and its partial edge blocks keep
// their place (transposed where the transform transposes).
//
// Crop: the top-left corner moves up and left to the iMCU grid and the size grows by the
// same amount, then is cut to the image.
#include <cstdint>

#include "rsjpegfilt_p.h"

namespace rs {

// Transform codes.
enum class TRSJPEGTransform : int32_t {
    None = 0,
    Crop = 1,
    FlipH = 2,
    FlipV = 3,
    Transpose = 4,
    Transverse = 5,
    Rot90 = 6,
    Rot180 = 7,
    Rot270 = 8,
};

struct TRSJPEGTransformInfo {
    // Asked for (CreateTransformOption).
    TRSJPEGTransform transform = TRSJPEGTransform::None;
    bool trim = true;
    bool forceGrayscale = false;
    uint32_t cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;

    // Worked out from the source header (JTransformRequestWorkspace).
    int numComponents = 0;          // of the output
    uint32_t outputWidth = 0;       // pixels
    uint32_t outputHeight = 0;      //
    uint32_t xOffsetIMCU = 0;       // crop offset in iMCUs of the source
    uint32_t yOffsetIMCU = 0;       //
    uint32_t fullIMCUCols = 0;      // whole iMCUs across the source (mirrors move only these)
    uint32_t fullIMCURows = 0;      // ... and down
    int hSamp[MAX_COMPONENTS] = {}; // source sampling factors as the output counts them
    int vSamp[MAX_COMPONENTS] = {}; //
    jvirt_barray_ptr workspace[MAX_COMPONENTS] = {}; // output coefficients; none: the source's are written
    bool useWorkspace = false;
    // Set by the warning hook while the coefficients are read: the entropy-coded data was
    // damaged or cut short, so the coefficients are not the file's.
    bool dataLost = false;
};

// True for the transforms that swap width and height.
constexpr bool TransformTransposes(TRSJPEGTransform T) {
    return T == TRSJPEGTransform::Transpose || T == TRSJPEGTransform::Transverse ||
           T == TRSJPEGTransform::Rot90 || T == TRSJPEGTransform::Rot270;
}

} // namespace rs
