#pragma once
// TSet<E>: a small set of enumeration values, the class library's "set of" type.
#include <bitset>
#include <cstddef>
#include <initializer_list>
#include <type_traits>

namespace rs {

template <typename E, std::size_t N = 256> class TSet {
    static_assert(std::is_enum_v<E>, "TSet holds enumeration values");
    using U = std::underlying_type_t<E>;
    std::bitset<N> bits_;
    static constexpr std::size_t idx(E e) { return static_cast<std::size_t>(static_cast<U>(e)); }
    // The members below 64 as a bit pattern (bit i = ordinal i).
    static constexpr unsigned long long LowBits(std::initializer_list<E> values) {
        unsigned long long b = 0;
        for (E e : values)
            if (idx(e) < 64 && idx(e) < N)
                b |= 1ULL << idx(e);
        return b;
    }

  public:
    constexpr TSet() = default;
    // Constant when every member is below 64, so a set written in the code needs no
    // constructor run at start-up.
    constexpr TSet(std::initializer_list<E> values) : bits_(LowBits(values)) {
        for (E e : values)
            if (idx(e) >= 64 || idx(e) >= N)
                bits_.set(idx(e)); // beyond N: std::out_of_range, as always
    }

    bool Contains(E e) const { return bits_.test(idx(e)); }
    TSet& Include(E e) {
        bits_.set(idx(e));
        return *this;
    }
    TSet& Exclude(E e) {
        bits_.reset(idx(e));
        return *this;
    }
    bool Empty() const { return bits_.none(); }
    std::size_t Count() const { return bits_.count(); }
    void Clear() { bits_.reset(); }

    // Stored sets (files, streams) keep the class library's bit layout: bit i = ordinal i.
    unsigned long long ToBits() const { return bits_.to_ullong(); }
    static TSet FromBits(unsigned long long v) {
        TSet s;
        for (std::size_t i = 0; i < N && i < 64; ++i)
            if (v & (1ULL << i))
                s.bits_.set(i);
        return s;
    }

    friend TSet operator+(TSet a, const TSet& b) {
        a.bits_ |= b.bits_;
        return a;
    } // union
    friend TSet operator-(TSet a, const TSet& b) {
        a.bits_ &= ~b.bits_;
        return a;
    } // difference
    friend TSet operator*(TSet a, const TSet& b) {
        a.bits_ &= b.bits_;
        return a;
    } // intersection
    TSet& operator+=(const TSet& b) {
        bits_ |= b.bits_;
        return *this;
    }
    TSet& operator-=(const TSet& b) {
        bits_ &= ~b.bits_;
        return *this;
    }
    TSet& operator*=(const TSet& b) {
        bits_ &= b.bits_;
        return *this;
    }
    bool operator==(const TSet& b) const { return bits_ == b.bits_; }
    // True when every member of this set is in b (the class library's "<=").
    bool SubsetOf(const TSet& b) const { return (bits_ & ~b.bits_).none(); }
};

} // namespace rs
