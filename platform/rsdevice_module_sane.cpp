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
#include <vector>

#include "rsdevice_module_sane_p.h"

struct RsDevScanner {
    SANE_Handle Handle = nullptr;
    // The threads of the process before the frame's start, and whether the frame's data has
    // ended (see WaitForReaderEnd).
    int ThreadsBeforeStart = 0;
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

// The threads of this process now.
int ThreadCount() {
    std::error_code ec;
    int n = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end;
         it.increment(ec))
        ++n;
    return n;
}

// Backends that read a frame on a thread of their own end it, at the next start or at the
// cancel that must follow every frame, by cancelling it asynchronously, even when it has
// already delivered the frame and is on its way out. A thread cancelled there can die holding
// one of the C library's own locks (the thread-storage lock of the loader was seen), after
// which the next thread start of the process waits for ever; one cancelled inside the memory
// allocator leaves that allocator's lock taken, and the next allocation of that size waits
// for ever. So once a frame's data has ended, the next start or cancel first waits until the
// threads the frame's start added have ended by themselves: at most 3 seconds, since on a
// busy machine the reader may not run again for a good part of a second (half a second was
// too little with the cores oversubscribed: the scanner tests then hung now and again).
constexpr int kReaderEndWaitMs = 3000;
void WaitForReaderEnd(RsDevScanner* S) {
    if (!S->FrameEnded)
        return;
    S->FrameEnded = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReaderEndWaitMs);
    while (ThreadCount() > S->ThreadsBeforeStart && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A cancel in the middle of a frame would stop the backend's reader wherever it is (see
// above). So the rest of the frame is read first, and thrown away, for at most 2 seconds: the
// frame then ends as any other, and its reader leaves by itself. A slower device is cancelled
// in the middle all the same when that time is up.
constexpr int kDrainMs = 2000;
void DrainFrame(RsDevScanner* S) {
    if (!S->FrameRunning)
        return;
    S->FrameRunning = false;
    std::vector<SANE_Byte> scratch(64 * 1024);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainMs);
    while (std::chrono::steady_clock::now() < deadline) {
        SANE_Int n = 0;
        const SANE_Status s = sane_read(S->Handle, scratch.data(), static_cast<SANE_Int>(scratch.size()), &n);
        if (s == SANE_STATUS_EOF)
            S->FrameEnded = true;
        if (s != SANE_STATUS_GOOD)
            return;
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
        *Out = new RsDevScanner{h};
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
        S->ThreadsBeforeStart = ThreadCount();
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
