#pragma once
// A small layout for the animated presentation's tests, on a millisecond clock the test
// moves.
#include <cstdint>

#include "rsanimation.h"
#include "rsxbitmaps.h"

namespace rs::test {

// Images 80 x 60 in a row, 50 pixels apart, centred on the current one; the others turned
// by 40 degrees.
class TTiltedRow : public TRSAnimation {
  public:
    uint32_t Ms = 1000;
    TTiltedRow() {
        Clock = [this] { return Ms; };
    }
    void SetTargets() override {
        for (int32_t i = 0; i < ImageCount(); ++i) {
            TRSAnimationImageInfo& m = *GetImages(i);
            const int32_t offset = i - CurrentImage();
            m.endCenterX = ViewWidth() / 2 + 50 * offset;
            m.endCenterY = ViewHeight() / 2;
            m.endWidth = 80;
            m.endHeight = 60;
            m.endAngleY = offset == 0 ? 0 : offset < 0 ? 40 : -40;
            m.endAlpha = 255;
        }
        TRSAnimation::SetTargets();
    }
    void Display(TRSBitmap& dest) override {
        bool moving = false;
        for (int32_t i = 0; i < CurrentImage(); ++i)
            moving = DrawImage(dest, i) || moving;
        for (int32_t i = ImageCount() - 1; i > CurrentImage(); --i)
            moving = DrawImage(dest, i) || moving;
        if (CurrentImage() >= 0)
            moving = DrawImage(dest, CurrentImage()) || moving;
        SetNeedRefresh(moving);
    }
};

} // namespace rs::test
