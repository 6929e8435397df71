// The annotations of an image's parameters and the vector view: imaging marks to and from
// objects, and the components' own annotation block holding objects, through the operations
// the annotations ask of the vector editor (TRSAnnotVectOps).
#include "rsvect.h"

#include "codepage.h"
#include "rsannot.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace rs {

namespace {

// What marks the components create carry in dwReserved4.
constexpr uint32_t kAnnotCreatedMark = 1046591;
// Marks come from files: line widths and font heights are cut to what real marks use, so a
// damaged one cannot make an object whose drawing takes the machine.
constexpr int32_t kAnnotMaxLineSize = 1000;
// The clamp that uses this runs from minus to plus the limit, because font heights can be of
// either sign: -9000 is cut to -5000 and 9000 to 5000.
constexpr int32_t kAnnotMaxFontHeight = 5000;

// The cast is to a reference, so a target that is not a vector view raises std::bad_cast instead
// of giving null. The IsVectView operation is the test that can be made beforehand.
TRastrumVect& AnnotVect(TObject& View) {
    return dynamic_cast<TRastrumVect&>(View);
}

// A mark holds its flags as integers, and true is written as -1, all bits set. The reading side
// takes anything but 0 as true.
int32_t AnnotBool(bool Value) {
    return Value ? -1 : 0;
}

// The rectangle with its corners in order.
TRect AnnotNormalised(const TRect& R) {
    // A line may be drawn in any direction, so its ends are not ordered: (50, 10, 20, 40) becomes
    // (20, 10, 50, 40).
    return {std::min(R.Left, R.Right), std::min(R.Top, R.Bottom), std::max(R.Left, R.Right),
            std::max(R.Top, R.Bottom)};
}

// A record's text as a mark's (a line feed becomes CR LF) and back.
std::string AnnotMarkText(const std::u16string& Text) {
    std::string r;
    // The loop goes over UTF-8 bytes, which is enough here: a line feed byte cannot occur inside a
    // multibyte character. "a\nb" becomes "a\r\nb".
    for (const char c : UTF16ToUTF8(Text)) {
        if (c == '\n')
            r.push_back('\r');
        r.push_back(c);
    }
    return r;
}

std::u16string AnnotObjectText(const std::string& Text) {
    // The text of a mark need not be valid UTF-8, so it is sanitised before the conversion and not
    // after it.
    return UTF8ToUTF16(SanitizeUTF8(Text)); // SetObjText drops the carriage returns
}

bool AnnotClearBrush(TBrushStyle S) {
    return S == TBrushStyle::bsClear;
}

// Builds a new mark from one object and leaves the object as it was. The caller owns the result;
// null means the kind has no mark, and AnnotMarksFromVect passes over such objects.
std::unique_ptr<TRSImagingObject> AnnotMarkOfObject(TRSVObjectStore& S, int32_t h) {
    using enum TRSVObjectKind;
    const TRSVObject& O = S.GetObjRecord(h);
    auto m = std::make_unique<TRSImagingObject>();
    OIAN_MARK_ATTRIBUTES& a = m->attrib;
    a.bVisible = AnnotBool(true);
    a.dwReserved4 = kAnnotCreatedMark;
    // RelativePoints below reads these bounds through a reference, so they have to be set, and in
    // order, before it is called.
    a.lrBounds = AnnotNormalised(TRect(O.x1, O.y1, O.x2, O.y2));
    // Points are kept relative to the top left corner of the bounds. A line from (50, 10) to (20,
    // 40) has the bounds (20, 10, 50, 40) and the points (30, 0) and (0, 30), so its direction
    // survives the ordering of the corners. The difference is taken in 64 bits and saturated,
    // since two far apart coordinates would overflow 32.
    const auto RelativePoints = [&](const std::vector<TPoint>& Points) {
        for (const TPoint& p : Points)
            m->points.push_back(
                TPoint{SatInt32(int64_t{p.X} - a.lrBounds.Left), SatInt32(int64_t{p.Y} - a.lrBounds.Top)});
    };
    switch (O.Kind) {
    case rskLINE:
    case rskPOLYLINE: {
        a.uType = O.Kind == rskLINE ? OIAN_STRAIGHT_LINE : OIAN_FREEHAND_LINE;
        a.rgbColor1 = ColorToRGBQuad(O.PenColor);
        // A negative width would turn into a huge unsigned number in the cast, so it is raised to
        // 0 first. AnnotObjectOfMark reads 0 back as 1.
        a.uLineSize = static_cast<uint32_t>(std::max(O.PenWidth, 0));
        // A mark knows only highlighted or not, so the transparency is reduced to one flag at 200.
        // Going back, a set flag gives 127 and a clear one 255: an object with 150 returns as 127,
        // one with 220 as 255.
        a.bHighlighting = AnnotBool(O.Transparency < 200);
        std::vector<TPoint> Points;
        if (O.Kind == rskLINE)
            Points = {{O.x1, O.y1}, {O.x2, O.y2}};
        else
            for (int32_t i = 0; i < S.GetObjPolylinePointsCount(h); ++i)
                Points.push_back(S.GetObjPolylinePoints(h, i));
        RelativePoints(Points);
        break;
    }
    case rskBOX:
        // The brush decides the type of mark. A clear brush gives an outline with the pen's colour
        // and width; any other gives a filled rectangle that carries the brush colour alone, so
        // the pen is not kept.
        if (AnnotClearBrush(O.BrushStyle)) {
            a.uType = OIAN_HOLLOW_RECT;
            a.rgbColor1 = ColorToRGBQuad(O.PenColor);
            a.uLineSize = static_cast<uint32_t>(std::max(O.PenWidth, 0));
        } else {
            a.uType = OIAN_FILLED_RECT;
            a.rgbColor1 = ColorToRGBQuad(O.BrushColor);
        }
        a.bHighlighting = AnnotBool(O.BoxHighlight);
        break;
    case rskBITMAP:
        a.uType = OIAN_IMAGE_EMBEDDED;
        // Without a picture the mark is still made, but with no image, and AnnotObjectOfMark makes
        // no object of such a mark.
        if (TRSBitmap* B = S.GetObjBitmap(h); B && !B->IsEmpty())
            m->image = std::make_unique<TRSBitmap>(B);
        break;
    case rskTEXT:
    case rskMEMO: {
        // The first colour changes its meaning with the type: for typed text it is the text's
        // colour, for a note the background's, with the text's colour moved to the second.
        // AnnotObjectOfMark relies on the same arrangement.
        if (AnnotClearBrush(O.BrushStyle)) {
            a.uType = OIAN_TYPED_TEXT;
            a.rgbColor1 = ColorToRGBQuad(O.PenColor);
        } else {
            a.uType = OIAN_ATTACH_A_NOTE;
            a.rgbColor1 = ColorToRGBQuad(O.BrushColor);
            a.rgbColor2 = ColorToRGBQuad(O.PenColor);
        }
        // The height can be negative, so the widening takes its magnitude: -12 moves the right
        // edge 12 further out.
        const int32_t Height = S.GetObjFontHeight(h);
        // A self-sizing text reaches past its box by up to a character.
        if (O.Kind == rskTEXT && O.TextAutoSize)
            a.lrBounds.Right += std::abs(Height);
        TLogFontA& f = a.lfFont;
        f.lfHeight = FontHeightToMarkHeight(Height);
        SetLogFontFaceName(f, UTF16ToUTF8(S.GetObjFontName(h)));
        const TFontStyles St = S.GetObjFontStyles(h);
        f.lfWeight = St.Contains(TFontStyle::fsBold) ? 700 : 400;
        f.lfItalic = St.Contains(TFontStyle::fsItalic) ? 1 : 0;
        f.lfUnderline = St.Contains(TFontStyle::fsUnderline) ? 1 : 0;
        f.lfStrikeOut = St.Contains(TFontStyle::fsStrikeOut) ? 1 : 0;
        m->text = AnnotMarkText(S.GetObjText(h));
        break;
    }
    default:
        return nullptr; // the other kinds have no mark
    }
    return m;
}

// Replaces whatever Marks held. The marks follow the store's order, but objects without a mark are
// left out, so the index of a mark need not be that of its object.
void AnnotMarksFromVect(TObject& View, TRSImagingAnnot& Marks) {
    TRSVObjectStore& S = AnnotVect(View).Objects();
    Marks.Clear();
    for (const int32_t h : S.Objects())
        if (std::unique_ptr<TRSImagingObject> m = AnnotMarkOfObject(S, h))
            Marks.AddObject(std::move(m));
}

// One object for a mark, added from the template; -1 for a mark that makes none.
int32_t AnnotObjectOfMark(TRSVObjectStore& S, const TRSImagingObject& M) {
    using enum TRSVObjectKind;
    const OIAN_MARK_ATTRIBUTES& a = M.attrib;
    const TRect B = AnnotNormalised(a.lrBounds);
    // The clamp is made on the unsigned value, before the cast: 0 becomes 1, and 4294967295
    // becomes 1000 where a cast first would have made it -1.
    const int32_t LineSize = static_cast<int32_t>(std::clamp<uint32_t>(a.uLineSize, 1, kAnnotMaxLineSize));
    const TColor C1 = RGBQuadToColor(a.rgbColor1), C2 = RGBQuadToColor(a.rgbColor2);
    const auto Absolute = [&](const TPoint& p) {
        // The corner is added back in 64 bits and the sum held to the 32-bit range, so a damaged
        // offset cannot overflow.
        return TPoint{static_cast<int32_t>(std::clamp<int64_t>(int64_t(B.Left) + p.X, INT32_MIN, INT32_MAX)),
                      static_cast<int32_t>(std::clamp<int64_t>(int64_t(B.Top) + p.Y, INT32_MIN, INT32_MAX))};
    };
    // Each refusal below comes before AddNewObject, so a result of -1 also means that the store
    // has gained nothing.
    int32_t h = -1;
    switch (a.uType) {
    case OIAN_IMAGE_EMBEDDED:
        if (!M.image || M.image->IsEmpty())
            return -1;
        // No colour of the mark is used for an image, so the template's pen colour is passed.
        h = S.AddNewObject(rskBITMAP, B, S.Template().PenColor, false);
        S.SetObjBitmap(h, M.image.get());
        return h;
    case OIAN_STRAIGHT_LINE:
    case OIAN_FREEHAND_LINE: {
        // A line needs two points. A straight one uses the first two and ignores the rest; a
        // freehand one takes them all.
        if (M.points.size() < 2)
            return -1;
        const bool Line = a.uType == OIAN_STRAIGHT_LINE;
        if (Line) {
            const TPoint P0 = Absolute(M.points[0]), P1 = Absolute(M.points[1]);
            h = S.AddNewObject(rskLINE, TRect(P0.X, P0.Y, P1.X, P1.Y), C1, false);
            // A new object starts from the template, which may have arrows at its ends; the mark
            // has none, so both are removed.
            S.SetObjBeginShape(h, TRSVArrowShape::rssNone);
            S.SetObjEndShape(h, TRSVArrowShape::rssNone);
        } else {
            std::vector<TPoint> Points;
            Points.reserve(M.points.size());
            for (const TPoint& p : M.points)
                Points.push_back(Absolute(p));
            h = S.AddNewObject(rskPOLYLINE, B, C1, false);
            S.SetObjPolylinePoints(h, Points);
        }
        S.SetObjPenStyle(h, TPenStyle::psSolid);
        S.SetObjPenWidth(h, LineSize);
        S.SetObjTransparency(h, a.bHighlighting ? 127 : 255);
        return h;
    }
    case OIAN_HOLLOW_RECT:
    case OIAN_FILLED_RECT: {
        const bool Hollow = a.uType == OIAN_HOLLOW_RECT;
        h = S.AddNewObject(rskBOX, B, C1, false);
        if (Hollow) {
            S.SetObjPenWidth(h, LineSize);
            S.SetObjPenStyle(h, TPenStyle::psSolid);
            S.SetObjBrushStyle(h, TBrushStyle::bsClear);
            S.SetObjMemoCharsBrushStyle(h, TBrushStyle::bsClear);
        } else {
            S.SetObjBrushColor(h, C1);
            S.SetObjBrushStyle(h, TBrushStyle::bsSolid);
            S.SetObjMemoCharsBrushStyle(h, TBrushStyle::bsSolid);
            // A filled rectangle has no outline, so the pen is cleared; otherwise the template's
            // pen style would remain.
            S.SetObjPenStyle(h, TPenStyle::psClear);
        }
        S.SetObjBoxHighLight(h, a.bHighlighting != 0);
        return h;
    }
    case OIAN_TYPED_TEXT:
    case OIAN_TEXT_FROM_FILE:
    case OIAN_TEXT_STAMP:
    case OIAN_ATTACH_A_NOTE: {
        const bool Note = a.uType == OIAN_ATTACH_A_NOTE;
        // All four text types become memos. A self-sizing text that went out as a mark therefore
        // returns as a memo, and text from a file or a stamp, having a clear brush here, is
        // written as typed text the next time.
        h = S.AddNewObject(rskMEMO, B, Note ? C2 : C1, false);
        S.SetObjBrushColor(h, Note ? C1 : clWhite);
        S.SetObjBrushStyle(h, Note ? TBrushStyle::bsSolid : TBrushStyle::bsClear);
        S.SetObjMemoCharsBrushStyle(h, Note ? TBrushStyle::bsSolid : TBrushStyle::bsClear);
        S.SetObjMemoBorderStyle(h, TPenStyle::psClear);
        S.SetObjFontHeight(h, std::clamp(MarkHeightToFontHeight(a.lfFont.lfHeight), -kAnnotMaxFontHeight,
                                         kAnnotMaxFontHeight));
        S.SetObjFontName(h, UTF8ToUTF16(LogFontFaceName(a.lfFont)));
        S.SetObjFontStyles(h, LogFontAToFontStyles(&a.lfFont));
        S.SetObjTextAlign(h, TRSAlignment::rsjLeft);
        S.SetObjFontLocked(h, true);
        S.SetObjText(h, AnnotObjectText(M.text));
        return h;
    }
    default:
        return -1;
    }
}

// The objects are added to those already in the view. Marks that make no object are passed over
// silently, and the view is updated once after the last one.
void AnnotMarksToVect(const TRSImagingAnnot& Marks, TObject& View) {
    TRastrumVect& V = AnnotVect(View);
    for (int32_t i = 0; i < Marks.ObjectsCount(); ++i)
        AnnotObjectOfMark(V.Objects(), *Marks.GetObject(i));
    V.Update();
}

bool AnnotAppendObjects(TObject& View, TStream& Stream) {
    return AnnotVect(View).LoadFromStreamRSV(Stream, true);
}

// The layers are read into a view of their own first, so when the layer reader is not installed or
// fails, the vector view is left untouched.
bool AnnotAppendLayersAsObjects(TObject& View, TStream& Stream) {
    auto Layers = TRastrumView::Create();
    if (!InstalledAnnotViewOps().AppendLayers || !InstalledAnnotViewOps().AppendLayers(*Layers, Stream))
        return false;
    AnnotVect(View).CopyAllLayersFrom(*Layers, false, true);
    return true;
}

// The destination is any TRastrumView, not just a vector one. The block is read into a hidden
// vector view first, so one that does not read leaves the destination as it was.
bool AnnotObjectsToView(TStream& Stream, TObject& View) {
    auto V = TRastrumVect::CreateInternal();
    if (!V->LoadFromStreamRSV(Stream, false))
        return false;
    auto& Dest = dynamic_cast<TRastrumView&>(View);
    V->CopyAllObjectsTo(Dest);
    Dest.Update();
    return true;
}

bool AnnotDrawObjects(TStream& Stream, TRSBitmap& Target, bool Antialias) {
    auto V = TRastrumVect::CreateInternal();
    if (!V->LoadFromStreamRSV(Stream, false))
        return false;
    V->Drawer().ObjGraphicRender = true;
    V->Drawer().DrawObjectsToBitmap(Target, Antialias, true);
    return true;
}

// The result -1 keeps an unreadable block apart from a readable one with no objects, which gives
// 0.
int32_t AnnotCountObjects(TStream& Stream) {
    auto V = TRastrumVect::CreateInternal();
    return V->LoadFromStreamRSV(Stream, false) ? V->Objects().ObjectsCount() : -1;
}

} // namespace

void RegisterAnnotationVectOps() {
    TRSAnnotVectOps Ops;
    // A cast of a null pointer gives null, so a null target is answered with false.
    Ops.IsVectView = [](TObject* Target) { return dynamic_cast<TRastrumVect*>(Target) != nullptr; };
    Ops.SaveObjects = [](TObject& View, TStream& Stream) {
        AnnotVect(View).SaveToStreamRSV(Stream, RSV_ALL);
    };
    Ops.AppendObjects = &AnnotAppendObjects;
    Ops.AppendLayersAsObjects = &AnnotAppendLayersAsObjects;
    Ops.ObjectsToView = &AnnotObjectsToView;
    Ops.DrawObjects = &AnnotDrawObjects;
    Ops.CountObjects = &AnnotCountObjects;
    Ops.MarksFromVect = &AnnotMarksFromVect;
    Ops.MarksToVect = &AnnotMarksToVect;
    SetAnnotVectOps(std::move(Ops));
}

} // namespace rs
