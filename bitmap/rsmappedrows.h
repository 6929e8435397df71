#pragma once
// Random access to every row of a bitmap for the time of one pass: each row is mapped with
// GetRow once (so a file-stored row stays valid while others are fetched) and released
// with FreeRow when the object goes. Reading the table is safe from several threads.
#include <cstdint>
#include <vector>

#include "rsxbitmaps.h"

namespace rs {

class TRSMappedRows {
  public:
    // Every row of B; none for nullptr.
    explicit TRSMappedRows(TRSBitmap* B) : fB(B) {
        if (!B)
            return;
        fRows.resize(static_cast<size_t>(B->Height()));
        for (int32_t y = 0; y < B->Height(); ++y)
            fRows[static_cast<size_t>(y)] = static_cast<const uint8_t*>(B->GetRow(y));
    }
    explicit TRSMappedRows(TRSBitmap& B) : TRSMappedRows(&B) {}
    ~TRSMappedRows() {
        for (int32_t y = 0; y < static_cast<int32_t>(fRows.size()); ++y)
            fB->FreeRow(y);
    }
    TRSMappedRows(const TRSMappedRows&) = delete;
    TRSMappedRows& operator=(const TRSMappedRows&) = delete;

    const uint8_t* operator[](int32_t y) const { return fRows[static_cast<size_t>(y)]; }
    bool Empty() const { return fRows.empty(); }

  private:
    TRSBitmap* fB;
    std::vector<const uint8_t*> fRows;
};

} // namespace rs
