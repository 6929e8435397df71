// The scanner library's devices as the scanner engine's source manager and sources: the
// triplets the engine sends are answered from a device's options and frames.
//
// Sources are the devices the library lists, named "Vendor Model (device)". Capabilities are
// read from the standard options (resolution, mode and depth as pixel type and depth,
// brightness and contrast on -1000..1000, threshold on 0..255, the bed from the scan area's
// limits, feeder and duplex from the source list) and what the engine sets is gathered and
// sent to the device when the source is enabled. Enabling starts a batch: the source tells
// that a transfer is ready, gives the frame's information (a height of -1 while a hand
// scanner does not know it; the rows it gave once the frame ended), memory strips of whole
// rows as the library reads them, or the page whole as a bitmap; the end of a transfer asks a
// feeder for its next page, and a page that cannot start ends the batch (an empty feeder) or
// fails the next information with the feeder's condition (a jam). Then the source asks to be
// closed. A settings-only enable confirms at once (the library shows no dialog) and the
// source's settings are the option values written as "name=value" lines.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>

#include "rsdibhelpers.h"
#include "rsscanner.h"
#include "rstwain.h"
#include "sysutils.h"

namespace rs {

using namespace twain;

namespace {

// Empty answers in a row after which a device counts as having stopped.
constexpr int32_t kSaneMaxEmptyReads = 1000;

uint16_t ConditionOf(TScanStatus S) {
    switch (S) {
    case TScanStatus::tsJammed:
        return TWCC_PAPERJAM;
    case TScanStatus::tsNoDocuments:
        return TWCC_NOMEDIA;
    case TScanStatus::tsNoMemory:
        return TWCC_LOWMEMORY;
    case TScanStatus::tsInvalid:
        return TWCC_BADVALUE;
    default:
        return TWCC_BUMMER;
    }
}

class TSaneTwain : public TwainTransport {
  public:
    explicit TSaneTwain(TRSSaneDevices Devices) : fDevs(std::move(Devices)) {}
    uint16_t Entry(TW_IDENTITY*, TW_IDENTITY* Dest, uint32_t, uint16_t DAT, uint16_t MSG,
                   void* pData) override {
        if (DAT == DAT_STATUS) {
            auto* st = static_cast<TW_STATUS*>(pData);
            st->ConditionCode = fCondition;
            st->Text = fText;
            return TWRC_SUCCESS;
        }
        if (!Dest)
            return Manager(DAT, MSG, pData);
        if (!fScanner.IsOpen())
            return Fail(TWCC_SEQERROR);
        switch (DAT) {
        case DAT_CAPABILITY:
            return MSG == MSG_GET ? GetCap(*static_cast<TW_CAPABILITY*>(pData))
                                  : SetCap(*static_cast<TW_CAPABILITY*>(pData));
        case DAT_IMAGELAYOUT:
            return Layout(MSG, *static_cast<TW_IMAGELAYOUT*>(pData));
        case DAT_CUSTOMDSDATA:
            return CustomData(MSG, *static_cast<TW_CUSTOMDSDATA*>(pData));
        case DAT_USERINTERFACE:
            return UserInterface(MSG);
        case DAT_EVENT: {
            auto* e = static_cast<TW_EVENT*>(pData);
            e->TWMessage = MSG_NULL;
            if (fEvents.empty())
                return TWRC_NOTDSEVENT;
            e->TWMessage = fEvents.front();
            fEvents.pop_front();
            return TWRC_DSEVENT;
        }
        case DAT_IMAGEINFO:
            return ImageInfo(*static_cast<TW_IMAGEINFO*>(pData));
        case DAT_SETUPMEMXFER: {
            auto* s = static_cast<TW_SETUPMEMXFER*>(pData);
            const uint32_t bpl = static_cast<uint32_t>(std::max<int64_t>(RowBytes(), 1));
            s->MinBufSize = bpl;
            s->MaxBufSize = TWON_DONTCARE32;
            s->Preferred = bpl * std::max<uint32_t>(1, (1u << 20) / bpl);
            return TWRC_SUCCESS;
        }
        case DAT_IMAGEMEMXFER:
            return Strip(*static_cast<TW_IMAGEMEMXFER*>(pData));
        case DAT_IMAGENATIVEXFER:
            return Native(*static_cast<std::vector<uint8_t>*>(pData));
        case DAT_PENDINGXFERS:
            return Pending(MSG, *static_cast<TW_PENDINGXFERS*>(pData));
        default:
            return Fail(TWCC_BADPROTOCOL);
        }
    }

  private:
    uint16_t Fail(uint16_t Condition, const std::string& Text = {}, uint16_t Rc = TWRC_FAILURE) {
        fCondition = Condition;
        fText = Text;
        return Rc;
    }
    uint16_t Failed(TScanStatus S) { return Fail(ConditionOf(S), ScanStatusText(S)); }

    // --- The manager ---
    uint16_t Manager(uint16_t DAT, uint16_t MSG, void* pData) {
        if (DAT == DAT_PARENT) {
            if (MSG == MSG_OPENDSM)
                fDevices = fDevs.List ? fDevs.List() : TRSScanner::Sources();
            return TWRC_SUCCESS;
        }
        if (DAT != DAT_IDENTITY)
            return Fail(TWCC_BADPROTOCOL);
        auto* id = static_cast<TW_IDENTITY*>(pData);
        switch (MSG) {
        case MSG_GETFIRST:
            fCursor = 0;
            [[fallthrough]];
        case MSG_GETNEXT:
            if (fCursor >= fDevices.size())
                return TWRC_ENDOFLIST;
            *id = Identity(fCursor++);
            return TWRC_SUCCESS;
        case MSG_GETDEFAULT:
        case MSG_USERSELECT:
            if (fDevices.empty())
                return Fail(TWCC_NODS);
            *id = Identity(0);
            return TWRC_SUCCESS;
        case MSG_OPENDS: {
            if (fScanner.IsOpen())
                return Fail(TWCC_SEQERROR);
            size_t i = 0;
            while (i < fDevices.size() && !id->ProductName.empty() &&
                   Identity(i).ProductName != id->ProductName)
                ++i;
            if (i >= fDevices.size())
                return Fail(TWCC_NODS);
            if (fDevs.Open)
                fScanner.Attach(fDevs.Open(fDevices[i].Name));
            else
                fScanner.Open(fDevices[i].Name);
            if (!fScanner.IsOpen())
                return Fail(TWCC_NODS, fScanner.LastErrorStr());
            *id = Identity(i);
            fSet = TRSScanSettings();
            fPixelType = -1;
            fSetPending = false;
            fDepth = 0;
            fMech = TWSX_NATIVE;
            fEvents.clear();
            EndFrame();
            return TWRC_SUCCESS;
        }
        case MSG_CLOSEDS:
            EndFrame();
            fScanner.Close();
            return TWRC_SUCCESS;
        default:
            return Fail(TWCC_BADPROTOCOL);
        }
    }
    TW_IDENTITY Identity(size_t I) const {
        const TScannerInfo& d = fDevices[I];
        TW_IDENTITY id;
        id.Id = static_cast<uint32_t>(I + 1);
        id.ProductName = d.Vendor + " " + d.Model + " (" + d.Name + ")";
        id.Manufacturer = d.Vendor.substr(0, 32);
        id.ProductFamily = d.Type.substr(0, 32);
        id.ProtocolMajor = 1;
        id.ProtocolMinor = 9;
        id.SupportedGroups = DG_SUPPORTED;
        return id;
    }

    // --- Capabilities ---
    TScanner& Dev() { return *fScanner.Device(); }

    static uint16_t Answer(TW_CAPABILITY& C, uint16_t ConType, std::vector<uint8_t> Block) {
        C.ConType = ConType;
        C.hContainer = std::move(Block);
        return TWRC_SUCCESS;
    }
    // A number option as a FIX32 container: its range or list, the current value.
    uint16_t Numbers(TW_CAPABILITY& C, const TScanOption& O, double From = NAN, double To = NAN) {
        if (O.Index < 0 || !O.Active)
            return Fail(TWCC_CAPUNSUPPORTED);
        double now = 0;
        Dev().GetNumber(O.Name, now);
        const bool scaled = !std::isnan(From) && O.Constraint == TScanConstraint::scRange && O.Max > O.Min;
        const auto put = [&](double V) {
            return Fix32Bits(scaled ? From + (V - O.Min) / (O.Max - O.Min) * (To - From) : V);
        };
        if (O.Constraint == TScanConstraint::scRange)
            return Answer(C, TWON_RANGE,
                          TwainRange(TWTY_FIX32, put(O.Min), put(O.Max),
                                     scaled ? Fix32Bits(1) : Fix32Bits(O.Quant > 0 ? O.Quant : 1), put(now),
                                     put(now)));
        if (O.Constraint == TScanConstraint::scNumbers && !O.Numbers.empty()) {
            std::vector<uint32_t> items;
            uint32_t cur = 0;
            for (size_t i = 0; i < O.Numbers.size(); ++i) {
                items.push_back(put(O.Numbers[i]));
                if (O.Numbers[i] == now)
                    cur = static_cast<uint32_t>(i);
            }
            return Answer(C, TWON_ENUMERATION, TwainEnumeration(TWTY_FIX32, items, cur, 0));
        }
        return Answer(C, TWON_ONEVALUE, TwainOneValue(TWTY_FIX32, put(now)));
    }
    TScanOption ResolutionOption(bool Y) {
        TScanOption o = Dev().FindOption(Y ? "y-resolution" : "x-resolution");
        return o.Index >= 0 && o.Active ? o : Dev().FindOption("resolution");
    }
    uint16_t GetCap(TW_CAPABILITY& C) {
        if (fSetPending)
            ApplySettings();
        const TScanOption src = Dev().FindOption("source");
        std::string srcNow;
        Dev().GetText("source", srcNow);
        switch (C.Cap) {
        case ICAP_XRESOLUTION:
        case ICAP_YRESOLUTION:
            return Numbers(C, ResolutionOption(C.Cap == ICAP_YRESOLUTION));
        case ICAP_BRIGHTNESS:
            return Numbers(C, Dev().FindOption("brightness"), -1000, 1000);
        case ICAP_CONTRAST:
            return Numbers(C, Dev().FindOption("contrast"), -1000, 1000);
        case ICAP_THRESHOLD:
            return Numbers(C, Dev().FindOption("threshold"), 0, 255);
        case ICAP_PIXELTYPE:
            return PixelTypes(C);
        case ICAP_BITDEPTH: {
            const TScanOption d = Dev().FindOption("depth");
            if (d.Index < 0 || d.Numbers.empty())
                return Fail(TWCC_CAPUNSUPPORTED);
            double now = 8;
            Dev().GetNumber("depth", now);
            std::vector<uint32_t> items;
            uint32_t cur = 0;
            for (size_t i = 0; i < d.Numbers.size(); ++i) {
                items.push_back(static_cast<uint32_t>(d.Numbers[i]));
                if (d.Numbers[i] == now)
                    cur = static_cast<uint32_t>(i);
            }
            return Answer(C, TWON_ENUMERATION, TwainEnumeration(TWTY_UINT16, items, cur, 0));
        }
        case ICAP_PHYSICALWIDTH:
        case ICAP_PHYSICALHEIGHT: {
            const double in =
                C.Cap == ICAP_PHYSICALWIDTH ? fScanner.PhysicalWidth() : fScanner.PhysicalHeight();
            if (in <= 0)
                return Fail(TWCC_CAPUNSUPPORTED);
            return Answer(C, TWON_ONEVALUE, TwainOneValue(TWTY_FIX32, Fix32Bits(in)));
        }
        case CAP_FEEDERENABLED:
            if (!fScanner.FeederSupported())
                return Fail(TWCC_CAPUNSUPPORTED);
            return Answer(C, TWON_ONEVALUE,
                          TwainOneValue(TWTY_BOOL, ScanTextHolds(srcNow, "ADF", "FEEDER") ? 1 : 0));
        case CAP_DUPLEX:
            return Answer(C, TWON_ONEVALUE,
                          TwainOneValue(TWTY_UINT16, std::any_of(src.Texts.begin(), src.Texts.end(),
                                                                 [](const std::string& t) {
                                                                     return ScanTextHolds(t, "DUPLEX");
                                                                 })
                                                         ? 1
                                                         : 0));
        case CAP_DUPLEXENABLED:
            return Answer(C, TWON_ONEVALUE,
                          TwainOneValue(TWTY_BOOL, ScanTextHolds(srcNow, "DUPLEX") ? 1 : 0));
        case ICAP_UNITS:
            return Answer(C, TWON_ONEVALUE, TwainOneValue(TWTY_UINT16, TWUN_INCHES));
        case ICAP_PIXELFLAVOR:
            // The library's set bit is black.
            return Answer(C, TWON_ONEVALUE, TwainOneValue(TWTY_UINT16, TWPF_VANILLA));
        case ICAP_COMPRESSION:
        case ICAP_PLANARCHUNKY:
            return Answer(C, TWON_ONEVALUE, TwainOneValue(TWTY_UINT16, 0));
        case ICAP_XFERMECH:
            return Answer(
                C, TWON_ENUMERATION,
                TwainEnumeration(TWTY_UINT16, {TWSX_NATIVE, TWSX_MEMORY}, fMech == TWSX_MEMORY ? 1 : 0, 0));
        case CAP_UICONTROLLABLE:
        case CAP_INDICATORS:
            return Answer(C, TWON_ONEVALUE, TwainOneValue(TWTY_BOOL, 1));
        default:
            return Fail(TWCC_CAPUNSUPPORTED);
        }
    }
    uint16_t PixelTypes(TW_CAPABILITY& C) {
        const TScanOption mode = Dev().FindOption("mode");
        const TScanOption depth = Dev().FindOption("depth");
        if (mode.Index < 0)
            return Fail(TWCC_CAPUNSUPPORTED);
        const bool bw = std::find(depth.Numbers.begin(), depth.Numbers.end(), 1.0) != depth.Numbers.end();
        std::vector<uint32_t> types;
        const auto add = [&](uint32_t T) {
            if (std::find(types.begin(), types.end(), T) == types.end())
                types.push_back(T);
        };
        for (const std::string& m : mode.Texts) {
            if (ScanTextHolds(m, "LINEART", "BINARY"))
                add(TWPT_BW);
            else if (ScanTextHolds(m, "GRAY", "GREY")) {
                if (bw)
                    add(TWPT_BW);
                add(TWPT_GRAY);
            } else if (ScanTextHolds(m, "COLOR", "COLOUR"))
                add(TWPT_RGB);
        }
        std::string now;
        Dev().GetText("mode", now);
        double d = 8;
        Dev().GetNumber("depth", d);
        const uint32_t cur = ScanTextHolds(now, "COLOR", "COLOUR")               ? TWPT_RGB
                             : ScanTextHolds(now, "LINEART", "BINARY") || d == 1 ? TWPT_BW
                                                                                 : TWPT_GRAY;
        const auto at = std::find(types.begin(), types.end(), cur);
        return Answer(C, TWON_ENUMERATION,
                      TwainEnumeration(TWTY_UINT16, types, static_cast<uint32_t>(at - types.begin()), 0));
    }
    // The value a set container carries: a one-value's item, an enumeration's current item,
    // a range's current value.
    static bool SetValue(const TW_CAPABILITY& C, uint32_t& Bits, uint16_t& Type) {
        TRSTwainContainer k;
        if (!TwainReadContainer(C.ConType, C.hContainer, k) || k.Items.empty())
            return false;
        Type = k.ItemType;
        if (C.ConType == TWON_ENUMERATION) {
            if (k.CurrentIndex >= k.Items.size())
                return false;
            Bits = k.Items[k.CurrentIndex];
        } else if (C.ConType == TWON_RANGE) {
            Bits = k.Items[4];
        } else {
            Bits = k.Items[0];
        }
        return true;
    }
    uint16_t SetCap(const TW_CAPABILITY& C) {
        uint32_t bits = 0;
        uint16_t type = 0;
        if (!SetValue(C, bits, type))
            return Fail(TWCC_BADVALUE);
        TW_FIX32 f;
        f.Whole = static_cast<int16_t>(bits >> 16);
        f.Frac = static_cast<uint16_t>(bits);
        const double number =
            type == TWTY_FIX32 ? Fix32ToDouble(f) : static_cast<double>(static_cast<int32_t>(bits));
        switch (C.Cap) {
        case ICAP_PIXELTYPE:
            fPixelType = static_cast<int32_t>(bits & 0xFFFF);
            break;
        case ICAP_BITDEPTH:
            fDepth = static_cast<int32_t>(bits & 0xFFFF);
            break;
        case ICAP_XRESOLUTION:
            fSet.XResolution = number;
            break;
        case ICAP_YRESOLUTION:
            fSet.YResolution = number;
            break;
        case ICAP_BRIGHTNESS:
            fSet.Brightness = number;
            break;
        case ICAP_CONTRAST:
            fSet.Contrast = number;
            break;
        case ICAP_THRESHOLD:
            fSet.Threshold = number;
            break;
        case CAP_FEEDERENABLED:
            fSet.FeederEnabled = (bits & 0xFFFF) != 0;
            break;
        case CAP_DUPLEXENABLED:
            fSet.DuplexEnabled = (bits & 0xFFFF) != 0;
            break;
        case ICAP_XFERMECH:
            if (bits != TWSX_NATIVE && bits != TWSX_MEMORY)
                return Fail(TWCC_BADVALUE);
            fMech = static_cast<uint16_t>(bits);
            break;
        case ICAP_PIXELFLAVOR:
            if (bits != TWPF_VANILLA)
                return Fail(TWCC_BADVALUE);
            break;
        case ICAP_UNITS:
        case ICAP_COMPRESSION:
        case ICAP_PLANARCHUNKY:
            if (bits != 0)
                return Fail(TWCC_BADVALUE);
            break;
        default:
            return Fail(TWCC_CAPUNSUPPORTED);
        }
        fSetPending = true;
        return TWRC_SUCCESS;
    }
    uint16_t Layout(uint16_t MSG, TW_IMAGELAYOUT& L) {
        const char* names[4] = {"tl-x", "tl-y", "br-x", "br-y"};
        TW_FIX32* edges[4] = {&L.Frame.Left, &L.Frame.Top, &L.Frame.Right, &L.Frame.Bottom};
        if (MSG == MSG_SET) {
            fSetPending = true;
            fSet.AcquireFrameEnabled = true;
            fSet.AcquireFrame = {Fix32ToDouble(L.Frame.Left), Fix32ToDouble(L.Frame.Top),
                                 Fix32ToDouble(L.Frame.Right), Fix32ToDouble(L.Frame.Bottom)};
            return TWRC_SUCCESS;
        }
        if (fSetPending)
            ApplySettings();
        for (int i = 0; i < 4; ++i) {
            double mm = 0;
            if (Dev().FindOption(names[i]).Unit != TScanOptionUnit::souMM ||
                Dev().GetNumber(names[i], mm) != TScanStatus::tsGood)
                return Fail(TWCC_CAPUNSUPPORTED);
            *edges[i] = DoubleToFix32(mm / 25.4);
        }
        return TWRC_SUCCESS;
    }

    // The settings: the settable options' values, one "name=value" line each; read back by
    // name, so a line for an option the device does not have, or a value it refuses, is
    // left out.
    uint16_t CustomData(uint16_t MSG, TW_CUSTOMDSDATA& D) {
        if (MSG == MSG_GET) {
            std::string text;
            for (const TScanOption& o : Dev().Options()) {
                if (!o.Active || !o.Settable || o.Name.empty() ||
                    (o.Kind != TScanOptionKind::sokString && o.Count != 1))
                    continue;
                if (o.Kind == TScanOptionKind::sokString) {
                    std::string v;
                    if (Dev().GetText(o.Name, v) == TScanStatus::tsGood && v.find('\n') == std::string::npos)
                        text += o.Name + "=" + v + "\n";
                } else if (o.Kind == TScanOptionKind::sokBool || o.Kind == TScanOptionKind::sokInt ||
                           o.Kind == TScanOptionKind::sokFixed) {
                    double v = 0;
                    if (Dev().GetNumber(o.Name, v) == TScanStatus::tsGood)
                        text += o.Name + "=" + FloatToStr(v) + "\n";
                }
            }
            D.hData.assign(text.begin(), text.end());
            D.InfoLength = static_cast<uint32_t>(D.hData.size());
            return TWRC_SUCCESS;
        }
        const std::string text(D.hData.begin(),
                               D.hData.begin() + std::min<size_t>(D.InfoLength, D.hData.size()));
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(at, end - at);
            at = end + 1;
            const size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const TScanOption o = Dev().FindOption(line.substr(0, eq));
            if (o.Index < 0 || !o.Settable || !o.Active)
                continue;
            const std::string v = line.substr(eq + 1);
            if (o.Kind == TScanOptionKind::sokString) {
                Dev().SetText(o.Name, v);
            } else {
                double d = 0;
                if (TryStrToFloat(v, d))
                    Dev().SetNumber(o.Name, d);
            }
        }
        return TWRC_SUCCESS;
    }

    // What the engine set goes to the device: at the enable, and before a question that
    // follows a setting (the answer is what the device made of it, as a source answers).
    bool ApplySettings() {
        using enum TRSAcquirePixelType;
        fSetPending = false;
        // A depth set alone is the depth of the device's current kind of picture.
        if (fPixelType < 0 && fDepth > 0) {
            std::string mode;
            Dev().GetText("mode", mode);
            fPixelType = ScanTextHolds(mode, "COLOR", "COLOUR")     ? TWPT_RGB
                         : ScanTextHolds(mode, "LINEART", "BINARY") ? TWPT_BW
                                                                    : TWPT_GRAY;
        }
        if (fPixelType >= 0)
            fSet.PixelType = fPixelType == TWPT_BW ? rsapMonochrome
                             : fPixelType == TWPT_GRAY
                                 ? (fDepth == 16 ? rsap16BitGrayScale : rsap8BitGrayScale)
                             : fPixelType == TWPT_RGB ? (fDepth == 16 ? rsapFullColor16 : rsapFullColor)
                                                      : rsapOther;
        return fScanner.Apply(fSet);
    }
    uint16_t UserInterface(uint16_t MSG) {
        if (MSG == MSG_DISABLEDS) {
            EndFrame();
            fEvents.clear();
            return TWRC_SUCCESS;
        }
        if (MSG != MSG_ENABLEDS && MSG != MSG_ENABLEDSUIONLY)
            return Fail(TWCC_BADPROTOCOL);
        if (!ApplySettings())
            return Fail(TWCC_BADVALUE, fScanner.LastErrorStr());
        // What was set is the device's now; without a dialog to show, the settings are
        // confirmed at once.
        if (MSG == MSG_ENABLEDSUIONLY)
            fEvents = {MSG_CLOSEDSOK};
        else
            fEvents = {MSG_XFERREADY, MSG_CLOSEDSREQ};
        return TWRC_SUCCESS;
    }

    // --- Frames ---
    void EndFrame() {
        if ((fStarted || fNextStarted) && fScanner.IsOpen())
            Dev().Cancel();
        fStarted = fFrameDone = fNextStarted = false;
        fRows = 0;
        fHeld.clear();
        ForgetPage();
        fPending = TScanStatus::tsGood;
    }
    // Starts the next frame unless one is started (or a feeder's next page was started when
    // the last one ended); a page that could not start answers why once.
    TScanStatus Begin() {
        if (fStarted)
            return TScanStatus::tsGood;
        TScanStatus s = TScanStatus::tsGood;
        if (fPending != TScanStatus::tsGood) {
            s = fPending;
            fPending = TScanStatus::tsGood;
            return s;
        }
        if (!fNextStarted) {
            // The options are read before the frame starts (a device may answer no questions
            // while it scans); a feeder's next page keeps those of the first.
            fDpiX = fDpiY = 0;
            if (Dev().GetNumber("x-resolution", fDpiX) != TScanStatus::tsGood)
                Dev().GetNumber("resolution", fDpiX);
            if (Dev().GetNumber("y-resolution", fDpiY) != TScanStatus::tsGood)
                fDpiY = fDpiX;
            s = Dev().Start();
        }
        fNextStarted = false;
        if (s == TScanStatus::tsGood)
            s = Dev().Parameters(fParams);
        if (s != TScanStatus::tsGood)
            return s;
        const int32_t bits = fParams.Depth * (fParams.Format == TScanFrameFormat::sffRGB ? 3 : 1);
        if ((fParams.Depth != 1 && fParams.Depth != 8 && fParams.Depth != 16) || fParams.PixelsPerLine <= 0 ||
            fParams.BytesPerLine <= 0 ||
            (int64_t(fParams.PixelsPerLine) * bits + 7) / 8 > fParams.BytesPerLine || fParams.Lines < -1 ||
            fParams.Lines == 0 ||
            int64_t(fParams.BytesPerLine) * std::max(fParams.Lines, 1) > (int64_t(1) << 32)) {
            Dev().Cancel();
            return TScanStatus::tsInvalid;
        }
        // Frames of one colour each (a three-pass scanner, of a known height and 8 or 16 bits):
        // the source joins them into chunky rows, so the engine takes them as any colour page.
        fPlanar = fParams.Format == TScanFrameFormat::sffRed ||
                  fParams.Format == TScanFrameFormat::sffGreen || fParams.Format == TScanFrameFormat::sffBlue;
        if ((fPlanar && (fParams.Depth == 1 || fParams.Lines < 0)) ||
            (!fPlanar && fParams.Format != TScanFrameFormat::sffGray &&
             fParams.Format != TScanFrameFormat::sffRGB)) {
            Dev().Cancel();
            return TScanStatus::tsInvalid;
        }
        fStarted = true;
        fFrameDone = false;
        fRows = 0;
        fHeld.clear();
        ForgetPage();
        return TScanStatus::tsGood;
    }
    // The bytes of one row the engine receives: a three-pass page's rows hold the three
    // colours, red first, each sample as wide as the frames' samples.
    int64_t RowBytes() const {
        return fPlanar ? int64_t(fParams.PixelsPerLine) * 3 * (fParams.Depth == 16 ? 2 : 1)
                       : fParams.BytesPerLine;
    }
    void ForgetPage() {
        fPage.clear();
        fPage.shrink_to_fit();
        fPageRows = -1;
        fPageAt = 0;
    }
    // A read that failed ends the frame; the engine hears the library's status.
    uint16_t ReadFailed(TScanStatus S) {
        Dev().Cancel();
        fStarted = false;
        ForgetPage();
        return Fail(ConditionOf(S), ScanStatusText(S),
                    S == TScanStatus::tsCancelled ? TWRC_CANCEL : TWRC_FAILURE);
    }
    // Reads what is left of a frame whose rows were all taken, up to its end.
    bool Drain() {
        std::vector<uint8_t> scratch(1 << 16);
        int32_t empty = 0;
        while (!fFrameDone) {
            int32_t got = 0;
            const TScanStatus s = Dev().Read(scratch.data(), static_cast<int32_t>(scratch.size()), got);
            if (s == TScanStatus::tsEndOfFrame)
                fFrameDone = true;
            else if (s != TScanStatus::tsGood || (empty = got > 0 ? 0 : empty + 1) > kSaneMaxEmptyReads)
                return false;
        }
        return true;
    }
    uint16_t ImageInfo(TW_IMAGEINFO& I) {
        if (const TScanStatus s = Begin(); s != TScanStatus::tsGood) {
            if (s == TScanStatus::tsInvalid)
                return Fail(TWCC_BADVALUE, "The scanner sent image parameters that describe no image");
            return Failed(s);
        }
        const bool rgb = fPlanar || fParams.Format == TScanFrameFormat::sffRGB;
        I = TW_IMAGEINFO();
        // Chunky also for a three-pass page: what the engine receives are its joined rows.
        I.Planar = 0;
        I.XResolution = DoubleToFix32(fDpiX);
        I.YResolution = DoubleToFix32(fDpiY);
        I.ImageWidth = fParams.PixelsPerLine;
        I.ImageLength = fParams.Lines > 0 ? fParams.Lines : fFrameDone ? static_cast<int32_t>(fRows) : -1;
        I.SamplesPerPixel = rgb ? 3 : 1;
        for (int i = 0; i < I.SamplesPerPixel; ++i)
            I.BitsPerSample[i] = static_cast<int16_t>(fParams.Depth);
        I.BitsPerPixel = static_cast<int16_t>(fParams.Depth * I.SamplesPerPixel);
        I.PixelType = static_cast<int16_t>(rgb ? TWPT_RGB : fParams.Depth == 1 ? TWPT_BW : TWPT_GRAY);
        return TWRC_SUCCESS;
    }
    // Reads whole rows into Out, at most MaxRows; Done at the frame's end.
    TScanStatus ReadRows(uint8_t* Out, int64_t MaxRows, int64_t& Rows, bool& Done) {
        const int64_t bpl = fParams.BytesPerLine, want = MaxRows * bpl;
        Rows = 0;
        Done = false;
        // The part row held from the last read first, then straight into Out.
        int64_t have = std::min<int64_t>(static_cast<int64_t>(fHeld.size()), want);
        if (have > 0) {
            std::memcpy(Out, fHeld.data(), static_cast<size_t>(have));
            fHeld.erase(fHeld.begin(), fHeld.begin() + have);
        }
        int32_t empty = 0;
        while (have < want && !fFrameDone) {
            int32_t got = 0;
            const TScanStatus s =
                Dev().Read(Out + have, static_cast<int32_t>(std::min<int64_t>(want - have, INT32_MAX)), got);
            if (s == TScanStatus::tsEndOfFrame) {
                fFrameDone = true;
                break;
            }
            if (s != TScanStatus::tsGood)
                return s;
            have += got;
            empty = got > 0 ? 0 : empty + 1;
            if (empty > kSaneMaxEmptyReads)
                return TScanStatus::tsIOError;
        }
        Rows = have / bpl;
        // A part row stays for the next read.
        fHeld.insert(fHeld.end(), Out + Rows * bpl, Out + have);
        // Rows past an announced height are dropped.
        if (fParams.Lines > 0 && fRows + Rows > fParams.Lines)
            Rows = std::max<int64_t>(0, fParams.Lines - fRows);
        fRows += Rows;
        Done = fFrameDone && static_cast<int64_t>(fHeld.size()) < bpl;
        return TScanStatus::tsGood;
    }
    uint16_t Strip(TW_IMAGEMEMXFER& M) {
        if (!fStarted)
            return Fail(TWCC_SEQERROR);
        const int64_t bpl = RowBytes();
        const int64_t maxRows = M.Memory.Length / bpl;
        if (maxRows <= 0 || !M.Memory.TheMem)
            return Fail(TWCC_BADVALUE);
        // The application owns the block and hands it over to be filled.
        auto* out = static_cast<uint8_t*>(const_cast<void*>(M.Memory.TheMem));
        if (fPlanar)
            return PlanarStrip(M, out, maxRows);
        int64_t rows = 0;
        bool done = false;
        const uint32_t y = static_cast<uint32_t>(fRows);
        if (const TScanStatus s = ReadRows(out, maxRows, rows, done); s != TScanStatus::tsGood)
            return ReadFailed(s);
        M.Compression = 0;
        M.BytesPerRow = static_cast<uint32_t>(bpl);
        M.Columns = static_cast<uint32_t>(fParams.PixelsPerLine);
        M.Rows = static_cast<uint32_t>(rows);
        M.XOffset = 0;
        M.YOffset = y;
        M.BytesWritten = static_cast<uint32_t>(rows * bpl);
        const bool end = done || (fParams.Lines > 0 && fRows >= fParams.Lines);
        return end ? TWRC_XFERDONE : TWRC_SUCCESS;
    }
    // A three-pass page's strips: its colours are all read and joined at the first strip (a
    // colour's frame ends before the next begins), then handed on in whole rows.
    uint16_t PlanarStrip(TW_IMAGEMEMXFER& M, uint8_t* Out, int64_t MaxRows) {
        if (fPageRows < 0) {
            int64_t height = 0;
            if (const TScanStatus s = ReadPlanes(fPage, height); s != TScanStatus::tsGood)
                return ReadFailed(s);
            fPageRows = height;
        }
        const int64_t bpl = RowBytes();
        const int64_t rows = std::min(MaxRows, fPageRows - fPageAt);
        if (rows > 0)
            std::memcpy(Out, fPage.data() + fPageAt * bpl, static_cast<size_t>(rows * bpl));
        M.Compression = 0;
        M.BytesPerRow = static_cast<uint32_t>(bpl);
        M.Columns = static_cast<uint32_t>(fParams.PixelsPerLine);
        M.Rows = static_cast<uint32_t>(rows);
        M.XOffset = 0;
        M.YOffset = static_cast<uint32_t>(fPageAt);
        M.BytesWritten = static_cast<uint32_t>(rows * bpl);
        fPageAt += rows;
        return fPageAt >= fPageRows ? TWRC_XFERDONE : TWRC_SUCCESS;
    }
    // The rest of the frame's rows into Rows (whole rows of BytesPerLine).
    TScanStatus ReadFrameRows(std::vector<uint8_t>& Rows) {
        const int64_t bpl = fParams.BytesPerLine;
        Rows.clear();
        for (;;) {
            const int64_t want = std::max<int64_t>(1, (1 << 20) / bpl);
            const size_t at = Rows.size();
            Rows.resize(at + static_cast<size_t>(want * bpl));
            int64_t got = 0;
            bool done = false;
            if (const TScanStatus s = ReadRows(Rows.data() + at, want, got, done); s != TScanStatus::tsGood)
                return s;
            Rows.resize(at + static_cast<size_t>(got * bpl));
            if (done || got == 0 || (fParams.Lines > 0 && fRows >= fParams.Lines))
                return TScanStatus::tsGood;
            if (static_cast<int64_t>(Rows.size()) > (int64_t(1) << 32))
                return TScanStatus::tsNoMemory;
        }
    }
    // A three-pass page: its frames of one colour each (in the order the scanner chooses, of
    // one size and depth) into one frame of red-first rows of the frames' samples (16-bit ones
    // in the machine's order, as the library gives them), the rows every colour reached.
    TScanStatus ReadPlanes(std::vector<uint8_t>& Rows, int64_t& Height) {
        const TScanParameters first = fParams;
        const int32_t w = first.PixelsPerLine, sample = first.Depth == 16 ? 2 : 1;
        Height = first.Lines;
        Rows.assign(
            static_cast<size_t>(w) * 3 * static_cast<size_t>(sample) * static_cast<size_t>(first.Lines), 0);
        std::vector<uint8_t> plane;
        for (int frame = 0;; ++frame) {
            const int channel = static_cast<int>(fParams.Format) - static_cast<int>(TScanFrameFormat::sffRed);
            if (frame >= 3 || channel < 0 || channel > 2 || fParams.Depth != first.Depth ||
                fParams.PixelsPerLine != w || fParams.Lines != first.Lines ||
                int64_t(w) * sample > fParams.BytesPerLine)
                return TScanStatus::tsInvalid;
            if (const TScanStatus s = ReadFrameRows(plane); s != TScanStatus::tsGood)
                return s;
            const int64_t rows = std::min<int64_t>(fRows, first.Lines);
            Height = std::min(Height, rows);
            for (int64_t y = 0; y < rows; ++y)
                for (int32_t x = 0; x < w; ++x)
                    std::memcpy(&Rows[static_cast<size_t>(((y * w + x) * 3 + channel) * sample)],
                                &plane[static_cast<size_t>(y * fParams.BytesPerLine + int64_t(x) * sample)],
                                static_cast<size_t>(sample));
            if (fParams.LastFrame)
                break;
            // The next colour's frame.
            if (!Drain())
                return TScanStatus::tsIOError;
            TScanStatus s = Dev().Start();
            if (s == TScanStatus::tsGood)
                s = Dev().Parameters(fParams);
            if (s != TScanStatus::tsGood)
                return s;
            fRows = 0;
            fHeld.clear();
            fFrameDone = false;
        }
        return TScanStatus::tsGood;
    }
    // The whole frame as a packed bitmap: 1-bit with its set bits as they come (the engine
    // inverts what the library's black is), grey with a grey table, colour blue first, 16-bit
    // samples as their high bytes (a bitmap of this kind holds no deeper samples: 16-bit pages
    // keep them through the memory strips); a three-pass page's colours joined.
    uint16_t Native(std::vector<uint8_t>& Dib) {
        if (!fStarted)
            return Fail(TWCC_SEQERROR);
        std::vector<uint8_t> rows;
        int64_t height = 0;
        if (const TScanStatus s = fPlanar ? ReadPlanes(rows, height) : ReadFrameRows(rows);
            s != TScanStatus::tsGood)
            return ReadFailed(s);
        const bool rgb = fPlanar || fParams.Format == TScanFrameFormat::sffRGB;
        const int32_t depth = fParams.Depth;
        const int64_t bpl = RowBytes();
        const int32_t w = fParams.PixelsPerLine, h = static_cast<int32_t>(fPlanar ? height : fRows);
        const int32_t bits = depth == 1 ? 1 : rgb ? 24 : 8;
        const int32_t colours = bits == 1 ? 2 : bits == 8 ? 256 : 0;
        const int64_t stride = ((int64_t(w) * bits + 31) / 32) * 4;
        Dib.assign(static_cast<size_t>(40 + colours * 4 + stride * h), 0);
        const auto put32 = [&](size_t At, uint32_t V) {
            for (int i = 0; i < 4; ++i)
                Dib[At + static_cast<size_t>(i)] = static_cast<uint8_t>(V >> (8 * i));
        };
        put32(0, 40);
        put32(4, static_cast<uint32_t>(w));
        put32(8, static_cast<uint32_t>(h));
        Dib[12] = 1;
        Dib[14] = static_cast<uint8_t>(bits);
        put32(20, static_cast<uint32_t>(stride * h));
        put32(32, static_cast<uint32_t>(colours));
        for (int32_t i = 0; i < colours; ++i) {
            const uint8_t v = static_cast<uint8_t>(bits == 1 ? (i ? 255 : 0) : i);
            std::memset(&Dib[40 + static_cast<size_t>(i) * 4], v, 3);
        }
        const size_t pixels = 40 + static_cast<size_t>(colours) * 4;
        const int32_t sample = depth == 16 ? 2 : 1;
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* src = rows.data() + int64_t(y) * bpl;
            uint8_t* dst = Dib.data() + pixels + (h - 1 - y) * stride;
            if (bits == 1) {
                std::memcpy(dst, src, static_cast<size_t>((w + 7) / 8));
                continue;
            }
            const int32_t n = rgb ? 3 : 1;
            for (int32_t x = 0; x < w; ++x)
                for (int32_t c = 0; c < n; ++c) {
                    // 16-bit samples in the machine's order: the high byte is the second.
                    const uint8_t v = src[(int64_t(x) * n + c) * sample + (sample - 1)];
                    dst[int64_t(x) * n + (rgb ? 2 - c : 0)] = v;
                }
        }
        return TWRC_XFERDONE;
    }
    uint16_t Pending(uint16_t MSG, TW_PENDINGXFERS& P) {
        P.Count = 0;
        const bool whole = fStarted && Drain();
        fStarted = fFrameDone = false;
        fRows = 0;
        fHeld.clear();
        ForgetPage();
        if (MSG == MSG_ENDXFER && fSet.FeederEnabled && whole) {
            // A feeder's next page is asked for now: a page that starts, or that jams, is
            // pending; an empty feeder ends the batch.
            const TScanStatus s = Dev().Start();
            if (s == TScanStatus::tsGood) {
                fNextStarted = true;
                P.Count = 0xFFFF;
                return TWRC_SUCCESS;
            }
            Dev().Cancel();
            if (s != TScanStatus::tsNoDocuments) {
                fPending = s;
                P.Count = 0xFFFF;
            }
            return TWRC_SUCCESS;
        }
        // A reset, a flatbed's end or a page cut short: the batch ends here (a page already
        // started for it too).
        Dev().Cancel();
        fNextStarted = false;
        fPending = TScanStatus::tsGood;
        return TWRC_SUCCESS;
    }

    TRSSaneDevices fDevs;
    std::vector<TScannerInfo> fDevices;
    size_t fCursor = 0;
    TRSScanner fScanner;
    TRSScanSettings fSet;
    int32_t fPixelType = -1, fDepth = 0;
    bool fSetPending = false; // something was set since the settings last went to the device
    uint16_t fMech = TWSX_NATIVE;
    uint16_t fCondition = 0;
    std::string fText;
    std::deque<uint16_t> fEvents;
    bool fStarted = false, fFrameDone = false, fNextStarted = false, fPlanar = false;
    // A three-pass page's joined rows, read at its first strip (fPageRows -1: not yet read),
    // and the next row to hand on.
    std::vector<uint8_t> fPage;
    int64_t fPageRows = -1, fPageAt = 0;
    TScanStatus fPending = TScanStatus::tsGood;
    TScanParameters fParams;
    int64_t fRows = 0;
    double fDpiX = 0, fDpiY = 0;
    std::vector<uint8_t> fHeld;
};

} // namespace

std::shared_ptr<TwainTransport> MakeTwainSaneTransport(TRSSaneDevices Devices) {
    return std::make_shared<TSaneTwain>(std::move(Devices));
}

} // namespace rs
