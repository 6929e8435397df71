#pragma once
// An update lock held for a scope: LockUpdate at the start, UnlockUpdate at the end, also when
// a step raises. For any object with that pair (views, their parts' hosts, containers).

namespace rs {

template <class T> class TUpdateLock {
  public:
    explicit TUpdateLock(T& Target) : fTarget(Target) { fTarget.LockUpdate(); }
    ~TUpdateLock() { fTarget.UnlockUpdate(); }
    TUpdateLock(const TUpdateLock&) = delete;
    TUpdateLock& operator=(const TUpdateLock&) = delete;

  private:
    T& fTarget;
};

} // namespace rs
