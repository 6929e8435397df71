#pragma once
// Mouse cursors made from two monochrome planes, as the system builds them.
//
// A cursor pixel is given by one bit of the AND plane and one bit of the XOR plane:
//   AND 0, XOR 0: black;   AND 0, XOR 1: white;
//   AND 1, XOR 0: the screen shows through;   AND 1, XOR 1: the screen inverted (where
//   the window system can invert; elsewhere black).
// Planes are Height rows from the top, each row Width bits, most significant bit leftmost,
// padded to a multiple of 16 bits (CursorRowBytes), as the system's monochrome bitmaps.
//
// A cursor owns a window-system cursor object: make and destroy cursors on the main thread
// (the window system's objects belong to it). The planes and measures may be read anywhere.
#include <cstdint>
#include <memory>
#include <vector>

namespace rs {

struct TCursorQt; // the window-system cursor (private)

class TCursorData {
  public:
    ~TCursorData();
    TCursorData(const TCursorData&) = delete;
    TCursorData& operator=(const TCursorData&) = delete;

    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    int32_t HotSpotX() const { return fHotX; }
    int32_t HotSpotY() const { return fHotY; }
    // Copies of the planes as given (CursorRowBytes (Width) x Height bytes each).
    const std::vector<uint8_t>& ANDPlane() const { return fAND; }
    const std::vector<uint8_t>& XORPlane() const { return fXOR; }
    // The AND and XOR bits of pixel (X, Y); false outside the cursor.
    bool ANDBit(int32_t X, int32_t Y) const;
    bool XORBit(int32_t X, int32_t Y) const;

  private:
    friend struct TCursorAccess; // platform-internal access (cursors_p.h)
    TCursorData() = default;
    int32_t fWidth = 0, fHeight = 0, fHotX = 0, fHotY = 0;
    std::vector<uint8_t> fAND, fXOR;
    std::unique_ptr<TCursorQt> fQt;
};

struct TCursorDeleter {
    void operator()(TCursorData* Cursor) const noexcept;
};

// The cursor handle: owns its cursor; empty (false) stands for no cursor.
using HCURSOR = std::unique_ptr<TCursorData, TCursorDeleter>;

// Largest cursor side accepted by CreateCursor.
constexpr int32_t MaxCursorSize = 256;

// Bytes of one plane row: Width bits padded to a multiple of 16.
constexpr int32_t CursorRowBytes(int32_t Width) {
    return Width > 0 ? ((Width + 15) / 16) * 2 : 0;
}

// A cursor of Width x Height pixels (1 .. MaxCursorSize each) with its hot spot at
// (XHotSpot, YHotSpot) (inside the cursor). ANDPlane and XORPlane each hold
// CursorRowBytes (Width) x Height bytes. An empty handle when an argument is out of range
// or a plane is missing. Main thread.
HCURSOR CreateCursor(int32_t XHotSpot, int32_t YHotSpot, int32_t Width, int32_t Height, const void* ANDPlane,
                     const void* XORPlane);
// Frees the cursor and empties the handle (an empty handle is left alone). Main thread.
void DestroyCursor(HCURSOR& Cursor);

// The program's cursor table: cursors by number, as the screen keeps them for the controls.
// SetScreenCursor stores Cursor under Id, freeing the one stored there before; an empty
// handle removes the entry. ScreenCursor gives the cursor stored under Id, nullptr when
// none. Main thread.
void SetScreenCursor(int32_t Id, HCURSOR Cursor);
const TCursorData* ScreenCursor(int32_t Id);

} // namespace rs
