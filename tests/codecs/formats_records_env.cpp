// The codecs tests run with the records of the formats library's formats (DICOM, JPEG 2000,
// PSD ...) and of PostScript and PDF but without their codecs: the registry, detection and the
// save matrix are pinned with every format known.
#include <gtest/gtest.h>

#include "rsformats_records.h"
#include "rspdfwrite_records.h"

namespace rs {
namespace formats_records_env {

class TFormatsRecordsEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        RegisterFormatsRecordUnit();
        RegisterPDFWriteRecordUnit();
    }
};

[[maybe_unused]] const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new TFormatsRecordsEnvironment);

} // namespace formats_records_env
} // namespace rs
