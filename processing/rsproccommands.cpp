// The operations as command rows (see rsproccommands.h).
#include "rsproccommands.h"

#include <functional>

#include "rastrumproc.h"
#include "rastrumview.h"
#include "rscommands.h"
#include "rsedges.h"
#include "rseffects.h"
#include "rsenhance.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Shared by the names given at registration and by the search in UnregisterProcessingCommands, so
// both follow a change made here.
constexpr const char* kPrefix = "proc.";

// False when the target leads to no component, when the component has no bitmap and when the
// bitmap is empty, so callers need not test for null first.
bool HasImage(TObject* Target) {
    TRastrumProc* p = ProcCommandTarget(Target);
    const TRSBitmap* b = p ? p->AttachedRSBitmap() : nullptr;
    return b != nullptr && !b->IsEmpty();
}

// Missing parameters and a record of another type both fall back to the defaults without an error.
// The result refers either to the caller's record or to a static one, so it must not be kept
// longer than C.Params lives.
template <class Rec> const Rec& RecordOf(const TRSCommandContext& C) {
    static const Rec kDefaults{};
    auto* p = dynamic_cast<TRSCommandParamsOf<Rec>*>(C.Params);
    return p ? p->Record : kDefaults;
}

// How a row runs: the call and, for an operation with a parameter record, the record.
struct TInvoker {
    TRSProcOperation Operation;
    std::function<void(TRastrumProc&, const TRSCommandContext&)> Run;
    std::function<std::unique_ptr<TRSCommandParams>()> MakeParams;
};

// An operation can run from its row only when it is listed here. The table is built on the first
// call and stays unchanged, so pointers to its entries remain valid.
const std::vector<TInvoker>& Invokers() {
    using enum TRSProcOperation;
    static const std::vector<TInvoker> v = {
        {Negative, [](TRastrumProc& P, const TRSCommandContext&) { P.Negative(); }, {}},
        {ConvertToGray, [](TRastrumProc& P, const TRSCommandContext&) { P.ConvertToGray(); }, {}},
        {HistAutoEqualize, [](TRastrumProc& P, const TRSCommandContext&) { P.HistAutoEqualize(); }, {}},
        {EdgeDetect_ShenCastan,
         [](TRastrumProc& P, const TRSCommandContext& C) {
             const auto& r = RecordOf<TRSShenCastanParams>(C);
             P.EdgeDetect_ShenCastan(r.Ratio, r.Smooth, r.WindowSize, r.ThinFactor, r.DoHysteresis);
         },
         &MakeCommandParams<TRSShenCastanParams>},
        {WallisFilter,
         [](TRastrumProc& P, const TRSCommandContext& C) {
             const auto& r = RecordOf<TRSWallisParams>(C);
             P.WallisFilter(r.WinWidth, r.WinHeight, r.Mean, r.StDev, r.InGain, r.Edge, r.Limit,
                            r.Thresholding);
         },
         &MakeCommandParams<TRSWallisParams>},
        {PencilSketch,
         [](TRastrumProc& P, const TRSCommandContext& C) {
             const auto& r = RecordOf<TRSPencilSketchParams>(C);
             P.PencilSketch(r.GrayScale, r.LevelSteps, r.MaxTextures, r.EdgeBlurAmount, r.EdgeAmount,
                            r.LineThickness, r.DarkeningFactor, r.LineAlpha, r.LineDensity, r.Lightness,
                            r.AntialiasedLines);
         },
         &MakeCommandParams<TRSPencilSketchParams>},
        {FlipHorizontal,
         [](TRastrumProc& P, const TRSCommandContext&) { P.Flip(TFlipDir::fdHorizontal); },
         {}},
        {FlipVertical, [](TRastrumProc& P, const TRSCommandContext&) { P.Flip(TFlipDir::fdVertical); }, {}},
        {CropSel, [](TRastrumProc& P, const TRSCommandContext&) { P.CropSel(false); }, {}},
        {AutoSharp,
         [](TRastrumProc& P, const TRSCommandContext& C) {
             const auto& r = RecordOf<TRSAutoSharpParams>(C);
             P.AutoSharp(r.Intensity, r.Rate);
         },
         &MakeCommandParams<TRSAutoSharpParams>},
        {AutoVevirUdhance1,
         [](TRastrumProc& P, const TRSCommandContext& C) {
             const auto& r = RecordOf<TRSAutoEnhance1Params>(C);
             P.AutoVevirUdhance1(r.SubsampledSize, r.Slope, r.Cut, r.Neighbour);
         },
         &MakeCommandParams<TRSAutoEnhance1Params>},
    };
    return v;
}

// Null means the operation has no call yet; its row is then registered without Enabled and
// Execute.
const TInvoker* InvokerOf(TRSProcOperation Op) {
    for (const TInvoker& i : Invokers())
        if (i.Operation == Op)
            return &i;
    return nullptr;
}

} // namespace

// A null Target fails both casts and gives null, as does a view whose component is not a
// TRastrumProc.
TRastrumProc* ProcCommandTarget(TObject* Target) {
    if (auto* p = dynamic_cast<TRastrumProc*>(Target))
        return p;
    if (auto* v = dynamic_cast<TRastrumView*>(Target))
        return dynamic_cast<TRastrumProc*>(&v->Proc());
    return nullptr;
}

// Must build the same text as row.Name in RegisterProcessingCommands, or a lookup by this name
// would miss the row.
std::string ProcCommandName(TRSProcOperation Operation) {
    return kPrefix + std::string(ProcOp(Operation).Name);
}

void RegisterProcessingCommands() {
    for (const TRSProcOp& op : ProcOps()) {
        TRSCommand row;
        row.Name = kPrefix + std::string(op.Name);
        row.CaptionWord = op.Caption;
        row.Caption = std::string(op.Name);
        row.Category = "processing";
        if (const TInvoker* inv = InvokerOf(op.Operation)) {
            // The row keeps its own copy of the call, independent of the table entry.
            const auto run = inv->Run;
            row.Enabled = [](const TRSCommandContext& C) { return HasImage(C.Target); };
            row.Execute = [run](TRSCommandContext& C) {
                TRastrumProc* p = ProcCommandTarget(C.Target);
                if (p)
                    run(*p, C);
                // Tells the caller whether there was a component to run on, not whether the
                // operation changed the image.
                return p != nullptr;
            };
            row.MakeParams = inv->MakeParams;
        }
        // Every other row with a parameter record offers it too, so that a page, an action or
        // a test can be made from the row before its call is wired.
        if (!row.MakeParams && op.Params->Count() > 0) {
            // The lambda keeps only the pointer, so the record type must live as long as the row.
            // Operations whose type has no fields get no MakeParams.
            const TRSRecordType* type = op.Params;
            row.MakeParams = [type] { return MakeCommandParams(*type); };
        }
        Commands().Register(std::move(row));
    }
    RegisterProcessingEditCommands();
}

void UnregisterProcessingCommands() {
    // The names are copied before anything is removed, because unregistering while walking the
    // rows could invalidate the pointers still to be read. The search goes by prefix, so rows such
    // as "proc.Undo" from RegisterProcessingEditCommands are removed too and need no list of their
    // own.
    std::vector<std::string> names;
    for (const TRSCommand* row : Commands().WithPrefix(kPrefix))
        names.push_back(row->Name);
    for (const std::string& n : names)
        Commands().Unregister(n);
}

} // namespace rs
