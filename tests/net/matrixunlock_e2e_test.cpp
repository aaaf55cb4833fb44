// The matrix-card and unlock steps against the loopback login server over a
// real TCP connection: a script answers the card's challenge (right and
// wrong), and a locked account is freed through the unlock form.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "EventArgs.h"
#include "EventSet.h"
#include "FormBase.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "LoginServer.h"
#include "ProcessState.h"
#include "host/morvek/StandIn.h"
#include "host/qengui/StandInGui.h"
#include "host/sim/StandInHost.h"
#include "host/sim/TcpConnection.h"
#include "morvek/Lua.h"
#include "support/LoopbackFixture.h"

namespace {

// One recorded event. For an event whose arguments carry no progress data, text stays empty, kind
// stays -1 and progress stays 0, so a filter on a real kind skips it.
struct Progress {
    std::string event;
    std::string text;
    int32_t kind;
    uint16_t progress;
};

// Subscriber that appends to the fixture's list through a raw pointer, so the list must stay alive
// and in place for as long as events can fire. The event name is stored here because operator()
// takes it from this member, not from the arguments.
struct ProgressRecorder {
    std::vector<Progress>* log;
    std::string event;
    bool operator()(const EventArgs& args) const {
        Progress p{event, "", -1, 0};
        if (auto* r = dynamic_cast<const RefreshProgressInfoArgs*>(&args)) {
            // The text arrives in GBK. Converting it here lets the tests compare it with their
            // UTF-8 literals.
            p.text = standin::gbkToUtf8(r->text);
            p.kind = r->kind;
            p.progress = r->progress;
        }
        log->push_back(p);
        return true;
    }
};

// The card of the account: 2 rows of 3 values.
const std::vector<uint16_t> kCard = {4711, 4712, 4713, 5821, 5822, 5823};

class MatrixUnlockEndToEndTest : public e2e::LoopbackFixture {
protected:
    // The helpers run inside ASSERT_NO_FATAL_FAILURE because a fatal assertion in a helper returns
    // only from that helper; without the wrapper SetUp would carry on with a half-built fixture.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(makeClientDir("ctrl-e2e"));
        ASSERT_NO_FATAL_FAILURE(startHost());

        loopback::AccountOptions carded;
        carded.hashIterations = 50;
        loopback::MatrixCard card;
        // Rows times columns must match the number of values in kCard, here 2 * 3 = 6.
        card.rows = 2;
        card.columns = 3;
        card.values = kCard;
        carded.matrixCard = card;
        ASSERT_TRUE(server_.addAccount("carded", "Card-Pass", carded));
        loopback::AccountOptions locked;
        locked.hashIterations = 50;
        locked.locked = true;
        ASSERT_TRUE(server_.addAccount("held", "Held-Pass", locked));
        writeConfig("127.0.0.1,", std::to_string(server_.port()) + ",");
    }

    // Call this before any script or login. The recorders are subscribed before the switch to the
    // login form, so events raised from that switch onwards are logged.
    void start() {
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        for (const char* name : {"OnMatrixCardOnRefreshProgressInfo", "OnUnLockFormRefreshProgressInfo",
                                 "OnUnLockFormLeave", "OnMatrixCardCoordinate"})
            gFormManager->subscribeEvent(name, SubscriberSlot::fromFunctor(ProgressRecorder{&events_, name}));
        manager_->switchToLoginForm();
    }

    // Runs a chunk in the host's Lua state. On failure luaL_dostring leaves the error message on
    // top of the stack, which is what index -1 reads.
    void lua(const std::string& code) {
        lua_State* L = host_->luaState();
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
    }

    // The login screen's script with a card answerer; `offset` is added to every value read off the card.
    void loadCardScript(int offset) {
        // Both levels of the table are indexed from 0: the explicit [0] takes the first entry and
        // the positional values continue from 1. Row 1, column 2 therefore gives 5823, sent as
        // 5823 with offset 0 and as 5824 with offset 1. Coordinates outside the table are left
        // unanswered.
        lua("card = { [0] = { [0] = 4711, 4712, 4713 }, [1] = { [0] = 5821, 5822, 5823 } }\n"
            "offset = " +
            std::to_string(offset) +
            "\n"
            "answered = 0\n"
            "function onCoordinate()\n"
            "  for i = 0, 2 do\n"
            "    local ok, row, column = GetMatrixCardCoordinate(i, 0, 0)\n"
            "    if ok and card[row] and card[row][column] then\n"
            "      InputMatrixCardValue(card[row][column] + offset, i)\n"
            "    end\n"
            "  end\n"
            "  answered = answered + 1\n"
            "end\n"
            "SubscriberScriptEvent('OnMatrixCardCoordinate', 'onCoordinate')\n");
    }

    // An empty text matches every record of the event, so leaving it out counts events regardless
    // of their message.
    size_t count(const std::string& event, const std::string& text = "") const {
        size_t n = 0;
        for (const Progress& p : events_)
            if (p.event == event && (text.empty() || p.text == text)) ++n;
        return n;
    }

    // Recorders point to this vector object, not to its elements, so growing or clearing it keeps
    // them valid.
    std::vector<Progress> events_;
};

TEST_F(MatrixUnlockEndToEndTest, TheRightCardValuesLeadToActorSelection) {
    start();
    loadCardScript(0);
    lua("UserLogin('carded', 'Card-Pass')");
    ASSERT_TRUE(runUntilForm(FormManager::kMatrixCardForm));
    ASSERT_TRUE(runUntilForm(FormManager::kSelectActorForm));
    const auto answer = server_.waitForRequest(12, 41, 1000);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->outcome, "accepted");
    EXPECT_EQ(answer->body.size(), 14u);
    EXPECT_EQ(count("OnMatrixCardOnRefreshProgressInfo", "验证失败..."), 0u);
    // Neither the card values nor the password may appear in the trace in plain decimal or text
    // form.
    for (uint16_t value : kCard) EXPECT_FALSE(traceHas(std::to_string(value))) << value;
    EXPECT_FALSE(traceHas("Card-Pass"));
}

TEST_F(MatrixUnlockEndToEndTest, WrongCardValuesAreRefusedUntilTheServerSendsTheClientBack) {
    start();
    // Offset 1 makes each answer wrong for its own cell even when the number occurs elsewhere on
    // the card: 4711 is sent as 4712, which belongs to the next column.
    loadCardScript(1);
    lua("UserLogin('carded', 'Card-Pass')");
    ASSERT_TRUE(runUntilForm(FormManager::kMatrixCardForm));
    ASSERT_TRUE(runUntil([&] { return count("OnMatrixCardOnRefreshProgressInfo", "验证失败...") == 3; }));
    ASSERT_TRUE(runUntilForm(FormManager::kLoginForm));
    EXPECT_EQ(count("OnMatrixCardCoordinate"), 3u) << "a new challenge after each refusal";
    for (const loopback::ReceivedRequest& r : server_.requests())
        if (r.module == 12 && r.action == 41) {
            EXPECT_EQ(r.outcome, "refused");
        }
    // The trace is searched for the numbers actually sent, 4712 for the first cell up to 5824 for
    // the last, not for the card's own values.
    for (uint16_t value : kCard) EXPECT_FALSE(traceHas(std::to_string(value + 1))) << value + 1;
}

TEST_F(MatrixUnlockEndToEndTest, ALockedAccountIsFreedThroughTheUnlockForm) {
    start();
    lua("UserLogin('held', 'Held-Pass')");
    ASSERT_TRUE(runUntilForm(FormManager::kUnLockForm));
    // Drops what the login itself logged, so the progress list and the leave count below cover
    // only the forced login.
    events_.clear();
    lua("RequestForceLogin()");
    ASSERT_TRUE(runUntilForm(FormManager::kSelectActorForm));
    const auto request = server_.waitForRequest(12, 47, 1000);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->outcome, "accepted");
    EXPECT_EQ(request->body.size(), 1u);
    std::vector<uint16_t> progress;
    for (const Progress& p : events_)
        if (p.event == "OnUnLockFormRefreshProgressInfo" && p.kind == 49) progress.push_back(p.progress);
    // Compares order as well as content: a repeated, missing or extra step of this kind fails the
    // test.
    EXPECT_EQ(progress, (std::vector<uint16_t>{50, 100}));
    // The end of the forced login, then the server's switch to actor selection.
    EXPECT_EQ(count("OnUnLockFormLeave"), 2u);
}

}  // namespace
