/*
 * Parses an SVG document from memory with librsvg and draws it with cairo into straight BGRA
 * pixels. The constructor parses and settles the size in CSS pixels; Render() is const, does
 * nothing unless that worked, and can be called repeatedly with different sizes and scales.
 * SafeSVGPixels() turns a document length and a scale into the whole pixel counts that a caller
 * passes to Render().
 */
#include "rsmagick_svg_p.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace rs {

// Owns one GObject reference; defined here so that the header needs no librsvg.
struct TRSSafeSVG::THandle {
    RsvgHandle* Handle = nullptr;
    ~THandle() {
        if (Handle)
            g_object_unref(Handle);
    }
};

TRSSafeSVG::TRSSafeSVG(const std::vector<uint8_t>& Data) : fHandle(std::make_unique<THandle>()) {
    if (Data.empty())
        return;
    // No base file and no base address: the renderer then refuses every reference that is
    // not a data: address inside the document (images, other documents, XInclude, styles).
    GError* error = nullptr;
    fHandle->Handle = rsvg_handle_new_from_data(Data.data(), Data.size(), &error);
    if (error)
        g_error_free(error);
    if (!fHandle->Handle)
        return;
    // Set before the size is asked for, as physical units depend on it: 1in becomes 96 pixels.
    rsvg_handle_set_dpi(fHandle->Handle, 96.0);
    double w = 0, h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(fHandle->Handle, &w, &h)) {
        // Sizes in percentages or none: the view box gives the size.
        gboolean hasWidth = FALSE, hasHeight = FALSE, hasBox = FALSE;
        RsvgLength width{}, height{};
        RsvgRectangle box{};
        rsvg_handle_get_intrinsic_dimensions(fHandle->Handle, &hasWidth, &width, &hasHeight, &height, &hasBox,
                                             &box);
        // With neither a size nor a view box the document stays invalid.
        if (!hasBox)
            return;
        w = box.width;
        h = box.height;
    }
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
        return;
    fWidth = w;
    fHeight = h;
    fValid = true;
}

// Defaulted here because unique_ptr needs the complete THandle to delete it.
TRSSafeSVG::~TRSSafeSVG() = default;

bool TRSSafeSVG::Render(int32_t W, int32_t H, double ScaleX, double ScaleY,
                        std::vector<uint8_t>& BGRA) const {
    if (!fValid || W <= 0 || H <= 0)
        return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    // Cairo reports failure through an error surface, not a null pointer, and that surface is
    // destroyed like any other.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, ScaleX, ScaleY);
    // The viewport is in unscaled document units; the cairo matrix does the scaling.
    const RsvgRectangle viewport{0, 0, fWidth, fHeight};
    GError* error = nullptr;
    const bool drawn = rsvg_handle_render_document(fHandle->Handle, cr, &viewport, &error) &&
                       cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    if (error)
        g_error_free(error);
    cairo_destroy(cr);
    if (drawn) {
        // Pending drawing must reach the memory before it is read.
        cairo_surface_flush(surface);
        const uint8_t* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        // BGRA is replaced only after a successful drawing; the zeros serve pixels of alpha 0,
        // which the loop skips.
        BGRA.assign(static_cast<size_t>(W) * static_cast<size_t>(H) * 4, 0);
        for (int32_t y = 0; y < H; ++y) {
            const auto* in = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
            uint8_t* out = &BGRA[static_cast<size_t>(y) * static_cast<size_t>(W) * 4];
            for (int32_t x = 0; x < W; ++x, out += 4) {
                // Premultiplied native-endian ARGB to straight colour.
                const uint32_t p = in[x];
                const uint32_t a = p >> 24;
                out[3] = static_cast<uint8_t>(a);
                if (a == 0)
                    continue;
                for (int k = 0; k < 3; ++k) {
                    const uint32_t c = (p >> (8 * k)) & 0xFF;
                    // Rounded division: c = 64 at a = 128 gives (16320 + 64) / 128 = 128.
                    out[k] = static_cast<uint8_t>((c * 255 + a / 2) / a);
                }
            }
        }
    }
    cairo_surface_destroy(surface);
    return drawn;
}

int32_t SafeSVGPixels(double Length, double Scale) {
    // 100 * 1.1 comes out a hair above 110 and stays 110, while 100.5 becomes 101. NaN and
    // anything below 1 give 1; huge values stop at the int32_t maximum.
    const double v = std::ceil(Length * Scale - 1e-6);
    if (!(v >= 1))
        return 1;
    return v > static_cast<double>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                        : static_cast<int32_t>(v);
}

} // namespace rs
