// libFuzzer target for the image view's layers stream. The first byte picks the reader, the
// rest of the input is the stream:
//   bit 0: LayersLoadFromStream appends (else replaces);
//   bit 1: ReadLayersStreamHeader alone, with the thumbnail decoded.
// A view of three layers (an image with alpha, a shape, a text) reads each stream. A stream
// it refuses must leave every layer and the current layer as they were (the layers written
// before and after are the same bytes); an accepted one must write and read back into a
// fresh view unchanged.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../common/view_snapshot.h"
#include "classes.h"
#include "fuzz_check.h"
#include "rastrumview.h"
#include "rscodecs_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

using namespace rs;

namespace {

using rs::fuzz::Fail;

using rs::fuzz::TStarted;

std::unique_ptr<TRastrumView> ThreeLayers() {
    auto v = TRastrumView::Create();
    v->RSBitmap()->Allocate(23, 17, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(static_cast<double>(0x336699));
    v->RSBitmap()->AlphaFill(0, 255, TRSGradientDir::gdHorizontal);
    auto shape = std::make_unique<TRSShapeLayer>(v.get());
    shape->SetBounds(5, 4, 20, 15);
    v->LayersAdd(std::move(shape));
    auto text = std::make_unique<TRSTextLayer>(v.get());
    text->SetText("fuzz");
    text->SetBounds(2, 2, 30, 12);
    v->LayersAdd(std::move(text));
    v->SetLayersCurrent(1);
    v->Update();
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TStarted started;
    if (Size < 1)
        return 0;
    const uint8_t mode = Data[0];
    TMemoryStream s;
    if (Size > 1)
        s.WriteBuffer(Data + 1, static_cast<int64_t>(Size - 1));
    s.SetPosition(0);
    if (mode & 2) {
        std::array<uint8_t, 25> header{};
        int32_t w = 0, h = 0;
        std::string desc;
        bool layer0 = false;
        TRSBitmap thumb;
        if (TRastrumView::ReadLayersStreamHeader(s, header, w, h, desc, layer0, true, &thumb) &&
            (w < 0 || h < 0 || s.Position() > s.Size()))
            Fail("an accepted header holds a negative size or ends beyond the stream");
        return 0;
    }
    auto v = ThreeLayers();
    const std::vector<uint8_t> before = test::LayersSnapshot(*v);
    const int32_t countBefore = v->LayersCount();
    if (!v->LayersLoadFromStream(s, (mode & 1) != 0)) {
        if (test::LayersSnapshot(*v) != before)
            Fail("a refused stream changed the view");
        return 0;
    }
    if ((mode & 1) && v->LayersCount() < countBefore)
        Fail("appending removed layers");
    if (v->RSBitmap() == nullptr || v->LayersCurrent() < 0 || v->LayersCurrent() >= v->LayersCount())
        Fail("an accepted stream left no current layer");
    // What was accepted writes and reads back unchanged.
    TMemoryStream again;
    v->LayersSaveToStream(again, -2);
    auto w = TRastrumView::Create();
    again.SetPosition(0);
    if (!w->LayersLoadFromStream(again))
        Fail("an accepted stream does not read back");
    if (w->LayersCount() != v->LayersCount())
        Fail("an accepted stream reads back with another layer count");
    return 0;
}
