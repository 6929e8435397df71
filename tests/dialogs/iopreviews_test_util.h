#pragma once
// The save-parameters dialog's tests: the components started with every writer, a test
// image, a dialog prepared on it like the I/O component prepares it (without a window),
// and the pixels of a result.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <tuple>

#include "../formats/formats_started.h"
#include "rsioparams.h"
#include "rsiopreviews.h"
#include "rsxbitmaps.h"

namespace rs::test {

// A 64 x 40 true-colour picture with many colours (a gradient with a pattern).
inline std::unique_ptr<TRSBitmap> PreviewTestImage() {
    auto b = std::make_unique<TRSBitmap>(64, 40, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 40; ++y) {
        auto* row = static_cast<TRGB*>(b->GetScanLine(y));
        for (int32_t x = 0; x < 64; ++x)
            row[x] = TRGB{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 6),
                          static_cast<uint8_t>(((x / 8 + y / 8) % 2) * 200 + 20)};
    }
    return b;
}

// The distinct colours of a bitmap (read as 24-bit colours).
inline std::set<std::tuple<int, int, int>> DistinctColors(TRSBitmap& B) {
    std::set<std::tuple<int, int, int>> s;
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x) {
            const TRGB c = B.GetPixels(x, y);
            s.insert({c.r, c.g, c.b});
        }
    return s;
}

// A dialog on Image for Params with the pages pp, activated without a window.
struct PreparedDialog {
    std::unique_ptr<TfIOPreviews> Dialog;
    bool Accepted = false; // SetPreviewParams's answer
};
inline PreparedDialog PrepareDialog(TIOParams& Params, TRSBitmap& Image, TPreviewParams pp, bool Simplified,
                                    bool Activate = true) {
    PreparedDialog r;
    r.Dialog = std::make_unique<TfIOPreviews>();
    TfIOPreviews& d = *r.Dialog;
    d.Params = &Params;
    d.SetSimplified(Simplified);
    d.UpdateLanguage();
    d.SetSourceImage(&Image);
    r.Accepted = d.SetPreviewParams(pp);
    if (r.Accepted && Activate)
        d.FirstActivation();
    return r;
}

} // namespace rs::test
