#pragma once
// The class library's radio group: a framed group of radio buttons, one per item, laid out
// in Columns columns (filled column by column). ItemIndex is the chosen item (-1: none).
// Setting ItemIndex from code raises OnClick when it changes, as the class library does;
// Click (Index) is the user's click on an item.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls.h"

namespace rs {

class TRadioGroup : public TWinControl {
  public:
    explicit TRadioGroup(TComponent* AOwner = nullptr);
    ~TRadioGroup() override;

    std::string Caption() const;
    void SetCaption(const std::string& V);
    int32_t Columns() const { return fColumns; }
    void SetColumns(int32_t V); // values below 1 count as 1
    int32_t ItemCount() const { return static_cast<int32_t>(fItems.size()); }
    std::string Item(int32_t Index) const; // "" outside the list
    void AddItem(const std::string& Text);
    int32_t ItemIndex() const { return fItemIndex; }
    // -1 or an index outside the list chooses nothing.
    void SetItemIndex(int32_t V);
    void Click(int32_t Index);
    std::function<void(TObject* Sender)> OnClick;

  private:
    void Relayout();
    std::vector<std::string> fItems;
    int32_t fColumns = 1;
    int32_t fItemIndex = -1;
    bool fSetting = false;
};

} // namespace rs
