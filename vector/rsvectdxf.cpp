#include "rsvectdxf.h"

#include "rsutils.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rs {

namespace {

using enum TRSVObjectKind;

enum class TSection : uint8_t { None, Header, Classes, Tables, Blocks, Entities, Objects };

// A number that is not one, or not finite.
class EDxfNumber {};

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Saturates toward zero into the Integer range.
int64_t TruncSat(double v) {
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483648LL;
    return static_cast<int64_t>(v);
}

int32_t Sat(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

class TDxfReader {
  public:
    explicit TDxfReader(std::string Text) : fText(std::move(Text)) {}

    // The next pair; false at the end (a code line without its value line ends too).
    bool Next(int32_t& Code, std::string_view& Value) {
        if (fHeld) {
            fHeld = false;
            Code = fHeldCode;
            Value = fHeldValue;
            return true;
        }
        std::string_view c, v;
        if (!Line(c) || !Line(v))
            return false;
        Code = ParseCode(c);
        Value = Trim(v);
        return true;
    }
    // Gives the last pair back to be read again.
    void Hold(int32_t Code, std::string_view Value) {
        fHeld = true;
        fHeldCode = Code;
        fHeldValue = Value;
    }

  private:
    std::string fText;
    size_t fPos = 0;
    bool fHeld = false;
    int32_t fHeldCode = -1;
    std::string_view fHeldValue;

    bool Line(std::string_view& Out) {
        if (fPos >= fText.size())
            return false;
        size_t e = fText.find('\n', fPos);
        if (e == std::string::npos)
            e = fText.size();
        Out = std::string_view(fText).substr(fPos, e - fPos);
        if (!Out.empty() && Out.back() == '\r')
            Out.remove_suffix(1);
        fPos = e + 1;
        return true;
    }

    // A code that is no integer counts as unknown (-1): its pair is skipped.
    static int32_t ParseCode(std::string_view s) {
        s = Trim(s);
        int32_t v = -1;
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size() || v < 0)
            return -1;
        return v;
    }
};

double Number(std::string_view s) {
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        throw EDxfNumber();
    return v;
}

// Reads the values of the wanted codes (each taken once, in any order) until all came, or a
// pair with a stop code comes (given back), or the text ends; what is missing stays 0.
template <size_t N>
std::array<double, N> ReadCodes(TDxfReader& R, const std::array<int32_t, N>& Wanted,
                                std::initializer_list<int32_t> Stops) {
    std::array<double, N> Out{};
    std::array<bool, N> Seen{};
    size_t left = N;
    int32_t code;
    std::string_view value;
    while (left > 0 && R.Next(code, value)) {
        if (std::find(Stops.begin(), Stops.end(), code) != Stops.end()) {
            R.Hold(code, value);
            break;
        }
        for (size_t i = 0; i < N; ++i)
            if (Wanted[i] == code && !Seen[i]) {
                Out[i] = Number(value);
                Seen[i] = true;
                --left;
                break;
            }
    }
    return Out;
}

TSection SectionNamed(std::string_view v) {
    if (v == "HEADER")
        return TSection::Header;
    if (v == "CLASSES")
        return TSection::Classes;
    if (v == "TABLES")
        return TSection::Tables;
    if (v == "BLOCKS")
        return TSection::Blocks;
    if (v == "ENTITIES")
        return TSection::Entities;
    if (v == "OBJECTS")
        return TSection::Objects;
    return TSection::None;
}

struct TFit {
    double xmin = 0, ymin = 0, xmax = 1000, ymax = 1000;
    double s = 0;
    int64_t t = 0;
    int32_t W = 0, H = 0;

    // The scale from the extent; an extent without width or height (or an impossible one)
    // goes back to the default extent.
    void Compute() {
        double dy = ymax - ymin + 1, dx = xmax - xmin + 1;
        if (!(dy > 0) || !(dx > 0) || !std::isfinite(dx) || !std::isfinite(dy)) {
            xmin = ymin = 0;
            xmax = ymax = 1000;
            dx = dy = 1001;
        }
        s = std::min(H / dy, W / dx);
        t = H - TruncSat((ymax - ymin) * s);
    }
    int32_t X(double dx) const { return Sat(TruncSat(dx * s)); }
    int32_t Y(double dy) const { return Sat(int64_t(H) - TruncSat(dy * s) - t); }
};

} // namespace

TRSVObject DXFPrototype(const TRSVObject& Template) {
    TRSVObject P = Template;
    P.BeginShape = TRSVArrowShape::rssNone;
    P.EndShape = TRSVArrowShape::rssNone;
    P.ShapeWidth = 10;
    P.ShapeHeight = 20;
    P.PenWidth = 1;
    P.LabelPosition = TRSLabelPos::rslEnd;
    P.LabelBorder = TRSLabelBorder::rslRectangle;
    P.DrawnLabelBox = TRect{};
    P.UserDataBlock.clear();
    P.UserDataPointer = nullptr;
    return P;
}

bool ImportDXFObjects(TRSVObjectStore& Store, const TRSVObject& Prototype, TStream& Stream, int32_t W,
                      int32_t H) {
    TDxfReader R(ReadStreamBytes(Stream, StreamBytesLeft(Stream)));
    TFit F;
    F.W = W;
    F.H = H;
    F.Compute();
    TSection Section = TSection::None;
    TRSVObject O = Prototype;
    int32_t code;
    std::string_view value;
    try {
        while (R.Next(code, value)) {
            if (code == 0 && value == "SECTION") {
                int32_t c2;
                std::string_view v2;
                Section = TSection::None;
                if (!R.Next(c2, v2))
                    break;
                if (c2 == 2)
                    Section = SectionNamed(v2);
                else
                    R.Hold(c2, v2);
                continue;
            }
            if (code == 0 && value == "ENDSEC") {
                Section = TSection::None;
                continue;
            }
            if (Section == TSection::Header && code == 9 && (value == "$EXTMIN" || value == "$EXTMAX")) {
                const bool Max = value == "$EXTMAX";
                const auto v = ReadCodes(R, std::array<int32_t, 2>{10, 20}, {0, 9});
                if (Max) {
                    F.xmax = v[0];
                    F.ymax = v[1];
                    F.Compute();
                } else {
                    F.xmin = v[0];
                    F.ymin = v[1];
                }
                continue;
            }
            if (Section != TSection::Entities || code != 0)
                continue;
            if (value == "LINE") {
                const auto v = ReadCodes(R, std::array<int32_t, 4>{10, 20, 11, 21}, {0});
                O.Kind = rskLINE;
                O.x1 = F.X(v[0] - F.xmin);
                O.y1 = F.Y(v[1] - F.ymin);
                O.x2 = F.X(v[2] - F.xmin);
                O.y2 = F.Y(v[3] - F.ymin);
            } else if (value == "CIRCLE" || value == "ARC") {
                const bool Arc = value == "ARC";
                const auto v = Arc ? ReadCodes(R, std::array<int32_t, 5>{10, 20, 40, 50, 51}, {0}) : [&] {
                    const auto c = ReadCodes(R, std::array<int32_t, 3>{10, 20, 40}, {0});
                    return std::array<double, 5>{c[0], c[1], c[2], 0, 0};
                }();
                const double cx = v[0] - F.xmin, cy = v[1] - F.ymin, r = v[2];
                if (Arc) {
                    O.Kind = rskARC;
                    O.x1 = F.X(cx + r);
                    O.y1 = F.Y(cy + r);
                    O.x2 = F.X(cx - r);
                    O.y2 = F.Y(cy - r);
                    O.a1 = 2 * std::numbers::pi - v[3] * std::numbers::pi / 180;
                    O.a2 = 2 * std::numbers::pi - v[4] * std::numbers::pi / 180;
                } else {
                    O.Kind = rskELLIPSE;
                    O.x1 = F.X(cx - r);
                    O.y1 = F.Y(cy - r);
                    O.x2 = F.X(cx + r);
                    O.y2 = F.Y(cy + r);
                }
            } else {
                continue;
            }
            Store.AddObjectFromRecord(O);
        }
    } catch (const EDxfNumber&) {
        return false;
    }
    return true;
}

} // namespace rs
