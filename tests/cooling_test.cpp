// The cool-downs as the host drives them: cool-down starts arriving as host
// event 200 (source type 6) while the game form's start/release hold the
// subscription, completion on the per-frame update as the clock advances,
// the queries, the purge past 64 objects of one type, and bad data dropped.
#include <cstring>
#include <filesystem>
#include <vector>

#include "support/HostFixture.h"

#include "CoolingMgr.h"
#include "FormManager.h"
#include "IFormManager.h"

namespace {

// Builds the event's data: type, id and duration as little-endian 32-bit words, then a zero byte,
// which makes 13 in all. Another length cuts the data short or pads it with zeros, for the tests
// of malformed events.
std::vector<uint8_t> freezeStart(uint32_t type, uint32_t id, uint32_t duration, uint32_t length = 13) {
    std::vector<uint8_t> data(length, 0);
    const uint32_t words[3] = {type, id, duration};
    // Byte i comes from word i / 4, shifted down by 8 bits for each step within the word: byte 5
    // is word 1, the id, shifted by 8.
    for (uint32_t i = 0; i < 12 && i < length; ++i) data[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
    return data;
}

class CoolingTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // The form manager has to exist before the cool-down manager is used. The records are
        // cleared last so that nothing logged while setting up can satisfy a later check.
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        cooling_ = CoolingMgr::getInstancePtr();
        ASSERT_NE(cooling_, nullptr);
        host().clearRecords();
        standin::clearRecords();
    }

    void TearDown() override {
        // A test may release the manager itself, as the last one does; the global pointer tells
        // whether there is still one to release.
        if (gFormManager) manager_->release();
        HostFixture::TearDown();
    }

    // The start goes through the host's event delivery and not straight to the cool-down manager,
    // so it has an effect just while the subscription is held.
    void fireStart(uint32_t type, uint32_t id, uint32_t duration, uint32_t length = 13, uint8_t sourceType = 6) {
        const std::vector<uint8_t> data = freezeStart(type, id, duration, length);
        host().fireHostEvent(200, sourceType, 0, data.data(), static_cast<uint32_t>(data.size()));
    }

    // Counts the subscriptions to event 200 and, on the way, checks that each one found asks for
    // source type 6 and source id 0.
    uint32_t coolingSubscriptions() {
        uint32_t n = 0;
        for (const standin::EventSubscription& s : host().eventSubscriptions()) {
            if (s.eventId == 200) {
                EXPECT_EQ(s.sourceType, 6);
                EXPECT_EQ(s.sourceId, 0u);
                EXPECT_EQ(s.description, "CoolingSubscriber::subscriber");
                ++n;
            }
        }
        return n;
    }

    IFormManager* manager_ = nullptr;
    CoolingMgr* cooling_ = nullptr;
};

TEST_F(CoolingTest, StartSubscribesOnceAndReleaseUndoesIt) {
    EXPECT_EQ(coolingSubscriptions(), 0u);
    // Starts are not counted: after two of them a single release is enough to end the
    // subscription.
    cooling_->start();
    cooling_->start();
    EXPECT_EQ(coolingSubscriptions(), 1u);
    cooling_->release();
    EXPECT_EQ(coolingSubscriptions(), 0u);
    // Released: a start arriving now is not heard.
    fireStart(0, 7, 1000);
    EXPECT_EQ(cooling_->objectCount(0), 0u);
}

TEST_F(CoolingTest, HostEventRunsTheCoolDownUntilItsTimeIsUp) {
    cooling_->start();
    fireStart(2, 77, 1000);
    ASSERT_EQ(cooling_->objectCount(2), 1u);
    EXPECT_FALSE(cooling_->isCompleted(77, 2));
    // Another type does not know the id.
    EXPECT_TRUE(cooling_->isCompleted(77, 3));

    host().advance(400);
    uint32_t duration = 0, elapsed = 0;
    EXPECT_TRUE(cooling_->getCoolingTime(77, 2, &duration, &elapsed));
    EXPECT_EQ(duration, 1000u);
    EXPECT_EQ(elapsed, 400u);

    // The clock now stands at 999 of 1000 milliseconds, so the update must leave the object
    // running; one more millisecond is exactly the duration, and that counts as over.
    host().advance(599);
    cooling_->update();
    EXPECT_FALSE(cooling_->isCompleted(77, 2));
    host().advance(1);
    // Read live the time is over at once, but completion waits for the frame.
    EXPECT_FALSE(cooling_->getCoolingTime(77, 2, &duration, &elapsed));
    EXPECT_EQ(elapsed, 0u);
    EXPECT_FALSE(cooling_->isCompleted(77, 2));
    cooling_->update();
    EXPECT_TRUE(cooling_->isCompleted(77, 2));
    cooling_->release();
    // Leaving the game forgets every cool-down.
    EXPECT_EQ(cooling_->objectCount(2), 0u);
    EXPECT_TRUE(cooling_->isCompleted(77, 2));
}

TEST_F(CoolingTest, SourceTypeIsNotTestedOnceDelivered) {
    // The manager reads whatever reaches its sink; the engine only delivers type 6.
    cooling_->start();
    fireStart(1, 5, 300, 13, 1);
    EXPECT_EQ(cooling_->objectCount(1), 0u);
    fireStart(1, 5, 300, 13, 6);
    EXPECT_EQ(cooling_->objectCount(1), 1u);
    cooling_->release();
}

TEST_F(CoolingTest, ZeroDurationCompletesAtTheFirstUpdate) {
    cooling_->start();
    fireStart(0, 1, 0);
    // The outputs start at 99 to show that a known object writes both of them even when the answer
    // is false, unlike an unknown id, which leaves them alone.
    uint32_t duration = 99, elapsed = 99;
    EXPECT_FALSE(cooling_->getCoolingTime(1, 0, &duration, &elapsed));
    EXPECT_EQ(duration, 0u);
    EXPECT_EQ(elapsed, 0u);
    EXPECT_FALSE(cooling_->isCompleted(1, 0));
    cooling_->update();
    EXPECT_TRUE(cooling_->isCompleted(1, 0));
    cooling_->release();
}

TEST_F(CoolingTest, RestartReplacesDurationAndClock) {
    cooling_->start();
    fireStart(4, 9, 1000);
    host().advance(800);
    // The restart comes at 800 of the first 1000 milliseconds. After another 100 the elapsed time
    // is 100 of 500, where the old clock would give 900; 400 more then complete it.
    fireStart(4, 9, 500);
    EXPECT_EQ(cooling_->objectCount(4), 1u);
    uint32_t duration = 0, elapsed = 1;
    host().advance(100);
    EXPECT_TRUE(cooling_->getCoolingTime(9, 4, &duration, &elapsed));
    EXPECT_EQ(duration, 500u);
    EXPECT_EQ(elapsed, 100u);
    // A completed one restarts too.
    host().advance(400);
    cooling_->update();
    ASSERT_TRUE(cooling_->isCompleted(9, 4));
    fireStart(4, 9, 200);
    EXPECT_FALSE(cooling_->isCompleted(9, 4));
    EXPECT_EQ(cooling_->objectCount(4), 1u);
    cooling_->release();
}

TEST_F(CoolingTest, UnknownIdLeavesOutputsUntouched) {
    uint32_t duration = 123, elapsed = 456;
    EXPECT_FALSE(cooling_->getCoolingTime(5, 0, &duration, &elapsed));
    EXPECT_EQ(duration, 123u);
    EXPECT_EQ(elapsed, 456u);
    EXPECT_TRUE(cooling_->isCompleted(5, 0));
}

TEST_F(CoolingTest, TypeOutOfRangeIsLoggedAndIgnored) {
    cooling_->start();
    // Types 0 to 5 are valid, so 6 is the first one refused. For a refused type isCompleted
    // answers false, whereas an unknown id of a valid type counts as completed.
    fireStart(6, 3, 100);
    for (uint32_t type = 0; type < 6; ++type) EXPECT_EQ(cooling_->objectCount(type), 0u);
    EXPECT_TRUE(hasTrace(8, "ERROR: CoolingMgr::addCoolingObject,param type is not in valid scope type:6 id=3"));

    standin::clearRecords();
    EXPECT_FALSE(cooling_->isCompleted(3, 6));
    EXPECT_TRUE(hasTrace(8, "ERROR: CoolingMgr::isCompleted Param type is invalid! id=3 type:6"));
    uint32_t duration = 1, elapsed = 2;
    EXPECT_FALSE(cooling_->getCoolingTime(3, 0xFFFFFFFFu, &duration, &elapsed));
    EXPECT_EQ(duration, 1u);
    EXPECT_EQ(elapsed, 2u);
    cooling_->release();
}

TEST_F(CoolingTest, WrongLengthIsLoggedAndDropped) {
    cooling_->start();
    // The length must be exactly 13; the cases are no data at all, one byte too few and one too
    // many.
    for (uint32_t length : {0u, 12u, 14u}) {
        standin::clearRecords();
        fireStart(0, 1, 100, length);
        EXPECT_EQ(cooling_->objectCount(0), 0u) << length;
        EXPECT_TRUE(hasTrace(8, "ERROR: nLen != sizeof(SEventFreezeStart_C)")) << length;
    }
    // Other events reaching the sink are ignored (none are subscribed).
    cooling_->release();
}

TEST_F(CoolingTest, PurgePastSixtyFourRemovesAtMostTwentyCompletedOfThatTypeOnly) {
    cooling_->start();
    // 40 short ones that complete, 24 long ones that keep running.
    for (uint32_t id = 1; id <= 40; ++id) fireStart(3, id, 10);
    for (uint32_t id = 41; id <= 64; ++id) fireStart(3, id, 100000);
    for (uint32_t id = 1; id <= 30; ++id) fireStart(5, id, 10);
    host().advance(20);
    cooling_->update();
    ASSERT_EQ(cooling_->objectCount(3), 64u);

    // The map holds 40 completed and 24 running objects, 64 in all. Adding one more first removes
    // 20 completed, leaving 44, and the new one makes 45; the 30 completed objects of type 5 are
    // not touched.
    fireStart(3, 65, 100000);  // 65th: purge 20 completed
    EXPECT_EQ(cooling_->objectCount(3), 45u);
    EXPECT_EQ(cooling_->objectCount(5), 30u);
    for (uint32_t id = 41; id <= 65; ++id) EXPECT_FALSE(cooling_->isCompleted(id, 3)) << id;

    // The next pass removes the last 20 completed; after that only running
    // ones are left and the map stays above the limit.
    for (uint32_t id = 66; id <= 85; ++id) fireStart(3, id, 100000);
    EXPECT_EQ(cooling_->objectCount(3), 45u);
    // These 21 starts lead to 66: past 64 each further start looks for completed objects, finds
    // none and is added all the same, since a running cool-down is not given up for space.
    for (uint32_t id = 86; id <= 106; ++id) fireStart(3, id, 100000);
    EXPECT_EQ(cooling_->objectCount(3), 66u);
    for (uint32_t id = 41; id <= 106; ++id) EXPECT_FALSE(cooling_->isCompleted(id, 3)) << id;
    cooling_->release();
}

TEST_F(CoolingTest, TickWrapStillCountsUnsigned) {
    // The start is stamped 0xFFFFFF00 and 0x100 later the clock reads 0. Unsigned subtraction, 0 -
    // 0xFFFFFF00, still gives 0x100, half of the duration 0x200, so the object must go on running
    // until the second advance.
    standin::setTickMs(0xFFFFFF00u);
    cooling_->start();
    fireStart(0, 1, 0x200);
    host().advance(0x100);  // the clock wraps past zero
    uint32_t duration = 0, elapsed = 0;
    EXPECT_TRUE(cooling_->getCoolingTime(1, 0, &duration, &elapsed));
    EXPECT_EQ(elapsed, 0x100u);
    cooling_->update();
    EXPECT_FALSE(cooling_->isCompleted(1, 0));
    host().advance(0x100);
    cooling_->update();
    EXPECT_TRUE(cooling_->isCompleted(1, 0));
    cooling_->release();
}

TEST_F(CoolingTest, FormManagerReleaseDropsASubscriptionLeftHeld) {
    cooling_->start();
    fireStart(0, 1, 100);
    // cooling_ is not released here on purpose of the check: the form manager's own release has to
    // end the subscription, or the host would keep a sink nobody serves.
    manager_->release();
    EXPECT_EQ(coolingSubscriptions(), 0u);
}

}  // namespace
