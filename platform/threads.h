#pragma once
// The class library's thread object and its hand-over of work to the main thread.
//
// A TThread runs its Execute on a thread of its own. An exception escaping Execute is
// kept in FatalException (the thread ends; nothing is raised elsewhere). Work for the main
// thread goes through Synchronize (wait for it) or Queue (do not wait); the main thread
// runs it in CheckSynchronize, which its event loop calls whenever WakeMainThread signals.
// Without such a loop, Synchronize from a worker waits until someone calls CheckSynchronize.
//
// Destruction: a derived class must stop its thread before its own members go away, so its
// destructor calls Terminate() and WaitFor() when Execute uses them. The TThread
// destructor does the same as a last resort.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "sysutils.h"

namespace rs {

// "Cannot call Start on a running or finished thread", "Thread cannot wait for itself".
class EThread : public Exception {
    using Exception::Exception;
};

class TThread : public TObject {
  public:
    // The thread starts at once unless CreateSuspended; then Start runs it.
    explicit TThread(bool CreateSuspended = true);
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();
    // Asks Execute to stop: it should look at Terminated() regularly.
    void Terminate() { fTerminated.store(true); }
    bool Terminated() const { return fTerminated.load(); }
    bool Started() const { return fStarted; }
    bool Finished() const { return fFinished.load(); }
    // Waits for the end of Execute and returns ReturnValue. On the main thread it keeps
    // running synchronised work meanwhile, so a worker waiting in Synchronize cannot block it.
    int32_t WaitFor();
    // The exception that ended Execute, or null.
    std::exception_ptr FatalException() const { return fFatalException; }
    int32_t ReturnValue() const { return fReturnValue.load(); }
    std::thread::id ThreadID() const { return fThreadID; }

    // Called on the main thread after Execute ended (through the main-thread queue).
    std::function<void(TObject* Sender)> OnTerminate;

    // Runs Proc on the main thread and waits for it (at once when called on the main
    // thread). An exception of Proc is raised again in the caller.
    static void Synchronize(const std::function<void()>& Proc);
    // Puts Proc in the main thread's queue and returns (at once on the main thread too: it
    // runs at the next CheckSynchronize).
    static void Queue(std::function<void()> Proc);
    static bool IsMainThread();
    // Makes the calling thread the main thread (by default the thread that loaded the program).
    static void SetMainThread();

  protected:
    virtual void Execute() = 0;
    void SetReturnValue(int32_t Value) { fReturnValue.store(Value); }

  private:
    void Run();
    std::thread fThread;
    std::thread::id fThreadID;
    bool fStarted = false;
    std::atomic<bool> fTerminated{false};
    std::atomic<bool> fFinished{false};
    std::atomic<int32_t> fReturnValue{0};
    std::exception_ptr fFatalException;
    std::mutex fDoneMutex;
    std::condition_variable fDoneCond;
};

// Runs the work queued for the main thread, waiting up to Timeout ms for some to arrive.
// Returns true when something ran. Call it on the main thread only.
bool CheckSynchronize(uint32_t Timeout = 0);

// Called (on the queueing thread) whenever work is queued for the main thread, so that an
// event loop can wake up and call CheckSynchronize. Set it before starting threads.
void SetWakeMainThread(std::function<void()> Wake);

} // namespace rs
