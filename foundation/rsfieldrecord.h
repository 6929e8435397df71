#pragma once
// Records with a field table (rsfieldtable.h) seen without their type, and fields copied by
// name between records.
//
// - TRSRecordType: one constant per record type (RecordTypeOf<T>()): its name and its fields
//   reached by index (facts, default, text get and set), and how to make and free a record.
//   An operation row names its parameter record so; a dialog page, a command or a test is
//   made from the row through it.
// - TRSFieldRecord: one record seen through its type (borrowed); what a dialog page binds
//   its controls to.
// - TRSRecordInstance: a record made from its type and owned (the parameters of an
//   operation made from its row).
// - TRSNoParams: the record without fields (the parameters of an operation that has none).
// - TRSFieldCopy: fields of one record set from the fields of the same names of another
//   (defaults from the settings, a dialog's working copy, a part of a record).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "rsfieldtable.h"
#include "rsmessages.h"

namespace rs {

// What is known of one field without its record's type.
struct TRSFieldFacts {
    std::string_view Name;
    TRSFieldKind Kind = TRSFieldKind::fkText;
    bool Limited = false; // FieldRange given (or .Ordinals): Min and Max hold it
    double Min = 0;
    double Max = 0;
    TRSFieldOptions Options{};
};

// A record type with a field table. Index runs over the table in its order; GetText,
// SetText and DefaultText of a place with a stored form of its own (no text form) answer ""
// and false.
struct TRSRecordType {
    std::string_view Name; // the record's class name (without its namespace)
    std::size_t (*Count)();
    TRSFieldFacts (*Facts)(std::size_t Index);
    std::string (*DefaultText)(std::size_t Index);
    std::string (*GetText)(const void* Obj, std::size_t Index);
    // Sets the field through the record's property (so within its limits); false, with
    // nothing changed, for a text that is no value of the field's type.
    bool (*SetText)(void* Obj, std::size_t Index, std::string_view Text);
    void* (*New)(); // a record with every default
    void (*Delete)(void* Obj);
};

namespace field_detail {

template <class Owner> struct TRecordOps {
    static const TRSFieldInfo<Owner>& At(std::size_t I) { return Owner::Fields()[I]; }
    static std::size_t Count() { return Owner::Fields().size(); }
    static TRSFieldFacts Facts(std::size_t I) {
        const TRSFieldInfo<Owner>& f = At(I);
        return {f.Name, f.Kind, f.Limited, f.Min, f.Max, f.Options};
    }
    static std::string DefaultText(std::size_t I) {
        return At(I).DefaultText ? At(I).DefaultText() : std::string();
    }
    static std::string GetText(const void* O, std::size_t I) {
        return At(I).GetText ? At(I).GetText(*static_cast<const Owner*>(O)) : std::string();
    }
    static bool SetText(void* O, std::size_t I, std::string_view T) {
        return At(I).SetText && At(I).SetText(*static_cast<Owner*>(O), T);
    }
    static void* New() { return new Owner(); }
    static void Delete(void* O) { delete static_cast<Owner*>(O); }
    // The class name without its namespace, from the compiler's name of this function
    // ("... [with Owner = rs::TRSWallisParams; ...]").
    static constexpr std::string_view Name() {
        std::string_view p = __PRETTY_FUNCTION__;
        const std::size_t from = p.find("Owner = ");
        if (from == std::string_view::npos)
            return {};
        p = p.substr(from + 8);
        p = p.substr(0, p.find_first_of(";]"));
        const std::size_t colons = p.rfind("::");
        return colons == std::string_view::npos ? p : p.substr(colons + 2);
    }
};

} // namespace field_detail

template <class Owner>
inline constexpr TRSRecordType kRecordType{
    field_detail::TRecordOps<Owner>::Name(),   &field_detail::TRecordOps<Owner>::Count,
    &field_detail::TRecordOps<Owner>::Facts,   &field_detail::TRecordOps<Owner>::DefaultText,
    &field_detail::TRecordOps<Owner>::GetText, &field_detail::TRecordOps<Owner>::SetText,
    &field_detail::TRecordOps<Owner>::New,     &field_detail::TRecordOps<Owner>::Delete};

template <class Owner> constexpr const TRSRecordType& RecordTypeOf() {
    return kRecordType<Owner>;
}

// One record seen through its type; it borrows the record.
class TRSFieldRecord {
  public:
    TRSFieldRecord(const TRSRecordType& Type, void* Obj) : fType(&Type), fObj(Obj) {}
    template <class Owner>
    requires(!std::is_same_v<std::remove_cv_t<Owner>, TRSFieldRecord>) explicit TRSFieldRecord(Owner& Obj)
        : TRSFieldRecord(RecordTypeOf<Owner>(), &Obj) {}

    const TRSRecordType& Type() const { return *fType; }
    void* Object() const { return fObj; }
    std::size_t Count() const { return fType->Count(); }
    TRSFieldFacts Facts(std::size_t Index) const { return fType->Facts(Index); }
    // The field named Name or aliased so (ASCII case ignored); -1 for none.
    int32_t IndexOf(std::string_view Name) const {
        for (std::size_t i = 0, n = Count(); i < n; ++i) {
            const TRSFieldFacts f = Facts(i);
            if (SameText(f.Name, Name) || (f.Options.Alias && SameText(f.Options.Alias, Name)))
                return static_cast<int32_t>(i);
        }
        return -1;
    }
    std::string GetText(std::size_t Index) const { return fType->GetText(fObj, Index); }
    bool SetText(std::size_t Index, std::string_view Text) const { return fType->SetText(fObj, Index, Text); }
    std::string DefaultText(std::size_t Index) const { return fType->DefaultText(Index); }

  private:
    const TRSRecordType* fType;
    void* fObj;
};

// A record made from its type, with every default, and owned.
class TRSRecordInstance {
  public:
    explicit TRSRecordInstance(const TRSRecordType& Type) : fType(&Type), fObj(Type.New(), Type.Delete) {}
    TRSFieldRecord Record() const { return TRSFieldRecord(*fType, fObj.get()); }

  private:
    const TRSRecordType* fType;
    std::unique_ptr<void, void (*)(void*)> fObj;
};

// The record of an operation without parameters: no fields.
struct TRSNoParams {
    using TFieldOwner = TRSNoParams;
    static std::span<const TRSFieldInfo<TRSNoParams>> Fields() { return {}; }
};

// Fields of a Dest record set from the fields of the same names of a Source record. Of the
// same type, a field is copied as it is (TRSFieldInfo::Copy, through Dest's property); of
// another type, through its text form (so a value Dest's field refuses, such as an ordinal
// outside its .Ordinals, leaves that field as it was). The names are looked up once, when
// the copy is made: keep it in a static.
template <class Dest, class Source = Dest> class TRSFieldCopy {
  public:
    // Names: the fields copied, in this order; a name either table lacks (or a place with a
    // stored form of its own) raises ERSException ("Key ... not found"), a fault of the caller.
    // Without names: every field with a text form that both tables have, in Dest's order.
    explicit TRSFieldCopy(std::initializer_list<std::string_view> Names = {}) {
        if (Names.size() == 0) {
            for (const TRSFieldInfo<Dest>& d : Dest::Fields())
                if (const TRSFieldInfo<Source>* s = FindField<Source>(d.Name); s && Usable(d, *s))
                    fPairs.emplace_back(&d, s);
            return;
        }
        for (std::string_view n : Names)
            Add(n);
    }
    explicit TRSFieldCopy(std::span<const std::string> Names) {
        for (const std::string& n : Names)
            Add(n);
    }

    void Assign(Dest& D, const Source& S) const {
        for (const auto& [d, s] : fPairs) {
            if constexpr (std::is_same_v<Dest, Source>)
                d->Copy(D, S);
            else
                d->SetText(D, s->GetText(S));
        }
    }
    // The names copied, in order.
    std::vector<std::string_view> Names() const {
        std::vector<std::string_view> r;
        for (const auto& p : fPairs)
            r.push_back(p.first->Name);
        return r;
    }

  private:
    void Add(std::string_view Name) {
        const TRSFieldInfo<Dest>* d = FindField<Dest>(Name);
        const TRSFieldInfo<Source>* s = FindField<Source>(Name);
        if (!d || !s || !Usable(*d, *s))
            throw ERSException(SKeyNotFound(Name));
        fPairs.emplace_back(d, s);
    }
    static bool Usable(const TRSFieldInfo<Dest>& D, const TRSFieldInfo<Source>& S) {
        if constexpr (std::is_same_v<Dest, Source>)
            return D.Copy != nullptr;
        else
            return D.SetText && S.GetText;
    }
    std::vector<std::pair<const TRSFieldInfo<Dest>*, const TRSFieldInfo<Source>*>> fPairs;
};

} // namespace rs
