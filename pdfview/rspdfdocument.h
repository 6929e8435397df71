#pragma once
// PDF documents over the engine (rspdfium.h): TPdfDocument holds one document as bytes (a copy
// of a file or stream, a mapped file, or the caller's buffer) with its pages and attachments;
// TPdfPage is one page with its text, search and links. Structural edits (pages deleted,
// imported, rotated; attachments) produce new bytes that the engine opens again; the cached
// page objects move with their pages. Page coordinates are points with y upwards; device
// coordinates are pixels with y downwards.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "codepage.h"
#include "mappedfile.h"
#include "rsdefs.h"
#include "sysutils.h"
#include "tset.h"

struct RsPdfDoc;
struct TRsPdfEdit;
struct TRsPdfTable;

namespace rs {

class TPdfBitmap;
class TPdfDocument;
class TRSBitmap;

class EPdfException : public Exception {
  public:
    using Exception::Exception;
};
// "Argument "%s" (%d) out of range".
class EPdfArgumentOutOfRange : public EPdfException {
  public:
    EPdfArgumentOutOfRange(const std::string& Argument, int64_t Value);
};

enum class TPdfPageRotation : uint8_t {
    prNormal = 0,
    pr90Clockwise = 1,
    pr180 = 2,
    pr90CounterClockwise = 3
};
enum class TPdfDocumentLoadOption : uint8_t { dloMemory = 0, dloMMF = 1, dloOnDemand = 2 };
enum class TPdfPrintMode : uint8_t {
    pmEMF = 0,
    pmTextMode = 1,
    pmPostScript2 = 2,
    pmPostScript3 = 3,
    pmPostScriptPassThrough2 = 4,
    pmPostScriptPassThrough3 = 5,
    pmEMFImageMasks = 6
};
enum class TRSPdfPrintOption : uint8_t {
    rsppAllowPageRange = 0,
    rsppPrintTextWithGDI = 1,
    rsppHideFormHighlighting = 2,
    rsppFitPageToPrintArea = 3
};
using TRSPdfPrintOptions = TSet<TRSPdfPrintOption>;
enum class TPdfFileIdType : uint8_t { pfiPermanent = 0, pfiChanging = 1 };
enum class TPdfFormFieldType : uint8_t {
    fftUnknown = 0,
    fftPushButton = 1,
    fftCheckBox = 2,
    fftRadioButton = 3,
    fftComboBox = 4,
    fftListBox = 5,
    fftTextField = 6,
    fftSignature = 7
};

// Render flags of drawing.
inline constexpr int32_t kPdfRenderAnnotations = 0x01;
inline constexpr int32_t kPdfRenderPrinting = 0x800;
// The buffer's rows hold 3 bytes a pixel (B, G, R) in place of 4.
inline constexpr int32_t kPdfRenderBgr24 = 0x1000;

// Save options: 1 incremental, 2 whole, 3 whole without the document's security.
inline constexpr int32_t kPdfSaveIncremental = 1;
inline constexpr int32_t kPdfSaveNoIncremental = 2;
inline constexpr int32_t kPdfSaveRemoveSecurity = 3;

// One character of a page's text (page points; spaces the engine adds between words and
// line ends have an empty box: Left > Right).
struct TPdfChar {
    uint32_t Code = 0;
    TDRect Box;
    double FontSize = 0;
};

// An outline entry, the neutral tree a viewer shows.
struct TRSPdfBookmark {
    std::string Title;
    int32_t DestIndex = -1;
    std::string Dest; // another file it leads into
    std::vector<TRSPdfBookmark> Children;
};

// A form field of a page.
struct TPdfFormField {
    int32_t Id = 0;
    TPdfFormFieldType FieldType = TPdfFormFieldType::fftUnknown;
    std::string Name;
    TDRect Box;
    std::string Value;
    std::vector<std::string> Choices;
    bool ReadOnly = false;
};

// A block of pixels a page is drawn into (TPdfPage::DrawToPdfBitmap), either its own or the
// caller's buffer, with its width, height, format and row stride (rspdfbitmap.cpp). Drawing
// puts the page over what the pixels hold, so a caller fills the bitmap first (FillRect).
// Pixel formats, numbered 1 to 4: one grey byte; blue, green, red; blue, green, red and an
// unused byte; blue, green, red, alpha.
enum class TPdfBitmapFormat : int32_t { bfGray = 1, bfBGR = 2, bfBGRx = 3, bfBGRA = 4 };

class TPdfBitmap {
  public:
    // An owned bitmap of 4 bytes a pixel (bfBGRA with Alpha, else bfBGRx).
    TPdfBitmap(int32_t Width, int32_t Height, bool Alpha);
    // An owned bitmap of Format.
    TPdfBitmap(int32_t Width, int32_t Height, TPdfBitmapFormat Format);
    // Over the caller's Buffer (rows BytesPerLine bytes apart), which must outlive the bitmap
    // and is never freed by it.
    TPdfBitmap(int32_t Width, int32_t Height, TPdfBitmapFormat Format, void* Buffer, int32_t BytesPerLine);
    TPdfBitmap(const TPdfBitmap&) = delete;
    TPdfBitmap& operator=(const TPdfBitmap&) = delete;

    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    int32_t BytesPerScanline() const { return fBytesPerScanLine; }
    TPdfBitmapFormat Format() const { return fFormat; }
    bool OwnsBuffer() const { return fOwned != nullptr; }
    uint8_t* GetBuffer() const { return fBuffer; }
    uint8_t* ScanLine(int32_t Row) const { return fBuffer + static_cast<ptrdiff_t>(Row) * fBytesPerScanLine; }
    // Bytes a pixel of a format.
    static int32_t PixelBytes(TPdfBitmapFormat Format);

    // Fills the rectangle (clipped to the bitmap) with Color, 0xAARRGGBB: grey bitmaps get its
    // luminance, those without alpha its colour only.
    void FillRect(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight, uint32_t AColor);

    // Puts Width x Height pixels of B, G, R and straight alpha (rows Width x 4 bytes) over the
    // bitmap's pixels from (X, Y) on; the rectangle must lie inside the bitmap.
    void PutOver(int32_t X, int32_t Y, const uint8_t* Src, int32_t Width, int32_t Height);

  private:
    void Init(int32_t Width, int32_t Height, TPdfBitmapFormat Format, int32_t BytesPerLine);

    std::unique_ptr<uint8_t[]> fOwned;
    uint8_t* fBuffer = nullptr;
    int32_t fWidth = 0, fHeight = 0, fBytesPerScanLine = 0;
    TPdfBitmapFormat fFormat = TPdfBitmapFormat::bfBGRA;
};

class TPdfPage {
  public:
    TPdfPage(TPdfDocument& Document, int32_t Index);
    ~TPdfPage();
    TPdfPage(const TPdfPage&) = delete;
    TPdfPage& operator=(const TPdfPage&) = delete;

    // Reads the page's size and rotation again (a closed page opens); the document must be
    // open ("PDF document is not open"), the page must exist (the mapped engine error).
    void Open();
    // Drops the text, search and links.
    void Close();
    bool IsLoaded() const { return fLoaded; }

    float Width();
    float Height();
    bool Transparency();
    TPdfPageRotation Rotation();
    // Stores the page's own rotation in the document (a structural edit).
    void SetRotation(TPdfPageRotation Value);
    bool LoadError() const { return fLoadError; }
    void SetLoadError(bool Value) { fLoadError = Value; }

    // Draws the page to exactly Width x Height pixels into BGRA (rows Stride bytes apart),
    // filled first with white (transparent white when the document's EnableTransparency is on
    // and the page has transparency); DrawFlags: kPdfRenderAnnotations, kPdfRenderPrinting,
    // kPdfRenderBgr24. With Resolution above 0 the page is drawn at that many dots per inch instead, from the
    // top-left corner (pixels beyond the page get the paper colour).
    void DrawToBuffer(uint8_t* BGRA, ptrdiff_t Stride, int32_t Width, int32_t Height, TPdfPageRotation Rotate,
                      int32_t DrawFlags, uint32_t PaperColor = 0xFFFFFFFF, double Resolution = 0);

    // Rows of a drawn page: Count rows of R, G, B (3 bytes a pixel, a file's order), Stride
    // bytes apart from Rows on; false stops the drawing.
    using TRowsProc = std::function<bool(uint8_t* Rows, ptrdiff_t Stride, int32_t Count)>;
    // Draws the page at Resolution dots per inch (above 0) into Width x Height pixels on
    // PaperColor as DrawToBuffer draws it, and hands its rows to Proc in order from the
    // engine's own drawing: no buffer of the page's size is filled. False, with nothing
    // drawn, when the document's engine cannot hand rows (only the light page module can:
    // CanDrawRows); raises as DrawToBuffer does.
    bool DrawRows(int32_t Width, int32_t Height, TPdfPageRotation Rotate, int32_t DrawFlags,
                  uint32_t PaperColor, double Resolution, const TRowsProc& Proc);

    // Draws the page stretched to Width x Height pixels at (X, Y) of the bitmap (clipped to it),
    // over what the bitmap holds (no paper: a caller fills it first). DrawFlags:
    // kPdfRenderAnnotations (form fields with their values included), kPdfRenderPrinting.
    void DrawToPdfBitmap(TPdfBitmap& APdfBitmap, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                         TPdfPageRotation Rotate, int32_t DrawFlags);

    // The Width x Height slice at (X, Y) of the page drawn to FullWidth x FullHeight pixels.
    void DrawAreaToBuffer(uint8_t* BGRA, ptrdiff_t Stride, int32_t FullWidth, int32_t FullHeight, int32_t X,
                          int32_t Y, int32_t Width, int32_t Height, TPdfPageRotation Rotate,
                          int32_t DrawFlags, uint32_t PaperColor = 0xFFFFFFFF);

    TDPoint DeviceToPage(int32_t X, int32_t Y, int32_t Width, int32_t Height, int32_t DeviceX,
                         int32_t DeviceY, TPdfPageRotation Rotate);
    TDRect DeviceToPage(int32_t X, int32_t Y, int32_t Width, int32_t Height, const TRect& R,
                        TPdfPageRotation Rotate);
    TPoint PageToDevice(int32_t X, int32_t Y, int32_t Width, int32_t Height, double PageX, double PageY,
                        TPdfPageRotation Rotate);
    // Both corners converted, then ordered so that Left <= Right and Top <= Bottom.
    TRect PageToDevice(int32_t X, int32_t Y, int32_t Width, int32_t Height, const TDRect& R,
                       TPdfPageRotation Rotate);

    int32_t GetCharCount();
    uint32_t ReadChar(int32_t CharIndex);
    double GetCharFontSize(int32_t CharIndex);
    TDRect GetCharBox(int32_t CharIndex);
    // The character whose box holds the point, else the nearest one within the tolerances;
    // -1 when none.
    int32_t GetCharIndexAt(double PageX, double PageY, double ToleranceX, double ToleranceY);
    // Up to Count characters from CharIndex (UTF-8); Count <= 0 gives an empty text.
    std::string ReadText(int32_t CharIndex, int32_t Count);
    // The characters whose box centre lies inside the page rectangle.
    std::string GetTextAt(const TDRect& R);
    std::string GetTextAt(double Left, double Top, double Right, double Bottom) {
        return GetTextAt(TDRect{Left, Top, Right, Bottom});
    }
    // The rectangles covering a run of text, one per line (Left, Top, Right, Bottom in page
    // points, Top > Bottom); GetTextRect reads those of the last count.
    int32_t GetTextRectCount(int32_t CharIndex, int32_t Count);
    TDRect GetTextRect(int32_t RectIndex);

    bool BeginFind(const std::string& SearchString, bool MatchCase, bool MatchWholeWord, bool FromEnd);
    bool FindNext(int32_t& CharIndex, int32_t& Count);
    bool FindPrev(int32_t& CharIndex, int32_t& Count);
    void EndFind();
    bool CanFindNext() const { return !fSearch.empty(); }

    int32_t GetWebLinkCount();
    std::string GetWebLinkURL(int32_t LinkIndex);
    int32_t GetWebLinkRectCount(int32_t LinkIndex);
    TDRect GetWebLinkRect(int32_t LinkIndex, int32_t RectIndex);

    // The form fields of the page; the field at a page point (fftUnknown outside all).
    const std::vector<TPdfFormField>& FormFields();
    TPdfFormFieldType HasFormFieldAtPoint(double X, double Y);
    // Sets a field's value (as FormFields gives it); marks the document's form modified.
    bool SetFormFieldValue(int32_t Id, const std::string& Value);

  private:
    friend class TPdfDocument;
    struct TLink {
        std::string Url;
        TDRect Box;
    };
    int32_t Index() const { return fIndex; }
    void LoadText();
    void LoadLinks();
    bool MatchIsOnPage(int32_t CharIndex, int32_t Count);
    bool Step(bool Forward, int32_t& CharIndex, int32_t& Count);
    bool Find(bool Forward, int32_t& CharIndex, int32_t& Count);

    TPdfDocument* fDocument;
    int32_t fIndex;
    bool fLoaded = false;
    bool fLoadError = false;
    float fWidth = 0, fHeight = 0;
    bool fTransparency = false;
    TPdfPageRotation fRotation = TPdfPageRotation::prNormal;
    bool fTextLoaded = false;
    std::vector<TPdfChar> fText;
    bool fLinksLoaded = false;
    std::vector<TLink> fLinks;
    bool fFieldsLoaded = false;
    std::vector<TPdfFormField> fFields;
    std::vector<TDRect> fTextRects;
    // The running search: its text (code points), flags and the last match.
    std::vector<uint32_t> fSearch;
    bool fMatchCase = false, fWholeWord = false;
    int32_t fSearchAt = -1; // the last match's first character, -1 before the first step
    bool fFromEnd = false;
};

// An embedded file of a document.
class TPdfAttachment {
  public:
    TPdfAttachment(TPdfDocument& Document, std::string Name) : fDocument(&Document), fName(std::move(Name)) {}
    const std::string& Name() const { return fName; }
    // Replaces the content (a structural edit); raises "Cannot set PDF attachment content".
    void SetContent(const void* Buffer, int64_t Count);
    void SetContent(const std::string& Bytes) {
        SetContent(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    }
    // Text (UTF-8, as every string in memory) stored in the code page Encoding (codepage.h:
    // CP_UTF8, CP_UTF16LE, CP_UTF16BE, CP_WINDOWS1252 ...); an empty text stores no bytes.
    // EConvertError for a code page codepage.h does not know.
    void SetContent(const std::string& Text, uint32_t Encoding);
    // The description stored with the file (UTF-8; empty when none). Names and descriptions
    // are read in every text encoding a document may use and written in PDFDocEncoding when
    // it holds them, else in UTF-16.
    std::string Description() const;
    // Stores the description (a structural edit; empty removes it); raises "Cannot set the
    // description of the PDF attachment, "%s"".
    void SetDescription(const std::string& Text);
    // The bytes from the stream's position to its end.
    void LoadFromStream(TStream& Stream);
    void LoadFromFile(const std::string& FileName);
    // The content is decoded only when asked for, and never past a budget: what a reader may
    // commit for its input (max(64 MiB, 1024 bytes a stored byte)) or deflate's own limit (1032
    // a stored byte), whichever is larger (AttachmentContentBudget). Beyond it the content is
    // refused: ContentSize gives 0 (as for a content that does not decode), GetContentAs...
    // and SaveTo... raise EPdfException "The PDF attachment "%s" decodes to more than %d
    // bytes".
    int64_t ContentSize() const;
    bool HasContent() const;
    std::vector<uint8_t> GetContentAsBytes() const;
    std::string GetContentAsRawByteString() const;
    // The content read as text in the code page Encoding, as UTF-8 (UTF-8 by default; what does
    // not decode becomes U+FFFD).
    std::string GetContentAsString(uint32_t Encoding = CP_UTF8) const;
    // Writes the content at the stream's position.
    void SaveToStream(TStream& Stream) const;
    void SaveToFile(const std::string& FileName) const;

  private:
    // Decodes the content into Proc (null: only counted); the engine's answer.
    int32_t DecodeContent(void (*Proc)(void*, const uint8_t*, uint64_t), void* Context,
                          int64_t& Budget) const;

    TPdfDocument* fDocument;
    std::string fName;
};

// The most bytes an attachment stored in StoredSize bytes may decode to (see TPdfAttachment).
int64_t AttachmentContentBudget(uint64_t StoredSize);

class TPdfAttachmentList {
  public:
    explicit TPdfAttachmentList(TPdfDocument& Document) : fDocument(&Document) {}
    int32_t Count() const;
    // No attachment at Index: EPdfArgumentOutOfRange ("Index", Index).
    TPdfAttachment Items(int32_t Index) const;
    // Adds an empty attachment; raises "Cannot add the PDF attachment, "%s"".
    TPdfAttachment Add(const std::string& Name);
    // Raises "Cannot delete the PDF attachment #%d".
    void Delete(int32_t Index);
    // The index of the attachment Name, -1 when none.
    int32_t IndexOf(const std::string& Name) const;

  private:
    TPdfDocument* fDocument;
};

// The caller's reader of a document LoadFromCustom opens: Size bytes from Position into
// Buffer, Param as the caller gave it; true when all of them were read.
using TPdfDocumentCustomReadProc = bool (*)(void* Param, uint64_t Position, uint8_t* Buffer, uint64_t Size);

class TPdfDocument {
  public:
    // Makes the engine available (raises when it is missing).
    TPdfDocument();
    // A document drawn to images only (its pages, their sizes and the information entries):
    // through the light page module when it is present, else the whole engine; raises when
    // neither is. Text, links, forms, attachments and editing answer as an engine without
    // them does (see rspdfium.h, PdfPageEngineFile).
    struct TPageImagesOnly {};
    explicit TPdfDocument(TPageImagesOnly);
    ~TPdfDocument();
    TPdfDocument(const TPdfDocument&) = delete;
    TPdfDocument& operator=(const TPdfDocument&) = delete;

    // Opens a file (dloMemory reads it, dloMMF maps it, dloOnDemand reads it as dloMemory
    // does: the engine parses documents in memory). A 0-byte file loads nothing with
    // dloMemory and raises with dloMMF; 2 GiB or more raises "PDF file "%s" is too large".
    void LoadFromFile(const std::string& FileName, const std::string& Password = "",
                      TPdfDocumentLoadOption LoadOption = TPdfDocumentLoadOption::dloMemory);
    // The bytes from the stream's position to its end; an empty rest loads nothing. A
    // regular file's stream is mapped, not copied (see BytesShrunk).
    void LoadFromStream(TStream& Stream, const std::string& Password = "");
    // The whole stream, from its beginning whatever its position (null: the document is
    // closed).
    void LoadFromActiveStream(TStream* Stream, const std::string& Password = "");
    // Over the caller's buffer, which must outlive the document (or its next edit).
    void LoadFromActiveBuffer(const void* Buffer, int64_t Size, const std::string& Password = "");
    void LoadFromBytes(std::vector<uint8_t> Bytes, const std::string& Password = "");
    // Index >= length: ("Index", Index); Index + Count > length: ("Count", Count).
    void LoadFromBytes(std::vector<uint8_t> Bytes, int32_t Index, int32_t Count,
                       const std::string& Password = "");
    // The document of Size bytes that ReadFunc reads (asked for block by block, in order, Param
    // handed to each call). No ReadFunc, or a Size of 0 or less, loads nothing; a read that fails
    // raises "File is corrupted"; 2 GiB or more "PDF file "%s" is too large" (the engine parses
    // documents in memory, so the bytes are read whole first).
    void LoadFromCustom(TPdfDocumentCustomReadProc ReadFunc, int64_t Size, void* Param,
                        const std::string& Password = "");
    // Never raises.
    void Close();

    // The document as it stands (changed field values included), through a temporary file
    // renamed over FileName only once it is whole. Option: kPdfSave...; FileVersion: major x
    // 10 + minor, -1 the document's own.
    void SaveToFile(const std::string& FileName, int32_t Option = kPdfSaveNoIncremental,
                    int32_t FileVersion = -1);
    void SaveToStream(TStream& Stream, int32_t Option = kPdfSaveNoIncremental, int32_t FileVersion = -1);
    void SaveToBytes(std::vector<uint8_t>& Bytes, int32_t Option = kPdfSaveNoIncremental,
                     int32_t FileVersion = -1);

    // A new document without pages.
    bool NewDocument();
    // A new blank page of Width x Height points (a structural edit) inserted before page Index
    // (< 0 or past the end: appended); its page object, or null when the engine made no page
    // (a side that is not above 0 or beyond 14,400 points). The page objects already made keep
    // matching their pages. "PDF document is not open" on a closed document.
    TPdfPage* NewPage(double Width, double Height, int32_t Index = -1);
    void DeletePage(int32_t Index);
    // Pages of Source (Range: page numbers from 1 and from-to ranges joined by ",", empty for
    // all) inserted before DestIndex (< 0 or > count: appended); cached page objects keep
    // matching their pages.
    bool ImportPages(TPdfDocument& Source, const std::string& Range, int32_t DestIndex);

    // Copies Source's viewer preferences (the catalog's /ViewerPreferences) into this
    // document (a structural edit); false when Source has none or the copy fails. Both must
    // be open ("PDF document is not open").
    bool ApplyViewerPreferences(TPdfDocument& Source);

    // The page object (created on first request); an index outside raises.
    TPdfPage& Pages(int32_t Index);
    // The same without opening the page (its size and rotation are read on first use).
    TPdfPage& PageObject(int32_t Index);
    int32_t PageCount() const { return static_cast<int32_t>(fPages.size()); }
    bool IsPageLoaded(int32_t PageIndex) const;
    bool Active() const { return fDocument != nullptr; }
    // Whether its pages draw as rows (TPdfPage::DrawRows): a document of the light page module.
    bool CanDrawRows() const;

    int32_t FormType();
    int32_t SecurityHandlerRevision();
    int32_t DocPermissions();
    int32_t FileVersion();
    std::string GetMetaText(const std::string& TagName);
    // The bytes of the trailer's file identifier (IdType 0 the permanent one, 1 the one each
    // save changes); empty when the document has none.
    std::string GetFileIdentifier(int32_t IdType);
    // Writes an information entry (a structural edit); an empty value removes it.
    void SetMetaText(const std::string& TagName, const std::string& Value);
    // The outline: entries with an empty title or leading into another file are left out
    // with their children; nesting stops below depth 128.
    std::vector<TRSPdfBookmark> GetBookmarks();

    TPdfAttachmentList& Attachments() { return fAttachments; }

    const std::string& FileName() const { return fFileName; }
    bool UnsupportedFeatures() const { return fUnsupportedFeatures; }
    bool EnableTransparency() const { return fEnableTransparency; }
    void SetEnableTransparency(bool v) { fEnableTransparency = v; }
    bool EnableWorkarounds() const { return fEnableWorkarounds; }
    void SetEnableWorkarounds(bool v) { fEnableWorkarounds = v; }
    bool FormModified() const { return fFormModified; }
    TPdfPrintMode PrintMode() const { return fPrintMode; }
    void SetPrintMode(TPdfPrintMode v) { fPrintMode = v; }
    TRSPdfPrintOptions PrintOptions() const { return fPrintOptions; }
    void SetPrintOptions(TRSPdfPrintOptions v) { fPrintOptions = v; }

    // The document's bytes as they stand (field changes not carried in).
    const uint8_t* Data() const { return fData; }
    uint64_t DataSize() const { return fSize; }
    // Whether the mapped file the bytes came from shrank under the document: what was read
    // past its new end read as zeros, so nothing drawn or read since can be trusted.
    bool BytesShrunk() const { return fMapping && fMapping->Shrunk(); }

  private:
    friend class TPdfPage;
    friend class TPdfAttachment;
    friend class TPdfAttachmentList;
    // An attachment as the name tree lists it; its content is decoded only when asked for.
    struct TFile {
        std::string Name;
        std::string Description;
        uint64_t StoredSize = 0; // the content's bytes as stored, filters not undone
    };
    void CheckActive() const;
    void OpenBytes(const std::string& Password);
    // Loads a regular file's stream from its position as the file's mapped pages; false
    // (nothing changed) for any other stream or a file that cannot be mapped.
    bool MapStream(TStream& Stream, const std::string& Password);
    void ReleaseBytes();
    // Field changes carried into the bytes (before a structural edit or a save).
    void CommitForm();
    // Runs a structural edit and opens its result; the page list is left to the caller.
    void RunEdit(::TRsPdfEdit& Edit);
    // The same with Source's bytes as the edit's source; false when the edit fails.
    bool RunEditFrom(::TRsPdfEdit& Edit, TPdfDocument& Source);
    void AdoptBytes(std::vector<uint8_t> Bytes);
    std::vector<uint8_t> CurrentBytes();
    const std::vector<TFile>& Files();

    // The engine's table this document was made with.
    const ::TRsPdfTable& Engine() const { return *fEngine; }

    const ::TRsPdfTable* fEngine = nullptr;
    RsPdfDoc* fDocument = nullptr;
    std::vector<std::unique_ptr<TPdfPage>> fPages;
    TPdfAttachmentList fAttachments{*this};
    std::string fFileName;
    std::string fPassword;
    std::vector<uint8_t> fOwned;
    const uint8_t* fData = nullptr;
    uint64_t fSize = 0;
    std::unique_ptr<TRSMappedFile> fMapping;
    bool fUnsupportedFeatures = false;
    bool fEnableTransparency = false;
    bool fEnableWorkarounds = true;
    bool fFormModified = false;
    bool fFilesLoaded = false;
    std::vector<TFile> fFiles;
    TPdfPrintMode fPrintMode = TPdfPrintMode::pmEMF;
    TRSPdfPrintOptions fPrintOptions{TRSPdfPrintOption::rsppAllowPageRange,
                                     TRSPdfPrintOption::rsppHideFormHighlighting,
                                     TRSPdfPrintOption::rsppFitPageToPrintArea};
};

} // namespace rs
