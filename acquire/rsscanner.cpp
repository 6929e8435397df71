// Scanning through the scanner library.
#include "rsscanner.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "rstwainxfer.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

namespace {

// Whole rows per read: at least a mebibyte a call, as the engine's buffered transfer moves.
constexpr int64_t kReadBlock = 1 << 20;
// A page larger than this many bytes of samples is not a scan but a broken device answer.
constexpr int64_t kMaxPageBytes = int64_t(1) << 32;
const char kNoImageParameters[] = "The scanner sent image parameters that describe no image";
const char kNoImage[] = "The scanner sent no image";
// Empty answers in a row after which a device counts as having stopped.
constexpr int32_t kMaxEmptyReads = 1000;

// Only S is upper-cased, so Part must already be in capitals: "adf" as Part would find nothing,
// even in "adf".
bool Contains(const std::string& S, const char* Part) {
    return UpperCase(S).find(Part) != std::string::npos;
}

// The device's value at the point of its range where Value lies in [From, To].
double MapToRange(const TScanOption& O, double Value, double From, double To) {
    // The clamp keeps an out-of-range setting at the end of the device's range. A brightness of
    // 500 in [-1000, 1000] gives t = 0.75, which on a device range of -100 to 100 becomes 50. From
    // and To must differ, since their distance is the divisor.
    const double t = std::clamp((Value - From) / (To - From), 0.0, 1.0);
    return O.Min + t * (O.Max - O.Min);
}

// The first text of a list option that Pick accepts, or empty.
template <typename F> std::string PickText(const TScanOption& O, F Pick) {
    // The first match wins, so the order in which the device lists its texts decides between
    // several that fit.
    for (const std::string& t : O.Texts)
        if (Pick(t))
            return t;
    return {};
}

// How a status of the device ends a page or a batch.
TRSScanEnd EndOf(TScanStatus S) {
    switch (S) {
    case TScanStatus::tsGood:
    case TScanStatus::tsEndOfFrame:
        return TRSScanEnd::rsseDone;
    case TScanStatus::tsJammed:
        return TRSScanEnd::rsseJammed;
    case TScanStatus::tsNoDocuments:
        return TRSScanEnd::rsseFeederEmpty;
    case TScanStatus::tsCancelled:
        return TRSScanEnd::rsseCancelled;
    // Any status not named above counts as a failure, so a new status stays an error until it gets
    // a case here.
    default:
        return TRSScanEnd::rsseFailed;
    }
}

// Finds the feeder entry whose duplex wording matches Duplex exactly. With "Flatbed", "ADF" and
// "ADF Duplex" on offer, false picks "ADF" and true picks "ADF Duplex"; a list without such an
// entry gives an empty text.
std::string FeederText(const TScanOption& Source, bool Duplex) {
    return PickText(Source, [&](const std::string& t) {
        const bool feeder = Contains(t, "ADF") || Contains(t, "FEEDER");
        return feeder && Contains(t, "DUPLEX") == Duplex;
    });
}

} // namespace

// A and B are compared as they stand against the upper-cased S, so both must be given in capitals.
// A null B leaves A as the only test.
bool ScanTextHolds(const std::string& S, const char* A, const char* B) {
    const std::string u = UpperCase(S);
    return u.find(A) != std::string::npos || (B && u.find(B) != std::string::npos);
}

std::vector<TScannerInfo> TRSScanner::Sources() {
    return TScanner::List(true);
}

// The device held before is given up first, so after a failed call no device is open, not even the
// old one.
bool TRSScanner::Open(const std::string& DeviceName) {
    Close();
    TScanStatus s = TScanStatus::tsGood;
    fDevice = TScanner::Open(DeviceName, s);
    if (!fDevice) {
        fLastErrorStr = ScanStatusText(s);
        return false;
    }
    fLastErrorStr.clear();
    return true;
}

void TRSScanner::Close() {
    fDevice.reset();
}

// Records the text and hands End back, so that a caller can set the error and leave in one return
// statement.
TRSScanEnd TRSScanner::Fail(TRSScanEnd End, const std::string& Text) {
    fLastErrorStr = Text;
    return End;
}

// Sends one number to the device. An option that is missing, inactive or read-only counts as
// success, which lets Apply pass on whatever FindOption returned without testing it first; only a
// refusal by the device gives false.
bool TRSScanner::SetOption(const TScanOption& O, double Value) {
    if (O.Index < 0 || !O.Active || !O.Settable)
        return true;
    const TScanStatus s = fDevice->SetNumber(O.Name, Value);
    if (s == TScanStatus::tsGood)
        return true;
    fLastErrorStr = O.Name + ": " + ScanStatusText(s);
    return false;
}

// The order of the blocks matters: source, mode, depth, resolution and then the area, because an
// earlier option can change what a later one offers. Each option is therefore looked up just
// before its block uses it and not once at the start.
bool TRSScanner::Apply(const TRSScanSettings& S) {
    if (!fDevice) {
        fLastErrorStr = ScanStatusText(TScanStatus::tsInvalid);
        return false;
    }
    // Turns false at the first refusal and stays so while the remaining settings are still sent.
    // The error text is overwritten by a later refusal.
    bool ok = true;
    fLastErrorStr.clear();
    // The source first: a feeder may have another bed size, so the area comes after it.
    if (const TScanOption src = fDevice->FindOption("source"); src.Index >= 0 && src.Active) {
        std::string want;
        // Duplex counts only together with the feeder. When the device lists no duplex feeder
        // entry, the next step falls back to the single-sided one without reporting an error.
        if (S.FeederEnabled && S.DuplexEnabled)
            want = FeederText(src, true);
        if (S.FeederEnabled && want.empty())
            want = FeederText(src, false);
        if (!S.FeederEnabled)
            want = PickText(src, [](const std::string& t) { return Contains(t, "FLATBED"); });
        // An empty want means that no source text fitted, and the device then keeps the source it
        // has.
        if (!want.empty() && fDevice->SetText("source", want) != TScanStatus::tsGood) {
            fLastErrorStr = "source: " + want;
            ok = false;
        }
    }
    // Pixel type: the mode, then the depth (a mode change resets the depths offered).
    if (S.PixelType != TRSAcquirePixelType::rsapOther) {
        using enum TRSAcquirePixelType;
        const bool colour = S.PixelType == rsapFullColor || S.PixelType == rsapFullColor16;
        // The depth is per sample and not per pixel: 16-bit colour asks for 16, not 48, and plain
        // colour for 8.
        const int32_t depth = S.PixelType == rsapMonochrome                                         ? 1
                              : S.PixelType == rsap16BitGrayScale || S.PixelType == rsapFullColor16 ? 16
                                                                                                    : 8;
        const TScanOption mode = fDevice->FindOption("mode");
        std::string want;
        if (S.PixelType == rsapMonochrome)
            want = PickText(mode, [](const std::string& t) {
                return Contains(t, "LINEART") || Contains(t, "BINARY") || Contains(t, "BLACK");
            });
        // Also the second chance for monochrome: without a line-art mode, colour is false here, so
        // a grey mode is chosen and the depth of 1 sent below makes it one bit.
        if (want.empty())
            want = PickText(mode, [&](const std::string& t) {
                return colour ? Contains(t, "COLOR") || Contains(t, "COLOUR")
                              : Contains(t, "GRAY") || Contains(t, "GREY");
            });
        if (mode.Index >= 0 && !want.empty() && fDevice->SetText("mode", want) != TScanStatus::tsGood) {
            fLastErrorStr = "mode: " + want;
            ok = false;
        }
        // A line-art mode has its one depth; a grey mode gives 1 bit through the depth.
        const TScanOption d = fDevice->FindOption("depth");
        // A depth missing from the device's list is not sent at all, so it does not count as a
        // refusal. A depth option without a list is sent the value and may refuse it.
        if (d.Index >= 0 && d.Active &&
            (d.Constraint != TScanConstraint::scNumbers ||
             std::find(d.Numbers.begin(), d.Numbers.end(), depth) != d.Numbers.end()))
            ok = SetOption(d, depth) && ok;
    }
    // Resolutions: one option for both, or one per axis.
    if (S.XResolution > 0 || S.YResolution > 0) {
        // The per-axis path is taken only when the device has an active x-resolution and the
        // settings name one. Otherwise a single value goes to "resolution", the horizontal one if
        // given and else the vertical.
        const TScanOption x = fDevice->FindOption("x-resolution");
        const TScanOption y = fDevice->FindOption("y-resolution");
        if (x.Index >= 0 && x.Active && S.XResolution > 0) {
            // The call stands before "&& ok" on purpose: the other way round, an earlier refusal
            // would short-circuit and this setting would never be sent.
            ok = SetOption(x, S.XResolution) && ok;
            if (S.YResolution > 0)
                ok = SetOption(y, S.YResolution) && ok;
        } else {
            const double r = S.XResolution > 0 ? S.XResolution : S.YResolution;
            ok = SetOption(fDevice->FindOption("resolution"), r) && ok;
        }
    }
    // Only an option with a range is set, since MapToRange needs its Min and Max. The same holds
    // for contrast and threshold below.
    if (!std::isnan(S.Brightness))
        if (const TScanOption o = fDevice->FindOption("brightness"); o.Constraint == TScanConstraint::scRange)
            ok = SetOption(o, MapToRange(o, S.Brightness, -1000, 1000)) && ok;
    if (!std::isnan(S.Contrast))
        if (const TScanOption o = fDevice->FindOption("contrast"); o.Constraint == TScanConstraint::scRange)
            ok = SetOption(o, MapToRange(o, S.Contrast, -1000, 1000)) && ok;
    if (!std::isnan(S.Threshold))
        if (const TScanOption o = fDevice->FindOption("threshold"); o.Constraint == TScanConstraint::scRange)
            ok = SetOption(o, MapToRange(o, S.Threshold, 0, 255)) && ok;
    if (S.AcquireFrameEnabled) {
        // The area's corners in millimetres, or pixels at the resolution now set.
        double dpi = 0;
        fDevice->GetNumber("resolution", dpi);
        // The far edge of a letter page, 8.5 inches, becomes 215.9 for a device that counts in
        // millimetres, or 2550 for one that counts in pixels at 300 dpi.
        const auto toDevice = [&](const TScanOption& o, double Inches) {
            return o.Unit == TScanOptionUnit::souPixel ? Inches * dpi : Inches * 25.4;
        };
        // The far corner first would be refused while it lies before the near one: the near
        // corner goes to the bed's origin, then the far one, then the near one.
        const char* names[4] = {"tl-x", "tl-y", "br-x", "br-y"};
        // Same order as names, so one index serves the name, the inches and the option: 0 and 1
        // are the near corner, 2 and 3 the far one.
        const double inches[4] = {S.AcquireFrame.Left, S.AcquireFrame.Top, S.AcquireFrame.Right,
                                  S.AcquireFrame.Bottom};
        TScanOption opts[4];
        for (int i = 0; i < 4; ++i)
            opts[i] = fDevice->FindOption(names[i]);
        // This is only preparation for the real values, so its result does not enter ok.
        for (int i : {0, 1})
            if (opts[i].Index >= 0)
                SetOption(opts[i], opts[i].Min);
        // The option is looked up again because setting one corner can change the state of
        // another; the unit for the conversion comes from the first lookup.
        for (int i : {2, 3, 0, 1})
            if (opts[i].Index >= 0)
                ok = SetOption(fDevice->FindOption(names[i]), toDevice(opts[i], inches[i])) && ok;
    }
    return ok;
}

double TRSScanner::PhysicalWidth() {
    const TScanOption o = fDevice ? fDevice->FindOption("br-x") : TScanOption{};
    return o.Constraint == TScanConstraint::scRange && o.Unit == TScanOptionUnit::souMM ? o.Max / 25.4 : 0;
}

double TRSScanner::PhysicalHeight() {
    const TScanOption o = fDevice ? fDevice->FindOption("br-y") : TScanOption{};
    return o.Constraint == TScanConstraint::scRange && o.Unit == TScanOptionUnit::souMM ? o.Max / 25.4 : 0;
}

bool TRSScanner::FeederSupported() {
    const TScanOption o = fDevice ? fDevice->FindOption("source") : TScanOption{};
    return !FeederText(o, false).empty();
}

// Answers from the modes and depths offered at this moment, without changing the device. The depth
// list is the one that belongs to the mode now set.
bool TRSScanner::IsPixelTypeSupported(TRSAcquirePixelType T) {
    using enum TRSAcquirePixelType;
    if (T == rsapOther)
        return true;
    if (!fDevice)
        return false;
    const TScanOption mode = fDevice->FindOption("mode");
    const TScanOption depth = fDevice->FindOption("depth");
    // Only an explicit list of depths proves that one is there; a depth option with another kind
    // of constraint answers false.
    const auto hasDepth = [&](double D) {
        return depth.Constraint == TScanConstraint::scNumbers &&
               std::find(depth.Numbers.begin(), depth.Numbers.end(), D) != depth.Numbers.end();
    };
    const auto hasMode = [&](const char* A, const char* B) {
        return !PickText(mode, [&](const std::string& t) {
                    return Contains(t, A) || Contains(t, B);
                }).empty();
    };
    switch (T) {
    case rsapMonochrome:
        // Follows the two ways Apply can get one bit: a line-art mode, or a grey mode at depth 1.
        return hasMode("LINEART", "BINARY") || (hasMode("GRAY", "GREY") && hasDepth(1));
    case rsap8BitGrayScale:
        return hasMode("GRAY", "GREY");
    case rsap16BitGrayScale:
        return hasMode("GRAY", "GREY") && hasDepth(16);
    case rsapFullColor:
        return hasMode("COLOR", "COLOUR");
    case rsapFullColor16:
        return hasMode("COLOR", "COLOUR") && hasDepth(16);
    default:
        return false;
    }
}

// Needs an open device, which both callers check first. The horizontal value comes from
// "x-resolution", else from "resolution", else it is 0; the vertical one falls back to the
// horizontal. Either pointer may be null.
void TRSScanner::Resolution(int32_t* DpiX, int32_t* DpiY) {
    double x = 0, y = 0;
    if (fDevice->GetNumber("x-resolution", x) != TScanStatus::tsGood &&
        fDevice->GetNumber("resolution", x) != TScanStatus::tsGood)
        x = 0;
    if (fDevice->GetNumber("y-resolution", y) != TScanStatus::tsGood)
        y = x;
    if (DpiX)
        *DpiX = static_cast<int32_t>(std::clamp(std::nearbyint(x), 0.0, 1e6));
    if (DpiY)
        *DpiY = static_cast<int32_t>(std::clamp(std::nearbyint(y), 0.0, 1e6));
}

// Reads one frame to its end, collecting bytes of any portion size and handing them to Put as
// whole rows. Rows receives the number delivered, which can be less than the announced height. On
// a device error, a stalled device, a refusing sink or an abort it cancels the device and sets the
// error text itself, so callers just return the result. BytesPerLine must be above 0, as it is a
// divisor here.
TRSScanEnd TRSScanner::ReadRows(const TScanParameters& p, const TRowSink& Put,
                                const std::function<void(int64_t)>& OnRows, const bool* Aborting,
                                int64_t& Rows) {
    const int64_t bpl = p.BytesPerLine;
    const bool known = p.Lines > 0;
    // The size is a whole number of rows, so a full buffer ends on a row boundary. With 2550 bytes
    // a row that is 411 rows or 1,048,050 bytes; a row longer than kReadBlock still gets a buffer
    // of one row.
    std::vector<uint8_t> buf(static_cast<size_t>(std::max<int64_t>(1, kReadBlock / bpl) * bpl));
    size_t have = 0;
    int32_t empty = 0;
    Rows = 0;
    for (;;) {
        int32_t got = 0;
        const TScanStatus s = fDevice->Read(
            buf.data() + have, static_cast<int32_t>(std::min<size_t>(buf.size() - have, INT_MAX)), got);
        // Checked before got is used. Rows gathered in the buffer but not yet handed over are
        // dropped with the failed frame.
        if (s != TScanStatus::tsGood && s != TScanStatus::tsEndOfFrame) {
            fDevice->Cancel();
            return Fail(EndOf(s), ScanStatusText(s));
        }
        have += static_cast<size_t>(got);
        // A device that keeps answering with nothing (neither data nor the end) is not waited
        // for without end: a blocking read that returns empty has nothing more to give.
        empty = got > 0 ? 0 : empty + 1;
        // The last status matters too: an empty answer that also reports the end of the frame is a
        // normal finish and not a stall.
        if (empty > kMaxEmptyReads && s == TScanStatus::tsGood) {
            fDevice->Cancel();
            return Fail(TRSScanEnd::rsseFailed, "The scanner stopped sending data");
        }
        const bool end = s == TScanStatus::tsEndOfFrame;
        // Put is called only for a full buffer or at the end, not for each read, so small portions
        // do not cost a call each.
        if (have == buf.size() || end) {
            // The division drops a part row left at the end of the frame: 1050 bytes at 100 a row
            // give 10 rows.
            int64_t rows = static_cast<int64_t>(have) / bpl;
            if (known)
                rows = std::min<int64_t>(rows, p.Lines - Rows);
            if (rows > 0) {
                if (!Put(buf.data(), rows, Rows)) {
                    fDevice->Cancel();
                    return Fail(TRSScanEnd::rsseFailed, ScanStatusText(TScanStatus::tsNoMemory));
                }
                Rows += rows;
            }
            // A part row stays for the next read; rows past the announced height are dropped.
            const size_t used = static_cast<size_t>(std::max<int64_t>(rows, 0) * bpl);
            // Once the announced height is reached, everything further is discarded, but reading
            // goes on until the device reports the end of the frame.
            const size_t rest = known && Rows >= p.Lines ? 0 : have - used;
            std::memmove(buf.data(), buf.data() + used, rest);
            have = rest;
        }
        // Runs after every read, so the same count can come several times in a row; the progress
        // lambdas filter out repeats.
        if (OnRows)
            OnRows(Rows);
        // Looked at after each read, so an abort takes effect once the current read has returned.
        if (Aborting && *Aborting) {
            fDevice->Cancel();
            return Fail(TRSScanEnd::rsseCancelled, ScanStatusText(TScanStatus::tsCancelled));
        }
        if (end)
            return TRSScanEnd::rsseDone;
    }
}

// Needs a started device. Chooses between two paths: with a known height, the bitmap is allocated
// first and rows go straight into it; with an unknown one, the rows are held in memory until their
// count gives the height. Single-colour frames go to ReadPlanes instead.
TRSScanEnd TRSScanner::ReadFrame(TRSBitmap& Bitmap, bool Native, const TRSProgressEvent& OnProgress,
                                 const bool* Aborting) {
    TScanParameters p;
    if (const TScanStatus s = fDevice->Parameters(p); s != TScanStatus::tsGood)
        return Fail(TRSScanEnd::rsseFailed, ScanStatusText(s));
    if (p.Format != TScanFrameFormat::sffGray && p.Format != TScanFrameFormat::sffRGB)
        return ReadPlanes(Bitmap, Native, p, OnProgress, Aborting);
    // One pass of grey or colour samples of 1, 8 or 16 bits, rows that hold their pixels, a
    // height known or -1.
    const int32_t channels = p.Format == TScanFrameFormat::sffRGB ? 3 : 1;
    const int32_t bits = p.Depth * channels;
    // Everything below relies on these limits, so they are tested before any allocation. A 1-bit
    // row of 2550 pixels needs (2550 + 7) / 8 = 319 bytes, and BytesPerLine may be larger because
    // of padding but not smaller. The products are taken in 64 bits so that they cannot overflow.
    if ((p.Depth != 1 && p.Depth != 8 && p.Depth != 16) || (p.Depth == 1 && channels != 1) ||
        p.PixelsPerLine <= 0 || p.BytesPerLine <= 0 ||
        (static_cast<int64_t>(p.PixelsPerLine) * bits + 7) / 8 > p.BytesPerLine || p.Lines < -1 ||
        p.Lines == 0 || static_cast<int64_t>(p.BytesPerLine) * std::max(p.Lines, 1) > kMaxPageBytes)
        return Fail(TRSScanEnd::rsseFailed, kNoImageParameters);
    using F = TRSPixelFormat;
    // One bit is tested first because it stays rs1g in both modes; only then does a missing Native
    // turn the rest into rs24RGB.
    const F format = bits == 1    ? F::rs1g
                     : !Native    ? F::rs24RGB
                     : bits == 8  ? F::rs8g
                     : bits == 16 ? F::rs16g
                     : bits == 24 ? F::rs24RGB
                                  : F::rs48RGB;
    const int64_t bpl = p.BytesPerLine;
    const bool known = p.Lines > 0;
    if (known && !Bitmap.Allocate(p.PixelsPerLine, p.Lines, format))
        return Fail(TRSScanEnd::rsseFailed, ScanStatusText(TScanStatus::tsNoMemory));
    TRSTwainReceivedRect received;
    // Whole rows of Data into the bitmap from row At: 1-bit rows turned to set bits white.
    const auto put = [&](uint8_t* Data, int64_t Rows, int64_t At) {
        if (bits == 1)
            for (int64_t i = 0; i < Rows * bpl; ++i)
                Data[i] = static_cast<uint8_t>(~Data[i]);
        for (int64_t done = 0; done < Rows;) {
            // A strip's byte count is 32 bits: long held pages go in parts.
            const int64_t n = std::min<int64_t>(Rows - done, std::max<int64_t>(1, (int64_t(1) << 30) / bpl));
            TW_IMAGEMEMXFER x;
            x.BytesPerRow = static_cast<uint32_t>(bpl);
            x.Columns = static_cast<uint32_t>(p.PixelsPerLine);
            x.Rows = static_cast<uint32_t>(n);
            x.YOffset = static_cast<uint32_t>(At + done);
            x.BytesWritten = static_cast<uint32_t>(n * bpl);
            x.Memory.Length = x.BytesWritten;
            x.Memory.TheMem = Data + done * bpl;
            // Each strip also updates received, which TwainFixBitmapSize needs at the end to cut
            // the bitmap to what arrived.
            TwainCopyBuffer(Bitmap, bits, Native, x, received);
            done += n;
        }
        return true;
    };
    std::vector<uint8_t> held; // the rows of a page whose height comes only at its end
    // The bytes are copied because ReadRows reuses its buffer. With no height announced, the limit
    // on the page's size can only be applied here, as the rows come in.
    const auto hold = [&](uint8_t* Data, int64_t Rows, int64_t) {
        if (static_cast<int64_t>(held.size()) + Rows * bpl > kMaxPageBytes)
            return false;
        held.insert(held.end(), Data, Data + Rows * bpl);
        return true;
    };
    int32_t lastPer = -1;
    const auto progress = [&](int64_t Row) {
        // Divides by p.Lines, so it is handed over only for a known height. Row 411 of 3300 gives
        // 12; starting lastPer at -1 lets 0 be reported as well.
        const auto per = static_cast<int32_t>(Row * 100 / p.Lines);
        if (per != lastPer)
            OnProgress(nullptr, per);
        lastPer = per;
    };
    int64_t row = 0;
    if (const TRSScanEnd e =
            known ? ReadRows(p, put, OnProgress ? std::function<void(int64_t)>(progress) : nullptr, Aborting,
                             row)
                  : ReadRows(p, hold, nullptr, Aborting, row);
        e != TRSScanEnd::rsseDone)
        return e;
    if (!known) {
        // The row count is tested before it becomes the bitmap's height: zero rows are no image,
        // and more than INT_MAX would not survive the cast.
        if (row == 0 || row > INT_MAX || !Bitmap.Allocate(p.PixelsPerLine, static_cast<int32_t>(row), format))
            return Fail(TRSScanEnd::rsseFailed, kNoImage);
        put(held.data(), row, 0);
    }
    if (!TwainFixBitmapSize(Bitmap, received))
        return Fail(TRSScanEnd::rsseFailed, kNoImage);
    return TRSScanEnd::rsseDone;
}

// Takes p by value because each further frame's parameters are read into it, while w, h and depth
// keep those of the first frame for comparison.
TRSScanEnd TRSScanner::ReadPlanes(TRSBitmap& Bitmap, bool Native, TScanParameters p,
                                  const TRSProgressEvent& OnProgress, const bool* Aborting) {
    // Three frames of one colour each (a three-pass scanner), in the order the scanner chooses,
    // all of one size and depth, each filling its channel of the one bitmap.
    const int32_t w = p.PixelsPerLine, h = p.Lines, depth = p.Depth;
    using F = TRSPixelFormat;
    const F format = depth == 16 && Native ? F::rs48RGB : F::rs24RGB;
    int64_t rowsAll = h;
    int32_t lastPer = -1;
    for (int32_t frame = 0;; ++frame) {
        // Fails on a fourth frame, which stops a device that never marks its last one, and on a
        // frame that is not a single colour.
        if (frame >= 3 || (p.Format != TScanFrameFormat::sffRed && p.Format != TScanFrameFormat::sffGreen &&
                           p.Format != TScanFrameFormat::sffBlue))
            return Fail(TRSScanEnd::rsseFailed, kNoImageParameters);
        // Run for every frame: a later one of another size or depth would not fit the bitmap
        // allocated for the first. The height must be known here, unlike in ReadFrame.
        if ((depth != 8 && depth != 16) || w <= 0 || h <= 0 || p.Depth != depth || p.PixelsPerLine != w ||
            p.Lines != h || static_cast<int64_t>(w) * depth / 8 > p.BytesPerLine ||
            static_cast<int64_t>(p.BytesPerLine) * h > kMaxPageBytes)
            return Fail(TRSScanEnd::rsseFailed, kNoImageParameters);
        // Allocated once only, since the later frames add their channel to the pixels already
        // there.
        if (frame == 0 && !Bitmap.Allocate(w, h, format))
            return Fail(TRSScanEnd::rsseFailed, ScanStatusText(TScanStatus::tsNoMemory));
        // Gives 0, 1 or 2 for red, green and blue, which needs the three enum values to follow one
        // another in that order.
        const int32_t channel =
            static_cast<int32_t>(p.Format) - static_cast<int32_t>(TScanFrameFormat::sffRed);
        const int64_t bpl = p.BytesPerLine;
        const auto put = [&](uint8_t* Data, int64_t Rows, int64_t At) {
            for (int64_t r = 0; r < Rows; ++r) {
                const uint8_t* src = Data + r * bpl;
                auto* dest = static_cast<uint8_t*>(Bitmap.GetScanLine(static_cast<int32_t>(At + r)));
                for (int32_t x = 0; x < w; ++x) {
                    uint16_t v = src[x];
                    // Copied byte by byte with memcpy, as a row need not start at an address
                    // aligned for uint16_t.
                    if (depth == 16)
                        std::memcpy(&v, src + 2 * static_cast<size_t>(x), 2);
                    // The two formats order their channels differently: rs48RGB has red first, at
                    // byte 0, while rs24RGB has blue first and red at byte 2. A 16-bit sample
                    // keeps only its high byte in rs24RGB, so 0xABCD becomes 0xAB.
                    if (format == F::rs48RGB)
                        std::memcpy(dest + 6 * static_cast<size_t>(x) + 2 * channel, &v, 2);
                    else
                        dest[3 * static_cast<size_t>(x) + 2 - channel] =
                            static_cast<uint8_t>(depth == 16 ? v >> 8 : v);
                }
            }
            return true;
        };
        const auto progress = [&](int64_t Row) {
            // Each frame is a third of the whole: halfway through the second one, (100 + 50) / 3
            // gives 50.
            const auto per = static_cast<int32_t>((frame * 100 + Row * 100 / h) / 3);
            if (per != lastPer)
                OnProgress(nullptr, per);
            lastPer = per;
        };
        int64_t rows = 0;
        if (const TRSScanEnd e = ReadRows(
                p, put, OnProgress ? std::function<void(int64_t)>(progress) : nullptr, Aborting, rows);
            e != TRSScanEnd::rsseDone)
            return e;
        // The shortest frame decides the height: 3300, 3300 and 3290 rows give 3290, as the rows
        // below would lack a colour.
        rowsAll = std::min(rowsAll, rows);
        if (p.LastFrame)
            break;
        // Each colour needs its own Start, followed by fresh parameters. It comes after the
        // LastFrame test so that no frame beyond the page is begun.
        if (const TScanStatus s = fDevice->Start(); s != TScanStatus::tsGood)
            return Fail(EndOf(s), ScanStatusText(s));
        if (const TScanStatus s = fDevice->Parameters(p); s != TScanStatus::tsGood)
            return Fail(TRSScanEnd::rsseFailed, ScanStatusText(s));
    }
    // Only the rows every colour reached.
    TRSTwainReceivedRect received;
    received.Left = received.Top = 0;
    // Right and Bottom are inclusive, hence the -1: 3290 rows end at Bottom 3289.
    received.Right = w - 1;
    received.Bottom = static_cast<int32_t>(rowsAll) - 1;
    if (rowsAll <= 0 || !TwainFixBitmapSize(Bitmap, received))
        return Fail(TRSScanEnd::rsseFailed, kNoImage);
    return TRSScanEnd::rsseDone;
}

// Reads the resolution, starts the device, reads one frame set and cancels. DpiX and DpiY are
// filled before the start, so they hold values even when the page then fails.
TRSScanEnd TRSScanner::AcquirePage(TRSBitmap& Bitmap, bool NativePixelFormat,
                                   const TRSProgressEvent& OnProgress, const bool* Aborting, int32_t* DpiX,
                                   int32_t* DpiY) {
    if (!fDevice)
        return Fail(TRSScanEnd::rsseFailed, ScanStatusText(TScanStatus::tsInvalid));
    fLastErrorStr.clear();
    Resolution(DpiX, DpiY);
    const TScanStatus s = fDevice->Start();
    if (s != TScanStatus::tsGood) {
        fDevice->Cancel();
        return Fail(EndOf(s), ScanStatusText(s));
    }
    const TRSScanEnd end = ReadFrame(Bitmap, NativePixelFormat, OnProgress, Aborting);
    // One page: the rest of a feeder's batch is not asked for.
    fDevice->Cancel();
    return end;
}

// The result counts complete pages even when the batch ends badly, so a caller has to look at both
// it and End: a jam on the fourth sheet returns 3 with rsseJammed.
int32_t TRSScanner::AcquireBatch(const TRSMultiCallBack& OnGetImage, bool NativePixelFormat,
                                 const TRSProgressEvent& OnProgress, const bool* Aborting, TRSScanEnd& End) {
    End = TRSScanEnd::rsseFailed;
    if (!fDevice) {
        fLastErrorStr = ScanStatusText(TScanStatus::tsInvalid);
        return 0;
    }
    fLastErrorStr.clear();
    int32_t pages = 0;
    int32_t dpiX = 0, dpiY = 0;
    // Read once before the first page; every page of the batch is reported with these values.
    Resolution(&dpiX, &dpiY);
    std::string source;
    fDevice->GetText("source", source);
    // Taken from the device's present source and not from the settings, so it also holds when
    // Apply was not called or found no feeder.
    const bool feeder = Contains(source, "ADF") || Contains(source, "FEEDER");
    for (;;) {
        if (Aborting && *Aborting) {
            End = Fail(TRSScanEnd::rsseCancelled, ScanStatusText(TScanStatus::tsCancelled));
            break;
        }
        const TScanStatus s = fDevice->Start();
        // The usual way out for a feeder: with no sheet left, Start fails and End becomes
        // rsseFeederEmpty. The error text is set in this case too.
        if (s != TScanStatus::tsGood) {
            End = EndOf(s);
            fLastErrorStr = ScanStatusText(s);
            break;
        }
        // Lives for one turn of the loop only, so the callback must not keep the pointer it is
        // given.
        TRSBitmap page;
        End = ReadFrame(page, NativePixelFormat, OnProgress, Aborting);
        // A page that broke off is neither counted nor passed on, and End keeps the reason from
        // ReadFrame.
        if (End != TRSScanEnd::rsseDone)
            break;
        ++pages;
        if (OnGetImage) {
            TObject* params = nullptr;
            OnGetImage(&page, params, dpiX, dpiY);
        }
        // Without this stop, a flatbed would scan the same sheet again and again.
        if (!feeder) {
            End = TRSScanEnd::rsseDone;
            break;
        }
    }
    // Every way out of the loop ends here. Between pages there is no Cancel, so the feeder's batch
    // stays open until the last one.
    fDevice->Cancel();
    return pages;
}

} // namespace rs
