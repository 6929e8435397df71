// File lists between programs: URI lists, the clipboard with the file managers' cut markers
// (also against xclip on a virtual display), and the drag-and-drop component's drops as the
// window system delivers them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "clipboard.h"
#include "controls.h"
#include "qt_input.h"
#include "qtapp.h"
#include "rsxwindowsfunctions.h"
#include "stringlist.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace rs {
namespace filelists_test {

struct TClipboardScope {
    std::unique_ptr<TClipboard> Previous;
    explicit TClipboardScope(std::unique_ptr<TClipboard> Board) : Previous(SetClipboard(std::move(Board))) {}
    ~TClipboardScope() { SetClipboard(std::move(Previous)); }
};

std::vector<std::string> Names(const TStrings& L) {
    std::vector<std::string> Out;
    for (int32_t I = 0; I < L.Count(); ++I)
        Out.push_back(L.Strings(I));
    return Out;
}

void Fill(TStringList& L, const std::vector<std::string>& Names) {
    L.Clear();
    for (const std::string& N : Names)
        L.Add(N);
}

void Put(const char* Mime, const std::string& Bytes) {
    ASSERT_TRUE(Clipboard().Open());
    Clipboard().SetData(RegisterClipboardFormat(Mime), std::vector<uint8_t>(Bytes.begin(), Bytes.end()));
    Clipboard().Close();
}

TEST(FileLists, UriListsRoundTripAnyName) {
    const std::vector<std::string> Files = {"/tmp/a b.png",     "/tmp/100%.jpg",
                                            "/tmp/#hash?.gif",  "/tmp/\xC3\xA9t\xC3\xA9.png",
                                            "/tmp/line\nbreak", "/tmp/bad\xFF.bmp"};
    const std::string List = FileListToUriList(Files);
    EXPECT_EQ(List.substr(0, 22), "file:///tmp/a%20b.png\r");
    EXPECT_EQ(UriListToFileList(List), Files);
}

TEST(FileLists, UriListReaderKeepsOnlyLocalFiles) {
    const std::string List = "# a comment\r\n"
                             "file:///one\r\n"
                             "\r\n"
                             "FILE://localhost/two%41\n"
                             "file://otherhost/three\r\n"
                             "http://example.invalid/four\r\n"
                             "file:///nul%00name\r\n"
                             "file:///percent%4\r\n"
                             "file:relative\r\n"
                             "file:///last";
    EXPECT_EQ(UriListToFileList(List), (std::vector<std::string>{"/one", "/twoA", "/percent%4", "/last"}));
}

TEST(FileLists, ClipboardCutCopyAndForeignMarkers) {
    TClipboardScope Scope(std::make_unique<TMemoryClipboard>());
    TStringList In, Out;
    Fill(In, {"/tmp/x/a.png", "/tmp/x/sub/"});
    bool IsCut = false;
    ASSERT_TRUE(CutFileListToClipboard(nullptr, In));
    ASSERT_TRUE(GetClipboardFileList(nullptr, &Out, IsCut));
    EXPECT_EQ(Names(Out), (std::vector<std::string>{"/tmp/x/a.png", "/tmp/x/sub"}));
    EXPECT_TRUE(IsCut);
    ASSERT_TRUE(CopyFileListToClipboard(nullptr, In));
    ASSERT_TRUE(GetClipboardFileList(nullptr, &Out, IsCut));
    EXPECT_FALSE(IsCut);
    EXPECT_EQ(Out.Count(), 2);

    // Lists other programs put there.
    struct Case {
        const char* What;
        std::vector<std::pair<const char*, std::string>> Blocks;
        bool Has, Cut;
        std::vector<std::string> Files;
    };
    const std::vector<Case> Cases = {
        {"uri list alone", {{"text/uri-list", "file:///p/a\r\n"}}, true, false, {"/p/a"}},
        {"gnome cut",
         {{"x-special/gnome-copied-files", "cut\nfile:///p/a\nfile:///p/b"}},
         true,
         true,
         {"/p/a", "/p/b"}},
        {"gnome foreign marker",
         {{"x-special/gnome-copied-files", "link\nfile:///p/a"}},
         true,
         false,
         {"/p/a"}},
        {"kde cut",
         {{"text/uri-list", "file:///p/a"}, {"application/x-kde-cutselection", "1"}},
         true,
         true,
         {"/p/a"}},
        {"drop effect 5",
         {{"text/uri-list", "file:///p/a"}, {"Preferred DropEffect", std::string("\5\0\0\0", 4)}},
         true,
         false,
         {"/p/a"}},
        {"drop effect 2",
         {{"text/uri-list", "file:///p/a"}, {"Preferred DropEffect", std::string("\2\0\0\0", 4)}},
         true,
         true,
         {"/p/a"}},
        {"no list", {{"x-special/gnome-copied-files", "cut"}}, false, false, {}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        ASSERT_TRUE(Clipboard().Open());
        Clipboard().Clear();
        Clipboard().Close();
        for (const auto& [Mime, Bytes] : C.Blocks)
            Put(Mime, Bytes);
        EXPECT_EQ(GetClipboardFileList(nullptr, &Out, IsCut), C.Has);
        EXPECT_EQ(IsCut, C.Cut);
        EXPECT_EQ(Names(Out), C.Files);
        EXPECT_EQ(ClipboardHasFileList(nullptr), C.Has);
    }

    // An empty list changes nothing.
    Put("text/plain-ish", "keep");
    TStringList Empty;
    EXPECT_FALSE(CopyFileListToClipboard(nullptr, Empty));
    EXPECT_FALSE(CutFileListToClipboard(nullptr, Empty));
    EXPECT_TRUE(Clipboard().HasFormat(RegisterClipboardFormat("text/plain-ish")));
    // A clipboard another owner holds open: false, nothing read.
    int Other = 0;
    ASSERT_TRUE(Clipboard().Open(&Other));
    EXPECT_FALSE(CutFileListToClipboard(nullptr, In));
    EXPECT_FALSE(ClipboardHasFileList(nullptr));
    Clipboard().Close(&Other);
}

TEST(FileLists, DropEffectFromActionsKeysAndHandler) {
    TRSFileDragDrop D;
    using A = TRSFileDragDropActionsItem;
    struct Case {
        TRSFileDragDropActions Actions;
        int32_t Keys;
        TRSDropEffect Want;
    };
    const std::vector<Case> Cases = {
        {{A::rsdaCopy, A::rsdaMove}, 0, TRSDropEffect::rsdeCopy},
        {{A::rsdaCopy, A::rsdaMove}, MK_SHIFT, TRSDropEffect::rsdeMove},
        {{A::rsdaCopy}, MK_SHIFT, TRSDropEffect::rsdeCopy},
        {{A::rsdaMove}, 0, TRSDropEffect::rsdeMove},
        {{}, MK_SHIFT, TRSDropEffect::rsdeNone},
    };
    for (const Case& C : Cases) {
        D.SetDropActions(C.Actions);
        EXPECT_EQ(D.GetDropEffect(C.Keys, 0, 0), C.Want);
    }
    D.OnGetDragDropEffect = [](TObject*, int32_t, int32_t, int32_t, TRSDropEffect& E) {
        E = TRSDropEffect::rsdeLink;
    };
    EXPECT_EQ(DropEffectValue(D.GetDropEffect(0, 0, 0)), DROPEFFECT_LINK);
}

TEST(FileLists, DropsAsTheWindowSystemDeliversThem) {
    EnsureGuiApplication();
    TWinControl Control;
    Control.SetBounds(0, 0, 200, 150);
    Control.SetVisible(true);
    TRSFileDragDrop D;
    // Enabling before the control is there stays off; the control alone does not register.
    D.SetEnableDropping(true);
    EXPECT_FALSE(D.EnableDropping());
    D.SetDropControl(&Control);
    EXPECT_FALSE(D.Registered());
    EXPECT_EQ(test::QtDropData(Control, {10, 10}, "text/uri-list", "file:///a\r\n", 3), 0);
    D.SetEnableDropping(true);
    EXPECT_TRUE(D.Registered());

    std::vector<std::string> Got;
    int32_t GotEffect = -1, Begins = 0;
    TPoint GotAt;
    D.OnBeginFileDrop = [&](TObject*) { ++Begins; };
    D.OnFileDrop = [&](TObject* Sender, int32_t X, int32_t Y, TStrings& Files, int32_t Effect) {
        EXPECT_EQ(Sender, &D);
        Got = Names(Files);
        GotEffect = Effect;
        GotAt = {X, Y};
    };
    const std::string List = FileListToUriList({"/tmp/one.png", "/tmp/two words.jpg"});
    EXPECT_EQ(test::QtDropData(Control, {20, 30}, "text/uri-list", List, 3), DROPEFFECT_COPY);
    EXPECT_EQ(Got, (std::vector<std::string>{"/tmp/one.png", "/tmp/two words.jpg"}));
    EXPECT_EQ(GotEffect, DROPEFFECT_COPY);
    EXPECT_EQ(GotAt, Control.ClientToScreen({20, 30}));
    EXPECT_EQ(Begins, 1);
    // Shift moves; a source that offers only copying gets no move.
    EXPECT_EQ(test::QtDropData(Control, {5, 5}, "text/uri-list", List, 3, true), DROPEFFECT_MOVE);
    EXPECT_EQ(GotEffect, DROPEFFECT_MOVE);
    GotEffect = -1;
    EXPECT_EQ(test::QtDropData(Control, {5, 5}, "text/uri-list", List, 1, true), 0);
    EXPECT_EQ(GotEffect, -1);
    // Data without a file list arrives as an empty list.
    EXPECT_EQ(test::QtDropData(Control, {5, 5}, "text/plain", "hello", 3), DROPEFFECT_COPY);
    EXPECT_TRUE(Got.empty());
    // No actions: the drop is refused, and nothing arrives.
    D.SetDropActions({});
    GotEffect = -1;
    EXPECT_EQ(test::QtDropData(Control, {5, 5}, "text/uri-list", List, 3), 0);
    EXPECT_EQ(GotEffect, -1);
    // A handler that throws does not take the window down.
    D.SetDropActions({TRSFileDragDropActionsItem::rsdaCopy});
    D.OnFileDrop = [](TObject*, int32_t, int32_t, TStrings&, int32_t) {
        throw std::runtime_error("handler");
    };
    EXPECT_NO_THROW(test::QtDropData(Control, {5, 5}, "text/uri-list", List, 3));
    // Switching off and losing the control revoke the registration.
    D.SetEnableDropping(false);
    EXPECT_FALSE(D.Registered());
    D.SetEnableDropping(true);
    D.SetDropControl(nullptr);
    EXPECT_FALSE(D.Registered());
    EXPECT_FALSE(D.EnableDropping());
}

TEST(FileLists, DraggingNothingStartsNoDrag) {
    EnsureGuiApplication();
    TWinControl Control;
    TRSFileDragDrop D;
    TStringList Files;
    EXPECT_EQ(D.InitiateDragging(Files, {TRSFileDragDropActionsItem::rsdaCopy}), TRSDragResult::rsdUnknown);
    Files.Add("/tmp/a.png");
    EXPECT_EQ(D.InitiateDragging(Files, {TRSFileDragDropActionsItem::rsdaCopy}), TRSDragResult::rsdUnknown)
        << "no control to drag from";
}

// Runs Args while serving our clipboard; returns the exit code and the output. The waits here
// and below end as soon as the other program has answered; their bounds are for loaded machines.
int RunServingClipboard(const std::vector<std::string>& Args, std::string& Out) {
    test::TempDir Dir;
    const std::string File = Dir.File("out.txt");
    const pid_t Pid = ::fork();
    if (Pid == 0) {
        const int Fd = ::open(File.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(Fd, 1);
        std::vector<char*> Argv = test::tool_detail::Argv(Args);
        ::execvp(Argv[0], Argv.data());
        ::_exit(127);
    }
    int Status = -1;
    for (int I = 0; I < 1000 && ::waitpid(Pid, &Status, WNOHANG) == 0; ++I)
        ProcessGuiEvents(30);
    std::ifstream In(File);
    Out.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// The file managers' side, against xclip on a virtual display.
TEST(FileListsDesktop, ClipboardAgreesWithOtherPrograms) {
    RS_REQUIRE_TOOLS("xclip");
    test::RerunUnderXvfb("FileListsXXChild.*", "RS_FILELISTS_X11");
}

class FileListsX : public ::testing::Test {};

// Registered only in the run under the virtual display.
RS_XVFB_CHILD_TEST_F(FileListsX, CutCopyAndPasteWithXclip, "RS_FILELISTS_X11") {
    const std::string Xclip = test::FindTool("xclip");
    EnsureGuiApplication();
    TClipboardScope Scope(CreateQtClipboard());
    TStringList In, Out;
    Fill(In, {"/tmp/f/a b.png", "/tmp/f/c.jpg"});
    ASSERT_TRUE(CutFileListToClipboard(nullptr, In));
    std::string Text;
    ASSERT_EQ(RunServingClipboard(
                  {Xclip, "-selection", "clipboard", "-t", "x-special/gnome-copied-files", "-o"}, Text),
              0);
    EXPECT_EQ(Text, "cut\nfile:///tmp/f/a%20b.png\nfile:///tmp/f/c.jpg");
    ASSERT_EQ(RunServingClipboard({Xclip, "-selection", "clipboard", "-t", "text/uri-list", "-o"}, Text), 0);
    EXPECT_EQ(Text, "file:///tmp/f/a%20b.png\r\nfile:///tmp/f/c.jpg\r\n");

    // A list xclip puts there pastes as a copy.
    test::TempDir Dir;
    std::ofstream(Dir.File("list")) << "file:///tmp/g/one.png\r\nfile:///tmp/g/two.png\r\n";
    ASSERT_EQ(
        test::RunTool({Xclip, "-selection", "clipboard", "-t", "text/uri-list", "-i", Dir.File("list")}), 0);
    // Until xclip owns the clipboard our own list of two (cut) is still there: wait for its list.
    const std::vector<std::string> Theirs = {"/tmp/g/one.png", "/tmp/g/two.png"};
    bool IsCut = true;
    bool Has = false;
    for (int I = 0; I < 500 && !Has; ++I) {
        ProcessGuiEvents(20);
        Has = GetClipboardFileList(nullptr, &Out, IsCut) && Names(Out) == Theirs;
    }
    ASSERT_TRUE(Has) << "xclip's list never came";
    EXPECT_FALSE(IsCut);

    // A gnome list with a marker other than "cut" reads as not cut.
    std::ofstream(Dir.File("gnome")) << "link\nfile:///tmp/g/one.png";
    ASSERT_EQ(test::RunTool({Xclip, "-selection", "clipboard", "-t", "x-special/gnome-copied-files", "-i",
                             Dir.File("gnome")}),
              0);
    Has = false;
    for (int I = 0; I < 500 && !Has; ++I) {
        ProcessGuiEvents(20);
        Has = GetClipboardFileList(nullptr, &Out, IsCut) &&
              Names(Out) == std::vector<std::string>{"/tmp/g/one.png"};
    }
    ASSERT_TRUE(Has);
    EXPECT_FALSE(IsCut);
}

} // namespace filelists_test
} // namespace rs
