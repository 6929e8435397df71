#pragma once
// TRSTextLayer: a text box over the image. Plain text in the layer's font, inside an optional
// border shape with fill, margins, alignment, vertical layout, word wrap, overflow handling
// and offsets; it can size itself to its text.
//
// Formatted text (RTF in RichText) is kept byte for byte until the user edits it, so a
// formatted layer loses nothing through files, undo or copies. It is laid out, measured and
// drawn by the rich-text editor of the view tools, which installs itself as the layers'
// rich-text engine when the tools are registered; a program without it draws a formatted
// layer's plain text (Text, which setting RichText fills from the RTF), turned in quarter
// turns as formatted text is.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rsinplacetext.h"
#include "rsxlayers_draw.h"
#include "rsxlayers_layer.h"

namespace rs {

class TFont;
class TRSCanvasTextStyling;

// The text of an RTF document without its formatting: control words and destinations
// (font and colour tables, pictures, ...) dropped, paragraph and line breaks as CR LF,
// tabs kept, "\'hh" escapes read as Windows-1252 and "\uN" as Unicode (the fallback
// character after it skipped), all as UTF-8. Text that is not RTF comes back as it is.
std::string RichTextToPlainText(const std::string& RichText);

// What a formatted text layer asks of the rich-text editor that holds its RTF. The editor
// lays its text out at 96 pixels per inch; drawing scales that layout.
class IRSRichTextEngine {
  public:
    virtual ~IRSRichTextEngine() = default;
    // Loads the RTF (nothing when it is the one loaded).
    virtual void SetRTF(const std::string& RTF) = 0;
    // The content as the editor writes it, and its plain text (paragraphs with CR LF).
    virtual std::string RTF() const = 0;
    virtual std::string PlainText() const = 0;
    // Width in pixels of the unwrapped text; height of the text laid out Width pixels wide
    // (0: unwrapped).
    virtual int32_t TextWidth() = 0;
    virtual int32_t TextHeight(int32_t Width) = 0;
    // The height in pixels of the editor's default font.
    virtual int32_t DefaultFontHeight() = 0;
    // Draws the text into R of Dest (rs24RGB, resized to Width x Height) at the zoom, with
    // an alpha channel made from the glyphs.
    virtual void PaintTo(TRSBitmap& Dest, int32_t Width, int32_t Height, const TRect& R, double ZoomX,
                         double ZoomY) = 0;
};
using TRSRichTextEngineMaker = std::function<std::unique_ptr<IRSRichTextEngine>()>;
// Installed by the view tools at start; empty: formatted layers draw their plain text.
void SetRichTextEngineMaker(TRSRichTextEngineMaker Maker);
bool HasRichTextEngine();

class TRSTextLayer : public TRSLayer, private IRSInPlaceText {
  public:
    explicit TRSTextLayer(IRSLayerOwner* Owner);
    ~TRSTextLayer() override;

    void SetDefaults() override;
    void DrawLayer(TRSBitmap& Dest, int32_t Width, int32_t Height, bool FastDrawing, bool EnableAlpha,
                   bool UseDisplayAR, uint8_t Mode, bool EnlargeOnly) override;
    void CopyToBitmap(TRSBitmap& Dest, int32_t CreateWidth, int32_t CreateHeight, bool EnableAlpha,
                      bool UseDisplayAR) override;
    bool SupportsFeature(TRSLayerFeatures Feature) override;
    bool EditsTextInPlace() const override { return true; }
    // Centred in the border shape on one line, shrunk to fit.
    void StyleAsMeasureLabel(TColor Color, int32_t FontHeight, TRSShape Border) override;
    IRSInPlaceText* InPlaceText() override { return this; }
    TRSLayerCommandFacts CommandFacts() const override;
    // The text box: its text, alignment, sizing and whether it is read only (the font is the
    // layer's).
    TRSLayerDrawnForm DrawnForm() override;
    void SetDrawnForm(const TRSLayerDrawnForm& Form) override;
    void SizeToContent(bool EnlargeOnly) override { SizeToText(EnlargeOnly); }
    bool ConvertsToPolyline() const override { return true; }
    // Alignment, layout and formatting besides the font changes of every layer.
    void SetTextProperties(TRSTextAdjustment Adjust, int32_t Value) override;
    std::string GetDescription() override;
    double PreferredAspectRatio() override;
    // An elliptical border measures as an ellipse.
    double RulerValue(TRSRulerAspect Aspect) override;
    std::string GetAsSVG() override;
    bool AddToPDF(TRSPDFBuilder& Dest) override;

    // ---- text ----
    const std::string& Text() const { return fText; }
    // Stores the text and clears RichText.
    void SetText(const std::string& Value);
    const std::string& RichText() const { return fRichText; }
    // Stores the RTF as given and sets Text to its plain text.
    void SetRichText(const std::string& Value);
    bool EnableFormatting() const { return fEnableFormatting; }
    void SetEnableFormatting(bool Value);
    // Formatting enabled, RichText not empty and not a ruler label.
    bool IsFormatted() const;

    // ---- box and layout ----
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool Value);
    TRSShape BorderShape() const { return fBorderShape; }
    void SetBorderShape(TRSShape Value);
    TRSAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TRSAlignment Value);
    TRSLayout Layout() const { return fLayout; }
    void SetLayout(TRSLayout Value);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool Value);
    TRSTextOverflow TextOverflow() const { return fTextOverflow; }
    void SetTextOverflow(TRSTextOverflow Value);
    bool WordWrap() const { return fWordWrap; }
    void SetWordWrap(bool Value);
    // Fractions 0..1 of the box; other values are ignored.
    double HorzMargin() const { return fHorzMargin; }
    void SetHorzMargin(double Value);
    double VertMargin() const { return fVertMargin; }
    void SetVertMargin(double Value);
    // Rotation of the border shape alone, degrees.
    double BorderRotate() const { return fBorderRotate; }
    void SetBorderRotate(double Value);
    // Offset of formatted text as a fraction of the drawn width and height.
    double TextOffsetX() const { return fTextOffsetX; }
    void SetTextOffsetX(double Value);
    double TextOffsetY() const { return fTextOffsetY; }
    void SetTextOffsetY(double Value);

    // ---- font and styling (the layer keeps its own objects; these copy Value in) ----
    TFont& Font() { return *fFont; }
    void SetFont(const TFont& Value);
    TRSCanvasTextStyling& TextStyling() { return *fTextStyling; }
    void SetTextStyling(const TRSCanvasTextStyling& Value);

    // ---- last drawing ----
    // Where the text started in the last drawing (layer pixels).
    const TPoint& TextDrawPos() const { return fTextDrawPos; }
    // The font height of the last 1:1 drawing; 0 after sizing.
    int32_t TextDrawFontHeight() const { return fTextDrawFontH; }

    // ---- operations ----
    // Sizes the layer to its text: at least 10 x 10; with EnlargeOnly it only grows.
    void SizeToText(bool EnlargeOnly);
    // Opens the owner's in-place text editor on this layer.
    void ActivateEditor();
    // ".doc" / ".docx": Word import (not available: raises "Cannot load Word document: "
    // and the name); ".rtf": formatted text; any other file: plain text (UTF-8, or UTF-16
    // with its byte-order mark); an empty one raises "Cannot load text file: " and the name.
    void LoadTextFromFile(const std::string& FileName);
    // The grip turns the text, its border shape or both, as the owner's
    // LayersTextRotateMode says (the text alone without an owner).
    double GetUIRotateValue(bool Alternative) override;
    void SetUIRotateChange(double Change, bool Alternative) override;

  protected:
    // The field tables reach the kind's fields; the kind's own table.
    friend struct TRSLayerFields;
    std::span<const TRSFieldInfo<TRSLayer>> FieldTable() const override;
    void AssignKindData(TRSLayer* Source) override;
    void SwapKindData(TRSLayer* OtherLayer) override;
    double GetCornerAngle() override { return fBorderRotate; }
    // A label shows the ruler value: formatting goes off.
    void KindRulerModeChanged() override;
    // An auto-sized layer sizes itself to its turned text.
    void KindRotated(double Value) override;
    // The text when it has more than 4 characters, the name cut to 25 characters and "...".
    bool KindNameDescription(std::string& Name) override;

    // The kind's own fields as one tuple of references (Assign, Swap).
    auto KindFields();
    // Font and styling changed: cache reset and, with AutoSize, a new size.
    void FontChanged();
    // The common end of the writers that change the text's extent.
    void TextExtentChanged();
    // The text the drawing and the vector outputs show: Text, or the ruler value of a label.
    std::string ShownText();
    // The formatted pass of DrawLayer (the rich-text engine lays out and draws the RTF).
    void DrawRichText(TRSBitmap& Dest, int32_t Width, int32_t Height, bool FastDrawing, bool EnableAlpha,
                      bool UseDisplayAR, uint8_t Mode, bool EnlargeOnly);
    // The layer's engine with RichText loaded (made on first need); null without an engine.
    IRSRichTextEngine* RichEngine();
    // What DrawLayer hands the text routine.
    TRSLayerTextParams TextParams(double ZoomX, double ZoomY, int32_t Angle, uint8_t Mode, bool Smooth);

    // The in-place editor's view of the layer (IRSInPlaceText).
    std::string InPlaceString() const override { return fText; }
    void SetInPlaceString(const std::string& Value) override { SetText(Value); }
    const TFont& InPlaceFont() const override { return *fFont; }
    int32_t InPlaceFontHeight(double Zoom) const override;
    bool InPlaceRect(TRect& R) const override {
        (void)R;
        return false;
    }
    TRSInPlaceGrowth InPlaceGrowth() const override {
        return fAutoSize ? TRSInPlaceGrowth::Item : TRSInPlaceGrowth::None;
    }
    bool InPlaceFormatted() const override;
    std::string InPlaceRTF() const override { return fRichText; }
    void SetInPlaceFormatted(const std::string& Text, const std::string& RTF) override;

    std::string fText;
    std::string fRichText;
    bool fEnableFormatting = false;
    bool fAutoSize = false;
    TRSShape fBorderShape = TRSShape::rssRectangle;
    TRSAlignment fAlignment = TRSAlignment::rsjLeft;
    TRSLayout fLayout = TRSLayout::rslTop;
    bool fReadOnly = false;
    TRSTextOverflow fTextOverflow = TRSTextOverflow::rsoTruncate;
    bool fWordWrap = true;
    double fHorzMargin = 0, fVertMargin = 0;
    double fBorderRotate = 0;
    double fTextOffsetX = 0, fTextOffsetY = 0;
    TPoint fTextDrawPos{0, 0};
    int32_t fTextDrawFontH = 0;
    std::unique_ptr<IRSRichTextEngine> fRichEditor;
};

} // namespace rs
