#pragma once
// Encoding, clipboard and system routines of the utilities unit: Base64 coding of streams,
// the safe clipboard opening and lookup of registered formats, small system queries, the
// pixel-format codes of the optional rodavo library and the exchange routines the layers
// use when two of them trade properties.
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "classes.h"
#include "clipboard.h"
#include "lists.h"
#include "rsdefs.h"

namespace rs {

// ---------------------------------------------------------------------------
// Base64 (RFC 4648 standard alphabet, "=" padding)

// Encodes the first Len (1..3) bytes of Src into the four characters at Dest; bytes beyond
// Len are taken as zero (they are not read). Dest[2] is '=' when Len < 2 and Dest[3] is '='
// when Len < 3. A Len below 1 writes nothing; above 3 counts as 3.
void Base64EncodeGroup(const uint8_t* Src, char* Dest, int32_t Len);

// Encodes Source from its current position to its end into Dest, as lines of
// LineLength / 4 groups (76 gives 19 groups, 76 characters) each ended by CR LF; the last
// line, however short, ends with CR LF too. An empty source writes nothing. A LineLength of
// 0 or less puts everything on one line. The source is read in blocks.
void Base64EncodeStream(TStream& Source, TStream& Dest, int32_t LineLength);

// Decodes Source from its current position to its end and appends the bytes to the end of
// Dest. Characters 8, 10, 13 and 32 are skipped wherever they stand (9 is not); the others
// are taken in groups of four, each giving three bytes, two when it ends in one '=' and one
// when it ends in "=="; characters outside the alphabet count as 0. A last, incomplete
// group of two or three characters gives the one or two bytes it holds; a single left-over
// character gives nothing. Never fails on bad text.
void Base64DecodeStream(TStream& Source, TMemoryStream& Dest);

// ---------------------------------------------------------------------------
// Memory and processor

// A heap block of Size bytes (std::malloc; release it with std::free), or nullptr when the
// allocation fails or Size is 0 or less. Never raises.
void TryGetMem(void*& P, int32_t Size);

// Whether the processor has the MMX instructions (false on processors other than x86).
bool CPUSupportsMMX();

// ---------------------------------------------------------------------------
// Clipboard

// Opens the process's clipboard (Clipboard() of the platform) for no particular owner: up
// to 10 attempts with a 20 ms pause after every failed one; true as soon as one succeeds.
// The caller closes it with Clipboard().Close().
bool OpenClipboardRetry();
// The same on a given clipboard service.
bool OpenClipboardRetry(TClipboard& Board);

// A format on the clipboard with its registered name.
struct TRSClipboardFormatItem {
    std::string Name;
    uint32_t Format = 0;
    friend bool operator==(const TRSClipboardFormatItem&, const TRSClipboardFormatItem&) = default;
};

// Every format on the (already opened) clipboard that has a registered name, in the
// clipboard's enumeration order; formats without a name (the predefined ones) are left out.
// A closed clipboard gives an empty list.
std::vector<TRSClipboardFormatItem> ListClipboardFormats();
std::vector<TRSClipboardFormatItem> ListClipboardFormats(TClipboard& Board);

// The id of the first listed format whose name equals Name ignoring ASCII case; 0 when
// there is none.
uint32_t GetClipboardFormatByName(const std::string& Name);
uint32_t GetClipboardFormatByName(TClipboard& Board, const std::string& Name);

// ---------------------------------------------------------------------------
// System queries
//
// This is Linux: the Windows version is unknown; a session is remote when it runs over
// SSH or on another machine's X display; display rotation and the mouse buttons are known
// only through a display layer that registers its queries below (without one the display
// is upright and no button is down).

// Whether the program runs in a remote session (see RemoteSessionFromEnvironment).
bool IsRemoteSession();

// The rule of IsRemoteSession on the environment values given (nullptr for unset): remote
// when SSH_CONNECTION or SSH_CLIENT is set and not empty, or when DISPLAY names a host
// other than the local machine ("host:0"; not "unix:0", "localhost:0", "127.0.0.1:0", a
// socket path or ":0").
bool RemoteSessionFromEnvironment(const char* SshConnection, const char* SshClient, const char* Display);

// The Windows version; rsosUnknown on this system.
TRSOpSys GetOSVersion();

// The Windows version code for a platform id (VER_PLATFORM_WIN32_WINDOWS or
// VER_PLATFORM_WIN32_NT) and a major.minor version; rsosUnknown for any other.
inline constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;
TRSOpSys OSVersionFromNumbers(uint32_t PlatformId, uint32_t Major, uint32_t Minor);

// The state of the pointer's buttons as the display layer sees it.
struct TRSPointerButtons {
    bool LeftDown = false;
    bool RightDown = false;
    bool Swapped = false; // the user swapped the primary and secondary buttons
};
using TRSPointerButtonsQuery = std::function<TRSPointerButtons()>;
using TRSDisplayRotationQuery = std::function<int32_t()>;

// Installs the display layer's queries (an empty function removes one). Install them at
// start-up, before other threads use the queries.
void SetPointerButtonsQuery(TRSPointerButtonsQuery Query);
void SetDisplayRotationQuery(TRSDisplayRotationQuery Query);

// The rotation of the primary display: 0, 90, 180 or 270 (0 without a display layer, or
// when it reports anything else).
int32_t GetDisplayRotation();

// Whether the primary mouse button is down: the left one when the buttons are not swapped,
// the right one when they are. False without a display layer.
bool PrimaryMouseButtonDown();
bool PrimaryMouseButtonDown(const TRSPointerButtons& Buttons);

// Milliseconds of the monotonic clock (CLOCK_MONOTONIC; time since boot, not counting
// suspend), wrapping to 0 every 2^32 ms (about 49.7 days), and without the wrap.
uint32_t GetTickCountValue();
uint64_t GetTickCount64Value();

// Whether at least Interval ms have passed since the tick count Start, across the 32-bit
// wrap: (Now - Start) in unsigned 32-bit arithmetic, Now being GetTickCountValue() or the
// value given.
bool TicksElapsed(uint32_t Start, uint32_t Interval);
bool TicksElapsed(uint32_t Start, uint32_t Interval, uint32_t Now);

// ---------------------------------------------------------------------------
// Colour values and pixel-format codes

// Round(Value * 255), for opacities and colour fractions given as 0..1.
int64_t ScaleTo255(double Value);

// Copy a three-byte colour record (b, g, r) to Dest.
inline void CopyRGB(TRGB& Dest, const TRGB& Value) {
    Dest = Value;
}
void CopyRGB(void* Dest, const TRGB& Value);
inline void CopyRGB24(TRGB& Dest, const TRGB& Value) {
    Dest = Value;
}
inline void CopyRGB24(void* Dest, const TRGB& Value) {
    CopyRGB(Dest, Value);
}

// Element types of images of the optional rodavo library.
inline constexpr int32_t RodavoType8U = 0;
inline constexpr int32_t RodavoType16U = 2;
inline constexpr int32_t RodavoType32F = 5;
inline constexpr int32_t RodavoType1Bit = static_cast<int32_t>(0xA0000001u);

// The rodavo element type and channel count of a pixel format ((0, 0) for rsNull).
void PixelFormatToRodavoType(TRSPixelFormat Format, int32_t& ElementType, int32_t& Channels);
// The pixel format of a rodavo element type and channel count; rsNull for other pairs.
TRSPixelFormat RodavoTypeToPixelFormat(int32_t ElementType, int32_t Channels);

// ---------------------------------------------------------------------------
// Exchanges: each swaps its two arguments in place (the layers' property exchange).

template <typename T>
concept TrivialOfSize4 = sizeof(T) == 4 && std::is_trivially_copyable_v<T>;
template <typename T>
concept TrivialOfSize1 = sizeof(T) == 1 && std::is_trivially_copyable_v<T>;
template <typename T>
concept TrivialOfSize8 = sizeof(T) == 8 && std::is_trivially_copyable_v<T>;
template <typename T>
concept TrivialOfSize16 = sizeof(T) == 16 && std::is_trivially_copyable_v<T>;

// Two 32-bit values: integers, cardinals, 32-bit enumerations.
template <TrivialOfSize4 T> inline void SwapInteger(T& A, T& B) noexcept {
    std::swap(A, B);
}
inline void SwapDouble(double& A, double& B) noexcept {
    std::swap(A, B);
}
// Two one-byte values: bytes, booleans, small enumerations.
template <TrivialOfSize1 T> inline void SwapByte(T& A, T& B) noexcept {
    std::swap(A, B);
}
template <typename T> inline void SwapPointer(T*& A, T*& B) noexcept {
    std::swap(A, B);
}
// Two 8-byte records (TPoint).
template <TrivialOfSize8 T> inline void SwapPoint(T& A, T& B) noexcept {
    std::swap(A, B);
}
// Two 16-byte records (TRect, a GUID).
template <TrivialOfSize16 T> inline void SwapRect(T& A, T& B) noexcept {
    std::swap(A, B);
}
// The magnify settings of two layers.
inline void SwapMagnifyRecord(TRSLayerMagnification& A, TRSLayerMagnification& B) noexcept {
    std::swap(A, B);
}
// Two colour arrays: the arrays change places, their elements are not copied.
inline void SwapRGBArrays(TRSArrayOfTRGB& A, TRSArrayOfTRGB& B) noexcept {
    A.swap(B);
}

// Makes Dest a copy of Source: the same count and the same pointers (the pointed-to items are
// shared, not copied). Copying a list onto itself changes nothing.
void CopyListItems(const TList& Source, TList& Dest);

// ---------------------------------------------------------------------------
// Curves

// A bell curve of N values: for i = 0 .. N-1, v = 2i/N - 1 and g = exp(-Sigma^2 v^2 / 2),
// scaled so that its peak becomes High and zero becomes Low (g / max(g) * (High - Low) +
// Low). N of 0 or less gives an empty curve; Sigma 0 a flat one at High.
void GaussianCurve(int32_t N, int32_t Low, int32_t High, std::vector<double>& Values, double Sigma);

} // namespace rs
