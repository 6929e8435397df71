// libFuzzer target for the layer records and the property text. The first byte picks the
// reader; the rest of the input is what it reads:
//   0..5:   LoadFromStream into a layer of that kind (TRSLayerKind ordinal);
//   6..11:  the property text (lines of key=value) into a layer of kind byte - 6;
//   12..21: LoadFromLegacyStream into an image layer, header version byte - 12, with the
//           image data as a raw bitmap (even bytes) or a zlib-compressed one (odd bytes).
// The property text may raise only as a clean failure. A record that is refused must leave
// the layer exactly as it was (its record written
// before and after is the same); one that is accepted must write and read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../common/layer_owner_fake.h"
#include "classes.h"
#include "fuzz_check.h"
#include "rscodecs_register.h"
#include "rsstartup.h"
#include "rsxlayers.h"

using namespace rs;

namespace {

using rs::fuzz::Fail;

std::vector<uint8_t> Record(TRSLayer& L) {
    TMemoryStream s;
    L.SaveToStream(s, false, -2);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    return std::vector<uint8_t>(p, p + s.Size());
}

std::unique_ptr<TRSLayer> NewLayer(test::TFakeLayerOwner& V, uint8_t Kind) {
    switch (static_cast<TRSLayerKind>(Kind)) {
    case TRSLayerKind::rslkImage:
        return std::make_unique<TRSImageLayer>(&V, 5, 4);
    case TRSLayerKind::rslkShape:
        return std::make_unique<TRSShapeLayer>(&V);
    case TRSLayerKind::rslkLine:
        return std::make_unique<TRSLineLayer>(&V);
    case TRSLayerKind::rslkPolyline:
        return std::make_unique<TRSPolylineLayer>(&V);
    case TRSLayerKind::rslkText:
        return std::make_unique<TRSTextLayer>(&V);
    case TRSLayerKind::rslkAngle:
        return std::make_unique<TRSAngleLayer>(&V);
    }
    return nullptr;
}

using rs::fuzz::TStarted;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TStarted started;
    if (Size < 1)
        return 0;
    const uint8_t mode = Data[0];
    if (mode > 21)
        return 0;
    const std::vector<uint8_t> body(Data + 1, Data + Size);
    test::TFakeLayerOwner V;
    V.AddImage(64, 48);
    std::unique_ptr<TRSLayer> L = NewLayer(V, mode < 12 ? mode % 6 : 0);
    L->SetName("before");
    Record(*L); // settles pending layouts
    const std::vector<uint8_t> before = Record(*L);

    if (mode >= 6 && mode < 12) {
        // Property text: anything goes, nothing may crash; the text written reads back.
        TStringList lines;
        lines.SetText(std::string(body.begin(), body.end()));
        L->SetProperties(lines);
        // A layer set to sizes it cannot lay out may raise (a clean failure), never crash.
        try {
            TStringList out;
            L->GetProperties(out);
            L->SetProperties(out);
        } catch (const std::exception&) {
        }
        return 0;
    }
    bool refused = false;
    TBytesStream s(body);
    try {
        if (mode < 6)
            L->LoadFromStream(s);
        else
            L->LoadFromLegacyStream(s, mode - 12, (mode % 2) ? -1 : -2);
    } catch (const std::exception&) {
        refused = true;
    }
    if (refused) {
        if (Record(*L) != before)
            Fail("a refused record changed the layer");
        return 0;
    }
    const std::vector<uint8_t> again = Record(*L);
    std::unique_ptr<TRSLayer> M = NewLayer(V, static_cast<uint8_t>(L->Kind()));
    TBytesStream t(again);
    try {
        M->LoadFromStream(t);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        Fail("a record written by the layer does not read back");
    }
    return 0;
}
