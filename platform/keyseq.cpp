// Key sequences over QKeySequence and QShortcut.
#include "keyseq.h"

#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QWidget>
#include <algorithm>

#include "controls_p.h"
#include "forms.h"

namespace rs {

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a TStandardKey
// left without a case. skNone leaves the switch and ends as UnknownKey, which StandardKeySequences
// takes as "no sequences".
QKeySequence::StandardKey ToQtStandardKey(TStandardKey Key) {
    switch (Key) {
    case TStandardKey::skNone:
        break;
    case TStandardKey::skNew:
        return QKeySequence::New;
    case TStandardKey::skOpen:
        return QKeySequence::Open;
    case TStandardKey::skSave:
        return QKeySequence::Save;
    case TStandardKey::skSaveAs:
        return QKeySequence::SaveAs;
    case TStandardKey::skClose:
        return QKeySequence::Close;
    case TStandardKey::skQuit:
        return QKeySequence::Quit;
    case TStandardKey::skUndo:
        return QKeySequence::Undo;
    case TStandardKey::skRedo:
        return QKeySequence::Redo;
    case TStandardKey::skCut:
        return QKeySequence::Cut;
    case TStandardKey::skCopy:
        return QKeySequence::Copy;
    case TStandardKey::skPaste:
        return QKeySequence::Paste;
    case TStandardKey::skSelectAll:
        return QKeySequence::SelectAll;
    case TStandardKey::skDelete:
        return QKeySequence::Delete;
    case TStandardKey::skZoomIn:
        return QKeySequence::ZoomIn;
    case TStandardKey::skZoomOut:
        return QKeySequence::ZoomOut;
    case TStandardKey::skHelpContents:
        return QKeySequence::HelpContents;
    }
    return QKeySequence::UnknownKey;
}

// One key combination, or nothing: a sequence of several chords is not a shortcut here.
QKeySequence Parse(std::string_view Sequence) {
    // Qt splits a text at commas into as many as four chords: "Ctrl+K, Ctrl+C" gives a count of 2
    // and is refused below, as is an empty text with a count of 0. Callers see each refusal as an
    // empty sequence.
    const QKeySequence s =
        QKeySequence::fromString(QString::fromUtf8(Sequence.data(), static_cast<qsizetype>(Sequence.size())),
                                 QKeySequence::PortableText);
    if (s.count() != 1 || s[0].key() == Qt::Key_unknown)
        return {};
    return s;
}

} // namespace

std::vector<std::string> StandardKeySequences(TStandardKey Key) {
    std::vector<std::string> r;
    const QKeySequence::StandardKey k = ToQtStandardKey(Key);
    if (k == QKeySequence::UnknownKey)
        return r;
    for (const QKeySequence& s : QKeySequence::keyBindings(k)) {
        std::string t = s.toString(QKeySequence::PortableText).toStdString();
        if (!t.empty() && std::find(r.begin(), r.end(), t) == r.end())
            r.push_back(std::move(t));
    }
    return r;
}

std::vector<std::string> KeySequences(TStandardKey Standard, const std::vector<std::string>& Own) {
    std::vector<std::string> r = StandardKeySequences(Standard);
    for (const std::string& o : Own) {
        // Normalised before the comparison, so "ctrl+s" in Own matches a platform "Ctrl+S" and is
        // not added twice. The platform's entries come first and keep their places.
        std::string t = NormalKeySequence(o);
        if (!t.empty() && std::find(r.begin(), r.end(), t) == r.end())
            r.push_back(std::move(t));
    }
    return r;
}

// The result is for display only: native text can differ from portable text (macOS shows symbols
// for the modifiers), and Parse reads the portable form.
std::string KeySequenceText(std::string_view Sequence) {
    const QKeySequence s = Parse(Sequence);
    return s.isEmpty() ? std::string() : s.toString(QKeySequence::NativeText).toStdString();
}

std::string NormalKeySequence(std::string_view Sequence) {
    const QKeySequence s = Parse(Sequence);
    return s.isEmpty() ? std::string() : s.toString(QKeySequence::PortableText).toStdString();
}

struct TKeyBindings::TImpl {
    // Each binding has its own heap block because the shortcut's lambda holds a plain pointer to
    // it. Growing or erasing in Bindings moves the unique_ptrs, not the blocks.
    struct TBinding {
        std::string Sequence;
        std::function<void()> Handler;
        // The shortcut is a child of the window widget, which may delete it first; the QPointer
        // then reads null.
        QPointer<QShortcut> Shortcut;
    };
    QPointer<QWidget> Window;
    std::vector<std::unique_ptr<TBinding>> Bindings;
    // A handler may bind its own key anew or clear the bindings: the shortcut that is
    // running it is silenced now and deleted once its signal has returned.
    static void Retire(TBinding& B) {
        if (QShortcut* sc = B.Shortcut.data()) {
            // Disconnecting comes first: the caller frees the binding right after Retire, while
            // the shortcut lives on until the event loop deletes it. A later activation would
            // otherwise reach the freed binding.
            QObject::disconnect(sc, nullptr, nullptr, nullptr);
            sc->setEnabled(false);
            sc->deleteLater();
        }
    }
    void Clear() {
        for (auto& b : Bindings)
            Retire(*b);
        Bindings.clear();
    }
};

TKeyBindings::TKeyBindings(TCustomForm* Window) : TComponent(Window), fImpl(std::make_unique<TImpl>()) {
    // Without a form the widget pointer stays null; Add then still records bindings, but they have
    // no shortcut and run only through Press.
    if (Window)
        fImpl->Window = Window->Impl().Widget;
}

TKeyBindings::~TKeyBindings() {
    // The shortcuts go before fImpl frees the bindings their lambdas point to.
    for (auto& b : fImpl->Bindings)
        if (b->Shortcut)
            delete b->Shortcut.data();
}

bool TKeyBindings::Add(std::string_view Sequence, std::function<void()> Handler) {
    const QKeySequence s = Parse(Sequence);
    if (s.isEmpty())
        return false;
    // The normalised text is the binding's identity, so "ctrl+s" replaces "Ctrl+S". At most one
    // binding has a given text, which is why the loop may stop at the first match. The replacement
    // is appended, so a sequence bound anew moves to the end of Sequences().
    const std::string text = s.toString(QKeySequence::PortableText).toStdString();
    // A later binding of the same sequence replaces the earlier one.
    for (auto it = fImpl->Bindings.begin(); it != fImpl->Bindings.end(); ++it) {
        if ((*it)->Sequence == text) {
            TImpl::Retire(**it);
            fImpl->Bindings.erase(it);
            break;
        }
    }
    auto b = std::make_unique<TImpl::TBinding>();
    b->Sequence = text;
    b->Handler = std::move(Handler);
    if (fImpl->Window) {
        auto* sc = new QShortcut(s, fImpl->Window.data());
        sc->setContext(Qt::WindowShortcut);
        TImpl::TBinding* raw = b.get();
        // With sc as the context object, the connection ends when the shortcut does.
        QObject::connect(sc, &QShortcut::activated, sc, [raw] {
            // A copy: the handler may replace or clear its own binding.
            if (const std::function<void()> h = raw->Handler)
                Guarded(h);
        });
        b->Shortcut = sc;
    }
    fImpl->Bindings.push_back(std::move(b));
    return true;
}

void TKeyBindings::Clear() {
    fImpl->Clear();
}

int32_t TKeyBindings::Count() const {
    return static_cast<int32_t>(fImpl->Bindings.size());
}

std::vector<std::string> TKeyBindings::Sequences() const {
    std::vector<std::string> r;
    for (const auto& b : fImpl->Bindings)
        r.push_back(b->Sequence);
    return r;
}

// A text that is no key sequence normalises to "", which Add never stores, so it matches nothing.
// A binding with an empty handler counts as not found.
bool TKeyBindings::Press(std::string_view Sequence) const {
    const std::string text = NormalKeySequence(Sequence);
    for (const auto& b : fImpl->Bindings) {
        if (b->Sequence == text && b->Handler) {
            const std::function<void()> h = b->Handler; // it may rebind or clear its key
            // Called directly, not through Guarded as a real key press is, so an exception reaches
            // the caller. The return must follow at once: the handler may have changed Bindings,
            // which would invalidate the loop's iterator.
            h();
            return true;
        }
    }
    return false;
}

} // namespace rs
