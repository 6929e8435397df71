#pragma once
// The class library's synchronisation objects: a re-entrant critical section, a
// manual- or auto-reset event, and interlocked helpers on plain integers.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "sysutils.h"

namespace rs {

// Timeout value meaning "wait for ever".
constexpr uint32_t INFINITE = 0xFFFFFFFFu;

// A re-entrant lock: the thread holding it may enter again, and must leave as often as it
// entered. Also usable with std::lock_guard / std::unique_lock (lock, unlock, try_lock).
class TCriticalSection : public TObject {
  public:
    TCriticalSection() = default;
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;

    void Enter() { fMutex.lock(); }
    void Leave() { fMutex.unlock(); }
    // Enters without waiting when the lock is free or already held by this thread.
    bool TryEnter() { return fMutex.try_lock(); }
    void Acquire() { Enter(); }
    void Release() { Leave(); }

    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

  private:
    std::recursive_mutex fMutex;
};

// Holds a critical section for the lifetime of the guard.
class TCriticalSectionGuard {
  public:
    explicit TCriticalSectionGuard(TCriticalSection& CS) : fCS(CS) { fCS.Enter(); }
    ~TCriticalSectionGuard() { fCS.Leave(); }
    TCriticalSectionGuard(const TCriticalSectionGuard&) = delete;
    TCriticalSectionGuard& operator=(const TCriticalSectionGuard&) = delete;

  private:
    TCriticalSection& fCS;
};

enum class TWaitResult : uint8_t {
    wrSignaled = 0,
    wrTimeout = 1,
    wrAbandoned = 2,
    wrError = 3,
    wrIOCompletion = 4
};

// An event: signalled or not. A manual-reset event stays signalled, releasing every waiter,
// until ResetEvent. An auto-reset event releases one waiter per SetEvent and is reset by
// that waiter's successful wait. Timeouts are measured on a monotonic clock.
class TEvent : public TObject {
  public:
    explicit TEvent(bool ManualReset = true, bool InitialState = false)
        : fManualReset(ManualReset), fSignaled(InitialState) {}
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // Waits until signalled or Timeout milliseconds have passed (INFINITE: no limit,
    // 0: just test). Returns wrSignaled or wrTimeout.
    TWaitResult WaitFor(uint32_t Timeout = INFINITE);
    bool ManualReset() const { return fManualReset; }

  private:
    std::mutex fMutex;
    std::condition_variable fCond;
    const bool fManualReset;
    bool fSignaled;
};

// Atomic operations on plain integers shared between threads. Each returns the new value,
// except Exchange and CompareExchange, which return the value found.
struct TInterlocked {
    template <typename T> static T Increment(T& Target) {
        return std::atomic_ref<T>(Target).fetch_add(1) + 1;
    }
    template <typename T> static T Decrement(T& Target) {
        return std::atomic_ref<T>(Target).fetch_sub(1) - 1;
    }
    template <typename T> static T Add(T& Target, T Increment) {
        return std::atomic_ref<T>(Target).fetch_add(Increment) + Increment;
    }
    template <typename T> static T Exchange(T& Target, T Value) {
        return std::atomic_ref<T>(Target).exchange(Value);
    }
    // Stores Value when Target equals Comparand.
    template <typename T> static T CompareExchange(T& Target, T Value, T Comparand) {
        std::atomic_ref<T>(Target).compare_exchange_strong(Comparand, Value);
        return Comparand;
    }
    template <typename T> static T Read(T& Target) { return std::atomic_ref<T>(Target).load(); }
};

} // namespace rs
