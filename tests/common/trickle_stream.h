#pragma once
// A read-only stream over a string that hands out at most Step bytes per read, as pipes
// and sockets may: readers must loop until they have what they asked for.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "classes.h"

namespace rs::test {

class TrickleStream : public TStream {
  public:
    TrickleStream(std::string Data, int64_t Step) : fData(std::move(Data)), fStep(Step) {}
    int64_t Read(void* Buffer, int64_t Count) override {
        const int64_t n = std::min({Count, fStep, static_cast<int64_t>(fData.size()) - fPos});
        if (n <= 0)
            return 0;
        std::memcpy(Buffer, fData.data() + fPos, static_cast<size_t>(n));
        fPos += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    // Positions are kept inside the data.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        const int64_t base = Origin == TSeekOrigin::soBeginning ? 0
                             : Origin == TSeekOrigin::soCurrent ? fPos
                                                                : static_cast<int64_t>(fData.size());
        fPos = std::clamp<int64_t>(base + Offset, 0, static_cast<int64_t>(fData.size()));
        return fPos;
    }

  private:
    std::string fData;
    int64_t fStep;
    int64_t fPos = 0;
};

} // namespace rs::test
