// TIOParams: the EXIF and GPS members, their text and date forms, the thumbnail, and the
// EXIF copy and date helpers that the EXIF block code shares.
#include "rsioparams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "rsmarkers.h"
#include "rsmessages.h"
#include "rsresample.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "rsxclasses.h"

namespace rs {

namespace {

// ResetEXIF uses this marker type as a first filter only. APP1 blocks can also hold other data,
// such as XMP, so the content test in IsEXIFData has to pass as well.
constexpr uint8_t kAPP1 = 0xE1;

// True when S ends with Suffix (ASCII case ignored) and the first occurrence of Suffix in
// S is that end: only then is a unit word removed.
bool EndsWithFirstSuffix(const std::string& S, const std::string& Suffix) {
    // Both texts are upper-cased so that case does not matter, and the position found can be
    // compared with the length of S. With " SECOND", "2 second" passes, but "2 seconds" does not,
    // because a letter follows the match.
    const std::string us = UpperCase(S), uf = UpperCase(Suffix);
    const std::size_t p = us.find(uf);
    return p != std::string::npos && p + uf.size() == us.size();
}

std::string RemoveSuffix(const std::string& S, const std::string& Suffix) {
    // The cut is made in the original S, so the remaining text keeps its case. Text without the
    // suffix comes back unchanged, which lets callers nest calls for several unit words.
    return EndsWithFirstSuffix(S, Suffix) ? S.substr(0, S.size() - Suffix.size()) : S;
}

bool StartsWithText(const std::string& S, const std::string& Prefix) {
    return S.size() >= Prefix.size() && SameText(std::string_view(S).substr(0, Prefix.size()), Prefix);
}

// A number of a text form: "." or "," as the decimal separator; EConvertError for text
// that is no number (the empty text included).
double TextNumber(const std::string& S) {
    return StrToFloat(Trim(S));
}

// V with at most Decimals decimals, trailing zeros and a bare separator removed; "." as
// the separator and no thousands separators, whatever the locale.
std::string TrimmedDecimals(double V, int32_t Decimals) {
    // With 2 decimals, 2.5 becomes "2.50" and then "2.5", while 4 becomes "4.00", then "4." and
    // then "4".
    std::string s = FloatToStrFDefault(V, TFloatFormat::ffFixed, 15, Decimals);
    // Zeros are removed only when there is a decimal point. Without this test a whole number such
    // as "100" would shrink to "1".
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    // A small negative value can round to zero and keep its sign: -0.001 with 2 decimals gives
    // "-0.00", which the loop above cuts to "-0".
    if (s == "-0")
        s = "0";
    return s;
}

// "1/<resolution>"; "" for the absent 0 and for -1.
std::string ResolutionText(double R) {
    return R == 0.0 || R == -1.0 ? "" : "1/" + FloatToStrDot(R);
}

// The resolution of "1/<n>" with an optional " inch"; EConvertError "Not a fraction"
// without "1/".
double ResolutionFromText(const std::string& V) {
    // The unit goes first, then the blanks around the rest, so "1/300 inch" becomes "1/300" and
    // yields 300. The stored value is the number below the fraction bar, not the fraction itself.
    const std::string s = Trim(RemoveSuffix(V, " INCH"));
    if (!StartsWithText(s, "1/"))
        throw EConvertError(SNotAFraction());
    return TextNumber(s.substr(2));
}

// The text form of an APEX aperture: "f/" and sqrt(2) ^ V; "" for the absent -1, for a
// result that shows as "f/0" and for any arithmetic failure.
std::string ApertureText(double V) {
    if (V == -1.0)
        return "";
    // An APEX aperture is a logarithm to base sqrt(2): a value of 3 gives about 2.83, shown as
    // "f/2.8". ApertureFromText is the inverse, and a value that has gone through the text keeps
    // only one decimal.
    const double a = std::pow(std::sqrt(2.0), V);
    if (!std::isfinite(a))
        return "";
    const std::string s = "f/" + TrimmedDecimals(a, 1);
    return s == "f/0" ? "" : s;
}

// The APEX value of an "f/2.8" or "2.8" text.
double ApertureFromText(const std::string& V) {
    std::string s = Trim(V);
    if (StartsWithText(s, "f/"))
        s.erase(0, 2);
    const double n = TextNumber(s);
    // The logarithm needs a number above 0. Writing the test as a negated comparison rejects NaN
    // as well as zero and negative numbers.
    if (!(n > 0.0))
        throw EConvertError(SInvalidAperture(V));
    // Twice the base-2 logarithm equals the logarithm to base sqrt(2), so "f/4" gives 2 * 2 = 4.
    return 2.0 * std::log2(n);
}

// The GPS reference as shown: trimmed, one trailing zero character dropped, trimmed again.
std::string CleanRef(const std::string& Ref) {
    std::string r = Trim(Ref);
    if (!r.empty() && r.back() == '\0')
        r.pop_back();
    return Trim(r);
}

// Builds the display text from the stored parts, without going through signed degrees. Zero
// degrees count as absent only when the reference is empty too, so a place on the equator or the
// prime meridian that has a reference is still shown.
std::string CoordinateText(double Degrees, double Minutes, double Seconds, const std::string& Ref) {
    const std::string ref = CleanRef(Ref);
    if (Degrees == 0.0 && ref.empty())
        return "";
    double sec = Seconds;
    // Some data keeps the seconds as decimals of the minutes. Degrees 48, minutes 30.5, seconds 0
    // and reference "n" come out as 48 degrees, 30 minutes, 30 seconds and "N".
    if (sec == 0.0)
        sec = (Minutes - std::trunc(Minutes)) * 60.0;
    // The two escaped bytes are the degree sign in UTF-8. Degrees and minutes are cut to whole
    // numbers here, since the fraction of the minutes may already have gone into the seconds.
    return IntToStr(Trunc(Degrees)) + "\xC2\xB0 " + IntToStr(Trunc(Minutes)) + "' " +
           TrimmedDecimals(sec, 2) + "\" " + UpperCase(ref);
}

// Splits one coordinate back into its parts from its signed value; an absent coordinate
// (no reference, all parts 0) stays absent.
void NormalizeCoordinate(std::string& Ref, double& Deg, double& Min, double& Sec, const char* Pair) {
    if (Deg == 0.0 && Min == 0.0 && Sec == 0.0 && CleanRef(Ref).empty())
        return;
    // The signed value must be computed before the next call, which overwrites the same parts and
    // the reference it was computed from.
    const double v = DMSToDegrees(Ref, Deg, Min, Sec);
    DegreesToDMS(v, Pair, Deg, Min, Sec, Ref);
}

// Decimal digits of S (blanks before them allowed); false for anything else.
bool FieldNumber(std::string_view S, int32_t& V) {
    // V is written only on success. The callers pass fields of at most four characters, so the sum
    // cannot overflow. Blanks are accepted only in front: " 5" gives 5, while "5 " and an
    // all-blank field fail.
    std::size_t i = 0;
    while (i < S.size() && S[i] == ' ')
        ++i;
    if (i == S.size())
        return false;
    int32_t n = 0;
    for (; i < S.size(); ++i) {
        if (S[i] < '0' || S[i] > '9')
            return false;
        n = n * 10 + (S[i] - '0');
    }
    V = n;
    return true;
}

// Fills with zeros on the left up to Width. A longer number is kept whole, never cut.
std::string Pad(int32_t V, int Width) {
    std::string s = IntToStr(V);
    if (static_cast<int>(s.size()) < Width)
        s.insert(0, static_cast<std::size_t>(Width) - s.size(), '0');
    return s;
}

} // namespace

// ---------------------------------------------------------------------------
// Date helpers

std::string DateTimeToEXIFText(TDateTime Value) {
    // Zero stands for "no date" in both directions: it is written as empty text, and
    // EXIFTextToDateTime returns it for text it cannot use. Milliseconds are decoded but have no
    // place in the text form.
    if (Value == 0.0)
        return "";
    int32_t y, mo, d, h, mi, s, ms;
    DecodeDateTime(Value, y, mo, d, h, mi, s, ms);
    return Pad(y, 4) + ":" + Pad(mo, 2) + ":" + Pad(d, 2) + " " + Pad(h, 2) + ":" + Pad(mi, 2) + ":" +
           Pad(s, 2);
}

// Reads the fixed layout "YYYY:MM:DD HH:MM:SS" by position and never throws for malformed fields,
// but returns 0. The separator characters are not compared, so "2020-01-02 03:04:05" is read as
// well, and text after the 19th character is ignored.
TDateTime EXIFTextToDateTime(const std::string& Text) {
    if (Trim(Text).empty() || Text == "0000:00:00 00:00:00")
        return 0.0;
    // This check keeps every substr below inside the text; the last field ends at character 19.
    if (Text.size() < 19)
        return 0.0;
    const std::string_view t(Text);
    int32_t y, mo, d, h, mi, s;
    if (!FieldNumber(t.substr(0, 4), y) || !FieldNumber(t.substr(5, 2), mo) ||
        !FieldNumber(t.substr(8, 2), d) || !FieldNumber(t.substr(11, 2), h) ||
        !FieldNumber(t.substr(14, 2), mi) || !FieldNumber(t.substr(17, 2), s))
        return 0.0;
    TDateTime date, time;
    // The two Try calls serve only as range checks, and their results are dropped. The value
    // itself is built in one step below, because date and time cannot simply be added for early
    // dates.
    if (h > 23 || !TryEncodeDate(y, mo, d, date) || !TryEncodeTime(h, mi, s, 0, time))
        return 0.0;
    return EncodeDateTime(y, mo, d, h, mi, s, 0); // before 1899-12-30 the time counts away from 0
}

// Accepts a block that starts with "Exif" and then either ends or goes on with a zero byte. The
// length is tested first, so p[4] is read only when a fifth byte exists.
bool IsEXIFData(const void* Data, int64_t Length) {
    if (!Data || Length < 4)
        return false;
    const auto* p = static_cast<const uint8_t*>(Data);
    return std::memcmp(p, "Exif", 4) == 0 && (Length == 4 || p[4] == 0);
}

// ---------------------------------------------------------------------------
// Copy

void CopyEXIFParams(const TIOParams& Source, TIOParams& Dest, bool WithThumbnail) {
    // Copying onto itself must stop here: with WithThumbnail set, the reset below would destroy
    // the bitmap that is about to be copied.
    if (&Source == &Dest)
        return;
    // The values as they are (the present-tag list too); the resolutions are not written
    // through their setters, so Dest's DpiX and DpiY stay.
    Dest.fE = Source.fE;
    // The value is already in place from the assignment above; this passes it through the setter
    // too, unlike the resolutions.
    Dest.SetEXIF_Orientation(Source.fE.EXIF_Orientation);
    // Dest gets a bitmap of its own, so neither object depends on the other's lifetime. When
    // Source has none, Dest ends up with none. Without the flag, Dest's bitmap object is left as
    // it is.
    if (WithThumbnail) {
        Dest.fEXIF_Bitmap.reset();
        if (Source.fEXIF_Bitmap)
            Dest.fEXIF_Bitmap = std::make_unique<TRSBitmap>(Source.fEXIF_Bitmap.get());
    }
    // Copies the contents into Dest's existing object, so both maker notes must have been created
    // before this call.
    Dest.fEXIF_MakerNote->Assign(*Source.fEXIF_MakerNote);
}

// ---------------------------------------------------------------------------
// Whole-block operations

void TIOParams::ResetEXIF() {
    // Assigning a fresh value puts all plain EXIF and GPS members back to their defaults at once.
    // The bitmap and the maker note live outside fE and are cleared separately.
    fE = TEXIFValues{};
    fEXIF_Bitmap.reset();
    fEXIF_MakerNote->Clear();
    TRSMarkerList& markers = *fJPEG_MarkerList;
    for (int32_t i = 0; i < markers.Count(); ++i) {
        if (markers.GetMarkerType(i) == kAPP1 &&
            IsEXIFData(markers.GetMarkerData(i), markers.GetMarkerLength(i))) {
            // Deleting shifts the list under the running index, so the loop ends at once. Only the
            // first matching EXIF marker is removed.
            markers.DeleteMarker(i);
            break;
        }
    }
}

// Guesses from the filled members whether there is real EXIF data. It can only turn the flag on,
// never off, and a flag already set skips the count.
void TIOParams::CheckHasEXIFData() {
    if (fE.EXIF_HasEXIFData)
        return;
    int32_t n = 0;
    for (const std::string* s :
         {&fE.EXIF_Make, &fE.EXIF_Model, &fE.EXIF_Software, &fE.EXIF_LensMake, &fE.EXIF_LensModel,
          &fE.EXIF_LensSerialNumber, &fE.EXIF_DateTime, &fE.EXIF_Artist})
        if (!s->empty())
            ++n;
    // Numbers count unless they are 0 or -1, the two values treated as absent. Coordinates are
    // taken in whole degrees, so a latitude of 0.7 adds nothing.
    for (int64_t v : {int64_t{fE.EXIF_FocalLengthIn35mmFilm}, int64_t{fE.EXIF_MeteringMode},
                      Round(fE.EXIF_FocalLength), Trunc(EXIF_GPSLatitude()), Trunc(EXIF_GPSLongitude())})
        if (v != 0 && v != -1)
            ++n;
    // The text form is used as the test because it is empty for an absent or unusable aperture.
    if (!EXIF_MaxApertureValue2().empty())
        ++n;
    if (!EXIF_ApertureValue2().empty())
        ++n;
    // At least five filled members are needed, so a file with just a make, a model and a date does
    // not qualify.
    if (n > 4)
        fE.EXIF_HasEXIFData = true;
}

// Brings the position and the destination position to one consistent form by converting each
// coordinate to signed degrees and back. Letter pairs must fit the axis: "SN" for latitudes, "WE"
// for longitudes.
void TIOParams::AdjustGPSCoordinates() {
    NormalizeCoordinate(fE.EXIF_GPSLatitudeRef, fE.EXIF_GPSLatitudeDegrees, fE.EXIF_GPSLatitudeMinutes,
                        fE.EXIF_GPSLatitudeSeconds, "SN");
    NormalizeCoordinate(fE.EXIF_GPSLongitudeRef, fE.EXIF_GPSLongitudeDegrees, fE.EXIF_GPSLongitudeMinutes,
                        fE.EXIF_GPSLongitudeSeconds, "WE");
    NormalizeCoordinate(fE.EXIF_GPSDestLatitudeRef, fE.EXIF_GPSDestLatitudeDegrees,
                        fE.EXIF_GPSDestLatitudeMinutes, fE.EXIF_GPSDestLatitudeSeconds, "SN");
    NormalizeCoordinate(fE.EXIF_GPSDestLongitudeRef, fE.EXIF_GPSDestLongitudeDegrees,
                        fE.EXIF_GPSDestLongitudeMinutes, fE.EXIF_GPSDestLongitudeSeconds, "WE");
}

void TIOParams::UpdateEXIFThumbnail(int32_t Width, int32_t Height, TResampleFilter ResampleFilter,
                                    bool bMaintainAspectRatio) {
    // The bitmap object is created before the source is checked, so it exists after the call even
    // when there is no picture to shrink.
    if (!fEXIF_Bitmap)
        fEXIF_Bitmap = std::make_unique<TRSBitmap>();
    // An owning IO object takes precedence; the bitmap owner is consulted only without one.
    TRSBitmap* src = fOwnerIO ? fOwnerIO->IOParamsBitmap() : fOwnerBitmap;
    if (!src || src->IsEmpty())
        return;
    int32_t w = Width, h = Height;
    // Width and Height are requests: w and h are passed in and may be changed to suit the source's
    // proportions. The thumbnail takes the pixel format of the source.
    ResampleTargetSize(w, h, src->Width(), src->Height(), bMaintainAspectRatio);
    if (!fEXIF_Bitmap->Allocate(w, h, src->PixelFormat()))
        return;
    ResampleBitmap(*src, *fEXIF_Bitmap, ResampleFilter);
    // The JPEG bytes read with the file showed the old thumbnail.
    fE.EXIF_ThumbnailJPEG.clear();
}

// ---------------------------------------------------------------------------
// Date-time forms

TDateTime TIOParams::EXIF_DateTime2() const {
    return EXIFTextToDateTime(fE.EXIF_DateTime);
}
void TIOParams::SetEXIF_DateTime2(TDateTime v) {
    fE.EXIF_DateTime = DateTimeToEXIFText(v);
}
TDateTime TIOParams::EXIF_DateTimeOriginal2() const {
    return EXIFTextToDateTime(fE.EXIF_DateTimeOriginal);
}
void TIOParams::SetEXIF_DateTimeOriginal2(TDateTime v) {
    fE.EXIF_DateTimeOriginal = DateTimeToEXIFText(v);
}
TDateTime TIOParams::EXIF_DateTimeDigitized2() const {
    return EXIFTextToDateTime(fE.EXIF_DateTimeDigitized);
}
void TIOParams::SetEXIF_DateTimeDigitized2(TDateTime v) {
    fE.EXIF_DateTimeDigitized = DateTimeToEXIFText(v);
}

// ---------------------------------------------------------------------------
// Text forms

std::string TIOParams::EXIF_XResolution2() const {
    return ResolutionText(fE.EXIF_XResolution);
}

void TIOParams::SetEXIF_XResolution2(const std::string& v) {
    SetEXIF_XResolution(ResolutionFromText(v));
}

std::string TIOParams::EXIF_YResolution2() const {
    return ResolutionText(fE.EXIF_YResolution);
}

void TIOParams::SetEXIF_YResolution2(const std::string& v) {
    SetEXIF_YResolution(ResolutionFromText(v));
}

std::string TIOParams::EXIF_ExposureTime2() const {
    const double t = fE.EXIF_ExposureTime;
    if (!std::isfinite(t))
        return "";
    // Above one second the text is whole seconds, otherwise a fraction: 4 gives "4" and 0.008
    // gives "1/125". Zero, negative and non-finite times give empty text.
    if (t > 1.0)
        return IntToStr(Round(t));
    if (t > 0.0)
        return "1/" + IntToStr(Round(1.0 / t));
    return "";
}

void TIOParams::SetEXIF_ExposureTime2(const std::string& v) {
    // Both unit words are tried, since removing " SECOND" does not match the plural. The blank
    // belongs to the suffix, so "2 seconds" becomes "2".
    const std::string s = Trim(RemoveSuffix(RemoveSuffix(v, " SECONDS"), " SECOND"));
    if (s.find("1/") == std::string::npos) {
        SetEXIF_ExposureTime(StrToInt(s));
        return;
    }
    // Here "1/" occurs somewhere in the text but has to be at its start; "11/2" is refused instead
    // of being read as a fraction.
    if (!StartsWithText(s, "1/"))
        throw EConvertError(SNotAFraction());
    const double n = TextNumber(s.substr(2));
    if (!(n > 0.0))
        throw EConvertError(SNotAFraction());
    SetEXIF_ExposureTime(1.0 / n);
}

std::string TIOParams::EXIF_FNumber2() const {
    const double f = fE.EXIF_FNumber;
    return f == 0.0 || f == -1.0 ? "" : "f/" + FloatToStrDot(f);
}

void TIOParams::SetEXIF_FNumber2(const std::string& v) {
    std::string s = Trim(v);
    // The letter and the slash are each optional, so "f/2.8", "F2.8" and "2.8" all store 2.8.
    if (!s.empty() && (s[0] == 'F' || s[0] == 'f'))
        s.erase(0, 1);
    if (!s.empty() && s[0] == '/')
        s.erase(0, 1);
    SetEXIF_FNumber(TextNumber(s));
}

std::string TIOParams::EXIF_ShutterSpeedValue2() const {
    const double v = fE.EXIF_ShutterSpeedValue;
    if (v == -1.0)
        return "";
    // The APEX shutter value is the base-2 logarithm of 1 / time: 7 gives 128 and the text
    // "1/128", while -2 gives 0.25 and the text "4".
    const double p = std::pow(2.0, v); // 1 / exposure time
    if (!std::isfinite(p) || !(p > 0.0))
        return "";
    // A second or longer shows the seconds, as the writer reads them.
    if (p <= 1.0) {
        const double t = 1.0 / p;
        return std::isfinite(t) ? TrimmedDecimals(t, 1) : "";
    }
    return "1/" + TrimmedDecimals(p, 1);
}

void TIOParams::SetEXIF_ShutterSpeedValue2(const std::string& v) {
    const std::string s = Trim(RemoveSuffix(RemoveSuffix(v, " SECONDS"), " SECOND"));
    double n;
    bool fraction = StartsWithText(s, "1/");
    n = TextNumber(fraction ? s.substr(2) : s);
    if (!(n > 0.0))
        throw EConvertError(SInvalidExposureTime(v));
    // The fraction already names 1 / time, so its logarithm is taken directly: "1/128" gives 7.
    // Plain seconds are inverted first: "4" gives log2(0.25) = -2.
    SetEXIF_ShutterSpeedValue(fraction ? std::log2(n) : std::log2(1.0 / n));
}

std::string TIOParams::EXIF_ApertureValue2() const {
    return ApertureText(fE.EXIF_ApertureValue);
}
void TIOParams::SetEXIF_ApertureValue2(const std::string& v) {
    SetEXIF_ApertureValue(ApertureFromText(v));
}
std::string TIOParams::EXIF_MaxApertureValue2() const {
    return ApertureText(fE.EXIF_MaxApertureValue);
}
void TIOParams::SetEXIF_MaxApertureValue2(const std::string& v) {
    SetEXIF_MaxApertureValue(ApertureFromText(v));
}

// ---------------------------------------------------------------------------
// GPS

double TIOParams::EXIF_GPSLatitude() const {
    return DMSToDegrees(fE.EXIF_GPSLatitudeRef, fE.EXIF_GPSLatitudeDegrees, fE.EXIF_GPSLatitudeMinutes,
                        fE.EXIF_GPSLatitudeSeconds);
}

void TIOParams::SetEXIF_GPSLatitude(double v) {
    // Fills all three parts and the reference from one signed number, so they cannot contradict
    // each other.
    DegreesToDMS(v, "SN", fE.EXIF_GPSLatitudeDegrees, fE.EXIF_GPSLatitudeMinutes, fE.EXIF_GPSLatitudeSeconds,
                 fE.EXIF_GPSLatitudeRef);
    // A real position needs a GPS version beside it. One that is already there is kept, and
    // writing 0 does not add one.
    if (v != 0.0 && fE.EXIF_GPSVersionID.empty())
        fE.EXIF_GPSVersionID = "2.2.0.0";
}

double TIOParams::EXIF_GPSLongitude() const {
    return DMSToDegrees(fE.EXIF_GPSLongitudeRef, fE.EXIF_GPSLongitudeDegrees, fE.EXIF_GPSLongitudeMinutes,
                        fE.EXIF_GPSLongitudeSeconds);
}

void TIOParams::SetEXIF_GPSLongitude(double v) {
    DegreesToDMS(v, "WE", fE.EXIF_GPSLongitudeDegrees, fE.EXIF_GPSLongitudeMinutes,
                 fE.EXIF_GPSLongitudeSeconds, fE.EXIF_GPSLongitudeRef);
    if (v != 0.0 && fE.EXIF_GPSVersionID.empty())
        fE.EXIF_GPSVersionID = "2.2.0.0";
}

std::string TIOParams::EXIF_GPSLatitude_Str() const {
    return CoordinateText(fE.EXIF_GPSLatitudeDegrees, fE.EXIF_GPSLatitudeMinutes, fE.EXIF_GPSLatitudeSeconds,
                          fE.EXIF_GPSLatitudeRef);
}

std::string TIOParams::EXIF_GPSLongitude_Str() const {
    return CoordinateText(fE.EXIF_GPSLongitudeDegrees, fE.EXIF_GPSLongitudeMinutes,
                          fE.EXIF_GPSLongitudeSeconds, fE.EXIF_GPSLongitudeRef);
}

} // namespace rs
