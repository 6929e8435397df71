// libFuzzer target for the image view's state stream: the input is the stream. A view with a
// selection, display settings and layers reads it. A stream it refuses must leave the whole
// view as it was (its state written before and after is the same bytes); an accepted one
// must write and read back into a fresh view.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

std::unique_ptr<TRastrumView> SampleView() {
    auto v = TRastrumView::Create();
    v->RSBitmap()->Allocate(29, 19, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(static_cast<double>(0x996633));
    v->Update();
    v->SetSelectionBase(TRSSelectionBase::rssbBitmap);
    v->Select(3, 2, 20, 15);
    auto shape = std::make_unique<TRSShapeLayer>(v.get());
    shape->SetBounds(5, 4, 12, 9);
    v->LayersAdd(std::move(shape));
    v->SetZoom(175);
    v->SetDisplayGridKind(TRSGridKind::rsdgGuideLines);
    v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miZoom});
    v->Update();
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TStarted started;
    TMemoryStream s;
    if (Size > 0)
        s.WriteBuffer(Data, static_cast<int64_t>(Size));
    s.SetPosition(0);
    auto v = SampleView();
    const std::vector<uint8_t> before = test::StateSnapshot(*v);
    if (!v->LoadState(s)) {
        if (test::StateSnapshot(*v) != before)
            Fail("a refused stream changed the view");
        return 0;
    }
    if (!(v->ZoomX() > 0) || !(v->ZoomY() > 0))
        Fail("an accepted stream left a zoom of 0 or less");
    TMemoryStream again;
    v->SaveState(again);
    auto w = TRastrumView::Create();
    again.SetPosition(0);
    if (!w->LoadState(again))
        Fail("an accepted stream does not read back");
    return 0;
}
