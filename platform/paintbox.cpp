/*
 * Shows an owner-drawn control by painting it off screen and copying the finished picture to its
 * window. A paint event calls back into PaintTo, which fills a bitmap and runs OnPaint on it; a
 * left click goes the other way, from the widget's press and release to Click and on to OnClick.
 * Both callbacks run inside Guarded, because they are entered from Qt's event handlers. The tool
 * bar helpers rely on the bar's layout being a box layout that ends with a stretch.
 */
#include "paintbox.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <memory>

#include "controls_p.h"
#include "graphics.h"
#include "qt_p.h"
#include "qtapp.h"
#include "stdctrls.h"

namespace rs {

namespace {

// The window of a paint box: paints what Paint draws and turns a left press and release
// inside it into Clicked. It never takes the focus.
class TPaintBoxWidget : public QWidget {
  public:
    TPaintBoxWidget() { setFocusPolicy(Qt::NoFocus); }
    std::function<QImage()> Paint;
    std::function<void()> Clicked;

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!Paint || width() <= 0 || height() <= 0)
            return;
        QImage img;
        // If Paint raises, img stays null and drawImage has nothing to draw.
        Guarded([&] { img = Paint(); });
        QPainter p(this);
        p.drawImage(0, 0, img);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // A press of another button clears the flag too: left down, right down, left up is no
        // click.
        fPressed = e->button() == Qt::LeftButton;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Worked out before fPressed is reset; the reset comes before Clicked, so a handler starts
        // with no press pending.
        const bool click =
            fPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
        fPressed = false;
        e->accept();
        if (click && Clicked)
            Guarded([this] { Clicked(); });
    }

  private:
    bool fPressed = false;
};

// The bar keeps a stretch at its end: a control goes in front of it.
void InsertIntoToolBar(TToolBar& Bar, QWidget* W) {
    auto* layout = static_cast<QBoxLayout*>(Bar.Impl().Widget->layout());
    // With two controls and the stretch, count() is 3 and the new control goes in at index 2, just
    // before the stretch.
    layout->insertWidget(layout->count() - 1, W);
}

QWidget* NewPaintBoxWidget() {
    // Qt cannot create a widget before its application object exists.
    EnsureGuiApplication();
    return new TPaintBoxWidget();
}

} // namespace

TPaintBox::TPaintBox(TComponent* AOwner, TToolBar* ToolBar)
    : TWinControl(AOwner, std::make_unique<TWidgetImpl>(NewPaintBoxWidget())) {
    // The cast holds because NewPaintBoxWidget made this widget a few lines above.
    auto* w = static_cast<TPaintBoxWidget*>(Impl().Widget.data());
    w->Paint = [this] {
        TBitmap bmp;
        PaintTo(bmp);
        return TBitmapAccess::ToImage32(bmp);
    };
    w->Clicked = [this] { Click(); };
    if (ToolBar) {
        SetParent(ToolBar);
        InsertIntoToolBar(*ToolBar, w);
    }
}
void TPaintBox::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    // A fixed size stops a tool bar's layout from stretching or shrinking the box; negative sizes
    // become 0.
    Impl().Widget->setFixedSize(std::max(0, AWidth), std::max(0, AHeight));
}
void TPaintBox::Invalidate() {
    Impl().Widget->update();
}
void TPaintBox::PaintTo(TBitmap& Into) {
    // The bitmap is at least one pixel each way: a box of 0 by 20 paints on 1 by 20, and OnPaint
    // is told those sizes.
    const int32_t w = std::max(1, Width()), h = std::max(1, Height());
    Into.SetPixelFormat(TPixelFormat::pf24bit);
    Into.SetSize(w, h);
    TCanvas& c = *Into.Canvas();
    c.Brush().SetColor(clBtnFace);
    c.FillRect(TRect{0, 0, w, h});
    if (OnPaint)
        OnPaint(this, c, w, h);
}
void TPaintBox::Click() {
    if (Enabled() && OnClick)
        OnClick(this);
}

void SetToolBarMargins(TToolBar& Bar, int32_t Horizontal, int32_t Vertical) {
    Bar.Impl().Widget->layout()->setContentsMargins(Horizontal, Vertical, Horizontal, Vertical);
}

void AddControlToToolBar(TToolBar& Bar, TWinControl& Control, int32_t Width, int32_t Height) {
    Control.SetParent(&Bar);
    Control.SetBounds(0, 0, Width, Height);
    // Set on the widget itself, so the bar's layout keeps this size for any kind of control.
    Control.Impl().Widget->setFixedSize(std::max(0, Width), std::max(0, Height));
    InsertIntoToolBar(Bar, Control.Impl().Widget);
}

} // namespace rs
