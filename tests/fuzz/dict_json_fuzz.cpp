// Fuzz target for the dictionary reader (JSON and XML forms) and its writers.
//
// Build and run (from the repository root): the libraries with clang and fuzzer
// instrumentation in their own build folder, then this target linked against them:
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
//     -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//     -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" -DRS_BUILD_BENCH=OFF
//   cmake --build build/fuzz --target rs_foundation rs_platform
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Iplatform -Ifoundation
//     tests/fuzz/dict_json_fuzz.cpp build/fuzz/foundation/librs_foundation.a
//     build/fuzz/platform/librs_platform.a -lcrypto -o build/fuzz/dict_json_fuzz
//   mkdir -p build/fuzz/corpus && build/fuzz/dict_json_fuzz -max_len=4096 build/fuzz/corpus
//
// Every input must parse without crashing, hanging or leaking; whatever was read must dump
// to XML and the listing, and (when no deeper than the reader's nesting limit: merging
// repeated keys into lists can add levels) to JSON that reads back to the same JSON.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rsdictionary.h"

namespace {

// Nesting of containers as the JSON reader counts it (the dictionary itself is 1).
int ContainerDepth(const rs::TObject* V) {
    int inner = 0;
    if (auto* d = dynamic_cast<const rs::TRSDictionary*>(V)) {
        rs::TRSStrStrEnumerator e;
        while (d->GetNext(e))
            inner = std::max(inner, ContainerDepth(e.item->value.get()));
        return 1 + inner;
    }
    if (auto* l = dynamic_cast<const rs::TRSDictionaryList*>(V)) {
        for (rs::TObject* item : *l)
            inner = std::max(inner, ContainerDepth(item));
        return 1 + inner;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    rs::TRSDictionary d;
    d.Parse(text);
    const std::string json = d.Dump(rs::TRSDictionaryParserLang::rsplJSON);
    rs::TRSDictionary again;
    if (ContainerDepth(&d) <= rs::TRSDictionaryParser::MaxDepth &&
        (!again.Parse(json) || again.Dump(rs::TRSDictionaryParserLang::rsplJSON) != json))
        std::abort();
    (void)d.Dump(rs::TRSDictionaryParserLang::rsplXML);
    (void)d.Dump(rs::TRSDictionaryParserLang::rsplStructure);
    return 0;
}
