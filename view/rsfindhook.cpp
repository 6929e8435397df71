/*
 * Keeps one find-window factory for the whole program in a function-local static, built at first
 * use, and makes windows from it.
 */
#include "rsfindhook.h"

#include <utility>

namespace rs {

namespace {

TRSViewFindDialogFactory& Factory() {
    static TRSViewFindDialogFactory f;
    return f;
}

} // namespace

void SetViewFindDialogFactory(TRSViewFindDialogFactory Factory) {
    // The parameter hides the function of the same name, hence the rs:: qualifier.
    rs::Factory() = std::move(Factory);
}

std::unique_ptr<TRSViewFindDialog> CreateViewFindDialog() {
    return Factory() ? Factory()() : nullptr;
}

} // namespace rs
