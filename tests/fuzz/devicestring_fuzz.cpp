// libFuzzer target for device strings: any text either is refused with the one exception or
// reads as a source that writes back to a device string reading as the same source.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "rsacquire.h"
#include "rsdefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    rs::TRSAcquireSource source;
    try {
        source = rs::StrToAcquireSource(text);
    } catch (const rs::ERSException&) {
        return 0;
    }
    if (source.Api == rs::TRSAcquireApi::rsaNone)
        return 0;
    if (!rs::IsRawDeviceString(text))
        rs::fuzz::Fail("a text not in form was read");
    const std::string again = rs::AcquireSourceToStr(source);
    if (!(rs::StrToAcquireSource(again) == source))
        rs::fuzz::Fail("a source does not read back from its device string");
    return 0;
}
