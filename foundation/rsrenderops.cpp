/*
 * Finds the texts of a render operation by using its enumerator value as a row index into one
 * constant table. Both public functions go through NameOf and return pointers to string literals,
 * which stay valid for the whole run and must not be freed. The assertion checks the number of
 * rows, not their order.
 */
#include "rsrenderops.h"

#include <iterator>

namespace rs {

namespace {

// Row n must belong to the operation with value n; a row inserted at the wrong place shifts the
// names after it.
struct TRenderOperationName {
    const char* Caption;
    const char* Short;
};

// clang-format off
constexpr TRenderOperationName kRenderOperationNames[] = {
    {"Normal", "Normal"},
    {"Additive", "Add"},
    {"Difference", "Sub"},
    {"Divide", "Div"},
    {"Multiply", "Mul"},
    {"Or", "OR"},
    {"And", "AND"},
    {"XOr", "XOR"},
    {"Max (Lighten)", "MAX"},
    {"Min (Darken)", "MIN"},
    {"Average", "Average"},
    {"Screen", "Screen"},
    {"Negation", "Negation"},
    {"Exclusion", "Exclusion"},
    {"Overlay", "Overlay"},
    {"Hard Light", "HardLight"},
    {"Soft Light", "SoftLight"},
    {"XFader", "XFader"},
    {"Color Edge", "ColorEdge"},
    {"Color Burn", "ColorBurn"},
    {"Inverse Color Dodge", "InverseColorDodge"},
    {"Inverse Color Burn", "InverseColorBurn"},
    {"Soft Dodge", "SoftDodge"},
    {"Soft Burn", "SoftBurn"},
    {"Reflect", "Reflect"},
    {"Glow", "Glow"},
    {"Freeze", "Freeze"},
    {"Eat", "Eat"},
    {"Subtractive", "Subtractive"},
    {"Interpolation", "Interpolation"},
    {"Stamp", "Stamp"},
    {"Red", "Red"},
    {"Green", "Green"},
    {"Blue", "Blue"},
    {"Hue", "Hue"},
    {"Saturation", "Saturation"},
    {"Color", "Color"},
    {"Luminosity", "Luminosity"},
    {"Stereo B+W", "StereoBW"},
    {"Stereo Color", "StereoColor"},
    {"Stereo Color Dubois", "StereoColorDubois"},
    {"Stereo Even", "StereoEven"},
    {"Stereo Odd", "StereoOdd"},
    {"Luminosity 2", "Luminosity2"},
};
// clang-format on
static_assert(std::size(kRenderOperationNames) == TRSRenderOperationCount);

const TRenderOperationName& NameOf(TRSRenderOperation Op) {
    const auto i = static_cast<size_t>(Op);
    // Values outside the table fall back to row 0: with 44 rows, 44 gives "Normal", and a negative
    // value would wrap to a huge size_t and land there too.
    return kRenderOperationNames[i < std::size(kRenderOperationNames) ? i : 0];
}

} // namespace

const char* RenderOperationCaption(TRSRenderOperation Op) {
    return NameOf(Op).Caption;
}

const char* RenderOperationShortName(TRSRenderOperation Op) {
    return NameOf(Op).Short;
}

} // namespace rs
