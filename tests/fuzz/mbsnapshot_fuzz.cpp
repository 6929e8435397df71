// libFuzzer target for the multi-image container's snapshot reader: arbitrary bytes are
// loaded as a snapshot (plain or compressed). A snapshot that loads must give back what it
// holds: every entry's values and pixels can be read, and saving and loading it again
// gives the same number of entries and the same hashes.
//
// Build and run (from the repository root), see tests/fuzz/CMakeLists.txt:
//   cmake --build build/fuzz --target mbsnapshot_fuzz
//   build/fuzz/tests/fuzz/mbsnapshot_fuzz -max_total_time=600 -rss_limit_mb=2048 tests/fuzz/corpus/mbsnapshot
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "rsmultibitmap.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"

using namespace rs;
using namespace rs::fuzz;

namespace mbsnapshot_fuzz {

std::vector<std::string> Hashes(TRSMultiBitmap& m) {
    std::vector<std::string> h;
    for (int32_t i = 0; i < m.Count(); ++i) {
        h.push_back(m.GetImageHash(i));
        m.GetImageWidth(i);
        m.GetImageTopText(i);
        m.GetParams(i);
    }
    return h;
}

} // namespace mbsnapshot_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TStarted started;
    TRSMultiBitmap m(false);
    TRSMemStream s(Data, static_cast<int64_t>(Size));
    if (!m.LoadSnapshot(s))
        return 0;
    // Entries named by a snapshot must not reach the file system from a fuzz run.
    for (int32_t i = 0; i < m.Count(); ++i)
        m.GetImageInfo(i)->Filename.clear();
    const std::vector<std::string> first = mbsnapshot_fuzz::Hashes(m);
    TBytesStream out;
    m.SaveSnapshot(out, {TRSSaveSnapshotOption::rsssoCompressed, TRSSaveSnapshotOption::rsssoSaveIOParams});
    out.SetPosition(0);
    TRSMultiBitmap again(false);
    if (!again.LoadSnapshot(out))
        Fail("a snapshot we wrote does not load");
    if (mbsnapshot_fuzz::Hashes(again) != first)
        Fail("a snapshot we wrote gives other pixels");
    return 0;
}
