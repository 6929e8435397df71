// TSet's list constructor: constant for members below 64, the same set as one built member
// by member, and a member beyond the set's size still refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "tset.h"

namespace rs {
namespace {

enum class TLetter : uint16_t { a = 0, b = 1, c = 2, d = 63, e = 64, f = 200 };

// Constant initialisation: a set of members below 64 needs no constructor run.
constexpr TSet<TLetter> kLow{TLetter::a, TLetter::c, TLetter::d};

TEST(TSetList, MatchesASetBuiltMemberByMember) {
    struct Case {
        TSet<TLetter> FromList;
        std::initializer_list<TLetter> Members;
    };
    const Case cases[] = {
        {kLow, {TLetter::a, TLetter::c, TLetter::d}},
        {TSet<TLetter>{TLetter::b, TLetter::e, TLetter::f}, {TLetter::b, TLetter::e, TLetter::f}},
        {TSet<TLetter>{}, {}},
    };
    for (const Case& c : cases) {
        TSet<TLetter> built;
        for (TLetter m : c.Members)
            built.Include(m);
        EXPECT_TRUE(c.FromList == built);
        EXPECT_EQ(c.FromList.Count(), c.Members.size());
    }
    EXPECT_EQ(kLow.ToBits(), (1ULL << 0) | (1ULL << 2) | (1ULL << 63));
}

TEST(TSetList, RefusesAMemberBeyondItsSize) {
    EXPECT_THROW((TSet<TLetter, 8>{TLetter::a, TLetter::d}), std::out_of_range);
    EXPECT_THROW((TSet<TLetter, 64>{TLetter::e}), std::out_of_range);
}

} // namespace
} // namespace rs
