#pragma once
// Read-only streams over bytes that hand out at most Step bytes per read, as pipes and
// sockets may: readers must loop until they have what they asked for. TrickleStream can
// seek; PipeStream cannot, nor tell its size.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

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

  protected:
    std::string fData;
    int64_t fStep;
    int64_t fPos = 0;
};

// A stream that cannot tell its size or seek, as a pipe: Size() is -1. By default it
// reports its position and throws on any other seek (with OtherSeeksFail, answers -1 to
// them instead); with KnowsPosition false every seek, the position query included, answers
// -1.
class PipeStream : public TrickleStream {
  public:
    static constexpr int64_t kWhole = std::numeric_limits<int64_t>::max();

    explicit PipeStream(std::string Data, int64_t Step = kWhole, bool KnowsPosition = true,
                        bool OtherSeeksFail = false)
        : TrickleStream(std::move(Data), Step), fKnowsPosition(KnowsPosition),
          fOtherSeeksFail(OtherSeeksFail) {}
    explicit PipeStream(const std::vector<uint8_t>& Data, int64_t Step = kWhole, bool KnowsPosition = true,
                        bool OtherSeeksFail = false)
        : PipeStream(std::string(Data.begin(), Data.end()), Step, KnowsPosition, OtherSeeksFail) {}
    PipeStream(const uint8_t* Data, size_t Size, int64_t Step = kWhole, bool KnowsPosition = true,
               bool OtherSeeksFail = false)
        : PipeStream(Size > 0 ? std::string(reinterpret_cast<const char*>(Data), Size) : std::string(), Step,
                     KnowsPosition, OtherSeeksFail) {}
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        if (!fKnowsPosition)
            return -1;
        if (Offset == 0 && Origin == TSeekOrigin::soCurrent)
            return fPos;
        if (fOtherSeeksFail)
            return -1;
        throw EStreamError("Stream seek error");
    }
    int64_t Size() override { return -1; }
    // The bytes handed out so far.
    int64_t Consumed() const { return fPos; }

  private:
    bool fKnowsPosition;
    bool fOtherSeeksFail;
};

} // namespace rs::test
