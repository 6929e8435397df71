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
#include <cstring>
#include <optional>

#include "classes.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rsstatestream.h"
#include "rsstreamrecords.h"
#include "rsundostore.h"
#include "rsviewlayerfiles.h"
#include "rsviewstatestream.h"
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
void ReadStateFields(TRSStateReader& R, int32_t Version, TStateValues& V) {
    TStream& S = R.Stream();
    V.ZoomX = R.Number(kStateMinZoom, kStateMaxZoom);
    V.ZoomY = R.Number(kStateMinZoom, kStateMaxZoom);
    V.ViewX = ReadInt32LE(S);
    V.ViewY = ReadInt32LE(S);
    V.LegacyBitmap = R.Flag();
    if (Version >= kStateAlignments) {
        V.HAlign = R.Ordinal<TRSHAlign>(kStateHAligns);
        V.VAlign = R.Ordinal<TRSVAlign>(kStateVAligns);
    } else {
        const bool centre = R.Flag();
        V.HAlign = centre ? TRSHAlign::rshCenter : TRSHAlign::rshLeft;
        V.VAlign = centre ? TRSVAlign::rsvCenter : TRSVAlign::rsvTop;
    }
    V.ZoomFilter = R.Ordinal<TResampleFilter>(TResampleFilterCount);
    V.BackgroundStyle = R.Ordinal<TRSBackgroundStyle>(kStateBackgroundStyles);
    if (Version >= kStateGridKind)
        V.GridKind = R.Ordinal<TRSGridKind>(kStateGridKinds);
    else
        ReadByte(S); // the old grid byte
    if (Version < kStateNoFitByte)
        V.Fit = R.Flag();
    V.AutoStretch = R.Flag();
    V.AutoShrink = R.Flag();
    V.SelectionOptions =
        R.Set<TRSSelectionOptions>(static_cast<uint32_t>(ReadInt32LE(S)), TRSSelectionOptionCount);
    V.General = R.Set<TRSMouseInteract>(static_cast<uint32_t>(ReadInt32LE(S)), TRSMouseInteractItemsCount);
    if (Version >= kStateNoFitByte)
        V.Layers = R.Set<TRSMouseInteractLayers>(static_cast<uint16_t>(ReadInt16LE(S)),
                                                 TRSMouseInteractLayerItemsCount);
    V.ScrollBarsAlwaysVisible = R.Flag();
    V.EnableAlphaChannel = R.Flag();
    V.ScrollBars = R.Ordinal<TScrollStyle>(kStateScrollStyles);
    if (Version >= kStateDisplayOptions)
        V.DisplayOptions = R.Set<TRSDisplayOptions>(ReadByte(S), kStateDisplayOptionCount);
    for (int i = 0; i < 4; ++i)
        ReadInt32LE(S); // client and control sizes at saving time
}

} // namespace

// The state stream, through the view's public interface alone.
void TRSViewStateStream::Save(TStream& Stream) {
    TRSStateWriter W(Stream);
    Stream.WriteBuffer(kStateMagic, kStateMagicLen);
    WriteInt32LE(Stream, kStateVersion);
    V.SaveSelectionToStream(Stream);
    WriteDoubleLE(Stream, V.ZoomX());
    WriteDoubleLE(Stream, V.ZoomY());
    WriteInt32LE(Stream, V.ViewX());
    WriteInt32LE(Stream, V.ViewY());
    W.Flag(V.LegacyBitmap());
    W.Ordinal(V.ImageHorizAlignment());
    W.Ordinal(V.ImageVertAlignment());
    W.Ordinal(V.ZoomFilter());
    W.Ordinal(V.BackgroundStyle());
    W.Ordinal(V.DisplayGridKind());
    W.Flag(V.AutoStretch());
    W.Flag(V.AutoShrink());
    WriteInt32LE(Stream, static_cast<int32_t>(V.SelectionOptions().ToBits()));
    WriteInt32LE(Stream, static_cast<int32_t>(V.MouseInteractGeneral().ToBits()));
    WriteInt16LE(Stream, static_cast<int16_t>(V.MouseInteractLayers().ToBits()));
    W.Flag(V.ScrollBarsAlwaysVisible());
    W.Flag(V.EnableAlphaChannel());
    W.Ordinal(V.ScrollBars());
    WriteByte(Stream, static_cast<uint8_t>(V.DisplayOptions().ToBits()));
    WriteInt32LE(Stream, V.ClientWidth());
    WriteInt32LE(Stream, V.ClientHeight());
    WriteInt32LE(Stream, V.Width());
    WriteInt32LE(Stream, V.Height());
    // The selection is kept on the stack while the layers are written and comes back as it
    // was, also when the writing fails.
    V.SaveSelection();
    struct TPop {
        TRastrumView& V;
        ~TPop() { V.RestoreSelection(true, TRSRSOptions::rsrsMoveToAdapt); }
    } pop{V};
    V.LayersSaveToStream(Stream, -1, false, false, false, false, nullptr);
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
        if (!TRastrumView::CheckSelectionBlock(src))
            throw ERSStateRefused{};
        selEnd = src.Position();
        ReadStateFields(reader, version, values);
    });
    if (!read)
        return false;
    TStream* src = &reader.Stream();
    TRSViewLayerFiles& files = fHost.LayerFiles();
    TRSViewLayerFiles::TParsed parsed;
    if (!files.Parse(*src, false, parsed, nullptr))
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
    V.LockPaint();
    struct TUnlockPaint {
        TRastrumView& V;
        ~TUnlockPaint() { V.UnlockPaint(); }
    } unlock{V};
    files.Apply(parsed, false);
    V.LoadSelectionFromStream(selection, TRSRSOptions::rsrsMoveToAdapt);
    V.SaveSelection();
    V.SetLegacyBitmap(values.LegacyBitmap);
    V.SetImageHorizAlignment(values.HAlign);
    V.SetImageVertAlignment(values.VAlign);
    V.SetZoomX(values.ZoomX);
    V.SetZoomY(values.ZoomY);
    V.SetViewX(values.ViewX);
    V.SetViewY(values.ViewY);
    V.SetZoomFilter(values.ZoomFilter);
    V.SetBackgroundStyle(values.BackgroundStyle);
    if (values.GridKind)
        V.SetDisplayGridKind(*values.GridKind);
    V.SetAutoStretch(values.AutoStretch || values.Fit);
    V.SetAutoShrink(values.AutoShrink || values.Fit);
    V.SetSelectionOptions(values.SelectionOptions);
    // Modes whose tools this program lacks are left out rather than refusing the state.
    V.SetMouseInteractGeneral(V.AvailableMouseInteract(values.General));
    if (values.Layers)
        V.SetMouseInteractLayers(V.AvailableMouseInteractLayers(*values.Layers));
    V.SetScrollBarsAlwaysVisible(values.ScrollBarsAlwaysVisible);
    V.SetEnableAlphaChannel(values.EnableAlphaChannel);
    V.SetScrollBars(values.ScrollBars);
    if (values.DisplayOptions)
        V.SetDisplayOptions(*values.DisplayOptions);
    V.RestoreSelection(true, TRSRSOptions::rsrsMoveToAdapt);
    return true;
}

bool TRSViewStateStream::Load(const std::string& FileName) {
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    return Load(f);
}

void TRSViewStateStream::Reset() {
    V.LockUpdate();
    struct TUnlock {
        TRastrumView& V;
        ~TUnlock() { V.UnlockUpdate(); }
    } unlock{V};
    V.SetPlaying(false);
    V.Deselect();
    V.LayersClear(true);
    V.Blank();
    if (V.HasIO())
        V.IO().Params().SetDefaultParams();
    V.SetZoom(100);
    V.SetViewX(0);
    V.SetViewY(0);
    V.SetImageHorizAlignment(TRSHAlign::rshCenter);
    V.SetImageVertAlignment(TRSVAlign::rsvCenter);
    if (IRSUndoRecorder* undo = fHost.MadeUndoRecorder())
        undo->ClearUndoAndRedo();
    if (!V.LegacyBitmap() && V.RSBitmap())
        V.RSBitmap()->SetLocation(TRSLocation::rsMemory);
}

} // namespace rs
