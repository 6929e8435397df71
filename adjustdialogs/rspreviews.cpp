#include "rspreviews.h"

#include "classes.h"
#include "rsipdialogparams.h"
#include "rsmath.h"

namespace rs {

using W = TMsgLanguageWords;
using E = TPreviewEffect;
using P = TPRPreviewsParam;

TPreviewsOptions PreviewsOptions(TPRPreviewsParams Params) {
    TPreviewsOptions o;
    o.DefaultLockPreview = Params.Contains(P::prppDefaultLockPreview);
    o.ShowReset = Params.Contains(P::prppShowResetButton);
    o.HardReset = Params.Contains(P::prppHardReset);
    o.ResetAllTabs = !Params.Contains(P::prppResetSelectedTab);
    return o;
}

TPRPreviewsParams WithDefaultLockPreview(TPRPreviewsParams Params, bool Locked) {
    if (Locked)
        Params.Include(P::prppDefaultLockPreview);
    else
        Params.Exclude(P::prppDefaultLockPreview);
    return Params;
}

const std::array<TPreviewPageRow, kPreviewPageCount>& PreviewPages() {
    static const std::array<TPreviewPageRow, kPreviewPageCount> rows{{
        {"tabColorCurve", E::peColorCurve, W::RSMsg_ColorCurve, W::RSMsg_ColorCurve, false},
        {"tabEqualization", E::peEqualize, W::RSMSG_EQUALIZATION, W::RSMsg_AdjustHistogram, false},
        {"tabLevels", E::peLevels, W::RSMSG_LEVELS, W::RSMSG_LEVELS, false},
        {"tabAutoEnhance", E::peAutoEnhance, W::RSMsg_AutoEnhance, W::RSMsg_AutoEnhance, false},
        {"tabContrast", E::peContrast, W::RSMSG_CONTRAST, W::RSMSG_CONTRAST, true},
        {"tabHSV", E::peHSV, W::RSMSG_HSV, W::RSMSG_AdjustHSV, false},
        {"tabHSL", E::peHSL, W::RSMSG_HSL, W::RSMSG_AdjustHSL, false},
        {"tabRGB", E::peRGB, W::RSMSG_RGB, W::RSMSG_AdjustRGB, false},
        {"tabGamma", E::peGamma, W::RSMsg_Gamma, W::RSMSG_GAMMACORRECTION, false},
        {"tabFFT", E::peFFT, W::RSMSG_FFT, W::RSMSG_FFT, false},
        {"tabFilters", E::peUserFilt, W::RSMSG_USERFILTER, W::RSMsg_ConvolutionFilter, false},
        {"tabBumpMap", E::peBumpMap, W::RSMSG_BUMPMAP, W::RSMSG_BUMPMAP, false},
        {"tabLens", E::peLens, W::RSMSG_LENS, W::RSMSG_LENS, false},
        {"tabMorph", E::peMorph, W::RSMSG_MORPHFILTER, W::RSMSG_MORPHFILTER, false},
        {"tabWave", E::peWave, W::RSMSG_WAVE, W::RSMSG_WAVE, false},
        {"tabRotate", E::peRotate, W::RSMSG_ROTATE, W::RSMSG_ROTATE, false},
        {"tabResize", E::peResize, W::RSMSG_RESIZE, W::RSMSG_RESIZE, false},
        {"tabCrop", E::peCrop, W::RSMSG_Crop, W::RSMSG_Crop, false},
        {"tabSharpen", E::peSharpen, W::RSMSG_SHARPEN, W::RSMSG_SHARPEN, false},
        {"tabSNNSmoothing", E::peSmoothing, W::RSMsg_SNNSmoothing, W::RSMsg_SNNSmoothing, false},
        {"tabPixelize", E::pePixelize, W::RSMsg_Pixelize, W::RSMsg_Pixelize, false},
        {"tabSoftShadow", E::peSoftShadow, W::RSMsg_SoftShadow, W::RSMsg_AddSoftShadow, false},
    }};
    return rows;
}

int PreviewPageOf(TPreviewEffect Effect) {
    const auto& rows = PreviewPages();
    for (int i = 0; i < kPreviewPageCount; ++i)
        if (rows[i].Effect == Effect)
            return i;
    return -1;
}

std::string PreviewTabCaption(int Page) {
    if (Page < 0 || Page >= kPreviewPageCount)
        return {};
    return GetMsgWord(PreviewPages()[Page].TabWord);
}

std::string PreviewUndoCaption(int Page) {
    if (Page < 0 || Page >= kPreviewPageCount)
        return {};
    const TPreviewPageRow& row = PreviewPages()[Page];
    std::string s = GetMsgWord(row.UndoWord);
    if (row.UndoWithBrightness)
        s += "/" + GetMsgWord(W::RSMSG_BRIGHTNESS);
    return s;
}

TPreviewTabs PreviewTabs(TPreviewEffects Effects, int InitialPage) {
    TPreviewTabs t;
    const bool all = Effects.Empty() || Effects.Contains(E::peAll);
    int shown = 0;
    for (int i = 0; i < kPreviewPageCount; ++i) {
        t.Visible[i] = all || Effects.Contains(PreviewPages()[i].Effect);
        if (t.Visible[i]) {
            ++shown;
            if (t.StartPage < 0)
                t.StartPage = i;
        }
    }
    if (InitialPage >= 0 && InitialPage < kPreviewPageCount && t.Visible[InitialPage])
        t.StartPage = InitialPage;
    if (!all && shown < 2) {
        t.Visible.fill(false);
        t.Tabless = true;
        t.Caption = PreviewTabCaption(t.StartPage);
    }
    return t;
}

TPreviewsSide PreviewsOpeningSide(int32_t Requested, int32_t Remembered, int32_t Design, double Scale) {
    if (Requested > 0)
        return {Requested, true};
    if (Remembered > 0)
        return {RoundToInt32(Scale * Remembered), true};
    return {TruncToInt32(Scale * Design), false};
}

int32_t PreviewsRememberedSide(int32_t OuterSide, double Scale) {
    return RoundToInt32(Scale > 0 ? OuterSide / Scale : OuterSide);
}

TPreviewsLayout PreviewsLayout(int32_t ClientWidth, int32_t ClientHeight, double s,
                               const TPreviewsFixed& Fixed) {
    TPreviewsLayout l;
    const auto T = [](double v) { return TruncToInt32(v); };
    l.MinWidth = T(548 * s);
    l.MinHeight = T(454 * s);
    const int32_t dx = T((ClientWidth - kPreviewsDesignClientWidth * s) / 2);
    const int32_t dy = T(ClientHeight - kPreviewsDesignClientHeight * s);
    l.ViewWidth = T(232 * s + dx);
    l.ViewHeight = T(188 * s + dy);
    l.ResultLeft = T(275 * s + dx);
    l.ResetTop = Fixed.SourceTop + l.ViewHeight - Fixed.ButtonHeight;
    l.PreviewTop = l.ResetTop - Fixed.ButtonHeight - T(6 * s);
    l.CopyLeft = T(249 * s + dx);
    l.CopyTop = T(103 * s + dy / 2);
    l.ResultLabelLeft = T(275 * s + dx);
    l.LockTop = ClientHeight - Fixed.LockHeight - T(11 * s);
    l.PagesLeft = Fixed.SourceLeft;
    l.PagesTop = T(Fixed.SourceTop + l.ViewHeight + 10 * s);
    l.PagesWidth = T(ClientWidth - l.PagesLeft - 12 * s);
    l.PagesHeight = T(l.LockTop - 7 * s - l.PagesTop);
    l.ButtonsLeft = ClientWidth - Fixed.ButtonWidth - T(12 * s);
    return l;
}

void TPreviewsRecord::Applied(int Page, const std::string& CurrentOp) {
    if (!fUndoCaption.empty())
        fUndoCaption += ", ";
    fUndoCaption += PreviewUndoCaption(Page);
    if (!CurrentOp.empty())
        fLog.push_back(CurrentOp);
}

namespace {

// The parameters have no copy of their own: the stored record carries every field.
void CopyParams(TIPDialogParams& From, TIPDialogParams& To) {
    TMemoryStream m;
    From.SaveToStream(m);
    m.SetPosition(0);
    To.LoadFromStream(m);
}

} // namespace

TPreviewsParamsSession::TPreviewsParamsSession(TIPDialogParams& Remembered)
    : fRemembered(Remembered), fOpened(std::make_unique<TIPDialogParams>()),
      fWorking(std::make_unique<TIPDialogParams>()) {
    CopyParams(fRemembered, *fOpened);
    CopyParams(fRemembered, *fWorking);
}

TPreviewsParamsSession::~TPreviewsParamsSession() = default;

void TPreviewsParamsSession::Reset(bool Hard) {
    if (Hard)
        fWorking->SetDefaultParams();
    else
        CopyParams(*fOpened, *fWorking);
}

void TPreviewsParamsSession::Commit() {
    CopyParams(*fWorking, fRemembered);
}

} // namespace rs
