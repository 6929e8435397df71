/*
 * Builds the two image views of a previews dialog, registers its controls with a form host and
 * keeps the result view in step with the source. The views exist from construction on, so Add can
 * hand each to its box; PlaceViews needs both boxes added first, as it goes through the pointers
 * Add stored.
 */
#include "rspreviewsframe.h"

#include <algorithm>

#include "rastrumview.h"
#include "rssettings.h"

namespace rs {

namespace {

// The cursors of the two views: the source's hand, the result's magnifier.
constexpr int32_t kSourceViewCursor = 1782;
constexpr int32_t kResultViewCursor = 1780;

} // namespace

std::unique_ptr<TRastrumView> NewPreviewsView(TColor Background, int32_t Cursor) {
    auto v = TRastrumView::Create();
    v->SetBackground(Background);
    v->SetCursor(Cursor);
    v->SetZoomFilter(GetGlobalSettings()->DefaultPreviewsZoomFilter());
    return v;
}

TRSPreviewsFrame::TRSPreviewsFrame(TColor ViewBackground)
    : Source(NewPreviewsView(ViewBackground, kSourceViewCursor)),
      Result(NewPreviewsView(ViewBackground, kResultViewCursor)) {}

TRSPreviewsFrame::~TRSPreviewsFrame() = default;

TFormControl& TRSPreviewsFrame::Add(TFormHost& Host, TFormControl& C, const std::string& Name,
                                    TFormControlKind Kind, const std::string& Caption) {
    C.Name = Name;
    C.Kind = Kind;
    C.Caption = Caption;
    if (&C == &SourceBox)
        C.WinControl = Source.get();
    else if (&C == &ResultBox)
        C.WinControl = Result.get();
    // The host keeps this address, so C must outlive its use there.
    Host.Controls.push_back(&C);
    return C;
}

void TRSPreviewsFrame::PlaceViews() {
    for (const TFormControl* box : {&SourceBox, &ResultBox})
        box->WinControl->SetBounds(box->Bounds.Left, box->Bounds.Top, std::max(box->Bounds.Width(), 1),
                                   std::max(box->Bounds.Height(), 1));
}

void TRSPreviewsFrame::ResultFollowsSource() {
    // Zoom and origin change under one paint lock, so that no frame shows the new zoom at the old
    // origin.
    Result->LockPaint();
    Result->SetZoom(Source->Zoom());
    Result->SetViewXY(Source->ViewX(), Source->ViewY());
    Result->UnlockPaint();
}

} // namespace rs
