// libFuzzer target for the bridge to the external imaging library: arbitrary bytes are read
// through the row the library's magic names (if any) and through one row picked by the size,
// for the parameters only and whole, from memory and through a pipe; the page count is asked
// too. Every row is fuzzed, those of programs and documents (PCL, PDF, PostScript, SVG, XPS,
// the videos) included: the bridge's fixed policy must keep them from starting anything. The
// harness forbids itself to start a program (a seccomp filter installed before the first
// input: executing a program or spawning one stops the run with a report; the sanitizers'
// symbolizer is started before it). A copy of the process (fork) is allowed: the SVG rows
// render in one, under the same filter, and an attempt there is reported by the parent. The
// SVG time limit is a second (a seed renders for hours). An image that reads is
// written as MIFF and must read back the same.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target magick_fuzz, seeds in corpus/magick:
// among them SVG with a reference to a local file, MVG, MSL, PostScript and a playlist).
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec_fuzz_util.h"
#include "rsmagick.h"

using namespace rs;
using namespace rs::fuzz;

// Given by the sanitizer runtime when there is one.
extern "C" __attribute__((weak)) void __sanitizer_symbolize_pc(void* Pc, const char* Format, char* Out,
                                                               size_t OutSize);

namespace magick_fuzz {

// Set by an attempt in a copy of the process (whose output goes nowhere): shared with it.
volatile int* gAttempted = nullptr;

[[noreturn]] void ChildProcessAttempt(int, siginfo_t* Info, void*) {
    static const char kText[] = "fuzz harness: the bridge tried to start a process\n";
    if (gAttempted)
        *gAttempted = 1;
    (void)!::write(2, kText, sizeof kText - 1);
    (void)Info;
    ::abort();
}

// No program may start from here on: execve, execveat and vfork trap (SIGSYS, which aborts
// with a report), and so does a clone that spawns (CLONE_VFORK); clone3 answers ENOSYS so that
// thread creation takes the clone path, where its flags can be seen. A copy of the process
// (fork, a clone without CLONE_VM) goes on: it runs under the same filter.
void ForbidChildProcesses() {
    void* shared = ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        Fail("no shared page for the copies' reports");
    gAttempted = static_cast<volatile int*>(shared);
    struct sigaction sa {};
    sa.sa_sigaction = ChildProcessAttempt;
    sa.sa_flags = SA_SIGINFO;
    ::sigaction(SIGSYS, &sa, nullptr);
    constexpr unsigned kArch = 0xC000003E; // AUDIT_ARCH_X86_64
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_execve, 5, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_execveat, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_vfork, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 3, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        // clone (its flags are the low word of the first argument): a spawn (CLONE_VFORK)
        // traps; threads, the leak checker's tracer that shares the memory and copies of the
        // process go on.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_VFORK, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
    };
    sock_fprog prog{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &prog) != 0)
        Fail("the seccomp filter could not be installed");
    // The filter answers: clone3 now fails with ENOSYS (without it, with EFAULT or EINVAL).
    errno = 0;
    if (::syscall(SYS_clone3, nullptr, 0) != -1 || errno != ENOSYS)
        Fail("the seccomp filter is not in force");
}

// The sanitizers' symbolizer runs as a process of its own, started at the first address it
// names: libFuzzer names the functions each new input reaches ("NEW_FUNC") and the report
// of a crash names its stack. Started under the filter, that process would be taken for the
// bridge's (the run stopped within a minute, each time with an empty unit saved): it is
// started before, by naming one address, and is kept for the whole run.
void StartSymbolizer() {
    if (&__sanitizer_symbolize_pc == nullptr)
        return;
    char name[256];
    __sanitizer_symbolize_pc(reinterpret_cast<void*>(&StartSymbolizer), "%p %F %L", name, sizeof name);
}

} // namespace magick_fuzz

namespace {

void MagickFuzzRow(const uint8_t* data, size_t size, int32_t Type) {
    {
        TMemoryStream s;
        FillStream(s, data, size);
        TRSBitmap b;
        TIOParams p;
        p.SetFileType(Type);
        FuzzProgress pr;
        ReadImageMagickStream(s, b, p, pr.Rec, true);
        if (!b.IsEmpty())
            Fail();
        s.SetPosition(0);
        if (GetImageMagickPageCount(s, Type) < 0)
            Fail();
    }
    TRSBitmap bitmap;
    TIOParams params;
    const bool read = ReadFromMemoryAndPipe(
        data, size, size % 2 == 1,
        [Type](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Pr) {
            P.SetFileType(Type);
            ReadImageMagickStream(S, B, P, Pr, false);
        },
        bitmap, params);
    if (!read || int64_t{bitmap.Width()} * bitmap.Height() > (int64_t{1} << 20) ||
        bitmap.PixelFormat() != TRSPixelFormat::rs24RGB || bitmap.HasAlphaChannel())
        return;
    TIOParams out;
    out.SetFileType(8206);
    TMemoryStream w;
    FuzzProgress wp;
    WriteImageMagickStream(w, bitmap, out, wp.Rec);
    if (wp.Aborting)
        Fail();
    w.SetPosition(0);
    TRSBitmap back;
    TIOParams bp;
    bp.SetFileType(8206);
    ReadImageMagickStream(w, back, bp, wp.Rec, false);
    if (wp.Aborting || !SameRows(back, bitmap))
        Fail();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The library started (its policy installed) before the filter: nothing after may fork.
    if (!ImageMagickAvailable())
        Fail("the imaging library is not usable");
    magick_fuzz::StartSymbolizer();
    magick_fuzz::ForbidChildProcesses();
    SetSVGRenderTimeLimit(1000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!ImageMagickAvailable())
        Fail();
    std::vector<int32_t> rows;
    TMemoryStream s;
    FillStream(s, data, size);
    for (int i = 0; i < ImageMagickFormatCount; ++i) {
        const int32_t t = ImageMagickFormats()[i].FileType;
        if (TryImageMagickStream(s, t))
            rows.push_back(t);
        if (s.Position() != 0)
            Fail();
    }
    const int32_t bySize = ImageMagickFormats()[size % ImageMagickFormatCount].FileType;
    if (rows.empty() || rows[0] != bySize)
        rows.push_back(bySize);
    // The rows of programs and documents, every time: none of them may start anything.
    for (const int32_t t : {8195, 8196, 8204, 8208, 8209, 8211, 8214, 8216})
        if (std::find(rows.begin(), rows.end(), t) == rows.end())
            rows.push_back(t);
    for (const int32_t t : rows) {
        MagickFuzzRow(data, size, t);
        if (*magick_fuzz::gAttempted)
            Fail("the bridge tried to start a process in a copy of the process");
    }
    return 0;
}
