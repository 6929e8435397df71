// The built-in DICOM data dictionary: rows made at build time from the standard's tables
// (scripts/dicomdict/make_table.py), checked for order and uniqueness when compiled.
#include <iterator>

#include "rsdicom.h"

namespace rs {

using enum TRSDicomTagType;

// Declared extern in the header: one table with external linkage, usable when compiling.
constexpr TRSDicomDictEntry DicomDictionary[] = {
#include "rsdicomdict_table.inc"
};
const int32_t DicomDictionaryCount = static_cast<int32_t>(std::size(DicomDictionary));

namespace {

constexpr const TRSDicomDictEntry* kRows = DicomDictionary;
constexpr size_t kRowCount = std::size(DicomDictionary);

constexpr bool RowsAscending() {
    for (size_t i = 1; i < kRowCount; ++i) {
        const uint32_t a = (uint32_t{kRows[i - 1].Group} << 16) | kRows[i - 1].Element;
        const uint32_t b = (uint32_t{kRows[i].Group} << 16) | kRows[i].Element;
        if (a >= b)
            return false;
    }
    return true;
}
static_assert(RowsAscending(), "the dictionary rows must be sorted and unique");

} // namespace

const TRSDicomDictEntry* LookupDicomTag(uint16_t Group, uint16_t Element) {
    int32_t lo = 0, hi = DicomDictionaryCount - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const TRSDicomDictEntry& r = kRows[mid];
        if (r.Group == Group && r.Element == Element)
            return &DicomDictionary[mid];
        if (r.Group < Group || (r.Group == Group && r.Element < Element))
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

} // namespace rs
