#include "rslayerprops.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "classes.h"
#include "forms.h"
#include "rastrumview.h"
#include "richedit.h"
#include "rsdrawhelpers.h"
#include "rsformbinder.h"
#include "rslayerowner.h"
#include "rslayerproptext.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rsrenderops.h"
#include "rssettings.h"
#include "rsutils_gui.h"
#include "rsutils_sys.h"
#include "rsview.h"
#include "rsviewhooks.h"
#include "rsxcanvasutils_pickers.h"
#include "rsxcanvasutils_shapes.h"
#include "rsxlayers_draw.h"
#include "rsxlayers_layer.h"
#include "rsxrichedit.h"
#include "syscolors.h"
#include "sysutils.h"
#include "timers.h"

namespace rs {

// The rows (a namespace of their own: the folder builds in batches).
namespace layerprops {

using FK = TFormControlKind;
using IK = TRSFormItemKind;
using LK = TRSLayerKind;

constexpr const char* kTabs[TRSLayerProps::kTabCount] = {"tabGeneral", "tabStyle", "tabShape",   "tabLine",
                                                         "tabText",    "tabAngle", "tabAdvanced"};
constexpr const char* kTabCaptions[TRSLayerProps::kTabCount] = {"General", "Style", "Shape",   "Line",
                                                                "Text",    "Angle", "Advanced"};

// Layer kinds as bits; 0 in a row: every kind.
constexpr uint8_t Bit(LK K) {
    return static_cast<uint8_t>(1u << static_cast<unsigned>(K));
}
constexpr uint8_t kShapeOnly = Bit(LK::rslkShape);
constexpr uint8_t kLineOnly = Bit(LK::rslkLine);
constexpr uint8_t kTextOnly = Bit(LK::rslkText);
constexpr uint8_t kTextAndLine = Bit(LK::rslkText) | Bit(LK::rslkLine);
constexpr uint8_t kAngleOnly = Bit(LK::rslkAngle);
constexpr uint8_t kPolylineOnly = Bit(LK::rslkPolyline);

std::string Key(const char* Name) {
    return std::string("RSLP_") + Name;
}

bool IsTrue(const std::string& V) {
    return SameText(V, "True") || V == "1";
}

// How a row stands on its page.
enum TPlace : uint8_t {
    plRow,      // a line of its own: its label (caption) at the left, the control beside it
    plBox,      // a check box on a line of its own
    plBeside,   // beside the row before it, on its line
    plStyle,    // a font style box beside the colour button before it
    plList,     // a list of pictures under its label, across the page
    plRich,     // the rich-text editor (no field: the editor reads and writes it)
    plBoxColor, // a colour button beside its box, made after all rows
};

// One row: its control, page, field of the layer's text, the key the layer must have for the
// row to apply, geometry tag (written only when this tag started the apply), layer kinds,
// caption and place. The table's order is the order of the apply (the colour buttons beside
// their boxes follow their groups, as their groups' last fields write the group).
struct TPropRow {
    const char* Name;
    IK Kind;
    int Tab;
    const char* Field;
    const char* Need;
    int32_t Tag;
    uint8_t Kinds;
    const char* Caption;
    TPlace Place;
};

// clang-format off
const TPropRow kPropRows[] = {
    {"edtName", IK::fikEdit, 0, "Name", "Name", 0, 0, "Layer Name:", plRow},
    {"chkLayerVisible", IK::fikCheckBox, 0, "Visible", "Visible", 0, 0, "Visible", plBox},
    {"chkLayerCropped", IK::fikCheckBox, 0, "Cropped", "Cropped", 0, 0, "Crop to Background", plBox},
    {"chkIsMask", IK::fikCheckBox, 0, "IsMask", "IsMask", 0, 0, "Use as Mask", plBox},
    {"chkLayerLocked", IK::fikCheckBox, 0, "Locked", "Locked", 0, 0, "Lock Position", plBox},
    {"chkMaskInverted", IK::fikCheckBox, 0, "MaskInverted", "MaskInverted", 0, 0, "Invert Mask", plBox},
    {"chkAspectRatio", IK::fikCheckBox, 0, "AspectRatioLocked", "AspectRatioLocked", 0, 0, "Lock Aspect Ratio", plBox},
    {"chkPolylineClosed", IK::fikCheckBox, 0, "PolylineClosed", "PolylineClosed", 0, kPolylineOnly, "Closed Polyline", plBox},
    {"edtRotate", IK::fikEdit, 0, "Rotate", "Rotate", 0, 0, "Rotation:", plRow},
    {"edtPosX", IK::fikEdit, 0, "PosX", "PosX", 1, 0, "Left:", plRow},
    {"edtPosY", IK::fikEdit, 0, "PosY", "PosY", 2, 0, "Top:", plRow},
    {"edtWidth", IK::fikEdit, 0, "Width", "Width", 3, 0, "Width:", plRow},
    {"edtHeight", IK::fikEdit, 0, "Height", "Height", 4, 0, "Height:", plRow},
    {"chkBorder", IK::fikCheckBox, 1, "Border.On", "BorderColor", 0, 0, "Border:", plBox},
    {"edtBorderWidth", IK::fikEdit, 1, "Border.Width", "BorderColor", 0, 0, "", plBeside},
    {"btnBorderColor", IK::fikColor, 1, "Border.Color", "BorderColor", 0, 0, "", plBoxColor},
    {"chkFill", IK::fikCheckBox, 1, "Fill.On", "FillColor", 0, 0, "Fill:", plBox},
    {"btnFillColor", IK::fikColor, 1, "Fill.Color", "FillColor", 0, 0, "", plBoxColor},
    {"cmbGradient", IK::fikComboBox, 1, "Gradient.Index", "FillGradient", 0, 0, "Gradient:", plRow},
    {"btnFillColor2", IK::fikColor, 1, "Gradient.Color2", "FillColor2", 0, 0, "Second Color:", plRow},
    {"trkFillOpacity", IK::fikTrackBar, 1, "FillOpacity", "FillOpacity", 0, 0, "Fill Opacity:", plRow},
    {"trkOpacity", IK::fikTrackBar, 1, "Opacity", "Opacity", 0, 0, "Opacity:", plRow},
    {"cmbOperation", IK::fikComboBox, 1, "Operation", "Operation", 0, 0, "Operation:", plRow},
    {"chkSoftShadow", IK::fikCheckBox, 1, "Shadow.On", "SoftShadowEnabled", 0, 0, "Soft Shadow:", plBox},
    {"edtSoftShadow", IK::fikEdit, 1, "Shadow.Size", "SoftShadowEnabled", 0, 0, "", plBeside},
    {"edtSSIntensity", IK::fikEdit, 1, "Shadow.Intensity", "SoftShadowEnabled", 0, 0, "", plBeside},
    {"chkOuterGlow", IK::fikCheckBox, 1, "Glow.On", "SoftShadowEnabled", 0, 0, "Outer Glow:", plBox},
    {"edtOuterGlow", IK::fikEdit, 1, "Glow.Radius", "SoftShadowEnabled", 0, 0, "", plBeside},
    {"btnOuterGlowColor", IK::fikColor, 1, "Glow.Color", "SoftShadowEnabled", 0, 0, "", plBoxColor},
    {"chkInnerGlow", IK::fikCheckBox, 1, "InnerGlow.On", "InnerGlowEnabled", 0, 0, "Inner Glow:", plBox},
    {"edtInnerGlow", IK::fikEdit, 1, "InnerGlow.Radius", "InnerGlowEnabled", 0, 0, "", plBeside},
    {"btnInnerGlowColor", IK::fikColor, 1, "InnerGlow.Color", "InnerGlowEnabled", 0, 0, "", plBoxColor},
    {"chkFeather", IK::fikCheckBox, 1, "Feather.On", "AlphaEdgeFeathering", 0, 0, "Feather Edges:", plBox},
    {"edtEdgeFeather", IK::fikEdit, 1, "Feather.Width", "AlphaEdgeFeathering", 0, 0, "", plBeside},
    {"lbxShape", IK::fikListBox, 2, "Shape", "Shape", 0, kShapeOnly, "Shape:", plList},
    {"edtModifier", IK::fikEdit, 2, "ShapeModifier", "ShapeModifier", 0, kShapeOnly, "Points:", plRow},
    {"cmbLabelPosition", IK::fikComboBox, 3, "LabelPosition", "LabelPosition", 0, kLineOnly, "Label:", plRow},
    {"cmbStartShape", IK::fikComboBox, 3, "LineStartShape", "LineStartShape", 0, kLineOnly, "Start:", plRow},
    {"cmbEndShape", IK::fikComboBox, 3, "LineEndShape", "LineEndShape", 0, kLineOnly, "End:", plRow},
    {"edtShapeSize", IK::fikEdit, 3, "LineShapeSize", "LineShapeSize", 0, kLineOnly, "End Size:", plRow},
    {"chkRulerMode", IK::fikCheckBox, 3, "RulerMode", "RulerMode", 0, kLineOnly, "Ruler", plBox},
    {"chkLineCurve", IK::fikCheckBox, 3, "Curve.On", "LineCurve", 0, kLineOnly, "Curve:", plBox},
    {"trkLineCurve", IK::fikTrackBar, 3, "Curve.Value", "LineCurve", 0, kLineOnly, "", plBeside},
    {"memText", IK::fikEdit, 4, "Text", "Text", 0, kTextOnly, "Text:", plRow},
    {"RichEdit", IK::fikLabel, 4, "", "RichText", 0, kTextOnly, "", plRich},
    {"edtLabelText", IK::fikEdit, 4, "LabelText", "LabelText", 0, kLineOnly, "Label:", plRow},
    {"edtFontSize", IK::fikEdit, 4, "FontSize", "FontSize", 0, kTextAndLine, "Font Size:", plRow},
    {"btnFontColor", IK::fikColor, 4, "FontColor", "FontColor", 0, kTextAndLine, "Font Color:", plRow},
    {"chkFontBold", IK::fikCheckBox, 4, "FontBold", "FontSize", 0, kTextAndLine, "Bold", plStyle},
    {"chkFontItalics", IK::fikCheckBox, 4, "FontItalic", "FontSize", 0, kTextAndLine, "Italic", plStyle},
    {"cmbAlignment", IK::fikComboBox, 4, "TextAlignment", "TextAlignment", 0, kTextOnly, "Alignment:", plRow},
    {"cmbTextLayout", IK::fikComboBox, 4, "TextLayout", "TextLayout", 0, kTextOnly, "Layout:", plRow},
    {"chkWordWrap", IK::fikCheckBox, 4, "WordWrap", "WordWrap", 0, kTextOnly, "Word Wrap", plBox},
    {"chkAutoSize", IK::fikCheckBox, 4, "AutoSize", "AutoSize", 0, kTextOnly, "Auto Size", plBox},
    {"chkReadOnly", IK::fikCheckBox, 4, "ReadOnly", "ReadOnly", 0, 0, "Read Only", plBox},
    {"cmbTextShape", IK::fikComboBox, 4, "BorderShape", "BorderShape", 0, kTextAndLine, "Text Shape:", plRow},
    {"edtTextBorder", IK::fikEdit, 4, "TextBorderWidth", "TextBorderWidth", 0, kTextAndLine, "Text Border:", plRow},
    {"btnTextBorder", IK::fikColor, 4, "TextBorderColor", "TextBorderColor", 0, kTextAndLine, "Text Border Color:", plRow},
    {"edtStartAngle", IK::fikEdit, 5, "StartAngle", "AnglePoints", 5, kAngleOnly, "Start Angle:", plRow},
    {"edtSweepAngle", IK::fikEdit, 5, "SweepAngle", "AnglePoints", 6, kAngleOnly, "Sweep Angle:", plRow},
    {"edtAngleFontSize", IK::fikEdit, 5, "FontSize", "FontSize", 0, kAngleOnly, "Font Size:", plRow},
    {"btnAngleFontColor", IK::fikColor, 5, "FontColor", "FontColor", 0, kAngleOnly, "Font Color:", plRow},
    {"chkAngleFontBold", IK::fikCheckBox, 5, "FontBold", "FontSize", 0, kAngleOnly, "Bold", plStyle},
    {"chkAngleFontItalics", IK::fikCheckBox, 5, "FontItalic", "FontSize", 0, kAngleOnly, "Italic", plStyle},
};
// clang-format on
constexpr std::size_t kRowCount = std::size(kPropRows);

// The gradients, in their stored order (entry 0: a plain fill).
const char* const kGradients[] = {
    "None",        "Horizontal",  "Vertical",        "Horizontal Center", "Vertical Center",
    "Diagonal",    "Diagonal 2",  "Diagonal Center", "Diagonal Center 2", "Left",
    "Right",       "Top",         "Bottom",          "Top Left",          "Top Right",
    "Bottom Left", "Bottom Right"};
static_assert(std::size(kGradients) == TRSGDIPlusGradientCount);

// The entries of the lists that are no picture lists of the layers' own names.
std::vector<std::string> ItemsOf(std::string_view Name) {
    std::vector<std::string> r;
    if (Name == "cmbOperation") {
        for (int32_t op = 0; op < TRSRenderOperationCount; ++op)
            r.push_back(RenderOperationCaption(static_cast<TRSRenderOperation>(op)));
    } else if (Name == "cmbGradient") {
        r.assign(std::begin(kGradients), std::end(kGradients));
    } else if (Name == "lbxShape" || Name == "cmbTextShape") {
        for (int32_t k = 0; k < TRSShapeCount; ++k)
            r.push_back(GetShapeName(static_cast<TRSShape>(k)));
    } else if (Name == "cmbLabelPosition") {
        r = {"Hide", "At Start", "At End", "Above", "Below", "Auto Above", "Auto Below"};
    } else if (Name == "cmbStartShape" || Name == "cmbEndShape") {
        r = {"None", "Arrow", "Circle", "Diamond", "Arrow 2", "Reverse Arrow", "Bar", "Dot"};
    } else if (Name == "cmbAlignment") {
        r = {"Left", "Right", "Center", "Justify"};
    } else if (Name == "cmbTextLayout") {
        r = {"Top", "Bottom", "Center"};
    }
    return r;
}

bool IsPictureList(std::string_view Name) {
    return Name == "lbxShape" || Name == "cmbTextShape" || Name == "cmbStartShape" || Name == "cmbEndShape" ||
           Name == "cmbGradient";
}

// A row edits the layer when the layer is of its kinds and its text has the row's key.
bool Applies(const TPropRow& R, const TRSLayer& L, const TRSLayerPropText& T) {
    return (R.Kinds == 0 || (R.Kinds & Bit(L.Kind())) != 0) && T.Has(R.Need);
}

// The shape list's size on its page and the height of one entry.
constexpr int32_t kShapeListHeight = 270;
constexpr int32_t kShapeItemHeight = 24;
// The entries of an opened picture combo box: above the text height, so the pictures show.
constexpr int32_t kPictureComboItemHeight = 20;
// The width of a list or combo box beside its label.
constexpr int32_t kPictureListWidth = 170;

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace layerprops

using layerprops::Applies;
using layerprops::IsTrue;
using layerprops::Key;
using layerprops::kPictureComboItemHeight;
using layerprops::kPictureListWidth;
using layerprops::kPropRows;
using layerprops::kRowCount;
using layerprops::kShapeItemHeight;
using layerprops::kShapeListHeight;
using layerprops::kTabCaptions;
using layerprops::kTabs;
using layerprops::SteadyMs;
using layerprops::TPropRow;
using FK = TFormControlKind;
using LK = TRSLayerKind;

// The controls the editor reaches itself: every row's (and its label's, if it has one), and
// those of no field.
struct TRSLayerProps::TControls {
    std::array<TFormControl*, kRowCount> Row{};
    std::array<TFormControl*, kRowCount> Label{};
    TFormControl *Heading = nullptr, *Memo = nullptr, *UpdateProps = nullptr;
    TFormControl *RestoreSize = nullptr, *ResetAR = nullptr, *InvertAngle = nullptr,
                 *RemoveFormatting = nullptr, *SetFont = nullptr, *SetAngleFont = nullptr;
    // The row of a control by its name (the binding of the names to the handles, once).
    std::size_t At(std::string_view Name) const {
        for (std::size_t i = 0; i < kRowCount; ++i)
            if (Name == kPropRows[i].Name)
                return i;
        throw ERSException(SNoLayerPropertyRow(Name));
    }
    TFormControl& operator[](std::string_view Name) const { return *Row[At(Name)]; }
};

// ---- the editor ----

TRSLayerProps::TRSLayerProps(TFormHost& Host)
    : fHost(Host), fText(std::make_unique<TRSLayerPropText>()), fC(std::make_unique<TControls>()),
      fTimer(std::make_unique<TTimer>()), fUpdateTimer(std::make_unique<TTimer>()),
      fMemProps(std::make_unique<TRichEditBox>()), fRichEditor(std::make_unique<TRSRichEdit>()) {
    // The editor's own change handler stays; a user's change is applied after the pause.
    fRichEditor->OnChange = [this, own = fRichEditor->OnChange](TObject* Sender) {
        if (own)
            own(Sender);
        if (Internal())
            return;
        fRichChanged = true;
        ScheduleApply(0, 100);
    };
    Clock = SteadyMs;
    fTimer->SetEnabled(false);
    fTimer->OnTimer = [this](TObject*) { ApplyTimer(); };
    fUpdateTimer->SetEnabled(false);
    fUpdateTimer->OnTimer = [this](TObject*) { UpdateTimer(); };
    Build();
    Update();
}

TRSLayerProps::~TRSLayerProps() {
    if (fView && fViewHandle)
        fView->RemoveBitmapChangeEvent(fViewHandle);
    if (OnDestroy) {
        try {
            OnDestroy(this, fHost);
        } catch (...) {
        }
    }
}

void TRSLayerProps::SetHeadingMode(TRSHeadingMode Value) {
    if (Value == fHeadingMode)
        return;
    fHeadingMode = Value;
    Update();
}

void TRSLayerProps::SetHeading(const std::string& Value) {
    if (Value == fCustomHeading)
        return;
    fCustomHeading = Value;
    Update();
}

void TRSLayerProps::UnlockUpdate() {
    if (fLockUpdateCount > 0 && --fLockUpdateCount == 0)
        Update();
}

void TRSLayerProps::DebugShowAllTabs() {
    for (TFormTab& t : fHost.Tabs)
        t.Visible = true;
    if (fHost.Showing())
        fHost.SyncAll();
}

TRSFormPage& TRSLayerProps::PageOf(std::size_t Row) {
    static const std::size_t rich = fC->At("RichEdit");
    const bool first = Row < rich && kPropRows[Row].Place != layerprops::plBoxColor;
    return *fPages[first ? 0 : 1];
}

void TRSLayerProps::Build() {
    using layerprops::TPlace;
    using IK = TRSFormItemKind;
    ++fInternal;
    for (int t = 0; t < kTabCount; ++t)
        fHost.Tabs.push_back(TFormTab{kTabs[t], kTabCaptions[t], true});
    // The descriptions of the two pages (before and after the rich-text editor, which is no
    // control of the binder's), each label an item before its control; the row of each item.
    std::vector<TRSFormItem> items[2];
    std::vector<std::pair<std::size_t, bool>> made[2]; // row, label
    std::array<int32_t, kTabCount> rows{};
    std::array<int32_t, kRowCount> top{};
    int32_t besides = 0;
    int part = 0;
    std::vector<std::size_t> late; // the colour buttons beside their boxes, made after the rows
    for (std::size_t i = 0; i < kRowCount; ++i) {
        const TPropRow& r = kPropRows[i];
        if (r.Place == TPlace::plBoxColor) {
            late.push_back(i);
            continue;
        }
        // A row's label and control, one below the other per tab; a field beside the box
        // before it shares its line, the font's bold and italic boxes stand beside its colour.
        const bool beside =
            r.Place == TPlace::plBeside || r.Place == TPlace::plStyle || r.Place == TPlace::plRich;
        int32_t& row = rows[static_cast<size_t>(r.Tab)];
        if (!beside) {
            ++row;
            besides = 0;
        }
        const int32_t y = 8 + (row - 1) * 26;
        top[i] = y;
        const std::string tab = kTabs[r.Tab];
        if (r.Place == TPlace::plRich) {
            // The rich-text editor at the text's place, as high as the rows it stands over
            // (the rows it covers are hidden while it shows).
            auto c = std::make_unique<TFormControl>();
            c->Name = r.Name;
            c->Kind = FK::fckWinControl;
            c->Parent = tab;
            c->WinControl = fRichEditor.get();
            c->Visible = false;
            c->Bounds = TRect{156, y, 356, y + 4 * 26 - 4};
            fPages[0] = std::make_unique<TRSFormPage>(fHost, "", fText->Record(), std::move(items[0]));
            fHost.Controls.push_back(c.get());
            fC->Row[i] = c.get();
            fControls.push_back(std::move(c));
            part = 1;
            continue;
        }
        // The row's caption left of its control (a colour button's label names the colour).
        if (r.Place == TPlace::plRow || r.Place == TPlace::plList) {
            TRSFormItem l;
            l.Kind = IK::fikLabel;
            l.Name = std::string("lbl") + (r.Name + 3);
            if (r.Kind == IK::fikColor && !l.Name.ends_with("Color"))
                l.Name += "Color";
            l.Caption = r.Caption;
            l.Colon = false;
            l.Parent = tab;
            l.Bounds = TRect{8, y + 2, 150, y + 20};
            items[part].push_back(std::move(l));
            made[part].emplace_back(i, true);
        }
        TRSFormItem c;
        c.Field = r.Field;
        c.Kind = r.Kind;
        c.Name = r.Name;
        c.Parent = tab;
        c.Items = layerprops::ItemsOf(r.Name);
        switch (r.Place) {
        case TPlace::plStyle: {
            c.Caption = r.Caption;
            const int32_t x = besides++ == 0 ? 216 : 290;
            c.Bounds = TRect{x, y, x + 68, y + 22};
            break;
        }
        case TPlace::plBox:
            c.Caption = r.Caption;
            c.Bounds = TRect{8, y, 150, y + 22};
            break;
        case TPlace::plList:
            // The rows after the list follow below it.
            c.Bounds = TRect{8, y + 22, 355, y + 22 + kShapeListHeight};
            row += (22 + kShapeListHeight) / 26;
            break;
        default: {
            // A second field beside the box goes where a colour button would (the soft
            // shadow's intensity after its size; they overlapped).
            const int32_t x = !beside ? 156 : besides++ == 0 ? 160 : 250;
            const int32_t w = r.Kind == IK::fikTrackBar   ? 170
                              : r.Kind == IK::fikComboBox ? kPictureListWidth
                              : r.Kind == IK::fikColor    ? 50
                                                          : 80;
            c.Bounds = TRect{x, y, x + w, y + (r.Kind == IK::fikTrackBar ? 26 : 22)};
            break;
        }
        }
        // The user's change is applied after a pause (boxes, lists, colours and bars after
        // 100 ms, typed values after 250 ms); the binder stores it then.
        const int32_t tag = r.Tag;
        const std::string name = r.Name;
        if (r.Kind == IK::fikEdit)
            c.OnChange = [this, tag] {
                if (!Internal())
                    ScheduleApply(tag, 250);
            };
        else if (name == "chkSoftShadow" || name == "chkOuterGlow")
            c.OnChange = [this, i] { EffectClick(kPropRows[i].Name); };
        else if (name == "trkLineCurve")
            c.OnChange = [this, i] {
                if (Internal())
                    return;
                TFormControl& box = *fC->Row[i - 1];
                fLineCurve = fC->Row[i]->Position;
                box.Checked = fLineCurve != 0;
                fHost.Sync(box);
                ScheduleApply(0, 100);
            };
        else if (name == "lbxShape")
            c.OnChange = [this] { ShapeListClick(); };
        else if (name == "chkLineCurve")
            c.OnChange = [this, i] {
                if (Internal())
                    return;
                if (!fC->Row[i]->Checked) {
                    TFormControl& bar = *fC->Row[i + 1];
                    fLineCurve = 0;
                    bar.Position = 0;
                    fHost.Sync(bar);
                }
                ScheduleApply(0, 100);
            };
        else
            c.OnChange = [this] {
                if (Internal())
                    return;
                UpdateControlStates();
                ScheduleApply(0, 100);
            };
        // The shape list's clicks act at once (ShapeListClick); it only shows the field.
        c.Stores = r.Place != TPlace::plList;
        items[part].push_back(std::move(c));
        made[part].emplace_back(i, false);
    }
    // The colour buttons beside their boxes (the nearest box before them in the table).
    for (const std::size_t i : late) {
        std::size_t box = i;
        while (kPropRows[--box].Place != TPlace::plBox) {
        }
        TRSFormItem c;
        c.Field = kPropRows[i].Field;
        c.Kind = IK::fikColor;
        c.Name = kPropRows[i].Name;
        c.Parent = kTabs[kPropRows[i].Tab];
        c.Bounds = TRect{250, top[box], 300, top[box] + 22};
        c.OnChange = [this] {
            if (!Internal())
                ScheduleApply(0, 100);
        };
        items[1].push_back(std::move(c));
        made[1].emplace_back(i, false);
    }
    fPages[1] = std::make_unique<TRSFormPage>(fHost, "", fText->Record(), std::move(items[1]));
    // The handles of the rows' controls and labels, in the order the pages made them.
    for (int p = 0; p < 2; ++p)
        for (std::size_t k = 0; k < made[p].size(); ++k)
            (made[p][k].second ? fC->Label : fC->Row)[made[p][k].first] = fPages[p]->Controls()[k];
    for (std::size_t i = 0; i < kRowCount; ++i) {
        TFormControl& c = *fC->Row[i];
        // The picture lists draw their entries themselves.
        if (layerprops::IsPictureList(c.Name)) {
            const TFormControl* list = &c;
            c.OnDrawItem = [this, list](TCanvas& Canvas, int32_t Index, const TRect& Rect, bool) {
                DrawListItem(*list, Canvas, Index, Rect);
            };
            c.ItemHeight = c.Kind == FK::fckListBox ? kShapeItemHeight : kPictureComboItemHeight;
        }
    }
    const auto own = [this](const char* Name, FK Kind, const std::string& Parent, TRect Bounds,
                            const std::string& Caption) -> TFormControl* {
        return &AddFormControl(fHost, fControls, Name, Kind, Parent, Bounds, Caption);
    };
    // The heading above the pages: the layer and its kind, or why there is none (its hint).
    fC->Heading = own("lblHeading", FK::fckLabel, "", TRect{6, 6, 381, 22}, "");
    // The Advanced page: the property text in a memo and the button that sets it.
    fMemProps->SetWordWrap(false);
    fC->Memo = own("memProps", FK::fckWinControl, kTabs[6], TRect{8, 8, 360, 306}, "");
    fC->Memo->WinControl = fMemProps.get();
    fC->UpdateProps = own("btnUpdateProps", FK::fckButton, kTabs[6], TRect{8, 312, 108, 337}, "Update");
    fC->UpdateProps->OnClick = [this] { btnUpdatePropsClick(); };
    // Actions at once: an image layer back to its picture's size and a layer back to its
    // natural proportions (beside the width and the height), an angle inverted, a text layer
    // made plain, the font dialogs.
    const TControls& c = *fC;
    const int32_t yw = c["edtWidth"].Bounds.Top - 1, yh = c["edtHeight"].Bounds.Top - 1;
    const int32_t ya = 8 + rows[5] * 26;
    const int32_t yt = 8 + rows[4] * 26;
    const int32_t yf = c["edtFontSize"].Bounds.Top - 1, yaf = c["edtAngleFontSize"].Bounds.Top - 1;
    fC->RestoreSize =
        own("btnRestoreSize", FK::fckButton, kTabs[0], TRect{250, yw, 365, yw + 24}, "Restore Size");
    fC->RestoreSize->OnClick = [this] { RestoreSizeClick(); };
    fC->ResetAR =
        own("btnResetAR", FK::fckButton, kTabs[0], TRect{250, yh, 365, yh + 24}, "Reset Aspect Ratio");
    fC->ResetAR->OnClick = [this] { ResetAspectRatioClick(); };
    fC->InvertAngle =
        own("btnInvertAngle", FK::fckButton, kTabs[5], TRect{8, ya, 128, ya + 25}, "Invert Angle");
    fC->InvertAngle->OnClick = [this] { InvertAngleClick(); };
    fC->RemoveFormatting =
        own("btnRemoveFormatting", FK::fckButton, kTabs[4], TRect{8, yt, 158, yt + 25}, "Remove Formatting");
    fC->RemoveFormatting->OnClick = [this] { RemoveFormattingClick(); };
    fC->SetFont = own("btnSetFont", FK::fckButton, kTabs[4], TRect{250, yf, 365, yf + 24}, "Select Font");
    fC->SetFont->OnClick = [this] { SetFontClick("btnSetFont"); };
    fC->SetAngleFont =
        own("btnSetAngleFont", FK::fckButton, kTabs[5], TRect{250, yaf, 365, yaf + 24}, "Select Font");
    fC->SetAngleFont->OnClick = [this] { SetFontClick("btnSetAngleFont"); };
    // What follows the pages' right edge.
    for (const char* n : {"edtName", "memText", "RichEdit", "edtLabelText"})
        fAnchored.push_back({&c[n], c[n].Bounds.Right, true});
    for (TFormControl* b : {c.RestoreSize, c.ResetAR, c.RemoveFormatting, c.SetFont, c.SetAngleFont})
        fAnchored.push_back({b, b->Bounds.Right, false});
    --fInternal;
}

int32_t TRSLayerProps::TabWidth() const {
    // The page control's frame takes two pixels each side.
    return fHost.PageBounds.Width() > 0 ? fHost.PageBounds.Width() - 4 : kDesignTabWidth;
}

void TRSLayerProps::FrameResize() {
    const int32_t tab = TabWidth(), grown = tab - kDesignTabWidth;
    for (const TAnchored& a : fAnchored) {
        TRect& b = a.Control->Bounds;
        if (a.Stretch) {
            // Wider: the margin kept; narrower: no further than 8 pixels from the edge.
            b.Right = std::max(std::max(std::min(a.DesignRight, tab - 8), a.DesignRight + grown), b.Left + 1);
        } else {
            const int32_t w = b.Width();
            b.Right = a.DesignRight + grown;
            b.Left = b.Right - w;
        }
    }
    // The heading stands above the pages, as wide.
    if (fHost.PageBounds.Width() > 0)
        fC->Heading->Bounds.Right = fHost.PageBounds.Right;
    UpdateControlStates();
    if (fHost.Showing())
        fHost.SyncAll();
}

void TRSLayerProps::SetFontClick(const std::string& Button) {
    TRSLayer* layer = EditingLayer();
    if (!layer || !layer->RS_Font())
        return;
    const TPoint below = fHost.ScreenPointBelow(Button);
    {
        const TOwnChange own(*this);
        layer->SetTextProperties(TRSTextAdjustment::rstaPromptForFont, PackScreenPos(below.X, below.Y));
    }
    fView->Update();
    RefreshControls();
}

void TRSLayerProps::RestoreSizeClick() {
    const TOwnChange own(*this);
    TRSLayer* layer = EditingLayer();
    if (!layer || !layer->IsImage())
        return;
    layer->SetProperties(Key("RestoreSize"), "True");
    fView->Update();
    RefreshControls();
}

void TRSLayerProps::ShapeListClick() {
    const TOwnChange own(*this);
    if (Internal())
        return;
    TRSLayer* layer = EditingLayer();
    const int32_t shape = (*fC)["lbxShape"].ItemIndex;
    if (!layer || !fText->Has("Shape") || shape < 0)
        return;
    layer->SetProperties(Key("Shape"), IntToStr(shape));
    if ((*fC)["chkAspectRatio"].Checked)
        layer->RestoreAspectRatio(true);
    fView->Update();
    RefreshControls();
}

namespace layerprops {
// A formatted text layer (the one kind with the key) is edited in the rich-text editor.
bool Formatted(const TRSLayerPropText& T) {
    return T.Layer() && IsTrue(T.Value("EnableFormatting"));
}
} // namespace layerprops
using layerprops::Formatted;

void TRSLayerProps::RemoveFormattingClick() {
    const TOwnChange own(*this);
    TRSLayer* layer = EditingLayer();
    if (!layer || !Formatted(*fText))
        return;
    layer->SetTextProperties(TRSTextAdjustment::rstaRemoveFormatting, 0);
    fView->Update();
    RefreshControls();
}

void TRSLayerProps::InvertAngleClick() {
    const TOwnChange own(*this);
    TRSLayer* layer = EditingLayer();
    if (!layer || !layer->KeyCommand(TRSLayerKeyCommand::InvertAngle))
        return;
    fView->Update();
    RefreshControls();
}

void TRSLayerProps::ResetAspectRatioClick() {
    const TOwnChange own(*this);
    TRSLayer* layer = EditingLayer();
    if (!layer || !layer->SupportsFeature(TRSLayerFeatures::rslfAspectRatio))
        return;
    layer->RestoreAspectRatio(true);
    fView->Update();
    RefreshControls();
}

TFormControl& TRSLayerProps::Control(const std::string& Name) {
    for (const auto& p : fPages)
        if (TFormControl* c = p->Find(Name))
            return *c;
    for (const auto& c : fControls)
        if (c->Name == Name)
            return *c;
    throw ERSException(SNoControl(Name));
}

TRSColorButton& TRSLayerProps::ColorButton(const std::string& Name) {
    for (const auto& p : fPages)
        if (TRSColorButton* b = p->ColorButton(Name))
            return *b;
    throw ERSException(SNoColourButton(Name));
}

// A formatted text layer's rich text in the rich-text editor; written back only after the
// user changed it (the editor's own form of an untouched text is left out).
void TRSLayerProps::ReadRich() {
    if (!Formatted(*fText))
        return;
    const std::string rich = UnescapePropLineBreaks(fText->Value("RichText"));
    if (!rich.empty())
        fRichEditor->SetRTFText(rich);
    else
        fRichEditor->SetText(UnescapePropLineBreaks(fText->Value("Text")));
    fRichChanged = false;
}

void TRSLayerProps::WriteRich(TRSLayer& Layer) {
    if (!Formatted(*fText) || !fRichChanged)
        return;
    Layer.SetProperties(Key("RichText"), EscapePropLineBreaks(fRichEditor->RTFText()));
    fRichChanged = false;
}

void TRSLayerProps::SetAttachedRastrumView(TRastrumView* View) {
    if (fView && fViewHandle)
        fView->RemoveBitmapChangeEvent(fViewHandle);
    fViewHandle = nullptr;
    fView = View;
    if (fView)
        fViewHandle = fView->RegisterBitmapChangeEvent(
            [this](IRSView*, TRSChangeType Change) { ViewBitmapChanged(Change); });
    Update();
}

void TRSLayerProps::ViewBitmapChanged(TRSChangeType Change) {
    if (Change == TRSChangeType::rsctDestroying) {
        // The view is going: its registration goes with it.
        fView = nullptr;
        fViewHandle = nullptr;
        Update();
        return;
    }
    if (!LiveUpdate || fLockUpdate > 0)
        return;
    if (Change != TRSChangeType::rsctImageChange &&
        !(Change == TRSChangeType::rsctLayerSelection && fLayerIdx < 0))
        return;
    Arm(*fUpdateTimer, fUpdateDueAt, std::max(GetGlobalSettings()->ProcessingDelayInterval(), 1));
}

void TRSLayerProps::Arm(TTimer& Timer, int64_t& DueAt, int32_t DelayMs) {
    DueAt = Clock() + DelayMs;
    Timer.SetEnabled(false);
    Timer.SetInterval(DelayMs);
    Timer.SetEnabled(true);
}

bool TRSLayerProps::Due(TTimer& Timer, int64_t DueAt) {
    if (DueAt < 0) {
        Timer.SetEnabled(false);
        return false;
    }
    return Clock() >= DueAt; // else a later change moved the time
}

void TRSLayerProps::UpdateTimer() {
    if (!Due(*fUpdateTimer, fUpdateDueAt))
        return;
    // What the user changed and still waits for its pause is not lost to the new reading.
    if (ApplyPending())
        ApplyToLayer();
    Update();
}

void TRSLayerProps::SetLayerIndex(int32_t Index) {
    if (Index == fLayerIdx)
        return;
    fLayerIdx = Index;
    Update();
}

int32_t TRSLayerProps::EditingLayerIndex() const {
    if (!fView || fLayerIdx >= fView->LayersCount())
        return -1;
    if (fLayerIdx >= 0)
        return fLayerIdx;
    const int32_t current = fView->LayersCurrent();
    if (current < 0)
        return -1;
    if (StrictSelection && !fView->GetLayer(current)->Selected())
        return -1;
    return current;
}

TRSLayer* TRSLayerProps::EditingLayer() const {
    const int32_t i = EditingLayerIndex();
    return i >= 0 ? fView->GetLayer(i) : nullptr;
}

namespace layerprops {
// The value of Key in "key=value" lines; "" when none has it.
const std::string* LineValue(const std::vector<std::string>& Lines, const std::string& Key, std::size_t& At) {
    const std::string prefix = Key + "=";
    for (const std::string& line : Lines)
        if (line.size() >= prefix.size() && SameText(line.substr(0, prefix.size()), prefix)) {
            At = prefix.size();
            return &line;
        }
    return nullptr;
}
std::string LineText(const std::vector<std::string>& Lines, const std::string& Key) {
    std::size_t at = 0;
    const std::string* line = LineValue(Lines, Key, at);
    return line ? line->substr(at) : std::string();
}
} // namespace layerprops

std::string TRSLayerProps::Value(const std::string& Key) const {
    return layerprops::LineText(fText->Lines(), Key);
}

std::string TRSLayerProps::Original(const std::string& Key) const {
    return layerprops::LineText(fOriginal, Key);
}

bool TRSLayerProps::Has(const std::string& Key) const {
    std::size_t at = 0;
    return layerprops::LineValue(fText->Lines(), Key, at) != nullptr;
}

void TRSLayerProps::Update() {
    fUpdateTimer->SetEnabled(false);
    fUpdateDueAt = -1;
    if (fLockUpdateCount > 0)
        return;
    fTimer->SetEnabled(false);
    fDueAt = -1;
    fPendingTags = 0;
    TRSLayer* layer = EditingLayer();
    fOriginal.clear();
    fIdentity = 0;
    if (layer) {
        TStringList props;
        layer->GetProperties(props);
        for (int32_t i = 0; i < props.Count(); ++i)
            fOriginal.push_back(props.Strings(i));
        fHasOriginalStyle = layer->RS_Font() != nullptr;
        if (fHasOriginalStyle)
            fOriginalStyle = layer->RS_Font()->Style();
        fIdentity = fView->LayerIdentity(EditingLayerIndex());
    }
    // The heading: the layer and its kind, or why there is none.
    fHeadingHint.clear();
    if (!layer) {
        fHeading = "---";
        fHeadingHint = !fView          ? "No attached viewer"
                       : fLayerIdx < 0 ? "No selected layer"
                                       : "Specified layer is invalid";
    } else if (EditingLayerIndex() == 0) {
        fHeading = GetMsgWord(TMsgLanguageWords::RSMsg_BackgroundLayer) + " (" + layer->KindStr() + ")";
    } else {
        fHeading = GetMsgWord(TMsgLanguageWords::RSMsg_Layer) + " " + IntToStr(EditingLayerIndex()) + " (" +
                   layer->KindStr() + ")";
    }
    if (fHeadingMode == TRSHeadingMode::rshCustom)
        fHeading = fCustomHeading;
    TFormControl& heading = *fC->Heading;
    heading.Visible = fHeadingMode != TRSHeadingMode::rshNone;
    heading.Caption = " " + fHeading;
    heading.Hint = fHeadingHint;
    heading.Enabled = layer != nullptr;
    if (fHost.Showing())
        fHost.Sync(heading);
    // The tabs the layer has.
    const bool active = layer != nullptr;
    const LK kind = layer ? layer->Kind() : LK::rslkImage;
    fHost.Tabs[1].Visible = active;
    fHost.Tabs[2].Visible = active && kind == LK::rslkShape;
    fHost.Tabs[3].Visible = active && kind == LK::rslkLine;
    fHost.Tabs[4].Visible = active && (kind == LK::rslkText || kind == LK::rslkLine);
    fHost.Tabs[5].Visible = active && kind == LK::rslkAngle;
    fHost.Tabs[6].Visible = active && (ShowAdvanced || GetGlobalSettings()->LayerPropertiesAdvancedTab());
    // Pictures without names: the shape list in columns as wide as an entry is high, and the
    // line-end boxes no more than four times their height.
    TFormControl& shapes = (*fC)["lbxShape"];
    shapes.Columns = ComboBoxShowText ? 0 : std::max(shapes.Bounds.Width() / shapes.ItemHeight, 1);
    for (const char* n : {"cmbStartShape", "cmbEndShape"}) {
        TRect& b = (*fC)[n].Bounds;
        b.Right = b.Left + (ComboBoxShowText ? kPictureListWidth : 4 * b.Height());
    }
    RefreshControls();
}

void TRSLayerProps::RefreshControls() {
    if (fLockUpdateCount > 0)
        return;
    TRSLayer* layer = EditingLayer();
    fText->TextRotateMode = fView ? fView->LayersTextRotateMode() : TRSRotateMode::rsrmTextOnly;
    // The controls show the layer as it is now (Cancel goes back to the text kept at Update).
    fText->Read(layer);
    if (!layer)
        return;
    ++fInternal;
    for (std::size_t i = 0; i < kRowCount; ++i) {
        const TPropRow& r = kPropRows[i];
        if (!Applies(r, *layer, *fText))
            continue;
        if (r.Field[0] != '\0')
            PageOf(i).Load(r.Field);
        else
            ReadRich();
    }
    // The Advanced page: the whole property text, one line each.
    if (fHost.Tabs[6].Visible) {
        std::string text;
        for (const std::string& line : fText->Lines())
            text += line + "\n";
        fMemProps->SetText(text);
    }
    --fInternal;
    UpdateControlStates();
    if (fHost.Showing())
        fHost.SyncAll();
    if (OnUpdate)
        OnUpdate(this, fHost);
}

void TRSLayerProps::btnUpdatePropsClick() {
    const TOwnChange own(*this);
    TRSLayer* layer = EditingLayer();
    if (!layer)
        return;
    // Every line of the memo as a property (the layer's reader leaves what it does not know).
    TStringList props;
    const std::string text = fMemProps->Text();
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!Trim(line).empty())
            props.Add(line);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    layer->SetProperties(props);
    fView->Update();
    RefreshControls();
}

void TRSLayerProps::UpdateControlStates() {
    TRSLayer* layer = EditingLayer();
    if (!layer)
        return;
    const TControls& c = *fC;
    for (std::size_t i = 0; i < kRowCount; ++i)
        c.Row[i]->Enabled = Applies(kPropRows[i], *layer, *fText);
    c["chkLayerCropped"].Enabled = EditingLayerIndex() > 0;
    c.RestoreSize->Enabled = layer->IsImage() && !layer->IsOriginalSize();
    c.ResetAR->Enabled = layer->SupportsFeature(TRSLayerFeatures::rslfAspectRatio);
    c["chkIsMask"].Enabled = EditingLayerIndex() > 0 || IsTrue(Original(Key("IsMask")));
    const bool border = c["chkBorder"].Checked;
    c["edtBorderWidth"].Enabled = border;
    c["btnBorderColor"].Enabled = border;
    c["btnFillColor"].Enabled = c["chkFill"].Checked;
    c["trkFillOpacity"].Enabled = c["chkFill"].Checked;
    c["edtSoftShadow"].Enabled = c["edtSSIntensity"].Enabled = c["chkSoftShadow"].Checked;
    c["edtOuterGlow"].Enabled = c["chkOuterGlow"].Checked;
    c["btnOuterGlowColor"].Enabled = c["chkOuterGlow"].Checked;
    // Fields of a box that takes part only while the box is checked.
    const auto follow = [&c](const char* Box, std::initializer_list<const char*> Names) {
        const bool on = c[Box].Enabled && c[Box].Checked;
        for (const char* n : Names)
            c[n].Enabled = c[n].Enabled && on;
    };
    follow("chkInnerGlow", {"edtInnerGlow", "btnInnerGlowColor"});
    follow("chkFeather", {"edtEdgeFeather"});
    follow("chkFill", {"cmbGradient"});
    c["btnFillColor2"].Enabled = c["cmbGradient"].Enabled && c["cmbGradient"].ItemIndex > 0;
    // A formatted text layer is edited in the rich-text editor, which stands over the memo
    // and the font and text-border controls (the text's own formatting holds those), with
    // their labels.
    const bool formatted = Formatted(*fText);
    c["RichEdit"].Visible = formatted;
    c["RichEdit"].Enabled = formatted;
    for (const char* n : {"memText", "edtLabelText", "edtFontSize", "btnFontColor", "chkFontBold",
                          "chkFontItalics", "edtTextBorder", "btnTextBorder"}) {
        const std::size_t i = c.At(n);
        c.Row[i]->Visible = !formatted;
        if (c.Label[i])
            c.Label[i]->Visible = !formatted;
    }
    c.SetFont->Visible = !formatted;
    c.RemoveFormatting->Visible = formatted;
    // Room: in a narrow frame what would cross the pages' edge or come within 8 pixels of
    // the field left of it is hidden (the opacity bar of the fill below 360 pixels); what the
    // formatted layer's rule hid above stays hidden.
    const auto room = [](TFormControl& C, bool Fits, bool KeepHidden = false) {
        C.Visible = Fits && (!KeepHidden || C.Visible);
    };
    room(*c.RestoreSize, FitsInTab(*c.RestoreSize) && ClearOf(*c.RestoreSize, c["edtWidth"]));
    room(*c.ResetAR, ClearOf(*c.ResetAR, c["edtHeight"]));
    room(c["trkFillOpacity"], TabWidth() > 360);
    room(*c.Label[c.At("trkFillOpacity")], TabWidth() > 360);
    for (const char* n : {"btnOuterGlowColor", "btnInnerGlowColor", "edtSSIntensity", "chkAngleFontBold",
                          "chkAngleFontItalics"})
        room(c[n], FitsInTab(c[n]));
    for (TFormControl* b : {c.InvertAngle, c.SetAngleFont})
        room(*b, FitsInTab(*b));
    room(*c.RemoveFormatting, FitsInTab(*c.RemoveFormatting), true);
    for (const char* n : {"chkFontBold", "chkFontItalics"})
        room(c[n], FitsInTab(c[n]), true);
    room(*c.SetFont, FitsInTab(*c.SetFont) && ClearOf(*c.SetFont, c["edtFontSize"]), true);
    if (fHost.Showing())
        fHost.SyncAll();
}

void TRSLayerProps::DrawListItem(const TFormControl& List, TCanvas& Canvas, int32_t Index,
                                 const TRect& Rect) {
    if (Index < 0 || Index >= static_cast<int32_t>(List.Items.size()))
        return;
    if (List.Name == "cmbGradient") {
        TColor first = GradientColor1, second = GradientColor2;
        const TRSLayer* layer = EditingLayer();
        if (layer && first == kDefaultGradientColor1 && second == kDefaultGradientColor2) {
            if (layer->FillColor() != clNone)
                first = layer->FillColor();
            if (layer->FillColor2() != clNone)
                second = layer->FillColor2();
        }
        DrawGradientListItem(Canvas, Rect, List.Enabled, static_cast<TRSGDIPlusGradient>(Index), first,
                             second, List.Items[static_cast<size_t>(Index)]);
    } else if (List.Name == "cmbStartShape" || List.Name == "cmbEndShape") {
        if (Index < TRSLineEndShapeCount)
            DrawLineEndShapeItem(Canvas, Rect, List.Enabled, static_cast<TRSLineEndShape>(Index),
                                 ComboBoxShapeColor, clBlack, ComboBoxShowText, List.Name == "cmbEndShape");
    } else if (Index < TRSShapeCount) {
        DrawShapeListItem(Canvas, Rect, List.Enabled, static_cast<TRSShape>(Index), ComboBoxShapeColor,
                          ComboBoxShowText);
    }
}

// Checking the soft shadow makes it black with radius 3 and turns the outer glow off;
// checking the outer glow gives the shadow full intensity and turns the soft shadow off.
void TRSLayerProps::EffectClick(const std::string& Name) {
    const TOwnChange own(*this);
    if (Internal())
        return;
    TRSLayer* layer = EditingLayer();
    TFormControl& shadow = (*fC)["chkSoftShadow"];
    TFormControl& glow = (*fC)["chkOuterGlow"];
    const bool isShadow = Name == shadow.Name;
    if (layer && (isShadow ? shadow : glow).Checked) {
        ++fInternal;
        if (isShadow) {
            layer->SetProperties(Key("SoftShadowColor"), "clBlack");
            layer->SetProperties(Key("SoftShadowRadius"), "3");
            glow.Checked = false;
        } else {
            layer->SetProperties(Key("SoftShadowIntensity"), "100");
            shadow.Checked = false;
        }
        --fInternal;
    }
    UpdateControlStates();
    ScheduleApply(0, 100);
}

void TRSLayerProps::ScheduleApply(int32_t Tag, int32_t DelayMs) {
    // The geometry fields typed since the last apply all go (a position typed, then a box
    // clicked within the pause, lost the position when only the last tag was kept).
    if (Tag > 0 && Tag < 32)
        fPendingTags |= 1u << Tag;
    Arm(*fTimer, fDueAt, DelayMs);
}

void TRSLayerProps::ApplyTimer() {
    if (Due(*fTimer, fDueAt))
        ApplyToLayer();
}

void TRSLayerProps::ApplyToLayer() {
    fTimer->SetEnabled(false);
    fDueAt = -1;
    const uint32_t tags = fPendingTags;
    fPendingTags = 0;
    if (Internal() || !fView)
        return;
    // The layer the controls show, found again: it may have gone (or moved) since.
    int32_t index = -1;
    for (int32_t i = 0; i < fView->LayersCount(); ++i)
        if (fView->LayerIdentity(i) == fIdentity)
            index = i;
    if (index < 0 || fIdentity == 0)
        return;
    TRSLayer& layer = *fView->GetLayer(index);
    const TOwnChange own(*this);
    ++fInternal;
    // The binder stores each row's control into its field, which writes the layer's keys.
    fText->SetLayer(&layer);
    try {
        for (std::size_t i = 0; i < kRowCount; ++i) {
            const TPropRow& r = kPropRows[i];
            if (!Applies(r, layer, *fText) || (r.Tag != 0 && (tags & (1u << r.Tag)) == 0))
                continue;
            if (r.Field[0] != '\0')
                PageOf(i).Store(r.Name);
            else
                WriteRich(layer);
        }
    } catch (...) {
        --fInternal;
        fView->Update();
        throw;
    }
    --fInternal;
    ++fApplyCount;
    fView->Update();
    // A moved angle moves the layer's points: position, size and the other angle follow.
    if (tags & ((1u << 5) | (1u << 6)))
        RefreshControls();
    else
        UpdateControlStates();
}

void TRSLayerProps::ApplyChanges() {
    const TOwnChange own(*this);
    if (EditingLayer()) {
        fOriginal.clear();
        fView->Update();
    }
}

void TRSLayerProps::CancelChanges() {
    const TOwnChange own(*this);
    fTimer->SetEnabled(false);
    fDueAt = -1;
    fPendingTags = 0;
    TRSLayer* layer = EditingLayer();
    if (!layer)
        return;
    TStringList props;
    for (const std::string& line : fOriginal)
        props.Add(line);
    if (fHasOriginalStyle && layer->RS_Font())
        layer->RS_Font()->SetStyle(fOriginalStyle);
    layer->SetProperties(props);
    fOriginal.clear();
    fView->Update();
}

// ---- the dialog ----

int32_t& LastLayerPropertiesPage() {
    static int32_t page = 0;
    return page;
}

TRSLayerPropertiesDlg::TRSLayerPropertiesDlg() : fEditor(std::make_unique<TRSLayerProps>(Host)) {
    Host.Caption = GetMsgWord(TMsgLanguageWords::RSMsg_SetLayerProperties);
    Host.ClientWidth = 387;
    Host.ClientHeight = 463;
    Host.PageBounds = TRect{6, 24, 381, 412};
    btnOK.Name = "btnOK";
    btnOK.Kind = TFormControlKind::fckButton;
    btnOK.Caption = GetMsgWord(TMsgLanguageWords::RSMSG_OK);
    btnOK.ModalResult = TModalResult::mrOk;
    btnOK.Default = true;
    btnOK.Bounds = TRect{220, 426, 295, 451};
    btnCancel.Name = "btnCancel";
    btnCancel.Kind = TFormControlKind::fckButton;
    btnCancel.Caption = GetMsgWord(TMsgLanguageWords::RSMSG_CANCEL);
    btnCancel.ModalResult = TModalResult::mrCancel;
    btnCancel.Bounds = TRect{303, 426, 378, 451};
    SetDialogButtonGlyphs({{&btnOK, TFormGlyph::fgOK}, {&btnCancel, TFormGlyph::fgCancel}});
    Host.Controls.push_back(&btnOK);
    Host.Controls.push_back(&btnCancel);
}

TRSLayerPropertiesDlg::~TRSLayerPropertiesDlg() = default;

void TRSLayerPropertiesDlg::Layout(int32_t W, int32_t H) {
    // The pages fill the client area within a 6-pixel border above the 45-pixel button
    // panel; the buttons keep to its right and bottom.
    Host.PageBounds = TRect{6, 24, std::max(W - 6, 7), std::max(H - 51, 25)};
    btnOK.Bounds = TRect{W - 167, H - 37, W - 92, H - 12};
    btnCancel.Bounds = TRect{W - 84, H - 37, W - 9, H - 12};
    fEditor->FrameResize();
}

bool TRSLayerPropertiesDlg::ShowProperties(TRastrumView& View, int32_t LayerIdx, bool RevertOnCancel,
                                           const std::string& Caption) {
    TRSLayerPropertiesDlg d;
    const double scale = GetDPIScale(&View);
    TRSRastrumGlobalSettings* g = GetGlobalSettings();
    if (g->LayerPropertiesDialogWidth() > 0)
        d.Host.ClientWidth = RoundToInt32(g->LayerPropertiesDialogWidth() * scale);
    if (g->LayerPropertiesDialogHeight() > 0)
        d.Host.ClientHeight = RoundToInt32(g->LayerPropertiesDialogHeight() * scale);
    int32_t w = d.Host.ClientWidth, h = d.Host.ClientHeight;
    d.Host.OnResize = [&w, &h, &d](int32_t W, int32_t H, bool) {
        w = W, h = H;
        d.Layout(W, H);
    };
    d.Layout(w, h);
    if (!Caption.empty()) {
        // A caption given replaces the window's and the heading's.
        d.Host.Caption = Caption;
        d.Editor().SetHeading(Caption);
        d.Editor().SetHeadingMode(TRSHeadingMode::rshCustom);
    }
    // The modal dialog does not follow the view (its own editor's changes are all it shows).
    d.Editor().LiveUpdate = false;
    d.Editor().SetAttachedRastrumView(&View);
    d.Editor().SetLayerIndex(LayerIdx);
    d.Editor().Update();
    const int32_t last = LastLayerPropertiesPage();
    d.Host.ActiveTab =
        last >= 0 && last < TRSLayerProps::kTabCount && d.Host.Tabs[static_cast<size_t>(last)].Visible ? last
                                                                                                       : 0;
    d.Host.OnShow = [&d, &View] {
        if (View.OnShowDialog)
            View.OnShowDialog(&View, TRSDlgType::rsfLayerProperties, d.Host);
    };
    const bool ok = d.Host.ShowModal() != TModalResult::mrCancel;
    // What is still waiting for its pause is the user's too.
    if (ok && d.Editor().ApplyPending())
        d.Editor().ApplyToLayer();
    LastLayerPropertiesPage() = d.Host.ActiveTab;
    if (!ok && RevertOnCancel)
        d.Editor().CancelChanges();
    else
        d.Editor().ApplyChanges();
    g->SetLayerPropertiesDialogWidth(RoundToInt32(w / scale));
    g->SetLayerPropertiesDialogHeight(RoundToInt32(h / scale));
    return ok;
}

void RegisterLayerPropertiesDialog() {
    SetLayerPropertiesDialog(TRSLayerPropertiesDlg::ShowProperties);
}

} // namespace rs
