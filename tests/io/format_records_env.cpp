// The io tests run with every format's record registered for the whole run, but without
// the codecs' routines (see format_records.h).
#include <gtest/gtest.h>

#include "format_records.h"

namespace rs {
namespace format_records_env {

class TFormatRecordsEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { test::RegisterFormatRecordsWithoutCodecs(); }
    void TearDown() override { UnregisterFormatRecords(); }
};

[[maybe_unused]] const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new TFormatRecordsEnvironment);

} // namespace format_records_env
} // namespace rs
