// The rows of the operations table (see rastrumprocops.h).
#include "rastrumprocops.h"

#include <array>

#include "rsedges.h"
#include "rseffects.h"
#include "rsenhance.h"
#include "rsfieldrecord.h"

namespace rs {

namespace {

using enum TRSPixelFormat;
using enum TRSProcOpFlag;
using enum TRSProcOpID;

// Format sets of the rows.
const TRSPixelFormatSet fsAny{};
const TRSPixelFormatSet fs1{rs1g};
const TRSPixelFormatSet fs24{rs24RGB};
const TRSPixelFormatSet fsRGB{rs24RGB, rs32RGB};
const TRSPixelFormatSet fs1or24{rs1g, rs24RGB};
const TRSPixelFormatSet fsGrayOr24{rs8g, rs24RGB};
const TRSPixelFormatSet fs24or48{rs24RGB, rs48RGB};
const TRSPixelFormatSet fs8por24{rs8p, rs24RGB};
const TRSPixelFormatSet fsGamma{rs24RGB, rs48RGB, rs32RGB};
const TRSPixelFormatSet fsTransparent{rs1g, rs24RGB, rs32RGB};
const TRSPixelFormatSet fsRandom{rs1g, rs8g, rs24RGB};
const TRSPixelFormatSet fsWave{rs8g, rs24RGB, rsCMYK, rs32RGB};
const TRSPixelFormatSet fsQuadrilateral{rs8g, rs24RGB, rsCMYK, rsCIELab, rs32RGB};
// Leaves out rs32RGB and rsCIELab, so an image in one of these is not taken as it is by
// ConvertToFormat.
const TRSPixelFormatSet fsConvertible{rs1g, rs8p, rs8g, rs16g, rs24RGB, rsCMYK, rs48RGB};

// Flag sets of the rows.
const TRSProcOpFlags fgNone{};
const TRSProcOpFlags fgWhole{ofWholeImage};
const TRSProcOpFlags fgInPlace{ofInPlace};
const TRSProcOpFlags fgWholeInPlace{ofWholeImage, ofInPlace};
const TRSProcOpFlags fgChangesSize{ofChangesSize};
const TRSProcOpFlags fgResize{ofWholeImage, ofInPlace, ofChangesSize};
const TRSProcOpFlags fgResizeQuiet{ofWholeImage, ofInPlace, ofChangesSize, ofQuiet};
const TRSProcOpFlags fgRecorded{ofRecorded};
const TRSProcOpFlags fgRecordedQuiet{ofRecorded, ofQuiet};
const TRSProcOpFlags fgRecordedSilent{ofRecorded, ofSilent};
const TRSProcOpFlags fgRecordedSilentQuiet{ofRecorded, ofSilent, ofQuiet};
const TRSProcOpFlags fgAnalysis{ofAnalysis};
const TRSProcOpFlags fgAnalysisWhole{ofAnalysis, ofWholeImage};
const TRSProcOpFlags fgAnalysisWholeQuiet{ofAnalysis, ofWholeImage, ofQuiet};

namespace words {
using enum TMsgLanguageWords;
// Lets the row macro write words::None like a real caption word. The value 0 marks rows that
// record nothing.
constexpr TMsgLanguageWords None = TMsgLanguageWords(0);
} // namespace words

// The parameter record of a row.
constexpr const TRSRecordType* ParamsOf(TRSProcOperation Op) {
    // Built from RS_PROC_OP_PARAMS, so a row listed there twice stops the compilation with a
    // duplicate case.
    switch (Op) {
#define RS_PROC_OP_PARAMS_CASE(Name, Type)                                                                   \
    case TRSProcOperation::Name:                                                                             \
        return &RecordTypeOf<Type>();
        RS_PROC_OP_PARAMS(RS_PROC_OP_PARAMS_CASE)
#undef RS_PROC_OP_PARAMS_CASE
    default:
        // Rows without a line in that list land here, which keeps Params from being null.
        return &RecordTypeOf<TRSNoParams>();
    }
}

// The values must stand in the member order of TRSProcOp, as this is aggregate initialisation.
// #Name turns the row name into a literal, so the string_view stays valid for the whole run.
#define RS_PROC_OP_ROW(Name, ID, Caption, Formats, Flags)                                                    \
    TRSProcOp{TRSProcOperation::Name,          #Name, ID, words::Caption, Formats, Flags,                    \
              ParamsOf(TRSProcOperation::Name)},
// The array length is deduced from the rows. Keep this below the format and flag sets, since
// objects in one file are initialised from top to bottom and the rows copy those sets.
const std::array kRows{RS_PROC_OPS(RS_PROC_OP_ROW)};
#undef RS_PROC_OP_ROW

} // namespace

std::span<const TRSProcOp> ProcOps() {
    return kRows;
}

const TRSProcOp& ProcOp(TRSProcOperation Operation) {
    // Indexing works because the enum and kRows expand the same list: Clear is 0 and is kRows[0].
    // There is no range check, so a number cast to the enum must lie below the row count.
    return kRows[static_cast<size_t>(Operation)];
}

} // namespace rs
