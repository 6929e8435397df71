/*
 * Checks the process-wide registry of named clipboard formats, the in-memory clipboard, its scope
 * guard and the global clipboard service. Registry ids are shared by the whole process, so the
 * tests register names of their own and the one that uses up the id range runs in a child process.
 * The clipboard tests follow one cycle: Open with an owner, work on the data, then Close with the
 * same owner. That owner is just an address, so plain local ints stand in for windows. The service
 * test swaps in a subclass and has to put the built-in clipboard back before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "clipboard.h"

using namespace rs;

namespace clipboard_test {

using Bytes = std::vector<uint8_t>;

// The first call fixes both the id and the spelling, and later calls that differ only in ASCII
// case find that entry. The accented pair at the end differs only in its second UTF-8 byte, 84
// against A4, which ASCII folding leaves alone, so it gets two ids.
TEST(ClipboardFormatRegistry, SameNameGivesSameIdIgnoringCase) {
    const uint32_t png = RegisterClipboardFormat("Test PNG Format");
    ASSERT_GE(png, CF_FIRSTREGISTERED);
    ASSERT_LE(png, CF_LASTREGISTERED);
    EXPECT_EQ(RegisterClipboardFormat("Test PNG Format"), png);
    EXPECT_EQ(RegisterClipboardFormat("test png format"), png);
    EXPECT_EQ(RegisterClipboardFormat("TEST PNG FORMAT"), png);
    // The first spelling is the name.
    EXPECT_EQ(GetClipboardFormatName(png), "Test PNG Format");

    const uint32_t other = RegisterClipboardFormat("Test PNG Format 2");
    EXPECT_NE(other, png);
    EXPECT_EQ(GetClipboardFormatName(other), "Test PNG Format 2");
    // Case folding is ASCII only: these are different names.
    EXPECT_NE(RegisterClipboardFormat("\xC3\x84pfel"), RegisterClipboardFormat("\xC3\xA4pfel"));
}

TEST(ClipboardFormatRegistry, RejectsAndUnknowns) {
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    // Predefined and unused ids have no name.
    for (uint32_t id :
         {0u, CF_TEXT, CF_DIB, CF_ENHMETAFILE, CF_DIBV5, 0xBFFFu, CF_LASTREGISTERED, 0x10000u, 0xFFFFFFFFu})
        EXPECT_EQ(GetClipboardFormatName(id), "") << id;
}

TEST(ClipboardFormatRegistry, ConcurrentRegistrationAgrees) {
    constexpr int kThreads = 4, kNames = 50;
    // Every inner vector has its full size before the threads start. Each thread then writes only
    // to its own row, so the results need no lock and the registry is the only thing the threads
    // contend for.
    std::vector<std::vector<uint32_t>> ids(kThreads, std::vector<uint32_t>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &ids] {
            for (int i = 0; i < kNames; ++i)
                ids[t][i] = RegisterClipboardFormat("concurrent-" + std::to_string(i));
        });
    for (auto& th : threads)
        th.join();
    // All threads register the same 50 names, so every row must equal row 0 whichever thread got
    // to a name first. Comparing is sound only after the joins above.
    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(ids[t], ids[0]);
    for (int i = 0; i < kNames; ++i)
        EXPECT_EQ(GetClipboardFormatName(ids[0][i]), "concurrent-" + std::to_string(i));
}

TEST(ClipboardFormatRegistryDeathTest, FullRegistryGivesZero) {
    // Runs in a child process so that the filled registry does not leak into other tests.
    EXPECT_EXIT(
        {
            uint32_t last = 0;
            for (uint32_t i = 0;; ++i) {
                // Every name is new, so each successful call uses up another id and the loop ends
                // when the registry answers 0.
                const uint32_t id = RegisterClipboardFormat("fill-" + std::to_string(i));
                if (id == 0)
                    break;
                // Exit code 2 marks an id outside the registered range, while 1 marks a failed
                // check after the loop. The parent accepts only 0.
                if (id < CF_FIRSTREGISTERED || id > CF_LASTREGISTERED)
                    std::_Exit(2);
                // Reached only for a valid id, so after the loop this holds the final id handed
                // out. It must be CF_LASTREGISTERED, which shows that the range was used up to its
                // end before registration failed.
                last = id;
            }
            // Already registered names still resolve.
            const bool ok = last == CF_LASTREGISTERED && RegisterClipboardFormat("fill-0") != 0 &&
                            RegisterClipboardFormat("one more") == 0;
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Walks through the ownership rules with two windows and the null owner. The clipboard tells
// owners apart by address, so the values of the two ints play no part.
TEST(MemoryClipboard, OneOwnerAtATime) {
    TMemoryClipboard cb;
    int windowA = 0, windowB = 0;
    EXPECT_FALSE(cb.IsOpen());
    EXPECT_FALSE(cb.Close(&windowA)); // not open

    ASSERT_TRUE(cb.Open(&windowA));
    EXPECT_TRUE(cb.IsOpen());
    EXPECT_FALSE(cb.Open(&windowB));  // held by A
    EXPECT_FALSE(cb.Open(nullptr));   // the process without a window is another owner
    EXPECT_TRUE(cb.Open(&windowA));   // the holder may open again
    EXPECT_FALSE(cb.Close(&windowB)); // only the holder closes
    EXPECT_TRUE(cb.IsOpen());
    // A was let in twice, yet this single Close releases the clipboard, and the Close after it
    // fails. Code that opens again inside an open section would therefore lose the clipboard at
    // the inner Close.
    EXPECT_TRUE(cb.Close(&windowA)); // opens do not nest
    EXPECT_FALSE(cb.IsOpen());
    EXPECT_FALSE(cb.Close(&windowA));

    EXPECT_TRUE(cb.Open(nullptr));
    EXPECT_FALSE(cb.Open(&windowB));
    EXPECT_TRUE(cb.Close(nullptr));
    EXPECT_TRUE(cb.Open(&windowB));
    EXPECT_TRUE(cb.Close(&windowB));
}

TEST(MemoryClipboard, DataNeedsOpenClipboard) {
    TMemoryClipboard cb;
    // The odd starting value makes a failed read visible: GetData on a closed clipboard must
    // return false and leave the 42 in place.
    Bytes out{42};
    EXPECT_FALSE(cb.SetData(CF_DIB, {1, 2, 3}));
    EXPECT_FALSE(cb.Clear());
    EXPECT_FALSE(cb.HasFormat(CF_DIB));

    ASSERT_TRUE(cb.Open());
    ASSERT_TRUE(cb.SetData(CF_DIB, {1, 2, 3}));
    ASSERT_TRUE(cb.Close());

    // Closed: availability can be asked, data cannot be read.
    EXPECT_TRUE(cb.HasFormat(CF_DIB));
    EXPECT_FALSE(cb.GetData(CF_DIB, out));
    EXPECT_EQ(out, Bytes{42});
    EXPECT_TRUE(cb.Formats().empty());

    // Neither Close nor a new Open drops the data, so the block stored in the earlier session is
    // still readable. Only Clear or a replacement changes it here.
    ASSERT_TRUE(cb.Open());
    EXPECT_TRUE(cb.GetData(CF_DIB, out));
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
    EXPECT_TRUE(cb.Close());
}

TEST(MemoryClipboard, SetGetEnumerateClear) {
    TMemoryClipboard cb;
    const uint32_t named = RegisterClipboardFormat("Test Layer Format");
    ASSERT_TRUE(cb.Open());
    // Taken after Open and before any write, so a later difference comes from the changes to the
    // data. The checks ask only for a different number, not for a certain step.
    const uint32_t seq0 = cb.SequenceNumber();

    EXPECT_FALSE(cb.SetData(0, {1})); // no format 0
    EXPECT_TRUE(cb.SetData(CF_DIB, {1, 2}));
    EXPECT_TRUE(cb.SetData(named, {})); // an empty block is still a format
    // The letter a as a little-endian UTF-16 unit, followed by a two-byte zero terminator.
    EXPECT_TRUE(cb.SetData(CF_UNICODETEXT, {'a', 0, 0, 0}));
    EXPECT_EQ(cb.Formats(), (std::vector<uint32_t>{CF_DIB, named, CF_UNICODETEXT}));

    // Replacing keeps the place in the enumeration.
    EXPECT_TRUE(cb.SetData(CF_DIB, {9}));
    EXPECT_EQ(cb.Formats(), (std::vector<uint32_t>{CF_DIB, named, CF_UNICODETEXT}));
    Bytes out;
    EXPECT_TRUE(cb.GetData(CF_DIB, out));
    EXPECT_EQ(out, Bytes{9});
    EXPECT_TRUE(cb.GetData(named, out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(cb.GetData(CF_ENHMETAFILE, out));
    EXPECT_TRUE(cb.HasFormat(named));
    EXPECT_FALSE(cb.HasFormat(CF_ENHMETAFILE));
    EXPECT_NE(cb.SequenceNumber(), seq0);

    const uint32_t seq1 = cb.SequenceNumber();
    EXPECT_TRUE(cb.Clear());
    EXPECT_NE(cb.SequenceNumber(), seq1);
    EXPECT_TRUE(cb.Formats().empty());
    EXPECT_FALSE(cb.HasFormat(CF_DIB));
    EXPECT_TRUE(cb.Close());
}

TEST(MemoryClipboard, ThreadsTakeTurns) {
    TMemoryClipboard cb;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    int owners[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The address of the thread's own array element is its owner identity. Sharing one
            // address would let all threads in together, because the holder may open again.
            const void* me = &owners[t];
            for (int i = 0; i < 200; ++i) {
                // Open returns false at once instead of waiting, so each thread retries and yields
                // until the holder has closed.
                while (!cb.Open(me))
                    std::this_thread::yield();
                // fetch_add returns the count before the addition. Anything but 0 means another
                // thread is between its own Open and Close.
                if (inside.fetch_add(1) != 0)
                    overlap = true;
                cb.SetData(CF_TEXT, {static_cast<uint8_t>(t)});
                // The count must drop before Close. In the other order the next holder could enter
                // first, still see 1 and report an overlap that never happened.
                inside.fetch_sub(1);
                EXPECT_TRUE(cb.Close(me));
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_FALSE(overlap);
    EXPECT_FALSE(cb.IsOpen());
}

// The guard does not open the clipboard, it only closes it, so each case opens first with the
// owner that the guard will use.
TEST(ClipboardCloser, ClosesOnScopeExitAndException) {
    TMemoryClipboard cb;
    int window = 0;
    ASSERT_TRUE(cb.Open(&window));
    { TClipboardCloser closer(cb, &window); }
    EXPECT_FALSE(cb.IsOpen());

    ASSERT_TRUE(cb.Open());
    EXPECT_THROW(
        {
            TClipboardCloser closer(cb);
            throw std::runtime_error("paste failed");
        },
        std::runtime_error);
    EXPECT_FALSE(cb.IsOpen());

    ASSERT_TRUE(cb.Open());
    {
        // After Release the destructor leaves the clipboard alone, so the caller has to close it,
        // as the last line does.
        TClipboardCloser closer(cb);
        closer.Release();
    }
    EXPECT_TRUE(cb.IsOpen());
    EXPECT_TRUE(cb.Close());
}

// Counts calls to Open before passing them on, so refused attempts count too. The counter lives
// outside the object, is not owned by it and must outlive it.
class RecordingClipboard : public TMemoryClipboard {
  public:
    explicit RecordingClipboard(int* Opens) : fOpens(Opens) {}
    bool Open(TClipboardOwner Owner) override {
        ++*fOpens;
        return TMemoryClipboard::Open(Owner);
    }

  private:
    int* fOpens;
};

TEST(ClipboardService, InstallAndRestore) {
    TClipboard& builtin = Clipboard();
    int opens = 0;
    auto custom = std::make_unique<RecordingClipboard>(&opens);
    // Kept because the move below empties the unique_ptr, and the address is needed to recognise
    // the installed object.
    TClipboard* customPtr = custom.get();

    EXPECT_EQ(SetClipboard(std::move(custom)), nullptr); // the built-in was in place
    EXPECT_EQ(&Clipboard(), customPtr);
    EXPECT_TRUE(Clipboard().Open());
    EXPECT_TRUE(Clipboard().Close());
    EXPECT_EQ(opens, 1);

    // A null argument puts the built-in clipboard back and returns the custom one to the caller,
    // who now owns it. Without this step the process-wide service would keep an object that points
    // to the local counter after the test has returned.
    std::unique_ptr<TClipboard> back = SetClipboard(nullptr);
    EXPECT_EQ(back.get(), customPtr);
    EXPECT_EQ(&Clipboard(), &builtin);
}

} // namespace clipboard_test
