// The painter's command rows, the quick-access bar and the ribbon built from them, and the
// keys bound to the commands.
#include <algorithm>

#include "frmmain.h"
#include "keyseq.h"
#include "paintercommands.h"
#include "paintericons.h"
#include "painttools.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rscommands.h"
#include "rsview.h"

namespace rs {

namespace {

using TCommandFn = void (TFrmMain::*)();
using W = TMsgLanguageWords;
using enum TRSCommandStyle;
using enum TStandardKey;

// One painter command: its row's values and the window's handler.
struct TPainterRow {
    // The key that ties the tables together: kRibbonButtons, kQuickButtons, the registry and the
    // keys find a command by this text, so a rename must be made in each table that mentions it.
    // The part after the first dot also names the button of a command that has no entry in
    // kRibbonButtons.
    const char* Name;
    // Captions may repeat: Save stands for both the file and the selection, and Rectangle for both
    // drawing and selecting. Lookups must therefore go by Name.
    TMsgLanguageWords Caption;
    // Becomes the hint of the ribbon button; the quick-access bar replaces it with a text of its
    // own.
    const char* Hint;
    // Decides the ribbon page. A row whose category is not among kPages gets no ribbon button and
    // is reached in other ways, such as a key.
    const char* Category;
    // rscmdButton gives a plain push button; any other style gives a button that stays down, which
    // BuildRibbon puts into a group.
    TRSCommandStyle Style;
    // A standard key and a list of explicit sequences. KeySequences turns both into one list,
    // which serves the bindings as well as the key text on the buttons, so the two agree.
    TRSCommandKeys Keys;
    // Null marks a heading: RegisterPainterCommands then registers the row without Enabled and
    // Execute.
    TCommandFn Handler;
};

// The one table of the painter's commands. RegisterPainterCommands copies it into the registry,
// and BindCommandKeys walks it again to know which registered commands to bind. To add a command,
// add a row here and, if it needs a window field, a line in kRibbonButtons.
const std::vector<TPainterRow>& PainterRows() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const std::vector<TPainterRow> rows = {
        {"painter.New", W::RSMSG_NEW, "", "painter.File", rscmdButton, {skNew, {}}, &TFrmMain::New1Click},
        {"painter.Open",
         W::RSMsg_Open,
         "Open image",
         "painter.File",
         rscmdButton,
         {skOpen, {}},
         &TFrmMain::Open1Click},
        {"painter.Save",
         W::RSMSG_SAVE,
         "Save image to disk",
         "painter.File",
         rscmdButton,
         {skSave, {}},
         &TFrmMain::Save1Click},
        {"painter.SaveAs",
         W::RSMsg_SaveAsOneWord,
         "Save image to disk with a new filename",
         "painter.File",
         rscmdButton,
         {skSaveAs, {"Ctrl+Shift+S"}},
         &TFrmMain::SaveAsClick},
        {"painter.Exit", W::RSMsg_Exit, "", "painter.File", rscmdButton, {skQuit, {}}, &TFrmMain::Exit1Click},

        {"painter.Pen",
         W::RSMsg_Draw,
         "Draw With Pen",
         "painter.Draw",
         rscmdChoice,
         {},
         &TFrmMain::PaintPointClick},
        {"painter.Line",
         W::RSMsg_Line,
         "Draw line",
         "painter.Draw",
         rscmdChoice,
         {},
         &TFrmMain::PaintLineClick},
        {"painter.Rectangle",
         W::RSMsg_Rectangle,
         "Draw Rectangle",
         "painter.Draw",
         rscmdChoice,
         {},
         &TFrmMain::PaintRectangleClick},
        {"painter.Ellipse",
         W::RSMsg_Ellipse,
         "Draw Ellipse",
         "painter.Draw",
         rscmdChoice,
         {},
         &TFrmMain::PaintEllipseClick},
        {"painter.Erase",
         W::RSMsg_Erase,
         "Erase Pixels",
         "painter.Draw",
         rscmdChoice,
         {},
         &TFrmMain::Erase1Click},
        {"painter.Fill",
         W::RSMsg_FILL,
         "Fill With Color",
         "painter.Draw",
         rscmdChoice,
         {},
         &TFrmMain::Fill1Click},
        {"painter.PickColor",
         W::RSMsg_PickColor,
         "Pick Color",
         "painter.Draw",
         rscmdChoice,
         {},
         &TFrmMain::PickColor1Click},
        {"painter.PickTransparent",
         W::RSMsg_PickTransparent,
         "Pick Transparent Color",
         "painter.Draw",
         rscmdChoice,
         {},
         &TFrmMain::PickTransparent1Click},

        {"painter.RectangleBrush",
         W::RSMsg_RectangleBrush,
         "Paint With Rectangle Brush",
         "painter.Paint",
         rscmdChoice,
         {},
         &TFrmMain::RectangleButtonClick},
        {"painter.CircleBrush",
         W::RSMsg_CircleBrush,
         "Paint With Round Brush",
         "painter.Paint",
         rscmdChoice,
         {},
         &TFrmMain::CircleButtonClick},
        {"painter.SprayBrush",
         W::RSMsg_SprayBrush,
         "Paint With Spray Brush",
         "painter.Paint",
         rscmdChoice,
         {},
         &TFrmMain::PointsButtonClick},

        {"painter.Undo",
         W::RSMsg_Undo,
         "Undo Last Edit",
         "painter.Edit",
         rscmdButton,
         {skUndo, {}},
         &TFrmMain::Undo1Click},
        {"painter.Redo",
         W::RSMsg_Redo,
         "Redo Last Undo",
         "painter.Edit",
         rscmdButton,
         {skRedo, {"Ctrl+Y", "Ctrl+Shift+Z"}},
         &TFrmMain::Redo1Click},
        {"painter.Cut",
         W::RSMsg_Cut,
         "Cut To Clipboard",
         "painter.Edit",
         rscmdButton,
         {skCut, {}},
         &TFrmMain::Cut1Click},
        {"painter.Copy",
         W::RSMsg_Copy,
         "Copy To clipboard",
         "painter.Edit",
         rscmdButton,
         {skCopy, {}},
         &TFrmMain::Copy1Click},
        {"painter.Paste",
         W::RSMsg_Paste,
         "Paste Clipboard To Image",
         "painter.Edit",
         rscmdButton,
         {skPaste, {}},
         &TFrmMain::Paste1Click},
        {"painter.Crop",
         W::RSMSG_Crop,
         "Crop To Selection",
         "painter.Edit",
         rscmdButton,
         {},
         &TFrmMain::Crop1Click},
        {"painter.Resize",
         W::RSMSG_RESIZE,
         "Resize Image With Cropping",
         "painter.Edit",
         rscmdButton,
         {},
         &TFrmMain::Resize1Click},
        {"painter.Resample",
         W::RSMsg_Resample,
         "Resize Image With Stretching",
         "painter.Edit",
         rscmdButton,
         {},
         &TFrmMain::Resample1Click},
        {"painter.Rotate",
         W::RSMSG_ROTATE,
         "Rotate The Image",
         "painter.Edit",
         rscmdButton,
         {},
         &TFrmMain::Rotate1Click},
        {"painter.Flip",
         W::RSMSG_FLIP,
         "Flip The Image",
         "painter.Edit",
         rscmdButton,
         {},
         &TFrmMain::Flip1Click},

        {"painter.SelectNone",
         W::RSMsg_None,
         "Select None",
         "painter.Select",
         rscmdChoice,
         {},
         &TFrmMain::SelectNone1Click},
        {"painter.SelectRectangle",
         W::RSMsg_Rectangle,
         "Select Rectangle",
         "painter.Select",
         rscmdChoice,
         {},
         &TFrmMain::SelectRectangle1Click},
        {"painter.SelectEllipse",
         W::RSMsg_Ellipse,
         "Select Ellipse",
         "painter.Select",
         rscmdChoice,
         {},
         &TFrmMain::SelectEllipse1Click},
        {"painter.Zoom",
         W::RSMsg_Zoom,
         "Zoom",
         "painter.Select",
         rscmdChoice,
         {},
         &TFrmMain::SelectZoom1Click},
        {"painter.ZoomRect",
         W::RSMsg_ZoomRect,
         "Zoom To Selection",
         "painter.Select",
         rscmdChoice,
         {},
         &TFrmMain::ToolButton2Click},
        {"painter.SelectLasso",
         W::RSMsg_Lasso,
         "Select With Lasso",
         "painter.Select",
         rscmdChoice,
         {},
         &TFrmMain::SelectLasso1Click},
        {"painter.SelectPolygon",
         W::RSMsg_Polygon,
         "Select A Polygon",
         "painter.Select",
         rscmdChoice,
         {},
         &TFrmMain::SelectPolygon1Click},
        {"painter.SelectMagicWand",
         W::RSMsg_MagicWandOneWord,
         "Magic Wand Selection",
         "painter.Select",
         rscmdChoice,
         {},
         &TFrmMain::SelectMagicWand1Click},
        {"painter.SaveSelection",
         W::RSMSG_SAVE,
         "Save Selection",
         "painter.Select",
         rscmdButton,
         {},
         &TFrmMain::SaveSelection1Click},
        {"painter.RestoreSelection",
         W::RSMsg_Restore,
         "Restore Saved Selection",
         "painter.Select",
         rscmdButton,
         {},
         &TFrmMain::RestoreSelection1Click},

        {"painter.ConvertTo32Bit",
         W::RSMsg_To32Bit,
         "Convert To 32-Bit",
         "painter.Convert",
         rscmdButton,
         {},
         &TFrmMain::ConvertTo32Bit1Click},
        {"painter.ConvertTo24Bit",
         W::RSMsg_To24Bit,
         "Convert To 24-Bit",
         "painter.Convert",
         rscmdButton,
         {},
         &TFrmMain::ConvertTo24Bit1Click},
        {"painter.ConvertTo8Bit",
         W::RSMsg_To8Bit,
         "Convert To 8-Bit",
         "painter.Convert",
         rscmdButton,
         {},
         &TFrmMain::ConvertTo8Bit1Click},
        {"painter.ConvertTo4Bit",
         W::RSMsg_To4Bit,
         "Convert To 4-Bit",
         "painter.Convert",
         rscmdButton,
         {},
         &TFrmMain::ConvertTo4Bit1Click},

        {"painter.Zoom100",
         W::RSMsg_Zoom100Percent,
         "Zoom To 100%",
         "painter.View",
         rscmdChoice,
         {skNone, {"Ctrl+1"}},
         &TFrmMain::N100Click},
        {"painter.Fit",
         W::RSMSG_FIT,
         "Fit Image To Window",
         "painter.View",
         rscmdChoice,
         {skNone, {"Ctrl+0"}},
         &TFrmMain::Fit1Click},

        {"painter.About",
         W::RSMsg_About,
         "About Rastrum Painter",
         "painter.Help",
         rscmdButton,
         {},
         &TFrmMain::About1Click},
        {"painter.Help",
         W::RSMsg_Help,
         "Rastrum Painter Transparency Help",
         "painter.Help",
         rscmdButton,
         {},
         &TFrmMain::Help1Click},

        // The recent-files menu of the Open button: its heading (never enabled) and the
        // command that empties the list; the files follow them in the menu.
        {"painter.RecentFiles",
         W::RSMsg_RecentFiles,
         "",
         kPainterRecentFilesCategory,
         rscmdButton,
         {},
         nullptr},
        {"painter.ClearRecentFiles",
         W::RSMSG_CLEAR,
         "",
         kPainterRecentFilesCategory,
         rscmdButton,
         {},
         &TFrmMain::Clear1Click},

        // Keys without a button: the view's zoom steps, the whole image selected, the
        // selection's pixels cleared.
        {"painter.ZoomIn",
         W::RSMsg_ZoomIn,
         "",
         kPainterKeysCategory,
         rscmdButton,
         {skZoomIn, {"+", "="}},
         &TFrmMain::ZoomInKey},
        {"painter.ZoomOut",
         W::RSMsg_ZoomOut,
         "",
         kPainterKeysCategory,
         rscmdButton,
         {skZoomOut, {"-"}},
         &TFrmMain::ZoomOutKey},
        {"painter.SelectAll",
         W::RSMsg_SelectAll,
         "",
         kPainterKeysCategory,
         rscmdButton,
         {skSelectAll, {}},
         &TFrmMain::SelectAllKey},
        {"painter.Delete",
         W::RSMsg_Delete,
         "",
         kPainterKeysCategory,
         rscmdButton,
         {skDelete, {}},
         &TFrmMain::DeleteKey},
    };
    return rows;
}

// Where a row's button goes in the window: its field and component name; a separator named
// SeparatorBefore stands in front of it; DropDown: the button opens a menu too.
struct TPainterButton {
    // Must match a row's Name exactly. With a misspelt name the command still gets its button, but
    // under a made-up name, and the window field is never set.
    const char* Command;
    // A pointer to the window's member, through which BuildRibbon stores the new button. Other
    // code uses these fields directly, for example RectangleButton in the brush code.
    TToolButton* TFrmMain::*Field;
    // Serves twice: as the component name and, through TRSCommand::Icon, as the name under which
    // the large picture is looked up. Changing it changes both.
    const char* Name;
    // Null means no separator.
    const char* SeparatorBefore = nullptr;
    // Takes precedence over the command's style; see ButtonStyle.
    bool DropDown = false;
};

// This table is only searched, never walked to build the bars, so the order of its lines has no
// effect on the order of the buttons. That order comes from the registry's list for each category.
const TPainterButton kRibbonButtons[] = {
    {"painter.New", &TFrmMain::New1, "New1"},
    {"painter.Open", &TFrmMain::Open2, "Open2", nullptr, true},
    {"painter.Save", &TFrmMain::Save1, "Save1"},
    {"painter.SaveAs", &TFrmMain::SaveAs, "SaveAs"},
    {"painter.Exit", &TFrmMain::Exit, "Exit", "ToolButton1"},
    {"painter.Pen", &TFrmMain::PaintPoint, "PaintPoint"},
    {"painter.Line", &TFrmMain::PaintLine, "PaintLine"},
    {"painter.Rectangle", &TFrmMain::PaintRectangle, "PaintRectangle"},
    {"painter.Ellipse", &TFrmMain::PaintEllipse, "PaintEllipse"},
    {"painter.Erase", &TFrmMain::Erase1, "Erase1"},
    {"painter.Fill", &TFrmMain::Fill1, "Fill1"},
    {"painter.PickColor", &TFrmMain::PickColor1, "PickColor1"},
    {"painter.PickTransparent", &TFrmMain::PickTransparent1, "PickTransparent1"},
    {"painter.RectangleBrush", &TFrmMain::RectangleButton, "RectangleButton"},
    {"painter.CircleBrush", &TFrmMain::CircleButton, "CircleButton"},
    {"painter.SprayBrush", &TFrmMain::PointsButton, "PointsButton"},
    {"painter.Undo", &TFrmMain::Undo1, "Undo1"},
    {"painter.Redo", &TFrmMain::Redo1, "Redo1"},
    {"painter.Cut", &TFrmMain::Cut1, "Cut1"},
    {"painter.Copy", &TFrmMain::Copy1, "Copy1"},
    {"painter.Paste", &TFrmMain::Paste1, "Paste1"},
    {"painter.Crop", &TFrmMain::Crop1, "Crop1", "ToolButton5"},
    {"painter.Resize", &TFrmMain::Resize1, "Resize1"},
    {"painter.Resample", &TFrmMain::Resample1, "Resample1"},
    {"painter.Rotate", &TFrmMain::Rotate1, "Rotate1"},
    {"painter.Flip", &TFrmMain::Flip1, "Flip1"},
    {"painter.SelectNone", &TFrmMain::SelectNone1, "SelectNone1"},
    {"painter.SelectRectangle", &TFrmMain::SelectRectangle1, "SelectRectangle1"},
    {"painter.SelectEllipse", &TFrmMain::SelectEllipse1, "SelectEllipse1"},
    {"painter.Zoom", &TFrmMain::SelectZoom1, "SelectZoom1"},
    {"painter.ZoomRect", &TFrmMain::ToolButton2, "ToolButton2"},
    {"painter.SelectLasso", &TFrmMain::SelectLasso1, "SelectLasso1"},
    {"painter.SelectPolygon", &TFrmMain::SelectPolygon1, "SelectPolygon1"},
    {"painter.SelectMagicWand", &TFrmMain::SelectMagicWand1, "SelectMagicWand1"},
    {"painter.SaveSelection", &TFrmMain::SaveSelection1, "SaveSelection1", "ToolButton7"},
    {"painter.RestoreSelection", &TFrmMain::RestoreSelection1, "RestoreSelection1"},
    {"painter.ConvertTo32Bit", &TFrmMain::ConvertTo32Bit1, "ConvertTo32Bit1"},
    {"painter.ConvertTo24Bit", &TFrmMain::ConvertTo24Bit1, "ConvertTo24Bit1"},
    {"painter.ConvertTo8Bit", &TFrmMain::ConvertTo8Bit1, "ConvertTo8Bit1"},
    {"painter.ConvertTo4Bit", &TFrmMain::ConvertTo4Bit1, "ConvertTo4Bit1"},
    {"painter.Zoom100", &TFrmMain::N100, "N100"},
    {"painter.Fit", &TFrmMain::Fit1, "Fit1"},
    {"painter.About", &TFrmMain::About1, "About1"},
    {"painter.Help", &TFrmMain::Help1, "Help1"},
};

// The quick-access bar: the same commands with hints and small pictures of its own.
struct TQuickButton {
    // Looked up in the registry when the bar is built; a name not found there leaves out the
    // button and its field stays as it was.
    const char* Command;
    // A different field from the ribbon's: Undo2 here and Undo1 there are two buttons of one
    // command, and code that changes the state of one has to see to the other.
    TToolButton* TFrmMain::*Field;
    // The component name alone; unlike in TPainterButton, the picture is named separately in Icon.
    const char* Name;
    // Replaces the row's hint, which AddCommandButton has set first.
    const char* Hint;
    // The picture's name, asked for at 16 pixels.
    const char* Icon;
};

// Unlike kRibbonButtons, this table is walked, so its order is the order in which the bar's
// buttons are created.
const TQuickButton kQuickButtons[] = {
    {"painter.Undo", &TFrmMain::Undo2, "Undo2", "Undo the last change", "Undo"},
    {"painter.Redo", &TFrmMain::Redo2, "Redo2", "Redo the last undo", "Redo"},
    {"painter.Open", &TFrmMain::ToolButton8, "ToolButton8", "Open an image from disk", "Open"},
    {"painter.Save", &TFrmMain::ToolButton3, "ToolButton3", "Save image to disk", "Save"},
    {"painter.SaveAs", &TFrmMain::ToolButton4, "ToolButton4", "Save image to disk with a new filename",
     "SaveAs"},
    {"painter.Exit", &TFrmMain::ToolButton6, "ToolButton6", "Exit Rastrum Painter", "Exit"},
};

// The ribbon pages: component names and tab captions of the categories.
struct TPageSpec {
    // Must equal the Category text of the rows that belong on the page; a mismatch leaves the page
    // without those buttons.
    const char* Category;
    // Other code compares these fields with the active page, as RunCommandKey does with PaintTab2,
    // and BuildRibbon uses the field to recognise the Select page.
    TTabSheet* TFrmMain::*Field;
    // Also the stem of the toolbar's name: FileTab2 holds the bar FileTab2Bar.
    const char* Name;
    // A fixed text, whereas button captions come from the row's language word.
    const char* Caption;
};

// The order here is the order in which the tabs are created and in which PainterPageCategories
// lists the categories.
const TPageSpec kPages[] = {
    {"painter.File", &TFrmMain::FileTab2, "FileTab2", "File"},
    {"painter.Draw", &TFrmMain::DrawTab2, "DrawTab2", "Draw"},
    {"painter.Paint", &TFrmMain::PaintTab2, "PaintTab2", "Paint"},
    {"painter.Edit", &TFrmMain::EditTab2, "EditTab2", "Edit"},
    {"painter.Select", &TFrmMain::SelectTab2, "SelectTab2", "Select"},
    {"painter.Convert", &TFrmMain::ConvertTab2, "ConvertTab2", "Convert"},
    {"painter.View", &TFrmMain::ViewTab2, "ViewTab2", "View"},
    {"painter.Help", &TFrmMain::HelpTab2, "HelpTab2", "Help"},
};

// Searches from the top and returns the first match as a pointer into the static table, so the
// caller may keep it and must not free it. Null is a normal answer: painter.ZoomIn, for one, has
// no place on the ribbon.
const TPainterButton* RibbonButtonOf(const std::string& Command) {
    for (const TPainterButton& b : kRibbonButtons)
        if (Command == b.Command)
            return &b;
    return nullptr;
}

// Hands back the same pointer with its own type, so that a component can be created, named and
// assigned in one expression.
template <class T> T* WithName(T* C, const std::string& Name) {
    C->SetName(Name);
    return C;
}

// The keys of a row as a person reads them, joined by commas.
std::string KeysText(const TRSCommand& Row) {
    std::string text;
    for (const std::string& s : KeySequences(Row.Keys.Standard, Row.Keys.Sequences)) {
        const std::string t = KeySequenceText(s);
        // A sequence without a readable text is left out before the comma is added, so no empty
        // entry shows.
        if (t.empty())
            continue;
        // The comma goes before each text but the first: two texts A and B give "A, B", and a row
        // without keys gives an empty string.
        if (!text.empty())
            text += ", ";
        text += t;
    }
    return text;
}

// The drop-down test comes first because Open is an rscmdButton row and would otherwise become a
// plain button without its menu.
TToolButtonStyle ButtonStyle(const TRSCommand& Row, bool DropDown) {
    if (DropDown)
        return TToolButtonStyle::tbsDropDown;
    return Row.Style == rscmdButton ? TToolButtonStyle::tbsButton : TToolButtonStyle::tbsCheck;
}

} // namespace

// Turns each table row into a registry entry that works on whichever window the context names. No
// window is captured here, so the entries do not depend on one window's lifetime.
void RegisterPainterCommands() {
    for (const TPainterRow& r : PainterRows()) {
        TRSCommand row;
        row.Name = r.Name;
        row.CaptionWord = r.Caption;
        row.Hint = r.Hint;
        // Null for rows that have no ribbon place, such as the key-only commands; these get an
        // empty icon name.
        const TPainterButton* b = RibbonButtonOf(r.Name);
        row.Icon = b ? b->Name : "";
        row.Keys = r.Keys;
        row.Category = r.Category;
        row.Style = r.Style;
        // Copied into a local so that the lambda below holds the member pointer by value and no
        // reference to the loop's row.
        const TCommandFn fn = r.Handler;
        if (fn == nullptr) { // a heading: listed, never run
            // The row is moved away here, so the loop must go on to the next one without touching
            // it again.
            Commands().Register(std::move(row));
            continue;
        }
        // The cast gives null for a null target as well as for a target of another class, so the
        // command is enabled just for a painter window.
        row.Enabled = [](const TRSCommandContext& C) { return dynamic_cast<TFrmMain*>(C.Target) != nullptr; };
        // The result says whether there was a window to run the handler on, not whether the
        // handler changed anything: ZoomInKey without an image returns at once, and the command
        // still reports true.
        row.Execute = [fn](TRSCommandContext& C) {
            auto* w = dynamic_cast<TFrmMain*>(C.Target);
            if (w)
                (w->*fn)();
            return w != nullptr;
        };
        Commands().Register(std::move(row));
    }
}

// The categories that have a ribbon page, in tab order. The list is made once from kPages, so a
// page added there appears here too, while the recent-files and key-only categories stay out
// unless they are given a page.
const std::vector<std::string>& PainterPageCategories() {
    static const std::vector<std::string> v = [] {
        std::vector<std::string> r;
        for (const TPageSpec& p : kPages)
            r.emplace_back(p.Category);
        return r;
    }();
    return v;
}

// ---------------------------------------------------------------------------------------
// The bars

TToolButton* TFrmMain::AddCommandButton(TToolBar& Bar, const TRSCommand& Row, const std::string& Name,
                                        bool DropDown) {
    // The common step for both bars: creates the button from the registry row, ties it to the
    // command and records it. The picture, the caption and the window field are left to the
    // caller, which differs in where it takes them from.
    auto* b = WithName(new TToolButton(this, &Bar, ButtonStyle(Row, DropDown)), Name);
    b->SetHint(Row.Hint);
    // Taken from the registered row, the same source BindCommandKeys reads.
    b->SetShortCutText(KeysText(Row));
    // The name is copied for the lambda, which outlives this call; holding Row by reference would
    // tie the button to the caller's object.
    const std::string command = Row.Name;
    // A click runs the command by name through the registry with this window as context, as
    // RunCommandKey does at its end, so both ways reach the same handler.
    b->OnClick = [this, command](TObject*) { RunCommand(command, {this}); };
    // Recorded in order of creation. A command found on both bars is listed twice, and the
    // searches in RunCommandKey and CommandButton depend on that order.
    fCommandButtons.emplace_back(command, b);
    return b;
}

void TFrmMain::BuildQuickAccessBar() {
    // Must come before the lookups below. BuildRibbon and BindCommandKeys read the same registry,
    // so they too need the commands registered before they run.
    RegisterPainterCommands();
    QuickAccessBar = WithName(new TToolBar(this), "QuickAccessBar");
    QuickAccessBar->SetParent(this);
    QuickAccessBar->SetIconSize(16);
    QuickAccessBar->SetHeight(24);
    QuickAccessBar->SetAlign(TAlign::alTop);
    for (const TQuickButton& q : kQuickButtons) {
        const TRSCommand* row = Commands().Find(q.Command);
        if (row == nullptr)
            continue;
        // The false leaves out the drop-down arrow: Open has its menu on the ribbon button, not
        // here.
        TToolButton* b = AddCommandButton(*QuickAccessBar, *row, q.Name, false);
        // Has to follow AddCommandButton, which sets the hint from the row and would overwrite
        // this one.
        b->SetHint(q.Hint);
        b->SetGlyph(PainterIcon(q.Icon, 16));
        this->*q.Field = b;
    }
}

// Builds one tab sheet with one toolbar for each line of kPages and fills it with the registered
// commands of that category. Buttons with an entry in kRibbonButtons are stored in their window
// fields; the start state is set after all pages exist, because it uses those fields.
void TFrmMain::BuildRibbon() {
    PageControl2 = WithName(new TPageControl(this), "PageControl2");
    PageControl2->SetParent(this);
    PageControl2->SetHeight(93);
    PageControl2->SetAlign(TAlign::alTop);
    for (const TPageSpec& p : kPages) {
        auto* sheet = WithName(new TTabSheet(this, PageControl2), p.Name);
        sheet->SetCaption(p.Caption);
        this->*p.Field = sheet;
        auto* bar = WithName(new TToolBar(this), std::string(p.Name) + "Bar");
        bar->SetShowCaptions(true);
        bar->SetIconSize(32);
        bar->SetParent(sheet);
        bar->SetAlign(TAlign::alClient);
        // The rows come from the registry and not from PainterRows, so a command registered
        // elsewhere under a page's category gets a button as well.
        for (const TRSCommand* row : Commands().InCategory(p.Category)) {
            // Null for such a foreign command. Its button name is then derived: "painter.Sharpen"
            // would give "SharpenButton", and a name without a dot is used whole, since find gives
            // npos and adding 1 wraps to 0.
            const TPainterButton* place = RibbonButtonOf(row->Name);
            if (place && place->SeparatorBefore)
                WithName(new TToolButton(this, bar, TToolButtonStyle::tbsSeparator), place->SeparatorBefore);
            // A row the window has no place for gets a button named after the command.
            const std::string name =
                place ? std::string(place->Name) : row->Name.substr(row->Name.find('.') + 1) + "Button";
            TToolButton* b = AddCommandButton(*bar, *row, name, place && place->DropDown);
            b->SetCaption(row->CaptionText());
            // For a row with a place the icon name and the button name are the same text; the
            // fallback serves rows registered without an icon.
            b->SetGlyph(PainterIcon(row->Icon.empty() ? name : row->Icon, 32));
            if (b->Style() == TToolButtonStyle::tbsCheck) {
                // Applied to the check buttons alone, so plain buttons on the same bar, such as
                // Save Selection, take no part in the group.
                b->SetGrouped(true);
                // The Select page's group keeps one button down.
                b->SetAllowAllUp(p.Field != &TFrmMain::SelectTab2);
            }
            // Without a place there is no field to set; such a button can still be found through
            // CommandButton.
            if (place)
                this->*place->Field = b;
        }
    }
    // The Select group does not allow all its buttons up, so it needs one down from the start.
    // Both fields used here are filled by the loop above.
    SelectNone1->SetDown(true);
    N100->SetDown(true);
    // Attached last, so a page change raised while the pages are being built cannot reach the
    // handler while window fields are still unset.
    PageControl2->OnChange = [this](TObject*) { PageControl2Change(); };
}

// ---------------------------------------------------------------------------------------
// Keys

void TFrmMain::BindCommandKeys() {
    // Until this has run fKeys is null and PressKey answers false. RastrumView1 must exist by now,
    // since its wheel event is set below.
    fKeys = new TKeyBindings(this);
    for (const TPainterRow& r : PainterRows()) {
        // The table supplies just the name; the keys are read from the registered row, so a change
        // made to the keys in the registry before this call takes effect.
        const TRSCommand* row = Commands().Find(r.Name);
        if (row == nullptr)
            continue;
        const std::string command = row->Name;
        // Each sequence gets a binding of its own to the same command: Redo answers to Ctrl+Y and
        // Ctrl+Shift+Z besides the platform's standard key. A row without keys adds nothing.
        for (const std::string& s : KeySequences(row->Keys.Standard, row->Keys.Sequences))
            fKeys->Add(s, [this, command] { RunCommandKey(command); });
    }
    // Ctrl with the wheel zooms about the pointer, in the direction the plain wheel zooms
    // (the view's wheel settings: a notch away from the user zooms out unless they invert it).
    RastrumView1->OnMouseWheel = [this](TObject*, const TShiftState& Shift, int32_t Delta, const TPoint& Pos,
                                        bool& Handled) {
        // Handled is left untouched in these cases, so the plain wheel keeps the behaviour the
        // view gives it.
        if (!Shift.Contains(TShiftStateItem::ssCtrl) || Delta == 0 || !HasImage())
            return;
        // Marks the notch as used, so that the view does not act on it a second time.
        Handled = true;
        // Only the sign of Delta counts, not its size. With Delta 120 and no inversion this gives
        // -1 * 1 = -1, which zooms out; with inversion -1 * -1 = 1, which zooms in. Delta -120
        // gives the opposite in both cases.
        const int32_t direction =
            (Delta > 0 ? -1 : 1) * (RastrumView1->MouseWheelParams().InvertDirection ? -1 : 1);
        if (direction > 0)
            RastrumView1->ZoomIn(false, Pos.X, Pos.Y);
        else
            RastrumView1->ZoomOut(false, Pos.X, Pos.Y);
        UpdateStatusBar();
    };
}

// What a bound key does, in an order that matters: leave the Paint page if the command works on
// the image, put the toggle's button down, then run the command.
void TFrmMain::RunCommandKey(const std::string& Command) {
    // The clipboard and selection commands work on the current layer: on the Paint page that is
    // the brush layer, which their page (Edit) takes away first, as a click on it would.
    static const char* const kOnTheImage[] = {"painter.Cut", "painter.Copy", "painter.Paste",
                                              "painter.Delete", "painter.SelectAll"};
    // Compares the text, not the pointers, because Command is a std::string.
    const bool onImage = std::find_if(std::begin(kOnTheImage), std::end(kOnTheImage),
                                      [&](const char* C) { return Command == C; }) != std::end(kOnTheImage);
    // On other pages the command runs where the user is, and the page stays.
    if (onImage && PageControl2->ActivePage() == PaintTab2) {
        PageControl2->SetActivePage(EditTab2);
        // Called explicitly so that the page's change work is done before the command runs,
        // without relying on SetActivePage to raise the event.
        PageControl2Change();
    }
    // A key of a toggle puts its button down first, as a click on a button that is up does.
    for (const auto& [name, button] : fCommandButtons) {
        // In PainterRows this concerns Ctrl+1 and Ctrl+0, the choice commands that have keys.
        // Buttons of the quick-access bar are passed over, so the ribbon's button is the one put
        // down.
        if (name == Command && button->Style() == TToolButtonStyle::tbsCheck &&
            button->Parent() != QuickAccessBar) {
            // Sets the button down rather than flipping it, so pressing the key again does not
            // release it. It must precede the command, since a toggle's handler may read the
            // button's state, as BrushButtonClick does to tell picking up a tool from putting it
            // away.
            button->SetDown(true);
            break;
        }
    }
    RunCommand(Command, {this});
}

// Lets a caller send a key sequence straight to the bindings; without bindings nothing runs and
// the answer is false.
bool TFrmMain::PressKey(const std::string& Sequence) {
    return fKeys && fKeys->Press(Sequence);
}

// Returns the first button created for the command. For a command on both bars that is the one
// from the bar built first: with the quick-access bar built before the ribbon, "painter.Undo"
// gives Undo2, not Undo1. Null for commands without a button, such as painter.SelectAll.
TToolButton* TFrmMain::CommandButton(const std::string& Command) const {
    for (const auto& [name, button] : fCommandButtons)
        if (name == Command)
            return button;
    return nullptr;
}

// Zooms without a position, unlike the wheel, which passes the pointer's. The command stays
// enabled without an image, so the check has to be made here.
void TFrmMain::ZoomInKey() {
    if (!HasImage())
        return;
    RastrumView1->ZoomIn();
    // Follows the zoom so that the status bar is refreshed from the new state.
    UpdateStatusBar();
}

// The counterpart of ZoomInKey, with the same check and the same refresh afterwards.
void TFrmMain::ZoomOutKey() {
    if (!HasImage())
        return;
    RastrumView1->ZoomOut();
    UpdateStatusBar();
}

void TFrmMain::SelectAllKey() {
    // Null both when there is no image and when the layer has no bitmap, so one test below covers
    // both. The size is taken from the image layer by number, whichever layer is current.
    TRSBitmap* image = HasImage() ? RastrumView1->LayerBitmap(kImageLayer) : nullptr;
    if (image == nullptr)
        return;
    // The rectangle in bitmap pixels, whatever part of the image the window shows.
    TRastrumView& v = *RastrumView1;
    // The view's base is kept and put back after the selection, because it is a lasting setting
    // that later selections go by.
    const TRSSelectionBase base = v.SelectionBase();
    v.SetSelectionBase(TRSSelectionBase::rssbBitmap);
    // Goes by the bitmap's own size: an image of 640 x 480 is selected with 0, 0, 640, 480 at any
    // zoom.
    v.Select(0, 0, image->Width(), image->Height());
    v.SetSelectionBase(base);
    UpdateEditButtons();
}

// Needs an image and a selection; without either it does nothing and records no undo step.
// RunCommandKey has already left the Paint page, so the brush layer is not what gets cleared.
void TFrmMain::DeleteKey() {
    if (!HasImage() || !RastrumView1->Selected())
        return;
    TRastrumProc& proc = Proc();
    // Must stand before the cut, while the image still holds the pixels that an undo has to bring
    // back.
    RecordChange(UndoCaption(proc, "Delete "), true);
    proc.CutToClipboard(TRSCopyPasteType::rscpSelection, false, true);
    // The step just recorded changes what can be undone, so the buttons are refreshed once the
    // change is complete.
    UpdateUndoRedoButtons();
    UpdateStatusBar();
}

} // namespace rs
