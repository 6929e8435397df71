// Every built-in action shows the caption, hint, picture, type and shortcut it showed: each class
// of every family (and each "Class:Argument" a layout names) is made as a program makes it and
// compared with tests/actions/data/action_presentation.tsv, reviewed when it was written.
// RS_WRITE_PRESENTATION=<file> writes the live table. A command's presentation is written once:
// each row shows the caption word and style of its entry in its library's table, and each
// action that runs a row reads its values from an entry of that row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "actions.h"
#include "qtapp.h"
#include "rscodecs_register.h"
#include "rsdialogcommands.h"
#include "rslayercommands.h"
#include "rslayerpropcommands.h"
#include "rsmsgwords.h"
#include "rsmviewcommands.h"
#include "rsmviewrows.h"
#include "rspdfviewer.h"
#include "rspdfviewer_commands.h"
#include "rsproc_register.h"
#include "rsproccommands.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsviewcommands.h"
#include "rsviewtools_keys.h"
#include "rsviewtools_modes.h"
#include "rsviewtools_register.h"
#include "rsxactions.h"
#include "rsxactions_modes.h"
#include "rsxactions_pdf.h"
#include "rsxactions_richedit.h"
#include "rsxactions_view.h"
#include "rsxactionsfolder.h"
#include "rsxactionslayers.h"
#include "rsxactionslayers_props.h"
#include "rsxactionsmulti.h"
#include "rsxcommandlayout.h"
#include "rsxpopupmenus.h"
#include "rsxrichedit_commands.h"

namespace rs {
namespace action_presentation_test {

// Every class name a program can ask for: the families' tables and the layouts' entries and
// drop-down members (the latter with their arguments).
// Visit with each def of every family's table.
void ForEveryDef(const std::function<void(const TRSActionDef&)>& Visit) {
    for (const TRSActionDef& d : ModeActionDefs())
        Visit(d);
    for (const TRSActionDef& d : ViewActionDefs())
        Visit(d);
    for (const TRSActionDef& d : PdfViewerActionDefs())
        Visit(d);
    for (const TRSActionDef& d : RichEditActionDefs())
        Visit(d);
    for (const auto& e : LayerActionDefs())
        Visit(ActionDefOf(e));
    for (const auto& e : LayerPropActionDefs())
        Visit(ActionDefOf(e));
    for (const auto& e : MViewActionDefs())
        Visit(ActionDefOf(e));
    for (const auto& e : FolderActionDefs())
        Visit(ActionDefOf(e));
}

std::set<std::string> AllClassNames() {
    std::set<std::string> r;
    ForEveryDef([&](const TRSActionDef& D) { r.insert(D.ClassName); });
    for (const auto& layout : {RSViewLayout(), RSRichEditToolbarLayout(), RSEditMenuLayout(),
                               RSMViewMenuLayout(), RSLayerListMenuLayout()})
        for (const TRSLayoutEntry* e : LayoutActionEntries(layout)) {
            if (e->Kind == TRSLayoutKind::lkAction)
                r.insert(e->Command);
            for (const char* m : e->Members)
                if (std::string(m) != "-")
                    r.insert(m);
            if (e->Kind == TRSLayoutKind::lkSubMenu && e->Members.empty())
                for (const std::string& m : PopupMenuSources().GroupMembers(e->ID))
                    if (m != "-")
                        r.insert(m);
        }
    return r;
}

int TypeOf(TAction& A) {
    if (auto* m = dynamic_cast<TBaseRastrumMViewAction*>(&A))
        return static_cast<int>(m->ActionType());
    if (auto* f = dynamic_cast<TBaseRSFolderMViewAction*>(&A))
        return static_cast<int>(f->ActionType());
    return static_cast<int>(ActionTypeOf(A));
}

// The enable properties of an image-view action ("-" for another family).
std::string PropsOf(TAction& A) {
    if (auto* v = dynamic_cast<TBaseRSViewAction*>(&A))
        return std::to_string(v->ActionProperties().ToBits());
    return "-";
}

// One line per class: what a program sees of the action just made.
std::string LineOf(const std::string& Name, TAction& A) {
    const std::string caption = A.Caption();
    const bool dots = caption.size() >= 3 && caption.compare(caption.size() - 3, 3, "...") == 0;
    std::ostringstream s;
    s << Name << '\t' << caption << '\t' << A.Hint() << '\t' << (dots ? 1 : 0) << '\t' << A.ImageIndex()
      << '\t' << TypeOf(A) << '\t' << A.ShortCut() << '\t' << (A.AutoCheck() ? 1 : 0) << '\t' << PropsOf(A);
    return s.str();
}

std::map<std::string, std::string> LiveTable() {
    std::map<std::string, std::string> r;
    TComponent owner;
    for (const std::string& name : AllClassNames()) {
        std::unique_ptr<TAction> a = PopupMenuSources().CreateAction(name, &owner);
        r[name] = a == nullptr ? name + "\t<cannot be made>" : LineOf(name, *a);
    }
    return r;
}

TEST(ActionPresentation, EveryBuiltInActionShowsTheCaptionHintPictureTypeAndShortcutItShowed) {
    const TMsgLanguage language = GetGlobalSettings()->MsgLanguage();
    GetGlobalSettings()->SetMsgLanguage(TMsgLanguage::msEnglish);
    const std::map<std::string, std::string> live = LiveTable();
    GetGlobalSettings()->SetMsgLanguage(language);
    if (const char* out = std::getenv("RS_WRITE_PRESENTATION")) {
        std::ofstream f(out);
        f << "# class\tcaption\thint\tdots\timage\ttype\tshortcut\tautocheck\tenable properties\n";
        for (const auto& [name, line] : live)
            f << line << '\n';
    }
    std::ifstream in(std::string(RS_TEST_DATA) + "/../actions/data/action_presentation.tsv");
    ASSERT_TRUE(in) << "no golden table";
    std::map<std::string, std::string> golden;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            golden[line.substr(0, line.find('\t'))] = line;
    for (const auto& [name, line] : golden) {
        const auto it = live.find(name);
        if (it == live.end())
            ADD_FAILURE() << name << " is no longer offered";
        else
            EXPECT_EQ(it->second, line) << name;
    }
    for (const auto& [name, line] : live)
        EXPECT_TRUE(golden.contains(name)) << "not in the golden table: " << line;
}

// The presentation tables of the libraries' commands.
const struct {
    const char* Family;
    std::span<const TRSCommandLook> Looks;
} kFamilies[] = {
    {"view", kViewCommandLooks},
    {"layer", kLayerCommandLooks},
    {"layer property", kLayerPropCommandLooks},
    {"mode", kViewModeCommandLooks},
    {"PDF", kPdfViewerCommandLooks},
    {"rich edit", kRichEditCommandLooks},
    {"thumbnail", kMViewCommandLooks},
    {"folder", kFolderCommandLooks},
};

TEST(ActionPresentation, EveryRowShowsTheCaptionWordAndStyleOfItsPresentation) {
    RegisterCodecsUnits();
    RegisterProcessingUnit();
    RegisterViewTools();
    TRSStaticUnitsScope started;
    EnsureGuiApplication();
    for (const auto& reg : {RegisterViewCommands, RegisterLayerCommands, RegisterLayerPropertyCommands,
                            RegisterRichEditCommands, RegisterMViewCommands, RegisterPdfViewerCommands,
                            RegisterProcessingCommands, RegisterDialogCommands, RegisterViewModeCommands,
                            RegisterViewToolCommands})
        reg();
    for (const auto& f : kFamilies)
        for (const TRSCommandLook& l : f.Looks) {
            if (*l.Variant != 0)
                continue;
            const TRSCommand* row = Commands().Find(l.Name);
            ASSERT_NE(row, nullptr) << f.Family << ": " << l.Name << " is not registered";
            EXPECT_EQ(row->CaptionWord, l.Caption) << l.Name;
            EXPECT_EQ(row->Style, l.Style) << l.Name;
        }
}

TEST(ActionPresentation, EveryActionOfARowReadsAnEntryOfThatRow) {
    std::set<const TRSCommandLook*> entries;
    for (const auto& f : kFamilies)
        for (const TRSCommandLook& l : f.Looks) {
            EXPECT_TRUE(entries.insert(&l).second);
            // An entry is found by its name and variant alone.
            int32_t same = 0;
            for (const TRSCommandLook& o : f.Looks)
                same += std::string_view(o.Name) == l.Name && std::string_view(o.Variant) == l.Variant;
            EXPECT_EQ(same, 1) << f.Family << ": " << l.Name << " " << l.Variant;
        }
    std::set<const TRSCommandLook*> read;
    const auto check = [&](const TRSActionDef& D) {
        if (*D.Command == 0) {
            EXPECT_EQ(D.Look, nullptr) << D.ClassName;
            return;
        }
        ASSERT_NE(D.Look, nullptr) << D.ClassName << " keeps a presentation of its own";
        EXPECT_TRUE(entries.contains(D.Look)) << D.ClassName;
        EXPECT_STREQ(D.Command, D.Look->Name) << D.ClassName;
        read.insert(D.Look);
    };
    ForEveryDef(check);
    // Every entry shows somewhere: on its row, or on an action.
    for (const TRSCommandLook* l : entries)
        EXPECT_TRUE(*l->Variant == 0 || read.contains(l))
            << l->Name << " " << l->Variant << " is read by nothing";
}

} // namespace action_presentation_test
} // namespace rs
