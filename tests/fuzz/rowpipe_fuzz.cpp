// libFuzzer target for rows handed from a reader straight to a writer: arbitrary bytes, as a
// JPEG file, a pixmap file and a TIFF file, are converted to a pixmap, a JPEG and a PNG file. What the
// pipeline writes must be byte for byte what a load of the whole image and a save write;
// what it declines or fails on must leave the target file as it was.
//
// Build and run (from the repository root), with the libFuzzer build of tests/fuzz:
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//     -DRS_FUZZ=ON -DRS_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/fuzz --target rowpipe_fuzz
//   build/fuzz/tests/fuzz/rowpipe_fuzz -max_total_time=600 -rss_limit_mb=2048 tests/fuzz/corpus/rowpipe
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_check.h"
#include "rastrumio.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsrowpipe.h"
#include "rsxbitmaps.h"

using namespace rs;
using namespace rs::fuzz;

namespace rowpipe_fuzz {

// A private folder for the harness' files, made once.
const std::string& Folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/rs_rowpipe_fuzz_XXXXXX";
        if (!mkdtemp(name))
            Fail("no temporary folder");
        return std::string(name);
    }();
    return folder;
}

std::string Slurp(const std::string& Path) {
    std::ifstream f(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void Put(const std::string& Path, const void* Data, size_t Size) {
    std::ofstream f(Path, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(Data), static_cast<std::streamsize>(Size));
    if (!f)
        Fail("cannot write the harness' file");
}

// The whole-image way: a load and a save; false when either failed.
bool LoadAndSave(const std::string& In, int32_t InCode, const std::string& Out, int32_t OutCode) {
    TRSBitmap b;
    auto io = TRastrumIO::CreateFromBitmap(&b);
    if (!io->LoadFromFile(In, InCode) || io->Aborting())
        return false;
    io->SaveToFile(Out, OutCode);
    return !io->Aborting();
}

} // namespace rowpipe_fuzz

using namespace rowpipe_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TStarted started;
    const std::string in = Folder() + "/in", out = Folder() + "/out", ref = Folder() + "/ref";
    Put(in, Data, Size);
    static constexpr const char kOld[] = "the target as it was";
    struct TPair {
        int32_t In, Out;
    };
    for (const TPair p : {TPair{ft::JPEG, ft::PXM}, TPair{ft::JPEG, ft::JPEG}, TPair{ft::PXM, ft::JPEG},
                          TPair{ft::PXM, ft::PXM}, TPair{ft::JPEG, ft::PNG}, TPair{ft::PXM, ft::PNG},
                          TPair{ft::TIFF, ft::PNG}, TPair{ft::TIFF, ft::PXM}}) {
        Put(out, kOld, sizeof kOld - 1);
        TRSRowReadResult r = TRSRowReadResult::rrrFailed;
        try {
            TRSBitmap none;
            auto io = TRastrumIO::CreateFromBitmap(&none);
            r = PipeImageFile(in, p.In, out, p.Out, io->Params(), nullptr);
            if (!none.IsEmpty())
                Fail("the pipeline filled the bitmap");
        } catch (const std::exception& e) {
            Fail(e.what());
        }
        if (r != TRSRowReadResult::rrrDone) {
            if (Slurp(out) != kOld)
                Fail("a declined or failed pipe changed the target");
            continue;
        }
        unlink(ref.c_str());
        if (!LoadAndSave(in, p.In, ref, p.Out))
            Fail("the pipe wrote a file the whole-image way does not");
        if (Slurp(out) != Slurp(ref))
            Fail("the pipe's file differs from the whole-image way's");
    }
    return 0;
}
