/*
 * Ties the fields of a record to the controls of one form tab. Each item passed to the page
 * becomes a control, often with a label of its own, that is appended to the host's list. LoadBound
 * and StoreBound carry values between control and record as text, scaling numbers on the way. A
 * user's edit arrives in UserChanged, which stores it, refreshes the other controls of the same
 * field and then tells the page's owner. The host, the page's order list and the handlers keep
 * pointers to the page's controls, so these must not move.
 */
#include "rsformbinder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "rscolorbutton.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "sysutils.h"

namespace rs {

namespace {

using FK = TFormControlKind;
using IK = TRSFormItemKind;

// Supplies the default control name: an edit for the field Quality becomes "edQuality". Edit and
// spin edit share a prefix, so one field shown in both needs an explicit name for at least one of
// them to be found by name.
const char* Prefix(IK Kind) {
    switch (Kind) {
    case IK::fikEdit:
    case IK::fikSpinEdit:
        return "ed";
    case IK::fikCheckBox:
        return "chk";
    case IK::fikComboBox:
        return "cb";
    case IK::fikTrackBar:
        return "tb";
    case IK::fikColor:
        return "btn";
    case IK::fikLabel:
        return "lbl";
    case IK::fikGroupBox:
        return "grp";
    case IK::fikListBox:
        return "lbx";
    }
    return "";
}

FK ControlKind(IK Kind) {
    switch (Kind) {
    case IK::fikEdit:
        return FK::fckEdit;
    case IK::fikCheckBox:
        return FK::fckCheckBox;
    case IK::fikComboBox:
        return FK::fckComboBox;
    case IK::fikTrackBar:
        return FK::fckTrackBar;
    case IK::fikSpinEdit:
        return FK::fckSpinEdit;
    case IK::fikColor:
        return FK::fckPaintBox;
    case IK::fikLabel:
        return FK::fckLabel;
    case IK::fikGroupBox:
        return FK::fckGroupBox;
    case IK::fikListBox:
        return FK::fckListBox;
    }
    return FK::fckLabel;
}

// The name without its lower-case kind prefix ("edJPEGQuality" -> "JPEGQuality").
std::string Stem(const std::string& Name) {
    // Only leading a to z are skipped, so a name wholly in lower case leaves an empty stem.
    std::size_t i = 0;
    while (i < Name.size() && Name[i] >= 'a' && Name[i] <= 'z')
        ++i;
    return Name.substr(i);
}

// Text that is not a number counts as 0 rather than raising an error.
double TextNumber(const std::string& Text) {
    double v = 0;
    return TryStrToFloat(Text, v) ? v : 0.0;
}

// Only fkNumber fields keep a fraction; for the other kinds 2.6 becomes "3".
std::string NumberText(double V, TRSFieldKind Kind) {
    if (Kind == TRSFieldKind::fkNumber)
        return field_detail::TTraits<double>::ToText(V);
    return IntToStr(Round(V));
}

// Turns a field value into control units, such as 0.75 at scale 100 into 75, and limits it to the
// int32_t range before the cast.
int32_t Scaled(double V, double Scale) {
    return static_cast<int32_t>(std::clamp<int64_t>(Round(V * Scale), INT32_MIN, INT32_MAX));
}

// The item of a combo box of Count entries that shows V.
int32_t ComboIndex(const TRSFormItem& I, int32_t Count, double V) {
    const int32_t n = Count;
    if (n == 0)
        return -1;
    int32_t exact = -1;
    int32_t nearest = 0;
    // Without Values an entry's index is its value. With three entries, 1 matches exactly, 1.4 has
    // no exact match but is nearest to 1, and 7 is nearest to 2.
    if (I.Values.empty()) {
        if (V == std::floor(V) && V >= 0 && V < n)
            exact = static_cast<int32_t>(V);
        nearest = static_cast<int32_t>(std::clamp<int64_t>(Round(V), 0, n - 1));
    } else {
        double best = INFINITY;
        for (int32_t i = 0; i < static_cast<int32_t>(I.Values.size()) && i < n; ++i) {
            const double d = std::fabs(I.Values[static_cast<std::size_t>(i)] - V);
            if (d == 0 && exact < 0)
                exact = i;
            // The strict comparison lets the earlier entry win a tie: for Values 10, 20, 30 and V
            // = 15 the nearest is index 0.
            if (d < best) {
                best = d;
                nearest = i;
            }
        }
    }
    if (exact >= 0)
        return exact;
    // Reached only without an exact match; the item decides whether to show nothing, the first
    // entry or the closest one.
    switch (I.Unmatched) {
    case TRSUnmatched::umNone:
        return -1;
    case TRSUnmatched::umFirst:
        return 0;
    case TRSUnmatched::umNearest:
        return nearest;
    }
    return -1;
}

} // namespace

// Builds one item per field in the type's order, captioned with the field's name and without
// bounds, so that a page lays them out in rows.
std::vector<TRSFormItem> DefaultItems(const TRSRecordType& Type) {
    std::vector<TRSFormItem> r;
    for (std::size_t i = 0, n = Type.Count(); i < n; ++i) {
        const TRSFieldFacts f = Type.Facts(i);
        TRSFormItem it;
        it.Field = std::string(f.Name);
        it.Caption = it.Field;
        switch (f.Kind) {
        case TRSFieldKind::fkBoolean:
            it.Kind = IK::fikCheckBox;
            break;
        case TRSFieldKind::fkInteger:
        case TRSFieldKind::fkEnum:
            // A spin edit needs a range, so an integer or enum field without limits gets a plain
            // edit.
            it.Kind = f.Limited ? IK::fikSpinEdit : IK::fikEdit;
            break;
        case TRSFieldKind::fkColor:
            it.Kind = IK::fikColor;
            break;
        case TRSFieldKind::fkNumber:
        case TRSFieldKind::fkText:
            it.Kind = IK::fikEdit;
            break;
        case TRSFieldKind::fkSet:
        case TRSFieldKind::fkArray:
        case TRSFieldKind::fkRecord:
            // Continues the field loop, so these kinds get no item at all.
            continue;
        }
        r.push_back(std::move(it));
    }
    return r;
}

// One item with its resolved field and its control. A colour item uses the control inside its
// Button and the others use Own, so code must go through C() to reach the right one. Pointers to
// that control and references to the whole struct are kept elsewhere, so a TBound must stay where
// it was created.
struct TRSFormPage::TBound {
    TRSFormItem Item;
    int32_t Index = -1; // the field (-1: none)
    TFormControl Own;
    std::unique_ptr<TRSColorButton> Button;
    TFormControl* Label = nullptr;
    TFormControl& C() { return Button ? Button->Control() : Own; }
};

// The order of Items matters: it sets the row of each item without bounds and the order of the
// controls in the host.
TRSFormPage::TRSFormPage(TFormHost& Host, std::string Tab, TRSFieldRecord Record,
                         std::vector<TRSFormItem> Items, TRSFormLayout Layout)
    : fHost(Host), fTab(std::move(Tab)), fRecord(Record), fLayout(Layout) {
    for (TRSFormItem& i : Items)
        Add(std::move(i));
}

// Defined here because destroying the bound items needs the complete TBound.
TRSFormPage::~TRSFormPage() = default;

// A message word takes precedence over the literal caption. The words "Quality" and "JPEG" as Word
// and SubWord give "Quality (JPEG)", with a colon added when Label and the item's Colon are set. A
// group box gets a space on both sides instead, and no colon.
std::string TRSFormPage::CaptionOf(const TRSFormItem& I, bool Label) const {
    std::string c = I.Word >= 0 ? GetMsgWord(static_cast<TMsgLanguageWords>(I.Word)) : I.Caption;
    if (I.SubWord >= 0)
        c += " (" + GetMsgWord(static_cast<TMsgLanguageWords>(I.SubWord)) + ")";
    if (I.Kind == IK::fikGroupBox)
        return " " + c + " ";
    if (Label && I.Colon && !c.empty())
        c += ":";
    return c;
}

TRSFormItem PlacedItem(TRSFormItemKind Kind, std::string Field, std::string Name, TRect Bounds,
                       int32_t WordIndex, TRect LabelAt, std::string Parent) {
    TRSFormItem i;
    i.Kind = Kind;
    i.Field = std::move(Field);
    i.Name = std::move(Name);
    i.Bounds = Bounds;
    i.Word = WordIndex;
    i.LabelBounds = LabelAt;
    i.Parent = std::move(Parent);
    return i;
}

// The item has no field, so loading and storing pass it by. Its colon is enabled only for a
// message word; a literal caption is shown as given.
TRSFormItem LabelItem(std::string Name, TRect Bounds, std::string Parent, int32_t WordIndex,
                      std::string Caption) {
    TRSFormItem i = PlacedItem(IK::fikLabel, {}, std::move(Name), Bounds, WordIndex, {}, std::move(Parent));
    i.Caption = std::move(Caption);
    i.Colon = WordIndex >= 0;
    return i;
}

// Resolves the field, places the item, then creates its label and control and hooks up the change
// handler. Values are not loaded here; that takes a call to Load.
TRSFormPage::TBound& TRSFormPage::Add(TRSFormItem Item) {
    // The item is stored before anything is wired, because the handlers below capture the
    // reference b.
    TBound& b = fBound.emplace_back();
    b.Item = std::move(Item);
    TRSFormItem& it = b.Item;
    // An empty field name leaves Index at -1, which marks a control the page neither loads nor
    // stores. A name the record does not know throws.
    if (!it.Field.empty()) {
        b.Index = fRecord.IndexOf(it.Field);
        if (b.Index < 0)
            throw ERSException(SKeyNotFound(it.Field));
    }
    if (it.Name.empty())
        it.Name = Prefix(it.Kind) + it.Field;
    const std::string parent = it.Parent.empty() ? fTab : it.Parent;
    // Check boxes, labels and group boxes show their caption themselves and get no separate label.
    const bool labelled = (it.Word >= 0 || !it.Caption.empty()) && it.Kind != IK::fikCheckBox &&
                          it.Kind != IK::fikLabel && it.Kind != IK::fikGroupBox;

    // The place: given, or the next row (a label at the left, the control beside it).
    TRect bounds = it.Bounds;
    TRect labelBounds = it.LabelBounds;
    if (bounds.IsEmpty() && it.Kind != IK::fikGroupBox) {
        const TRSFormLayout& l = fLayout;
        // Only items without bounds use up a row. With Top 10 and RowHeight 24 the third such item
        // starts at y = 58.
        const int32_t y = l.Top + fRow * l.RowHeight;
        ++fRow;
        if (labelled || it.Kind == IK::fikCheckBox || it.Kind == IK::fikLabel) {
            labelBounds = TRect{l.LabelLeft, y, l.LabelLeft + l.LabelWidth, y + l.Height};
            bounds = TRect{l.ControlLeft, y, l.ControlLeft + l.ControlWidth, y + l.Height};
        }
        // These two have no control beside a label, so they span from the label column to the
        // right edge of the control column.
        if (it.Kind == IK::fikCheckBox || it.Kind == IK::fikLabel)
            bounds = TRect{l.LabelLeft, y, l.ControlLeft + l.ControlWidth, y + l.Height};
    }
    // The label is appended before its control, so it precedes it in both lists. An item with its
    // own bounds but no LabelBounds gets no label.
    if (labelled && !labelBounds.IsEmpty()) {
        TFormControl& lbl = fLabels.emplace_back();
        lbl.Name = "lbl" + Stem(it.Name);
        lbl.Kind = FK::fckLabel;
        lbl.Parent = parent;
        lbl.Bounds = labelBounds;
        lbl.Caption = CaptionOf(it, true);
        lbl.Visible = it.Visible;
        b.Label = &lbl;
        fOrder.push_back(&lbl);
        fHost.Controls.push_back(&lbl);
    }

    if (it.Kind == IK::fikColor) {
        b.Button = std::make_unique<TRSColorButton>();
        TRSColorButton* btn = b.Button.get();
        btn->OnInvalidate = [this, btn] { fHost.Sync(btn->Control()); };
        btn->OnClientOrigin = [this, btn] { return fHost.ClientOrigin(btn->Control()); };
        // SetSelectedColor raises OnChange for values set by code too; fLoading keeps a load from
        // being taken for a user's edit and stored back.
        btn->OnChange = [this, &b](TObject*) {
            if (!fLoading)
                UserChanged(b);
        };
        // A swatch: at most 50 pixels wide, 22 high.
        bounds = TRect{bounds.Left, bounds.Top, bounds.Left + std::min(50, bounds.Right - bounds.Left),
                       bounds.Top + 22};
    }
    // Must come after the button is made, since C() returns the button's control only once Button
    // is set.
    TFormControl& c = b.C();
    c.Name = it.Name;
    c.Parent = parent;
    c.Bounds = bounds;
    c.Visible = it.Visible;
    // The colour button has already made its control a paint box.
    if (!b.Button)
        c.Kind = ControlKind(it.Kind);
    if (!labelled)
        c.Caption = CaptionOf(it, it.Kind == IK::fikLabel);
    if (it.HintWord >= 0)
        c.Hint = GetMsgWord(static_cast<TMsgLanguageWords>(it.HintWord));
    switch (it.Kind) {
    case IK::fikComboBox:
        c.Items = it.Items;
        c.ItemIndex = 0;
        break;
    case IK::fikListBox:
        c.Items = it.Items;
        break;
    case IK::fikTrackBar:
    case IK::fikSpinEdit: {
        const TRSFieldFacts f =
            b.Index >= 0 ? fRecord.Facts(static_cast<std::size_t>(b.Index)) : TRSFieldFacts{};
        // The field's own limits win over the item's and are scaled like the value: 0 to 1 at
        // scale 100 gives 0 to 100.
        c.Min = f.Limited ? Scaled(f.Min, it.Scale) : it.Min;
        c.Max = f.Limited ? Scaled(f.Max, it.Scale) : it.Max;
        c.LineSize = it.LineSize;
        c.PageSize = it.PageSize;
        break;
    }
    default:
        break;
    }
    // Colour items report through their button's OnChange instead, and labels and group boxes have
    // nothing to report.
    if (!b.Button && it.Kind != IK::fikLabel && it.Kind != IK::fikGroupBox)
        c.OnChange = [this, &b] { UserChanged(b); };
    fOrder.push_back(&c);
    fHost.Controls.push_back(&c);
    return b;
}

// Lists each bound field once, in item order, even when several controls show it.
std::vector<std::string> TRSFormPage::Fields() const {
    std::vector<std::string> r;
    for (const TBound& b : fBound)
        if (b.Index >= 0) {
            const std::string n(fRecord.Facts(static_cast<std::size_t>(b.Index)).Name);
            if (std::find(r.begin(), r.end(), n) == r.end())
                r.push_back(n);
        }
    return r;
}

// The field indexes were resolved against the current type, so the new record must share the very
// same type object; an equal-looking one is refused. The controls keep their old values until Load
// is called.
void TRSFormPage::SetRecord(TRSFieldRecord Record) {
    if (&Record.Type() != &fRecord.Type())
        throw ERSException(SKeyNotFound(Record.Type().Name));
    fRecord = Record;
}

// Fills the control from the field's text form. It changes only the control's data; telling the
// host is up to the caller, as UserChanged does with Sync.
void TRSFormPage::LoadBound(TBound& B) {
    if (B.Index < 0 || !fRecord.Object())
        return;
    const auto idx = static_cast<std::size_t>(B.Index);
    const TRSFieldFacts f = fRecord.Facts(idx);
    const std::string text = fRecord.GetText(idx);
    const TRSFormItem& it = B.Item;
    TFormControl& c = B.C();
    switch (it.Kind) {
    case IK::fikEdit:
        // Digits applies only to unscaled numbers. A scaled value is shown rounded to a whole one:
        // 0.25 at scale 100 reads "25".
        if (f.Kind == TRSFieldKind::fkNumber && it.Scale == 1 && it.Digits > 0)
            c.Text = FloatToStrG(TextNumber(text), it.Digits);
        else if (f.Kind == TRSFieldKind::fkInteger || f.Kind == TRSFieldKind::fkNumber)
            c.Text = it.Scale == 1 ? text : IntToStr(Round(TextNumber(text) * it.Scale));
        else
            c.Text = text;
        break;
    case IK::fikCheckBox:
        c.Checked = text == "1";
        break;
    case IK::fikComboBox:
        c.ItemIndex = ComboIndex(it, static_cast<int32_t>(c.Items.size()), TextNumber(text));
        break;
    case IK::fikListBox:
        if (it.Items.empty()) {
            // Entries the dialog fills itself: the field is the entry's place among them.
            const double v = TextNumber(text);
            c.ItemIndex = v == std::floor(v) && v >= 0 && v < static_cast<double>(c.Items.size())
                              ? static_cast<int32_t>(v)
                              : -1;
        } else {
            c.ItemIndex = ComboIndex(it, static_cast<int32_t>(c.Items.size()), TextNumber(text));
        }
        break;
    case IK::fikTrackBar:
    case IK::fikSpinEdit:
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow.
        c.Position = std::clamp(Scaled(TextNumber(text), it.Scale), c.Min, std::max(c.Min, c.Max));
        if (it.Kind == IK::fikSpinEdit)
            c.Text = IntToStr(c.Position);
        break;
    case IK::fikColor: {
        TColor color = clNone;
        TRGB rgb{};
        // A colour field may hold either comma-separated RGB text or a plain number; the comma
        // tells them apart. Text that is no number gives colour 0.
        if (text.find(',') != std::string::npos && field_detail::TTraits<TRGB>::FromText(text, rgb))
            color = RGBToColor(rgb);
        else
            color = static_cast<TColor>(StrToInt64Def(text, 0));
        fLoading = true;
        B.Button->SetSelectedColor(color);
        fLoading = false;
        break;
    }
    case IK::fikLabel:
    case IK::fikGroupBox:
        break;
    }
}

// Writes the control's value to the field and tells whether the field changed. Items without a
// field, with Stores off or without a record object are left alone and return false.
bool TRSFormPage::StoreBound(TBound& B) {
    if (B.Index < 0 || !B.Item.Stores || !fRecord.Object())
        return false;
    const auto idx = static_cast<std::size_t>(B.Index);
    const TRSFieldFacts f = fRecord.Facts(idx);
    const std::string before = fRecord.GetText(idx);
    const TRSFormItem& it = B.Item;
    const TFormControl& c = B.C();
    std::string text;
    switch (it.Kind) {
    case IK::fikEdit:
        if (f.Kind == TRSFieldKind::fkInteger || f.Kind == TRSFieldKind::fkNumber) {
            // BadText stands in for text that cannot be read. It is in displayed units, because it
            // is divided by Scale like typed input: "25" at scale 100 stores 0.25. An integer
            // field accepts whole numbers only.
            double v = it.BadText;
            if (f.Kind == TRSFieldKind::fkInteger) {
                int32_t n = 0;
                if (TryStrToInt(Trim(c.Text), n))
                    v = n;
            } else if (double d = 0; TryStrToFloat(Trim(c.Text), d)) {
                v = d;
            }
            text = NumberText(v / it.Scale, f.Kind);
        } else {
            text = c.Text;
        }
        break;
    case IK::fikCheckBox:
        text = c.Checked ? "1" : "0";
        break;
    case IK::fikComboBox:
    case IK::fikListBox: {
        const int32_t i = c.ItemIndex;
        if (i < 0 || i >= static_cast<int32_t>(c.Items.size()))
            return false; // no item chosen: the field stays
        // Without Values the index itself is stored, mirroring ComboIndex.
        const double v = it.Values.empty() ? i : it.Values[static_cast<std::size_t>(i)];
        text = NumberText(v, f.Kind);
        break;
    }
    case IK::fikTrackBar:
    case IK::fikSpinEdit:
        // A spin edit is read from Position too, not from its Text.
        text = NumberText(std::clamp(c.Position, c.Min, std::max(c.Min, c.Max)) / it.Scale, f.Kind);
        break;
    case IK::fikColor: {
        const TColor color = B.Button->SelectedColor();
        // The field's present text decides the format, so an RGB field stays RGB and a numeric one
        // stays numeric.
        if (before.find(',') != std::string::npos)
            text = field_detail::TTraits<TRGB>::ToText(ColorToTRGB(color));
        else
            text = IntToStr(static_cast<int64_t>(color));
        break;
    }
    case IK::fikLabel:
    case IK::fikGroupBox:
        return false;
    }
    fRecord.SetText(idx, text);
    // Compares what the record gives back, not the text written, so a value that the record reads
    // back as before counts as unchanged.
    return fRecord.GetText(idx) != before;
}

// An item with its own OnChange takes over completely: nothing is stored and the page's OnChange
// is not raised. Otherwise the page's OnChange comes last, when the record and the field's other
// controls already agree, and it is raised even if the value stayed the same. The edited control
// is not reloaded, so what the user is typing is not rewritten.
void TRSFormPage::UserChanged(TBound& B) {
    if (B.Item.OnChange) {
        B.Item.OnChange();
        return;
    }
    const bool changed = StoreBound(B);
    // The other controls of the field show what it holds now.
    if (B.Index >= 0)
        for (TBound& o : fBound)
            if (&o != &B && o.Index == B.Index) {
                LoadBound(o);
                fHost.Sync(o.C());
            }
    if (OnChange)
        OnChange(B.Item, changed);
}

void TRSFormPage::Load() {
    for (TBound& b : fBound)
        LoadBound(b);
}

// The idx test matters: an unknown field gives a negative index, which would otherwise match the
// items that have no field.
void TRSFormPage::Load(std::string_view Field) {
    const int32_t idx = fRecord.IndexOf(Field);
    for (TBound& b : fBound)
        if (idx >= 0 && b.Index == idx)
            LoadBound(b);
}

bool TRSFormPage::Store() {
    bool changed = false;
    // StoreBound stands first so that it runs for each item; after changed ||, it would be skipped
    // once one had changed.
    for (TBound& b : fBound)
        changed = StoreBound(b) || changed;
    return changed;
}

// Takes the control's name, unlike Load, which takes a field's.
bool TRSFormPage::Store(std::string_view Name) {
    TBound* b = BoundByName(Name);
    if (!b)
        throw ERSException(SKeyNotFound(Name));
    return StoreBound(*b);
}

// Fetches hints and captions again from their message words. Literal captions and the entries of
// lists stay as they are.
void TRSFormPage::UpdateLanguage() {
    for (TBound& b : fBound) {
        if (b.Item.HintWord >= 0)
            b.C().Hint = GetMsgWord(static_cast<TMsgLanguageWords>(b.Item.HintWord));
        if (b.Item.Word < 0)
            continue;
        if (b.Label)
            b.Label->Caption = CaptionOf(b.Item, true);
        else
            b.C().Caption = CaptionOf(b.Item, b.Item.Kind == IK::fikLabel);
    }
}

// Searches the items' own controls, not the labels made beside them; the first match wins.
TRSFormPage::TBound* TRSFormPage::BoundByName(std::string_view Name) {
    for (TBound& b : fBound)
        if (b.C().Name == Name)
            return &b;
    return nullptr;
}

// Also finds the labels Add made, as fOrder holds both.
TFormControl* TRSFormPage::Find(std::string_view Name) {
    for (TFormControl* c : fOrder)
        if (c->Name == Name)
            return c;
    return nullptr;
}

TFormControl& TRSFormPage::Control(std::string_view Name) {
    if (TFormControl* c = Find(Name))
        return *c;
    throw ERSException(SKeyNotFound(Name));
}

// Gives the first control that stores the field, passing over those that only display it.
TFormControl& TRSFormPage::ControlOf(std::string_view Field) {
    const int32_t idx = fRecord.IndexOf(Field);
    for (TBound& b : fBound)
        if (idx >= 0 && b.Index == idx && b.Item.Stores)
            return b.C();
    throw ERSException(SKeyNotFound(Field));
}

// Picks among several controls of one field by kind, whether or not they store it.
TFormControl& TRSFormPage::ControlOf(std::string_view Field, TRSFormItemKind Kind) {
    const int32_t idx = fRecord.IndexOf(Field);
    for (TBound& b : fBound)
        if (idx >= 0 && b.Index == idx && b.Item.Kind == Kind)
            return b.C();
    throw ERSException(SKeyNotFound(Field));
}

// Finds only labels made beside a control; a check box's caption, for instance, is not one and
// leads to the exception.
TFormControl& TRSFormPage::LabelOf(std::string_view Field) {
    const int32_t idx = fRecord.IndexOf(Field);
    for (TBound& b : fBound)
        if (idx >= 0 && b.Index == idx && b.Label)
            return *b.Label;
    throw ERSException(SKeyNotFound(Field));
}

// Null means either an unknown name or a control that is not a colour button.
TRSColorButton* TRSFormPage::ColorButton(std::string_view Name) {
    TBound* b = BoundByName(Name);
    return b ? b->Button.get() : nullptr;
}

} // namespace rs
