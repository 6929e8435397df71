// Scanners through the SANE library: the devices its configured backends find, their options,
// and frames read in blocks. The library is started once, at the first scanner question, and
// never stopped: stopping it unloads the backends, which would leave what they keep with no
// name to account for it by.
#include <sane/sane.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "rsdevice_module_sane_p.h"

struct RsDevScanner {
    SANE_Handle Handle = nullptr;
    // The threads of the process before the frame's start, and whether the frame's data has
    // ended (see WaitForReaderEnd).
    std::vector<int> ThreadsBeforeStart;
    bool FrameEnded = false;
    // A frame was started and its data has not ended yet (see DrainFrame).
    bool FrameRunning = false;
};

namespace rsdevice_sane {

namespace {

std::mutex g_lock;
bool g_started = false;

int32_t EnsureStarted() {
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_started)
        return 0;
    SANE_Int version = 0;
    const SANE_Status s = sane_init(&version, nullptr);
    if (s != SANE_STATUS_GOOD)
        return s;
    g_started = true;
    return 0;
}

template <typename F> int32_t Guard(F Body) {
    try {
        return Body();
    } catch (...) {
        return -EIO;
    }
}

// The threads of this process now, by id, in ascending order.
std::vector<int> Threads() {
    std::error_code ec;
    std::vector<int> ids;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end;
         it.increment(ec))
        ids.push_back(std::atoi(it->path().filename().c_str()));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// How thread Id of this process stands: gone (-1), making its way (1: running or waiting for
// a core, or its processor time has grown since Cpu, which is updated) or asleep (0).
int ThreadProgress(int Id, long long& Cpu) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", Id);
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return -1;
    char buf[512];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // After the name in parentheses (which may hold anything): the state, then ten fields, then
    // the user and system times.
    const char* p = std::strrchr(buf, ')');
    if (!p || p[1] != ' ' || !p[2])
        return -1;
    const char state = p[2];
    long long fields[12] = {};
    int got = 0;
    for (const char* q = p + 3; got < 12;) {
        char* e = nullptr;
        fields[got] = std::strtoll(q, &e, 10);
        if (e == q)
            break;
        ++got;
        q = e;
    }
    const long long cpu = got == 12 ? fields[10] + fields[11] : Cpu;
    const bool grew = cpu != Cpu;
    Cpu = cpu;
    return state == 'R' || grew ? 1 : 0;
}

// Backends that read a frame on a thread of their own end it, at the next start or at the
// cancel that must follow every frame, by cancelling it asynchronously, even when it has
// already delivered the frame and is on its way out. A thread cancelled there can die holding
// one of the C library's own locks (the thread-storage lock of the loader was seen), after
// which the next thread start of the process waits for ever; one cancelled inside the memory
// allocator leaves that allocator's lock taken, and the next allocation of that size waits
// for ever. So once a frame's data has ended, the next start or cancel first waits until the
// threads the frame's start added (by id: others of the process may start and end meanwhile)
// have ended by themselves. On a busy machine such a thread may wait for a core for seconds,
// so the wait lasts while any of them runs, waits for a core or uses processor time, and gives
// up only after 3 seconds in which none did (a backend whose thread outlives its frame, asleep),
// or after 30 seconds in all. A fixed 3 seconds in all was too little with the cores
// oversubscribed (half a second before it: the scanner tests then hung now and again).
constexpr int kReaderEndWaitMs = 3000;
constexpr int kReaderEndWaitMaxMs = 30000;
void WaitForReaderEnd(RsDevScanner* S) {
    if (!S->FrameEnded)
        return;
    S->FrameEnded = false;
    std::vector<std::pair<int, long long>> added;
    for (const int id : Threads())
        if (!std::binary_search(S->ThreadsBeforeStart.begin(), S->ThreadsBeforeStart.end(), id))
            added.emplace_back(id, -1);
    const auto start = std::chrono::steady_clock::now();
    auto moved = start;
    while (!added.empty()) {
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(added, [&](std::pair<int, long long>& t) {
            const int progress = ThreadProgress(t.first, t.second);
            if (progress > 0)
                moved = now;
            return progress < 0;
        });
        if (added.empty() || now - moved > std::chrono::milliseconds(kReaderEndWaitMs) ||
            now - start > std::chrono::milliseconds(kReaderEndWaitMaxMs))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A cancel in the middle of a frame would stop the backend's reader wherever it is (see
// above). So the rest of the frame is read first, and thrown away, for as long as data keeps
// coming: a reader slowed down by a busy machine still ends its frame by itself. When no byte
// has come for 2 seconds (a stalled device), or after 30 seconds in all (a slow device's long
// page), the frame is cancelled in the middle all the same.
constexpr int kDrainStallMs = 2000;
constexpr int kDrainMaxMs = 30000;
void DrainFrame(RsDevScanner* S) {
    if (!S->FrameRunning)
        return;
    S->FrameRunning = false;
    std::vector<SANE_Byte> scratch(64 * 1024);
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last > std::chrono::milliseconds(kDrainStallMs) ||
            now - start > std::chrono::milliseconds(kDrainMaxMs))
            return;
        SANE_Int n = 0;
        const SANE_Status s = sane_read(S->Handle, scratch.data(), static_cast<SANE_Int>(scratch.size()), &n);
        if (s == SANE_STATUS_EOF)
            S->FrameEnded = true;
        if (s != SANE_STATUS_GOOD)
            return;
        if (n > 0)
            last = std::chrono::steady_clock::now();
    }
}

// Before a start, a cancel or a close: the running frame drained, its reader gone.
void SettleFrame(RsDevScanner* S) {
    DrainFrame(S);
    WaitForReaderEnd(S);
}

int32_t TextOut(const std::string& S, char** Out, size_t* Length) {
    *Out = static_cast<char*>(std::malloc(S.size() + 1));
    if (!*Out)
        return -ENOMEM;
    std::memcpy(*Out, S.data(), S.size());
    (*Out)[S.size()] = '\0';
    if (Length)
        *Length = S.size();
    return 0;
}

const SANE_Option_Descriptor* Descriptor(RsDevScanner* S, int32_t Index) {
    return S && S->Handle && Index >= 0 ? sane_get_option_descriptor(S->Handle, Index) : nullptr;
}

double NumberOf(SANE_Value_Type Type, SANE_Word W) {
    return Type == SANE_TYPE_FIXED ? SANE_UNFIX(W) : static_cast<double>(W);
}

} // namespace

int32_t List(int32_t LocalOnly, char** Out, size_t* Length) {
    return Guard([&]() -> int32_t {
        if (const int32_t r = EnsureStarted(); r != 0)
            return r;
        const SANE_Device** devices = nullptr;
        const SANE_Status s = sane_get_devices(&devices, LocalOnly ? SANE_TRUE : SANE_FALSE);
        if (s != SANE_STATUS_GOOD)
            return s;
        std::string text;
        for (size_t i = 0; devices && devices[i]; ++i) {
            const SANE_Device* d = devices[i];
            for (const char* field : {d->name, d->vendor, d->model, d->type}) {
                text += field ? field : "";
                text += '\t';
            }
            text.back() = '\0';
        }
        return TextOut(text, Out, Length);
    });
}

int32_t Open(const char* Name, RsDevScanner** Out) {
    return Guard([&]() -> int32_t {
        *Out = nullptr;
        if (const int32_t r = EnsureStarted(); r != 0)
            return r;
        SANE_Handle h = nullptr;
        const SANE_Status s = sane_open(Name ? Name : "", &h);
        if (s != SANE_STATUS_GOOD)
            return s;
        *Out = new RsDevScanner{h, {}};
        return 0;
    });
}

void Close(RsDevScanner* S) {
    if (!S)
        return;
    if (S->Handle) {
        SettleFrame(S);
        sane_cancel(S->Handle);
        sane_close(S->Handle);
    }
    delete S;
}

int32_t OptionCount(RsDevScanner* S, int32_t* Count) {
    return Guard([&]() -> int32_t {
        *Count = 0;
        if (!Descriptor(S, 0))
            return SANE_STATUS_INVAL;
        SANE_Int n = 0;
        const SANE_Status s = sane_control_option(S->Handle, 0, SANE_ACTION_GET_VALUE, &n, nullptr);
        if (s != SANE_STATUS_GOOD)
            return s;
        *Count = n;
        return 0;
    });
}

int32_t Describe(RsDevScanner* S, int32_t Index, RsDevScanOption* O, char** Out, size_t* Length) {
    return Guard([&]() -> int32_t {
        const SANE_Option_Descriptor* d = Descriptor(S, Index);
        if (!d)
            return SANE_STATUS_INVAL;
        *O = RsDevScanOption{};
        O->Kind = d->type;
        O->Unit = d->unit;
        O->Count = d->type == SANE_TYPE_STRING ? d->size
                   : d->type == SANE_TYPE_BUTTON || d->type == SANE_TYPE_GROUP
                       ? 0
                       : std::max<int32_t>(1, d->size / static_cast<int32_t>(sizeof(SANE_Word)));
        O->Active = SANE_OPTION_IS_ACTIVE(d->cap) ? 1 : 0;
        O->Settable = SANE_OPTION_IS_SETTABLE(d->cap) ? 1 : 0;
        std::string text = std::string(d->name ? d->name : "") + '\0' + (d->title ? d->title : "") + '\0';
        switch (d->constraint_type) {
        case SANE_CONSTRAINT_RANGE:
            if (d->constraint.range) {
                O->Constraint = 1;
                O->Min = NumberOf(d->type, d->constraint.range->min);
                O->Max = NumberOf(d->type, d->constraint.range->max);
                O->Quant = NumberOf(d->type, d->constraint.range->quant);
            }
            break;
        case SANE_CONSTRAINT_WORD_LIST:
            if (d->constraint.word_list) {
                O->Constraint = 2;
                const SANE_Word n = d->constraint.word_list[0];
                for (SANE_Word i = 1; i <= n; ++i) {
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "%.17g", NumberOf(d->type, d->constraint.word_list[i]));
                    text += buf;
                    text += '\0';
                }
            }
            break;
        case SANE_CONSTRAINT_STRING_LIST:
            if (d->constraint.string_list) {
                O->Constraint = 3;
                for (size_t i = 0; d->constraint.string_list[i]; ++i) {
                    text += d->constraint.string_list[i];
                    text += '\0';
                }
            }
            break;
        default:
            break;
        }
        return TextOut(text, Out, Length);
    });
}

int32_t GetValue(RsDevScanner* S, int32_t Index, double* Number, char** Text) {
    return Guard([&]() -> int32_t {
        *Number = 0;
        *Text = nullptr;
        const SANE_Option_Descriptor* d = Descriptor(S, Index);
        if (!d || d->type == SANE_TYPE_BUTTON || d->type == SANE_TYPE_GROUP || d->size <= 0)
            return SANE_STATUS_INVAL;
        // The whole value, whatever its size: a backend writes all of it.
        std::vector<SANE_Word> buf(static_cast<size_t>(d->size) / sizeof(SANE_Word) + 2, 0);
        const SANE_Status s =
            sane_control_option(S->Handle, Index, SANE_ACTION_GET_VALUE, buf.data(), nullptr);
        if (s != SANE_STATUS_GOOD)
            return s;
        if (d->type == SANE_TYPE_STRING) {
            const char* c = reinterpret_cast<const char*>(buf.data());
            return TextOut(std::string(c, strnlen(c, static_cast<size_t>(d->size))), Text, nullptr);
        }
        *Number = NumberOf(d->type, buf[0]);
        return TextOut("", Text, nullptr);
    });
}

int32_t SetValue(RsDevScanner* S, int32_t Index, double Number, const char* Text, int32_t* Info) {
    return Guard([&]() -> int32_t {
        *Info = 0;
        const SANE_Option_Descriptor* d = Descriptor(S, Index);
        if (!d || d->type == SANE_TYPE_GROUP || !SANE_OPTION_IS_SETTABLE(d->cap))
            return SANE_STATUS_INVAL;
        SANE_Int info = 0;
        SANE_Status s;
        if (d->type == SANE_TYPE_BUTTON) {
            s = sane_control_option(S->Handle, Index, SANE_ACTION_SET_VALUE, nullptr, &info);
        } else if (d->type == SANE_TYPE_STRING) {
            if (!Text || d->size <= 0)
                return SANE_STATUS_INVAL;
            // The backend reads Size bytes: the text goes in a buffer of that size.
            std::vector<char> buf(static_cast<size_t>(d->size), '\0');
            std::strncpy(buf.data(), Text, buf.size() - 1);
            s = sane_control_option(S->Handle, Index, SANE_ACTION_SET_VALUE, buf.data(), &info);
        } else {
            if (Text || !std::isfinite(Number))
                return SANE_STATUS_INVAL;
            SANE_Word w;
            if (d->type == SANE_TYPE_FIXED) {
                if (std::fabs(Number) >= 32767.0)
                    return SANE_STATUS_INVAL;
                w = SANE_FIX(Number);
            } else if (d->type == SANE_TYPE_BOOL) {
                w = Number != 0 ? SANE_TRUE : SANE_FALSE;
            } else {
                if (std::fabs(Number) > 2147483647.0)
                    return SANE_STATUS_INVAL;
                w = static_cast<SANE_Word>(Number);
            }
            // Every element of a vector option gets the value.
            std::vector<SANE_Word> buf(std::max<size_t>(1, static_cast<size_t>(d->size) / sizeof(SANE_Word)),
                                       w);
            s = sane_control_option(S->Handle, Index, SANE_ACTION_SET_VALUE, buf.data(), &info);
        }
        *Info = info;
        return s;
    });
}

int32_t Start(RsDevScanner* S) {
    return Guard([&]() -> int32_t {
        if (!S || !S->Handle)
            return SANE_STATUS_INVAL;
        SettleFrame(S);
        S->ThreadsBeforeStart = Threads();
        const SANE_Status s = sane_start(S->Handle);
        S->FrameRunning = s == SANE_STATUS_GOOD;
        return s;
    });
}

int32_t Parameters(RsDevScanner* S, RsDevScanParameters* P) {
    return Guard([&]() -> int32_t {
        *P = RsDevScanParameters{};
        if (!S || !S->Handle)
            return SANE_STATUS_INVAL;
        SANE_Parameters p;
        std::memset(&p, 0, sizeof p);
        const SANE_Status s = sane_get_parameters(S->Handle, &p);
        if (s != SANE_STATUS_GOOD)
            return s;
        P->Format = p.format;
        P->LastFrame = p.last_frame ? 1 : 0;
        P->BytesPerLine = p.bytes_per_line;
        P->PixelsPerLine = p.pixels_per_line;
        P->Lines = p.lines;
        P->Depth = p.depth;
        return 0;
    });
}

int32_t Read(RsDevScanner* S, uint8_t* Data, int32_t Max, int32_t* Count) {
    return Guard([&]() -> int32_t {
        *Count = 0;
        if (!S || !S->Handle || Max < 0)
            return SANE_STATUS_INVAL;
        SANE_Int n = 0;
        const SANE_Status s = sane_read(S->Handle, Data, Max, &n);
        if (s == SANE_STATUS_EOF)
            S->FrameEnded = true;
        if (s != SANE_STATUS_GOOD)
            S->FrameRunning = false;
        *Count = s == SANE_STATUS_GOOD ? std::min<int32_t>(std::max<int32_t>(n, 0), Max) : 0;
        return s;
    });
}

void Cancel(RsDevScanner* S) {
    if (S && S->Handle) {
        SettleFrame(S);
        sane_cancel(S->Handle);
    }
}

} // namespace rsdevice_sane
