// Key bindings on a window: a handler may bind its own key anew or clear every binding while
// it runs, and the handler that runs keeps its own state to the end.
#include "keyseq.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms.h"

namespace rs {
namespace keybindings_test {

TEST(KeyBindings, AHandlerMayRebindOrClearItsOwnKey) {
    TForm form;
    auto* keys = new TKeyBindings(&form); // the window owns it
    std::vector<std::string> log;
    ASSERT_TRUE(keys->Add(
        "ctrl+k", [&log, keys, tag = std::string("the first handler, long enough to live on the heap")] {
            keys->Add("Ctrl+K", [&log] { log.push_back("second"); });
            log.push_back(tag); // its own state, after its binding was replaced
        }));
    EXPECT_FALSE(keys->Add("no such key", [] {}));
    EXPECT_EQ(keys->Sequences(), (std::vector<std::string>{"Ctrl+K"}));
    EXPECT_TRUE(keys->Press("Ctrl+K"));
    EXPECT_TRUE(keys->Press("Ctrl+K"));
    EXPECT_EQ(log,
              (std::vector<std::string>{"the first handler, long enough to live on the heap", "second"}));
    EXPECT_EQ(keys->Count(), 1);

    ASSERT_TRUE(keys->Add("Ctrl+L", [&log, keys, tag = std::string("clearing every binding from a handler")] {
        keys->Clear();
        log.push_back(tag);
    }));
    EXPECT_TRUE(keys->Press("Ctrl+L"));
    EXPECT_EQ(log.back(), "clearing every binding from a handler");
    EXPECT_EQ(keys->Count(), 0);
    EXPECT_FALSE(keys->Press("Ctrl+K"));
}

} // namespace keybindings_test
} // namespace rs
