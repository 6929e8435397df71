/*
 * Runs a fixed-size modal window whose client area the owner paints and whose mouse input it
 * handles. ShowModal builds the dialog on the stack and runs its event loop; meanwhile the paint
 * area forwards Qt events to the owner's handlers through the guarded Send and Paint methods. An
 * exception in a handler is stored and closes the window, and ShowModal raises it again after the
 * loop has ended. An automation handler can stand in for the user, which also lets the window run
 * where nobody can answer.
 */
#include "painteddialog.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <utility>

#include "graphics.h"
#include "modalguard_p.h"
#include "qt_p.h"
#include "qtapp.h"

namespace rs {

namespace {

// A static inside the function is built at first use, so a handler can be set during start-up
// whatever the order of static initialisation.
std::function<void(TPaintedDialog&)>& PaintedDialogAutomation() {
    static std::function<void(TPaintedDialog&)> handler;
    return handler;
}

// The client area: paints through the owner's handler on a class-library bitmap.
class TPaintArea : public QWidget {
  public:
    TPaintArea(TPaintedDialog& Owner, QWidget* Parent) : QWidget(Parent), fOwner(Owner) {
        // Without tracking, Qt reports moves only while a button is held down.
        setMouseTracking(true);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        TBitmap bmp(width(), height(), TPixelFormat::pf24bit);
        bmp.Canvas()->Brush().SetColor(clBtnFace);
        bmp.Canvas()->FillRect(TRect{0, 0, width(), height()});
        // When the handler raises, the call still returns, and what was drawn so far is shown
        // while the dialog closes.
        fOwner.GuardedPaint(*bmp.Canvas());
        QPainter p(this);
        p.drawImage(0, 0, TBitmapAccess::ToImage32(bmp));
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint pt = e->position().toPoint();
        fOwner.SendMouseMove(pt.x(), pt.y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        const QPoint pt = e->position().toPoint();
        // Qt keeps sending the mouse to the widget where the button went down, so the point can
        // lie outside the area, even at negative coordinates.
        fOwner.SendClick(pt.x(), pt.y());
    }

  private:
    TPaintedDialog& fOwner;
};

} // namespace

struct TPaintedDialog::Impl : TModalGuard {
    // Becomes null by itself when Qt destroys the area.
    QPointer<TPaintArea> area;
};

TPaintedDialog::TPaintedDialog() : fImpl(std::make_unique<Impl>()) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
TPaintedDialog::~TPaintedDialog() = default;

void TPaintedDialog::SetAutomation(std::function<void(TPaintedDialog&)> Handler) {
    PaintedDialogAutomation() = std::move(Handler);
}

bool TPaintedDialog::Showing() const {
    return fImpl->Showing();
}

TModalResult TPaintedDialog::ShowModal() {
    const bool headless = NoUserCanAnswer();
    // A copy, so replacing the handler while this window is open does not affect it.
    const auto automation = PaintedDialogAutomation();
    if (headless && !automation)
        return TModalResult::mrCancel; // nobody could answer

    QDialog dlg;
    TModalGuard::PrepareDialog(dlg, Caption, Qt::MSWindowsFixedSizeDialogHint);
    dlg.setFixedSize(std::max(ClientWidth, 1), std::max(ClientHeight, 1));
    auto* area = new TPaintArea(*this, &dlg);
    area->setGeometry(0, 0, std::max(ClientWidth, 1), std::max(ClientHeight, 1));
    if (!CancelBounds.IsEmpty()) {
        auto* button = new QPushButton(QString::fromStdString(CancelCaption), &dlg);
        button->setGeometry(CancelBounds.Left, CancelBounds.Top, CancelBounds.Width(), CancelBounds.Height());
        if (ButtonFont)
            button->setFont(ToQFont(*ButtonFont));
        // Otherwise Enter in the dialog could press this button and cancel.
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, &dlg, &QDialog::reject);
        // The area covers the whole client rectangle and is a sibling of the button, so the button
        // must lie above it.
        button->raise();
    }
    if (Centered)
        TModalGuard::CenterOnScreen(dlg, dlg.size());
    else
        dlg.move(Left, Top);
    fImpl->area = area;
    // OnShow and the automation share one guarded call: if OnShow raises, the automation is
    // skipped and the window closes as cancelled.
    const bool accepted = fImpl->Exec(dlg, [this, automation] {
        if (OnShow)
            OnShow();
        if (automation)
            automation(*this);
    });
    // Cleared before RethrowPending, which may leave this method by an exception.
    fImpl->area = nullptr;
    fImpl->RethrowPending();
    return accepted ? TModalResult::mrOk : TModalResult::mrCancel;
}

void TPaintedDialog::Invalidate() {
    if (fImpl->area)
        fImpl->area->update();
}

void TPaintedDialog::Close(TModalResult Result) {
    // Any result other than mrOk closes the window as cancelled.
    fImpl->Close(Result == TModalResult::mrOk);
}

TRect TPaintedDialog::BoundsRect() const {
    // The window exists for this method only while ShowModal's loop runs; otherwise the rectangle
    // is empty.
    if (!fImpl->dialog)
        return TRect{};
    const QRect g = fImpl->dialog->frameGeometry();
    // Right and bottom are exclusive, while QRect::right() is one less than left plus width: left
    // 100 and width 300 give 400 here, not 399.
    return TRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void TPaintedDialog::SendMouseMove(int32_t X, int32_t Y) {
    // Goes through the guard, so the caller sees no exception; only the first one is kept for
    // ShowModal.
    fImpl->Guard([&] {
        if (OnMouseMove)
            OnMouseMove(X, Y);
    });
}

void TPaintedDialog::SendClick(int32_t X, int32_t Y) {
    fImpl->Guard([&] {
        if (OnClick)
            OnClick(X, Y);
    });
}

void TPaintedDialog::GuardedPaint(TCanvas& Canvas) {
    fImpl->Guard([&] {
        if (OnPaint)
            OnPaint(Canvas);
    });
}

void TPaintedDialog::PressCancel() {
    Close(TModalResult::mrCancel);
}

} // namespace rs
