#pragma once
// The command registry: one row per command the program offers (a processing operation,
// an interaction tool of the view, a file command, a command of the painter's window),
// whoever implements it. Menus, tool bars and key bindings are built from the rows, so a
// command's caption, picture, keys and enable rule are written once.
//
// A row names its command ("proc.Blur", "painter.Undo"), gives the caption (a message word
// or a text), the hint, the icon's name, the keys (a standard key of the platform and
// sequences of its own), a category (the group menus and pages are built by), whether it
// is a plain command, a toggle or a choice, and three functions: whether it can run, what it
// does, and, for a command with a parameter record, a fresh record with its defaults.
//
// Rows are run against a target: the object the caller binds the command to (a view, a
// window, a component). A row tests the target's class itself; a row given a target it
// cannot work on is not enabled and does nothing.
//
// The registry is process-wide and used on the main thread: libraries register their rows
// from their start routines, a window may register its own when it is made. Registering a
// name again replaces the row in place (its position in the order stays).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "keyseq.h"
#include "rsfieldrecord.h"
#include "rsfieldtable.h"
#include "rsmsgwords.h"
#include "sysutils.h"

namespace rs {

// A command's parameter record behind one interface: its fields by name in their text
// forms (the record's field table gives names, kinds, limits and defaults).
class TRSCommandParams {
  public:
    virtual ~TRSCommandParams() = default;
    virtual std::vector<std::string> FieldNames() const = 0;
    // "" for an unknown name.
    virtual std::string FieldText(std::string_view Name) const = 0;
    // False, with nothing changed, for an unknown name or a text that is no value of it.
    virtual bool SetFieldText(std::string_view Name, std::string_view Text) = 0;
    virtual void Reset() = 0;
    virtual std::unique_ptr<TRSCommandParams> Clone() const = 0;
};

// The parameter record Rec (a record with a field table) as command parameters; Record is
// the record itself, which the command's execute reads.
template <class Rec> class TRSCommandParamsOf final : public TRSCommandParams {
  public:
    Rec Record{};
    std::vector<std::string> FieldNames() const override {
        std::vector<std::string> r;
        for (const auto& f : Rec::Fields())
            r.emplace_back(f.Name);
        return r;
    }
    std::string FieldText(std::string_view Name) const override { return GetFieldText(Record, Name); }
    bool SetFieldText(std::string_view Name, std::string_view Text) override {
        return ::rs::SetFieldText(Record, Name, Text);
    }
    void Reset() override { ResetFields(Record); }
    std::unique_ptr<TRSCommandParams> Clone() const override {
        return std::make_unique<TRSCommandParamsOf<Rec>>(*this);
    }
};

// The factory of a row with the parameter record Rec.
template <class Rec> std::unique_ptr<TRSCommandParams> MakeCommandParams() {
    return std::make_unique<TRSCommandParamsOf<Rec>>();
}

// The parameter record of a type known only when the program runs (an operation row's
// record type): a record with every default, read and set by field name through the type.
class TRSCommandParamsOfType final : public TRSCommandParams {
  public:
    explicit TRSCommandParamsOfType(const TRSRecordType& Type)
        : fType(&Type), fInstance(std::make_unique<TRSRecordInstance>(Type)) {}
    TRSFieldRecord Record() const { return fInstance->Record(); }
    std::vector<std::string> FieldNames() const override;
    std::string FieldText(std::string_view Name) const override;
    bool SetFieldText(std::string_view Name, std::string_view Text) override;
    void Reset() override { fInstance = std::make_unique<TRSRecordInstance>(*fType); }
    // A record of the same type with every field's text copied.
    std::unique_ptr<TRSCommandParams> Clone() const override;

  private:
    const TRSRecordType* fType;
    std::unique_ptr<TRSRecordInstance> fInstance;
};

// The factory of a row whose parameter record is of Type.
std::unique_ptr<TRSCommandParams> MakeCommandParams(const TRSRecordType& Type);

// What a row runs with: the target it is bound to and, for a command with a parameter
// record, the values (null: the record's defaults).
struct TRSCommandContext {
    TObject* Target = nullptr;
    TRSCommandParams* Params = nullptr;
};

// How menus and bars present a command: a plain command, a toggle, one of a group of
// choices (a mode: the tools, the selection shapes).
enum class TRSCommandStyle : uint8_t { rscmdButton, rscmdCheck, rscmdChoice };

// A command's default keys: the platform's sequences for Standard (see keyseq.h), then the
// row's own (portable texts).
struct TRSCommandKeys {
    TStandardKey Standard = TStandardKey::skNone;
    std::vector<std::string> Sequences;
};

struct TRSCommand {
    std::string Name;                             // unique: "<owner>.<command>"
    std::optional<TMsgLanguageWords> CaptionWord; // the caption as a message word, if any
    std::string Caption;                          // the caption when there is no word
    std::string Hint;
    std::string Icon; // the picture's name in the owner's icon set ("" none)
    TRSCommandKeys Keys;
    std::string Category; // the group: a menu, a page, a family of operations
    TRSCommandStyle Style = TRSCommandStyle::rscmdButton;
    // Whether the command can run on the context's target (empty: whenever Execute is set;
    // a row without Execute never runs).
    std::function<bool(const TRSCommandContext&)> Enabled;
    // Runs the command; false when it ran and failed (a file that could not be loaded).
    std::function<bool(TRSCommandContext&)> Execute;
    // Whether a toggle or a choice is on for the context's target (empty: never).
    std::function<bool(const TRSCommandContext&)> Checked;
    // A fresh parameter record with its defaults (empty: the command takes none).
    std::function<std::unique_ptr<TRSCommandParams>()> MakeParams;

    bool HasParams() const { return static_cast<bool>(MakeParams); }
    // The caption in the current language (the word when the row names one).
    std::string CaptionText() const;
};

class TRSCommandRegistry {
  public:
    // Adds Row, or replaces the row of the same name in place. Raises ERSException for a row
    // without a name. A row without Execute is listed and never enabled.
    const TRSCommand& Register(TRSCommand Row);
    // Removes the row; false when there was none.
    bool Unregister(std::string_view Name);
    // The row, or null.
    const TRSCommand* Find(std::string_view Name) const;
    // Every row in registration order.
    std::vector<const TRSCommand*> All() const;
    // The rows of one category in registration order.
    std::vector<const TRSCommand*> InCategory(std::string_view Category) const;
    // The rows whose names start with Prefix ("proc."), in registration order.
    std::vector<const TRSCommand*> WithPrefix(std::string_view Prefix) const;
    int32_t Count() const { return static_cast<int32_t>(fRows.size()); }

  private:
    std::vector<std::unique_ptr<TRSCommand>> fRows;
    // The rows by name (Find runs on every update of every action bound to a row).
    std::map<std::string, TRSCommand*, std::less<>> fByName;
};

// The process's registry.
TRSCommandRegistry& Commands();

// A command on objects of class T, as a library's table of rows writes it: the row's name,
// caption word and category, its style, what it does to the object and, optionally, when it
// can run and whether it is on (empty: whenever there is an object; never), and its keys.
template <class T> struct TRSCommandOn {
    std::string Name;
    TMsgLanguageWords Caption;
    std::string Category;
    TRSCommandStyle Style = TRSCommandStyle::rscmdButton;
    std::function<bool(T&)> Run;
    std::function<bool(T&)> Enabled = {};
    std::function<bool(T&)> Checked = {};
    TRSCommandKeys Keys = {};
};

// Registers each row of Rows. Resolve gives the object a row acts on for a context's target,
// null where there is none (the row is then neither enabled nor checked, and does nothing);
// empty: the target itself when it is a T.
template <class T>
void RegisterCommandsOn(const std::vector<TRSCommandOn<T>>& Rows,
                        std::type_identity_t<std::function<T*(TObject*)>> Resolve = {}) {
    if (!Resolve)
        Resolve = [](TObject* Target) { return dynamic_cast<T*>(Target); };
    for (const TRSCommandOn<T>& row : Rows) {
        TRSCommand r;
        r.Name = row.Name;
        r.CaptionWord = row.Caption;
        r.Category = row.Category;
        r.Style = row.Style;
        r.Keys = row.Keys;
        r.Enabled = [Resolve, f = row.Enabled](const TRSCommandContext& C) {
            T* t = Resolve(C.Target);
            return t != nullptr && (!f || f(*t));
        };
        r.Execute = [Resolve, f = row.Run](TRSCommandContext& C) {
            T* t = Resolve(C.Target);
            return t != nullptr && f(*t);
        };
        if (row.Checked)
            r.Checked = [Resolve, f = row.Checked](const TRSCommandContext& C) {
                T* t = Resolve(C.Target);
                return t != nullptr && f(*t);
            };
        Commands().Register(std::move(r));
    }
}

// Whether the row can run on Context's target.
bool CommandEnabled(const TRSCommand& Row, const TRSCommandContext& Context);
// Whether a toggle or a choice is on for Context's target.
bool CommandChecked(const TRSCommand& Row, const TRSCommandContext& Context);
// Runs the row when it is enabled; a row with a parameter record and no Params in Context
// runs with its defaults. False when it was not enabled or when it ran and failed. Raises
// ERSException when Params is a record of another kind than the row's.
bool RunCommand(const TRSCommand& Row, TRSCommandContext Context);
// The same by name; raises ERSException for a name no row has.
bool RunCommand(std::string_view Name, TRSCommandContext Context);

} // namespace rs
