#include "rspdfwrite_register.h"

#include <memory>
#include <mutex>

#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rspdfbuilder.h"
#include "rspdfwrite_records.h"
#include "rspswriter.h"
#include "rsutils_text.h"

namespace rs {

namespace {

std::mutex& PageLock() {
    static std::mutex m;
    return m;
}
TRSPDFLayersPage& PageSlot() {
    static TRSPDFLayersPage slot;
    return slot;
}

// The layered page of the view of the parameters' component, when it has one.
bool AddLayersPage(TRSPDFBuilder& B, TIOParams& P, TProgressRec& Progress) {
    TRSPDFLayersPage page;
    {
        std::lock_guard<std::mutex> g(PageLock());
        page = PageSlot();
    }
    IRSIOParamsOwner* io = P.RastrumIO();
    TObject* view = io ? io->IOParamsView() : nullptr;
    return page && view && page(view, B, P, Progress);
}

void SaveDocument(TRSPDFBuilder& B, TStream& S, const TIOParams& P) {
    B.SaveToStream(S, P.PDF_Title(), P.PDF_Author(), P.PDF_Subject(), P.PDF_Keywords(), P.PDF_Creator(),
                   P.PDF_Producer(), 0.0);
}

class TPDFDocument : public IRSPDFDocument {
  public:
    void AddPageWithImage(TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress) override {
        fBuilder.AddPageWithImage(Bitmap, Params, Progress);
    }
    bool AddPageWithLayers(TIOParams& Params, TProgressRec& Progress) override {
        return AddLayersPage(fBuilder, Params, Progress);
    }
    void SaveToStream(TStream& Stream, const TIOParams& Params) override {
        SaveDocument(fBuilder, Stream, Params);
    }

  private:
    TRSPDFBuilder fBuilder;
};

class TPSDocument : public IRSPSDocument {
  public:
    TPSDocument(TStream& Stream, TIOParams& Params) : fContext(BeginPSStream(Stream, Params)) {}
    void AddPage(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress) override {
        AddPSPage(*fContext, Stream, Bitmap, Params, Progress);
    }
    void Close(TStream& Stream) override { EndPSStream(fContext.get(), Stream); }

  private:
    std::unique_ptr<TRSPSContext> fContext;
};

} // namespace

void SetPDFLayersPage(TRSPDFLayersPage Page) {
    std::lock_guard<std::mutex> g(PageLock());
    PageSlot() = std::move(Page);
}

namespace {

// The pages of a new document, one per frame. A page or the closing step that raises (a
// stream that refuses bytes, a document of too many pages) ends the save as a failure, the
// rest of the document not written.
class TDocumentFrameWriter : public IRSFrameWriter {
  public:
    TDocumentFrameWriter(TStream& Stream, TProgressRec& Progress) : fStream(Stream), fProgress(Progress) {}
    void Append(TRSBitmap& Bitmap, TIOParams& Params, double, const TRSFrameSource*) override {
        try {
            AddPage(Bitmap, Params);
        } catch (const std::exception&) {
            Fail();
        }
    }
    void Close(const TIOParams& Document) override {
        if (fFailed)
            return;
        try {
            Finish(Document);
        } catch (const std::exception&) {
            Fail();
        }
    }

  protected:
    virtual void AddPage(TRSBitmap& Bitmap, TIOParams& Params) = 0;
    virtual void Finish(const TIOParams& Document) = 0;
    TStream& fStream;
    TProgressRec& fProgress;

  private:
    void Fail() {
        fFailed = true;
        if (fProgress.Aborting)
            *fProgress.Aborting = true;
    }
    bool fFailed = false;
};

// PostScript: the header takes the title and paper of the first page.
class TPSFrameWriter final : public TDocumentFrameWriter {
  public:
    using TDocumentFrameWriter::TDocumentFrameWriter;

  protected:
    void AddPage(TRSBitmap& Bitmap, TIOParams& Params) override {
        if (!fContext)
            fContext = BeginPSStream(fStream, Params);
        AddPSPage(*fContext, fStream, Bitmap, Params, fProgress);
    }
    void Finish(const TIOParams&) override { EndPSStream(fContext.get(), fStream); }

  private:
    std::unique_ptr<TRSPSContext> fContext;
};

// PDF: the document's information is that of the holder's first image, whichever images were
// written; creation time 0 is the time of writing.
class TPDFFrameWriter final : public TDocumentFrameWriter {
  public:
    using TDocumentFrameWriter::TDocumentFrameWriter;

  protected:
    void AddPage(TRSBitmap& Bitmap, TIOParams& Params) override {
        if (!fBuilder)
            fBuilder = std::make_unique<TRSPDFBuilder>();
        fBuilder->AddPageWithImage(Bitmap, Params, fProgress);
    }
    void Finish(const TIOParams& Document) override {
        if (fBuilder)
            SaveDocument(*fBuilder, fStream, Document);
    }

  private:
    std::unique_ptr<TRSPDFBuilder> fBuilder;
};

template <typename W> TRSFramesCodec DocumentFrames() {
    TRSFramesCodec f;
    f.OpenWriter = [](TStream& S, TProgressRec& P,
                      const TRSFrameWriteOptions&) -> std::unique_ptr<IRSFrameWriter> {
        return std::make_unique<W>(S, P);
    };
    return f;
}

// The writers of the PostScript and PDF rows. The records are made at each start of the
// components, so these run then (and now, for records that already exist).
void RegisterPDFWriteCodecs() {
    TRSIOCodec ps;
    ps.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, TRSCodecWriteArgs& A) {
        if (FileExtInList(A.FileName, "*.eps"))
            WriteEPSStream(S, B, P, Prog);
        else
            WritePSStream(S, B, P, Prog);
    };
    ps.Frames = DocumentFrames<TPSFrameWriter>();
    RegisterIOCodec(ft::PS, ps);
    // The record's page count stays beside the writers.
    TRSIOCodec pdf = FindIOCodec(ft::PDF);
    pdf.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, TRSCodecWriteArgs&) {
        TRSPDFBuilder builder;
        if (!AddLayersPage(builder, P, Prog))
            builder.AddPageWithImage(B, P, Prog);
        SaveDocument(builder, S, P);
    };
    pdf.Frames.OpenWriter = DocumentFrames<TPDFFrameWriter>().OpenWriter;
    RegisterIOCodec(ft::PDF, pdf);
    // The plug-in's code that writes pages: its multi-page saves are the library's PDF.
    TRSIOCodec pages;
    pages.Frames = pdf.Frames;
    RegisterIOCodec(ft::PDFPlugInPages, pages);
}

void UnregisterPDFWriteCodecs() {
    UnregisterIOCodec(ft::PS);
    UnregisterIOCodec(ft::PDF);
    UnregisterIOCodec(ft::PDFPlugInPages);
}

} // namespace

void RegisterPDFWriteUnit() {
    // The records first: the writers bind to them.
    RegisterPDFWriteRecordUnit();
    RegisterFormatUnit(RegisterPDFWriteCodecs, UnregisterPDFWriteCodecs);
    RegisterPDFWriteCodecs();
    TRSDocumentWriters w;
    w.NewPDF = [] { return std::make_unique<TPDFDocument>(); };
    w.BeginPS = [](TStream& S, TIOParams& P) { return std::make_unique<TPSDocument>(S, P); };
    SetDocumentWriters(std::move(w));
}

} // namespace rs
