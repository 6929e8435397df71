#pragma once
// TRSFormPage: a page of a dialog made from a description instead of control code. The page
// binds controls to the fields of a record with a field table (rsfieldtable.h, seen through
// TRSFieldRecord): each item of the description names a field, the kind of control that
// edits it, its caption word and its place (or none: the items then follow each other in
// rows, a label at the left and the control beside it). From that the page
// - builds the controls on a form host's tab or group box (TFormHost, formhost.h), labels
//   and colour buttons included;
// - loads every control from its field (Load) and stores the user's changes into the field
//   (Store), through the field's text form, so the field's limits apply;
// - takes the ranges of track bars and spin edits from the field's limits (FieldRange, or
//   .Ordinals), the item's own range only for a field without limits; their positions are
//   held within that range when loaded and stored (what the control can show);
// - raises OnChange after the user changed a control (and its field, unless the item has
//   a handler of its own).
// Controls that belong to no field (group boxes, labels, lists the dialog fills itself)
// are items without a field.
//
// A field the record does not have raises ERSException when the page is built: a page
// description and its record cannot drift apart unnoticed.
//
// Main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formhost.h"
#include "rsfieldrecord.h"

namespace rs {

class TRSColorButton;

// The control an item makes.
enum class TRSFormItemKind : uint8_t {
    fikEdit,     // the field's text; numbers as whole numbers of the item's Scale
    fikCheckBox, // a Boolean
    fikComboBox, // an enumeration or a number: the item's index, or the index of its Values entry
    fikTrackBar, // a number: the position (times Scale)
    fikSpinEdit, // a number: the position (times Scale)
    fikColor,    // a colour (TRGB or TColor) on a colour button (at most 50 x 22)
    fikLabel,    // no field: a caption
    fikGroupBox, // no field: a frame the items naming it as Parent sit in
    fikListBox,  // as a combo box, in a list of its entries (none given: those the dialog puts in)
};

// How a combo box shows a value that none of its items has.
enum class TRSUnmatched : uint8_t {
    umNone,    // no item (-1)
    umFirst,   // the first item
    umNearest, // the item of the nearest value (the index limited to the list)
};

// One item of a page description.
struct TRSFormItem {
    std::string Field{}; // the record's field ("" for a control of the page's own)
    TRSFormItemKind Kind = TRSFormItemKind::fikEdit;
    std::string Name{};    // the control's name ("" : the kind's prefix and the field)
    int32_t Word = -1;     // the caption's message word (-1: Caption as it stands)
    std::string Caption{}; // the caption without a word
    int32_t SubWord = -1;  // a second word, in brackets after the first ("Position (inch)")
    int32_t HintWord = -1; // the control's hint from a message word (-1: none)
    TRect Bounds{};        // in the parent; empty: the next row of the page
    TRect LabelBounds{};   // the caption's label of a placed control (empty: no label)
    std::string Parent{};  // a group box of the page ("": the page itself)
    // Combo and list boxes: the entries the control starts with (a dialog may fill them again,
    // by language; the index is found among the control's entries).
    std::vector<std::string> Items{};
    std::vector<double> Values{}; // combo and list boxes: each item's value (empty: its index)
    TRSUnmatched Unmatched = TRSUnmatched::umNone;
    double Scale = 1; // numbers: the control shows Round(value x Scale)
    // Number edits of Scale 1: the value in general form with this many significant digits
    // ("0.3333" for 4); 0: the field's text form (every digit that tells the value apart).
    int32_t Digits = 0;
    int32_t Min = 0; // track bars and spin edits of a field without limits
    int32_t Max = 100;
    int32_t LineSize = 1;
    int32_t PageSize = 5;
    double BadText = 0; // number edits: the value (in shown units) of a text that is none
    bool Stores = true; // false: shows the field, but the user's changes are not stored
    bool Colon = true;  // captions of labels end with ":"
    bool Visible = true;
    // The user changed the control: runs instead of the page's store and OnChange.
    std::function<void()> OnChange{};
};

// An item placed at Bounds, its caption's label (for a word) at LabelAt, in Parent ("": the page).
TRSFormItem PlacedItem(TRSFormItemKind Kind, std::string Field, std::string Name, TRect Bounds,
                       int32_t WordIndex = -1, TRect LabelAt = {}, std::string Parent = {});

// A label of no field placed at Bounds in Parent: a word's caption (with its colon) or Caption
// as it stands (none: the dialog fills it).
TRSFormItem LabelItem(std::string Name, TRect Bounds, std::string Parent, int32_t WordIndex = -1,
                      std::string Caption = {});

// The automatic rows: a label at LabelLeft, the control at ControlLeft.
struct TRSFormLayout {
    int32_t Top = 8;
    int32_t RowHeight = 24;
    int32_t LabelLeft = 8;
    int32_t LabelWidth = 108;
    int32_t ControlLeft = 118;
    int32_t ControlWidth = 130;
    int32_t Height = 22;
};

// A description that edits every field of a record with a text form, one row each in the
// table's order, captioned with the field's name: a check box for a Boolean, a spin edit for
// a whole number or an enumeration with limits, a colour button for a colour, an edit for
// the rest (sets, arrays and places are left out). A page for a record known only by its type
// (an operation row's parameters) needs nothing more.
std::vector<TRSFormItem> DefaultItems(const TRSRecordType& Type);

class TRSFormPage {
  public:
    // Builds the controls of Items on Host's tab Tab ("" : the form), bound to Record's
    // fields (the record is borrowed and must outlive the page). ERSException for an item
    // whose field the record does not have.
    TRSFormPage(TFormHost& Host, std::string Tab, TRSFieldRecord Record, std::vector<TRSFormItem> Items,
                TRSFormLayout Layout = {});
    ~TRSFormPage();
    TRSFormPage(const TRSFormPage&) = delete;
    TRSFormPage& operator=(const TRSFormPage&) = delete;

    const std::string& Tab() const { return fTab; }
    TRSFieldRecord Record() const { return fRecord; }
    // Binds the page to another record of the same type (a dialog's record known only when
    // it opens; the page may be built over TRSFieldRecord(Type, nullptr)). ERSException for
    // a record of another type. Without a record Load and Store do nothing.
    void SetRecord(TRSFieldRecord Record);
    // The fields the page edits, in the order of the description (each once).
    std::vector<std::string> Fields() const;

    // Every control from its field (no change events; the host is not synchronised).
    void Load();
    // The controls of Field from the field (its companions after another control stored it).
    void Load(std::string_view Field);
    // Every storing control into its field; true when a field's value changed.
    bool Store();
    // One control (by name) into its field; true when the value changed.
    bool Store(std::string_view Name);
    // Captions and hints from their words again (after a language change).
    void UpdateLanguage();

    // A control of the page by its name; ERSException for a name the page does not have.
    TFormControl& Control(std::string_view Name);
    TFormControl* Find(std::string_view Name);
    // The control that stores Field (the first item of the field that stores).
    TFormControl& ControlOf(std::string_view Field);
    // The control of Field of that kind (a companion that shows the field beside the one
    // that stores it); ERSException for none.
    TFormControl& ControlOf(std::string_view Field, TRSFormItemKind Kind);
    // The label the page made for Field's control; ERSException for none.
    TFormControl& LabelOf(std::string_view Field);
    // The colour button of a fikColor item, by its control's name (null for none).
    TRSColorButton* ColorButton(std::string_view Name);
    // The controls in the order they were made (labels before their controls).
    const std::deque<TFormControl*>& Controls() const { return fOrder; }

    // After the user changed a control without a handler of its own: its item and whether
    // its field's value changed.
    std::function<void(const TRSFormItem& Item, bool Changed)> OnChange;

  private:
    struct TBound;
    TBound& Add(TRSFormItem Item);
    void LoadBound(TBound& B);
    bool StoreBound(TBound& B);
    void UserChanged(TBound& B);
    std::string CaptionOf(const TRSFormItem& Item, bool Label) const;
    TBound* BoundByName(std::string_view Name);

    TFormHost& fHost;
    std::string fTab;
    TRSFieldRecord fRecord;
    TRSFormLayout fLayout;
    int32_t fRow = 0;
    bool fLoading = false;
    std::deque<TBound> fBound;
    std::deque<TFormControl> fLabels;
    std::deque<TFormControl*> fOrder;
};

} // namespace rs
