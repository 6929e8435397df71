// libFuzzer target for media types read from JSON. Any text builds a media type or nothing,
// without throwing; a built type's description, written as JSON and built again, describes
// itself the same way after one round (rates aside, which pass through a fraction).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "rsmmf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace rs;
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    const auto type = BuildMediaTypeFromJSON(text);
    if (!type)
        return 0;
    const auto d1 = DescribeMediaType(type.get());
    const std::string json1 = d1->Dump(TRSDictionaryParserLang::rsplJSON);
    const auto again = BuildMediaTypeFromJSON(json1);
    if (!type->MajorType) {
        if (!d1->IsEmpty())
            rs::fuzz::Fail("a type without a major type has a description");
        return 0;
    }
    if (!again)
        rs::fuzz::Fail("a description's JSON does not read back");
    // Rates pass through a fraction of limited accuracy; everything else keeps its text.
    auto form = [](const TRSMediaType* T) {
        auto d = DescribeMediaType(T);
        d->Erase(mfkey::FrameRate);
        return d->Dump(TRSDictionaryParserLang::rsplJSON);
    };
    const auto third =
        BuildMediaTypeFromJSON(DescribeMediaType(again.get())->Dump(TRSDictionaryParserLang::rsplJSON));
    if (!third || form(again.get()) != form(third.get()))
        rs::fuzz::Fail("a description does not keep its form through JSON");
    return 0;
}
