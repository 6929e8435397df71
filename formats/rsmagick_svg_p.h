#pragma once
// The SVG rows of the imaging-library bridge are not read by that library: its SVG coder asks
// an outside program first and its own renderer draws whatever file or coder an <image> names.
// They are rendered here by a renderer that loads nothing outside the data: the document is
// parsed from memory with no base address, so every reference to another file or address is
// refused and only data: addresses inside the document are drawn.
#include <cstdint>
#include <memory>
#include <vector>

namespace rs {

class TRSSafeSVG {
  public:
    // Parses the document (plain or gzip-compressed). Valid() tells whether it parsed and has
    // a size.
    explicit TRSSafeSVG(const std::vector<uint8_t>& Data);
    ~TRSSafeSVG();
    TRSSafeSVG(const TRSSafeSVG&) = delete;
    TRSSafeSVG& operator=(const TRSSafeSVG&) = delete;

    bool Valid() const { return fValid; }
    // The document's size in CSS pixels (96 to the inch); a document with only a view box
    // takes the box's size.
    double Width() const { return fWidth; }
    double Height() const { return fHeight; }
    // Renders the document scaled by ScaleX, ScaleY over transparency into a W x H picture,
    // rows top first, 4 bytes a pixel in the order blue, green, red, alpha, not premultiplied
    // (rounded as the renderer's own PNG output rounds). False when the renderer fails.
    bool Render(int32_t W, int32_t H, double ScaleX, double ScaleY, std::vector<uint8_t>& BGRA) const;

  private:
    struct THandle;
    std::unique_ptr<THandle> fHandle;
    bool fValid = false;
    double fWidth = 0;
    double fHeight = 0;
};

// The pixel size of Length CSS pixels scaled by Scale: rounded up, as the renderer's own
// program sizes its output (a tiny excess from the floating-point product does not add a row).
int32_t SafeSVGPixels(double Length, double Scale);

} // namespace rs
