// Stored bytes of the effects dialog's remembered settings stay as they are: a record of
// every version the reader knows (built here from a description of the stored form, a value
// of its own in every field) is loaded, its values checked, and saved again; the saved
// bytes must have the SHA-256 listed below, taken once and listed only here.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <functional>
#include <string>
#include <vector>

#include "classes.h"
#include "rsipdialogparams.h"
#include "stored_record_util.h"

namespace rs {
namespace dialogparams_stored_test {

// Tells BuildRecord how a field is written and which test value it gets. Kinds differ by stored
// form, so a 32-bit number and a single byte need separate ones even when both hold integers.
enum class K { I32, B, U8, D, Rgb, Block, Crop };

// One row of the stored layout. Get returns the field as text, so fields of unlike types can share
// one table and be compared as strings.
struct TEntry {
    int Since; // first version that holds the field (0: also the record without a version)
    K Kind;
    std::function<std::string(const TIPDialogParams&)> Get;
};

using namespace stored_record_util;
using stored_record_util::Show;

// Declared ahead of Layout, because the lambdas made by F look up Show where they are written. The
// number is shown, so BuildRecord can expect plain "0" for a Crop field.
std::string Show(TRSCropAlgorithm a) {
    return std::to_string(static_cast<int>(a));
}
// Takes the length from Size(), so zero bytes inside a block are kept and compared like any
// others.
std::string Show(const TMemoryStream& m) {
    TMemoryStream& s = const_cast<TMemoryStream&>(m); // Memory() and Size() are not const
    return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// Expr is pasted after "p.", so it may be a nested member or a call such as FFT_Left(). The lambda
// captures nothing, which is why the matrix cells that need r and c are built by hand in Layout.
#define F(Since, Kind, Expr)                                                                                 \
    TEntry {                                                                                                 \
        Since, K::Kind, [](const TIPDialogParams& p) { return Show(p.Expr); }                                \
    }

// Row order is the order of the fields in the record, and the row index is the seed of each test
// value. A row inserted in the middle renumbers all rows after it and so changes the values
// written for older versions too.
std::vector<TEntry> Layout() {
    std::vector<TEntry> e = {
        F(10001, I32, DialogWidth),
        F(10001, I32, DialogHeight),
        F(10001, I32, Resize_WidthPercent),
        F(10004, I32, Resize_HeightPercent),
        F(10004, B, Resize_MaintainAR),
        F(10008, B, Resize_QualityFilter),
        F(10002, I32, Shadow_Radius),
        F(10002, I32, Shadow_Offset),
        F(10004, I32, Shadow_Position),
        F(10004, I32, Shadow_Color),
        F(0, I32, CONTRAST_Contrast),
        F(0, I32, CONTRAST_Brightness),
        F(0, I32, HSV_H),
        F(0, I32, HSV_S),
        F(0, I32, HSV_V),
        F(0, I32, HSL_H),
        F(0, I32, HSL_S),
        F(0, I32, HSL_L),
        F(0, I32, RGB_R),
        F(0, I32, RGB_G),
        F(0, I32, RGB_B),
    };
    // Nine cells, row by row, at indexes 21 to 29; cell [0][1] is row 22 and gets the value 122. r
    // and c are captured by value because the lambdas outlive the loops.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            e.push_back({0, K::I32, [r, c](const TIPDialogParams& p) {
                             return Show(p.USERFILTER_Values.Values[r][c]);
                         }});
    // Continues at index 30 with the divisor, directly behind the matrix cells.
    const std::vector<TEntry> rest = {
        F(0, I32, USERFILTER_Values.Divisor),
        F(0, Rgb, EQUALIZATION_ThresholdDown),
        F(0, Rgb, EQUALIZATION_ThresholdUp),
        F(0, Rgb, EQUALIZATION_EqDown),
        F(0, Rgb, EQUALIZATION_EqUp),
        F(10000, B, EQUALIZATION_EqualizeButton),
        F(10004, B, EQUALIZATION_Gray),
        F(10004, B, EQUALIZATION_Blue),
        F(10004, B, EQUALIZATION_Green),
        F(10004, B, EQUALIZATION_Red),
        F(0, I32, BUMPMAP_Left),
        F(0, I32, BUMPMAP_Top),
        F(0, I32, BUMPMAP_Width),
        F(0, I32, BUMPMAP_Height),
        F(0, Rgb, BUMPMAP_Col),
        F(0, I32, BUMPMAP_Src),
        F(0, B, BUMPMAP_Auto),
        F(0, I32, LENS_Left),
        F(0, I32, LENS_Top),
        F(0, I32, LENS_Width),
        F(0, I32, LENS_Height),
        F(0, D, LENS_Ref),
        F(0, B, LENS_Auto),
        F(0, I32, WAVE_Amplitude),
        F(0, I32, WAVE_WaveLength),
        F(0, I32, WAVE_Phase),
        F(0, B, WAVE_Reflect),
        F(0, I32, MORPH_Filter),
        F(0, I32, MORPH_WinSize),
        F(0, D, ROTATE_Angle),
        F(10300, B, ROTATE_AndCrop),
        F(10300, Crop, ROTATE_CropAlgorithm),
        F(10003, B, FLIP_Horz),
        F(10003, B, FLIP_Vert),
        F(0, D, GAMMACORRECTION_Value),
        F(10004, B, GAMMACORRECTION_Red),
        F(10004, B, GAMMACORRECTION_Green),
        F(10004, B, GAMMACORRECTION_Blue),
        F(0, I32, SHARPEN_Sharpen),
        F(0, I32, SHARPEN_Size),
        F(10300, I32, Smooth_Radius),
        F(0, I32, FFT_Left()),
        F(0, I32, FFT_Top()),
        F(0, I32, FFT_Right()),
        F(0, I32, FFT_Bottom()),
        F(0, B, FFT_GrayScale),
        F(0, Block, FFT_Selection()),
        F(10004, I32, AutoEnhance1_Slope),
        F(10004, I32, AutoEnhance1_Range),
        F(10006, I32, AutoEnhance1_Quality),
        F(10004, D, AutoEnhance3_Gamma),
        F(10004, I32, AutoEnhance3_Saturation),
        F(10004, I32, Crop_Left),
        F(10004, I32, Crop_Top),
        F(10004, I32, Crop_Right),
        F(10004, I32, Crop_Bottom),
        F(10004, I32, BackgroundColor),
        F(10005, Block, ColorCurve_CurvePoints),
        F(10005, I32, ColorCurve_Channel),
        F(10007, U8, Levels_Shadow),
        F(10007, U8, Levels_MidTone),
        F(10007, U8, Levels_Highlight),
        F(10007, U8, Levels_OutShadow),
        F(10007, U8, Levels_OutHighlight),
        F(10300, D, Pixelize_BlockSize),
    };
    e.insert(e.end(), rest.begin(), rest.end());
    return e;
}

#undef F

// A record of version V (0: the oldest form, without a version word); returns the
// expected text of each field written.
std::vector<std::string> BuildRecord(int V, TStream& S) {
    const std::vector<TEntry> layout = Layout();
    // One slot per layout row, not per written field, so expect[i] always belongs to layout[i].
    // Fields too new for V keep an empty string.
    std::vector<std::string> expect(layout.size());
    // Supplies the default values that the K::B case inverts.
    const TIPDialogParams fresh;
    if (V != 0)
        PutI32(S, V);
    for (size_t i = 0; i < layout.size(); ++i) {
        const TEntry& f = layout[i];
        // With V = 10003, FLIP_Horz (10003) is written and ROTATE_AndCrop (10300) is left out. V =
        // 0 passes only the rows whose Since is 0.
        if (V < f.Since)
            continue;
        const int n = static_cast<int>(i);
        switch (f.Kind) {
        case K::I32:
            // The index makes each number distinct, so two swapped fields are noticed:
            // CONTRAST_Contrast is row 10 and gets 110.
            PutI32(S, 100 + n);
            expect[i] = Show(100 + n);
            break;
        case K::B: {
            // A bool has no room for a distinct value, so it gets the opposite of its default; a
            // field the reader skips then shows up. This relies on Show giving "true" for a set
            // bool.
            const bool v = f.Get(fresh) != "true";
            PutU8(S, v ? 1 : 0);
            expect[i] = Show(v);
            break;
        }
        case K::U8:
            // The U8 rows have indexes 89 to 93, so the cast loses nothing; an index above 255
            // would wrap and no longer match the expected text.
            PutU8(S, static_cast<uint8_t>(n));
            expect[i] = Show(n);
            break;
        case K::D:
            // A quarter is exact in binary, so the value survives storing without rounding:
            // ROTATE_Angle, row 59, gets 59.25.
            PutD(S, n + 0.25);
            expect[i] = Show(n + 0.25);
            break;
        case K::Rgb:
            PutRgb(S, n);
            expect[i] = Show(RgbOf(n));
            break;
        case K::Block: {
            const std::string v = "block " + std::to_string(n);
            // A block is a 32-bit byte count followed by the bytes, with no terminator.
            // FFT_Selection, row 76, is stored as 8 and then "block 76".
            PutI32(S, static_cast<int32_t>(v.size()));
            S.WriteBuffer(v.data(), static_cast<int64_t>(v.size()));
            expect[i] = v;
            break;
        }
        case K::Crop:
            PutI32(S, 0); // the default is 1
            expect[i] = "0";
            break;
        }
    }
    return expect;
}

// Every layout the reader knows: the oldest form without a version word, then each
// version where a field appears.
const int kVersions[] = {0, 10000, 10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008, 10300};

// Paired with kVersions by index. Each hash covers what SaveToStream writes after loading that
// version, not the record built as input.
const char* const kHashes[] = {
    "cedc390fe9baadd8e0fc2a7106e03ae004391aa039952e986b52c41dabb59937", // 0
    "624b819bd6625b07cc1c8359391e62e3f97ecdeb0f101eba73dce4afb7a8e5ff", // 10000
    "e1fd656a4dd621ed032d3bed0d000c3671a1ba553868137b1887e95fdc166025", // 10001
    "b07d1a8d918b2cceae9d32ef6ea3665b7578755748aec6d082791af5d5020bdb", // 10002
    "dbe5b0c9a4ed6627ffece0ea1195aceba3f1aa355e8c160b5cff1d57166efcb0", // 10003
    "4a89d5765838bde6fcf8531d761faab9648dd62de8939581fccbc4f77ef75f7a", // 10004
    "e6befbb18da42238981df24daf04c12d1d826e902c92b0cfcd1b03402ab64e25", // 10005
    "e0e7401c4c67979d858df60fa897104ae77cd9ece1ac7d26efd34d7afd207734", // 10006
    "d98f70f4752d72fc669678809ad165ca1defe66729edfe6af1fbe7257985d909", // 10007
    "6a105be1046c69e1690f3380ed3cb1c3e3c720cf6b5a8642f689413cd278fb19", // 10008
    "0e61f7153f5103fc0ed58b1aa7cdc7ae90179e1b1baa36926ccc198a3bb1c3ef", // 10300
};

TEST(DialogParamsStored, EveryVersionLoadsAndSavesTheSameBytes) {
    // Stops the build when a version is added without its hash, or the reverse.
    static_assert(std::size(kVersions) == std::size(kHashes));
    const std::vector<TEntry> layout = Layout();
    for (size_t k = 0; k < std::size(kVersions); ++k) {
        const int V = kVersions[k];
        SCOPED_TRACE("version " + std::to_string(V));
        TMemoryStream in;
        const std::vector<std::string> expect = BuildRecord(V, in);
        // Writing leaves the position at the end of the record, so loading has to start from a
        // rewound stream.
        in.SetPosition(0);
        // A new object for each version, so no value from the previous record can stand in for a
        // field this one lacks.
        TIPDialogParams p;
        // A failed load ends the whole test, later versions included; the EXPECT checks below let
        // the loop go on.
        ASSERT_TRUE(p.LoadFromStream(in));
        EXPECT_EQ(in.Position(), in.Size()) << "the whole record is read";
        ExpectFieldsRead(layout, p, expect);
        TMemoryStream out;
        p.SaveToStream(out);
        const std::string h = Sha256(out);
        EXPECT_EQ(h, kHashes[k]);
    }
}

} // namespace dialogparams_stored_test
} // namespace rs
