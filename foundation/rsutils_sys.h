#pragma once
// System, display and unit utilities: processor and memory facts, the band count of
// parallel processing, window-placement arithmetic, measure units, grid snapping and
// angle geometry, image-size fitting, font-record helpers, GUID text, the ASCII85 and
// run-length encoders of the PostScript and PDF writers, locale-independent texts,
// a quicksort, primes, palette matching, byte search in streams, temporary files and
// a child-process runner.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rsdefs.h"
#include "rssettings_types.h"

namespace rs {

class TStream;

// ---------------------------------------------------------------------------
// Processor, memory and system

// Number of physical processor cores, counted once and cached in the settings'
// DefaultCoresCount (-1 there means "not counted yet"). At least 1.
int32_t GetCoreCount();

// Number of row bands for band-parallel processing of a Width x Height image: 1 below
// the settings' ImageProcThreadsMinSize pixels, otherwise the lesser of the settings'
// ImageProcMaxThreads and GetCoreCount. The pixel count is formed in 32-bit arithmetic
// (wrapping) and compared as a 64-bit value.
int32_t GetProcessingThreadCount(int32_t Width, int32_t Height);

// Bytes of physical memory: the total, or with Available the amount available now.
// 0 when it cannot be known.
uint64_t GetPhysicalMemory(bool Available);

// True when the settings' OpSys is Windows Vista or later, or unknown (a newer version
// or another system: always on Linux).
bool IsWindowsVistaOrLater();

// ---------------------------------------------------------------------------
// DPI scaling arithmetic. The control layer supplies a control's pixels per inch.

// Scale factor of a control showing PixelsPerInch: PixelsPerInch / 96; 1 when the
// settings' AutoScale is rsdsDisabledInternalEx or the resolution is unknown (<= 0).
double GetDPIScaleFromPPI(int32_t PixelsPerInch);

// Base height (96 DPI, negative: character height) of the dialog font made from an
// icon font of PointSize points: -PointSize * 96 / 72.
double DialogFontBaseHeight(double PointSize);

// Height the shared dialog font takes for a control with the given DPI scale: with the
// settings' AutoScale rsdsDisabled or rsdsEnabled Trunc(BaseHeight * DPIScale), with the
// other two values CurrentHeight unchanged.
int32_t DialogFontHeight(double BaseHeight, double DPIScale, int32_t CurrentHeight);

// ---------------------------------------------------------------------------
// Window placement arithmetic. The windowing layer supplies the rectangles; these give
// the bounds and positions the placement routines apply.

// Bounds of a form fitted to a monitor: width and height limited to the monitor's,
// left = (monitor width - width) div 2 and top likewise (relative to the desktop
// origin, as the placement rule has it), each raised to at least the desktop's left
// and top.
TRect FitFormToMonitorBounds(int32_t FormWidth, int32_t FormHeight, int32_t MonitorWidth,
                             int32_t MonitorHeight, const TRect& Desktop);

// Top-left corner that centres a window of the given size on a monitor.
TPoint CenterWindowOnMonitorPos(const TRect& Monitor, int32_t WindowWidth, int32_t WindowHeight);

// Top-left corner for a window wanted at (X, Y): pulled left or up so that it does not
// pass the monitor's right or bottom edge. The left and top edges are not corrected.
TPoint PlaceWindowOnMonitorPos(const TRect& Monitor, int32_t WindowWidth, int32_t WindowHeight, int32_t X,
                               int32_t Y);

// Bounds given for 96 pixels per inch, each multiplied by Scale and truncated; the
// result is (Left, Top, Left + Width, Top + Height) in the scaled values.
TRect ScaledBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height, double Scale);

// ---------------------------------------------------------------------------
// Measure units

// How many of Unit make one inch; for rsuPixels the DPI given.
double UnitsPerInch(TRSUnits Unit, double DPI);

// Value in FromUnit expressed in ToUnit: Value / UnitsPerInch(FromUnit) *
// UnitsPerInch(ToUnit); unchanged when the units are equal. Raises ERSException
// "Cannot convert pixels. DPI not set" when one of the units is rsuPixels and DPI is 0.
double ConvertUnits(TRSUnits FromUnit, TRSUnits ToUnit, double Value, double DPI);

// Size of one pixel in Unit, horizontally at DPIX and vertically at DPIY; 1 and 1 for
// rsuPixels or when either DPI is 0.
void GetUnitsPerPixel(TRSUnits Unit, double& X, double& Y, double DPIX, double DPIY);

// ---------------------------------------------------------------------------
// Geometry and angles

// Grows R so that X lies within Left..Right and Y within Top..Bottom.
void ExtendRectToPoint(TRect& R, int32_t X, int32_t Y);

// Snaps Value to the grid Origin + k * Step: Origin + Trunc(Step * Trunc((Value +- F -
// Origin) / Step)), F being Step/2 for Mode 0, Step/3 for Mode > 0 and 0.66 * Step for
// Mode < 0, added for Value >= 0 and subtracted otherwise. A zero Step gives Origin.
int32_t SnapToGrid(int32_t Mode, int32_t Origin, double Value, double Step);

double DegToRad(double X);
double RadToDeg(double X);

// Arc cosine in 0..pi that never fails: 0 for 1, pi for -1, 0 outside -1..1 or for NaN.
double SafeArcCos(double X);

// Half-width, scaled by A, of row Y (0..Size - 1) of an ellipse filling a Size-row box:
// Round(Sqrt(1 - 4x^2 / S^2) * A) with S = Size + 1 and x = Y + 1 - S / 2. Rows outside
// the box give 0.
int32_t EllipseRowHalfWidth(int32_t A, int32_t Size, int32_t Y);

// Unsigned angle 0..pi between P1->P2 and P2->P3; 0 when either vector has no length.
double VectorAngle(double X1, double Y1, double X2, double Y2, double X3, double Y3);

// Direction of P1->P2 in radians 0..2pi, counter-clockwise on the y-down screen:
// rightwards 0, upwards pi/2, leftwards pi, downwards 3pi/2. Coordinates closer than
// 1e-8 count as equal; P1 = P2 gives 0.
double LineAngle(double X1, double Y1, double X2, double Y2);

// Turn of P1->P2->P3 by the cross product of d1 = P2 - P1 and d2 = P3 - P1: 1 or -1;
// for collinear points -1 when P1 lies between the others, else 1 when |d1| < |d2|,
// else 0.
int32_t TurnDirection(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3);

// Angle at P2 from P1 to P3 in 0..2pi (the reflex side when the turn is -1).
double ThreePointAngle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3);

// ---------------------------------------------------------------------------
// Image-size fitting

// Size to load or resample to. Both requests <= 0: the original. Both > 0: the request,
// with KeepAspect the original fitted into it (FitSizeInBox). Otherwise a negative
// request derives that side from the other one and the aspect ratio; a 0 request with
// a positive one keeps the original. A side that cannot be derived (the original has a
// zero side) keeps its original value.
void ResolveRequestedSize(int32_t OrigWidth, int32_t OrigHeight, int32_t ReqWidth, int32_t ReqHeight,
                          bool KeepAspect, int32_t& Width, int32_t& Height);

// Fits OrigWidth x OrigHeight into the box keeping the aspect ratio; each side at least
// 1. Leaves Width and Height untouched when an original side is 0.
void FitSizeInBox(int32_t OrigWidth, int32_t OrigHeight, int32_t BoxWidth, int32_t BoxHeight, int32_t& Width,
                  int32_t& Height);

// Size of a thumbnail in a cell where up to ClipPercent (0..100) of the image may be cut
// away to fill the cell: 0 fits the whole image, 100 fills the cell completely. Full is
// the scaled image, Visible the part of it inside the cell. All 0 when a size is 0.
void CalcFitFillSize(int32_t SrcWidth, int32_t SrcHeight, int32_t CellWidth, int32_t CellHeight,
                     int32_t ClipPercent, int32_t& FullWidth, int32_t& FullHeight, int32_t& VisibleWidth,
                     int32_t& VisibleHeight);

// ---------------------------------------------------------------------------
// Font records as the OS stores them (the ANSI record is 60 bytes in files, the wide
// one 92); read and written field by field.
constexpr int LF_FACESIZE = 32;
constexpr int32_t FW_BOLD = 700;

// The fields the two records share: everything but the face name.
struct TLogFontFields {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
};

// The face name NUL-terminated: Windows-1252 bytes (TLogFontA) or UTF-16 units (TLogFontW).
template <typename Char> struct TLogFontOf : TLogFontFields { Char lfFaceName[LF_FACESIZE] = {}; };
using TLogFontA = TLogFontOf<char>;
using TLogFontW = TLogFontOf<char16_t>;

// Copies the integer and byte fields and converts the face name from Windows-1252.
void LogFontAToW(const TLogFontA& Src, TLogFontW& Dst);

// Bold for a weight of 700 or more, italic, underline and strike-out from their flags;
// an empty set for nullptr.
TFontStyles LogFontAToFontStyles(const TLogFontA* P);
TFontStyles LogFontToFontStyles(const TLogFontW* P);

// ---------------------------------------------------------------------------
// GUIDs

struct TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    uint8_t D4[8] = {};
};

// True when the 16 bytes are equal.
bool CompareGUIDs(const TGUID& A, const TGUID& B);

// OpenChar, 8-4-4-4-12 lower-case hex digits joined by Separator, then CloseChar. A NUL
// OpenChar or CloseChar is left out.
std::string GUIDToAnsiString(const TGUID& G, char OpenChar = '{', const std::string& Separator = "-",
                             char CloseChar = '}');

// Reads the text form GUIDToAnsiString writes with one-character open and separator
// marks ("{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", either case): the digits sit at
// 1-based characters 2..9, 11..14, 16..19, 21..24 and 26..37, the marks are skipped by
// position. Returns false and leaves G unchanged when the text is too short or a digit
// position holds something else than a hexadecimal digit.
bool AnsiStringToGUID(const std::string& S, TGUID& G);

// ---------------------------------------------------------------------------
// PostScript and PDF encoders

// Encodes Count (1..4) bytes as one ASCII85 group and advances Src and Dst: "z" for
// four zero bytes (returns 1), else the first Count + 1 base-85 digits (returns
// Count + 1).
int32_t Ascii85EncodeGroup(const uint8_t*& Src, int32_t Count, char*& Dst);

// Encodes Count bytes as one ASCII85 block in groups of 4, advancing Src and Dst: after a
// group that makes the current line longer than 74 characters a CR LF starts a new line;
// the block ends with "~>" CR LF. Adds the group characters to the running count
// Written. Returns the characters written, line breaks and the final four included. Dst
// must hold Ascii85EncodeBound(Count) characters.
int32_t Ascii85Encode(const uint8_t*& Src, int32_t Count, char*& Dst, int32_t& Written);

// Characters Ascii85Encode may write for Count bytes, at most.
int64_t Ascii85EncodeBound(int64_t Count);

// The PostScript RunLengthDecode form of Len bytes: runs of 2..128 equal bytes as
// (257 - run, byte), literals of 1..128 bytes as (count - 1, bytes), then the
// end-of-data byte 128. Returns the bytes written. Dst must hold
// RunLengthEncodeBound(Len) bytes.
int32_t RunLengthEncode(const uint8_t* Src, int32_t Len, uint8_t* Dst);

// Bytes RunLengthEncode may write for Len bytes, at most.
int64_t RunLengthEncodeBound(int64_t Len);

// Writes S followed by CR LF.
void WriteAnsiLine(TStream& Stream, const std::string& S);

// ---------------------------------------------------------------------------
// Text forms (independent of the C locale)

// Shortest general form with 15 significant digits and "." as the decimal separator,
// as numbers are written into text: 1.5 -> "1.5", 1e20 -> "1E20", 1e-5 -> "1E-5",
// 100 -> "100". NaN and infinities give "NAN", "INF", "-INF".
std::string FloatToStrDot(double X);
inline std::string FloatToStrDotA(double X) {
    return FloatToStrDot(X);
}
inline std::string FloatToStrDotW(double X) {
    return FloatToStrDot(X);
}

// The process's decimal separator of number texts meant for people. Numbers written
// into files never use it (they always use "."); readers accept "." and ",".
char GetDecimalSeparator();
void SetDecimalSeparator(char Ch);

// S without bytes below 32 and without 127 (UTF-8 sequences pass through whole).
std::string StripControlChars(const std::string& S);
inline std::string StripControlCharsW(const std::string& S) {
    return StripControlChars(S);
}

// True for 8, 10, 13 and 32.
bool IsSpaceChar(uint8_t B);

// True when r, g and b each differ by at most Tolerance.
bool ColorsWithinTolerance(int32_t Tolerance, const TRGB& A, const TRGB& B);

// "r, g, b" in decimal.
std::string RGBToText(const TRGB& C);
inline std::string RGBToTextW(const TRGB& C) {
    return RGBToText(C);
}

// Reads "r, g, b": fields split at ",", trimmed, each read as an integer (decimal, or
// hexadecimal after "$" or "0x"; 0 when it is not one; taken modulo 256); fields after
// the third are ignored. A text with fewer than three fields gives black.
void TextToRGB(const std::string& S, TRGB& C);
inline void TextToRGBW(const std::string& S, TRGB& C) {
    TextToRGB(S, C);
}

std::string BoolToStr01(bool B); // "1" or "0"
inline std::string BoolToStr01W(bool B) {
    return BoolToStr01(B);
}
std::string BoolToAnsiText(bool B); // "true" or "false"

// True for "1", "TRUE" or "T" in any case.
bool ParseBoolStr(const std::string& S);
inline bool ParseBoolStrW(const std::string& S) {
    return ParseBoolStr(S);
}

// A colour from its name ("clRed", "clBtnFace", ...) or number (decimal, "$" or "0x"
// hexadecimal); Default when S is neither.
TColor StringToColorDef(const std::string& S, TColor Default);

// ---------------------------------------------------------------------------
// Other routines

// Sorts items 0..Count - 1 through the two callbacks (Hoare partitioning around the
// middle item; the pivot index follows the pivot when it is swapped).
using TRSQuickSortCompare = std::function<int32_t(int32_t Index1, int32_t Index2)>;
using TRSQuickSortSwap = std::function<void(int32_t Index1, int32_t Index2)>;
void QuickSort(int32_t Count, const TRSQuickSortCompare& Compare, const TRSQuickSortSwap& Swap);

// True when no odd d >= 3 with d * d <= N divides N (meant for odd N).
bool IsOddPrime(int32_t N);
// 2 for N <= 1, else the first odd number after N that IsOddPrime accepts.
int32_t NextPrime(int32_t N);

// Index of the first of the Count entries nearest to C (squared RGB distance); 0 when
// Count is 0. Count is limited to the palette's size.
int32_t NearestPaletteIndex(const TRSArrayOfTRGB& Palette, int32_t Count, const TRGB& C);

// Searches Pattern from the stream's current position; only bytes below position Limit
// (and before the stream's end) are read. Returns the position where the first match
// starts, overlapping partial matches included ("AAB" is found in "AAAB"), and leaves the
// stream just after the match; -1 when there is none (the stream is then left where the
// search stopped) or Pattern is empty.
int64_t FindBytesInStream(TStream& Stream, const std::string& Pattern, int64_t Limit);

// Runs the program Args[0] (searched in PATH when it has no "/") with the arguments
// Args[1..] directly, without a shell, in Folder (the current folder when empty), with
// standard input inherited and standard output and error captured together. Waits for
// it to end and returns what it wrote. Empty when it cannot be started. ExitCode, when
// given, receives the exit status (128 + signal number when killed, -1 when not run).
std::string ExecuteCommandCapture(const std::vector<std::string>& Args, const std::string& Folder,
                                  int32_t* ExitCode = nullptr);

// Creates a new empty file Folder + Prefix + "-" + 8 random upper-case hex digits + Ext
// exclusively (never an existing file), readable and writable by the owner only (0600),
// and returns its name. Defaults for empty arguments: Prefix "~rstemp", Folder the
// settings' DefTempPath or the system's temporary folder, Ext ".tmp". A missing "/" at
// the end of Folder is added. Returns an empty string when no file can be created
// there (folder missing or not writable).
std::string MakeTempFileName(const std::string& Prefix = "", const std::string& Folder = "",
                             const std::string& Ext = "");

// Degrees + Minutes / 60 + Seconds / 3600, negated when Ref is exactly "W" or "S".
double DMSToDegrees(const std::string& Ref, double Degrees, double Minutes, double Seconds);

// Splits |Value| into whole degrees, whole minutes and seconds; Ref is the second
// character of RefPair ("SN", "WE") for Value >= 0, else the first.
void DegreesToDMS(double Value, const std::string& RefPair, double& Degrees, double& Minutes, double& Seconds,
                  std::string& Ref);

} // namespace rs
