#pragma once
// The components' shared vocabulary: pixel formats and pixel records, the progress
// record, the exception class and the enumerations several subsystems share.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rsmath.h"
#include "sysutils.h"
#include "tset.h"

namespace rs {

// ---------------------------------------------------------------------------
// Pixel formats. The ordinal is stored in streams and files.
enum class TRSPixelFormat : uint8_t {
    rsNull = 0,
    rs1g = 1,
    rs8p = 2,
    rs8g = 3,
    rs16g = 4,
    rs24RGB = 5,
    rs32f = 6,
    rsCMYK = 7,
    rs48RGB = 8,
    rsCIELab = 9,
    rs32RGB = 10,
};
constexpr int TRSPixelFormatCount = 11;
static_assert(static_cast<int>(TRSPixelFormat::rs32RGB) + 1 == TRSPixelFormatCount);
using TRSPixelFormatSet = TSet<TRSPixelFormat, 16>;

// ---------------------------------------------------------------------------
// Pixel records, fields in memory order.
#pragma pack(push, 1)
struct TRGB {
    uint8_t b = 0, g = 0, r = 0;
    friend constexpr bool operator==(const TRGB&, const TRGB&) = default;
};
struct TRGBA {
    uint8_t b = 0, g = 0, r = 0, a = 0;
    friend constexpr bool operator==(const TRGBA&, const TRGBA&) = default;
};
struct TRGB48 {
    uint16_t r = 0, g = 0, b = 0;
    friend constexpr bool operator==(const TRGB48&, const TRGB48&) = default;
};
struct TCMYK {
    uint8_t c = 0, m = 0, y = 0, k = 0;
    friend constexpr bool operator==(const TCMYK&, const TCMYK&) = default;
};
struct TCIELab {
    uint8_t l = 0;
    int8_t a = 0, b = 0;
    friend constexpr bool operator==(const TCIELab&, const TCIELab&) = default;
};
#pragma pack(pop)
static_assert(sizeof(TRGB) == 3 && sizeof(TRGBA) == 4 && sizeof(TRGB48) == 6);
static_assert(sizeof(TCMYK) == 4 && sizeof(TCIELab) == 3);

using PRGB = TRGB*;
using PRGBA = TRGBA*;
using PRGB48 = TRGB48*;
using PRGBROW = TRGB*;
using TRSArrayOfTRGB = std::vector<TRGB>;

// ---------------------------------------------------------------------------
// Storage vocabulary of the pixel container and the file buffer.
enum class TRSLocation : uint8_t { rsMemory = 0, rsFile = 1, rsTBitmap = 2 };
enum class TRSBitmapOrigin : uint8_t { rsboBOTTOMLEFT = 0, rsboTOPLEFT = 1 };
enum class TRSDataAccessItem : uint8_t { rsdRead = 0, rsdWrite = 1 };
using TRSDataAccess = TSet<TRSDataAccessItem, 8>;
enum class TRSMemoryAllocator : uint8_t { rsmaVCL = 0, rsmaSystem = 1, rsmaAuto = 2 };
enum class TRSDitherMethod : uint8_t { rsOrdered = 0, rsThreshold = 1, rsDithering = 2 };

// ---------------------------------------------------------------------------
// Progress record: carried by reference through every long loop.
using TRSProgressEvent = std::function<void(TObject* Sender, int32_t per)>;
using TNotifyEvent = std::function<void(TObject* Sender)>;
using pboolean = bool*;

struct TProgressRec {
    TRSProgressEvent OnProgress;
    TObject* Sender = nullptr;
    int32_t val = 0;
    int32_t tot = 0;
    double per1 = 0.0;
    double per2 = 0.0;
    pboolean Aborting = nullptr;
};
using PProgressRec = TProgressRec*;

// ---------------------------------------------------------------------------
// The components' exception class: fixed English messages for programming errors and
// unsupported requests.
class ERSException : public Exception {
public:
    using Exception::Exception;
};

} // namespace rs
