// The image view's state stream (rsviewstatestream.h): selection, zoom, origin, display and
// interaction settings and all layers in one stream, written as version 86 and read from
// versions 1 to 86.
//
// Stream, little-endian, no padding: "RASTRUMVIEWSTATE" (16 bytes); Int32 version; the
// selection block; ZoomX, ZoomY (Double); ViewX, ViewY (Int32); LegacyBitmap (byte); the
// horizontal and vertical alignment (a byte each; version 1: one centre byte); the zoom
// filter and the background style (bytes); the grid kind (byte; versions 1 and 2: an old
// byte that is dropped); the fit byte (versions 1 to 85); AutoStretch, AutoShrink (bytes);
// the selection options (32-bit set); the general interaction set (32-bit); the layer
// interaction set (16-bit, version 86 on); ScrollBarsAlwaysVisible, EnableAlphaChannel
// (bytes); the scroll bars (byte); the display options (8-bit set, version 4 on); the
// client and control sizes (four Int32, not read back); the layers stream.
//
// Reading takes everything in and checks it (Booleans 0 or 1, ordinals inside their
// enumerations, no set bits beyond a set's elements, zooms from 0.01 to 100000, the
// selection block and the whole layers stream) before the view is touched.
#include "rsviewstatestream.h"

#include <cstring>
#include <optional>

#include "classes.h"
#include "rastrumio.h"
#include "rsplaybackclock.h"
#include "rsstatestream.h"
#include "rsstreamrecords.h"
#include "rsundostore.h"
#include "rsviewbinding.h"
#include "rsviewcomponents.h"
#include "rsviewcontext.h"
#include "rsviewlayerfiles.h"
#include "rsviewlayerops.h"
#include "rsviewmouse.h"
#include "rsviewoverlays.h"
#include "rsviewport.h"
#include "rsviewselection.h"
#include "rsviewupdate.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs {

namespace {

constexpr char kStateMagic[] = "RASTRUMVIEWSTATE";
constexpr size_t kStateMagicLen = 16;
constexpr int32_t kStateVersion = 86;
// Versions at which fields came or went.
constexpr int32_t kStateAlignments = 2;     // two alignment bytes instead of the centre byte
constexpr int32_t kStateGridKind = 3;       // the grid kind instead of the old grid byte
constexpr int32_t kStateDisplayOptions = 4; // the display options
constexpr int32_t kStateNoFitByte = 86;     // the fit byte is gone, the layer interactions came

constexpr int kStateBackgroundStyles = static_cast<int>(TRSBackgroundStyle::rsbsBlurredImage) + 1;
constexpr int kStateGridKinds = static_cast<int>(TRSGridKind::rsdgAuto) + 1;
constexpr int kStateScrollStyles = static_cast<int>(TScrollStyle::ssBoth) + 1;
constexpr int kStateHAligns = static_cast<int>(TRSHAlign::rshRight) + 1;
constexpr int kStateVAligns = static_cast<int>(TRSVAlign::rsvBottom) + 1;
constexpr int kStateDisplayOptionCount = static_cast<int>(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen) + 1;

// The values a state stream carries, read before any is applied.
struct TStateValues {
    double ZoomX = 100, ZoomY = 100;
    int32_t ViewX = 0, ViewY = 0;
    bool LegacyBitmap = false;
    TRSHAlign HAlign = TRSHAlign::rshCenter;
    TRSVAlign VAlign = TRSVAlign::rsvCenter;
    TResampleFilter ZoomFilter = TResampleFilter::rfNone;
    TRSBackgroundStyle BackgroundStyle = TRSBackgroundStyle::rsbsSolid;
    std::optional<TRSGridKind> GridKind;
    bool Fit = false;
    bool AutoStretch = false, AutoShrink = false;
    TRSSelectionOptions SelectionOptions;
    TRSMouseInteract General;
    std::optional<TRSMouseInteractLayers> Layers;
    bool ScrollBarsAlwaysVisible = false;
    bool EnableAlphaChannel = true;
    TScrollStyle ScrollBars = TScrollStyle::ssBoth;
    std::optional<TRSDisplayOptions> DisplayOptions;
};

// Zooms from 1/10000 to 1000 times: the view's coordinate tables grow with the client size
// divided by the zoom and with the zoomed size of the layers, so a stored zoom beyond these
// (no zoom step reaches them) is damage, not a setting.
constexpr double kStateMinZoom = 0.01;
constexpr double kStateMaxZoom = 100000;

// Fields 4 to 27 of a stream of Version.
void ReadStateFields(TRSStateReader& R, int32_t Version, TStateValues& Out) {
    TStream& S = R.Stream();
    Out.ZoomX = R.Number(kStateMinZoom, kStateMaxZoom);
    Out.ZoomY = R.Number(kStateMinZoom, kStateMaxZoom);
    Out.ViewX = ReadInt32LE(S);
    Out.ViewY = ReadInt32LE(S);
    Out.LegacyBitmap = R.Flag();
    if (Version >= kStateAlignments) {
        Out.HAlign = R.Ordinal<TRSHAlign>(kStateHAligns);
        Out.VAlign = R.Ordinal<TRSVAlign>(kStateVAligns);
    } else {
        const bool centre = R.Flag();
        Out.HAlign = centre ? TRSHAlign::rshCenter : TRSHAlign::rshLeft;
        Out.VAlign = centre ? TRSVAlign::rsvCenter : TRSVAlign::rsvTop;
    }
    Out.ZoomFilter = R.Ordinal<TResampleFilter>(TResampleFilterCount);
    Out.BackgroundStyle = R.Ordinal<TRSBackgroundStyle>(kStateBackgroundStyles);
    if (Version >= kStateGridKind)
        Out.GridKind = R.Ordinal<TRSGridKind>(kStateGridKinds);
    else
        ReadByte(S); // the old grid byte
    if (Version < kStateNoFitByte)
        Out.Fit = R.Flag();
    Out.AutoStretch = R.Flag();
    Out.AutoShrink = R.Flag();
    Out.SelectionOptions =
        R.Set<TRSSelectionOptions>(static_cast<uint32_t>(ReadInt32LE(S)), TRSSelectionOptionCount);
    Out.General = R.Set<TRSMouseInteract>(static_cast<uint32_t>(ReadInt32LE(S)), TRSMouseInteractItemsCount);
    if (Version >= kStateNoFitByte)
        Out.Layers = R.Set<TRSMouseInteractLayers>(static_cast<uint16_t>(ReadInt16LE(S)),
                                                   TRSMouseInteractLayerItemsCount);
    Out.ScrollBarsAlwaysVisible = R.Flag();
    Out.EnableAlphaChannel = R.Flag();
    Out.ScrollBars = R.Ordinal<TScrollStyle>(kStateScrollStyles);
    if (Version >= kStateDisplayOptions)
        Out.DisplayOptions = R.Set<TRSDisplayOptions>(ReadByte(S), kStateDisplayOptionCount);
    for (int i = 0; i < 4; ++i)
        ReadInt32LE(S); // client and control sizes at saving time
}

} // namespace

void TRSViewStateStream::Save(TStream& Stream) {
    TRSStateWriter W(Stream);
    TRSViewport& vp = fCtx.Viewport();
    TRSViewSelection& sel = fCtx.Selection();
    Stream.WriteBuffer(kStateMagic, kStateMagicLen);
    WriteInt32LE(Stream, kStateVersion);
    sel.SaveSelectionToStream(Stream);
    WriteDoubleLE(Stream, vp.ZoomX());
    WriteDoubleLE(Stream, vp.ZoomY());
    WriteInt32LE(Stream, vp.ViewX());
    WriteInt32LE(Stream, vp.ViewY());
    W.Flag(fBinding.LegacyBitmap());
    W.Ordinal(vp.HorizAlignment);
    W.Ordinal(vp.VertAlignment);
    W.Ordinal(vp.ZoomFilter);
    W.Ordinal(fHost.StateBackgroundStyle());
    W.Ordinal(fOverlays.GridKind());
    W.Flag(vp.AutoStretch);
    W.Flag(vp.AutoShrink);
    WriteInt32LE(Stream, static_cast<int32_t>(sel.Options().ToBits()));
    WriteInt32LE(Stream, static_cast<int32_t>(fMouse.General().ToBits()));
    WriteInt16LE(Stream, static_cast<int16_t>(fMouse.Layers().ToBits()));
    W.Flag(fHost.StateScrollBarsAlwaysVisible());
    W.Flag(fCtx.Update().EnableAlphaChannel);
    W.Ordinal(fHost.StateScrollBars());
    WriteByte(Stream, static_cast<uint8_t>(vp.DisplayOptions.ToBits()));
    const TSize client = fHost.StateClientSize(), control = fHost.StateControlSize();
    WriteInt32LE(Stream, client.cx);
    WriteInt32LE(Stream, client.cy);
    WriteInt32LE(Stream, control.cx);
    WriteInt32LE(Stream, control.cy);
    // The selection is kept on the stack while the layers are written and comes back as it
    // was, also when the writing fails.
    sel.SaveSelection();
    struct TPop {
        TRSViewSelection& Sel;
        ~TPop() { Sel.RestoreSelection(true, TRSRSOptions::rsrsMoveToAdapt); }
    } pop{sel};
    fFiles.SaveToStream(Stream, -1, false, false, false, false, nullptr);
}

void TRSViewStateStream::Save(const std::string& FileName) {
    TFileStream f(FileName, fmCreate);
    Save(f);
    f.Commit();
}

bool TRSViewStateStream::Load(TStream& Stream) {
    TRSStateReader reader(Stream);
    TStateValues values;
    int32_t version = 0;
    int64_t selStart = 0, selEnd = 0;
    const bool read = reader.Read([&] {
        char magic[kStateMagicLen];
        if (Stream.Read(magic, kStateMagicLen) != static_cast<int64_t>(kStateMagicLen) ||
            std::memcmp(magic, kStateMagic, kStateMagicLen) != 0)
            throw ERSStateRefused{};
        version = ReadInt32LE(Stream);
        if (version < 1 || version > kStateVersion)
            throw ERSStateRefused{};
        // A stream that cannot tell its size is taken into memory (growing with the bytes
        // that arrive): the selection block is read twice.
        reader.HoldUnsized();
        TStream& src = reader.Stream();
        selStart = src.Position();
        if (!TRSViewSelection::CheckBlock(src))
            throw ERSStateRefused{};
        selEnd = src.Position();
        ReadStateFields(reader, version, values);
    });
    if (!read)
        return false;
    TStream* src = &reader.Stream();
    TRSViewLayerFiles::TParsed parsed;
    if (!fFiles.Parse(*src, false, parsed, nullptr))
        return false;
    // The selection block again, as its own stream; the stream is left after the state.
    const int64_t end = src->Position();
    TMemoryStream selection;
    src->SetPosition(selStart);
    selection.CopyFrom(*src, selEnd - selStart);
    selection.SetPosition(0);
    src->SetPosition(end);

    // Everything was read: apply. The layers come first, so that the stored selection is
    // fitted to the image it was saved with rather than to the one it replaces.
    fHost.StateLockPaint();
    struct TUnlockPaint {
        IRSViewStateHost& Host;
        ~TUnlockPaint() { Host.StateUnlockPaint(); }
    } unlock{fHost};
    fFiles.Apply(parsed, false);
    TRSViewport& vp = fCtx.Viewport();
    TRSViewSelection& sel = fCtx.Selection();
    sel.LoadSelectionFromStream(selection, TRSRSOptions::rsrsMoveToAdapt);
    sel.SaveSelection();
    fBinding.SetLegacyBitmap(values.LegacyBitmap);
    vp.SetHorizAlignment(values.HAlign);
    vp.SetVertAlignment(values.VAlign);
    vp.SetZoomEx(values.ZoomX, TScrollStyle::ssHorizontal);
    vp.SetZoomEx(values.ZoomY, TScrollStyle::ssVertical);
    vp.ScrollTo(values.ViewX, vp.ViewY());
    vp.ScrollTo(vp.ViewX(), values.ViewY);
    vp.SetZoomFilter(values.ZoomFilter);
    fHost.StateSetBackgroundStyle(values.BackgroundStyle);
    if (values.GridKind)
        fOverlays.SetGridKind(*values.GridKind);
    vp.SetAutoStretch(values.AutoStretch || values.Fit);
    vp.SetAutoShrink(values.AutoShrink || values.Fit);
    sel.SetOptions(values.SelectionOptions);
    // Modes whose tools this program lacks are left out rather than refusing the state.
    fMouse.SetGeneral(fMouse.AvailableMouseInteract(values.General));
    if (values.Layers)
        fMouse.SetLayers(fMouse.AvailableMouseInteractLayers(*values.Layers));
    fHost.StateSetScrollBarsAlwaysVisible(values.ScrollBarsAlwaysVisible);
    fCtx.Update().SetEnableAlphaChannel(values.EnableAlphaChannel);
    fHost.StateSetScrollBars(values.ScrollBars);
    if (values.DisplayOptions)
        vp.DisplayOptions = *values.DisplayOptions;
    sel.RestoreSelection(true, TRSRSOptions::rsrsMoveToAdapt);
    return true;
}

bool TRSViewStateStream::Load(const std::string& FileName) {
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return Load(f);
}

void TRSViewStateStream::Reset() {
    TRSViewUpdate& update = fCtx.Update();
    update.LockUpdate();
    struct TUnlock {
        TRSViewUpdate& Update;
        ~TUnlock() { Update.UnlockUpdate(); }
    } unlock{update};
    fClock.SetPlaying(false);
    fHost.StateDeselect();
    fOps.LayersClear(true);
    fHost.StateBlank();
    TRSViewComponents& components = fCtx.Components();
    if (TRastrumIO* io = components.MadeIO())
        io->Params().SetDefaultParams();
    TRSViewport& vp = fCtx.Viewport();
    vp.SetZoomEx(100, TScrollStyle::ssBoth);
    vp.ScrollTo(0, vp.ViewY());
    vp.ScrollTo(vp.ViewX(), 0);
    vp.SetHorizAlignment(TRSHAlign::rshCenter);
    vp.SetVertAlignment(TRSVAlign::rsvCenter);
    // The undo recorder only when the processing component was made (asking makes nothing).
    if (auto* undo = dynamic_cast<IRSUndoRecorder*>(components.MadeProc()))
        undo->ClearUndoAndRedo();
    if (!fBinding.LegacyBitmap() && fHost.StateBitmap())
        fHost.StateBitmap()->SetLocation(TRSLocation::rsMemory);
}

} // namespace rs
