// The multi-image container: entries and their defaults, pixels and hashes, loading frames
// on demand, inserting a container into itself, virtual mode, and snapshots (written,
// reloaded from streams that can and cannot tell their size, checked by Python's zlib, and
// hostile ones refused).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "byteorder.h"
#include "codecs_started.h"
#include "file_util.h"
#include "fuzz_seeds.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsdictionary.h"
#include "rsiomultiparams.h"
#include "rsioparams.h"
#include "rsmultibitmap.h"
#include "rsstreams.h"
#include "rsvirtualimagelist.h"
#include "rsxbitmaps.h"
#include "stringlist.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "trickle_stream.h"

namespace rs::test::multibitmap_test {

// A w x h rs24RGB image of one colour, with a mark at (0, 0) so that seeds differ.
std::unique_ptr<TRSBitmap> Solid(int32_t w, int32_t h, TRGB c, TRGB mark) {
    auto b = std::make_unique<TRSBitmap>(w, h, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b->SetPixels_rs24RGB(x, y, c);
    // The mark goes in after the fill so that it wins at (0, 0). A 1 x 1 image is therefore all
    // mark and its fill colour plays no part.
    b->SetPixels_rs24RGB(0, 0, mark);
    return b;
}

TRGB Rgb(uint8_t r, uint8_t g, uint8_t b) {
    // The structure holds its bytes in the order blue, green, red, so the arguments are turned
    // round here. Rgb(200, 10, 10) gives {10, 10, 200}.
    return TRGB{b, g, r};
}

class MultiBitmap : public CodecsStarted {};

TEST_F(MultiBitmap, NewEntriesAndOutOfRangeValues) {
    TRSMultiBitmap m;
    int changes = 0, lastIdx = 99;
    // lastIdx starts at 99, which is no index used in this test, so a notification that did not
    // arrive cannot look like one that did.
    m.OnChanged = [&](TObject*, int32_t idx) {
        ++changes;
        lastIdx = idx;
    };
    m.InsertImage(0);
    m.InsertImage(5); // past the end: appended
    m.InsertImage(0); // first
    ASSERT_EQ(m.Count(), 3);
    m.SetImageTag(1, 7);
    m.InsertImage(0);
    EXPECT_EQ(m.GetImageTag(2), 7) << "inserting at 0 moves every entry up";
    // Entry 0 is the one inserted last and no setter has touched it, so it still shows the
    // defaults of a new entry.
    TRSImageInfo* info = m.GetImageInfo(0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->ID, -1);
    EXPECT_EQ(info->Tag, 0);
    EXPECT_EQ(info->Background, clWindow);
    EXPECT_EQ(info->SourceType, TRSSourceType::rsstDefault);
    EXPECT_EQ(info->image, nullptr);
    EXPECT_EQ(m.GetImageWidth(0), 0);
    EXPECT_EQ(m.GetImageHash(0), "");

    // Outside the list: neutral values, no exception.
    for (int32_t bad : {-1, 4, 1000}) {
        // Four inserts make 0 to 3 the valid indexes, so 4 is the first one past the end and -1
        // the last one before the start.
        EXPECT_EQ(m.GetImageTag(bad), -1);
        EXPECT_EQ(m.GetImageBackground(bad), ToColor(0));
        EXPECT_EQ(m.GetImageFileName(bad), "");
        EXPECT_EQ(m.GetImageInfo(bad), nullptr);
        EXPECT_EQ(m.GetImageWidth(bad), 0);
        EXPECT_EQ(m.GetTRSBitmap(bad), nullptr);
    }
    // The inserts and the tag have already notified and marked the container as modified. Both are
    // reset so that the next checks see the effect of one setter call alone.
    m.SetModified(false);
    changes = 0;
    m.SetImageBackground(9, ToColor(0x123456));
    EXPECT_EQ(changes, 1) << "the setter notifies even outside the list";
    EXPECT_EQ(lastIdx, 9);
    EXPECT_TRUE(m.Modified());
    // Reading a value outside the list is harmless, but copying or deleting there raises, and the
    // two raise different classes. A caller that catches just one of them misses the other.
    EXPECT_THROW(m.CopyToRSBitmap(9, nullptr), ERSException);
    EXPECT_THROW(m.DeleteImage(4), EListError);
}

TEST_F(MultiBitmap, HashesFollowThePixels) {
    TRSMultiBitmap m;
    auto a = Solid(8, 6, Rgb(200, 10, 10), Rgb(0, 0, 0));
    auto b = Solid(8, 6, Rgb(10, 200, 10), Rgb(0, 0, 0));
    // The unique_ptrs go on owning a and b, so the container must not free what it is handed here.
    // The same a goes in twice to give entries 0 and 2 equal pixels.
    m.AppendImage(a.get());
    m.AppendImage(b.get());
    m.AppendImage(a.get());
    const std::string h0 = m.GetImageHash(0);
    EXPECT_EQ(h0, a->GetHash(CALG_MD5));
    // An MD5 digest has 16 bytes, written as two hexadecimal digits each.
    EXPECT_EQ(h0.size(), 32u);
    EXPECT_NE(h0, m.GetImageHash(1));
    EXPECT_EQ(m.IndexOf(m.GetImageHash(2)), 0) << "the first entry with equal pixels";
    EXPECT_EQ(m.IndexOf(b.get()), 1);
    // An entry without pixels reports an empty hash too, so an empty text has to be refused as a
    // search key instead of being matched against such entries.
    EXPECT_EQ(m.IndexOf(std::string()), -1);

    // Any change empties the cached hash; a change of pixels gives a new one.
    m.SetImageDelayTime(0, 40);
    // The stored field is read directly because GetImageHash would work the hash out again and
    // hide that it had been emptied.
    EXPECT_TRUE(m.GetImageInfo(0)->Hash.empty());
    TRSBitmap* p = m.GetTRSBitmap(0);
    ASSERT_NE(p, nullptr);
    p->SetPixels_rs24RGB(3, 3, Rgb(1, 2, 3));
    // GetTRSBitmap and ReleaseBitmap bracket the direct edit of the pixels. The hash is asked for
    // after the release, when the entry has its bitmap back.
    m.ReleaseBitmap(0, true);
    EXPECT_NE(m.GetImageHash(0), h0);
    // Entry 0 no longer has the old pixels, so the search for the old hash now passes it and stops
    // at the second copy of a.
    EXPECT_EQ(m.IndexOf(h0), 2);
}

TEST_F(MultiBitmap, FrameEntriesLoadTheirFrameAndATinyResultIsNoImage) {
    TempDir dir;
    // Three pages of different widths, written by our TIFF writer one page at a time.
    const std::string tif = dir.File("pages.tif");
    for (int32_t k = 0; k < 3; ++k) {
        // The widths are 10, 15 and 20, so the width alone tells which page was loaded.
        auto b = Solid(10 + k * 5, 7, Rgb(50, 60, 70), Rgb(0, 0, 0));
        auto io = TRastrumIO::CreateFromBitmap(b.get());
        // The index gives the page its place in the file. Page 0 creates the file, and the later
        // ones are inserted into it, which is why the order of the loop matters.
        io->Params().SetImageIndex(k);
        if (k == 0)
            io->SaveToFile(tif, 1);
        else
            ASSERT_GT(io->InsertToFileTIFF(tif), 0);
    }
    std::string name;
    // It starts at -1 so that the 0 expected below must have been written by the call and is not a
    // leftover.
    int32_t frame = -1;
    SplitFrameFileName("a::b::3", name, frame);
    EXPECT_EQ(name, "a");
    EXPECT_EQ(frame, 0) << "the text after the first :: is no number";
    SplitFrameFileName(tif + "::2", name, frame);
    EXPECT_EQ(name, tif);
    EXPECT_EQ(frame, 2);

    TRSMultiBitmap m;
    m.AppendImage();
    m.SetImageFileName(0, tif + "::2");
    // Asking for the width is what loads the frame: page 2, counted from 0, is 10 + 2 * 5 = 20
    // wide. The name is checked afterwards because loading changes it.
    EXPECT_EQ(m.GetImageWidth(0), 20);
    EXPECT_EQ(m.GetImageFileName(0), tif) << "the suffix goes once the frame is loaded";

    // A 1 x 1 result counts as a failed load; a missing file too.
    const std::string dot = dir.File("dot.png");
    auto one = Solid(1, 1, Rgb(1, 1, 1), Rgb(1, 1, 1));
    TRastrumIO::CreateFromBitmap(one.get())->SaveToFile(dot, 0);
    m.AppendImage();
    m.SetImageFileName(1, dot);
    m.AppendImage();
    m.SetImageFileName(2, dir.File("missing.png"));
    for (int32_t i : {1, 2}) {
        EXPECT_EQ(m.GetImageWidth(i), 0);
        EXPECT_EQ(m.GetTRSBitmap(i), nullptr);
        EXPECT_EQ(m.GetImageHash(i), "");
    }

    // Read on demand names one entry per page, ahead of what was there.
    TRSMultiBitmap d;
    d.AppendImage();
    ASSERT_TRUE(d.Read(tif, nullptr, false, true));
    // Three pages plus the empty entry from before. The pages take 0 to 2 and the old entry moves
    // to 3.
    ASSERT_EQ(d.Count(), 4);
    EXPECT_EQ(d.GetImageInfo(1)->Filename, tif + "::1");
    // The pointer is looked at directly, since GetImageWidth would load the frame and spoil the
    // check. The next line does just that for page 1, which is 15 wide.
    EXPECT_EQ(d.GetImageInfo(0)->image, nullptr) << "nothing decoded yet";
    EXPECT_EQ(d.GetImageWidth(1), 15);
    EXPECT_FALSE(d.Read(dir.File("missing.tif"), nullptr, false, true));
}

TEST_F(MultiBitmap, InsertingAContainerIntoItselfCopiesEachEntryOnce) {
    TRSMultiBitmap m;
    auto a = Solid(4, 4, Rgb(255, 0, 0), Rgb(0, 0, 0));
    auto b = Solid(5, 5, Rgb(0, 255, 0), Rgb(0, 0, 0));
    m.AppendImage(a.get());
    m.AppendImage(b.get());
    m.AppendImage(); // no pixels: a name that does not load and an ID
    m.SetImageFileName(2, "/nonexistent/page.png");
    m.SetImageID(2, 42);
    m.GetImageDictionary(1)->Insert("k", "v");
    m.GetParams(2)->SetImageIndex(3);

    // Source and target are the same list, which grows while it is being copied. Copying by live
    // index could meet entries that were just inserted, so the count must come out as exactly 3 +
    // 3.
    m.InsertImage(1, &m);
    ASSERT_EQ(m.Count(), 6);
    // The widths were 4, 5, 0. Inserting at 1 leaves the first entry in place, puts the copies 4,
    // 5, 0 at 1 to 3 and pushes the old 5, 0 to 4 and 5.
    const int32_t widths[] = {4, 4, 5, 0, 5, 0};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(m.GetImageWidth(i), widths[i]) << i;
    // Index 2 is the copy of the old entry 1, so its dictionary has to come along with the pixels.
    EXPECT_NE(m.GetImageDictionary(2)->Get("k"), nullptr);
    EXPECT_EQ(m.GetImageFileName(3), "/nonexistent/page.png") << "an entry without pixels keeps its name";
    EXPECT_EQ(m.GetImageID(3), 42);
    EXPECT_EQ(m.GetParams(3)->ImageIndex(), 3);

    // Assigning a container to itself changes nothing; another raises on a foreign class.
    m.Assign(&m);
    EXPECT_EQ(m.Count(), 6);
    TRSMultiBitmap copy(&m);
    EXPECT_EQ(copy.Count(), 6);
    EXPECT_FALSE(copy.Modified());
    TStringList notAnImage;
    EXPECT_THROW(copy.Assign(&notAnImage), ERSException);
}

TEST_F(MultiBitmap, VirtualModeAsksTheEvent) {
    TRSMultiBitmap m;
    // The temporary bitmap is freed at the end of this statement, so the container has to keep
    // pixels of its own. This real entry does not show in the count once the container is virtual.
    m.AppendImage(Solid(3, 3, Rgb(1, 2, 3), Rgb(0, 0, 0)).get());
    m.SetVirtualCount(5);
    m.SetIsVirtual(true);
    // One event serves several questions, and img and p are null when a caller does not want them,
    // hence the two tests. The size depends on the index, so entry 3 answers 10 + 3 = 13.
    m.OnGetVirtual = [](TObject*, int32_t idx, int32_t& w, int32_t& h, TRSBitmap* img, TIOParams* p) {
        w = 10 + idx;
        h = 20;
        if (img)
            img->Allocate(w, h, TRSPixelFormat::rs8g);
        if (p)
            p->SetImageIndex(idx * 2);
    };
    EXPECT_EQ(m.Count(), 5);
    EXPECT_EQ(m.GetImageWidth(3), 13);
    EXPECT_EQ(m.GetParams(2)->ImageIndex(), 4);
    // The result is the count, 5, the index a new entry would have had. It does not prove that
    // anything was stored.
    EXPECT_EQ(m.AppendImage(Solid(2, 2, Rgb(0, 0, 0), Rgb(0, 0, 0)).get()), 5);
    EXPECT_EQ(m.Count(), 5) << "a virtual container adds no bitmap";
    EXPECT_EQ(m.GetImageHash(0), "");
    // These three work on the stored list, which a virtual container does not use, so they raise
    // instead of quietly doing nothing.
    EXPECT_THROW(m.Read("x.tif"), ERSException);
    EXPECT_THROW(m.RemoveDuplicates(), ERSException);
    EXPECT_THROW(m.MoveImage(0, 1), ERSException);
}

TEST_F(MultiBitmap, UpdateLockCounts) {
    TRSMultiBitmap m;
    m.LockUpdate();
    m.LockUpdate();
    // The result is the number of locks still held. One unlock too many stays at 0, so a later
    // lock does not start from a negative count.
    EXPECT_EQ(m.UnlockUpdate(), 1);
    EXPECT_EQ(m.UnlockUpdate(), 0);
    EXPECT_EQ(m.UnlockUpdate(), 0);
}

// ---- snapshots ----

// A container with every kind of value a snapshot keeps.
void FillSample(TRSMultiBitmap& m) {
    const TRGB colours[] = {Rgb(200, 30, 30), Rgb(30, 200, 30), Rgb(30, 30, 200)};
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t idx = m.AppendImage(Solid(6 + i, 5, colours[i], Rgb(9, 9, 9)).get());
        // The last two bytes are one accented letter in UTF-8, which shows that text outside ASCII
        // survives the round trip.
        m.SetImageTopText(idx, "top " + std::to_string(i) + " \xc3\xa9");
        m.SetImageInfoText(idx, "info");
        m.SetImageBottomText(idx, "bottom");
        m.SetImageTag(idx, 100 + i);
        // 40.5, 81 and 121.5 have exact binary forms, so the reloaded values can be compared with
        // plain equality.
        m.SetImageDelayTime(idx, 40.5 * (i + 1));
        m.SetImageChecked(idx, i == 1);
        m.GetParams(idx)->SetImageIndex(i);
        m.GetParams(idx)->SetDpiX(72 + i);
    }
    m.AppendImage(); // an entry without pixels
    m.SetImageFileName(3, "/pics/scan.tif::4");
    m.SetImageID(3, 77);
    m.GetImageDictionary(0)->Insert("author", "A. N. Other");
}

void ExpectSample(TRSMultiBitmap& m, const TRSMultiBitmap& orig, bool params) {
    ASSERT_EQ(m.Count(), 4);
    // The cast lets the getters be called on the original. They may fill in a cached hash there,
    // but they leave the content alone.
    auto& o = const_cast<TRSMultiBitmap&>(orig);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m.GetImageTopText(i), o.GetImageTopText(i));
        EXPECT_EQ(m.GetImageInfoText(i), o.GetImageInfoText(i));
        EXPECT_EQ(m.GetImageBottomText(i), o.GetImageBottomText(i));
        EXPECT_EQ(m.GetImageTag(i), o.GetImageTag(i));
        EXPECT_EQ(m.GetImageDelayTime(i), o.GetImageDelayTime(i));
        EXPECT_EQ(m.GetImageChecked(i), o.GetImageChecked(i));
        // The field keeps the whole name with its frame suffix, whatever the getter does with it.
        EXPECT_EQ(m.GetImageInfo(i)->Filename, o.GetImageInfo(i)->Filename);
        EXPECT_EQ(m.GetImageInfo(i)->ID, o.GetImageInfo(i)->ID);
        if (i < 3) {
            EXPECT_EQ(m.GetImageHash(i), o.GetImageHash(i)) << i;
            // The sample sets 72, 73 and 74. A snapshot saved without parameters cannot bring
            // these back, so the reloaded entry has the default of 300.
            EXPECT_EQ(m.GetParams(i)->DpiX(), params ? 72 + i : 300) << i;
        }
    }
    ASSERT_NE(m.GetImageDictionary(0)->Get("author"), nullptr);
    EXPECT_EQ(m.GetImageDictionary(0)->GetString("author"), "A. N. Other");
}

std::vector<uint8_t> Saved(TRSMultiBitmap& m, TRSSaveSnapshotOptions o) {
    TBytesStream s;
    m.SaveSnapshot(s, o);
    return s.TakeBytes();
}

TEST_F(MultiBitmap, SnapshotsReloadEverythingTheyKeep) {
    using enum TRSSaveSnapshotOption;
    TRSMultiBitmap orig;
    FillSample(orig);
    const TRSSaveSnapshotOptions cases[] = {
        {}, {rsssoCompressed}, {rsssoSaveIOParams}, {rsssoCompressed, rsssoSaveIOParams}};
    for (const auto& o : cases) {
        const std::vector<uint8_t> bytes = Saved(orig, o);
        ASSERT_GT(bytes.size(), 30u);
        // The header is a length of 4 bytes, 16 characters, a version byte, a class identifier of
        // 4 bytes and the compression flag, 26 bytes in all. It is never compressed itself, so
        // these offsets hold for all four cases.
        EXPECT_EQ(GetInt32LE(bytes.data()), 16);
        EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 20), "MULTIBMPSNAPSHOT");
        EXPECT_EQ(bytes[20], 94);
        EXPECT_EQ(GetInt32LE(bytes.data() + 21), 102);
        EXPECT_EQ(bytes[25], o.Contains(rsssoCompressed) ? 1 : 0);
        WriteFuzzSeed("mbsnapshot",
                      "sample-" + std::to_string(o.Contains(rsssoCompressed)) +
                          std::to_string(o.Contains(rsssoSaveIOParams)),
                      bytes);

        TRSMultiBitmap back;
        // If the load appended instead of replacing, the count in ExpectSample would be 5, not 4.
        back.AppendImage(); // replaced by the load
        TRSMemStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
        ASSERT_TRUE(back.LoadSnapshot(s));
        ExpectSample(back, orig, o.Contains(rsssoSaveIOParams));
        // A stream that cannot tell its size and hands out a few bytes at a time reads the
        // same container.
        TRSMultiBitmap piped;
        PipeStream pipe(bytes, 7);
        ASSERT_TRUE(piped.LoadSnapshot(pipe));
        ExpectSample(piped, orig, o.Contains(rsssoSaveIOParams));
        // and writes what the container read from memory writes.
        EXPECT_EQ(Saved(piped, o), Saved(back, o));
    }

    // The file forms.
    TempDir dir;
    orig.SaveSnapshot(dir.File("s.snap"), {rsssoCompressed});
    TRSMultiBitmap fromFile;
    ASSERT_TRUE(fromFile.LoadSnapshot(dir.File("s.snap")));
    ExpectSample(fromFile, orig, false);
}

TEST_F(MultiBitmap, CompressedSnapshotBodyIsOneZlibStream) {
    std::string py;
    ASSERT_TRUE(FoundPython("zlib", py));
    TRSMultiBitmap orig;
    FillSample(orig);
    TempDir dir;
    const std::string file = dir.File("c.snap");
    orig.SaveSnapshot(file, {TRSSaveSnapshotOption::rsssoCompressed});
    const std::vector<uint8_t> plain = Saved(orig, {});
    // Python inflates everything after the flag byte; it must equal the plain body.
    const std::string script = "import sys, zlib\n"
                               "d = open(sys.argv[1], 'rb').read()\n"
                               "sys.stdout.buffer.write(zlib.decompress(d[26:]))\n";
    std::string out;
    ASSERT_EQ(RunToolCapture({py, "-c", script, file}, out), 0);
    // The first 26 bytes are the header, which both forms write uncompressed, so the comparison
    // starts behind it on both sides.
    ASSERT_EQ(out.size(), plain.size() - 26);
    EXPECT_EQ(0, std::memcmp(out.data(), plain.data() + 26, out.size()));
}

// Builds a plain snapshot by hand: header, count, params flag, an empty image list or the
// given one, then the given record bytes.
std::vector<uint8_t> Hand(int32_t count, const std::vector<uint8_t>& after, uint8_t version = 94,
                          int32_t classId = 102) {
    TBytesStream s;
    WriteAnsiStringToStream(s, "MULTIBMPSNAPSHOT");
    WriteByte(s, version);
    // From version 93 on the class identifier follows the version. Below that its 4 bytes are
    // absent and everything after them moves forward.
    if (version >= 93)
        WriteInt32LE(s, classId);
    WriteByte(s, 0);
    WriteInt32LE(s, count);
    WriteByte(s, 0);
    s.WriteBuffer(after.data(), static_cast<int64_t>(after.size()));
    return s.TakeBytes();
}

std::vector<uint8_t> EmptyImageList() {
    // The real writer produces the empty list, so the hand-made snapshots stay in step with the
    // list's own format.
    TRSVirtualImageList l("T", false);
    TBytesStream s;
    l.SaveToStream(s, {}, nullptr);
    return s.TakeBytes();
}

TEST_F(MultiBitmap, HostileSnapshotsFailWithoutHarm) {
    TRSMultiBitmap orig;
    FillSample(orig);
    std::vector<uint8_t> good = Saved(orig, {});
    const std::vector<uint8_t> list = EmptyImageList();

    // One record with an image index: -1 reads, 0 does not (the list is empty).
    auto record = [](int32_t imageIndex, int32_t nameUnits, uint8_t checked = 0) {
        TBytesStream s;
        WriteInt32LE(s, imageIndex);
        WriteInt32LE(s, 0);         // background
        // Just the length is written, with no text after it. Any value above 0 therefore claims
        // bytes that the record does not have.
        WriteInt32LE(s, nameUnits); // file name
        WriteInt32LE(s, 0);         // ID
        WriteDoubleLE(s, 0);
        WriteInt32LE(s, 0);
        for (int i = 0; i < 3; ++i)
            WriteInt32LE(s, 0);
        WriteByte(s, checked);
        WriteInt32LE(s, 0);
        return s.TakeBytes();
    };
    auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<uint8_t> compressedGood = Saved(orig, {TRSSaveSnapshotOption::rsssoCompressed});
    std::vector<uint8_t> damaged = compressedGood;
    // Byte 40 lies behind the 26-byte header, inside the zlib stream. Flipping all its bits is
    // certain to change it, whatever it was.
    damaged[40] ^= 0xFF;
    std::vector<uint8_t> truncated(good.begin(), good.end() - 7);
    // A byte of the header or body set to another value.
    auto with = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    // The count fills bytes 26 to 29, which puts the params flag at 30. That second offset is
    // valid in a plain snapshot only, as in a compressed one it falls inside the zlib stream.
    constexpr size_t kCompressedByte = 25, kParamsByte = 30;
    const std::vector<uint8_t> paramsGood = Saved(orig, {TRSSaveSnapshotOption::rsssoSaveIOParams});

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // A stream turned away by its header must not cost the user the current content. One that
        // passes the header and fails later leaves the container empty.
        bool foreign; // the container is left as it was
        bool ok;
    };
    const Case cases[] = {
        {"well-formed hand record", Hand(1, cat(list, record(-1, 0))), false, true},
        {"another magic",
         [&] {
             auto b = good;
             b[5] = 'X';
             return b;
         }(),
         true, false},
        {"class identifier 101", Hand(0, list, 94, 101), true, false},
        {"a future version", Hand(0, list, 95), true, false},
        {"2^31 - 1 entries claimed", Hand(0x7FFFFFFF, list), false, false},
        {"a negative count", Hand(-5, list), false, false},
        {"image index beyond the list", Hand(1, cat(list, record(0, 0))), false, false},
        {"a name longer than the stream", Hand(1, cat(list, record(-1, 0x40000000))), false, false},
        {"truncated", truncated, false, false},
        {"damaged zlib body", damaged, false, false},
        {"nothing at all", {}, true, false},
        // A Boolean byte other than 0 or 1, and streams that end early.
        {"a checked entry", Hand(1, cat(list, record(-1, 0, 1))), false, true},
        {"Checked byte 2", Hand(1, cat(list, record(-1, 0, 2))), false, false},
        {"compressed byte 2", with(good, kCompressedByte, 2), false, false},
        {"params byte 2", with(paramsGood, kParamsByte, 2), false, false},
        {"params byte 1 with no params after", with(good, kParamsByte, 1), false, false},
        {"compressed, cut short", std::vector<uint8_t>(compressedGood.begin(), compressedGood.end() - 9),
         false, false},
        {"nothing after the header", std::vector<uint8_t>(good.begin(), good.begin() + kCompressedByte),
         false, false},
    };
    for (const Case& c : cases) {
        // Each from a stream that knows its size and from one that does not.
        for (const bool piped : {false, true}) {
            SCOPED_TRACE(piped ? "piped" : "in memory");
            TRSMultiBitmap m;
            m.AppendImage();
            // The tag marks the entry that was there before, so that an untouched container can be
            // told from one that was refilled with a single entry.
            m.SetImageTag(0, 5);
            TRSMemStream mem(c.bytes.data(), static_cast<int64_t>(c.bytes.size()));
            PipeStream pipe(c.bytes, 5);
            // The cast gives both branches the common type TStream&. Without it the two stream
            // classes would have no shared type for the conditional.
            EXPECT_EQ(m.LoadSnapshot(piped ? static_cast<TStream&>(pipe) : mem), c.ok) << c.name;
            if (c.foreign) {
                EXPECT_EQ(m.Count(), 1) << c.name;
                EXPECT_EQ(m.GetImageTag(0), 5) << c.name;
            } else if (!c.ok) {
                EXPECT_EQ(m.Count(), 0) << c.name;
            }
        }
        // The seed is named after the position of its case in the array, so a case added in the
        // middle renumbers the files after it.
        WriteFuzzSeed("mbsnapshot", std::string("hostile-") + std::to_string(&c - cases), c.bytes);
    }

    // Two entries that name one image would share a handle: refused.
    TRSMultiBitmap one;
    one.AppendImage(Solid(3, 3, Rgb(1, 2, 3), Rgb(0, 0, 0)).get());
    TBytesStream img;
    // The list is saved on its own, with one image at index 0, to be joined to records written by
    // hand.
    one.RS_ImageList()->SaveToStream(img, {}, nullptr);
    const std::vector<uint8_t> oneList = img.TakeBytes();
    const std::vector<uint8_t> shared = Hand(2, cat(cat(oneList, record(0, 0)), record(0, 0)));
    TRSMultiBitmap m;
    TRSMemStream s(shared.data(), static_cast<int64_t>(shared.size()));
    EXPECT_FALSE(m.LoadSnapshot(s));
    // The first record is valid by itself, but it must not stay behind when the second one is
    // refused.
    EXPECT_EQ(m.Count(), 0);
    WriteFuzzSeed("mbsnapshot", "shared-image", shared);
}

} // namespace rs::test::multibitmap_test
