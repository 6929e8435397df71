// The thumbnail view's styles and text columns: the forwards to the styling part
// (rsmstyling.h) and the hosts of the styling and text columns parts.
#include <algorithm>

#include "forms.h"
#include "rsmcelllook.h"
#include "rsmentrytexts.h"
#include "rsmlayoutsettings.h"
#include "rsmsgwords.h"
#include "rsmstyling.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsupdatelock.h"
#include "rsutils_gui.h"

namespace rs {

// The settings are applied by the styling part, which acts back on the view through TStylingHost
// below.
void TRSCustomMView::SetStyleEx(TRSMStyle aStyle, TRSRastrumMViewDefaultText TopText,
                                TRSRastrumMViewDefaultText InfoText, TRSRastrumMViewDefaultText BottomText,
                                double iThumbZoom, bool bAdjustSpacing, bool bAdjustStyle, bool bAdjustFont,
                                bool bAdjustGrid) {
    fParts->Styling->SetStyleEx(aStyle, TopText, InfoText, BottomText, iThumbZoom, bAdjustSpacing,
                                bAdjustStyle, bAdjustFont, bAdjustGrid);
}

void TRSCustomMView::SetModernStyling(bool bAutoGridWidth, int32_t iThumbWidth, int32_t iThumbHeight,
                                      bool bSoftShadow, bool DarkColors) {
    fParts->Styling->SetModernStyling(bAutoGridWidth, iThumbWidth, iThumbHeight, bSoftShadow, DarkColors);
}

int32_t TRSCustomMView::GetViewStyleIndex() const {
    return fParts->Styling->GetViewStyleIndex();
}

void TRSCustomMView::SetViewStyleIndex(int32_t i) {
    fParts->Styling->SetViewStyleIndex(i);
}

// ---------------------------------------------------------------------------------------
// Text columns

// What the text columns (rsmtextcolumns.h) ask of the view.
class TRSCustomMView::TColumnsHost final : public IRSMTextColumnsHost {
  public:
    // The host stores only this reference and owns nothing, so the view has to outlive it.
    explicit TColumnsHost(TRSCustomMView& View) : V(View) {}
    TRSMLayout ColumnsLayout() override { return V.LayoutParams(); }
    // Returned by reference: what the columns part changes here is changed in the view's own
    // settings.
    TRSMLayoutSettings& ColumnsSettings() override { return *V.fParts->Layout; }
    TRSMCellLook& ColumnsLook() override { return *V.fParts->Look; }
    TRSViewBackgroundParams ColumnsBackground() override { return V.ThemedBackgroundParams(); }
    void ColumnsCaptionText(TRSRastrumMViewDefaultText Kind, TRSMTextPos Position,
                            std::string& Caption) override {
        // The standard caption is set first so that DoGetText starts from it; in the reverse order
        // it would overwrite what that call left. The index -1 stands for a column heading, as no
        // entry has it.
        Caption = DefaultTextCaption(Kind);
        V.DoGetText(-1, Caption, Position);
    }
    void ColumnsCaptionLook(TRSMTextPos Position, std::string& Caption, TFont& Font, TBrushStyle& BackStyle,
                            TColor& BackColor, TRSMTruncSide& TruncSide) override {
        // Without a handler the caption, font, colours and truncation side stay as passed in, so
        // the caller must fill them with usable defaults beforehand.
        if (V.OnGetTextEx)
            V.OnGetTextEx(&V, -1, Position, Caption, Font, BackStyle, BackColor, TruncSide);
    }
    void ColumnsPaintCaption(TCanvas& Canvas, const TRect& Rect, int32_t Col) override {
        V.PaintColumnHeader(Canvas, Rect, Col);
    }
    bool ColumnsEnabled() override { return V.Enabled(); }
    int32_t ColumnsIndent() override { return V.CheckboxIndent(); }
    double ColumnsDPI() override { return V.DPIFactor(); }
    int32_t ColumnsClientWidth() override { return V.ClientWidth(); }
    void ColumnsSplitCursor() override { V.SetControlCursor(crHSplit); }
    void ColumnsRelayout(bool UpdateCache) override { V.UpdateEx(UpdateCache, false); }
    void ColumnsSetDefaultTexts(const std::array<TRSRastrumMViewDefaultText, 3>& Kinds) override {
        TUpdateLock<TRSCustomMView> locked(V); // one refresh for the three
        // Kinds is ordered top, bottom, info, unlike the top, info, bottom order of SetStyleEx and
        // of the styling host's SetDefaultTexts. Mixing the two up would swap the info and bottom
        // texts without a compile error, since all three have the same type.
        V.SetDefaultTopText(Kinds[0]);
        V.SetDefaultBottomText(Kinds[1]);
        V.SetDefaultInfoText(Kinds[2]);
    }

  private:
    TRSCustomMView& V;
};

// The caller receives ownership of the host, but not of the view it refers to.
std::unique_ptr<IRSMTextColumnsHost> TRSCustomMView::NewColumnsHost(TRSCustomMView& View) {
    return std::make_unique<TColumnsHost>(View);
}

TRSCustomMView::TRSRastrumMViewCols TRSCustomMView::TextColumns() const {
    return fParts->Columns->Kinds();
}

void TRSCustomMView::SetTextColumns(TRSRastrumMViewCols Value) {
    fParts->Columns->SetKinds(Value);
}

void TRSCustomMView::SetTextColumnWidths(int32_t Col, int32_t Value) {
    fParts->Columns->SetWidth(Col, Value);
}

TMsgLanguageWords TRSCustomMView::DefaultTextCaptionWord(TRSRastrumMViewDefaultText Kind) {
    return TRSMEntryTexts::CaptionWord(Kind);
}

// The word is looked up on each call; no caption is stored here.
std::string TRSCustomMView::DefaultTextCaption(TRSRastrumMViewDefaultText Kind) {
    return GetMsgWord(DefaultTextCaptionWord(Kind));
}

// ---------------------------------------------------------------------------------------
// Form resources

bool TRSCustomMView::IsStored(const std::string& Name) const {
    return fParts->Styling->IsStored(Name);
}

bool TRSCustomMView::ReadLegacyProperty(const std::string& Name, const std::string& Value) {
    return fParts->Styling->ReadLegacyProperty(Name, Value);
}

void TRSCustomMView::SetThumbnailOption(TRSMThumbnailOptionEx Option, bool On) {
    fParts->Styling->SetThumbnailOption(Option, On);
}

// ---------------------------------------------------------------------------------------
// Styling

// What the styling part (rsmstyling.h) asks of the view.
class TRSCustomMView::TStylingHost final : public IRSMStylingHost {
  public:
    explicit TStylingHost(TRSCustomMView& View) : V(View) {}
    double ScreenScale() override { return GetDPIScale(&V); }
    // Fills in just the fields that depend on the window and leaves the rest of L as the caller
    // set them. HasParent must be assigned before the client sizes, which read it: without a
    // parent window the control's outer size stands in, so a parentless view 200 wide reports a
    // ClientWidth of 200.
    void WindowLayout(TRSMLayout& L) override {
        L.ButtonsExtent = V.ButtonsExtent(false);
        L.FilteredCount = V.FilteredCount();
        L.HasParent = V.HasParentWindow();
        L.ClientWidth = L.HasParent ? V.ClientWidth() : V.Width();
        L.ClientHeight = L.HasParent ? V.ClientHeight() : V.Height();
        L.ControlWidth = V.Width();
        L.ControlHeight = V.Height();
        L.ScrollBarsAlwaysVisible = V.ScrollBarsAlwaysVisible();
    }
    void Refresh(bool UpdateCache) override { V.UpdateEx(UpdateCache, false); }
    void RepaintNow() override { V.Repaint(); }
    void InvalidateClient() override { V.InvalidateClient(); }
    void ClearCaches() override { V.ClearAllImageCaches(); }
    // Each call needs a matching UnlockUpdate, also on early exits, or the view stays locked.
    void LockUpdate() override { V.LockUpdate(); }
    void UnlockUpdate() override { V.UnlockUpdate(); }
    TPoint ScrollPos() override { return TPoint{V.fViewX, V.fViewY}; }
    void ScrollTo(int32_t X, int32_t Y) override { V.SetViewXY(X, Y); }
    void SetStyle(TRSMStyle Value) override { V.SetStyle(Value); }
    void ShowDesignPreview(TRSDesignTimeView Mode, int32_t Count) override {
        V.ShowDesignPreview(Mode, Count);
    }
    TRSDesignTimeView DesignTimeView() override { return V.DesignTimeView(); }
    std::string ClassName() override { return V.ClassName(); }
    void ViewChanged(int32_t Change) override { V.DoViewChange(Change); }
    void HideHint() override {
        // The hint is cleared only while one is shown; otherwise the view's hint text is left
        // alone.
        if (V.fParts->Hints->Shown())
            V.SetHint("");
    }
    // During playback the mode is put aside in SaveDM and true is returned. On false nothing has
    // been stored, and the mode remains the caller's to apply.
    bool KeepForPlayback(TRSMDisplayMode Mode) override {
        if (!V.Playing())
            return false;
        V.fParts->SaveDM = Mode;
        return true;
    }
    int32_t Frame() override { return V.fFrame; }
    // Writes the field alone; any repaint is up to the caller.
    void SetFrame(int32_t Value) override { V.fFrame = Value; }
    TPoint ClientSize() override { return TPoint{V.ClientWidth(), V.ClientHeight()}; }
    // Returns null when no effect is chosen, painting is locked or the view has no parent window,
    // so the caller needs a path without a transition. These tests come before TransitionEngine(),
    // which is thus not asked for in vain. Effect and duration are set on each call, so the engine
    // follows the current settings.
    TRSTransitionEffects* Transition() override {
        if (V.fParts->TransitionEffect == TRSTransitionType::rsttNone ||
            V.fParts->Updates->PaintLocks() > 0 || !V.HasParentWindow())
            return nullptr;
        TRSTransitionEffects& e = V.TransitionEngine();
        e.SetTransition(V.fParts->TransitionEffect);
        e.SetDuration(V.fParts->TransitionDuration);
        return &e;
    }
    void PaintClient(TBitmap& Dest) override { V.PaintTo(Dest); }
    int32_t EntryCount() override { return V.ImageCount(); }
    TRSImageInfo* Entry(int32_t idx) override { return V.ImageInfo(idx); }
    bool FilterInForce() override { return V.FilterInForce(); }
    // Show goes in and out: with no handler it keeps the caller's value, which must therefore be
    // set before the call.
    void FilterEvent(int32_t idx, const std::string& FileName, bool& Show) override {
        if (V.OnFilter)
            V.OnFilter(&V, idx, FileName, Show);
    }
    // The same field that the snapshot host's SnapTaken resets to the full entry count.
    void SetShownCount(int32_t Count) override { V.fFilteredCount = Count; }
    // Takes over the result of an arrangement: the extent goes to the view's virtual size, the
    // order flag to the grid part and the picture and cell sizes to the loading part. They
    // describe one arrangement, so a new value added here should be passed on in the same call.
    void Arranged(const TPoint& Extent, bool InGridOrder, const TPoint& ImageSize,
                  const TPoint& CellSize) override {
        V.fVWidth = Extent.X;
        V.fVHeight = Extent.Y;
        V.fParts->Grid->Arranged(InGridOrder);
        V.fParts->Loads->SetSizes(ImageSize, CellSize);
    }
    int32_t Current() override { return V.fParts->Sel->Current(); }
    bool EntryFiltered(int32_t idx) override { return V.GetImageFiltered(idx); }
    int32_t NearestShown(int32_t idx) override { return V.FindVisibleImage(idx, -1, 0); }
    void Select(int32_t idx) override { V.SetSelectedImage(idx); }
    void SetBorderWidth(int32_t Value) override { V.SetThumbnailsBorderWidth(Value); }
    void SetDefaultTexts(TRSRastrumMViewDefaultText Top, TRSRastrumMViewDefaultText Info,
                         TRSRastrumMViewDefaultText Bottom) override {
        // No update lock is taken here, in contrast to ColumnsSetDefaultTexts; a caller wanting
        // the three changes grouped uses LockUpdate and UnlockUpdate around them.
        V.SetDefaultTopText(Top);
        V.SetDefaultInfoText(Info);
        V.SetDefaultBottomText(Bottom);
    }
    void SetBackground(TColor Value) override { V.SetBackground(Value); }
    // Changes lasting settings of the view, and nothing here puts the earlier values back. The
    // multi-selection options are passed as a complete set, so an option that is not listed is not
    // kept.
    void FolderLoading() override {
        V.SetStoreType(TRSStoreType::rstFastThumb);
        V.SetLookAhead(20);
        V.SetMultiSelectionOptions({TRSMultiSelectionOption::rsmoRegion,
                                    TRSMultiSelectionOption::rsmoOptimizeForDragging,
                                    TRSMultiSelectionOption::rsmoSelectOnRightClick});
    }
    void NoPopupMenus() override { V.SetPopupMenus({}); }
    void ClearEntries() override { V.Clear(); }
    int32_t AppendPicture(TRSBitmap& Picture, const std::string& Name) override {
        // The picture is appended first because its index is needed to attach the name; the same
        // index is returned so that the caller can address the new entry.
        const int32_t idx = V.AppendImageEx(&Picture);
        V.SetImageFileName(idx, Name);
        return idx;
    }
    void FillFromFolder(const std::string& Folder, int32_t Limit) override {
        using enum TRSRastrumMViewDefaultText;
        // The three rsdtNone arguments ask for no default texts. The using declaration above keeps
        // the short enumerator names local to this method.
        V.FillFromDirectory(Folder, Limit, false, "", false, "", false, true, rsdtNone, rsdtNone, rsdtNone,
                            false, false, "");
    }

  private:
    TRSCustomMView& V;
};

// Hands over ownership of a host that is valid only as long as View exists.
std::unique_ptr<IRSMStylingHost> TRSCustomMView::NewStylingHost(TRSCustomMView& View) {
    return std::make_unique<TStylingHost>(View);
}

void TRSCustomMView::SetDesigning(bool Value) {
    fParts->Styling->SetDesigning(Value);
}

// The styling host's ShowDesignPreview calls this method, which leads straight back into the
// styling part. That part must therefore not call its host from its own ShowDesignPreview without
// a stop condition, or the calls would recurse endlessly.
void TRSCustomMView::ShowDesignPreview(TRSDesignTimeView PreviewMode, int32_t Count) {
    fParts->Styling->ShowDesignPreview(PreviewMode, Count);
}

} // namespace rs
