// The folder-browse dialog and the files' context menu: the dialog service's folder dialog
// and a menu of our own file commands.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include "clipboard.h"
#include "controls.h"
#include "dialogs.h"
#include "keyseq.h"
#include "menus.h"
#include "rscommandmenus.h"
#include "rsmsgwords.h"
#include "rsxwindowsfunctions.h"
#include "stringlist.h"
#include "sysutils.h"

namespace rs {

namespace {

// Lets the user pick a folder and offers a context menu of file commands. The folder dialog is
// asked again after a refused answer if validation is on. The menu is built from a table of verbs
// registered once as commands; each menu carries a target object with the enabling flags and the
// callback, and a chosen command passes its verb through that target. The caller's handler sees
// the verb first, and if it does not handle it, the built-in action runs on a copy of the file
// list taken when the menu was shown.
std::filesystem::path BrowsePath(const std::string& S) {
    return std::filesystem::path(std::u8string(S.begin(), S.end()));
}

// The error_code overload keeps an unreadable or malformed path from throwing; such a path is
// simply no folder.
bool IsFolder(const std::string& Path) {
    std::error_code ec;
    return !Path.empty() && std::filesystem::is_directory(BrowsePath(Path), ec);
}

// Path lies in Root or is Root (both made absolute and normal; "" is no limit).
bool InsideRoot(const std::string& Path, const std::string& Root) {
    if (Root.empty())
        return true;
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(BrowsePath(Path), ec);
    const std::filesystem::path r = std::filesystem::weakly_canonical(BrowsePath(Root), ec);
    if (ec)
        return false;
    auto pi = p.begin();
    // Compared name by name and not as text, so with root "/a/b" the path "/a/b/c" is inside while
    // "/a/bc" is not.
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
        if (ri->empty() && std::next(ri) == r.end())
            break; // the final "/" of a root written with one
        if (pi == p.end() || *pi != *ri)
            return false;
    }
    return true;
}

} // namespace

bool BrowseForFolder(const std::string& Title, std::string& Folder, TWinControl* Owner,
                     TBrowseFolderOptions Options, const std::string& Root) {
    (void)Owner;
    using enum TBrowseFolderOption;
    // Folder is also the caller's variable: a start value that is no existing folder is emptied
    // there, even if the dialog is then canceled.
    if (!IsFolder(Folder))
        Folder.clear();
    TDialogRequest r;
    r.Kind = TDialogKind::dkFolder;
    r.Title = Title.empty() ? GetMsgWord(TMsgLanguageWords::RSMsg_SelectAFolderToOpen) : Title;
    // A valid Folder wins, then Root if it is a folder; otherwise the dialog gets an empty start
    // directory.
    r.InitialDir = !Folder.empty() || !IsFolder(Root) ? Folder : Root;
    r.NewFolderButton = Options.Contains(bfoNewFolder);
    r.ShowFiles = Options.Contains(bfoShowFiles);
    for (;;) {
        const TDialogAnswer a = Dialogs().Execute(r);
        if (!a.Accepted || a.Files.empty())
            return false;
        const std::string& chosen = a.Files.front();
        std::error_code ec;
        // The answer is checked on disk, since a dialog may return a typed name that does not
        // exist. With ShowFiles an existing file is accepted as well, so Folder can come back
        // naming a file.
        const std::filesystem::file_status st = std::filesystem::status(BrowsePath(chosen), ec);
        const bool there =
            !ec && (std::filesystem::is_directory(st) || (r.ShowFiles && std::filesystem::exists(st)));
        if (there && InsideRoot(chosen, Root)) {
            Folder = chosen;
            return true;
        }
        // Without bfoValidate a refused answer ends like a cancel, with no message.
        if (!Options.Contains(bfoValidate))
            return false;
        MessageDlg(Format(GetMsgWord(TMsgLanguageWords::RSMsg_XIsNotAValidFolder), {chosen}),
                   TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        // Asked again from where the refused answer pointed, when that is a folder we may show.
        if (IsFolder(chosen) && InsideRoot(chosen, Root))
            r.InitialDir = chosen;
    }
}

// ---- the context menu ----

namespace {

struct TShellVerbRow {
    const char* Verb;
    const char* Command;
    TMsgLanguageWords Caption;
    const char* Category;
    bool OnFiles; // enabled with files (else: with files to paste)
    TStandardKey Key;
};
// The one table behind the menu: Verb is the text that RunShellMenuVerb tests, Command and
// Category become parts of registered names. A new row needs a branch there, and a new category
// needs a section in FillShellMenu to be seen.
constexpr TShellVerbRow kShellVerbRows[] = {
    {"open", "Open", TMsgLanguageWords::RSMsg_Open, "Open", true, TStandardKey::skNone},
    {"cut", "Cut", TMsgLanguageWords::RSMsg_Cut, "Clipboard", true, TStandardKey::skCut},
    {"copy", "Copy", TMsgLanguageWords::RSMsg_Copy, "Clipboard", true, TStandardKey::skCopy},
    {"paste", "Paste", TMsgLanguageWords::RSMsg_Paste, "Clipboard", false, TStandardKey::skPaste},
    {"delete", "Delete", TMsgLanguageWords::RSMsg_Delete, "Edit", true, TStandardKey::skDelete},
    {"rename", "Rename", TMsgLanguageWords::RSMsg_RenameFile, "Rename", true, TStandardKey::skNone},
    {"properties", "Properties", TMsgLanguageWords::RSMsg_Properties, "Properties", true,
     TStandardKey::skNone},
};

// Null when the command runs with some other target; the registered commands then count as
// disabled and do nothing.
TShellMenuTarget* ShellTargetOf(const TRSCommandContext& C) {
    return dynamic_cast<TShellMenuTarget*>(C.Target);
}

// The menu's target, made once per menu.
TShellMenuTarget& MenuTarget(TPopupMenu& Menu) {
    for (int32_t i = 0; i < Menu.ComponentCount(); ++i)
        if (auto* t = dynamic_cast<TShellMenuTarget*>(Menu.Components(i)))
            return *t;
    // The menu is passed as owner, and the search above finds the target among the menu's
    // components at the next fill.
    return *new TShellMenuTarget(&Menu);
}

} // namespace

void RegisterShellMenuCommands() {
    for (const TShellVerbRow& v : kShellVerbRows) {
        TRSCommand r;
        r.Name = std::string(kShellMenuCommandOwner) + "." + v.Command;
        r.CaptionWord = v.Caption;
        r.Category = std::string(kShellMenuCommandOwner) + "." + v.Category;
        r.Keys = {v.Key, {}};
        // The flag is copied into the closure, while AnyFile and CanPaste are read from the target
        // at each query, so one registration serves every menu.
        r.Enabled = [OnFiles = v.OnFiles](const TRSCommandContext& C) {
            const TShellMenuTarget* t = ShellTargetOf(C);
            return t != nullptr && (OnFiles ? t->AnyFile : t->CanPaste);
        };
        r.Execute = [Verb = std::string(v.Verb)](TRSCommandContext& C) {
            TShellMenuTarget* t = ShellTargetOf(C);
            if (t == nullptr)
                return false;
            if (t->OnVerb)
                t->OnVerb(Verb);
            return true;
        };
        Commands().Register(std::move(r));
    }
}

void FillShellMenu(TPopupMenu& Menu, bool AnyFile, bool CanPaste, uint32_t Flags,
                   const std::function<void(const std::string& Verb)>& OnVerb) {
    // Finding Open stands for the whole table, as the rows are registered together; this keeps a
    // second menu from registering them again.
    if (Commands().Find(std::string(kShellMenuCommandOwner) + ".Open") == nullptr)
        RegisterShellMenuCommands();
    if (Flags == 0)
        Flags = 0x14;
    TMenuItem& Items = Menu.Items();
    Items.Clear();
    TShellMenuTarget& target = MenuTarget(Menu);
    // The target is reused between fills, so all three values must be set anew each time.
    target.AnyFile = AnyFile;
    target.CanPaste = CanPaste;
    target.OnVerb = OnVerb;
    const auto section = [&](const char* Category) {
        const std::string category = std::string(kShellMenuCommandOwner) + "." + Category;
        // A line is added only between two groups that have something to show: not at the top, not
        // before an empty category and not after another line.
        if (Items.Count() > 0 && !Commands().InCategory(category).empty() &&
            !Items.Items(Items.Count() - 1)->IsLine())
            Items.Add("-");
        AddCommandItems(Items, category, &target);
    };
    section("Open");
    if (Flags & 0x01)
        return; // the default command only
    section("Clipboard");
    section("Edit");
    // Added without the section helper, so that no line parts it from the Edit commands above.
    if (Flags & 0x10)
        AddCommandItems(Items, std::string(kShellMenuCommandOwner) + "." + "Rename", &target);
    section("Properties");
}

namespace {

// The menu shown last, and the one before it: a command that shows a new menu from inside
// a click must not destroy the item whose click is still running.
struct TShellMenus {
    std::unique_ptr<TPopupMenu> Current, Retired;
};
// Never destroyed: a menu's window may not outlive the GUI library, whose own state is gone
// when the program's static objects are destroyed.
TShellMenus& ShellMenus() {
    static TShellMenus* const m = new TShellMenus;
    return *m;
}

// Where pasted files go: the one folder listed, else the first file's folder.
std::string PasteFolder(const TStrings& Files) {
    // Reads the first entry without a test, so the list must not be empty; RunShellMenuVerb makes
    // sure of that.
    const std::string first = Files.Strings(0);
    if (Files.Count() == 1 && IsFolder(first))
        return first;
    // The trailing delimiter is cut first, so that a folder gives its parent and not itself.
    return ExtractFilePath(ExcludeTrailingPathDelimiter(first));
}

std::string PropertiesText(const std::string& Name) {
    std::string text = "Name: " + GetFileDisplayName(Name);
    const std::string type = GetFileTypeDescription(Name);
    if (!type.empty())
        text += "\nType: " + type;
    text += "\nFolder: " + ExtractFilePath(ExcludeTrailingPathDelimiter(Name));
    struct stat st {};
    if (::stat(Name.c_str(), &st) != 0)
        return text + "\nThe file cannot be found.";
    // Only regular files get a size; for a folder st_size says nothing about its contents.
    if (S_ISREG(st.st_mode))
        text += "\nSize: " + std::to_string(static_cast<long long>(st.st_size)) + " bytes";
    std::tm local{};
    const time_t t = st.st_mtime;
    char when[64] = "";
    // strftime returns 0 when the text does not fit, and the buffer is then unusable, so the line
    // is left out.
    if (localtime_r(&t, &local) && std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local) > 0)
        text += std::string("\nModified: ") + when;
    return text;
}

} // namespace

// Runs a verb at once and returns whether it was carried out. An empty list, an unknown verb and a
// canceled rename all give false.
bool RunShellMenuVerb(TWinControl* Wnd, TStrings& Files, const std::string& Verb) {
    if (Files.Count() == 0)
        return false;
    const TClipboardOwner owner = Wnd;
    if (Verb == "open") {
        // A file that fails to open is reported and the rest are still tried; one failure is
        // enough to make the result false.
        bool all = true;
        for (int32_t i = 0; i < Files.Count(); ++i) {
            try {
                ExecuteShellVerb(Files.Strings(i), TShellExecuteVerb::sevOpen);
            } catch (const std::exception& E) {
                MessageDlg(E.what(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
                all = false;
            }
        }
        return all;
    }
    if (Verb == "cut")
        return CutFileListToClipboard(owner, Files);
    if (Verb == "copy")
        return CopyFileListToClipboard(owner, Files);
    if (Verb == "paste") {
        TStringList pasted;
        bool isCut = false;
        // Both tests are needed, because a list format can be present without one usable local
        // path.
        if (!GetClipboardFileList(owner, &pasted, isCut) || pasted.Count() == 0)
            return false;
        const std::string dest = PasteFolder(Files);
        if (!isCut)
            return CopyFilesToFolder(pasted, dest, true, true, false, true);
        const bool done = MoveFilesToFolder(pasted, dest, true, true, false, true);
        // The list named files that have moved: it goes once they really have.
        if (done && Clipboard().Open(owner)) {
            Clipboard().Clear();
            Clipboard().Close(owner);
        }
        return done;
    }
    if (Verb == "delete")
        return DeleteFiles(Files, true, true, false, true);
    if (Verb == "rename") {
        if (Files.Count() != 1)
            return false;
        const std::string old = ExcludeTrailingPathDelimiter(Files.Strings(0));
        std::string name = ExtractFileName(old);
        // Cancel and an unchanged name both end here, so no rename of a file to itself is
        // attempted.
        if (!InputQuery(GetMsgWord(TMsgLanguageWords::RSMsg_RenameFile), "New name:", name) ||
            name == ExtractFileName(old))
            return false;
        return ShellRenameFile(old, name, false, true, true, true);
    }
    if (Verb == "properties") {
        for (int32_t i = 0; i < Files.Count(); ++i)
            MessageDlg(PropertiesText(Files.Strings(i)), TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK});
        return true;
    }
    return false;
}

bool ShowShellContextMenu(TWinControl* Wnd, TStrings& Files, int32_t X, int32_t Y, uint32_t Flags,
                          const TShellMenuCommandEvent& OnCommand) {
    if (Files.Count() == 0)
        return false;
    TShellMenus& menus = ShellMenus();
    // An open menu is closed before it is retired, so two are not on screen together.
    if (menus.Current && menus.Current->IsShowing())
        menus.Current->CloseMenu();
    // This destroys the menu retired earlier and keeps the latest one alive, since one of its
    // clicks may be what led here.
    menus.Retired = std::move(menus.Current);
    menus.Current = std::make_unique<TPopupMenu>();
    TPopupMenu* menu = menus.Current.get();
    // The list as it is now: the menu's commands run later, from the event loop.
    auto list = std::make_shared<TStringList>();
    list->Assign(Files);
    const bool canPaste = ClipboardHasFileList(Wnd);
    // The closure shares the list, so it lives as long as the menu's callback does. Wnd is held as
    // a plain pointer and must still exist when a command runs.
    FillShellMenu(*menu, true, canPaste, Flags, [Wnd, list, OnCommand](const std::string& Verb) {
        bool handled = false;
        if (OnCommand)
            OnCommand(Wnd, *list, Verb, handled);
        if (!handled)
            RunShellMenuVerb(Wnd, *list, Verb);
    });
    const TPoint p = Wnd ? Wnd->ClientToScreen(TPoint{X, Y}) : TPoint{X, Y};
    menu->Popup(p.X, p.Y);
    // True says that the menu was put up, not that a command was chosen.
    return true;
}

// Null before the first menu is shown. The menu stays owned here and is destroyed at the second
// show after its own, so do not keep the pointer.
TPopupMenu* ShellContextMenu() {
    return ShellMenus().Current.get();
}

} // namespace rs
