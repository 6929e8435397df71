#pragma once
// TIOPrintPreviewParams: the remembered choices of the print and print-preview dialogs
// (margins, placement and sizing of the image, gamma, the thumbnail grid of multi-image
// printing, the thumbnail sheet, the heading and the geometry of the two print forms). Each
// I/O component owns one; the dialogs borrow it, read it when they open and write it back
// when they print. It is saved as a little-endian record ("RSPP", version 81) and each
// value can be read and set by name as text.
#include <cstdint>
#include <string>

#include "classes.h"
#include "graphics_types.h"
#include "rsfieldtable.h"

namespace rs {

// Where the image sits inside the margins (the ordinal is stored in one byte).
enum class TIOPrintPreviewPosition : uint8_t {
    ppTopLeft = 0,
    ppTop = 1,
    ppTopRight = 2,
    ppLeft = 3,
    ppCenter = 4,
    ppRight = 5,
    ppBottomLeft = 6,
    ppBottom = 7,
    ppBottomRight = 8,
};
inline constexpr int32_t kPrintPositionCount = 9;

// How the image is sized on the page (stored in one byte).
enum class TIOPrintPreviewSize : uint8_t {
    psNormal = 0,
    psFitToPage = 1,
    psStretchToPage = 2,
    psFillPage = 3,
    psSpecifiedSize = 4,
    psMultiplePages = 5,
};
inline constexpr int32_t kPrintSizeCount = 6;

// The look of a cell of the multi-image thumbnail grid (stored in one byte).
enum class TIOPrintPreviewThumbnailStyle : uint8_t {
    ptFlat = 0,
    ptSoftShadow = 1,
    ptBorder = 2,
    ptCellBorder = 3,
};
inline constexpr int32_t kPrintThumbnailStyleCount = 4;

// The fields in the order of the stored record (which differs from the order the dialogs
// list them: PrintThumbnails comes before the grid, PrintSelected after the dialog size).
// .Since(81): only records of version 81 and later hold the field. .BadText(v): what
// SetProperty stores for a text that is no number. .Ordinals(n): an ordinal outside 0..n-1,
// stored or set by name, is refused and the field keeps its value.
// clang-format off
#define RS_PRINTPARAMS_FIELDS(F)                                                                             \
    F(double, MarginTop, kAnyValue, 1.0)                                                                     \
    F(double, MarginLeft, kAnyValue, 1.0)                                                                    \
    F(double, MarginRight, kAnyValue, 1.0)                                                                   \
    F(double, MarginBottom, kAnyValue, 1.0)                                                                  \
    F(TIOPrintPreviewPosition, Position, kAnyValue.Ordinals(kPrintPositionCount),                            \
      TIOPrintPreviewPosition::ppCenter)                                                                     \
    F(TIOPrintPreviewSize, Size, kAnyValue.Ordinals(kPrintSizeCount), TIOPrintPreviewSize::psFitToPage)      \
    F(double, Width, kAnyValue, -1.0)                                                                        \
    F(double, Height, kAnyValue, -1.0)                                                                       \
    F(double, Gamma, kAnyValue, 1.0)                                                                         \
    F(bool, PrintThumbnails, kAnyValue, false)                                                               \
    F(int32_t, ThumbnailColumns, kAnyValue.BadText(4), 4)                                                    \
    F(int32_t, ThumbnailRows, kAnyValue.BadText(5), 5)                                                       \
    F(double, ThumbnailSpacing, kAnyValue, 0.1)                                                              \
    F(TIOPrintPreviewThumbnailStyle, ThumbnailStyle, kAnyValue.Ordinals(kPrintThumbnailStyleCount),          \
      TIOPrintPreviewThumbnailStyle::ptFlat)                                                                 \
    F(bool, ThumbnailShowText, kAnyValue, true)                                                              \
    F(int32_t, DlgWidth, kAnyValue, 0)                                                                       \
    F(int32_t, DlgHeight, kAnyValue, 0)                                                                      \
    F(bool, PrintSelected, kAnyValue, false)                                                                 \
    F(int32_t, ContactSheetWidth, kAnyValue.Since(81).BadText(1200), 1200)                                   \
    F(int32_t, ContactSheetHeight, kAnyValue.Since(81).BadText(800), 800)                                    \
    F(int32_t, ContactSheetMargins, kAnyValue.Since(81).BadText(12), 12)                                     \
    F(int32_t, ContactSheetSpacing, kAnyValue.Since(81).BadText(6), 6)                                       \
    F(int32_t, HeadingSize, kAnyValue.Since(81).BadText(5), 5)                                               \
    F(TColor, HeadingColor, kColorValue.Since(81), 0)                                                        \
    F(bool, DlgMaximized, kAnyValue.Since(81), false)                                                        \
    F(int32_t, MaxiDlgWidth, kAnyValue.Since(81), 0)                                                         \
    F(int32_t, MaxiDlgHeight, kAnyValue.Since(81), 0)                                                        \
    F(bool, MaxiDlgMaximized, kAnyValue.Since(81), true)
// clang-format on

class TIOPrintPreviewParams : public TObject {
  public:
    RS_FIELD_DATA_TABLE(TIOPrintPreviewParams, RS_PRINTPARAMS_FIELDS)

    static constexpr int32_t kStreamVersion = 81;

    // Writes "RSPP" (as an 8-bit string: Int32 4, then the four characters), the version
    // and the fields: 132 bytes.
    void SaveToStream(TStream& Stream) const;
    // Reads a record of any version. A stream that does not start with the magic is a
    // record of the oldest form (the four margins first): it holds the fields up to
    // PrintSelected, and the others keep their values. Only the eight bytes of the magic
    // are looked at to tell them apart; nothing is read or allocated beyond the stream.
    // A stream that ends early raises EReadError (the fields read before it are set).
    void LoadFromStream(TStream& Stream);
    void SaveToFile(const std::string& FileName) const;
    void LoadFromFile(const std::string& FileName);

    // A value by name (control characters dropped, case ignored): numbers with "." as
    // decimal separator, Booleans "1" / "0", integers and enumerations in decimal,
    // HeadingColor as a colour name ("clBlack") or "$" and hexadecimal digits. An unknown
    // name gives "".
    std::string GetProperty(const std::string& Prop) const;
    // Sets a value by name from text (control characters dropped): numbers read with "." or
    // ","; Booleans true for "1", "TRUE" or "T"; a text that is no number stores the
    // field's fallback (0 unless the table gives one); an ordinal outside its enumeration
    // is refused; HeadingColor from a name or number, black when it is neither. Unknown
    // names do nothing.
    void SetProperty(const std::string& Prop, const std::string& Value);
};

} // namespace rs
