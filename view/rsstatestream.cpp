// A view's state stream: the rest of an unsized stream held, and the checked numbers.
#include "rsstatestream.h"

#include <string>

#include "rsstreamrecords.h"

namespace rs {

TRSStateReader::TRSStateReader(TStream& Stream) : fStream(&Stream) {}

TRSStateReader::~TRSStateReader() = default;

bool TRSStateReader::HoldUnsized(int64_t Limit) {
    // A negative result marks a stream of unknown size; others are read where they are.
    if (StreamBytesLeft(*fStream) >= 0)
        return true;
    auto held = std::make_unique<TMemoryStream>();
    std::string chunk(1 << 16, '\0');
    for (int64_t n; (n = fStream->Read(chunk.data(), static_cast<int64_t>(chunk.size()))) > 0;) {
        // Checked before the write, so memory never holds more than Limit bytes; exactly Limit is
        // accepted. On refusal fStream still points to the original stream, already read past
        // these chunks.
        if (held->Size() + n > Limit)
            return false;
        held->WriteBuffer(chunk.data(), n);
    }
    held->SetPosition(0);
    fHeld = std::move(held);
    fStream = fHeld.get();
    return true;
}

double TRSStateReader::Number(double Min, double Max) {
    const double v = ReadDoubleLE(*fStream);
    // NaN passes both range comparisons, so the finite check must stay.
    if (!std::isfinite(v) || v < Min || v > Max)
        throw ERSStateRefused{};
    return v;
}

} // namespace rs
