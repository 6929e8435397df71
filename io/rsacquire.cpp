// Device strings and source records of the acquisition front end.
#include "rsacquire.h"

#include <cstdlib>

#include "rsdefs.h"
#include "rsmessages.h"
#include "sysutils.h"

namespace rs {

namespace {

// Indexed by the numeric value of TRSAcquireApi, so the order must follow the enum; "---" sits
// last, at the value of rsaNone.
const char* const kApiCodes[] = {"TWN", "WIA", "DCM", "---"};
// Indexed by TRSAcquireDeviceType in the same way, but here "---" comes first because rsadUnknown
// is 0.
const char* const kTypeCodes[] = {"---", "SCN", "CAM", "DRV", "DEV"};

// Raises the letters of S alone, so Code must already be in capitals: "twn" matches "TWN".
bool SameCode(const std::string& S, const char* Code) {
    if (S.size() != 3)
        return false;
    for (size_t i = 0; i < 3; ++i) {
        char c = S[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != Code[i])
            return false;
    }
    return true;
}

[[noreturn]] void InvalidDeviceString() {
    throw ERSException(SInvalidRawDeviceString());
}

// A whole decimal number with an optional sign that fits 32 bits, as the location is written.
bool ParseLocation(const std::string& S, int32_t& Value) {
    size_t i = (!S.empty() && (S[0] == '-' || S[0] == '+')) ? 1 : 0;
    // At most ten digits, leading zeros included, which keeps strtoll far from overflow.
    // "2147483648" passes here and is refused by the range check below.
    if (i == S.size() || S.size() - i > 10)
        return false;
    for (size_t k = i; k < S.size(); ++k)
        if (S[k] < '0' || S[k] > '9')
            return false;
    const long long v = std::strtoll(S.c_str(), nullptr, 10);
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    Value = static_cast<int32_t>(v);
    return true;
}

} // namespace

std::string AcquireSourceToStr(const TRSAcquireSource& Source) {
    const auto api = static_cast<size_t>(Source.Api);
    const auto type = static_cast<size_t>(Source.DeviceType);
    // A value outside the enum is written as "---" instead of reading past the table.
    return Source.Name + "||" + std::to_string(Source.Location) + "||" + kApiCodes[api < 4 ? api : 3] + "||" +
           kTypeCodes[type < 5 ? type : 0];
}

bool IsRawDeviceString(const std::string& S) {
    const size_t n = S.size();
    // Both codes are three characters, so the separators have fixed distances from the end.
    // "Office Scanner||0||TWN||SCN" has 27 characters, with "||" at 22 and 17. The separator
    // before the location is left to StrToAcquireSource.
    return n >= 12 && S.compare(n - 5, 2, "||") == 0 && S.compare(n - 10, 2, "||") == 0;
}

TRSAcquireSource StrToAcquireSource(const std::string& S) {
    if (S.empty())
        return {};
    if (!IsRawDeviceString(S))
        InvalidDeviceString();
    const size_t n = S.size();
    const std::string typeCode = S.substr(n - 3);
    const std::string apiCode = S.substr(n - 8, 3);
    // For the 27-character example the front is "Office Scanner||0"; the last "||" is at 14, which
    // splits it into the name and the location 0.
    const std::string front = S.substr(0, n - 10);
    // The location is the last field of the front: a name holding "||" keeps it whole.
    const size_t sep = front.rfind("||");
    if (sep == std::string::npos)
        InvalidDeviceString();
    TRSAcquireSource r;
    if (!ParseLocation(front.substr(sep + 2), r.Location))
        InvalidDeviceString();
    r.Name = front.substr(0, sep);
    // An unmatched type code is tolerated and stays unknown, while an unmatched interface code
    // drops the whole record at the end.
    r.DeviceType = TRSAcquireDeviceType::rsadUnknown;
    for (size_t t = 1; t < 5; ++t)
        if (SameCode(typeCode, kTypeCodes[t]))
            r.DeviceType = static_cast<TRSAcquireDeviceType>(t);
    for (size_t a = 0; a < 3; ++a)
        if (SameCode(apiCode, kApiCodes[a])) {
            r.Api = static_cast<TRSAcquireApi>(a);
            return r;
        }
    return {};
}

TRSAcquireSource MakeTwainAcquireSource(int32_t Index, const std::string& Name) {
    if (Index < 0)
        return {};
    const std::string upper = UpperCase(Name);
    // "SCAN" is tested first, so a name holding both words, such as "ScanCam", gives a scanner.
    const TRSAcquireDeviceType type =
        upper.find("SCAN") != std::string::npos  ? TRSAcquireDeviceType::rsadScanner
        : upper.find("CAM") != std::string::npos ? TRSAcquireDeviceType::rsadCamera
                                                 : TRSAcquireDeviceType::rsadUnknown;
    return {TRSAcquireApi::rsaTwain, Index, Name, type};
}

TRSAcquireSource MakeWiaAcquireSource(int32_t Index, const std::string& Name, bool IsScanner) {
    if (Index < 0)
        return {};
    return {TRSAcquireApi::rsaWIA, Index, Name,
            IsScanner ? TRSAcquireDeviceType::rsadScanner : TRSAcquireDeviceType::rsadCamera};
}

TRSAcquireSource MakeDcimAcquireSource(int32_t Index, const std::string& Name, bool IsDrive) {
    // Unlike in the two makers above, a negative Index is stored as it is.
    return {TRSAcquireApi::rsaDCIM, Index, Name.empty() ? std::string("Device") : Name,
            IsDrive ? TRSAcquireDeviceType::rsadDrive : TRSAcquireDeviceType::rsadDevice};
}

} // namespace rs
