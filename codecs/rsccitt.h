#pragma once
// Bilevel fax coding: the run-length codes of Group 3 (modified Huffman rows, and
// two-dimensional rows between end-of-line codes) and Group 4, row by row.
//
// Rows are packed bits, the leftmost pixel in bit 7 of the first byte. Decoded rows carry
// white as 1 and black as 0 (the rs1g convention); rows given to the encoders carry white
// as 0 and black as 1. Coded data is a bit string: fill order 1 takes the first bit from
// bit 7 of each byte, fill order 2 from bit 0.
//
// The codec keeps no state between calls apart from its code tables, which are built once
// (InitCCITTCodeTrees, or on first use) and only read afterwards, so decoders may run on
// several threads at once. Callers carry the bit position, the reference row and the
// partial output byte from row to row.
//
// Decoders never raise and never write past the row's ceil(width / 8) bytes: a bit string
// that matches no code is skipped, and the end of the data ends a row like an end-of-line
// code (bits beyond the data read as 0).
#include <cstdint>
#include <vector>

#include "classes.h"

namespace rs {

// Builds (FreeCCITTCodeTrees: drops) the code tables. Decoders and encoders build them on
// first use when the start chain has not.
void InitCCITTCodeTrees();
void FreeCCITTCodeTrees();

// --- Decoders ----------------------------------------------------------------------------
// row: ceil(width / 8) bytes; data, size: the coded bytes; pos: a bit position in data.

// One modified Huffman row (TIFF compression 2) starting at bit 0 of data; returns the
// number of bytes it used (bits rounded up; may exceed size when the data ran out).
int64_t CCITTDecodeMHAlignedRow(uint8_t* row, const uint8_t* data, int64_t size, int32_t fillOrder,
                                int32_t width);

// One one-dimensional row from bit pos (an end-of-line code at the row's start is
// skipped); returns the bit position after the row.
int64_t CCITTDecodeMHRow(uint8_t* row, const uint8_t* data, int64_t size, int32_t fillOrder, int64_t pos,
                         int32_t width);

// One two-dimensional row from bit pos against referenceRow (ceil(width / 8) bytes, white
// 1; all 255 before the first row). eolMode: rows are separated by end-of-line codes,
// each followed by a tag bit (1: the row is one-dimensional). The decoded row is also
// copied into referenceRow. Returns the bit position after the row.
int64_t CCITTDecode2DRow(uint8_t* row, const uint8_t* data, int64_t size, bool eolMode, int32_t fillOrder,
                         int64_t pos, uint8_t* referenceRow, int32_t width);

// The same with the reference row given as its colour changes (positions where the colour
// toggles, white first; empty: all white), as a strip decoder carries them from row to row.
// On return changes holds the decoded row's changes. Runs of length 0 that an encoder wrote
// stay in the list, so that the next row's codes refer to them as the encoder meant.
int64_t CCITTDecode2DRowRuns(uint8_t* row, const uint8_t* data, int64_t size, bool eolMode, int32_t fillOrder,
                             int64_t pos, std::vector<int32_t>& changes, int32_t width);

// --- Encoders ----------------------------------------------------------------------------
// row: the row to code (white 0, black 1), nullptr to end the stream (width then 0).
// Complete bytes go to stream through SafeStreamWrite, which sets aborting on a short
// write; the bits of an incomplete last byte are carried in bitCount (0..7) and
// partialByte. referenceRow is empty before the first row of a stream and emptied by the
// closing call.

// One modified Huffman row ending on a byte boundary (TIFF compression 2).
void CCITTEncodeMHAlignedRow(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder,
                             bool& aborting);

// One one-dimensional row, after an end-of-line code when withEOL. The closing call writes
// an end-of-line code (withEOL) and the partial byte padded with zero bits.
void CCITTG3Encode1DRow(const uint8_t* row, int32_t width, TStream& stream, bool withEOL, int32_t fillOrder,
                        bool& aborting, int32_t& bitCount, uint8_t& partialByte);

// Group 3 two-dimensional rows: the first row of a stream as end-of-line, tag 1 and a
// one-dimensional row; every later row as end-of-line, tag 0 and two-dimensional codes.
// The closing call writes an end-of-line code and pads the last byte.
void CCITTG3Encode2DRow(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& aborting,
                        std::vector<uint8_t>& referenceRow, int32_t& bitCount, uint8_t& partialByte);

// Group 4 rows: two-dimensional codes against the previous row (an all-white row before
// the first). The closing call writes the end-of-facsimile-block (two end-of-line codes)
// and pads to a byte boundary.
void CCITTG4EncodeRow(const uint8_t* row, int32_t width, TStream& stream, int32_t fillOrder, bool& aborting,
                      std::vector<uint8_t>& referenceRow, int32_t& bitCount, uint8_t& partialByte);

} // namespace rs
