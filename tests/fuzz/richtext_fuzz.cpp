// Fuzz target for the plain text of formatted text (RTF from layer files, undo and property
// text) and for the SVG writer's escaping of whatever text a layer holds.
//
// Every input must come through without crashing, hanging or leaking; the plain text of a
// document grows at most by the replacement characters its escapes can stand for, and the
// escaped text is always UTF-8 that XML can carry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "codepage.h"
#include "rsxlayers_text.h"
#include "rsxsvg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string in(reinterpret_cast<const char*>(Data), Size);
    const std::string plain = rs::RichTextToPlainText(in);
    // Each input byte gives at most a few output bytes (a "\uN" escape at most 4 of UTF-8,
    // a CR LF for a paragraph mark).
    if (plain.size() > 4 * Size + 4)
        std::abort();
    for (const std::string& text : {in, plain}) {
        const std::string escaped = rs::SVGEscape(text);
        if (!rs::IsValidUTF8(escaped))
            std::abort();
        for (const char c : escaped)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                std::abort();
        if (escaped.find('<') != std::string::npos || escaped.find('"') != std::string::npos)
            std::abort();
    }
    return 0;
}
