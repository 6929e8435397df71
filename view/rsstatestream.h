#pragma once
// A view's state stream, read and written (TRSStateReader, TRSStateWriter): what the image
// view's state and the thumbnail view's snapshot share. Reading takes a stream in whole and
// checks every value before the view is touched: a Boolean byte is 0 or 1, an ordinal lies
// inside its enumeration, a set has no bits beyond its elements, a number lies in its range.
// A stream that cannot tell its size is held in memory first, so that every count after it
// is weighed against the bytes really there. A refused value ends the reading as a stream
// that ends early does: Read answers false.
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>

#include "classes.h"

namespace rs {

class TMemoryStream;

// A value outside its range (the readers throw it; Read answers false).
struct ERSStateRefused : std::exception {
    const char* what() const noexcept override { return "state value out of range"; }
};

class TRSStateReader {
  public:
    explicit TRSStateReader(TStream& Stream);
    ~TRSStateReader();
    TRSStateReader(const TRSStateReader&) = delete;
    TRSStateReader& operator=(const TRSStateReader&) = delete;

    // The stream the fields come from: the one given, or its rest held in memory.
    TStream& Stream() const { return *fStream; }
    // A stream that cannot tell its size: its rest (at most Limit bytes) is taken into memory
    // and read from there. False when it holds more than Limit bytes.
    bool HoldUnsized(int64_t Limit = std::numeric_limits<int64_t>::max());

    bool Flag() {
        const uint8_t b = ReadByte(*fStream);
        if (b > 1)
            throw ERSStateRefused{};
        return b != 0;
    }
    // A byte ordinal of an enumeration of Count values.
    template <class E> E Ordinal(int Count) {
        const uint8_t b = ReadByte(*fStream);
        if (b >= Count)
            throw ERSStateRefused{};
        return static_cast<E>(b);
    }
    // The set of Count elements whose image is Image (no bit beyond the elements).
    template <class TSetType> static TSetType Set(uint32_t Image, int Count) {
        if (Count < 32 && (Image >> Count) != 0)
            throw ERSStateRefused{};
        return TSetType::FromBits(Image);
    }
    // A little-endian Double, finite and within [Min, Max].
    double Number(double Min, double Max);

    // Runs Parse (which reads through this reader); false when a value was refused or the
    // stream ended early.
    template <class F> bool Read(F&& Parse) {
        try {
            Parse();
            return true;
        } catch (const EStreamError&) {
            return false;
        } catch (const ERSStateRefused&) {
            return false;
        }
    }

  private:
    TStream* fStream;
    std::unique_ptr<TMemoryStream> fHeld;
};

// The writing side: each value in the form its reader checks.
class TRSStateWriter {
  public:
    explicit TRSStateWriter(TStream& Stream) : fStream(Stream) {}
    TStream& Stream() const { return fStream; }
    void Flag(bool Value) { WriteByte(fStream, Value ? 1 : 0); }
    template <class E> void Ordinal(E Value) { WriteByte(fStream, static_cast<uint8_t>(Value)); }

  private:
    TStream& fStream;
};

} // namespace rs
