// Registration of the compiled toolbar pictures; their bytes are in the file the build
// generates from actions/res/toolbar/ (actions/CMakeLists.txt).
#include "rsxtoolbarpictures.h"

#include <algorithm>
#include <mutex>

#include "rsresources.h"
#include "rsxcanvasutils_pickers.h"

namespace rs {

namespace {

constexpr int32_t kNativePictureSize = 24;

// True when resource Name (RT_RCDATA) exists and holds exactly Bytes.
bool ResourceHolds(const TRSResourceName& Name, std::span<const uint8_t> Bytes) {
    const auto stream = OpenResource(Name, RT_RCDATA);
    if (!stream)
        return false;
    const auto held = stream->Bytes();
    return std::equal(held.begin(), held.end(), Bytes.begin(), Bytes.end());
}

} // namespace

void RegisterToolbarPictures() {
    static std::mutex lock;
    const std::lock_guard guard(lock);
    const auto data = ToolbarPictureData();
    for (size_t first = 0; first < data.size();) {
        // The forms of one number, the native one first.
        const int32_t number = data[first].Number;
        size_t end = first;
        while (end < data.size() && data[end].Number == number)
            ++end;
        const TRSToolbarPictureData& native = data[first];
        const bool theirs = ResourceExists(number, RT_RCDATA) &&
                            !ResourceHolds(number, std::span<const uint8_t>(native.Png, native.Bytes));
        for (size_t i = first; i < end; ++i) {
            const TRSToolbarPictureData& p = data[i];
            const std::span<const uint8_t> bytes(p.Png, p.Bytes);
            const TRSResourceName name = p.Size == kNativePictureSize
                                             ? TRSResourceName(number)
                                             : SizedPictureResourceName(number, p.Size);
            if (theirs) {
                // The application's picture serves every size: drop our other forms.
                if (p.Size != kNativePictureSize && ResourceHolds(name, bytes))
                    UnregisterResource(name, RT_RCDATA);
            } else if (!ResourceHolds(name, bytes)) {
                RegisterResource(name, RT_RCDATA, bytes);
            }
        }
        first = end;
    }
}

} // namespace rs
