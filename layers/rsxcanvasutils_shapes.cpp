// The shape catalogue: one row per shape naming its generator and base outline, the data
// of the generators, and the routines that map a unit outline onto a box, draw it and make
// a region of it.
#include "rsxcanvasutils_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "rsgdiplus.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsutils_fit.h"

namespace rs {

namespace {

// ---------------------------------------------------------------------------
// Generators and their data

enum class TGen : uint8_t { Table, Ellipse, Polygon, Star, Explosion, Radial, Path, Bubble, Frame };

// Bits for turning one base outline into its variants. fMX replaces x by 1 - x, fMY replaces y by
// 1 - y, and fSW then swaps x and y, in that order. Arrow Right is the upward arrow with fMY |
// fSW: its tip (0.5, 0) becomes (0.5, 1) and then (1, 0.5).
enum : uint8_t { fMX = 1, fMY = 2, fSW = 4 };

// Fixed unit outlines.
enum TTableId : uint8_t {
    // Each enumerator is the index of its outline in kTables, so a new one has to go at the same
    // position in both lists.
    tRectangle,
    tTriangle,
    tCorner,
    tDiamond,
    tStar5,
    tStar6,
    tArrow,
    tArrowUpDown,
    tDiagArrow,
    tFatArrow,
    tShootingArrow,
    tLightning,
    tExplosion,
    tCross,
    tShield,
    tBadge,
    tNamePlate,
    tEnvelope,
    tTag,
    tChevron,
    tSimpleArrow,
    tSimpleDiagArrow,
};

using P = TDPoint;
// Coordinates run from 0 to 1 with y pointing down, so (0, 0) is the top left corner. Some tables
// repeat their first point at the end and some, such as kArrow, do not. The repeated point is part
// of the count that GetShapePoints returns, so dropping it changes what callers receive.
constexpr P kRectangle[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
constexpr P kTriangle[] = {{0.5, 0}, {1, 1}, {0, 1}, {0.5, 0}};
constexpr P kCorner[] = {{0, 0}, {1, 0}, {0, 1}, {0, 0}};
constexpr P kDiamond[] = {{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}, {0.5, 0}};
constexpr P kStar5[] = {{0.5, 0},  {0.62, 0.38}, {1, 0.38}, {0.7, 0.62},  {0.81, 1}, {0.5, 0.77},
                        {0.19, 1}, {0.31, 0.62}, {0, 0.38}, {0.39, 0.38}, {0.5, 0}};
constexpr P kStar6[] = {{0.5, 0},      {0.625, 0.25}, {0.9, 0.25},   {0.75, 0.5}, {0.9, 0.75},
                        {0.625, 0.75}, {0.5, 1},      {0.375, 0.75}, {0.1, 0.75}, {0.25, 0.5},
                        {0.1, 0.25},   {0.375, 0.25}, {0.5, 0}};
// Drawn pointing up. The other three directions come from the catalogue flags, so an edit here
// changes four shapes at once.
constexpr P kArrow[] = {{0.33, 1}, {0.33, 0.4}, {0, 0.4}, {0.5, 0}, {1, 0.4}, {0.67, 0.4}, {0.67, 1}};
constexpr P kArrowUpDown[] = {{0.5, 0}, {0, 0.3}, {0.33, 0.3}, {0.33, 0.7}, {0, 0.7},
                              {0.5, 1}, {1, 0.7}, {0.67, 0.7}, {0.67, 0.3}, {1, 0.3}};
constexpr P kDiagArrow[] = {{0, 0}, {0.4, 0}, {0.3, 0.1}, {1, 0.8}, {0.8, 1}, {0.1, 0.3}, {0, 0.4}, {0, 0}};
constexpr P kFatArrow[] = {{0.16, 1}, {0.16, 0.4}, {0, 0.4}, {0.5, 0}, {1, 0.4}, {0.84, 0.4}, {0.84, 1}};
constexpr P kShootingArrow[] = {
    {0.85, 1},      {0.8, 0.95},    {0.8, 0.85}, {0.775, 0.825}, {0.775, 0.925}, {0.725, 0.875},
    {0.725, 0.775}, {0.7, 0.75},    {0.7, 0.85}, {0.65, 0.8},    {0.65, 0.7},    {0.15, 0.2},
    {0.15, 0.3},    {0, 0.15},      {0, 0},      {0.15, 0},      {0.3, 0.15},    {0.2, 0.15},
    {0.7, 0.65},    {0.8, 0.65},    {0.85, 0.7}, {0.75, 0.7},    {0.775, 0.725}, {0.875, 0.725},
    {0.925, 0.775}, {0.825, 0.775}, {0.85, 0.8}, {0.95, 0.8},    {1, 0.85},      {0.85, 0.85},
    {0.85, 1}};
constexpr P kLightning[] = {{1, 0.19}, {0.61, 0.01}, {0.41, 0.29}, {0.49, 0.31}, {0.23, 0.55}, {0.33, 0.6},
                            {0, 1},    {0.51, 0.69}, {0.46, 0.65}, {0.78, 0.45}, {0.66, 0.39}, {1, 0.19}};
constexpr P kExplosion[] = {{0.33, 0},    {0.5, 0.26},  {0.62, 0.11}, {0.67, 0.28}, {0.99, 0.1},
                            {0.78, 0.35}, {1, 0.39},    {0.84, 0.54}, {0.99, 0.66}, {0.75, 0.64},
                            {0.78, 0.81}, {0.65, 0.71}, {0.61, 1},    {0.51, 0.69}, {0.38, 0.89},
                            {0.35, 0.66}, {0.17, 0.83}, {0.22, 0.59}, {0, 0.61},    {0.19, 0.48},
                            {0.04, 0.37}, {0.22, 0.34}, {0.16, 0.2},  {0.35, 0.25}, {0.33, 0.01}};
constexpr P kCross[] = {{0.33, 0},    {0.67, 0},    {0.67, 0.33}, {1, 0.33},    {1, 0.67},
                        {0.67, 0.67}, {0.67, 1},    {0.33, 1},    {0.33, 0.67}, {0, 0.67},
                        {0, 0.33},    {0.33, 0.33}, {0.33, 0}};
constexpr P kShield[] = {{0, 0},   {0.25, 0.125}, {0.5, 0}, {0.75, 0.125}, {1, 0},   {0.875, 0.25},
                         {1, 0.5}, {0.875, 0.75}, {1, 1},   {0.75, 0.875}, {0.5, 1}, {0.25, 0.875},
                         {0, 1},   {0.125, 0.75}, {0, 0.5}, {0.125, 0.25}};
constexpr P kBadge[] = {{0.25, 0}, {0.75, 0}, {1, 0.25}, {0.5, 1}, {0, 0.25}, {0.25, 0}};
// Negative coordinates are magnitudes that keep the notches round (see MapNamePlate).
constexpr P kNamePlate[] = {{0, 0}, {-0.24, 0}, {-0.24, -0.12}, {-0.76, -0.12}, {-0.76, 0},
                            {1, 0}, {1, -0.24}, {-0.88, -0.24}, {-0.88, -0.76}, {1, -0.76},
                            {1, 1}, {-0.76, 1}, {-0.76, -0.88}, {-0.24, -0.88}, {-0.24, 1},
                            {0, 1}, {0, -0.76}, {-0.12, -0.76}, {-0.12, -0.24}, {0, -0.24},
                            {0, 0}};
constexpr P kEnvelope[] = {{0, 0},     {0, 1}, {1, 1},     {1, 0},       {0, 0},
                           {0.5, 0.6}, {1, 0}, {1, 0.005}, {0.5, 0.605}, {0, 0.005}};
constexpr P kTag[] = {{0.5, 0}, {1, 0.2}, {1, 1}, {0, 1}, {0, 0.2}, {0.5, 0}};
constexpr P kChevron[] = {{0.5, 0},        {1, 0.77617},  {0.900115, 1},
                          {0.5, 0.402091}, {0.099885, 1}, {0, 0.77617}};
constexpr P kSimpleArrow[] = {{0.5, 0},  {1, 0.5},       {0.787836, 0.712164}, {0.65, 0.5742}, {0.65, 1},
                              {0.35, 1}, {0.35, 0.5742}, {0.212164, 0.712164}, {0, 0.5}};
constexpr P kSimpleDiagArrow[] = {{0, 0},        {1, 0},          {1, 0.3}, {0.512164, 0.3}, {1, 0.787836},
                                  {0.787836, 1}, {0.3, 0.512164}, {0.3, 1}, {0, 1}};

// Indexed by TTableId. The assertion below compares only the number of entries, so two swapped
// tables would still compile and give their shapes each other's outline.
constexpr std::span<const P> kTables[] = {
    kRectangle, kTriangle, kCorner,        kDiamond,   kStar5,       kStar6,          kArrow,  kArrowUpDown,
    kDiagArrow, kFatArrow, kShootingArrow, kLightning, kExplosion,   kCross,          kShield, kBadge,
    kNamePlate, kEnvelope, kTag,           kChevron,   kSimpleArrow, kSimpleDiagArrow};
static_assert(std::size(kTables) == tSimpleDiagArrow + 1);

// The radial family: teeth, spokes, petals or rays around the centre. Width e and gap g
// are E + EM * (360 / M) and G + GM * (360 / M), M = NextDivisorOf360(modifier).
struct TRadialDef {
    // Straight puts a tooth's outer corner on the same ray from the centre as its inner corner, so
    // the tooth widens outwards. Otherwise both sides run parallel to the tooth's axis.
    bool Straight;
    // Rounded closes each tooth with an arc of ShapeSegmentCount(180) points instead of a straight
    // edge, and makes the outline begin in the middle of a gap.
    bool Rounded;
    // Radii are shares of the unit box measured from its centre at (0.5, 0.5), so 0.5 reaches the
    // edge. BuildRadial multiplies them by the aspect factors.
    double Outer;
    // Radius of every second tooth. The sun alternates 0.5 and 0.425, which gives long and short
    // rays.
    double Alt; // 0: Outer
    double E, EM;
    // Radius at which the teeth stand and along which the gap arcs run.
    double Inner;
    double G, GM;
};
// Row numbers of kRadials; the catalogue stores them as Base.
enum TRadialId : uint8_t {
    rCandy,
    rSun,
    rBrooch,
    rCog,
    rCog2,
    rCustomCog,
    rAsterisk,
    rCustomAsterisk,
    rClover,
    rFlower,
    rFlower2,
    rCustomFlower,
    rRadiance,
    rCustomRadiance,
    rCustomRadiance2,
    rSplat,
};
// In the fixed rows e + g divides 360 evenly: the sun has 4 + 11 = 15 degrees and so 24 rays, the
// flower 67 + 5 = 72 and so 5 petals. In the custom rows the sum comes to 360 / M, for example -5
// + 45 + 5 = 45 degrees when M is 8. Changed numbers have to keep this, or the tooth count no
// longer matches the turn and the point check fails.
constexpr TRadialDef kRadials[] = {
    {true, false, 0.5, 0, 40, 0, 0.25, 140, 0},    // candy
    {false, false, 0.5, 0.425, 4, 0, 0.3, 11, 0},  // sun
    {false, false, 0.5, 0, 40, 0, 0.4, 140, 0},    // brooch
    {false, false, 0.5, 0, 25, 0, 0.375, 20, 0},   // cog
    {false, true, 0.5, 0, 15, 0, 0.4, 9, 0},       // cog 2
    {false, false, 0.5, 0, 0, 0.5, 0.375, 0, 0.5}, // custom cog: 180 / M each
    {false, false, 0.5, 0.45, 40, 0, 0.05, 5, 0},  // asterisk
    {false, false, 0.5, 0, -5, 1, 0.05, 5, 0},     // custom asterisk
    {true, true, 0.5, 0, 85, 0, 0.05, 5, 0},       // clover
    {true, true, 0.5, 0, 67, 0, 0.05, 5, 0},       // flower
    {true, true, 0.5, 0.5, 59, 0, 0.5, 1, 0},      // flower 2
    {true, true, 0.5, 0.5, -1, 1, 0.5, 1, 0},      // custom flower
    {true, true, 0.5, 0, 19, 0, 0.05, 5, 0},       // radiance
    {true, true, 0.5, 0, -5, 1, 0.05, 5, 0},       // custom radiance
    {true, true, 0.5, 0.45, -5, 1, 0.05, 5, 0},    // custom radiance 2
    {true, true, 0.5, 0.42, 29, 0, 0.42, 1, 0},    // splat
};
static_assert(std::size(kRadials) == rSplat + 1);

// Step paths. A coordinate or diameter is C + K * s, s being the aspect factor of its axis
// (sx for x and widths, sy for y and heights).
struct TLin {
    // C is the fixed share of the box and K the part that follows the aspect factor. {1, -0.05}
    // means 1 - 0.05 s, which is 0.9875 when s is 0.25.
    double C = 0;
    double K = 0;
    constexpr TLin() = default;
    constexpr TLin(double c) : C(c) {} // NOLINT: plain numbers are constants
    constexpr TLin(double c, double k) : C(c), K(k) {}
    double At(double S) const { return C + K * S; }
};
// Line adds one point. Arc continues from the last point along an ellipse given by its diameters
// and angles. ArcTo bends a circular arc from the last point to a given one. Both arcs therefore
// depend on the step before them, so steps cannot be reordered freely.
enum class TOp : uint8_t { Line, Arc, ArcTo };
// One instruction of a path. Fields that the operation does not use stay at zero; the helpers L,
// ArcTo and Arc fill in the right ones.
struct TStep {
    TOp Op = TOp::Line;
    TLin X, Y;        // Line, ArcTo: the point
    double Curve = 0; // ArcTo
    TLin W, H;        // Arc: the diameters
    double Sweep = 0, Start = 0;
    uint8_t NMul = 1; // Arc: points = NMul * N
};
constexpr TStep L(TLin X, TLin Y) {
    return {TOp::Line, X, Y, 0, {}, {}, 0, 0, 1};
}
constexpr TStep ArcTo(double X, double Y, double Curve) {
    return {TOp::ArcTo, X, Y, Curve, {}, {}, 0, 0, 1};
}
// A negative Sweep runs clockwise on the screen, a positive one counterclockwise. NMul gives a
// long arc more points than the N of its path.
constexpr TStep Arc(TLin W, TLin H, double Sweep, double Start, uint8_t NMul = 1) {
    return {TOp::Arc, {}, {}, 0, W, H, Sweep, Start, NMul};
}
// w = 0.1 sx, h = 0.1 sy and their multiples.
constexpr TLin Sc(double K) {
    return {0, K};
}

// Each line ends where the next corner arc begins. The arc takes its centre from that point and
// its start angle, so a line's end and the angle after it must be changed together. The last arc
// ends on the first point again.
constexpr TStep kRoundRect[] = {L(Sc(0.05), 0),
                                L({1, -0.05}, 0),
                                Arc(Sc(0.1), Sc(0.1), -90, 90),
                                L(1, {1, -0.05}),
                                Arc(Sc(0.1), Sc(0.1), -90, 0),
                                L(Sc(0.05), 1),
                                Arc(Sc(0.1), Sc(0.1), -90, -90),
                                L(0, Sc(0.05)),
                                Arc(Sc(0.1), Sc(0.1), -90, -180)};
constexpr TStep kHeart[] = {L(0.1, 0.5), ArcTo(0.5, 0.2, -1), ArcTo(0.9, 0.5, -1), L(0.5, 1)};
constexpr TStep kDoubleHeart[] = {L(0.05, 0.25),   ArcTo(0.275, 0.125, -1), ArcTo(0.5, 0.25, -1),
                                  L(0.495, 0.26),  ArcTo(0.625, 0.325, -2), ArcTo(0.85, 0.45, -1),
                                  L(0.625, 0.825), L(0.402, 0.434),         L(0.275, 0.625)};
constexpr TStep kCloud[] = {
    L(0.17, 0.4),         ArcTo(0.35, 0.16, -1),   ArcTo(0.63, 0.13, -1.6), ArcTo(0.91, 0.25, -1.4),
    ArcTo(0.94, 0.6, -1), ArcTo(0.65, 0.74, -1.5), ArcTo(0.36, 0.72, -1.5), ArcTo(0.22, 0.62, -1),
    ArcTo(0.17, 0.4, -1)};
// Same outline as the cloud, broken open at the lower left for the small bubbles. The arcs add up
// to 15 times N points, 13 from the ArcTo steps and 2 from the Arc, which is the Cap used for this
// row in kPaths.
constexpr TStep kThought[] = {L(0.17, 0.4),
                              ArcTo(0.35, 0.16, -1),
                              ArcTo(0.63, 0.13, -1.6),
                              ArcTo(0.91, 0.25, -1.4),
                              ArcTo(0.94, 0.6, -1),
                              ArcTo(0.65, 0.74, -1.5),
                              ArcTo(0.36, 0.72, -1.5),
                              ArcTo(0.3, 0.75, -3),
                              ArcTo(0.24, 0.82, -2),
                              ArcTo(0.19, 0.91, -1.7),
                              Arc(0.075, 0.075, -300, 30, 2),
                              ArcTo(0.19, 0.8, -2),
                              ArcTo(0.23, 0.69, -2),
                              ArcTo(0.22, 0.62, -3),
                              ArcTo(0.17, 0.4, -1)};
// The outer half circle runs clockwise down the right side, the inner half ellipse comes back up
// at half the width. The result occupies only x from 0.5 to 1; the later fit to the box stretches
// it to the full width.
constexpr TStep kMoon[] = {L(0.5, 0), Arc(1, 1, -180, 90), Arc(0.5, 1, 180, -90)};
constexpr TStep kRainbow[] = {L(0, 1), Arc(1, 1, -180, 180), L(0.75, 1), Arc(0.5, 0.5, 180, 0)};
constexpr TLin kCfB{1, -0.125}; // 1 - b, b = 0.125 sx (a likewise)
constexpr TLin kCfI{1, -0.25};  // the inner diameters 1 - 2b, 1 - 2a
// The path goes round twice, changing between the outer and inner ellipse at each quarter, and the
// second round takes the quarters the first one left out in the opposite direction. The windings
// cancel in the middle, so the hole stays open under either fill rule. With one round reversed or
// missing, the ring would no longer be complete.
constexpr TStep kCircularFrame[] = {
    L(0.5, 0), Arc(1, 1, -90, 90),  L(kCfB, 0.5),      Arc(kCfI, kCfI, -90, 0),
    L(0.5, 1), Arc(1, 1, -90, 270), L(Sc(0.125), 0.5), Arc(kCfI, kCfI, -90, 180),
    L(0.5, 0), Arc(1, 1, 90, 90),   L(Sc(0.125), 0.5), Arc(kCfI, kCfI, 90, 180),
    L(0.5, 1), Arc(1, 1, 90, 270),  L(kCfB, 0.5),      Arc(kCfI, kCfI, 90, 0)};
// The sweep stops 5 degrees short of a full circle. The head stays open there, and the two lines
// to the tip at (0, 1) start from the opening.
constexpr TStep kPin[] = {L(0.4, 0.6), Arc(0.6, 0.6, 355, 222.5), L(0, 1)};
// The arc bottoms out near y = 0.89 and not at 1. Path outlines need not touch every side of the
// unit box, because GetShapePoints stretches the finished points to it.
constexpr TStep kDrop[] = {L(0.15, 0.4), Arc(0.9, 0.6, 260, 140), L(0.5, 0)};
constexpr TStep kBanner[] = {L(0, 0.15), ArcTo(0.5, 0.15, 3), ArcTo(1, 0.15, -3),
                             L(1, 0.85), ArcTo(0.5, 0.85, 3), ArcTo(0, 0.85, -3)};
constexpr TStep kFemale[] = {L(0, 0.55),
                             L(0.14, 0.29),
                             ArcTo(0.27, 0.24, -4),
                             L(0.45, 0.24),
                             Arc(0.55, 0.24, -350, -99),
                             L(0.73, 0.24),
                             ArcTo(0.86, 0.29, -4),
                             L(1, 0.55),
                             L(0.88, 0.56),
                             L(0.74, 0.33),
                             L(0.71, 0.33),
                             L(0.89, 0.68),
                             L(0.71, 0.68),
                             L(0.71, 1),
                             L(0.52, 1),
                             L(0.52, 0.68),
                             L(0.48, 0.68),
                             L(0.48, 1),
                             L(0.29, 1),
                             L(0.29, 0.68),
                             L(0.11, 0.68),
                             L(0.29, 0.33),
                             L(0.26, 0.33),
                             L(0.12, 0.56)};
// The head follows the same idea as in kFemale: 0.66 * 0.375 = 0.2475 against 0.24.
constexpr TStep kMale[] = {L(0, 0.6),
                           L(0, 0.33),
                           ArcTo(0.17, 0.24, -3),
                           L(0.47, 0.24),
                           Arc(0.66, 0.24, -350, -95),
                           L(0.83, 0.24),
                           ArcTo(1, 0.33, -3),
                           L(1, 0.6),
                           L(0.83, 0.6),
                           L(0.83, 0.33),
                           L(0.77, 0.33),
                           L(0.77, 1),
                           L(0.53, 1),
                           L(0.53, 0.64),
                           L(0.47, 0.64),
                           L(0.47, 1),
                           L(0.23, 1),
                           L(0.23, 0.33),
                           L(0.17, 0.33),
                           L(0.17, 0.6)};
constexpr TStep kMusic[] = {L(0.99, 0.01), L(0.99, 0.68), Arc(0.41, 0.28, -300, 0), L(0.88, 0.2),
                            L(0.43, 0.3),  L(0.43, 0.86), Arc(0.41, 0.28, -300, 0), L(0.32, 0.15)};
constexpr TStep kPower[] = {L(0, 0.92),
                            ArcTo(0.39, 0.38, 3),
                            L(0.27, 0.4),
                            ArcTo(0.11, 0.31, -2),
                            L(0.41, 0.28),
                            ArcTo(0.4, 0.02, 4),
                            ArcTo(0.66, 0.09, -3),
                            L(0.63, 0.14),
                            L(0.6, 0.25),
                            L(0.75, 0.21),
                            ArcTo(0.8, 0.21, -4),
                            L(0.98, 0.32),
                            ArcTo(0.98, 0.38, -3),
                            ArcTo(0.93, 0.49, 3),
                            L(0.89, 0.72),
                            ArcTo(0.67, 1, -3),
                            ArcTo(0.64, 0.97, -2.5),
                            ArcTo(0.53, 0.77, 4),
                            L(0.62, 0.81),
                            ArcTo(0.67, 0.79, 3),
                            ArcTo(0.75, 0.38, 4),
                            ArcTo(0.72, 0.34, 3),
                            L(0.57, 0.35),
                            ArcTo(0, 0.92, -2.2)};
// The balls on the points use lengths scaled by the aspect factors and stay circular in any box,
// while the body stretches with it.
constexpr TStep kCrown[] = {L(0.16, 1),
                            ArcTo(0.06, 0.39, 4.5),
                            Arc(Sc(0.1), Sc(0.1), -350, 295),
                            ArcTo(0.28, 0.36, 1.25),
                            Arc(Sc(0.1), Sc(0.1), -350, 285),
                            ArcTo(0.48, 0.23, 1.5),
                            Arc(Sc(0.2), Sc(0.2), -350, 265),
                            ArcTo(0.72, 0.36, 1.5),
                            Arc(Sc(0.1), Sc(0.1), -350, 255),
                            ArcTo(0.94, 0.39, 1.25),
                            Arc(Sc(0.1), Sc(0.1), -350, 245),
                            ArcTo(0.84, 1, 4.5)};
// Here x reaches 1.03, past the unit box. That is allowed, since the outline is scaled back into
// the box after mapping.
constexpr TStep kHand[] = {L(0, 0.26),
                           L(0.24, 0.26),
                           ArcTo(0.4, 0.12, -3),
                           L(0.45, 0.12),
                           ArcTo(0.6, 0.2, -2.5),
                           L(1.03, 0.2),
                           ArcTo(1.03, 0.4, -1),
                           L(0.6, 0.4),
                           L(0.72, 0.4),
                           ArcTo(0.72, 0.59, -1),
                           L(0.6, 0.59),
                           L(0.69, 0.59),
                           ArcTo(0.69, 0.78, -1),
                           L(0.6, 0.78),
                           L(0.67, 0.78),
                           ArcTo(0.67, 0.97, -1),
                           L(0.36, 0.97),
                           ArcTo(0.23, 0.83, -5),
                           L(0.04, 0.83)};
// After the body the path enters it at (0.175, 0.5) and draws the hole, almost a full circle, with
// four times N points. The hole turns the same way as the body: the alternate fill rule leaves it
// open, the winding rule fills it.
constexpr TStep kTag2[] = {
    L(0, 0.5),   ArcTo(0.175, 0, -3.5), L(1, 0),       L(1, 1),
    L(0.175, 1), ArcTo(0, 0.5, -3.5),   L(0.175, 0.5), Arc(Sc(0.1), Sc(0.1), -359.5, 180, 4)};

// D: degrees the segment count is taken from; Cap: when Cap * N reaches 1000, N becomes
// 999 div Cap (0: no cap).
struct TPathDef {
    // With a curve quality of 5, a D of 180 gives 36 segments per arc.
    int32_t D;
    int32_t Cap;
    std::span<const TStep> Steps;
};
// Row numbers of kPaths; the catalogue stores them as Base.
enum TPathId : uint8_t {
    pRoundRect,
    pHeart,
    pDoubleHeart,
    pCloud,
    pThought,
    pMoon,
    pRainbow,
    pCircularFrame,
    pPin,
    pDrop,
    pBanner,
    pFemale,
    pMale,
    pMusic,
    pPower,
    pCrown,
    pHand,
    pTag2,
};
constexpr TPathDef kPaths[] = {
    {90, 0, kRoundRect}, {180, 0, kHeart},   {180, 0, kDoubleHeart},  {180, 8, kCloud}, {180, 15, kThought},
    {180, 0, kMoon},     {180, 0, kRainbow}, {90, 0, kCircularFrame}, {360, 0, kPin},   {180, 0, kDrop},
    {180, 0, kBanner},   {180, 0, kFemale},  {180, 0, kMale},         {280, 0, kMusic}, {60, 0, kPower},
    {180, 0, kCrown},    {90, 0, kHand},     {90, 0, kTag2}};
static_assert(std::size(kPaths) == pTag2 + 1);

// Speech bubbles: bit 0 of the base is "Out", bit 1 "Short".
enum : uint8_t { bOut = 1, bShort = 2 };
// Frames: the border share of each.
constexpr double kFrameShares[] = {0.0625, 0.03125, 0.125};

// ---------------------------------------------------------------------------
// The catalogue: one row per shape, in enumeration order.

struct TShapeRow {
    TRSShape Shape;
    const char* Name;
    // Natural width divided by height; 0 means the shape has none and may take the proportions of
    // its box.
    double Ratio;
    TGen Gen;
    uint8_t Base;
    uint8_t Flags;
};

using enum TRSShape;
constexpr double k23 = 2.0 / 3.0, k53 = 5.0 / 3.0;
// FindRow uses the enumeration value as the index, so the order of rows is part of the lookup. The
// assertions below stop the build when a row is missing or out of place.
constexpr TShapeRow kShapes[] = {
    {rssEllipse, "Ellipse", 0, TGen::Ellipse, 0, 0},
    {rssHalfEllipse, "Half Ellipse", 0.5, TGen::Ellipse, 1, 0},
    {rssQuarterEllipse, "Quarter Ellipse", 1, TGen::Ellipse, 2, 0},
    {rssEllipseSegment, "Ellipse Segment", 0, TGen::Ellipse, 3, 0},
    {rssRectangle, "Rectangle", 0, TGen::Table, tRectangle, 0},
    {rssRoundRect, "Round Rectangle", 0, TGen::Path, pRoundRect, 0},
    {rssTriangle, "Triangle", 1, TGen::Table, tTriangle, 0},
    {rssCorner, "Corner", 1, TGen::Table, tCorner, 0},
    {rssDiamond, "Diamond", 1, TGen::Table, tDiamond, 0},
    {rssPentagon, "Pentagon", 1, TGen::Polygon, 5, 0},
    {rssHexagon, "Hexagon", 1, TGen::Polygon, 6, 0},
    {rssHeptagon, "Heptagon", 1, TGen::Polygon, 7, 0},
    {rssOctagon, "Octagon", 1, TGen::Polygon, 8, 0},
    {rssCustomShape, "Custom Shape", 1, TGen::Polygon, 0, 0},
    {rssStar5, "5-Point Star", 1, TGen::Table, tStar5, 0},
    {rssStar6, "6-Point Star", 1, TGen::Table, tStar6, 0},
    {rssCustomStar, "Custom Star", 1, TGen::Star, 0, 0},
    {rssArrowLeft, "Arrow Left", 0, TGen::Table, tArrow, fSW},
    {rssArrowRight, "Arrow Right", 0, TGen::Table, tArrow, fMY | fSW},
    {rssArrowUp, "Arrow Up", 0, TGen::Table, tArrow, 0},
    {rssArrowDown, "Arrow Down", 0, TGen::Table, tArrow, fMY},
    {rssArrowLeftRight, "Arrow Left and Right", 0, TGen::Table, tArrowUpDown, fSW},
    {rssArrowUpDown, "Arrow Up and Down", 0, TGen::Table, tArrowUpDown, 0},
    {rssArrowNW, "Arrow NW", 1, TGen::Table, tDiagArrow, 0},
    {rssArrowNE, "Arrow NE", 1, TGen::Table, tDiagArrow, fMX},
    {rssArrowSW, "Arrow SW", 1, TGen::Table, tDiagArrow, fMY},
    {rssArrowSE, "Arrow SE", 1, TGen::Table, tDiagArrow, fMX | fMY},
    {rssFatArrowLeft, "Fat Arrow Left", 0, TGen::Table, tFatArrow, fSW},
    {rssFatArrowRight, "Fat Arrow Right", 0, TGen::Table, tFatArrow, fMY | fSW},
    {rssFatArrowUp, "Fat Arrow Up", 0, TGen::Table, tFatArrow, 0},
    {rssFatArrowDown, "Fat Arrow Down", 0, TGen::Table, tFatArrow, fMY},
    {rssShootingArrowNW, "Shooting Arrow NW", 1, TGen::Table, tShootingArrow, 0},
    {rssShootingArrowNE, "Shooting Arrow NE", 1, TGen::Table, tShootingArrow, fMX},
    {rssShootingArrowSW, "Shooting Arrow SW", 1, TGen::Table, tShootingArrow, fMY},
    {rssShootingArrowSE, "Shooting Arrow SE", 1, TGen::Table, tShootingArrow, fMX | fMY},
    {rssLightningLeft, "Lightning Left", 1, TGen::Table, tLightning, 0},
    {rssLightningRight, "Lightning Right", 1, TGen::Table, tLightning, fMX},
    {rssExplosion, "Explosion", 0, TGen::Table, tExplosion, 0},
    {rssCustomExplosion, "Custom Explosion", 0, TGen::Explosion, 0, 0},
    {rssCross, "Cross", 1, TGen::Table, tCross, 0},
    {rssHeart, "Heart", 1, TGen::Path, pHeart, 0},
    {rssDoubleHeart, "Double Heart", 1.25, TGen::Path, pDoubleHeart, 0},
    {rssCloud, "Cloud", 0, TGen::Path, pCloud, 0},
    {rssMoon, "Moon", 0.5, TGen::Path, pMoon, 0},
    {rssSpeechBubbleLeftInShort, "Small Left Speech Bubble In", 0, TGen::Bubble, bShort, 0},
    {rssSpeechBubbleLeftOutShort, "Small Left Speech Bubble Out", 0, TGen::Bubble, bShort | bOut, 0},
    {rssSpeechBubbleRightInShort, "Small Right Speech Bubble In", 0, TGen::Bubble, bShort, fMX},
    {rssSpeechBubbleRightOutShort, "Small Right Speech Bubble Out", 0, TGen::Bubble, bShort | bOut, fMX},
    {rssSpeechBubbleLeftInLong, "Wide Left Speech Bubble In", 0, TGen::Bubble, 0, 0},
    {rssSpeechBubbleLeftOutLong, "Wide Left Speech Bubble Out", 0, TGen::Bubble, bOut, 0},
    {rssSpeechBubbleRightInLong, "Wide Right Speech Bubble In", 0, TGen::Bubble, 0, fMX},
    {rssSpeechBubbleRightOutLong, "Wide Right Speech Bubble Out", 0, TGen::Bubble, bOut, fMX},
    {rssThoughtBubbleLeft, "Left Thought Bubble", 0, TGen::Path, pThought, 0},
    {rssThoughtBubbleRight, "Right Thought Bubble", 0, TGen::Path, pThought, fMX},
    {rssShield, "Shield", 0, TGen::Table, tShield, 0},
    {rssBadge, "Badge", 0, TGen::Table, tBadge, 0},
    {rssNamePlate, "Name Plate", 0, TGen::Table, tNamePlate, 0},
    {rssFrame, "Frame", 0, TGen::Frame, 0, 0},
    {rssNarrowFrame, "Narrow Frame", 0, TGen::Frame, 1, 0},
    {rssFatFrame, "Fat Frame", 0, TGen::Frame, 2, 0},
    {rssCircularFrame, "Circular Frame", 0, TGen::Path, pCircularFrame, 0},
    {rssPinLeft, "Pin Left", 1, TGen::Path, pPin, 0},
    {rssPinRight, "Pin Right", 1, TGen::Path, pPin, fMX},
    {rssMarker, "Marker", k23, TGen::Path, pDrop, fMY},
    {rssRainDrop, "Rain Drop", k23, TGen::Path, pDrop, 0},
    {rssBanner, "Banner", 0, TGen::Path, pBanner, 0},
    {rssFemale, "Female", 0.45, TGen::Path, pFemale, 0},
    {rssMale, "Male", 0.375, TGen::Path, pMale, 0},
    {rssMusic, "Music", 1, TGen::Path, pMusic, 0},
    {rssPower, "Power", 1, TGen::Path, pPower, 0},
    {rssSmile, "Smile", 2, TGen::Path, pMoon, fSW},
    {rssRainbow, "Rainbow", 2, TGen::Path, pRainbow, 0},
    {rssCandy, "Candy", 2, TGen::Radial, rCandy, 0},
    {rssSun, "Sun", 1, TGen::Radial, rSun, 0},
    {rssBrooch, "Brooch", 1.25, TGen::Radial, rBrooch, 0},
    {rssCog, "Cog", 1, TGen::Radial, rCog, 0},
    {rssCog2, "Cog 2", 1, TGen::Radial, rCog2, 0},
    {rssCustomCog, "Custom Cog", 1, TGen::Radial, rCustomCog, 0},
    {rssAsterisk, "Asterisk", 1, TGen::Radial, rAsterisk, 0},
    {rssCustomAsterisk, "Custom Asterisk", 1, TGen::Radial, rCustomAsterisk, 0},
    {rssClover, "Clover", 1, TGen::Radial, rClover, 0},
    {rssFlower, "Flower", 1, TGen::Radial, rFlower, 0},
    {rssFlower2, "Flower 2", 1, TGen::Radial, rFlower2, 0},
    {rssCustomFlower, "Custom Flower", 1, TGen::Radial, rCustomFlower, 0},
    {rssRadiance, "Radiance", 1, TGen::Radial, rRadiance, 0},
    {rssCustomRadiance, "Custom Radiance", 1, TGen::Radial, rCustomRadiance, 0},
    {rssCustomRadiance2, "Custom Radiance 2", 1, TGen::Radial, rCustomRadiance2, 0},
    {rssSplat, "Splat", 0, TGen::Radial, rSplat, 0},
    {rssCrown, "Crown", k53, TGen::Path, pCrown, 0},
    {rssEnvelope, "Envelope", k53, TGen::Table, tEnvelope, 0},
    {rssHandPointLeft, "Hand Pointing Left", 2, TGen::Path, pHand, fMX},
    {rssHandPointRight, "Hand Pointing Right", 2, TGen::Path, pHand, 0},
    {rssTagLeft, "Tag Left", 0, TGen::Table, tTag, fSW},
    {rssTagRight, "Tag Right", 0, TGen::Table, tTag, fMY | fSW},
    {rssTagUp, "Tag Up", 0, TGen::Table, tTag, 0},
    {rssTagDown, "Tag Down", 0, TGen::Table, tTag, fMY},
    {rssTag2Left, "Shopping Tag Left", 2, TGen::Path, pTag2, 0},
    {rssTag2Right, "Shopping Tag Right", 2, TGen::Path, pTag2, fMX},
    {rssTag2Up, "Shopping Tag Up", 0.5, TGen::Path, pTag2, fSW},
    {rssTag2Down, "Shopping Tag Down", 0.5, TGen::Path, pTag2, fMX | fSW},
    {rssChevronLeft, "Chevron Left", 0.5, TGen::Table, tChevron, fSW},
    {rssChevronRight, "Chevron Right", 0.5, TGen::Table, tChevron, fMY | fSW},
    {rssChevronUp, "Chevron Up", 2, TGen::Table, tChevron, 0},
    {rssChevronDown, "Chevron Down", 2, TGen::Table, tChevron, fMY},
    {rssSimpleArrowLeft, "Simple Arrow Left", 1, TGen::Table, tSimpleArrow, fSW},
    {rssSimpleArrowRight, "Simple Arrow Right", 1, TGen::Table, tSimpleArrow, fMY | fSW},
    {rssSimpleArrowUp, "Simple Arrow Up", 1, TGen::Table, tSimpleArrow, 0},
    {rssSimpleArrowDown, "Simple Arrow Down", 1, TGen::Table, tSimpleArrow, fMY},
    {rssSimpleArrowNW, "Simple Arrow NW", 1, TGen::Table, tSimpleDiagArrow, 0},
    {rssSimpleArrowNE, "Simple Arrow NE", 1, TGen::Table, tSimpleDiagArrow, fMX},
    {rssSimpleArrowSW, "Simple Arrow SW", 1, TGen::Table, tSimpleDiagArrow, fMY},
    {rssSimpleArrowSE, "Simple Arrow SE", 1, TGen::Table, tSimpleDiagArrow, fMX | fMY},
};
static_assert(std::size(kShapes) == RSShapeCount);
constexpr bool RowsInOrder() {
    for (size_t i = 0; i < std::size(kShapes); ++i)
        if (static_cast<size_t>(kShapes[i].Shape) != i)
            return false;
    return true;
}
static_assert(RowsInOrder(), "one catalogue row per shape, in enumeration order");

// Returns null for a value outside the catalogue. The getters turn that into 0 or an empty name,
// GetShapeUnitOutline into an exception.
const TShapeRow* FindRow(TRSShape Shape) {
    const auto i = static_cast<size_t>(Shape);
    return i < std::size(kShapes) ? &kShapes[i] : nullptr;
}

// ---------------------------------------------------------------------------
// The outline builder

constexpr double DegToRadian(double A) {
    return A * std::numbers::pi / 180.0;
}

// Collects the points of one outline and checks their number. A generator announces its count with
// Reserve, adds points, and calls Check last; a mismatch between formula and loop becomes an
// exception instead of a damaged shape. It holds only a reference, so the array must outlive it.
class TOutline {
  public:
    explicit TOutline(TRSDPointArray& Points) : fPoints(Points) { fPoints.clear(); }

    // Sizes the outline for N points (SetShapePointCount).
    void Reserve(int64_t N) {
        // The count arrives in 64 bits so that a product of teeth or steps and segments cannot
        // wrap before this test. It is cut to 32 bits only for the message.
        if (N > RSMaxShapePoints)
            throw ERSException(STooManyShapePoints(static_cast<int32_t>(std::min<int64_t>(N, INT32_MAX))));
        fExpected = static_cast<int32_t>(N);
        fPoints.reserve(static_cast<size_t>(N));
    }
    // Compares the points added with the size (the radial generator has its own text).
    void Check(bool Radial) const {
        // Points refused by Add are included, so the message names the number the generator really
        // produced.
        const int32_t added = static_cast<int32_t>(fPoints.size()) + fOverflow;
        if (added != fExpected)
            throw ERSException(Radial ? SUnexpectedRadialPointCount(added, fExpected)
                                      : SUnexpectedPointCount(added, fExpected));
    }
    bool Empty() const { return fPoints.empty(); }
    // Last and First need at least one point; callers test Empty beforehand.
    const TDPoint& Last() const { return fPoints.back(); }
    const TDPoint& First() const { return fPoints.front(); }

    void Add(double X, double Y) {
        // Never beyond the size: a generator that miscounts fails its check instead.
        if (static_cast<int32_t>(fPoints.size()) < RSMaxShapePoints)
            fPoints.push_back({X, Y});
        else
            ++fOverflow;
    }
    // N points along the ellipse of diameters W and H through the last point at Start.
    void AddArc(int32_t N, double W, double H, double Sweep, double Start) {
        // A sweep of zero would put N copies on one point. Negative sweeps pass, as the clockwise
        // arcs of the paths need them.
        if (Sweep == 0.0 || Sweep > 360.0 || std::isnan(Sweep))
            throw ERSException(SUnexpectedSweepAngle());
        // With no point yet the arc starts from the origin of the unit box.
        const TDPoint p = Empty() ? TDPoint{} : Last();
        const double cx = p.X + W / 2.0 * std::cos(DegToRadian(Start - 180.0));
        const double cy = p.Y - H / 2.0 * std::sin(DegToRadian(Start - 180.0));
        const double step = Sweep / N;
        double a = Start;
        for (int32_t i = 0; i < N; ++i) {
            // Advancing before adding leaves out the starting point, which is already in the
            // outline, and includes the end. Two points over -90 from 90 land at 45 and 0 degrees.
            a += step;
            Add(cx + W / 2.0 * std::cos(DegToRadian(a)), cy - H / 2.0 * std::sin(DegToRadian(a)));
        }
    }
    // N points along the circular arc from the last point to (X, Y) bent by Curve.
    void AddArcTo(int32_t N, double X, double Y, double Curve) {
        double start = 0, radius = 0, sweep = 0;
        CalcCurveArcD(Empty() ? TDPoint{} : Last(), {X, Y}, start, radius, sweep, Curve);
        // Without a radius no points are added. The generator has counted N for this arc, so its
        // Check then reports the difference.
        if (radius == 0.0)
            return;
        AddArc(N, 2.0 * radius, 2.0 * radius, sweep, start);
    }

  private:
    TRSDPointArray& fPoints;
    int32_t fExpected = 0;
    int32_t fOverflow = 0;
};

// Copies a fixed outline. BuildFrame passes its computed points through here as well, and the
// points are copied before its local array goes away.
void BuildTable(std::span<const P> Table, TOutline& Out) {
    Out.Reserve(static_cast<int64_t>(Table.size()));
    for (const P& p : Table)
        Out.Add(p.X, p.Y);
    Out.Check(false);
}

// Starts at the top and runs clockwise over s degrees. A partial ellipse gets the centre as a last
// point, which makes it a slice; a full one ends on its first point and needs none. With a curve
// quality of 5 the quarter has 1 + 18 + 1 = 20 points.
void BuildEllipse(uint8_t Base, int32_t Modifier, TOutline& Out) {
    int32_t s = 360;
    switch (Base) {
    case 1:
        s = 180;
        break;
    case 2:
        s = 90;
        break;
    case 3:
        // The segment takes its opening in degrees from the modifier: 0 stands for 45, and values
        // above 360 are cut to a full turn.
        s = Modifier == 0 ? 45 : std::min(Modifier, 360);
        break;
    default:
        break;
    }
    const int32_t n = ShapeSegmentCount(s);
    Out.Reserve(int64_t{1} + n + (s < 360 ? 1 : 0));
    Out.Add(0.5, 0);
    Out.AddArc(n, 1, 1, -static_cast<double>(s), 90);
    if (s < 360)
        Out.Add(0.5, 0.5);
    Out.Check(false);
}

// Polygons, the custom star and the custom explosion: points at angles around the centre.
void BuildStarLike(TGen Gen, uint8_t Base, int32_t Modifier, TOutline& Out) {
    static constexpr double kT[30] = {0.82, 0.74, 0.62, 0.99, 0.52, 0.43, 0.99, 0.46, 0.98, 0.7,
                                      0.56, 0.76, 0.95, 0.59, 0.35, 0.98, 0.84, 0.44, 0.72, 0.79,
                                      0.17, 0.96, 0.07, 0.84, 0.35, 0.58, 0.39, 0.55, 0.27, 0.62};
    // A fixed corner count from the catalogue wins over the modifier. A modifier of 3 or less
    // selects the default of 10, or 12 for the explosion, so a custom polygon has at least 4
    // corners. The upper limit is 50.
    int32_t c = Base != 0 ? Base : Modifier;
    if (c <= 3)
        c = Gen == TGen::Explosion ? 12 : 10;
    c = std::min(c, 50);
    // The explosion's extra point falls at 270 + 360 degrees and closes it on its first point.
    const int32_t n = Gen == TGen::Polygon ? c : Gen == TGen::Star ? 2 * c : 2 * c + 1;
    Out.Reserve(n);
    for (int32_t i = 0; i < n; ++i) {
        double a = 0, r = 0.5;
        if (Gen == TGen::Polygon) {
            a = 90.0 + i * 360.0 / c;
        } else {
            a = 270.0 + i * 180.0 / c;
            if (i % 2 == 0)
                r = 0.25;
            else if (Gen == TGen::Explosion)
                r = i % 4 == 1 ? 0.5 * (0.85 - kT[i % 30] / 10.0) : 0.5 * (1.0 - kT[i % 30] / 20.0);
        }
        Out.Add(0.5 + r * std::cos(DegToRadian(a)), 0.5 - r * std::sin(DegToRadian(a)));
    }
    Out.Check(false);
}

// Walks round the centre by angle u, changing between the end of a tooth (phases 1 and 3) and the
// end of a gap (phases 0 and 2). Phases 0 and 1 belong to a tooth of the outer radius, 2 and 3 to
// one of the alternative radius. SX and SY keep the figure circular in a box that is not square.
void BuildRadial(uint8_t Base, int32_t Modifier, double SX, double SY, TOutline& Out) {
    const TRadialDef& d = kRadials[Base];
    const double m = 360.0 / NextDivisorOf360(Modifier);
    const double e = d.E + d.EM * m, g = d.G + d.GM * m, f = d.Inner;
    const double alt = d.Alt == 0.0 ? d.Outer : d.Alt;
    // Custom cog with modifier 7: NextDivisorOf360 gives 8, m is 45, e and g are 22.5 each, and
    // 360 / 45 makes 8 teeth.
    const int32_t teeth = static_cast<int32_t>(360 / Trunc(e + g));
    const int32_t top = d.Rounded ? ShapeSegmentCount(180) : 1;
    // Narrow gaps still need one point: a gap of 1 degree at a curve quality of 5 would divide to
    // 0.
    const int32_t gap = std::max<int32_t>(1, static_cast<int32_t>(Round(g)) / ShapeCurveQuality());
    // Per tooth: the top, the inner point after it, the gap arc and the outer point that starts
    // the next tooth. In a rounded figure the very first point is added singly and its arc is
    // supplied after the loop, hence one point more. A change in the loop must be repeated in this
    // formula.
    Out.Reserve(int64_t{teeth} * (top + gap + 2) + (d.Rounded ? 1 : 0));
    auto inner = [&](double U) {
        return TDPoint{0.5 + f * SX * std::cos(DegToRadian(U)), 0.5 - f * SY * std::sin(DegToRadian(U))};
    };
    // A sharp figure starts at the end of the tooth lying on angle 0, a rounded one at the start
    // of the gap around it. Both are positions where phase 1 applies.
    const double u0 = d.Rounded ? -g / 2.0 : e / 2.0;
    double u = u0;
    int32_t phase = 1;
    // Teeth and gaps alternate; the count guard only stops a run that rounding would lengthen.
    for (int32_t steps = 0; u < u0 + 360.0 && steps < 4 * RSMaxShapePoints; ++steps) {
        const TDPoint in = inner(u);
        // The last tooth to be started is the first one again, which has the outer radius. With an
        // odd number of teeth its phase would select the alternative radius, so from 360 - e / 2
        // on the outer radius is forced and the two halves of that tooth meet.
        const double r = (phase == 2 || phase == 3) && u < 360.0 - e / 2.0 ? alt : d.Outer;
        TDPoint o;
        if (d.Straight) {
            o = {0.5 + r * SX * std::cos(DegToRadian(u)), 0.5 - r * SY * std::sin(DegToRadian(u))};
        } else {
            // b is the axis of the tooth the point belongs to: half a width ahead when the tooth
            // begins, half a width back when it ends. Moving outwards along the axis instead of
            // the own ray keeps the sides parallel.
            const double b = (phase == 0 || phase == 2) ? u + e / 2.0 : u - e / 2.0;
            o = {in.X + (r - f) * SX * std::cos(DegToRadian(b)),
                 in.Y - (r - f) * SY * std::sin(DegToRadian(b))};
        }
        if (phase == 1 || phase == 3) {
            // The arc runs from the outer point added in the previous step. For the very first
            // point there is none, so it is added plainly.
            if (d.Rounded && !Out.Empty())
                Out.AddArcTo(top, o.X, o.Y, 1);
            else
                Out.Add(o.X, o.Y);
            // The inner point has to come last here, because the gap arc of the next step starts
            // from it.
            Out.Add(in.X, in.Y);
            u += g;
        } else {
            // Ends on the inner ellipse at u, which is the foot of the next tooth; the outer point
            // then raises its side.
            Out.AddArc(gap, 2.0 * f * SX, 2.0 * f * SY, g, u - g);
            Out.Add(o.X, o.Y);
            u += e;
        }
        phase = (phase + 1) % 4;
    }
    // The last tooth has been started but not closed; its rounded top leads back to the first
    // point.
    if (d.Rounded && !Out.Empty()) {
        const TDPoint first = Out.First();
        Out.AddArcTo(top, first.X, first.Y, 1);
    }
    Out.Check(true);
}

// Runs a path twice over: once to count the points, once to add them. D sets the segments per arc,
// and Cap lowers them for paths with many arcs.
void BuildSteps(int32_t D, int32_t Cap, std::span<const TStep> Steps, double SX, double SY, TOutline& Out) {
    int32_t n = ShapeSegmentCount(D);
    // With a curve quality of 1 the cloud would get 8 * 180 = 1440 points. N becomes 999 / 8 = 124
    // instead, which makes 992 and the starting point.
    if (Cap > 0 && int64_t{Cap} * n >= 1000)
        n = 999 / Cap;
    int64_t count = 0;
    // Must count exactly what the loop below adds: one point per line, N per ArcTo and NMul * N
    // per arc.
    for (const TStep& s : Steps)
        count += s.Op == TOp::Line ? 1 : int64_t{s.NMul} * n;
    Out.Reserve(count);
    for (const TStep& s : Steps) {
        switch (s.Op) {
        case TOp::Line:
            Out.Add(s.X.At(SX), s.Y.At(SY));
            break;
        case TOp::Arc:
            Out.AddArc(s.NMul * n, s.W.At(SX), s.H.At(SY), s.Sweep, s.Start);
            break;
        case TOp::ArcTo:
            Out.AddArcTo(n, s.X.At(SX), s.Y.At(SY), s.Curve);
            break;
        }
    }
    Out.Check(false);
}

// A rounded body in the upper part of the box, c high, with a tail that leaves its lower edge
// between t + 0.12 and t and ends at the bottom of the box. The steps are built at run time since
// their numbers depend on the aspect factors.
void BuildBubble(uint8_t Base, double SX, double SY, TOutline& Out) {
    const bool isShort = (Base & bShort) != 0;
    // The short bubble has corners of 0.6, as high as its body when SY is 1, so its ends are fully
    // round. The long one has small corners that stay circular.
    const double bw = isShort ? 0.6 : 0.1 * SX, bh = isShort ? 0.6 * SY : 0.1 * SY;
    const double c = isShort ? 0.6 : 0.5;
    // The tail must not start inside the corner arc. A long bubble has bw / 2 of at most 0.05 and
    // uses 0.18; a short one has 0.3. An outward tail ends at x = 0.08, left of its root, the
    // other at 0.45.
    const double t = std::max(bw / 2.0, 0.18), tip = (Base & bOut) != 0 ? 0.08 : 0.45;
    const TStep steps[] = {L(bw / 2, 0),
                           L(1 - bw / 2, 0),
                           Arc(bw, bh, -90, 90),
                           L(1, c - bh / 2),
                           Arc(bw, bh, -90, 0),
                           L(t + 0.12, c),
                           L(tip, 1),
                           L(t, c),
                           L(bw / 2, c),
                           Arc(bw, bh, -90, -90),
                           L(0, bh / 2),
                           Arc(bw, bh, -90, -180)};
    // The steps already contain the aspect factors, so 1 is passed for both to avoid scaling
    // twice.
    BuildSteps(90, 0, steps, 1, 1, Out);
}

// Border and hole in one polygon: the path goes round twice, using outer and inner edges in turn,
// with the second round in the opposite direction. As in kCircularFrame the windings cancel in the
// middle and leave the hole open. In a box of 400 by 100 the plain frame's border is 6.25 on each
// side.
void BuildFrame(uint8_t Base, double SX, double SY, TOutline& Out) {
    const double b = kFrameShares[Base] * SX, a = kFrameShares[Base] * SY;
    const P pts[] = {{0, 0}, {1, 0}, {1 - b, a}, {1 - b, 1 - a}, {1, 1}, {0, 1}, {b, 1 - a}, {b, a},
                     {0, 0}, {0, 1}, {b, 1 - a}, {1 - b, 1 - a}, {1, 1}, {1, 0}, {1 - b, a}, {b, a}};
    BuildTable(pts, Out);
}

bool IsMultipleOf90(int32_t Angle) {
    return Angle % 90 == 0;
}

// Points mapped onto the box: Left + Round((Width - 2) x), saturated.
int32_t MapCoord(int32_t Start, int32_t Size, double V) {
    const double d =
        static_cast<double>(Start) + static_cast<double>(Round((static_cast<double>(Size) - 2.0) * V));
    return static_cast<int32_t>(
        std::clamp(d, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// The name plate's notches: a stored negative coordinate is a magnitude measured from the
// nearer edge in units of the other side, so the notches stay round on a long plate.
double NamePlateCoord(double V, int32_t Along, int32_t Across) {
    const double a = std::fabs(V);
    if (!(V < 0.0) || !(Along - 1 > Across - 1) || Along - 1 == 0)
        return a;
    const double k = (static_cast<double>(Across) - 1.0) / (static_cast<double>(Along) - 1.0);
    return V < -0.5 ? 1.0 - (1.0 - a) * k : a * k;
}

void CheckBox(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
    // With position and size each within 2^28 in either direction, sums such as Left + Width stay
    // far inside 32 bits. Negative sizes pass.
    constexpr int32_t kLimit = 1 << 28;
    auto out = [](int32_t V) { return V > kLimit || V < -kLimit; };
    if (out(Left) || out(Top) || out(Width) || out(Height))
        throw ERSException(SShapeBoxOutOfRange());
}

// Restores a canvas's smoothing mode when drawing ends.
class TSmoothingScope {
  public:
    TSmoothingScope(TRSCanvas& Canvas, TRSCanvasSmoothingMode Mode)
        : fCanvas(Canvas), fOld(Canvas.SmoothingMode()) {
        fCanvas.SetSmoothingMode(Mode);
    }
    ~TSmoothingScope() { fCanvas.SetSmoothingMode(fOld); }
    TSmoothingScope(const TSmoothingScope&) = delete;
    TSmoothingScope& operator=(const TSmoothingScope&) = delete;

  private:
    TRSCanvas& fCanvas;
    TRSCanvasSmoothingMode fOld;
};

// The box fitted to the shape and the outline in a Scale x Scale box (DrawShape: 10000,
// DrawShapeGDI: 1000).
std::vector<TPoint> FittedOutline(TRSShape Shape, int32_t& Left, int32_t& Top, int32_t& Width,
                                  int32_t& Height, uint8_t MaintainAspect, int32_t Angle,
                                  int32_t ShapeModifier, int32_t Scale) {
    // The box is checked before fitting, and the four references then carry the fitted box back to
    // the caller, who scales the outline into it.
    CheckBox(Left, Top, Width, Height);
    FitRectToShape(Left, Top, Width, Height, Shape, MaintainAspect, Angle);
    // The outline is computed in a square, whose own ratio of 1 would distort round corners and
    // borders. The ratio of the real box is passed along so the aspect factors suit the final
    // size.
    const double ratio = Height != 0 ? static_cast<double>(Width) / Height : 1.0;
    return GetShapePoints(Shape, 0, 0, Scale, Scale, Angle, false, ShapeModifier, ratio);
}

// DrawShape's outline in canvas coordinates; the box comes back fitted.
TRSDPointArray DrawPoints(TRSShape Shape, int32_t& Left, int32_t& Top, int32_t& Width, int32_t& Height,
                          uint8_t MaintainAspect, int32_t BorderWidth, int32_t Angle, int32_t ShapeModifier) {
    const std::vector<TPoint> box =
        FittedOutline(Shape, Left, Top, Width, Height, MaintainAspect, Angle, ShapeModifier, 10000);
    // The pen draws half its width on each side of the outline, so the outline shrinks by the
    // border and moves in by half of it. With a width of 100 and a border of 4, x = 5000 lands at
    // Left + 2 + 48. A border wider than the box leaves a size of 0 instead of turning the shape
    // over.
    const double w = std::max(0.0, static_cast<double>(Width) - BorderWidth);
    const double h = std::max(0.0, static_cast<double>(Height) - BorderWidth);
    TRSDPointArray out;
    out.reserve(box.size());
    for (const TPoint& p : box)
        out.push_back(
            {BorderWidth / 2.0 + Left + p.X / 10000.0 * w, BorderWidth / 2.0 + Top + p.Y / 10000.0 * h});
    return out;
}

} // namespace

// ---------------------------------------------------------------------------

int32_t ShapeCurveQuality() {
    return std::max<int32_t>(1, GetGlobalSettings()->LayerCurveQuality());
}

// Segments for an arc of D degrees, rounded down but at least one, so no arc is left without an
// end point.
int32_t ShapeSegmentCount(int32_t D) {
    return std::max<int32_t>(1, D / ShapeCurveQuality());
}

// 0 stands for no natural ratio, and also for an unknown shape.
double GetShapeAspectRatio(TRSShape Shape) {
    const TShapeRow* row = FindRow(Shape);
    return row ? row->Ratio : 0.0;
}

std::string GetShapeName(TRSShape Shape) {
    const TShapeRow* row = FindRow(Shape);
    return row ? row->Name : std::string();
}

// Smallest listed divisor not below N, so that the teeth of a radial shape fill the circle evenly:
// 7 gives 8 and 13 gives 15. Outside 2 to 30, which includes an unset modifier of 0, the answer is
// 12.
int32_t NextDivisorOf360(int32_t N) {
    static constexpr int32_t kDivisors[] = {3, 4, 5, 6, 8, 9, 10, 12, 15, 18, 20, 24, 30, 36, 40, 45, 60, 72};
    if (N < 2 || N > 30)
        return 12;
    for (int32_t d : kDivisors)
        if (d >= N)
            return d;
    return 12;
}

void GetShapeUnitOutline(TRSShape Shape, int32_t ShapeModifier, double SX, double SY, TRSDPointArray& Outline,
                         TRSShapeFlags& Flags) {
    const TShapeRow* row = FindRow(Shape);
    if (!row)
        throw ERSException(SUnexpectedShape());
    // Built in a local array and moved out at the end: if a generator throws, the caller's outline
    // and flags are unchanged.
    TRSDPointArray points;
    TOutline out(points);
    switch (row->Gen) {
    case TGen::Table:
        BuildTable(kTables[row->Base], out);
        break;
    case TGen::Ellipse:
        BuildEllipse(row->Base, ShapeModifier, out);
        break;
    case TGen::Polygon:
    case TGen::Star:
    case TGen::Explosion:
        BuildStarLike(row->Gen, row->Base, ShapeModifier, out);
        break;
    case TGen::Radial:
        BuildRadial(row->Base, ShapeModifier, SX, SY, out);
        break;
    case TGen::Path: {
        const TPathDef& p = kPaths[row->Base];
        BuildSteps(p.D, p.Cap, p.Steps, SX, SY, out);
        break;
    }
    case TGen::Bubble:
        BuildBubble(row->Base, SX, SY, out);
        break;
    case TGen::Frame:
        BuildFrame(row->Base, SX, SY, out);
        break;
    }
    Outline = std::move(points);
    // The outline is delivered unturned. The flags tell the caller which mirrors and swap this
    // variant still needs.
    Flags = {(row->Flags & fMX) != 0, (row->Flags & fMY) != 0, (row->Flags & fSW) != 0};
}

void FitRectToShape(int32_t& Left, int32_t& Top, int32_t& Width, int32_t& Height, TRSShape Shape,
                    uint8_t MaintainAspect, int32_t Angle) {
    // Mode 1 fits every shape, mode 2 only those with a natural ratio; for other values the box
    // stays as it is.
    const double natural = GetShapeAspectRatio(Shape);
    if (!(MaintainAspect == 1 || (MaintainAspect == 2 && natural != 0.0)))
        return;
    // The ratio is that of the turned shape, so that its bounds fit the box. One that is zero or
    // not finite counts as a square.
    double r = CalcRotatedAspectRatio(natural, Angle);
    if (r == 0.0 || !std::isfinite(r))
        r = 1.0;
    // The fit takes whole numbers, so the ratio is expressed over a height of 1000: 1.25 becomes
    // 1250 by 1000. The clamp keeps the width positive and convertible to 32 bits.
    const double srcW = std::clamp(static_cast<double>(Round(r * 1000.0)), 1.0, 1e9);
    FitImageBounds(static_cast<int32_t>(srcW), 1000, Left, Top, Width, Height, true, true, true, true, 0,
                   false);
}

// Turns the unit outline into pixel points inside the box. An AspectRatio of 1 means that it is
// derived from Width and Height. Right angles are handled by mirrors and a swap, for 90 degrees
// (x, y) to (1 - y, x), which avoids rounding by a rotation; other angles rotate the points. Angle
// should be within 0 to 359, since only 90, 180 and 270 themselves set those flags.
void GetShapePoints(std::span<TPoint> Points, int32_t& Count, TRSShape Shape, int32_t Left, int32_t Top,
                    int32_t Width, int32_t Height, int32_t Angle, bool KeepAspect, int32_t ShapeModifier,
                    double AspectRatio) {
    CheckBox(Left, Top, Width, Height);
    // 1. Right angles by flags.
    TRSShapeFlags turn{Angle == 180 || Angle == 270, Angle == 90 || Angle == 180,
                       Angle == 90 || Angle == 270};
    // 2. Aspect factors.
    if (AspectRatio == 1.0)
        AspectRatio = Height != 0 ? static_cast<double>(Width) / Height : 1.0;
    if (!std::isfinite(AspectRatio) || AspectRatio <= 0.0)
        AspectRatio = 1.0;
    // The longer side gets the smaller factor, so lengths multiplied by them refer to the shorter
    // side. A box of 400 by 100 gives sx = 0.25 and sy = 1, one of 100 by 400 gives sx = 1 and sy
    // = 0.25.
    double sx = 1.0, sy = 1.0;
    if (AspectRatio > 1.0)
        sx = 1.0 / AspectRatio;
    else
        sy = AspectRatio;
    // 3. The unit outline; the variant's flags toggle the angle's.
    TRSDPointArray unit;
    TRSShapeFlags variant;
    GetShapeUnitOutline(Shape, ShapeModifier, sx, sy, unit, variant);
    turn.MirrorX ^= variant.MirrorX;
    turn.MirrorY ^= variant.MirrorY;
    turn.Swap ^= variant.Swap;
    const auto n = static_cast<int32_t>(unit.size());
    if (Points.size() < unit.size())
        throw ERSException(SShapePointArrayTooSmall(n));
    // 4. The lightning keeps its square in the middle of a wide box.
    if ((Shape == TRSShape::rssLightningLeft || Shape == TRSShape::rssLightningRight) && Width > Height) {
        // The box itself is narrowed, so the fit below works on the square as well. DrawShape and
        // DrawShapeGDI ask for a square outline and do not come here.
        Left += (Width - Height) / 2;
        Width = Height;
    }
    // 5. Mapping onto the box.
    const bool plate = Shape == TRSShape::rssNamePlate;
    for (int32_t i = 0; i < n; ++i) {
        double x = unit[i].X, y = unit[i].Y;
        // Has to precede the mirrors: the sign marks the coordinate, and 1 - x of a stored -0.24
        // would give 1.24 and lose it.
        if (plate) {
            x = NamePlateCoord(x, Width, Height);
            y = NamePlateCoord(y, Height, Width);
        }
        if (turn.MirrorX)
            x = 1.0 - x;
        if (turn.MirrorY)
            y = 1.0 - y;
        if (turn.Swap)
            std::swap(x, y);
        Points[i] = TPoint(MapCoord(Left, Width, x), MapCoord(Top, Height, y));
    }
    // Set only after the size check and the mapping, so a call that throws earlier leaves the
    // caller's count alone.
    Count = n;
    // 6. Every outline fills its box on both axes.
    const int32_t right = Left + Width - 1, bottom = Top + Height - 1;
    FitPointsToRect(Points, Count, Left, Top, right, bottom, false);
    // 7. Free angles: turned clockwise about the box centre, then fitted again.
    if (!IsMultipleOf90(Angle)) {
        // The angle is negated to turn clockwise. Rotation moves corners outside the box, so the
        // points are fitted a second time, and only here does KeepAspect have a say.
        RotatePoints(Points, Count, -static_cast<double>(Angle), Left + (Width - 1) / 2,
                     Top + (Height - 1) / 2);
        FitPointsToRect(Points, Count, Left, Top, right, bottom, KeepAspect);
    }
}

std::vector<TPoint> GetShapePoints(TRSShape Shape, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                                   int32_t Angle, bool KeepAspect, int32_t ShapeModifier,
                                   double AspectRatio) {
    // Allocated at the full array size because the number of points is known only after the
    // outline is built; then cut to the points used.
    std::vector<TPoint> pts(RSShapePointArraySize);
    int32_t count = 0;
    GetShapePoints(pts, count, Shape, Left, Top, Width, Height, Angle, KeepAspect, ShapeModifier,
                   AspectRatio);
    pts.resize(static_cast<size_t>(count));
    return pts;
}

TRSDPointArray GetShapeDrawPoints(TRSShape Shape, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                                  uint8_t MaintainAspect, int32_t BorderWidth, int32_t Angle,
                                  int32_t ShapeModifier) {
    return DrawPoints(Shape, Left, Top, Width, Height, MaintainAspect, BorderWidth, Angle, ShapeModifier);
}

void DrawShape(TRSCanvas& Canvas, TRSShape Shape, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
               uint8_t MaintainAspect, TColor BorderColor, int32_t BorderWidth, TColor FillColor,
               TColor FillColor2, TRSGDIPlusGradient Gradient, bool AntiAlias, int32_t Angle,
               int32_t ShapeModifier, int32_t BorderTransparency, int32_t FillTransparency) {
    // Without a border colour the width becomes 0 as well, so the outline is not inset for a
    // border that nobody sees.
    if (BorderColor == clNone)
        BorderWidth = 0;
    BorderWidth = std::clamp(BorderWidth, 0, 1 << 20);
    // Everything that can fail happens before the canvas is touched.
    const TRSDPointArray pts =
        DrawPoints(Shape, Left, Top, Width, Height, MaintainAspect, BorderWidth, Angle, ShapeModifier);
    // Only the smoothing mode is restored at the end; pen and brush keep the settings made below.
    TSmoothingScope smoothing(Canvas, AntiAlias ? TRSCanvasSmoothingMode::rssmAntialias
                                                : TRSCanvasSmoothingMode::rssmBestPerformance);
    TRSPen& pen = Canvas.Pen();
    if (BorderWidth <= 0) {
        pen.SetStyle(TPenStyle::psClear);
    } else {
        pen.SetStyle(TPenStyle::psSolid);
        pen.SetWidth(static_cast<float>(BorderWidth));
        pen.SetColor(BorderColor);
        pen.SetTransparency(BorderTransparency);
    }
    pen.SetMode(TPenMode::pmCopy);
    pen.SetLineJoin(TRSCanvasPenLineJoin::rsljRound);
    TRSBrush& brush = Canvas.Brush();
    // DrawPoints has replaced the four values by the fitted box, so the gradient covers the
    // shape's box and not the one passed in.
    const TRect area(Left, Top, Left + Width, Top + Height);
    if (FillColor == clNone) {
        brush.SetStyle(TBrushStyle::bsClear);
    } else {
        brush.SetColor(FillColor);
        brush.SetStyle(TBrushStyle::bsSolid);
        brush.SetTransparency(FillTransparency);
    }
    // A gradient needs both colours; with either one missing the fill is plain or absent.
    if (FillColor != clNone && Gradient != TRSGDIPlusGradient::gpgNone && FillColor2 != clNone) {
        brush.SetBackColor(FillColor2);
        brush.SetBackTransparency(255);
        brush.SetTransparency(FillTransparency);
        brush.SetGradient(Gradient, area);
    } else {
        // Clears a gradient that an earlier drawing may have left in the brush.
        brush.SetGradient(TRSGDIPlusGradient::gpgNone, area);
    }
    Canvas.PolygonD(pts);
}

// The counterpart of DrawShape for a plain canvas, with whole pixels and neither transparency nor
// gradient. As there, the points are computed before the canvas is changed.
void DrawShapeGDI(TCanvas& Canvas, TRSShape Shape, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                  uint8_t MaintainAspect, TColor BorderColor, int32_t BorderWidth, TColor FillColor,
                  int32_t Angle, int32_t ShapeModifier) {
    if (BorderColor == clNone)
        BorderWidth = 0;
    BorderWidth = std::clamp(BorderWidth, 0, 1 << 20);
    const std::vector<TPoint> box =
        FittedOutline(Shape, Left, Top, Width, Height, MaintainAspect, Angle, ShapeModifier, 1000);
    const double w = std::max(0.0, static_cast<double>(Width) - BorderWidth);
    const double h = std::max(0.0, static_cast<double>(Height) - BorderWidth);
    std::vector<TPoint> pts;
    pts.reserve(box.size());
    // Rounded to pixels with an integer half border: a width of 43 and a border of 3 leave 40, so
    // 500 of 1000 lands at Left + 20 + 1.
    for (const TPoint& p : box)
        pts.emplace_back(static_cast<int32_t>(Round(p.X / 1000.0 * w) + BorderWidth / 2 + Left),
                         static_cast<int32_t>(Round(p.Y / 1000.0 * h) + BorderWidth / 2 + Top));
    TPen& pen = Canvas.Pen();
    if (BorderWidth <= 0) {
        pen.SetStyle(TPenStyle::psClear);
    } else {
        pen.SetStyle(TPenStyle::psSolid);
        pen.SetWidth(BorderWidth);
        pen.SetColor(BorderColor);
    }
    pen.SetMode(TPenMode::pmCopy);
    TBrush& brush = Canvas.Brush();
    if (FillColor == clNone) {
        brush.SetStyle(TBrushStyle::bsClear);
    } else {
        brush.SetStyle(TBrushStyle::bsSolid);
        brush.SetColor(FillColor);
    }
    Canvas.Polygon(pts);
}

HRGN CreateShapeRegion(TRSShape Shape, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                       uint8_t MaintainAspect, int32_t Angle, bool KeepAspect, int32_t ShapeModifier) {
    CheckBox(Left, Top, Width, Height);
    // The angle is reversed: 90 becomes 270, so a region turns in the opposite sense to the points
    // of GetShapePoints. The remainder is between -359 and 359 and the sum between 1 and 719,
    // which NormalizeAngleInt then reduces.
    int32_t a = 360 - (Angle % 360);
    NormalizeAngleInt(a);
    FitRectToShape(Left, Top, Width, Height, Shape, MaintainAspect, a);
    // Ellipses and upright rectangles use the system's own regions, which follow the exact box and
    // do not depend on the curve quality. They are built from the fitted box.
    if (Shape == TRSShape::rssEllipse)
        return CreateEllipticRgn(Left, Top, Left + Width, Top + Height);
    if (Shape == TRSShape::rssRectangle && IsMultipleOf90(a))
        return CreateRectRgn(Left, Top, Left + Width, Top + Height);
    const std::vector<TPoint> pts =
        GetShapePoints(Shape, Left, Top, Width, Height, a, KeepAspect, ShapeModifier, 1.0);
    // The winding rule counts areas enclosed twice in the same direction as inside. The hole of
    // the shopping tags therefore belongs to the region, while frames, whose windings cancel, keep
    // theirs open. The handle goes straight to the caller; nothing here keeps or releases it.
    return CreatePolygonRgn(pts, static_cast<int32_t>(pts.size()), TPolyFillMode::WINDING);
}

HRGN CreateShapeRegionInRect(TRSShape Shape, const TRect& Rect, uint8_t MaintainAspect, int32_t Angle,
                             bool KeepAspect, int32_t ShapeModifier) {
    // Computed in 64 bits because the difference of two 32-bit edges can exceed 32 bits:
    // -2000000000 to 2000000000 is 4000000000. After the cast CreateShapeRegion applies the
    // narrower box limit.
    const int64_t w = int64_t{Rect.Right} - Rect.Left, h = int64_t{Rect.Bottom} - Rect.Top;
    if (w > INT32_MAX || w < INT32_MIN || h > INT32_MAX || h < INT32_MIN)
        throw ERSException(SShapeBoxOutOfRange());
    return CreateShapeRegion(Shape, Rect.Left, Rect.Top, static_cast<int32_t>(w), static_cast<int32_t>(h),
                             MaintainAspect, Angle, KeepAspect, ShapeModifier);
}

} // namespace rs
