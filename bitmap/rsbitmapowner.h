#pragma once
// What the owner of a bitmap (TRSBitmap::RS_SetOwner) is told when the bitmap goes away: a
// component that shows a bitmap it does not own implements this to let go of it in time.
namespace rs {

class TRSBitmap;

class IRSBitmapOwner {
  public:
    // Called from the bitmap's destructor, while the bitmap is still whole.
    virtual void RSBitmapDestroyed(TRSBitmap* Bitmap) = 0;

  protected:
    ~IRSBitmapOwner() = default;
};

} // namespace rs
