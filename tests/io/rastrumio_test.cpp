// The I/O component itself: its state after construction, attachment to views and bitmaps
// (with a view double), the destruction of what it is attached to, notifications, the
// adaptation of save parameters, the JPEG metadata blocks, and the bitmap's Read, Write and
// LoadFromResource through the component.
#include "rastrumio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_util.h"
#include "rastrumio_test_util.h"
#include "rsannot.h"
#include "rsmarkers.h"
#include "rsresources.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsstreams.h"
#include "temp_dir.h"

namespace rs {
namespace rastrumio_test {

using namespace rs::test;
using enum TRSPixelFormat;

// Adds nothing to the fixture; it just groups the tests. Each test still starts with a fresh
// registry scope, kTestFormat registered and CodecState() reset, so counters such as Reads start
// at 0.
class RastrumIOCore : public RastrumIOFixture {};

// ---------------------------------------------------------------------------
// Construction and properties

TEST_F(RastrumIOCore, NewComponentWorksOnItsOwnEmptyBitmap) {
    TRastrumIO io;
    ASSERT_NE(io.RSBitmap(), nullptr);
    EXPECT_TRUE(io.RSBitmapCreated());
    EXPECT_TRUE(io.RSBitmap()->IsEmpty());
    EXPECT_EQ(io.AttachedRastrum(), nullptr);
    EXPECT_EQ(io.AttachedBitmap(), nullptr);
    EXPECT_EQ(io.AsyncRunning(), 0);
    EXPECT_EQ(io.ThreadsCount(), 0);
    EXPECT_EQ(io.ProgressTask(), TRSTask::rstUnknown);
    EXPECT_FALSE(io.Aborting());
    EXPECT_FALSE(io.StreamHeaders());
    // The component's own parameters, attached to it.
    EXPECT_EQ(io.Params().RastrumIO(), static_cast<IRSIOParamsOwner*>(&io));
}

TEST_F(RastrumIOCore, ParamsAreTheWorkingBitmapsOwnWhenEnabled) {
    TRSBitmap b;
    b.SetParamsEnabled(true);
    // The bitmap is declared before the component, so the component is destroyed first and still
    // finds its bitmap alive. The other tests keep the same order for views and bitmaps they
    // attach, except where the destruction of the view is the subject.
    auto io = TRastrumIO::CreateFromBitmap(&b);
    EXPECT_EQ(&io->Params(), b.Params());
    // Switching the bitmap's parameters off after the component was created checks that Params()
    // is resolved on each call: it must now return a set whose owner is the component.
    b.SetParamsEnabled(false);
    EXPECT_NE(&io->Params(), nullptr);
    EXPECT_EQ(io->Params().RastrumIO(), static_cast<IRSIOParamsOwner*>(io.get()));
}

TEST_F(RastrumIOCore, VersionIsReadOnlyAndProxySettingsAreProcessWide) {
    TRastrumIO a, b;
    const std::string v = a.RastrumVersion();
    EXPECT_FALSE(v.empty());
    // The setter accepts the value and drops it; the getter must still give the string read
    // before.
    a.SetRastrumVersion("9.9.9");
    EXPECT_EQ(a.RastrumVersion(), v);
    // The setting outlives both components, so the old value is kept and put back at the end.
    // Writing through one object and reading through the other shows that they share it.
    const std::string saved = GetGlobalSettings()->ProxyAddress();
    a.SetProxyAddress("proxy.example:3128");
    EXPECT_EQ(b.ProxyAddress(), "proxy.example:3128");
    b.SetProxyAddress(saved);
}

TEST_F(RastrumIOCore, PrintLogFileEmptyNameClosesAndCreatesNothing) {
    TempDir dir;
    const std::string log = dir.File("print.log");
    // Old content is needed here: without it, a truncated file could not be told from one that was
    // left alone.
    test::WriteAll(log, std::string("old"));
    TRastrumIO::SetPrintLogFile(log);
    EXPECT_EQ(TRastrumIO::PrintLogFile(), log);
    EXPECT_EQ(test::ReadAll(log), ""); // created empty (truncated)
    TRastrumIO::SetPrintLogFile("");
    EXPECT_EQ(TRastrumIO::PrintLogFile(), "");
    // The one entry is print.log. A second one would mean that the empty name was taken as a file
    // to create.
    EXPECT_EQ(dir.Entries().size(), 1u);
}

// ---------------------------------------------------------------------------
// Attachment

TEST_F(RastrumIOCore, AttachingAViewWorksOnItsBitmapAndFollowsIt) {
    TViewDouble view;
    TRastrumIO io;
    io.SetAttachedRastrum(&view);
    EXPECT_EQ(io.AttachedRastrum(), &view);
    EXPECT_EQ(io.RSBitmap(), view.Layers[0].get());
    EXPECT_FALSE(io.RSBitmapCreated());
    EXPECT_EQ(view.Registrations(), 1);

    // The view's current bitmap object changes: the component follows.
    view.Layers.push_back(std::make_unique<TRSBitmap>());
    // Goes through the setter because it fires rsctGeneral to the registered callbacks. Assigning
    // Current directly would change the layer without telling the component.
    view.SetLayersCurrent(1);
    EXPECT_EQ(io.RSBitmap(), view.Layers[1].get());

    // nil to AttachedRSBitmap is ignored while the view is attached, callback included.
    io.SetAttachedRSBitmap(nullptr);
    EXPECT_EQ(io.AttachedRastrum(), &view);
    EXPECT_EQ(view.Registrations(), 1);
    EXPECT_EQ(io.RSBitmap(), view.Layers[1].get());

    // nil to AttachedRastrum detaches and gives a fresh own bitmap.
    io.SetAttachedRastrum(nullptr);
    // Detaching has to undo both links: the view pointer and the registered callback. The new
    // bitmap must be neither of the two layers, which still belong to the view.
    EXPECT_EQ(io.AttachedRastrum(), nullptr);
    EXPECT_EQ(view.Registrations(), 0);
    EXPECT_TRUE(io.RSBitmapCreated());
    EXPECT_NE(io.RSBitmap(), view.Layers[0].get());
    EXPECT_NE(io.RSBitmap(), view.Layers[1].get());
}

TEST_F(RastrumIOCore, LoadAfterDetachingFillsTheOwnBitmap) {
    auto src = MakeTestBitmap();
    const std::string f = MakeFile("a.timg", *src);
    TViewDouble view;
    TRastrumIO io;
    io.SetAttachedRastrum(&view);
    io.SetAttachedRastrum(nullptr);
    ASSERT_TRUE(io.LoadFromFile(f, kTestFormat));
    EXPECT_EQ(PixelBytes(*io.RSBitmap()), PixelBytes(*src));
    // The layer was empty from the start, so any pixels here would mean that the load still went
    // to the former view.
    EXPECT_TRUE(view.Layers[0]->IsEmpty());
}

TEST_F(RastrumIOCore, AForeignBitmapDetachesTheView) {
    TViewDouble view;
    TRSBitmap foreign;
    TRastrumIO io;
    io.SetAttachedRastrum(&view);
    // Attaching a bitmap that does not belong to the view replaces the view as the target. The
    // callback must go as well, or later changes of the view would pull the component back to the
    // view's layer.
    io.SetAttachedRSBitmap(&foreign);
    EXPECT_EQ(io.AttachedRastrum(), nullptr);
    EXPECT_EQ(view.Registrations(), 0);
    EXPECT_EQ(io.RSBitmap(), &foreign);
    EXPECT_FALSE(io.RSBitmapCreated());
}

TEST_F(RastrumIOCore, DestroyedViewLeavesTheComponentOnAFreshOwnBitmap) {
    auto src = MakeTestBitmap();
    const std::string f = MakeFile("a.timg", *src);
    TRastrumIO io;
    {
        // The double's destructor fires rsctDestroying and then calls BeforeDestruction. Its
        // layers are members and die after the destructor body, so they still exist while the
        // component is being told.
        TViewDouble view;
        io.SetAttachedRastrum(&view);
        ASSERT_EQ(io.RSBitmap(), view.Layers[0].get());
    }
    // The view and its bitmap are gone; the component must not touch them.
    EXPECT_EQ(io.AttachedRastrum(), nullptr);
    EXPECT_TRUE(io.RSBitmapCreated());
    // Loading is the real proof: it writes pixels, which would hit freed memory if the component
    // still held the layer.
    ASSERT_TRUE(io.LoadFromFile(f, kTestFormat));
    EXPECT_EQ(PixelBytes(*io.RSBitmap()), PixelBytes(*src));
}

TEST_F(RastrumIOCore, DestroyedViewWithoutItsCallbackIsForgottenThroughFreeNotification) {
    // A view that only gives the component's free notification (no change callback).
    TRastrumIO io;
    auto view = std::make_unique<TViewDouble>();
    // The double numbers its registrations from 1, and attaching registers one callback, so this
    // one gets the handle 1 that is removed below.
    io.SetAttachedRastrum(view.get());
    // Drop the registration so that only the component link reports the destruction.
    view->RemoveBitmapChangeEvent(reinterpret_cast<void*>(intptr_t{1}));
    // With no callback left, FireChange in the destructor calls nobody, and BeforeDestruction is
    // the remaining way for the component to learn that the view is going.
    view.reset();
    EXPECT_EQ(io.AttachedRastrum(), nullptr);
    EXPECT_TRUE(io.RSBitmapCreated());
    ASSERT_NE(io.RSBitmap(), nullptr);
    EXPECT_TRUE(io.RSBitmap()->IsEmpty());
}

TEST_F(RastrumIOCore, DestroyedComponentUnregistersFromTheView) {
    TViewDouble view;
    {
        TRastrumIO io;
        io.SetAttachedRastrum(&view);
        EXPECT_EQ(view.Registrations(), 1);
    }
    EXPECT_EQ(view.Registrations(), 0);
    // The double would call each callback still registered. One left behind by the component would
    // run here on an object that no longer exists.
    view.FireChange(TRSChangeType::rsctGeneral); // nobody left to call
}

TEST_F(RastrumIOCore, LegacyViewImageIsWrappedInAnOwnBitmap) {
    TBitmap legacy(4, 3, TPixelFormat::pf24bit);
    TViewDouble view;
    // With no layers GetRSBitmap() returns nullptr, so the image in Legacy is all the view has to
    // offer.
    view.Layers.clear();
    view.Legacy = &legacy;
    TRastrumIO io;
    io.SetAttachedRastrum(&view);
    EXPECT_TRUE(io.RSBitmapCreated());
    EXPECT_EQ(io.AttachedBitmap(), &legacy);
    // The created TRSBitmap works on the pixels of the TBitmap and holds no copy. That is why
    // RSBitmapCreated() is true here although a view is attached.
    EXPECT_EQ(io.RSBitmap()->Location(), TRSLocation::rsTBitmap);
    EXPECT_EQ(io.RSBitmap()->Width(), 4);
    EXPECT_EQ(io.GetBitmap(), &legacy);
}

TEST_F(RastrumIOCore, AttachedClassLibraryBitmapReceivesTheLoad) {
    auto src = MakeTestBitmap(6, 4);
    const std::string f = MakeFile("a.timg", *src);
    // Deliberately smaller than the 6 x 4 source, so the size checks below show that the load
    // resized the caller's bitmap itself.
    TBitmap target(2, 2, TPixelFormat::pf24bit);
    auto io = TRastrumIO::CreateFromBitmap(&target);
    EXPECT_EQ(io->AttachedBitmap(), &target);
    ASSERT_TRUE(io->LoadFromFile(f, kTestFormat));
    EXPECT_EQ(target.Width(), 6);
    EXPECT_EQ(target.Height(), 4);
    // PixelBytes takes a TRSBitmap, so the target is wrapped to read its rows in the same form as
    // the source.
    TRSBitmap check(&target);
    EXPECT_EQ(PixelBytes(check), PixelBytes(*src));
}

TEST_F(RastrumIOCore, ShapeLayerCurrentSelectsLayerZeroAndNoImageRaises) {
    auto src = MakeTestBitmap();
    const std::string f = MakeFile("a.timg", *src);
    TViewDouble view;
    view.Layers.push_back(nullptr); // a shape layer
    // Set directly because nothing is attached yet; the component first sees the view with the
    // shape layer already current.
    view.Current = 1;
    TRastrumIO io;
    io.SetAttachedRastrum(&view);
    ASSERT_TRUE(io.LoadFromFile(f, kTestFormat));
    // The load itself moved the view from layer 1, which has no bitmap, to layer 0 and then filled
    // that one.
    EXPECT_EQ(view.Current, 0);
    EXPECT_EQ(PixelBytes(*view.Layers[0]), PixelBytes(*src));

    view.Layers[0].reset(); // no layer holds an image
    // The load left Current at 0, so selecting 1 is a real change and fires the event. That makes
    // the component look again and drop its pointer to the layer just deleted. Selecting 0 would
    // return early and tell it nothing.
    view.SetLayersCurrent(1);
    try {
        io.LoadFromFile(f, kTestFormat);
        FAIL() << "no exception";
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "Active layer does not contain bitmap");
    }
}

TEST_F(RastrumIOCore, BackgroundFollowsTheViewAndChangesItOnlyWhenAllowed) {
    TViewDouble view;
    view.Back = 0x112233;
    TRastrumIO io;
    // Without a view the component keeps a colour of its own; once a view is attached, the getter
    // reports the view's colour instead.
    io.SetBackground(0x445566);
    EXPECT_EQ(io.Background(), 0x445566);
    io.SetAttachedRastrum(&view);
    EXPECT_EQ(io.Background(), 0x112233);
    io.SetBackground(0x778899);
    EXPECT_EQ(view.Back, 0x112233); // ChangeBackground is off
    io.SetChangeBackground(true);
    io.SetBackground(0x778899);
    EXPECT_EQ(view.Back, 0x778899);
    // ChangeBackground is still on at this point, so it is the multi-image flag alone that blocks
    // the change.
    view.MultiView = true;
    io.SetBackground(0x010101);
    EXPECT_EQ(view.Back, 0x778899); // never a multi-image view's
}

// ---------------------------------------------------------------------------
// Notifications

TEST_F(RastrumIOCore, LoadNotifiesTheViewOnTheMainThread) {
    auto src = MakeTestBitmap();
    const std::string f = MakeFile("a.timg", *src);
    TViewDouble view;
    TRastrumIO io;
    io.SetAttachedRastrum(&view);
    std::vector<int32_t> progress;
    int finished = 0;
    // Sender is checked only for not being null here, while OnFinishWork below must pass the
    // component itself.
    io.OnProgress = [&](TObject* Sender, int32_t p) {
        EXPECT_NE(Sender, nullptr);
        progress.push_back(p);
    };
    io.OnFinishWork = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &io);
        ++finished;
    };
    ASSERT_TRUE(io.LoadFromFile(f, kTestFormat));
    EXPECT_EQ(finished, 1);
    ASSERT_FALSE(progress.empty());
    // The test reader reports (y + 1) * 100 / h after each row, so the 5 rows give 20, 40, 60, 80
    // and 100.
    EXPECT_EQ(progress.back(), 100);
    // Comparing the whole log fixes the order and also rules out extra calls, such as a posted
    // notice or a second update. The double adds " io" when the sender is a TRastrumIO.
    const std::vector<std::string> expected = {"IOUpdate", "ImageChange 0", "ImageLoaded io"};
    EXPECT_EQ(view.Log, expected);
    // The double starts with ModifiedFlag set to true, so false can come only from the load.
    EXPECT_FALSE(view.ModifiedFlag); // one layer: cleared
    EXPECT_EQ(view.Task, TRSTask::rstUnknown);
    EXPECT_EQ(io.ProgressTask(), TRSTask::rstUnknown);
    EXPECT_FALSE(view.Layers[0]->Modified());
}

TEST_F(RastrumIOCore, ViewThatLoadsAsynchronouslyIsWaitedFor) {
    // Makes the test codec serve built-in code 11, so LoadFromFileTGA reads a file that holds
    // TESTIMG bytes under a .tga name.
    InstallTestCodec(11);
    auto src = MakeTestBitmap();
    const std::string tga = MakeFile("a.tga", *src);
    TViewDouble view;
    view.Loading = true;
    TRastrumIO io;
    io.SetAttachedRastrum(&view);
    ASSERT_TRUE(io.LoadFromFileTGA(tga));
    ASSERT_FALSE(view.Log.empty());
    // The wait has to come before any other call to the view; what follows it in the log does not
    // matter here.
    EXPECT_EQ(view.Log.front(), "WaitForImageReady");
}

TEST_F(RastrumIOCore, AsyncModeWithAnOwnBitmapRunsSynchronously) {
    auto src = MakeTestBitmap();
    const std::string f = MakeFile("a.timg", *src);
    TRastrumIO io;
    io.SetAsyncMode(true);
    // The pixels are compared straight after the call, without waiting. That holds only if the
    // load has ended by the time it returns, in spite of AsyncMode.
    EXPECT_TRUE(io.LoadFromFile(f, kTestFormat));
    EXPECT_EQ(PixelBytes(*io.RSBitmap()), PixelBytes(*src));
    io.WaitThreads(false); // nothing running: returns at once
    io.ResumeThreads();
    EXPECT_EQ(io.AsyncRunning(), 0);
}

// ---------------------------------------------------------------------------
// Save parameters from the pixel format

TEST_F(RastrumIOCore, AdaptParamsToBitmapFollowsThePixelFormat) {
    using J = TIOJPEGColorspace;
    using T = TIOTIFFPhotometInterpret;
    // One row per bitmap format and file type code: the parameters expected after
    // AdaptParamsToBitmap. Bits are per sample, so rs48RGB gives 16 x 3 for code 1 but 8 x 3 for
    // code 2.
    struct Case {
        TRSPixelFormat pf;
        int32_t code, bits, samples;
        J jpeg;
        TIOJ2000ColorSpace j2k;
        T tiff;
    };
    const Case cases[] = {
        {rs1g, 1, 1, 1, J::ioJPEG_GRAYLEV, TIOJ2000ColorSpace::ioJ2000_GRAYLEV, T::ioTIFF_BLACKISZERO},
        {rs8p, 1, 8, 1, J::ioJPEG_YCbCr, TIOJ2000ColorSpace::ioJ2000_RGB, T::ioTIFF_RGBPALETTE},
        {rs16g, 1, 16, 1, J::ioJPEG_GRAYLEV, TIOJ2000ColorSpace::ioJ2000_GRAYLEV, T::ioTIFF_BLACKISZERO},
        {rsCMYK, 1, 8, 4, J::ioJPEG_CMYK, TIOJ2000ColorSpace::ioJ2000_RGB, T::ioTIFF_CMYK},
        {rs48RGB, 1, 16, 3, J::ioJPEG_YCbCr, TIOJ2000ColorSpace::ioJ2000_RGB, T::ioTIFF_RGB},
        {rs48RGB, 2, 8, 3, J::ioJPEG_YCbCr, TIOJ2000ColorSpace::ioJ2000_RGB,
         T::ioTIFF_RGB}, // GIF caps at 8 x 3
        {rsCMYK, 4, 8, 3, J::ioJPEG_CMYK, TIOJ2000ColorSpace::ioJ2000_RGB, T::ioTIFF_CMYK}, // PCX too
        {rsCIELab, 1, 8, 3, J::ioJPEG_YCbCr, TIOJ2000ColorSpace::ioJ2000_RGB, T::ioTIFF_CIELAB},
        {rs32RGB, 1, 8, 4, J::ioJPEG_YCbCr, TIOJ2000ColorSpace::ioJ2000_RGB, T::ioTIFF_RGB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatName(c.pf) + " code " + std::to_string(c.code));
        TRSBitmap b(2, 2, c.pf);
        auto io = TRastrumIO::CreateFromBitmap(&b);
        // The code limits just the sample layout. For rsCMYK, code 4 lowers the samples from 4 to
        // 3, yet the JPEG colour space and the TIFF photometric value stay CMYK.
        io->AdaptParamsToBitmap(c.code);
        const TIOParams& p = io->Params();
        EXPECT_EQ(p.BitsPerSample(), c.bits);
        EXPECT_EQ(p.SamplesPerPixel(), c.samples);
        EXPECT_EQ(p.JPEG_ColorSpace(), c.jpeg);
        EXPECT_EQ(p.TIFF_JPEGColorSpace(), c.jpeg);
        EXPECT_EQ(p.J2000_ColorSpace(), c.j2k);
        EXPECT_EQ(p.TIFF_PhotometInterpret(), c.tiff);
        // Transparency handling is expected for rs32RGB alone; rsCMYK has four samples too and
        // must not switch it on.
        EXPECT_EQ(p.BMP_HandleTransparency(), c.pf == rs32RGB);
    }
}

// ---------------------------------------------------------------------------
// JPEG metadata blocks

// An APP13 payload: "Photoshop 3.0", then the 8BIM resources given (id, data).
std::vector<uint8_t> PhotoshopBlock(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& Resources) {
    // Thirteen characters and the closing zero make a 14-byte wrapper; the offsets in the tests
    // below count on that length.
    std::vector<uint8_t> b = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
    for (const auto& [id, data] : Resources) {
        // Eight bytes: the signature, the id with its high byte first, and two zeros for an empty
        // name padded to even length.
        const uint8_t head[] = {'8', 'B', 'I', 'M', static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id),
                                0,   0};
        b.insert(b.end(), head, head + sizeof head);
        const auto n = static_cast<uint32_t>(data.size());
        // The size has its high byte first as well: 16 bytes of data give 0, 0, 0, 16.
        const uint8_t len[] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                               static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        b.insert(b.end(), len, len + 4);
        b.insert(b.end(), data.begin(), data.end());
        // Odd data gets a zero byte so that the next resource starts at an even offset. The pad is
        // not counted in the size written above.
        if (data.size() % 2)
            b.push_back(0);
    }
    return b;
}

TEST_F(RastrumIOCore, ResolutionBlockGetsTheDpiOnlyWhenItHolds16Bytes) {
    for (size_t declared : {size_t{16}, size_t{12}}) {
        SCOPED_TRACE(declared);
        TIOParams p;
        p.SetDpiX(300);
        p.SetDpiY(150);
        // Filled with 0xAA so that bytes left alone can be told from bytes that were written,
        // zeros included.
        const std::vector<uint8_t> block = PhotoshopBlock({{0x03ED, std::vector<uint8_t>(declared, 0xAA)}});
        p.JPEG_MarkerList()->AddMarker(JPEG_APP13, block.data(), static_cast<uint16_t>(block.size()));
        UpdateJPEGResolutionBlock(p);
        const uint8_t* d = p.JPEG_MarkerList()->GetMarkerData(0);
        const size_t at = 14 + 12; // after the wrapper, the resource head and its size
        if (declared == 16) {
            // 300 is 0x012C and 150 is 0x0096. Each is stored as a 16.16 fixed-point number, high
            // byte first, hence the two zero bytes, and is followed by two 16-bit unit fields of
            // 1.
            const std::vector<uint8_t> expected = {0x01, 0x2C, 0, 0, 0, 1, 0, 1,
                                                   0x00, 0x96, 0, 0, 0, 1, 0, 1};
            EXPECT_EQ(std::vector<uint8_t>(d + at, d + at + 16), expected);
        } else {
            // With 12 bytes declared, writing 16 would run into whatever follows the resource, so
            // the whole block has to stay as it was.
            EXPECT_EQ(std::vector<uint8_t>(d, d + block.size()), block);
        }
    }
    // A signature at the very end of the marker (no room for anything after it).
    TIOParams p;
    // The signature and the resolution id match, but the marker ends right after them. The search
    // must not go on to read a name or size beyond the 7 bytes.
    const uint8_t tail[] = {'x', '8', 'B', 'I', 'M', 0x03, 0xED};
    p.JPEG_MarkerList()->AddMarker(JPEG_APP13, tail, sizeof tail);
    UpdateJPEGResolutionBlock(p);
    EXPECT_EQ(std::memcmp(p.JPEG_MarkerList()->GetMarkerData(0), tail, sizeof tail), 0);
}

TEST_F(RastrumIOCore, XMPBlocksRoundTripAndShortOrForeignDataIsNoBlock) {
    TIOParams p;
    p.SetXMP_Info("<x:xmpmeta>packet</x:xmpmeta>");
    const std::vector<uint8_t> blk = BuildXMPBlock(p);
    // The 29 bytes are the 28 characters of the signature and its closing zero; the packet follows
    // directly.
    ASSERT_EQ(blk.size(), 29 + p.XMP_Info().size());
    EXPECT_EQ(blk[28], 0);
    // The result is the offset of the packet in the block, not a yes or no; -1 means that the data
    // is no XMP block.
    EXPECT_EQ(IsXMPBlock(blk.data(), static_cast<int64_t>(blk.size())), 29);
    TIOParams q;
    ASSERT_TRUE(ReadXMPBlock(blk.data(), static_cast<int64_t>(blk.size()), q));
    EXPECT_EQ(q.XMP_Info(), p.XMP_Info());
    // Signature and zero are complete here, but not one byte of packet follows.
    EXPECT_EQ(IsXMPBlock(blk.data(), 29), -1); // fewer than 30 bytes
    std::vector<uint8_t> other = blk;
    other[5] = 'X';
    EXPECT_EQ(IsXMPBlock(other.data(), static_cast<int64_t>(other.size())), -1);
    // Long enough and with the right 28 characters, but byte 28 is 'a' where the zero must stand.
    std::vector<uint8_t> noZero(40, 'a');
    std::memcpy(noZero.data(), kXMPSignature, 28);
    EXPECT_EQ(IsXMPBlock(noZero.data(), static_cast<int64_t>(noZero.size())), -1);
    // A null pointer is refused even though the length claims 100 bytes.
    EXPECT_FALSE(ReadXMPBlock(nullptr, 100, q));
}

// The JPEG save assembles its markers: what the writer sees in the parameters.
class RastrumIOJpegMarkers : public RastrumIOFixture {
  protected:
    void SetUp() override {
        RastrumIOFixture::SetUp();
        // SaveToStreamJpeg then writes its pixels through the test codec, while the marker list is
        // still prepared by the component. TearDown of the fixture unregisters the code.
        InstallTestCodec(3);
    }
};

TEST_F(RastrumIOJpegMarkers, IPTCReplacesItsResourceAndKeepsTheResolutionBlock) {
    auto b = MakeTestBitmap();
    auto io = TRastrumIO::CreateFromBitmap(b.get());
    TIOParams& p = io->Params();
    // The second resource holds one IPTC entry: 0x1C starts it, 0x02 is the record, 0x78 is data
    // set 120, and 0x00 0x01 is the length of the text "a". The entry added below has the same
    // record and number, so finding "caption" shows that the old resource was replaced.
    const std::vector<uint8_t> app13 = PhotoshopBlock(
        {{0x03ED, std::vector<uint8_t>(16, 0)}, {0x0404, {0x1C, 0x02, 0x78, 0x00, 0x01, 'a'}}});
    p.JPEG_MarkerList()->AddMarker(JPEG_APP13, app13.data(), static_cast<uint16_t>(app13.size()));
    p.IPTC_Info()->AddStringItem(2, 120, "caption");
    p.SetXMP_Info("<xmp/>");
    TBytesStream s;
    io->SaveToStreamJpeg(s);
    ASSERT_FALSE(io->Aborting());
    // Refers to the list inside the parameters, not to a copy, so the same name shows the result
    // of the later saves too.
    TRSMarkerList& m = *p.JPEG_MarkerList();
    const int32_t i13 = m.IndexOf(JPEG_APP13);
    ASSERT_GE(i13, 0);
    TRSIPTCInfoList back;
    ASSERT_TRUE(back.LoadFromStandardBuffer(m.GetMarkerData(i13), m.GetMarkerLength(i13)));
    EXPECT_EQ(back.GetStrings(back.IndexOf(2, 120)), "caption");
    // Built with an explicit length because the payload contains zero bytes, at which a plain C
    // string would stop.
    const std::string payload(reinterpret_cast<const char*>(m.GetMarkerData(i13)), m.GetMarkerLength(i13));
    EXPECT_NE(payload.find(std::string("8BIM\x03\xED", 6)), std::string::npos); // resolution kept
    // The XMP block was appended as APP1.
    const int32_t i1 = m.IndexOf(JPEG_APP1);
    ASSERT_GE(i1, 0);
    TIOParams q;
    ASSERT_TRUE(ReadXMPBlock(m.GetMarkerData(i1), m.GetMarkerLength(i1), q));
    EXPECT_EQ(q.XMP_Info(), "<xmp/>");

    // An empty list marked changed removes the IPTC; a block left empty goes entirely.
    p.IPTC_Info()->Clear();
    p.IPTC_Info()->SetUserChanged(true);
    p.SetXMP_Info("");
    TBytesStream s2;
    io->SaveToStreamJpeg(s2);
    const int32_t j13 = m.IndexOf(JPEG_APP13);
    ASSERT_GE(j13, 0); // the resolution resource keeps the block
    const std::string left(reinterpret_cast<const char*>(m.GetMarkerData(j13)), m.GetMarkerLength(j13));
    EXPECT_EQ(left.find(std::string("8BIM\x04\x04", 6)), std::string::npos);
    EXPECT_EQ(m.IndexOf(JPEG_APP1), -1); // the XMP block went with the text

    m.Clear();
    // This time the IPTC resource is the only one. Removing it leaves nothing but the 14-byte
    // wrapper, and such a marker has to be dropped.
    const std::vector<uint8_t> only = PhotoshopBlock({{0x0404, {0x1C, 0x02, 0x78, 0x00, 0x01, 'a'}}});
    m.AddMarker(JPEG_APP13, only.data(), static_cast<uint16_t>(only.size()));
    p.IPTC_Info()->SetUserChanged(true);
    TBytesStream s3;
    io->SaveToStreamJpeg(s3);
    EXPECT_EQ(m.IndexOf(JPEG_APP13), -1);
}

TEST_F(RastrumIOJpegMarkers, AnnotationBlockIsAppendedOnceAndEXIFComesFromTheBuilder) {
    auto b = MakeTestBitmap();
    auto io = TRastrumIO::CreateFromBitmap(b.get());
    TIOParams& p = io->Params();
    const uint8_t layers[] = {1, 2, 3};
    p.DiverezUzuvo()->Data().WriteBuffer(layers, 3);
    TBytesStream s;
    io->SaveToStreamJpeg(s);
    // The second save starts from a marker list that already holds the block of the first one. It
    // must replace or recognise that block; otherwise the list would grow with every save.
    io->SaveToStreamJpeg(s);
    TRSMarkerList& m = *p.JPEG_MarkerList();
    int annot = 0;
    for (int32_t i = 0; i < m.Count(); ++i)
        if (TRSDiverezUzuvo::BufferContains(m.GetMarkerData(i), m.GetMarkerLength(i)))
            ++annot;
    EXPECT_EQ(annot, 1);

    // The builder is set for the whole process, not for this component. Its bytes begin with
    // "Exif" and two zeros, the head of an EXIF block in an APP1 marker.
    SetEXIFBlockBuilder([](TIOParams&) { return std::vector<uint8_t>{'E', 'x', 'i', 'f', 0, 0, 'I', 'I'}; });
    p.SetEXIF_HasEXIFData(true);
    io->SaveToStreamJpeg(s);
    io->SaveToStreamJpeg(s);
    int exif = 0;
    for (int32_t i = 0; i < m.Count(); ++i)
        if (m.GetMarkerType(i) == JPEG_APP1 && IsEXIFData(m.GetMarkerData(i), m.GetMarkerLength(i)))
            ++exif;
    EXPECT_EQ(exif, 1);
    // Put back before the test ends, since a builder left in place would also serve the tests that
    // run after this one. The checks above are EXPECTs, so a failed one does not skip this line.
    SetEXIFBlockBuilder(nullptr);
}

// ---------------------------------------------------------------------------
// The bitmap's Read, Write and LoadFromResource

TEST_F(RastrumIOCore, BitmapReadAndWriteGoThroughTheComponent) {
    TempDir dir;
    auto src = MakeTestBitmap(5, 3, rs8p);
    // A palette colour is set because the writer gets a converted image, in which palette entries
    // have already become pixel colours.
    src->SetPalette(7, TRGB{1, 2, 3});
    ASSERT_TRUE(src->Write(dir.File("p.timg"), kTestFormat));
    EXPECT_EQ(src->Filename(), dir.File("p.timg"));
    EXPECT_EQ(src->FileType(), kTestFormat);
    EXPECT_EQ(CodecState().WrittenFormat, rs24RGB); // a plug-in writer gets 24 bits
    EXPECT_EQ(src->PixelFormat(), rs8p);            // the caller's image stays

    TRSBitmap dst;
    TIOParams params;
    ASSERT_TRUE(dst.Read(dir.File("p.timg"), &params, false));
    EXPECT_EQ(dst.Width(), 5);
    // The file holds what the writer was given, so the image comes back with 24 bits and not as
    // rs8p. The later reads are therefore compared with dst, not with src.
    EXPECT_EQ(dst.PixelFormat(), rs24RGB);
    EXPECT_EQ(dst.FileType(), kTestFormat);
    EXPECT_EQ(params.FileType(), kTestFormat);
    EXPECT_EQ(params.Width(), 5);

    // A stream and a memory block.
    TBytesStream s;
    ASSERT_TRUE(src->Write(s, kTestFormat));
    // Writing leaves the position behind the image; reading starts at the current position, so the
    // stream is rewound first.
    s.SetPosition(0);
    TRSBitmap fromStream;
    // Passes 0 in place of a format code, so the format has to be found from the data itself.
    ASSERT_TRUE(fromStream.Read(s, 0));
    EXPECT_EQ(PixelBytes(fromStream), PixelBytes(dst));
    const std::vector<uint8_t> bytes = s.TakeBytes();
    TRSBitmap fromBuffer;
    ASSERT_TRUE(fromBuffer.Read(bytes.data(), static_cast<int64_t>(bytes.size()), kTestFormat));
    EXPECT_EQ(PixelBytes(fromBuffer), PixelBytes(dst));
    TRSBitmap bad;
    // Ten bytes cover the magic but not the 17-byte head, so the reader sets the abort flag and
    // Read returns false.
    EXPECT_FALSE(bad.Read(bytes.data(), 10, kTestFormat));
}

TEST_F(RastrumIOCore, BitmapReadRefreshesAnImageViewOwner) {
    auto src = MakeTestBitmap();
    const std::vector<uint8_t> bytes = TestImageBytes(*src);
    TViewDouble view;
    TRSBitmap b;
    b.RS_SetOwner(&view);
    ASSERT_TRUE(b.Read(bytes.data(), static_cast<int64_t>(bytes.size()), kTestFormat));
    // The change source is 2 here, while a load through an attached component gives 0, and no
    // ImageLoaded call is expected.
    const std::vector<std::string> expected = {"IOUpdate", "ImageChange 2"};
    EXPECT_EQ(view.Log, expected);
    TRSBitmap moved(std::move(b));
    // Moving a bitmap takes its owner along, so the new object still reports to the same view.
    EXPECT_EQ(moved.RS_Owner(), &view);
}

TEST_F(RastrumIOCore, BitmapLoadFromResourceMarksTheParametersAsResource) {
    auto src = MakeTestBitmap(4, 4);
    const std::vector<uint8_t> bytes = TestImageBytes(*src);
    RegisterResource("TESTIMAGE", RT_RCDATA, bytes);
    TRSBitmap b;
    // The name is registered in capitals and asked for in small letters: the lookup must ignore
    // case.
    b.LoadFromResource("testimage", RT_RCDATA, kTestFormat);
    UnregisterResource("TESTIMAGE", RT_RCDATA);
    // The codec state recorded the flag while the reader ran. On the bitmap it must be off again
    // afterwards, or the next ordinary load would look like one from a resource.
    EXPECT_TRUE(CodecState().ReadIsResource);
    EXPECT_FALSE(b.RS_IsResource());
    EXPECT_EQ(PixelBytes(b), PixelBytes(*src));
    // A resource that does not exist raises an exception here, whereas the component's own
    // LoadFromResource returns false and sets Aborting.
    EXPECT_THROW(b.LoadFromResource("NOSUCHIMAGE", RT_RCDATA, kTestFormat), EResNotFound);
}

TEST_F(RastrumIOCore, ComponentLoadFromResourceReadsAModuleResource) {
    // The raw data resource "DATA1" of the test module holds no image: the load fails
    // cleanly; the module's loader still saw the resource flag set.
    TRastrumIO io;
    EXPECT_FALSE(io.LoadFromResource(RS_TEST_DATA "/pe/res32.dll", "RCDATA", "DATA1", kTestFormat));
    EXPECT_TRUE(io.Aborting());
    // One read shows that the resource was found and handed to the reader, which then refused it
    // for lack of the TESTIMG magic.
    EXPECT_EQ(CodecState().Reads, 1);
    EXPECT_TRUE(CodecState().ReadIsResource);
    EXPECT_FALSE(io.Params().IsResource());
    // A missing module or resource: nothing to read.
    EXPECT_FALSE(io.LoadFromResource(RS_TEST_DATA "/pe/missing.dll", "RCDATA", "DATA1", kTestFormat));
    EXPECT_TRUE(io.Aborting());
    // The count stays at 1: this second failure happened before any reader was called.
    EXPECT_EQ(CodecState().Reads, 1);
}

} // namespace rastrumio_test
} // namespace rs
