#pragma once
// A minimal fork-join facility for band-parallel work.
//
// A unit of work derives from TRSExecutor and overrides Execute. It runs either off the
// caller's thread or inline on it. A TRSThreadPool takes the executors, starts each one as
// it is added, and in Join waits for all of them and frees them. The processing workers
// split an image into row bands (GetProcessingThreadCount says how many) and give each band
// to one executor:
//
//     TRSThreadPool Pool;
//     const int32_t Bands = GetProcessingThreadCount(W, H);
//     for (int32_t i = 0; i < Bands; ++i)
//         Pool.Add(std::make_unique<TMyBand>(Bands > 1, /* band rows */ ...));
//     Pool.Join();  // every band is complete; raises the first band's exception, if any
//
// With one band the work runs inline inside Add. Executors that run off the caller's thread
// run on the process's worker threads (rsworkers.h), which are kept between jobs: no
// operating-system thread is made per executor. An executor no worker has taken by the time
// the pool waits for it (WaitFor, Join) runs on the waiting thread, so a pool never waits for
// work nobody started and bands may use pools of their own.
//
// Failures: an exception escaping Execute off the caller's thread is kept with the executor
// and raised again by Join (after every executor has been waited for and freed), so a caller
// never goes on with a half-computed band unawares. An exception of an inline executor
// leaves Add at once; the executors added so far stay in the pool.
//
// The pool is used only by the thread that owns it (no lock on its list). Executors run
// concurrently and must write disjoint data; an executor must not wait for another one.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "rsworkers.h"
#include "sysutils.h"

namespace rs {

using TRSExecutorFunc = std::function<void()>;

// The run of an executor on the workers: started when its pool hands it out, finished when
// Execute has returned. The executor owns and frees it.
class TRSExecutorThread {
  public:
    explicit TRSExecutorThread(TRSExecutorFunc ExecFunc);
    // Waits for a run a worker took; a run no worker took is withdrawn.
    ~TRSExecutorThread();
    TRSExecutorThread(const TRSExecutorThread&) = delete;
    TRSExecutorThread& operator=(const TRSExecutorThread&) = delete;

    // True once handed to the workers (TRSThreadPool::Add).
    bool Started() const { return fBatch != nullptr; }
    // True once Execute has returned.
    bool Finished() const { return fFinished.load(std::memory_order_acquire); }
    // The exception that ended Execute, or null (read after WaitFor).
    std::exception_ptr FatalException() const { return fFatalException; }
    // The thread Execute ran on (none before it ran).
    std::thread::id ThreadID() const { return fThreadID; }

    // Hands the run to the workers; Wanted is the number of runs its pool wants at once.
    void Start(int32_t Wanted);
    // Waits for the end of Execute; runs it on this thread when no worker has taken it.
    void WaitFor();

  private:
    void Run();
    TRSExecutorFunc fExecFunc;
    std::function<void(int32_t)> fTask;
    std::unique_ptr<TRSWorkBatch> fBatch;
    std::atomic<bool> fFinished{false};
    std::exception_ptr fFatalException;
    std::thread::id fThreadID;
};

class TRSExecutor : public TObject {
  public:
    // With ExecInThread the executor runs off the thread that adds it to a pool (on the
    // process's workers); otherwise it runs inline on that thread.
    explicit TRSExecutor(bool ExecInThread);
    // Waits for a run that a worker took. A derived class whose Execute may still run must
    // have been waited for (TRSThreadPool::WaitFor or Join) before its own members go away;
    // a pool always does that before freeing its executors.
    ~TRSExecutor() override;
    TRSExecutor(const TRSExecutor&) = delete;
    TRSExecutor& operator=(const TRSExecutor&) = delete;

    // The run off the caller's thread, or null for an inline executor.
    TRSExecutorThread* GetThread() const { return fThread.get(); }
    TRSExecutorThread* Thread() const { return fThread.get(); }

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

    // Takes the executor; hands it to the workers, or runs it at once on this thread when it
    // is inline. Returns the executor (owned by the pool until Join). A null executor raises
    // EListError. When an inline Execute raises, the exception leaves Add; the executor stays
    // in the pool all the same.
    TRSExecutor* Add(std::unique_ptr<TRSExecutor> Thread);

    // Waits, in order of addition, for every executor that runs off this thread (running it
    // here when no worker has taken it). The executors stay in the pool (their results can be
    // read); exceptions are kept for Join.
    void WaitFor();

    // Waits for every executor in order of addition and frees it, then empties the pool.
    // Afterwards raises the exception of the first executor (in order of addition) whose
    // run off this thread ended with one. An empty pool does nothing.
    void Join();

    // The executor at Idx, in order of addition. Raises EListError outside 0..Count-1.
    TRSExecutor* GetThreads(int32_t Idx) const;
    TRSExecutor* Threads(int32_t Idx) const { return GetThreads(Idx); }
    int32_t Count() const { return static_cast<int32_t>(fThreads.size()); }

  private:
    std::vector<std::unique_ptr<TRSExecutor>> fThreads;
    int32_t fOffThread = 0; // executors added that run off this thread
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
