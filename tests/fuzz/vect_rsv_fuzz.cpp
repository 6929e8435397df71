// libFuzzer target for the object block of a vector view. The first byte picks the mode,
// the rest is the block:
//   bit 0: the objects are appended (else they replace the store's).
// A store with a box and a picture reads each block. A block it refuses must leave the
// objects, the picture table and the scale as they were (the store written before and after
// is the same bytes); an accepted one must write and read back into a fresh store with as
// many objects.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "classes.h"
#include "fuzz_check.h"
#include "rsvectextended.h"
#include "rsvectfile.h"
#include "rsvectobjects.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace vect_rsv_fuzz {

using rs::fuzz::Fail;
using rs::fuzz::TStarted;

// An extended kind whose data is a count and that many bytes.
struct TCounted : TRSExtendedObject {
    std::string Data;
    void SaveToStream(TStream& S) override { WriteAnsiStringToStream(S, Data); }
    bool LoadFromStream(TStream& S) override {
        ReadAnsiStringFromStream(S, Data);
        return true;
    }
};

std::string Saved(TRSVObjectStore& S, double Scale) {
    TMemoryStream M;
    SaveObjectsRSV(S, Scale, M, RSV_ALL);
    return std::string(static_cast<const char*>(M.Memory()), static_cast<size_t>(M.Size()));
}

} // namespace vect_rsv_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace vect_rsv_fuzz;
    static TStarted started;
    static const bool registered =
        RegisterExtendedObjectClass("TCounted", [] { return std::make_unique<TCounted>(); });
    (void)registered;
    if (Size < 1)
        return 0;
    const bool append = (Data[0] & 1) != 0;
    TMemoryStream s;
    if (Size > 1)
        s.WriteBuffer(Data + 1, static_cast<int64_t>(Size - 1));
    s.SetPosition(0);

    TRSVObjectStore store;
    store.AddNewObject(TRSVObjectKind::rskBOX, TRect(1, 2, 30, 20), 0xFF, false);
    TRSBitmap pic;
    pic.Allocate(4, 3, TRSPixelFormat::rs24RGB);
    store.SetObjBitmap(store.AddNewObject(TRSVObjectKind::rskBITMAP, TRect(0, 0, 9, 9), 0, false), &pic);
    const std::string before = Saved(store, 1.5);
    double scale = 1.5;
    if (!LoadObjectsRSV(store, s, append, scale)) {
        if (scale != 1.5 || Saved(store, 1.5) != before)
            Fail("a refused block changed the store");
        if (s.Position() != 0)
            Fail("a refused block moved the stream");
        return 0;
    }
    const std::string again = Saved(store, scale);
    TRSVObjectStore fresh;
    TMemoryStream m;
    m.WriteBuffer(again.data(), static_cast<int64_t>(again.size()));
    m.SetPosition(0);
    double scale2 = 0;
    if (!LoadObjectsRSV(fresh, m, false, scale2))
        Fail("an accepted block does not read back");
    if (fresh.ObjectsCount() != store.ObjectsCount())
        Fail("an accepted block reads back with another object count");
    return 0;
}
