// libFuzzer target for the DXF import of the vector view. The first two bytes give the size
// of the image the drawing is fitted to (1 to 256 each way), the rest is the drawing. Any
// input must end without a crash or a hang, add no more objects than its bytes can hold
// entities, and leave the process's locale alone.
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <string>

#include "classes.h"
#include "fuzz_check.h"
#include "rsvectdxf.h"
#include "rsvectobjects.h"

using namespace rs;

namespace vect_dxf_fuzz {
using rs::fuzz::Fail;
// The shortest entity: "0\nLINE\n".
constexpr size_t kMinEntityBytes = 7;
} // namespace vect_dxf_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace vect_dxf_fuzz;
    if (Size < 2)
        return 0;
    const int32_t W = Data[0] + 1, H = Data[1] + 1;
    TMemoryStream M;
    if (Size > 2)
        M.WriteBuffer(Data + 2, static_cast<int64_t>(Size - 2));
    M.SetPosition(0);
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    TRSVObjectStore S;
    (void)ImportDXFObjects(S, DXFPrototype(S.Template()), M, W, H);
    if (static_cast<size_t>(S.ObjectsCount()) > (Size - 2) / kMinEntityBytes)
        Fail("more objects than the drawing can hold entities");
    if (locale != std::setlocale(LC_ALL, nullptr))
        Fail("the import changed the locale");
    return 0;
}
