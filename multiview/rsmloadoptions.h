#pragma once
// How the thumbnail view loads its entries: what happens to large files and the options of
// its loading (the loads part, rsmloading.h, keeps them; the view's header names them).
#include <cstdint>

#include "tset.h"

namespace rs {

// What happens to files above DeproritizeLargeImages: loaded last; or loaded last, their
// readers allowed to take an embedded thumbnail (not used yet: loaded last as well).
enum class TRSMLargeImageMethod : uint8_t { rsliDelayed, rsliThumbnail };

// Options of the view's loading.
enum class TRSMIOOptionEx : uint8_t { rsixLoadOnlyByFileExt, rsixWantParams, rsixRemoveCorrupted };
using TRSMIOOptionsEx = TSet<TRSMIOOptionEx, 8>;

} // namespace rs
