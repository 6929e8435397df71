#pragma once
// The pick-transparent dialog: a tool window beside the canvas that shows the colour under
// the pointer and the colour chosen to become transparent. "Set" applies the chosen colour
// and leaves the window open; "Cancel" closes it. The main window owns at most one.
#include <functional>

#include "forms.h"
#include "graphics_types.h"
#include "stdctrls.h"

namespace rs {

class TPickDialog : public TForm {
  public:
    explicit TPickDialog(TCustomForm* Owner);

    void FormCreate();
    // The colour panel of the chosen colour: the colour dialog; OK sets the panel and
    // writes its red, green and blue ("r,g,b") to Label3.
    void PickColorClick();
    void Button1Click();
    void Button2Click();
    // What the pointer is over: the panel, "RGB: r,g,b" and "Color: <name>".
    void ShowColorUnderCursor(TColor Color);

    TPanel* ColorUnderCursor1 = nullptr;
    TPanel* PickColor = nullptr;
    TLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *HelpText = nullptr;
    TButton *Button1 = nullptr, *Button2 = nullptr;

    // Set asks the main window to apply the colour; Cancel asks it to close the dialog.
    std::function<void()> OnSet;
    std::function<void()> OnCancel;
};

} // namespace rs
