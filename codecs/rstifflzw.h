#pragma once
// The TIFF variant of LZW (Compression 5): codes written most significant bit first, 9
// to 12 bits wide, Clear 256, end of information 257, first free code 258, and the code
// width growing one code early (at 511, 1023 and 2047). Strips in the old-style layout
// (least significant bit first, no early change) are recognised and decoded too.
#include <cstdint>

#include "classes.h"

namespace rs {

class TRSRastrumGlobalSettings;

// Decodes a TIFF LZW strip (or tile, or plane) one row of LineSize bytes per call.
//
// The first call, with Id null, makes the decoder state from CompBuf (CompBufLen bytes,
// not copied: it must stay valid until the state is freed), stores it in Id and returns
// the first row; every following call returns the next row. A call with CompBuf null
// frees the state, sets Id to null and returns null.
//
// FillOrder 2 means the bytes hold their bits lowest first. The result points at a row
// owned by the state, valid until the next call. Decoding never reads beyond CompBufLen:
// when the data (or the code stream, at its end code) runs out, the rest of the row and
// every later row read as zeros. A code that is not yet defined right after a Clear code,
// or a table that would grow beyond 4096 codes, makes the result null (decoding failed);
// the state still has to be freed.
uint8_t* TIFFLZWDecompress(const uint8_t* CompBuf, int32_t CompBufLen, int32_t linesCount, int32_t LineSize,
                           void*& Id, int32_t FillOrder);

// Whether every row the decoder state Id handed out so far came whole from the codes: no
// code not yet defined met, and the codes did not end before the row did (the zeros above).
bool TIFFLZWRowsWhole(const void* Id);

// Encodes a TIFF LZW strip one row at a time into outstream.
//
// The first call, with id null, makes the encoder state, writes a Clear code and
// encodes the row; following calls continue the same code stream (the string under way
// runs across rows). A call with indata null writes the pending string and the end code,
// pads the last byte with zeros and frees the state (also when the stream raises).
// Stream errors pass to the caller.
void TIFFLZWCompress(const uint8_t* indata, int32_t inputlen, TStream& outstream, void*& id);

// Installs the built-in GIF and TIFF LZW coders into the four coder hooks of the settings
// (DefGIF_LZWDECOMPFUNC, DefGIF_LZWCOMPFUNC, DefTIFF_LZWDECOMPFUNC, DefTIFF_LZWCOMPFUNC).
void InstallLZWCoders(TRSRastrumGlobalSettings& Settings);

} // namespace rs
