#pragma once
// The help window and the About box. Both read their texts (RTF) from the painter's data
// folder each time they are activated.
#include <string>

#include "forms.h"
#include "stdctrls.h"

namespace rs {

class TFrmHelp : public TForm {
  public:
    TFrmHelp(TComponent* Owner, const std::string& DataFolder);
    // Loads the help text; a missing file leaves the box empty and is reported.
    void FormActivate();

    TRichEdit* RichEdit1 = nullptr;
    TPanel* Panel1 = nullptr;
    TButton* Button1 = nullptr;

  private:
    std::string fDataFolder;
};

class TfrmAbout : public TForm {
  public:
    TfrmAbout(TComponent* Owner, const std::string& DataFolder);
    void FormCreate();
    void FormActivate();

    TPageControl* PageControl1 = nullptr;
    TTabSheet *AboutPage = nullptr, *FeaturesPage = nullptr, *DisclaimerPage = nullptr;
    TImage* Logo = nullptr;
    TLabel* Title = nullptr;
    TLabel* Version = nullptr;
    TRichEdit* Features = nullptr;
    TMemo* Disclaimer = nullptr;
    TButton* OKButton = nullptr;

  private:
    std::string fDataFolder;
};

// Loads DataFolder + FileName into Box; a file that cannot be read is reported in a
// message box and leaves the box empty.
void LoadPainterText(TRichEdit& Box, const std::string& DataFolder, const std::string& FileName);

} // namespace rs
