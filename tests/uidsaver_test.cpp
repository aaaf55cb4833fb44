// The UID saver as the host uses it: the instance that the form manager makes,
// reached through the exported GetUIDSaverMgr, and its exported members.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/AllocRecord.h"
#include "support/HostFixture.h"

#include "FormManager.h"
#include "IFormManager.h"
#include "UIDSaverMgr.h"
#include "support/TraceTexts.h"

namespace {

using Texts = std::vector<std::string>;

// SetUp makes a form manager and keeps the saver that comes with it; the tests then work on that
// one registered object. saver_ is a borrowed pointer: it dangles as soon as the form manager is
// released.
class UIDSaverTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        saver_ = GetUIDSaverMgr();
        ASSERT_NE(saver_, nullptr);
        // Several tests expect an entirely empty trace, so the lines written while the manager
        // starts must go first.
        standin::clearTrace();
    }
    void TearDown() override {
        if (gFormManager) manager_->release();
        HostFixture::TearDown();
    }

    UIDSaverMgr& saver() { return *saver_; }

    IFormManager* manager_ = nullptr;
    UIDSaverMgr* saver_ = nullptr;
};

TEST_F(UIDSaverTest, SavedIdsAreReadBackAndCompared) {
    // The top bit is set, so the value is negative as int64_t. Its halves are 0x80000001 and
    // 0x00000005, which lets the comparisons below vary one half at a time.
    const int64_t uid = static_cast<int64_t>(0x8000000100000005ull);
    saver().saveUID("target", uid);
    saver().saveUID("pet", 42);
    EXPECT_EQ(saver().getUID("target"), uid);
    EXPECT_EQ(saver().getUID("pet"), 42);
    EXPECT_TRUE(saver().isEqual("target", uid));
    // Both halves count.
    EXPECT_FALSE(saver().isEqual("target", 5));
    EXPECT_FALSE(saver().isEqual("target", static_cast<int64_t>(0x8000000100000006ull)));
    EXPECT_FALSE(saver().isEqual("target", static_cast<int64_t>(0x8000000200000005ull)));
    // getUID answers a reference, and comparing addresses shows that two calls reach the same
    // stored value, not copies of it.
    EXPECT_EQ(&GetUIDSaverMgr()->getUID("pet"), &saver().getUID("pet")) << "the answer is the stored uid itself";
    EXPECT_TRUE(standin::traceLines().empty());
}

TEST_F(UIDSaverTest, NamesAreExactByteStrings) {
    const std::string hero = standin::utf8ToGbk("英雄");
    saver().saveUID("Target", 1);
    saver().saveUID(hero, 2);
    // The explicit length keeps the zero byte and the "b" after it. Built from the bare literal,
    // the name would be just "a", and the miss on "a" below would prove nothing.
    saver().saveUID(std::string("a\0b", 3), 3);
    EXPECT_EQ(saver().getUID("target"), 0) << "letter case counts";
    EXPECT_EQ(saver().getUID("Target "), 0);
    EXPECT_EQ(saver().getUID(hero), 2);
    EXPECT_EQ(saver().getUID(standin::utf8ToGbk("英")), 0);
    EXPECT_EQ(saver().getUID(std::string("a\0b", 3)), 3);
    EXPECT_EQ(saver().getUID("a"), 0);
    EXPECT_EQ(saver().getUID(""), 0);
}

TEST_F(UIDSaverTest, UnsavedNamesAnswerZeroAndAreNeverEqual) {
    EXPECT_EQ(saver().getUID("nobody"), 0);
    // getUID answers 0 for a miss, so comparing its answer would make an unsaved name equal to 0.
    // isEqual has to look at whether the name is there.
    EXPECT_FALSE(saver().isEqual("nobody", 0));
    // Writing through a miss saves nothing and does not change later misses.
    saver().getUID("nobody") = 77;
    EXPECT_EQ(saver().getUID("nobody"), 0);
    EXPECT_EQ(saver().getUID("other"), 0);
    EXPECT_FALSE(saver().isEqual("nobody", 77));
    EXPECT_FALSE(saver().isEqual("nobody", 0));
}

TEST_F(UIDSaverTest, SavingANameAgainReplacesItsUidWithOneInfoLine) {
    saver().saveUID("boss", 10);
    EXPECT_TRUE(standin::traceLines().empty()) << "a first save logs nothing";
    saver().saveUID("boss", 20);
    EXPECT_EQ(saver().getUID("boss"), 20);
    EXPECT_FALSE(saver().isEqual("boss", 10));
    EXPECT_EQ(tracetest::linesAt(1),
              (Texts{"UIDSaverMgr:saveuid ,the name is boss is exist,it will be replace with new uid!"}));
    ASSERT_EQ(standin::traceLines().size(), 1u);
    EXPECT_EQ(standin::traceLines()[0].source, "..\\Src\\UIDSaverMgr");
}

TEST_F(UIDSaverTest, RemoveAndClearDropPairs) {
    saver().saveUID("a", 1);
    saver().saveUID("b", 2);
    // Removing an unknown name is no error and leaves the other pairs as they are.
    saver().removeUID("missing");
    EXPECT_EQ(saver().getUID("a"), 1);
    saver().removeUID("a");
    EXPECT_EQ(saver().getUID("a"), 0);
    EXPECT_FALSE(saver().isEqual("a", 1));
    EXPECT_EQ(saver().getUID("b"), 2);
    saver().saveUID("a", 3);
    // The replace line is logged only when the name is present at saving time, so silence here
    // shows that the pair was really dropped.
    EXPECT_TRUE(standin::traceLines().empty()) << "a removed name is saved anew";
    saver().clear();
    EXPECT_EQ(saver().getUID("a"), 0);
    EXPECT_EQ(saver().getUID("b"), 0);
    saver().saveUID("b", 4);
    EXPECT_EQ(saver().getUID("b"), 4);
}

TEST_F(UIDSaverTest, CopiesHoldThePairsAndLeaveTheInstanceAlone) {
    saver().saveUID("a", 1);
    saver().saveUID("b", 2);
    {
        // The copies live in an inner block so that their destructors have run before the checks
        // on the registered instance below.
        UIDSaverMgr copy(saver());
        EXPECT_EQ(GetUIDSaverMgr(), saver_) << "a copy does not take over the instance";
        EXPECT_EQ(copy.getUID("a"), 1);
        EXPECT_EQ(copy.getUID("b"), 2);
        copy.saveUID("c", 3);
        EXPECT_EQ(saver().getUID("c"), 0) << "the copy is its own table";

        UIDSaverMgr other(copy);
        // Emptied first, so that the "c" found after the assignment must come from the assignment
        // and not from the copy construction.
        other.clear();
        other = copy;
        EXPECT_EQ(other.getUID("c"), 3);
        // Self-assignment: an operator that cleared its own table before copying would lose "a".
        copy = copy;
        EXPECT_EQ(copy.getUID("a"), 1);
        // Assigning into the registered object changes its pairs but not its address, so
        // GetUIDSaverMgr still answers saver_ afterwards.
        saver() = other;
        EXPECT_EQ(saver().getUID("c"), 3);
    }
    EXPECT_EQ(GetUIDSaverMgr(), saver_) << "a copy's end leaves the instance registered";
    EXPECT_FALSE(allocrecord::wasFreed(saver_)) << "the registered instance is not freed with a copy";
    EXPECT_EQ(saver().getUID("a"), 1);
}

TEST_F(UIDSaverTest, TheInstanceLivesWithTheFormManager) {
    saver().saveUID("kept", 9);
    // Recording has to start before the release, or the freeing of the saver would go unnoticed.
    startAllocRecord();
    manager_->release();
    EXPECT_EQ(GetUIDSaverMgr(), nullptr);
    // Only the address is used here. The object is gone, so from this point the test asks
    // GetUIDSaverMgr instead of saver().
    EXPECT_TRUE(allocrecord::wasFreed(saver_));
    manager_ = CreateFormManager();
    ASSERT_NE(manager_, nullptr);
    ASSERT_NE(GetUIDSaverMgr(), nullptr);
    EXPECT_EQ(GetUIDSaverMgr()->getUID("kept"), 0) << "a new form manager starts with an empty table";
}

TEST_F(UIDSaverTest, ExhaustedMemoryLosesOnlyTheNewPair) {
    saver().saveUID("old", 1);
    // Armed just before the save that is to fail and switched off right after it, so the checks
    // themselves can allocate.
    standin::failAllocationAfter(1);
    saver().saveUID("new", 2);
    standin::failAllocationAfter(0);
    EXPECT_EQ(saver().getUID("new"), 0);
    EXPECT_EQ(saver().getUID("old"), 1);
    EXPECT_FALSE(tracetest::linesAt(8).empty());
    // The failed save must leave the table usable: the same name can be saved once memory is back.
    saver().saveUID("new", 2);
    EXPECT_EQ(saver().getUID("new"), 2);
}

}  // namespace
