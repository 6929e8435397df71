// libFuzzer target for the thumbnail view's snapshot reader ("MVIEWSNAPSHOT"): arbitrary
// bytes are loaded into a view holding one entry, and into a folder view (class 101, with the
// folder's block). A refused snapshot leaves the view either as it was (a foreign header) or
// empty; an accepted one paints, and saving it (with its cache and parameters, compressed)
// and loading that into a fresh view of the same class gives the same entries, pixels and,
// for the folder view, the same folder settings.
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
#include "rsxfoldermview.h"

using namespace rs;
using namespace rs::fuzz;

namespace mviewsnapshot_fuzz {

template <class V> std::unique_ptr<V> View() {
    auto v = V::template Create<V>();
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

// What a folder view's snapshot carries besides the entries (nothing for a plain view).
std::string Settings(TRastrumMView&) {
    return {};
}
std::string Settings(TRastrumFolderMView& v) {
    return v.Folder() + '\n' + v.ExclusionMask() + '\n' + v.FileTypesMask() + '\n' +
           std::to_string(static_cast<int>(v.FileTypes())) + ' ' +
           std::to_string(static_cast<int>(v.SortOrder())) + ' ' +
           std::to_string(v.SortOptions().Contains(TRSMSortOption::rssDescending)) +
           std::to_string(v.SortOptions().Contains(TRSMSortOption::rssCaseSensitive)) +
           std::to_string(v.SortOptions().Contains(TRSMSortOption::rssNaturalSorting)) +
           std::to_string(v.ShowFolders()) + std::to_string(v.ShowHiddenFiles());
}

template <class V> void LoadInto(const uint8_t* Data, size_t Size) {
    auto v = View<V>();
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
        return;
    }
    // Entries named by a snapshot must not reach the file system or the loaders.
    for (int32_t i = 0; i < v->ImageCount(); ++i) {
        v->ImageInfo(i)->Filename.clear();
        v->ImageInfo(i)->ID = -1;
    }
    TBitmap out(v->ClientWidth(), v->ClientHeight());
    v->PaintTo(out);
    const std::vector<std::string> first = Hashes(*v);
    TMemoryStream again;
    v->SaveSnapshot(again, true, true, true);
    again.SetPosition(0);
    auto w = View<V>();
    if (!w->LoadSnapshot(again))
        Fail("a snapshot we wrote does not load");
    if (Hashes(*w) != first)
        Fail("a snapshot we wrote gives other pixels");
    if (Settings(*w) != Settings(*v))
        Fail("a snapshot we wrote gives other folder settings");
}

} // namespace mviewsnapshot_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TStarted started;
    mviewsnapshot_fuzz::LoadInto<TRastrumMView>(Data, Size);
    mviewsnapshot_fuzz::LoadInto<TRastrumFolderMView>(Data, Size);
    return 0;
}
