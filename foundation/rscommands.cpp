// The command registry (see rscommands.h).
#include "rscommands.h"

#include <typeinfo>

#include "rsdefs.h"
#include "rsmessages.h"

namespace rs {

std::string TRSCommand::CaptionText() const {
    return CaptionWord ? GetMsgWord(*CaptionWord) : Caption;
}

const TRSCommand& TRSCommandRegistry::Register(TRSCommand Row) {
    if (Row.Name.empty())
        throw ERSException(SCommandRowIncomplete());
    // Assigning into the stored object keeps its address, so pointers handed out earlier and the
    // one in fByName stay valid and now show the new row. The name is equal, so the map key still
    // fits.
    if (auto it = fByName.find(Row.Name); it != fByName.end()) {
        *it->second = std::move(Row);
        return *it->second;
    }
    fRows.push_back(std::make_unique<TRSCommand>(std::move(Row)));
    // The key is read from the stored row because Row has been moved from. The raw pointer
    // survives growth of fRows, as the vector moves only the owning pointers.
    fByName.emplace(fRows.back()->Name, fRows.back().get());
    return *fRows.back();
}

bool TRSCommandRegistry::Unregister(std::string_view Name) {
    for (auto it = fRows.begin(); it != fRows.end(); ++it) {
        if ((*it)->Name == Name) {
            // The map entry goes first, while the row that supplies the key is still alive. The
            // next line destroys the row, and pointers from Find or All to it dangle from then on.
            fByName.erase((*it)->Name);
            fRows.erase(it);
            return true;
        }
    }
    return false;
}

const TRSCommand* TRSCommandRegistry::Find(std::string_view Name) const {
    // The map compares with std::less<>, so a string_view is looked up without building a
    // std::string.
    const auto it = fByName.find(Name);
    return it == fByName.end() ? nullptr : it->second;
}

std::vector<const TRSCommand*> TRSCommandRegistry::All() const {
    std::vector<const TRSCommand*> v;
    v.reserve(fRows.size());
    for (const auto& r : fRows)
        v.push_back(r.get());
    return v;
}

std::vector<const TRSCommand*> TRSCommandRegistry::InCategory(std::string_view Category) const {
    std::vector<const TRSCommand*> v;
    for (const auto& r : fRows)
        if (r->Category == Category)
            v.push_back(r.get());
    return v;
}

std::vector<const TRSCommand*> TRSCommandRegistry::WithPrefix(std::string_view Prefix) const {
    std::vector<const TRSCommand*> v;
    for (const auto& r : fRows)
        if (std::string_view(r->Name).starts_with(Prefix))
            v.push_back(r.get());
    return v;
}

TRSCommandRegistry& Commands() {
    // Built on the first call, so rows can be registered during start-up whatever order the source
    // files are initialised in.
    static TRSCommandRegistry registry;
    return registry;
}

bool CommandEnabled(const TRSCommand& Row, const TRSCommandContext& Context) {
    // Tested first, so a row without Execute is disabled whatever its own Enabled would answer.
    if (!Row.Execute)
        return false;
    return !Row.Enabled || Row.Enabled(Context);
}

bool CommandChecked(const TRSCommand& Row, const TRSCommandContext& Context) {
    return Row.Checked && Row.Checked(Context);
}

bool RunCommand(const TRSCommand& Row, TRSCommandContext Context) {
    if (!CommandEnabled(Row, Context))
        return false;
    // Declared outside the block so that the record lives until Execute returns. Context is the
    // function's own copy, so pointing its Params here does not change the caller's.
    std::unique_ptr<TRSCommandParams> defaults;
    if (Row.MakeParams) {
        // Values of another record would be read as nothing: the row would run with its
        // defaults and seem to have done what was asked.
        defaults = Row.MakeParams();
        // The default record is made even when the caller passes Params: its dynamic class is what
        // the given record is compared with.
        TRSCommandParams& own = *defaults;
        if (Context.Params == nullptr)
            Context.Params = &own;
        else if (const TRSCommandParams& given = *Context.Params; typeid(given) != typeid(own))
            throw ERSException(SCommandParamsOfOtherKind(Row.Name));
    }
    return Row.Execute(Context);
}

bool RunCommand(std::string_view Name, TRSCommandContext Context) {
    const TRSCommand* row = Commands().Find(Name);
    if (row == nullptr)
        throw ERSException(SCommandNotRegistered(Name));
    return RunCommand(*row, Context);
}

std::vector<std::string> TRSCommandParamsOfType::FieldNames() const {
    const TRSFieldRecord r = Record();
    std::vector<std::string> names;
    for (std::size_t i = 0, n = r.Count(); i < n; ++i)
        names.emplace_back(r.Facts(i).Name);
    return names;
}

std::string TRSCommandParamsOfType::FieldText(std::string_view Name) const {
    const TRSFieldRecord r = Record();
    // IndexOf is negative for an unknown name; the test must precede the cast, which would turn -1
    // into a huge index.
    const int32_t i = r.IndexOf(Name);
    return i < 0 ? std::string() : r.GetText(static_cast<std::size_t>(i));
}

bool TRSCommandParamsOfType::SetFieldText(std::string_view Name, std::string_view Text) {
    const TRSFieldRecord r = Record();
    const int32_t i = r.IndexOf(Name);
    return i >= 0 && r.SetText(static_cast<std::size_t>(i), Text);
}

std::unique_ptr<TRSCommandParams> TRSCommandParamsOfType::Clone() const {
    auto copy = std::make_unique<TRSCommandParamsOfType>(*fType);
    // Both records come from the same fType, so index i means the same field in each. SetText
    // writes through the view into the instance owned by copy.
    const TRSFieldRecord from = Record(), to = copy->Record();
    for (std::size_t i = 0, n = from.Count(); i < n; ++i)
        to.SetText(i, from.GetText(i));
    return copy;
}

std::unique_ptr<TRSCommandParams> MakeCommandParams(const TRSRecordType& Type) {
    // The record keeps the address of Type, so Type must outlive it and its clones.
    return std::make_unique<TRSCommandParamsOfType>(Type);
}

} // namespace rs
