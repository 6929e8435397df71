#pragma once
// TIPDialogParams: the remembered settings of the effects and adjustments dialog. The
// processing component owns one; the dialog reads it when it opens and writes it back when
// it closes. It is saved and loaded as a little-endian binary record (version 10300; older
// versions lack some fields, which then keep their current values) and can be read and
// written field by field through text keys.
#include <cstdint>
#include <memory>
#include <string>

#include "classes.h"
#include "graphics_types.h"
#include "rsconvolve.h"
#include "rsdefs.h"

namespace rs {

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

    // The FFT rectangle: setting a side clears FFT_Selection.
    int32_t FFT_Left() const { return fFFT_Left; }
    int32_t FFT_Top() const { return fFFT_Top; }
    int32_t FFT_Right() const { return fFFT_Right; }
    int32_t FFT_Bottom() const { return fFFT_Bottom; }
    void SetFFT_Left(int32_t v);
    void SetFFT_Top(int32_t v);
    void SetFFT_Right(int32_t v);
    void SetFFT_Bottom(int32_t v);

    int32_t DialogWidth = -1, DialogHeight = -1;
    int32_t CONTRAST_Contrast = 0, CONTRAST_Brightness = 0;
    int32_t HSV_H = 0, HSV_S = 0, HSV_V = 0;
    int32_t HSL_H = 0, HSL_S = 0, HSL_L = 0;
    int32_t RGB_R = 0, RGB_G = 0, RGB_B = 0;
    TGraphFilter USERFILTER_Values;
    TRGB EQUALIZATION_ThresholdDown, EQUALIZATION_ThresholdUp, EQUALIZATION_EqDown, EQUALIZATION_EqUp;
    bool EQUALIZATION_EqualizeButton = false, EQUALIZATION_Gray = true, EQUALIZATION_Blue = false,
         EQUALIZATION_Green = false, EQUALIZATION_Red = false;
    int32_t BUMPMAP_Left = 0, BUMPMAP_Top = 0, BUMPMAP_Width = 150, BUMPMAP_Height = 150;
    TRGB BUMPMAP_Col{255, 255, 255};
    int32_t BUMPMAP_Src = 0;
    bool BUMPMAP_Auto = true;
    int32_t LENS_Left = 0, LENS_Top = 0, LENS_Width = 150, LENS_Height = 150;
    double LENS_Ref = 1.7;
    bool LENS_Auto = true;
    int32_t WAVE_Amplitude = 10, WAVE_WaveLength = 10, WAVE_Phase = 0;
    bool WAVE_Reflect = false;
    int32_t MORPH_Filter = 0, MORPH_WinSize = 1;
    double ROTATE_Angle = 0;
    bool ROTATE_AndCrop = false;
    TRSCropAlgorithm ROTATE_CropAlgorithm = TRSCropAlgorithm::rscaAngledPhoto;
    bool FLIP_Horz = false, FLIP_Vert = false;
    bool GAMMACORRECTION_Red = true, GAMMACORRECTION_Green = true, GAMMACORRECTION_Blue = true;
    double GAMMACORRECTION_Value = 1.0;
    int32_t SHARPEN_Sharpen = 1, SHARPEN_Size = 4;
    int32_t Smooth_Radius = 6;
    bool FFT_GrayScale = true;
    TMemoryStream& FFT_Selection() { return *fFFT_Selection; }
    const TMemoryStream& FFT_Selection() const { return *fFFT_Selection; }
    bool Resize_MaintainAR = true, Resize_QualityFilter = true;
    int32_t Resize_HeightPercent = 50, Resize_WidthPercent = 50;
    TColor Shadow_Color = 0;
    int32_t Shadow_Position = -1, Shadow_Radius = 3, Shadow_Offset = 3;
    int32_t AutoEnhance1_Slope = 20, AutoEnhance1_Range = 25, AutoEnhance1_Quality = 5;
    double AutoEnhance3_Gamma = 0;
    int32_t AutoEnhance3_Saturation = 0;
    int32_t Crop_Left = 0, Crop_Top = 0, Crop_Right = 0, Crop_Bottom = 0;
    TColor BackgroundColor = 0;
    std::string ColorCurve_CurvePoints;
    int32_t ColorCurve_Channel = 0;
    uint8_t Levels_Shadow = 0, Levels_MidTone = 128, Levels_Highlight = 255, Levels_OutShadow = 0,
            Levels_OutHighlight = 255;
    double Pixelize_BlockSize = 0.02;

  private:
    int32_t fFFT_Left = -1, fFFT_Top = -1, fFFT_Right = -1, fFFT_Bottom = -1;
    std::unique_ptr<TMemoryStream> fFFT_Selection;
};

} // namespace rs
