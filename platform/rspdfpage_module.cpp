// The light PDF page module (rspdfpage.so, see kPdfPageModuleFile in rspdf_module_p.h): the
// engine's core alone, without its Qt binding and without qpdf, for programs that turn pages
// into images. It maps the libraries the engine's own page tool maps and nothing more, so a
// one-page conversion does not bind the libraries the viewer's module needs. The bounds read
// before drawing are those of the viewer's module (rspdf_module_bounds_p.h), over the engine's
// own reading of the objects. Beyond the engine table it hands a drawn page's rows to the caller
// from the engine's own drawing (rspdfpage_module_p.h), so a conversion fills no bitmap of the
// page. Only this shared object and rspdf.so link the engine; its headers stay in this file.
// Every entry of the table catches what the code inside throws.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <poppler/Annot.h>
#include <poppler/Catalog.h>
#include <poppler/Dict.h>
#include <poppler/Error.h>
#include <poppler/ErrorCodes.h>
#include <poppler/GlobalParams.h>
#include <poppler/Object.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/SplashOutputDev.h>
#include <poppler/Stream.h>
#include <poppler/UTF.h>
#include <poppler/XRef.h>
#include <poppler/goo/GooString.h>
#include <poppler/goo/gmem.h>
#include <poppler/splash/SplashBitmap.h>

#include "rspdf_module_bounds_p.h"
#include "rspdf_module_p.h"
#include "rspdfpage_module_p.h"

namespace rs {

// The engine's reading of a document as the bounds read objects (rspdf_module_bounds_p.h).
class TPopplerObjects {
  public:
    struct THandle {
        std::shared_ptr<const ::Object> Obj; // resolved: never a reference
        Ref Named = Ref::INVALID();          // the reference it was reached by
    };

    // Data: the document's bytes, for LeafUnread (none: every kid is read).
    explicit TPopplerObjects(XRef& X, const uint8_t* Data = nullptr, size_t Size = 0)
        : fX(X), fData(Data), fSize(Size) {}

    THandle PagesRoot() {
        const ::Object catalog = fX.getCatalog();
        return catalog.isDict() ? From(catalog.dictLookupNF("Pages")) : Null();
    }
    THandle Key(const THandle& D, const char* Name) {
        const Dict* d = DictOf(D);
        return d ? From(d->lookupNF(Name)) : Null();
    }
    static bool Has(const THandle& D, const char* Name) {
        const Dict* d = DictOf(D);
        return d && !d->lookupNF(Name).isNull();
    }
    static bool IsDict(const THandle& H) { return H.Obj->isDict(); }
    static bool IsArray(const THandle& H) { return H.Obj->isArray(); }
    static bool IsStream(const THandle& H) { return H.Obj->isStream(); }
    static int32_t Count(const THandle& A) { return A.Obj->isArray() ? A.Obj->arrayGetLength() : 0; }
    THandle Item(const THandle& A, int32_t I) { return From(A.Obj->arrayGetNF(I)); }
    // A kid the table places, uncompressed, at an offset whose bytes hold a plain dictionary
    // without kids (the engine's parser was most of a large tree's walk).
    bool LeafUnread(const THandle& A, int32_t I, pdfbounds::TObjectId& Id) {
        const ::Object& kid = A.Obj->arrayGetNF(I);
        if (!kid.isRef() || !fData)
            return false;
        const Ref r = kid.getRef();
        if (r.num < 0 || r.num >= fX.getNumObjects())
            return false;
        const XRefEntry* e = fX.getEntry(r.num, false);
        if (!e || e->type != xrefEntryUncompressed || e->gen != r.gen || e->offset < 0 || !e->obj.isNull() ||
            e->getFlag(XRefEntry::Updated))
            return false;
        Id = {r.num, r.gen};
        return pdfbounds::PlainLeafAt(fData, fSize, static_cast<uint64_t>(e->offset), Id);
    }
    static bool Id(const THandle& H, pdfbounds::TObjectId& Id) {
        if (H.Named == Ref::INVALID())
            return false;
        Id = {H.Named.num, H.Named.gen};
        return true;
    }
    static bool Number(const THandle& H, double& V) {
        if (!H.Obj->isNum())
            return false;
        V = H.Obj->getNum();
        return true;
    }
    static bool Integer(const THandle& H, int64_t& V) {
        if (!H.Obj->isIntOrInt64())
            return false;
        V = H.Obj->getIntOrInt64();
        return true;
    }
    static bool NameIs(const THandle& H, const char* Name) { return H.Obj->isName(Name); }
    template <class F> void EachValue(const THandle& D, F&& Proc) {
        const Dict* d = DictOf(D);
        for (int32_t i = 0, n = d ? d->getLength() : 0; i < n; ++i)
            Proc(From(d->getValNF(i)));
    }
    static void Decode(const THandle& S, pdfbounds::TInlineImageScan& Scan) {
        Stream* s = S.Obj->getStream();
        s->reset();
        struct TCloser {
            Stream* S;
            ~TCloser() { S->close(); }
        } closer{s};
        unsigned char buf[16384];
        for (int n; (n = s->doGetChars(static_cast<int>(sizeof buf), buf)) > 0;)
            Scan.Write(buf, static_cast<size_t>(n));
        Scan.Finish();
    }
    // The length of the part of the file the engine reads the stream from.
    static uint64_t StoredBytes(const THandle& S) {
        BaseStream* b = S.Obj->getStream()->getBaseStream();
        return b ? static_cast<uint64_t>(std::max<Goffset>(b->getLength(), 0)) : 0;
    }
    THandle Object(const pdfbounds::TObjectId& Id) { return FromRef({Id.first, Id.second}); }
    // Reads the first object the table places where its bytes do not start it: the engine then
    // rebuilds its table (once), now rather than while it draws.
    void ReadFirstMisplaced() {
        for (int32_t i = 1, n = fData ? fX.getNumObjects() : 0; i < n; ++i) {
            const XRefEntry* e = fX.getEntry(i, false);
            if (!e || e->type != xrefEntryUncompressed || !e->obj.isNull())
                continue;
            if (e->offset < 0 ||
                !pdfbounds::ObjectStartsAt(fData, fSize, static_cast<uint64_t>(e->offset), {i, e->gen})) {
                (void)fX.fetch(i, e->gen);
                return;
            }
        }
    }
    template <class F> void EachObject(F&& Proc) {
        for (int32_t i = 1, n = fX.getNumObjects(); i < n; ++i) {
            const XRefEntry* e = fX.getEntry(i, false);
            if (!e || (e->type != xrefEntryUncompressed && e->type != xrefEntryCompressed))
                continue;
            // An object inside an object stream is named with generation 0 (its entry's
            // generation is its place in the stream).
            Proc(FromRef({i, e->type == xrefEntryCompressed ? 0 : e->gen}));
        }
    }
    // The engine's reading keeps no object the walk read: a handle let go is gone.
    static void Release(const THandle&) {}
    static THandle Null() { return {std::make_shared<const ::Object>(::Object(objNull)), Ref::INVALID()}; }

  private:
    static const Dict* DictOf(const THandle& H) {
        return H.Obj->isDict() ? H.Obj->getDict() : H.Obj->isStream() ? H.Obj->streamGetDict() : nullptr;
    }
    THandle From(const ::Object& Entry) {
        if (Entry.isRef())
            return FromRef(Entry.getRef());
        return {std::make_shared<const ::Object>(Entry.copy()), Ref::INVALID()};
    }
    THandle FromRef(Ref R) { return {std::make_shared<const ::Object>(fX.fetch(R)), R}; }

    XRef& fX;
    const uint8_t* fData;
    size_t fSize;
};

} // namespace rs

struct RsPdfDoc {
    std::unique_ptr<PDFDoc> Doc; // none for a document without pages
    // The images the pages declare against the pixel budget, read at the first rendering.
    rs::pdfbounds::TPageImageBounds<rs::TPopplerObjects> Bounds;
    // The caller's bytes (kept by the caller while the document is open), and whether the engine
    // had to rebuild the document's cross-reference table.
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    bool Rebuilt = false;
    // Whether the page tree was last walked over the rebuilt table (Bounds.Order is then its).
    bool WalkedRebuilt = false;
};

namespace rs {

namespace {

void Quiet(ErrorCategory, Goffset, const char*) {}

// The engine's process-wide parameters (fonts, encodings), made before the first document.
// The viewer's module makes its own in a process that binds it (RegisterPdfPageEngine: a
// program binds one of the two), and lets them go with its last document: they are made
// again when missing.
std::mutex gParamsLock;
void EnsureGlobalParams() {
    std::lock_guard<std::mutex> g(gParamsLock);
    if (!globalParams) {
        globalParams = std::make_unique<GlobalParams>();
        setErrorCallback(Quiet);
    }
}

// Walks the page tree (pdfbounds::WalkPageTree) into Doc.Bounds.Order; false for a tree the
// engine is not to read. The engine rebuilds its cross-reference table when an object it is
// asked for is not where the table says, and the rebuilt table may give the numbers other
// objects (documents written one after another: the later objects take them over). A walk
// during which that happened went on over two tables, so it is made again over the rebuilt one
// (the engine rebuilds a table once).
bool WalkTree(RsPdfDoc& Doc, int64_t& Pages) {
    for (;;) {
        const bool rebuilt = Doc.Rebuilt;
        TPopplerObjects objects(*Doc.Doc->getXRef(), Doc.Data, Doc.Size);
        if (pdfbounds::WalkPageTree(objects, Pages, &Doc.Bounds.Order) != pdfbounds::TPageTree::Sound)
            return false;
        Doc.WalkedRebuilt = Doc.Rebuilt;
        if (Doc.Rebuilt == rebuilt)
            return true;
    }
}

RsPdfDoc* Open(const uint8_t* Data, uint64_t Size, const char* Password, int32_t* Error) {
    *Error = RS_PDF_ERR_UNKNOWN;
    try {
        if (!Data || Size == 0 || Size > static_cast<uint64_t>(INT64_MAX)) {
            *Error = RS_PDF_ERR_FORMAT;
            return nullptr;
        }
        EnsureGlobalParams();
        auto d = std::make_unique<RsPdfDoc>();
        d->Data = Data;
        d->Size = static_cast<size_t>(Size);
        std::optional<GooString> pw;
        if (Password && *Password)
            pw.emplace(Password);
        // The bytes stay the caller's while the document is open.
        auto* bytes = new MemStream(reinterpret_cast<const char*>(Data), 0, static_cast<Goffset>(Size),
                                    Object(objNull));
        d->Doc = std::make_unique<PDFDoc>(bytes, pw, pw, nullptr, [raw = d.get()] { raw->Rebuilt = true; });
        if (!d->Doc->isOk()) {
            *Error = d->Doc->getErrorCode() == errEncrypted ? RS_PDF_ERR_PASSWORD : RS_PDF_ERR_FORMAT;
            return nullptr;
        }
        // The page tree is walked by us first, each node once: a tree that names a node twice
        // (a loop, or one page named 100,000 times) or holds more nodes than any document is
        // refused before the engine builds its list of pages.
        // An object the table places where its bytes do not start makes the engine rebuild
        // its table when it first reads it, maybe while drawing, after the checks read the
        // objects of the table as it was: it is read first.
        TPopplerObjects(*d->Doc->getXRef(), Data, d->Size).ReadFirstMisplaced();
        int64_t treePages = -1;
        if (!WalkTree(*d, treePages)) {
            *Error = RS_PDF_ERR_FORMAT;
            return nullptr;
        }
        // Counting the pages may make the engine rebuild its table too.
        if (d->Doc->getNumPages() > 0 && d->Rebuilt && !d->WalkedRebuilt && !WalkTree(*d, treePages)) {
            *Error = RS_PDF_ERR_FORMAT;
            return nullptr;
        }
        if (d->Doc->getNumPages() <= 0) {
            // A page tree without pages is still a document (a new one, or one whose pages
            // were all deleted).
            if (treePages != 0) {
                *Error = RS_PDF_ERR_FORMAT;
                return nullptr;
            }
            d->Doc.reset();
        }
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
    try {
        return Doc && Doc->Doc ? std::max(0, Doc->Doc->getNumPages()) : 0;
    } catch (...) {
        return 0;
    }
}

::Page* PageOf(RsPdfDoc* Doc, int32_t Index) {
    if (!Doc || !Doc->Doc || Index < 0 || Index >= Doc->Doc->getNumPages())
        return nullptr;
    return Doc->Doc->getPage(Index + 1);
}

// The page's own rotation in quarter turns clockwise.
int32_t QuarterTurns(::Page& P) {
    switch (P.getRotate()) {
    case 90:
        return 1;
    case 180:
        return 2;
    case 270:
        return 3;
    default:
        return 0;
    }
}

int32_t PageInfo(RsPdfDoc* Doc, int32_t Index, double* Width, double* Height, int32_t* Rotation,
                 int32_t* Transparency) {
    try {
        ::Page* p = PageOf(Doc, Index);
        if (!p)
            return RS_PDF_ERR_PAGE;
        *Rotation = QuarterTurns(*p);
        const bool turned = *Rotation % 2 == 1;
        *Width = turned ? p->getCropHeight() : p->getCropWidth();
        *Height = turned ? p->getCropWidth() : p->getCropHeight();
        *Transparency = 0;
        return 0;
    } catch (...) {
        return RS_PDF_ERR_UNKNOWN;
    }
}

bool RenderDeadlinePassed(void* Deadline) {
    return static_cast<pdfbounds::TRenderDeadline*>(Deadline)->Check();
}

// Without annotations a page still shows its form fields, as the viewer's module draws it.
bool OnlyFormFields(Annot* A, void*) {
    return A->getType() == Annot::typeWidget;
}

void SetPixelBudget(RsPdfDoc* Doc, int64_t Pixels) {
    if (Doc)
        Doc->Bounds.PixelBudget = Pixels;
}

// 0 when page Index draws no image past the pixel budget, else the code to answer: the images
// the page declares, read through the engine's own objects; where the engine had to rebuild the
// cross-reference table (a damaged document, or several documents one after the other),
// objects it found by a scan may stand outside the tree the check walked, and every image the
// bytes declare counts as well. A table the engine rebuilt after the tree was walked (while the
// check read the page, or at any reading since the opening) makes the walk and what the check
// read stale: both are made again over the rebuilt table.
int32_t PageOverBudget(RsPdfDoc* Doc, int32_t Index) {
    for (;;) {
        const bool rebuilt = Doc->Rebuilt;
        if (rebuilt && !Doc->WalkedRebuilt) {
            int64_t pages = 0;
            Doc->Bounds.Forget();
            if (!WalkTree(*Doc, pages))
                return RS_PDF_ERR_FORMAT;
        }
        const bool over = Doc->Bounds.OverBudget(
            Index, [Doc] { return std::make_unique<TPopplerObjects>(*Doc->Doc->getXRef()); });
        if (Doc->Rebuilt != rebuilt)
            continue;
        if (over || (rebuilt && Doc->Bounds.BytesOverBudget(Doc->Data, Doc->Size)))
            return RS_PDF_RENDER_OVER_BUDGET;
        return 0;
    }
}

// Draws page Index: at Resolution when above 0 (the whole page, as the engine's own tools draw
// it), else the Width x Height slice at (X, Y) of the page stretched to FullWidth x FullHeight;
// in Mode with rows padded to RowPad bytes, on the paper. 0 with the drawing in Out, else the
// code to answer.
int32_t DrawPage(RsPdfDoc* Doc, int32_t Index, int32_t FullWidth, int32_t FullHeight, int32_t X, int32_t Y,
                 int32_t Width, int32_t Height, double Resolution, int32_t Rotation, int32_t Flags,
                 uint32_t PaperColor, SplashColorMode Mode, int RowPad,
                 std::unique_ptr<SplashOutputDev>& Out) {
    ::Page* p = PageOf(Doc, Index);
    if (!p || FullWidth <= 0 || FullHeight <= 0 || Width <= 0 || Height <= 0)
        return RS_PDF_ERR_PAGE;
    // Paper left transparent is the viewer's module's work.
    if ((Flags & RS_PDF_RENDER_TRANSPARENT) != 0)
        return RS_PDF_ERR_UNKNOWN;
    const int32_t turns = ((Rotation % 4) + 4) % 4;
    const bool turned = (QuarterTurns(*p) + turns) % 2 == 1;
    const double w = turned ? p->getCropHeight() : p->getCropWidth();
    const double h = turned ? p->getCropWidth() : p->getCropHeight();
    if (w <= 0 || h <= 0)
        return RS_PDF_ERR_PAGE;
    if (const int32_t err = PageOverBudget(Doc, Index))
        return err;
    EnsureGlobalParams();
    const double xres = Resolution > 0 ? Resolution : 72.0 * FullWidth / w;
    const double yres = Resolution > 0 ? Resolution : 72.0 * FullHeight / h;
    const double drawn = Resolution > 0 ? (w * xres / 72) * (h * yres / 72) : double(Width) * Height;
    // Within the time the viewer's module allows the same pixels, which a run of content the
    // engine lexes without asking its abort check may pass.
    if (Doc->Bounds.RunPastTime(Index, drawn))
        return RS_PDF_RENDER_PAST_TIME;
    pdfbounds::TRenderDeadline deadline(drawn);
    // The paper in the drawing's byte order.
    const auto r = static_cast<uint8_t>(PaperColor >> 16), g = static_cast<uint8_t>(PaperColor >> 8),
               b = static_cast<uint8_t>(PaperColor);
    SplashColor paper;
    paper[0] = Mode == splashModeRGB8 ? r : b;
    paper[1] = g;
    paper[2] = Mode == splashModeRGB8 ? b : r;
    Out = std::make_unique<SplashOutputDev>(Mode, RowPad, false, paper, true);
    Out->setFontAntialias(true);
    Out->setVectorAntialias(true);
    Out->setFreeTypeHinting(false, false);
    Out->startDoc(Doc->Doc.get());
    const bool whole = Resolution > 0;
    Doc->Doc->displayPageSlice(Out.get(), Index + 1, xres, yres, turns * 90, false, true, false,
                               whole ? -1 : X, whole ? -1 : Y, whole ? -1 : Width, whole ? -1 : Height,
                               RenderDeadlinePassed, &deadline,
                               (Flags & RS_PDF_RENDER_ANNOT) != 0 ? nullptr : OnlyFormFields, nullptr);
    if (deadline.Passed())
        return RS_PDF_RENDER_PAST_TIME;
    if (!Out->getBitmap())
        return RS_PDF_ERR_UNKNOWN;
    return 0;
}

// Renders page Index into Width x Height pixels: at Resolution when above 0 (the whole page,
// cut or padded with the paper), else the slice at (X, Y) of the page stretched to FullWidth x
// FullHeight. The engine draws rows of 3 bytes (B, G, R), copied once into the caller's rows.
int32_t RenderPageSlice(RsPdfDoc* Doc, int32_t Index, int32_t FullWidth, int32_t FullHeight, int32_t X,
                        int32_t Y, int32_t Width, int32_t Height, double Resolution, int32_t Rotation,
                        int32_t Flags, uint32_t PaperColor, uint8_t* BGRA, ptrdiff_t Stride) {
    try {
        if (!BGRA)
            return RS_PDF_ERR_PAGE;
        std::unique_ptr<SplashOutputDev> out;
        if (const int32_t err = DrawPage(Doc, Index, FullWidth, FullHeight, X, Y, Width, Height, Resolution,
                                         Rotation, Flags, PaperColor, splashModeBGR8, 4, out))
            return err;
        SplashBitmap* drawnRows = out->getBitmap();
        const int32_t bpp = (Flags & RS_PDF_RENDER_BGR24) != 0 ? 3 : 4;
        pdfbounds::CopyDrawnRows(drawnRows->getDataPtr(), drawnRows->getRowSize(), 3, drawnRows->getWidth(),
                                 drawnRows->getHeight(), BGRA, Stride, bpp, Width, Height, PaperColor);
        return 0;
    } catch (...) {
        return RS_PDF_ERR_UNKNOWN;
    }
}

// The page at Resolution, its rows handed to Proc from the engine's drawing: rows of R, G, B
// without padding, so a page as wide as the drawing goes out as one block. Rows past the
// drawing's width or height are made on the paper, one at a time.
int32_t RenderPageRows(RsPdfDoc* Doc, int32_t Index, int32_t Width, int32_t Height, double Resolution,
                       int32_t Rotation, int32_t Flags, uint32_t PaperColor, TRsPdfRowsProc Proc,
                       void* Context) {
    try {
        if (!Proc || Resolution <= 0)
            return RS_PDF_ERR_PAGE;
        std::unique_ptr<SplashOutputDev> out;
        if (const int32_t err = DrawPage(Doc, Index, Width, Height, 0, 0, Width, Height, Resolution, Rotation,
                                         Flags & ~RS_PDF_RENDER_BGR24, PaperColor, splashModeRGB8, 1, out))
            return err;
        SplashBitmap* drawn = out->getBitmap();
        const int32_t dw = drawn->getWidth(), dh = drawn->getHeight();
        const ptrdiff_t stride = drawn->getRowSize();
        uint8_t* data = drawn->getDataPtr();
        // The rows that lie whole in the drawing.
        const int32_t whole = dw >= Width ? std::min(dh, Height) : 0;
        if (whole > 0)
            if (const int32_t r = Proc(Context, data, stride, whole))
                return r;
        if (whole == Height)
            return 0;
        std::unique_ptr<uint8_t[]> row(new uint8_t[static_cast<size_t>(Width) * 3]);
        const int32_t n = std::min(Width, dw);
        for (int32_t y = whole; y < Height; ++y) {
            const int32_t from = y < dh ? n : 0;
            if (from > 0)
                std::memcpy(row.get(), data + y * stride, static_cast<size_t>(from) * 3);
            for (int32_t x = from; x < Width; ++x) {
                row[x * 3] = static_cast<uint8_t>(PaperColor >> 16);
                row[x * 3 + 1] = static_cast<uint8_t>(PaperColor >> 8);
                row[x * 3 + 2] = static_cast<uint8_t>(PaperColor);
            }
            if (const int32_t r = Proc(Context, row.get(), Width * 3, 1))
                return r;
        }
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

// A text string of the document (UTF-16 after its byte-order mark, else PDFDocEncoding) in
// UTF-8.
std::string Utf8Of(const GooString& Text) {
    Unicode* u = nullptr;
    const int n = TextStringToUCS4(Text.toStr(), &u);
    std::string out;
    for (int i = 0; i < n; ++i) {
        const uint32_t c = u[i] <= 0x10FFFF && (u[i] < 0xD800 || u[i] > 0xDFFF) ? u[i] : 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    gfree(u);
    return out;
}

int32_t MetaText(RsPdfDoc* Doc, const char* Key, TRsPdfBytesProc Proc, void* Context) {
    try {
        if (!Doc || !Doc->Doc || !Key)
            return RS_PDF_ERR_UNKNOWN;
        const Object info = Doc->Doc->getDocInfo();
        if (!info.isDict() || info.dictLookupNF(Key).isNull())
            return RS_PDF_ERR_UNKNOWN;
        const std::unique_ptr<GooString> v = Doc->Doc->getDocInfoStringEntry(Key);
        const std::string text = v ? Utf8Of(*v) : std::string();
        Proc(Context, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint64_t>(text.size()));
        return 0;
    } catch (...) {
        return RS_PDF_ERR_UNKNOWN;
    }
}

int32_t FileIdentifier(RsPdfDoc* Doc, int32_t IdType, TRsPdfBytesProc Proc, void* Context) {
    try {
        if (!Doc || !Doc->Doc || IdType < 0 || IdType > 1)
            return RS_PDF_ERR_UNKNOWN;
        GooString permanent, changing;
        if (!Doc->Doc->getID(&permanent, &changing))
            return RS_PDF_ERR_UNKNOWN;
        // The engine gives the identifier in hexadecimal; the caller gets its bytes.
        const std::string& hex = (IdType == 0 ? permanent : changing).toStr();
        const auto digit = [](char c) {
            return c >= '0' && c <= '9'   ? c - '0'
                   : c >= 'a' && c <= 'f' ? c - 'a' + 10
                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                          : -1;
        };
        std::string id;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
            if (hi < 0 || lo < 0)
                break;
            id += static_cast<char>(hi * 16 + lo);
        }
        Proc(Context, reinterpret_cast<const uint8_t*>(id.data()), static_cast<uint64_t>(id.size()));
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
        *Revision = -1; // not told by the engine
        if (!Doc || !Doc->Doc)
            return Doc ? 0 : RS_PDF_ERR_UNKNOWN;
        PDFDoc& d = *Doc->Doc;
        *FileVersion = d.getPDFMajorVersion() * 10 + d.getPDFMinorVersion();
        if (d.isEncrypted())
            *Permissions = d.getXRef()->getPermFlags();
        switch (d.getCatalog()->getFormType()) {
        case Catalog::AcroForm:
            *FormType = 1;
            break;
        case Catalog::XfaForm:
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

// What the page module does not do: text, links, outline, attachments, forms and editing.
int32_t NoPageText(RsPdfDoc*, int32_t, TRsPdfCharProc, void*) {
    return RS_PDF_ERR_UNKNOWN;
}
int32_t NoPageLinks(RsPdfDoc*, int32_t, TRsPdfLinkProc, void*) {
    return RS_PDF_ERR_UNKNOWN;
}
int32_t NoOutline(RsPdfDoc*, int32_t, TRsPdfOutlineProc, void*) {
    return RS_PDF_ERR_UNKNOWN;
}
int32_t NoFiles(RsPdfDoc*, TRsPdfFileProc, void*) {
    return RS_PDF_ERR_UNKNOWN;
}
int32_t NoFields(RsPdfDoc*, int32_t, TRsPdfFieldProc, void*) {
    return RS_PDF_ERR_UNKNOWN;
}
int32_t NoSetField(RsPdfDoc*, int32_t, int32_t, const char*) {
    return RS_PDF_ERR_UNKNOWN;
}
int32_t NoSaveWithChanges(RsPdfDoc*, TRsPdfBytesProc, void*) {
    return RS_PDF_ERR_UNKNOWN;
}
int32_t NoEdit(const uint8_t*, uint64_t, const char*, const TRsPdfEdit*, TRsPdfBytesProc, void*) {
    return RS_PDF_ERR_UNKNOWN;
}
int32_t NoFileContent(RsPdfDoc*, const char*, uint64_t, TRsPdfBytesProc, void*) {
    return RS_PDF_ERR_UNKNOWN;
}

const TRsPdfTable kTable = {sizeof(TRsPdfTable),
                            kPdfTableVersion,
                            Open,
                            Close,
                            PageCount,
                            PageInfo,
                            RenderPage,
                            NoPageText,
                            NoPageLinks,
                            NoOutline,
                            MetaText,
                            DocInfo,
                            NoFiles,
                            NoFields,
                            NoSetField,
                            NoSaveWithChanges,
                            NoEdit,
                            RenderPageArea,
                            FileIdentifier,
                            NoFileContent,
                            SetPixelBudget};

const TRsPdfPageRows kRows = {sizeof(TRsPdfPageRows), RenderPageRows};

} // namespace
} // namespace rs

// The loader calls every module's entry through one type (const void* (*)()): declared so,
// the call is defined (clang's UBSan stops a program calling it through another).
extern "C" __attribute__((visibility("default"))) const void* RsPdfPageTable() {
    return &rs::kTable;
}

extern "C" __attribute__((visibility("default"))) const void* RsPdfPageRows() {
    return &rs::kRows;
}
