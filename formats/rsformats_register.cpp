#include "rsformats_register.h"

#include <utility>

#include "rspsd.h"

namespace rs {

namespace {

// Each unit of the library binds its formats with one call, and unbinds them with another.
constexpr std::pair<void (*)(), void (*)()> kFormatsUnits[] = {
    {RegisterPSDCodec, UnregisterPSDCodec},
};

} // namespace

void RegisterFormatsUnits() {
    for (const auto& unit : kFormatsUnits)
        unit.first();
}

void UnregisterFormatsUnits() {
    for (const auto& unit : kFormatsUnits)
        unit.second();
}

} // namespace rs
