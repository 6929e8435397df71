#pragma once
// A test fixture that starts the components (and so the codecs) for each test and stops
// them after it.
#include <gtest/gtest.h>

#include <memory>

#include "rscodecs_register.h"
#include "rsstartup.h"

namespace rs::test {

class CodecsStarted : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        fStarted = std::make_unique<TRSStaticUnitsScope>();
    }
    void TearDown() override { fStarted.reset(); }

  private:
    std::unique_ptr<TRSStaticUnitsScope> fStarted;
};

} // namespace rs::test
