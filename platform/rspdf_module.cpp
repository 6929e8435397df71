// The PDF engine module: poppler's Qt 6 binding for everything a document shows, qpdf for
// what changes its structure (see rspdf_module_p.h). Only this shared object links them; their
// headers stay in this file. Every entry of the table catches what the code inside throws.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QVariant>

#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/Stream.h>
#include <poppler/TextOutputDev.h>
#include <poppler/goo/GooString.h>
#include <poppler/qt6/poppler-form.h>
#include <poppler/qt6/poppler-link.h>
#include <poppler/qt6/poppler-qt6.h>

// qpdf's own pointers are plain std::shared_ptr in this code.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "rspdf_module_bounds_p.h"
#include "rspdf_module_p.h"

namespace rs {

namespace {

// Counts what passes and hands it on to a caller's procedure (none: only counted); past Limit
// bytes it stops the decoding that feeds it.
class TLimitedPipe : public Pipeline {
  public:
    TLimitedPipe(uint64_t Limit, TRsPdfBytesProc Proc, void* Context)
        : Pipeline("rs content", nullptr), fLimit(Limit), fProc(Proc), fContext(Context) {}
    void write(unsigned char const* Data, size_t Len) override {
        if (Len > fLimit - fSize) {
            fOver = true;
            throw std::length_error("the content decodes to more than its limit");
        }
        fSize += Len;
        if (fProc && Len > 0)
            fProc(fContext, Data, Len);
    }
    void finish() override {}
    bool Over() const { return fOver; }
    uint64_t Size() const { return fSize; }

  private:
    uint64_t fLimit;
    TRsPdfBytesProc fProc;
    void* fContext;
    uint64_t fSize = 0;
    bool fOver = false;
};

} // namespace

// qpdf's reading of a document as the bounds read objects (rspdf_module_bounds_p.h).
class TQpdfObjects {
  public:
    using THandle = QPDFObjectHandle;

    explicit TQpdfObjects(std::unique_ptr<QPDF> Q) : fQ(std::move(Q)) {}

    THandle PagesRoot() { return fQ->getRoot().getKey("/Pages"); }
    static THandle Key(const THandle& D, const char* Name) {
        THandle d = THandle(D).isStream() ? THandle(D).getDict() : D;
        return d.isDictionary() ? d.getKey(std::string("/") + Name) : Null();
    }
    static bool Has(const THandle& D, const char* Name) {
        THandle d = THandle(D).isStream() ? THandle(D).getDict() : D;
        return d.isDictionary() && d.hasKey(std::string("/") + Name);
    }
    static bool IsDict(const THandle& H) { return THandle(H).isDictionary(); }
    static bool IsArray(const THandle& H) { return THandle(H).isArray(); }
    static bool IsStream(const THandle& H) { return THandle(H).isStream(); }
    static int32_t Count(const THandle& A) { return THandle(A).getArrayNItems(); }
    static THandle Item(const THandle& A, int32_t I) { return THandle(A).getArrayItem(I); }
    // qpdf reads an object when its handle is first asked about: every kid is read.
    static bool LeafUnread(const THandle&, int32_t, pdfbounds::TObjectId&) { return false; }
    static bool Id(const THandle& H, pdfbounds::TObjectId& Id) {
        if (!H.isIndirect())
            return false;
        const QPDFObjGen og = H.getObjGen();
        Id = {og.getObj(), og.getGen()};
        return true;
    }
    static bool Number(const THandle& H, double& V) {
        if (!THandle(H).isNumber())
            return false;
        V = THandle(H).getNumericValue();
        return true;
    }
    static bool Integer(const THandle& H, int64_t& V) {
        if (!THandle(H).isInteger())
            return false;
        V = THandle(H).getIntValue();
        return true;
    }
    static bool NameIs(const THandle& H, const char* Name) {
        return THandle(H).isNameAndEquals(std::string("/") + Name);
    }
    template <class F> static void EachValue(const THandle& D, F&& Proc) {
        THandle d(D);
        for (const std::string& k : d.getKeys())
            Proc(d.getKey(k));
    }
    // The stream's stored bytes are counted first: qpdf reads a stream's data from the file as
    // it pipes it, and a count asked for in the middle of the decoding (a stream decoding past
    // 64 MiB) moved the reading under the decoding, which then failed: the content past 64 MiB
    // went unread.
    void Decode(const THandle& Stream, pdfbounds::TInlineImageScan& Scan) {
        fCounted = THandle(Stream).getObjGen();
        fCountedBytes = CountStored(Stream);
        TScanPipe pipe(Scan);
        THandle(Stream).pipeStreamData(&pipe, 0, qpdf_dl_generalized, true);
    }
    uint64_t StoredBytes(const THandle& Stream) const {
        return THandle(Stream).getObjGen() == fCounted ? fCountedBytes : CountStored(Stream);
    }
    THandle Object(const pdfbounds::TObjectId& Id) { return fQ->getObject(Id.first, Id.second); }
    template <class F> void EachObject(F&& Proc) {
        for (const THandle& o : fQ->getAllObjects())
            Proc(o);
    }
    // qpdf keeps every object it has read: a node walked is replaced by null (the kids of a node
    // of 100,000 pages read and kept cost 20 times the document's size).
    void Release(const THandle& H) { fQ->replaceObject(H.getObjGen(), QPDFObjectHandle::newNull()); }
    static THandle Null() { return QPDFObjectHandle::newNull(); }
    // Whether qpdf found the document damaged so far (it reads objects as they are asked for).
    bool Damaged() const { return fQ->anyWarnings(); }
    // Whether the table places an object where the bytes Data do not start it: the engine
    // rebuilds its table when it first reads that object, maybe while drawing, after the checks
    // read the objects as the table placed them.
    bool AnyMisplaced(const uint8_t* Data, size_t Size) const {
        for (const auto& [og, e] : fQ->getXRefTable())
            if (e.getType() == 1 &&
                !pdfbounds::ObjectStartsAt(Data, Size, static_cast<uint64_t>(e.getOffset()),
                                           {og.getObj(), og.getGen()}))
                return true;
        return false;
    }

  private:
    // The decoded bytes of a stream handed to the scan.
    class TScanPipe : public Pipeline {
      public:
        explicit TScanPipe(pdfbounds::TInlineImageScan& Scan)
            : Pipeline("rs inline images", nullptr), fScan(Scan) {}
        void write(unsigned char const* Data, size_t Len) override { fScan.Write(Data, Len); }
        void finish() override { fScan.Finish(); }

      private:
        pdfbounds::TInlineImageScan& fScan;
    };

    // Counted as qpdf hands them over, never held.
    static uint64_t CountStored(const THandle& Stream) {
        TLimitedPipe stored(UINT64_MAX, nullptr, nullptr);
        try {
            THandle(Stream).pipeStreamData(&stored, 0, qpdf_dl_none, true);
        } catch (...) {
            // What was read counts.
        }
        return stored.Size();
    }

    std::unique_ptr<QPDF> fQ;
    QPDFObjGen fCounted; // the stream whose stored bytes Decode counted last
    uint64_t fCountedBytes = 0;
};

} // namespace rs

struct RsPdfDoc {
    const uint8_t* Data = nullptr;
    uint64_t Size = 0;
    std::string Password;
    std::unique_ptr<Poppler::Document> Doc; // none for a document without pages
    // The images the pages declare against the pixel budget, read with qpdf at the first
    // rendering.
    rs::pdfbounds::TPageImageBounds<rs::TQpdfObjects> Bounds;
    // That reading, once made (Bounds owns it).
    const rs::TQpdfObjects* Reading = nullptr;
    // Whether qpdf found the document damaged, or could not read it, at the opening, or its
    // table places an object where the bytes do not start it.
    bool Damaged = false;
    // The engine's core over the same bytes, made at the first reading of a page's text: its
    // reading takes the time bound the binding's does not (let go before the binding's
    // document, which keeps the engine's process-wide parameters).
    std::unique_ptr<PDFDoc> TextDoc;
};

namespace rs {

namespace {

void Quiet(const QString&, const QVariant&) {}

QByteArray RawBytes(const uint8_t* Data, uint64_t Size) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
}

void SendText(const QString& Text, TRsPdfBytesProc Proc, void* Context) {
    const QByteArray u = Text.toUtf8();
    Proc(Context, reinterpret_cast<const uint8_t*>(u.constData()), static_cast<uint64_t>(u.size()));
}

// A qpdf document over bytes that stay the caller's.
std::unique_ptr<QPDF> OpenQpdf(const uint8_t* Data, uint64_t Size, const char* Password) {
    auto q = std::make_unique<QPDF>();
    q->setSuppressWarnings(true);
    q->processMemoryFile("document", reinterpret_cast<const char*>(Data), static_cast<size_t>(Size),
                         Password && *Password ? Password : nullptr);
    return q;
}

// A UTF-8 text as the bytes of a PDF text string: ASCII or PDFDocEncoding when they hold it,
// else UTF-16 big-endian after its byte-order mark.
std::string TextBytes(const std::string& Utf8) {
    return QPDFObjectHandle::newUnicodeString(Utf8).getStringValue();
}

int32_t QpdfError(const std::exception& e) {
    if (dynamic_cast<const QPDFExc*>(&e) && static_cast<const QPDFExc&>(e).getErrorCode() == qpdf_e_password)
        return RS_PDF_ERR_PASSWORD;
    return RS_PDF_ERR_FORMAT;
}

Poppler::Page::Rotation ToRotation(int32_t Quarter) {
    switch (((Quarter % 4) + 4) % 4) {
    case 1:
        return Poppler::Page::Rotate90;
    case 2:
        return Poppler::Page::Rotate180;
    case 3:
        return Poppler::Page::Rotate270;
    default:
        return Poppler::Page::Rotate0;
    }
}

std::unique_ptr<Poppler::Page> PageOf(RsPdfDoc* Doc, int32_t Index) {
    if (!Doc || !Doc->Doc || Index < 0 || Index >= Doc->Doc->numPages())
        return nullptr;
    return Doc->Doc->page(Index);
}

RsPdfDoc* Open(const uint8_t* Data, uint64_t Size, const char* Password, int32_t* Error) {
    *Error = RS_PDF_ERR_UNKNOWN;
    try {
        if (!Data || Size == 0) {
            *Error = RS_PDF_ERR_FORMAT;
            return nullptr;
        }
        auto d = std::make_unique<RsPdfDoc>();
        d->Data = Data;
        d->Size = Size;
        d->Password = Password ? Password : "";
        // The page tree is walked by us first, each node once: a tree that names a node twice
        // (a loop, or one page named 100,000 times) or holds more nodes than any document is
        // refused before the engine reads it (and before qpdf's own page list, which copies a
        // page for every name). A document qpdf cannot read is left to the engine. The reading
        // is let go at once: the nodes it holds would stand beside the engine's own pages (the
        // walk keeps each page's object number, by which a page is read again alone).
        int32_t qpdfError = RS_PDF_ERR_NONE;
        bool qpdfRead = false;
        int64_t treePages = -1;
        try {
            TQpdfObjects objects(OpenQpdf(Data, Size, d->Password.c_str()));
            const bool misplaced = objects.AnyMisplaced(Data, static_cast<size_t>(Size));
            if (pdfbounds::WalkPageTree(objects, treePages, &d->Bounds.Order) !=
                pdfbounds::TPageTree::Sound) {
                *Error = RS_PDF_ERR_FORMAT;
                return nullptr;
            }
            qpdfRead = true;
            d->Damaged = misplaced || objects.Damaged();
        } catch (const std::exception& e) {
            d->Damaged = true;
            qpdfError = QpdfError(e);
            d->Bounds.Order.clear(); // a walk cut short: pages are found through the tree
        }
        const QByteArray pw(d->Password.c_str());
        d->Doc = Poppler::Document::loadFromData(RawBytes(Data, Size), pw, pw);
        if (d->Doc && d->Doc->isLocked()) {
            *Error = RS_PDF_ERR_PASSWORD;
            return nullptr;
        }
        if (!d->Doc || d->Doc->numPages() <= 0) {
            // poppler refuses a page tree without pages; such a document is still one (a new
            // one, or one whose pages were all deleted) when qpdf reads it.
            d->Doc.reset();
            if (!qpdfRead) {
                *Error = qpdfError;
                return nullptr;
            }
            if (treePages == 0) {
                *Error = RS_PDF_ERR_NONE;
                return d.release();
            }
            *Error = RS_PDF_ERR_FORMAT;
            return nullptr;
        }
        d->Doc->setRenderBackend(Poppler::Document::SplashBackend);
        d->Doc->setRenderHint(Poppler::Document::Antialiasing, true);
        d->Doc->setRenderHint(Poppler::Document::TextAntialiasing, true);
        *Error = RS_PDF_ERR_NONE;
        return d.release();
    } catch (...) {
        return nullptr;
    }
}

void Close(RsPdfDoc* Doc) {
    delete Doc;
}

int32_t PageCount(RsPdfDoc* Doc) {
    return Doc && Doc->Doc ? Doc->Doc->numPages() : 0;
}

int32_t PageInfo(RsPdfDoc* Doc, int32_t Index, double* Width, double* Height, int32_t* Rotation,
                 int32_t* Transparency) {
    try {
        auto p = PageOf(Doc, Index);
        if (!p)
            return RS_PDF_ERR_PAGE;
        const QSizeF s = p->pageSizeF();
        *Width = s.width();
        *Height = s.height();
        switch (p->orientation()) {
        case Poppler::Page::Landscape:
            *Rotation = 1;
            break;
        case Poppler::Page::UpsideDown:
            *Rotation = 2;
            break;
        case Poppler::Page::Seascape:
            *Rotation = 3;
            break;
        default:
            *Rotation = 0;
        }
        *Transparency = 0;
        return 0;
    } catch (...) {
        return RS_PDF_ERR_UNKNOWN;
    }
}

bool RenderDeadlinePassed(const QVariant& Closure) {
    auto* d = reinterpret_cast<pdfbounds::TRenderDeadline*>(Closure.value<quintptr>());
    return d != nullptr && d->Check();
}

void SetPixelBudget(RsPdfDoc* Doc, int64_t Pixels) {
    if (Doc)
        Doc->Bounds.PixelBudget = Pixels;
}

// Whether page Index draws an image past the pixel budget. The images the page declares are
// read with qpdf; where qpdf finds the document damaged, or cannot read it, the engine may read
// it otherwise (an object qpdf takes for a dictionary the engine takes for a glyph's stream,
// objects the engine finds past a trailer qpdf gives up on), and every image the bytes declare
// counts as well.
bool PageOverBudget(RsPdfDoc* Doc, int32_t Index) {
    if (Doc->Bounds.OverBudget(Index, [Doc] {
            auto reading =
                std::make_unique<TQpdfObjects>(OpenQpdf(Doc->Data, Doc->Size, Doc->Password.c_str()));
            Doc->Reading = reading.get();
            return reading;
        }))
        return true;
    if (!Doc->Damaged && !(Doc->Reading && Doc->Reading->Damaged()))
        return false;
    return Doc->Bounds.BytesOverBudget(Doc->Data, static_cast<size_t>(Doc->Size));
}

// Renders page Index into Width x Height pixels of BGRA: at Resolution when above 0 (the whole
// page, cut or padded), else the slice at (X, Y) of the page stretched to FullWidth x
// FullHeight; within the time TRenderDeadline gives the pixels drawn, else RS_PDF_RENDER_PAST_TIME.
int32_t RenderPageSlice(RsPdfDoc* Doc, int32_t Index, int32_t FullWidth, int32_t FullHeight, int32_t X,
                        int32_t Y, int32_t Width, int32_t Height, double Resolution, int32_t Rotation,
                        int32_t Flags, uint32_t PaperColor, uint8_t* BGRA, ptrdiff_t Stride) {
    try {
        auto p = PageOf(Doc, Index);
        if (!p || FullWidth <= 0 || FullHeight <= 0 || Width <= 0 || Height <= 0 || !BGRA)
            return RS_PDF_ERR_PAGE;
        const QSizeF s = p->pageSizeF();
        const bool turned = (((Rotation % 4) + 4) % 4) % 2 == 1;
        const double w = turned ? s.height() : s.width();
        const double h = turned ? s.width() : s.height();
        if (w <= 0 || h <= 0)
            return RS_PDF_ERR_PAGE;
        // The images the page declares (a page its tree does not lead to is checked against
        // every image of the file).
        if (PageOverBudget(Doc, Index))
            return RS_PDF_RENDER_OVER_BUDGET;
        Poppler::Document& d = *Doc->Doc;
        d.setRenderHint(Poppler::Document::IgnorePaperColor, (Flags & RS_PDF_RENDER_TRANSPARENT) != 0);
        d.setPaperColor(QColor::fromRgba(PaperColor));
        d.setRenderHint(Poppler::Document::HideAnnotations, (Flags & RS_PDF_RENDER_ANNOT) == 0);
        const double xres = Resolution > 0 ? Resolution : 72.0 * FullWidth / w;
        const double yres = Resolution > 0 ? Resolution : 72.0 * FullHeight / h;
        // At a resolution the whole page is drawn, as poppler's own tools draw it (a slice of
        // it treats the partly covered last row and column differently), then cut or padded.
        const double drawn = Resolution > 0 ? (w * xres / 72) * (h * yres / 72) : double(Width) * Height;
        // A run of content the engine would lex past the time without asking its abort check.
        if (Doc->Bounds.RunPastTime(Index, drawn))
            return RS_PDF_RENDER_PAST_TIME;
        pdfbounds::TRenderDeadline deadline(drawn);
        const QVariant closure = QVariant::fromValue(reinterpret_cast<quintptr>(&deadline));
        QImage img = Resolution > 0 ? p->renderToImage(xres, yres, -1, -1, -1, -1, ToRotation(Rotation),
                                                       nullptr, nullptr, RenderDeadlinePassed, closure)
                                    : p->renderToImage(xres, yres, X, Y, Width, Height, ToRotation(Rotation),
                                                       nullptr, nullptr, RenderDeadlinePassed, closure);
        if (deadline.Passed())
            return RS_PDF_RENDER_PAST_TIME;
        if (img.isNull())
            return RS_PDF_ERR_UNKNOWN;
        // Opaque pixels are the same in every 32-bit layout (0xAARRGGBB, A = 255): only a
        // rendering without paper (premultiplied, partly transparent) is converted, which
        // would otherwise cost a pass over the whole page.
        const bool opaque = (Flags & RS_PDF_RENDER_TRANSPARENT) == 0;
        if (img.format() != QImage::Format_ARGB32 && img.format() != QImage::Format_RGB32 &&
            !(opaque && img.format() == QImage::Format_ARGB32_Premultiplied))
            img = img.convertToFormat(QImage::Format_ARGB32);
        // Rows of 3 bytes a pixel take the rendering straight into a 24-bit picture, without
        // a 32-bit copy of the page between.
        const int32_t bpp = (Flags & RS_PDF_RENDER_BGR24) != 0 ? 3 : 4;
        pdfbounds::CopyDrawnRows(img.constBits(), img.bytesPerLine(), 4, img.width(), img.height(), BGRA,
                                 Stride, bpp, Width, Height, PaperColor);
        return 0;
    } catch (...) {
        return RS_PDF_ERR_UNKNOWN;
    }
}

int32_t RenderPage(RsPdfDoc* Doc, int32_t Index, int32_t Width, int32_t Height, double Resolution,
                   int32_t Rotation, int32_t Flags, uint32_t PaperColor, uint8_t* BGRA, ptrdiff_t Stride) {
    return RenderPageSlice(Doc, Index, Width, Height, 0, 0, Width, Height, Resolution, Rotation, Flags,
                           PaperColor, BGRA, Stride);
}

int32_t RenderPageArea(RsPdfDoc* Doc, int32_t Index, int32_t FullWidth, int32_t FullHeight, int32_t X,
                       int32_t Y, int32_t Width, int32_t Height, int32_t Rotation, int32_t Flags,
                       uint32_t PaperColor, uint8_t* BGRA, ptrdiff_t Stride) {
    return RenderPageSlice(Doc, Index, FullWidth, FullHeight, X, Y, Width, Height, 0, Rotation, Flags,
                           PaperColor, BGRA, Stride);
}

bool TextDeadlinePassed(void* Deadline) {
    return static_cast<pdfbounds::TRenderDeadline*>(Deadline)->Check();
}

// A word of a page's text as the engine reads it: its text, its box, each character's box, and
// whether a space follows; Next is the word that follows it on its line (-1 none).
struct TTextWord {
    QString Text;
    QRectF Box;
    std::vector<QRectF> Chars;
    bool SpaceAfter = false;
    int32_t Next = -1;
};

// The words of page Index in reading order, read by the engine's core within the time
// TRenderDeadline gives the page's area at 72 dots an inch (at least a second): the engine reads
// the text with the page's whole content, and millions of operators from a small compressed
// stream read for many seconds. False past the time or when the page does not read.
bool ReadWords(RsPdfDoc& Doc, int32_t Index, std::vector<TTextWord>& Words) {
    Words.clear();
    if (!Doc.TextDoc) {
        std::optional<GooString> pw;
        if (!Doc.Password.empty())
            pw.emplace(Doc.Password);
        auto* bytes = new MemStream(reinterpret_cast<const char*>(Doc.Data), 0,
                                    static_cast<Goffset>(Doc.Size), Object(objNull));
        Doc.TextDoc = std::make_unique<PDFDoc>(bytes, pw, pw);
    }
    PDFDoc& d = *Doc.TextDoc;
    if (!d.isOk() || Index < 0 || Index >= d.getNumPages() || !globalParams)
        return false;
    ::Page* p = d.getPage(Index + 1);
    if (!p)
        return false;
    TextOutputDev text(nullptr, false, 0, false, false);
    if (!text.isOk())
        return false;
    pdfbounds::TRenderDeadline deadline(std::max(0.0, p->getCropWidth()) * std::max(0.0, p->getCropHeight()));
    d.displayPageSlice(&text, Index + 1, 72, 72, 0, false, false, false, -1, -1, -1, -1, TextDeadlinePassed,
                       &deadline);
    if (deadline.Passed())
        return false;
    const std::unique_ptr<TextWordList> list = text.makeWordList();
    if (!list)
        return true;
    std::map<const TextWord*, int32_t> at;
    const int32_t n = list->getLength();
    Words.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const TextWord* w = list->get(i);
        TTextWord& out = Words[static_cast<size_t>(i)];
        const std::unique_ptr<GooString> t(w->getText());
        out.Text = QString::fromUtf8(t->c_str());
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        w->getBBox(&x0, &y0, &x1, &y1);
        out.Box = QRectF(x0, y0, x1 - x0, y1 - y0);
        for (int32_t c = 0; c < w->getLength(); ++c) {
            w->getCharBBox(c, &x0, &y0, &x1, &y1);
            out.Chars.emplace_back(x0, y0, x1 - x0, y1 - y0);
        }
        out.SpaceAfter = w->hasSpaceAfter();
        at[w] = i;
    }
    for (int32_t i = 0; i < n; ++i) {
        const auto next = at.find(list->get(i)->nextWord());
        Words[static_cast<size_t>(i)].Next = next == at.end() ? -1 : next->second;
    }
    return true;
}

int32_t PageText(RsPdfDoc* Doc, int32_t Index, TRsPdfCharProc Proc, void* Context) {
    try {
        auto p = PageOf(Doc, Index);
        if (!p)
            return RS_PDF_ERR_PAGE;
        // The engine reads the text with the page's whole content, and passes over each image
        // by reading every byte its size declares: an 80000 x 80000 mask of a few bytes cost 15 s.
        if (PageOverBudget(Doc, Index))
            return RS_PDF_RENDER_OVER_BUDGET;
        const double ph = p->pageSizeF().height();
        // The text is read within the time of the page at 72 dots an inch (ReadWords).
        if (Doc->Bounds.RunPastTime(Index, p->pageSizeF().width() * ph))
            return RS_PDF_ERR_UNKNOWN;
        std::vector<TTextWord> words;
        if (!ReadWords(*Doc, Index, words))
            return RS_PDF_ERR_UNKNOWN;
        const double none = 0; // an empty box: Left > Right
        for (size_t i = 0; i < words.size(); ++i) {
            const TTextWord& w = words[i];
            const QString& t = w.Text;
            const double size = w.Box.height();
            const auto ucs = t.toUcs4();
            for (qsizetype c = 0; c < ucs.size(); ++c) {
                const QRectF r = c >= t.size()                             ? w.Box
                                 : static_cast<size_t>(c) < w.Chars.size() ? w.Chars[static_cast<size_t>(c)]
                                                                           : QRectF();
                Proc(Context, ucs[c], r.left(), ph - r.top(), r.right(), ph - r.bottom(), size);
            }
            if (i + 1 < words.size()) {
                if (w.Next == static_cast<int32_t>(i + 1)) {
                    if (w.SpaceAfter)
                        Proc(Context, ' ', 1, none, none, none, size);
                } else {
                    Proc(Context, '\r', 1, none, none, none, size);
                    Proc(Context, '\n', 1, none, none, none, size);
                }
            }
        }
        return 0;
    } catch (...) {
        return RS_PDF_ERR_UNKNOWN;
    }
}

int32_t PageLinks(RsPdfDoc* Doc, int32_t Index, TRsPdfLinkProc Proc, void* Context) {
    try {
        auto p = PageOf(Doc, Index);
        if (!p)
            return RS_PDF_ERR_PAGE;
        const QSizeF s = p->pageSizeF();
        for (const auto& l : p->links()) {
            if (l->linkType() != Poppler::Link::Browse)
                continue;
            const QRectF a = l->linkArea().normalized();
            const QByteArray url = static_cast<const Poppler::LinkBrowse&>(*l).url().toUtf8();
            Proc(Context, url.constData(), a.left() * s.width(), s.height() * (1 - a.top()),
                 a.right() * s.width(), s.height() * (1 - a.bottom()));
        }
        return 0;
    } catch (...) {
        return RS_PDF_ERR_UNKNOWN;
    }
}

void WalkOutline(const QVector<Poppler::OutlineItem>& Items, int32_t Depth, int32_t MaxDepth,
                 TRsPdfOutlineProc Proc, void* Context) {
    for (const Poppler::OutlineItem& it : Items) {
        const QByteArray title = it.name().toUtf8();
        const QByteArray file = it.externalFileName().toUtf8();
        int32_t page = -1;
        if (const auto dest = it.destination())
            page = dest->pageNumber() - 1;
        Proc(Context, Depth, title.constData(), page < 0 ? -1 : page, file.constData());
        if (Depth < MaxDepth && it.hasChildren())
            WalkOutline(it.children(), Depth + 1, MaxDepth, Proc, Context);
    }
}

int32_t Outline(RsPdfDoc* Doc, int32_t MaxDepth, TRsPdfOutlineProc Proc, void* Context) {
    try {
        if (!Doc || !Doc->Doc)
            return 0;
        WalkOutline(Doc->Doc->outline(), 0, MaxDepth, Proc, Context);
        return 0;
    } catch (...) {
        return RS_PDF_ERR_UNKNOWN;
    }
}

int32_t MetaText(RsPdfDoc* Doc, const char* Key, TRsPdfBytesProc Proc, void* Context) {
    try {
        if (!Doc || !Doc->Doc)
            return RS_PDF_ERR_UNKNOWN;
        const QString k = QString::fromUtf8(Key);
        if (!Doc->Doc->infoKeys().contains(k))
            return RS_PDF_ERR_UNKNOWN;
        SendText(Doc->Doc->info(k), Proc, Context);
        return 0;
    } catch (...) {
        return RS_PDF_ERR_UNKNOWN;
    }
}

int32_t FileIdentifier(RsPdfDoc* Doc, int32_t IdType, TRsPdfBytesProc Proc, void* Context) {
    try {
        if (!Doc || !Doc->Doc || IdType < 0 || IdType > 1)
            return RS_PDF_ERR_UNKNOWN;
        QByteArray permanent, changing;
        if (!Doc->Doc->getPdfId(&permanent, &changing))
            return RS_PDF_ERR_UNKNOWN;
        // poppler gives the identifier in hexadecimal; the caller gets its bytes.
        const QByteArray id = QByteArray::fromHex(IdType == 0 ? permanent : changing);
        Proc(Context, reinterpret_cast<const uint8_t*>(id.constData()), static_cast<uint64_t>(id.size()));
        return 0;
    } catch (...) {
        return RS_PDF_ERR_UNKNOWN;
    }
}

int32_t DocInfo(RsPdfDoc* Doc, int32_t* FileVersion, int32_t* Permissions, int32_t* FormType,
                int32_t* Revision) {
    try {
        *FileVersion = 0;
        *Permissions = -1;
        *FormType = 0;
        *Revision = -1;
        if (!Doc)
            return RS_PDF_ERR_UNKNOWN;
        auto q = OpenQpdf(Doc->Data, Doc->Size, Doc->Password.c_str());
        int major = 0, minor = 0;
        const std::string v = q->getPDFVersion();
        if (std::sscanf(v.c_str(), "%d.%d", &major, &minor) == 2)
            *FileVersion = major * 10 + minor;
        if (q->isEncrypted()) {
            int r = 0, p = 0, vv = 0;
            QPDF::encryption_method_e s, st, f;
            if (q->isEncrypted(r, p, vv, s, st, f)) {
                *Permissions = p;
                *Revision = r;
            }
        }
        if (Doc->Doc)
            switch (Doc->Doc->formType()) {
            case Poppler::Document::AcroForm:
                *FormType = 1;
                break;
            case Poppler::Document::XfaForm:
                *FormType = 2;
                break;
            default:
                break;
            }
        return 0;
    } catch (...) {
        return RS_PDF_ERR_UNKNOWN;
    }
}

int32_t Files(RsPdfDoc* Doc, TRsPdfFileProc Proc, void* Context) {
    try {
        if (!Doc)
            return RS_PDF_ERR_UNKNOWN;
        auto q = OpenQpdf(Doc->Data, Doc->Size, Doc->Password.c_str());
        QPDFEmbeddedFileDocumentHelper ef(*q);
        // qpdf gives names and descriptions in UTF-8 whichever encoding the document stores
        // (PDFDocEncoding, UTF-16 big-endian after its mark, UTF-8 after its mark). The stored
        // bytes are counted as they pass, never decoded nor held.
        for (const auto& [name, spec] : ef.getEmbeddedFiles()) {
            TLimitedPipe stored(UINT64_MAX, nullptr, nullptr);
            try {
                spec->getEmbeddedFileStream().pipeStreamData(&stored, 0, qpdf_dl_none, true);
            } catch (...) {
            }
            const std::string desc = spec->getDescription();
            Proc(Context, name.c_str(), desc.c_str(), stored.Size());
        }
        return 0;
    } catch (...) {
        return RS_PDF_ERR_UNKNOWN;
    }
}

int32_t FileContent(RsPdfDoc* Doc, const char* Name, uint64_t Limit, TRsPdfBytesProc Proc, void* Context) {
    try {
        if (!Doc || !Name)
            return RS_PDF_ERR_UNKNOWN;
        auto q = OpenQpdf(Doc->Data, Doc->Size, Doc->Password.c_str());
        QPDFEmbeddedFileDocumentHelper ef(*q);
        const auto spec = ef.getEmbeddedFile(Name);
        if (!spec)
            return RS_PDF_ERR_UNKNOWN;
        TLimitedPipe content(Limit, Proc, Context);
        bool filtered = false;
        bool ok = false;
        try {
            ok = spec->getEmbeddedFileStream().pipeStreamData(&content, &filtered, 0, qpdf_dl_all, true);
        } catch (...) {
            ok = false;
        }
        if (content.Over())
            return RS_PDF_FILE_OVER_LIMIT;
        return ok && filtered ? 0 : RS_PDF_ERR_UNKNOWN;
    } catch (...) {
        return RS_PDF_ERR_UNKNOWN;
    }
}

int32_t FieldType(const Poppler::FormField& F) {
    switch (F.type()) {
    case Poppler::FormField::FormButton:
        switch (static_cast<const Poppler::FormFieldButton&>(F).buttonType()) {
        case Poppler::FormFieldButton::CheckBox:
            return RS_PDF_FIELD_CHECK;
        case Poppler::FormFieldButton::Radio:
            return RS_PDF_FIELD_RADIO;
        default:
            return RS_PDF_FIELD_PUSH;
        }
    case Poppler::FormField::FormText:
        return RS_PDF_FIELD_TEXT;
    case Poppler::FormField::FormChoice:
        return static_cast<const Poppler::FormFieldChoice&>(F).choiceType() ==
                       Poppler::FormFieldChoice::ComboBox
                   ? RS_PDF_FIELD_COMBO
                   : RS_PDF_FIELD_LIST;
    case Poppler::FormField::FormSignature:
        return RS_PDF_FIELD_SIGNATURE;
    }
    return 0;
}

int32_t Fields(RsPdfDoc* Doc, int32_t Index, TRsPdfFieldProc Proc, void* Context) {
    try {
        auto p = PageOf(Doc, Index);
        if (!p)
            return RS_PDF_ERR_PAGE;
        const QSizeF s = p->pageSizeF();
        for (const auto& f : p->formFields()) {
            const int32_t type = FieldType(*f);
            QString value, choices;
            if (type == RS_PDF_FIELD_TEXT)
                value = static_cast<const Poppler::FormFieldText&>(*f).text();
            else if (type == RS_PDF_FIELD_CHECK || type == RS_PDF_FIELD_RADIO || type == RS_PDF_FIELD_PUSH)
                value = static_cast<const Poppler::FormFieldButton&>(*f).state() ? "1" : "0";
            else if (type == RS_PDF_FIELD_COMBO || type == RS_PDF_FIELD_LIST) {
                const auto& c = static_cast<const Poppler::FormFieldChoice&>(*f);
                QStringList picked;
                for (int i : c.currentChoices())
                    picked << QString::number(i);
                value = picked.join(',');
                choices = c.choices().join('\n');
            }
            const QRectF r = f->rect().normalized();
            const QByteArray name = f->fullyQualifiedName().toUtf8(), v = value.toUtf8(),
                             ch = choices.toUtf8();
            Proc(Context, f->id(), type, name.constData(), r.left() * s.width(), s.height() * (1 - r.top()),
                 r.right() * s.width(), s.height() * (1 - r.bottom()), v.constData(), ch.constData(),
                 f->isReadOnly() ? 1 : 0);
        }
        return 0;
    } catch (...) {
        return RS_PDF_ERR_UNKNOWN;
    }
}

int32_t SetField(RsPdfDoc* Doc, int32_t Index, int32_t Id, const char* Value) {
    try {
        auto p = PageOf(Doc, Index);
        if (!p)
            return RS_PDF_ERR_PAGE;
        const QString v = QString::fromUtf8(Value ? Value : "");
        for (const auto& f : p->formFields()) {
            if (f->id() != Id)
                continue;
            if (f->isReadOnly())
                return RS_PDF_ERR_UNKNOWN;
            switch (FieldType(*f)) {
            case RS_PDF_FIELD_TEXT:
                static_cast<Poppler::FormFieldText&>(*f).setText(v);
                return 0;
            case RS_PDF_FIELD_CHECK:
            case RS_PDF_FIELD_RADIO:
                static_cast<Poppler::FormFieldButton&>(*f).setState(v == "1");
                return 0;
            case RS_PDF_FIELD_COMBO:
            case RS_PDF_FIELD_LIST: {
                QList<int> picked;
                for (const QString& s : v.split(',', Qt::SkipEmptyParts))
                    picked << s.toInt();
                static_cast<Poppler::FormFieldChoice&>(*f).setCurrentChoices(picked);
                return 0;
            }
            default:
                return RS_PDF_ERR_UNKNOWN;
            }
        }
        return RS_PDF_ERR_UNKNOWN;
    } catch (...) {
        return RS_PDF_ERR_UNKNOWN;
    }
}

int32_t SaveWithChanges(RsPdfDoc* Doc, TRsPdfBytesProc Proc, void* Context) {
    try {
        if (!Doc || !Doc->Doc)
            return RS_PDF_ERR_UNKNOWN;
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        auto conv = Doc->Doc->pdfConverter();
        conv->setOutputDevice(&out);
        conv->setPDFOptions(Poppler::PDFConverter::WithChanges);
        if (!conv->convert())
            return RS_PDF_ERR_UNKNOWN;
        const QByteArray& b = out.data();
        Proc(Context, reinterpret_cast<const uint8_t*>(b.constData()), static_cast<uint64_t>(b.size()));
        return 0;
    } catch (...) {
        return RS_PDF_ERR_UNKNOWN;
    }
}

int32_t Edit(const uint8_t* Data, uint64_t Size, const char* Password, const TRsPdfEdit* E,
             TRsPdfBytesProc Proc, void* Context) {
    try {
        std::unique_ptr<QPDF> q;
        if (E->Kind == RS_PDF_EDIT_NEW) {
            q = std::make_unique<QPDF>();
            q->emptyPDF();
        } else {
            q = OpenQpdf(Data, Size, Password);
        }
        QPDFPageDocumentHelper pages(*q);
        auto all = pages.getAllPages();
        const int32_t count = static_cast<int32_t>(all.size());
        bool keepSecurity = true;
        switch (E->Kind) {
        case RS_PDF_EDIT_SAVE:
            keepSecurity = E->Flags != RS_PDF_SAVE_NO_SECURITY;
            break;
        case RS_PDF_EDIT_NEW:
            break;
        case RS_PDF_EDIT_DELETE_PAGE:
            if (E->Index < 0 || E->Index >= count)
                return RS_PDF_ERR_PAGE;
            pages.removePage(all[static_cast<size_t>(E->Index)]);
            break;
        case RS_PDF_EDIT_ROTATE:
            if (E->Index < 0 || E->Index >= count)
                return RS_PDF_ERR_PAGE;
            all[static_cast<size_t>(E->Index)].rotatePage(((E->Value % 4) + 4) % 4 * 90, false);
            break;
        case RS_PDF_EDIT_IMPORT: {
            auto src = OpenQpdf(E->Source, E->SourceSize, E->SourcePassword);
            auto from = QPDFPageDocumentHelper(*src).getAllPages();
            std::vector<int32_t> list;
            if (E->Pages && E->PageCount > 0)
                list.assign(E->Pages, E->Pages + E->PageCount);
            else
                for (int32_t i = 0; i < static_cast<int32_t>(from.size()); ++i)
                    list.push_back(i);
            for (int32_t i : list)
                if (i < 0 || i >= static_cast<int32_t>(from.size()))
                    return RS_PDF_ERR_PAGE;
            const int32_t at = E->Index < 0 || E->Index > count ? count : E->Index;
            // Each page goes in before the page that stood at the index (or at the end), in
            // list order.
            for (int32_t i : list) {
                QPDFObjectHandle copy = q->copyForeignObject(from[static_cast<size_t>(i)].getObjectHandle());
                QPDFPageObjectHelper page(copy);
                if (at >= count)
                    pages.addPage(page, false);
                else
                    pages.addPageAt(page, true, all[static_cast<size_t>(at)]);
            }
            break;
        }
        case RS_PDF_EDIT_ADD_FILE: {
            if (!E->Name || !*E->Name)
                return RS_PDF_ERR_UNKNOWN;
            QPDFEmbeddedFileDocumentHelper ef(*q);
            const std::string content(reinterpret_cast<const char*>(E->Content),
                                      E->Content ? E->ContentSize : 0);
            std::string desc;
            if (E->Text)
                desc = E->Text;
            else if (auto old = ef.getEmbeddedFile(E->Name))
                desc = old->getDescription();
            auto stream = QPDFEFStreamObjectHelper::createEFStream(*q, content);
            auto spec = QPDFFileSpecObjectHelper::createFileSpec(*q, E->Name, stream);
            // /F too in a text encoding a reader knows (qpdf would copy the UTF-8 bytes there,
            // which readers take as PDFDocEncoding).
            spec.setFilename(E->Name, TextBytes(E->Name));
            if (!desc.empty())
                spec.setDescription(desc);
            ef.replaceEmbeddedFile(E->Name, spec);
            break;
        }
        case RS_PDF_EDIT_NEW_PAGE: {
            if (!(E->Width > 0 && E->Height > 0 && E->Width <= 14400 && E->Height <= 14400))
                return RS_PDF_ERR_UNKNOWN;
            QPDFObjectHandle box = QPDFObjectHandle::newArray();
            for (double v : {0.0, 0.0, E->Width, E->Height})
                box.appendItem(QPDFObjectHandle::newReal(v, 4, true));
            QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
            page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            page.replaceKey("/MediaBox", box);
            page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
            page.replaceKey("/Contents", QPDFObjectHandle::newStream(q.get(), ""));
            QPDFPageObjectHelper blank(q->makeIndirectObject(page));
            if (E->Index < 0 || E->Index >= count)
                pages.addPage(blank, false);
            else
                pages.addPageAt(blank, true, all[static_cast<size_t>(E->Index)]);
            break;
        }
        case RS_PDF_EDIT_SET_FILE_DESC: {
            QPDFEmbeddedFileDocumentHelper ef(*q);
            auto spec = E->Name ? ef.getEmbeddedFile(E->Name) : nullptr;
            if (!spec)
                return RS_PDF_ERR_UNKNOWN;
            if (E->Text && *E->Text)
                spec->setDescription(E->Text);
            else
                spec->getObjectHandle().removeKey("/Desc");
            break;
        }
        case RS_PDF_EDIT_COPY_PREFS: {
            auto src = OpenQpdf(E->Source, E->SourceSize, E->SourcePassword);
            QPDFObjectHandle prefs = src->getRoot().getKey("/ViewerPreferences");
            if (!prefs.isDictionary())
                return RS_PDF_ERR_UNKNOWN;
            // Copied as an object of the source, so that whatever it refers to comes along.
            if (!prefs.isIndirect())
                prefs = src->makeIndirectObject(prefs);
            q->getRoot().replaceKey("/ViewerPreferences", q->copyForeignObject(prefs));
            break;
        }
        case RS_PDF_EDIT_DELETE_FILE: {
            QPDFEmbeddedFileDocumentHelper ef(*q);
            if (!E->Name || !ef.removeEmbeddedFile(E->Name))
                return RS_PDF_ERR_UNKNOWN;
            break;
        }
        case RS_PDF_EDIT_SET_INFO: {
            if (!E->Name || !*E->Name)
                return RS_PDF_ERR_UNKNOWN;
            QPDFObjectHandle trailer = q->getTrailer();
            QPDFObjectHandle info = trailer.getKey("/Info");
            if (!info.isDictionary()) {
                info = q->makeIndirectObject(QPDFObjectHandle::newDictionary());
                trailer.replaceKey("/Info", info);
            }
            const std::string key = std::string("/") + E->Name;
            if (E->Text && *E->Text)
                info.replaceKey(key, QPDFObjectHandle::newUnicodeString(E->Text));
            else
                info.removeKey(key);
            break;
        }
        default:
            return RS_PDF_ERR_UNKNOWN;
        }
        QPDFWriter w(*q);
        w.setOutputMemory();
        w.setPreserveEncryption(keepSecurity);
        if (E->Kind == RS_PDF_EDIT_SAVE && E->Version > 0)
            w.forcePDFVersion(std::to_string(E->Version / 10) + "." + std::to_string(E->Version % 10));
        w.write();
        auto b = w.getBufferSharedPointer();
        Proc(Context, b->getBuffer(), b->getSize());
        return 0;
    } catch (const std::exception& e) {
        return QpdfError(e);
    } catch (...) {
        return RS_PDF_ERR_UNKNOWN;
    }
}

const TRsPdfTable kTable = {
    sizeof(TRsPdfTable),
    kPdfTableVersion,
    Open,
    Close,
    PageCount,
    PageInfo,
    RenderPage,
    PageText,
    PageLinks,
    Outline,
    MetaText,
    DocInfo,
    Files,
    Fields,
    SetField,
    SaveWithChanges,
    Edit,
    RenderPageArea,
    FileIdentifier,
    FileContent,
    SetPixelBudget,
};

} // namespace
} // namespace rs

// The loader calls every module's entry through one type (const void* (*)()): declared so,
// the call is defined (clang's UBSan stops a program calling it through another).
extern "C" __attribute__((visibility("default"))) const void* RsPdfTable() {
    // poppler's own complaints about damaged files go nowhere: the caller gets the codes.
    Poppler::setDebugErrorFunction(rs::Quiet, QVariant());
    return &rs::kTable;
}
