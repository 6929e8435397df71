#pragma once
// The rulers along a view's edges as the view sees them. The view sits below the tools that
// implement them, so it holds them through this interface and gets them from a maker the
// tools register at start; without a maker a view has no rulers and its ruler areas are 0.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tset.h"
#include "uitypes.h"

namespace rs {

class TCanvas;
class TRastrumView;

enum class TRulerDir : uint8_t { rdHorizontal, rdVertical };
using TRulerDirs = TSet<TRulerDir>;

class TObject;

// The rulers' events; grips are the application's, numbered from 0.
using TRulerGripPosChangeEvent =
    std::function<void(TObject* Sender, TRulerDir RulerDir, int32_t Grip, double NewPos)>;
using TRulerGripClickEvent =
    std::function<void(TObject* Sender, TRulerDir RulerDir, int32_t Grip, double GripPos)>;
using TRulerClickEvent = std::function<void(TObject* Sender, TRulerDir RulerDir, double Ps)>;
using TRulerGetTextEvent =
    std::function<void(TObject* Sender, TRulerDir RulerDir, double Value, std::string& Text)>;

// The five events a view passes on to both of its rulers.
struct TRSRulerEvents {
    TRulerClickEvent OnRulerClick;
    TRulerGetTextEvent OnRulerGetText;
    TRulerGripClickEvent OnRulerGripClick;
    TRulerGripClickEvent OnRulerGripDblClick;
    TRulerGripPosChangeEvent OnRulerGripPosChange;
};

class IRSViewRulers {
  public:
    virtual ~IRSViewRulers() = default;
    // Recomputes both rulers from the view's zoom, scrolling, size and resolution.
    virtual void Update(bool DoInvalidate) = 0;
    // Draws the shown rulers and their corner over the view's client canvas.
    virtual void Paint(TCanvas& Canvas) = 0;
    // Client coordinates; true when the rulers took the event (it is then no image event).
    // Captured: a press of the view is running.
    virtual bool HandleMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) = 0;
    virtual bool HandleMouseMove(TShiftState Shift, int32_t X, int32_t Y, bool Captured) = 0;
    virtual bool HandleMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) = 0;
    // Arrow keys move the selected guide; true when one moved.
    virtual bool HandleSpecialKey(TVirtualKey Key, TShiftState Shift) = 0;
    // The client positions of the ruler-guide lines along the ruler of direction D (x for the
    // horizontal ruler, y for the vertical one), one at every label of the scale inside the
    // image; none when that ruler is not shown.
    virtual std::vector<int32_t> GuideLines(TRulerDir D) = 0;
    // Written to both rulers.
    virtual void SetRulerEvents(const TRSRulerEvents& Events) = 0;
    virtual int32_t RulerAreaLeft() const = 0;
    virtual int32_t RulerAreaTop() const = 0;
    virtual int32_t RulerAreaRight() const = 0;
    virtual int32_t RulerAreaBottom() const = 0;
};

using TRSViewRulersMaker = std::function<std::unique_ptr<IRSViewRulers>(TRastrumView& View)>;
// Set once at start (an empty maker: views made afterwards have no rulers).
void SetViewRulersMaker(TRSViewRulersMaker Maker);
const TRSViewRulersMaker& ViewRulersMaker();

} // namespace rs
