// Named events with C++ subscribers: order, handled accumulation, muting,
// lifetime of events and connection handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include "EventArgs.h"
#include "EventSet.h"
#include "host/morvek/StandIn.h"
#include "support/HostFixture.h"

namespace {

// Records its tag when called and answers a fixed result. Counts live copies,
// so tests see when the event system has deleted a functor.
struct Recorder {
    // The count is shared with Acting further down, which raises and lowers the same variable, so
    // one check covers both kinds of functor.
    static int live;
    // The log is not owned. It must outlive every fire that can reach this functor, because the
    // call writes through the pointer.
    std::vector<std::string>* log;
    std::string tag;
    bool result;

    Recorder(std::vector<std::string>* l, std::string t, bool r = false) : log(l), tag(std::move(t)), result(r) {
        ++live;
    }
    // Declaring the copy constructor suppresses the implicit move constructor, so a move also
    // comes through here and is counted. Each construction is thereby matched by one destructor
    // call.
    Recorder(const Recorder& o) : log(o.log), tag(o.tag), result(o.result) { ++live; }
    ~Recorder() { --live; }
    bool operator()(const EventArgs&) {
        log->push_back(tag);
        return result;
    }
};
int Recorder::live = 0;

// The temporary Recorder is gone when this returns. What remains is the one held for the slot, so
// a call raises the live count by one until that functor is ended.
SubscriberSlot slotOf(std::vector<std::string>& log, const std::string& tag, bool result = false) {
    return SubscriberSlot::fromFunctor(Recorder(&log, tag, result));
}

// Each test gets its own set and log. The functors keep pointers to the log, while the live count
// and the allocation counters are shared between tests, so SetUp resets the first and takes a
// baseline of the second.
class EventSetTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        Recorder::live = 0;
        // Taken after the base SetUp, so that blocks allocated there belong to the baseline and
        // not to the test.
        blocksAtStart = standin::allocCounters().blocksLive;
    }
    void TearDown() override {
        // The set is a member and is destroyed only after TearDown has returned. It has to be
        // emptied here for the live count below to mean anything.
        set.removeAllEvents();
        EXPECT_EQ(Recorder::live, 0) << "a functor outlived its subscription";
        HostFixture::TearDown();
    }
    // Clears the log first, so the result holds the tags of this one fire. The argument object is
    // new each time and its handled flag is dropped; tests that look at the flag call fireEvent
    // themselves.
    std::vector<std::string> fire(const std::string& name) {
        log.clear();
        EventArgs args;
        set.fireEvent(name, args);
        return log;
    }

    EventSet set;
    std::vector<std::string> log;
    int64_t blocksAtStart = 0;
};

using Tags = std::vector<std::string>;

// The subscriptions are made in the reverse of the expected order, so a walk by time of
// subscription would give ungrouped, g5, g1 and fail.
TEST_F(EventSetTest, SubscribersRunByAscendingGroupUngroupedLast) {
    set.addEvent("OnTest");
    set.subscribeEvent("OnTest", slotOf(log, "ungrouped"));
    set.subscribeEvent("OnTest", 5, slotOf(log, "g5"));
    set.subscribeEvent("OnTest", 1, slotOf(log, "g1"));
    EXPECT_EQ(fire("OnTest"), (Tags{"g1", "g5", "ungrouped"}));
}

TEST_F(EventSetTest, SameGroupRunsInSubscriptionOrder) {
    set.subscribeEvent("OnTest", 3, slotOf(log, "a"));
    set.subscribeEvent("OnTest", 3, slotOf(log, "b"));
    set.subscribeEvent("OnTest", slotOf(log, "u1"));
    set.subscribeEvent("OnTest", 3, slotOf(log, "c"));
    // Passing kUngrouped must mean the same as the overload without a group: u2 lines up behind u1
    // and does not form a group of its own in front of it.
    set.subscribeEvent("OnTest", kUngrouped, slotOf(log, "u2"));
    EXPECT_EQ(fire("OnTest"), (Tags{"a", "b", "c", "u1", "u2"}));
}

TEST_F(EventSetTest, AddEventTwiceReturnsTheSameEventAndKeepsItsSubscribers) {
    Event* first = set.addEvent("OnTest");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getName(), "OnTest");
    set.subscribeEvent("OnTest", slotOf(log, "a"));
    // Tests below use addEvent as a lookup because of this rule: for a known name it returns the
    // existing event and leaves its subscribers alone.
    EXPECT_EQ(set.addEvent("OnTest"), first);
    EXPECT_EQ(first->subscriberCount(), 1u);
    EXPECT_EQ(fire("OnTest"), (Tags{"a"}));
}

TEST_F(EventSetTest, NamesAreCaseSensitive) {
    set.subscribeEvent("OnTest", slotOf(log, "a"));
    EXPECT_FALSE(set.isEventPresent("ontest"));
    EXPECT_TRUE(fire("ontest").empty());
}

TEST_F(EventSetTest, SubscribingCreatesTheEventAndAddEventReturnsIt) {
    EXPECT_FALSE(set.isEventPresent("OnLater"));
    Connection c = set.subscribeEvent("OnLater", slotOf(log, "a"));
    EXPECT_TRUE(c.isValid());
    ASSERT_TRUE(set.isEventPresent("OnLater"));
    Event* event = set.addEvent("OnLater");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(c->event(), event);
    EXPECT_EQ(event->subscriberCount(), 1u);
    EXPECT_EQ(fire("OnLater"), (Tags{"a"}));
}

// The lookup made by a fire must not insert the name, as the index operator of a map would.
TEST_F(EventSetTest, FiringAnUnknownNameDoesNothingAndCreatesNothing) {
    EXPECT_TRUE(fire("OnNobody").empty());
    EXPECT_FALSE(set.isEventPresent("OnNobody"));
}

// Muting holds back fires only. Subscribing and adding events keep working, so a listener
// registered in the meantime is not lost.
TEST_F(EventSetTest, MutedSetFiresNothingAndSubscriptionsMadeMeanwhileWorkAfterwards) {
    set.subscribeEvent("OnTest", slotOf(log, "before"));
    set.setMutedState(true);
    EXPECT_TRUE(set.isMuted());
    set.subscribeEvent("OnTest", slotOf(log, "while muted"));
    set.addEvent("OnAddedWhileMuted");
    EXPECT_TRUE(set.isEventPresent("OnAddedWhileMuted"));
    EXPECT_TRUE(fire("OnTest").empty());
    set.setMutedState(false);
    // Each tag appears once. The fire made while the set was muted is dropped, not stored and
    // delivered later.
    EXPECT_EQ(fire("OnTest"), (Tags{"before", "while muted"}));
}

// In the case of false, true, false the last result must not undo the true before it. In the case
// that starts as handled, one false result must leave the flag set.
TEST_F(EventSetTest, HandledIsTheOrOfItsValueBeforeAndEveryResult) {
    struct Case {
        bool handledBefore;
        std::vector<bool> results;
        bool handledAfter;
    };
    const Case cases[] = {
        {false, {}, false},    {false, {false, false}, false}, {false, {false, true, false}, true},
        {false, {true}, true}, {true, {false}, true},          {true, {}, true},
    };
    for (const Case& c : cases) {
        EventSet local;
        std::vector<std::string> calls;
        for (std::size_t i = 0; i < c.results.size(); ++i)
            local.subscribeEvent("OnTest", slotOf(calls, std::to_string(i), c.results[i]));
        // Needed for the cases without results, where no subscription has created the event.
        // Without it they would fire an unknown name instead of an event with no subscribers.
        local.addEvent("OnTest");
        EventArgs args;
        args.handled = c.handledBefore;
        local.fireEvent("OnTest", args);
        EXPECT_EQ(args.handled, c.handledAfter);
        EXPECT_EQ(calls.size(), c.results.size()) << "a true result never stops the walk";
    }
}

// Clears handled inside the call: the value read before the call still counts.
struct Clearer {
    // Subscribers receive a const reference, but the object behind it is a plain local variable of
    // the test, so writing through the cast is well defined.
    bool operator()(const EventArgs& args) {
        const_cast<EventArgs&>(args).handled = false;
        return false;
    }
};

// The first subscriber makes handled true. The second clears it and returns false, and the outcome
// is the value from before its call, true, or false, which is true. Reading the flag after the
// call would give false.
TEST_F(EventSetTest, HandledReadBeforeTheCallSurvivesASubscriberThatClearsIt) {
    set.subscribeEvent("OnTest", 1, slotOf(log, "yes", true));
    set.subscribeEvent("OnTest", 2, SubscriberSlot::fromFunctor(Clearer{}));
    EventArgs args;
    set.fireEvent("OnTest", args);
    EXPECT_TRUE(args.handled);
}

TEST_F(EventSetTest, DroppingTheHandleKeepsTheSubscription) {
    set.subscribeEvent("OnTest", slotOf(log, "a"));  // handle dropped at once
    EXPECT_EQ(fire("OnTest"), (Tags{"a"}));
    EXPECT_EQ(fire("OnTest"), (Tags{"a"}));
}

TEST_F(EventSetTest, HandleKeptPastRemoveEventIsValidButDisconnected) {
    set.addEvent("OnOther");  // the map's own storage is there before the count starts
    const int64_t blocksBefore = standin::allocCounters().blocksLive;
    Connection kept = set.subscribeEvent("OnTest", slotOf(log, "a"));
    // Two handles now share one subscription record. The record must survive the removal of the
    // event and the release of the first handle, and go only with the second.
    Connection copy = kept;
    ASSERT_TRUE(kept->connected());
    set.removeEvent("OnTest");
    EXPECT_FALSE(set.isEventPresent("OnTest"));
    EXPECT_EQ(Recorder::live, 0) << "removing the event ends the functor";
    EXPECT_TRUE(kept.isValid());
    EXPECT_FALSE(kept->connected());
    EXPECT_EQ(kept->event(), nullptr);
    EXPECT_TRUE(fire("OnTest").empty());
    // Releasing the last handles deletes the record without reaching the
    // removed event (ASan would see a use after free).
    kept = Connection();
    EXPECT_TRUE(copy.isValid());
    copy = Connection();
    EXPECT_FALSE(copy.isValid());
    EXPECT_EQ(standin::allocCounters().blocksLive, blocksBefore);
}

TEST_F(EventSetTest, DisconnectThroughTheHandleEndsTheSubscription) {
    Connection a = set.subscribeEvent("OnTest", slotOf(log, "a"));
    set.subscribeEvent("OnTest", slotOf(log, "b"));
    a->disconnect();
    EXPECT_FALSE(a->connected());
    EXPECT_EQ(a->event(), nullptr);
    // The handle has let go of its event, so the count is read through a lookup by name.
    EXPECT_EQ(set.addEvent("OnTest")->subscriberCount(), 1u);
    EXPECT_EQ(fire("OnTest"), (Tags{"b"}));
    a->disconnect();  // a second time does nothing
}

// Five subscribers share the ungrouped place, so removal by group alone would end all of them or
// an arbitrary one. Each handle must find exactly its own entry, and those left must keep their
// order.
TEST_F(EventSetTest, DisconnectEndsExactlyItsOwnSubscriptionAmongEqualGroups) {
    std::vector<Connection> handles;
    for (const char* tag : {"a", "b", "c", "d", "e"}) handles.push_back(set.subscribeEvent("OnTest", slotOf(log, tag)));
    handles.push_back(set.subscribeEvent("OnTest", 2, slotOf(log, "g2")));
    handles[3]->disconnect();  // d
    handles[1]->disconnect();  // b
    handles[5]->disconnect();  // g2
    EXPECT_EQ(set.addEvent("OnTest")->subscriberCount(), 3u);
    EXPECT_EQ(fire("OnTest"), (Tags{"a", "c", "e"}));
    // Newest first, as handles are dropped in reverse.
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) (*it)->disconnect();
    // The loop above also reached b, d and g2, which were already disconnected. Their second
    // disconnect must not remove somebody else's entry.
    EXPECT_EQ(set.addEvent("OnTest")->subscriberCount(), 0u);
    EXPECT_TRUE(fire("OnTest").empty());
    EXPECT_EQ(Recorder::live, 0);
}

TEST_F(EventSetTest, FireByACharacterPointerNameActsAsTheFireByString) {
    const std::string longName = "OnUpdateMinimapObject";  // past the short-string limit
    set.subscribeEvent(longName, slotOf(log, "long", true));
    set.subscribeEvent("OnShort", slotOf(log, "short"));
    EventArgs args;
    set.fireEvent("OnUpdateMinimapObject", args);
    EXPECT_TRUE(args.handled);
    set.fireEvent(longName.c_str(), args);
    set.fireEvent("OnShort", args);
    EXPECT_EQ(log, (Tags{"long", "long", "short"}));
    log.clear();
    const char* none = nullptr;
    // A null name is treated like an unknown one: nothing runs and nothing is thrown.
    set.fireEvent(none, args);
    // One letter is missing at the end. A comparison that stopped at the shorter length would take
    // this for the long name.
    set.fireEvent("OnUpdateMinimapObjec", args);
    set.fireEvent("onupdateminimapobject", args);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(set.isEventPresent("OnUpdateMinimapObjec")) << "firing an unknown name creates nothing";
    set.setMutedState(true);
    set.fireEvent("OnUpdateMinimapObject", args);
    EXPECT_TRUE(log.empty());
}

TEST_F(EventSetTest, HandlesShareOneRecord) {
    Connection a = set.subscribeEvent("OnTest", slotOf(log, "a"));
    Connection b = set.subscribeEvent("OnTest", slotOf(log, "b"));
    Connection a2(a);
    EXPECT_TRUE(a2 == a);
    EXPECT_TRUE(a != b);
    // The assignment gives up a2's share in the first record and takes one in the second. The
    // first subscription goes on, as the fire at the end shows.
    a2 = b;
    EXPECT_TRUE(a2 == b);
    // Assigning a handle to itself must leave the count of the shared record unchanged. If it
    // dropped by one, the record could be deleted while b still uses it.
    a2 = a2;
    EXPECT_TRUE(a2 == b);
    EXPECT_EQ(fire("OnTest"), (Tags{"a", "b"}));
}

// Subscribes a new subscriber to the event it runs in, once per fire.
struct SubscribeDuringFire {
    EventSet* set;
    std::vector<std::string>* log;
    uint32_t group;
    // The counter lies outside the functor because functors are copied into the event system, and
    // a count kept inside would belong to one copy only.
    int* fires;
    bool operator()(const EventArgs&) {
        log->push_back("subscriber");
        ++*fires;
        set->subscribeEvent("OnTest", group, slotOf(*log, "added" + std::to_string(*fires)));
        // Later and earlier groups, so the new entries land on both sides of
        // the walk's position.
        set->subscribeEvent("OnTest", 0, slotOf(*log, "early" + std::to_string(*fires)));
        set->subscribeEvent("OnTest", kUngrouped, slotOf(*log, "late" + std::to_string(*fires)));
        return false;
    }
};

// The first fire ends with four subscribers: the original and one each in group 0, group 5 and
// ungrouped. The second fire runs those four and adds three more, which makes the seven counted at
// the end.
TEST_F(EventSetTest, SubscribingDuringTheFireRunsTheNewSubscriberFromTheNextFire) {
    int fires = 0;
    set.subscribeEvent("OnTest", 5, SubscriberSlot::fromFunctor(SubscribeDuringFire{&set, &log, 5, &fires}));
    EXPECT_EQ(fire("OnTest"), (Tags{"subscriber"}));
    EXPECT_EQ(fire("OnTest"), (Tags{"early1", "subscriber", "added1", "late1"}));
    EXPECT_EQ(set.addEvent("OnTest")->subscriberCount(), 7u);
}

// The 200 new entries fall into groups 0 to 6, on both sides of the running one in group 3. A walk
// that held a position into storage which moves as it grows would break here, and none of the new
// entries may run in this fire.
TEST_F(EventSetTest, ManySubscriptionsDuringOneFireAreSafe) {
    struct Flood {
        EventSet* set;
        std::vector<std::string>* log;
        bool operator()(const EventArgs&) {
            for (uint32_t i = 0; i < 200; ++i) set->subscribeEvent("OnTest", i % 7, slotOf(*log, "n"));
            return true;
        }
    };
    set.subscribeEvent("OnTest", 3, SubscriberSlot::fromFunctor(Flood{&set, &log}));
    set.subscribeEvent("OnTest", 4, slotOf(log, "after"));
    EXPECT_EQ(fire("OnTest"), (Tags{"after"}));
    // Ends the 200 recorders that were added but have not run, along with the one tagged "after".
    set.removeEvent("OnTest");
}

// Changes made by subscribers while their event fires. Three subscribers a, b,
// c (groups 1, 2, 3) each run an action of the case (the first time only) and
// then record their tag, so a functor deleted during its own call is used
// after its end (ASan and valgrind see it).
struct Acting {
    std::vector<std::string>* log;
    std::string tag;
    std::function<void()>* action;  // run once, then cleared
    Acting(std::vector<std::string>* l, std::string t, std::function<void()>* a)
        : log(l), tag(std::move(t)), action(a) {
        ++Recorder::live;
    }
    Acting(const Acting& o) : log(o.log), tag(o.tag), action(o.action) { ++Recorder::live; }
    ~Acting() { --Recorder::live; }
    bool operator()(const EventArgs&) {
        if (action && *action) {
            // The action is moved out before it runs. A nested fire that reaches this functor
            // again then finds it spent and does not recurse, and the callable stays alive in this
            // local even if the functor is deleted meanwhile.
            const std::function<void()> once = std::move(*action);
            *action = nullptr;
            once();
        }
        // This reads members of the functor after the action may have ended its subscription, so
        // the deletion has to wait until the call has returned.
        log->push_back(tag);
        return true;
    }
};

// One row of the table below: who makes which change, which tags the fire in progress and the
// following one record, and what is left in between. The change gets the set, the handles by tag
// and the log.
struct ChangeDuringFire {
    const char* name;
    const char* actor;  // the subscriber that makes the change
    std::function<void(EventSet&, std::map<std::string, Connection>&, std::vector<std::string>&)> change;
    Tags firstFire;
    Tags secondFire;
    bool eventPresent;
    std::size_t subscribersAfter;  // of the event under the name, after the first fire
    int functorsAfterFirstFire;
};

TEST_F(EventSetTest, ChangesDuringTheFireAreSafe) {
    using Handles = std::map<std::string, Connection>;
    const ChangeDuringFire cases[] = {
        {"self-disconnect", "b", [](EventSet&, Handles& h, Tags&) { h["b"]->disconnect(); }, Tags{"a", "b", "c"},
         Tags{"a", "c"}, true, 2, 2},
        {"disconnect of a later subscriber", "a", [](EventSet&, Handles& h, Tags&) { h["c"]->disconnect(); },
         Tags{"a", "b"}, Tags{"a", "b"}, true, 2, 2},
        {"disconnect of an earlier subscriber", "c", [](EventSet&, Handles& h, Tags&) { h["a"]->disconnect(); },
         Tags{"a", "b", "c"}, Tags{"b", "c"}, true, 2, 2},
        {"every subscriber disconnected by the first", "a",
         [](EventSet&, Handles& h, Tags&) {
             // The map also holds the handle of a, which is running at this moment. It still
             // finishes and records its tag, and b and c are skipped.
             for (auto& [tag, handle] : h) handle->disconnect();
         },
         Tags{"a"}, Tags{}, true, 0, 0},
        {"removeEvent of the firing event", "b", [](EventSet& s, Handles&, Tags&) { s.removeEvent("OnTest"); },
         Tags{"a", "b"}, Tags{}, false, 0, 0},
        {"removeAllEvents", "b", [](EventSet& s, Handles&, Tags&) { s.removeAllEvents(); }, Tags{"a", "b"}, Tags{},
         false, 0, 0},
        {"remove, add again and subscribe the firing event", "b",
         [](EventSet& s, Handles& h, Tags& log) {
             // The old event is still being walked when the name is given to a new one. b
             // finishes, c no longer runs, and "new" belongs to the other event, so only the
             // second fire reaches it.
             s.removeEvent("OnTest");
             ASSERT_FALSE(s.isEventPresent("OnTest")) << "the name is free at once";
             ASSERT_NE(s.addEvent("OnTest"), nullptr);
             h["new"] = s.subscribeEvent("OnTest", 1, slotOf(log, "new"));
         },
         Tags{"a", "b"}, Tags{"new"}, true, 1, 1},
    };
    for (const ChangeDuringFire& c : cases) {
        SCOPED_TRACE(c.name);
        {
            EventSet local;
            Tags calls;
            Handles handles;
            // Each functor keeps the address of its entry. A std::map does not move existing
            // entries when others are added, so the addresses stay good while the loop below
            // creates the remaining ones.
            std::map<std::string, std::function<void()>> actions;
            // Only the acting subscriber gets a callable. For the other two the subscription loop
            // creates empty entries, which Acting takes as nothing to do.
            actions[c.actor] = [&] { c.change(local, handles, calls); };
            uint32_t group = 1;
            for (const char* tag : {"a", "b", "c"})
                handles[tag] = local.subscribeEvent("OnTest", group++,
                                                    SubscriberSlot::fromFunctor(Acting(&calls, tag, &actions[tag])));
            EventArgs args;
            local.fireEvent("OnTest", args);
            EXPECT_EQ(calls, c.firstFire);
            EXPECT_TRUE(args.handled);
            EXPECT_EQ(Recorder::live, c.functorsAfterFirstFire) << "an ended functor is deleted when the fire returns";
            EXPECT_EQ(local.isEventPresent("OnTest"), c.eventPresent);
            // The guard matters because addEvent would create the event if it were missing.
            if (c.eventPresent) {
                EXPECT_EQ(local.addEvent("OnTest")->subscriberCount(), c.subscribersAfter);
            }
            for (auto& [tag, handle] : handles) {
                EXPECT_TRUE(handle.isValid()) << tag;
                // A subscription is connected exactly when its tag runs in the second fire. After
                // remove and add again that holds for "new" alone, while the handles of a, b and c
                // stay valid but have no event.
                const bool running = std::find(c.secondFire.begin(), c.secondFire.end(), tag) != c.secondFire.end();
                EXPECT_EQ(handle->connected(), running) << tag;
                EXPECT_EQ(handle->event() != nullptr, running) << tag;
            }
            calls.clear();
            EventArgs again;
            local.fireEvent("OnTest", again);
            EXPECT_EQ(calls, c.secondFire);
            handles.clear();
        }
        EXPECT_EQ(Recorder::live, 0);
        EXPECT_EQ(standin::allocCounters().blocksLive, blocksAtStart) << "everything is freed with the set";
    }
}

TEST_F(EventSetTest, SubscriptionEndedInANestedFireOfTheSameEventIsSweptAfterTheOuterOne) {
    std::map<std::string, std::function<void()>> actions;
    std::map<std::string, Connection> handles;
    uint32_t group = 1;
    for (const char* tag : {"a", "b", "c"})
        handles[tag] =
            set.subscribeEvent("OnTest", group++, SubscriberSlot::fromFunctor(Acting(&log, tag, &actions[tag])));
    // The actions are filled in after subscribing. This works because the functors hold the
    // address of the map entry and look into it only when called.
    actions["a"] = [&] {
        EventArgs nested;
        set.fireEvent("OnTest", nested);
    };
    actions["b"] = [&] { handles["b"]->disconnect(); };
    EventArgs args;
    set.fireEvent("OnTest", args);
    // The nested walk runs a (its action spent), b (ending itself) and c; the
    // outer one then goes on after a and skips b.
    EXPECT_EQ(log, (Tags{"a", "b", "c", "a", "c"}));
    // b ended while two walks of the event were under way. Its entry can be dropped only when the
    // outer walk is done, since that walk may still stand next to it.
    EXPECT_EQ(set.addEvent("OnTest")->subscriberCount(), 2u);
    EXPECT_EQ(Recorder::live, 2);
    EXPECT_EQ(fire("OnTest"), (Tags{"a", "c"}));
}

TEST_F(EventSetTest, DestroyingTheSetDuringAFireEndsItAfterTheWalk) {
    auto owned = std::make_unique<EventSet>();
    // A plain pointer is needed for the calls below, because owned becomes null while fireEvent is
    // still running on the set.
    EventSet* local = owned.get();
    std::function<void()> destroy = [&] { owned.reset(); };
    std::function<void()> none;
    local->subscribeEvent("OnTest", 1, SubscriberSlot::fromFunctor(Acting(&log, "a", &destroy)));
    Connection later = local->subscribeEvent("OnTest", 2, SubscriberSlot::fromFunctor(Acting(&log, "b", &none)));
    EventArgs args;
    local->fireEvent("OnTest", args);
    EXPECT_EQ(owned, nullptr);
    // a finishes its call and records its tag although the set was destroyed inside it. b, which
    // was still waiting, does not run.
    EXPECT_EQ(log, (Tags{"a"}));
    EXPECT_FALSE(later->connected());
    // The handle keeps its record allocated, so it is released before the blocks are counted.
    later = Connection();
    EXPECT_EQ(Recorder::live, 0);
    EXPECT_EQ(standin::allocCounters().blocksLive, blocksAtStart);
}

TEST_F(EventSetTest, RemoveAllEventsEndsEverySubscription) {
    Connection a = set.subscribeEvent("OnOne", slotOf(log, "a"));
    set.subscribeEvent("OnTwo", 1, slotOf(log, "b"));
    set.removeAllEvents();
    EXPECT_FALSE(set.isEventPresent("OnOne"));
    EXPECT_FALSE(set.isEventPresent("OnTwo"));
    EXPECT_TRUE(set.getIterator().isAtEnd());
    EXPECT_EQ(Recorder::live, 0);
    EXPECT_TRUE(a.isValid());
    EXPECT_FALSE(a->connected());
    EXPECT_TRUE(fire("OnOne").empty());
}

TEST_F(EventSetTest, IteratorVisitsEveryEvent) {
    set.addEvent("OnA");
    set.addEvent("OnB");
    set.addEvent("OnA");
    std::vector<std::string> names;
    for (auto it = set.getIterator(); !it.isAtEnd(); ++it) {
        names.push_back(it.getCurrentKey());
        EXPECT_EQ(it.getCurrentValue()->getName(), it.getCurrentKey());
    }
    // Sorted before comparing, so the test does not depend on the order in which the iterator
    // visits the events.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Tags{"OnA", "OnB"}));
}

TEST_F(EventSetTest, DestroyingTheSetFreesEverything) {
    {
        EventSet local;
        local.subscribeEvent("OnA", slotOf(log, "a"));
        local.subscribeEvent("OnA", 2, slotOf(log, "b"));
        local.subscribeEvent("OnB", slotOf(log, "c"));
    }
    EXPECT_EQ(Recorder::live, 0);
    EXPECT_EQ(standin::allocCounters().blocksLive, blocksAtStart);
}

TEST_F(EventSetTest, FailedAllocationInSubscribeGivesAnInvalidHandleAndLeaksNothing) {
    // The event exists beforehand, so the allocations that fail below are those of the
    // subscription itself.
    set.addEvent("OnTest");
    const int64_t blocksBefore = standin::allocCounters().blocksLive;
    // The record, the handle copy, the count and the map node: fail each in turn.
    for (uint64_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        // The slot is made before the failure is armed. Its own block would otherwise use up one
        // of the counted allocations.
        SubscriberSlot slot = slotOf(log, "a");  // its functor is one block
        // The count starts at 1, meaning the very next allocation fails. Passing 0 afterwards
        // switches the failure off again.
        standin::failAllocationAfter(n);
        Connection c = set.subscribeEvent("OnTest", slot);
        standin::failAllocationAfter(0);
        EXPECT_FALSE(c.isValid());
        // slot is still in scope here, yet no functor is alive. subscribeEvent therefore takes the
        // functor over even when it fails, and the caller has nothing left to release.
        EXPECT_EQ(Recorder::live, 0) << "the functor of a failed subscription is ended";
        EXPECT_EQ(standin::allocCounters().blocksLive, blocksBefore);
        EXPECT_TRUE(fire("OnTest").empty());
    }
    // The fifth allocation is past the subscription: it succeeds.
    SubscriberSlot slot = slotOf(log, "ok");
    standin::failAllocationAfter(5);
    Connection c = set.subscribeEvent("OnTest", slot);
    standin::failAllocationAfter(0);
    EXPECT_TRUE(c.isValid());
    EXPECT_EQ(fire("OnTest"), (Tags{"ok"}));
}

TEST_F(EventSetTest, FailedAllocationOfANewEventGivesAnInvalidHandle) {
    SubscriberSlot slot = slotOf(log, "a");
    standin::failAllocationAfter(1);  // the event itself
    Connection c = set.subscribeEvent("OnNew", slot);
    standin::failAllocationAfter(0);
    EXPECT_FALSE(c.isValid());
    // The event could not be made, so its name must not stay in the map without an event behind
    // it.
    EXPECT_FALSE(set.isEventPresent("OnNew"));
    EXPECT_EQ(Recorder::live, 0);
    EXPECT_EQ(standin::allocCounters().blocksLive, blocksAtStart);
}

// An exception must not leave fireEvent, where it would rob later subscribers of their call. Both
// subscribers here count as false, so handled stays false.
TEST_F(EventSetTest, SubscriberThatThrowsCountsAsNotHandledAndTheWalkGoesOn) {
    struct Thrower {
        bool operator()(const EventArgs&) { throw std::runtime_error("boom"); }
    };
    set.subscribeEvent("OnTest", 1, SubscriberSlot::fromFunctor(Thrower{}));
    set.subscribeEvent("OnTest", 2, slotOf(log, "after"));
    EventArgs args;
    EXPECT_NO_THROW(set.fireEvent("OnTest", args));
    EXPECT_FALSE(args.handled);
    EXPECT_EQ(log, (Tags{"after"}));
}

}  // namespace

namespace {
TEST(ModuleAllocation, LibraryObjectsUseTheBaseAllocatorTheHostsDoNot) {
    const standin::AllocCounters before = standin::allocCounters();
    int* hostInt = new int(5);
    // A text of 1000 characters is far past any short-string buffer, so it really allocates. The
    // unchanged counter then shows that the program's own new is not redirected.
    std::string hostText(1000, 'h');
    EXPECT_EQ(standin::allocCounters().allocations, before.allocations) << "host allocations stay with the host";
    Event* event = new Event(hostText);  // its name's text stays with the standard allocator
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(standin::allocCounters().allocations, before.allocations + 1);
    // Only the Event object itself may show up. The name it keeps needs its own storage for 1000
    // characters, and these would appear in the difference if they came from the same allocator.
    EXPECT_EQ(standin::allocCounters().bytesLive - before.bytesLive, static_cast<int64_t>(sizeof(Event)));
    delete event;
    delete hostInt;
    EXPECT_EQ(standin::allocCounters().blocksLive, before.blocksLive);
}
}  // namespace
