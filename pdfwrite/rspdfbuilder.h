#pragma once
// TRSPDFBuilder: a PDF 1.4 document written by the components themselves (no outside
// library): the skeleton (catalog, one shared resources dictionary, information
// dictionary, pages with their content streams, the page tree), the file writer (header,
// numbered objects, cross-reference table, trailer) and the drawing operations of a page
// (raster images with a compression filter and a soft mask, text in the fourteen standard
// fonts, line paths, ellipses, shapes, fill and stroke opacity).
//
// Callers give positions in points from the page's top-left corner, y downward; the
// builder turns y to the PDF's upward axis. Image data moves to private temporary files as
// each image is complete, so documents of many large pages keep little in memory. A builder
// is written once and then freed.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "graphics_types.h"
#include "rsdefs.h"
#include "rsioparams.h"
#include "rspdfobjects.h"

namespace rs {

class TFont;
class TRSBitmap;

enum class TRSPDFEndingCap : uint8_t { rspdfButtCaps = 0, rspdfRoundCaps = 1, rspdfProjectingSqCaps = 2 };
enum class TRSPDFRenderingMode : uint8_t { rspdfFillText = 0, rspdfStrokeText = 1, rspdfFillStroke = 2 };

// The outline of a predefined shape in the box (X, Y, Width, Height) rotated by Angle
// degrees, at most MaxPoints points; Proportion is the box's whole width-to-height ratio.
// The shape catalogue lives above this floor and installs it; without it AddShape draws
// only ellipses.
using TRSPDFShapeOutline =
    std::function<std::vector<TPoint>(TRSShape Shape, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                                      int32_t MaxPoints, int32_t Angle, int32_t Proportion)>;
void SetPDFShapeOutline(TRSPDFShapeOutline Outline);

// A layer as a PDF page sees it: whether it is drawn and how it adds itself to a page.
class IRSPDFLayer {
  public:
    virtual ~IRSPDFLayer() = default;
    virtual bool PDFVisible() const = 0;
    virtual int32_t PDFWidth() const = 0;
    virtual int32_t PDFHeight() const = 0;
    virtual bool AddToPDF(class TRSPDFBuilder& Dest) = 0;
};

// Round(Pixels / 110 x 72), halves to even: the layers' pixels as PDF points.
int32_t PixelsToPDFPoints(double Pixels);

class TRSPDFBuilder {
  public:
    TRSPDFBuilder();
    ~TRSPDFBuilder();
    TRSPDFBuilder(const TRSPDFBuilder&) = delete;
    TRSPDFBuilder& operator=(const TRSPDFBuilder&) = delete;

    // ---- Pages ----
    // A page of the size in points, made current; returns its index.
    int32_t AddPage(int32_t PaperWidth, int32_t PaperHeight);
    int32_t AddPage(TIOPDFPaperSize Size);
    int32_t PageCount() const { return static_cast<int32_t>(fPages.size()); }
    int32_t CurrentPageIndex() const { return fPageIndex; }
    // Raises ERSException "Invalid page index" outside 0..PageCount - 1.
    void SetCurrentPageIndex(int32_t Value);

    // ---- Writing ----
    // The whole document at the stream's position. Texts are UTF-8; empty ones are left
    // out. A CreationDateTime of exactly 0 is the current local time. Raises ERSException
    // "PDF document already written" on a second call.
    void SaveToStream(TStream& fs, const std::string& PDF_Title, const std::string& PDF_Author,
                      const std::string& PDF_Subject, const std::string& PDF_Keywords,
                      const std::string& PDF_Creator, const std::string& PDF_Producer,
                      double CreationDateTime);
    void SaveToFile(const std::string& FileName, const std::string& PDF_Title, const std::string& PDF_Author,
                    const std::string& PDF_Subject, const std::string& PDF_Keywords,
                    const std::string& PDF_Creator, const std::string& PDF_Producer, double CreationDateTime);

    // ---- Page content (each on the current page) ----
    // X, Y: the unrotated image's top-left corner; Width/Height as ResampleTargetSize
    // takes them (0: the bitmap's, -1: proportional). The bitmap may be of any pixel
    // format: rs1g and rs24RGB go as they are, others through an rs24RGB copy.
    void AddImage(double X, double Y, int32_t Width, int32_t Height, TRSBitmap& Bitmap, double Rotation,
                  double Opacity, TIOParams& IOParams, TProgressRec& Progress);
    void AddImage(double X, double Y, int32_t Width, int32_t Height, TRSBitmap& Bitmap, double Rotation,
                  double Opacity, TIOPDFCompression Compression);
    // A new page holding the bitmap fitted inside the page margins; returns its index.
    int32_t AddPageWithImage(TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);
    int32_t AddPageWithImage(TRSBitmap& Bitmap, TIOParams& IOParams);
    // A new page to which every visible layer adds itself; returns its index. The page is
    // sized from the first layer when the parameters give no paper.
    int32_t AddPageWithLayers(const std::vector<IRSPDFLayer*>& LayersList, TIOParams& IOParams,
                              TProgressRec& Progress);

    // Texts are UTF-8; the page holds them in the fonts' Windows-1252 encoding.
    void AddText(double X, double Y, const std::string& Text, double FontSize, const std::string& FontName,
                 double Rotation, TColor FillColor, double FillOpacity, TColor BorderColor,
                 double BorderOpacity, TRSPDFRenderingMode RenderingMode, double LineWidth);
    void AddText(double X, double Y, const std::string& Text, double FontSize, const TFont& Font,
                 double Rotation, double Opacity);
    // Word-wrapped to the rectangle's width, measured with the font on the drawing back end.
    void AddText(const TRect& Rect, const std::string& Text, double FontSize, const TFont& Font,
                 double Rotation, double Opacity);
    void AddLinePath(const std::vector<TDPoint>& Points, TColor LineColor, double LineWidth,
                     double LineOpacity, TRSPDFEndingCap EndingCap, bool Filled, TColor FillColor,
                     double FillOpacity);
    void AddLinePath(const TPoint* Points, int32_t PointCount, TColor LineColor, double LineWidth,
                     double LineOpacity, TRSPDFEndingCap EndingCap, bool Filled, TColor FillColor,
                     double FillOpacity);
    void AddEllipse(double X1, double Y1, double X2, double Y2, TColor LineColor, double LineWidth,
                    double LineOpacity, bool Filled, TColor FillColor, double FillOpacity);
    // False (and nothing drawn) when the shape cannot be drawn: no outline generator, a box
    // without height, or an error while drawing.
    bool AddShape(double X1, double Y1, double X2, double Y2, TRSShape Shape, int32_t Angle, TColor LineColor,
                  double LineWidth, double LineOpacity, bool Filled, TColor FillColor, double FillOpacity);

    // ---- Services ----
    void RegisterObject(TRSPDFObjectPtr Obj);
    TRSPDFObject& ContentStream(int32_t PageIndex);
    void AppendContent(int32_t PageIndex, const std::string& Text);
    // Y measured down from the top of the page to the PDF's upward axis.
    void FlipY(int32_t PageIndex, double& Y) const;
    // The base-font names used so far (position = resource number).
    const std::vector<std::string>& Fonts() const { return fFonts; }

  private:
    TRSPDFObject* Register(TRSPDFObjectPtr Obj);
    TRSPDFObject& Current();
    void Emit(const std::string& Text);
    std::string FillState(double Opacity);
    std::string StrokeState(double Opacity);
    std::string OpacityState(double Opacity, bool Stroke);
    int32_t FontNumber(const std::string& FontName);
    void AddImageData(TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, int32_t& ImageNumber);

    std::vector<TRSPDFObjectPtr> fIndirect; // every indirect object, in number order
    std::vector<TRSPDFObject*> fPages;
    std::vector<TRSPDFObject*> fImages;
    std::vector<TRSPDFObject*> fContentStreams;
    TRSPDFObject* fCatalog = nullptr;
    TRSPDFObject* fResources = nullptr;
    TRSPDFObject* fInfo = nullptr;
    std::vector<std::string> fFonts;
    std::array<bool, 256> fUsedStrokeTransps{};
    std::array<bool, 256> fUsedFillTransps{};
    std::vector<TDPoint> fPagesSizes;
    int32_t fPageIndex = 0;
    bool fWritten = false;
};

} // namespace rs
