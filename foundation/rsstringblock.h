#pragma once
// A constant table of texts with no pointer in it: the texts one after another in one block
// of characters, and the offset of each. A table of `const char*` is relocated by the
// loader at every start of the program (a written page per 512 entries) whether or not it is
// read; this one stays in read-only pages that are read only when a text is asked for.
//
// It is made at compile time from one string literal of the texts, each ended by "\0":
//
//     #define RS_NAME_TEXT(Name, Number, Text) #Name "\0"
//     constexpr auto kNames = MakeStringBlock<Count>(RS_WORDS(RS_NAME_TEXT));
//
// The count is checked at compile time against the texts found; a text holding "\0" of its
// own would end early and fails that check.
#include <array>
#include <cstddef>
#include <cstdint>

namespace rs {

template <std::size_t Count, std::size_t Chars> struct TRSStringBlock {
    std::array<char, Chars> Text{};
    std::array<uint32_t, Count> Offset{};

    static constexpr std::size_t Size() { return Count; }
    // Text I (0-terminated); I < Count.
    constexpr const char* operator[](std::size_t I) const { return Text.data() + Offset[I]; }
};

// Texts is the literal of Count texts, each followed by "\0" (its own final zero closes the
// block). A literal with another number of texts does not compile (the throw is reached
// only in that case and is no constant expression).
template <std::size_t Count, std::size_t Chars>
constexpr TRSStringBlock<Count, Chars> MakeStringBlock(const char (&Texts)[Chars]) {
    static_assert(Chars > 0);
    TRSStringBlock<Count, Chars> b{};
    std::size_t n = 0, start = 0;
    for (std::size_t i = 0; i < Chars; ++i) {
        b.Text[i] = Texts[i];
        if (i + 1 < Chars && Texts[i] == '\0') {
            if (n == Count)
                throw "more texts than the block holds";
            b.Offset[n++] = static_cast<uint32_t>(start);
            start = i + 1;
        }
    }
    if (n != Count)
        throw "fewer texts than the block holds";
    return b;
}

} // namespace rs
