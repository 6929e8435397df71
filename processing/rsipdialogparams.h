#pragma once
// TIPDialogParams: the remembered settings of the effects and adjustments dialog. The
// processing component owns one; the dialog reads it when it opens and writes it back when
// it closes. It is saved and loaded as a little-endian binary record (version 10300; older
// versions lack some fields, which then keep their current values) and can be read and
// written field by field through text keys.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "classes.h"
#include "graphics_types.h"
#include "rsconvolve.h"
#include "rsdefs.h"
#include "rsfieldtable.h"
#include "tset.h"

namespace rs {

// The pages the effects dialog offers (the processing component's DoPreviews); peAll stands
// for every page (bit = ordinal).
enum class TPreviewEffect : uint8_t {
    peAll,
    peContrast,
    peHSV,
    peHSL,
    peRGB,
    peUserFilt,
    peEqualize,
    peBumpMap,
    peLens,
    peWave,
    peMorph,
    peRotate,
    peFFT,
    peGamma,
    peSharpen,
    peResize,
    peSoftShadow,
    peAutoEnhance,
    peCrop,
    peColorCurve,
    peLevels,
    peSmoothing,
    pePixelize,
};
using TPreviewEffects = TSet<TPreviewEffect, 32>;

// The component's PreviewsParams (bit = ordinal); the default is 6 (Reset shown, hard reset).
enum class TPRPreviewsParam : uint8_t {
    prppDefaultLockPreview,
    prppShowResetButton,
    prppHardReset,
    prppResetSelectedTab,
};
using TPRPreviewsParams = TSet<TPRPreviewsParam, 8>;
inline constexpr unsigned long long kDefaultPreviewsParamsBits = 6;

// The fields in the order of the stored record (little-endian, field by field): F(Type, Name,
// Options, Default...) a public data field; C(...) a field with accessors by hand (setting
// an FFT side clears the selection); X(Name, Options) a place stored in a form of its own.
// Options are the field table's (rsfieldtable.h): .Since(v) the first version that holds
// the field; .Named() a text key (the Alias, else the name in upper case) whose text that
// is no number stores .BadText(v) (0 when not given).
// clang-format off
#define RS_IPDIALOG_FIELDS(F, C, X)                                                                        \
    F(int32_t, DialogWidth, kAnyValue.Since(10001).Named().BadText(-1), -1)                                  \
    F(int32_t, DialogHeight, kAnyValue.Since(10001).Named().BadText(-1), -1)                                 \
    F(int32_t, Resize_WidthPercent, kAnyValue.Since(10001).Named().BadText(50), 50)                          \
    F(int32_t, Resize_HeightPercent, kAnyValue.Since(10004).Named().BadText(50), 50)                         \
    F(bool, Resize_MaintainAR, kAnyValue.Since(10004).Named(), true)                                         \
    F(bool, Resize_QualityFilter, kAnyValue.Since(10008).Named(), true)                                      \
    F(int32_t, Shadow_Radius, kAnyValue.Since(10002).Named().BadText(3), 3)                                  \
    F(int32_t, Shadow_Offset, kAnyValue.Since(10002).Named().BadText(3), 3)                                  \
    F(int32_t, Shadow_Position, kAnyValue.Since(10004).Named().BadText(-1), -1)                              \
    F(TColor, Shadow_Color, kColorValue.Since(10004), 0)                                                     \
    F(int32_t, CONTRAST_Contrast, kAnyValue.Named(), 0)                                                      \
    F(int32_t, CONTRAST_Brightness, kAnyValue.Named(), 0)                                                    \
    F(int32_t, HSV_H, kAnyValue.Named(), 0)                                                                  \
    F(int32_t, HSV_S, kAnyValue.Named(), 0)                                                                  \
    F(int32_t, HSV_V, kAnyValue.Named(), 0)                                                                  \
    F(int32_t, HSL_H, kAnyValue.Named(), 0)                                                                  \
    F(int32_t, HSL_S, kAnyValue.Named(), 0)                                                                  \
    F(int32_t, HSL_L, kAnyValue.Named(), 0)                                                                  \
    F(int32_t, RGB_R, kAnyValue.Named(), 0)                                                                  \
    F(int32_t, RGB_G, kAnyValue.Named(), 0)                                                                  \
    F(int32_t, RGB_B, kAnyValue.Named(), 0)                                                                  \
    F(TGraphFilter, USERFILTER_Values, kAnyValue, {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 0)                      \
    F(TRGB, EQUALIZATION_ThresholdDown, kAnyValue.Named(), 0, 0, 0)                                          \
    F(TRGB, EQUALIZATION_ThresholdUp, kAnyValue.Named(), 255, 255, 255)                                      \
    F(TRGB, EQUALIZATION_EqDown, kAnyValue.Named(), 0, 0, 0)                                                 \
    F(TRGB, EQUALIZATION_EqUp, kAnyValue.Named(), 255, 255, 255)                                             \
    F(bool, EQUALIZATION_EqualizeButton, kAnyValue.Since(10000).Named(), false)                              \
    F(bool, EQUALIZATION_Gray, kAnyValue.Since(10004).Named(), true)                                         \
    F(bool, EQUALIZATION_Blue, kAnyValue.Since(10004).Named(), false)                                        \
    F(bool, EQUALIZATION_Green, kAnyValue.Since(10004).Named(), false)                                       \
    F(bool, EQUALIZATION_Red, kAnyValue.Since(10004).Named(), false)                                         \
    F(int32_t, BUMPMAP_Left, kAnyValue.Named(), 0)                                                           \
    F(int32_t, BUMPMAP_Top, kAnyValue.Named(), 0)                                                            \
    F(int32_t, BUMPMAP_Width, kAnyValue.Named(), 150)                                                        \
    F(int32_t, BUMPMAP_Height, kAnyValue.Named(), 150)                                                       \
    F(TRGB, BUMPMAP_Col, kAnyValue.Named(), 255, 255, 255)                                                   \
    F(int32_t, BUMPMAP_Src, kAnyValue.Named(), 0)                                                            \
    F(bool, BUMPMAP_Auto, kAnyValue.Named(), true)                                                           \
    F(int32_t, LENS_Left, kAnyValue.Named(), 0)                                                              \
    F(int32_t, LENS_Top, kAnyValue.Named(), 0)                                                               \
    F(int32_t, LENS_Width, kAnyValue.Named(), 150)                                                           \
    F(int32_t, LENS_Height, kAnyValue.Named(), 150)                                                          \
    F(double, LENS_Ref, kAnyValue.Named().BadText(1.7), 1.7)                                                 \
    F(bool, LENS_Auto, kAnyValue.Named(), true)                                                              \
    F(int32_t, WAVE_Amplitude, kAnyValue.Named(), 10)                                                        \
    F(int32_t, WAVE_WaveLength, kAnyValue.Named(), 10)                                                       \
    F(int32_t, WAVE_Phase, kAnyValue.Named(), 0)                                                             \
    F(bool, WAVE_Reflect, kAnyValue.Named(), false)                                                          \
    F(int32_t, MORPH_Filter, kAnyValue.Named(), 0)                                                           \
    F(int32_t, MORPH_WinSize, kAnyValue.Named(), 1)                                                          \
    F(double, ROTATE_Angle, kAnyValue.Named(), 0.0)                                                          \
    F(bool, ROTATE_AndCrop, kAnyValue.Since(10300).Named(), false)                                           \
    X(ROTATE_CropAlgorithm, kAnyValue.Since(10300))                                                          \
    F(bool, FLIP_Horz, kAnyValue.Since(10003).Named(), false)                                                \
    F(bool, FLIP_Vert, kAnyValue.Since(10003).Named(), false)                                                \
    F(double, GAMMACORRECTION_Value, kAnyValue.Named(), 1.0)                                                 \
    F(bool, GAMMACORRECTION_Red, kAnyValue.Since(10004).Named(), true)                                       \
    F(bool, GAMMACORRECTION_Green, kAnyValue.Since(10004).Named(), true)                                     \
    F(bool, GAMMACORRECTION_Blue, kAnyValue.Since(10004).Named(), true)                                      \
    F(int32_t, SHARPEN_Sharpen, kAnyValue.Named(), 1)                                                        \
    F(int32_t, SHARPEN_Size, kAnyValue.Named(), 4)                                                           \
    F(int32_t, Smooth_Radius, kAnyValue.Since(10300).Named().BadText(6), 6)                                  \
    C(int32_t, FFT_Left, kAnyValue.Named(), -1)                                                              \
    C(int32_t, FFT_Top, kAnyValue.Named(), -1)                                                               \
    C(int32_t, FFT_Right, kAnyValue.Named(), -1)                                                             \
    C(int32_t, FFT_Bottom, kAnyValue.Named(), -1)                                                            \
    F(bool, FFT_GrayScale, kAnyValue.Named(), true)                                                          \
    X(FFT_Selection, kAnyValue)                                                                              \
    F(int32_t, AutoEnhance1_Slope, kAnyValue.Since(10004), 20)                                               \
    F(int32_t, AutoEnhance1_Range, kAnyValue.Since(10004), 25)                                               \
    F(int32_t, AutoEnhance1_Quality, kAnyValue.Since(10006), 5)                                              \
    F(double, AutoEnhance3_Gamma, kAnyValue.Since(10004), 0.0)                                               \
    F(int32_t, AutoEnhance3_Saturation, kAnyValue.Since(10004), 0)                                           \
    F(int32_t, Crop_Left, kAnyValue.Since(10004), 0)                                                         \
    F(int32_t, Crop_Top, kAnyValue.Since(10004), 0)                                                          \
    F(int32_t, Crop_Right, kAnyValue.Since(10004), 0)                                                        \
    F(int32_t, Crop_Bottom, kAnyValue.Since(10004), 0)                                                       \
    F(TColor, BackgroundColor, kColorValue.Since(10004), 0)                                                  \
    F(std::string, ColorCurve_CurvePoints,                                                                   \
      kAnyValue.Since(10005).Ansi().Named().Alias("IPP_COLORCURVE_POINTS"), )                                \
    F(int32_t, ColorCurve_Channel, kAnyValue.Since(10005).Named().Alias("IPP_COLORCURVE_CHANNEL"), 0)        \
    F(uint8_t, Levels_Shadow, kAnyValue.Since(10007).Named(), 0)                                             \
    F(uint8_t, Levels_MidTone, kAnyValue.Since(10007).Named().BadText(128), 128)                             \
    F(uint8_t, Levels_Highlight, kAnyValue.Since(10007).Named().BadText(255), 255)                           \
    F(uint8_t, Levels_OutShadow, kAnyValue.Since(10007).Named(), 0)                                          \
    F(uint8_t, Levels_OutHighlight, kAnyValue.Since(10007).Named().BadText(255), 255)                        \
    F(double, Pixelize_BlockSize, kAnyValue.Since(10300).Named().BadText(0.02), 0.02)
// clang-format on

#define RS_IPDIALOG_DATA(Type, Name, Options, ...) Type Name{__VA_ARGS__};
#define RS_IPDIALOG_NONE(Type, Name, Options, ...)
#define RS_IPDIALOG_HIDDEN(Type, Name, Options, ...) Type f##Name{__VA_ARGS__};
#define RS_IPDIALOG_NO_PLACE(Name, Options)
#define RS_IPDIALOG_PLACE_DECL(Name, Options)                                                                \
    static void StoredRead_##Name(TIPDialogParams& P, TStream& S, const TRSFieldReadContext& C);             \
    static void StoredWrite_##Name(const TIPDialogParams& P, TStream& S);

class TIPDialogParams : public TObject {
  public:
    static constexpr int32_t kStreamVersion = 10300;

    TIPDialogParams();
    ~TIPDialogParams() override;
    TIPDialogParams(const TIPDialogParams&) = delete;
    TIPDialogParams& operator=(const TIPDialogParams&) = delete;

    // Every field back to its default except the crop fields.
    void SetDefaultParams();

    // Replaces FileName; the class library's file exceptions propagate.
    void SaveToFile(const std::string& FileName);
    // Returns what LoadFromStream returns; the class library's file exceptions propagate.
    bool LoadFromFile(const std::string& FileName);
    void SaveToStream(TStream& Stream);
    // Reads what the stream holds: a stream that ends early leaves the missing fields as
    // they are. A byte count larger than the bytes left (a damaged or hostile record) stops
    // the load there and answers false; the fields read so far keep their new values.
    bool LoadFromStream(TStream& Stream);

    // Access by key (control characters removed, case ignored). An unknown key reads
    // "INVALID PROPERTY" and is ignored when written.
    std::string GetProperty(const std::string& Prop) const;
    void SetProperty(const std::string& Prop, const std::string& Value);

    // The record's table: every field and place in stored order.
    using TFieldOwner = TIPDialogParams;
    static std::span<const TRSFieldInfo<TIPDialogParams>> Fields();

    // The FFT rectangle: setting a side clears FFT_Selection.
    int32_t FFT_Left() const { return fFFT_Left; }
    int32_t FFT_Top() const { return fFFT_Top; }
    int32_t FFT_Right() const { return fFFT_Right; }
    int32_t FFT_Bottom() const { return fFFT_Bottom; }
    void SetFFT_Left(int32_t v);
    void SetFFT_Top(int32_t v);
    void SetFFT_Right(int32_t v);
    void SetFFT_Bottom(int32_t v);
    TMemoryStream& FFT_Selection() { return *fFFT_Selection; }
    const TMemoryStream& FFT_Selection() const { return *fFFT_Selection; }

    RS_IPDIALOG_FIELDS(RS_IPDIALOG_DATA, RS_IPDIALOG_NONE, RS_IPDIALOG_NO_PLACE)
    // Stored as a 32-bit ordinal; only the two known ordinals are read.
    TRSCropAlgorithm ROTATE_CropAlgorithm = TRSCropAlgorithm::rscaAngledPhoto;

  private:
    RS_IPDIALOG_FIELDS(RS_IPDIALOG_NONE, RS_IPDIALOG_HIDDEN, RS_IPDIALOG_NO_PLACE)
    RS_IPDIALOG_FIELDS(RS_IPDIALOG_NONE, RS_IPDIALOG_NONE, RS_IPDIALOG_PLACE_DECL)
    std::unique_ptr<TMemoryStream> fFFT_Selection;
};

#undef RS_IPDIALOG_DATA
#undef RS_IPDIALOG_NONE
#undef RS_IPDIALOG_HIDDEN
#undef RS_IPDIALOG_NO_PLACE
#undef RS_IPDIALOG_PLACE_DECL

} // namespace rs
