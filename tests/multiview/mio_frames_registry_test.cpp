// The frames capability over the registry: for each multi-frame format a real file is counted
// and read frame by frame through its record, frames are appended to a new file and inserted
// into it, and the multi-image component's and the open dialog's answers are the records'.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "codecs_started.h"
#include "required_tool.h"
#include "rsfileframes.h"
#include "rsformats.h"
#include "rsformats_register.h"
#include "rsioparams.h"
#include "rsmio.h"
#include "rsmultibitmap.h"
#include "rspdfwrite_register.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"
#include "tool_runner.h"

namespace rs::test::mio_frames_registry_test {

class FramesRegistry : public CodecsStarted {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        RegisterFormatsUnits();
        RegisterPDFWriteUnit();
        CodecsStarted::SetUp();
    }
};

struct TCase {
    int32_t Code;
    const char* File; // under tests/data
    int32_t Frames;
};

// A real multi-frame file of each format whose record reads frames. The icon file is the case
// the open dialog got wrong: it counted code 12 (the portable anymap) where it meant icons.
const TCase kCases[] = {
    {ft::TIFF, "tiff/im_multipage_3.tif", 3},
    {ft::GIF, "gif/anim-gr.gif", 2},
    {ft::ICO, "ico/icotool_pal4_pal8_rgba.ico", 3},
    {ft::CUR, "cur/icotool_multi_16_48.cur", 2},
    {ft::DCX, "dcx/im_3pages.dcx", 3},
    {ft::DICOM, "dicom/pydicom/SC_rgb_rle_2frame.dcm", 2},
};

std::string DataFile(const char* Name) {
    return std::string(RS_TEST_DATA) + "/" + Name;
}

void Fill(TRSBitmap& B, int32_t W, int32_t H, int32_t Level) {
    B.Allocate(W, H, TRSPixelFormat::rs24RGB);
    B.Fill(static_cast<double>(Level));
}

TEST_F(FramesRegistry, EachMultiFrameFormatCountsReadsAppendsAndInserts) {
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.File);
        const TRSIOCodec codec = FindIOCodec(c.Code);
        ASSERT_TRUE(codec.Frames.Count && codec.Frames.OpenReader);
        const std::string name = DataFile(c.File);
        // Counted through the record, by stream and by file (what the open dialog shows).
        TRSWideFileStream f(name, fmOpenRead | fmShareDenyWrite);
        EXPECT_EQ(FormatFrameCount(c.Code, f), c.Frames);
        EXPECT_EQ(f.Position(), 0);
        EXPECT_EQ(GetFileFrameCount(name), c.Frames);
        // Every frame read, the last one too; none past it.
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        std::unique_ptr<IRSFrameReader> reader = codec.Frames.OpenReader(f, prog, {});
        for (int32_t i = 0; i < c.Frames; ++i) {
            TRSBitmap b;
            TIOParams p;
            p.SetImageIndex(i);
            TRSFrameExtras x;
            reader->ReadFrame(i, b, p, x);
            EXPECT_FALSE(aborting) << i;
            const TRSBitmap& got = x.Image ? *x.Image : b;
            EXPECT_GT(got.Width(), 0) << i;
            EXPECT_GT(got.Height(), 0) << i;
        }
        EXPECT_EQ(reader->Count(), c.Frames);
        {
            TRSBitmap past;
            TIOParams p;
            p.SetImageIndex(c.Frames);
            TRSFrameExtras x;
            reader->ReadFrame(c.Frames, past, p, x);
            EXPECT_TRUE(aborting);
            aborting = false;
        }
        // Two frames appended to a new file, then one inserted between them.
        if (!codec.Frames.OpenWriter)
            continue;
        TMemoryStream out;
        {
            std::unique_ptr<IRSFrameWriter> w = codec.Frames.OpenWriter(out, prog, {2});
            TIOParams p;
            TRSBitmap a, b;
            Fill(a, 16, 16, 40);
            Fill(b, 16, 16, 200);
            w->Append(a, p, 100, nullptr);
            w->Append(b, p, 100, nullptr);
            w->Close(p);
        }
        ASSERT_FALSE(aborting);
        out.SetPosition(0);
        EXPECT_EQ(codec.Frames.Count(out), 2);
        if (!codec.Frames.Insert)
            continue;
        TRSBitmap mid;
        Fill(mid, 16, 16, 120);
        TIOParams p;
        p.SetImageIndex(1);
        out.SetPosition(0);
        EXPECT_EQ(codec.Frames.Insert(out, mid, p, prog), 3);
        EXPECT_FALSE(aborting);
        out.SetPosition(0);
        EXPECT_EQ(codec.Frames.Count(out), 3);
    }
}

// The multi-image component loads every frame through the record and saves them back.
// A document's pages are its frames: the PDF record counts them (the open dialog shows
// GetFileFrameCount), as pdfinfo does.
TEST_F(FramesRegistry, APdfDocumentCountsItsPages) {
    RS_REQUIRE_TOOLS("pdfinfo");
    const std::string name = DataFile("pdf/gs_3pages.pdf");
    std::string info;
    ASSERT_EQ(RunToolCapture({"pdfinfo", name}, info), 0);
    EXPECT_NE(info.find("Pages:           3\n"), std::string::npos) << info;
    EXPECT_EQ(GetFileFrameCount(name), 3);
}

TEST_F(FramesRegistry, TheComponentLoadsAndSavesThroughTheRecords) {
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.File);
        TRSMultiBitmap m;
        std::unique_ptr<TRastrumMIO> io = TRastrumMIO::CreateFromRSMBitmap(&m);
        EXPECT_TRUE(io->LoadFromFile(DataFile(c.File), c.Code));
        EXPECT_EQ(m.Count(), c.Frames);
        if (!IsMultiImageWritableType(c.Code) || c.Code == ft::DICOM)
            continue;
        TMemoryStream s;
        io->SaveToStream(s, c.Code);
        EXPECT_FALSE(io->Aborting());
        s.SetPosition(0);
        EXPECT_EQ(FormatFrameCount(c.Code, s), c.Frames);
    }
}

// The document writers write pages and nothing reads them back as frames here: their
// capability appends pages to one document.
TEST_F(FramesRegistry, DocumentWritersAppendPages) {
    for (int32_t code : {ft::PDF, ft::PS, ft::PDFPlugInPages}) {
        SCOPED_TRACE(code);
        const TRSIOCodec codec = FindIOCodec(code);
        ASSERT_TRUE(codec.Frames.OpenWriter);
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        TMemoryStream out;
        std::unique_ptr<IRSFrameWriter> w = codec.Frames.OpenWriter(out, prog, {2});
        TIOParams p;
        TRSBitmap a;
        Fill(a, 16, 16, 40);
        w->Append(a, p, 0, nullptr);
        w->Append(a, p, 0, nullptr);
        w->Close(p);
        EXPECT_FALSE(aborting);
        EXPECT_GT(out.Size(), 100);
    }
}

// IsMultiReadableFileType and IsMultiWritableFileType are the records' facts, and a format
// written as frames has a writer in its capability.
TEST_F(FramesRegistry, MultiImageListsAreTheRecords) {
    for (const TRSFormatDescriptor* r : FormatRecords()) {
        SCOPED_TRACE(r->FileType);
        EXPECT_EQ(TRastrumMIO::IsMultiReadableFileType(r->FileType), r->MultiImageRead);
        EXPECT_EQ(TRastrumMIO::IsMultiWritableFileType(r->FileType), r->MultiImageWrite);
        const bool media =
            r->FrameCount == TRSFrameCount::rsfcMedia || r->FrameDelay == TRSFrameDelay::rsfdMedia;
        if (r->MultiImageWrite && !media) {
            EXPECT_TRUE(FindIOCodec(r->FileType).Frames.OpenWriter);
        }
    }
    EXPECT_FALSE(TRastrumMIO::IsMultiReadableFileType(0));
    EXPECT_FALSE(TRastrumMIO::IsMultiWritableFileType(0));
}

} // namespace rs::test::mio_frames_registry_test
