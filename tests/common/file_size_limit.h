#pragma once
// A file size limit for the whole process, standing for a full disk: a write past it fails
// with EFBIG (the SIGXFSZ it raises is ignored meanwhile). The limit and the signal's handling
// are put back by Lift or at the end of the scope.
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

namespace rs::test {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(uint64_t Bytes) {
        fHeld = ::getrlimit(RLIMIT_FSIZE, &fOld) == 0;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        fHeld = fHeld && ::sigaction(SIGXFSZ, &ignore, &fBefore) == 0;
        struct rlimit small = fOld;
        small.rlim_cur = static_cast<rlim_t>(Bytes);
        fHeld = fHeld && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() { Lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit is in force (check it before relying on it).
    bool Held() const { return fHeld; }
    void Lift() {
        if (!fHeld)
            return;
        ::setrlimit(RLIMIT_FSIZE, &fOld);
        ::sigaction(SIGXFSZ, &fBefore, nullptr);
        fHeld = false;
    }

  private:
    struct rlimit fOld {};
    struct sigaction fBefore {};
    bool fHeld = false;
};

} // namespace rs::test
