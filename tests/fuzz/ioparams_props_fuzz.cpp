// libFuzzer target for the parameters by name: the texts a codec plug-in library hands to
// TIOParams::SetProperty and GetProperty. The input is split at its first "=" into a name
// and a value (without "=", both are the whole input); the pair is written and read, and
// the value is then written to every name of the table (the palette prefix followed by
// the input's name part).
//
// Checked: nothing raises; every name of the table answers something other than
// "INVALID PROPERTY"; a writable text name reads back the value without its control
// characters; the palette keeps its size.
//
// Build and run (from the repository root; each command on one line):
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//     -DRS_FUZZ=ON -DRS_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
//   cmake --build build/fuzz --target ioparams_props_fuzz
//   build/fuzz/tests/fuzz/ioparams_props_fuzz -max_total_time=600 /tmp/ioparams_props_corpus
//     tests/fuzz/corpus/ioparams_props
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "rsioparams.h"
#include "rsioparams_props.h"
#include "rsutils_sys.h"

using namespace rs;

namespace {

using rs::fuzz::Fail;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string input(reinterpret_cast<const char*>(Data), Size);
    const std::size_t eq = input.find('=');
    const std::string name = eq == std::string::npos ? input : input.substr(0, eq);
    const std::string value = eq == std::string::npos ? input : input.substr(eq + 1);

    TIOParams p;
    if (!p.InitColorMap(256, nullptr))
        Fail();
    p.SetProperty(name, value);
    (void)p.GetProperty(name);

    const std::string stripped = StripControlChars(value);
    for (const TIOPropertyInfo& info : IOParamsPropertyList()) {
        const std::string n = info.IsPrefix ? std::string(info.Name) + name : std::string(info.Name);
        p.SetProperty(n, value);
        const std::string read = p.GetProperty(n);
        if (read == "INVALID PROPERTY")
            Fail();
        if (info.Kind == TIOPropKind::pkText && info.Writable && read != stripped)
            Fail();
    }
    if (p.ColorMapCount() != 256)
        Fail();
    return 0;
}
