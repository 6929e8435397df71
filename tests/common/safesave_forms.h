#pragma once
// Runs a test with each form of the safe save's temporary file: nameless (O_TMPFILE, where
// the file system has it) and named (".<target>.rstmp-XXXXXX").
#include <gtest/gtest.h>

#include "safesave.h"
#include "temp_dir.h"

namespace rs::test {

// Switches the nameless form on or off for one scope.
class ScopedNameless {
  public:
    explicit ScopedNameless(bool On) : fOld(SafeSaveNamelessFiles()) { SetSafeSaveNamelessFiles(On); }
    ~ScopedNameless() { SetSafeSaveNamelessFiles(fOld); }
    ScopedNameless(const ScopedNameless&) = delete;
    ScopedNameless& operator=(const ScopedNameless&) = delete;

  private:
    bool fOld;
};

// Parameter true: the nameless form. Instantiate with RS_SAFESAVE_FORMS(Fixture).
class SafeSaveFormTest : public ::testing::TestWithParam<bool> {
  protected:
    ScopedNameless nameless{GetParam()};
    TempDir dir;
};

#define RS_SAFESAVE_FORMS(Fixture)                                                                           \
    INSTANTIATE_TEST_SUITE_P(Forms, Fixture, ::testing::Values(true, false),                                 \
                             [](const auto& info) { return info.param ? "Nameless" : "Named"; })

} // namespace rs::test
