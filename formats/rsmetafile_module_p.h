#pragma once
// The metafile players as a module of our own (rsmetafile_module.cpp, built as the shared
// object kMetafileModuleFile): they draw through the GUI part's canvas, so a program that only
// converts files (no Qt at its start) plays a Windows or enhanced metafile by mapping the
// module at its first metafile. The module holds its own copy of the players and of what they
// draw with; its one entry returns a table of plain C calls over bytes and pixels: no type of
// ours crosses it, nothing is thrown across it.
#include <cstddef>
#include <cstdint>

inline constexpr const char* kMetafileModuleFile = "rsmetafile.so";
inline constexpr const char* kMetafileTableEntry = "RsMetafileTable";

// The host's settings the players and the metafile's size depend on.
struct TRsMetafileSettings {
    int32_t DefaultDPIX;
    int32_t DefaultDPIY;
    int32_t UseGDIPlus; // 0 or 1
    int32_t MaxImageEMFSize;
    int32_t MaxImageEMFMatrixSize;
    int64_t PixelBudget;
};

// Why the last play of the calling thread failed, when a bound of the players stopped it
// (the metafile may be sound, only too costly): Bound 2 the work bound (Figure: the pixels the
// drawing may fill), 3 the time bound (Figure: the seconds it may take), 0 none; Width x Height
// the picture drawn.
struct TRsMetafileRefusal {
    int32_t Bound;
    int32_t Width;
    int32_t Height;
    double Figure;
};

struct TRsMetafileTable {
    uint32_t Size; // sizeof(TRsMetafileTable): a module of another build is refused
    // Plays the metafile of Len bytes at Bytes stretched over Width x Height 32-bit pixels
    // (blue, green, red, alpha; row y at Pixels + y x Stride, the top row at Pixels; a negative
    // Stride of -Width x 4 is rows stored bottom row first) that hold the picture it
    // is drawn over; the players draw on these rows themselves. 1 when played, 0 when the
    // bytes are no metafile, its records are bad or the drawing failed or went past its bounds
    // (the pixels then hold what was drawn before it stopped, as the players of a program that
    // links them leave its picture).
    int32_t (*Play)(const uint8_t* Bytes, size_t Len, int32_t Width, int32_t Height, uint8_t* Pixels,
                    int64_t Stride, const TRsMetafileSettings* Settings);
    // The refusal of the calling thread's last Play into Refusal (Bound 0 after a play no
    // bound stopped).
    void (*LastRefusal)(TRsMetafileRefusal* Refusal);
};
