/*
 * Builds a modal Qt window out of control records and keeps the two in step in both directions.
 * ShowModal makes a widget for a record, SyncAll and Sync push record values into widgets with
 * signals blocked, and a user's change is written to the record before the owner's handler hears
 * of it. Handlers run through the guard of the modal base; what it holds back is raised again at
 * the end of ShowModal, once the window's state is cleared. With a file dialog set, Qt's own
 * widget dialog is embedded beside the client area. The User methods act on the live widgets, so
 * that automation takes the same signal paths as a person. Records are held by address and found
 * by name, so they must outlive the window and have distinct names.
 */
#include "formhost.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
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
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "controls_p.h"
#include "cursors_p.h"
#include "filedialog_p.h"
#include "graphics.h"
#include "modalguard_p.h"
#include "ownerdrawcombo_p.h"
#include "qt_p.h"
#include "qtapp.h"

namespace rs {

namespace {

// One handler shared by all hosts. The function-local static is built at first use, so setting it
// does not depend on the order in which globals are initialised.
std::function<void(TFormHost&)>& FormHostAutomation() {
    static std::function<void(TFormHost&)> handler;
    return handler;
}

// The entries of an owner-drawn combo box, drawn by the record's OnDrawItem at its ItemHeight.
TOwnerDrawnEntries OwnerDrawnEntries(TFormControl& Control,
                                     std::function<void(std::function<void()>)> Guard) {
    // The record is captured by reference and its fields are read at each call, so a new
    // ItemHeight or OnDrawItem is picked up without rebuilding the combo box. The record has to
    // outlive the widget.
    return {[&Control, Guard](int Index, QSize Size, bool Selected, const QPalette& Palette) {
                return DrawOwnerDrawnEntry(Control.OnDrawItem, Guard, Index, Size, Selected, Palette);
            },
            [&Control] { return Control.ItemHeight; }};
}

// A painted box: the owner paints on a class-library bitmap.
class TPaintBox : public QWidget {
  public:
    TPaintBox(TFormControl& Control, std::function<void(std::function<void()>)> Guard, QWidget* Parent)
        : QWidget(Parent), fControl(Control), fGuard(std::move(Guard)) {
        // Without a focus policy a plain QWidget gets no keys, and OnKeyUp would never run.
        setFocusPolicy(Qt::StrongFocus);
        // Reports moves with no button held too; by default Qt sends them only during a drag.
        setMouseTracking(true);
    }
    // Press with the given button and modifiers (the widget's own handler and automation).
    void Press(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) {
        // Both handlers share one guarded call, so an exception from OnMouseDown skips OnClick.
        // The click belongs to the press, whichever button it was, and does not wait for the
        // release.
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
        // The bitmap is filled first, so that whatever the owner leaves unpainted shows the button
        // face colour.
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
        Press(QtButtonToMouseButton(e->button()), QtShiftState(e->modifiers(), e->buttons()), pt.x(), pt.y());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint pt = e->position().toPoint();
        fGuard([&] {
            if (fControl.OnMouseMove)
                fControl.OnMouseMove(QtShiftState(e->modifiers(), e->buttons()), pt.x(), pt.y());
        });
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QPoint pt = e->position().toPoint();
        fGuard([&] {
            if (fControl.OnMouseUp)
                fControl.OnMouseUp(QtButtonToMouseButton(e->button()),
                                   QtShiftState(e->modifiers(), e->buttons()), pt.x(), pt.y());
        });
    }
    void wheelEvent(QWheelEvent* e) override {
        const QPoint pt = e->position().toPoint();
        const int32_t delta = e->angleDelta().y();
        // Accepted even when nothing is reported, so the turn does not travel on to a parent
        // widget. A purely horizontal turn has a vertical delta of 0 and stops at the test below.
        e->accept();
        if (delta == 0)
            return;
        fGuard([&] {
            if (fControl.OnMouseWheel)
                fControl.OnMouseWheel(delta, QtShiftState(e->modifiers(), e->buttons()), pt.x(), pt.y());
        });
    }
    // A key counts as released here only when it was pressed here: the release of a key
    // pressed in another window (the Enter that closed a dialog this box opened) is not the
    // box's, and would open that dialog again.
    void keyPressEvent(QKeyEvent* e) override {
        // A held key sends repeated presses and releases. Both are passed over, so holding a key
        // gives a single OnKeyUp when it is really let go.
        if (!e->isAutoRepeat())
            fPressed.insert(e->key());
        QWidget::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent* e) override {
        // A key still down when the focus leaves is released elsewhere. Its entry would otherwise
        // stay and make a later foreign release of the same key look like the box's own.
        fPressed.clear();
        QWidget::focusOutEvent(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        // erase returns the number of entries removed, so this one test both checks that the key
        // was pressed here and forgets it.
        if (e->isAutoRepeat() || fPressed.erase(e->key()) == 0)
            return;
        fGuard([&] {
            if (fControl.OnKeyUp)
                fControl.OnKeyUp(QtKeyToVirtualKey(e->key()), QtModifiersToShiftState(e->modifiers()));
        });
    }

  private:
    TFormControl& fControl;
    std::function<void(std::function<void()>)> fGuard;
    std::set<int> fPressed; // keys pressed while the box had the focus, not yet released
};

// A list box whose entries the owner draws (OnDrawItem), else the style draws them.
class TListBoxWidget : public QListWidget {
  public:
    TListBoxWidget(TFormControl& Control, std::function<void(std::function<void()>)> Guard, QWidget* Parent)
        : QListWidget(Parent), fControl(Control), fGuard(std::move(Guard)) {
        // A view does not own its delegate; the list is passed as the delegate's parent so that it
        // is deleted with the list.
        setItemDelegate(new TDrawer(this));
        setSelectionMode(QAbstractItemView::SingleSelection);
        // Lets the view measure one entry and use that size for the rest. This holds because
        // TDrawer takes height and width from the record, not from the single entry, whenever they
        // are set.
        setUniformItemSizes(true);
    }
    // The entries as the record has them (replaced only when they differ).
    void SetItems(const std::vector<std::string>& Items) {
        QStringList want;
        for (const std::string& s : Items)
            want << QString::fromStdString(s);
        QStringList have;
        for (int i = 0; i < count(); ++i)
            have << item(i)->text();
        // Filling the list again would lose the current row and the scroll position, and this runs
        // at each sync, so an unchanged list is left alone.
        if (have == want)
            return;
        clear();
        addItems(want);
    }
    // One column across the box, or the record's columns side by side.
    void SetColumns(int32_t Columns) {
        // Laying out the entries again is costly and moves the view, so only a changed number of
        // columns goes further.
        if (Columns == fColumns)
            return;
        fColumns = Columns;
        // With wrapping, entries run down to the bottom edge and go on in the next column to the
        // right. The list then grows sideways, which is why the two scroll bar policies swap.
        setWrapping(Columns > 0);
        setHorizontalScrollBarPolicy(Columns > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Columns > 0 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
        doItemsLayout();
    }
    TFormControl& Control() { return fControl; }
    void Run(const std::function<void()>& F) { fGuard(F); }

  private:
    class TDrawer : public QStyledItemDelegate {
      public:
        explicit TDrawer(TListBoxWidget* List) : QStyledItemDelegate(List), fList(List) {}
        QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
            QSize s = QStyledItemDelegate::sizeHint(Option, Index);
            // An ItemHeight of 0 keeps the height the style asks for.
            if (fList->fControl.ItemHeight > 0)
                s.setHeight(fList->fControl.ItemHeight);
            // The division rounds down so that the columns fit side by side: a viewport of 200
            // with 3 columns gives 66 each, 198 in all. The lower bound of 1 keeps an entry from
            // vanishing in a very narrow list.
            if (fList->fControl.Columns > 0)
                s.setWidth(std::max(fList->viewport()->width() / fList->fControl.Columns, 1));
            return s;
        }
        void paint(QPainter* P, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
            TFormControl& c = fList->fControl;
            const QRect r = Option.rect;
            // Without an owner's handler, or without any area to draw on, the style paints the
            // entry.
            if (!c.OnDrawItem || r.width() <= 0 || r.height() <= 0) {
                QStyledItemDelegate::paint(P, Option, Index);
                return;
            }
            const bool selected = (Option.state & QStyle::State_Selected) != 0;
            TBitmap bmp(r.width(), r.height(), TPixelFormat::pf24bit);
            TCanvas& cv = *bmp.Canvas();
            const QFont f = fList->font();
            cv.Font().SetName(f.family().toStdString());
            // pixelSize is -1 for a font given in points, so its size is converted at 96 dots per
            // inch: 9 points make 9 * 96 / 72 = 12 pixels, passed as height -12. The added 0.5
            // rounds to the nearest pixel.
            if (f.pixelSize() > 0)
                cv.Font().SetHeight(-f.pixelSize());
            else
                cv.Font().SetHeight(-static_cast<int32_t>(f.pointSizeF() * 96 / 72 + 0.5));
            // Colours are set before the owner is called, so a handler that only writes text
            // already gets the right ones for a selected or a plain entry.
            cv.Brush().SetColor(selected ? clHighlight : clWindow);
            cv.Font().SetColor(selected ? clHighlightText : clWindowText);
            fList->fGuard([&] {
                // The owner draws with the entry's corner at 0, 0; the finished picture is moved
                // to the entry's place in the list afterwards.
                c.OnDrawItem(cv, Index.row(), TRect{0, 0, r.width(), r.height()}, selected);
            });
            P->drawImage(r.topLeft(), TBitmapAccess::ToImage32(bmp));
        }

      private:
        TListBoxWidget* fList;
    };

    TFormControl& fControl;
    std::function<void(std::function<void()>)> fGuard;
    int32_t fColumns = 0;
};

// The surface the controls sit on, also used for the strip below a file dialog. It reports its
// size through OnResized and paints a background only when it has been given one.
class TClientArea : public QWidget {
  public:
    using QWidget::QWidget;
    // Left empty while the window is being built, so that sizes set before the controls exist
    // reach nobody.
    std::function<void(int, int)> OnResized;
    // The owner's background (nullptr: none); Guard runs it.
    const std::function<void(TCanvas&, int32_t, int32_t)>* Background = nullptr;
    // Must be set wherever Background is: paintEvent calls it without testing it.
    std::function<void(std::function<void()>)> Guard;

  protected:
    void paintEvent(QPaintEvent*) override {
        // Background points at the owner's handler and is not a copy, so both the pointer and the
        // handler behind it are tested at each paint. A handler set or removed later takes effect
        // at the next one.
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

// The file dialog of a form host: the close query runs before the dialog takes the names.
class TFileDialogWindow : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;
    // Returns false to keep the dialog open. When it is empty, names are taken without a question.
    std::function<bool(const std::vector<std::string>&)> CanClose;

    void accept() override {
        const QStringList files = selectedFiles();
        // A folder typed or chosen is entered by the dialog itself, not taken.
        const bool folder = files.size() == 1 && QFileInfo(files.front()).isDir();
        if (CanClose && !files.isEmpty() && !folder) {
            std::vector<std::string> names;
            for (const QString& f : files)
                names.push_back(f.toStdString());
            if (!CanClose(names))
                return;
        }
        QFileDialog::accept();
    }
};

// Negative widths and heights become 0, so a record whose edges have crossed gives an empty
// rectangle and not an inside-out one.
QRect BoundsToQRect(const TRect& R) {
    return QRect(R.Left, R.Top, std::max(R.Width(), 0), std::max(R.Height(), 0));
}

} // namespace

// State of one run of the window on top of the modal base, which supplies the dialog pointer,
// Guard, Exec and Close. Widgets are held through QPointer, which turns null when Qt deletes them
// with their parent, so lookups here test the pointer as well as the name.
struct TFormHost::Impl : TModalGuard {
    // Set by the host's constructor and not owned; the host owns this object.
    TFormHost* owner = nullptr;
    QPointer<TClientArea> area;
    QPointer<QTabWidget> pages;
    // Entry i is the page of the owner's Tabs[i]. ParentOf relies on the two lists running in
    // parallel, so tabs must not be added, removed or reordered while the window is up.
    std::vector<QWidget*> tabWidgets;
    std::map<std::string, QPointer<QWidget>> widgets;
    // Has the same keys as widgets: ShowModal adds to both together, and SyncAll looks a record up
    // by its widget's name without testing it.
    std::map<std::string, TFormControl*> records;
    // The file dialog's panels other than the client area, by name ("InfoPanel").
    std::map<std::string, QPointer<QWidget>> panels;
    QPointer<TFileDialogWindow> fileDialog;
    // The class-library controls placed in the window, and their parents' stand-ins.
    std::vector<TWinControl*> borrowed;
    std::map<QWidget*, std::unique_ptr<TWinControl>> parents;
    // True from the start of building until the window's loop calls back. OnResize gets its
    // opposite, so the owner can tell a user's resize from the initial layout.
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
    // Looks for the name among the panels, then the tabs, then the controls already made. An empty
    // name, or one found nowhere, means the client area.
    QWidget* ParentOf(const TFormControl& C) {
        if (C.Parent.empty())
            return area;
        if (auto p = panels.find(C.Parent); p != panels.end() && p->second)
            return p->second;
        for (size_t i = 0; i < owner->Tabs.size(); ++i)
            if (owner->Tabs[i].Name == C.Parent)
                return tabWidgets[i];
        auto it = widgets.find(C.Parent);
        return it != widgets.end() && it->second ? it->second.data() : area.data();
    }
    QWidget* Make(TFormControl& C, QWidget* Parent);
    QDialog* MakeFileDialog(QDialog* Holder);
    void Apply(const TFormControl& C, QWidget* W);
    void ApplyTabs();
    // Callers store the new value in the record first, so OnChange reads the current state from
    // there.
    void Changed(TFormControl& C) {
        Guard([&] {
            if (C.OnChange)
                C.OnChange();
        });
    }
};

// Creates the widget and wires its signals, but shows none of the record's values; the first
// SyncAll does that. The handlers capture the record's address, and each connection has the widget
// as its context, so it ends with the widget. Returns null for a borrowed control that is not set.
QWidget* TFormHost::Impl::Make(TFormControl& C, QWidget* Parent) {
    QWidget* w = nullptr;
    TFormControl* c = &C;
    switch (C.Kind) {
    case TFormControlKind::fckLabel:
        w = new QLabel(Parent);
        break;
    case TFormControlKind::fckEdit: {
        auto* e = new QLineEdit(Parent);
        // textEdited is raised by typing and not by setText, so text set from code does not come
        // back as a user's change.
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
            // Text and number are both stored before the one notification, so the owner never sees
            // one new and the other old.
            c->Text = s->cleanText().toStdString();
            c->Position = s->value();
            Changed(*c);
        });
        w = s;
        break;
    }
    case TFormControlKind::fckComboBox: {
        // Which class is used is settled here, once: OnDrawItem has to be set before the window
        // opens for the entries to be drawn by the owner.
        auto* b = c->OnDrawItem ? new TOwnerDrawnCombo(OwnerDrawnEntries(*c, Guarder()), Parent)
                                : new QComboBox(Parent);
        QObject::connect(b, &QComboBox::currentIndexChanged, b, [this, c](int i) {
            // The index is -1 when no entry is chosen.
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
        // Push buttons in a QDialog are auto-default and would answer Enter when focused. With
        // that off, Enter goes to the button whose record says Default.
        b->setAutoDefault(false);
        QObject::connect(b, &QPushButton::clicked, b, [this, c] {
            Guard([&] {
                if (c->OnClick)
                    c->OnClick();
            });
            // Tested after OnClick, so the handler can still set a result to close the window or
            // reset it to mrNone to keep it open. Any result other than mrOk rejects the dialog,
            // and ShowModal then returns mrCancel.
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
    case TFormControlKind::fckListBox: {
        auto* l = new TListBoxWidget(C, Guarder(), Parent);
        QObject::connect(l, &QListWidget::currentRowChanged, l, [this, c](int i) {
            c->ItemIndex = i;
            Changed(*c);
        });
        QObject::connect(l, &QListWidget::itemDoubleClicked, l, [this, c](QListWidgetItem*) {
            Guard([&] {
                if (c->OnDblClick)
                    c->OnDblClick();
            });
        });
        w = l;
        break;
    }
    case TFormControlKind::fckWinControl:
        // With no control to place there is no widget; ShowModal then leaves the record out of its
        // tables.
        if (!C.WinControl)
            return nullptr;
        C.WinControl->SetParent(ParentControl(Parent));
        // Noted as soon as it is placed, so that GiveBack takes it out again even if building
        // fails further on.
        borrowed.push_back(C.WinControl);
        w = C.WinControl->Impl().Widget.data();
        break;
    }
    w->setObjectName(QString::fromStdString(C.Name));
    return w;
}

namespace {

// A 16 x 16 printer: a sheet going in at the top, the body, a printed sheet coming out; with
// Setup a cog over its lower right corner.
QIcon PrinterIcon(bool Setup) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QColor ink(60, 60, 60);
    p.setPen(ink);
    p.setBrush(Qt::white);
    // With a one-pixel pen, drawRect covers one pixel more than the given size: this sheet fills
    // columns 4 to 11 and rows 1 to 6.
    p.drawRect(4, 1, 7, 5);
    p.setBrush(QColor(150, 150, 150));
    p.drawRect(1, 5, 13, 6);
    p.setBrush(Qt::white);
    p.drawRect(4, 9, 7, 6);
    p.drawLine(6, 11, 9, 11);
    p.drawLine(6, 13, 9, 13);
    p.fillRect(12, 7, 1, 1, QColor(40, 170, 60));
    if (Setup) {
        // Switched on only for the cog, whose slanted lines need it; the printer's straight edges
        // stay sharp on whole pixels.
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c(12, 12);
        p.setPen(QPen(QColor(40, 70, 140), 1.6));
        for (int i = 0; i < 6; ++i) {
            // Six teeth, 60 degrees apart. For i = 1 the angle is about 1.047, so the tooth runs
            // from 12, 12 to about 13.8, 15.1. The discs drawn next cover the inner ends.
            const double a = i * 3.14159265358979 / 3;
            p.drawLine(c, c + QPointF(3.6 * std::cos(a), 3.6 * std::sin(a)));
        }
        p.setPen(QPen(QColor(40, 70, 140), 1));
        p.setBrush(QColor(90, 130, 210));
        p.drawEllipse(c, 2.4, 2.4);
        p.setBrush(Qt::white);
        p.drawEllipse(c, 0.9, 0.9);
    }
    // The painter has to let go of the pixmap before the icon takes its copy.
    p.end();
    return QIcon(pm);
}

// The picture of a button glyph (none for fgNone).
QIcon GlyphIcon(TFormGlyph Glyph, const QStyle* Style) {
    switch (Glyph) {
    case TFormGlyph::fgOK:
        return Style->standardIcon(QStyle::SP_DialogOkButton);
    case TFormGlyph::fgCancel:
        return Style->standardIcon(QStyle::SP_DialogCancelButton);
    case TFormGlyph::fgSave:
        return Style->standardIcon(QStyle::SP_DialogSaveButton);
    case TFormGlyph::fgOpen:
        return Style->standardIcon(QStyle::SP_DialogOpenButton);
    case TFormGlyph::fgPrint:
        return PrinterIcon(false);
    case TFormGlyph::fgPrinterSetup:
        return PrinterIcon(true);
    case TFormGlyph::fgNone:
        break;
    }
    // An empty icon, which removes a picture the button may have had when Apply sets it.
    return {};
}

} // namespace

// Pushes one record into its widget. It can run at any moment, also from inside a handler of the
// same control, so values that would disturb the user are written only when they differ. The
// record itself is never changed.
void TFormHost::Impl::Apply(const TFormControl& C, QWidget* W) {
    // Without this, each value set below would come back through the widget's signals, be stored
    // as the user's change and call OnChange, which may well sync again.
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
        // setText moves the cursor to the end. Skipping equal text keeps it in place when the
        // owner syncs while the user is typing.
        if (e->text() != t)
            e->setText(t);
        break;
    }
    case TFormControlKind::fckSpinEdit: {
        auto* s = static_cast<QSpinBox*>(W);
        // The range goes first because setValue clamps to the range in force: with Qt's default of
        // 0 to 99, a position of 150 would end as 99 even if Max is 200.
        s->setRange(C.Min, C.Max);
        // Min must not be above Max, as std::clamp is undefined then. A position outside the range
        // is shown at the nearest end, while the record keeps its own value.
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
        // Refilling drops the current entry, so equal lists are left as they are.
        if (have != items) {
            b->clear();
            b->addItems(items);
        }
        // An index past the end shows no entry: with 3 items, an ItemIndex of 3 becomes -1. The
        // items must be in place first, or a valid index would find nothing to select.
        b->setCurrentIndex(C.ItemIndex < static_cast<int32_t>(C.Items.size()) ? C.ItemIndex : -1);
        if (C.OnDrawItem)
            b->update(); // what the owner draws may have changed with the same entries
        break;
    }
    case TFormControlKind::fckCheckBox:
        static_cast<QCheckBox*>(W)->setText(caption);
        static_cast<QCheckBox*>(W)->setChecked(C.Checked);
        break;
    case TFormControlKind::fckButton:
        static_cast<QPushButton*>(W)->setText(caption);
        static_cast<QPushButton*>(W)->setDefault(C.Default);
        static_cast<QPushButton*>(W)->setIcon(GlyphIcon(C.Glyph, W->style()));
        break;
    case TFormControlKind::fckTrackBar: {
        auto* s = static_cast<QSlider*>(W);
        s->setRange(C.Min, C.Max);
        s->setSingleStep(C.LineSize);
        s->setPageStep(C.PageSize);
        // About ten ticks over the range: 0 to 255 gives one every 25. A range shorter than 10
        // divides to 0, which Qt takes as a request to choose by itself, hence at least 1.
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
        // What the box shows is known only to the owner, so each sync repaints it.
        W->update();
        break;
    case TFormControlKind::fckListBox: {
        auto* l = static_cast<TListBoxWidget*>(W);
        // Columns before entries, so that new entries are laid out in the right arrangement at
        // once.
        l->SetColumns(C.Columns);
        l->SetItems(C.Items);
        const int32_t n = static_cast<int32_t>(C.Items.size());
        l->setCurrentRow(C.ItemIndex >= 0 && C.ItemIndex < n ? C.ItemIndex : -1);
        // The current row and the highlighted row are separate states in Qt, so the highlight is
        // cleared explicitly as well.
        if (C.ItemIndex < 0 || C.ItemIndex >= n)
            l->clearSelection();
        // Owner-drawn entries may look different although their texts are the same.
        l->viewport()->update();
        break;
    }
    case TFormControlKind::fckWinControl:
        // The widget was already placed above; the borrowed control is also told through its own
        // methods, with negative sizes raised to 0 in the same way.
        C.WinControl->SetBounds(C.Bounds.Left, C.Bounds.Top, std::max(C.Bounds.Width(), 0),
                                std::max(C.Bounds.Height(), 0));
        C.WinControl->SetVisible(C.Visible);
        break;
    }
}

// Brings the tab control in line with the host's page fields. There is nothing to do in a window
// without tabs or in a file dialog, where no tab control is made.
void TFormHost::Impl::ApplyTabs() {
    if (!pages)
        return;
    // Hiding the current tab makes Qt move to another one. Unblocked, that would overwrite
    // ActiveTab and call OnTabChange although nobody switched pages.
    const QSignalBlocker block(pages);
    pages->setGeometry(BoundsToQRect(owner->PageBounds));
    pages->setVisible(owner->PagesVisible && !owner->Tabs.empty());
    pages->tabBar()->setVisible(owner->TabBarVisible);
    for (size_t i = 0; i < owner->Tabs.size(); ++i) {
        pages->setTabText(static_cast<int>(i), QString::fromStdString(owner->Tabs[i].Caption));
        pages->setTabVisible(static_cast<int>(i), owner->Tabs[i].Visible);
    }
    // Done last, so that the wanted page wins over any move caused by the visibility changes. An
    // index outside the list leaves the current page.
    if (owner->ActiveTab >= 0 && owner->ActiveTab < static_cast<int32_t>(owner->Tabs.size()))
        pages->setCurrentIndex(owner->ActiveTab);
}

TFormHost::TFormHost() : fImpl(std::make_unique<Impl>()) {
    fImpl->owner = this;
}

// Defined here because the unique_ptr needs the complete Impl to delete it.
TFormHost::~TFormHost() = default;

// Replaces the handler for all hosts; an empty one switches automation off. A window already open
// keeps the copy it took at its start.
void TFormHost::SetAutomation(std::function<void(TFormHost&)> Handler) {
    FormHostAutomation() = std::move(Handler);
}

bool TFormHost::Showing() const {
    return fImpl->Showing();
}

namespace {

// The 1-based entry of a name filter in the dialog's list (0: none).
int32_t FilterIndexIn(const QFileDialog& D, const QString& Filter) {
    // indexOf gives -1 for a filter not in the list, which becomes 0; the third entry, index 2,
    // becomes 3. Two equal filters both report the number of the first.
    return static_cast<int32_t>(D.nameFilters().indexOf(Filter)) + 1;
}

} // namespace

// The file dialog with the client area beside its list and the info strip below it.
QDialog* TFormHost::Impl::MakeFileDialog(QDialog* Holder) {
    // Builds the dialog as a plain child of Holder, passes its events to the owner's FileDialog
    // record and ties its end to Holder's. Some inner widgets are reached by the object names Qt
    // gives them, so each such lookup may come back null and is tested.
    TFormFileDialog& F = *owner->FileDialog;
    auto* d = new TFileDialogWindow(Holder);
    // A QDialog is a window of its own by default; as a plain widget it can sit in the holder's
    // grid.
    d->setWindowFlags(Qt::Widget);
    // The system's own dialog can neither be embedded nor searched for child widgets, and both are
    // needed here.
    d->setOption(QFileDialog::DontUseNativeDialog, true);
    d->setSizeGripEnabled(false);
    d->setAcceptMode(F.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // MultiSelect comes before FileMustExist, since choosing several files already means existing
    // ones. Neither applies when saving, where a new name must be allowed.
    if (F.MultiSelect && !F.Save)
        d->setFileMode(QFileDialog::ExistingFiles);
    else if (F.FileMustExist && !F.Save)
        d->setFileMode(QFileDialog::ExistingFile);
    else
        d->setFileMode(QFileDialog::AnyFile);
    if (F.Save && !F.OverwritePrompt)
        d->setOption(QFileDialog::DontConfirmOverwrite, true);
    d->setViewMode(F.DetailView ? QFileDialog::Detail : QFileDialog::List);
    if (!F.ShowSidebar)
        if (auto* side = d->findChild<QWidget*>(QStringLiteral("sidebar")))
            side->hide();
    if (!F.DefaultExt.empty())
        d->setDefaultSuffix(QString::fromStdString(F.DefaultExt));
    const QStringList filters = QtNameFilters(F.Filter);
    if (!filters.isEmpty()) {
        d->setNameFilters(filters);
        // FilterIndex counts from 1, and 0 or a number past the end falls back to the first
        // filter. With three filters, 3 selects filters[2] and 4 selects filters[0].
        const int idx = F.FilterIndex >= 1 && F.FilterIndex <= filters.size() ? F.FilterIndex : 1;
        d->selectNameFilter(filters[idx - 1]);
    }
    d->setDirectory(QString::fromStdString(FileDialogStartFolder(F.InitialDir, F.FileName)));
    // Only the last part of the path is selected; the folder has been dealt with by setDirectory,
    // which therefore comes first.
    if (!F.FileName.empty())
        d->selectFile(QFileInfo(QString::fromStdString(F.FileName)).fileName());
    d->CanClose = [this](const std::vector<std::string>& Files) {
        bool ok = true;
        Guard([&] {
            if (owner->FileDialog->OnCanClose)
                ok = owner->FileDialog->OnCanClose(Files);
        });
        return ok;
    };
    QObject::connect(d, &QFileDialog::currentChanged, d, [this](const QString& Path) {
        Guard([&] {
            if (owner->FileDialog->OnSelectionChange)
                owner->FileDialog->OnSelectionChange(Path.toStdString());
        });
    });
    QObject::connect(d, &QFileDialog::directoryEntered, d, [this](const QString& Dir) {
        Guard([&] {
            if (owner->FileDialog->OnFolderChange)
                owner->FileDialog->OnFolderChange(Dir.toStdString());
        });
    });
    // The dialog rewrites a typed name's extension for the new type on its own; the name
    // rule is the owner's, so the name goes back to what it was before the owner hears of
    // the change.
    auto* typed = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // Shared by the two handlers below and freed with their connections.
    auto before = std::make_shared<QString>();
    if (auto* combo = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")); combo && typed)
        QObject::connect(combo, &QComboBox::currentIndexChanged, d,
                         [typed, before](int) { *before = typed->text(); });
    // A combo box raises currentIndexChanged before its activation signals, so the text was saved
    // before the dialog could rewrite it. With "photo.png" typed and a JPEG type chosen, the
    // dialog may write "photo.jpg"; this puts "photo.png" back, then tells the owner the 1-based
    // type.
    QObject::connect(d, &QFileDialog::filterSelected, d, [this, d, typed, before](const QString& Filter) {
        if (typed && typed->text() != *before)
            typed->setText(*before);
        Guard([&] {
            if (owner->FileDialog->OnTypeChange)
                owner->FileDialog->OnTypeChange(FilterIndexIn(*d, Filter));
        });
    });
    // The dialog's own buttons end the holder's loop.
    QObject::connect(d, &QDialog::accepted, Holder, &QDialog::accept);
    QObject::connect(d, &QDialog::rejected, Holder, &QDialog::reject);
    fileDialog = d;
    return d;
}

TModalResult TFormHost::ShowModal() {
    const bool headless = NoUserCanAnswer();
    // Copied, so replacing the handler while the window is open does not pull it away from under
    // this call.
    const auto automation = FormHostAutomation();
    if (headless && !automation)
        return TModalResult::mrCancel; // nobody could answer

    QDialog dlg;
    // A file dialog always sizes; another window as Sizeable says.
    const bool sizeable = Sizeable || FileDialog;
    TModalGuard::PrepareDialog(dlg, Caption,
                               sizeable ? Qt::WindowMaximizeButtonHint : Qt::MSWindowsFixedSizeDialogHint);
    dlg.setSizeGripEnabled(sizeable);
    if (Font)
        dlg.setFont(ToQFont(*Font));
    fImpl->dialog = &dlg; // the controls' handlers built below may look at the window
    // Borrowed controls leave the window before it is destroyed, also when an exception passes.
    struct TGiveBack {
        // Declared after dlg and so destroyed before it. Otherwise Qt would delete the borrowed
        // widgets together with the window.
        Impl* I;
        ~TGiveBack() { I->GiveBack(); }
    } giveBack{fImpl.get()};
    fImpl->settingUp = true;
    auto* area = new TClientArea(&dlg);
    fImpl->area = area;
    // Tables are emptied before use as well as at the end, because an earlier run left by an
    // exception may not have reached its cleanup.
    fImpl->panels.clear();
    area->Guard = fImpl->Guarder();
    if (FileDialog) {
        // The list, the panel beside it, the strip below; the window lays them out.
        QDialog* file = fImpl->MakeFileDialog(&dlg);
        auto* info = new TClientArea(&dlg);
        info->setObjectName(QStringLiteral("InfoPanel"));
        info->setFixedHeight(std::max(FileDialog->InfoHeight, 0));
        info->setVisible(FileDialog->InfoHeight > 0);
        // Listed by name so that a record can give "InfoPanel" as its Parent.
        fImpl->panels["InfoPanel"] = info;
        area->setObjectName(QStringLiteral("PicturePanel"));
        // Only the width is fixed: the panel keeps its column and grows in height with the window.
        area->setFixedWidth(ClientWidth);
        area->setMinimumHeight(ClientHeight);
        area->setVisible(FileDialog->PanelVisible);
        auto* grid = new QGridLayout(&dlg);
        grid->setContentsMargins(0, 0, 6, 0);
        grid->addWidget(file, 0, 0);
        grid->addWidget(area, 0, 1);
        // The strip lies in the second row and spans both columns.
        grid->addWidget(info, 1, 0, 1, 2);
    } else {
        // The address of the host's handler, not a copy, so the owner can change it while the
        // window is open.
        area->Background = &OnPaintBackground;
        area->setGeometry(0, 0, ClientWidth, ClientHeight);
    }
    fImpl->tabWidgets.clear();
    if (!Tabs.empty() && !FileDialog) {
        auto* pages = new QTabWidget(area);
        pages->setObjectName(QStringLiteral("PageControl1"));
        for (const TFormTab& t : Tabs) {
            auto* page = new QWidget(pages);
            page->setObjectName(QString::fromStdString(t.Name));
            pages->addTab(page, QString::fromStdString(t.Caption));
            fImpl->tabWidgets.push_back(page);
        }
        // Connected after the pages are added, since adding the first page makes it current and
        // raises this signal. ActiveTab already holds the new page when OnTabChange gets the old
        // one.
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
    // Works in passes, as a widget needs its parent at creation. With a button listed before the
    // group box that holds it, the first pass puts the button off and makes the box, and the
    // second makes the button.
    std::vector<TFormControl*> pending = Controls;
    while (!pending.empty()) {
        std::vector<TFormControl*> later;
        for (TFormControl* c : pending) {
            const bool parentReady =
                c->Parent.empty() || fImpl->widgets.count(c->Parent) != 0 ||
                fImpl->panels.count(c->Parent) != 0 ||
                std::any_of(Tabs.begin(), Tabs.end(), [&](const TFormTab& t) { return t.Name == c->Parent; });
            // A parent that is neither made nor waiting will never appear. Such a control is not
            // put off but made at once, and ParentOf puts it on the client area.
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
        // A pass that placed nothing would repeat forever. The controls left over get no widget,
        // and Sync passes over their names.
        if (later.size() == pending.size())
            break; // a cycle of parents: leave them out
        pending = std::move(later);
    }
    const QSize size =
        FileDialog ? QSize(FileDialog->Width, FileDialog->Height) : QSize(ClientWidth, ClientHeight);
    if (!sizeable)
        dlg.setFixedSize(size);
    else if (!FileDialog)
        dlg.setMinimumSize(MinClientWidth, MinClientHeight);
    dlg.resize(size);
    // The new size is stored first, then the owner may move its records' bounds, and only then
    // does SyncAll carry them to the widgets. Setting this after the controls are made means
    // OnResize always finds them in place.
    area->OnResized = [this](int W, int H) {
        ClientWidth = W;
        ClientHeight = H;
        fImpl->Guard([&] {
            if (OnResize)
                OnResize(W, H, !fImpl->settingUp);
        });
        SyncAll();
    };
    // The widgets are still blank at this point; this is the first time they take the records'
    // values.
    SyncAll();
    // Only two negative values ask for centring. A single one is a real position, such as Left
    // -1200 with Top 50 on a screen to the left of the main one.
    if (Left < 0 && Top < 0)
        TModalGuard::CenterOnScreen(dlg, size);
    else
        dlg.move(Left, Top);
    // Size and position were set above, so they are what the window returns to when it is no
    // longer maximized.
    if (Maximized) {
        dlg.setWindowFlag(Qt::WindowMaximizeButtonHint, true);
        dlg.setWindowState(dlg.windowState() | Qt::WindowMaximized);
    }
    if (!FileDialog) {
        // The client area follows the dialog's size.
        class TFollow : public QObject {
          public:
            // The dialog is the parent, so the filter is deleted with it.
            TFollow(QDialog* D, QWidget* A) : QObject(D), fArea(A) { D->installEventFilter(this); }
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Resize)
                    fArea->resize(static_cast<QResizeEvent*>(e)->size());
                // Lets the dialog handle the event as usual; the filter only listens.
                return false;
            }

          private:
            QWidget* fArea;
        };
        new TFollow(&dlg, area);
    }
    const bool accepted = fImpl->Exec(dlg, [this, automation] {
        // Set-up ends before OnShow, so a resize made from there on counts as a real one.
        // Automation comes last and finds whatever OnShow has prepared.
        fImpl->settingUp = false;
        if (OnShow)
            OnShow();
        if (automation)
            automation(*this);
    });
    // Results are read here, while the dialog and its children still exist.
    Maximized = dlg.isMaximized();
    if (FileDialog && fImpl->fileDialog) {
        // Emptied first, so after a cancel there are no files left from an earlier run.
        // ChosenFilterIndex is changed only on acceptance.
        FileDialog->Files.clear();
        if (accepted) {
            for (const QString& f : fImpl->fileDialog->selectedFiles())
                FileDialog->Files.push_back(f.toStdString());
            FileDialog->ChosenFilterIndex =
                FilterIndexIn(*fImpl->fileDialog, fImpl->fileDialog->selectedNameFilter());
        }
    }
    fImpl->GiveBack();
    fImpl->area = nullptr;
    fImpl->pages = nullptr;
    fImpl->fileDialog = nullptr;
    fImpl->panels.clear();
    fImpl->widgets.clear();
    fImpl->records.clear();
    fImpl->tabWidgets.clear();
    // Comes after the clean-up, so an exception raised here leaves no controls or tables of the
    // finished window behind.
    fImpl->RethrowPending();
    return accepted ? TModalResult::mrOk : TModalResult::mrCancel;
}

// Anything other than mrOk closes the window as cancelled.
void TFormHost::Close(TModalResult Result) {
    fImpl->Close(Result == TModalResult::mrOk);
}

// Finds the widget by the record's name but applies the values of the record passed in. Does
// nothing when the window is not built or the name has no widget.
void TFormHost::Sync(const TFormControl& Control) {
    auto it = fImpl->widgets.find(Control.Name);
    if (it != fImpl->widgets.end() && it->second)
        fImpl->Apply(Control, it->second);
}

// The left end of the first row below the control, for a menu or list to open at: a control 25
// high at 100, 200 gives 100, 225. A result of 0, 0 also stands for a control that is missing or
// hidden.
TPoint TFormHost::ScreenPointBelow(const std::string& Name) const {
    auto it = fImpl->widgets.find(Name);
    if (it == fImpl->widgets.end() || !it->second || !it->second->isVisible())
        return TPoint{0, 0};
    const QPoint p = it->second->mapToGlobal(QPoint(0, it->second->height()));
    return TPoint{p.x(), p.y()};
}

void TFormHost::SyncAll() {
    if (!fImpl->dialog)
        return;
    SyncCaption();
    fImpl->ApplyTabs();
    // Goes through the names in alphabetical order. Parents need not come first here, because
    // bounds are relative to the parent.
    for (auto& [name, w] : fImpl->widgets)
        if (w)
            fImpl->Apply(*fImpl->records[name], w);
}

void TFormHost::SyncCaption() {
    if (fImpl->dialog)
        fImpl->dialog->setWindowTitle(QString::fromStdString(Caption));
}

// Reads the title the window really shows, which differs from Caption until SyncCaption has run.
std::string TFormHost::ShownCaption() const {
    if (!fImpl->dialog || !fImpl->dialog->isVisible())
        return {};
    return fImpl->dialog->windowTitle().toStdString();
}

// Unlike ScreenPointBelow, this also answers for a hidden control.
TPoint TFormHost::ClientOrigin(const TFormControl& Control) const {
    auto it = fImpl->widgets.find(Control.Name);
    if (it == fImpl->widgets.end() || !it->second)
        return TPoint{0, 0};
    const QPoint p = it->second->mapToGlobal(QPoint(0, 0));
    return TPoint{p.x(), p.y()};
}

TRect TFormHost::WindowBounds() const {
    if (!fImpl->dialog || !fImpl->dialog->isVisible())
        return TRect{};
    const QRect r = fImpl->dialog->frameGeometry();
    // Right and bottom are exclusive. QRect::right() is one less, so they are computed from the
    // size: left 10 and width 100 give 110, not 109. The window's frame is included.
    return TRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

bool TFormHost::Grab(TBitmap& Into) const {
    if (!fImpl->area)
        return false;
    // Renders the area with the controls on it. In a file dialog that is the panel at the side,
    // not the file list.
    const QImage img = fImpl->area->grab().toImage().convertToFormat(QImage::Format_RGB32);
    TBitmapAccess::AssignImage(Into, img, TPixelFormat::pf24bit);
    return true;
}

namespace {
template <typename W> W* Find(const std::map<std::string, QPointer<QWidget>>& M, const std::string& Name) {
    auto it = M.find(Name);
    // Gives null for an unknown name, a widget already deleted and one of another class alike, so
    // callers need a single test. Derived classes match: a TListBoxWidget is found as a
    // QListWidget.
    return it == M.end() ? nullptr : qobject_cast<W*>(it->second.data());
}
} // namespace

// A combo box has to open its list to be grabbed, and each way out after showPopup closes it
// again. A list box is grabbed as it stands.
bool TFormHost::GrabList(const std::string& Name, TBitmap& Into) {
    QWidget* list = nullptr;
    auto* combo = Find<QComboBox>(fImpl->widgets, Name);
    if (combo && !combo->isVisible())
        return false;
    if (combo) {
        combo->showPopup();
        list = combo->view();
    } else {
        list = Find<QListWidget>(fImpl->widgets, Name);
    }
    if (!list || !list->isVisible()) {
        if (combo)
            combo->hidePopup();
        return false;
    }
    // Gives the opened list a chance to be laid out and painted; without that, scrolling to the
    // entry would work on old positions.
    QCoreApplication::processEvents();
    // The chosen entry in sight, as the opened list shows it once laid out.
    if (combo)
        combo->view()->scrollTo(combo->view()->currentIndex());
    const QImage img = list->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (combo)
        combo->hidePopup();
    TBitmapAccess::AssignImage(Into, img, TPixelFormat::pf24bit);
    return true;
}

void TFormHost::UserSetText(const std::string& Name, const std::string& Text) {
    if (auto* e = Find<QLineEdit>(fImpl->widgets, Name)) {
        e->setFocus();
        e->selectAll();
        e->insert(QString::fromStdString(Text)); // as typed: raises textEdited
    } else if (auto* s = Find<QSpinBox>(fImpl->widgets, Name)) {
        bool ok = false;
        // Takes the text only if all of it is a number: "12a" changes nothing. setValue then keeps
        // the number within the box's range.
        const int v = QString::fromStdString(Text).toInt(&ok);
        if (ok)
            s->setValue(v);
    }
}

// No signals are blocked here, so the choice reaches the record and OnChange as a user's would.
// Choosing the entry that is already current raises nothing.
void TFormHost::UserSetItemIndex(const std::string& Name, int32_t Index) {
    if (auto* b = Find<QComboBox>(fImpl->widgets, Name))
        b->setCurrentIndex(Index);
    else if (auto* l = Find<QListWidget>(fImpl->widgets, Name))
        l->setCurrentRow(Index);
}

void TFormHost::UserDblClick(const std::string& Name, int32_t Index) {
    auto* l = Find<QListWidget>(fImpl->widgets, Name);
    if (!l || Index < 0 || Index >= l->count())
        return;
    // As in a real double click, the row becomes current first, so ItemIndex is right when
    // OnDblClick runs.
    l->setCurrentRow(Index);
    emit l->itemDoubleClicked(l->item(Index));
}

void TFormHost::UserSetChecked(const std::string& Name, bool Checked) {
    // click() toggles, so it is used only when the state differs. Unlike setChecked, it does
    // nothing on a disabled box.
    if (auto* b = Find<QCheckBox>(fImpl->widgets, Name))
        if (b->isChecked() != Checked)
            b->click();
}

void TFormHost::UserSetPosition(const std::string& Name, int32_t Position) {
    if (auto* s = Find<QSlider>(fImpl->widgets, Name))
        s->setValue(Position);
}

void TFormHost::UserClick(const std::string& Name) {
    // click() follows the button's own path: OnClick, then the modal result. A disabled button
    // ignores it.
    if (auto* b = Find<QPushButton>(fImpl->widgets, Name))
        b->click();
}

void TFormHost::UserMouseDown(const std::string& Name, TMouseButton Button, const TShiftState& Shift) {
    auto it = fImpl->widgets.find(Name);
    if (it == fImpl->widgets.end() || !it->second)
        return;
    // A paint box has no Qt meta-object of its own, so dynamic_cast is used and not qobject_cast.
    // The press always lands at 1, 1.
    if (auto* box = dynamic_cast<TPaintBox*>(it->second.data()))
        box->Press(Button, Shift, 1, 1);
}

void TFormHost::UserSelectTab(int32_t Index) {
    if (fImpl->pages)
        fImpl->pages->setCurrentIndex(Index);
}

void TFormHost::UserResize(int32_t W, int32_t H) {
    // Sizes the dialog, not the area; the area follows through TFollow or the grid and then
    // reports its own size.
    if (fImpl->dialog)
        fImpl->dialog->resize(W, H);
}

void TFormHost::UserMaximize(bool Value) {
    // Changes only the maximized bit and keeps the other window states.
    if (QDialog* d = fImpl->dialog)
        d->setWindowState(Value ? (d->windowState() | Qt::WindowMaximized)
                                : (d->windowState() & ~Qt::WindowMaximized));
}

bool TFormHost::IsMaximized() const {
    return fImpl->dialog && fImpl->dialog->isVisible() && fImpl->dialog->isMaximized();
}

std::string TFormHost::FileSpec() const {
    auto* d = fImpl->fileDialog.data();
    auto* edit = d ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    return edit ? edit->text().toStdString() : std::string();
}

// setText does not raise textEdited, so the dialog does not take this for typing; UserTypeFileName
// is the way to have it react.
void TFormHost::SetFileSpec(const std::string& Text) {
    auto* d = fImpl->fileDialog.data();
    if (auto* edit = d ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr)
        edit->setText(QString::fromStdString(Text));
}

std::string TFormHost::FileFolder() const {
    auto* d = fImpl->fileDialog.data();
    return d ? d->directory().absolutePath().toStdString() : std::string();
}

// Counts from 1; 0 means that no file dialog is open or that the filter is not in its list.
int32_t TFormHost::FileFilterIndex() const {
    auto* d = fImpl->fileDialog.data();
    return d ? FilterIndexIn(*d, d->selectedNameFilter()) : 0;
}

std::string TFormHost::FileCurrentPath() const {
    auto* d = fImpl->fileDialog.data();
    if (!d)
        return {};
    const QStringList files = d->selectedFiles();
    return files.isEmpty() ? std::string() : files.front().toStdString();
}

void TFormHost::UserSelectFile(const std::string& Path) {
    auto* d = fImpl->fileDialog.data();
    if (!d)
        return;
    const QFileInfo info(QString::fromStdString(Path));
    if (info.absolutePath() != d->directory().absolutePath())
        d->setDirectory(info.absolutePath());
    // A click on the file's row: the list of a folder fills in its own time, so the row is
    // waited for first.
    auto* view = d->findChild<QAbstractItemView*>(
        d->viewMode() == QFileDialog::Detail ? QStringLiteral("treeView") : QStringLiteral("listView"));
    auto* files = view ? qobject_cast<QFileSystemModel*>(view->model()) : nullptr;
    // If the view does not show the file model directly, rows cannot be looked up by path, and the
    // dialog is asked to select the name itself.
    if (!files) {
        d->selectFile(info.fileName());
        return;
    }
    const QString path = info.absoluteFilePath();
    const auto row = [files, path] {
        const QModelIndex i = files->index(path);
        // A row counts only once its folder has nothing more to fetch. It is looked up anew at
        // each call, since an index kept from before may no longer be valid when the model has
        // changed.
        return i.isValid() && files->canFetchMore(i.parent()) == false ? i : QModelIndex();
    };
    // Waits up to three seconds. The result is not needed, because the row is asked for once more
    // below; a file that never appears leaves the selection as it was.
    UserWait([&] { return row().isValid(); }, 3000);
    if (const QModelIndex i = row(); i.isValid())
        view->setCurrentIndex(i);
}

void TFormHost::UserTypeFileName(const std::string& Text) {
    auto* d = fImpl->fileDialog.data();
    if (auto* edit = d ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr) {
        edit->setFocus();
        edit->selectAll();
        edit->insert(QString::fromStdString(Text)); // as typed: raises textEdited
    }
}

void TFormHost::UserSelectFilter(int32_t Index) {
    auto* d = fImpl->fileDialog.data();
    auto* combo = d ? d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) : nullptr;
    if (!combo || Index < 1 || Index > combo->count())
        return;
    // As chosen from the list: the dialog and its notice hear the activation.
    combo->setCurrentIndex(Index - 1);
    // setCurrentIndex raises currentIndexChanged, which saves the typed name, but not the
    // activation signals, as those stand for a user's choice. They are therefore raised by hand,
    // and in this order.
    emit combo->activated(Index - 1);
    emit combo->textActivated(combo->itemText(Index - 1));
}

void TFormHost::UserAccept() {
    // In a file dialog this runs the close query, which may keep it open. A plain window ends as
    // accepted without any button's OnClick.
    if (auto* d = fImpl->fileDialog.data())
        d->accept();
    else if (fImpl->dialog)
        fImpl->dialog->accept();
}

bool TFormHost::UserWait(const std::function<bool()>& Done, int32_t TimeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so it is tried at least once even with a timeout
    // of 0, and a success on the last round still counts.
    while (!Done()) {
        if (clock.elapsed() >= TimeoutMs)
            return false;
        // Lets the window work while waiting, for at most about 20 ms at a time. Handlers can
        // therefore run in here and change what Done looks at.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

bool TFormHost::UserSees(const std::string& Name) const {
    auto it = fImpl->widgets.find(Name);
    // isVisible takes the parents into account, so a control on a tab that is not in front is not
    // seen.
    return it != fImpl->widgets.end() && it->second && it->second->isVisible();
}

// Owned keeps the record alive while the host holds a bare pointer to it, so Owned must outlast
// the host's use of the record. The record lives on the heap, and the returned reference stays
// valid when Owned grows.
TFormControl& AddFormControl(TFormHost& Host, std::vector<std::unique_ptr<TFormControl>>& Owned,
                             const std::string& Name, TFormControlKind Kind, const std::string& Parent,
                             TRect Bounds, const std::string& Caption) {
    auto c = std::make_unique<TFormControl>();
    c->Name = Name;
    c->Kind = Kind;
    c->Parent = Parent;
    c->Bounds = Bounds;
    c->Caption = Caption;
    Host.Controls.push_back(c.get());
    Owned.push_back(std::move(c));
    return *Owned.back();
}

} // namespace rs
