// TIOMultiParams: the per-page parameters of a multi-page image.
#include "rsiomultiparams.h"

#include <algorithm>
#include <utility>

#include "rsmessages.h"

namespace rs {

TIOMultiParams::TIOMultiParams() = default;
TIOMultiParams::~TIOMultiParams() = default;

bool TIOMultiParams::Filled(int32_t idx) const {
    return idx >= 0 && idx < Count() && fList[static_cast<std::size_t>(idx)] != nullptr;
}

// Needs idx inside the list. The page before is looked at but not filled: with page 0 filled and
// page 1 empty, asking for page 2 gives plain defaults.
void TIOMultiParams::FillSlot(int32_t idx) {
    auto& slot = fList[static_cast<std::size_t>(idx)];
    if (slot)
        return;
    auto p = std::make_unique<TIOParams>();
    if (idx > 0) {
        if (const auto& prev = fList[static_cast<std::size_t>(idx) - 1])
            p->AssignCompressionInfo(*prev, true);
    }
    slot = std::move(p);
}

TIOParams* TIOMultiParams::GetParams(int32_t idx) {
    if (idx < 0 || idx >= Count())
        return nullptr;
    FillSlot(idx);
    return fList[static_cast<std::size_t>(idx)].get();
}

void TIOMultiParams::Clear() {
    fList.clear();
}

void TIOMultiParams::Allocate(int32_t Count) {
    // The parameter hides the method, hence this->. A smaller or negative count changes nothing.
    if (Count > this->Count())
        fList.resize(static_cast<std::size_t>(Count));
}

void TIOMultiParams::Assign(TObject* Source) {
    auto* src = dynamic_cast<TIOMultiParams*>(Source);
    // A null Source fails the cast too and raises.
    if (!src)
        throw ERSException(SNotMultiParams());
    if (src == this)
        return;
    Allocate(src->Count());
    for (int32_t i = 0; i < src->Count(); ++i) {
        FillSlot(i);
        // GetParams fills an empty page of the source, so assigning can change Source as well.
        fList[static_cast<std::size_t>(i)]->Assign(*src->GetParams(i));
    }
}

void TIOMultiParams::DuplicateCompressionInfo(bool IncludePDFInfo) {
    if (fList.empty())
        return;
    // Page 0 is filled if empty, and its settings are held apart while the loop fills and
    // overwrites the later pages.
    TIOParams settings;
    settings.AssignCompressionInfo(*GetParams(0), IncludePDFInfo);
    for (int32_t i = 1; i < Count(); ++i)
        GetParams(i)->AssignCompressionInfo(settings, IncludePDFInfo);
}

void TIOMultiParams::UpdateEx(int32_t Operation, int32_t Idx, int32_t ExtraParam) {
    UpdateEx(Operation, Idx, ExtraParam, {});
}

void TIOMultiParams::UpdateEx(int32_t Operation, int32_t Idx, int32_t ExtraParam,
                              std::span<const int32_t> IndexGroup) {
    const int32_t n = Count();
    // Computed at each use, because inserting and erasing invalidate iterators.
    const auto at = [this](int32_t i) { return fList.begin() + i; };
    switch (Operation) {
    case 1:
        if (Idx < 0)
            return;
        fList.insert(Idx >= n ? fList.end() : at(Idx), nullptr);
        break;
    case 2:
        if (Idx >= 0 && Idx < n)
            fList.erase(at(Idx));
        break;
    case 3: {
        if (Idx < 0 || Idx >= n || ExtraParam < 0 || Idx == ExtraParam)
            return;
        // Taken out first, then inserted, so ExtraParam is the final index: moving 0 to 2 in A B C
        // D gives B C A D.
        auto slot = std::move(fList[static_cast<std::size_t>(Idx)]);
        fList.erase(at(Idx));
        if (ExtraParam < n)
            fList.insert(at(ExtraParam), std::move(slot));
        else
            fList.push_back(std::move(slot));
        break;
    }
    case 4:
        if (Idx >= 0 && Idx < n && ExtraParam >= 0 && ExtraParam < n)
            std::swap(fList[static_cast<std::size_t>(Idx)], fList[static_cast<std::size_t>(ExtraParam)]);
        break;
    case 5:
        MoveGroup(ExtraParam, IndexGroup);
        break;
    case 6:
        Clear();
        break;
    case 7:
        Allocate(ExtraParam);
        break;
    default:
        break;
    }
}

void TIOMultiParams::MoveGroup(int32_t Index, std::span<const int32_t> IndexGroup) {
    const int32_t n = Count();
    if (Index < 0)
        return;
    // Checked before anything changes, so one bad page number leaves the list untouched.
    for (int32_t g : IndexGroup)
        if (g < 0 || g >= n)
            return;
    // Every page gets its parameters, so that every slot can be told apart; S[k] is old
    // page k.
    for (int32_t i = 0; i < n; ++i)
        FillSlot(i);
    std::vector<TIOParams*> snapshot(fList.size());
    std::transform(fList.begin(), fList.end(), snapshot.begin(), [](const auto& p) { return p.get(); });

    // Index counts places in the old list: in A B C D E, moving {3, 4} to 1 gives A D E B C, while
    // moving {0} to 3 puts A before D, giving B C A D E.
    std::size_t p = static_cast<std::size_t>(Index);
    for (int32_t g : IndexGroup) {
        auto it = std::find_if(fList.begin(), fList.end(), [&](const auto& s) {
            return s.get() == snapshot[static_cast<std::size_t>(g)];
        });
        if (it == fList.end())
            continue;
        auto moved = std::move(*it); // the slot stays, empty, until the end
        // An Index past the end is capped and appends.
        fList.insert(fList.begin() + static_cast<std::ptrdiff_t>(std::min(p, fList.size())),
                     std::move(moved));
        ++p;
    }
    // Drops the emptied slots. A page that had no parameters would vanish here too, which is why
    // all were filled above.
    fList.erase(std::remove(fList.begin(), fList.end(), nullptr), fList.end());
}

} // namespace rs
