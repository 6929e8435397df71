#pragma once
// Key sequences of the window system: the standard keys a desktop gives its common
// commands (open, save, undo ...) and the bindings that run a handler when a window gets
// one of them.
//
// A key sequence is held as its portable text ("Ctrl+Shift+S", "+", "Del", "Ctrl+0"): the
// modifiers Ctrl, Shift, Alt and Meta joined by '+' to the key's name. The platform decides
// which sequences a standard key has (one desktop redoes with Ctrl+Y, another with
// Ctrl+Shift+Z, some with both); the commands name the standard key, not the sequences.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "component.h"

namespace rs {

class TCustomForm;

// The standard keys a command may ask for.
enum class TStandardKey : uint8_t {
    skNone,
    skNew,
    skOpen,
    skSave,
    skSaveAs,
    skClose,
    skQuit,
    skUndo,
    skRedo,
    skCut,
    skCopy,
    skPaste,
    skSelectAll,
    skDelete,
    skZoomIn,
    skZoomOut,
    skHelpContents,
};

// The platform's sequences for Key, the preferred one first (portable texts; none for
// skNone or a key the platform has no binding for).
std::vector<std::string> StandardKeySequences(TStandardKey Key);
// A command's sequences: the platform's for Standard, then Own in their order, each once
// (portable texts; an entry of Own that is no key sequence is left out).
std::vector<std::string> KeySequences(TStandardKey Standard, const std::vector<std::string>& Own);
// The text a person reads for a portable sequence ("Ctrl+Shift+S"); "" for a text that is
// no key sequence.
std::string KeySequenceText(std::string_view Sequence);
// The portable text of a sequence in any accepted spelling ("ctrl+shift+s" gives
// "Ctrl+Shift+S"); "" when it is no key sequence.
std::string NormalKeySequence(std::string_view Sequence);

// Key sequences bound to handlers on one window: a sequence pressed while the window is
// active runs its handler, unless the focused control uses the key itself (an edit keeps
// Ctrl+C, Ctrl+V, Ctrl+A and Delete while it has the focus). The bindings live as long as
// the object, which the window owns.
class TKeyBindings : public TComponent {
  public:
    // Window: the window whose keys are bound (also the owner).
    explicit TKeyBindings(TCustomForm* Window);
    ~TKeyBindings() override;
    // Binds Sequence (portable text); false, and nothing bound, when it is no key sequence.
    // A sequence bound twice runs the later handler.
    bool Add(std::string_view Sequence, std::function<void()> Handler);
    void Clear();
    int32_t Count() const;
    // The bound sequences in binding order (portable texts).
    std::vector<std::string> Sequences() const;
    // Runs the handler bound to Sequence as the key would; false when none is bound.
    bool Press(std::string_view Sequence) const;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
};

} // namespace rs
