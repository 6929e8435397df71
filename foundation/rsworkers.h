#pragma once
// The process's worker threads: the one set of threads every parallel job of the library
// runs on (the row engine's bands and ordered jobs, the thread pool's executors).
//
// Threads start on demand and stay alive between jobs (a short job pays no thread start-up);
// they end at process exit and before a fork (a forked child starts new ones on its next
// job; a child forked while workers of its parent were running runs its work on the calling
// thread). A job offers a batch of tasks; idle workers claim them one at a time, and the
// thread that offered the batch, once it has nothing else to do, claims what is left
// itself (FinishWork) or takes it back unrun (WithdrawWork). A thread therefore only ever
// waits for tasks that are already running, never for queued ones: a task may itself offer
// batches and wait for them, however deep jobs nest, without deadlocking the workers.
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <functional>

namespace rs {

// Tasks First .. End - 1 of one job. RunTask must not raise (a job catches its own
// failures inside). The batch must outlive FinishWork or WithdrawWork. At most MaxWorkers
// workers run its tasks at a time (the offering thread besides): a job cut into more
// pieces than it may use threads still keeps to its thread count.
class TRSWorkBatch {
  public:
    TRSWorkBatch(const std::function<void(int32_t Task)>& RunTask, int32_t First, int32_t End,
                 int32_t MaxWorkers = INT32_MAX)
        : fRunTask(&RunTask), fNext(First), fEnd(End), fMaxWorkers(MaxWorkers) {}
    TRSWorkBatch(const TRSWorkBatch&) = delete;
    TRSWorkBatch& operator=(const TRSWorkBatch&) = delete;

  private:
    friend class TRSWorkers;
    const std::function<void(int32_t)>* fRunTask;
    int32_t fNext, fEnd;  // tasks fNext .. fEnd - 1 are unclaimed
    int32_t fMaxWorkers;  // workers that may run tasks of the batch at once
    int32_t fRunning = 0; // claimed by workers and not finished
    bool fQueued = false;
    std::condition_variable fFinished;
};

// Queues the batch's tasks for the workers and makes sure there are threads for Wanted tasks
// at once (as far as threads can be started: tasks no worker takes are left for the
// offering thread). Without workers (process exit) nothing is queued.
void OfferWork(TRSWorkBatch& Batch, int32_t Wanted);
// Runs on the calling thread every task of the batch no worker claimed, then waits for the
// ones workers run.
void FinishWork(TRSWorkBatch& Batch);
// Takes every task of the batch no worker claimed back unrun, then waits for the ones
// workers run. Returns the number of tasks taken back.
int32_t WithdrawWork(TRSWorkBatch& Batch);

// The number of worker threads alive now (for tests and diagnostics).
int32_t WorkerThreadCount();

} // namespace rs
