#pragma once
// TIOMultiParams: one TIOParams per page or frame of a multi-page image. The multi-image
// containers keep one beside their images and edit it in step with them (UpdateEx).
//
// A slot holds free parameters or nothing yet: a slot is filled when it is first asked for,
// with every default, and then takes the write settings of the page before it (when that
// page has parameters), so that a document saved page by page keeps one compression
// throughout unless pages are set apart. Page 0 always starts from the defaults.
//
// Reading the parameters of a file's pages (Read) needs the multi-image I/O component and
// comes with it.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "rsioparams.h"

namespace rs {

// The special image indexes of the multi-image calls that take one image, all of them
// (AllImagesIndex) or the selected ones (SelectedImagesIndex).
inline constexpr int32_t AllImagesIndex = -7;
inline constexpr int32_t SelectedImagesIndex = -9;

class TIOMultiParams : public TObject {
  public:
    TIOMultiParams();
    ~TIOMultiParams() override;
    TIOMultiParams(const TIOMultiParams&) = delete;
    TIOMultiParams& operator=(const TIOMultiParams&) = delete;

    // Number of slots, filled or not.
    int32_t Count() const { return static_cast<int32_t>(fList.size()); }
    // The parameters of slot idx, filled first when empty; nullptr when idx is outside
    // 0..Count - 1 (never raises).
    TIOParams* Params(int32_t idx) { return GetParams(idx); }
    TIOParams* GetParams(int32_t idx);
    // True when slot idx holds parameters (without filling it).
    bool Filled(int32_t idx) const;

    // Frees every parameters object and removes every slot.
    void Clear();
    // Makes the list hold at least Count slots, appending empty ones; never shrinks.
    void Allocate(int32_t Count);
    // Copies a TIOMultiParams: the list grows to at least Source's size (slots beyond it
    // stay as they are) and page i takes Source's page i (both filled first). Any other
    // object raises ERSException "Not a TIOMultiParams" and changes nothing.
    void Assign(TObject* Source);
    // Every page takes the write settings of page 0 (AssignCompressionInfo); nothing for
    // an empty list.
    void DuplicateCompressionInfo(bool IncludePDFInfo);

    // Edits the list in step with its images:
    //   1 insert an empty slot at Idx (appended when Idx >= Count);
    //   2 remove slot Idx (freeing its parameters);
    //   3 move slot Idx to index ExtraParam (appended when ExtraParam >= Count);
    //   4 exchange slots Idx and ExtraParam;
    //   5 move the slots listed in IndexGroup, in that order, to index ExtraParam (Idx
    //     plays no part); the other pages keep their relative order;
    //   6 Clear; 7 Allocate (ExtraParam).
    // Other operations, and indexes outside the list (negative ones included), do nothing;
    // so does a group that names a page outside the list or a negative ExtraParam.
    void UpdateEx(int32_t Operation, int32_t Idx, int32_t ExtraParam);
    void UpdateEx(int32_t Operation, int32_t Idx, int32_t ExtraParam, std::span<const int32_t> IndexGroup);

  private:
    void FillSlot(int32_t idx);
    void MoveGroup(int32_t Index, std::span<const int32_t> IndexGroup);

    std::vector<std::unique_ptr<TIOParams>> fList; // nullptr: an empty slot
};

} // namespace rs
