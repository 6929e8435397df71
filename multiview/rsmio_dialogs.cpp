// The dialogs of the multi-image I/O component: open and save file dialogs, and the save
// parameters of one image or of all of them.
#include <algorithm>
#include <vector>

#include "rastrumio.h"
#include "rsiomultiparams.h"
#include "rsiopreviews.h"
#include "rsmio.h"
#include "rsmultibitmap.h"
#include "rsopensavedlg.h"
#include "rssettings.h"

namespace rs {

namespace {

// Runs the file dialogs and the save parameters dialog for the multi-image component. Both file
// dialogs pass their arguments through one shared setup, then add their own option and turn the
// outcome into a string. DoPreviews instead works on the target: it settles which image is to be
// shown, borrows that bitmap, runs the dialog over the container's parameter list and gives the
// bitmap back.
void SetUpFileDialog(TOpenRastrumDialog& D, const TRastrumMIO& MIO, const std::string& InitialDir,
                     const std::string& InitialFileName, bool AlwaysAnimate, int32_t FilterIndex,
                     const std::string& ExtendedFilters, const std::string& Title, const std::string& Filter,
                     int32_t DefaultFilter, int32_t LimitToFileType, TRSShowFormats ShowFormats) {
    TIOFileDialogRequest r;
    r.InitialDir = InitialDir;
    r.InitialFileName = InitialFileName;
    r.AlwaysAnimate = AlwaysAnimate;
    r.FilterIndex = FilterIndex;
    r.ExtendedFilters = ExtendedFilters;
    r.Title = Title;
    r.Filter = Filter;
    r.DefaultFileType = DefaultFilter;
    r.LimitToFileType = LimitToFileType;
    r.ShowFormats = ShowFormats;
    // The DPI settings come from the component rather than the caller, so files opened through the
    // dialog follow the same adjustment rules.
    SetUpComponentFileDialog(D, r, MIO.AutoAdjustDPI(), MIO.FilteredAdjustDPI());
}

} // namespace

std::string TRastrumMIO::ExecuteOpenDialog(const std::string& InitialDir, const std::string& InitialFileName,
                                           bool AlwaysAnimate, int32_t FilterIndex,
                                           const std::string& ExtendedFilters, bool MultiSelect,
                                           const std::string& Title, const std::string& Filter,
                                           int32_t DefaultFilter, int32_t LimitToFileType,
                                           TRSShowFormats ShowFormats) {
    TOpenRastrumDialog d;
    SetUpFileDialog(d, *this, InitialDir, InitialFileName, AlwaysAnimate, FilterIndex, ExtendedFilters, Title,
                    Filter, DefaultFilter, LimitToFileType, ShowFormats);
    if (MultiSelect)
        d.Options.Include(TOpenOption::ofAllowMultiSelect);
    // Cancelling gives an empty string, in single and multiple selection alike.
    if (!d.Execute())
        return {};
    if (!MultiSelect)
        return d.FileName();
    std::string result;
    // Names are joined with a bar only between them: a.tif and b.tif give "a.tif|b.tif", and a
    // single file gives its bare name.
    for (int32_t i = 0; i < d.Files().Count(); ++i)
        result += (i ? "|" : "") + d.Files().Strings(i);
    return result;
}

std::string TRastrumMIO::ExecuteSaveDialog(const std::string& InitialDir, const std::string& InitialFileName,
                                           bool AlwaysAnimate, int32_t FilterIndex,
                                           const std::string& ExtendedFilters, const std::string& Title,
                                           const std::string& Filter, int32_t DefaultFilter,
                                           int32_t LimitToFileType, bool OverwritePrompt,
                                           TRSShowFormats ShowFormats) {
    TSaveRastrumDialog d;
    SetUpFileDialog(d, *this, InitialDir, InitialFileName, AlwaysAnimate, FilterIndex, ExtendedFilters, Title,
                    Filter, DefaultFilter, LimitToFileType, ShowFormats);
    if (OverwritePrompt)
        d.Options.Include(TOpenOption::ofOverwritePrompt);
    // An empty result means the user cancelled, so callers must test for it before saving.
    return d.Execute() ? d.FileName() : std::string();
}

bool TRastrumMIO::DoPreviews(int32_t idx, TPreviewParams pp) {
    IRSMIOTarget* T = Target();
    TRSCustomMultiBitmap* C = T ? T->TargetContainer() : nullptr;
    IRSMIOPrintView* pv = T ? T->TargetView() : nullptr;
    TRSCustomMView* view = pv ? pv->SourceView() : nullptr;
    // The handler runs before the checks for a container and images, so it is called even when
    // there is nothing to show. Handling it returns false, the same result as when no dialog could
    // run.
    if (OnDoPreviews) {
        bool handled = false;
        OnDoPreviews(this, handled);
        if (handled)
            return false;
    }
    if (!C || C->Count() == 0)
        return false;
    // With nothing selected, the first image is selected so that the request below has a valid
    // selection. Working on all images leaves the view's selection alone.
    if (idx != AllImagesIndex && view && pv->ViewSelectedImage() < 0)
        pv->SelectViewImage(0);
    TIOMultiPreviewsRequest r;
    r.Params = C->ParamsList();
    r.PreviewsParams = fPreviewsParams;
    r.Simplified = fSimplifiedParamsDialogs;
    r.DitherMethod = fDefaultDitherMethod;
    r.View = pv ? pv->BaseView() : nullptr;
    // A view showing a single frame reports that frame; otherwise its selected image counts.
    if (view)
        r.SelectedImage = pv->SingleFrame() >= 0 ? pv->SingleFrame() : pv->ViewSelectedImage();
    // The dialog shows one image: only that one is fetched.
    const int32_t shown = idx == SelectedImagesIndex ? r.SelectedImage : std::max(idx, 0);
    // The selection lives in the view, so without one there is no image to resolve it to.
    if (idx == SelectedImagesIndex && !view)
        return false;
    // One slot per image keeps positions aligned with the container's indexes; slots other than
    // the shown one stay null.
    r.Images.assign(static_cast<size_t>(C->Count()), nullptr);
    TRSBitmap* image = nullptr;
    if (shown >= 0 && shown < C->Count())
        image = r.Images[static_cast<size_t>(shown)] = T->GetTargetBitmap(shown, false);
    // An index past the end, such as 5 with 3 images, leaves image null, so the dialog is skipped
    // and the result is false.
    const bool ok = image && DoMultiImagePreviews(r, idx, pp);
    // Pairs with GetTargetBitmap above and uses the same index and flag; it is due whether the
    // dialog was accepted or cancelled.
    if (image)
        T->ReleaseTargetBitmap(shown, false);
    Update();
    return ok;
}

} // namespace rs
