#pragma once
// A dialog window of the library as the components' events hand it over (OnIOPreview): the
// handler takes it as the dialog it expects (dynamic_cast to TfIOPreviews, TfrsPrnForm ...).
namespace rs {

class TFormHost;

class TRSDialogForm {
  public:
    virtual ~TRSDialogForm() = default;
    virtual TFormHost& Host() = 0;
};

} // namespace rs
