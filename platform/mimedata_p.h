#pragma once
// Private to platform/*.cpp: the desktop's data (QMimeData) under the clipboard service's
// format ids. Text is offered as CF_UNICODETEXT and CF_TEXT (UTF-8 bytes), a picture as
// CF_DIB, every other type under the format registered with its name.
#include <QMimeData>
#include <cstdint>
#include <vector>

#include "clipboard.h"

namespace rs {

std::vector<uint32_t> MimeFormats(const QMimeData& Md);
bool MimeGetData(const QMimeData& Md, uint32_t Format, std::vector<uint8_t>& Data);
bool MimeHasFormat(const QMimeData& Md, uint32_t Format);

// A data object reading a QMimeData that outlives it.
class TMimeDataObject : public TDataObject {
  public:
    explicit TMimeDataObject(const QMimeData& Md) : fMd(Md) {}
    std::vector<uint32_t> Formats() const override { return MimeFormats(fMd); }
    bool GetData(uint32_t Format, std::vector<uint8_t>& Data) const override {
        return MimeGetData(fMd, Format, Data);
    }
    bool HasFormat(uint32_t Format) const override { return MimeHasFormat(fMd, Format); }

  private:
    const QMimeData& fMd;
};

} // namespace rs
