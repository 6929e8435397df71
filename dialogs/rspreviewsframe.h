#pragma once
// TRSPreviewsFrame: the frame around the pages of both previews dialogs (the effects and
// adjustments dialog TfPreviews and the save-parameters dialog TfIOPreviews): the source
// view and the result view (the source with the hand cursor, the result with the
// magnifier, both with the previews' zoom filter), their captions, OK, Cancel, Preview and
// the preview lock. Each dialog names the controls as its callers know them, adds its own
// buttons beside them and lays the frame out.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "formhost.h"
#include "graphics_types.h"

namespace rs {

class TRastrumView;

// A view of a previews dialog: over Background, with Cursor and the previews' zoom filter.
std::unique_ptr<TRastrumView> NewPreviewsView(TColor Background, int32_t Cursor);

struct TRSPreviewsFrame {
    // The views over a background of ViewBackground.
    explicit TRSPreviewsFrame(TColor ViewBackground);
    ~TRSPreviewsFrame();
    TRSPreviewsFrame(const TRSPreviewsFrame&) = delete;
    TRSPreviewsFrame& operator=(const TRSPreviewsFrame&) = delete;

    std::unique_ptr<TRastrumView> Source, Result;
    // The views' boxes (their widgets are the views), the captions above them, the buttons
    // and the lock.
    TFormControl SourceBox, ResultBox, SourceLabel, ResultLabel, OK, Cancel, Preview, Lock;

    // C named Name, of Kind (with Caption), on Host's controls; a view's box gets its view.
    TFormControl& Add(TFormHost& Host, TFormControl& C, const std::string& Name, TFormControlKind Kind,
                      const std::string& Caption = {});
    // Each view's widget at its box's bounds.
    void PlaceViews();
    // The result view takes the source view's zoom and origin.
    void ResultFollowsSource();
};

} // namespace rs
