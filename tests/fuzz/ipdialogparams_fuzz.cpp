// libFuzzer target for the effects dialog's saved settings record: the file comes from
// disk, so every byte count in it is outside data. Loading must never crash, never
// allocate more than the input holds, and a record that loaded must save and load back to
// the same bytes.
//
// Build and run: see CMakeLists.txt in this folder (RS_FUZZ=ON, target ipdialogparams_fuzz).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "classes.h"
#include "rsipdialogparams.h"

using namespace rs;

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
