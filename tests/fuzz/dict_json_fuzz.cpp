// Fuzz target for the dictionary reader (JSON and XML forms) and its writers.
//
// Build and run (from the repository root, with clang):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined \
//     -Iplatform -Ifoundation tests/fuzz/dict_json_fuzz.cpp \
//     foundation/rsdictionary.cpp foundation/rslists.cpp foundation/rsutils_sys.cpp \
//     foundation/rsdefs.cpp platform/*.cpp -lcrypto -o build/dict_json_fuzz
//   (or link against the libraries of a clang build: build/<dir>/foundation/librs_foundation.a
//    build/<dir>/platform/librs_platform.a, configured with -DCMAKE_CXX_COMPILER=clang++)
//   mkdir -p build/fuzz-corpus && build/dict_json_fuzz -max_len=65536 build/fuzz-corpus
//
// Every input must parse without crashing, hanging or leaking; whatever was read must
// dump to JSON that reads back to the same JSON, and dump to XML and the listing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rsdictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    rs::TRSDictionary d;
    d.Parse(text);
    const std::string json = d.Dump(rs::TRSDictionaryParserLang::rsplJSON);
    rs::TRSDictionary again;
    if (!again.Parse(json) || again.Dump(rs::TRSDictionaryParserLang::rsplJSON) != json)
        std::abort();
    (void)d.Dump(rs::TRSDictionaryParserLang::rsplXML);
    (void)d.Dump(rs::TRSDictionaryParserLang::rsplStructure);
    return 0;
}
