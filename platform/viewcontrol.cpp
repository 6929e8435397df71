/*
 * Puts a scrollable, paintable view control on top of a Qt widget and its two scroll bars. Qt's
 * events reach the widget, which shifts their positions to client coordinates and calls the
 * control's handlers; the control's methods work back on the widget, doing nothing or returning
 * zero, false or an empty result when it is gone. Painting is only possible inside a paint event,
 * while the widget holds a live painter. Simulated input is sent as real Qt events, so it takes
 * the same path as the user's. Notices may come from other threads and cross to the widget's
 * thread through Qt's event queue.
 */
#include "viewcontrol.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <map>
#include <vector>

#include "controls_p.h"
#include "cursors_p.h"
#include "graphics.h"
#include "qtapp.h"
#include "videonotify.h"

namespace rs {

namespace {

// A notice posted to the widget: delivered on the thread the widget belongs to.
const QEvent::Type kNoticeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// customEvent casts to this class on the event's type number alone, so nothing else may be posted
// under kNoticeEvent.
class TNoticeEvent : public QEvent {
  public:
    TNoticeEvent(int32_t Msg, int32_t Param) : QEvent(kNoticeEvent), Msg(Msg), Param(Param) {}
    int32_t Msg;
    int32_t Param;
};

// Runs a handler of the control; nothing it raises leaves the event.
class TViewWidget : public QWidget {
  public:
    // Runs while the control's base class is still being built, so it may store C but must not
    // call into it.
    explicit TViewWidget(TCustomViewControl* C) : fControl(C) {
        // Qt erases nothing before a paint with these two attributes, so paintEvent and the
        // control's PaintWindow have to cover the exposed pixels themselves.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking, Qt reports moves only while a button is down, and the control would
        // miss plain hovering.
        setMouseTracking(true);
        fH = new QScrollBar(Qt::Horizontal, this);
        fV = new QScrollBar(Qt::Vertical, this);
        // Children not hidden explicitly would appear together with the widget, although fHShown
        // and fVShown start as false.
        fH->hide();
        fV->hide();
        Connect(fH, TScrollBarKind::sbHorizontal);
        Connect(fV, TScrollBarKind::sbVertical);
    }

    QScrollBar* Bar(TScrollBarKind K) const { return K == TScrollBarKind::sbHorizontal ? fH : fV; }
    bool Shown(TScrollBarKind K) const { return K == TScrollBarKind::sbHorizontal ? fHShown : fVShown; }
    // Changes the client size without calling the control's Resized, so code that depends on that
    // size has to read it again after a call.
    void SetShown(TScrollBarKind K, bool V) {
        (K == TScrollBarKind::sbHorizontal ? fHShown : fVShown) = V;
        LayoutBars();
    }
    // Updates the whole widget and not just the client area, because the frame's pixels lie
    // outside ClientRect.
    void SetBorder(int32_t B) {
        fBorder = B;
        LayoutBars();
        update();
    }
    // The client area in widget coordinates: what the border and the shown bars leave over. A 200
    // x 100 widget with border 1 and only a vertical bar 16 thick gives x 1, y 1, width 182,
    // height 98. Mouse positions, painting and invalidation all take its top left as their origin.
    // A widget too small for its bars yields size 0, not a negative one.
    QRect ClientRect() const {
        const int t = TCustomViewControl::ScrollBarThickness();
        return QRect(fBorder, fBorder, std::max(0, width() - 2 * fBorder - (fVShown ? t : 0)),
                     std::max(0, height() - 2 * fBorder - (fHShown ? t : 0)));
    }
    // Set while paintEvent runs: CopyToScreen draws with it; PaintRects are the rectangles
    // of the region being painted (client pixels).
    QPainter* Painter = nullptr;
    std::vector<TRect> PaintRects;
    TCustomViewControl* fControl;

    // The window timers by identifier; they are the widget's children and go with it.
    bool SetTimer(int32_t Id, int32_t Interval) {
        // A new identifier gets a null entry from the map, so the timer is made and connected
        // once; a later call with the same identifier only restarts it with the new interval.
        QTimer*& t = fTimers[Id];
        if (!t) {
            t = new QTimer(this);
            QObject::connect(t, &QTimer::timeout, this,
                             [this, Id] { Guarded([&] { fControl->TimerMessage(Id); }); });
        }
        t->start(Interval);
        return true;
    }
    // Stops the timer but keeps the object for the next SetTimer, so a TimerMessage handler can
    // stop its own timer without deleting the sender of the running signal.
    void KillTimer(int32_t Id) {
        if (auto it = fTimers.find(Id); it != fTimers.end())
            it->second->stop();
    }
    bool TimerActive(int32_t Id) const {
        auto it = fTimers.find(Id);
        return it != fTimers.end() && it->second->isActive();
    }

  protected:
    void paintEvent(QPaintEvent* Event) override {
        QPainter p(this);
        const QRect client = ClientRect();
        if (fBorder > 0) {
            p.setPen(QColor(0x80, 0x80, 0x80));
            p.setBrush(Qt::NoBrush);
            // With a one-pixel pen the outline reaches one pixel past the given size, so
            // subtracting 1 keeps the right and bottom edges inside the widget.
            p.drawRect(0, 0, width() - 1, height() - 1);
        }
        // With both bars shown, the square where they would meet belongs to neither bar nor to the
        // client area, so it is filled here.
        if (fHShown && fVShown) {
            const int t = TCustomViewControl::ScrollBarThickness();
            p.fillRect(client.right() + 1, client.bottom() + 1, t, t, palette().color(QPalette::Window));
        }
        // The clip is given in widget coordinates and so must come before the translation;
        // afterwards 0,0 is the client's top left corner for everything the control draws.
        p.setClipRect(client.intersected(Event->rect()));
        p.translate(client.topLeft());
        // The exposed rectangle in client pixels. With border 1, an event rectangle at 0,0 of 50 x
        // 50 becomes 0,0 of 49 x 49. QRect's right and bottom are the last pixels inside, hence
        // the + 1 when a TRect, whose edges are exclusive, is made. If only the frame is exposed,
        // PaintWindow gets 0,0,0,0.
        const QRect r =
            Event->rect().translated(-client.topLeft()).intersected(QRect(QPoint(0, 0), client.size()));
        PaintRects.clear();
        for (const QRect& q : Event->region()) {
            const QRect c = q.translated(-client.topLeft()).intersected(QRect(QPoint(0, 0), client.size()));
            if (!c.isEmpty())
                PaintRects.push_back(TRect{c.left(), c.top(), c.right() + 1, c.bottom() + 1});
        }
        // Points at a local object, so it is valid only during the PaintWindow call and must be
        // cleared before this function returns.
        Painter = &p;
        Guarded([&] { fControl->PaintWindow(TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}); });
        Painter = nullptr;
        PaintRects.clear();
    }
    void resizeEvent(QResizeEvent*) override {
        LayoutBars();
        Guarded([&] { fControl->Resized(); });
    }
    void wheelEvent(QWheelEvent* Event) override {
        // A horizontal wheel is no wheel action of the view: it goes on as the window
        // system's default handling (to the parent).
        if (Event->angleDelta().y() == 0) {
            // An ignored wheel event is offered to the parent widget; an accepted one stops here.
            Event->ignore();
            return;
        }
        const QPoint pos = Event->position().toPoint() - ClientRect().topLeft();
        // Qt's angle is passed on unscaled; one notch of an ordinary wheel is 120.
        const int delta = Event->angleDelta().y();
        Guarded([&] {
            fControl->WheelMessage(delta, TPoint{pos.x(), pos.y()},
                                   QtModifiersToShiftState(Event->modifiers()));
        });
        Event->accept();
    }
    void mousePressEvent(QMouseEvent* Event) override { Press(Event, false); }
    // Qt sends this event in place of the second press, so Press runs first to record the button
    // and deliver a MouseDown with ssDouble. That press may itself start an automatic drag, in
    // which case no double click is reported.
    void mouseDoubleClickEvent(QMouseEvent* Event) override {
        Press(Event, true);
        if (Event->button() != Qt::LeftButton || fControl->Dragging())
            return;
        const QPoint pos = Event->position().toPoint() - ClientRect().topLeft();
        Guarded([&] {
            fControl->DoubleClickMessage(TPoint{pos.x(), pos.y()},
                                         QtModifiersToShiftState(Event->modifiers()));
        });
    }
    void mouseMoveEvent(QMouseEvent* Event) override {
        const QPoint pos = Event->position().toPoint() - ClientRect().topLeft();
        const TShiftState shift = MouseShift(Event);
        if (!fControl->Dragging())
            Guarded([&] { fControl->MouseMove(shift, pos.x(), pos.y()); });
        Event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* Event) override {
        TMouseButton b;
        if (!MapButton(Event->button(), b)) {
            Event->ignore();
            return;
        }
        // Cleared before the handler runs, so MouseCapture is already false inside MouseUp once
        // the last button is up. Qt's buttons() also leaves out the released button, so the shift
        // state lacks it.
        fButtons &= ~Event->button();
        const QPoint pos = Event->position().toPoint() - ClientRect().topLeft();
        const TShiftState shift = MouseShift(Event);
        if (fControl->Dragging()) {
            // The drag owns the mouse: the left button's release drops.
            if (b == TMouseButton::mbLeft)
                Guarded([&] { fControl->EndDrag(true); });
        } else {
            Guarded([&] { fControl->MouseUp(b, shift, pos.x(), pos.y()); });
        }
        Event->accept();
    }
    void focusInEvent(QFocusEvent*) override {
        Guarded([&] { fControl->FocusChanged(true); });
    }
    void focusOutEvent(QFocusEvent*) override {
        Guarded([&] { fControl->FocusChanged(false); });
    }
    void showEvent(QShowEvent*) override {
        Guarded([&] { fControl->ShownChanged(true); });
    }
    void hideEvent(QHideEvent*) override {
        Guarded([&] { fControl->ShownChanged(false); });
    }
    void enterEvent(QEnterEvent*) override {
        Guarded([&] { fControl->MouseEnterLeave(true); });
    }
    void leaveEvent(QEvent*) override {
        Guarded([&] { fControl->MouseEnterLeave(false); });
    }
    void customEvent(QEvent* Event) override {
        if (Event->type() == kNoticeEvent) {
            auto* n = static_cast<TNoticeEvent*>(Event);
            Guarded([&] { fControl->NoticeMessage(n->Msg, n->Param); });
        }
    }

  public:
    // The buttons pressed on this widget and not yet released (Qt grabs the mouse for the
    // widget while any is down).
    Qt::MouseButtons fButtons = Qt::NoButton;

  private:
    // Leaves B unset for buttons other than these three, so callers must test the result before
    // using it; they ignore such events, which then go on to the parent.
    static bool MapButton(Qt::MouseButton Q, TMouseButton& B) {
        switch (Q) {
        case Qt::LeftButton:
            B = TMouseButton::mbLeft;
            return true;
        case Qt::RightButton:
            B = TMouseButton::mbRight;
            return true;
        case Qt::MiddleButton:
            B = TMouseButton::mbMiddle;
            return true;
        default:
            return false;
        }
    }
    static TShiftState MouseShift(const QMouseEvent* Event) {
        TShiftState s = QtModifiersToShiftState(Event->modifiers());
        if (Event->buttons() & Qt::LeftButton)
            s.Include(TShiftStateItem::ssLeft);
        if (Event->buttons() & Qt::RightButton)
            s.Include(TShiftStateItem::ssRight);
        if (Event->buttons() & Qt::MiddleButton)
            s.Include(TShiftStateItem::ssMiddle);
        return s;
    }
    // Shared by single and double presses. The button is recorded before any handler is called, so
    // MouseCapture is true inside MouseDown. A left press in automatic drag mode starts a drag in
    // place of MouseDown, and a press during a drag is only recorded.
    void Press(QMouseEvent* Event, bool Double) {
        TMouseButton b;
        if (!MapButton(Event->button(), b)) {
            Event->ignore();
            return;
        }
        fButtons |= Event->button();
        const QPoint pos = Event->position().toPoint() - ClientRect().topLeft();
        TShiftState shift = MouseShift(Event);
        if (Double)
            shift.Include(TShiftStateItem::ssDouble);
        if (fControl->Dragging()) {
            // Other buttons pressed during a drag belong to it.
        } else if (b == TMouseButton::mbLeft && fControl->DragMode() == TDragMode::dmAutomatic) {
            Guarded([&] { fControl->BeginDrag(); });
        } else {
            Guarded([&] { fControl->MouseDown(b, shift, pos.x(), pos.y()); });
        }
        Event->accept();
    }
    // Turns a bar's actions into scroll codes for the control. The starting value of code is never
    // sent: each case either replaces it or returns.
    void Connect(QScrollBar* B, TScrollBarKind K) {
        QObject::connect(B, &QScrollBar::actionTriggered, this, [this, B, K](int Action) {
            TScrollCode code = TScrollCode::scEndScroll;
            switch (Action) {
            case QAbstractSlider::SliderSingleStepAdd:
                code = TScrollCode::scLineDown;
                break;
            case QAbstractSlider::SliderSingleStepSub:
                code = TScrollCode::scLineUp;
                break;
            case QAbstractSlider::SliderPageStepAdd:
                code = TScrollCode::scPageDown;
                break;
            case QAbstractSlider::SliderPageStepSub:
                code = TScrollCode::scPageUp;
                break;
            case QAbstractSlider::SliderToMinimum:
                code = TScrollCode::scTop;
                break;
            case QAbstractSlider::SliderToMaximum:
                code = TScrollCode::scBottom;
                break;
            case QAbstractSlider::SliderMove:
                code = TScrollCode::scTrack;
                break;
            default:
                return;
            }
            // When actionTriggered is emitted, Qt has moved the slider position but not yet the
            // value. A page step of 100 from 50, with room to move, reads 150 here while value()
            // still says 50.
            const int pos = B->sliderPosition();
            Guarded([&] { fControl->ScrollMessage(K, code, pos); });
        });
        // Ends a thumb drag: the moves arrived as scTrack, and the release reports the final place
        // once as scPosition.
        QObject::connect(B, &QScrollBar::sliderReleased, this, [this, B, K] {
            const int pos = B->sliderPosition();
            Guarded([&] { fControl->ScrollMessage(K, TScrollCode::scPosition, pos); });
        });
    }
    // Puts the bars directly outside the client area. For the 200-wide widget in the ClientRect
    // example, the vertical bar starts at x 183 and covers 16 pixels up to 198, leaving column 199
    // to the border. Must run after each change of size, border or bar visibility.
    void LayoutBars() {
        const int t = TCustomViewControl::ScrollBarThickness();
        const QRect c = ClientRect();
        fH->setVisible(fHShown);
        fV->setVisible(fVShown);
        if (fHShown)
            fH->setGeometry(c.left(), c.bottom() + 1, c.width(), t);
        if (fVShown)
            fV->setGeometry(c.right() + 1, c.top(), t, c.height());
    }

    QScrollBar* fH;
    QScrollBar* fV;
    std::map<int32_t, QTimer*> fTimers;
    bool fHShown = false;
    bool fVShown = false;
    int fBorder = 1;
};

// Called only for its side effect: Qt needs an application object before the first QWidget is
// constructed. The result is discarded.
QWidget* NewViewWidget() {
    EnsureGuiApplication();
    return nullptr; // made by the control, which the widget needs to know
}

// The cast holds because the constructor installs a TViewWidget. The result can be null, so
// callers test it before use.
TViewWidget* W(const TCustomViewControl& C) {
    return static_cast<TViewWidget*>(C.Impl().Widget.data());
}

} // namespace

// Pen updates and touch gestures reach the control through a filter (viewinput.cpp).
void InstallPenAndGestureInput(TCustomViewControl& Control);

// The comma operator makes the application exist before the widget is constructed. Registration
// comes last, because a notice can arrive from another thread as soon as the target is known.
TCustomViewControl::TCustomViewControl(TComponent* AOwner)
    : TWinControl(AOwner, std::make_unique<TWidgetImpl>((NewViewWidget(), new TViewWidget(this)))) {
    InstallPenAndGestureInput(*this);
    fNoticeHandle = RegisterNoticeTarget([this](int32_t Msg, int32_t Param) { PostNotice(Msg, Param); });
}

TCustomViewControl::~TCustomViewControl() {
    // Posting runs under the registry's lock, which this call also takes. When it returns, no post
    // to this control is in progress and no new one can begin, so it has to come before anything
    // PostNotice uses is torn down.
    UnregisterNoticeTarget(fNoticeHandle);
}

int32_t TCustomViewControl::ClientAreaWidth() const {
    return W(*this) ? W(*this)->ClientRect().width() : 0;
}
int32_t TCustomViewControl::ClientAreaHeight() const {
    return W(*this) ? W(*this)->ClientRect().height() : 0;
}

void TCustomViewControl::SetBorderSingle(bool Value) {
    fBorderSingle = Value;
    if (W(*this))
        W(*this)->SetBorder(Value ? 1 : 0);
}

// Asks the current style on each call and caches nothing, so layout and client size use the same
// figure even after a style change.
int32_t TCustomViewControl::ScrollBarThickness() {
    EnsureGuiApplication();
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void TCustomViewControl::ShowScrollBar(TScrollBarKind Kind, bool Visible) {
    if (W(*this) && W(*this)->Shown(Kind) != Visible)
        W(*this)->SetShown(Kind, Visible);
}
bool TCustomViewControl::ScrollBarShown(TScrollBarKind Kind) const {
    return W(*this) && W(*this)->Shown(Kind);
}

// The range has to be set before the value, since Qt clamps the value to the range. Max 1000 with
// Page 300 gives a range of 0 to 700, a page step of 300 and a single step of 18. A page larger
// than Max leaves the range 0 to 0.
void TCustomViewControl::SetScrollBarState(TScrollBarKind Kind, bool Enabled, int32_t Max, int32_t Page,
                                           int32_t Position) {
    if (!W(*this))
        return;
    QScrollBar* b = W(*this)->Bar(Kind);
    // Keeps changes made by the program from emitting the bar's signals, so they do not look like
    // scrolling by the user.
    const QSignalBlocker block(b);
    if (Enabled) {
        // Qt's range excludes the page: the bar's maximum is the last first-visible unit.
        b->setRange(0, std::max(0, Max - Page));
        b->setPageStep(std::max(1, Page));
        b->setSingleStep(std::max(1, Page / 16));
        b->setValue(Position);
    } else {
        b->setRange(0, 0);
        b->setPageStep(1);
        b->setValue(0);
    }
    b->setEnabled(Enabled);
}

void TCustomViewControl::SetScrollBarPosition(TScrollBarKind Kind, int32_t Position) {
    if (!W(*this))
        return;
    QScrollBar* b = W(*this)->Bar(Kind);
    const QSignalBlocker block(b);
    b->setValue(Position);
}
// The settled value, which during a ScrollMessage can still be behind the position passed to the
// handler.
int32_t TCustomViewControl::ScrollBarPosition(TScrollBarKind Kind) const {
    return W(*this) ? W(*this)->Bar(Kind)->value() : 0;
}
bool TCustomViewControl::ScrollBarEnabled(TScrollBarKind Kind) const {
    return W(*this) && W(*this)->Bar(Kind)->isEnabled();
}
// Reverses the subtraction in SetScrollBarState: 700 + 300 gives 1000 again. If the page was
// larger than Max, the result is the page, so Max 200 with Page 300 reads back as 300.
int32_t TCustomViewControl::ScrollBarMax(TScrollBarKind Kind) const {
    if (!ScrollBarEnabled(Kind))
        return 0;
    const QScrollBar* b = W(*this)->Bar(Kind);
    return b->maximum() + b->pageStep();
}
int32_t TCustomViewControl::ScrollBarPage(TScrollBarKind Kind) const {
    return ScrollBarEnabled(Kind) ? W(*this)->Bar(Kind)->pageStep() : 0;
}
// Has the style compute where it draws the thumb. The option is filled by hand because
// QScrollBar's own initStyleOption is protected. The result is in widget coordinates, not client
// ones, and is empty for a hidden or disabled bar.
TRect TCustomViewControl::ScrollBarThumbRect(TScrollBarKind Kind) const {
    if (!ScrollBarEnabled(Kind) || !ScrollBarShown(Kind))
        return TRect{};
    const QScrollBar* b = W(*this)->Bar(Kind);
    QStyleOptionSlider opt;
    opt.initFrom(b);
    opt.subControls = QStyle::SC_All;
    opt.orientation = b->orientation();
    opt.minimum = b->minimum();
    opt.maximum = b->maximum();
    opt.sliderPosition = b->sliderPosition();
    opt.sliderValue = b->value();
    opt.singleStep = b->singleStep();
    opt.pageStep = b->pageStep();
    opt.upsideDown = b->invertedAppearance();
    if (b->orientation() == Qt::Horizontal)
        opt.state |= QStyle::State_Horizontal;
    const QRect r = b->style()
                        ->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, b)
                        .translated(b->geometry().topLeft());
    return TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

void TCustomViewControl::InvalidateClient() {
    if (W(*this))
        W(*this)->update(W(*this)->ClientRect());
}

// Takes client coordinates: with border 1, a rectangle at 0,0 is updated at 1,1. The intersection
// keeps the frame and the bars out of the update.
void TCustomViewControl::InvalidateClientRect(const TRect& Rect) {
    if (!W(*this))
        return;
    const QRect c = W(*this)->ClientRect();
    W(*this)->update(QRect(Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top)
                         .translated(c.topLeft())
                         .intersected(c));
}

// Unlike InvalidateClient, which queues a paint, this paints a visible widget before returning, so
// PaintWindow runs inside the call.
void TCustomViewControl::RepaintNow() {
    if (W(*this))
        W(*this)->repaint(W(*this)->ClientRect());
}

// Returns the widget's own list, which is emptied when the paint ends; copy it to keep it. The
// static empty list gives the reference something to refer to when there is no widget.
const std::vector<TRect>& TCustomViewControl::PaintRects() const {
    static const std::vector<TRect> none;
    TViewWidget* w = W(*this);
    return w ? w->PaintRects : none;
}

// Draws only from within PaintWindow, when Painter is set, and only 24-bit bitmaps; otherwise it
// returns silently. Rect selects both source and target, so bitmap pixel x,y lands on client pixel
// x,y.
void TCustomViewControl::CopyToScreen(const TBitmap& Src, const TRect& Rect) {
    TViewWidget* w = W(*this);
    if (!w || !w->Painter || Src.PixelFormat() != TPixelFormat::pf24bit || Src.Width() <= 0 ||
        Src.Height() <= 0)
        return;
    // The rows stay the bitmap's: the image only describes them.
    const uint8_t* first = Src.ScanLine(0);
    // The distance between two rows gives the real row size. A single row has no neighbour to
    // measure against, so its size is rounded up to a multiple of 4: width 5 gives 15 bytes,
    // rounded to 16.
    const qsizetype stride = Src.Height() > 1 ? Src.ScanLine(1) - first : ((Src.Width() * 3 + 3) & ~3);
    const QImage img(first, Src.Width(), Src.Height(), stride, QImage::Format_BGR888);
    const QRect r = QRect(Rect.Left, Rect.Top, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top)
                        .intersected(QRect(0, 0, Src.Width(), Src.Height()));
    if (!r.isEmpty())
        w->Painter->drawImage(r.topLeft(), img, r);
}

// Renders the client area by running paintEvent, so it must not be called from PaintWindow: the
// nested paint would clear Painter and PaintRects for the outer one. On a scaled display the image
// has device pixels, so Dest can be larger than the client area.
void TCustomViewControl::GrabClient(TBitmap& Dest) {
    TViewWidget* w = W(*this);
    if (!w)
        return;
    const QImage img = w->grab(w->ClientRect()).toImage().convertToFormat(QImage::Format_BGR888);
    Dest.SetPixelFormat(TPixelFormat::pf24bit);
    Dest.SetSize(img.width(), img.height());
    // Rows are copied one at a time because the two images may pad them differently; only the
    // pixel bytes are taken.
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(Dest.ScanLine(y), img.constScanLine(y), static_cast<size_t>(img.width()) * 3);
}

// Gives the identifier of the top-level window. winId() would create a native window if there were
// none, so windowHandle() is tested first and 0 returned.
uint64_t TCustomViewControl::WindowId() const {
    TViewWidget* w = W(*this);
    if (!w)
        return 0;
    QWidget* top = w->window();
    return top->windowHandle() ? static_cast<uint64_t>(top->winId()) : 0;
}

// Refuses intervals below 1; Qt would fire a zero-interval timer on every pass of the event loop.
bool TCustomViewControl::SetWindowTimer(int32_t Id, int32_t Interval) {
    return Interval >= 1 && W(*this) && W(*this)->SetTimer(Id, Interval);
}

void TCustomViewControl::KillWindowTimer(int32_t Id) {
    if (W(*this))
        W(*this)->KillTimer(Id);
}

bool TCustomViewControl::WindowTimerActive(int32_t Id) const {
    return W(*this) && W(*this)->TimerActive(Id);
}

// The client position is shifted to widget coordinates, and wheelEvent shifts it back. sendEvent
// delivers before returning and does not take ownership, so the event can live on the stack. A
// horizontal turn has no vertical angle, so wheelEvent passes it on without a WheelMessage.
void TCustomViewControl::SendWheel(int32_t Delta, const TPoint& ClientPt, bool Horizontal) {
    TViewWidget* w = W(*this);
    if (!w)
        return;
    const QPointF pos = QPointF(ClientPt.X, ClientPt.Y) + w->ClientRect().topLeft();
    const QPoint angle = Horizontal ? QPoint(Delta, 0) : QPoint(0, Delta);
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QCoreApplication::sendEvent(w, &e);
}

// Sends the double-click event alone. It records the left button as down, so MouseCapture stays
// true until a release follows.
void TCustomViewControl::SendDoubleClick(const TPoint& ClientPt, const TShiftState& Shift) {
    TViewWidget* w = W(*this);
    if (!w)
        return;
    const QPointF pos = QPointF(ClientPt.X, ClientPt.Y) + w->ClientRect().topLeft();
    QMouseEvent e(QEvent::MouseButtonDblClick, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                  ShiftStateToQtModifiers(Shift));
    QCoreApplication::sendEvent(w, &e);
}

namespace {

Qt::MouseButton ToQtButton(TMouseButton B) {
    switch (B) {
    case TMouseButton::mbRight:
        return Qt::RightButton;
    case TMouseButton::mbMiddle:
        return Qt::MiddleButton;
    default:
        return Qt::LeftButton;
    }
}

Qt::MouseButtons ShiftButtons(const TShiftState& S) {
    Qt::MouseButtons b = Qt::NoButton;
    if (S.Contains(TShiftStateItem::ssLeft))
        b |= Qt::LeftButton;
    if (S.Contains(TShiftStateItem::ssRight))
        b |= Qt::RightButton;
    if (S.Contains(TShiftStateItem::ssMiddle))
        b |= Qt::MiddleButton;
    return b;
}

// Accepts a null widget, so the callers below pass W(*this) untested. The control's handlers have
// run by the time it returns.
void SendMouse(TViewWidget* W, QEvent::Type Type, Qt::MouseButton Button, Qt::MouseButtons Buttons,
               const TPoint& ClientPt, const TShiftState& Shift) {
    if (!W)
        return;
    const QPointF pos = QPointF(ClientPt.X, ClientPt.Y) + W->ClientRect().topLeft();
    QMouseEvent e(Type, pos, W->mapToGlobal(pos), Button, Buttons, ShiftStateToQtModifiers(Shift));
    QCoreApplication::sendEvent(W, &e);
}

} // namespace

// Qt counts the button being pressed among those down, so it is added even if Shift lacks it: a
// right press with ssLeft reports both.
void TCustomViewControl::SendMouseDown(TMouseButton Button, const TPoint& ClientPt,
                                       const TShiftState& Shift) {
    const Qt::MouseButton b = ToQtButton(Button);
    SendMouse(W(*this), QEvent::MouseButtonPress, b, ShiftButtons(Shift) | b, ClientPt, Shift);
}

void TCustomViewControl::SendMouseMove(const TPoint& ClientPt, const TShiftState& Shift) {
    SendMouse(W(*this), QEvent::MouseMove, Qt::NoButton, ShiftButtons(Shift), ClientPt, Shift);
}

// The released button no longer counts as down, so it is removed even if Shift still contains it.
void TCustomViewControl::SendMouseUp(TMouseButton Button, const TPoint& ClientPt, const TShiftState& Shift) {
    const Qt::MouseButton b = ToQtButton(Button);
    SendMouse(W(*this), QEvent::MouseButtonRelease, b, ShiftButtons(Shift) & ~b, ClientPt, Shift);
}

// Goes through DragStateChanged because the cursor displayed is the one ShownCursor chooses, which
// need not be this one.
void TCustomViewControl::SetControlCursor(int32_t Cursor) {
    fControlCursor = Cursor;
    DragStateChanged();
}

void TCustomViewControl::DragStateChanged() {
    if (TViewWidget* w = W(*this))
        w->setCursor(QtCursorOf(ShownCursor()));
}

// Relies on the widget's own record of presses and releases, which simulated input changes as
// well.
bool TCustomViewControl::MouseCapture() const {
    return W(*this) && W(*this)->fButtons != Qt::NoButton;
}

TPoint TCustomViewControl::ClientOrigin() const {
    TViewWidget* w = W(*this);
    if (!w)
        return TPoint{0, 0};
    const QPoint p = w->mapToGlobal(w->ClientRect().topLeft());
    return TPoint{p.x(), p.y()};
}

// The pointer may be anywhere on the screen, so the result can be negative or beyond the client
// size.
TPoint TCustomViewControl::CursorClientPos() const {
    TViewWidget* w = W(*this);
    if (!w)
        return TPoint{0, 0};
    const QPoint p = w->mapFromGlobal(QCursor::pos()) - w->ClientRect().topLeft();
    return TPoint{p.x(), p.y()};
}

void TCustomViewControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TCustomViewControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

void TCustomViewControl::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
}

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

// Called through the registry, possibly on another thread, so it must not touch the control's
// other state; the work is done later in NoticeMessage on the widget's thread.
void TCustomViewControl::PostNotice(int32_t Msg, int32_t Param) {
    QWidget* w = Impl().Widget.data();
    if (!w)
        return;
#if defined(__SANITIZE_THREAD__)
    // The event is made on the posting thread and read on the main thread once Qt's posted
    // event queue hands it over; that queue's lock is inside Qt, which the thread sanitizer
    // does not see, so the event's own fields are left out of its view (nothing else is).
    __tsan_ignore_thread_begin();
    auto* e = new TNoticeEvent(Msg, Param);
    __tsan_ignore_thread_end();
#else
    auto* e = new TNoticeEvent(Msg, Param);
#endif
    // The queue takes ownership, so the event must come from new and must not be used after this
    // call. Qt discards events still waiting for a widget that is destroyed.
    QCoreApplication::postEvent(w, e);
}

} // namespace rs
