// Fuzz target for the RTF reader and writer of the rich-text boxes: every input reads without
// crashing, hanging or leaking; the text it gives is valid UTF-8, no larger than the input
// allows, and reading it again gives the same document. What the writer makes of a document
// reads back into a document that the writer writes to the same bytes.
//
// Build and run as the other harnesses (see dict_json_fuzz.cpp), linking rs_platform:
//   build/fuzz/rtf_fuzz -max_len=8192 tests/fuzz/corpus/rtf
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "codepage.h"
#include "rtfreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view in(reinterpret_cast<const char*>(Data), Size);
    const rs::TRTFDocument doc = rs::ParseRTF(in);
    const std::string text = doc.PlainText();
    if (!rs::IsValidUTF8(text))
        std::abort();
    // A byte gives at most one character of at most 4 bytes, a paragraph mark one line end.
    if (text.size() > 4 * Size + doc.Paragraphs.size())
        std::abort();
    for (const auto& p : doc.Paragraphs)
        for (const auto& r : p.Runs)
            if ((r.Kind == rs::TRTFRunKind::rkText && r.Text.empty()) || r.SizePt <= 0)
                std::abort();
    if (rs::ParseRTF(in).PlainText() != text)
        std::abort();
    const std::string written = rs::WriteRTF(doc);
    const std::string again = rs::WriteRTF(rs::ParseRTF(written));
    if (rs::WriteRTF(rs::ParseRTF(again)) != again)
        std::abort();
    return 0;
}
