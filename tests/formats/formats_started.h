#pragma once
// The fixture of the formats suite: the components started, the formats library's readers
// and writers bound to their records.
#include "../codecs/pcxtga_test_util.h"
#include "rsformats_register.h"

namespace rs::test {

class FormatsStarted : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RegisterFormatsUnits();
    }
    void TearDown() override {
        UnregisterFormatsUnits();
        CodecsStarted::TearDown();
    }
};

} // namespace rs::test
