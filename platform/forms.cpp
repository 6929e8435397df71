// Forms, monitors and the screen over Qt top-level widgets and QScreen.
#include "forms.h"

#include "dialogs.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "controls_p.h"
#include "cursors_p.h"
#include "graphics.h"
#include "qtapp.h"
#include "rtlconsts.h"

namespace rs {

namespace {

// Implements top-level forms over Qt widgets and a single screen object that answers for monitors,
// the active form and the cursor. A form registers with Screen() in its constructor and leaves in
// its destructor, so the raw pointers held there follow the form's life. Monitor data is not
// cached: each query rebuilds the list from Qt with the primary screen first, so an index holds
// only while the screen set-up stays the same. RunApplication ties the parts together: it names
// the main form, activates it and runs the Qt loop until that form is hidden.
TRect ToRect(const QRect& R) {
    // Right and Bottom are exclusive: a screen 1920 wide at x = 0 gives Right = 1920, where
    // QRect::right() would give 1919.
    return TRect{R.x(), R.y(), R.x() + R.width(), R.y() + R.height()};
}

TMonitor MonitorOf(QScreen* S, int32_t Index) {
    TMonitor m;
    m.MonitorNum = Index;
    // Without a screen the caller still gets usable values: a primary monitor of 1024 x 768 at the
    // default 96 pixels per inch.
    if (!S) {
        m.BoundsRect = m.WorkareaRect = TRect{0, 0, 1024, 768};
        m.Primary = true;
        return m;
    }
    m.BoundsRect = ToRect(S->geometry());
    m.WorkareaRect = ToRect(S->availableGeometry());
    // Adding 0.5 before the cast rounds to the nearest whole number, so 95.6 becomes 96 and not
    // 95.
    m.PixelsPerInch = static_cast<int32_t>(S->logicalDotsPerInch() + 0.5);
    m.Primary = S == QGuiApplication::primaryScreen();
    // The second modulo brings a negative angle into 0 .. 359: -90 becomes 270. Anything but a
    // quarter, half or three-quarter turn is then reported as 0.
    const int angle = ((S->angleBetween(S->nativeOrientation(), S->orientation()) % 360) + 360) % 360;
    m.Rotation = angle == 90 || angle == 180 || angle == 270 ? angle : 0;
    return m;
}

// Screens with the primary one first.
QList<QScreen*> OrderedScreens() {
    // Qt knows its screens only once an application object exists, and a query may come before the
    // program has made one.
    EnsureGuiApplication();
    QList<QScreen*> list = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    const auto it = std::find(list.begin(), list.end(), primary);
    // Rotating just the stretch up to the primary moves it to the front and keeps the order of the
    // others: A B P C becomes P A B C.
    if (it != list.end() && it != list.begin())
        std::rotate(list.begin(), it, it + 1);
    return list;
}

// Rectangles that merely touch, or lie apart, give 0 and not a negative or falsely positive
// product. Width and height are widened to 64 bits before they are multiplied.
int64_t OverlapArea(const TRect& A, const TRect& B) {
    const int64_t w = std::min(A.Right, B.Right) - std::max(A.Left, B.Left);
    const int64_t h = std::min(A.Bottom, B.Bottom) - std::max(A.Top, B.Top);
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance from P to the nearest pixel of R, 0 inside it; callers only compare distances,
// so no root is taken. Because Right is exclusive, P.X = 1920 against a Right of 1920 counts as 1
// pixel away.
int64_t DistanceSq(const TRect& R, const TPoint& P) {
    const int64_t dx = P.X < R.Left ? R.Left - P.X : (P.X >= R.Right ? P.X - R.Right + 1 : 0);
    const int64_t dy = P.Y < R.Top ? R.Top - P.Y : (P.Y >= R.Bottom ? P.Y - R.Bottom + 1 : 0);
    return dx * dx + dy * dy;
}

// The window system's close request (the title bar's close button) goes through the form's
// close query; a refused close leaves the window as it is.
class TCloseQueryFilter : public QObject {
  public:
    TCloseQueryFilter(TCustomForm& Form, QObject* Parent) : QObject(Parent), fForm(Form) {}
    bool eventFilter(QObject*, QEvent* E) override {
        // Returning true keeps the event from the widget, so a refused close never reaches Qt's
        // own hiding. If the query agrees, the event passes on and the widget closes as usual.
        if (E->type() == QEvent::Close && !fForm.CloseQuery()) {
            E->ignore();
            return true;
        }
        return false;
    }

  private:
    TCustomForm& fForm;
};

} // namespace

// ---------------------------------------------------------------------------------------
// TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
    // The flag makes the widget a window of its own even if it has a parent widget.
    Impl().Widget->setWindowFlag(Qt::Window, true);
    Impl().Widget->resize(320, 240);
    // Owned by the widget, which the form outlives.
    Impl().Widget->installEventFilter(new TCloseQueryFilter(*this, Impl().Widget));
    Screen().AddForm(this);
}

// Both global objects hold plain pointers to the form, so they are cleared here; otherwise
// ActiveForm() or MainForm() could return a destroyed form.
TCustomForm::~TCustomForm() {
    Screen().RemoveForm(this);
    if (Application().fMainForm == this)
        Application().fMainForm = nullptr;
}

void TCustomForm::SetNonActivatingTopmost() {
    QWidget* w = Impl().Widget;
    // This replaces the whole set of flags, including the one from the constructor; Qt::Tool
    // contains the window bit, so the form stays top-level. Qt hides a visible widget when its
    // flags change, which is why the call belongs before showing.
    w->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                      Qt::WindowDoesNotAcceptFocus);
    w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    w->setFocusPolicy(Qt::NoFocus);
}

uint64_t TCustomForm::WindowId() const {
    return static_cast<uint64_t>(Impl().Widget->winId());
}

void TCustomForm::SetCaption(const std::string& V) {
    fCaption = V;
    if (Impl().Widget)
        Impl().Widget->setWindowTitle(QString::fromStdString(V));
}

TMonitor TCustomForm::Monitor() const {
    return Screen().MonitorFromRect(BoundsRect());
}

void TCustomForm::Activate() {
    QWidget* w = Impl().Widget;
    if (!w)
        return;
    if (!w->isVisible())
        w->show();
    w->raise();
    w->activateWindow();
    // Recorded at once because the window system may activate the window later or not at all;
    // ActiveForm() falls back on this entry meanwhile.
    Screen().Activated(this);
}

bool TCustomForm::Active() const {
    return Screen().ActiveForm() == this;
}

void TCustomForm::WindowActivated() {
    // The screen is told before the handler runs, so a handler already finds this form recorded.
    // Activate() does the recording too but does not call OnActivate itself.
    Screen().Activated(this);
    if (OnActivate)
        OnActivate(this);
}

TModalResult TCustomForm::ShowModal() {
    TDialogRequest r;
    r.Kind = TDialogKind::dkForm;
    r.Form = this;
    return Dialogs().Execute(r).ModalResult;
}

void TCustomForm::SetModalResult(TModalResult V) {
    fModalResult = V;
    // Setting mrNone just resets the result. Any other value hides the form directly, without
    // asking CloseQuery().
    if (V != TModalResult::mrNone)
        Hide();
}

void TCustomForm::Close() {
    // Closing means hiding: the object lives on, can be shown again, and keeps its modal result.
    if (CloseQuery())
        Hide();
}

bool TCustomForm::CloseQuery() {
    // Starting from true lets a handler that does not touch the flag permit the close.
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

// ---------------------------------------------------------------------------------------
// TScreen

void TScreen::SetCursor(int32_t Value) {
    if (Value == fCursor)
        return;
    // One override at a time: the window system's stack holds our current cursor alone.
    if (qApp) {
        // Going from -11 to -14 removes the first override and then sets the second; going back to
        // 0 only removes. Without the removal the old cursor would stay on Qt's stack and reappear
        // later.
        if (fCursor != 0)
            QGuiApplication::restoreOverrideCursor();
        if (Value != 0)
            QGuiApplication::setOverrideCursor(QtCursorOf(Value));
    }
    fCursor = Value;
}

// The old cursor is read before the body sets the new one. Nested scopes therefore unwind in
// reverse: 0, then -11, then 5 goes back to -11 and finally to 0.
TScreenCursorScope::TScreenCursorScope(int32_t Cursor) : fPrevious(Screen().Cursor()) {
    Screen().SetCursor(Cursor);
}

TScreenCursorScope::~TScreenCursorScope() {
    Screen().SetCursor(fPrevious);
}

int32_t TScreen::MonitorCount() const {
    // At least 1, to match Monitors(0), which answers with the placeholder when Qt lists no
    // screen.
    return std::max<int32_t>(1, static_cast<int32_t>(OrderedScreens().size()));
}

TMonitor TScreen::Monitors(int32_t Index) const {
    const auto list = OrderedScreens();
    if (list.isEmpty() && Index == 0)
        return MonitorOf(nullptr, 0);
    if (Index < 0 || Index >= list.size())
        throw EListError(SListIndexError(Index));
    return MonitorOf(list[Index], Index);
}

TMonitor TScreen::MonitorFromRect(const TRect& R) const {
    const int32_t n = MonitorCount();
    int32_t best = -1;
    int64_t bestArea = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t a = OverlapArea(Monitors(i).BoundsRect, R);
        // The strict comparison gives a tie to the lower index, so the primary wins over the
        // others. A rectangle from x = 1800 to 2100 over two 1920-wide monitors side by side
        // overlaps 120 and 180 columns, and the second is chosen.
        if (a > bestArea)
            bestArea = a, best = i;
    }
    if (best >= 0)
        return Monitors(best);
    // No monitor overlaps, or the rectangle is empty: the monitor nearest to its centre is taken.
    return MonitorFromPoint(TPoint{R.Left + (R.Right - R.Left) / 2, R.Top + (R.Bottom - R.Top) / 2});
}

TMonitor TScreen::MonitorFromPoint(const TPoint& P) const {
    const int32_t n = MonitorCount();
    int32_t best = 0;
    // -1 marks that nothing has been measured yet, since real distances are never negative. A
    // monitor containing the point scores 0, and ties keep the lower index.
    int64_t bestDist = -1;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t d = DistanceSq(Monitors(i).BoundsRect, P);
        if (bestDist < 0 || d < bestDist)
            bestDist = d, best = i;
    }
    return Monitors(best);
}

TRect TScreen::DesktopRect() const {
    // Starts from the primary monitor and grows; Left and Top turn negative when a monitor lies to
    // its left or above. The result is a bounding box and may include areas no monitor shows.
    TRect r = Monitors(0).BoundsRect;
    for (int32_t i = 1; i < MonitorCount(); ++i) {
        const TRect m = Monitors(i).BoundsRect;
        r.Left = std::min(r.Left, m.Left);
        r.Top = std::min(r.Top, m.Top);
        r.Right = std::max(r.Right, m.Right);
        r.Bottom = std::max(r.Bottom, m.Bottom);
    }
    return r;
}

int32_t TScreen::Width() const {
    return Monitors(0).Width();
}
int32_t TScreen::Height() const {
    return Monitors(0).Height();
}
TRect TScreen::WorkAreaRect() const {
    return Monitors(0).WorkareaRect;
}
int32_t TScreen::PixelsPerInch() const {
    return Monitors(0).PixelsPerInch;
}

TCustomForm* TScreen::ActiveForm() const {
    if (GuiApplicationExists()) {
        if (QWidget* w = QApplication::activeWindow()) {
            // Qt's active window may be one that belongs to no form; the search then finds nothing
            // and the last activated form is used, provided it is still visible.
            for (TCustomForm* f : fForms)
                if (f->Impl().Widget == w)
                    return f;
        }
    }
    if (fLastActive && fLastActive->Visible())
        return fLastActive;
    return nullptr;
}

int32_t TScreen::FormCount() const {
    return static_cast<int32_t>(fForms.size());
}

TCustomForm* TScreen::Forms(int32_t Index) const {
    if (Index < 0 || Index >= FormCount())
        throw EListError(SListIndexError(Index));
    return fForms[static_cast<size_t>(Index)];
}

const TFont& TScreen::IconFont() const {
    // Built on first use and then kept, so a later change of the application font does not show
    // here.
    if (!fIconFont) {
        EnsureGuiApplication();
        fIconFont = std::make_unique<TFont>();
        const QFont f = QApplication::font();
        const QFontInfo info(f);
        fIconFont->SetName(info.family().toStdString());
        // pointSizeF() is -1 for a font sized in pixels; the resolved font is asked next, and 9
        // points is the last resort.
        double points = f.pointSizeF();
        if (points <= 0)
            points = info.pointSizeF();
        if (points <= 0)
            points = 9;
        fIconFont->SetSize(static_cast<int32_t>(points + 0.5));
    }
    return *fIconFont;
}

void TScreen::AddForm(TCustomForm* F) {
    fForms.push_back(F);
}

void TScreen::RemoveForm(TCustomForm* F) {
    fForms.erase(std::remove(fForms.begin(), fForms.end(), F), fForms.end());
    // Without this, ActiveForm() would call Visible() on a form that is gone.
    if (fLastActive == F)
        fLastActive = nullptr;
}

void TScreen::Activated(TCustomForm* F) {
    fLastActive = F;
}

TScreen& Screen() {
    // Made on the first call, so even a form constructed during static initialisation finds it.
    static TScreen s;
    return s;
}

TApplication& Application() {
    static TApplication a;
    return a;
}

int RunApplication(TCustomForm& MainForm, const std::string& Title) {
    EnsureGuiApplication();
    QApplication::setApplicationName(QString::fromStdString(Title));
    Application().SetMainForm(&MainForm);
    class TMainFormWatch : public QObject {
      public:
        bool eventFilter(QObject* Obj, QEvent* E) override {
            // A close the form's close query refused leaves it shown: only hiding ends. The
            // window system's own hiding (a minimised window, another desktop shown) leaves
            // the window visible to the program, and the program running.
            if (E->type() == QEvent::Hide && !static_cast<QWidget*>(Obj)->isVisible())
                QCoreApplication::quit();
            return false;
        }
    };
    TMainFormWatch watch;
    QWidget* w = MainForm.Impl().Widget;
    w->installEventFilter(&watch);
    MainForm.Activate();
    const int code = QApplication::exec();
    // The filter object lives on this stack frame and must not outlast it on the widget. The
    // widget is read again because it may be gone by the time the loop ends.
    if (MainForm.Impl().Widget)
        MainForm.Impl().Widget->removeEventFilter(&watch);
    return code;
}

} // namespace rs
