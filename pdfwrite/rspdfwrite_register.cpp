#include "rspdfwrite_register.h"

#include <memory>
#include <mutex>

#include "rastrumio.h"
#include "rscodecs_register.h"
#include "rspdfbuilder.h"
#include "rspswriter.h"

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

// The writers of the PostScript and PDF rows. The records are made at each start of the
// components, so these run then (and now, for records that already exist).
void RegisterPDFWriteCodecs() {
    TRSIOCodec ps;
    ps.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, TRSCodecWriteArgs&) {
        WritePSStream(S, B, P, Prog);
    };
    RegisterIOCodec(ft::PS, ps);
    TRSIOCodec pdf;
    pdf.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, TRSCodecWriteArgs&) {
        TRSPDFBuilder builder;
        if (!AddLayersPage(builder, P, Prog))
            builder.AddPageWithImage(B, P, Prog);
        SaveDocument(builder, S, P);
    };
    RegisterIOCodec(ft::PDF, pdf);
}

void UnregisterPDFWriteCodecs() {
    UnregisterIOCodec(ft::PS);
    UnregisterIOCodec(ft::PDF);
}

} // namespace

void RegisterPDFWriteUnit() {
    RegisterFormatUnit(RegisterPDFWriteCodecs, UnregisterPDFWriteCodecs);
    RegisterPDFWriteCodecs();
    TRSDocumentWriters w;
    w.NewPDF = [] { return std::make_unique<TPDFDocument>(); };
    w.BeginPS = [](TStream& S, TIOParams& P) { return std::make_unique<TPSDocument>(S, P); };
    SetDocumentWriters(std::move(w));
}

} // namespace rs
