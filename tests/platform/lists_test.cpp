/*
 * Checks two lists: TList, which holds bare pointers it does not free, and TObjectList, which owns
 * its items. The editing tests follow the order of the items step by step, so each expectation
 * depends on the calls before it. Ownership is followed through a log that items write to when
 * they are destroyed.
 */
#include "lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rs {
namespace lists_test {

TEST(TListTest, EditingAndIndexErrors) {
    int a = 1, b = 2, c = 3;
    TList l;
    EXPECT_EQ(l.Add(&a), 0);
    EXPECT_EQ(l.Add(&b), 1);
    l.Insert(0, &c); // c a b
    EXPECT_EQ(l.IndexOf(&a), 1);
    EXPECT_EQ(l.IndexOf(nullptr), -1);
    l.Move(0, 2); // a b c
    EXPECT_EQ(l.Items(2), &c);
    l.Exchange(0, 1); // b a c
    EXPECT_EQ(l.First(), &b);
    EXPECT_EQ(l.Last(), &c);
    // Remove returns the index the item had, here 1 in b a c, and -1 once it is gone.
    EXPECT_EQ(l.Remove(&a), 1);
    EXPECT_EQ(l.Remove(&a), -1);
    EXPECT_EQ(l.Extract(&c), &c);
    EXPECT_EQ(l.Count(), 1);
    // Growing from 1 to 4 fills the new places with null, and Pack then takes the nulls out, which
    // brings the count back to 1.
    l.SetCount(4);
    EXPECT_EQ(l.Items(3), nullptr);
    l.Pack();
    EXPECT_EQ(l.Count(), 1);

    struct Case {
        const char* what;
        std::function<void()> f;
    };
    // The list holds one item at this point, so index 1 is already out of range, and so is each
    // fixed index used below.
    const Case cases[] = {
        {"Items(-1)", [&] { l.Items(-1); }},
        {"Items(Count)", [&] { l.Items(l.Count()); }},
        {"Insert past end", [&] { l.Insert(3, nullptr); }},
        {"Delete(5)", [&] { l.Delete(5); }},
        {"Exchange", [&] { l.Exchange(0, 9); }},
        {"Move", [&] { l.Move(0, 9); }},
        {"SetCount(-1)", [&] { l.SetCount(-1); }},
    };
    for (const auto& c2 : cases)
        EXPECT_THROW(c2.f(), EListError) << c2.what;
    try {
        l.Items(7);
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (7)");
    }
    TList empty;
    EXPECT_THROW(empty.First(), EListError);
}

TEST(TListTest, SortIsStable) {
    int v[] = {3, 1, 3, 2, 1};
    TList l;
    for (int& x : v)
        l.Add(&x);
    // The comparison receives the stored pointers themselves, not the addresses of the list's
    // slots as with qsort.
    l.Sort([](const void* a, const void* b) {
        return *static_cast<const int*>(a) - *static_cast<const int*>(b);
    });
    // Addresses are compared rather than values, because equal numbers would look alike in either
    // order. The two ones must come out as v[1] then v[4], and the two threes as v[0] then v[2].
    EXPECT_EQ(l.Items(0), &v[1]);
    EXPECT_EQ(l.Items(1), &v[4]);
    EXPECT_EQ(l.Items(2), &v[3]);
    EXPECT_EQ(l.Items(3), &v[0]);
    EXPECT_EQ(l.Items(4), &v[2]);
}

// Records its own destruction in a shared log.
struct Tracked {
    // Not owned; the log must outlive the item, whose destructor writes to it.
    std::vector<std::string>* log;
    std::string name;
    Tracked(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    ~Tracked() { log->push_back(name); }
};

TEST(TObjectListTest, OwnsAndFreesItems) {
    std::vector<std::string> log;
    {
        TObjectList<Tracked> l;
        l.Add(std::make_unique<Tracked>(&log, "a"));
        // The list owns the new item; the returned pointer is only for looking at it.
        Tracked* b = l.Emplace(&log, "b");
        l.Emplace(&log, "c");
        l.Emplace(&log, "d");
        EXPECT_EQ(l.Count(), 4);
        EXPECT_EQ(l.IndexOf(b), 1);

        l.Delete(0);
        EXPECT_EQ(log, std::vector<std::string>{"a"});
        std::unique_ptr<Tracked> kept = l.Extract(b);
        ASSERT_TRUE(kept);
        EXPECT_EQ(l.Count(), 2);
        EXPECT_EQ(log.size(), 1u) << "extract does not free";
        // The pointer is still valid because kept now owns the object; it is merely no longer in
        // the list.
        EXPECT_EQ(l.Remove(b), -1);
        l.SetItems(0, std::make_unique<Tracked>(&log, "e")); // frees c
        EXPECT_EQ(log.back(), "c");
        // Replacing c made the list e d, and this move turns it into d e.
        l.Move(0, 1);
        std::vector<std::string> names;
        for (Tracked* t : l)
            names.push_back(t->name);
        EXPECT_EQ(names, (std::vector<std::string>{"d", "e"}));
        EXPECT_THROW(l.Items(2), EListError);
        EXPECT_THROW(l.Insert(3, nullptr), EListError);
        // Clearing the log here leaves only what the end of the scope destroys.
        log.clear();
    }
    // The extracted item goes with its unique_ptr (declared later, destroyed first); the
    // list frees the rest last first.
    EXPECT_EQ(log, (std::vector<std::string>{"b", "e", "d"}));
}

} // namespace lists_test
} // namespace rs
