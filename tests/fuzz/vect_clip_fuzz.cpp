// libFuzzer target for the clipboard block of copied objects ("RASTRUM VECT"). The input is
// the block, put on an in-memory clipboard and pasted into a vector view that holds a
// selected box and a picture. A block the paste refuses must leave the view's objects and
// selection as they were; an accepted one must copy back and paste again into a fresh view
// with as many objects.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "clipboard.h"
#include "fuzz_check.h"
#include "rastrumview.h"
#include "rsvect.h"
#include "rsvectextended.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace vect_clip_fuzz {

using rs::fuzz::Fail;

struct TStartedWithVector {
    TStartedWithVector() {
        RegisterCodecsUnits();
        RegisterVectorEditorUnit();
        StartStaticUnits();
        SetClipboard(std::make_unique<TMemoryClipboard>());
    }
};

std::string Saved(TRastrumVect& V) {
    TMemoryStream M;
    V.SaveToStreamRSV(M, RSV_ALL);
    return std::string(static_cast<const char*>(M.Memory()), static_cast<size_t>(M.Size()));
}

void Put(const std::vector<uint8_t>& Block) {
    if (!Clipboard().Open())
        Fail("the clipboard does not open");
    Clipboard().Clear();
    Clipboard().SetData(VectClipboardFormat(), Block);
    Clipboard().Close();
}

} // namespace vect_clip_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace vect_clip_fuzz;
    static TStartedWithVector started;
    auto V = TRastrumView::Create<TRastrumVect>();
    TRSVObjectStore& S = V->Objects();
    S.SetObjBitmap(S.AddNewObject(TRSVObjectKind::rskBITMAP, TRect(0, 0, 9, 9), 0, false), nullptr);
    const int32_t box = S.AddNewObject(TRSVObjectKind::rskBOX, TRect(1, 2, 30, 20), 0xFF, false);
    S.AddSelObject(box);
    const std::string before = Saved(*V);
    Put(std::vector<uint8_t>(Data, Data + Size));
    if (!V->ObjPasteFromClipboard(-1, -1)) {
        if (Saved(*V) != before || S.SelObjectsCount() != 1 || !S.IsSelObject(box))
            Fail("a refused block changed the view");
        return 0;
    }
    const int32_t pasted = S.SelObjectsCount();
    if (!V->ObjCopyToClipboard())
        Fail("the pasted objects do not copy");
    auto W = TRastrumView::Create<TRastrumVect>();
    if (!W->ObjPasteFromClipboard(-1, -1))
        Fail("a copied block does not paste");
    if (W->Objects().ObjectsCount() != pasted)
        Fail("a copied block pastes another object count");
    return 0;
}
