// libFuzzer target for the thumbnail view's snapshot reader ("MVIEWSNAPSHOT"): arbitrary
// bytes are loaded into a view holding one entry. A refused snapshot leaves the view either
// as it was (a foreign header) or empty; an accepted one paints, and saving it (with its
// cache and parameters, compressed) and loading that into a fresh view gives the same
// entries and pixels.
//
// Build and run (from the repository root), see tests/fuzz/CMakeLists.txt:
//   cmake --build build/fuzz --target mviewsnapshot_fuzz
//   build/fuzz/tests/fuzz/mviewsnapshot_fuzz -max_total_time=600 -rss_limit_mb=2048
//   tests/fuzz/corpus/mviewsnapshot
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "fuzz_check.h"
#include "graphics.h"
#include "rsmultibitmap.h"
#include "rsmview.h"
#include "rsxbitmaps.h"

using namespace rs;
using namespace rs::fuzz;

namespace mviewsnapshot_fuzz {

std::unique_ptr<TRastrumMView> View() {
    auto v = TRastrumMView::Create();
    v->SetPaintWhenOffScreen(true);
    v->SetBounds(0, 0, 240, 180);
    return v;
}

std::vector<std::string> Hashes(TRastrumMView& v) {
    std::vector<std::string> h;
    for (int32_t i = 0; i < v.ImageCount(); ++i) {
        h.push_back(v.RSMBitmap().GetImageHash(i));
        v.GetImageTopText(i);
        v.GetChecked(i);
    }
    return h;
}

} // namespace mviewsnapshot_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TStarted started;
    auto v = mviewsnapshot_fuzz::View();
    {
        TRSBitmap b(8, 6, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(0x336699));
        v->AppendImage(&b);
    }
    TMemoryStream s;
    if (Size > 0)
        s.WriteBuffer(Data, static_cast<int64_t>(Size));
    s.SetPosition(0);
    if (!v->LoadSnapshot(s)) {
        if (v->ImageCount() != 0 && v->ImageCount() != 1)
            Fail("a refused snapshot left entries of its own");
        return 0;
    }
    // Entries named by a snapshot must not reach the file system or the loaders.
    for (int32_t i = 0; i < v->ImageCount(); ++i) {
        v->ImageInfo(i)->Filename.clear();
        v->ImageInfo(i)->ID = -1;
    }
    TBitmap out(v->ClientWidth(), v->ClientHeight());
    v->PaintTo(out);
    const std::vector<std::string> first = mviewsnapshot_fuzz::Hashes(*v);
    TMemoryStream again;
    v->SaveSnapshot(again, true, true, true);
    again.SetPosition(0);
    auto w = mviewsnapshot_fuzz::View();
    if (!w->LoadSnapshot(again))
        Fail("a snapshot we wrote does not load");
    if (mviewsnapshot_fuzz::Hashes(*w) != first)
        Fail("a snapshot we wrote gives other pixels");
    return 0;
}
