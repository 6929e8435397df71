#pragma once
// The documents of tests/data/pdf (see the README there).
#include <string>

namespace rs::test {

inline std::string PdfFixture(const std::string& Name) {
    return std::string(RS_TEST_DATA) + "/pdf/" + Name;
}

} // namespace rs::test
