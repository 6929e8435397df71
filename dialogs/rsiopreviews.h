#pragma once
// TfIOPreviews: the save-parameters dialog. It shows the image to be saved beside the image
// as it will come out of the chosen format, with the original and the compressed size, and
// one page of controls per format (JPEG, TIFF and GIF also in a simplified form). The pages
// edit working copies of the caller's TIOParams; OK (and Apply) write the active page's
// copies back and set the file type; Cancel leaves the parameters as they were.
//
// The dialog never changes the image it is given for anything but its own preview: the
// caller hands it a copy (TRastrumIO::DoPreviews does).
//
// Each page is a page description bound to the working copies (rsformbinder.h): the
// controls, their loading and storing come from it. Every change handler is a named member
// the tests call; the same member is bound to its controls. The window is a form host
// (formhost.h).
//
// Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formhost.h"
#include "rscolorbutton.h"
#include "rsdefs.h"
#include "rsdialogform.h"
#include "rsfieldtable.h"
#include "rsiomultiparams.h"
#include "rsioparams.h"
#include "rspreviewsframe.h"

namespace rs {

class TRastrumIO;
class TRastrumView;
class TRSView;
class TRSBitmap;
class TTimer;
class TFont;

// The eleven pages, in the page control's order.
enum class TIOPreviewPage : uint8_t {
    pgJPEG = 0,
    pgJPEGSimple = 1,
    pgTIFF = 2,
    pgTIFFSimple = 3,
    pgGIF = 4,
    pgGIFSimple = 5,
    pgBMP = 6,
    pgPCX = 7,
    pgPNG = 8,
    pgTGA = 9,
    pgJ2000 = 10,
};
constexpr int TIOPreviewPageCount = 11;
static_assert(static_cast<int>(TIOPreviewPage::pgJ2000) + 1 == TIOPreviewPageCount);

// The pages' working copies: what the pages edit, read from the caller's parameters and
// written back by OK through the fields of the same names (TIOParams::Fields()), and the
// dialog's own choices (the colour lists' entries, the shapes of the TIFF and GIF pages).
// clang-format off
#define RS_IOPREVIEW_FIELDS(F)                                                                               \
    F(int32_t, JPEG_Quality, kAnyValue, 0)                                                                   \
    F(TIOJPEGColorspace, JPEG_ColorSpace, kAnyValue.Ordinals(TIOJPEGColorspaceCount),                        \
      TIOJPEGColorspace::ioJPEG_RGB)                                                                         \
    F(TIOJPEGDctMethod, JPEG_DCTMethod, kAnyValue.Ordinals(3), TIOJPEGDctMethod::ioJPEG_ISLOW)               \
    F(bool, JPEG_OptimalHuffman, kAnyValue, false)                                                           \
    F(int32_t, JPEG_Smooth, kAnyValue, 0)                                                                    \
    F(bool, JPEG_Progressive, kAnyValue, false)                                                              \
    F(double, J2000_Rate, kAnyValue, 0)                                                                      \
    F(TIOJ2000ColorSpace, J2000_ColorSpace, kAnyValue.Ordinals(3), TIOJ2000ColorSpace::ioJ2000_GRAYLEV)      \
    F(TIOTIFFCompression, TIFF_Compression, kAnyValue.Ordinals(TIOTIFFCompressionCount),                     \
      TIOTIFFCompression::ioTIFF_UNCOMPRESSED)                                                               \
    F(int32_t, TIFF_ImageIndex, kAnyValue, 0)                                                                \
    F(TIOTIFFPhotometInterpret, TIFF_PhotometInterpret, kAnyValue.Ordinals(TIOTIFFPhotometInterpretCount),   \
      TIOTIFFPhotometInterpret::ioTIFF_RGB)                                                                  \
    F(int32_t, TIFF_XPos, kAnyValue, 0)                                                                      \
    F(int32_t, TIFF_YPos, kAnyValue, 0)                                                                      \
    F(std::string, TIFF_DocumentName, kAnyValue, )                                                           \
    F(std::string, TIFF_ImageDescription, kAnyValue, )                                                       \
    F(std::string, TIFF_PageName, kAnyValue, )                                                               \
    F(int32_t, TIFF_PageNumber, kAnyValue, 0)                                                                \
    F(int32_t, TIFF_PageCount, kAnyValue, 0)                                                                 \
    F(int32_t, TIFF_BitsPerSample, kAnyValue, 8)                                                             \
    F(int32_t, TIFF_SamplesPerPixel, kAnyValue, 3)                                                           \
    F(int32_t, GIF_ImageIndex, kAnyValue, 0)                                                                 \
    F(int32_t, GIF_XPos, kAnyValue, 0)                                                                       \
    F(int32_t, GIF_YPos, kAnyValue, 0)                                                                       \
    F(int32_t, GIF_DelayTime, kAnyValue, 0)                                                                  \
    F(bool, GIF_FlagTranspColor, kAnyValue, false)                                                           \
    F(TRGB, GIF_TranspColor, kColorValue, )                                                                  \
    F(bool, GIF_Interlaced, kAnyValue, false)                                                                \
    F(TRGB, GIF_Background, kColorValue, )                                                                   \
    F(int32_t, GIF_BitsPerSample, kAnyValue, 8)                                                              \
    F(TIOBMPCompression, BMP_Compression, kAnyValue.Ordinals(2), TIOBMPCompression::ioBMP_UNCOMPRESSED)      \
    F(int32_t, BMP_BitsPerPixel, kAnyValue, 3)                                                               \
    F(TIOPCXCompression, PCX_Compression, kAnyValue.Ordinals(2), TIOPCXCompression::ioPCX_RLE)               \
    F(int32_t, PCX_BitsPerPixel, kAnyValue, 3)                                                               \
    F(int32_t, PNG_Colors, kAnyValue, 2)                                                                     \
    F(bool, PNG_Interlaced, kAnyValue, false)                                                                \
    F(TRGB, PNG_Background, kColorValue, )                                                                   \
    F(int32_t, PNG_Filter, kAnyValue, 0)                                                                     \
    F(int32_t, PNG_Compression, kAnyValue, 5)                                                                \
    F(int32_t, TGA_Colors, kAnyValue, 2)                                                                     \
    F(TRGB, TGA_Background, kColorValue, )                                                                   \
    F(bool, TGA_Compressed, kAnyValue, false)                                                                \
    F(std::string, TGA_ImageName, kAnyValue, )                                                               \
    F(std::string, TGA_Descriptor, kAnyValue, )
// clang-format on

struct TIOPreviewValues {
    RS_FIELD_DATA_TABLE(TIOPreviewValues, RS_IOPREVIEW_FIELDS)
};

class TRSFormPage;

class TfIOPreviews : public TIOPreviewValues, public TRSDialogForm {
  public:
    TfIOPreviews();
    ~TfIOPreviews();
    TfIOPreviews(const TfIOPreviews&) = delete;
    TfIOPreviews& operator=(const TfIOPreviews&) = delete;

    // ---- Set up by the caller, in this order ----
    bool DefaultLockPreview = false;
    void SetApplyVisible(bool Value);
    // The caller's parameters: read on reset, written by OK and Apply (borrowed).
    TIOParams* Params = nullptr;
    bool Simplified() const { return fSimplified; }
    void SetSimplified(bool Value);
    TRSDitherMethod DefaultDitherMethod() const { return fDefaultDitherMethod; }
    void SetDefaultDitherMethod(TRSDitherMethod Value) { fDefaultDitherMethod = Value; }
    void UpdateLanguage();
    // The controls' font (the dialog font, DejaVu Sans 8 pt, at first).
    TFont& Font() { return *fFont; }
    // The image shown as the source (borrowed; previews write it with the source's own
    // parameters, which start as a copy of Params).
    void SetSourceImage(TRSBitmap* Image);
    // The two image views: the source ("rsnSource": zoom with the wheel and clicks, scroll by
    // dragging) and the result ("rsnPreview"), which follows the source's zoom and origin.
    // Both show their image as an external bitmap.
    TRastrumView& SourceView() { return *fPreviewsFrame.Source; }
    TRastrumView& ResultView() { return *fPreviewsFrame.Result; }
    // The source's I/O component (the previews write through it).
    TRastrumIO* SourceIO() { return fSourceIO.get(); }
    // The pages asked for; false when no page can be shown.
    bool SetPreviewParams(TPreviewParams pp);
    // Shows the window modally (the first activation prepares it).
    TModalResult ShowModal();

    // ---- State ----
    TPreviewParams PreviewParams() const { return fpp; }
    TIOPreviewPage ActivePage() const { return fActivePage; }
    bool PageShown(TIOPreviewPage Page) const;
    bool Initialized() const { return fInitialized; }
    // The source and the result image (the result is the format's outcome).
    TRSBitmap* SourceImage() const { return fSource; }
    TRSBitmap& ResultImage() { return *fResult; }
    // The result's palette after a preview that reduced the colours (empty otherwise).
    const std::vector<TRGB>& ResultPalette() const { return fResultPalette; }
    int32_t PreviewRuns() const { return fPreviewRuns; }
    TFormHost& Host() override { return fHost; }
    // A control by name ("cbGIFColors"); ERSException for an unknown name.
    TFormControl& Control(const std::string& Name);
    TRSColorButton& GIFTranspColorButton();
    TRSColorButton& GIFBackgroundButton();
    TRSColorButton& PNGBackgroundButton();
    TRSColorButton& TGABackgroundButton();
    TTimer& ApplyTimer() { return *ftmrApplyAct; }

    // ---- Steps and handlers ----
    // The first activation (ShowModal runs it once the window is shown; later calls do
    // nothing).
    void FirstActivation();
    // All working copies from Params; the active page's controls from the copies.
    void ResetParameters();
    void ApplyParameters();
    // The active page's copies into Params, with its file type.
    void WriteParameters();
    // Computes the preview (only once initialised).
    void DoPreview();
    // The user chose another page (the host's active tab).
    void PageChanged();
    // Buttons and the lock.
    void btnOKClick();
    void btnApplyClick();
    void btnPreviewClick();
    void chkLockPreviewClick();
    void tmrApplyActTimer();
    // Page edits.
    void JPEGChange();
    void JPEGTextChange();
    void JPEGSimpleTextChange();
    void JPEGSimpleTrackChange();
    void J2000TextChange();
    void J2000TrackChange();
    void TIFFChange(const std::string& Sender);
    void TIFFSimpleCompressionChange();
    void TIFFSimpleColorsChange();
    void GIFChange();
    void GIFSimpleChange();
    void BMPChange();
    void PCXChange();
    void PNGChange();
    void TGAChange();
    void TGATextChange();
    void ColorButtonChange(TRSColorButton& Button);
    void GIFGetPalette(TRGB*& Palette, int32_t& NumCol);
    void ResultGetPalette(TRGB*& Palette, int32_t& NumCol);
    // The window's size changed (User: by the user).
    void FormResize(int32_t W, int32_t H, bool User);
    // The source view's zoom or origin changed: the result view takes them.
    void rsnSourceViewChange();
    // The client area's background by the global dialog background style.
    void FormPaintBackground(TCanvas& Canvas, int32_t W, int32_t H);

  private:
    TFormControl& AddFrame(TFormControl& C, const std::string& Name, TFormControlKind Kind,
                           const std::string& Caption = {});
    void BuildPages();
    TRSFormPage& Page(TIOPreviewPage P) { return *fPages[static_cast<size_t>(P)]; }
    void Edited(bool Changed);
    void ScheduleOrRun();
    void PreviewParamsToSource();
    void ShowOriginalSize();
    void SetCompressedSize(int64_t Size);
    void SyncPage();
    int32_t TabOf(TIOPreviewPage Page) const;
    TIOPreviewPage PageOfTab(int32_t Tab) const;
    void ApplyTIFFColors(bool Full);
    void ShowGIFTransparency();

    TFormHost fHost;
    // The frame around the pages.
    TFormControl fpbrPreview, fbtnApply;
    std::vector<TFormControl*> fFrame;
    // The pages, in the page control's order, bound to this object's working copies.
    std::array<std::unique_ptr<TRSFormPage>, TIOPreviewPageCount> fPages;
    // Each page's size rows: original, its value, compressed, its value.
    std::array<std::array<TFormControl*, 4>, TIOPreviewPageCount> fSizeRows{};
    // The colour lists of the TIFF pages (no field: the pages set them from the shape).
    TFormControl* fTIFFColors = nullptr;
    TFormControl* fTIFFSColors = nullptr;
    std::unique_ptr<TTimer> ftmrApplyAct;
    TPreviewParams fpp{};
    TIOPreviewPage fActivePage = TIOPreviewPage::pgJPEG;
    bool fSimplified = false;
    TRSDitherMethod fDefaultDitherMethod = TRSDitherMethod::rsThreshold;
    bool fHaveActivated = false;
    bool fInitialized = false;
    bool fDoChange = false;
    bool fUserSizing = false;
    int32_t xper = 0;
    int32_t xdiv = 1;
    int32_t fPreviewRuns = 0;
    TRSBitmap* fSource = nullptr;
    std::unique_ptr<TRastrumIO> fSourceIO;
    std::unique_ptr<TRSBitmap> fResult;
    std::unique_ptr<TRastrumIO> fResultIO;
    std::vector<TRGB> fResultPalette;
    std::unique_ptr<TFont> fFont;
    // The views and the frame's controls (the result view shows fResult: they go first).
    TRSPreviewsFrame fPreviewsFrame;
};

// The save-parameters dialog for the images of a multi-image container (their parameters one
// per image): what the multi-image I/O component's DoPreviews asks of the dialog.
struct TIOMultiPreviewsRequest {
    TIOMultiParams* Params = nullptr;   // one parameters object per image (edited in place)
    std::vector<TRSBitmap*> Images;     // the images (read only: the dialog shows a copy)
    int32_t SelectedImage = -1;         // the image SelectedImagesIndex means (-1: none)
    TIOPreviewsParams PreviewsParams{}; // lock and Apply, as the single image's component
    bool Simplified = false;
    TRSDitherMethod DitherMethod = TRSDitherMethod::rsThreshold;
    TRSView* View = nullptr; // the container's view: its wheel settings and OnShowDialog
    // Runs first; Handled true ends the call with false (someone else saved the settings).
    std::function<void(TObject* Sender, bool& Handled)> OnDoPreviews;
};
// Shows the dialog for image Index (AllImagesIndex or any other negative: image 0 for all
// images; SelectedImagesIndex: SelectedImage) with the pages pp; true when confirmed with OK.
// With all images, every image then takes image 0's write settings when confirmed.
// False without a dialog for: a handled OnDoPreviews, no images or parameters, no selected
// image, no page to show.
bool DoMultiImagePreviews(TIOMultiPreviewsRequest& Request, int32_t Index, TPreviewParams pp);

// Installs the dialog as the I/O component's save-parameters dialog (TRastrumIO::DoPreviews):
// set up as the component asks (lock, Apply, simplified pages, dither method, the attached
// view's wheel settings), then, when it has pages to show, the component's OnIOPreview and
// the attached view's OnShowDialog (rsfIOPreview) before it shows. A program with windows
// calls it once at start-up. It installs the print dialog (RegisterPrintDialogs) too.
void RegisterDialogsUnit();

} // namespace rs
