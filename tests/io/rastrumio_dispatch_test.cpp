// The I/O component's front door and per-format methods, with a test format registered in
// the file-format registry (a plug-in code) and installed as the codec of built-in codes:
// loads and saves by file name, extension, content, stream, buffer; the stream block
// headers; unavailable and unsupported formats; atomic saves that fail half-way, hit a full
// disk or are killed; saves that leave the caller's image alone; header-only reading and
// frame navigation.
#include "rastrumio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "file_util.h"
#include "rastrumio_test_util.h"
#include "rsformats_records.h"
#include "rspdfwrite_records.h"
#include "rsstreams.h"
#include "temp_dir.h"

namespace rs {
namespace rastrumio_dispatch_test {

using namespace rs::test;
using enum TRSPixelFormat;

class RastrumIODispatch : public RastrumIOFixture {
  protected:
    // Counts the finish notifications of io.
    void CountFinish(TRastrumIO& io) {
        io.OnFinishWork = [this](TObject*) { ++fFinished; };
    }
    int fFinished = 0;
};

// ---------------------------------------------------------------------------
// Loading by name

TEST_F(RastrumIODispatch, LoadsByCodeByExtensionAndByContent) {
    auto src = MakeTestBitmap();
    const std::string f = MakeFile("a.timg", *src);
    const std::string dat = MakeFile("photo.dat", *src);
    struct Case {
        const char* what;
        std::function<bool(TRastrumIO&)> load;
    };
    const Case cases[] = {
        {"by code", [&](TRastrumIO& io) { return io.LoadFromFile(f, kTestFormat); }},
        {"by extension", [&](TRastrumIO& io) { return io.LoadFromFile(f, false); }},
        {"by content (code 0)", [&](TRastrumIO& io) { return io.LoadFromFile(dat, 0); }},
        {"auto", [&](TRastrumIO& io) { return io.LoadFromFileAuto(dat); }},
        {"format", [&](TRastrumIO& io) { return io.LoadFromFileFormat(f, kTestFormat); }},
        {"unknown extension, content checked", [&](TRastrumIO& io) { return io.LoadFromFile(dat, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRastrumIO io;
        CountFinish(io);
        fFinished = 0;
        ASSERT_TRUE(c.load(io));
        EXPECT_FALSE(io.Aborting());
        EXPECT_EQ(PixelBytes(*io.RSBitmap()), PixelBytes(*src));
        EXPECT_EQ(io.Params().FileType(), kTestFormat);
        EXPECT_EQ(fFinished, 1);
    }
}

TEST_F(RastrumIODispatch, UnknownExtensionWithoutContentCheckLoadsNothing) {
    auto src = MakeTestBitmap();
    const std::string dat = MakeFile("photo.dat", *src);
    TRastrumIO io;
    CountFinish(io);
    EXPECT_FALSE(io.LoadFromFile(dat, false));
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(fFinished, 1);
    EXPECT_EQ(CodecState().Reads, 0);
    EXPECT_TRUE(io.RSBitmap()->IsEmpty());
}

TEST_F(RastrumIODispatch, EmptyNamesAndUnknownContent) {
    TRastrumIO io;
    CountFinish(io);
    EXPECT_FALSE(io.LoadFromFile("", 0));
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(fFinished, 1);

    // An empty save name is refused and says so.
    io.SetAborting(false);
    fFinished = 0;
    io.SaveToFile("", 0);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(fFinished, 0);

    const std::string junk = fDir.File("junk.bin");
    test::WriteAll(junk, std::string(64, '\x11'));
    fFinished = 0;
    EXPECT_FALSE(io.LoadFromFile(junk, 0));
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(fFinished, 1);
    EXPECT_FALSE(io.LoadFromFileFormat(junk, 0));

    // A file that cannot be opened raises the stream's error with Aborting set.
    io.SetAborting(false);
    EXPECT_THROW(io.LoadFromFile(fDir.File("missing.timg"), kTestFormat), EFOpenError);
    EXPECT_TRUE(io.Aborting());
}

TEST_F(RastrumIODispatch, BadDataIsAFailedLoadNotAnException) {
    auto src = MakeTestBitmap();
    std::vector<uint8_t> bytes = TestImageBytes(*src);
    bytes.resize(bytes.size() - 5); // rows missing
    const std::string f = fDir.File("short.timg");
    test::WriteAll(f, bytes);
    TViewDouble view;
    TRastrumIO io;
    io.SetAttachedRastrum(&view);
    CountFinish(io);
    EXPECT_FALSE(io.LoadFromFile(f, kTestFormat));
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(fFinished, 1);
    // The view is still told (it shows what was read).
    EXPECT_NE(std::find(view.Log.begin(), view.Log.end(), "IOUpdate"), view.Log.end());
}

TEST_F(RastrumIODispatch, UnavailableAndUnsupportedFormats) {
    auto src = MakeTestBitmap();
    const std::string f = MakeFile("a.timg", *src);
    auto io = TRastrumIO::CreateFromBitmap(src.get());
    CountFinish(*io);

    // Built-in formats whose codec is not registered: loads fail, saves write nothing.
    EXPECT_FALSE(io->LoadFromFilePNG(f));
    EXPECT_TRUE(io->Aborting());
    EXPECT_EQ(fFinished, 1);
    for (const char* name : {"x.jpg", "x.cur", "x.xyz"}) {
        SCOPED_TRACE(name);
        io->SetAborting(false);
        io->SaveToFile(fDir.File(name), 0);
        EXPECT_TRUE(io->Aborting());
        EXPECT_FALSE(std::filesystem::exists(fDir.File(name)));
    }
    EXPECT_EQ(fDir.Entries().size(), 1u);
    TBytesStream s;
    io->SetAborting(false);
    EXPECT_FALSE(io->LoadFromStream(s, 17)); // PostScript has no reader
    EXPECT_TRUE(io->Aborting());

    // Formats of subsystems this build does not have: refused, nothing raised (the cases of
    // MissingSupportIsRefusedNeverWrittenAsAnotherFormat).
    // PostScript and PDF: their writers live above this library; without them nothing is
    // written and the component says so.
    for (const char* name : {"x.ps", "x.pdf"}) {
        io->SetAborting(false);
        io->SaveToFile(fDir.File(name), 0);
        EXPECT_TRUE(io->Aborting()) << name;
        EXPECT_FALSE(std::filesystem::exists(fDir.File(name))) << name;
    }
    EXPECT_FALSE(io->CanWriteFileType(17, false));
    EXPECT_THROW(io->CreatePDFFile(fDir.File("doc.pdf")), ERSException);
    EXPECT_THROW(io->CreatePSFile(fDir.File("doc.ps")), ERSException);
    // Vector objects without a view: the registry has no writer for them.
    io->SetAborting(false);
    io->SaveToFile(fDir.File("x.rsv"), 0);
    EXPECT_TRUE(io->Aborting());
    // With a view that is not the vector-object view: the invalid cast.
    TViewDouble view;
    TRastrumIO viewIO;
    viewIO.SetAttachedRastrum(&view);
    EXPECT_THROW(viewIO.SaveToFile(fDir.File("x.rsv"), 0), EInvalidCast);
}

// A program without the library of a format (its record, its writer, or the view a layer
// file is written from): a save by name is refused, says which library holds the format and
// writes nothing, even when the parameters name another format it could write; loads are
// false results, never exceptions. Both with the records of the formats library and the PDF
// writers present (their writers missing) and with those records gone, as in a program that
// links only the core.
TEST_F(RastrumIODispatch, MissingSupportIsRefusedNeverWrittenAsAnotherFormat) {
    auto src = MakeTestBitmap();
    const std::string timg = MakeFile("a.timg", *src);
    struct TCase {
        const char* Name;
        const char* Reason;
    };
    const TCase saves[] = {
        {"x.psd", "PSD support is in Rastrum::formats: link it and call rs::RegisterFormatsUnits()"},
        {"x.PSB", "PSD support is in Rastrum::formats"},
        {"x.jp2", "JPEG 2000 support is in Rastrum::formats"},
        {"x.j2k", "JPEG 2000 support is in Rastrum::formats"},
        {"x.dcm", "DICOM support is in Rastrum::formats"},
        {"x.pdf", "PDF support is in Rastrum::pdfwrite: link it and call rs::RegisterPDFWriteUnit()"},
        {"x.eps", "PostScript support is in Rastrum::pdfwrite"},
        {"x.svg", "SVG support is in Rastrum::layers: link it and call rs::RegisterSVGWriter()"},
        {"x.rsn", "Layer file support is in Rastrum::view"},
    };
    // The records of the two libraries as this test found them, given back at its end: a
    // record left behind changes how later tests detect and count PDF files.
    // Registering a record again installs its routines too, which the io tests' records are
    // without: each record's routines are given back as well.
    const bool hadFormats = FormatRecord(ft::PSD) != nullptr;
    const bool hadPDFWrite = FormatRecord(ft::PDF) != nullptr;
    std::vector<std::pair<int32_t, TRSIOCodec>> routines;
    for (const TRSFormatDescriptor* r : FormatRecords())
        routines.emplace_back(r->FileType, FindIOCodec(r->FileType));
    if (!hadFormats)
        RegisterFormatsRecords();
    if (!hadPDFWrite)
        RegisterPDFWriteRecords();
    for (const bool records : {true, false}) {
        if (!records) {
            UnregisterFormatsRecords();
            UnregisterPDFWriteRecords();
        }
        for (const TCase& c : saves) {
            SCOPED_TRACE(std::string(c.Name) + (records ? " (records present)" : " (records gone)"));
            auto io = TRastrumIO::CreateFromBitmap(src.get());
            // What a name of no known type would be written as: the test format, which has a writer.
            io->Params().SetFileType(kTestFormat);
            io->SaveToFile(fDir.File(c.Name), 0);
            EXPECT_TRUE(io->Aborting());
            EXPECT_NE(io->AbortReason().find(c.Reason), std::string::npos) << io->AbortReason();
            EXPECT_FALSE(std::filesystem::exists(fDir.File(c.Name)));
            // The next call starts without the reason.
            io->SaveToFile(fDir.File("ok.timg"), 0);
            EXPECT_FALSE(io->Aborting());
            EXPECT_EQ(io->AbortReason(), "");
        }
        auto io = TRastrumIO::CreateFromBitmap(src.get());
        // A video and a layer file by name and by code: false and Aborting, nothing raised.
        for (const auto& [name, code] : std::vector<std::pair<std::string, int32_t>>{
                 {"clip.avi", 0}, {"clip.wmv", 22}, {"clip.mpg", 23}, {"a.timg", 26}}) {
            SCOPED_TRACE(name);
            const std::string path = name == "a.timg" ? timg : fDir.File(name);
            if (name != "a.timg")
                WriteAll(path, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '});
            io->SetAborting(false);
            bool loaded = true;
            EXPECT_NO_THROW(loaded = io->LoadFromFile(path, code));
            EXPECT_FALSE(loaded);
            EXPECT_TRUE(io->Aborting());
        }
        // A PSD file by content without the formats library: the reason too.
        WriteAll(fDir.File("p.psd"), {'8', 'B', 'P', 'S', 0, 1});
        if (!records) {
            EXPECT_FALSE(io->LoadFromFile(fDir.File("p.psd"), 0));
            EXPECT_NE(io->AbortReason().find("PSD support is in Rastrum::formats"), std::string::npos)
                << io->AbortReason();
        }
    }
    if (hadFormats)
        RegisterFormatsRecords();
    if (hadPDFWrite)
        RegisterPDFWriteRecords();
    for (auto& [code, codec] : routines)
        RegisterIOCodec(code, std::move(codec));
    EXPECT_EQ(fDir.Entries().size(), 6u); // a.timg, ok.timg, the three videos and p.psd
}

TEST_F(RastrumIODispatch, BuiltInCodesWithoutAMethodUseTheirCodecThroughTheRegistry) {
    // Headerless pixels (21) have no file case in the dispatch: the registry path reads and
    // writes them through the codec registered for the code, and through nothing without one.
    auto src = MakeTestBitmap();
    auto io = TRastrumIO::CreateFromBitmap(src.get());
    const std::string f = fDir.File("pixels.raw");
    io->SaveToFile(f, 21);
    EXPECT_TRUE(io->Aborting());
    EXPECT_FALSE(std::filesystem::exists(f));
    InstallTestCodec(21);
    io->SaveToFile(f, 21);
    ASSERT_FALSE(io->Aborting());
    TRastrumIO reader;
    ASSERT_TRUE(reader.LoadFromFile(f, 21));
    EXPECT_EQ(PixelBytes(*reader.RSBitmap()), PixelBytes(*src));
    EXPECT_EQ(reader.Params().FileType(), 21);
    EXPECT_EQ(CodecState().DataLength, static_cast<int64_t>(TestImageBytes(*src).size()));
}

TEST_F(RastrumIODispatch, UnreachableAddressIsAFailedLoad) {
    TRastrumIO io;
    CountFinish(io);
    EXPECT_FALSE(io.LoadFromFile("http://127.0.0.1:1/picture.timg", 0));
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(fFinished, 1);
}

// ---------------------------------------------------------------------------
// Streams and buffers

TEST_F(RastrumIODispatch, StreamLoadReadsFromThePositionDetectionFound) {
    auto src = MakeTestBitmap();
    TBytesStream s;
    const uint8_t prefix[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    s.WriteBuffer(prefix, 10);
    const std::vector<uint8_t> img = TestImageBytes(*src);
    s.WriteBuffer(img.data(), static_cast<int64_t>(img.size()));
    s.WriteBuffer(prefix, 3); // something after the image
    s.SetPosition(10);
    TRastrumIO io;
    CountFinish(io);
    ASSERT_TRUE(io.LoadFromStream(s, 0));
    EXPECT_EQ(CodecState().ReadStart, 10);
    EXPECT_EQ(s.Position(), 10 + static_cast<int64_t>(img.size())); // where the reader stopped
    EXPECT_EQ(PixelBytes(*io.RSBitmap()), PixelBytes(*src));
    EXPECT_EQ(io.Params().FileName(), "");
    EXPECT_EQ(fFinished, 1);

    // Unknown content: false and Aborting, without a finish notification.
    s.SetPosition(0);
    fFinished = 0;
    EXPECT_FALSE(io.LoadFromStream(s, 0));
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(fFinished, 0);
    EXPECT_EQ(s.Position(), 0);
}

TEST_F(RastrumIODispatch, BuffersAndStreamSaves) {
    auto src = MakeTestBitmap();
    auto io = TRastrumIO::CreateFromBitmap(src.get());
    TBytesStream s;
    s.WriteBuffer("abc", 3);
    io->SaveToStream(s, kTestFormat);
    ASSERT_FALSE(io->Aborting());
    std::vector<uint8_t> bytes = s.TakeBytes();
    ASSERT_GT(bytes.size(), 3u);
    EXPECT_EQ(std::memcmp(bytes.data(), "abc", 3), 0); // written at the position
    const std::vector<uint8_t> img(bytes.begin() + 3, bytes.end());

    TRastrumIO other;
    CountFinish(other);
    EXPECT_FALSE(other.LoadFromBuffer(nullptr, 10, 3));
    EXPECT_TRUE(other.Aborting());
    EXPECT_EQ(fFinished, 0);
    ASSERT_TRUE(other.LoadFromBuffer(img.data(), static_cast<int64_t>(img.size()), 0));
    EXPECT_EQ(PixelBytes(*other.RSBitmap()), PixelBytes(*src));

    TRastrumIO params;
    ASSERT_TRUE(params.ParamsFromBuffer(img.data(), static_cast<int64_t>(img.size()), 0));
    EXPECT_EQ(params.Params().Width(), src->Width());
    EXPECT_TRUE(CodecState().ReadPreview);
    EXPECT_TRUE(params.RSBitmap()->IsEmpty()); // header only: no pixels
    EXPECT_FALSE(params.ParamsFromBuffer(nullptr, 4, 0));
}

TEST_F(RastrumIODispatch, ParamsFromFile) {
    auto src = MakeTestBitmap(9, 2);
    const std::string f = MakeFile("a.timg", *src);
    TRastrumIO io;
    CountFinish(io);
    ASSERT_TRUE(io.ParamsFromFile(f, 0));
    EXPECT_EQ(io.Params().Width(), 9);
    EXPECT_EQ(io.Params().Height(), 2);
    EXPECT_EQ(io.Params().FileType(), kTestFormat);
    EXPECT_EQ(io.Params().FileName(), f);
    EXPECT_EQ(fFinished, 1);
    EXPECT_TRUE(io.ParamsFromFile(f, true));

    fFinished = 0;
    EXPECT_FALSE(io.ParamsFromFile(fDir.File("missing.timg"), 0));
    EXPECT_EQ(io.Params().FileType(), 0);
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(fFinished, 1);
    // An open error inside header reading is a false result.
    EXPECT_FALSE(io.ParamsFromFile(fDir.File("missing.timg"), kTestFormat));
    EXPECT_EQ(io.Params().FileType(), 0);
}

TEST_F(RastrumIODispatch, ParametersReadThemselvesThroughAPrivateComponent) {
    auto src = MakeTestBitmap(7, 3);
    const std::string f = MakeFile("b.timg", *src);
    TIOParams p;
    p.SetJPEG_Quality(33); // what the header does not touch stays
    ASSERT_TRUE(p.Read(f, 0));
    EXPECT_EQ(p.Width(), 7);
    EXPECT_EQ(p.Height(), 3);
    EXPECT_EQ(p.FileType(), kTestFormat);
    EXPECT_EQ(p.JPEG_Quality(), 33);
    TIOParams q;
    ASSERT_TRUE(q.Read(f, true));
    EXPECT_EQ(q.Width(), 7);
    TFileStream fs(f, fmOpenRead);
    TIOParams r;
    ASSERT_TRUE(r.Read(fs, kTestFormat));
    EXPECT_EQ(r.Height(), 3);
    TMemoryStream ms;
    ms.LoadFromFile(f);
    TIOParams m;
    ASSERT_TRUE(m.Read(ms.Memory(), ms.Size(), 0));
    EXPECT_EQ(m.Width(), 7);
    TIOParams missing;
    EXPECT_FALSE(missing.Read(fDir.File("missing.timg"), 0));
}

// ---------------------------------------------------------------------------
// Stream block headers

class RastrumIOBlocks : public RastrumIODispatch {
  protected:
    void SetUp() override {
        RastrumIODispatch::SetUp();
        for (int32_t code : {1, 3, 4, 5, 8, 11, 12, 19})
            InstallTestCodec(code);
    }
    static uint32_t LE32(const std::vector<uint8_t>& v, size_t at) {
        return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<uint32_t>(v[at + 3]) << 24;
    }
};

TEST_F(RastrumIOBlocks, TIFFBlockHeaderCarriesTheLength) {
    auto src = MakeTestBitmap();
    auto io = TRastrumIO::CreateFromBitmap(src.get());
    io->SetStreamHeaders(true);
    TBytesStream s;
    io->SaveToStreamTIFF(s);
    ASSERT_FALSE(io->Aborting());
    const int64_t n = s.Size();
    const std::vector<uint8_t> bytes(s.Bytes().begin(), s.Bytes().begin() + n);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "TIFF");
    EXPECT_EQ(LE32(bytes, 4), 0u);
    EXPECT_EQ(LE32(bytes, 8), static_cast<uint32_t>(n - 12));

    TRastrumIO reader;
    reader.SetStreamHeaders(true);
    s.SetPosition(0);
    CodecState().PageCount = 3;
    EXPECT_EQ(reader.LoadFromStreamTIFF(s), 3);
    EXPECT_EQ(s.Position(), n);
    EXPECT_FALSE(CodecState().TranslateBase);
    EXPECT_EQ(PixelBytes(*reader.RSBitmap()), PixelBytes(*src));

    // Without the header option the offsets count from the data.
    s.SetPosition(12);
    reader.SetStreamHeaders(false);
    EXPECT_EQ(reader.LoadFromStreamTIFF(s), 3);
    EXPECT_TRUE(CodecState().TranslateBase);
}

TEST_F(RastrumIOBlocks, WrongOrLyingTIFFHeaderEndsTheLoad) {
    auto src = MakeTestBitmap();
    const std::vector<uint8_t> img = TestImageBytes(*src);
    TRastrumIO reader;
    reader.SetStreamHeaders(true);
    CountFinish(reader);
    struct Case {
        const char* what;
        std::vector<uint8_t> head;
    };
    const Case cases[] = {
        {"wrong magic", {'T', 'I', 'F', 'X', 0, 0, 0, 0, 10, 0, 0, 0}},
        {"byte 4 not zero", {'T', 'I', 'F', 'F', 1, 0, 0, 0, 10, 0, 0, 0}},
        {"length beyond the stream", {'T', 'I', 'F', 'F', 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}},
        {"negative length", {'T', 'I', 'F', 'F', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"short", {'T', 'I', 'F'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBytesStream s;
        s.WriteBuffer(c.head.data(), static_cast<int64_t>(c.head.size()));
        s.WriteBuffer(img.data(), static_cast<int64_t>(img.size()));
        s.SetPosition(0);
        fFinished = 0;
        EXPECT_EQ(reader.LoadFromStreamTIFF(s), 0);
        EXPECT_TRUE(reader.Aborting());
        EXPECT_EQ(fFinished, 1);
        EXPECT_EQ(CodecState().Reads, 0);
    }
}

TEST_F(RastrumIOBlocks, TwoJPEGBlocksLoadOneAfterTheOther) {
    auto a = MakeTestBitmap(4, 3);
    auto b = MakeTestBitmap(6, 2);
    TBytesStream s;
    for (TRSBitmap* bmp : {a.get(), b.get()}) {
        auto io = TRastrumIO::CreateFromBitmap(bmp);
        io->SetStreamHeaders(true);
        io->SaveToStreamJpeg(s);
        ASSERT_FALSE(io->Aborting());
    }
    s.SetPosition(0);
    TRastrumIO reader; // StreamHeaders off: JPEG blocks are recognised all the same
    ASSERT_TRUE(reader.LoadFromStreamJpeg(s));
    EXPECT_EQ(PixelBytes(*reader.RSBitmap()), PixelBytes(*a));
    ASSERT_TRUE(reader.LoadFromStreamJpeg(s));
    EXPECT_EQ(PixelBytes(*reader.RSBitmap()), PixelBytes(*b));
    EXPECT_EQ(s.Position(), s.Size());
    // A plain stream (no header) is read from where it stands.
    TBytesStream plain;
    const std::vector<uint8_t> img = TestImageBytes(*a);
    plain.WriteBuffer(img.data(), static_cast<int64_t>(img.size()));
    plain.SetPosition(0);
    ASSERT_TRUE(reader.LoadFromStreamJpeg(plain));
    EXPECT_EQ(CodecState().ReadStart, 0);
}

TEST_F(RastrumIOBlocks, PCXBlocks) {
    auto src = MakeTestBitmap();
    const std::vector<uint8_t> img = TestImageBytes(*src);
    TRastrumIO reader;
    reader.SetStreamHeaders(true);
    {
        SCOPED_TRACE("not PCX");
        TBytesStream s;
        s.WriteBuffer("XYZ2\0\0\0\0\0\0\0\0", 12);
        s.WriteBuffer(img.data(), static_cast<int64_t>(img.size()));
        s.SetPosition(0);
        EXPECT_FALSE(reader.LoadFromStreamPCX(s));
        EXPECT_TRUE(reader.Aborting());
    }
    {
        SCOPED_TRACE("PCX2 round trip");
        auto io = TRastrumIO::CreateFromBitmap(src.get());
        io->SetStreamHeaders(true);
        TBytesStream s;
        io->SaveToStreamPCX(s);
        const int64_t n = s.Size();
        s.WriteBuffer("tail", 4);
        s.SetPosition(0);
        ASSERT_TRUE(reader.LoadFromStreamPCX(s));
        EXPECT_EQ(CodecState().DataLength, n - 12);
        EXPECT_EQ(s.Position(), n);
        EXPECT_EQ(PixelBytes(*reader.RSBitmap()), PixelBytes(*src));
    }
    {
        SCOPED_TRACE("legacy PCX header");
        TBytesStream s;
        s.WriteBuffer("PCX\0", 4);
        s.WriteBuffer(img.data(), static_cast<int64_t>(img.size()));
        s.SetPosition(0);
        ASSERT_TRUE(reader.LoadFromStreamPCX(s));
        EXPECT_EQ(CodecState().ReadStart, 4);
        EXPECT_EQ(CodecState().DataLength, static_cast<int64_t>(img.size()));
    }
    {
        SCOPED_TRACE("a failing save leaves the placeholder unpatched");
        auto io = TRastrumIO::CreateFromBitmap(src.get());
        io->SetStreamHeaders(true);
        CodecState().AbortAfterRows = 1;
        TBytesStream s;
        io->SaveToStreamPCX(s);
        EXPECT_TRUE(io->Aborting());
        ASSERT_GE(s.Size(), 12);
        EXPECT_EQ(std::vector<uint8_t>(s.Bytes().begin(), s.Bytes().begin() + 12),
                  std::vector<uint8_t>(12, 0));
    }
}

TEST_F(RastrumIOBlocks, DCXStreamSaveDiscardsWhatTheStreamHeld) {
    auto src = MakeTestBitmap();
    auto io = TRastrumIO::CreateFromBitmap(src.get());
    TBytesStream s;
    s.WriteBuffer(std::string(500, 'q').data(), 500);
    io->SaveToStreamDCX(s);
    ASSERT_FALSE(io->Aborting());
    EXPECT_EQ(s.Size(), static_cast<int64_t>(TestImageBytes(*src).size()));
    EXPECT_EQ(std::memcmp(s.Bytes().data(), kTestMagic, 8), 0);
}

TEST_F(RastrumIOBlocks, PXMFileKeeps48BitsStreamConverts) {
    struct Case {
        TRSPixelFormat pf;
        bool file;
        TRSPixelFormat written;
    };
    const Case cases[] = {{rs48RGB, true, rs48RGB}, {rs48RGB, false, rs24RGB}, {rs8p, true, rs24RGB},
                          {rs8p, false, rs24RGB},   {rs1g, true, rs1g},        {rs24RGB, false, rs24RGB}};
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatName(c.pf) + (c.file ? " file" : " stream"));
        auto src = MakeTestBitmap(4, 4, c.pf);
        const std::vector<uint8_t> before = PixelBytes(*src);
        auto io = TRastrumIO::CreateFromBitmap(src.get());
        TBytesStream s;
        if (c.file)
            io->SaveToFilePXM(fDir.File("a.pxm"));
        else
            io->SaveToStreamPXM(s);
        ASSERT_FALSE(io->Aborting());
        EXPECT_EQ(CodecState().WrittenFormat, c.written);
        EXPECT_EQ(src->PixelFormat(), c.pf);
        EXPECT_EQ(PixelBytes(*src), before);
    }
}

TEST_F(RastrumIOBlocks, TransparencyTravelsAsAMaskAndBMPAlphaFollowsTheOption) {
    auto src = MakeTestBitmap(4, 2);
    src->AlphaChannel()->Fill(128.0);
    const std::vector<uint8_t> alphaBefore = PixelBytes(*src->AlphaChannel());
    auto io = TRastrumIO::CreateFromBitmap(src.get());
    const std::string f = fDir.File("a.tga");
    io->SaveToFileTGA(f);
    ASSERT_FALSE(io->Aborting());
    EXPECT_TRUE(CodecState().WrittenMask);
    EXPECT_EQ(PixelBytes(*src->AlphaChannel()), alphaBefore);

    CodecState().GiveMask = true;
    TRastrumIO reader;
    ASSERT_TRUE(reader.LoadFromFileTGA(f));
    ASSERT_TRUE(reader.RSBitmap()->HasAlphaChannel());
    EXPECT_EQ(reader.RSBitmap()->GetAlpha(0, 0), 0);
    EXPECT_EQ(reader.RSBitmap()->GetAlpha(3, 1), 255);
    // A reader without mask leaves no alpha channel from the previous image.
    CodecState().GiveMask = false;
    ASSERT_TRUE(reader.LoadFromFileTGA(f));
    EXPECT_FALSE(reader.RSBitmap()->HasAlphaChannel());

    reader.Params().SetBMP_HandleTransparency(false);
    ASSERT_TRUE(reader.LoadFromFileBMP(f));
    EXPECT_TRUE(CodecState().IgnoreAlpha);
    EXPECT_EQ(reader.Params().FileType(), 5);
    EXPECT_EQ(reader.Params().FileName(), f);
}

// ---------------------------------------------------------------------------
// Atomic saves

class RastrumIOSafeSave : public RastrumIODispatch {
  protected:
    void SetUp() override {
        RastrumIODispatch::SetUp();
        InstallTestCodec(1);
        fOriginal = std::string(333, 'O');
        fTarget = fDir.File("target.timg");
        test::WriteAll(fTarget, fOriginal);
    }
    // The target holds the original bytes and nothing else is in the folder.
    void ExpectOriginalAlone() {
        EXPECT_EQ(test::ReadAll(fTarget), fOriginal);
        EXPECT_EQ(fDir.Entries(), std::set<std::string>{"target.timg"});
    }
    // Saves through the registry path (plug-in writer) or a per-format method.
    static void Save(TRastrumIO& io, const std::string& Name, bool Registry) {
        if (Registry)
            io.SaveToFile(Name, kTestFormat);
        else
            io.SaveToFileTIFF(Name);
    }
    std::string fOriginal;
    std::string fTarget;
};

TEST_F(RastrumIOSafeSave, WriterRaisingHalfWayKeepsTheOriginal) {
    for (bool registry : {true, false}) {
        SCOPED_TRACE(registry ? "registry writer" : "per-format writer");
        auto src = MakeTestBitmap(8, 8);
        auto io = TRastrumIO::CreateFromBitmap(src.get());
        CodecState().FailAfterRows = 3;
        EXPECT_THROW(Save(*io, fTarget, registry), EWriteError);
        EXPECT_TRUE(io->Aborting());
        EXPECT_EQ(io->ProgressTask(), TRSTask::rstUnknown);
        ExpectOriginalAlone();
    }
}

TEST_F(RastrumIOSafeSave, WriterAbortingHalfWayKeepsTheOriginal) {
    for (bool registry : {true, false}) {
        SCOPED_TRACE(registry ? "registry writer" : "per-format writer");
        auto src = MakeTestBitmap(8, 8);
        auto io = TRastrumIO::CreateFromBitmap(src.get());
        CountFinish(*io);
        fFinished = 0;
        CodecState().AbortAfterRows = 3;
        Save(*io, fTarget, registry);
        EXPECT_TRUE(io->Aborting());
        EXPECT_EQ(fFinished, 1);
        ExpectOriginalAlone();
    }
}

TEST_F(RastrumIOSafeSave, SuccessfulSaveReplacesTheFile) {
    auto src = MakeTestBitmap(8, 8);
    auto io = TRastrumIO::CreateFromBitmap(src.get());
    io->SaveToFile(fTarget, kTestFormat);
    ASSERT_FALSE(io->Aborting());
    EXPECT_EQ(test::ReadBytes(fTarget), TestImageBytes(*src));
    EXPECT_EQ(fDir.Entries(), std::set<std::string>{"target.timg"});
    EXPECT_EQ(io->Params().FileName(), fTarget);
    EXPECT_EQ(io->Params().FileType(), kTestFormat);
}

TEST_F(RastrumIOSafeSave, FullDiskKeepsTheOriginal) {
    // A child process whose files may not grow beyond 1 KiB saves a 30 KB image.
    for (bool registry : {true, false}) {
        SCOPED_TRACE(registry ? "registry writer" : "per-format writer");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit lim{1024, 1024};
            setrlimit(RLIMIT_FSIZE, &lim);
            int code = 1;
            try {
                auto src = MakeTestBitmap(100, 100);
                auto io = TRastrumIO::CreateFromBitmap(src.get());
                Save(*io, fTarget, registry);
                code = io->Aborting() ? 2 : 0;
            } catch (const EStreamError&) {
                code = 3;
            } catch (...) {
                code = 4;
            }
            _exit(code);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3); // the write error reached the caller
        ExpectOriginalAlone();
    }
}

TEST_F(RastrumIOSafeSave, KilledSaveKeepsTheOriginal) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(ready[0]);
        auto src = MakeTestBitmap(64, 64);
        auto io = TRastrumIO::CreateFromBitmap(src.get());
        CodecState().AfterFirstRow = [&] {
            const char c = 'x';
            (void)!write(ready[1], &c, 1);
            for (;;)
                pause();
        };
        io->SaveToFile(fTarget, kTestFormat);
        _exit(0);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1); // the child is in the middle of writing
    close(ready[0]);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(test::ReadAll(fTarget), fOriginal);
    // Only the original under the target's name; no other file appeared under another name
    // than a temporary of this save.
    for (const std::string& e : fDir.Entries())
        EXPECT_TRUE(e == "target.timg" || e.rfind("target.timg.", 0) == 0) << e;
}

TEST_F(RastrumIOSafeSave, InsertIntoAFileWorksOnACopy) {
    auto src = MakeTestBitmap(4, 4);
    auto io = TRastrumIO::CreateFromBitmap(src.get());
    EXPECT_EQ(io->InsertToFileTIFF(fTarget), 2);
    EXPECT_TRUE(CodecState().WrittenInsert);
    const std::string after = test::ReadAll(fTarget);
    EXPECT_EQ(after.substr(0, fOriginal.size()), fOriginal); // the test writer appends a page
    EXPECT_GT(after.size(), fOriginal.size());
    EXPECT_EQ(fDir.Entries(), std::set<std::string>{"target.timg"});

    test::WriteAll(fTarget, fOriginal);
    CodecState().FailAfterRows = 1;
    EXPECT_THROW(io->ReplaceFileTIFF(fTarget), EWriteError);
    ExpectOriginalAlone();
}

// ---------------------------------------------------------------------------
// A save never changes the caller's image

TEST_F(RastrumIODispatch, SaveLeavesTheCallersImageAlone) {
    InstallTestCodec(3);  // JPEG: converted to 24 bits
    InstallTestCodec(28); // DICOM: refuses other formats
    for (TRSPixelFormat pf : {rs8p, rs8g, rs16g, rs48RGB, rsCMYK, rs32RGB}) {
        SCOPED_TRACE(FormatName(pf));
        auto src = MakeTestBitmap(5, 4, pf);
        src->SetPalette(3, TRGB{10, 20, 30});
        src->AlphaChannel()->Fill(77.0);
        const std::vector<uint8_t> pixels = PixelBytes(*src);
        const std::vector<uint8_t> alpha = PixelBytes(*src->AlphaChannel());
        const std::string hash = src->GetHash(CALG_MD5);
        auto io = TRastrumIO::CreateFromBitmap(src.get());
        io->SaveToFile(fDir.File("a.timg"), kTestFormat); // plug-in writer: rs24RGB
        EXPECT_FALSE(io->Aborting());
        EXPECT_EQ(CodecState().WrittenFormat, rs24RGB);
        TBytesStream s;
        io->SaveToStreamJpeg(s);
        EXPECT_EQ(CodecState().WrittenFormat, rs24RGB);
        if (pf == rs8g || pf == rs16g) {
            io->SaveToStreamDICOM(s);
            EXPECT_EQ(CodecState().WrittenFormat, pf);
        } else {
            const int32_t writes = CodecState().Writes;
            EXPECT_THROW(io->SaveToStreamDICOM(s), ERSException);
            EXPECT_EQ(CodecState().Writes, writes);
        }
        EXPECT_EQ(src->PixelFormat(), pf);
        EXPECT_EQ(PixelBytes(*src), pixels);
        EXPECT_EQ(src->GetHash(CALG_MD5), hash);
        ASSERT_TRUE(src->HasAlphaChannel());
        EXPECT_EQ(PixelBytes(*src->AlphaChannel()), alpha);
    }
}

TEST_F(RastrumIODispatch, SaveTypeComesFromTheExtensionThenFromTheParameters) {
    auto src = MakeTestBitmap();
    auto io = TRastrumIO::CreateFromBitmap(src.get());
    io->SaveToFile(fDir.File("by-ext.TIMG"), 0);
    EXPECT_FALSE(io->Aborting());
    EXPECT_EQ(test::ReadBytes(fDir.File("by-ext.TIMG")), TestImageBytes(*src));
    // A name that says nothing: the type of the parameters (here: the last save).
    io->SaveToFile(fDir.File("noext"), 0);
    EXPECT_FALSE(io->Aborting());
    EXPECT_EQ(test::ReadBytes(fDir.File("noext")), TestImageBytes(*src));
    // A stream save of type 0 follows the parameters too.
    TBytesStream s;
    io->SaveToStream(s, 0);
    EXPECT_FALSE(io->Aborting());
    EXPECT_EQ(s.TakeBytes(), TestImageBytes(*src));
}

// ---------------------------------------------------------------------------
// Frames

TEST_F(RastrumIODispatch, SeekStopsAtTheEndsWithoutReloading) {
    auto src = MakeTestBitmap();
    const std::string f = MakeFile("a.timg", *src);
    TRastrumIO io;
    ASSERT_TRUE(io.LoadFromFile(f, kTestFormat));
    const int32_t reads = CodecState().Reads;
    // No frame count: the first image stays.
    EXPECT_EQ(io.Seek(TRSIOSeekDestination::rsioSeekNext, ""), 0);
    EXPECT_EQ(io.Seek(TRSIOSeekDestination::rsioSeekPrior, ""), 0);
    EXPECT_EQ(io.Seek(TRSIOSeekDestination::rsioSeekLast, ""), 0);
    EXPECT_EQ(CodecState().Reads, reads);
    io.Params().SetImageCount(3);
    io.Params().SetImageIndex(2);
    EXPECT_EQ(io.Seek(TRSIOSeekDestination::rsioSeekNext, ""), 2);
    EXPECT_EQ(CodecState().Reads, reads);
    EXPECT_EQ(io.Seek(TRSIOSeekDestination::rsioSeekFirst, ""), 0);
    EXPECT_EQ(CodecState().Reads, reads + 1);
    EXPECT_EQ(io.Params().ImageIndex(), 0);

    TViewDouble view;
    TRastrumIO viewIO;
    viewIO.SetAttachedRastrum(&view);
    ASSERT_TRUE(viewIO.LoadFromFile(f, kTestFormat));
    viewIO.Params().SetImageCount(3);
    EXPECT_EQ(viewIO.Seek(TRSIOSeekDestination::rsioSeekNext, f), 1);
    EXPECT_EQ(viewIO.Params().ImageIndex(), 1);
    std::remove(f.c_str());
    test::WriteAll(f, std::string(40, '\x11'));
    EXPECT_EQ(viewIO.Seek(TRSIOSeekDestination::rsioSeekNext, f), -1);
}

} // namespace rastrumio_dispatch_test
} // namespace rs
