#pragma once
// The keys and options of sorting the thumbnail view's entries, a caller's comparison, the
// selecting of an inserted entry and the name shown for a file: shared by the view's header
// and its entry list part.
#include <cstdint>
#include <functional>
#include <string>

#include "tset.h"

namespace rs {

// Whether an inserted entry becomes the selection: never, when nothing is current, always.
enum class TRSMSelectMode : uint8_t { imsNever, imsAuto, imsAlways };

// Keys of sorting the entries.
enum class TRSRastrumMViewSortBy : uint8_t {
    rssbFilename,
    rssbTopText,
    rssbBottomText,
    rssbInfoText,
    rssbImageSize,
    rssbFilenameWithoutPath,
    rssbFileExtension,
    rssbFileSize,
    rssbCreateDate,
    rssbEditDate,
    rssbFileType,
    rssbCustom,
    rssbNone,
};
enum class TRSMSortOption : uint8_t { rssDescending, rssCaseSensitive, rssNaturalSorting };
using TRSMSortOptions = TSet<TRSMSortOption, 8>;
// The name shown for a file: the part after the last "/", without a final ".lnk" (any
// case); FileName itself when that is empty.
std::string DisplayFileName(const std::string& FileName);

// The options of a sort ascending or not, case-sensitive or not.
inline TRSMSortOptions SortOptionsOf(bool Ascending, bool CaseSensitive) {
    TRSMSortOptions o;
    if (!Ascending)
        o.Include(TRSMSortOption::rssDescending);
    if (CaseSensitive)
        o.Include(TRSMSortOption::rssCaseSensitive);
    return o;
}
// A caller's order of two entries by index: <0, 0, >0.
using TRSRastrumMViewSortCompare = std::function<int32_t(int32_t Item1, int32_t Item2)>;
// The comparison as a bound method of an object: the function type holds either.
using TRSRastrumMViewSortCompareEx = TRSRastrumMViewSortCompare;

} // namespace rs
