// The show-room registry: order of update and render, duplicates, removal,
// copies, and the reset that stands for the library's unload.
#include <string>
#include <vector>

#include "support/HostFixture.h"

#include "ProcessState.h"
#include "ShowRoomManager.h"

namespace {

// Every room writes to the same log through a reference, so calls to different rooms land in one
// list in the order they were made. That list must outlive the room.
class Room final : public IShowRoom {
public:
    Room(const char* name, std::vector<std::string>& log) : name_(name), log_(log) {}
    void update() override { log_.push_back(name_ + " update"); }
    void render() override { log_.push_back(name_ + " render"); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// Takes itself away from the registry during its update.
class LeavingRoom final : public IShowRoom {
public:
    explicit LeavingRoom(std::vector<std::string>& log) : log_(log) {}
    void update() override {
        log_.push_back("leaving update");
        // The registry is still inside its own update() call here, so its list changes under the
        // running frame.
        ShowRoomManager::Instance().remove(this);
    }
    void render() override { log_.push_back("leaving render"); }

private:
    std::vector<std::string>& log_;
};

using Log = std::vector<std::string>;

class ShowRoomTest : public HostFixture {
protected:
    ShowRoomManager& rooms() { return ShowRoomManager::Instance(); }
    // Declared before the rooms, since they keep a reference to it: members are built in this
    // order and destroyed in reverse.
    Log log;
    Room a{"A", log}, b{"B", log}, c{"C", log};
};

TEST_F(ShowRoomTest, OneProcessWideInstance) {
    EXPECT_EQ(getShowRoomManager(), &ShowRoomManager::Instance());
    EXPECT_EQ(&ShowRoomManager::Instance(), &ShowRoomManager::Instance());
}

TEST_F(ShowRoomTest, UpdatesAndRendersInOrderOfAdditionDuplicatesIncluded) {
    rooms().add(&a);
    rooms().add(&b);
    // A second entry for a room that is already listed. It must neither be merged with the first
    // nor move it, hence A, B, A, C below.
    rooms().add(&a);
    rooms().add(&c);
    rooms().update();
    EXPECT_EQ(log, (Log{"A update", "B update", "A update", "C update"}));
    log.clear();
    rooms().render();
    EXPECT_EQ(log, (Log{"A render", "B render", "A render", "C render"}));
}

TEST_F(ShowRoomTest, RemoveTakesEveryEntryOfThatRoomOnly) {
    rooms().add(&a);
    rooms().add(&b);
    rooms().add(&a);
    rooms().add(&c);
    rooms().add(&a);
    // One call has to take out all three entries of A, at the front, in the middle and at the end,
    // and leave B and C in their order.
    rooms().remove(&a);
    rooms().update();
    rooms().render();
    EXPECT_EQ(log, (Log{"B update", "C update", "B render", "C render"}));

    // Removing one that is not there changes nothing; adding again appends.
    log.clear();
    rooms().remove(&a);
    rooms().add(&a);
    rooms().update();
    EXPECT_EQ(log, (Log{"B update", "C update", "A update"}));
}

TEST_F(ShowRoomTest, EmptyRegistryCallsNothing) {
    rooms().update();
    rooms().render();
    rooms().remove(&a);
    EXPECT_TRUE(log.empty());
}

TEST_F(ShowRoomTest, CopyAndAssignmentCopyTheListIndependently) {
    rooms().add(&a);
    rooms().add(&b);
    // The copy must own its list: C goes into the copy alone, and the registry's next update still
    // logs just A and B.
    ShowRoomManager copy(rooms());
    copy.add(&c);
    copy.update();
    EXPECT_EQ(log, (Log{"A update", "B update", "C update"}));

    log.clear();
    rooms().update();
    EXPECT_EQ(log, (Log{"A update", "B update"}));

    // Assignment replaces the target's entries with the source's.
    log.clear();
    // Leaves B and C in the copy, so the assignment has something to replace. Entries that were
    // merged instead would show up as extra renders besides A and B.
    copy.remove(&a);
    copy = rooms();
    copy.render();
    EXPECT_EQ(log, (Log{"A render", "B render"}));

    log.clear();
    copy.remove(&a);
    // The other direction: the copy now holds B alone, and assigning it must drop A from the
    // process-wide registry.
    rooms() = copy;
    rooms().update();
    EXPECT_EQ(log, (Log{"B update"}));

    log.clear();
    copy = copy;  // self-assignment keeps the list
    copy.update();
    EXPECT_EQ(log, (Log{"B update"}));
}

TEST_F(ShowRoomTest, ResetOfProcessStateEmptiesTheRegistry) {
    rooms().add(&a);
    rooms().add(&b);
    // The reset drops the entries but not the use of the registry: a room added afterwards is
    // updated alone, without A or B coming back.
    resetProcessState();
    rooms().update();
    rooms().render();
    EXPECT_TRUE(log.empty());

    // Still usable afterwards.
    rooms().add(&c);
    rooms().update();
    EXPECT_EQ(log, (Log{"C update"}));
}

TEST_F(ShowRoomTest, RoomLeavingDuringItsUpdateEndsTheFrameSafely) {
    LeavingRoom leaving(log);
    rooms().add(&leaving);
    rooms().add(&a);
    rooms().update();
    // What the first frame logged is discarded, so the test does not settle whether A still gets
    // its update in the frame in which the other room leaves. It requires that the next frame
    // reaches A and no longer the room that left.
    log.clear();
    rooms().update();
    rooms().render();
    EXPECT_EQ(log, (Log{"A update", "A render"}));
}

TEST_F(ShowRoomTest, FailedAllocationLeavesTheListAsItWas) {
    rooms().add(&a);
    standin::failAllocationAfter(1);
    // The first of these eight adds meets the failing allocation. It must keep A and lose just its
    // own entry, so the list ends as A and seven times B.
    for (int i = 0; i < 8; ++i) rooms().add(&b);
    standin::failAllocationAfter(0);
    rooms().update();
    // The first add found no room and was dropped; the others went in.
    Log expected{"A update"};
    for (int i = 0; i < 7; ++i) expected.push_back("B update");
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(hasTrace(8, "ShowRoomManager::add: out of memory"));
}

}  // namespace
