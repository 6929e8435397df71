#pragma once
// A time bound on one thread's work: two seconds for each 100 million pixels, the budget of
// every reader, and a second at least (a page or a picture sets up whatever its size). The time
// is the thread's processor time, so a machine busy with other work does not cut ordinary work
// short; it is read only once the wall clock has passed the bound (the clock of a thread costs a
// system call, the wall clock none). An address-sanitized build runs allocation-heavy code
// several times slower: there the time is four times as long, so what fits in a release build
// is not cut short in the tests. Header-only: the modules built apart include it too.

#include <time.h>

#include <algorithm>
#include <chrono>

namespace rs {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr double kInstrumentedSlack = 4.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr double kInstrumentedSlack = 4.0;
#else
inline constexpr double kInstrumentedSlack = 1.0;
#endif
#else
inline constexpr double kInstrumentedSlack = 1.0;
#endif

class TProcessorDeadline {
  public:
    static constexpr double kSecondsPer100MP = 2.0;
    static constexpr double kLeastSeconds = 1.0;

    explicit TProcessorDeadline(double Pixels)
        : fAllowed(Seconds(Pixels)), fStart(ThreadSeconds()), fAt(WallAfter(fAllowed)) {}
    // The processor time allowed for Pixels.
    static double Seconds(double Pixels) { return kInstrumentedSlack * BoundSeconds(Pixels); }
    // The same as the bound states it, without the slack of an instrumented build.
    static double BoundSeconds(double Pixels) {
        return std::max(kLeastSeconds, kSecondsPer100MP * Pixels / 1e8);
    }
    // True from the first call past the time on.
    bool Check() {
        if (fPassed || std::chrono::steady_clock::now() <= fAt)
            return fPassed;
        const double left = fAllowed - (ThreadSeconds() - fStart);
        if (left <= 0)
            fPassed = true;
        else
            fAt = WallAfter(left); // the thread waited for a processor meanwhile
        return fPassed;
    }
    bool Passed() const { return fPassed; }

  private:
    static double ThreadSeconds() {
        timespec t{};
        if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) // no such clock: the wall clock
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    static std::chrono::steady_clock::time_point WallAfter(double Seconds) {
        return std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(Seconds));
    }

    double fAllowed;
    double fStart;
    std::chrono::steady_clock::time_point fAt;
    bool fPassed = false;
};

} // namespace rs
