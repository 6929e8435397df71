#pragma once
// The print dialog of a document's pages: the printer, the copies, and all pages or the pages
// from one number to another. It is a form shown through the dialog service (a test answers
// it through the scripted service); OK applies the printer and the copies to the process's
// printer and gives the range back.
#include <cstdint>
#include <string>

#include "forms.h"
#include "radiogroup.h"
#include "stdctrls.h"

namespace rs {

enum class TPrintRange : uint8_t { prAllPages, prSelection, prPageNums };

// What the dialog shows and what it gives back; page numbers count from 1.
struct TRSPdfPrintChoice {
    int32_t MinPage = 1, MaxPage = 1;
    int32_t FromPage = 1, ToPage = 1;
    // The page numbers can be chosen (else only all pages).
    bool AllowRange = true;
    TPrintRange Range = TPrintRange::prAllPages;
};

class TRSPdfPrintForm : public TForm {
  public:
    explicit TRSPdfPrintForm(const TRSPdfPrintChoice& Choice);

    TComboBox* PrinterBox = nullptr;
    TEdit* CopiesEdit = nullptr;
    TRadioGroup* RangeGroup = nullptr; // All pages, Pages
    TEdit* FromEdit = nullptr;
    TEdit* ToEdit = nullptr;
    TButton* OkBtn = nullptr;
    TButton* CancelBtn = nullptr;

    // The range the controls show, page numbers clamped into the document and the last page
    // not before the first (an unreadable number keeps the value shown first).
    TRSPdfPrintChoice Result() const;

  private:
    TRSPdfPrintChoice fChoice;
};

// Shows the dialog; false on Cancel. On OK the chosen printer and copies are set on the
// process's printer and Choice holds the range.
bool ExecutePdfPrintDialog(TRSPdfPrintChoice& Choice);

} // namespace rs
