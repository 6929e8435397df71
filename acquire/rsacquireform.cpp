// The source selection dialog and the drawing of one source entry.
#include "rsacquireform.h"

#include <exception>

#include "graphics.h"
#include "rastrumio.h"
#include "rsacquire.h"
#include "rsacquireparams.h"
#include "rsfieldrecord.h"
#include "rsformbinder.h"
#include "rsmsgwords.h"
#include "rsutils_gui.h"
#include "rsview.h"
#include "rsxcanvasutils_pickers.h"

namespace rs {

namespace {

// Shows the list of image sources in a modal window and gives the chosen entry back as its device
// string. The list edits an index in the choice record through the form page, and a change of
// selection also decides whether OK is enabled. Each entry is drawn by parsing its string again,
// so the strings are the only data the list holds. Entries must be filled in before one is
// selected, and the glyph hue set before the window first shows, because the icons are loaded once
// at that point.
constexpr int32_t kItemHeight = 20;
// Two pixels less than the row height, so an icon centred in its row keeps one pixel free above
// and below.
constexpr int32_t kIconSide = 18;

// The page: the caption, and the list of sources (its entries are the dialog's) that edits the
// choice.
std::vector<TRSFormItem> SourcePage() {
    using IK = TRSFormItemKind;
    // The order matters: the constructor binds lblCaption to control 0 of the page and lbxSources
    // to control 1.
    TRSFormItem caption =
        PlacedItem(IK::fikLabel, "", "lblCaption", TRect{12, 10, 301, 26},
                   static_cast<int32_t>(TMsgLanguageWords::RSMSG_SELECTANACQUISITIONDEVICE));
    TRSFormItem list = PlacedItem(IK::fikListBox, "Source", "lbxSources", TRect{12, 31, 12 + 289, 31 + 185});
    return {caption, list};
}

} // namespace

void DrawAcquireSourceItem(TCanvas& Canvas, const TRect& Rect, const std::string& RawDeviceStr,
                           const TCustomImageList* ImageList, int16_t ScannerIcon, int16_t CameraIcon,
                           int16_t DriveIcon, int16_t DeviceIcon, int16_t UnknownIcon, bool Enabled) {
    TRSAcquireSource source;
    // An entry may be any text, and this runs while the list paints, so a parse error becomes an
    // empty source instead of leaving the paint handler.
    try {
        source = StrToAcquireSource(RawDeviceStr);
    } catch (const std::exception&) {
        source = TRSAcquireSource{};
    }
    // -1 stands for no icon and stays when the source names no interface, whatever its device type
    // says.
    int32_t icon = -1;
    if (source.Api != TRSAcquireApi::rsaNone) {
        switch (source.DeviceType) {
        case TRSAcquireDeviceType::rsadScanner:
            icon = ScannerIcon;
            break;
        case TRSAcquireDeviceType::rsadCamera:
            icon = CameraIcon;
            break;
        case TRSAcquireDeviceType::rsadDrive:
            icon = DriveIcon;
            break;
        case TRSAcquireDeviceType::rsadDevice:
            icon = DeviceIcon;
            break;
        case TRSAcquireDeviceType::rsadUnknown:
            icon = UnknownIcon;
            break;
        }
    }
    // The colour is saved because drawing the item may change the brush, and the caller goes on
    // using the same canvas.
    const TColor brush = Canvas.Brush().Color();
    DrawImageListItem(Canvas, Rect, Enabled, source.Name, ImageList, icon);
    Canvas.Brush().SetColor(brush);
}

// The page is declared before the two control references, so it exists when they are bound to its
// controls. The handlers capture this and the host keeps pointers to the button members, which
// ties the window to this object's address.
TRSAcquireForm::TRSAcquireForm()
    : fPage(std::make_unique<TRSFormPage>(fHost, "", TRSFieldRecord(fChoice), SourcePage())),
      lblCaption(*fPage->Controls()[0]), lbxSources(*fPage->Controls()[1]) {
    using K = TFormControlKind;
    fHost.Caption = "Select Acquire Device";
    fHost.ClientWidth = 314;
    fHost.ClientHeight = 266;
    fHost.OnPaintBackground = [](TCanvas& C, int32_t W, int32_t H) { PaintDialogBackground(C, W, H); };
    fHost.OnShow = [this] { FormActivate(); };
    fHost.OnResize = [this](int32_t, int32_t, bool) { FormResize(); };

    // The user's choice goes to the record, then OK follows it.
    fPage->OnChange = [this](const TRSFormItem&, bool) { lbxSourcesClick(); };
    lbxSources.ItemHeight = kItemHeight;
    lbxSources.OnDblClick = [this] { lbxSourcesDblClick(); };
    lbxSources.OnDrawItem = [this](TCanvas& C, int32_t Index, const TRect& R, bool) {
        DrawItem(C, Index, R);
    };

    btnOK.Name = "btnOK";
    btnOK.Kind = K::fckButton;
    btnOK.Caption = "OK";
    btnOK.Default = true;
    // Nothing is selected yet; lbxSourcesClick enables the button once an entry is.
    btnOK.Enabled = false;
    // The OK button closes the window itself, and only with an entry selected.
    btnOK.OnClick = [this] { btnOKClick(); };

    btnCancel.Name = "btnCancel";
    btnCancel.Kind = K::fckButton;
    btnCancel.Caption = "Cancel";
    btnCancel.ModalResult = TModalResult::mrCancel;

    fHost.Controls.push_back(&btnOK);
    fHost.Controls.push_back(&btnCancel);
    SetDialogButtonGlyphs({{&btnOK, TFormGlyph::fgOK}, {&btnCancel, TFormGlyph::fgCancel}});
    // The captions in the current language when made, so that what the owner's view changes
    // before the dialog shows stays.
    UpdateLanguage();
    FormResize();
}

// Defined here because the header only forward-declares TRSFormPage, and the unique_ptr needs the
// complete type to delete it.
TRSAcquireForm::~TRSAcquireForm() = default;

std::string TRSAcquireForm::SelectedSource() const {
    return HasSelection() ? lbxSources.Items[static_cast<size_t>(lbxSources.ItemIndex)] : std::string();
}

// Goes through the record: the index is stored, the page loads it into the list, and the button
// state is then brought in line. Items must already be filled, since an entry added later is not
// looked for. Of equal entries the first is taken.
void TRSAcquireForm::SetSelectedSource(const std::string& Value) {
    fChoice.Source = -1;
    if (!Value.empty())
        for (size_t i = 0; i < lbxSources.Items.size(); ++i)
            if (lbxSources.Items[i] == Value) {
                fChoice.Source = static_cast<int32_t>(i);
                break;
            }
    fPage->Load();
    fHost.Sync(lbxSources);
    lbxSourcesClick();
}

void TRSAcquireForm::UpdateLanguage() {
    fHost.Caption = GetMsgWord(TMsgLanguageWords::RSMSG_SELECTACQUIREDEVICE);
    fPage->UpdateLanguage();
    btnOK.Caption = GetMsgWord(TMsgLanguageWords::RSMSG_OK);
    btnCancel.Caption = GetMsgWord(TMsgLanguageWords::RSMSG_CANCEL);
}

// Runs its body on the first show only. The pictures must be registered before the image list is
// filled, because filling looks them up by resource number.
void TRSAcquireForm::FormActivate() {
    if (fHaveActivated)
        return;
    fHaveActivated = true;
    RegisterAcquireDeviceIcons();
    // The range 4000 to 4003 gives scanner, camera, drive and device the positions 0 to 3, which
    // DrawItem passes on as icon indexes.
    FillImageListFromResources(RS_RES_ACQUIRE_SCANNER, RS_RES_ACQUIRE_DEVICE, kIconSide, imlDevices,
                               kIconSide, fDeviceGlyphHue, {}, false);
    FormResize();
    lbxSourcesClick();
    fHost.SyncAll();
}

// Anchors the buttons to the bottom right and lets the list take the rest. At 314 x 266 the panel
// starts at 0, 221, so OK spans 134 to 214 across and 229 to 254 down, and the list ends at 302,
// 216.
void TRSAcquireForm::FormResize() {
    const int32_t panelLeft = fHost.ClientWidth - kPanelWidth;
    const int32_t panelTop = fHost.ClientHeight - kPanelHeight;
    btnOK.Bounds = TRect{panelLeft + 134, panelTop + 8, panelLeft + 134 + 80, panelTop + 8 + 25};
    btnCancel.Bounds = TRect{panelLeft + 220, panelTop + 8, panelLeft + 220 + 81, panelTop + 8 + 25};
    const int32_t left = lbxSources.Bounds.Left;
    const int32_t top = lbxSources.Bounds.Top;
    lbxSources.Bounds = TRect{left, top, fHost.ClientWidth - left, panelTop - 5};
}

bool TRSAcquireForm::HasSelection() const {
    return lbxSources.ItemIndex >= 0 && lbxSources.ItemIndex < static_cast<int32_t>(lbxSources.Items.size());
}

void TRSAcquireForm::lbxSourcesClick() {
    btnOK.Enabled = HasSelection();
    fHost.Sync(btnOK);
}

// Checks the selection itself, because a double click does not pass through the OK button's
// enabled state.
void TRSAcquireForm::lbxSourcesDblClick() {
    if (HasSelection())
        fHost.Close(TModalResult::mrOk);
}

void TRSAcquireForm::btnOKClick() {
    if (HasSelection())
        fHost.Close(TModalResult::mrOk);
}

void TRSAcquireForm::DrawItem(TCanvas& Canvas, int32_t Index, const TRect& Rect) {
    if (Index < 0 || Index >= static_cast<int32_t>(lbxSources.Items.size()))
        return;
    const TCustomImageList* icons = nullptr;
    // Names are drawn without icons when the hue is -900, when fewer than four pictures were
    // loaded, or when the form is scaled.
    if (fDeviceGlyphHue != -900 && imlDevices.Count() >= 4 && !ActiveFormIsScaled())
        icons = &imlDevices;
    // The last index is for unknown devices, which share picture 0 with scanners.
    DrawAcquireSourceItem(Canvas, Rect, lbxSources.Items[Index], icons, 0, 1, 2, 3, 0, lbxSources.Enabled);
}

// The font is picked at this late point so that a Font assigned after construction still counts.
TModalResult TRSAcquireForm::ShowModal() {
    fHost.Font = Font ? Font : &GetDialogFont(nullptr);
    return fHost.ShowModal();
}

void RegisterAcquireSourceDialog() {
    RegisterAcquireDeviceIcons();
    // A new form is made for each call. The items go in before the selection, which is searched
    // among them. On anything but OK, Args.Selected keeps its old value.
    SetAcquireSourceDialog([](TRSAcquireSourceDialogArgs& Args) {
        TRSAcquireForm form;
        form.Items() = Args.Items;
        form.SetSelectedSource(Args.Selected);
        form.SetDeviceGlyphHue(Args.DeviceGlyphHue);
        // The owner's view may adjust the dialog before it shows.
        if (auto* io = dynamic_cast<TRastrumIO*>(Args.Owner))
            if (auto* view = dynamic_cast<TRSView*>(io->AttachedRastrum()); view && view->OnShowDialog)
                view->OnShowDialog(view, TRSDlgType::rsfAcquireSource, form.Host());
        if (form.ShowModal() != TModalResult::mrOk)
            return false;
        Args.Selected = form.SelectedSource();
        return true;
    });
}

} // namespace rs
