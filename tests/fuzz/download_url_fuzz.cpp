// libFuzzer target for what a download reads from outside before any transfer: the
// address (split by our rules and by the transfer library's parser) and the content type
// and ftp path that give the file extension. Arbitrary bytes are taken as each of them.
//
// Checked: an accepted address has a known kind, a port in 1..65535, a path from "/", and
// its passed-on form parses again to the same host with no login left in it; extensions
// hold only what their rules allow.
//
// Build and run (from the repository root; the CMake build with RS_FUZZ=ON and clang):
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//         -DRS_FUZZ=ON -DRS_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/fuzz --target download_url_fuzz
//   mkdir -p /tmp/download_url_corpus && build/fuzz/tests/fuzz/download_url_fuzz
//         -max_total_time=600 -dict=tests/fuzz/download_url.dict
//         /tmp/download_url_corpus tests/fuzz/corpus/download_url
// (each command on one line).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "rsdownload.h"
#include "sysutils.h"
#include "urlfetch.h"

using namespace rs;

namespace {

using rs::fuzz::Fail;

bool IsMediaTypeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string("!#$&-^_.+").find(c) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string input(reinterpret_cast<const char*>(Data), Size);

    TRSDownloadAddress a;
    if (ParseDownloadURL(input, a)) {
        if (a.Kind < 1 || a.Kind > 3 || a.Port < 1 || a.Port > 65535 || a.Host.empty() || a.Path.empty() ||
            a.Path[0] != '/')
            Fail();
        TUrlParts again;
        if (!SplitUrl(a.Url, again) || again.HasUser || again.HasPassword)
            Fail();
        if (LowerCase(again.Host) != LowerCase(a.Host))
            Fail();
        if (!a.HasLogin && (!a.User.empty() || !a.Password.empty()))
            Fail();
    }

    const std::string ext = FileExtFromContentType(input);
    if (!ext.empty()) {
        if (ext[0] != '.' || ext.size() > input.size() + 1)
            Fail();
        for (char c : ext)
            if (!IsMediaTypeChar(c))
                Fail();
    }

    const std::string ftpExt = FileExtFromFtpPath(input);
    if (ftpExt.size() > 10 || ftpExt.find('/') != std::string::npos || ftpExt != LowerCase(ftpExt))
        Fail();
    return 0;
}
