// libFuzzer target for annotations that reach a vector view. The first byte picks the form,
// the rest of the input is the block:
//   bit 0: a Wang annotation block (tag 32932), else the object data of the components' own
//          block (after its "DIVEREZUZUVO" magic);
//   bit 1: the drawing antialiased.
// Marks become objects of a vector view, which draws them into a 48 x 32 image and gives
// them back as marks (never more marks than objects). Object data is counted, drawn and
// appended to a vector view; data the view refuses leaves its objects and the image as they
// were.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "classes.h"
#include "fuzz_check.h"
#include "rastrumview.h"
#include "rsannot.h"
#include "rscodecs_register.h"
#include "rsstartup.h"
#include "rsvect.h"
#include "rsvectextended.h"
#include "rsviewhooks.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace vect_annot_fuzz {

using rs::fuzz::Fail;

struct TVectAnnotStarted {
    TVectAnnotStarted() {
        RegisterCodecsUnits();
        RegisterVectorEditorUnit();
        StartStaticUnits();
        RegisterAnnotationViewOps();
    }
};

std::string ObjectBytes(TRastrumVect& V) {
    TMemoryStream M;
    V.SaveToStreamRSV(M, RSV_ALL);
    return std::string(static_cast<const char*>(M.Memory()), static_cast<size_t>(M.Size()));
}

std::unique_ptr<TRastrumVect> SmallVect() {
    auto v = TRastrumVect::CreateInternal();
    v->RSBitmap()->Allocate(48, 32, clWhite, 255);
    v->Objects().AddNewObject(TRSVObjectKind::rskBOX, TRect(2, 2, 20, 12), 0xFF, false);
    return v;
}

void VectAnnotMarks(const uint8_t* Data, size_t Size, bool Antialias) {
    TRSImagingAnnot marks;
    marks.LoadFromStandardBuffer(Data, static_cast<int32_t>(Size));
    auto v = SmallVect();
    marks.CopyToTRastrumVect(v.get());
    if (v->Objects().ObjectsCount() - 1 > marks.ObjectsCount())
        Fail("more objects than marks");
    TRSBitmap image(48, 32, clWhite, 255);
    v->Drawer().DrawObjectsToBitmap(image, Antialias, true);
    if (image.Width() != 48 || image.Height() != 32)
        Fail("drawing changed the image's size");
    TRSImagingAnnot back;
    back.CopyFromTRastrumVect(v.get());
    if (back.ObjectsCount() > v->Objects().ObjectsCount())
        Fail("more marks than objects");
}

void VectAnnotObjectData(const uint8_t* Data, size_t Size, bool Antialias) {
    std::string buffer = "DIVEREZUZUVO";
    buffer.append(reinterpret_cast<const char*>(Data), Size);
    TRSDiverezUzuvo block(nullptr);
    block.LoadFromBuffer(buffer.data(), static_cast<int32_t>(buffer.size()));
    if (block.ObjectsCount() < 0)
        Fail("a negative object count");
    TRSBitmap image(48, 32, clWhite, 255);
    block.DrawToBitmap(&image, Antialias);
    if (image.Width() != 48 || image.Height() != 32)
        Fail("drawing changed the image's size");
    auto v = SmallVect();
    const std::string before = ObjectBytes(*v);
    try {
        block.CopyToTRastrumVect(v.get());
    } catch (const ERSException&) {
        if (ObjectBytes(*v) != before)
            Fail("refused data changed the view");
    }
}

} // namespace vect_annot_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static vect_annot_fuzz::TVectAnnotStarted started;
    if (Size < 1 || Size > (1u << 16))
        return 0;
    if (Data[0] & 1)
        vect_annot_fuzz::VectAnnotMarks(Data + 1, Size - 1, (Data[0] & 2) != 0);
    else
        vect_annot_fuzz::VectAnnotObjectData(Data + 1, Size - 1, (Data[0] & 2) != 0);
    return 0;
}
