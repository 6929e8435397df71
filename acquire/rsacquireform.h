#pragma once
// The source selection dialog: one list of the image sources of every interface, each entry a
// device string drawn as the icon of its device type and the source's name; and the routine
// that draws such an entry, for applications' own source lists.
//
// The dialog is a form host window (formhost.h) of the library rs_acquire_form; the
// acquisition front end reaches it through SetAcquireSourceDialog, which
// RegisterAcquireSourceDialog fills. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formhost.h"
#include "imglist.h"
#include "rsfieldtable.h"

namespace rs {

class TCanvas;
class TFont;
class TRSFormPage;

// Resource numbers (RT_RCDATA) of the device icons, 18 x 18 PNG pictures with transparency:
// a scanner, a camera, a removable drive, a portable device.
constexpr int32_t RS_RES_ACQUIRE_SCANNER = 4000;
constexpr int32_t RS_RES_ACQUIRE_CAMERA = 4001;
constexpr int32_t RS_RES_ACQUIRE_DRIVE = 4002;
constexpr int32_t RS_RES_ACQUIRE_DEVICE = 4003;
// Registers our pictures under those numbers, except where a picture is registered already
// (an application's own pictures stay). Idempotent.
void RegisterAcquireDeviceIcons();

// Draws one entry: the brush fills Rect; a device string's icon (by device type: the scanner,
// camera, drive, device or unknown index; none for a source of no interface) at Rect.Left + 2,
// centred vertically, and its name at Rect.Left + icon width + 5, shortened with "..." until it
// fits the width left; without an image list or an icon, the name at Rect.Left + 4. Text that
// is not a device string draws as the empty source (an empty name, no icon). A disabled entry
// is written in the grey-text colour and its icon drawn disabled. The brush colour is restored.
void DrawAcquireSourceItem(TCanvas& Canvas, const TRect& Rect, const std::string& RawDeviceStr,
                           const TCustomImageList* ImageList, int16_t ScannerIcon, int16_t CameraIcon,
                           int16_t DriveIcon, int16_t DeviceIcon, int16_t UnknownIcon, bool Enabled = true);

// The source dialog's record: the place of the chosen entry among the sources (-1: none).
#define RS_ACQUIRESOURCECHOICE_FIELDS(F) F(int32_t, Source, kAnyValue, -1)
struct TRSAcquireSourceChoice {
    RS_FIELD_DATA_TABLE(TRSAcquireSourceChoice, RS_ACQUIRESOURCECHOICE_FIELDS)
};

// "Select Acquire Device": the list of sources, OK (enabled only with an entry selected;
// a double click on an entry confirms it) and Cancel. The caption and the list are a page on
// the form binder over the choice.
class TRSAcquireForm {
    TFormHost fHost;
    TRSAcquireSourceChoice fChoice;
    std::unique_ptr<TRSFormPage> fPage;

  public:
    TRSAcquireForm();
    ~TRSAcquireForm();
    TRSAcquireForm(const TRSAcquireForm&) = delete;
    TRSAcquireForm& operator=(const TRSAcquireForm&) = delete;

    // The entries (device strings); set before ShowModal.
    std::vector<std::string>& Items() { return lbxSources.Items; }
    // The selected entry's text, or empty; writing selects the entry equal to Value (none when
    // Value is empty or not listed).
    std::string SelectedSource() const;
    void SetSelectedSource(const std::string& Value);
    // The icons' tint (see FillImageListFromResources): -999 grey slightly darkened (the
    // default), -900 no icons at all. Set before ShowModal.
    int32_t DeviceGlyphHue() const { return fDeviceGlyphHue; }
    void SetDeviceGlyphHue(int32_t Value) { fDeviceGlyphHue = Value; }
    // The controls' font (nullptr: the shared dialog font).
    const TFont* Font = nullptr;

    void UpdateLanguage();
    TModalResult ShowModal();
    TFormHost& Host() { return fHost; }
    const TImageList& Icons() const { return imlDevices; }

    // The user's actions, as the window's handlers run them.
    void lbxSourcesClick();
    void lbxSourcesDblClick();
    void btnOKClick();
    void FormResize();

    // The page's caption and list.
    TFormControl& lblCaption;
    TFormControl& lbxSources;
    TFormControl btnOK;
    TFormControl btnCancel;

  private:
    bool HasSelection() const;
    void FormActivate();
    void DrawItem(TCanvas& Canvas, int32_t Index, const TRect& Rect);

    TImageList imlDevices;
    bool fHaveActivated = false;
    int32_t fDeviceGlyphHue = -999;
    // The button panel at the bottom right (the buttons sit at these offsets in it).
    static constexpr int32_t kPanelWidth = 314;
    static constexpr int32_t kPanelHeight = 45;
};

// Fills the front end's source dialog (SetAcquireSourceDialog) with TRSAcquireForm and registers
// the device icons.
void RegisterAcquireSourceDialog();

} // namespace rs
