// libFuzzer target for the effects dialog's saved settings record: the file comes from
// disk, so every byte count in it is outside data. Loading must never crash, never
// allocate more than the input holds, and a record that loaded must save and load back to
// the same bytes. What the dialog's pages then read from a record goes through their own
// loaders as the pages do: the curve text into the tone-curve editor and the FFT region's
// selection block onto a frequency view (a refused block leaves the view without one).
//
// Build and run: see CMakeLists.txt in this folder (RS_FUZZ=ON, target ipdialogparams_fuzz).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <exception>
#include <memory>

#include "classes.h"
#include "rastrumview.h"
#include "rscolorcurve.h"
#include "rsipdialogparams.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace ipdialogparams_fuzz {

// The FFT page's frequency view: a square of a transform's side.
TRastrumView& FrequencyView() {
    static std::unique_ptr<TRastrumView> v = [] {
        auto r = TRastrumView::Create();
        r->RSBitmap()->Allocate(128, 128, TRSPixelFormat::rs24RGB);
        r->Update();
        r->SetSelectionBase(TRSSelectionBase::rssbBitmap);
        return r;
    }();
    return *v;
}

void PageLoaders(TIPDialogParams& P) {
    TRSColorCurve curve;
    try {
        curve.ReadCurveFromStr(P.ColorCurve_CurvePoints);
    } catch (const std::exception&) {
        // the page keeps its reset curves
    }
    TRastrumView& v = FrequencyView();
    v.Deselect();
    if (P.FFT_Selection().Size() > 0) {
        P.FFT_Selection().SetPosition(0);
        if (!v.LoadSelectionFromStream(P.FFT_Selection(), TRSRSOptions::rsrsMoveToAdapt) && v.Selected())
            std::abort(); // a refused block left a region
    }
}

} // namespace ipdialogparams_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TMemoryStream in;
    if (Size > 0)
        in.WriteBuffer(Data, static_cast<int64_t>(Size));
    in.SetPosition(0);
    TIPDialogParams p;
    const bool ok = p.LoadFromStream(in);
    // Text access over whatever was loaded.
    (void)p.GetProperty("IPP_COLORCURVE_POINTS");
    (void)p.GetProperty("LENS_REF");
    ipdialogparams_fuzz::PageLoaders(p);
    if (!ok)
        return 0;
    TMemoryStream a, b;
    p.SaveToStream(a);
    a.SetPosition(0);
    TIPDialogParams q;
    if (!q.LoadFromStream(a))
        std::abort();
    q.SaveToStream(b);
    if (a.Size() != b.Size() || std::memcmp(a.Memory(), b.Memory(), static_cast<size_t>(a.Size())) != 0)
        std::abort();
    return 0;
}
