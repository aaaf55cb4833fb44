// The failure policy as a caller sees it: what an entry answers and which
// line it leaves when its body fails.
#define CTRL_SOURCE "..\\Src\\PolicyTest"
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "FailurePolicy.h"
#include "host/morvek/StandIn.h"

namespace {

// One way to fail and the reason text expected in the log. raise is a plain function pointer, so
// the lambdas given for it cannot capture anything.
struct Thrower {
    const char* name;
    void (*raise)();
    const char* reason;
};

class FailurePolicyTest : public ::testing::TestWithParam<Thrower> {
protected:
    void SetUp() override {
        // All five level bits are on, so a line written at a wrong level is recorded too and fails
        // the check in lines().
        standin::setTraceLevel(1 | 2 | 4 | 8 | 16);
        standin::clearTrace();
    }
    // Checks level and source of each line while collecting the texts. The source is the
    // CTRL_SOURCE defined ahead of the FailurePolicy.h include.
    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const standin::TraceLine& l : standin::traceLines()) {
            EXPECT_EQ(l.level, 8u);
            EXPECT_EQ(l.source, "..\\Src\\PolicyTest");
            out.push_back(l.text);
        }
        return out;
    }
};

TEST_P(FailurePolicyTest, EachFormLogsWhatItCaughtOrStaysSilentAsAsked) {
    const Thrower& t = GetParam();
    // For the StandardError case this gives "ERROR: Entry::call: table row 3" and a line end.
    const std::string line = std::string("ERROR: Entry::call: ") + t.reason + "\n";

    // The body would answer 1 and the neutral result is 7, so the value shows which path was
    // taken.
    EXPECT_EQ(CTRL_GUARDED("Entry::call", 7,
                           [&]() -> int {
                               t.raise();
                               return 1;
                           }),
              7);
    EXPECT_EQ(lines(), std::vector<std::string>{line}) << "a guarded entry answers its neutral result";

    standin::clearTrace();
    // The form without a neutral result, for a body that returns nothing: it logs the same line
    // and execution goes on.
    CTRL_GUARDED("Entry::call", [&] { t.raise(); });
    EXPECT_EQ(lines(), std::vector<std::string>{line});

    standin::clearTrace();
    // False tells the caller that the step failed, while the line is still written.
    EXPECT_FALSE(CTRL_BEST_EFFORT("Entry::call", [&] { t.raise(); }));
    EXPECT_EQ(lines(), std::vector<std::string>{line}) << "a step that may be skipped";

    standin::clearTrace();
    EXPECT_FALSE(CTRL_SILENT([&] { t.raise(); }));
    EXPECT_TRUE(lines().empty()) << "only where silence is given";
}

// std::bad_alloc is itself a std::exception, so its fixed wording shows that it is told apart from
// the rest, which report what(). An int carries no text and ends as "unknown failure".
INSTANTIATE_TEST_SUITE_P(Failures, FailurePolicyTest,
                         ::testing::Values(Thrower{"OutOfMemory", [] { throw std::bad_alloc(); }, "out of memory"},
                                           Thrower{"StandardError", [] { throw std::runtime_error("table row 3"); },
                                                   "table row 3"},
                                           Thrower{"AnythingElse", [] { throw 42; }, "unknown failure"}),
                         [](const ::testing::TestParamInfo<Thrower>& info) { return std::string(info.param.name); });

TEST(FailurePolicy, ABodyThatRunsThroughAnswersItsOwnResultWithoutALine) {
    standin::setTraceLevel(8);
    standin::clearTrace();
    // 5 differs from the neutral 0, so the answer must come from the body.
    EXPECT_EQ(CTRL_GUARDED("Entry::call", 0, [] { return 5; }), 5);
    EXPECT_TRUE(CTRL_BEST_EFFORT("Entry::call", [] {}));
    EXPECT_TRUE(CTRL_SILENT([] {}));
    EXPECT_TRUE(standin::traceLines().empty());
}

// Rethrowing with a bare throw while no exception is active would call std::terminate, so the
// macro has to cope with having nothing to report.
TEST(FailurePolicy, TheCaughtLineOutsideAHandlerSaysUnknownInsteadOfEndingTheProcess) {
    standin::setTraceLevel(8);
    standin::clearTrace();
    CTRL_LOG_CAUGHT("Entry::call");
    ASSERT_EQ(standin::traceLines().size(), 1u);
    EXPECT_EQ(standin::traceLines()[0].text, "ERROR: Entry::call: unknown failure\n");
}

}  // namespace
