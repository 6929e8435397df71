#pragma once
// Message texts declared once. A catalogue declares each text as a constant of
// TMsgText<Args...>: the exact English text and the types of the values it shows, in the
// class library's Format notation ("List index out of bounds (%d)"). A throw site calls the
// constant with those values and gets the finished text:
//
//     inline constexpr TMsgText<int64_t> SListIndexError{"List index out of bounds (%d)"};
//     throw EListError(SListIndexError(Index));
//
// The placeholders are checked against the argument types when the constant is compiled:
// one placeholder per argument, in order; %d, %u and %x take integers, %e, %f, %g and %n
// numbers, %s text (std::string_view), %p a pointer. Width and precision are allowed;
// "*" and argument indexes are not. A text without arguments contains no "%" at all, so it
// reads exactly as written. A mismatch does not compile.
//
// The catalogues: rtlconsts.h (texts of the class-library layer) and, above it,
// rsmessages.h (texts of the components).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "sysutils.h"

namespace rs {

namespace msgtext_detail {

enum class TArgClass : uint8_t { Signed, Unsigned, Float, String, Pointer, Invalid };

template <class T> consteval TArgClass ArgClassOf() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, bool>)
        return TArgClass::Invalid; // Format has no Boolean form
    else if constexpr (std::is_same_v<U, char>)
        return TArgClass::String; // a character shows as text
    else if constexpr (std::is_integral_v<U>)
        return std::is_signed_v<U> ? TArgClass::Signed : TArgClass::Unsigned;
    else if constexpr (std::is_floating_point_v<U>)
        return TArgClass::Float;
    else if constexpr (std::is_same_v<U, std::string_view>)
        return TArgClass::String;
    else if constexpr (std::is_same_v<U, const void*>)
        return TArgClass::Pointer;
    else
        return TArgClass::Invalid; // declare text arguments as std::string_view
}

// True when the conversion letter Type takes an argument of class C.
consteval bool Accepts(char Type, TArgClass C) {
    switch (Type) {
    case 'd':
    case 'D':
    case 'u':
    case 'U':
    case 'x':
    case 'X':
        return C == TArgClass::Signed || C == TArgClass::Unsigned;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'n':
    case 'N':
        return C == TArgClass::Float || C == TArgClass::Signed || C == TArgClass::Unsigned;
    case 's':
    case 'S':
        return C == TArgClass::String;
    case 'p':
    case 'P':
        return C == TArgClass::Pointer;
    default:
        return false;
    }
}

constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// True when the placeholders of Text take exactly the arguments Args, in order.
template <std::size_t N>
consteval bool FormatMatches(const char* Text, const std::array<TArgClass, N>& Args) {
    std::size_t next = 0;
    for (std::size_t i = 0; Text[i] != '\0'; ++i) {
        if (Text[i] != '%')
            continue;
        if (N == 0)
            return false; // a text without arguments is not formatted: no "%" in it
        ++i;
        if (Text[i] == '%')
            continue;
        if (Text[i] == '-')
            ++i;
        while (IsDigit(Text[i]))
            ++i;
        if (Text[i] == '.') {
            ++i;
            while (IsDigit(Text[i]))
                ++i;
        }
        if (next >= N || !Accepts(Text[i], Args[next]))
            return false; // also "*", an index ("%1:d") or a missing type letter
        ++next;
    }
    return next == N;
}

} // namespace msgtext_detail

template <class... Args> class TMsgText {
  public:
    // Compiles only when Text's placeholders take Args (see above).
    consteval TMsgText(const char* Text) : fText(Text) {
        if (!msgtext_detail::FormatMatches<sizeof...(Args)>(Text, {msgtext_detail::ArgClassOf<Args>()...}))
            throw "message text and argument types do not match";
    }

    // The text as declared, placeholders included.
    constexpr const char* Text() const { return fText; }
    constexpr std::string_view View() const { return fText; }

    // The finished text.
    std::string operator()(Args... A) const {
        if constexpr (sizeof...(Args) == 0)
            return fText;
        else
            return Format(fText, {TVarRec(A)...});
    }

  private:
    const char* fText;
};

} // namespace rs
