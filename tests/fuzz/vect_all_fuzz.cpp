// libFuzzer target for the combined block of a vector view (the layers, then the object
// block). The input is the block, read into a view that holds a shape layer and two objects.
// A block the view refuses must leave its objects and its layers as they were; an accepted
// one must write and read back into a fresh view with as many objects and layers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "classes.h"
#include "fuzz_check.h"
#include "rastrumview.h"
#include "rsvect.h"
#include "rsvectextended.h"
#include "rsxlayers.h"

using namespace rs;

namespace vect_all_fuzz {

using rs::fuzz::Fail;

struct TStartedWithVector {
    TStartedWithVector() {
        RegisterCodecsUnits();
        RegisterVectorEditorUnit();
        StartStaticUnits();
    }
};

std::string Saved(TRastrumVect& V) {
    TMemoryStream M;
    V.SaveToStreamRSV(M, RSV_ALL);
    return std::string(static_cast<const char*>(M.Memory()), static_cast<size_t>(M.Size()));
}

} // namespace vect_all_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace vect_all_fuzz;
    static TStartedWithVector started;
    auto V = TRastrumView::Create<TRastrumVect>();
    V->LayersAddEx(TRSLayerKind::rslkShape, 1, 1, 9, 9, nullptr, true, false, true, false);
    V->Objects().AddNewObject(TRSVObjectKind::rskLINE, TRect(0, 0, 5, 5), 0, false);
    V->Objects().AddNewObject(TRSVObjectKind::rskBOX, TRect(1, 2, 30, 20), 0xFF, false);
    const std::string before = Saved(*V);
    TMemoryStream M;
    M.WriteBuffer(Data, static_cast<int64_t>(Size));
    bool ok = false;
    try {
        ok = V->LoadFromStreamAll(M);
    } catch (const std::exception&) {
        ok = false; // a record the layer reader raises on
    }
    if (!ok) {
        if (Saved(*V) != before || V->LayersCount() != 2)
            Fail("a refused block changed the view");
        return 0;
    }
    TMemoryStream Again;
    V->SaveToStreamAll(Again, -1);
    auto W = TRastrumView::Create<TRastrumVect>();
    if (!W->LoadFromStreamAll(Again))
        Fail("an accepted block does not read back");
    if (W->Objects().ObjectsCount() != V->Objects().ObjectsCount() || W->LayersCount() != V->LayersCount())
        Fail("an accepted block reads back with other counts");
    return 0;
}
