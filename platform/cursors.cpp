#include "cursors.h"

#include <QBitmap>
#include <QImage>

#include <cstring>
#include <map>

#include "cursors_p.h"
#include "qtapp.h"

namespace rs {

namespace {

bool PlaneBit(const std::vector<uint8_t>& Plane, int32_t Width, int32_t Height, int32_t X, int32_t Y) {
    if (X < 0 || Y < 0 || X >= Width || Y >= Height)
        return false;
    const uint8_t b = Plane[static_cast<size_t>(Y) * CursorRowBytes(Width) + static_cast<size_t>(X / 8)];
    return (b >> (7 - X % 8)) & 1;
}

} // namespace

TCursorData::~TCursorData() = default;

bool TCursorData::ANDBit(int32_t X, int32_t Y) const {
    return PlaneBit(fAND, fWidth, fHeight, X, Y);
}
bool TCursorData::XORBit(int32_t X, int32_t Y) const {
    return PlaneBit(fXOR, fWidth, fHeight, X, Y);
}

void TCursorDeleter::operator()(TCursorData* Cursor) const noexcept {
    delete Cursor;
}

HCURSOR CreateCursor(int32_t XHotSpot, int32_t YHotSpot, int32_t Width, int32_t Height, const void* ANDPlane,
                     const void* XORPlane) {
    if (Width < 1 || Height < 1 || Width > MaxCursorSize || Height > MaxCursorSize)
        return nullptr;
    if (XHotSpot < 0 || YHotSpot < 0 || XHotSpot >= Width || YHotSpot >= Height)
        return nullptr;
    if (!ANDPlane || !XORPlane)
        return nullptr;
    EnsureGuiApplication();

    const size_t rowBytes = static_cast<size_t>(CursorRowBytes(Width));
    const size_t planeBytes = rowBytes * static_cast<size_t>(Height);
    HCURSOR c(TCursorAccess::Make());
    TCursorAccess::Init(*c, XHotSpot, YHotSpot, Width, Height, static_cast<const uint8_t*>(ANDPlane),
                        static_cast<const uint8_t*>(XORPlane), planeBytes);

    // The window system's pair: bitmap bit 1 and mask bit 1 draw black, bitmap 0 and mask
    // 1 white, mask 0 leaves the screen (bitmap 1 inverting it where possible). So
    // mask = not AND, bitmap = not (AND xor XOR). Rows byte-aligned, leftmost bit first.
    const int32_t qRow = (Width + 7) / 8;
    std::vector<uchar> bits(static_cast<size_t>(qRow) * static_cast<size_t>(Height), 0);
    std::vector<uchar> mask(bits.size(), 0);
    for (int32_t y = 0; y < Height; ++y) {
        for (int32_t x = 0; x < Width; ++x) {
            const bool a = c->ANDBit(x, y), o = c->XORBit(x, y);
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(qRow) + static_cast<size_t>(x / 8);
            const uchar bit = static_cast<uchar>(0x80u >> (x % 8));
            if (!a)
                mask[i] |= bit;
            if (a == o)
                bits[i] |= bit;
        }
    }
    const QSize size(Width, Height);
    const QBitmap qBits = QBitmap::fromData(size, bits.data(), QImage::Format_Mono);
    const QBitmap qMask = QBitmap::fromData(size, mask.data(), QImage::Format_Mono);
    TCursorAccess::SetQt(*c, QCursor(qBits, qMask, XHotSpot, YHotSpot));
    return c;
}

void DestroyCursor(HCURSOR& Cursor) {
    Cursor.reset();
}

namespace {

// Kept until the program ends, never destroyed: the window system's cursor objects may not
// outlive the application object, which static destruction would not guarantee.
std::map<int32_t, HCURSOR>& ScreenCursors() {
    static auto* table = new std::map<int32_t, HCURSOR>();
    return *table;
}

} // namespace

void SetScreenCursor(int32_t Id, HCURSOR Cursor) {
    if (Cursor)
        ScreenCursors()[Id] = std::move(Cursor);
    else
        ScreenCursors().erase(Id);
}

const TCursorData* ScreenCursor(int32_t Id) {
    const auto it = ScreenCursors().find(Id);
    return it == ScreenCursors().end() ? nullptr : it->second.get();
}

} // namespace rs
