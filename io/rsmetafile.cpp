// Metafile bytes and header sizing.
#include "rsmetafile.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "classes.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsstreams.h"

namespace rs {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEmfSignature = 0x464D4520;   // " EMF"
constexpr uint32_t kEmfPlusComment = 0x2B464D45; // "EMF+"
constexpr uint32_t EMR_HEADER = 1;
constexpr uint32_t EMR_EOF = 14;
constexpr uint32_t EMR_COMMENT = 70;
constexpr uint16_t META_SETWINDOWEXT = 0x020C;
// Metafiles larger than this are not read (far beyond any drawing a file holds).
constexpr int64_t kMaxMetafileBytes = int64_t{1} << 30;

// A side in pixels: never negative.
int32_t ClampSide(double v) {
    return std::max(0, RoundToInt32(v));
}

struct TSized {
    TRSMetafileKind Kind = TRSMetafileKind::rsmkNone;
    double Width = 0;
    double Height = 0;
};

// EMF: the picture frame (hundredths of millimetres, inclusive) at the default resolution.
// An EMF whose first EMF+ header says it is not dual has nothing we can play.
bool SizeEMF(const uint8_t* d, size_t n, TSized& s) {
    const uint32_t hsize = MetaU32(d, n, 4);
    if (n < 88 || hsize < 88 || hsize > n || hsize % 4 != 0 || MetaU32(d, n, 40) != kEmfSignature)
        return false;
    const int64_t fl = MetaI32(d, n, 24), ft = MetaI32(d, n, 28);
    const int64_t fr = MetaI32(d, n, 32), fb = MetaI32(d, n, 36);
    const TRSRastrumGlobalSettings& g = *GetGlobalSettings();
    s.Kind = TRSMetafileKind::rsmkEMF;
    s.Width = static_cast<double>(fr - fl) * std::max(g.DefaultDPIX(), 1) / 2540.0;
    s.Height = static_cast<double>(fb - ft) * std::max(g.DefaultDPIY(), 1) / 2540.0;
    // Look at the first comment records for an EMF+ header.
    size_t at = hsize;
    for (int i = 0; i < 16 && at + 8 <= n; ++i) {
        const uint32_t type = MetaU32(d, n, at), size = MetaU32(d, n, at + 4);
        if (size < 8 || size % 4 != 0 || size > n - at || type == EMR_EOF)
            break;
        if (type == EMR_COMMENT && size >= 24 && MetaU32(d, n, at + 12) == kEmfPlusComment) {
            if (MetaU16(d, n, at + 16) == 0x4001)
                return (MetaU16(d, n, at + 18) & 1) != 0; // the dual flag
        }
        at += size;
    }
    return true;
}

// WMF: a placeable header's box, else the first window extent, in the file's logical units.
bool SizeWMF(const uint8_t* d, size_t n, TSized& s) {
    size_t at = 0;
    bool placed = false;
    if (MetaU32(d, n, 0) == kPlaceableKey) {
        if (n < 22 + 18)
            return false;
        const int32_t inch = MetaU16(d, n, 14);
        if (inch == 0)
            return false;
        // The box in its own units: the header's resolution is its units an inch, so the
        // picture is as many pixels as the box has units (whatever the default resolution).
        s.Width = MetaI16(d, n, 10) - MetaI16(d, n, 6);
        s.Height = MetaI16(d, n, 12) - MetaI16(d, n, 8);
        placed = true;
        at = 22;
    }
    const uint16_t type = MetaU16(d, n, at), hsize = MetaU16(d, n, at + 2);
    if (n - at < 18 || (type != 1 && type != 2) || hsize != 9)
        return false;
    s.Kind = TRSMetafileKind::rsmkWMF;
    if (placed)
        return true;
    // Records: size in words (32 bits), function (16 bits), parameters.
    at += 18;
    while (at + 6 <= n) {
        const uint64_t words = MetaU32(d, n, at);
        const uint16_t fn = MetaU16(d, n, at + 4);
        if (words < 3 || words > (n - at) / 2 || fn == 0)
            break;
        if (fn == META_SETWINDOWEXT && words >= 5) {
            s.Width = std::abs(static_cast<int>(MetaI16(d, n, at + 8)));
            s.Height = std::abs(static_cast<int>(MetaI16(d, n, at + 6)));
            break;
        }
        at += words * 2;
    }
    return true;
}

} // namespace

uint32_t MetaU32(const uint8_t* Data, size_t Size, size_t At) {
    if (At > Size || Size - At < 4)
        return 0;
    return uint32_t{Data[At]} | uint32_t{Data[At + 1]} << 8 | uint32_t{Data[At + 2]} << 16 |
           uint32_t{Data[At + 3]} << 24;
}

uint16_t MetaU16(const uint8_t* Data, size_t Size, size_t At) {
    if (At > Size || Size - At < 2)
        return 0;
    return static_cast<uint16_t>(Data[At] | Data[At + 1] << 8);
}

void TRSMetafile::Clear() {
    fBytes.clear();
    fKind = TRSMetafileKind::rsmkNone;
    fWidth = fHeight = 0;
}

bool TRSMetafile::LoadFromBytes(std::vector<uint8_t> Bytes) {
    Clear();
    const uint8_t* d = Bytes.data();
    const size_t n = Bytes.size();
    TSized s;
    const bool ok = MetaU32(d, n, 0) == EMR_HEADER ? SizeEMF(d, n, s) : SizeWMF(d, n, s);
    if (!ok || s.Kind == TRSMetafileKind::rsmkNone)
        return false;
    fBytes = std::move(Bytes);
    fKind = s.Kind;
    fWidth = ClampSide(s.Width);
    fHeight = ClampSide(s.Height);
    return true;
}

bool TRSMetafile::LoadFromStream(TStream& Stream) {
    const int64_t left = Stream.Size() - Stream.Position();
    if (left <= 0 || left > kMaxMetafileBytes) {
        Clear();
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(left));
    if (Stream.Read(bytes.data(), left) != left) {
        Clear();
        return false;
    }
    return LoadFromBytes(std::move(bytes));
}

bool TRSMetafile::LoadFromFile(const std::string& FileName) {
    TRSWideFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    return LoadFromStream(file);
}

namespace {
TRSMetafilePlayer& PlayerSlot() {
    static TRSMetafilePlayer Player;
    return Player;
}
} // namespace

void SetMetafilePlayer(TRSMetafilePlayer Player) {
    PlayerSlot() = std::move(Player);
}
const TRSMetafilePlayer& MetafilePlayer() {
    return PlayerSlot();
}

} // namespace rs
