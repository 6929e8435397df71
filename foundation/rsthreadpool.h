#pragma once
// A minimal fork-join facility for band-parallel work.
//
// A unit of work derives from TRSExecutor and overrides Execute. It runs either on a thread
// of its own or inline on the caller's thread. A TRSThreadPool takes the executors, starts
// each one as it is added, and in Join waits for all of them and frees them. The processing
// workers split an image into row bands (GetProcessingThreadCount says how many) and give
// each band to one executor:
//
//     TRSThreadPool Pool;
//     const int32_t Bands = GetProcessingThreadCount(W, H);
//     for (int32_t i = 0; i < Bands; ++i)
//         Pool.Add(std::make_unique<TMyBand>(Bands > 1, /* band rows */ ...));
//     Pool.Join();  // every band is complete; raises the first band's exception, if any
//
// With one band the work runs inline inside Add and no thread is created. One operating-
// system thread is made per band and per operation; threads are not reused.
//
// Failures: an exception escaping Execute on a worker thread is kept by that thread and
// raised again by Join (after every executor has been waited for and freed), so a caller
// never goes on with a half-computed band unawares. An exception of an inline executor
// leaves Add at once; the executors added so far stay in the pool.
//
// The pool is used only by the thread that owns it (no lock on its list). Executors run
// concurrently and must write disjoint data.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "sysutils.h"
#include "threads.h"

namespace rs {

using TRSExecutorFunc = std::function<void()>;

// The thread of an executor: runs the executor's Execute. Created suspended; the executor
// owns and frees it.
class TRSExecutorThread : public TThread {
  public:
    explicit TRSExecutorThread(TRSExecutorFunc ExecFunc);
    ~TRSExecutorThread() override;

  protected:
    void Execute() override;

  private:
    TRSExecutorFunc fExecFunc;
};

class TRSExecutor : public TObject {
  public:
    // With ExecInThread a suspended thread is made that will run Execute; otherwise the
    // executor runs inline on the thread that adds it to a pool.
    explicit TRSExecutor(bool ExecInThread);
    // Frees the thread, waiting for it when it runs. A derived class whose Execute may
    // still run must have been waited for (TRSThreadPool::WaitFor or Join) before its own
    // members go away; a pool always does that before freeing its executors.
    ~TRSExecutor() override;
    TRSExecutor(const TRSExecutor&) = delete;
    TRSExecutor& operator=(const TRSExecutor&) = delete;

    // The thread, or null for an inline executor.
    TThread* GetThread() const { return fThread.get(); }
    TThread* Thread() const { return fThread.get(); }

    // The work itself. It must only touch its own band of shared data.
    virtual void Execute() = 0;

  private:
    std::unique_ptr<TRSExecutorThread> fThread;
};

class TRSThreadPool : public TObject {
  public:
    TRSThreadPool() = default;
    // Joins (an exception a band ended with is dropped here: call Join to see it).
    ~TRSThreadPool() override;
    TRSThreadPool(const TRSThreadPool&) = delete;
    TRSThreadPool& operator=(const TRSThreadPool&) = delete;

    // Takes the executor; starts its thread, or runs it at once on this thread when it has
    // none. Returns the executor (owned by the pool until Join). A null executor raises
    // EListError. When the thread cannot be started, or an inline Execute raises, the
    // exception leaves Add; the executor stays in the pool all the same.
    TRSExecutor* Add(std::unique_ptr<TRSExecutor> Thread);

    // Waits, in order of addition, for every executor's thread. The executors stay in the
    // pool (their results can be read); exceptions are kept for Join.
    void WaitFor();

    // Waits for every executor in order of addition and frees it, then empties the pool.
    // Afterwards raises the exception of the first executor (in order of addition) whose
    // thread ended with one. An empty pool does nothing.
    void Join();

    // The executor at Idx, in order of addition. Raises EListError outside 0..Count-1.
    TRSExecutor* GetThreads(int32_t Idx) const;
    TRSExecutor* Threads(int32_t Idx) const { return GetThreads(Idx); }
    int32_t Count() const { return static_cast<int32_t>(fThreads.size()); }

  private:
    std::vector<std::unique_ptr<TRSExecutor>> fThreads;
};

// An executor that runs a function: for work that needs no class of its own.
class TRSFuncExecutor : public TRSExecutor {
  public:
    TRSFuncExecutor(bool ExecInThread, std::function<void()> Func)
        : TRSExecutor(ExecInThread), fFunc(std::move(Func)) {}
    void Execute() override {
        if (fFunc)
            fFunc();
    }

  private:
    std::function<void()> fFunc;
};

} // namespace rs
