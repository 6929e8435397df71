#pragma once
// The acquisition front end's records: the interfaces a source belongs to, the source record,
// the scanner settings' enumerations, and device strings "Name||Location||API||Type", the
// form a source is shown in the source dialog and stored by applications.
#include <cstdint>
#include <string>

#include "tset.h"

namespace rs {

enum class TRSAcquireApi : uint8_t { rsaTwain = 0, rsaWIA, rsaDCIM, rsaNone };
// An empty set stands for every interface.
using TRSAcquireApis = TSet<TRSAcquireApi>;

enum class TRSAcquireDeviceType : uint8_t { rsadUnknown = 0, rsadScanner, rsadCamera, rsadDrive, rsadDevice };

enum class TRSAcquirePixelType : uint8_t {
    rsapMonochrome = 0,
    rsap8BitGrayScale,
    rsap16BitGrayScale,
    rsapFullColor,
    rsapFullColor16,
    rsapOther
};

enum class TRSAcquireOrientation : uint8_t { rsaoPortrait = 0, rsaoLandscape, rsaoRotate90, rsaoRotate180 };

enum class TRSAcquireRotation : uint8_t { rsarNone = 0, rsar90CW, rsar180CW, rsar270CW };

// One source: its interface, its index in that interface's list, its name and its kind. The
// empty source is (rsaNone, -1, "", rsadUnknown).
struct TRSAcquireSource {
    TRSAcquireApi Api = TRSAcquireApi::rsaNone;
    int32_t Location = -1;
    std::string Name;
    TRSAcquireDeviceType DeviceType = TRSAcquireDeviceType::rsadUnknown;
    bool operator==(const TRSAcquireSource&) const = default;
};

// Name, "||", the decimal location, "||", "TWN", "WIA", "DCM" or "---", "||", "SCN", "CAM",
// "DRV", "DEV" or "---". Example: "Office Scanner||0||TWN||SCN".
std::string AcquireSourceToStr(const TRSAcquireSource& Source);
// Whether S has the form of a device string: at least 12 characters with the separators
// before the interface and the type codes in their places.
bool IsRawDeviceString(const std::string& S);
// Reads a device string from the right, so a name may itself hold "||". The empty source for
// an empty S or an interface code none of the three; ERSException "Invalid Raw Device String"
// for text that is not a device string or whose location is not a whole number.
TRSAcquireSource StrToAcquireSource(const std::string& S);

// The source record of a scanner source: (rsaTwain, Index, Name, a scanner when the name holds
// "SCAN" in any case, else a camera when it holds "CAM", else unknown); the empty source for a
// negative index.
TRSAcquireSource MakeTwainAcquireSource(int32_t Index, const std::string& Name);

// The source record of a device of the device interface: (rsaWIA, Index, Name, a scanner or
// else a camera); the empty source for a negative index.
TRSAcquireSource MakeWiaAcquireSource(int32_t Index, const std::string& Name, bool IsScanner);

// The source record of a camera folder: (rsaDCIM, Index, Name or "Device" when empty, a drive
// or a device).
TRSAcquireSource MakeDcimAcquireSource(int32_t Index, const std::string& Name, bool IsDrive);

} // namespace rs
