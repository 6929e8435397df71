#pragma once
// The PDF engine module (rspdf_module.cpp, built as the shared object kPdfModuleFile): poppler
// (GPL-2.0-or-later, through its Qt 6 binding) renders pages and reads text, links, the
// outline, the information and form fields; qpdf (Apache-2.0) edits the structure of the
// bytes (pages deleted, imported, rotated; attachments added and deleted; saving at a
// version). Only this shared object links them, so the core libraries stay free of copyleft
// code and a program maps them only when it meets its first PDF document. The table has a
// plain C form: no exception and no type of ours crosses it; documents are opaque handles,
// results come back through callbacks with a context, failures are codes. The table's first
// two fields are its size and its version: a module of another build is refused.
#include <cstddef>
#include <cstdint>

extern "C" {

typedef struct RsPdfDoc RsPdfDoc;

// Error codes of Open (the order documents have always used for them).
enum {
    RS_PDF_ERR_NONE = 0,
    RS_PDF_ERR_UNKNOWN = 1,
    RS_PDF_ERR_FILE = 2,
    RS_PDF_ERR_FORMAT = 3,
    RS_PDF_ERR_PASSWORD = 4,
    RS_PDF_ERR_SECURITY = 5,
    RS_PDF_ERR_PAGE = 6
};

// Render flags (RenderPage): annotations drawn; the page's own paper left transparent (the
// buffer then receives unpremultiplied alpha); printing; rows of 3 bytes a pixel (B, G, R, no
// alpha) in place of 4.
enum {
    RS_PDF_RENDER_ANNOT = 0x01,
    RS_PDF_RENDER_TRANSPARENT = 0x02,
    RS_PDF_RENDER_PRINTING = 0x800,
    RS_PDF_RENDER_BGR24 = 0x1000
};

// Form field types, numbered as the viewer's field types (1 push button ... 7 signature).
enum {
    RS_PDF_FIELD_PUSH = 1,
    RS_PDF_FIELD_CHECK = 2,
    RS_PDF_FIELD_RADIO = 3,
    RS_PDF_FIELD_COMBO = 4,
    RS_PDF_FIELD_LIST = 5,
    RS_PDF_FIELD_TEXT = 6,
    RS_PDF_FIELD_SIGNATURE = 7
};

// Structural edits (Edit).
enum {
    RS_PDF_EDIT_SAVE = 0,          // the document written again (Version, Flags)
    RS_PDF_EDIT_DELETE_PAGE = 1,   // page Index removed
    RS_PDF_EDIT_IMPORT = 2,        // Pages of Source inserted before Index (Index = count: appended)
    RS_PDF_EDIT_ROTATE = 3,        // page Index gets the rotation Value (quarter turns clockwise)
    RS_PDF_EDIT_ADD_FILE = 4,      // attachment Name with Content (replaces one of that name)
    RS_PDF_EDIT_DELETE_FILE = 5,   // attachment Name removed
    RS_PDF_EDIT_NEW = 6,           // a new document without pages (Data is ignored)
    RS_PDF_EDIT_SET_INFO = 7,      // information entry Name set to Text (empty removes it)
    RS_PDF_EDIT_SET_FILE_DESC = 8, // attachment Name's description set to Text (empty removes it)
    RS_PDF_EDIT_COPY_PREFS = 9,    // the viewer preferences of Source copied in (none there: an error)
    RS_PDF_EDIT_NEW_PAGE = 10      // a blank page of Width x Height points before Index (< 0 or past
                                   // the end: appended)
};

// FileContent: the content decodes to more than the limit.
enum { RS_PDF_FILE_OVER_LIMIT = 100 };

// RenderPage, RenderPageArea: the page draws an image that declares more pixels than the
// document's pixel budget (SetPixelBudget); nothing was drawn. PageText: the same page; no text
// was read.
enum { RS_PDF_RENDER_OVER_BUDGET = 101 };

// RenderPage, RenderPageArea: the page's content ran past the time its size allows (two seconds
// for each 100 million pixels drawn, a second at least); what was drawn is not delivered.
enum { RS_PDF_RENDER_PAST_TIME = 102 };

// Save flags: 1 incremental (written whole all the same), 2 whole, 3 whole without security.
enum { RS_PDF_SAVE_NO_SECURITY = 3 };

// Receives bytes (saved documents, texts in UTF-8, attachment contents); valid during the
// call only.
typedef void (*TRsPdfBytesProc)(void* Context, const uint8_t* Data, uint64_t Size);
// One character of a page's text: a code point and its box in page points (origin at the
// bottom left, y upwards), and its font size. Spaces between words and line ends have an
// empty box (Left > Right).
typedef void (*TRsPdfCharProc)(void* Context, uint32_t CodePoint, double Left, double Top, double Right,
                               double Bottom, double FontSize);
// A link to an address (URI), its area in page points.
typedef void (*TRsPdfLinkProc)(void* Context, const char* Url, double Left, double Top, double Right,
                               double Bottom);
// An outline entry at Depth (0 = a child of the root), in order: its title, the index of the
// page it leads to (-1 none), the file it leads into (empty: this one).
typedef void (*TRsPdfOutlineProc)(void* Context, int32_t Depth, const char* Title, int32_t PageIndex,
                                  const char* File);
// An attachment: its name and description (texts in UTF-8, whatever encoding the document
// stores them in) and the bytes its content takes as stored (before its filters are undone).
typedef void (*TRsPdfFileProc)(void* Context, const char* Name, const char* Description, uint64_t StoredSize);
// A form field of a page: its id (for SetField), type, qualified name, area in page points,
// value (text; "1"/"0" for buttons; the chosen indexes joined by "," for choices), its choices
// (joined by "\n"), read-only flag.
typedef void (*TRsPdfFieldProc)(void* Context, int32_t Id, int32_t Type, const char* Name, double Left,
                                double Top, double Right, double Bottom, const char* Value,
                                const char* Choices, int32_t ReadOnly);

typedef struct TRsPdfEdit {
    int32_t Kind;
    int32_t Index;
    int32_t Value;
    int32_t Version;      // RS_PDF_EDIT_SAVE: major x 10 + minor, -1 the document's own
    int32_t Flags;        // RS_PDF_EDIT_SAVE: the save flags
    const int32_t* Pages; // RS_PDF_EDIT_IMPORT: page indexes of Source (none: all)
    int32_t PageCount;
    const uint8_t* Source; // RS_PDF_EDIT_IMPORT, COPY_PREFS: the source document's bytes
    uint64_t SourceSize;
    const char* SourcePassword;
    const char* Name;       // RS_PDF_EDIT_ADD_FILE, DELETE_FILE, SET_INFO, SET_FILE_DESC (UTF-8)
    const uint8_t* Content; // RS_PDF_EDIT_ADD_FILE
    uint64_t ContentSize;
    // RS_PDF_EDIT_SET_INFO, SET_FILE_DESC (UTF-8); RS_PDF_EDIT_ADD_FILE: the description (null
    // keeps the one of an attachment it replaces)
    const char* Text;
    double Width, Height; // RS_PDF_EDIT_NEW_PAGE: the page's size in points
} TRsPdfEdit;

typedef struct TRsPdfTable {
    uint32_t Size;    // sizeof(TRsPdfTable) of the module's build
    uint32_t Version; // kPdfTableVersion of the module's build

    // Opens Size bytes at Data (which must stay valid and unchanged while the document is
    // open) with Password (may be empty). Null on failure, Error then holds an RS_PDF_ERR_
    // code. A document without pages opens with a page count of 0.
    RsPdfDoc* (*Open)(const uint8_t* Data, uint64_t Size, const char* Password, int32_t* Error);
    void (*Close)(RsPdfDoc* Doc);
    int32_t (*PageCount)(RsPdfDoc* Doc);
    // Width and height in points as shown (the page's own rotation applied), its rotation in
    // quarter turns clockwise, whether it has transparent content (0/1). 0 on success.
    int32_t (*PageInfo)(RsPdfDoc* Doc, int32_t Index, double* Width, double* Height, int32_t* Rotation,
                        int32_t* Transparency);
    // Renders page Index (plus Rotation quarter turns) into Width x Height pixels of BGRA (4
    // bytes a pixel, rows Stride bytes apart, top row first) on PaperColor (0xAARRGGBB): at
    // Resolution dots per inch when it is above 0 (what lies beyond the page is paper), else
    // stretched to fill the pixels exactly. 0 on success.
    int32_t (*RenderPage)(RsPdfDoc* Doc, int32_t Index, int32_t Width, int32_t Height, double Resolution,
                          int32_t Rotation, int32_t Flags, uint32_t PaperColor, uint8_t* BGRA,
                          ptrdiff_t Stride);
    // The characters of page Index in reading order; 0 on success.
    int32_t (*PageText)(RsPdfDoc* Doc, int32_t Index, TRsPdfCharProc Proc, void* Context);
    int32_t (*PageLinks)(RsPdfDoc* Doc, int32_t Index, TRsPdfLinkProc Proc, void* Context);
    // The outline, depth first, entries deeper than MaxDepth left out.
    int32_t (*Outline)(RsPdfDoc* Doc, int32_t MaxDepth, TRsPdfOutlineProc Proc, void* Context);
    // The information entry Key (UTF-8 to Proc); 0 when it exists.
    int32_t (*MetaText)(RsPdfDoc* Doc, const char* Key, TRsPdfBytesProc Proc, void* Context);
    // File version (major x 10 + minor), permissions (the document's P value, -1 when not
    // encrypted), form type (0 none, 1 form fields, 2 XFA), security handler revision (-1).
    int32_t (*DocInfo)(RsPdfDoc* Doc, int32_t* FileVersion, int32_t* Permissions, int32_t* FormType,
                       int32_t* Revision);
    // The embedded files, ordered by name, from the document's name tree: no content is
    // decoded (a small file may hold gigabytes behind its filters).
    int32_t (*Files)(RsPdfDoc* Doc, TRsPdfFileProc Proc, void* Context);
    int32_t (*Fields)(RsPdfDoc* Doc, int32_t Index, TRsPdfFieldProc Proc, void* Context);
    // Sets field Id of page Index to Value (as Fields gives it); 0 on success.
    int32_t (*SetField)(RsPdfDoc* Doc, int32_t Index, int32_t Id, const char* Value);
    // The document with its changed field values written into it; 0 on success.
    int32_t (*SaveWithChanges)(RsPdfDoc* Doc, TRsPdfBytesProc Proc, void* Context);
    // A structural edit of the Size bytes at Data (opened with Password); the new document's
    // bytes go to Proc. 0 on success, else an RS_PDF_ERR_ code.
    int32_t (*Edit)(const uint8_t* Data, uint64_t Size, const char* Password, const TRsPdfEdit* Edit,
                    TRsPdfBytesProc Proc, void* Context);
    // Renders the Width x Height slice at (X, Y) of page Index drawn stretched to FullWidth x
    // FullHeight pixels (plus Rotation quarter turns), into BGRA as RenderPage does: a view
    // draws only the part of a large page it shows. 0 on success.
    int32_t (*RenderPageArea)(RsPdfDoc* Doc, int32_t Index, int32_t FullWidth, int32_t FullHeight, int32_t X,
                              int32_t Y, int32_t Width, int32_t Height, int32_t Rotation, int32_t Flags,
                              uint32_t PaperColor, uint8_t* BGRA, ptrdiff_t Stride);
    // The bytes of the trailer's file identifier IdType (0 the permanent one, 1 the one that
    // changes with each save) to Proc; 0 when the document has one.
    int32_t (*FileIdentifier)(RsPdfDoc* Doc, int32_t IdType, TRsPdfBytesProc Proc, void* Context);
    // Decodes the content of the embedded file Name, handing it to Proc piece by piece, in
    // order. 0 when all of it came; RS_PDF_FILE_OVER_LIMIT when it decodes to more than Limit
    // bytes (decoding stops there); RS_PDF_ERR_UNKNOWN when there is no such file or its data
    // do not decode.
    int32_t (*FileContent)(RsPdfDoc* Doc, const char* Name, uint64_t Limit, TRsPdfBytesProc Proc,
                           void* Context);
    // The most pixels (width x height as declared) one image a page draws may have; a page
    // that draws a larger one is refused by RenderPage and RenderPageArea before anything is
    // drawn (RS_PDF_RENDER_OVER_BUDGET): the engine draws an image in one operator, which the
    // time check cannot stop. 2^28 until it is set.
    void (*SetPixelBudget)(RsPdfDoc* Doc, int64_t Pixels);
} TRsPdfTable;

// The entry answers its TRsPdfTable as every module of ours answers: const void*.
typedef const void* (*TRsPdfTableProc)(void);
}

namespace rs {

inline constexpr const char* kPdfModuleFile = "rspdf.so";
inline constexpr const char* kPdfTableEntry = "RsPdfTable";
inline constexpr uint32_t kPdfTableVersion = 7;
// The light page module (rspdfpage_module.cpp): the same table, with the engine's core alone
// behind it (no Qt, no qpdf). It opens, counts, measures and draws pages (on their paper: a
// rendering without it answers RS_PDF_ERR_UNKNOWN) and reads the information entries, the file version and
// identifier; every other entry answers RS_PDF_ERR_UNKNOWN.
inline constexpr const char* kPdfPageModuleFile = "rspdfpage.so";
inline constexpr const char* kPdfPageTableEntry = "RsPdfPageTable";

} // namespace rs
