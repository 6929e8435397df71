/*
 * Turns bytes into Base64 text and back in blocks, and gathers small helpers for memory, the
 * clipboard, the session, the clock, the display, pixel-format codes and a bell curve. Both stream
 * coders carry an unfinished group from one block to the next, so short reads and block edges
 * leave no trace in the result. Format lookup by name works on the list ListClipboardFormats
 * builds, so the clipboard has to be open first. The state kept here between calls is the pair of
 * display queries behind Queries(): the setters replace them under its mutex, and the readers copy
 * one out under that mutex and call the copy after releasing it.
 */
#include "rsutils_enc.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "rsbufstreams.h"

namespace rs {

// ---------------------------------------------------------------------------
// Base64

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each character; characters outside the alphabet (also '=') count as 0.
struct Base64Values {
    // One entry for each possible byte value, so a lookup by any uint8_t stays in range without a
    // check; entries the constructor does not set remain 0.
    uint8_t v[256] = {};
    constexpr Base64Values() {
        for (int i = 0; i < 64; ++i)
            v[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<uint8_t>(i);
    }
};
constexpr Base64Values kBase64Values;

// Counts three-byte groups in the encoder, whose buffer is three times this size, and characters
// in the decoder.
constexpr int64_t kStreamBlock = 8192;

// A character not listed here takes a place in its group: a tab counts as value 0 and shifts the
// characters after it.
bool IsSkippedInBase64(uint8_t c) {
    return c == 8 || c == 10 || c == 13 || c == 32;
}

// Decodes one group of 1..4 characters into Out; returns the number of bytes.
int DecodeGroup(const uint8_t* q, int n, uint8_t* Out) {
    // A single character carries only 6 bits, less than a byte; Out is left unwritten in this
    // case.
    if (n < 2)
        return 0;
    uint32_t bits = 0;
    // Always shifts four times, with 0 for absent characters, so the first byte ends up in bits
    // 16..23 whatever n is. "TQ==" gives 19, 16, 0, 0, that is 0x4D0000, and one byte 0x4D.
    for (int i = 0; i < 4; ++i)
        bits = (bits << 6) | (i < n ? kBase64Values.v[q[i]] : 0u);
    int bytes = n - 1; // 2 characters hold 1 byte, 3 hold 2, 4 hold 3
    // Padding counts only at the end of the group: '=' in third place followed by another
    // character is an ordinary 0 and the group still gives three bytes.
    if (n == 4 && q[3] == '=')
        bytes = q[2] == '=' ? 1 : 2;
    else if (n == 3 && q[2] == '=')
        bytes = 1;
    // Three bytes are written even when fewer are reported, so Out needs room for three for every
    // n of 2 or more.
    Out[0] = static_cast<uint8_t>(bits >> 16);
    Out[1] = static_cast<uint8_t>(bits >> 8);
    Out[2] = static_cast<uint8_t>(bits);
    return bytes;
}

} // namespace

void Base64EncodeGroup(const uint8_t* Src, char* Dest, int32_t Len) {
    if (Len < 1)
        return;
    if (Len > 3)
        Len = 3;
    const uint32_t b0 = Src[0];
    const uint32_t b1 = Len > 1 ? Src[1] : 0u;
    const uint32_t b2 = Len > 2 ? Src[2] : 0u;
    // The three bytes form one 24-bit number that is cut into four 6-bit indexes. 4D 61 6E gives
    // 19, 22, 5, 46, or "TWFu"; 4D alone gives 19, 16 and two pads, or "TQ==".
    const uint32_t bits = (b0 << 16) | (b1 << 8) | b2;
    Dest[0] = kBase64Alphabet[(bits >> 18) & 63];
    Dest[1] = kBase64Alphabet[(bits >> 12) & 63];
    Dest[2] = Len < 2 ? '=' : kBase64Alphabet[(bits >> 6) & 63];
    Dest[3] = Len < 3 ? '=' : kBase64Alphabet[bits & 63];
}

void Base64EncodeStream(TStream& Source, TStream& Dest, int32_t LineLength) {
    // Kept as a fraction, so a length that is not a multiple of 4 rounds up to whole groups: 10
    // gives 2.5, and the line ends after 3 groups, at 12 characters.
    const double groupsPerLine = static_cast<double>(LineLength) / 4.0;
    const bool wrap = LineLength > 0;

    std::vector<uint8_t> in(static_cast<size_t>(kStreamBlock) * 3); // a multiple of 3
    std::string out;
    // Four characters per group plus two for CR LF after every group, the worst case, reached when
    // LineLength is 1 to 4.
    out.reserve(in.size() / 3 * 4 + in.size() / 3 * 2 + 16);
    size_t carry = 0;   // bytes of an incomplete group kept from the previous block
    int64_t onLine = 0; // groups on the current line

    auto putGroup = [&](const uint8_t* g, int32_t len) {
        char c[4];
        Base64EncodeGroup(g, c, len);
        out.append(c, 4);
        ++onLine;
        if (wrap && static_cast<double>(onLine) >= groupsPerLine) {
            out.append("\r\n");
            onLine = 0;
        }
    };
    auto flush = [&] {
        if (!out.empty())
            Dest.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
        out.clear();
    };

    for (;;) {
        // Reads in behind the carried bytes. carry is at most 2, so there is always room and the
        // requested size never drops to 0.
        const int64_t got = Source.Read(in.data() + carry, static_cast<int64_t>(in.size() - carry));
        if (got <= 0)
            break;
        const size_t avail = carry + static_cast<size_t>(got);
        const size_t whole = avail / 3 * 3;
        for (size_t i = 0; i < whole; i += 3)
            putGroup(in.data() + i, 3);
        // The one or two bytes left over move to the front to start the next group. Encoding them
        // now would put '=' padding in the middle of the text.
        carry = avail - whole;
        if (carry)
            std::memmove(in.data(), in.data() + whole, carry);
        flush();
    }
    // Only here, once the source has ended, may a short group be padded.
    if (carry)
        putGroup(in.data(), static_cast<int32_t>(carry));
    // onLine is 0 when the last group has just closed its line, which avoids a second CR LF: 57
    // bytes at LineLength 76 fill exactly 19 groups and end with one line break.
    if (onLine > 0)
        out.append("\r\n");
    flush();
}

void Base64DecodeStream(TStream& Source, TMemoryStream& Dest) {
    Dest.Seek(0, TSeekOrigin::soEnd);
    // Through a buffered reader with positions relative to where Source stands; a stream
    // that cannot tell its size is read straight through to its end. Afterwards Source
    // stands after the last byte read.
    TRSBufferedReadStream reader(Source, static_cast<int32_t>(kStreamBlock), true);
    const int64_t size = reader.Size();
    int64_t left = size < 0 ? INT64_MAX : size;
    std::vector<uint8_t> in(static_cast<size_t>(kStreamBlock));
    std::vector<uint8_t> out;
    out.reserve(in.size() / 4 * 3 + 3);
    uint8_t group[4];
    // Lives outside the read loop together with group, so a group split between two blocks is
    // completed by the next one.
    int n = 0;

    while (left > 0) {
        const int64_t got = reader.Read(in.data(), std::min<int64_t>(left, kStreamBlock));
        if (got <= 0)
            break;
        left -= got;
        for (int64_t i = 0; i < got; ++i) {
            const uint8_t c = in[static_cast<size_t>(i)];
            if (IsSkippedInBase64(c))
                continue;
            group[n++] = c;
            if (n == 4) {
                uint8_t b[3];
                const int k = DecodeGroup(group, 4, b);
                out.insert(out.end(), b, b + k);
                // Each group starts afresh, so decoding goes on after a padded group, and Base64
                // texts placed one after another decode to their joined bytes.
                n = 0;
            }
        }
        if (!out.empty())
            Dest.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
        out.clear();
    }
    if (n > 0) {
        uint8_t b[3];
        const int k = DecodeGroup(group, n, b);
        if (k > 0)
            Dest.WriteBuffer(b, k);
    }
}

// ---------------------------------------------------------------------------
// Memory and processor

void TryGetMem(void*& P, int32_t Size) {
    // The old value of P is overwritten without being freed; a caller that still owns a block
    // there must release it first.
    P = Size > 0 ? std::malloc(static_cast<size_t>(Size)) : nullptr;
}

bool CPUSupportsMMX() {
#if defined(__x86_64__) || defined(__i386__)
    // Fills in the processor data that the next call reads; needed when this runs before the
    // runtime's own constructors, for example from a static initialiser.
    __builtin_cpu_init();
    return __builtin_cpu_supports("mmx");
#else
    return false;
#endif
}

// ---------------------------------------------------------------------------
// Clipboard

bool OpenClipboardRetry(TClipboard& Board) {
    constexpr int kAttempts = 10;
    for (int i = 0; i < kAttempts; ++i) {
        if (Board.Open(nullptr))
            return true;
        // Blocks the calling thread, and also follows the last failure, so giving up takes at
        // least 200 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool OpenClipboardRetry() {
    return OpenClipboardRetry(Clipboard());
}

std::vector<TRSClipboardFormatItem> ListClipboardFormats(TClipboard& Board) {
    std::vector<TRSClipboardFormatItem> list;
    for (uint32_t f : Board.Formats()) {
        std::string name = GetClipboardFormatName(f);
        if (!name.empty())
            list.push_back({std::move(name), f});
    }
    return list;
}

std::vector<TRSClipboardFormatItem> ListClipboardFormats() {
    return ListClipboardFormats(Clipboard());
}

uint32_t GetClipboardFormatByName(TClipboard& Board, const std::string& Name) {
    // Folds A to Z only and ignores the locale, so bytes of non-ASCII characters must match
    // exactly.
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const TRSClipboardFormatItem& item : ListClipboardFormats(Board)) {
        // The comparison below takes its length from item.Name alone, so equal sizes must be
        // established first to keep it from reading past the end of Name.
        if (item.Name.size() != Name.size())
            continue;
        if (std::equal(item.Name.begin(), item.Name.end(), Name.begin(),
                       [&](char a, char b) { return fold(a) == fold(b); }))
            return item.Format;
    }
    return 0;
}

uint32_t GetClipboardFormatByName(const std::string& Name) {
    return GetClipboardFormatByName(Clipboard(), Name);
}

// ---------------------------------------------------------------------------
// System queries

namespace {

// The mutex guards the two stored functions, not their execution: a query can run on several
// threads at once.
struct DisplayQueries {
    std::mutex lock;
    TRSPointerButtonsQuery buttons;
    TRSDisplayRotationQuery rotation;
};

DisplayQueries& Queries() {
    // Built on first use, so a display layer may register its queries even while static objects
    // are still being initialised.
    static DisplayQueries q;
    return q;
}

} // namespace

bool RemoteSessionFromEnvironment(const char* SshConnection, const char* SshClient, const char* Display) {
    // The SSH variables come first because X forwarding over SSH usually sets DISPLAY to something
    // like "localhost:10.0", which the host test below would take for local.
    if (SshConnection && *SshConnection)
        return true;
    if (SshClient && *SshClient)
        return true;
    if (!Display || !*Display)
        return false;
    const std::string d = Display;
    // Searches for the last colon because an IPv6 host contains colons itself: "[::1]:0" splits
    // into "[::1]" and "0".
    const size_t colon = d.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false; // ":0" is local
    const std::string host = d.substr(0, colon);
    if (host.front() == '/')
        return false; // a socket path
    if (host == "unix" || host == "localhost" || host == "127.0.0.1" || host == "::1" || host == "[::1]")
        return false;
    return true;
}

bool IsRemoteSession() {
    return RemoteSessionFromEnvironment(std::getenv("SSH_CONNECTION"), std::getenv("SSH_CLIENT"),
                                        std::getenv("DISPLAY"));
}

// Matches exact pairs only; a version between the listed ones, such as 6.3, gives rsosUnknown
// instead of the nearest match.
TRSOpSys OSVersionFromNumbers(uint32_t PlatformId, uint32_t Major, uint32_t Minor) {
    using enum TRSOpSys;
    if (PlatformId == VER_PLATFORM_WIN32_WINDOWS && Major == 4) {
        if (Minor == 0)
            return rsosWin95;
        if (Minor == 10)
            return rsosWin98;
        if (Minor == 90)
            return rsosWinME;
    } else if (PlatformId == VER_PLATFORM_WIN32_NT) {
        if (Major == 4 && Minor == 0)
            return rsosWinNT4;
        if (Major == 5 && Minor == 0)
            return rsosWin2000;
        if (Major == 5 && Minor == 1)
            return rsosWinXP;
        if (Major == 5 && Minor == 2)
            return rsosWin2003;
        if (Major == 6 && Minor == 0)
            return rsosWinVista;
        if (Major == 6 && Minor == 1)
            return rsosWin7;
        if (Major == 6 && Minor == 2)
            return rsosWin8;
        if (Major == 10 && Minor == 0)
            return rsosWin10;
    }
    return rsosUnknown;
}

TRSOpSys GetOSVersion() {
    return TRSOpSys::rsosUnknown;
}

void SetPointerButtonsQuery(TRSPointerButtonsQuery Query) {
    DisplayQueries& q = Queries();
    std::lock_guard<std::mutex> guard(q.lock);
    q.buttons = std::move(Query);
}

void SetDisplayRotationQuery(TRSDisplayRotationQuery Query) {
    DisplayQueries& q = Queries();
    std::lock_guard<std::mutex> guard(q.lock);
    q.rotation = std::move(Query);
}

int32_t GetDisplayRotation() {
    TRSDisplayRotationQuery query;
    {
        DisplayQueries& q = Queries();
        std::lock_guard<std::mutex> guard(q.lock);
        // Copied so that the call below runs without the lock. The mutex is not recursive, and a
        // query that installed another one while it was held would deadlock.
        query = q.rotation;
    }
    if (!query)
        return 0;
    const int32_t r = query();
    return (r == 0 || r == 90 || r == 180 || r == 270) ? r : 0;
}

bool PrimaryMouseButtonDown(const TRSPointerButtons& Buttons) {
    return Buttons.Swapped ? Buttons.RightDown : Buttons.LeftDown;
}

bool PrimaryMouseButtonDown() {
    TRSPointerButtonsQuery query;
    {
        DisplayQueries& q = Queries();
        std::lock_guard<std::mutex> guard(q.lock);
        query = q.buttons;
    }
    // Without a registered query the empty function must not be called, since that would throw
    // std::bad_function_call.
    return query ? PrimaryMouseButtonDown(query()) : false;
}

uint64_t GetTickCount64Value() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are widened before the multiplication, and the nanoseconds are cut to whole
    // milliseconds: 12 s and 345678900 ns give 12345.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint32_t GetTickCountValue() {
    return static_cast<uint32_t>(GetTickCount64Value());
}

bool TicksElapsed(uint32_t Start, uint32_t Interval, uint32_t Now) {
    // Start 4294967290 and Now 10 differ by 16 across the wrap. The result is ambiguous beyond one
    // full wrap, and a Now earlier than Start looks like a very long wait, so it counts as elapsed
    // for nearly any Interval.
    return static_cast<uint32_t>(Now - Start) >= Interval;
}

bool TicksElapsed(uint32_t Start, uint32_t Interval) {
    return TicksElapsed(Start, Interval, GetTickCountValue());
}

// ---------------------------------------------------------------------------
// Colour values and pixel-format codes

int64_t ScaleTo255(double Value) {
    // Not clamped: 2.0 gives 510 and negative values stay negative, so a caller storing the result
    // in a byte must limit it first.
    return Round(Value * 255.0);
}

void CopyRGB(void* Dest, const TRGB& Value) {
    // Written byte by byte, so Dest needs three bytes of room but no particular alignment.
    auto* d = static_cast<uint8_t*>(Dest);
    d[0] = Value.b;
    d[1] = Value.g;
    d[2] = Value.r;
}

void PixelFormatToRodavoType(TRSPixelFormat Format, int32_t& ElementType, int32_t& Channels) {
    const TRSPixelLayout& L = PixelLayout(Format);
    switch (L.Sample) {
    case TRSSampleType::rsstBit:
        ElementType = RodavoType1Bit;
        break;
    case TRSSampleType::rsstByte:
        ElementType = RodavoType8U;
        break;
    case TRSSampleType::rsstWord:
        ElementType = RodavoType16U;
        break;
    case TRSSampleType::rsstSingle:
        ElementType = RodavoType32F;
        break;
    case TRSSampleType::rsstNone:
        // The same number as RodavoType8U, so only Channels tells a format without samples from an
        // 8-bit one.
        ElementType = 0;
        break;
    }
    Channels = L.Channels;
}

// Covers fewer pairs than the element types allow: 16-bit with 4 channels or 32-bit float with 3
// falls through to rsNull, so callers have to check for that result.
TRSPixelFormat RodavoTypeToPixelFormat(int32_t ElementType, int32_t Channels) {
    using enum TRSPixelFormat;
    if (ElementType == RodavoType8U) {
        if (Channels == 1)
            return rs8g;
        if (Channels == 3)
            return rs24RGB;
        if (Channels == 4)
            return rs32RGB;
    } else if (ElementType == RodavoType16U) {
        if (Channels == 1)
            return rs16g;
        if (Channels == 3)
            return rs48RGB;
    } else if (ElementType == RodavoType32F) {
        if (Channels == 1)
            return rs32f;
    } else if (ElementType == RodavoType1Bit) {
        if (Channels == 1)
            return rs1g;
    }
    return rsNull;
}

void CopyListItems(const TList& Source, TList& Dest) {
    if (&Source == &Dest)
        return;
    // Sized before the loop so that each index has a slot to fill; surplus entries of a longer
    // Dest are dropped.
    Dest.SetCount(Source.Count());
    for (int32_t i = 0; i < Source.Count(); ++i)
        Dest.SetItems(i, Source.Items(i));
}

// ---------------------------------------------------------------------------
// Curves

void GaussianCurve(int32_t N, int32_t Low, int32_t High, std::vector<double>& Values, double Sigma) {
    Values.clear();
    if (N <= 0)
        return;
    // g / max(g) = exp(-Sigma^2 (v^2 - vmin^2) / 2), vmin the v nearest 0: the normal
    // density's constant factor cancels, and the peak is exactly 1 without overflow.
    Values.resize(static_cast<size_t>(N));
    // The first pass stores v squared in Values and finds its minimum, which the second pass
    // needs. The minimum is 0 for even N, but 1/9 for N = 3, where v is -1, -1/3 and 1/3.
    double vmin2 = INFINITY;
    for (int32_t i = 0; i < N; ++i) {
        const double v = 2.0 * i / N - 1.0;
        Values[static_cast<size_t>(i)] = v * v;
        vmin2 = std::min(vmin2, v * v);
    }
    // Subtracted as doubles, because High - Low can exceed the 32-bit range.
    const double range = static_cast<double>(High) - Low;
    for (double& v2 : Values) {
        // With N 4, Low 0, High 100 and Sigma 2, v is -1, -0.5, 0, 0.5 and the curve is about
        // 13.5, 60.7, 100, 60.7. It is not symmetric over the array, since v never reaches +1.
        const double sd = Sigma * std::sqrt(v2 - vmin2);
        v2 = std::exp(-sd * sd / 2.0) * range + Low;
    }
}

} // namespace rs
