// Drag and drop over Qt: an event filter on the control's widget for drops, QDrag for drags.
#include "filedrag.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>

#include "controls.h"
#include "controls_p.h"
#include "qt_p.h"
#include "qtapp.h"

namespace rs {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");

// Middle and other buttons, and modifiers such as Alt, leave no bit. A left-button drag with Ctrl
// held gives 1 | 8 = 9.
int32_t KeyStateOf(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Mods) {
    int32_t K = 0;
    if (Buttons & Qt::LeftButton)
        K |= MK_LBUTTON;
    if (Buttons & Qt::RightButton)
        K |= MK_RBUTTON;
    if (Mods & Qt::ShiftModifier)
        K |= MK_SHIFT;
    if (Mods & Qt::ControlModifier)
        K |= MK_CONTROL;
    return K;
}

// Expects exactly one effect. A combination such as COPY | MOVE (3) matches no case and becomes
// IgnoreAction, which Answer treats as a refusal.
Qt::DropAction ActionOf(int32_t Effect) {
    switch (Effect) {
    case DROPEFFECT_COPY:
        return Qt::CopyAction;
    case DROPEFFECT_MOVE:
        return Qt::MoveAction;
    case DROPEFFECT_LINK:
        return Qt::LinkAction;
    default:
        return Qt::IgnoreAction;
    }
}

// Takes the single action that QDrag::exec returns. TargetMoveAction means the target moved the
// data itself, and it is still reported as a move.
int32_t EffectOf(Qt::DropAction Action) {
    switch (Action) {
    case Qt::CopyAction:
        return DROPEFFECT_COPY;
    case Qt::MoveAction:
    case Qt::TargetMoveAction:
        return DROPEFFECT_MOVE;
    case Qt::LinkAction:
        return DROPEFFECT_LINK;
    default:
        return DROPEFFECT_NONE;
    }
}

// Shows Effect for the event; false when it is refused (none, or not offered by the source).
bool Answer(QDropEvent* E, int32_t Effect) {
    const Qt::DropAction A = ActionOf(Effect);
    // On refusal the event's drop action is left untouched, so the caller has to ignore the event
    // itself.
    if (A == Qt::IgnoreAction || !(E->possibleActions() & A))
        return false;
    E->setDropAction(A);
    return true;
}

} // namespace

// The filter object installed on the control's widget. Widget is a QPointer, so it turns null if
// Qt destroys the widget first and the destructor then leaves it alone.
struct TDropTarget::TImpl : QObject {
    QPointer<QWidget> Widget;
    TDropHandlers Handlers;
    bool HadAcceptDrops = false;

    bool eventFilter(QObject*, QEvent* Ev) override {
        switch (Ev->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Enter and move events both derive from QDropEvent, so one cast serves both for
            // position, buttons and offered actions.
            auto* E = static_cast<QDropEvent*>(Ev);
            // Qt gives the position relative to the widget, while the handlers expect screen
            // coordinates.
            const QPoint G = Widget->mapToGlobal(E->position().toPoint());
            const int32_t K = KeyStateOf(E->buttons(), E->modifiers());
            // Stays NONE when no handler is set, which makes Answer refuse the position.
            int32_t Effect = DROPEFFECT_NONE;
            const auto& Handler = Ev->type() == QEvent::DragEnter ? Handlers.Enter : Handlers.Over;
            Guarded([&] {
                if (Handler)
                    Effect = Handler(K, TPoint{G.x(), G.y()});
            });
            // Ok decides only the move case. An enter is accepted even when refused, because Qt
            // sends no moves to a widget that ignored the enter.
            const bool Ok = Answer(E, Effect);
            if (Ev->type() == QEvent::DragEnter) {
                E->accept(); // the moves that follow decide again, place by place
            } else {
                auto* M = static_cast<QDragMoveEvent*>(E);
                Ok ? M->accept(QRect()) : M->ignore(QRect()); // an empty rectangle: ask at every move
            }
            // True stops the event here, so the widget's own drag handlers do not see it.
            return true;
        }
        case QEvent::DragLeave:
            Guarded([&] {
                if (Handlers.Leave)
                    Handlers.Leave();
            });
            return true;
        case QEvent::Drop: {
            auto* E = static_cast<QDropEvent*>(Ev);
            const QPoint G = Widget->mapToGlobal(E->position().toPoint());
            const int32_t K = KeyStateOf(E->buttons(), E->modifiers());
            const QMimeData* Md = E->mimeData();
            // Stays empty when the data has no URI list; the Drop handler is called all the same.
            std::string List;
            if (Md && Md->hasFormat(kUriList)) {
                const QByteArray B = Md->data(kUriList);
                List.assign(B.constData(), static_cast<size_t>(B.size()));
            }
            int32_t Effect = DROPEFFECT_NONE;
            Guarded([&] {
                if (Handlers.Drop)
                    Effect = Handlers.Drop(List, K, TPoint{G.x(), G.y()});
            });
            // Answer must run first: it stores the chosen action in the event before the accept,
            // and that action is what the source of the drag gets back.
            Answer(E, Effect) ? E->accept() : E->ignore();
            return true;
        }
        default:
            return false;
        }
    }
};

TDropTarget::TDropTarget(TWinControl& Control, TDropHandlers Handlers) : fImpl(std::make_unique<TImpl>()) {
    fImpl->Widget = Control.Impl().Widget;
    fImpl->Handlers = std::move(Handlers);
    if (fImpl->Widget) {
        // The old setting has to be read before it is overwritten, since the destructor puts it
        // back. A second target on the same widget records true, so such targets should be
        // destroyed in reverse order.
        fImpl->HadAcceptDrops = fImpl->Widget->acceptDrops();
        fImpl->Widget->setAcceptDrops(true);
        fImpl->Widget->installEventFilter(fImpl.get());
    }
}

TDropTarget::~TDropTarget() {
    if (fImpl->Widget) {
        fImpl->Widget->removeEventFilter(fImpl.get());
        fImpl->Widget->setAcceptDrops(fImpl->HadAcceptDrops);
    }
}

// Blocks until the drag ends, while QDrag::exec keeps events running. Drop handlers of this same
// program can therefore be called before it returns.
int32_t StartDrag(TWinControl& Source, const std::vector<std::pair<std::string, std::string>>& Blocks,
                  int32_t AllowedEffects, const TBitmap* Image, TPoint HotSpot) {
    QWidget* W = Source.Impl().Widget;
    // Checked before anything is allocated, so -1 leaves nothing to free.
    if (Blocks.empty() || !W)
        return -1;
    EnsureGuiApplication();
    auto* Md = new QMimeData;
    for (const auto& [Mime, Bytes] : Blocks)
        Md->setData(QString::fromStdString(Mime),
                    QByteArray(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
    QDrag* Drag = new QDrag(W); // deleted by Qt when the drag ends
    // The drag takes ownership of Md, so it is not deleted here.
    Drag->setMimeData(Md);
    if (Image && !Image->Empty()) {
        Drag->setPixmap(QPixmap::fromImage(TBitmapAccess::ToImage32(*Image)));
        Drag->setHotSpot(QPoint(HotSpot.X, HotSpot.Y));
    }
    const Qt::DropActions Offered = DropEffectsToQtActions(AllowedEffects);
    // The default applies when no modifier key picks an action: with COPY | MOVE (3) offered it is
    // copy, with MOVE (2) alone it is move.
    const Qt::DropAction Default = (Offered & Qt::CopyAction) ? Qt::CopyAction : Qt::MoveAction;
    return EffectOf(Drag->exec(Offered, Default));
}

// Unlike ActionOf this takes a set of effects: 5 becomes CopyAction | LinkAction, and unknown bits
// are dropped.
Qt::DropActions DropEffectsToQtActions(int32_t Effects) {
    Qt::DropActions A;
    if (Effects & DROPEFFECT_COPY)
        A |= Qt::CopyAction;
    if (Effects & DROPEFFECT_MOVE)
        A |= Qt::MoveAction;
    if (Effects & DROPEFFECT_LINK)
        A |= Qt::LinkAction;
    return A;
}

// The inverse for sets of actions; no known action gives 0, which is DROPEFFECT_NONE.
int32_t QtActionsToDropEffects(Qt::DropActions Actions) {
    return (Actions & Qt::CopyAction ? DROPEFFECT_COPY : 0) |
           (Actions & Qt::MoveAction ? DROPEFFECT_MOVE : 0) |
           (Actions & Qt::LinkAction ? DROPEFFECT_LINK : 0);
}
} // namespace rs
