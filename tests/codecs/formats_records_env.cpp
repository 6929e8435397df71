// The codecs tests run with the records of the formats library's formats (DICOM, JPEG 2000,
// PSD ...) but without its codecs: the registry, detection and the save matrix are pinned with
// every format known.
#include <gtest/gtest.h>

#include "rsformats_records.h"

namespace rs {
namespace formats_records_env {

class TFormatsRecordsEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { RegisterFormatsRecordUnit(); }
};

[[maybe_unused]] const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new TFormatsRecordsEnvironment);

} // namespace formats_records_env
} // namespace rs
