#include "component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lists.h"

namespace rs {
namespace component_test {

// A component that logs its notifications and destruction, and may hold a reference to
// another component that it drops when told.
class Probe : public TComponent {
  public:
    Probe(TComponent* owner, std::string id, std::vector<std::string>* log)
        : TComponent(owner), id_(std::move(id)), log_(log) {}
    ~Probe() override {
        BeforeDestruction(); // notices arrive while this object is whole
        log_->push_back("~" + id_);
    }
    void SetRef(TComponent* c) {
        if (ref_)
            ref_->RemoveFreeNotification(this);
        ref_ = c;
        if (c)
            c->FreeNotification(this);
    }
    TComponent* Ref() const { return ref_; }
    std::function<void(TComponent*, TOperation)> onNotify;
    const std::string& Id() const { return id_; }

  protected:
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        auto* p = dynamic_cast<Probe*>(c);
        log_->push_back(id_ + (op == TOperation::opRemove ? " -" : " +") + (p ? p->Id() : std::string("?")));
        if (op == TOperation::opRemove && c == ref_)
            ref_ = nullptr;
        if (onNotify)
            onNotify(c, op);
    }

  private:
    std::string id_;
    std::vector<std::string>* log_;
    TComponent* ref_ = nullptr;
};

// Overrides Notification without calling the inherited one: links must still be cleaned.
class Rude : public TComponent {
  public:
    using TComponent::TComponent;
    int told = 0;

  protected:
    void Notification(TComponent*, TOperation) override { ++told; }
};

bool Has(const std::vector<std::string>& log, const std::string& s) {
    return std::find(log.begin(), log.end(), s) != log.end();
}

TEST(Component, OwnerFreesOwnedLastFirst) {
    std::vector<std::string> log;
    auto owner = std::make_unique<Probe>(nullptr, "O", &log);
    auto* a = new Probe(owner.get(), "a", &log);
    new Probe(owner.get(), "b", &log);
    auto* c = new Probe(a, "c", &log); // grandchild
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(a->ComponentIndex(), 0);
    EXPECT_EQ(c->Owner(), a);
    EXPECT_EQ(owner->ComponentIndex(), -1);
    EXPECT_THROW(owner->Components(2), EListError);
    log.clear();
    owner.reset();
    std::vector<std::string> deaths;
    for (auto& s : log)
        if (s[0] == '~')
            deaths.push_back(s);
    EXPECT_EQ(deaths, (std::vector<std::string>{"~b", "~c", "~a", "~O"}));
}

TEST(Component, OwnerPassesInsertAndRemoveToItsComponents) {
    std::vector<std::string> log;
    Probe owner(nullptr, "O", &log);
    auto* a = new Probe(&owner, "a", &log);
    log.clear();
    auto* b = new Probe(&owner, "b", &log);
    // The owner and a hear of b (b is still being built, so it cannot be named yet).
    EXPECT_TRUE(Has(log, "O +?"));
    EXPECT_TRUE(Has(log, "a +?"));
    log.clear();
    delete b; // deleting an owned component directly is allowed
    EXPECT_TRUE(Has(log, "a -b"));
    EXPECT_TRUE(Has(log, "O -b"));
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), a);
}

TEST(Component, FreeNotificationDropsDanglingReferences) {
    std::vector<std::string> log;
    auto holder = std::make_unique<Probe>(nullptr, "h", &log);
    auto target = std::make_unique<Probe>(nullptr, "t", &log);
    holder->SetRef(target.get());
    target.reset();
    EXPECT_EQ(holder->Ref(), nullptr);
    EXPECT_TRUE(Has(log, "h -t"));

    // The other direction: the holder goes first, the target must not keep a stale link.
    auto t2 = std::make_unique<Probe>(nullptr, "t2", &log);
    holder->SetRef(t2.get());
    holder.reset();
    t2.reset(); // ASan reports a use after free here if a link survived
    SUCCEED();

    // RemoveFreeNotification: no notice any more.
    Probe x(nullptr, "x", &log);
    auto y = std::make_unique<Probe>(nullptr, "y", &log);
    x.SetRef(y.get());
    x.SetRef(nullptr);
    log.clear();
    y.reset();
    EXPECT_FALSE(Has(log, "x -y"));
}

TEST(Component, SameOwnerReferenceSurvivesMovingToAnotherOwner) {
    std::vector<std::string> log;
    Probe o1(nullptr, "o1", &log), o2(nullptr, "o2", &log);
    auto* a = new Probe(&o1, "a", &log);
    auto* b = new Probe(&o1, "b", &log);
    a->SetRef(b);
    o2.InsertComponent(b); // b changes owner
    EXPECT_EQ(b->Owner(), &o2);
    EXPECT_EQ(o1.ComponentCount(), 1);
    delete b;
    EXPECT_EQ(a->Ref(), nullptr);
}

TEST(Component, NotificationThatDestroysOthersIsSafe) {
    std::vector<std::string> log;
    auto watcher = std::make_unique<Probe>(nullptr, "w", &log);
    auto victim = std::make_unique<Probe>(nullptr, "v", &log);
    auto trigger = std::make_unique<Probe>(nullptr, "t", &log);
    TComponent* t = trigger.get();
    // Both orders of notice: the last linked is told first.
    trigger->FreeNotification(victim.get());
    trigger->FreeNotification(watcher.get());
    // When told that t goes, w destroys v, which is also waiting for t's notice.
    watcher->onNotify = [&](TComponent* c, TOperation op) {
        if (op == TOperation::opRemove && c == t)
            victim.reset();
    };
    trigger.reset();
    EXPECT_EQ(victim, nullptr);
    EXPECT_TRUE(Has(log, "~v"));
}

TEST(Component, OverrideWithoutInheritedStillUnlinks) {
    auto rude = std::make_unique<Rude>();
    auto other = std::make_unique<TComponent>();
    other->FreeNotification(rude.get());
    other.reset();
    EXPECT_EQ(rude->told, 1);
    auto third = std::make_unique<TComponent>();
    third->FreeNotification(rude.get());
    rude.reset();
    third.reset(); // must not touch the freed rude component
    SUCCEED();
}

TEST(Component, NamesAreIdentifiersUniqueWithinTheOwner) {
    TComponent owner;
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    a->SetName("Button1");
    EXPECT_EQ(owner.FindComponent("button1"), a);
    try {
        b->SetName("BUTTON1");
        FAIL();
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message(), "A component named BUTTON1 already exists");
    }
    for (const char* bad : {"1abc", "a b", "x-y", "\xC3\xA9"}) {
        try {
            b->SetName(bad);
            ADD_FAILURE() << bad;
        } catch (const EComponentError& e) {
            EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid component name");
        }
    }
    b->SetName("_ok2");
    a->SetName("BUTTON1"); // renaming to itself with other case is fine
    a->SetName("");
    EXPECT_EQ(owner.FindComponent(""), nullptr);
    b->SetTag(-42);
    EXPECT_EQ(b->Tag(), -42);

    // Moving a component into an owner that already has its name fails, losing nothing.
    TComponent other;
    auto* c = new TComponent(&other);
    c->SetName("_ok2");
    EXPECT_THROW(owner.InsertComponent(c), EComponentError);
    EXPECT_EQ(c->Owner(), &other);
    // No ownership cycles.
    EXPECT_THROW(b->InsertComponent(&owner), EComponentError);
    EXPECT_THROW(owner.InsertComponent(&owner), EComponentError);
}

TEST(Component, RemoveComponentHandsOwnershipBack) {
    TComponent owner;
    auto* a = new TComponent(&owner);
    owner.RemoveComponent(a);
    std::unique_ptr<TComponent> mine(a);
    EXPECT_EQ(a->Owner(), nullptr);
    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_FALSE(owner.IsDestroying());
    owner.DestroyComponents(); // nothing left to free
}

TEST(Component, DestroyingStateReachesOwnedComponents) {
    TComponent owner;
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(a);
    owner.Destroying();
    EXPECT_TRUE(a->IsDestroying());
    EXPECT_TRUE(b->ComponentState().Contains(TComponentStateItem::csDestroying));
}

} // namespace component_test
} // namespace rs
