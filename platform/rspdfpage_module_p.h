#pragma once
// What the light PDF page module (rspdfpage_module.cpp) answers beyond the engine table of
// rspdf_module_p.h, at an entry of its own (kPdfPageRowsEntry): a drawn page's rows handed to
// the caller from the engine's own drawing. The same plain C form as the engine table: no
// exception and no type of ours crosses it; a module without the entry hands no rows.
#include <cstddef>
#include <cstdint>

#include "rspdf_module_p.h"

extern "C" {

// Count rows of a drawn page, top first, each Width pixels of 3 bytes (R, G, B: a file's
// order), Stride bytes apart from Rows on; valid during the call only. Answers 0 to go on;
// anything else stops the drawing, and RenderPageRows answers it.
typedef int32_t (*TRsPdfRowsProc)(void* Context, uint8_t* Rows, ptrdiff_t Stride, int32_t Count);

typedef struct TRsPdfPageRows {
    uint32_t Size; // sizeof(TRsPdfPageRows) of the module's build

    // Draws page Index of a document the page module opened (plus Rotation quarter turns) at
    // Resolution dots per inch on PaperColor (0xAARRGGBB) as RenderPage draws it into Width x
    // Height pixels (what lies beyond the page is paper), and hands the rows to Proc in order
    // from the engine's own memory: no bitmap of the caller's is filled. Flags as RenderPage
    // takes them (RS_PDF_RENDER_ANNOT); the paper is never left transparent. 0 once every row
    // went to Proc; what Proc answered when it stopped it; RS_PDF_RENDER_OVER_BUDGET or an
    // RS_PDF_ERR_ code when nothing was drawn.
    int32_t (*RenderPageRows)(RsPdfDoc* Doc, int32_t Index, int32_t Width, int32_t Height, double Resolution,
                              int32_t Rotation, int32_t Flags, uint32_t PaperColor, TRsPdfRowsProc Proc,
                              void* Context);
} TRsPdfPageRows;
}

namespace rs {

inline constexpr const char* kPdfPageRowsEntry = "RsPdfPageRows";

} // namespace rs
