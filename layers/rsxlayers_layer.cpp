// The layer base: properties, change notices, position and size, rotation, aspect ratio,
// copying and exchanging, names, masks, selection and groups.
#include "rsxlayers_layer.h"

#include <sys/random.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "dialogs.h"
#include "graphics.h"
#include "rsdrawhelpers.h"
#include "rsgdiplus.h"
#include "rsgeometry.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsstreamrecords.h"
#include "rsutils_fit.h"
#include "rsutils_text.h"

namespace rs {

// Builds a random GUID from 16 bytes of system randomness. The first eight bytes fill D1 to D3
// with the most significant byte first, and the last eight go into D4 unchanged. LayerGuidIdentity
// reads the parts back in that same order.
TGUID NewLayerGuid() {
    TGUID G;
    uint8_t b[16] = {};
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked. The loop then asks again for the remainder at
    // offset got, and a failed call adds nothing and is repeated, so the code below sees a
    // completely filled array.
    while (got < sizeof b) {
        const ssize_t n = getrandom(b + got, sizeof b - got, 0);
        if (n > 0)
            got += static_cast<size_t>(n);
    }
    // The two masks must come after the random fill. They overwrite the upper four bits of byte 6
    // and the upper two bits of byte 8 and leave the other bits random.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80); // variant 1
    G.D1 = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    G.D2 = static_cast<uint16_t>(b[4] << 8 | b[5]);
    G.D3 = static_cast<uint16_t>(b[6] << 8 | b[7]);
    std::copy(b + 8, b + 16, G.D4);
    return G;
}

// Folds the 128 bits of a GUID into 64 by XOR of its two halves. The same GUID gives the same
// number each time, but two different GUIDs can share one, so equality here is not proof of equal
// GUIDs.
uint64_t LayerGuidIdentity(const TGUID& Guid) {
    uint64_t lo = 0;
    for (int i = 0; i < 8; ++i)
        lo = lo << 8 | Guid.D4[i];
    const uint64_t hi = uint64_t(Guid.D1) << 32 | uint64_t(Guid.D2) << 16 | Guid.D3;
    const uint64_t id = hi ^ lo;
    // Zero is kept out of the results: when both halves are equal the XOR is 0 and 1 is returned
    // instead.
    return id != 0 ? id : 1;
}

// WithContent is handed on negated, because the second argument of SaveToStream has the opposite
// sense.
void TRSLayer::WriteStackRecord(TStream& Stream, bool WithContent) {
    constexpr int32_t kRawBitmap = -2;
    SaveToStream(Stream, !WithContent, kRawBitmap);
}

namespace {

// Shadow and glow of a new layer: no offsets, radius 3; the shadow black at full
// intensity, the glow white at none.
void ResetShadow(TRSVSoftShadow& S, int32_t Intensity, TRGB Color) {
    S.Enabled = false;
    S.Radius = 3.0;
    S.SetOffsetXD(0);
    S.SetOffsetYD(0);
    S.Intensity = Intensity;
    S.ShadowColor = Color;
}

// A function-local static is built on first use, so hooks can be registered during static
// initialization whatever the order of the translation units. The one set is shared by the whole
// process, not held per layer.
TRSLayerEffectHooks& EffectHooks() {
    static TRSLayerEffectHooks Hooks;
    return Hooks;
}

} // namespace

// Replaces the whole set, so a hook left empty in the new set also drops the earlier one.
// References obtained from LayerEffectHooks refer to the same object and see the replacement.
void SetLayerEffectHooks(TRSLayerEffectHooks Hooks) {
    EffectHooks() = std::move(Hooks);
}
const TRSLayerEffectHooks& LayerEffectHooks() {
    return EffectHooks();
}

// Compares ratios in steps of 1/50, so that small rounding differences do not count. For example
// 1.50 and 1.505 both round to 75 and are equal, while 1.52 gives 76 and differs. Two close values
// on either side of a step, such as 1.509 (75) and 1.511 (76), still count as different.
bool AspectRatiosDiffer(double A, double B) {
    return Round(A * 50) != Round(B * 50);
}

// Owner may be null, which is why the methods test fOwner before using it. The text styling,
// shadow and glow objects are created here and used elsewhere without a null test. The font is not
// created here, so shared code such as AssignCommon, Swap and SetTextProperties checks fFont
// first.
TRSLayer::TRSLayer(IRSLayerOwner* Owner)
    : fOwner(Owner), fGuid(NewLayerGuid()), fTextStyling(std::make_unique<TRSCanvasTextStyling>()),
      fSoftShadow(std::make_unique<TRSVSoftShadow>()), fInnerGlow(std::make_unique<TRSVSoftShadow>()) {
    ResetShadow(*fSoftShadow, 100, TRGB{0, 0, 0});
    ResetShadow(*fInnerGlow, 0, TRGB{255, 255, 255});
}

TRSLayer::~TRSLayer() = default;

// Writes the fields directly, so the assignments themselves neither mark the layer modified nor
// clear its cache; a caller that needs this must call LayerChange. The GUID, tag, name, hint, URL,
// font, border, fill colours and recorded aspect ratio are left as they were.
void TRSLayer::SetDefaults() {
    fPosX = fPosY = 0;
    fResizedWidth = fResizedHeight = 0;
    fRotate = 0;
    fRotateCenterX = fRotateCenterY = 0.5;
    fFlip = TFlipDir::fdNone;
    fAntiAlias = true;
    fAspectRatioLocked = false;
    fScaled = true;
    fGroupIndex = 0;
    fFillOpacity = 1.0;
    fDrawOuter = false;
    fVisible = fVisibleBox = true;
    fTransparency = 255;
    fOpacity = 1.0;
    fAlphaEdgeFeathering = 0;
    fCropped = fLocked = false;
    fSelectable = true;
    fOperation = TRSRenderOperation::rslNormal;
    fUserData.clear();
    // clear() alone keeps the capacity, so shrink_to_fit() follows to ask for the memory back.
    fUserData.shrink_to_fit();
    fIsMask = fMaskInverted = false;
    fRulerMode = TRSRulerMode::rsrmNone;
    fRulerUnits = GetGlobalSettings()->DefaultMeasureUnit();
    fDrawingInfo = {};
    fClientAreaBox = {};
    fResampleFilter = TResampleFilter::rfFastLinear;
    fUseResampleFilter = false;
    fSelected = false;
    ResetShadow(*fSoftShadow, 100, TRGB{0, 0, 0});
    ResetShadow(*fInnerGlow, 0, TRGB{255, 255, 255});
    fTextStyling->Reset();
}

// ---------------------------------------------------------------------------
// Change notices

void TRSLayer::LayerChange(bool ResetLayerCache) {
    // While fUpdating is set the entire notice is dropped: no modified flag, no cache reset, no
    // word to the owner. Code that sets the flag must therefore give its own notice after clearing
    // it, as Assign does.
    if (fUpdating)
        return;
    fModified = true;
    if (ResetLayerCache)
        ClearLayerCache();
    // The owner is just told that a change is pending; nothing is drawn from this method itself.
    if (fOwner)
        fOwner->RS_SetLayerChangePending(true);
}

// Marks the cached drawing invalid and drops the cached shape points together with it, so that
// both are rebuilt from the same state.
void TRSLayer::ClearLayerCache() {
    fLayerCacheValid = false;
    ClearDPointArrayRec(fCachedShapePoints);
}

bool TRSLayer::Modified() const {
    return fModified;
}

// Setting true also clears the cache, while setting false leaves it in place. Unlike LayerChange
// this does not inform the owner and is not held back by fUpdating.
void TRSLayer::SetModified(bool Value) {
    fModified = Value;
    if (Value)
        ClearLayerCache();
}

void TRSLayer::SetGuid(const TGUID& Value) {
    fGuid = Value;
    LayerChange(false);
}

namespace {
// Stores Value in Field and gives a notice (with reset when asked).
template <typename T, typename V> void StoreAndNotify(TRSLayer& L, T& Field, V&& Value, bool Reset) {
    // The field is stored before the notice, so whoever reacts to it reads the new value. There is
    // no comparison, so storing an equal value still gives a notice; StoreIfChanged is the variant
    // that stays silent.
    Field = std::forward<V>(Value);
    L.LayerChange(Reset);
}
// Stores a changed value and gives a notice with reset; nothing when unchanged.
template <typename T> void StoreIfChanged(TRSLayer& L, T& Field, const T& Value) {
    if (Field == Value)
        return;
    Field = Value;
    L.LayerChange(true);
}
} // namespace

// The setters from here to SetAlphaEdgeFeathering pass false: the layer is marked modified and the
// owner informed, but the cached drawing is kept. A new property that alters the cached drawing
// needs the form used from SetBorderColor on.
void TRSLayer::SetTag(int32_t Value) {
    StoreAndNotify(*this, fTag, Value, false);
}
void TRSLayer::SetVisible(bool Value) {
    StoreAndNotify(*this, fVisible, Value, false);
}
void TRSLayer::SetVisibleBox(bool Value) {
    StoreAndNotify(*this, fVisibleBox, Value, false);
}
void TRSLayer::SetTransparency(int32_t Value) {
    StoreAndNotify(*this, fTransparency, Value, false);
}
void TRSLayer::SetOpacity(double Value) {
    StoreAndNotify(*this, fOpacity, Value, false);
}
void TRSLayer::SetCropped(bool Value) {
    StoreAndNotify(*this, fCropped, Value, false);
}
void TRSLayer::SetLocked(bool Value) {
    StoreAndNotify(*this, fLocked, Value, false);
}
void TRSLayer::SetSelectable(bool Value) {
    StoreAndNotify(*this, fSelectable, Value, false);
}
void TRSLayer::SetOperation(TRSRenderOperation Value) {
    StoreAndNotify(*this, fOperation, Value, false);
}
void TRSLayer::SetDrawOuter(bool Value) {
    StoreAndNotify(*this, fDrawOuter, Value, false);
}
void TRSLayer::SetName(const std::string& Value) {
    StoreAndNotify(*this, fName, Value, false);
}
void TRSLayer::SetHint(const std::string& Value) {
    StoreAndNotify(*this, fHint, Value, false);
}
void TRSLayer::SetURL(const std::string& Value) {
    StoreAndNotify(*this, fURL, Value, false);
}
void TRSLayer::SetFlip(TFlipDir Value) {
    StoreAndNotify(*this, fFlip, Value, false);
}
void TRSLayer::SetAlphaEdgeFeathering(int32_t Value) {
    StoreAndNotify(*this, fAlphaEdgeFeathering, Value, false);
}
// From here to SetIsMask the setters pass true, so the cached drawing and shape points are
// discarded along with the notice.
void TRSLayer::SetBorderColor(TColor Value) {
    StoreAndNotify(*this, fBorderColor, Value, true);
}
void TRSLayer::SetBorderWidth(int32_t Value) {
    StoreAndNotify(*this, fBorderWidth, Value, true);
}
void TRSLayer::SetFillColor(TColor Value) {
    StoreAndNotify(*this, fFillColor, Value, true);
}
void TRSLayer::SetFillColor2(TColor Value) {
    StoreAndNotify(*this, fFillColor2, Value, true);
}
void TRSLayer::SetFillGradient(TRSGDIPlusGradient Value) {
    StoreAndNotify(*this, fFillGradient, Value, true);
}
void TRSLayer::SetFillOpacity(double Value) {
    StoreAndNotify(*this, fFillOpacity, Value, true);
}
void TRSLayer::SetRotateCenterX(double Value) {
    StoreAndNotify(*this, fRotateCenterX, Value, true);
}
void TRSLayer::SetRotateCenterY(double Value) {
    StoreAndNotify(*this, fRotateCenterY, Value, true);
}
void TRSLayer::SetIsMask(bool Value) {
    StoreAndNotify(*this, fIsMask, Value, true);
}
void TRSLayer::SetScaled(bool Value) {
    StoreIfChanged(*this, fScaled, Value);
}
void TRSLayer::SetRulerUnits(TRSUnits Value) {
    StoreIfChanged(*this, fRulerUnits, Value);
}

// A negative length counts as 0. When the block grows, the old bytes stay and the added ones are
// zero; when it shrinks, the tail is cut off.
void TRSLayer::SetUserDataLen(int32_t Value) {
    fUserData.resize(static_cast<size_t>(std::max(Value, 0)));
    if (fUserData.empty())
        fUserData.shrink_to_fit();
    LayerChange(false);
}

// The bytes are copied, so the caller keeps ownership of Data and may free it afterwards. A null
// pointer or a length of 0 or less empties the block.
void TRSLayer::SetUserData(const void* Data, int32_t Len) {
    if (Len <= 0 || !Data)
        fUserData.clear();
    else
        fUserData.assign(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Len);
    LayerChange(false);
}

// ---------------------------------------------------------------------------
// Position and size

int32_t TRSLayer::PosX() const {
    // Positions are cut towards zero while Width and Height round: 10.9 reads as 10 and -0.5 as 0.
    return static_cast<int32_t>(Trunc(PosXD()));
}
int32_t TRSLayer::PosY() const {
    return static_cast<int32_t>(Trunc(PosYD()));
}

namespace {
// The position a special PosX/PosY value asks for, against layer 0's start and extent;
// false for the ignored values and for ordinary ones.
bool AlignedPos(int32_t Value, int32_t L0Pos, int32_t L0Size, int32_t Size, int32_t& Pos) {
    // With layer 0 starting at 0 and 800 wide, a layer 200 wide lands at 300 when centred and at
    // 600 when aligned to the end. A layer larger than layer 0 gets a start before it: 1000 wide
    // and centred gives -100.
    switch (Value) {
    case LayerPosAlignStart:
        Pos = L0Pos;
        return true;
    case LayerPosAlignCenter:
        Pos = L0Pos + (L0Size - Size) / 2;
        return true;
    case LayerPosAlignEnd:
        Pos = L0Pos + L0Size - Size;
        return true;
    default:
        return false;
    }
}
} // namespace

// The position Value gives on one axis: Value itself, or a place aligned to layer 0 for the
// special values (0 without a layer 0). Values beyond the special ones are ignored (false).
bool TRSLayer::ResolvePos(int32_t Value, bool Horz, int32_t& Pos) const {
    // The two range tests rely on the order of the constants: ordinary positions lie below
    // LayerPosAlignStart, and LayerPosAlignEnd is the highest accepted value. Keep that order if a
    // constant is added.
    if (Value > LayerPosAlignEnd)
        return false;
    Pos = Value;
    if (Value >= LayerPosAlignStart) {
        // Layer 0 may be this very layer. The sizes then cancel out, and each of the three
        // alignments gives back its own present position.
        const TRSLayer* L0 = fOwner && fOwner->LayersCount() > 0 ? fOwner->GetLayer(0) : nullptr;
        if (!L0)
            Pos = 0;
        else if (Horz)
            AlignedPos(Value, L0->PosX(), L0->Width(), Width(), Pos);
        else
            AlignedPos(Value, L0->PosY(), L0->Height(), Height(), Pos);
    }
    return true;
}

// Both integer setters resolve the value first and hand the result to the floating-point setter. A
// rejected value leaves the position untouched and gives no notice.
void TRSLayer::SetPosX(int32_t Value) {
    int32_t p = 0;
    if (ResolvePos(Value, true, p))
        SetPosXD(p);
}

void TRSLayer::SetPosY(int32_t Value) {
    int32_t p = 0;
    if (ResolvePos(Value, false, p))
        SetPosYD(p);
}

// The size is rounded and held at 1 or more, so a width of 0.3 reads as 1. Callers therefore get a
// box that is not empty even when the stored size is.
int32_t TRSLayer::Width() const {
    return std::max<int32_t>(1, static_cast<int32_t>(Round(WidthD())));
}
int32_t TRSLayer::Height() const {
    return std::max<int32_t>(1, static_cast<int32_t>(Round(HeightD())));
}

TRect TRSLayer::LayerRect() const {
    return TRect{PosX(), PosY(), PosX() + Width(), PosY() + Height()};
}

// Position and size go through separate steps, each with its own hooks and its own notice, so one
// call can give two notices.
void TRSLayer::SetLayerRect(const TRect& Value) {
    InternalSetPos(true, true, Value.Left, Value.Top);
    InternalSetSize(true, true, Value.Right - Value.Left, Value.Bottom - Value.Top);
}

void TRSLayer::SetBounds(double NewPosX, double NewPosY, double NewWidth, double NewHeight) {
    InternalSetPos(true, true, NewPosX, NewPosY);
    InternalSetSize(true, true, NewWidth, NewHeight);
}

// Stores the exact position, but reports a move only when it rounds to at least one whole unit.
// Going from 10.0 to 10.3 stores 10.3 with dx 0, so neither KindMoved nor a notice follows. An
// axis whose flag is false keeps its value and counts as not moved.
void TRSLayer::InternalSetPos(bool SetX, bool SetY, double X, double Y) {
    int64_t dx = 0, dy = 0;
    if (SetX) {
        // The difference must be taken before the field is overwritten, since PosXD() would
        // otherwise already report the new position.
        dx = Round(X - PosXD());
        fPosX = X;
    }
    if (SetY) {
        dy = Round(Y - PosYD());
        fPosY = Y;
    }
    if (dx == 0 && dy == 0)
        return;
    // The hook gets both the new position and the whole-unit shift, and runs before the owner is
    // informed, so dependent data can be moved along first.
    KindMoved(SetX, SetY, X, Y, dx, dy);
    LayerChange(false);
}

// KindResizing runs first, while the old size is still stored, and runs even if nothing changes in
// the end. KindResized follows once the new size is in place, and only when a side changed by at
// least one unit after rounding. Smaller changes are stored without a notice.
void TRSLayer::InternalSetSize(bool SetW, bool SetH, double W, double H) {
    KindResizing(SetW, SetH, W, H);
    int64_t dx = 0, dy = 0;
    if (SetW) {
        dx = Round(W - fResizedWidth);
        fResizedWidth = W;
    }
    if (SetH) {
        dy = Round(H - fResizedHeight);
        fResizedHeight = H;
    }
    if (dx == 0 && dy == 0)
        return;
    KindResized(SetW, SetH, W, H);
    LayerChange(false);
}

// ---------------------------------------------------------------------------
// Rotation

double TRSLayer::Rotate() const {
    // fmod keeps the sign, so a stored -90 stays -90 here and becomes 270 after the addition; the
    // result lies in the range from 0 up to but not including 360.
    double a = std::fmod(fRotate, 360.0);
    if (a < 0)
        a += 360.0;
    // A tiny negative angle plus 360 can round to exactly 360.0 in floating point; it is returned
    // as 0 to keep the range half open.
    return a >= 360.0 ? 0.0 : a;
}

void TRSLayer::SetRotate(double Value) {
    double x = Value;
    // Whole turns are reduced to 0 first, because the loops below stop at 360 and -360 and would
    // leave those two values standing. Other angles lose full turns but keep their sign: 450
    // becomes 90, and -450 is stored as -90, which Rotate() reports as 270.
    if (x == std::trunc(x) && std::fmod(x, 360.0) == 0)
        x = 0;
    while (x > 360)
        x -= 360;
    while (x < -360)
        x += 360;
    if (x == Rotate())
        return;
    // The angle is stored before KindRotated runs, so the hook can rely on Rotate() already giving
    // the new value.
    fRotate = x;
    LayerChange(true);
    KindRotated(x);
}

double TRSLayer::GetUIRotateValue(bool Alternative) {
    (void)Alternative;
    return Rotate();
}

void TRSLayer::SetUIRotateChange(double Change, bool Alternative) {
    (void)Alternative;
    // Change is relative to the normalized angle: 350 plus 20 gives 370, stored as 10. The
    // rotation has to be set before ResizeToRotation, which reads the new angle to compute the
    // box.
    SetRotate(Rotate() + Change);
    ResizeToRotation();
}

void TRSLayer::ResizeToRotation() {
    const bool Resizes = fKind == TRSLayerKind::rslkShape || fKind == TRSLayerKind::rslkPolyline ||
                         fKind == TRSLayerKind::rslkText;
    // The box follows the rotation just for shapes, polylines and texts, and then only with a
    // locked aspect ratio and an owner that has loResizeOnRotate set. In other cases the size
    // stays as it is.
    if (!Resizes || !fAspectRatioLocked || !fOwner ||
        !fOwner->LayerOptions().Contains(TRSLayerOption::loResizeOnRotate))
        return;
    // The box follows the rotation after the change (the unrotated size turned by it).
    try {
        TSize S;
        // The new box is computed from fUnrotatedSize and not from the present box. Starting from
        // an already turned box would let the size drift with each further step of a rotation.
        CalcRotatedSize(fUnrotatedSize.cx, fUnrotatedSize.cy, Rotate(), S);
        SetWidthD(S.cx);
        SetHeightD(S.cy);
    } catch (...) {
        // The rotation stands; a failed resize leaves the box as it was.
    }
}

// Keeps the size that ResizeToRotation starts from. It has to be called before a rotation whose
// box is to follow, and again after the size itself has changed.
void TRSLayer::RS_SaveUnrotatedSize() {
    fUnrotatedSize = CalcUnrotatedSize();
}

// ---------------------------------------------------------------------------
// Aspect ratio

void TRSLayer::RecordAspectRatio() {
    const int32_t w = OriginalWidth(), h = OriginalHeight();
    // A ratio of 0 stands for "none recorded", which also avoids a division by zero.
    // SetAspectRatioLocked tests for it before fitting the box.
    fOriginalAspectRatio = w == 0 || h == 0 ? 0.0 : static_cast<double>(w) / h;
    // Shapes and polylines are measured by their turned box, so the ratio is turned back by the
    // negative angle to record that of the unrotated figure.
    if (fKind == TRSLayerKind::rslkShape || fKind == TRSLayerKind::rslkPolyline)
        fOriginalAspectRatio = CalcRotatedAspectRatio(fOriginalAspectRatio, -fRotate);
}

// BoxW and BoxH matter through their ratio; the result is fitted into the present Width() and
// Height(). The fields are written directly, so the moving and resizing hooks do not run and one
// notice with a cache reset covers the whole change.
void TRSLayer::FitBoxToRatio(double BoxW, double BoxH) {
    if (BoxW < 1 || BoxH < 1)
        return;
    const TRect r = CalcFitImageRect(static_cast<int32_t>(BoxW), static_cast<int32_t>(BoxH), Width(),
                                     Height(), 0, 0, true, true, true, true, 0, false);
    fPosX += r.Left;
    fPosY += r.Top;
    fResizedWidth = r.Right - r.Left;
    fResizedHeight = r.Bottom - r.Top;
    LayerChange(true);
}

void TRSLayer::RestoreAspectRatio(bool PreferredOnly) {
    double r = PreferredAspectRatio();
    // A preferred ratio wins over the recorded one. With PreferredOnly and no preferred ratio r
    // stays 0, so the recorded ratio is cleared and FitBoxToRatio returns early because its width
    // is below 1.
    if (r == 0 && !PreferredOnly)
        r = fOriginalAspectRatio;
    fOriginalAspectRatio = r;
    // The factor 1000 carries three decimals of the ratio into the integer fit: 1.5 becomes a box
    // of 1500 by 1000.
    FitBoxToRatio(static_cast<double>(Round(r * 1000)), 1000);
}

void TRSLayer::SetAspectRatioLocked(bool Value) {
    if (Value == fAspectRatioLocked)
        return;
    // Locking records the present ratio. Unlocking brings the box back to the recorded one, if
    // there is any, before the flag changes.
    if (Value)
        RecordAspectRatio();
    else if (fOriginalAspectRatio != 0)
        FitBoxToRatio(static_cast<double>(Round(fOriginalAspectRatio * 1000)), 1000);
    fAspectRatioLocked = Value;
    LayerChange(false);
}

// ---------------------------------------------------------------------------
// Features and names

bool TRSLayer::SupportsFeature(TRSLayerFeatures Feature) {
    return Feature == TRSLayerFeatures::rslfBorder || Feature == TRSLayerFeatures::rslfRotation;
}

TRSLayerCommandGroups LayerKindCommandGroups(TRSLayerKind Kind) {
    using enum TRSLayerCommandGroup;
    // There is no default label, so compilers can warn when a new kind is added without a case
    // here. Such a kind gets the empty set until then.
    switch (Kind) {
    case TRSLayerKind::rslkImage:
        return TRSLayerCommandGroups{lcgImageFile, lcgAspectRatio};
    case TRSLayerKind::rslkShape:
        return TRSLayerCommandGroups{lcgShapeList, lcgAspectRatio};
    case TRSLayerKind::rslkLine:
        return TRSLayerCommandGroups{lcgEditText, lcgLineEnds, lcgLabelFont};
    case TRSLayerKind::rslkPolyline:
        return TRSLayerCommandGroups{lcgClosePath};
    case TRSLayerKind::rslkText:
        return TRSLayerCommandGroups{lcgEditText, lcgTextBox};
    case TRSLayerKind::rslkAngle:
        return TRSLayerCommandGroups{lcgAngle, lcgLabelFont};
    }
    return {};
}

TRSPointPlacing LayerKindPointPlacing(TRSLayerKind Kind) {
    switch (Kind) {
    case TRSLayerKind::rslkLine:
        return TRSPointPlacing::rsppSegment;
    case TRSLayerKind::rslkPolyline:
        return TRSPointPlacing::rsppPath;
    case TRSLayerKind::rslkAngle:
        return TRSPointPlacing::rsppArms;
    // Kinds without a case, including new ones, take no placed points.
    default:
        return TRSPointPlacing::rsppNone;
    }
}

std::string TRSLayer::GetDescription() {
    return {};
}

std::string TRSLayer::KindStr() const {
    static constexpr TMsgLanguageWords Words[TRSLayerKindCount] = {
        TMsgLanguageWords::RSMsg_Image,    TMsgLanguageWords::RSMsg_Shape, TMsgLanguageWords::RSMsg_Line,
        TMsgLanguageWords::RSMsg_Polyline, TMsgLanguageWords::RSMsg_Text,  TMsgLanguageWords::RSMsg_Angle};
    // The table is indexed by the numeric value of the kind, so its order must match the
    // enumeration, and a new kind needs its word at the same place.
    const std::string k = GetMsgWord(Words[static_cast<int32_t>(fKind)]);
    if (!fIsMask)
        return k;
    // An image used as a mask is named by the mask word alone; other kinds add their own word in
    // parentheses, in the pattern "Mask (Text)".
    const std::string m = GetMsgWord(TMsgLanguageWords::RSMsg_Mask);
    if (fKind == TRSLayerKind::rslkImage)
        return m;
    return Format("%s (%s)", {m, k});
}

std::string TRSLayer::GetDefaultName(bool MergeDescription, bool AppendKind) {
    const int32_t idx = LayerIndex();
    // The layer at index 0 is named as the background whatever its kind, and both flags are
    // ignored for it.
    if (idx == 0)
        return GetMsgWord(TMsgLanguageWords::RSMSG_BACKGROUND);
    std::string s = Format(GetMsgWord(TMsgLanguageWords::RSMsg_LayerX), {idx});
    // If the kind merges its own description into the name, the method ends here, so the kind word
    // is not appended as well.
    if (MergeDescription && KindNameDescription(s))
        return s;
    if (AppendKind)
        s += ": " + KindStr();
    return s;
}

// ---------------------------------------------------------------------------
// Masks, selection, groups, rulers

void TRSLayer::SetMaskInverted(bool Value) {
    if (Value != fMaskInverted)
        fMaskInverted = Value;
    // The notice is given even when the value is unchanged, so a call with the same value still
    // resets the cache.
    LayerChange(true);
}

int32_t TRSLayer::GetLayerMaskIndex() {
    if (!fOwner)
        return -1;
    // The mask of a layer is its direct successor in the stack. For a layer the owner does not
    // list, LayerIndex() is -1 and i becomes 0, which the test below rejects; the last layer has
    // no successor and so no mask.
    const int32_t i = LayerIndex() + 1;
    if (i <= 0 || i >= fOwner->LayersCount())
        return -1;
    return fOwner->GetLayer(i)->IsMask() ? i : -1;
}

TRSLayer* TRSLayer::GetLayerMask() {
    const int32_t i = GetLayerMaskIndex();
    // An index of 0 or more implies that fOwner is set, because GetLayerMaskIndex returns -1
    // without an owner.
    return i < 0 ? nullptr : fOwner->GetLayer(i);
}

// The index is not stored in the layer but looked up in the owner's list, so it follows
// rearrangements by itself. Without an owner it is -1.
int32_t TRSLayer::LayerIndex() const {
    return fOwner ? fOwner->LayersIndexOf(this) : -1;
}

void TRSLayer::SetLayerIndex(int32_t Value) {
    if (fOwner)
        fOwner->LayersArrange(LayerIndex(), Value, false);
}

bool TRSLayer::Selected() const {
    if (!fOwner)
        return false;
    // Selection has two sources: fSelected counts only when multiple selection is allowed;
    // otherwise the owner's current layer decides. Read it through this method, since the field
    // may not reflect the state in single selection.
    if (fOwner->LayerOptions().Contains(TRSLayerOption::loAllowMultiSelect))
        return fSelected;
    return fOwner->LayersCurrent() == LayerIndex();
}

void TRSLayer::SetSelected(bool Value) {
    if (!fOwner || !fOwner->LayerOptions().Contains(TRSLayerOption::loAllowMultiSelect) || Value == fSelected)
        return;
    // The flag is stored before the owner's events run, so handlers that ask Selected() get the
    // new state. LayerChange is not called: selecting does not mark the layer modified.
    fSelected = Value;
    fOwner->CallBitmapChangeEvents(TRSChangeType::rsctLayerSelection);
    fOwner->Update();
    fOwner->DoLayerSelectionChange(this);
}

void TRSLayer::SetGroupIndex(int32_t Value) {
    fGroupIndex = Value;
    if (fOwner) {
        if (Value != 0) {
            if (fSelected) {
                // A selected layer that joins a group extends the selection to that group through
                // the owner. Index 0 means no group and leaves the selection alone.
                fOwner->LayersSelectByGroupIndex(Value, true, false);
            } else {
                for (int32_t i = 0; i < fOwner->LayersCount(); ++i) {
                    TRSLayer* L = fOwner->GetLayer(i);
                    if (L->GroupIndex() != Value)
                        continue;
                    if (L->Selected())
                        fSelected = true;
                    break;
                }
            }
        }
        fOwner->Update();
    }
    LayerChange(false);
}

TRSLayerDrawnForm TRSLayer::DrawnForm() {
    TRSLayerDrawnForm F;
    IRSPointPath* P = PointPath();
    if (P == nullptr)
        return F;
    // The points in range units placed in the box.
    F.IsPath = true;
    const int32_t N = P->PointCount();
    const double W = Width(), H = Height();
    F.PathPoints.reserve(static_cast<size_t>(std::max(N, 0)));
    for (int32_t i = 0; i < N; ++i) {
        // Points come in thousandths of the box, so they scale with the layer. With PosX 10 and
        // width 200, a value of 500 is placed at 10 + 500 * 200 / 1000 = 110.
        const TPoint R = P->GetPoint(i, TRSPointBase::rspbRange);
        F.PathPoints.push_back(TPoint{static_cast<int32_t>(Round(PosX() + R.X * W / 1000.0)),
                                      static_cast<int32_t>(Round(PosY() + R.Y * H / 1000.0))});
    }
    F.PathClosed = P->PolylineClosed();
    return F;
}

void TRSLayer::SetRulerMode(TRSRulerMode Value) {
    if (Value == fRulerMode)
        return;
    // Images, shapes and polylines have no label mode and get rsrmHintOnly instead. The
    // replacement happens before storing, so fRulerMode and the hook below see the mode really in
    // use.
    if (Value == TRSRulerMode::rsrmLabel &&
        (fKind == TRSLayerKind::rslkImage || fKind == TRSLayerKind::rslkShape ||
         fKind == TRSLayerKind::rslkPolyline))
        Value = TRSRulerMode::rsrmHintOnly;
    fRulerMode = Value;
    KindRulerModeChanged();
    LayerChange(true);
}

// ---------------------------------------------------------------------------
// Copying and exchanging

void TRSLayer::Assign(TRSLayer* Source) {
    if (!Source || Source == this)
        return;
    {
        // The flag silences the notices of setters called while copying. It lives in an inner
        // block so that it is released before LayerChange(true) below, which would otherwise be
        // dropped too.
        TRSScopedFlag Updating(fUpdating);
        AssignCommon(Source);
        AssignKindData(Source);
    }
    LayerChange(true);
}

// Copies the properties common to all kinds. The GUID and the tag are not taken over, so the
// target keeps its own identity, which is the main difference from Swap.
void TRSLayer::AssignCommon(TRSLayer* Source) {
    {
        if (Source->fKind == fKind) {
            fResizedWidth = Source->fResizedWidth;
            fResizedHeight = Source->fResizedHeight;
            fPosX = Source->fPosX;
            fPosY = Source->fPosY;
        } else {
            // Between different kinds the size and position go through the accessors instead of
            // the raw fields, so each side can translate them to its own way of keeping them.
            SetWidthD(Source->WidthD());
            SetHeightD(Source->HeightD());
            SetPosXD(Source->PosXD());
            SetPosYD(Source->PosYD());
        }
        fVisible = Source->fVisible;
        fVisibleBox = Source->fVisibleBox;
        fSelectable = Source->fSelectable;
        fTransparency = Source->fTransparency;
        fOpacity = Source->fOpacity;
        fClientAreaBox = Source->fClientAreaBox;
        fCropped = Source->fCropped;
        fLocked = Source->fLocked;
        fOperation = Source->fOperation;
        fName = Source->fName;
        fHint = Source->fHint;
        fURL = Source->fURL;
        fIsMask = Source->fIsMask;
        fMaskInverted = Source->fMaskInverted;
        fDrawOuter = Source->fDrawOuter;
        fAlphaEdgeFeathering = Source->fAlphaEdgeFeathering;
        fGroupIndex = Source->fGroupIndex;
        fSelected = Source->fSelected;
        fAspectRatioLocked = Source->fAspectRatioLocked;
        fBorderColor = Source->fBorderColor;
        fBorderWidth = Source->fBorderWidth;
        fFillColor = Source->fFillColor;
        fFillColor2 = Source->fFillColor2;
        fFillGradient = Source->fFillGradient;
        fFillOpacity = Source->fFillOpacity;
        fRotate = Source->fRotate;
        fAntiAlias = Source->fAntiAlias;
        fOriginalAspectRatio = Source->fOriginalAspectRatio;
        fRotateCenterX = Source->fRotateCenterX;
        fRotateCenterY = Source->fRotateCenterY;
        fFlip = Source->fFlip;
        fScaled = Source->fScaled;
        fRulerMode = Source->fRulerMode;
        fRulerUnits = Source->fRulerUnits;
        if (fFont && Source->fFont)
            fFont->Assign(*Source->fFont);
        // The contents are copied, not the pointers, so both layers keep their own objects. The
        // font above is copied only when both layers have one.
        fSoftShadow->Assign(*Source->fSoftShadow);
        fInnerGlow->Assign(*Source->fInnerGlow);
        fTextStyling->Assign(*Source->fTextStyling);
        // The user data is not copied, and the target's own block is released with its
        // length (so nothing is kept that the length no longer tells of).
        fUserData.clear();
        fUserData.shrink_to_fit();
    }
}

// Exchanges the contents of two layers of the same kind, including GUID, tag and user data, so
// that the identity travels with the contents. The owners are not exchanged. A null argument
// throws just like a differing kind.
void TRSLayer::Swap(TRSLayer* OtherLayer) {
    if (!OtherLayer || OtherLayer->fKind != fKind)
        throw ERSException(SLayersMustBeOfSameType());
    if (OtherLayer == this)
        return;
    TRSLayer& O = *OtherLayer;
    using std::swap;
    swap(fResizedWidth, O.fResizedWidth);
    swap(fResizedHeight, O.fResizedHeight);
    swap(fVisible, O.fVisible);
    swap(fVisibleBox, O.fVisibleBox);
    swap(fSelectable, O.fSelectable);
    swap(fTransparency, O.fTransparency);
    swap(fOpacity, O.fOpacity);
    swap(fFillOpacity, O.fFillOpacity);
    swap(fPosX, O.fPosX);
    swap(fPosY, O.fPosY);
    swap(fCropped, O.fCropped);
    swap(fLocked, O.fLocked);
    swap(fOperation, O.fOperation);
    swap(fUserData, O.fUserData);
    swap(fName, O.fName);
    swap(fHint, O.fHint);
    swap(fURL, O.fURL);
    swap(fIsMask, O.fIsMask);
    swap(fMaskInverted, O.fMaskInverted);
    swap(fDrawOuter, O.fDrawOuter);
    swap(fGuid, O.fGuid);
    swap(fAlphaEdgeFeathering, O.fAlphaEdgeFeathering);
    swap(fGroupIndex, O.fGroupIndex);
    swap(fSelected, O.fSelected);
    swap(fAspectRatioLocked, O.fAspectRatioLocked);
    swap(fTag, O.fTag);
    swap(fBorderColor, O.fBorderColor);
    swap(fBorderWidth, O.fBorderWidth);
    swap(fFillColor, O.fFillColor);
    swap(fFillColor2, O.fFillColor2);
    swap(fFillGradient, O.fFillGradient);
    swap(fRotate, O.fRotate);
    swap(fRotateCenterX, O.fRotateCenterX);
    swap(fRotateCenterY, O.fRotateCenterY);
    swap(fAntiAlias, O.fAntiAlias);
    swap(fOriginalAspectRatio, O.fOriginalAspectRatio);
    swap(fFlip, O.fFlip);
    swap(fRulerMode, O.fRulerMode);
    swap(fRulerUnits, O.fRulerUnits);
    swap(fScaled, O.fScaled);
    // Here the pointers change hands, not the contents; references to these parts taken earlier
    // now belong to the other layer.
    swap(fSoftShadow, O.fSoftShadow);
    swap(fInnerGlow, O.fInnerGlow);
    if (fFont && O.fFont)
        swap(fFont, O.fFont);
    swap(fTextStyling, O.fTextStyling);
    SwapKindData(OtherLayer);
    // The cached drawings are not exchanged above, so both layers must discard theirs.
    LayerChange(true);
    O.LayerChange(true);
}

} // namespace rs

namespace rs {

// ---------------------------------------------------------------------------
// Drawn points, measurement, text properties, conversion

TPoint TRSLayer::GetDrawnPoints(int32_t idx) {
    // An index outside the drawn points gives a zero point, the same as without an owner, so
    // callers that need to tell the difference must check the range themselves.
    if (!fOwner || idx < 0 || idx >= fDrawnPoints.PtCount)
        return TPoint{};
    const TDPoint& p = fDrawnPoints.Pts[static_cast<size_t>(idx)];
    const TRect& Box = fClientAreaBox;
    // Zoom is a percentage: at 150, a point at 40 with the box starting at 10 gives 60 + 10 = 70.
    // A layer that is not scaled ignores the zoom and gives 50.
    if (fScaled)
        return TPoint{static_cast<int32_t>(Round(fOwner->ZoomX() * p.X / 100)) + Box.Left,
                      static_cast<int32_t>(Round(fOwner->ZoomY() * p.Y / 100)) + Box.Top};
    return TPoint{static_cast<int32_t>(Round(p.X)) + Box.Left, static_cast<int32_t>(Round(p.Y)) + Box.Top};
}

double TRSLayer::RulerValue(TRSRulerAspect Aspect) {
    if (!fOwner)
        return 0;
    // The default aspect is settled here, length for lines and area for other kinds, because
    // BoxRulerValue treats whatever is not rsrLength as area.
    if (Aspect == TRSRulerAspect::rsrDefault)
        Aspect = fKind == TRSLayerKind::rslkLine ? TRSRulerAspect::rsrLength : TRSRulerAspect::rsrArea;
    return BoxRulerValue(Aspect, false);
}

void TRSLayer::HookTextRelayout(const std::function<void()>& Relayout) {
    // The handler stays quiet while fUpdating is set. AssignTextFont and AssignTextStyling rely on
    // this to get one relayout per assignment instead of one for each property that changes.
    auto OnChange = [this, Relayout](TObject*) {
        if (!fUpdating)
            Relayout();
    };
    if (fFont)
        fFont->OnChange = OnChange;
    fTextStyling->OnSizeChange = OnChange;
}

namespace {
// Part takes Value while the layer counts as updating itself, then Changed runs once.
template <typename T>
void AssignAsUpdate(T& Part, const T& Value, bool& Updating, const std::function<void()>& Changed) {
    if (&Value == &Part)
        return;
    {
        TRSScopedFlag Flag(Updating);
        Part.Assign(Value);
    }
    // Runs after the flag is released, so that a LayerChange made inside Changed takes effect.
    // Assigning a part to itself returns earlier and does not call Changed.
    Changed();
}
} // namespace

// Requires a layer that has a font, since fFont is dereferenced without a test.
void TRSLayer::AssignTextFont(const TFont& Value, const std::function<void()>& Changed) {
    AssignAsUpdate(*fFont, Value, fUpdating, Changed);
}

void TRSLayer::AssignTextStyling(const TRSCanvasTextStyling& Value, const std::function<void()>& Changed) {
    AssignAsUpdate(*fTextStyling, Value, fUpdating, Changed);
}

void TRSLayer::MeasureDpi(double& DpiX, double& DpiY) {
    // Both values stay 0 without an owner, and a missing IOParams also gives 0. Otherwise the
    // image resolution is multiplied by the owner's scale on each axis.
    DpiX = DpiY = 0;
    if (!fOwner)
        return;
    TIOParams* P = fOwner->IOParams();
    DpiX = (P ? P->DpiX() : 0) * fOwner->ScaleX();
    DpiY = (P ? P->DpiY() : 0) * fOwner->ScaleY();
}

double TRSLayer::BoxRulerValue(TRSRulerAspect Aspect, bool Ellipse) {
    if (!fOwner)
        return 0;
    double DpiX, DpiY;
    MeasureDpi(DpiX, DpiY);
    // Only the size matters for area and perimeter, so the box is placed at the origin.
    const TRect Box{0, 0, Width(), Height()};
    if (Aspect != TRSRulerAspect::rsrLength)
        return RulerArea(Box, Ellipse, fRulerUnits, DpiX, DpiY, 1, 1);
    return RulerPerimeter(Box, Ellipse, fRulerUnits, DpiX, DpiY, 1, 1);
}

std::string TRSLayer::FormatRulerValue(double Value, bool IsArea) {
    const auto& S = *GetGlobalSettings();
    // The unit's numeric value is the index into the unit names of the settings, so both must keep
    // the same order.
    return FormatFloatDecimals(S.MeasureDecimalPlaces(), true, Value) + " " +
           S.MeasureUnits()[static_cast<size_t>(fRulerUnits)] + (IsArea ? "\u00B2" : "");
}

std::string TRSLayer::RulerHint() {
    return Format("%s: %s", {GetMsgWord(TMsgLanguageWords::RSMsg_Area),
                             FormatRulerValue(RulerValue(TRSRulerAspect::rsrArea), false)});
}

void TRSLayer::SetTextProperties(TRSTextAdjustment Adjust, int32_t Value) {
    if (!fFont)
        return;
    switch (Adjust) {
    case TRSTextAdjustment::rstaSetFontSize:
        fFont->SetSize(Value);
        break;
    case TRSTextAdjustment::rstaAdjustFontSize: {
        const int32_t s = fFont->Size();
        // Font sizes may be negative, and the adjustment works on the magnitude: -12 with 2
        // becomes -14, and 12 with 2 becomes 14. A result of 0 is replaced by 1.
        int32_t n = s < 0 ? s - Value : s + Value;
        if (n == 0)
            n = 1;
        fFont->SetSize(n);
        break;
    }
    case TRSTextAdjustment::rstaToggleStyle: {
        // Value picks the style by its place in the table, 0 for bold up to 3 for strikeout. Other
        // numbers leave the style as it is.
        if (Value < 0 || Value > 3)
            break;
        static constexpr TFontStyle Styles[4] = {TFontStyle::fsBold, TFontStyle::fsItalic,
                                                 TFontStyle::fsUnderline, TFontStyle::fsStrikeOut};
        TFontStyles st = fFont->Style();
        if (st.Contains(Styles[Value]))
            st.Exclude(Styles[Value]);
        else
            st.Include(Styles[Value]);
        fFont->SetStyle(st);
        break;
    }
    case TRSTextAdjustment::rstaPromptForFont: {
        // With a view: the font dialog at the packed screen position Value.
        if (!fOwner)
            return;
        int32_t x = 0, y = 0;
        UnpackScreenPos(Value, x, y);
        // A dialog that returns false leaves the method before the closing LayerChange, so the
        // layer is not marked modified.
        if (!ExecuteFontDialog(*fFont, x, y))
            return;
        break;
    }
    case TRSTextAdjustment::rstaPromptForColor: {
        if (!fOwner)
            return;
        int32_t x = 0, y = 0;
        UnpackScreenPos(Value, x, y);
        // The dialog edits a local copy, and the font receives the colour only after acceptance.
        TColor c = fFont->Color();
        if (!ExecuteColorDialog(c, x, y))
            return;
        fFont->SetColor(c);
        break;
    }
    case TRSTextAdjustment::rstaPromptForFontSize: {
        const std::string word = GetMsgWord(TMsgLanguageWords::RSMsg_FontSize);
        std::string answer = std::to_string(fFont->Size());
        if (!InputQuery(word, word + ":", answer))
            return;
        // Text that is not a number becomes 0 and is treated like an entered 0: the font stays as
        // it is and no notice follows. Negative sizes are accepted.
        const int32_t size = StrToIntDef(Trim(answer), 0);
        if (size == 0)
            return;
        fFont->SetSize(size);
        break;
    }
    default:
        // Alignment, layout and formatting belong to the text kinds.
        return;
    }
    LayerChange(true);
}

void TRSLayer::ConvertToImageLayer(double QualityFactor, bool CropAlpha) {
    if (!fOwner)
        return;
    // An undo step is requested only if the owner records undo automatically and its options
    // include changes made by code.
    const bool Undo =
        fOwner->AutoUndo() && fOwner->LayerOptions().Contains(TRSLayerOption::loAutoUndoChangesByCode);
    fOwner->LayersConvertLayersEx(LayerIndex(), TRSLayerKind::rslkImage, QualityFactor, CropAlpha, true, Undo,
                                  false);
}

void TRSLayer::ConvertToPolylineLayer() {
    if (!fOwner)
        return;
    const bool Undo =
        fOwner->AutoUndo() && fOwner->LayerOptions().Contains(TRSLayerOption::loAutoUndoChangesByCode);
    // Quality and cropping are fixed for this conversion, whereas ConvertToImageLayer leaves both
    // to its caller. The undo rule is the same in both.
    fOwner->LayersConvertLayersEx(LayerIndex(), TRSLayerKind::rslkPolyline, 1.0, true, false, Undo, false);
}

} // namespace rs
