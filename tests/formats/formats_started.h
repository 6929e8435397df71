#pragma once
// The fixture of the formats suite: the components started, the formats library's readers
// and writers bound to their records.
#include "../codecs/pcxtga_test_util.h"
#include "rsformats_register.h"

namespace rs::test {

class FormatsStarted : public CodecsStarted {
  protected:
    // The formats library joins the codecs' records before the components start (once per
    // program; later calls do nothing), so every start binds its readers and writers.
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterFormatsUnits();
        CodecsStarted::SetUp();
    }
};

} // namespace rs::test
