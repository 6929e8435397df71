#pragma once
// How often a text holds a part (overlapping occurrences counted).
#include <cstddef>
#include <string>

namespace rs::test {

inline size_t CountOccurrences(const std::string& S, const std::string& Part) {
    size_t n = 0;
    for (size_t p = S.find(Part); p != std::string::npos; p = S.find(Part, p + 1))
        ++n;
    return n;
}

} // namespace rs::test
