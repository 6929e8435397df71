/*
 * Wraps Qt widgets as the class library's standard controls: labels, buttons, check boxes, tabs,
 * tool bars, status bars, scroll bars, text views and pictures. A constructor hands its Qt widget
 * to TWinControl, and methods fetch it back with As and read or write it directly, so most
 * captions and values live in Qt alone. User input arrives as Qt signals or filtered events and
 * reaches the OnClick and OnChange handlers through Guarded. Where a change from code must not
 * look like one from the user, a flag such as fSetting or fFromCode is held around the Qt call.
 * Tool buttons also keep a down state of their own and can follow an action.
 */
#include "stdctrls.h"

#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "actions_p.h"
#include "classes.h"
#include "controls_p.h"
#include "forms.h"
#include "menus.h"
#include "qtapp.h"
#include "rtfreader.h"
#include "rtlconsts.h"
#include "syscolors.h"

namespace rs {

namespace {

// Qt needs its application object before the first widget is constructed, so it is ensured here,
// inside the constructors' base initialisers, before any constructor body runs.
template <class W> W* MakeStdWidget() {
    EnsureGuiApplication();
    return new W();
}

// The cast gives null when the widget is of another class, so W has to be the class, or a base of
// it, that the control's constructor created.
template <class W> W* As(const TWinControl& C) {
    return qobject_cast<W*>(C.Impl().Widget.data());
}

QString QStr(const std::string& S) {
    return QString::fromStdString(S);
}

// The colour is resolved to plain RGB first, then taken apart with red in the lowest byte:
// 0xFF8040 becomes red 0x40, green 0x80, blue 0xFF.
QColor StdQColor(TColor C) {
    const TColor rgb = ColorToRGB(C);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// Pixels holds one 32-bit ARGB value per pixel, rows from the top without padding. A glyph with no
// size or too few pixels gives a null pixmap instead of a read past the end: 16 x 16 needs at
// least 256 entries.
QPixmap GlyphPixmap(const TGlyph& G) {
    if (G.Width <= 0 || G.Height <= 0 ||
        G.Pixels.size() < static_cast<size_t>(G.Width) * static_cast<size_t>(G.Height))
        return {};
    QImage img(G.Width, G.Height, QImage::Format_ARGB32);
    for (int32_t y = 0; y < G.Height; ++y)
        std::memcpy(img.scanLine(y), G.Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(G.Width),
                    static_cast<size_t>(G.Width) * 4);
    return QPixmap::fromImage(img);
}

// A panel's clicks.
class TPanelClickFilter : public QObject {
  public:
    explicit TPanelClickFilter(TPanel* P) : fPanel(P) {}
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(E)->button() == Qt::LeftButton) {
            Guarded([this] { fPanel->Click(); });
            return true;
        }
        return false;
    }

  private:
    TPanel* fPanel;
};

} // namespace

// ---------------------------------------------------------------------------------------

TLabel::TLabel(TComponent* AOwner)
    : TWinControl(AOwner, std::make_unique<TWidgetImpl>(MakeStdWidget<QLabel>())) {}

std::string TLabel::Caption() const {
    return As<QLabel>(*this)->text().toStdString();
}
void TLabel::SetCaption(const std::string& V) {
    As<QLabel>(*this)->setText(QStr(V));
}
void TLabel::SetAlignment(TTextAlign V) {
    As<QLabel>(*this)->setAlignment(V == TTextAlign::taCenter         ? Qt::AlignCenter
                                    : V == TTextAlign::taRightJustify ? (Qt::AlignRight | Qt::AlignVCenter)
                                                                      : (Qt::AlignLeft | Qt::AlignVCenter));
}
void TLabel::SetWordWrap(bool V) {
    As<QLabel>(*this)->setWordWrap(V);
}
// The sign of Height makes no difference here: -11 and 11 both give 11 pixels, and 0 keeps the
// default size of the new QFont. The colour goes in through a copy of the label's palette, so its
// other colour roles stay as they are.
void TLabel::SetFont(const std::string& Name, int32_t Height, bool Bold, TColor Color) {
    QLabel* l = As<QLabel>(*this);
    QFont f(QStr(Name));
    if (Height < 0)
        f.setPixelSize(-Height);
    else if (Height > 0)
        f.setPixelSize(Height);
    f.setBold(Bold);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, StdQColor(Color));
    l->setPalette(p);
}

// ---------------------------------------------------------------------------------------

TButton::TButton(TComponent* AOwner)
    : TWinControl(AOwner, std::make_unique<TWidgetImpl>(MakeStdWidget<QPushButton>())) {
    QObject::connect(As<QPushButton>(*this), &QPushButton::clicked, As<QPushButton>(*this),
                     [this] { Guarded([this] { Click(); }); });
}
std::string TButton::Caption() const {
    return As<QPushButton>(*this)->text().toStdString();
}
void TButton::SetCaption(const std::string& V) {
    As<QPushButton>(*this)->setText(QStr(V));
}
// OnClick runs before fModalResult is read, so a change the handler makes to it still counts. A
// non-zero result goes to the nearest form up the parent chain only; without such a form nothing
// more happens.
void TButton::Click() {
    if (OnClick)
        OnClick(this);
    if (fModalResult != 0) {
        for (TWinControl* p = Parent(); p; p = p->Parent()) {
            if (auto* f = dynamic_cast<TCustomForm*>(p)) {
                f->SetModalResult(static_cast<TModalResult>(fModalResult));
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* AOwner)
    : TWinControl(AOwner, std::make_unique<TWidgetImpl>(MakeStdWidget<QCheckBox>())) {
    // The toggled signal also fires for setChecked from code. fSetting keeps that case out,
    // because SetChecked calls OnClick itself and the handler would otherwise run twice.
    QObject::connect(As<QCheckBox>(*this), &QCheckBox::toggled, As<QCheckBox>(*this), [this](bool) {
        if (!fSetting && OnClick && !IsDestroying())
            Guarded([this] { OnClick(this); });
    });
}
std::string TCheckBox::Caption() const {
    return As<QCheckBox>(*this)->text().toStdString();
}
void TCheckBox::SetCaption(const std::string& V) {
    // The class library's "&&" is one ampersand; Qt shows "&&" as one too.
    As<QCheckBox>(*this)->setText(QStr(V));
}
bool TCheckBox::Checked() const {
    return As<QCheckBox>(*this)->isChecked();
}
// A real change from code reports OnClick just as the user's click does, but directly and not
// through Guarded. Setting the present state again does nothing, which also ends a handler that
// repeats the same value.
void TCheckBox::SetChecked(bool V) {
    if (V == Checked())
        return;
    fSetting = true;
    As<QCheckBox>(*this)->setChecked(V);
    fSetting = false;
    if (OnClick)
        OnClick(this);
}
void TCheckBox::Click() {
    SetChecked(!Checked());
}

// ---------------------------------------------------------------------------------------

TPanel::TPanel(TComponent* AOwner)
    : TWinControl(AOwner, std::make_unique<TWidgetImpl>(MakeStdWidget<QLabel>())) {
    QLabel* l = As<QLabel>(*this);
    l->setAlignment(Qt::AlignCenter);
    l->setAutoFillBackground(true);
    l->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* clicks = new TPanelClickFilter(this);
    // The widget owns the filter, so the two are destroyed together.
    clicks->setParent(Impl().Widget);
    Impl().Widget->installEventFilter(clicks);
    SetColor(clBtnFace);
}
std::string TPanel::Caption() const {
    return As<QLabel>(*this)->text().toStdString();
}
void TPanel::SetCaption(const std::string& V) {
    As<QLabel>(*this)->setText(QStr(V));
}
// clNone switches the background fill off, so what lies behind the panel shows through. The
// palette then keeps its earlier background colour, unused until a real colour is set.
void TPanel::SetColor(TColor V) {
    fColor = V;
    QLabel* l = As<QLabel>(*this);
    l->setAutoFillBackground(V != clNone);
    QPalette p = l->palette();
    if (V != clNone)
        p.setColor(QPalette::Window, StdQColor(V));
    l->setPalette(p);
    l->update();
}
void TPanel::SetBevel(bool Raised) {
    As<QLabel>(*this)->setFrameStyle(Raised ? (QFrame::Panel | QFrame::Raised) : QFrame::NoFrame);
}
void TPanel::Click() {
    if (OnClick)
        OnClick(this);
}

// ---------------------------------------------------------------------------------------

TGroupBox::TGroupBox(TComponent* AOwner)
    : TWinControl(AOwner, std::make_unique<TWidgetImpl>(MakeStdWidget<QGroupBox>())) {}
std::string TGroupBox::Caption() const {
    return As<QGroupBox>(*this)->title().toStdString();
}
void TGroupBox::SetCaption(const std::string& V) {
    As<QGroupBox>(*this)->setTitle(QStr(V));
}

// ---------------------------------------------------------------------------------------

TTabSheet::TTabSheet(TComponent* AOwner, TPageControl* PageControl)
    : TWinControl(AOwner), fPageControl(PageControl) {
    // The page registers itself with its page control, which adds the tab at once; a caption set
    // later reaches the tab through SetCaption.
    if (fPageControl)
        fPageControl->AddPage(this);
}
void TTabSheet::SetCaption(const std::string& V) {
    fCaption = V;
    if (fPageControl) {
        QTabWidget* t = As<QTabWidget>(*fPageControl);
        const int i = t->indexOf(Impl().Widget);
        if (i >= 0)
            t->setTabText(i, QStr(V));
    }
}
// The position in the page control's list, found by comparing pointers; -1 without a page control
// or when the list does not hold this sheet.
int32_t TTabSheet::PageIndex() const {
    if (!fPageControl)
        return -1;
    for (int32_t i = 0; i < fPageControl->PageCount(); ++i)
        if (fPageControl->Pages(i) == this)
            return i;
    return -1;
}

TPageControl::TPageControl(TComponent* AOwner)
    : TWinControl(AOwner, std::make_unique<TWidgetImpl>(MakeStdWidget<QTabWidget>())) {
    QObject::connect(As<QTabWidget>(*this), &QTabWidget::currentChanged, As<QTabWidget>(*this), [this](int) {
        // Tab sheets destroyed with their window change the page: no event then.
        if (!fFromCode && OnChange && !IsDestroying())
            Guarded([this] { OnChange(this); });
    });
}
// The list and Qt's tabs must stay in the same order, because ActivePage uses Qt's tab index as an
// index into fPages. The first tab added becomes current and makes Qt signal a change; fFromCode
// keeps that from reaching OnChange.
void TPageControl::AddPage(TTabSheet* Page) {
    fFromCode = true;
    fPages.push_back(Page);
    As<QTabWidget>(*this)->addTab(Page->Impl().Widget, QStr(Page->Caption()));
    fFromCode = false;
}
TTabSheet* TPageControl::ActivePage() const {
    const int32_t i = ActivePageIndex();
    return i >= 0 && i < PageCount() ? fPages[static_cast<size_t>(i)] : nullptr;
}
int32_t TPageControl::ActivePageIndex() const {
    return As<QTabWidget>(*this)->currentIndex();
}
// A page that is not in the list, null included, leaves the active page as it is.
void TPageControl::SetActivePage(TTabSheet* Page) {
    for (int32_t i = 0; i < PageCount(); ++i)
        if (fPages[static_cast<size_t>(i)] == Page)
            SetActivePageIndex(i);
}
// Changes the page silently: with fFromCode set, the currentChanged handler skips OnChange. An
// index out of range is ignored.
void TPageControl::SetActivePageIndex(int32_t Index) {
    if (Index < 0 || Index >= PageCount())
        return;
    fFromCode = true;
    As<QTabWidget>(*this)->setCurrentIndex(Index);
    fFromCode = false;
}
// Unlike SetActivePageIndex this leaves fFromCode unset, so OnChange runs as it does when the user
// picks a tab. Choosing the page already active is no change and gives no event.
void TPageControl::SelectPage(int32_t Index) {
    if (Index < 0 || Index >= PageCount() || Index == ActivePageIndex())
        return;
    As<QTabWidget>(*this)->setCurrentIndex(Index);
}

// ---------------------------------------------------------------------------------------

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner) {
    auto* layout = new QHBoxLayout(Impl().Widget);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(1);
    // The stretch stays the last item of the layout and takes the spare width, which keeps the
    // buttons packed at the left.
    layout->addStretch(1);
}

// Buttons can outlive the bar. Clearing their pointer keeps their destructors from erasing
// themselves out of a list that is gone; a button that goes first takes itself off the list.
TToolBar::~TToolBar() {
    for (TToolButton* b : fButtons)
        b->fToolBar = nullptr;
}

void TToolBar::SetUpdatesEnabled(bool V) {
    Impl().Widget->setUpdatesEnabled(V);
}

int32_t TToolBar::PreferredWidth() const {
    QWidget* w = Impl().Widget;
    // The layout is brought up to date first, so that the width counts buttons added, hidden or
    // changed since the last time it was laid out.
    w->layout()->activate();
    return w->layout()->sizeHint().width();
}

TToolButton::TToolButton(TComponent* AOwner, TToolBar* ToolBar, TToolButtonStyle Style)
    : TWinControl(AOwner, std::make_unique<TWidgetImpl>(MakeStdWidget<QToolButton>())), fToolBar(ToolBar),
      fStyle(Style) {
    QToolButton* b = As<QToolButton>(*this);
    b->setAutoRaise(true);
    if (fToolBar) {
        SetParent(fToolBar);
        fToolBar->fButtons.push_back(this);
        auto* layout = static_cast<QHBoxLayout*>(fToolBar->Impl().Widget->layout());
        // Inserts before the closing stretch: with two buttons and the stretch the count is 3, so
        // the new button goes in at index 2, after both. The order on screen thus matches
        // fButtons, on which the grouping in SetDown relies.
        layout->insertWidget(layout->count() - 1, b);
        b->setToolButtonStyle(fToolBar->ShowCaptions() ? Qt::ToolButtonTextUnderIcon
                                                       : Qt::ToolButtonIconOnly);
        b->setIconSize(QSize(fToolBar->IconSize(), fToolBar->IconSize()));
    }
    // A separator is a disabled button 8 pixels wide, so it takes no clicks. Not being a check
    // button, it also ends a group.
    if (Style == TToolButtonStyle::tbsSeparator) {
        b->setEnabled(false);
        b->setFixedWidth(8);
    }
    // A drop-down button shows Down pressed too (the mode its menu chooses is on).
    b->setCheckable(Style == TToolButtonStyle::tbsCheck || Style == TToolButtonStyle::tbsDropDown);
    QObject::connect(b, &QToolButton::clicked, b, [this](bool) {
        // Qt toggled a check button already; the group's rule decides the state.
        if (fStyle == TToolButtonStyle::tbsCheck || fStyle == TToolButtonStyle::tbsDropDown)
            As<QToolButton>(*this)->setChecked(fDown);
        Guarded([this] { Click(); });
    });
}
TToolButton::~TToolButton() {
    if (fToolBar)
        std::erase(fToolBar->fButtons, this);
}
// Setting the hint to its own value rebuilds the tool tip with the new shortcut text.
void TToolButton::SetShortCutText(const std::string& V) {
    fShortCutText = V;
    SetHint(Hint());
}
// The hint "Open" with the shortcut "Ctrl+O" gives "Open (Ctrl+O)"; when one of them is empty the
// other stands alone, without brackets.
std::string TToolButton::ToolTip() const {
    if (fShortCutText.empty())
        return Hint();
    return Hint().empty() ? fShortCutText : Hint() + " (" + fShortCutText + ")";
}
void TToolButton::SetHint(const std::string& V) {
    TWinControl::SetHint(V);
    As<QToolButton>(*this)->setToolTip(QStr(ToolTip()));
}
void TToolButton::SetCaption(const std::string& V) {
    fCaption = V;
    As<QToolButton>(*this)->setText(QStr(V));
}
void TToolButton::ApplyDown() {
    if (fStyle == TToolButtonStyle::tbsCheck || fStyle == TToolButtonStyle::tbsDropDown)
        As<QToolButton>(*this)->setChecked(fDown);
}
// fDown is the real state and Qt's checked state follows it. Pressing a grouped button releases
// its neighbours; releasing one leaves them alone, and OnClick is not called from here.
void TToolButton::SetDown(bool V) {
    fDown = V;
    ApplyDown();
    if (!V || !fGrouped || !fToolBar)
        return;
    // The group: the grouped check buttons next to this one.
    auto& all = fToolBar->fButtons;
    const auto self = std::find(all.begin(), all.end(), this);
    if (self == all.end())
        return;
    auto inGroup = [](TToolButton* b) { return b->fGrouped && b->fStyle == TToolButtonStyle::tbsCheck; };
    // The group runs on in both directions until the first button that is not a grouped check
    // button. With four such buttons, a separator and two more, pressing the second releases the
    // first, third and fourth, while the two beyond the separator keep their state.
    for (auto it = self + 1; it != all.end() && inGroup(*it); ++it) {
        (*it)->fDown = false;
        (*it)->ApplyDown();
    }
    // Looks at the button before the current one and only then steps back, so the iterator never
    // passes the start of the list.
    for (auto it = self; it != all.begin() && inGroup(*(it - 1));) {
        --it;
        (*it)->fDown = false;
        (*it)->ApplyDown();
    }
}
void TToolButton::SetIndeterminate(bool V) {
    fIndeterminate = V;
    As<QToolButton>(*this)->setStyleSheet(V ? QStringLiteral("color: gray") : QString());
}
void TToolButton::SetDropdownMenu(TPopupMenu* V) {
    fDropdownMenu = V;
    QToolButton* b = As<QToolButton>(*this);
    if (V && fStyle == TToolButtonStyle::tbsDropDown) {
        b->setPopupMode(QToolButton::MenuButtonPopup);
        // The menu is built when it opens, from the items as they are then.
        auto* m = new QMenu(b);
        QObject::connect(m, &QMenu::aboutToShow, m, [this, m] {
            m->clear();
            if (!fDropdownMenu)
                return;
            // OnPopup runs before the items are read, so whatever it adds, removes or disables
            // already shows in this opening of the menu.
            if (fDropdownMenu->OnPopup)
                Guarded([this] { fDropdownMenu->OnPopup(fDropdownMenu); });
            TMenuItem& items = fDropdownMenu->Items();
            for (int32_t i = 0; i < items.Count(); ++i) {
                TMenuItem* it = items.Items(i);
                if (it->IsLine()) {
                    m->addSeparator();
                    continue;
                }
                QAction* a = m->addAction(QStr(it->Caption()));
                a->setEnabled(it->Enabled());
                // An item gets a check mark only if it is checked now. The mark is not toggled
                // here for later: the next opening reads the items anew.
                a->setCheckable(it->Checked());
                a->setChecked(it->Checked());
                QObject::connect(a, &QAction::triggered, a, [it](bool) { Guarded([it] { it->Click(); }); });
            }
        });
        b->setMenu(m);
    }
}
void TToolButton::SetGlyph(const TGlyph& G) {
    As<QToolButton>(*this)->setIcon(QIcon(GlyphPixmap(G)));
}
// Without a picture for the disabled state Qt derives a greyed one from the normal picture.
void TToolButton::SetGlyph(const TGlyph& G, const TGlyph& Disabled) {
    QIcon icon(GlyphPixmap(G));
    if (Disabled.Width > 0 && Disabled.Height > 0)
        icon.addPixmap(GlyphPixmap(Disabled), QIcon::Disabled);
    As<QToolButton>(*this)->setIcon(icon);
}
// Leaves the old action completely, both its change signal and its free notification, before
// taking the new one. From then on each change of the action runs SyncAction, and the free
// notification lets Notification drop the pointer when the action is destroyed.
void TToolButton::SetAction(TAction* A) {
    if (A == fAction)
        return;
    if (fAction) {
        QObject::disconnect(ActionHandle(*fAction), nullptr, As<QToolButton>(*this), nullptr);
        fAction->RemoveFreeNotification(this);
    }
    fAction = A;
    if (!A)
        return;
    A->FreeNotification(this);
    QObject::connect(ActionHandle(*A), &QAction::changed, As<QToolButton>(*this), [this] { SyncAction(); });
    SyncAction();
}
void TToolButton::SyncAction() {
    if (!fAction)
        return;
    QToolButton* b = As<QToolButton>(*this);
    b->setEnabled(fAction->Enabled());
    b->setVisible(fAction->Visible());
    // A caption set on the button itself wins over the action's, and fCaption stays empty while
    // the action's is shown, so later changes of the action's caption still come through.
    if (fCaption.empty())
        b->setText(QStr(fAction->Caption()));
    // Only the part before the first bar is the short hint: "Open|Opens a file" gives "Open".
    // Without a bar, find returns npos and the whole text is used.
    const std::string hint = fAction->Hint().substr(0, fAction->Hint().find('|'));
    if (hint != Hint())
        SetHint(hint);
    const bool checkable = ActionHandle(*fAction)->isCheckable();
    b->setCheckable(checkable || fStyle == TToolButtonStyle::tbsCheck);
    // For a checkable action the action owns the state, and fDown is merely a copy of it.
    if (checkable) {
        fDown = fAction->Checked();
        b->setChecked(fDown);
    }
}
void TToolButton::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == fAction)
        fAction = nullptr;
}
// With an action, the action does all the work: neither the check rule below nor the button's
// OnClick runs.
void TToolButton::Click() {
    if (!Enabled())
        return;
    if (fAction) {
        TAction* a = fAction;
        a->SetActionComponent(this);
        ActionDispatcher::Instance().RunFromUser(*a);
        // Running the action may free it or give the button another one, and fAction then differs
        // from a. The comparison keeps a destroyed action from being touched.
        if (fAction == a)
            a->SetActionComponent(nullptr);
        SyncAction();
        return;
    }
    // A grouped button that is down stays down when clicked, unless fAllowAllUp is set, so the
    // group keeps a choice. OnClick follows even then. A drop-down button does not change its own
    // state here.
    if (fStyle == TToolButtonStyle::tbsCheck) {
        if (!fDown)
            SetDown(true);
        else if (fAllowAllUp || !fGrouped)
            SetDown(false);
    }
    if (OnClick)
        OnClick(this);
}

// ---------------------------------------------------------------------------------------

TUpDown::TUpDown(TComponent* AOwner) : TWinControl(AOwner) {
    auto* layout = new QVBoxLayout(Impl().Widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int k = 0; k < 2; ++k) {
        auto* b = new QToolButton(Impl().Widget);
        b->setArrowType(k == 0 ? Qt::UpArrow : Qt::DownArrow);
        b->setObjectName(k == 0 ? QStringLiteral("Up") : QStringLiteral("Down"));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(b);
        QObject::connect(b, &QToolButton::clicked, b,
                         [this, k](bool) { Guarded([this, k] { Click(k == 0); }); });
    }
    SetBounds(0, 0, 17, 21);
}
// A Max below Min is raised to Min, because std::clamp needs its bounds in order. The position is
// pulled into the new range, but the associated edit's text is not rewritten.
void TUpDown::SetRange(int32_t Min, int32_t Max) {
    fMin = Min;
    fMax = std::max(Min, Max);
    fPosition = std::clamp(fPosition, fMin, fMax);
}
void TUpDown::SetPosition(int32_t V) {
    fPosition = std::clamp(V, fMin, fMax);
    if (fAssociate)
        fAssociate->SetText(std::to_string(fPosition));
}
// Puts the arrows into the edit's parent, against its right edge and as high as the edit. The
// place is worked out once, so moving the edit later does not take them along.
void TUpDown::SetAssociate(TEdit* Edit) {
    fAssociate = Edit;
    if (!Edit)
        return;
    SetParent(Edit->Parent());
    SetBounds(Edit->Left() + Edit->Width(), Edit->Top(), 17, Edit->Height());
}
// Steps from what the edit shows, so a number typed by hand counts. With range 0 to 100 and a step
// of 5, "42" goes up to 47, and "250" is first cut to 100 and stays there. Empty text or text with
// other characters after the number, such as "12x", is ignored; the last position is used and its
// successor overwrites the text.
void TUpDown::Click(bool Up) {
    if (fAssociate) {
        const std::string t = fAssociate->Text();
        char* end = nullptr;
        const long v = std::strtol(t.c_str(), &end, 10);
        if (!t.empty() && end && *end == '\0')
            fPosition = static_cast<int32_t>(std::clamp<long>(v, fMin, fMax));
    }
    SetPosition(Up ? fPosition + fIncrement : fPosition - fIncrement);
    if (OnClick)
        OnClick(this, Up ? TUDBtnType::btNext : TUDBtnType::btPrev);
}

// ---------------------------------------------------------------------------------------

namespace {
// The panels of a status bar: labels side by side from the left, each as wide as its panel;
// the ones beyond the bar's right edge are cut off there.
class TStatusPanels : public QObject {
  public:
    explicit TStatusPanels(QWidget* Bar) : fBar(Bar) { Bar->installEventFilter(this); }
    // Each label starts where the widths before it end and is drawn 2 pixels narrower, which
    // leaves a gap. Widths 100 and 50 give labels at 0 (98 wide) and at 100 (48 wide).
    void Layout() {
        int x = 0;
        for (QLabel* l : Labels) {
            l->setGeometry(x, 1, l->property("panelWidth").toInt() - 2, std::max(0, fBar->height() - 2));
            x += l->property("panelWidth").toInt();
        }
    }
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() == QEvent::Resize)
            Layout();
        return false;
    }
    std::vector<QLabel*> Labels;

  private:
    QWidget* fBar;
};

TStatusPanels* PanelsOf(const TWinControl& C) {
    return C.Impl().Widget->findChild<TStatusPanels*>(QString(), Qt::FindDirectChildrenOnly);
}
} // namespace

TStatusBar::TStatusBar(TComponent* AOwner) : TWinControl(AOwner) {
    auto* panels = new TStatusPanels(Impl().Widget);
    panels->setParent(Impl().Widget);
    SetBounds(0, 0, 100, 22);
}
// Builds all panels anew, so their texts are lost and have to be set again. The asked-for width is
// kept as a property on the label, from which Layout and PanelWidth read it.
void TStatusBar::SetPanelWidths(const std::vector<int32_t>& Widths) {
    TStatusPanels* p = PanelsOf(*this);
    for (QLabel* l : p->Labels)
        delete l;
    p->Labels.clear();
    for (int32_t w : Widths) {
        auto* l = new QLabel(Impl().Widget);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setProperty("panelWidth", w);
        // A child added to a parent that is already visible stays hidden until it is shown.
        l->show();
        p->Labels.push_back(l);
    }
    // New labels cause no resize of the bar, so the event filter would not place them.
    p->Layout();
}
int32_t TStatusBar::PanelCount() const {
    return static_cast<int32_t>(PanelsOf(*this)->Labels.size());
}
int32_t TStatusBar::PanelWidth(int32_t Index) const {
    if (Index < 0 || Index >= PanelCount())
        return 0;
    return PanelsOf(*this)->Labels[static_cast<size_t>(Index)]->property("panelWidth").toInt();
}
std::string TStatusBar::PanelText(int32_t Index) const {
    if (Index < 0 || Index >= PanelCount())
        return {};
    return PanelsOf(*this)->Labels[static_cast<size_t>(Index)]->text().toStdString();
}
void TStatusBar::SetPanelText(int32_t Index, const std::string& V) {
    if (Index < 0 || Index >= PanelCount())
        return;
    PanelsOf(*this)->Labels[static_cast<size_t>(Index)]->setText(QStr(V));
}

// ---------------------------------------------------------------------------------------

TScrollBar::TScrollBar(TComponent* AOwner)
    : TWinControl(AOwner, std::make_unique<TWidgetImpl>(new QScrollBar(Qt::Horizontal))) {
    // Fires for every change of the value, including those made by SetPosition or by a new range
    // that pushes the value inside; there is no flag here to tell code from user.
    QObject::connect(As<QScrollBar>(*this), &QScrollBar::valueChanged, As<QScrollBar>(*this), [this](int) {
        if (OnChange && !IsDestroying())
            Guarded([this] { OnChange(this); });
    });
}
int32_t TScrollBar::Min() const {
    return As<QScrollBar>(*this)->minimum();
}
int32_t TScrollBar::Max() const {
    return As<QScrollBar>(*this)->maximum();
}
void TScrollBar::SetRange(int32_t Min, int32_t Max) {
    As<QScrollBar>(*this)->setRange(Min, Max);
}
int32_t TScrollBar::Position() const {
    return As<QScrollBar>(*this)->value();
}
void TScrollBar::SetPosition(int32_t V) {
    As<QScrollBar>(*this)->setValue(std::clamp(V, Min(), Max()));
}

// ---------------------------------------------------------------------------------------

TMemo::TMemo(TComponent* AOwner)
    : TWinControl(AOwner, std::make_unique<TWidgetImpl>(MakeStdWidget<QTextEdit>())) {
    As<QTextEdit>(*this)->setReadOnly(true);
}
std::string TMemo::Text() const {
    return As<QTextEdit>(*this)->toPlainText().toStdString();
}
void TMemo::SetText(const std::string& V) {
    As<QTextEdit>(*this)->setPlainText(QStr(V));
}
// Applies to the paragraphs in the memo now. Merging changes only their alignment, and working on
// a separate cursor leaves the user's own cursor and selection alone.
void TMemo::SetCentered(bool V) {
    QTextEdit* e = As<QTextEdit>(*this);
    QTextCursor c(e->document());
    c.select(QTextCursor::Document);
    QTextBlockFormat f;
    f.setAlignment(V ? Qt::AlignHCenter : Qt::AlignLeft);
    c.mergeBlockFormat(f);
}

// ---------------------------------------------------------------------------------------

TRichEdit::TRichEdit(TComponent* AOwner)
    : TWinControl(AOwner, std::make_unique<TWidgetImpl>(MakeStdWidget<QTextEdit>())) {
    As<QTextEdit>(*this)->setReadOnly(true);
    As<QTextEdit>(*this)->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}
TRichEdit::~TRichEdit() = default;

void TRichEdit::Clear() {
    As<QTextEdit>(*this)->clear();
}

// Replaces the whole text, turning each parsed paragraph into a text block and each run into a
// piece of text with its own format.
void TRichEdit::LoadDocument(const TRTFDocument& Doc) {
    QTextDocument* d = As<QTextEdit>(*this)->document();
    d->clear();
    QTextCursor c(d);
    bool first = true;
    for (const TRTFParagraph& p : Doc.Paragraphs) {
        QTextBlockFormat bf;
        bf.setAlignment(p.Align == TRTFAlign::raCenter    ? Qt::AlignHCenter
                        : p.Align == TRTFAlign::raRight   ? Qt::AlignRight
                        : p.Align == TRTFAlign::raJustify ? Qt::AlignJustify
                                                          : Qt::AlignLeft);
        // A cleared document still holds one empty block. The first paragraph takes that one over;
        // inserting a block for it too would leave a blank line at the top.
        if (first)
            c.setBlockFormat(bf);
        else
            c.insertBlock(bf);
        first = false;
        for (const TRTFRun& r : p.Runs) {
            // A fresh format for each run keeps bold, colour and the like from carrying over. A
            // run without a font name or colour gets the document's default for it.
            QTextCharFormat cf;
            if (!r.FontName.empty())
                cf.setFontFamilies({QStr(r.FontName)});
            cf.setFontPointSize(r.SizePt);
            cf.setFontWeight(r.Bold ? QFont::Bold : QFont::Normal);
            cf.setFontItalic(r.Italic);
            cf.setFontUnderline(r.Underline);
            cf.setFontStrikeOut(r.Strike);
            if (r.HasColor)
                cf.setForeground(StdQColor(r.Color));
            c.insertText(QStr(r.Text), cf);
        }
    }
}

void TRichEdit::LoadFromRTF(const std::string& Bytes) {
    LoadDocument(ParseRTF(Bytes));
}

void TRichEdit::LoadFromFile(const std::string& FileName) {
    // Clearing first means that a file that cannot be opened leaves an empty view, not the
    // previous document, when the exception is thrown.
    Clear();
    std::ifstream f(FileName, std::ios::binary);
    if (!f)
        throw EFOpenError(SFOpenErrorEx(FileName, std::strerror(errno)));
    std::ostringstream s;
    s << f.rdbuf();
    LoadFromRTF(s.str());
}

std::string TRichEdit::PlainText() const {
    return As<QTextEdit>(*this)->toPlainText().toStdString();
}

std::string TRichEdit::Html() const {
    return As<QTextEdit>(*this)->toHtml().toStdString();
}

// ---------------------------------------------------------------------------------------

TImage::TImage(TComponent* AOwner)
    : TWinControl(AOwner, std::make_unique<TWidgetImpl>(MakeStdWidget<QLabel>())) {
    As<QLabel>(*this)->setAlignment(Qt::AlignCenter);
}
// Scales the picture to fit the control's present size, up or down, with its proportions kept: 16
// x 16 in a 64 x 32 control becomes 32 x 32, centred. A later resize does not scale it again. An
// unusable glyph clears the picture.
void TImage::SetPicture(const TGlyph& G) {
    QLabel* l = As<QLabel>(*this);
    const QPixmap p = GlyphPixmap(G);
    if (p.isNull()) {
        l->clear();
        return;
    }
    // A side of at least 1 is asked for, since scaling to a size of 0 would give a null pixmap.
    l->setPixmap(
        p.scaled(std::max(1, Width()), std::max(1, Height()), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace rs
