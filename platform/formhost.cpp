#include "formhost.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

#include "controls_p.h"
#include "cursors_p.h"
#include "graphics.h"
#include "modalguard_p.h"
#include "qt_p.h"
#include "qtapp.h"

namespace rs {

namespace {

std::function<void(TFormHost&)>& FormHostAutomation() {
    static std::function<void(TFormHost&)> handler;
    return handler;
}

TMouseButton ButtonOf(Qt::MouseButton B) {
    if (B == Qt::RightButton)
        return TMouseButton::mbRight;
    if (B == Qt::MiddleButton)
        return TMouseButton::mbMiddle;
    return TMouseButton::mbLeft;
}

TShiftState ShiftOf(Qt::KeyboardModifiers M, Qt::MouseButtons Buttons) {
    TShiftState s = QtModifiersToShiftState(M);
    if (Buttons & Qt::LeftButton)
        s.Include(TShiftStateItem::ssLeft);
    if (Buttons & Qt::RightButton)
        s.Include(TShiftStateItem::ssRight);
    if (Buttons & Qt::MiddleButton)
        s.Include(TShiftStateItem::ssMiddle);
    return s;
}

// A painted box: the owner paints on a class-library bitmap.
class TPaintBox : public QWidget {
  public:
    TPaintBox(TFormControl& Control, std::function<void(std::function<void()>)> Guard, QWidget* Parent)
        : QWidget(Parent), fControl(Control), fGuard(std::move(Guard)) {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
    }
    // Press with the given button and modifiers (the widget's own handler and automation).
    void Press(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) {
        fGuard([&] {
            if (fControl.OnMouseDown)
                fControl.OnMouseDown(Button, Shift, X, Y);
            if (fControl.OnClick)
                fControl.OnClick();
        });
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (width() <= 0 || height() <= 0)
            return;
        TBitmap bmp(width(), height(), TPixelFormat::pf24bit);
        bmp.Canvas()->Brush().SetColor(clBtnFace);
        bmp.Canvas()->FillRect(TRect{0, 0, width(), height()});
        fGuard([&] {
            if (fControl.OnPaint)
                fControl.OnPaint(*bmp.Canvas(), width(), height());
        });
        QPainter p(this);
        p.drawImage(0, 0, TBitmapAccess::ToImage32(bmp));
    }
    void mousePressEvent(QMouseEvent* e) override {
        const QPoint pt = e->position().toPoint();
        Press(ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()), pt.x(), pt.y());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint pt = e->position().toPoint();
        fGuard([&] {
            if (fControl.OnMouseMove)
                fControl.OnMouseMove(ShiftOf(e->modifiers(), e->buttons()), pt.x(), pt.y());
        });
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QPoint pt = e->position().toPoint();
        fGuard([&] {
            if (fControl.OnMouseUp)
                fControl.OnMouseUp(ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()), pt.x(),
                                   pt.y());
        });
    }
    void wheelEvent(QWheelEvent* e) override {
        const QPoint pt = e->position().toPoint();
        const int32_t delta = e->angleDelta().y();
        e->accept();
        if (delta == 0)
            return;
        fGuard([&] {
            if (fControl.OnMouseWheel)
                fControl.OnMouseWheel(delta, ShiftOf(e->modifiers(), e->buttons()), pt.x(), pt.y());
        });
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        if (e->isAutoRepeat())
            return;
        fGuard([&] {
            if (fControl.OnKeyUp)
                fControl.OnKeyUp(QtKeyToVirtualKey(e->key()), QtModifiersToShiftState(e->modifiers()));
        });
    }

  private:
    TFormControl& fControl;
    std::function<void(std::function<void()>)> fGuard;
};

class TClientArea : public QWidget {
  public:
    using QWidget::QWidget;
    std::function<void(int, int)> OnResized;
    // The owner's background (nullptr: none); Guard runs it.
    const std::function<void(TCanvas&, int32_t, int32_t)>* Background = nullptr;
    std::function<void(std::function<void()>)> Guard;

  protected:
    void paintEvent(QPaintEvent*) override {
        if (!Background || !*Background || width() <= 0 || height() <= 0)
            return;
        TBitmap bmp(width(), height(), TPixelFormat::pf24bit);
        bmp.Canvas()->Brush().SetColor(clBtnFace);
        bmp.Canvas()->FillRect(TRect{0, 0, width(), height()});
        Guard([&] { (*Background)(*bmp.Canvas(), width(), height()); });
        QPainter p(this);
        p.drawImage(0, 0, TBitmapAccess::ToImage32(bmp));
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (OnResized)
            OnResized(e->size().width(), e->size().height());
    }
};

QRect BoundsToQRect(const TRect& R) {
    return QRect(R.Left, R.Top, std::max(R.Width(), 0), std::max(R.Height(), 0));
}

} // namespace

struct TFormHost::Impl : TModalGuard {
    TFormHost* owner = nullptr;
    QPointer<TClientArea> area;
    QPointer<QTabWidget> pages;
    std::vector<QWidget*> tabWidgets;
    std::map<std::string, QPointer<QWidget>> widgets;
    std::map<std::string, TFormControl*> records;
    // The class-library controls placed in the window, and their parents' stand-ins.
    std::vector<TWinControl*> borrowed;
    std::map<QWidget*, std::unique_ptr<TWinControl>> parents;
    bool settingUp = false;

    TWinControl* ParentControl(QWidget* W) {
        auto& p = parents[W];
        if (!p)
            p = WrapWidget(W);
        return p.get();
    }
    // Every borrowed control leaves the window before the window goes.
    void GiveBack() {
        for (TWinControl* c : borrowed)
            c->SetParent(nullptr);
        borrowed.clear();
        parents.clear();
    }

    std::function<void(std::function<void()>)> Guarder() {
        return [this](std::function<void()> f) { Guard(f); };
    }
    QWidget* ParentOf(const TFormControl& C) {
        if (C.Parent.empty())
            return area;
        for (size_t i = 0; i < owner->Tabs.size(); ++i)
            if (owner->Tabs[i].Name == C.Parent)
                return tabWidgets[i];
        auto it = widgets.find(C.Parent);
        return it != widgets.end() && it->second ? it->second.data() : area.data();
    }
    QWidget* Make(TFormControl& C, QWidget* Parent);
    void Apply(const TFormControl& C, QWidget* W);
    void ApplyTabs();
    void Changed(TFormControl& C) {
        Guard([&] {
            if (C.OnChange)
                C.OnChange();
        });
    }
};

QWidget* TFormHost::Impl::Make(TFormControl& C, QWidget* Parent) {
    QWidget* w = nullptr;
    TFormControl* c = &C;
    switch (C.Kind) {
    case TFormControlKind::fckLabel:
        w = new QLabel(Parent);
        break;
    case TFormControlKind::fckEdit: {
        auto* e = new QLineEdit(Parent);
        QObject::connect(e, &QLineEdit::textEdited, e, [this, c](const QString& t) {
            c->Text = t.toStdString();
            Changed(*c);
        });
        w = e;
        break;
    }
    case TFormControlKind::fckSpinEdit: {
        auto* s = new QSpinBox(Parent);
        QObject::connect(s, &QSpinBox::textChanged, s, [this, c, s](const QString&) {
            c->Text = s->cleanText().toStdString();
            c->Position = s->value();
            Changed(*c);
        });
        w = s;
        break;
    }
    case TFormControlKind::fckComboBox: {
        auto* b = new QComboBox(Parent);
        QObject::connect(b, &QComboBox::currentIndexChanged, b, [this, c](int i) {
            c->ItemIndex = i;
            Changed(*c);
        });
        w = b;
        break;
    }
    case TFormControlKind::fckCheckBox: {
        auto* b = new QCheckBox(Parent);
        QObject::connect(b, &QCheckBox::toggled, b, [this, c](bool on) {
            c->Checked = on;
            Changed(*c);
        });
        w = b;
        break;
    }
    case TFormControlKind::fckButton: {
        auto* b = new QPushButton(Parent);
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, b, [this, c] {
            Guard([&] {
                if (c->OnClick)
                    c->OnClick();
            });
            if (c->ModalResult != TModalResult::mrNone && dialog) {
                if (c->ModalResult == TModalResult::mrOk)
                    dialog->accept();
                else
                    dialog->reject();
            }
        });
        w = b;
        break;
    }
    case TFormControlKind::fckTrackBar: {
        auto* s = new QSlider(Qt::Horizontal, Parent);
        s->setTickPosition(QSlider::TicksBelow);
        QObject::connect(s, &QSlider::valueChanged, s, [this, c](int v) {
            c->Position = v;
            Changed(*c);
        });
        w = s;
        break;
    }
    case TFormControlKind::fckGroupBox:
        w = new QGroupBox(Parent);
        break;
    case TFormControlKind::fckProgressBar:
        w = new QProgressBar(Parent);
        break;
    case TFormControlKind::fckPaintBox:
        w = new TPaintBox(C, Guarder(), Parent);
        break;
    case TFormControlKind::fckWinControl:
        if (!C.WinControl)
            return nullptr;
        C.WinControl->SetParent(ParentControl(Parent));
        borrowed.push_back(C.WinControl);
        w = C.WinControl->Impl().Widget.data();
        break;
    }
    w->setObjectName(QString::fromStdString(C.Name));
    return w;
}

void TFormHost::Impl::Apply(const TFormControl& C, QWidget* W) {
    const QSignalBlocker block(W);
    W->setGeometry(BoundsToQRect(C.Bounds));
    W->setVisible(C.Visible);
    W->setEnabled(C.Enabled);
    W->setToolTip(QString::fromStdString(C.Hint));
    const QString caption = QString::fromStdString(C.Caption);
    switch (C.Kind) {
    case TFormControlKind::fckLabel:
        static_cast<QLabel*>(W)->setText(caption);
        break;
    case TFormControlKind::fckEdit: {
        auto* e = static_cast<QLineEdit*>(W);
        const QString t = QString::fromStdString(C.Text);
        if (e->text() != t)
            e->setText(t);
        break;
    }
    case TFormControlKind::fckSpinEdit: {
        auto* s = static_cast<QSpinBox*>(W);
        s->setRange(C.Min, C.Max);
        s->setValue(std::clamp(C.Position, C.Min, C.Max));
        break;
    }
    case TFormControlKind::fckComboBox: {
        auto* b = static_cast<QComboBox*>(W);
        QStringList items;
        for (const std::string& s : C.Items)
            items << QString::fromStdString(s);
        QStringList have;
        for (int i = 0; i < b->count(); ++i)
            have << b->itemText(i);
        if (have != items) {
            b->clear();
            b->addItems(items);
        }
        b->setCurrentIndex(C.ItemIndex < static_cast<int32_t>(C.Items.size()) ? C.ItemIndex : -1);
        break;
    }
    case TFormControlKind::fckCheckBox:
        static_cast<QCheckBox*>(W)->setText(caption);
        static_cast<QCheckBox*>(W)->setChecked(C.Checked);
        break;
    case TFormControlKind::fckButton:
        static_cast<QPushButton*>(W)->setText(caption);
        static_cast<QPushButton*>(W)->setDefault(C.Default);
        break;
    case TFormControlKind::fckTrackBar: {
        auto* s = static_cast<QSlider*>(W);
        s->setRange(C.Min, C.Max);
        s->setSingleStep(C.LineSize);
        s->setPageStep(C.PageSize);
        s->setTickInterval(std::max((C.Max - C.Min) / 10, 1));
        s->setValue(C.Position);
        break;
    }
    case TFormControlKind::fckGroupBox:
        static_cast<QGroupBox*>(W)->setTitle(caption);
        break;
    case TFormControlKind::fckProgressBar: {
        auto* p = static_cast<QProgressBar*>(W);
        p->setRange(C.Min, C.Max);
        p->setValue(C.Position);
        break;
    }
    case TFormControlKind::fckPaintBox:
        W->setCursor(QtCursorOf(C.Cursor));
        W->update();
        break;
    case TFormControlKind::fckWinControl:
        C.WinControl->SetBounds(C.Bounds.Left, C.Bounds.Top, std::max(C.Bounds.Width(), 0),
                                std::max(C.Bounds.Height(), 0));
        C.WinControl->SetVisible(C.Visible);
        break;
    }
}

void TFormHost::Impl::ApplyTabs() {
    if (!pages)
        return;
    const QSignalBlocker block(pages);
    pages->setGeometry(BoundsToQRect(owner->PageBounds));
    pages->setVisible(owner->PagesVisible && !owner->Tabs.empty());
    for (size_t i = 0; i < owner->Tabs.size(); ++i) {
        pages->setTabText(static_cast<int>(i), QString::fromStdString(owner->Tabs[i].Caption));
        pages->setTabVisible(static_cast<int>(i), owner->Tabs[i].Visible);
    }
    if (owner->ActiveTab >= 0 && owner->ActiveTab < static_cast<int32_t>(owner->Tabs.size()))
        pages->setCurrentIndex(owner->ActiveTab);
}

TFormHost::TFormHost() : fImpl(std::make_unique<Impl>()) {
    fImpl->owner = this;
}

TFormHost::~TFormHost() = default;

void TFormHost::SetAutomation(std::function<void(TFormHost&)> Handler) {
    FormHostAutomation() = std::move(Handler);
}

bool TFormHost::Showing() const {
    return fImpl->Showing();
}

TModalResult TFormHost::ShowModal() {
    const bool headless = NoUserCanAnswer();
    const auto automation = FormHostAutomation();
    if (headless && !automation)
        return TModalResult::mrCancel; // nobody could answer

    QDialog dlg;
    TModalGuard::PrepareDialog(dlg, Caption);
    dlg.setSizeGripEnabled(true);
    if (Font)
        dlg.setFont(ToQFont(*Font));
    fImpl->dialog = &dlg; // the controls' handlers built below may look at the window
    // Borrowed controls leave the window before it is destroyed, also when an exception passes.
    struct TGiveBack {
        Impl* I;
        ~TGiveBack() { I->GiveBack(); }
    } giveBack{fImpl.get()};
    fImpl->settingUp = true;
    auto* area = new TClientArea(&dlg);
    fImpl->area = area;
    area->Background = &OnPaintBackground;
    area->Guard = fImpl->Guarder();
    area->setGeometry(0, 0, ClientWidth, ClientHeight);
    fImpl->tabWidgets.clear();
    if (!Tabs.empty()) {
        auto* pages = new QTabWidget(area);
        pages->setObjectName(QStringLiteral("PageControl1"));
        for (const TFormTab& t : Tabs) {
            auto* page = new QWidget(pages);
            page->setObjectName(QString::fromStdString(t.Name));
            pages->addTab(page, QString::fromStdString(t.Caption));
            fImpl->tabWidgets.push_back(page);
        }
        QObject::connect(pages, &QTabWidget::currentChanged, pages, [this](int i) {
            const int32_t old = ActiveTab;
            ActiveTab = i;
            fImpl->Guard([&] {
                if (OnTabChange)
                    OnTabChange(old);
            });
        });
        fImpl->pages = pages;
    }
    // Parents first: group boxes before what they hold (the list's order otherwise).
    fImpl->widgets.clear();
    fImpl->records.clear();
    std::vector<TFormControl*> pending = Controls;
    while (!pending.empty()) {
        std::vector<TFormControl*> later;
        for (TFormControl* c : pending) {
            const bool parentReady =
                c->Parent.empty() || fImpl->widgets.count(c->Parent) != 0 ||
                std::any_of(Tabs.begin(), Tabs.end(), [&](const TFormTab& t) { return t.Name == c->Parent; });
            const bool parentKnown =
                parentReady || std::any_of(pending.begin(), pending.end(),
                                           [&](const TFormControl* o) { return o->Name == c->Parent; });
            if (!parentReady && parentKnown) {
                later.push_back(c);
                continue;
            }
            QWidget* w = fImpl->Make(*c, fImpl->ParentOf(*c));
            if (!w)
                continue;
            fImpl->widgets[c->Name] = w;
            fImpl->records[c->Name] = c;
        }
        if (later.size() == pending.size())
            break; // a cycle of parents: leave them out
        pending = std::move(later);
    }
    dlg.setMinimumSize(MinClientWidth, MinClientHeight);
    dlg.resize(ClientWidth, ClientHeight);
    area->OnResized = [this](int W, int H) {
        ClientWidth = W;
        ClientHeight = H;
        fImpl->Guard([&] {
            if (OnResize)
                OnResize(W, H, !fImpl->settingUp);
        });
        SyncAll();
    };
    SyncAll();
    TModalGuard::CenterOnScreen(dlg, QSize(ClientWidth, ClientHeight));
    // The client area follows the dialog's size.
    class TFollow : public QObject {
      public:
        TFollow(QDialog* D, QWidget* A) : QObject(D), fArea(A) { D->installEventFilter(this); }
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize)
                fArea->resize(static_cast<QResizeEvent*>(e)->size());
            return false;
        }

      private:
        QWidget* fArea;
    };
    new TFollow(&dlg, area);
    const bool accepted = fImpl->Exec(dlg, [this, automation] {
        fImpl->settingUp = false;
        if (OnShow)
            OnShow();
        if (automation)
            automation(*this);
    });
    fImpl->GiveBack();
    fImpl->area = nullptr;
    fImpl->pages = nullptr;
    fImpl->widgets.clear();
    fImpl->records.clear();
    fImpl->tabWidgets.clear();
    fImpl->RethrowPending();
    return accepted ? TModalResult::mrOk : TModalResult::mrCancel;
}

void TFormHost::Close(TModalResult Result) {
    fImpl->Close(Result == TModalResult::mrOk);
}

void TFormHost::Sync(const TFormControl& Control) {
    auto it = fImpl->widgets.find(Control.Name);
    if (it != fImpl->widgets.end() && it->second)
        fImpl->Apply(Control, it->second);
}

void TFormHost::SyncAll() {
    if (!fImpl->dialog)
        return;
    fImpl->dialog->setWindowTitle(QString::fromStdString(Caption));
    fImpl->ApplyTabs();
    for (auto& [name, w] : fImpl->widgets)
        if (w)
            fImpl->Apply(*fImpl->records[name], w);
}

TPoint TFormHost::ClientOrigin(const TFormControl& Control) const {
    auto it = fImpl->widgets.find(Control.Name);
    if (it == fImpl->widgets.end() || !it->second)
        return TPoint{0, 0};
    const QPoint p = it->second->mapToGlobal(QPoint(0, 0));
    return TPoint{p.x(), p.y()};
}

bool TFormHost::Grab(TBitmap& Into) const {
    if (!fImpl->area)
        return false;
    const QImage img = fImpl->area->grab().toImage().convertToFormat(QImage::Format_RGB32);
    TBitmapAccess::AssignImage(Into, img, TPixelFormat::pf24bit);
    return true;
}

namespace {
template <typename W> W* Find(const std::map<std::string, QPointer<QWidget>>& M, const std::string& Name) {
    auto it = M.find(Name);
    return it == M.end() ? nullptr : qobject_cast<W*>(it->second.data());
}
} // namespace

void TFormHost::UserSetText(const std::string& Name, const std::string& Text) {
    if (auto* e = Find<QLineEdit>(fImpl->widgets, Name)) {
        e->setFocus();
        e->selectAll();
        e->insert(QString::fromStdString(Text)); // as typed: raises textEdited
    } else if (auto* s = Find<QSpinBox>(fImpl->widgets, Name)) {
        bool ok = false;
        const int v = QString::fromStdString(Text).toInt(&ok);
        if (ok)
            s->setValue(v);
    }
}

void TFormHost::UserSetItemIndex(const std::string& Name, int32_t Index) {
    if (auto* b = Find<QComboBox>(fImpl->widgets, Name))
        b->setCurrentIndex(Index);
}

void TFormHost::UserSetChecked(const std::string& Name, bool Checked) {
    if (auto* b = Find<QCheckBox>(fImpl->widgets, Name))
        if (b->isChecked() != Checked)
            b->click();
}

void TFormHost::UserSetPosition(const std::string& Name, int32_t Position) {
    if (auto* s = Find<QSlider>(fImpl->widgets, Name))
        s->setValue(Position);
}

void TFormHost::UserClick(const std::string& Name) {
    if (auto* b = Find<QPushButton>(fImpl->widgets, Name))
        b->click();
}

void TFormHost::UserMouseDown(const std::string& Name, TMouseButton Button, const TShiftState& Shift) {
    auto it = fImpl->widgets.find(Name);
    if (it == fImpl->widgets.end() || !it->second)
        return;
    if (auto* box = dynamic_cast<TPaintBox*>(it->second.data()))
        box->Press(Button, Shift, 1, 1);
}

void TFormHost::UserSelectTab(int32_t Index) {
    if (fImpl->pages)
        fImpl->pages->setCurrentIndex(Index);
}

void TFormHost::UserResize(int32_t W, int32_t H) {
    if (fImpl->dialog)
        fImpl->dialog->resize(W, H);
}

bool TFormHost::UserSees(const std::string& Name) const {
    auto it = fImpl->widgets.find(Name);
    return it != fImpl->widgets.end() && it->second && it->second->isVisible();
}

} // namespace rs
