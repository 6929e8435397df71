// libFuzzer target for annotations that reach the image view's layers. The first byte picks
// the form, the rest of the input is the block:
//   bit 0: a Wang annotation block (tag 32932), else the layers data of the components' own
//          block (after its "RSNVIEWANNOT" magic);
//   bit 1: the drawing antialiased.
// Marks are drawn onto a 48 x 32 image and copied into a view and back; layer data is counted,
// drawn and appended to a view. Drawing never changes the image's size; data a view refuses
// leaves the view and the image as they were.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../common/view_snapshot.h"
#include "fuzz_check.h"
#include "rastrumview.h"
#include "rsannot.h"
#include "rscodecs_register.h"
#include "rsstartup.h"
#include "rsviewhooks.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace {

using rs::fuzz::Fail;

struct TAnnotStarted {
    TAnnotStarted() {
        RegisterCodecsUnits();
        StartStaticUnits();
        // A program that draws annotations before it makes a view installs the view's part.
        RegisterAnnotationViewOps();
    }
};

std::string ImageBytes(TRSBitmap& B) {
    std::string s;
    for (int32_t y = 0; y < B.Height(); ++y)
        s.append(static_cast<const char*>(B.GetScanLine(y)), static_cast<size_t>(3 * B.Width()));
    return s;
}

std::unique_ptr<TRastrumView> SmallView() {
    auto v = TRastrumView::Create();
    v->RSBitmap()->Allocate(48, 32, clWhite, 255);
    v->Update();
    return v;
}

void Marks(const uint8_t* Data, size_t Size, bool Antialias) {
    TRSImagingAnnot marks;
    marks.LoadFromStandardBuffer(Data, static_cast<int32_t>(Size));
    TRSBitmap image(48, 32, clWhite, 255);
    marks.DrawToBitmap(&image, Antialias);
    if (image.Width() != 48 || image.Height() != 32 || image.PixelFormat() != TRSPixelFormat::rs24RGB)
        Fail("drawing changed the image's size or format");
    auto v = SmallView();
    marks.CopyToTRastrumView(v.get());
    if (v->LayersCount() - 1 > marks.ObjectsCount())
        Fail("more layers than marks");
    TRSImagingAnnot back;
    back.CopyFromTRastrumView(v.get());
    if (back.ObjectsCount() != v->LayersCount() - 1)
        Fail("a layer made from a mark gives no mark back");
}

void LayerData(const uint8_t* Data, size_t Size) {
    std::string buffer = "RSNVIEWANNOT";
    buffer.append(reinterpret_cast<const char*>(Data), Size);
    TRSDiverezUzuvo block;
    block.LoadFromBuffer(buffer.data(), static_cast<int32_t>(buffer.size()));
    if (block.ObjectsCount() < 0)
        Fail("a negative layer count");
    TRSBitmap image(48, 32, clWhite, 255);
    const std::string before = ImageBytes(image);
    try {
        block.DrawToBitmap(&image, false);
    } catch (const ERSException&) {
        if (ImageBytes(image) != before)
            Fail("refused data changed the image");
    }
    if (image.Width() != 48 || image.Height() != 32)
        Fail("drawing changed the image's size");
    auto v = SmallView();
    const std::vector<uint8_t> layers = test::LayersSnapshot(*v);
    try {
        block.CopyToTRastrumView(v.get());
    } catch (const ERSException&) {
        if (test::LayersSnapshot(*v) != layers)
            Fail("refused data changed the view");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TAnnotStarted started;
    if (Size < 1 || Size > (1u << 16))
        return 0;
    if (Data[0] & 1)
        Marks(Data + 1, Size - 1, (Data[0] & 2) != 0);
    else
        LayerData(Data + 1, Size - 1);
    return 0;
}
