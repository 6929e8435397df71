// PDF documents and pages over the engine's table.
#include "rspdfdocument.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <exception>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "codepage.h"
#include "rsimagecheck.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rspdfium.h"
#include "rspdfium_p.h"
#include "rsprocessordeadline.h"
#include "safesave.h"
#include "sysutils.h"

namespace rs {

namespace {

// Code is a copy, so a caller can pass errno directly and nothing done while building the message
// changes the code that is thrown.
[[noreturn]] void RaiseOS(int Code) {
    throw EOSError(SysErrorMessage(Code), Code);
}

// The text of an engine error code.
std::string EngineErrorText(int32_t Code) {
    switch (Code) {
    case RS_PDF_ERR_NONE:
        return "Unexpected error";
    case RS_PDF_ERR_FILE:
        return "File not found";
    case RS_PDF_ERR_FORMAT:
        return "File is corrupted";
    case RS_PDF_ERR_PASSWORD:
        return "Invalid password";
    case RS_PDF_ERR_SECURITY:
        return "Unsupported security type";
    case RS_PDF_ERR_PAGE:
        return "Page not found";
    case RS_PDF_RENDER_OVER_BUDGET:
        return "The page draws an image larger than the pixel budget";
    case RS_PDF_RENDER_PAST_TIME:
        return "The page takes longer to draw than its size allows";
    default:
        return "Unknown error";
    }
}

// Raises the engine's error Code of a drawing of Width x Height pixels. A refusal by a bound
// (an image past the pixel budget, the content past the time the drawing's size allows) is
// recorded first (SetBoundRefusal): the document is not damaged, and a program can say which
// bound refused it.
[[noreturn]] void RaiseDrawError(int32_t Code, int64_t Width, int64_t Height) {
    if (Code == RS_PDF_RENDER_OVER_BUDGET)
        SetBoundRefusal({TRSReadBound::rbPixelBudget});
    else if (Code == RS_PDF_RENDER_PAST_TIME)
        SetBoundRefusal({TRSReadBound::rbTime, Width, Height,
                         TProcessorDeadline::BoundSeconds(double(Width) * double(Height))});
    throw EPdfException(EngineErrorText(Code));
}

// The engine, told the pixel budget of the moment for Doc's renderings.
const TRsPdfTable& RenderingEngine(const TRsPdfTable& e, RsPdfDoc* Doc) {
    // Repeated before every rendering, because an edit replaces the engine's document handle and
    // the budget may differ from one drawing to the next.
    e.SetPixelBudget(Doc, ImagePixelBudget());
    return e;
}

// The loop has no increment of its own: NextUTF8CodePoint moves i past the bytes it has read.
std::vector<uint32_t> DecodeUtf8(const std::string& S) {
    std::vector<uint32_t> r;
    for (size_t i = 0; i < S.size();)
        r.push_back(NextUTF8CodePoint(S, i));
    return r;
}

// Maps one code point to one code point, so a folded search text keeps its length and can be
// compared position by position. Which letters fold beyond ASCII depends on the program's locale.
uint32_t Fold(uint32_t C) {
    return static_cast<uint32_t>(std::towlower(static_cast<wint_t>(C)));
}

bool IsWordChar(uint32_t C) {
    return std::iswalnum(static_cast<wint_t>(C)) || C == '_';
}

// Replaces the vector's content instead of appending, so it fits the engine calls that deliver
// their whole result in one piece. GetContentAsBytes brings its own appending callback for content
// that may come in parts.
void CollectBytes(void* Ctx, const uint8_t* Data, uint64_t Size) {
    auto* v = static_cast<std::vector<uint8_t>*>(Ctx);
    v->assign(Data, Data + Size);
}

// Page numbers of a range text ("1,3,5-7", counted from 1); empty for all. Raises for text
// that is no range.
std::vector<int32_t> ParseRange(const std::string& Range, int32_t PageCount) {
    // With at least 7 pages, "1,3,5-7" becomes 0, 2, 4, 5, 6. Unusable text is reported as the
    // single entry -1, which ImportPages tests for; an empty text gives an empty list, which there
    // means every page.
    std::vector<int32_t> r;
    size_t i = 0;
    // Reads one number with spaces allowed on both sides. It returns false when no digit is found,
    // so "1,,2" and "-3" are refused.
    auto number = [&](int32_t& v) {
        while (i < Range.size() && Range[i] == ' ')
            ++i;
        if (i >= Range.size() || Range[i] < '0' || Range[i] > '9')
            return false;
        int64_t n = 0;
        while (i < Range.size() && Range[i] >= '0' && Range[i] <= '9' && n < 1000000000)
            n = n * 10 + (Range[i++] - '0');
        while (i < Range.size() && Range[i] == ' ')
            ++i;
        v = static_cast<int32_t>(n);
        return true;
    };
    while (i < Range.size()) {
        int32_t a = 0, b = 0;
        if (!number(a))
            return {-1};
        b = a;
        if (i < Range.size() && Range[i] == '-') {
            ++i;
            if (!number(b))
                return {-1};
        }
        // Pages must exist and a span must not run backwards: "7-5" is refused. Repeated pages are
        // kept, so "2,2" yields page index 1 twice.
        if (a < 1 || b < a || b > PageCount)
            return {-1};
        for (int32_t p = a; p <= b; ++p)
            r.push_back(p - 1);
        if (i < Range.size()) {
            if (Range[i] != ',')
                return {-1};
            // Ends the loop if the comma was the last character, so "1," is accepted and means the
            // same as "1".
            ++i;
        }
    }
    return r;
}

} // namespace

EPdfArgumentOutOfRange::EPdfArgumentOutOfRange(const std::string& Argument, int64_t Value)
    : EPdfException("Argument \"" + Argument + "\" (" + std::to_string(Value) + ") out of range") {}

// ---------------------------------------------------------------------------
// TPdfPage

TPdfPage::TPdfPage(TPdfDocument& Document, int32_t Index) : fDocument(&Document), fIndex(Index) {}

TPdfPage::~TPdfPage() = default;

// The page is read on first use: the getters call this, and an already loaded page returns at
// once. Close resets fLoaded, after which the next getter reads the page again.
void TPdfPage::Open() {
    if (fLoaded)
        return;
    if (!fDocument->Active())
        throw EPdfException(SPdfDocumentNotOpen());
    double w = 0, h = 0;
    int32_t rot = 0, transparent = 0;
    const int32_t err =
        fDocument->Engine().PageInfo(fDocument->fDocument, fIndex, &w, &h, &rot, &transparent);
    if (err != 0)
        throw EPdfException(EngineErrorText(err));
    fWidth = static_cast<float>(w);
    fHeight = static_cast<float>(h);
    // The mask keeps the quarter turns within 0 to 3 whatever the engine reports.
    fRotation = static_cast<TPdfPageRotation>(rot & 3);
    fTransparency = transparent != 0;
    // Set last, so a page whose reading raised still counts as not loaded.
    fLoaded = true;
}

// Forgets what was read from the engine, including a running search, but keeps the object and its
// index. AdoptBytes relies on this: page references held by callers survive an edit and load the
// new content when next used.
void TPdfPage::Close() {
    EndFind();
    fLinks.clear();
    fLinksLoaded = false;
    fText.clear();
    fTextLoaded = false;
    fFields.clear();
    fFieldsLoaded = false;
    fTextRects.clear();
    fLoaded = false;
}

float TPdfPage::Width() {
    Open();
    return fWidth;
}

float TPdfPage::Height() {
    Open();
    return fHeight;
}

bool TPdfPage::Transparency() {
    Open();
    return fTransparency;
}

TPdfPageRotation TPdfPage::Rotation() {
    Open();
    return fRotation;
}

// The rotation is written into the document, not just remembered here. RunEdit replaces the
// document's bytes, so the page is read again afterwards to pick up its new size and rotation.
void TPdfPage::SetRotation(TPdfPageRotation Value) {
    Open();
    TRsPdfEdit e{};
    e.Kind = RS_PDF_EDIT_ROTATE;
    e.Index = fIndex;
    e.Value = static_cast<int32_t>(Value);
    fDocument->RunEdit(e);
    Close();
    Open();
}

// Callers' flags are masked and handed to the engine unchanged, so these constants must have the
// engine's values. A mismatch stops the build.
static_assert(kPdfRenderAnnotations == RS_PDF_RENDER_ANNOT && kPdfRenderPrinting == RS_PDF_RENDER_PRINTING &&
              kPdfRenderBgr24 == RS_PDF_RENDER_BGR24);

void TPdfPage::DrawToBuffer(uint8_t* BGRA, ptrdiff_t Stride, int32_t Width, int32_t Height,
                            TPdfPageRotation Rotate, int32_t DrawFlags, uint32_t PaperColor,
                            double Resolution) {
    Open();
    if (Width <= 0 || Height <= 0)
        return;
    // Drops any other bit, so a caller cannot request RS_PDF_RENDER_TRANSPARENT here; the page and
    // the document's setting decide that below.
    int32_t flags = DrawFlags & (RS_PDF_RENDER_ANNOT | RS_PDF_RENDER_PRINTING | RS_PDF_RENDER_BGR24);
    if (fDocument->EnableTransparency() && fTransparency) {
        flags |= RS_PDF_RENDER_TRANSPARENT;
        // Clears the paper's alpha and keeps its colour: 0xFFFFFFFF becomes 0x00FFFFFF.
        PaperColor &= 0x00FFFFFF;
    }
    const int32_t err = RenderingEngine(fDocument->Engine(), fDocument->fDocument)
                            .RenderPage(fDocument->fDocument, fIndex, Width, Height, Resolution,
                                        static_cast<int32_t>(Rotate), flags, PaperColor, BGRA, Stride);
    if (err != 0)
        RaiseDrawError(err, Width, Height);
}

// Returns false when the page cannot be drawn in rows; nothing has been drawn then and the caller
// has to use another way. True also covers an empty size and a drawing that Proc ended early by
// returning false.
bool TPdfPage::DrawRows(int32_t Width, int32_t Height, TPdfPageRotation Rotate, int32_t DrawFlags,
                        uint32_t PaperColor, double Resolution, const TRowsProc& Proc) {
    Open();
    const TRsPdfPageRows* rows = PdfPageRowsEngine(fDocument->Engine());
    // Rows need an engine that offers them, a positive resolution and a page that is not to be
    // drawn transparently.
    if (!rows || Resolution <= 0 || (fDocument->EnableTransparency() && fTransparency))
        return false;
    if (Width <= 0 || Height <= 0)
        return true;
    // Lives on the stack for the duration of the engine call. It carries Proc in and the outcome
    // back, since the callback can take nothing but a plain pointer.
    struct TCall {
        const TRowsProc& Proc;
        bool Stopped = false;
        std::exception_ptr Error;
    } call{Proc, false, nullptr};
    // No exception crosses the module: what Proc raises is raised again here.
    const auto hand = [](void* Context, uint8_t* Rows, ptrdiff_t Stride, int32_t Count) -> int32_t {
        auto& c = *static_cast<TCall*>(Context);
        try {
            c.Stopped = !c.Proc(Rows, Stride, Count);
        } catch (...) {
            // The exception is kept and the callback returns 1, as it does when Proc asks to stop.
            c.Error = std::current_exception();
            c.Stopped = true;
        }
        return c.Stopped ? 1 : 0;
    };
    // Called for its effect alone: the rows come from a separate table, but the pixel budget is
    // set on the document through the main one.
    RenderingEngine(fDocument->Engine(), fDocument->fDocument);
    const int32_t err = rows->RenderPageRows(fDocument->fDocument, fIndex, Width, Height, Resolution,
                                             static_cast<int32_t>(Rotate), DrawFlags & RS_PDF_RENDER_ANNOT,
                                             PaperColor, hand, &call);
    // An exception from Proc comes before the engine's code, which may merely reflect the stop it
    // caused.
    if (call.Error)
        std::rethrow_exception(call.Error);
    // A nonzero code after a requested stop is not a failure, so it is ignored.
    if (err != 0 && !call.Stopped)
        RaiseDrawError(err, Width, Height);
    return true;
}

// The page is scaled to FullWidth x FullHeight, and the Width x Height area at X, Y of that
// picture goes into the buffer. This lets a caller draw a large page piece by piece.
void TPdfPage::DrawAreaToBuffer(uint8_t* BGRA, ptrdiff_t Stride, int32_t FullWidth, int32_t FullHeight,
                                int32_t X, int32_t Y, int32_t Width, int32_t Height, TPdfPageRotation Rotate,
                                int32_t DrawFlags, uint32_t PaperColor) {
    Open();
    if (Width <= 0 || Height <= 0 || FullWidth <= 0 || FullHeight <= 0)
        return;
    // Unlike DrawToBuffer, this leaves out RS_PDF_RENDER_BGR24, so that flag has no effect on an
    // area.
    int32_t flags = DrawFlags & (RS_PDF_RENDER_ANNOT | RS_PDF_RENDER_PRINTING);
    if (fDocument->EnableTransparency() && fTransparency) {
        flags |= RS_PDF_RENDER_TRANSPARENT;
        PaperColor &= 0x00FFFFFF;
    }
    const int32_t err =
        RenderingEngine(fDocument->Engine(), fDocument->fDocument)
            .RenderPageArea(fDocument->fDocument, fIndex, FullWidth, FullHeight, X, Y, Width, Height,
                            static_cast<int32_t>(Rotate), flags, PaperColor, BGRA, Stride);
    if (err != 0)
        RaiseDrawError(err, Width, Height);
}

void TPdfPage::DrawToPdfBitmap(TPdfBitmap& APdfBitmap, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                               TPdfPageRotation Rotate, int32_t DrawFlags) {
    Open();
    if (Width <= 0 || Height <= 0)
        return;
    // The part of the page's rectangle inside the bitmap.
    const int64_t x0 = std::max<int64_t>(X, 0), y0 = std::max<int64_t>(Y, 0);
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(X) + Width, APdfBitmap.Width());
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(Y) + Height, APdfBitmap.Height());
    if (x0 >= x1 || y0 >= y1)
        return;
    // Both differences fit 32 bits: they are positive and no larger than the bitmap's own sides.
    const int32_t w = static_cast<int32_t>(x1 - x0), h = static_cast<int32_t>(y1 - y0);
    // Drawn without paper, then put over the bitmap's pixels: what a caller filled shows
    // where the page has no content. A large bitmap is drawn in bands of at most 64 MiB, so
    // the slice never costs as much again as the bitmap itself.
    const int32_t band =
        static_cast<int32_t>(std::clamp<int64_t>((int64_t{64} << 20) / (int64_t{w} * 4), 1, h));
    // For w = 4000 a row takes 16000 bytes, and 67108864 / 16000 gives bands of 4194 rows. The
    // lower clamp of 1 still yields a band when one row alone exceeds 64 MiB.
    std::vector<uint8_t> slice(static_cast<size_t>(w) * static_cast<size_t>(band) * 4);
    // Transparency is requested regardless of the document's EnableTransparency, because PutOver
    // needs the page's alpha to let the bitmap show through.
    const int32_t flags =
        (DrawFlags & (RS_PDF_RENDER_ANNOT | RS_PDF_RENDER_PRINTING)) | RS_PDF_RENDER_TRANSPARENT;
    for (int32_t top = 0; top < h; top += band) {
        const int32_t rows = std::min(band, h - top);
        // The full size stays Width x Height so that every band has the same scale; just the
        // offset moves. With X = -50, x0 is 0 and the area starts 50 pixels into the page.
        const int32_t err =
            RenderingEngine(fDocument->Engine(), fDocument->fDocument)
                .RenderPageArea(fDocument->fDocument, fIndex, Width, Height, static_cast<int32_t>(x0 - X),
                                static_cast<int32_t>(y0 - Y) + top, w, rows, static_cast<int32_t>(Rotate),
                                flags, 0x00FFFFFF, slice.data(), static_cast<ptrdiff_t>(w) * 4);
        // Bands already put over stay in the bitmap when a later one fails.
        if (err != 0)
            throw EPdfException(EngineErrorText(err));
        APdfBitmap.PutOver(static_cast<int32_t>(x0), static_cast<int32_t>(y0) + top, slice.data(), w, rows);
    }
}

namespace {
// Device (u, v across the drawn rectangle, 0..1) to the page's (a along its width, b down
// its height) for a page drawn with Rotate quarter turns clockwise, and back.
void DeviceToUnit(int32_t R, double U, double V, double& A, double& B) {
    // For one quarter turn the device's top right corner (1, 0) gives A = 0, B = 0, the page's own
    // top left corner. The mask lets R be any number of turns.
    switch (R & 3) {
    case 1:
        A = V, B = 1 - U;
        break;
    case 2:
        A = 1 - U, B = 1 - V;
        break;
    case 3:
        A = 1 - V, B = U;
        break;
    default:
        A = U, B = V;
    }
}
// The exact inverse of DeviceToUnit, case by case: for one turn (0, 0) goes back to (1, 0). A
// change to one function needs the matching change in the other, or points no longer survive the
// round trip.
void UnitToDevice(int32_t R, double A, double B, double& U, double& V) {
    switch (R & 3) {
    case 1:
        U = 1 - B, V = A;
        break;
    case 2:
        U = 1 - A, V = 1 - B;
        break;
    case 3:
        U = B, V = 1 - A;
        break;
    default:
        U = A, V = B;
    }
}
} // namespace

TDPoint TPdfPage::DeviceToPage(int32_t X, int32_t Y, int32_t Width, int32_t Height, int32_t DeviceX,
                               int32_t DeviceY, TPdfPageRotation Rotate) {
    Open();
    if (Width <= 0 || Height <= 0)
        return {};
    double a = 0, b = 0;
    DeviceToUnit(static_cast<int32_t>(Rotate), (DeviceX - X) / double(Width), (DeviceY - Y) / double(Height),
                 a, b);
    // Page coordinates grow upwards from the lower edge, device ones downwards, hence 1 - b. On a
    // 600 x 800 page drawn unrotated at 300 x 400, device point (150, 100) gives a = 0.5, b = 0.25
    // and page point (300, 600).
    return {a * fWidth, (1 - b) * fHeight};
}

// Maps two opposite corners and does not sort them. After a half turn Left is greater than Right,
// so code using the result must allow for swapped edges, as GetTextAt does.
TDRect TPdfPage::DeviceToPage(int32_t X, int32_t Y, int32_t Width, int32_t Height, const TRect& R,
                              TPdfPageRotation Rotate) {
    const TDPoint p1 = DeviceToPage(X, Y, Width, Height, R.Left, R.Top, Rotate);
    const TDPoint p2 = DeviceToPage(X, Y, Width, Height, R.Right, R.Bottom, Rotate);
    return {p1.X, p1.Y, p2.X, p2.Y};
}

TPoint TPdfPage::PageToDevice(int32_t X, int32_t Y, int32_t Width, int32_t Height, double PageX, double PageY,
                              TPdfPageRotation Rotate) {
    Open();
    // A page without a size would cause a division by zero, so its points all map to the
    // rectangle's origin.
    if (fWidth <= 0 || fHeight <= 0)
        return {X, Y};
    double u = 0, v = 0;
    // Undoes the upward page axis before turning. On the unrotated 600 x 800 page drawn at 300 x
    // 400, (300, 600) gives u = 0.5, v = 0.25 and the device offset (150, 100).
    UnitToDevice(static_cast<int32_t>(Rotate), PageX / fWidth, 1 - PageY / fHeight, u, v);
    return {X + RoundToInt32(u * Width), Y + RoundToInt32(v * Height)};
}

TRect TPdfPage::PageToDevice(int32_t X, int32_t Y, int32_t Width, int32_t Height, const TDRect& R,
                             TPdfPageRotation Rotate) {
    const TPoint a = PageToDevice(X, Y, Width, Height, R.Left, R.Top, Rotate);
    const TPoint b = PageToDevice(X, Y, Width, Height, R.Right, R.Bottom, Rotate);
    // A turned page can swap the corners, so the edges are sorted; the device rectangle comes out
    // with Left <= Right and Top <= Bottom.
    return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

// Reads the page's characters once, in the engine's order. The indexes used by the text, rectangle
// and search methods are positions in fText.
void TPdfPage::LoadText() {
    if (fTextLoaded)
        return;
    Open();
    fText.clear();
    // The lambda captures nothing, so it converts to the plain function pointer the engine takes;
    // the vector travels through Ctx.
    auto add = [](void* Ctx, uint32_t Code, double L, double T, double R, double B, double Size) {
        static_cast<std::vector<TPdfChar>*>(Ctx)->push_back({Code, {L, T, R, B}, Size});
    };
    // A failure drops what was gathered and leaves the page without text. Since fTextLoaded is set
    // all the same, the engine is not asked again until Close.
    if (fDocument->Engine().PageText(fDocument->fDocument, fIndex, add, &fText) != 0)
        fText.clear();
    fTextLoaded = true;
}

// Also counts characters without a box, such as spaces and line ends, so indexes agree with
// ReadChar and ReadText.
int32_t TPdfPage::GetCharCount() {
    LoadText();
    return static_cast<int32_t>(fText.size());
}

// Returns 0 for an index outside the text instead of raising.
uint32_t TPdfPage::ReadChar(int32_t CharIndex) {
    LoadText();
    return CharIndex >= 0 && CharIndex < GetCharCount() ? fText[static_cast<size_t>(CharIndex)].Code : 0;
}

double TPdfPage::GetCharFontSize(int32_t CharIndex) {
    LoadText();
    return CharIndex >= 0 && CharIndex < GetCharCount() ? fText[static_cast<size_t>(CharIndex)].FontSize : 0;
}

TDRect TPdfPage::GetCharBox(int32_t CharIndex) {
    LoadText();
    if (CharIndex < 0 || CharIndex >= GetCharCount())
        return {};
    // A box whose Left is greater than its Right marks a character with no place on the page. It
    // is returned as an empty box here and treated specially wherever positions matter.
    const TDRect& b = fText[static_cast<size_t>(CharIndex)].Box;
    // The box as left, right, bottom, top are read: Left, Top (upper edge), Right, Bottom.
    return b.Left > b.Right ? TDRect{} : b;
}

// Finds the character nearest to a page point, or -1 if none lies within the tolerances.
// Characters without a box are passed over.
int32_t TPdfPage::GetCharIndexAt(double PageX, double PageY, double ToleranceX, double ToleranceY) {
    LoadText();
    int32_t best = -1;
    double bestDist = 0;
    for (size_t i = 0; i < fText.size(); ++i) {
        const TDRect& b = fText[i].Box;
        if (b.Left > b.Right)
            continue;
        // The distance to the box along one axis, 0 between its edges. For a box from 10 to 20 and
        // PageX = 23, dx is 3.
        const double dx = PageX < b.Left ? b.Left - PageX : PageX > b.Right ? PageX - b.Right : 0;
        const double dy = PageY < b.Bottom ? b.Bottom - PageY : PageY > b.Top ? PageY - b.Top : 0;
        // The tolerances bound each axis separately, while the squared distance below ranks the
        // candidates that remain.
        if (dx > ToleranceX || dy > ToleranceY)
            continue;
        const double d = dx * dx + dy * dy;
        // The strict comparison lets the earlier character win a tie.
        if (best < 0 || d < bestDist) {
            best = static_cast<int32_t>(i);
            bestDist = d;
            // A point inside a box cannot be beaten, so the search ends.
            if (d == 0)
                break;
        }
    }
    return best;
}

// Count may reach past the end of the text and is cut there, but a negative CharIndex gives an
// empty string and is not moved to 0.
std::string TPdfPage::ReadText(int32_t CharIndex, int32_t Count) {
    LoadText();
    std::string r;
    if (Count <= 0 || CharIndex < 0)
        return r;
    // The 64-bit sum lets a caller pass INT32_MAX as Count to read to the end without overflow.
    const int64_t end = std::min<int64_t>(int64_t{CharIndex} + Count, static_cast<int64_t>(fText.size()));
    for (int64_t i = CharIndex; i < end; ++i)
        AppendUTF8(r, fText[static_cast<size_t>(i)].Code);
    return r;
}

// Takes a character when the centre of its box lies in R, so one cut by the edge is either wholly
// in or wholly out.
std::string TPdfPage::GetTextAt(const TDRect& R) {
    LoadText();
    // The edges may come in either order, as from DeviceToPage on a rotated page.
    const double l = std::min(R.Left, R.Right), r = std::max(R.Left, R.Right);
    const double b = std::min(R.Top, R.Bottom), t = std::max(R.Top, R.Bottom);
    std::string s;
    bool taken = false;
    for (const TPdfChar& c : fText) {
        if (c.Box.Left > c.Box.Right) {
            // A character without a box follows the last one that had a box: kept if that one was
            // taken, dropped otherwise.
            if (taken)
                AppendUTF8(s, c.Code); // the spaces and line ends between taken characters
            continue;
        }
        const double x = (c.Box.Left + c.Box.Right) / 2, y = (c.Box.Top + c.Box.Bottom) / 2;
        taken = x >= l && x <= r && y >= b && y <= t;
        if (taken)
            AppendUTF8(s, c.Code);
    }
    // The space or line end after the last taken character was added too. With just the first word
    // of "ab cd" inside R, the loop leaves "ab " and this trims it to "ab".
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Builds one rectangle per line of the character range and stores them in fTextRects for
// GetTextRect. Each call replaces the previous list.
int32_t TPdfPage::GetTextRectCount(int32_t CharIndex, int32_t Count) {
    LoadText();
    fTextRects.clear();
    if (CharIndex < 0 || Count <= 0)
        return 0;
    const int64_t end = std::min<int64_t>(int64_t{CharIndex} + Count, static_cast<int64_t>(fText.size()));
    bool open = false;
    TDRect cur;
    for (int64_t i = CharIndex; i < end; ++i) {
        const TPdfChar& c = fText[static_cast<size_t>(i)];
        if (c.Box.Left > c.Box.Right) {
            // A line feed closes the current rectangle. Other characters without a box leave it
            // open, so the words of a line share one.
            if (c.Code == '\n' && open) {
                fTextRects.push_back(cur);
                open = false;
            }
            continue;
        }
        if (!open) {
            cur = c.Box;
            open = true;
        } else {
            // Grows the rectangle to enclose the character. Top takes the maximum and Bottom the
            // minimum because page coordinates grow upwards.
            cur.Left = std::min(cur.Left, c.Box.Left);
            cur.Right = std::max(cur.Right, c.Box.Right);
            cur.Top = std::max(cur.Top, c.Box.Top);
            cur.Bottom = std::min(cur.Bottom, c.Box.Bottom);
        }
    }
    // The range may end without a line feed, so the last line is added here.
    if (open)
        fTextRects.push_back(cur);
    return static_cast<int32_t>(fTextRects.size());
}

// Reads the list left by the latest GetTextRectCount. It is empty before the first such call and
// after Close.
TDRect TPdfPage::GetTextRect(int32_t RectIndex) {
    if (RectIndex < 0 || RectIndex >= static_cast<int32_t>(fTextRects.size()))
        return {};
    return fTextRects[static_cast<size_t>(RectIndex)];
}

// Prepares a search and finds nothing yet: the result says whether there is text to search for.
// FindNext and FindPrev then walk the matches.
bool TPdfPage::BeginFind(const std::string& SearchString, bool MatchCase, bool MatchWholeWord, bool FromEnd) {
    EndFind();
    LoadText();
    // Decoded into code points so that one entry matches one entry of fText; compared as UTF-8
    // bytes, the lengths and indexes would not agree.
    fSearch = DecodeUtf8(SearchString);
    fMatchCase = MatchCase;
    fWholeWord = MatchWholeWord;
    fFromEnd = FromEnd;
    fSearchAt = -1;
    return !fSearch.empty();
}

void TPdfPage::EndFind() {
    fSearch.clear();
    fSearchAt = -1;
}

// Looks for the next match and remembers its start in fSearchAt. It uses fText as BeginFind loaded
// it; Close empties fSearch together with the text, and Find then stops before coming here.
bool TPdfPage::Step(bool Forward, int32_t& CharIndex, int32_t& Count) {
    const int32_t n = static_cast<int32_t>(fText.size());
    const int32_t len = static_cast<int32_t>(fSearch.size());
    auto matchAt = [&](int32_t at) {
        if (at < 0 || at + len > n)
            return false;
        for (int32_t k = 0; k < len; ++k) {
            uint32_t a = fText[static_cast<size_t>(at + k)].Code, b = fSearch[static_cast<size_t>(k)];
            if (!fMatchCase)
                a = Fold(a), b = Fold(b);
            if (a != b)
                return false;
        }
        // A whole word needs a non-word character or the edge of the text on both sides. "cat" is
        // found in "cat." but not in "cats" or "cat_1".
        if (fWholeWord && ((at > 0 && IsWordChar(fText[static_cast<size_t>(at - 1)].Code)) ||
                           (at + len < n && IsWordChar(fText[static_cast<size_t>(at + len)].Code))))
            return false;
        return true;
    };
    int32_t from;
    // The first step has no earlier match to continue from. With 100 characters and a search text
    // of 3, a search from the end starts at index 97.
    if (fSearchAt < 0)
        from = fFromEnd ? n - len : 0;
    else
        from = Forward ? fSearchAt + 1 : fSearchAt - 1;
    if (Forward) {
        for (int32_t at = from; at + len <= n; ++at)
            if (matchAt(at)) {
                fSearchAt = at, CharIndex = at, Count = len;
                return true;
            }
    } else {
        for (int32_t at = std::min(from, n - len); at >= 0; --at)
            if (matchAt(at)) {
                fSearchAt = at, CharIndex = at, Count = len;
                return true;
            }
    }
    // fSearchAt keeps its value when nothing is found, so a search that ran off one end can turn
    // back from the last match.
    return false;
}

// Judges a match by the rectangles of its text. It calls GetTextRectCount and so overwrites
// fTextRects: with EnableWorkarounds on, a search discards the list a caller obtained before.
bool TPdfPage::MatchIsOnPage(int32_t CharIndex, int32_t Count) {
    const int32_t rects = GetTextRectCount(CharIndex, Count);
    // A match made of characters without boxes has no rectangle and counts as not on the page.
    if (rects == 0)
        return false;
    const double w = Width();
    for (int32_t i = 0; i < rects; ++i) {
        const TDRect r = GetTextRect(i);
        // One vertical edge strictly between 0 and the page's width is enough; the height is not
        // looked at.
        if ((r.Left > 0 && r.Left < w) || (r.Right > 0 && r.Right < w))
            return true;
    }
    return false;
}

bool TPdfPage::Find(bool Forward, int32_t& CharIndex, int32_t& Count) {
    CharIndex = 0, Count = 0;
    if (fSearch.empty())
        return false;
    // The loop ends because Step moves fSearchAt one way through the text, past each match that is
    // rejected.
    while (Step(Forward, CharIndex, Count))
        if (!fDocument->EnableWorkarounds() || MatchIsOnPage(CharIndex, Count))
            return true;
    // Step has filled these for a match that was then rejected, so they are cleared again before
    // reporting none.
    CharIndex = 0, Count = 0;
    return false;
}

bool TPdfPage::FindNext(int32_t& CharIndex, int32_t& Count) {
    return Find(true, CharIndex, Count);
}

bool TPdfPage::FindPrev(int32_t& CharIndex, int32_t& Count) {
    return Find(false, CharIndex, Count);
}

void TPdfPage::LoadLinks() {
    if (fLinksLoaded)
        return;
    Open();
    fLinks.clear();
    auto add = [](void* Ctx, const char* Url, double L, double T, double R, double B) {
        static_cast<std::vector<TLink>*>(Ctx)->push_back({Url ? Url : "", {L, T, R, B}});
    };
    // As with the text, a failure gives an empty list that is kept until Close.
    if (fDocument->Engine().PageLinks(fDocument->fDocument, fIndex, add, &fLinks) != 0)
        fLinks.clear();
    fLinksLoaded = true;
}

int32_t TPdfPage::GetWebLinkCount() {
    LoadLinks();
    return static_cast<int32_t>(fLinks.size());
}

std::string TPdfPage::GetWebLinkURL(int32_t LinkIndex) {
    LoadLinks();
    return LinkIndex >= 0 && LinkIndex < GetWebLinkCount() ? fLinks[static_cast<size_t>(LinkIndex)].Url : "";
}

// A link has a single box, so the count is 1 for a valid index and GetWebLinkRect accepts
// RectIndex 0 alone.
int32_t TPdfPage::GetWebLinkRectCount(int32_t LinkIndex) {
    LoadLinks();
    return LinkIndex >= 0 && LinkIndex < GetWebLinkCount() ? 1 : 0;
}

TDRect TPdfPage::GetWebLinkRect(int32_t LinkIndex, int32_t RectIndex) {
    LoadLinks();
    if (RectIndex != 0 || LinkIndex < 0 || LinkIndex >= GetWebLinkCount())
        return {};
    return fLinks[static_cast<size_t>(LinkIndex)].Box;
}

// The returned reference is to the page's own list. Close empties it, and the first call after
// SetFormFieldValue fills it anew, so it should not be held across those.
const std::vector<TPdfFormField>& TPdfPage::FormFields() {
    if (!fFieldsLoaded) {
        Open();
        fFields.clear();
        auto add = [](void* Ctx, int32_t Id, int32_t Type, const char* Name, double L, double T, double R,
                      double B, const char* Value, const char* Choices, int32_t ReadOnly) {
            TPdfFormField f;
            f.Id = Id;
            // Numbers outside 1 to 7 become fftUnknown, so the cast yields just values in that
            // range.
            f.FieldType =
                Type >= 1 && Type <= 7 ? static_cast<TPdfFormFieldType>(Type) : TPdfFormFieldType::fftUnknown;
            f.Name = Name ? Name : "";
            f.Box = {L, T, R, B};
            f.Value = Value ? Value : "";
            std::string c = Choices ? Choices : "";
            // Splits at line feeds: "A\nB" gives two choices and "A\n" gives "A" and an empty one.
            // An empty text gives no choices at all.
            for (size_t at = 0; !c.empty() && at <= c.size();) {
                const size_t nl = c.find('\n', at);
                f.Choices.push_back(c.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
                if (nl == std::string::npos)
                    break;
                at = nl + 1;
            }
            f.ReadOnly = ReadOnly != 0;
            static_cast<std::vector<TPdfFormField>*>(Ctx)->push_back(std::move(f));
        };
        if (fDocument->Engine().Fields(fDocument->fDocument, fIndex, add, &fFields) != 0)
            fFields.clear();
        fFieldsLoaded = true;
    }
    return fFields;
}

// Does not load the page: until something else has opened it, the answer is fftUnknown. Where
// fields overlap, the first in the engine's order is reported, and points on an edge count as
// inside.
TPdfFormFieldType TPdfPage::HasFormFieldAtPoint(double X, double Y) {
    if (!fLoaded)
        return TPdfFormFieldType::fftUnknown;
    for (const TPdfFormField& f : FormFields())
        if (X >= std::min(f.Box.Left, f.Box.Right) && X <= std::max(f.Box.Left, f.Box.Right) &&
            Y >= std::min(f.Box.Top, f.Box.Bottom) && Y <= std::max(f.Box.Top, f.Box.Bottom))
            return f.FieldType;
    return TPdfFormFieldType::fftUnknown;
}

bool TPdfPage::SetFormFieldValue(int32_t Id, const std::string& Value) {
    Open();
    if (fDocument->Engine().SetField(fDocument->fDocument, fIndex, Id, Value.c_str()) != 0)
        return false;
    // The new value is in the engine's open document but not yet in fData. This flag makes
    // CommitForm write it out before the next edit or save.
    fDocument->fFormModified = true;
    // The list is fetched again on the next call, so it shows the value the engine accepted.
    fFieldsLoaded = false;
    return true;
}

// ---------------------------------------------------------------------------
// Attachments

const std::vector<TPdfDocument::TFile>& TPdfDocument::Files() {
    CheckActive();
    if (!fFilesLoaded) {
        fFiles.clear();
        auto add = [](void* Ctx, const char* Name, const char* Desc, uint64_t StoredSize) {
            static_cast<std::vector<TFile>*>(Ctx)->push_back(
                {Name ? Name : "", Desc ? Desc : "", StoredSize});
        };
        if (Engine().Files(fDocument, add, &fFiles) != 0)
            fFiles.clear();
        fFilesLoaded = true;
    }
    return fFiles;
}

int32_t TPdfAttachmentList::Count() const {
    return static_cast<int32_t>(fDocument->Files().size());
}

// The attachment carries the file's name, not its index, so it still finds its file after others
// were added or deleted.
TPdfAttachment TPdfAttachmentList::Items(int32_t Index) const {
    const auto& files = fDocument->Files();
    if (Index < 0 || Index >= static_cast<int32_t>(files.size()))
        throw EPdfArgumentOutOfRange("Index", Index);
    return TPdfAttachment(*fDocument, files[static_cast<size_t>(Index)].Name);
}

int32_t TPdfAttachmentList::IndexOf(const std::string& Name) const {
    const auto& files = fDocument->Files();
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].Name == Name)
            return static_cast<int32_t>(i);
    return -1;
}

// Adds the file without content; SetContent supplies that afterwards. Whatever makes the edit fail
// is reported with the one message that names the attachment.
TPdfAttachment TPdfAttachmentList::Add(const std::string& Name) {
    fDocument->CheckActive();
    TRsPdfEdit e{};
    e.Kind = RS_PDF_EDIT_ADD_FILE;
    e.Name = Name.c_str();
    if (Name.empty())
        throw EPdfException(SPdfAttachmentAddFailed(Name));
    try {
        fDocument->RunEdit(e);
    } catch (const std::exception&) {
        throw EPdfException(SPdfAttachmentAddFailed(Name));
    }
    return TPdfAttachment(*fDocument, Name);
}

void TPdfAttachmentList::Delete(int32_t Index) {
    fDocument->CheckActive();
    const auto& files = fDocument->Files();
    if (Index < 0 || Index >= static_cast<int32_t>(files.size()))
        throw EPdfException(SPdfAttachmentDeleteFailed(Index));
    // Copied because the edit holds just a pointer to the name, while files refers to a cache that
    // is refilled after the document changes.
    const std::string name = files[static_cast<size_t>(Index)].Name;
    TRsPdfEdit e{};
    e.Kind = RS_PDF_EDIT_DELETE_FILE;
    e.Name = name.c_str();
    try {
        fDocument->RunEdit(e);
    } catch (const std::exception&) {
        throw EPdfException(SPdfAttachmentDeleteFailed(Index));
    }
}

// Runs the same kind of edit as Add, this time with content. A negative Count is taken as zero,
// and Buffer must stay valid until the call returns.
void TPdfAttachment::SetContent(const void* Buffer, int64_t Count) {
    fDocument->CheckActive();
    TRsPdfEdit e{};
    e.Kind = RS_PDF_EDIT_ADD_FILE;
    e.Name = fName.c_str();
    e.Content = static_cast<const uint8_t*>(Buffer);
    e.ContentSize = Count > 0 ? static_cast<uint64_t>(Count) : 0;
    try {
        fDocument->RunEdit(e);
    } catch (const std::exception&) {
        throw EPdfException(SPdfAttachmentContentFailed());
    }
}

// Looks the file up by name on each call; an unknown name gives an empty text, the same as a file
// without a description.
std::string TPdfAttachment::Description() const {
    for (const auto& f : fDocument->Files())
        if (f.Name == fName)
            return f.Description;
    return {};
}

void TPdfAttachment::SetDescription(const std::string& Text) {
    fDocument->CheckActive();
    TRsPdfEdit e{};
    e.Kind = RS_PDF_EDIT_SET_FILE_DESC;
    e.Name = fName.c_str();
    e.Text = Text.c_str();
    try {
        fDocument->RunEdit(e);
    } catch (const std::exception&) {
        throw EPdfException(SPdfAttachmentDescriptionFailed(fName));
    }
}

// Takes the bytes from the stream's position to its end. A position past the end counts as nothing
// left and stores empty content.
void TPdfAttachment::LoadFromStream(TStream& Stream) {
    const int64_t left = std::max<int64_t>(0, Stream.Size() - Stream.Position());
    std::vector<uint8_t> b(static_cast<size_t>(left));
    if (left > 0)
        Stream.ReadBuffer(b.data(), left);
    SetContent(b.data(), left);
}

void TPdfAttachment::LoadFromFile(const std::string& FileName) {
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

// Limits how far stored bytes may expand when decoded: the larger of the general bound for an
// input of that size and the stored size times the highest ratio for deflate.
int64_t AttachmentContentBudget(uint64_t StoredSize) {
    // Capping at 2^40 leaves 23 bits for the ratio before the product below would overflow a
    // signed 64-bit number.
    const int64_t stored = static_cast<int64_t>(std::min<uint64_t>(StoredSize, uint64_t{1} << 40));
    return std::max(InputMemoryBound(stored), stored * MaxCompressionRatio(TRSCompressionKind::ckDeflate));
}

// Looks the file up by name and has the engine decode it into Proc within Budget. Budget is handed
// back so that the caller can name the limit in its message.
int32_t TPdfAttachment::DecodeContent(void (*Proc)(void*, const uint8_t*, uint64_t), void* Context,
                                      int64_t& Budget) const {
    for (const auto& f : fDocument->Files())
        if (f.Name == fName) {
            Budget = AttachmentContentBudget(f.StoredSize);
            return fDocument->Engine().FileContent(fDocument->fDocument, fName.c_str(),
                                                   static_cast<uint64_t>(Budget), Proc, Context);
        }
    return RS_PDF_ERR_UNKNOWN;
}

std::vector<uint8_t> TPdfAttachment::GetContentAsBytes() const {
    std::vector<uint8_t> out;
    int64_t budget = 0;
    const int32_t r = DecodeContent(
        [](void* Ctx, const uint8_t* Data, uint64_t Size) {
            // Appends, as the content may arrive in several calls.
            static_cast<std::vector<uint8_t>*>(Ctx)->insert(static_cast<std::vector<uint8_t>*>(Ctx)->end(),
                                                            Data, Data + Size);
        },
        &out, budget);
    // Content past the limit raises. Other failures, including a name the document no longer has,
    // give an empty result like that of an empty file.
    if (r == RS_PDF_FILE_OVER_LIMIT)
        throw EPdfException(SPdfAttachmentOverBudget(fName, static_cast<int64_t>(budget)));
    if (r != 0)
        return {};
    return out;
}

std::string TPdfAttachment::GetContentAsRawByteString() const {
    const std::vector<uint8_t> b = GetContentAsBytes();
    return std::string(b.begin(), b.end());
}

std::string TPdfAttachment::GetContentAsString(uint32_t Encoding) const {
    return CodePageToUTF8(GetContentAsRawByteString(), Encoding);
}

void TPdfAttachment::SetContent(const std::string& Text, uint32_t Encoding) {
    SetContent(UTF8ToCodePage(Text, Encoding));
}

// Decodes the whole content on every call, so it is not cheap. Any failure gives 0, content past
// the limit included.
int64_t TPdfAttachment::ContentSize() const {
    // Counted as it is decoded, nothing kept.
    uint64_t size = 0;
    int64_t budget = 0;
    const int32_t r =
        DecodeContent([](void* Ctx, const uint8_t*, uint64_t Size) { *static_cast<uint64_t*>(Ctx) += Size; },
                      &size, budget);
    return r == 0 ? static_cast<int64_t>(size) : 0;
}

// True as soon as the document lists a file of this name; the content itself is not looked at and
// may be empty.
bool TPdfAttachment::HasContent() const {
    for (const auto& f : fDocument->Files())
        if (f.Name == fName)
            return true;
    return false;
}

void TPdfAttachment::SaveToStream(TStream& Stream) const {
    const std::vector<uint8_t> b = GetContentAsBytes();
    if (!b.empty())
        Stream.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
}

// Commit comes last: if decoding or writing raises, it is not reached.
void TPdfAttachment::SaveToFile(const std::string& FileName) const {
    TFileStream f(FileName, fmCreate);
    SaveToStream(f);
    f.Commit();
}

// ---------------------------------------------------------------------------
// TPdfDocument

TPdfDocument::TPdfDocument() {
    // Comes before PdfEngine so that a missing library is dealt with before its table is asked
    // for.
    CheckPdfiumAvailable(true);
    fEngine = &PdfEngine();
}

// Uses the page engine's table and does not require the PDFium library as the default constructor
// does.
TPdfDocument::TPdfDocument(TPageImagesOnly) : fEngine(&PdfPageEngine()) {}

TPdfDocument::~TPdfDocument() {
    Close();
}

void TPdfDocument::CheckActive() const {
    if (!Active())
        throw EPdfException(SPdfDocumentNotOpen());
}

// fData may point into the mapping, into fOwned or at a caller's buffer, so it is reset along with
// them. The swap frees the vector's memory, which clear would keep.
void TPdfDocument::ReleaseBytes() {
    fMapping.reset();
    std::vector<uint8_t>().swap(fOwned);
    fData = nullptr;
    fSize = 0;
}

// Also runs from the destructor and from handlers about to rethrow, so exceptions are swallowed
// here. Page objects are destroyed, which ends the use of any reference obtained from Pages.
void TPdfDocument::Close() {
    try {
        fPages.clear();
        fUnsupportedFeatures = false;
        if (fDocument)
            Engine().Close(fDocument);
    } catch (...) {
    }
    // Outside the try block, so the document counts as closed even if the engine raised. The bytes
    // go after the engine's document, which was opened on them.
    fDocument = nullptr;
    ReleaseBytes();
    fPassword.clear();
    fFileName.clear();
    fFormModified = false;
    fFilesLoaded = false;
    fFiles.clear();
}

bool TPdfDocument::CanDrawRows() const {
    return PdfPageRowsEngine(Engine()) != nullptr;
}

// The last step of every load: fData and fSize must already describe the bytes. On refusal the
// bytes are released and the engine's reason is raised.
void TPdfDocument::OpenBytes(const std::string& Password) {
    fFormModified = false;
    int32_t err = RS_PDF_ERR_NONE;
    RsPdfDoc* d = Engine().Open(fData, fSize, Password.c_str(), &err);
    if (!d) {
        ReleaseBytes();
        throw EPdfException(EngineErrorText(err));
    }
    fDocument = d;
    // Kept because each edit and each reopening in AdoptBytes needs it again.
    fPassword = Password;
    fPages.clear();
    // Empty slots, one per page; PageObject creates the objects on demand. A negative count is
    // taken as none.
    fPages.resize(static_cast<size_t>(std::max(0, Engine().PageCount(d))));
}

void TPdfDocument::LoadFromFile(const std::string& FileName, const std::string& Password,
                                TPdfDocumentLoadOption LoadOption) {
    // The old document goes first, so a load that fails leaves nothing open.
    Close();
    // A regular file only, as every read of a named file: a FIFO or a device named like a
    // document would block the open or hand out bytes without end.
    int error = 0;
    const int fd = OpenRegularFile(FileName, error);
    if (fd < 0)
        throw EOSError(OpenErrorMessage(error), error);
    // Closes the descriptor on every way out. A mapping stays valid after that, so dloMMF does not
    // need the file kept open.
    struct TCloser {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } closer{fd};
    try {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            RaiseOS(errno);
        if (st.st_size >= (int64_t{1} << 31))
            throw EPdfException(SPdfFileTooLarge(ExtractFileName(FileName)));
        const auto size = static_cast<size_t>(st.st_size);
        if (LoadOption == TPdfDocumentLoadOption::dloMMF) {
            // A mapping cannot have length zero, so an empty file raises here. The reading branch
            // below returns quietly with no document open.
            if (size == 0)
                RaiseOS(EINVAL);
            fMapping = TRSMappedFile::Map(fd, size);
            if (!fMapping)
                RaiseOS(errno);
            fData = fMapping->Data();
            fSize = size;
        } else {
            if (size == 0)
                return;
            fOwned.resize(size);
            size_t got = 0;
            // A read may deliver less than asked, so it repeats until all is there, also after an
            // interrupting signal. An end before size means the file shrank and is reported as
            // EIO.
            while (got < size) {
                const ssize_t n = ::read(fd, fOwned.data() + got, size - got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    RaiseOS(n < 0 ? errno : EIO);
                got += static_cast<size_t>(n);
            }
            fData = fOwned.data();
            fSize = size;
        }
        OpenBytes(Password);
    } catch (...) {
        Close();
        throw;
    }
    // Set after success, so the name belongs to a document that is really open.
    fFileName = FileName;
}

void TPdfDocument::LoadFromActiveStream(TStream* Stream, const std::string& Password) {
    if (!Stream) {
        Close();
        return;
    }
    // Takes the whole stream from its start, whereas LoadFromStream begins at the current
    // position.
    Stream->SetPosition(0);
    LoadFromStream(*Stream, Password);
}

// Returns false when the stream is not a plain file that can be mapped; the caller then reads it
// instead. Once the mapping exists, a refused document raises and does not return false.
bool TPdfDocument::MapStream(TStream& Stream, const std::string& Password) {
    auto* handle = dynamic_cast<THandleStream*>(&Stream);
    if (!handle)
        return false;
    struct stat st {};
    if (::fstat(handle->Handle(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        st.st_size >= (int64_t{1} << 31))
        return false;
    const int64_t at = Stream.Position();
    if (at < 0 || at >= st.st_size)
        return false;
    // The file is mapped from its start, as a mapping has to begin on a page boundary, and the
    // stream's position is added to the pointer. For 1000 bytes at position 100, the engine gets
    // the last 900.
    std::unique_ptr<TRSMappedFile> mapping =
        TRSMappedFile::Map(handle->Handle(), static_cast<size_t>(st.st_size));
    if (!mapping)
        return false;
    // Has to come before the new mapping is stored, because Close would release it.
    Close();
    fMapping = std::move(mapping);
    fData = fMapping->Data() + at;
    fSize = static_cast<uint64_t>(st.st_size - at);
    // The stream ends where a read of the bytes would have left it.
    Stream.Seek(0, TSeekOrigin::soEnd);
    try {
        OpenBytes(Password);
    } catch (...) {
        Close();
        throw;
    }
    return true;
}

void TPdfDocument::LoadFromStream(TStream& Stream, const std::string& Password) {
    // A regular file is handed to the engine as its mapped pages: no copy of the document.
    if (MapStream(Stream, Password))
        return;
    // The bytes from the stream's position on (a stream positioned after its start holds
    // fewer than its size).
    // The stream reads in order; a short read raises the stream's own error.
    LoadFromCustom(
        [](void* Param, uint64_t, uint8_t* Buffer, uint64_t Size) {
            static_cast<TStream*>(Param)->ReadBuffer(Buffer, static_cast<int64_t>(Size));
            return true;
        },
        Stream.Size() - Stream.Position(), &Stream, Password);
}

// Reads the source into memory in blocks, in ascending order from 0. A missing function or a size
// of zero or less leaves the document closed without an error.
void TPdfDocument::LoadFromCustom(TPdfDocumentCustomReadProc ReadFunc, int64_t Size, void* Param,
                                  const std::string& Password) {
    Close();
    if (!ReadFunc || Size <= 0)
        return;
    if (Size >= (int64_t{1} << 31))
        throw EPdfException(SPdfFileTooLarge("stream"));
    try {
        fOwned.resize(static_cast<size_t>(Size));
        constexpr uint64_t kBlock = 64 * 1024;
        for (uint64_t at = 0; at < fOwned.size(); at += kBlock) {
            // The last block is shorter: 150000 bytes are read as 65536, 65536 and 18928.
            const uint64_t n = std::min<uint64_t>(kBlock, fOwned.size() - at);
            if (!ReadFunc(Param, at, fOwned.data() + at, n))
                throw EPdfException(EngineErrorText(RS_PDF_ERR_FORMAT));
        }
        fData = fOwned.data();
        fSize = fOwned.size();
        OpenBytes(Password);
    } catch (...) {
        Close();
        throw;
    }
}

// The bytes are not copied. The caller must keep the buffer alive until the document is closed or
// an edit has replaced the bytes with the document's own.
void TPdfDocument::LoadFromActiveBuffer(const void* Buffer, int64_t Size, const std::string& Password) {
    Close();
    if (!Buffer || Size <= 0)
        return;
    fData = static_cast<const uint8_t*>(Buffer);
    fSize = static_cast<uint64_t>(Size);
    OpenBytes(Password);
}

void TPdfDocument::LoadFromBytes(std::vector<uint8_t> Bytes, const std::string& Password) {
    const auto n = static_cast<int32_t>(std::min<size_t>(Bytes.size(), INT32_MAX));
    LoadFromBytes(std::move(Bytes), 0, n, Password);
}

void TPdfDocument::LoadFromBytes(std::vector<uint8_t> Bytes, int32_t Index, int32_t Count,
                                 const std::string& Password) {
    Close();
    // No bytes and nothing asked for is not an error: the document simply stays closed. A positive
    // Count on an empty vector goes on and is refused at the Index check.
    if (Bytes.empty() && Count <= 0)
        return;
    if (Index < 0 || static_cast<size_t>(Index) >= Bytes.size())
        throw EPdfArgumentOutOfRange("Index", Index);
    // Added in 64 bits so that a large Index and Count cannot wrap past the check.
    if (Count < 0 || static_cast<uint64_t>(Index) + static_cast<uint64_t>(Count) > Bytes.size())
        throw EPdfArgumentOutOfRange("Count", Count);
    if (Count == 0)
        return;
    fOwned.assign(Bytes.begin() + Index, Bytes.begin() + Index + Count);
    fData = fOwned.data();
    fSize = fOwned.size();
    OpenBytes(Password);
}

// The engine builds an empty document from no input, which is then opened like loaded bytes. On
// false the previous document is closed all the same.
bool TPdfDocument::NewDocument() {
    Close();
    TRsPdfEdit e{};
    e.Kind = RS_PDF_EDIT_NEW;
    std::vector<uint8_t> out;
    if (Engine().Edit(nullptr, 0, "", &e, CollectBytes, &out) != 0)
        return false;
    fOwned = std::move(out);
    fData = fOwned.data();
    fSize = fOwned.size();
    try {
        OpenBytes("");
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Edits work on fData, while form values set since the last write live in the engine's document
// alone. Writing them out first keeps the edit from losing them.
void TPdfDocument::CommitForm() {
    if (!fFormModified || !fDocument)
        return;
    std::vector<uint8_t> out;
    if (Engine().SaveWithChanges(fDocument, CollectBytes, &out) != 0)
        throw EPdfException(SPdfUnknownError());
    AdoptBytes(std::move(out));
    // Cleared after the new bytes are in place; if saving or reopening raises, the values still
    // count as unwritten.
    fFormModified = false;
}

void TPdfDocument::AdoptBytes(std::vector<uint8_t> Bytes) {
    // Open the new bytes first: a document the engine refuses leaves the old one standing.
    int32_t err = RS_PDF_ERR_NONE;
    RsPdfDoc* d = Engine().Open(Bytes.data(), Bytes.size(), fPassword.c_str(), &err);
    if (!d)
        throw EPdfException(EngineErrorText(err));
    // The old document is closed before the mapping and fOwned change, since those hold the bytes
    // it was opened on.
    Engine().Close(fDocument);
    fDocument = d;
    fMapping.reset();
    // Moving the vector keeps its memory block, so the bytes the new document was opened on stay
    // where they are. A copy would leave the engine with a dangling pointer.
    fOwned = std::move(Bytes);
    fData = fOwned.data();
    fSize = fOwned.size();
    fFilesLoaded = false;
    // Page objects stay and reload on next use. The number of slots is not adjusted here: NewPage,
    // DeletePage and ImportPages do that after their edit.
    for (auto& p : fPages)
        if (p)
            p->Close();
}

// The one way to change the document: write pending form values, let the engine produce new bytes
// from the old, then reopen on them. A failed edit raises before AdoptBytes.
void TPdfDocument::RunEdit(::TRsPdfEdit& Edit) {
    CheckActive();
    CommitForm();
    std::vector<uint8_t> out;
    const int32_t err = Engine().Edit(fData, fSize, fPassword.c_str(), &Edit, CollectBytes, &out);
    if (err != 0)
        throw EPdfException(EngineErrorText(err));
    const bool formModified = fFormModified;
    AdoptBytes(std::move(out));
    fFormModified = formModified;
}

std::vector<uint8_t> TPdfDocument::CurrentBytes() {
    CheckActive();
    CommitForm();
    // A copy, so it stays valid while edits replace fData. RunEditFrom depends on that when a
    // document is its own source.
    return std::vector<uint8_t>(fData, fData + fSize);
}

TPdfPage* TPdfDocument::NewPage(double Width, double Height, int32_t Index) {
    CheckActive();
    // An index outside the document appends the page.
    const int32_t at = Index < 0 || Index > PageCount() ? PageCount() : Index;
    TRsPdfEdit e{};
    e.Kind = RS_PDF_EDIT_NEW_PAGE;
    e.Index = at;
    e.Width = Width;
    e.Height = Height;
    try {
        RunEdit(e);
    } catch (const EPdfException&) {
        return nullptr;
    }
    // The edit is done, so the page list follows: an empty slot goes in and cached pages behind it
    // are renumbered. Inserting at 1 turns the old pages 1 and 2 into 2 and 3; without that they
    // would read the wrong page.
    fPages.insert(fPages.begin() + at, nullptr);
    for (size_t i = static_cast<size_t>(at) + 1; i < fPages.size(); ++i)
        if (fPages[i])
            fPages[i]->fIndex = static_cast<int32_t>(i);
    return &Pages(at);
}

void TPdfDocument::DeletePage(int32_t Index) {
    CheckActive();
    if (Index < 0 || Index >= PageCount())
        throw EPdfArgumentOutOfRange("Index", Index);
    TRsPdfEdit e{};
    e.Kind = RS_PDF_EDIT_DELETE_PAGE;
    e.Index = Index;
    // Runs before the list is touched, so a refused edit leaves pages and list in step.
    RunEdit(e);
    // Destroys the page's object, so pointers to it end here; those behind it move down by one.
    fPages.erase(fPages.begin() + Index);
    for (size_t i = static_cast<size_t>(Index); i < fPages.size(); ++i)
        if (fPages[i])
            fPages[i]->fIndex = static_cast<int32_t>(i);
}

// The edit holds pointers into src and the source's password, and src lives until RunEdit is done.
// A refused edit gives false, but a failure to obtain the source's bytes raises.
bool TPdfDocument::RunEditFrom(::TRsPdfEdit& Edit, TPdfDocument& Source) {
    const std::vector<uint8_t> src = Source.CurrentBytes();
    Edit.Source = src.data();
    Edit.SourceSize = src.size();
    Edit.SourcePassword = Source.fPassword.c_str();
    try {
        RunEdit(Edit);
    } catch (const EPdfException&) {
        return false;
    }
    return true;
}

bool TPdfDocument::ApplyViewerPreferences(TPdfDocument& Source) {
    if (!Active() || !Source.Active())
        throw EPdfException(SPdfDocumentNotOpen());
    TRsPdfEdit e{};
    e.Kind = RS_PDF_EDIT_COPY_PREFS;
    return RunEditFrom(e, Source);
}

bool TPdfDocument::ImportPages(TPdfDocument& Source, const std::string& Range, int32_t DestIndex) {
    if (!Active() || !Source.Active())
        throw EPdfException(SPdfDocumentNotOpen());
    const int32_t oldCount = PageCount();
    if (DestIndex < 0 || DestIndex > oldCount)
        DestIndex = oldCount;
    const std::vector<int32_t> pages = ParseRange(Range, Source.PageCount());
    // The -1 by which ParseRange reports unusable text; a valid list starts at 0 or above.
    if (!pages.empty() && pages.front() < 0)
        return false;
    TRsPdfEdit e{};
    e.Kind = RS_PDF_EDIT_IMPORT;
    e.Index = DestIndex;
    // A null list stands for all pages of the source.
    e.Pages = pages.empty() ? nullptr : pages.data();
    e.PageCount = static_cast<int32_t>(pages.size());
    if (!RunEditFrom(e, Source))
        return false;
    // Asked of the engine, which already has the new document, while fPages still has the old
    // number of slots. The difference is how many slots to insert.
    const int32_t newCount = std::max(0, Engine().PageCount(fDocument));
    if (newCount > oldCount) {
        // Fresh, unloaded entries at the insertion point; the cached objects after it move up.
        std::vector<std::unique_ptr<TPdfPage>> fresh(static_cast<size_t>(newCount - oldCount));
        fPages.insert(fPages.begin() + DestIndex, std::make_move_iterator(fresh.begin()),
                      std::make_move_iterator(fresh.end()));
        for (size_t i = static_cast<size_t>(DestIndex); i < fPages.size(); ++i)
            if (fPages[i])
                fPages[i]->fIndex = static_cast<int32_t>(i);
    }
    return newCount > oldCount;
}

// Creates the object on first request without opening the page. The slots hold pointers, so a
// reference stays valid when pages are inserted and the vector moves.
TPdfPage& TPdfDocument::PageObject(int32_t Index) {
    if (Index < 0 || Index >= PageCount())
        throw EPdfArgumentOutOfRange("Index", Index);
    auto& slot = fPages[static_cast<size_t>(Index)];
    if (!slot)
        slot = std::make_unique<TPdfPage>(*this, Index);
    return *slot;
}

TPdfPage& TPdfDocument::Pages(int32_t Index) {
    TPdfPage& p = PageObject(Index);
    p.Open();
    return p;
}

// Just looks: it neither creates a page object nor opens a page.
bool TPdfDocument::IsPageLoaded(int32_t PageIndex) const {
    return PageIndex >= 0 && PageIndex < PageCount() && fPages[static_cast<size_t>(PageIndex)] &&
           fPages[static_cast<size_t>(PageIndex)]->IsLoaded();
}

namespace {
struct TDocFacts {
    // The values reported if the engine leaves a field alone; a Permissions of -1 has all bits
    // set.
    int32_t Version = 0, Permissions = -1, FormType = 0, Revision = -1;
};
// Asked anew on each call and not cached, so there is nothing to reset after an edit.
TDocFacts Facts(const TRsPdfTable& Engine, RsPdfDoc* Doc) {
    TDocFacts f;
    Engine.DocInfo(Doc, &f.Version, &f.Permissions, &f.FormType, &f.Revision);
    return f;
}
} // namespace

int32_t TPdfDocument::FormType() {
    CheckActive();
    return Facts(Engine(), fDocument).FormType;
}

int32_t TPdfDocument::SecurityHandlerRevision() {
    CheckActive();
    return Facts(Engine(), fDocument).Revision;
}

int32_t TPdfDocument::DocPermissions() {
    CheckActive();
    return Facts(Engine(), fDocument).Permissions;
}

int32_t TPdfDocument::FileVersion() {
    CheckActive();
    return Facts(Engine(), fDocument).Version;
}

// An entry that is missing and one that cannot be read both give an empty text.
std::string TPdfDocument::GetMetaText(const std::string& TagName) {
    CheckActive();
    std::vector<uint8_t> v;
    if (Engine().MetaText(fDocument, TagName.c_str(), CollectBytes, &v) != 0)
        return "";
    return std::string(v.begin(), v.end());
}

std::string TPdfDocument::GetFileIdentifier(int32_t IdType) {
    CheckActive();
    std::vector<uint8_t> v;
    // Fewer than two bytes count as no identifier.
    if (Engine().FileIdentifier(fDocument, IdType, CollectBytes, &v) != 0 || v.size() < 2)
        return "";
    return std::string(v.begin(), v.end());
}

void TPdfDocument::SetMetaText(const std::string& TagName, const std::string& Value) {
    TRsPdfEdit e{};
    e.Kind = RS_PDF_EDIT_SET_INFO;
    e.Name = TagName.c_str();
    e.Text = Value.c_str();
    RunEdit(e);
}

std::vector<TRSPdfBookmark> TPdfDocument::GetBookmarks() {
    CheckActive();
    struct TWalk {
        std::vector<TRSPdfBookmark> Root;
        // The open entries by depth; an entry that is skipped hides what nests under it.
        std::vector<std::vector<TRSPdfBookmark>*> Levels;
        int32_t SkipBelow = -1;
    } w;
    // Levels[d] is the list that takes entries of depth d, so Root has to be there before the
    // first entry arrives.
    w.Levels.push_back(&w.Root);
    auto add = [](void* Ctx, int32_t Depth, const char* Title, int32_t PageIndex, const char* File) {
        auto& s = *static_cast<TWalk*>(Ctx);
        // Drops what is nested under a skipped entry. The first entry at the same depth or higher
        // ends the skipping.
        if (s.SkipBelow >= 0 && Depth > s.SkipBelow)
            return;
        s.SkipBelow = -1;
        if (Depth >= static_cast<int32_t>(s.Levels.size()))
            return;
        // Closes the deeper lists. This must precede the push_back below, which may move the
        // list's entries and leave pointers to their Children dangling.
        s.Levels.resize(static_cast<size_t>(Depth) + 1);
        TRSPdfBookmark b;
        b.Title = Title ? Title : "";
        b.Dest = File ? File : "";
        b.DestIndex = PageIndex;
        if (!b.Dest.empty() && b.DestIndex == 0)
            b.DestIndex = -1;
        // An entry without a title, or one that names a file without a page index above 0, is left
        // out with everything under it.
        if (b.Title.empty() || (!b.Dest.empty() && b.DestIndex <= 0)) {
            s.SkipBelow = Depth;
            return;
        }
        auto& list = *s.Levels[static_cast<size_t>(Depth)];
        list.push_back(std::move(b));
        // Opens the new entry's own list for the next depth. After an entry of depth 0, one of
        // depth 1 lands in its Children.
        s.Levels.push_back(&list.back().Children);
    };
    Engine().Outline(fDocument, 128, add, &w);
    return std::move(w.Root);
}

// Writes pending form values, then lets the engine produce the output. The result is not adopted:
// the open document keeps its bytes, and Bytes changes only on success.
void TPdfDocument::SaveToBytes(std::vector<uint8_t>& Bytes, int32_t Option, int32_t FileVersion) {
    CheckActive();
    CommitForm();
    TRsPdfEdit e{};
    e.Kind = RS_PDF_EDIT_SAVE;
    e.Flags = Option;
    e.Version = FileVersion;
    std::vector<uint8_t> out;
    const int32_t err = Engine().Edit(fData, fSize, fPassword.c_str(), &e, CollectBytes, &out);
    if (err != 0)
        throw EPdfException(EngineErrorText(err));
    Bytes = std::move(out);
}

void TPdfDocument::SaveToStream(TStream& Stream, int32_t Option, int32_t FileVersion) {
    std::vector<uint8_t> b;
    // The whole output exists before the first write, so a refused save puts nothing into the
    // stream.
    SaveToBytes(b, Option, FileVersion);
    Stream.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
}

void TPdfDocument::SaveToFile(const std::string& FileName, int32_t Option, int32_t FileVersion) {
    std::vector<uint8_t> b;
    SaveToBytes(b, Option, FileVersion);
    // The file is replaced only by a whole document: a failed write leaves the old one.
    TSafeSaveFile save;
    if (!BeginSafeSave(FileName, save))
        RaiseOS(errno);
    int err = 0;
    // A write may take fewer bytes than offered, so it goes on from done. An interrupted call is
    // repeated, and one that writes nothing becomes EIO to keep the loop from spinning.
    for (size_t done = 0; done < b.size() && err == 0;) {
        const ssize_t n = ::write(save.Handle, b.data() + done, b.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            err = n < 0 ? errno : EIO;
        else
            done += static_cast<size_t>(n);
    }
    // Only a complete write is finished; otherwise the save is abandoned. The handle is closed in
    // both cases.
    if (err == 0)
        err = FinishSafeSave(save);
    else
        AbandonSafeSave(save);
    ::close(save.Handle);
    // Raised from the saved code, as errno may have changed while cleaning up.
    if (err != 0)
        RaiseOS(err);
}

} // namespace rs
