// The built-in English texts of the message words, with the name of each word, made from
// the one list of the words (rsmsgwords_list.h).
#include <array>

#include "rsmsgwords.h"

namespace rs {

namespace {

struct TMsgWordEntry {
    TMsgLanguageWords Word;
    const char* Name;
    const char* Text;
};

using W = TMsgLanguageWords;

constexpr std::array<TMsgWordEntry, TMsgLanguageWordsCount> kMsgWords{{
#define RS_MSG_WORD_ENTRY(Name, Number, Text) {W::Name, #Name, Text},
    RS_MSG_WORDS(RS_MSG_WORD_ENTRY)
#undef RS_MSG_WORD_ENTRY
}};

// Every entry stands at the position of its word and has a text.
constexpr bool TableInOrder() {
    for (std::size_t i = 0; i < kMsgWords.size(); ++i) {
        if (static_cast<std::size_t>(kMsgWords[i].Word) != i)
            return false;
        if (kMsgWords[i].Text == nullptr || kMsgWords[i].Text[0] == '\0')
            return false;
    }
    return true;
}
static_assert(TableInOrder(), "message word table out of order or with an empty text");

} // namespace

const char* MsgWordName(TMsgLanguageWords Word) {
    const auto i = static_cast<std::size_t>(Word);
    return i < kMsgWords.size() ? kMsgWords[i].Name : "";
}

const char* DefaultEnglishWord(TMsgLanguageWords Word) {
    const auto i = static_cast<std::size_t>(Word);
    return i < kMsgWords.size() ? kMsgWords[i].Text : "";
}

} // namespace rs
