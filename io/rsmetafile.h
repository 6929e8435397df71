#pragma once
// Windows metafiles (WMF, placeable or not) and enhanced metafiles (EMF) held as their bytes,
// with the size of the picture read from the header. Drawing is done by the player the
// formats library installs (SetMetafilePlayer); the I/O component rasterises through it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rs {

class TStream;
class TRSBitmap;

enum class TRSMetafileKind : uint8_t { rsmkNone, rsmkWMF, rsmkEMF };

class TRSMetafile {
  public:
    // The whole file or the stream from its position. Returns false (and holds nothing)
    // for bytes that are no metafile, an EMF that holds only EMF+ records, or a header
    // whose size does not fit the file.
    bool LoadFromFile(const std::string& FileName);
    bool LoadFromStream(TStream& Stream);
    bool LoadFromBytes(std::vector<uint8_t> Bytes);
    void Clear();

    TRSMetafileKind Kind() const { return fKind; }
    bool IsWMF() const { return fKind == TRSMetafileKind::rsmkWMF; }
    bool IsEMF() const { return fKind == TRSMetafileKind::rsmkEMF; }
    // The picture's size in pixels (0 when empty): an EMF's frame at the global DefaultDPIX and
    // DefaultDPIY; a WMF's placeable box (pixels at its own units an inch) or first window
    // extent, one pixel a logical unit.
    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    const std::vector<uint8_t>& Bytes() const { return fBytes; }

  private:
    std::vector<uint8_t> fBytes;
    TRSMetafileKind fKind = TRSMetafileKind::rsmkNone;
    int32_t fWidth = 0;
    int32_t fHeight = 0;
};

// Draws the metafile stretched over the whole of Target (an rs32RGB bitmap already
// filled with the background). False when the records are bad or the kind cannot be played.
using TRSMetafilePlayer = std::function<bool(const TRSMetafile& Meta, TRSBitmap& Target)>;
void SetMetafilePlayer(TRSMetafilePlayer Player);
const TRSMetafilePlayer& MetafilePlayer();

// Little-endian field readers that never read past Size (0 beyond it).
uint32_t MetaU32(const uint8_t* Data, size_t Size, size_t At);
uint16_t MetaU16(const uint8_t* Data, size_t Size, size_t At);
inline int32_t MetaI32(const uint8_t* Data, size_t Size, size_t At) {
    return static_cast<int32_t>(MetaU32(Data, Size, At));
}
inline int16_t MetaI16(const uint8_t* Data, size_t Size, size_t At) {
    return static_cast<int16_t>(MetaU16(Data, Size, At));
}

} // namespace rs
