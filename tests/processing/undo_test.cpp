// Undo and redo: the store, limits, moving entries, file snapshots and layer identity.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "forked_child.h"
#include "proc_test_util.h"
#include "rastrumproc.h"
#include "rssettings.h"
#include "temp_dir.h"

namespace rs {
namespace undo_test {

using test::Bytes;
using test::TTestView;

// Counts its live instances in an int owned by the test: up in the constructor, down in the
// destructor. The test can then tell an object freed by the store from one handed to the caller.
class TTag : public TObject {
  public:
    explicit TTag(int* Alive) : fAlive(Alive) { ++*fAlive; }
    ~TTag() override { --*fAlive; }

  private:
    int* fAlive;
};

TEST(UndoStore, IndexesDefaultsAndOwnership) {
    int alive = 0;
    TRSUndoStore s;
    for (int i = 0; i < 3; ++i)
        s.Add(std::make_unique<TTag>(&alive), TRSUndoSource::rsuImage, 10 + i, i);
    s.SetCaptions(0, "oldest");
    EXPECT_EQ(s.Captions(0), "oldest");
    // The store counts from the oldest entry: index 2 is the third Add, with operation 10 + 2 =
    // 12. The component's lists used below count the other way, with the newest entry at 0.
    EXPECT_EQ(s.UndoOperations(2), 12);
    // The loop passed i as the last argument, yet the layer index of entry 1 reads -1, so that
    // argument does not set it.
    EXPECT_EQ(s.LayerIndexes(1), -1);
    // Out of range: defaults, ignored writes and removals.
    EXPECT_EQ(s.UndoSources(5), TRSUndoSource::rsuUnknown);
    EXPECT_EQ(s.LayerIndexes(5), -1);
    EXPECT_EQ(s.MViewIndexes(-1), -1);
    EXPECT_EQ(s.UndoObjects(5), nullptr);
    EXPECT_EQ(s.Captions(3), "");
    s.SetCaptions(3, "x");
    s.ClearAt(3, true);
    s.ClearAt(-1, true);
    EXPECT_EQ(s.Count(), 3);
    // Removing without freeing hands the object over.
    std::unique_ptr<TObject> kept = s.ClearAt(0, false);
    // The entry has left the list but its object lives on in kept, so three tags still count. The
    // later entries move down by one, which brings operation 11 to index 0.
    EXPECT_EQ(alive, 3);
    EXPECT_EQ(s.Count(), 2);
    EXPECT_EQ(s.UndoOperations(0), 11);
    kept.reset();
    s.ClearAll();
    EXPECT_EQ(alive, 0);
}

// Five edits, each painting a colour: snapshot k shows the image before edit k.
struct FiveEdits {
    TRSBitmap Img{6, 4, TRSPixelFormat::rs24RGB};
    // Must be declared before Proc, which is built with its address. Members are destroyed in
    // reverse order, so Proc goes while Owner and Img still exist.
    TComponent Owner;
    TRastrumProc Proc{&Owner};
    std::vector<std::vector<uint8_t>> States; // 0 initial, k after edit k
    explicit FiveEdits(TRSLocation Where) {
        test::FillPattern(Img, 1);
        Proc.SetAttachedRSBitmap(&Img);
        // Above the five edits, so no save prunes an entry and States stays in step with the undo
        // list.
        Proc.SetUndoLimit(10);
        Proc.SetUndoLocation(Where);
        States.push_back(Bytes(Img));
        for (int k = 1; k <= 5; ++k) {
            // Fill records the image before it paints, so the caption can be set only afterwards,
            // on the new entry at index 0. Entry "edit k" therefore restores States[k - 1].
            Proc.Fill(TRGB{static_cast<uint8_t>(k * 40), 0, 0});
            Proc.SetUndoCaptions(0, "edit " + std::to_string(k));
            States.push_back(Bytes(Img));
        }
    }
};

TEST(Undo, UndoAtMovesEntriesAndRestoresTheThirdNewest) {
    for (TRSLocation where : {TRSLocation::rsMemory, TRSLocation::rsFile}) {
        FiveEdits e(where);
        ASSERT_EQ(e.Proc.UndoCount(), 5);
        // Newest first, the entries are edit 5, edit 4, edit 3. Index 2 is edit 3, which restores
        // States[2]; it and the two newer entries move to the redo list, giving 5 - 3 = 2 undo
        // entries and 3 redo entries.
        e.Proc.UndoAt(2, true);
        EXPECT_EQ(e.Proc.RedoCount(), 3);
        EXPECT_EQ(e.Proc.UndoCount(), 2);
        EXPECT_EQ(Bytes(e.Img), e.States[2]);
        EXPECT_EQ(e.Proc.UndoCaptions(0), "edit 2");
        EXPECT_EQ(e.Proc.RedoCaptions(0), "edit 3");
        EXPECT_EQ(e.Proc.RedoCaptions(2), "edit 5");
        TRSUndoSource src;
        int32_t op;
        e.Proc.GetRedoInfo(0, src, op);
        EXPECT_EQ(src, TRSUndoSource::rsuImage);
        EXPECT_EQ(op, 47);
        // Redo walks forward again through the moved snapshots.
        e.Proc.Redo(true);
        EXPECT_EQ(Bytes(e.Img), e.States[3]);
        EXPECT_EQ(e.Proc.UndoCount(), 3);
        EXPECT_EQ(e.Proc.RedoCount(), 2);
        // The redo list now holds edit 4 at index 0 and edit 5 at index 1, so this jumps over
        // States[4] straight to States[5] and moves both entries back.
        e.Proc.RedoAt(1, true);
        EXPECT_EQ(Bytes(e.Img), e.States[5]);
        EXPECT_EQ(e.Proc.RedoCount(), 0);
        EXPECT_EQ(e.Proc.UndoCount(), 5);
        // And back to the start.
        e.Proc.UndoAt(4, true);
        EXPECT_EQ(Bytes(e.Img), e.States[0]);
    }
}

TEST(Undo, WithoutAutoRedoTheEntryStays) {
    FiveEdits e(TRSLocation::rsMemory);
    e.Proc.Undo(false);
    EXPECT_EQ(Bytes(e.Img), e.States[4]);
    e.Proc.Fill(TRGB{1, 1, 1}); // clears redo, adds an entry (limit 10)
    // Drops a single entry, not the whole list: 5 entries, plus 1 from the fill, minus 1 here
    // leaves the 5 expected below.
    e.Proc.ClearUndo();
    e.Proc.Undo(false);
    e.Proc.Undo(false);
    EXPECT_EQ(Bytes(e.Img), e.States[4]);
    EXPECT_EQ(e.Proc.UndoCount(), 5);
    EXPECT_EQ(e.Proc.RedoCount(), 0);
}

TEST(Undo, EmptyListsChangeNothing) {
    TRSBitmap img(5, 5, TRSPixelFormat::rs24RGB);
    test::FillPattern(img, 4);
    const auto before = Bytes(img);
    auto proc = TRastrumProc::CreateFromBitmap(&img);
    proc->Undo(true);
    proc->Undo(true);
    proc->Redo(true);
    proc->UndoAt(3, false);
    // With no snapshot to copy from, a rectangle restore must leave the pixels alone too.
    proc->UndoRect(0, 0, 4, 4);
    EXPECT_EQ(Bytes(img), before);
    EXPECT_EQ(proc->UndoCount(), 0);
    EXPECT_EQ(proc->RedoCount(), 0);
}

// Limits: what a save keeps, and whether the event fires.
TEST(Undo, LimitsTable) {
    struct Case {
        const char* Name;
        int32_t Limit;
        int32_t W, H;
        int Saves;
        int32_t ExpectCount;
        // The event and the entry are separate outcomes: a limit of 0 or less gives neither, while
        // the images one pixel wide fire the event at each save and still keep no entry.
        int ExpectEvents;
    };
    const Case cases[] = {
        {"default limit 1", 1, 4, 4, 2, 1, 2}, {"limit 3", 3, 4, 4, 5, 3, 5},
        {"limit 0", 0, 4, 4, 3, 0, 0},         {"negative limit", -7, 4, 4, 3, 0, 0},
        {"1 x 1 image", 5, 1, 1, 2, 0, 2},     {"1 x 100 image", 5, 1, 100, 1, 0, 1},
    };
    for (const Case& c : cases) {
        TRSBitmap img(c.W, c.H, TRSPixelFormat::rs24RGB);
        TRastrumProc proc;
        proc.SetAttachedRSBitmap(&img);
        proc.SetUndoLimit(c.Limit);
        proc.SetUndoLocation(TRSLocation::rsMemory);
        int events = 0;
        proc.OnSaveUndo = [&](TObject*, TRSUndoSource) { ++events; };
        for (int i = 0; i < c.Saves; ++i)
            proc.SaveUndo(TRSUndoSource::rsuImage, true);
        EXPECT_EQ(proc.UndoCount(), c.ExpectCount) << c.Name;
        EXPECT_EQ(events, c.ExpectEvents) << c.Name;
    }
    // Lowering the limit prunes at the next save only.
    TRSBitmap img(4, 4, TRSPixelFormat::rs24RGB);
    TRastrumProc proc;
    proc.SetAttachedRSBitmap(&img);
    proc.SetUndoLocation(TRSLocation::rsMemory);
    proc.SetUndoLimit(10);
    for (int i = 0; i < 10; ++i)
        proc.SaveUndo(TRSUndoSource::rsuImage, true);
    proc.SetUndoLimit(2);
    // Setting the limit removes nothing by itself. The next save adds its entry and then cuts the
    // list to the new limit, from 10 to 2.
    EXPECT_EQ(proc.UndoCount(), 10);
    proc.SaveUndo(TRSUndoSource::rsuImage, true);
    EXPECT_EQ(proc.UndoCount(), 2);
    // Changing where snapshots live keeps the entries made.
    proc.SetUndoLocation(TRSLocation::rsFile);
    EXPECT_EQ(proc.UndoCount(), 2);
}

TEST(Undo, HandledEventSkipsTheRestoreButMovesEntries) {
    FiveEdits e(TRSLocation::rsMemory);
    int calls = 0;
    e.Proc.OnUndoRedo = [&](TObject*, bool IsUndo, TRSUndoSource Src, TObject* Obj, int32_t, bool& Handled) {
        ++calls;
        EXPECT_TRUE(IsUndo);
        EXPECT_EQ(Src, TRSUndoSource::rsuImage);
        EXPECT_NE(Obj, nullptr);
        // Tells the component that the handler has dealt with the restore, so the pixels stay at
        // States[5] while the entry still moves from undo to redo.
        Handled = true;
    };
    e.Proc.Undo(true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Bytes(e.Img), e.States[5]);
    EXPECT_EQ(e.Proc.UndoCount(), 4);
    EXPECT_EQ(e.Proc.RedoCount(), 1);
}

TEST(Undo, UndoRectCopiesBackOnlyTheRectangle) {
    FiveEdits e(TRSLocation::rsMemory);
    e.Proc.UndoRect(3, 2, 1, 1); // corners in any order: columns 1..3, rows 1..2
    TRSBitmap before(6, 4, TRSPixelFormat::rs24RGB);
    test::FillPattern(before, 1);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            const bool in = x >= 1 && x <= 3 && y >= 1 && y <= 2;
            // The newest snapshot was taken before edit 5, so inside the rectangle the value is 4
            // * 40 = 160; outside, edit 5 stays with 5 * 40 = 200.
            const TRGB want = in ? TRGB{160, 0, 0} : TRGB{200, 0, 0};
            EXPECT_EQ(test::Px(e.Img, x, y), want) << x << "," << y;
        }
    EXPECT_EQ(e.Proc.UndoCount(), 5);
}

// File snapshots: nameless files of mode 0600, gone with their entries.
int CountTempFilesIn(const std::string& Folder, bool CheckMode) {
    int n = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        if (ec || target.rfind(Folder, 0) != 0)
            continue;
        ++n;
        if (CheckMode) {
            struct stat st {};
            // stat follows the descriptor link to the open file itself, so mode and link count can
            // be read although no name leads there.
            EXPECT_EQ(::stat(fd.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << target;
            EXPECT_EQ(st.st_nlink, 0u) << target << " has a name";
        }
    }
    return n;
}

struct TTempPathScope {
    std::string Old;
    // Old is read in the initialiser, before the body changes the global setting; the destructor
    // puts it back even when an ASSERT leaves the test early.
    explicit TTempPathScope(const std::string& Folder) : Old(GetGlobalSettings()->DefTempPath()) {
        GetGlobalSettings()->SetDefTempPath(Folder);
    }
    ~TTempPathScope() { GetGlobalSettings()->SetDefTempPath(Old); }
};

TEST(Undo, FileSnapshotsAreNamelessPrivateFilesThatVanish) {
    test::TempDir dir;
    TTempPathScope scope(dir.Folder());
    {
        FiveEdits e(TRSLocation::rsFile);
        EXPECT_GE(CountTempFilesIn(dir.Path(), true), 5);
        EXPECT_TRUE(dir.Entries().empty());
        e.Proc.ClearAllUndo();
        EXPECT_EQ(CountTempFilesIn(dir.Path(), false), 0);
        e.Proc.Fill(TRGB{1, 2, 3});
        e.Proc.Undo(true); // one redo snapshot in a file
        EXPECT_GE(CountTempFilesIn(dir.Path(), false), 1);
    }
    EXPECT_EQ(CountTempFilesIn(dir.Path(), false), 0);
    EXPECT_TRUE(dir.Entries().empty());

    // A process killed while it holds snapshots leaves nothing behind.
    int pipefd[2];
    // The child reports through this pipe once its snapshots exist, so the parent cannot kill it
    // too soon.
    ASSERT_EQ(::pipe(pipefd), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipefd[0]);
        FiveEdits e(TRSLocation::rsFile);
        const char ok = CountTempFilesIn(dir.Path(), false) >= 5 ? 'y' : 'n';
        (void)!::write(pipefd[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(pipefd[1]);
    char ok = 0;
    // Blocks until the child has written. The parent has closed its own write end, so a child that
    // dies early gives 0 here instead of a hang.
    ASSERT_EQ(::read(pipefd[0], &ok, 1), 1);
    ::close(pipefd[0]);
    EXPECT_EQ(ok, 'y');
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Ended by the signal, the child ran no destructors, so the empty folder does not depend on
    // any cleanup code.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(dir.Entries().empty());
}

// An image entry restores into the layer it was taken from, wherever that layer now is, and
// into no other layer when it is gone.
TEST(Undo, ImageEntriesFollowTheirLayer) {
    TTestView view(4, 4, 4);
    // A different value for each layer, 0x10 to 0x40, so a restore into the wrong one shows.
    for (int i = 0; i < 4; ++i)
        view.LayerBitmap(i)->Fill(static_cast<double>(0x10 * (i + 1)));
    TRastrumProc proc(&view);
    proc.SetAttachedRastrum(&view);
    proc.SetUndoLimit(5);
    proc.SetUndoLocation(TRSLocation::rsMemory);
    view.SetCurrent(3);
    proc.Fill(TRGB{9, 9, 9});
    TRSBitmap* layer3 = view.LayerBitmap(3);
    view.SetCurrent(1);
    view.RemoveLayer(0); // layer 3 is now index 2
    std::vector<std::vector<uint8_t>> others;
    for (int i : {0, 1})
        others.push_back(Bytes(*view.LayerBitmap(i)));
    int32_t index = 0;
    TRSUndoSource src;
    int32_t op;
    std::string caption;
    proc.GetUndoInfo(0, src, op, caption, index);
    // The entry still reports the index at the time of saving, though the layer now sits at 2; the
    // restore cannot go by this number.
    EXPECT_EQ(index, 3);
    EXPECT_EQ(caption, "Fill");
    proc.Undo(false);
    EXPECT_EQ(view.LayerBitmap(2), layer3);
    EXPECT_EQ(test::Px(*layer3, 0, 0), (TRGB{0, 0, 0x40})); // TColor 0x40 is red
    EXPECT_EQ(Bytes(*view.LayerBitmap(0)), others[0]);
    EXPECT_EQ(Bytes(*view.LayerBitmap(1)), others[1]);
    // The layer removed: the entry restores nothing.
    layer3->Fill(static_cast<double>(0x77));
    view.RemoveLayer(2);
    const auto kept0 = Bytes(*view.LayerBitmap(0)), kept1 = Bytes(*view.LayerBitmap(1));
    proc.Undo(true);
    EXPECT_EQ(Bytes(*view.LayerBitmap(0)), kept0);
    EXPECT_EQ(Bytes(*view.LayerBitmap(1)), kept1);
    // The entry is used up even though its layer is gone and nothing was restored.
    EXPECT_EQ(proc.UndoCount(), 0);
    ASSERT_FALSE(view.Changes.empty());
    EXPECT_EQ(view.Changes.back(), 2);
}

} // namespace undo_test
} // namespace rs
