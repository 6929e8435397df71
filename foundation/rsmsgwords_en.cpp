// The built-in English texts of the message words, with the name of each word, made from
// the one list of the words (rsmsgwords_list.h).
#include <iterator>

#include "rsmsgwords.h"
#include "rsstringblock.h"

namespace rs {

namespace {

using W = TMsgLanguageWords;

// Names and texts as two blocks of characters (no pointers: nothing to relocate at start).
#define RS_MSG_WORD_NAME(Name, Number, Text) #Name "\0"
#define RS_MSG_WORD_TEXT(Name, Number, Text) Text "\0"
constexpr auto kMsgWordNames = MakeStringBlock<TMsgLanguageWordsCount>(RS_MSG_WORDS(RS_MSG_WORD_NAME));
constexpr auto kMsgWordTexts = MakeStringBlock<TMsgLanguageWordsCount>(RS_MSG_WORDS(RS_MSG_WORD_TEXT));
#undef RS_MSG_WORD_NAME
#undef RS_MSG_WORD_TEXT

// Every word stands at the position of its number and has a text.
constexpr bool TableInOrder() {
    constexpr W kOrder[] = {
#define RS_MSG_WORD_ORDER(Name, Number, Text) W::Name,
        RS_MSG_WORDS(RS_MSG_WORD_ORDER)
#undef RS_MSG_WORD_ORDER
    };
    static_assert(std::size(kOrder) == TMsgLanguageWordsCount);
    for (std::size_t i = 0; i < std::size(kOrder); ++i) {
        if (static_cast<std::size_t>(kOrder[i]) != i)
            return false;
        if (kMsgWordTexts[i][0] == '\0')
            return false;
    }
    return true;
}
static_assert(TableInOrder(), "message word table out of order or with an empty text");

} // namespace

const char* MsgWordName(TMsgLanguageWords Word) {
    const auto i = static_cast<std::size_t>(Word);
    return i < kMsgWordNames.Size() ? kMsgWordNames[i] : "";
}

const char* DefaultEnglishWord(TMsgLanguageWords Word) {
    const auto i = static_cast<std::size_t>(Word);
    return i < kMsgWordTexts.Size() ? kMsgWordTexts[i] : "";
}

} // namespace rs
