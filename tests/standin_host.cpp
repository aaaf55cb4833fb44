// The stand-in host's services: timers on the manual clock, the message
// dispatcher, the event engine and the teardown check.
#include <string>
#include <utility>
#include <vector>

#include "client/IClientGlobal.h"
#include "morvek/Timer.h"
#include "support/HostFixture.h"

namespace {
class StandInHostTest : public HostFixture {};

using Fired = std::vector<std::pair<uint32_t, uint32_t>>;  // (clock, timer id)

// Several of these can write to one shared list, which makes the order of calls across handlers
// visible. fired must be set before the first call, since OnTimer uses it unchecked.
struct RecordingTimer : qen::TimerHandler {
    Fired* fired = nullptr;
    std::function<void(uint32_t)> onTimer;
    void OnTimer(uint32_t id) override {
        // Recorded before onTimer runs, so the entry is there even if the callback kills this very
        // timer.
        fired->push_back({qen::getTickMs(), id});
        if (onTimer) onTimer(id);
    }
};

TEST_F(StandInHostTest, TimersFireInDueOrderThenArmingOrderAndCountDown) {
    qen::TimerAxis* axis = host().getTimerAxis();
    Fired fired;
    RecordingTimer a, b;
    a.fired = b.fired = &fired;
    ASSERT_TRUE(axis->SetTimer(1, 30, &a));
    ASSERT_TRUE(axis->SetTimer(2, 20, &b));
    // A count of 2 allows the calls at 30 and 60; the two timers above have no count and go on.
    ASSERT_TRUE(axis->SetTimer(3, 30, &a, 2, "twice"));
    // One advance covers several due times, yet each call must see the clock at its own due time,
    // 20 or 30 for example, and not the final 60.
    host().advance(60);
    // At 60 all three are due: the order they were armed in decides.
    EXPECT_EQ(fired, (Fired{{20, 2}, {30, 1}, {30, 3}, {40, 2}, {60, 1}, {60, 2}, {60, 3}}));
    EXPECT_EQ(qen::getTickMs(), 60u);
    EXPECT_FALSE(host().hasTimer(3, &a)) << "a timer with a count ends after its last call";
    EXPECT_TRUE(host().hasTimer(1, &a));
    // A null handler and a count of zero are both refused. Neither may leave an entry behind,
    // which the count of three timers further down confirms.
    EXPECT_FALSE(axis->SetTimer(4, 10, nullptr));
    EXPECT_FALSE(axis->SetTimer(4, 10, &a, 0));

    // Arming an id again for the same handler replaces it; another handler's id stays apart.
    fired.clear();
    // The clock stands at 60, so a period of 5 is due at 65 and the one of 7 at 67.
    ASSERT_TRUE(axis->SetTimer(1, 5, &a, 1));
    ASSERT_TRUE(axis->SetTimer(1, 7, &b, 1));
    // Timer 1 of a, timer 1 of b and timer 2 of b. The last is next due at 80, beyond the advance
    // to 70, so it adds no call below.
    EXPECT_EQ(host().timers().size(), 3u);
    host().advance(10);
    EXPECT_EQ(fired, (Fired{{65, 1}, {67, 1}}));
    axis->KillTimer(2, &b);
    EXPECT_TRUE(host().timers().empty());
}

TEST_F(StandInHostTest, OnTimerMayKillAndArmTimers) {
    qen::TimerAxis* axis = host().getTimerAxis();
    Fired fired;
    RecordingTimer a, b;
    a.fired = b.fired = &fired;
    // Runs at 10, while timer 2 is due at the same moment but not yet called. Killing it must
    // still hold it back, and timer 3, armed here for 15, must fire within the same advance.
    a.onTimer = [&](uint32_t id) {
        if (id == 1) {
            axis->KillTimer(1, &a);  // itself
            axis->KillTimer(2, &b);  // another one due at the same time
            axis->SetTimer(3, 5, &a, 1);
        }
    };
    axis->SetTimer(1, 10, &a);
    axis->SetTimer(2, 10, &b);
    host().advance(100);
    EXPECT_EQ(fired, (Fired{{10, 1}, {15, 3}}));
    EXPECT_TRUE(host().timers().empty());
}

// Copies each body, so it can be compared after the dispatch. lastHead is the bare pointer and is
// good only as long as the message buffer lives.
struct Handler : IMessageHandler {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> got;
    const SMsgHead* lastHead = nullptr;
    std::function<void()> during;
    void onMessage(uint32_t action, const SMsgHead* head, const void* body, uint32_t length) override {
        const auto* p = static_cast<const uint8_t*>(body);
        got.push_back({action, std::vector<uint8_t>(p, p + length)});
        lastHead = head;
        if (during) during();
    }
};

TEST_F(StandInHostTest, DispatcherHandsOneMessageToItsModuleAndToleratesReregistration) {
    IMessageDispatcher* d = host().getMessageDispatcher();
    Handler login, other;
    ASSERT_TRUE(d->registerHandler(12, &login));
    // The module is the 16-bit value at offset 2, low byte first, and the action the one at offset
    // 4: 25 + 1 * 256 = 281, or 0x119. The body starts after these six bytes.
    const std::vector<uint8_t> message = {5, 3, 12, 0, 25, 1, 0xAA, 0xBB};
    EXPECT_TRUE(d->dispatch(message.data(), static_cast<uint32_t>(message.size())));
    ASSERT_EQ(login.got.size(), 1u);
    EXPECT_EQ(login.got[0].first, 0x119u);  // action 25 + 256
    EXPECT_EQ(login.got[0].second, (std::vector<uint8_t>{0xAA, 0xBB}));
    // The handler gets a pointer into the caller's buffer, not to a copy of the header.
    EXPECT_EQ(static_cast<const void*>(login.lastHead), static_cast<const void*>(message.data()));

    EXPECT_FALSE(d->dispatch(message.data(), 5)) << "shorter than a header";
    const std::vector<uint8_t> headerOnly = {5, 3, 12, 0, 2, 0};
    EXPECT_TRUE(d->dispatch(headerOnly.data(), 6));
    EXPECT_TRUE(login.got.back().second.empty());
    const std::vector<uint8_t> unknown = {5, 3, 99, 0, 1, 0};
    EXPECT_FALSE(d->dispatch(unknown.data(), 6));

    // The handler drops its module and hands it to another while it runs.
    login.during = [&] {
        d->unregisterHandler(12);
        d->registerHandler(12, &other);
        d->registerHandler(5, &other);
    };
    // This message still goes to login, which swaps the registration during the call; the next one
    // reaches other. With the first and the header-only message that makes three for login and one
    // for other.
    EXPECT_TRUE(d->dispatch(message.data(), static_cast<uint32_t>(message.size())));
    login.during = nullptr;
    EXPECT_TRUE(d->dispatch(message.data(), static_cast<uint32_t>(message.size())));
    EXPECT_EQ(login.got.size(), 3u);
    EXPECT_EQ(other.got.size(), 1u);
    // Module 5 is listed first although 12 was registered before it.
    EXPECT_EQ(host().registeredModules(), (std::vector<uint16_t>{5, 12}));

    d->unregisterHandler(5);
    d->unregisterHandler(12);
}

TEST_F(StandInHostTest, ANullHandlerIsRefusedAndLeavesNoRegistrationInTheJournal) {
    IMessageDispatcher* d = host().getMessageDispatcher();
    // Empties the journal, so the comparison below sees only the calls of this test.
    standin::clearRecords();
    EXPECT_FALSE(d->registerHandler(7, nullptr));
    EXPECT_TRUE(host().registeredModules().empty());
    Handler login;
    ASSERT_TRUE(d->registerHandler(12, &login));
    EXPECT_EQ(standin::hostCalls(), (std::vector<std::string>{"register module 12"}))
        << "the journal names what the host holds";
    d->unregisterHandler(12);
}

struct Sink : qen::IEventExecuteSink {
    std::vector<uint32_t> got;  // source ids
    std::function<void()> during;
    void OnExecute(uint16_t, uint8_t, uint32_t sourceId, const void*, uint32_t) override {
        got.push_back(sourceId);
        if (during) during();
    }
};

TEST_F(StandInHostTest, EventSinksMayUnsubscribeInsideOnExecute) {
    IEventEngine* e = host().getEventEngine();
    Sink first, second, anySource;
    ASSERT_TRUE(e->subscribe(&first, 33, kSourceGlobal, 0, "first"));
    ASSERT_TRUE(e->subscribe(&second, 33, kSourceGlobal, 0, "second"));
    // The same sink on the same event and source is refused, even under another description.
    EXPECT_FALSE(e->subscribe(&second, 33, kSourceGlobal, 0, "again"));
    ASSERT_TRUE(e->subscribe(&anySource, 3, 4, 0, "hero"));
    // Changes the subscriptions in the middle of a fire: second has not been called yet, first is
    // running. The new subscription is for event 34, so the second fire of 33 finds neither sink.
    first.during = [&] {
        e->unsubscribe(&second, 33, kSourceGlobal, 0);
        e->unsubscribe(&first, 33, kSourceGlobal, 0);
        e->subscribe(&second, 34, kSourceGlobal, 0, "later");
    };
    host().fireHostEvent(33, kSourceGlobal, 0, nullptr, 0);
    EXPECT_EQ(first.got.size(), 1u);
    EXPECT_TRUE(second.got.empty()) << "removed during the fire, so not called";
    host().fireHostEvent(33, kSourceGlobal, 0, nullptr, 0);
    EXPECT_EQ(first.got.size(), 1u);

    // Source id 0 hears every source of its type; what the library fires is recorded.
    const uint8_t data[] = {1, 2, 3};
    e->fireEvent(3, 4, 0x1234, data, 3);
    EXPECT_EQ(anySource.got, (std::vector<uint32_t>{0x1234}));
    // Only the fireEvent call counts here; the two fireHostEvent calls above leave no entry.
    ASSERT_EQ(host().firedEvents().size(), 1u);
    EXPECT_EQ(host().firedEvents()[0].data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(host().firedEvents()[0].sourceId, 0x1234u);

    EXPECT_TRUE(e->unsubscribe(&second, 34, kSourceGlobal, 0));
    EXPECT_TRUE(e->unsubscribe(&anySource, 3, 4, 0));
    EXPECT_FALSE(e->unsubscribe(&anySource, 3, 4, 0));
}

// One object for every kind of registration, so a single pointer can be left behind in all of
// them. It counts connections and received bytes and ignores the rest.
struct AllInOne : IMessageHandler,
                  qen::IConnectionEventHandler,
                  InputMessageHandler,
                  IPreRenderSink,
                  qen::IEventExecuteSink,
                  qen::TimerHandler {
    void onMessage(uint32_t, const SMsgHead*, const void*, uint32_t) override {}
    void OnAccept(INetConnection*, uint32_t) override {}
    void OnConnected(INetConnection*) override { ++connected; }
    void OnDisconnected(INetConnection*, uint32_t) override {}
    void OnRecv(INetConnection*, const void*, uint32_t length) override { received += length; }
    void OnError(INetConnection*, uint32_t) override {}
    bool onPreRender(void*, EntityView*, void*) override { return true; }
    void OnExecute(uint16_t, uint8_t, uint32_t, const void*, uint32_t) override {}
    void OnTimer(uint32_t) override {}
    int connected = 0;
    uint32_t received = 0;
};

TEST_F(StandInHostTest, LeftoverRegistrationsListEveryKindUntilUndone) {
    AllInOne o;
    IClientGlobal& g = host();
    g.getMessageDispatcher()->registerHandler(12, &o);
    g.getNetConnection()->setEventHandler(&o);
    g.getInputManager()->setInputHandler(&o);
    g.getVisualManager()->setPreRenderSink(&o);
    g.getEventEngine()->subscribe(&o, 33, kSourceGlobal, 0, "..\\Src\\GameForm");
    g.getTimerAxis()->SetTimer(1000, 1000, &o, qen::kTimerEndless, nullptr);

    // Shows that the connection handler is really in use before the list is examined.
    host().raiseConnected();
    host().receive({1, 2, 3});
    EXPECT_EQ(o.connected, 1);
    EXPECT_EQ(o.received, 3u);

    const std::vector<std::string> left = host().leftoverRegistrations();
    // One prefix per registration, in the order in which the list must give them.
    const char* prefixes[] = {"module 12 ",       "connection handler ",   "input handler ",
                              "pre-render sink ", "event 33 type 1 id 0 ", "timer 1000 "};
    // Has to be an ASSERT: the loop below indexes prefixes by the size of left.
    ASSERT_EQ(left.size(), std::size(prefixes));
    // rfind with position 0 can match only at the start, so this tests for a prefix; the rest of
    // the line is left open.
    for (std::size_t i = 0; i < left.size(); ++i) EXPECT_EQ(left[i].rfind(prefixes[i], 0), 0u) << left[i];
    // The description given at subscribe is part of the line, which tells a reader where the
    // leftover came from.
    EXPECT_NE(left[4].find("..\\Src\\GameForm"), std::string::npos);

    // Each kind is undone in its own way: by module or timer id, by the same event key, or by
    // setting a null handler.
    g.getMessageDispatcher()->unregisterHandler(12);
    g.getNetConnection()->setEventHandler(nullptr);
    g.getInputManager()->setInputHandler(nullptr);
    g.getVisualManager()->setPreRenderSink(nullptr);
    g.getEventEngine()->unsubscribe(&o, 33, kSourceGlobal, 0);
    g.getTimerAxis()->KillTimer(1000, &o);
    EXPECT_TRUE(host().leftoverRegistrations().empty());
}
}  // namespace
