/*
 * Builds a PDF document from pages, text, images and paths and writes it out once. Objects that
 * need a number go into one list, whose order gives the numbers and later the cross-reference
 * table. Drawing calls append operators to the current page's content stream and enter their
 * fonts, images and opacity states in one resource dictionary shared by the pages, so a page must
 * be added first. They take Y from the top of the page down and flip it before writing. Saving
 * fills in the document information, links the pages into a tree and writes the objects.
 */
#include "rspdfbuilder.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <mutex>
#include <random>

#include "codepage.h"
#include "datetime.h"
#include "graphics.h"
#include "rsdibhelpers.h"
#include "rsfaxrows_p.h"
#include "rsjpeg.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rspagejpeg_p.h"
#include "rsresample.h"
#include "rsstreams.h"
#include "rstifflzw.h"
#include "rsutils_fit.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

namespace {

using O = TRSPDFObject;

// Guards OutlineSlot. Being a function-local static, the mutex is built on first use, so it is
// ready even for a call made while other static objects are still being set up.
std::mutex& OutlineLock() {
    static std::mutex m;
    return m;
}
// One outline function for the whole process, shared by all builders. Read or replace it only
// while holding OutlineLock.
TRSPDFShapeOutline& OutlineSlot() {
    static TRSPDFShapeOutline slot;
    return slot;
}

// Formats the real numbers of the page content. PDF syntax takes a decimal point only, neither a
// comma nor an exponent, so a different format here would break the operators built from it.
std::string F(double V) {
    return FormatDotA("%f", {V});
}

// Gives the three operands for the rg and RG operators, which expect 0 to 1 per channel: a byte of
// 255 becomes 1 and 51 becomes 0.2.
std::string RGBText(TColor C) {
    const TRGB c = ColorToTRGB(C);
    return F(c.r / 255.0) + " " + F(c.g / 255.0) + " " + F(c.b / 255.0);
}

// The font names a PDF reader knows without an embedded font file. The comparison below is exact,
// so case and hyphens count.
const char* const kStandardFonts[] = {
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats"};

bool IsStandardFont(const std::string& Name) {
    return std::any_of(std::begin(kStandardFonts), std::end(kStandardFonts),
                       [&](const char* f) { return Name == f; });
}

// The document id: 16 bytes of the system's random source as 32 lower-case hex digits.
std::string DocumentId() {
    // The random device file is tried first. If it can't be opened or gives fewer than 16 bytes,
    // all 16 are drawn again from std::random_device.
    uint8_t b[16] = {};
    std::ifstream r("/dev/urandom", std::ios::binary);
    if (!r.read(reinterpret_cast<char*>(b), sizeof b)) {
        std::random_device rd;
        for (uint8_t& x : b)
            x = static_cast<uint8_t>(rd());
    }
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    // High half first, so the byte 0xA7 becomes "a7".
    for (const uint8_t x : b) {
        s += kHex[x >> 4];
        s += kHex[x & 15];
    }
    return s;
}

// "+hh'mm'" or "-hh'mm'": the local offset from UTC at that moment (west of UTC is "-").
std::string TimeZoneSuffix(TDateTime Local) {
    // The offset is looked up for the given moment rather than for now, so a date in summer gets
    // the summer-time offset. If localtime_r fails, gmtoff stays 0 and the result is +00'00'.
    const std::time_t t = static_cast<std::time_t>(DateTimeToUnix(Local, false));
    std::tm tm{};
    long gmtoff = 0;
    if (::localtime_r(&t, &tm))
        gmtoff = tm.tm_gmtoff;
    // An offset of 7200 seconds gives a bias of -120 and the text +02'00'; one of -12600 gives 210
    // and -03'30'. A bias of zero takes the plus sign.
    const long bias = -gmtoff / 60; // UTC minus local, in minutes
    const long a = bias < 0 ? -bias : bias;
    return std::string(bias > 0 ? "-" : "+") +
           FormatDotA("%.2d'%.2d'", {static_cast<int32_t>(a / 60), static_cast<int32_t>(a % 60)});
}

// Packs the rows without gaps, as PDF image data needs them, by copying only the first RowBytes of
// each scan line. RowBytes must not exceed the bytes a row of B really has.
void RowsToBuffer(TRSBitmap& B, int32_t RowBytes, std::string& Out) {
    Out.resize(static_cast<size_t>(RowBytes) * static_cast<size_t>(B.Height()));
    for (int32_t y = 0; y < B.Height(); ++y)
        std::memcpy(Out.data() + static_cast<size_t>(y) * static_cast<size_t>(RowBytes), B.GetScanLine(y),
                    static_cast<size_t>(RowBytes));
}

} // namespace

// Replaces the function AddShape uses for shapes other than ellipses, in every builder. After an
// empty function is set, AddShape answers false for those shapes.
void SetPDFShapeOutline(TRSPDFShapeOutline Outline) {
    std::lock_guard<std::mutex> g(OutlineLock());
    OutlineSlot() = std::move(Outline);
}

// Maps 110 pixels to 72 points, so 550 pixels become 360 points. The result is rounded to a whole
// point.
int32_t PixelsToPDFPoints(double Pixels) {
    return static_cast<int32_t>(Round(Pixels / 110.0 * 72.0));
}

// ---------------------------------------------------------------------------------------
// Skeleton

TRSPDFBuilder::TRSPDFBuilder() {
    // The catalog must be the first object registered: it gets number 1, and the trailer written
    // by SaveToStream names object 1 as the root.
    auto catalog = O::Dictionary();
    catalog->Add("Type", O::Name("Catalog"));
    fCatalog = Register(std::move(catalog));
    auto res = O::Dictionary();
    auto procset = O::Array();
    procset->Add(O::Name("PDF"));
    procset->Add(O::Name("ImageB"));
    res->Add("ProcSet", std::move(procset));
    // These three dictionaries have to exist from the start, because AddImage, FontNumber and
    // OpacityState look them up and use the result without a check.
    res->Add("XObject", O::Dictionary());
    res->Add("Font", O::Dictionary());
    res->Add("ExtGState", O::Dictionary());
    fResources = Register(std::move(res));
    // Stays empty until SaveToStream fills in the texts and dates.
    fInfo = Register(O::Dictionary());
}

TRSPDFBuilder::~TRSPDFBuilder() = default;

// Numbers an object and takes ownership of it. Numbers start at 1 and follow the position in
// fIndirect without gaps, which the cross-reference table relies on, so entries must not be
// removed or reordered. The pointer returned stays good when the list grows, since only the owning
// pointers move.
TRSPDFObject* TRSPDFBuilder::Register(TRSPDFObjectPtr Obj) {
    Obj->Index = static_cast<int32_t>(fIndirect.size()) + 1;
    fIndirect.push_back(std::move(Obj));
    return fIndirect.back().get();
}

void TRSPDFBuilder::RegisterObject(TRSPDFObjectPtr Obj) {
    Register(std::move(Obj));
}

// Adds a page and makes it the current one. fPages, fContentStreams and fPagesSizes each gain one
// entry here and are read with the same index, so they must stay in step.
int32_t TRSPDFBuilder::AddPage(int32_t PaperWidth, int32_t PaperHeight) {
    auto box = O::Array();
    box->Add(O::Integer(0));
    box->Add(O::Integer(0));
    box->Add(O::Integer(PaperWidth));
    box->Add(O::Integer(PaperHeight));
    // The content stream is registered before the page because the page refers to it by number. In
    // a new builder the constructor has used 1 to 3, so the first page gets content 4 and page
    // object 5.
    TRSPDFObject* content = Register(O::Stream());
    fContentStreams.push_back(content);
    auto page = O::Dictionary();
    page->Add("Type", O::Name("Page"));
    page->Add("Resources", O::Ref(fResources->Index));
    page->Add("MediaBox", std::move(box));
    page->Add("Contents", O::Ref(content->Index));
    fPages.push_back(Register(std::move(page)));
    fPageIndex = static_cast<int32_t>(fPages.size()) - 1;
    fPagesSizes.push_back({static_cast<double>(PaperWidth), static_cast<double>(PaperHeight)});
    return fPageIndex;
}

int32_t TRSPDFBuilder::AddPage(TIOPDFPaperSize Size) {
    return AddPage(PaperSizeWidth(Size), PaperSizeHeight(Size));
}

// Selects the page that later drawing calls go to. An index outside the existing pages throws and
// leaves the selection as it was.
void TRSPDFBuilder::SetCurrentPageIndex(int32_t Value) {
    if (Value < 0 || Value >= PageCount())
        throw ERSException(SInvalidPageIndex());
    fPageIndex = Value;
}

TRSPDFObject& TRSPDFBuilder::ContentStream(int32_t PageIndex) {
    if (PageIndex < 0 || PageIndex >= PageCount())
        throw ERSException(SInvalidPageIndex());
    return *fContentStreams[static_cast<size_t>(PageIndex)];
}

// The text is added as it stands: no coordinates are flipped and no graphics state is saved around
// it, so it has to bring its own separators and q and Q pairs.
void TRSPDFBuilder::AppendContent(int32_t PageIndex, const std::string& Text) {
    ContentStream(PageIndex).AddContent(Text);
}

// PDF counts Y from the bottom edge, the callers from the top. On a page 792 high, 100 becomes
// 692, and a second call turns it back into 100.
void TRSPDFBuilder::FlipY(int32_t PageIndex, double& Y) const {
    if (PageIndex < 0 || PageIndex >= static_cast<int32_t>(fPagesSizes.size()))
        throw ERSException(SInvalidPageIndex());
    Y = fPagesSizes[static_cast<size_t>(PageIndex)].Y - Y;
}

TRSPDFObject& TRSPDFBuilder::Current() {
    // Drawing needs a page: a caller that forgot AddPage gets an error, not a broken file.
    if (fPages.empty())
        throw ERSException(SPdfDocumentHasNoPage());
    return ContentStream(fPageIndex);
}

// The drawing methods build their whole operator text first and hand it over in one call, so an
// exception on the way leaves no unbalanced q in the page. Their text starts with a line break to
// keep it apart from what is already there.
void TRSPDFBuilder::Emit(const std::string& Text) {
    Current().AddContent(Text);
}

void TRSPDFBuilder::SaveToFile(const std::string& FileName, const std::string& PDF_Title,
                               const std::string& PDF_Author, const std::string& PDF_Subject,
                               const std::string& PDF_Keywords, const std::string& PDF_Creator,
                               const std::string& PDF_Producer, double CreationDateTime) {
    TRSWideFileStream fs(FileName, fmCreate);
    SaveToStream(fs, PDF_Title, PDF_Author, PDF_Subject, PDF_Keywords, PDF_Creator, PDF_Producer,
                 CreationDateTime);
    // Reached only when the whole document has been written; an exception from SaveToStream skips
    // it.
    fs.Commit();
}

void TRSPDFBuilder::SaveToStream(TStream& fs, const std::string& PDF_Title, const std::string& PDF_Author,
                                 const std::string& PDF_Subject, const std::string& PDF_Keywords,
                                 const std::string& PDF_Creator, const std::string& PDF_Producer,
                                 double CreationDateTime) {
    // Saving registers the page tree and changes the pages, so it can't be repeated. The flag is
    // set before the first byte is written, which means a save that fails also uses up the
    // builder.
    if (fWritten)
        throw ERSException(SPdfDocumentAlreadyWritten());
    fWritten = true;
    const std::pair<const char*, const std::string*> texts[] = {
        {"Title", &PDF_Title},       {"Author", &PDF_Author},   {"Subject", &PDF_Subject},
        {"Keywords", &PDF_Keywords}, {"Creator", &PDF_Creator}, {"Producer", &PDF_Producer}};
    // Empty texts get no entry at all.
    for (const auto& [key, text] : texts)
        if (!text->empty())
            fInfo->Set(key, O::String(PDFTextString(*text)));
    // Zero stands for the present moment. The date is formatted once, so the creation and
    // modification dates are the same.
    const TDateTime when = CreationDateTime == 0.0 ? Now() : CreationDateTime;
    const std::string date = "D:" + FormatDateTime("yyyymmddhhnnss", when) + TimeZoneSuffix(when);
    fInfo->Set("CreationDate", O::String(date));
    fInfo->Set("ModDate", O::String(date));

    // The page tree, registered last.
    auto tree = O::Dictionary();
    tree->Add("Type", O::Name("Pages"));
    auto kids = O::Array();
    for (TRSPDFObject* p : fPages)
        kids->Add(O::Ref(p->Index));
    tree->Add("Kids", std::move(kids));
    tree->Add("Count", O::Integer(PageCount()));
    // Pages and tree refer to each other. The tree needs the page numbers for Kids, and the pages
    // can get their Parent only now that the tree has a number.
    TRSPDFObject* pages = Register(std::move(tree));
    for (TRSPDFObject* p : fPages)
        p->Set("Parent", O::Ref(pages->Index));
    fCatalog->Set("Pages", O::Ref(pages->Index));

    auto put = [&fs](const std::string& s) { fs.WriteBuffer(s.data(), static_cast<int64_t>(s.size())); };
    // The second line is a PDF comment holding bytes above 127, the usual sign to transfer tools
    // that the file is binary and not text.
    put("%PDF-1.4\n%\xC8\xD2\xF0\xFE\n");
    for (const auto& obj : fIndirect) {
        // The offset is taken before the object's header, where a cross-reference entry has to
        // point. Offsets count from the start of the file, so the stream must be at position 0
        // when saving begins.
        const int64_t at = fs.Position();
        put(std::to_string(obj->Index) + " 0 obj\n");
        obj->Write(fs);
        put("\nendobj\n");
        obj->Position = at;
    }
    const int64_t xref = fs.Position();
    // One more than the objects, for entry 0, the head of the free list that every cross-reference
    // table starts with.
    const size_t n = fIndirect.size() + 1;
    std::string table = "xref\n0 " + std::to_string(n) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, because readers find one by multiplying. An offset of
    // 4711 is padded to 0000004711, then come the generation, the letter n, a space and the line
    // break.
    for (const auto& obj : fIndirect) {
        std::string pos = std::to_string(obj->Position);
        if (pos.size() < 10)
            pos.insert(0, 10 - pos.size(), '0');
        table += pos + " 00000 n \n";
    }
    put(table);
    // The first id names the document and the second this state of it; for a newly made file the
    // two are equal.
    const std::string id = "<" + DocumentId() + ">";
    put("trailer\n<< /Size " + std::to_string(n) + "\n/Root 1 0 R\n/Info " + std::to_string(fInfo->Index) +
        " 0 R\n/ID [" + id + " " + id + "]>>\n");
    // A reader starts at the end of the file and uses this offset to find the table.
    put("startxref\n" + std::to_string(xref) + "\n%%EOF\n");
}

// ---------------------------------------------------------------------------------------
// Opacity states and fonts

std::string TRSPDFBuilder::OpacityState(double Opacity, bool Stroke) {
    // The bounds are applied before the cast because converting a double outside the int32_t range
    // is undefined; NaN and infinity become 0. An opacity of 0.5 gives 127.5, cut to 127, so a
    // fill uses GSF127.
    const double scaled = Opacity * 255.0;
    const int32_t n =
        ClampByte(std::isfinite(scaled) ? static_cast<int32_t>(std::clamp(scaled, -1.0, 256.0)) : 0);
    const std::string name = FormatDotA(Stroke ? "GSS%d" : "GSF%d", {n});
    auto& used = Stroke ? fUsedStrokeTransps : fUsedFillTransps;
    // One state serves all opacities with the same number, and it keeps the exact value of the
    // first. After 0.5 has made GSF127, 0.499 gives 127.245 and uses that state again.
    if (!used[static_cast<size_t>(n)]) {
        used[static_cast<size_t>(n)] = true;
        auto state = O::Dictionary();
        state->Add(Stroke ? "CA" : "ca", O::Real(Opacity));
        fResources->Find("ExtGState")->Add(name, std::move(state));
    }
    return "\n/" + name + " gs";
}

std::string TRSPDFBuilder::FillState(double Opacity) {
    return OpacityState(Opacity, false);
}
std::string TRSPDFBuilder::StrokeState(double Opacity) {
    return OpacityState(Opacity, true);
}

// Returns the number behind the resource name, 0 for F0, and registers a standard font on first
// use. The number is the position in fFonts, so the order of that list must not change.
int32_t TRSPDFBuilder::FontNumber(const std::string& FontName) {
    for (size_t i = 0; i < fFonts.size(); ++i)
        if (fFonts[i] == FontName)
            return static_cast<int32_t>(i);
    std::string base = FontName;
    // A name outside the fourteen standard fonts draws in the first font of the document;
    // before any font exists that is Helvetica, registered here so the resource exists.
    if (!IsStandardFont(base)) {
        if (!fFonts.empty())
            return 0;
        base = "Helvetica";
    }
    auto font = O::Dictionary();
    font->Add("Type", O::Name("Font"));
    font->Add("Subtype", O::Name("Type1"));
    font->Add("BaseFont", O::Name(base));
    // Has to match the bytes AddText writes, which are converted to Windows-1252.
    font->Add("Encoding", O::Name("WinAnsiEncoding"));
    fResources->Find("Font")->Add(FormatDotA("F%d", {static_cast<int32_t>(fFonts.size())}), std::move(font));
    fFonts.push_back(base);
    return static_cast<int32_t>(fFonts.size()) - 1;
}

// ---------------------------------------------------------------------------------------
// Images

void TRSPDFBuilder::AddImageData(TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                                 int32_t& ImageNumber) {
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    TRSPDFObject* mask = nullptr;
    const bool bilevel = Bitmap.PixelFormat() == TRSPixelFormat::rs1g;
    // The alpha channel becomes a grey image of its own, one byte per pixel. It is registered
    // first so that the picture can refer to its number.
    if (!bilevel && Bitmap.HasAlphaChannel()) {
        TRSBitmap& a = *Bitmap.AlphaChannel();
        auto sm = O::Stream();
        std::string rows;
        RowsToBuffer(a, w, rows);
        sm->AddContent(rows);
        sm->Add("Type", O::Name("XObject"));
        sm->Add("Subtype", O::Name("Image"));
        sm->Add("ColorSpace", O::Name("DeviceGray"));
        sm->Add("BitsPerComponent", O::Integer(8));
        sm->Add("Width", O::Integer(w));
        sm->Add("Height", O::Integer(h));
        mask = Register(std::move(sm));
        // The mask takes a place in fImages too. In a new builder a picture with alpha therefore
        // gets number 1, with its mask at 0.
        fImages.push_back(mask);
        mask->FlushToCache();
    }
    if (bilevel) {
        IOParams.SetBitsPerSample(1);
        IOParams.SetSamplesPerPixel(1);
    } else {
        IOParams.SetBitsPerSample(8);
        IOParams.SetSamplesPerPixel(3);
    }
    auto img = O::Stream();
    bool dummyAbort = false;
    // Progress.Aborting may be null; the fax coder needs a real flag, so a local one that stays
    // false stands in.
    bool& aborting = Progress.Aborting ? *Progress.Aborting : dummyAbort;
    if (bilevel) {
        // Eight pixels to a byte, rounded up: a width of 10 gives 17 / 8, so 2 bytes.
        const int32_t rowBytes = (w + 7) / 8;
        if (IOParams.PDF_Compression() == TIOPDFCompression::ioPDF_JPEG)
            IOParams.SetPDF_Compression(TIOPDFCompression::ioPDF_G3FAX2D);
        switch (IOParams.PDF_Compression()) {
        case TIOPDFCompression::ioPDF_RLE: {
            std::string rows;
            RowsToBuffer(Bitmap, rowBytes, rows);
            // The buffer is made for the largest possible output, and only the n bytes really
            // produced are added to the image.
            std::string enc(static_cast<size_t>(RunLengthEncodeBound(static_cast<int64_t>(rows.size()))),
                            '\0');
            const int32_t n =
                RunLengthEncode(reinterpret_cast<const uint8_t*>(rows.data()),
                                static_cast<int32_t>(rows.size()), reinterpret_cast<uint8_t*>(enc.data()));
            img->AddContent(enc.data(), static_cast<size_t>(n));
            auto filter = O::Array();
            filter->Add(O::Name("RunLengthDecode"));
            img->Add("Filter", std::move(filter));
            break;
        }
        case TIOPDFCompression::ioPDF_G4FAX:
        case TIOPDFCompression::ioPDF_G3FAX2D: {
            const bool g4 = IOParams.PDF_Compression() == TIOPDFCompression::ioPDF_G4FAX;
            TMemoryStream ms;
            EncodeFaxRows(Bitmap, g4, ms, aborting, nullptr);
            img->AddContent(ms.Memory(), static_cast<size_t>(ms.Size()));
            img->Add("Filter", O::Name("CCITTFaxDecode"));
            auto parms = O::Dictionary();
            // K tells the decoder the scheme: negative is pure two-dimensional coding, Group 4,
            // and positive is mixed one- and two-dimensional coding, Group 3. It must agree with
            // the coder chosen by g4.
            parms->Add("K", O::Integer(g4 ? -1 : 1));
            // The rows were coded with set bits as black runs. This makes the decoder return them
            // as set bits, which DeviceGray shows as white.
            parms->Add("BlackIs1", O::Boolean(true));
            parms->Add("Columns", O::Integer(w));
            parms->Add("Rows", O::Integer(h));
            parms->Add("EndOfLine", O::Boolean(false));
            parms->Add("Uncompressed", O::Boolean(true));
            parms->Add("EncodedByteAlign", O::Boolean(false));
            // With no end-of-block pattern promised, the decoder stops after the number of rows
            // given above.
            parms->Add("EndOfBlock", O::Boolean(false));
            img->Add("DecodeParms", std::move(parms));
            break;
        }
        case TIOPDFCompression::ioPDF_LZW: {
            TMemoryStream ms;
            // The coder keeps its state behind id from row to row, and the call with a null row
            // after the loop finishes the data.
            void* id = nullptr;
            for (int32_t y = 0; y < h; ++y)
                TIFFLZWCompress(static_cast<const uint8_t*>(Bitmap.GetScanLine(y)), rowBytes, ms, id);
            TIFFLZWCompress(nullptr, 0, ms, id);
            img->AddContent(ms.Memory(), static_cast<size_t>(ms.Size()));
            img->Add("Filter", O::Name("LZWDecode"));
            break;
        }
        // Rows are stored uncompressed, so no Filter entry is made.
        default: {
            std::string rows;
            RowsToBuffer(Bitmap, rowBytes, rows);
            img->AddContent(rows);
            break;
        }
        }
        img->Add("ColorSpace", O::Name("DeviceGray"));
        img->Add("BitsPerComponent", O::Integer(1));
    } else {
        const size_t rowBytes = static_cast<size_t>(w) * 3;
        // A scratch row used again for each line, so the bitmap's own pixels are not altered by
        // the swap into the order DeviceRGB expects.
        std::vector<uint8_t> rgb(rowBytes);
        switch (IOParams.PDF_Compression()) {
        case TIOPDFCompression::ioPDF_LZW: {
            TMemoryStream ms;
            void* id = nullptr;
            for (int32_t y = 0; y < h; ++y) {
                SwapRGBCopy(rgb.data(), Bitmap.GetScanLine(y), w);
                TIFFLZWCompress(rgb.data(), static_cast<int32_t>(rowBytes), ms, id);
            }
            TIFFLZWCompress(nullptr, 0, ms, id);
            img->AddContent(ms.Memory(), static_cast<size_t>(ms.Size()));
            img->Add("Filter", O::Name("LZWDecode"));
            img->Add("ColorSpace", O::Name("DeviceRGB"));
            break;
        }
        case TIOPDFCompression::ioPDF_JPEG: {
            TMemoryStream ms;
            const int32_t components = WritePageJPEG(ms, Bitmap, IOParams, Progress);
            img->AddContent(ms.Memory(), static_cast<size_t>(ms.Size()));
            img->Add("Filter", O::Name("DCTDecode"));
            // The colour space must fit the number of components in the JPEG data, so it comes
            // from what the writer answered and not from the bitmap.
            img->Add("ColorSpace", O::Name(components == 1 ? "DeviceGray" : "DeviceRGB"));
            break;
        }
        // Run-length and fax settings end up here as well: a colour image is then stored
        // uncompressed.
        default:
            for (int32_t y = 0; y < h; ++y) {
                SwapRGBCopy(rgb.data(), Bitmap.GetScanLine(y), w);
                img->AddContent(rgb.data(), rowBytes);
            }
            img->Add("ColorSpace", O::Name("DeviceRGB"));
            break;
        }
        img->Add("BitsPerComponent", O::Integer(8));
    }
    img->Insert(0, "Type", O::Name("XObject"));
    img->Insert(1, "Subtype", O::Name("Image"));
    img->Add("Width", O::Integer(w));
    img->Add("Height", O::Integer(h));
    if (mask)
        img->Add("SMask", O::Ref(mask->Index));
    TRSPDFObject* image = Register(std::move(img));
    fImages.push_back(image);
    image->FlushToCache();
    ImageNumber = static_cast<int32_t>(fImages.size()) - 1;
}

void TRSPDFBuilder::AddImage(double X, double Y, int32_t Width, int32_t Height, TRSBitmap& Bitmap,
                             double Rotation, double Opacity, TIOParams& IOParams, TProgressRec& Progress) {
    // Called for its check alone: without a page it throws before any image has been registered.
    Current();
    TRSBitmap* src = &Bitmap;
    std::unique_ptr<TRSBitmap> copy;
    const TRSPixelFormat pf = Bitmap.PixelFormat();
    if (pf != TRSPixelFormat::rs1g && pf != TRSPixelFormat::rs24RGB) {
        // Other layouts go through an rs24RGB copy; the caller's bitmap stays as it is.
        copy = std::make_unique<TRSBitmap>();
        copy->Assign(&Bitmap);
        copy->SetPixelFormat(TRSPixelFormat::rs24RGB);
        src = copy.get();
    }
    int32_t number = 0;
    AddImageData(*src, IOParams, Progress, number);
    // From here on the size is what ResampleTargetSize leaves in w and h, which need not be the
    // Width and Height passed in.
    int32_t w = Width, h = Height;
    ResampleTargetSize(w, h, src->Width(), src->Height(), false);
    double y = Y;
    FlipY(fPageIndex, y);
    const std::string name = FormatDotA("lm%d", {number});
    // PDF applies the last matrix first. The unit square of the image is centred on the origin,
    // scaled, turned counterclockwise about its centre and moved into place. With X 10, Y 20 and a
    // size of 100 by 50 on a page 792 high, the centre lands at 60, 747.
    std::string c = "\nq";
    c += "\n1. 0. 0. 1. " + F(X + w / 2.0) + " " + F(y - h / 2.0) + " cm";
    if (Rotation != 0.0) {
        const double a = DegToRad(Rotation);
        c += "\n" + F(std::cos(a)) + " " + F(std::sin(a)) + " " + F(-std::sin(a)) + " " + F(std::cos(a)) +
             " 0 0 cm";
    }
    c += "\n" + F(w) + " 0. 0. " + F(h) + " 0. 0. cm";
    c += "\n1. 0. 0. 1. " + F(-0.5) + " " + F(-0.5) + " cm";
    c += FillState(Opacity);
    c += "\n/" + name + " Do";
    c += "\nQ";
    Emit(c);
    // The name has to be the one used with Do above; it is built from the position in fImages, not
    // from the object number.
    fResources->Find("XObject")->Set(name, O::Ref(fImages[static_cast<size_t>(number)]->Index));
}

void TRSPDFBuilder::AddImage(double X, double Y, int32_t Width, int32_t Height, TRSBitmap& Bitmap,
                             double Rotation, double Opacity, TIOPDFCompression Compression) {
    // The settings live only for this call, so the changes AddImageData makes to them don't reach
    // the caller.
    TIOParams params;
    params.SetPDF_Compression(Compression);
    TProgressRec prog; // no event
    bool aborting = false;
    prog.Aborting = &aborting;
    AddImage(X, Y, Width, Height, Bitmap, Rotation, Opacity, params, prog);
}

int32_t TRSPDFBuilder::AddPageWithImage(TRSBitmap& Bitmap, TIOParams& IOParams) {
    TProgressRec prog; // no event
    bool aborting = false;
    prog.Aborting = &aborting;
    return AddPageWithImage(Bitmap, IOParams, prog);
}

int32_t TRSPDFBuilder::AddPageWithImage(TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
    const int32_t margin = IOParams.PDF_PageMargin();
    int32_t pw = IOParams.PDF_PaperWidth(), ph = IOParams.PDF_PaperHeight();
    // Without a usable paper size the page is made to fit the image, with the margin counted in
    // points. 1100 by 550 pixels and a margin of 36 give 720 + 72 = 792 by 360 + 72 = 432.
    if (pw < 1 || ph < 1) {
        pw = PixelsToPDFPoints(Bitmap.Width()) + 2 * margin;
        ph = PixelsToPDFPoints(Bitmap.Height()) + 2 * margin;
    }
    const TIOPDFImageOptions opts = IOParams.PDF_ImageOptions();
    const bool centred = opts.Contains(TIOPDFImageOption::rspioCentered);
    // The image is fitted into the area inside the margins, so the rectangle is relative to that
    // area and the margin is added again when drawing.
    const TRect r = CalcFitImageRect(Bitmap.Width(), Bitmap.Height(), pw - 2 * margin, ph - 2 * margin, 0, 0,
                                     !opts.Contains(TIOPDFImageOption::rspioShrinkOnly), true, centred,
                                     centred, 0, false);
    // Must come before AddImage, which draws on the current page.
    const int32_t page = AddPage(pw, ph);
    AddImage(margin + r.Left, margin + r.Top, r.Right - r.Left, r.Bottom - r.Top, Bitmap, 0.0, 1.0, IOParams,
             Progress);
    return page;
}

int32_t TRSPDFBuilder::AddPageWithLayers(const std::vector<IRSPDFLayer*>& LayersList, TIOParams& IOParams,
                                         TProgressRec& Progress) {
    int32_t pw = IOParams.PDF_PaperWidth(), ph = IOParams.PDF_PaperHeight();
    if (pw <= 0 || ph <= 0) {
        const int32_t m = IOParams.PDF_PageMargin();
        // The first layer in the list sets the page size, even if it is not visible. The margin is
        // added in pixels before the conversion: 1100 wide with a margin of 55 gives 1210 pixels,
        // or 792 points.
        const int32_t lw = LayersList.empty() ? 0 : LayersList.front()->PDFWidth();
        const int32_t lh = LayersList.empty() ? 0 : LayersList.front()->PDFHeight();
        pw = PixelsToPDFPoints(lw + 2.0 * m);
        ph = PixelsToPDFPoints(lh + 2.0 * m);
    }
    const int32_t page = AddPage(pw, ph);
    const auto count = static_cast<int32_t>(LayersList.size());
    for (int32_t i = 0; i < count; ++i) {
        IRSPDFLayer* layer = LayersList[static_cast<size_t>(i)];
        if (!layer->PDFVisible())
            continue;
        // Dividing by count + 1 keeps the value below 100: four visible layers report 0, 20, 40
        // and 60.
        DoProgress(Progress, i * 100 / (count + 1));
        layer->AddToPDF(*this);
    }
    return page;
}

// ---------------------------------------------------------------------------------------
// Text

void TRSPDFBuilder::AddText(double X, double Y, const std::string& Text, double FontSize,
                            const std::string& FontName, double Rotation, TColor FillColor,
                            double FillOpacity, TColor BorderColor, double BorderOpacity,
                            TRSPDFRenderingMode RenderingMode, double LineWidth) {
    Current();
    const int32_t font = FontNumber(FontName);
    // Text is placed by its baseline, so the font size is added to get from the top of the line
    // down to it. Y 100 and size 12 on a page 792 high give 792 - 112 = 680.
    double y = Y + FontSize;
    FlipY(fPageIndex, y);
    std::string c = "\nq";
    // The origin is moved to the start of the baseline, so the rotation that follows turns the
    // text about that point.
    c += "\n1. 0. 0. 1. " + F(X) + " " + F(y) + " cm";
    if (Rotation != 0.0) {
        const double a = DegToRad(Rotation);
        c += "\n" + F(std::cos(a)) + " " + F(std::sin(a)) + " " + F(-std::sin(a)) + " " + F(std::cos(a)) +
             " 0 0 cm";
    }
    c += "\n" + RGBText(FillColor) + " rg";
    c += FillState(FillOpacity);
    c += "\n" + RGBText(BorderColor) + " RG";
    c += StrokeState(BorderOpacity);
    c += "\n" + F(LineWidth) + " w";
    // The rendering mode is written as its enum value, so the values of TRSPDFRenderingMode must
    // be the numbers the Tr operator takes.
    c += "\nBT\n/F" + std::to_string(font) + " " + F(FontSize) + " Tf\n" +
         std::to_string(static_cast<int32_t>(RenderingMode)) + " Tr\n" +
         PDFEscapeString(UTF8ToWin1252(Text)) + " Tj\nET";
    c += "\nQ";
    Emit(c);
}

void TRSPDFBuilder::AddText(double X, double Y, const std::string& Text, double FontSize, const TFont& Font,
                            double Rotation, double Opacity) {
    std::string name = Font.Name();
    // Upper case makes the search below independent of case. "Courier New" in bold finds COURIER
    // and becomes Courier-Bold; a name that matches nothing draws in Helvetica.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char ch) { return std::toupper(ch); });
    const bool bold = Font.Style().Contains(TFontStyle::fsBold);
    const bool italic = Font.Style().Contains(TFontStyle::fsItalic);
    auto pick = [&](const char* bi, const char* b, const char* i, const char* n) {
        return std::string(bold && italic ? bi : bold ? b : italic ? i : n);
    };
    std::string base;
    if (name.find("ROMAN") != std::string::npos)
        base = pick("Times-BoldItalic", "Times-Bold", "Times-Italic", "Times-Roman");
    else if (name.find("SYMBOL") != std::string::npos)
        base = "Symbol";
    else if (name.find("COURIER") != std::string::npos)
        base = pick("Courier-BoldOblique", "Courier-Bold", "Courier-Oblique", "Courier");
    else
        base = pick("Helvetica-BoldOblique", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica");
    AddText(X, Y, Text, FontSize, base, Rotation, Font.Color(), Opacity, Font.Color(), Opacity,
            TRSPDFRenderingMode::rspdfFillText, 1.0);
}

void TRSPDFBuilder::AddText(const TRect& Rect, const std::string& Text, double FontSize, const TFont& Font,
                            double Rotation, double Opacity) {
    // This bitmap is never drawn on; its canvas only measures text.
    TBitmap surface;
    surface.SetSize(100, 100);
    TCanvas& canvas = *surface.Canvas();
    canvas.Font().Assign(Font);
    // A negative height sets the character height itself, without the extra leading. One canvas
    // pixel thus stands for one point, and widths can be compared with Rect directly.
    canvas.Font().SetHeight(-static_cast<int32_t>(Round(FontSize)));
    double y = Rect.Top;
    int32_t lastHeight = 0;
    auto measure = [&](const std::string& s) {
        const TSize sz = canvas.TextExtent(s);
        lastHeight = sz.cy;
        return sz.cx;
    };
    // Moves down by the height of the string measured last. A blank line writes no text but still
    // takes up its space. Rect.Bottom is not consulted, so long text runs on below it.
    auto emit = [&](const std::string& line) {
        const bool blank = line.find_first_not_of(" \t\r\n") == std::string::npos;
        if (!blank)
            AddText(Rect.Left, y, line, FontSize, Font, Rotation, Opacity);
        y += lastHeight;
    };
    WrapTextLines(Text, Rect.Left, Rect.Right, measure, emit);
}

// ---------------------------------------------------------------------------------------
// Paths

void TRSPDFBuilder::AddLinePath(const std::vector<TDPoint>& Points, TColor LineColor, double LineWidth,
                                double LineOpacity, TRSPDFEndingCap EndingCap, bool Filled, TColor FillColor,
                                double FillOpacity) {
    Current();
    // A width of 0 does not hide a line in PDF, it draws the thinnest one the device can. The
    // stroke is therefore made fully transparent.
    if (LineColor == clNone || LineWidth == 0.0)
        LineOpacity = 0.0;
    std::string c = "\nq";
    c += "\n" + RGBText(LineColor == clNone ? clBlack : LineColor) + " RG";
    c += StrokeState(LineOpacity);
    c += "\n" + F(LineWidth) + " w";
    for (size_t i = 0; i < Points.size(); ++i) {
        double y = Points[i].Y;
        FlipY(fPageIndex, y);
        c += (i == 0 ? "\n" : "") + F(Points[i].X) + " " + F(y) + (i == 0 ? " m " : " l ");
    }
    // The cap is written as its enum value, which must match the numbers of the J operator.
    c += "\n" + std::to_string(static_cast<int32_t>(EndingCap)) + " J";
    // A filled path is closed and both filled and stroked, so a hidden outline depends on the zero
    // opacity set above. Otherwise the path stays open and is only stroked.
    if (Filled && FillColor != clNone) {
        c += "\n" + RGBText(FillColor) + " rg";
        c += FillState(FillOpacity);
        c += "\nh\nB";
    } else {
        c += "\nS";
    }
    c += "\nQ";
    Emit(c);
}

void TRSPDFBuilder::AddLinePath(const TPoint* Points, int32_t PointCount, TColor LineColor, double LineWidth,
                                double LineOpacity, TRSPDFEndingCap EndingCap, bool Filled, TColor FillColor,
                                double FillOpacity) {
    // With a PointCount of zero or less, Points is not read.
    std::vector<TDPoint> pts;
    for (int32_t i = 0; i < PointCount; ++i)
        pts.push_back({static_cast<double>(Points[i].X), static_cast<double>(Points[i].Y)});
    AddLinePath(pts, LineColor, LineWidth, LineOpacity, EndingCap, Filled, FillColor, FillOpacity);
}

void TRSPDFBuilder::AddEllipse(double X1, double Y1, double X2, double Y2, TColor LineColor, double LineWidth,
                               double LineOpacity, bool Filled, TColor FillColor, double FillOpacity) {
    Current();
    // For Y1 above Y2 on the page, Y1 is the larger value after the flip. The curves below count
    // on this when they add ry to go towards Y1.
    FlipY(fPageIndex, Y1);
    FlipY(fPageIndex, Y2);
    if (LineColor == clNone || LineWidth == 0.0)
        LineOpacity = 0.0;
    if (FillColor == clNone)
        Filled = false;
    // The factor that lets a cubic curve follow a quarter of an ellipse closely. For a width of
    // 100 the control points lie 100 * 0.5523 / 2, about 27.6, from the centre line.
    const double k = 0.552284749831;
    const double rx = std::fabs(X2 - X1) * k / 2, ry = std::fabs(Y2 - Y1) * k / 2;
    const double cx = (X1 + X2) / 2, cy = (Y1 + Y2) / 2;
    auto pt = [](double x, double y) { return F(x) + " " + F(y); };
    std::string c = "\nq";
    c += "\n" + RGBText(LineColor == clNone ? clBlack : LineColor) + " RG";
    c += StrokeState(LineOpacity);
    c += "\n" + F(LineWidth) + " w";
    // Four curves run from the left middle through Y1, the right middle and Y2 back to the start,
    // so the path ends where it began.
    c += "\n" + pt(X1, cy) + " m";
    c += "\n" + pt(X1, cy + ry) + " " + pt(cx - rx, Y1) + " " + pt(cx, Y1) + " c";
    c += "\n" + pt(cx + rx, Y1) + " " + pt(X2, cy + ry) + " " + pt(X2, cy) + " c";
    c += "\n" + pt(X2, cy - ry) + " " + pt(cx + rx, Y2) + " " + pt(cx, Y2) + " c";
    c += "\n" + pt(cx - rx, Y2) + " " + pt(X1, cy - ry) + " " + pt(X1, cy) + " c";
    if (Filled) {
        c += "\n" + RGBText(FillColor) + " rg";
        c += FillState(FillOpacity);
        c += "\nB";
    } else {
        c += "\nS";
    }
    c += "\nQ";
    Emit(c);
}

// Returns false when the shape could not be drawn. Ellipses are drawn as true curves and let
// exceptions through, while other shapes become a polygon of whole-number points and turn an
// exception into false.
bool TRSPDFBuilder::AddShape(double X1, double Y1, double X2, double Y2, TRSShape Shape, int32_t Angle,
                             TColor LineColor, double LineWidth, double LineOpacity, bool Filled,
                             TColor FillColor, double FillOpacity) {
    if (Shape == TRSShape::rssEllipse) {
        AddEllipse(X1, Y1, X2, Y2, LineColor, LineWidth, LineOpacity, Filled, FillColor, FillOpacity);
        return true;
    }
    // The function is copied under the lock and called after its release, so it may take its time
    // or call SetPDFShapeOutline without blocking on this lock.
    TRSPDFShapeOutline outline;
    {
        std::lock_guard<std::mutex> g(OutlineLock());
        outline = OutlineSlot();
    }
    const double bw = X2 - X1, bh = Y2 - Y1;
    // A height of zero would make the ratio passed to the outline function a division by zero.
    if (!outline || bh == 0.0 || !std::isfinite(bw / bh))
        return false;
    try {
        const std::vector<TPoint> pts =
            outline(Shape, static_cast<int32_t>(Round(X1)), static_cast<int32_t>(Round(Y1)),
                    static_cast<int32_t>(Round(bw)), static_cast<int32_t>(Round(bh)), 1000, Angle,
                    static_cast<int32_t>(Round(bw / bh)));
        AddLinePath(pts.data(), static_cast<int32_t>(pts.size()), LineColor, LineWidth, LineOpacity,
                    TRSPDFEndingCap::rspdfButtCaps, Filled, FillColor, FillOpacity);
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace rs
