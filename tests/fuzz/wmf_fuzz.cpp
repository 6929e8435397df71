// libFuzzer target for Windows metafiles: the input is read as a metafile and, when it holds
// one, imported by the I/O component at a small size, so libwmf's interpreter walks every
// record and our device layer draws what it is handed. Nothing may crash; a successful import
// must give a picture of the asked size.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target wmf_fuzz, seeds in corpus/wmf, written
// by tests/formats/metafile_wmf_test.cpp when RS_FUZZ_SEED_DIR names a folder).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "classes.h"
#include "formats_fuzz_start.h"
#include "metafile_fuzz_util.h"
#include "rastrumio.h"
#include "rsmetafile.h"
#include "rsmetafile_emf.h"
#include "rsxbitmaps.h"

using namespace rs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    rs::fuzz::StartFormatsOnce();
    static const bool player = (RegisterMetafilePlayer(), true);
    (void)player;
    rs::fuzz::ImportMetafileAtSmallSize(Data, Size);
    return 0;
}
