// The main job's road, round after round on the host's manual clock: log in,
// create the actor, play in the world twice, delete the actor and go back to
// the login form. After a warm-up round (for what the library makes on first
// use) every round ends with the library's live bytes and blocks, Lua's live
// bytes and the host's registrations exactly as the warm-up round left them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FormManager.h"
#include "IFormManager.h"
#include "LoginServer.h"
#include "host/app/Road.h"
#include "host/app/Soak.h"
#include "support/RoadFixture.h"

#ifndef CTRL_SCRIPTS_DIR
#error "CTRL_SCRIPTS_DIR names the bundled scripts folder"
#endif

namespace {

using Texts = std::vector<std::string>;

std::string listText(const Texts& lines) {
    std::string out;
    for (const std::string& l : lines) out += "\n  " + l;
    return out;
}

size_t count(const Texts& lines, const std::string& text) {
    size_t n = 0;
    for (const std::string& l : lines) n += l.find(text) != std::string::npos;
    return n;
}

constexpr uint32_t kRounds = 3;  // after the warm-up round

class SoakTest : public e2e::RoadFixture {
protected:
    void SetUp() override {
        RoadFixture::SetUp();
        startRoad();
        if (HasFatalFailure()) return;
        // The queue moves on at once: the road waits for it in real time.
        server_.setQueueIntervalMs(1);
        loopback::AccountOptions account;
        account.hashIterations = 1000;
        account.queueSteps = 2;
        ASSERT_TRUE(server_.addAccount("demo", password_, account));
    }

    void TearDown() override {
        if (gFormManager) {
            manager_->closeCurrentForm();
            manager_->release();
        }
        soak_.reset();
        road_.reset();
        RoadFixture::TearDown();
    }

    void start() {
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        road_->openHostFunctions();
        ASSERT_TRUE(road_->runScripts(CTRL_SCRIPTS_DIR)) << (lines_.empty() ? "" : lines_.back());
        road::Soak::Options options;
        options.collectEveryFrame = true;
        // Enough real time per frame for the server's answers (the clock
        // moves a frame's time regardless); the frame and clock limits bound
        // each phase.
        options.limits.sleepUs = 200;
        options.limits.maxFrames = 20000;
        soak_ = std::make_unique<road::Soak>(host(), *road_, manager_, options);
        std::string error;
        ASSERT_TRUE(soak_->prepare(error)) << error;
        manager_->switchToLoginForm();
    }

    // A round begins as the login request goes and ends as the next one goes.
    void expectOneRoundOfTheRoad(const Texts& lines) {
        size_t at = 0;
        for (const char* step : {"event OnLoginOk",
                                 "== actor selection",
                                 "event OnActorListChanged: no actors",
                                 "== actor creation",
                                 "script: CreateActor(\"Wanderer\", 1, 1)",
                                 "event OnActorListChanged: 1 actor(s): 0: Wanderer",
                                 "script: EnterGame(0)",
                                 "event onEventLoginQueueUpdate: queue 2, position 1",
                                 "event OnGameEnter",
                                 "hero: Hero on map 1 落霞镇 (zone 1) at tile (20, 24)",
                                 "event OnAntiAddictRet",
                                 "script: ToSelectActor()",
                                 "event OnGameLeave",
                                 "script: EnterGame(0)",
                                 "event OnGameEnter",
                                 "hero: Hero on map 1",
                                 "script: ToSelectActor()",
                                 "event OnGameLeave",
                                 "script: DeleteActor(0, <password>)",
                                 "event OnActorListChanged: no actors",
                                 "script: CloseSelectActorForm()",
                                 "== login form",
                                 "script: UserLogin(\"demo\", <password>)"}) {
            const size_t next = [&] {
                for (size_t i = at; i < lines.size(); ++i)
                    if (lines[i].find(step) != std::string::npos) return i;
                return std::string::npos;
            }();
            ASSERT_NE(next, std::string::npos) << "missing after line " << at << ": " << step << listText(lines);
            at = next + 1;
        }
        EXPECT_EQ(count(lines, "event OnGameEnter"), 2u);
        EXPECT_EQ(count(lines, "event OnGameLeave"), 2u);
        for (const std::string& l : lines) EXPECT_EQ(l.find(password_), std::string::npos) << l;
    }

    std::unique_ptr<road::Soak> soak_;
};

TEST_F(SoakTest, EveryRoundEndsWithWhatTheWarmUpRoundLeft) {
    start();
    std::string error;
    ASSERT_TRUE(soak_->round(error)) << error << listText(lines_);
    expectOneRoundOfTheRoad(lines_);
    const road::Soak::Sample base = soak_->sample();
    ASSERT_FALSE(base.registrations.empty()) << "the login form holds its registrations";

    for (uint32_t i = 0; i < kRounds; ++i) {
        lines_.clear();
        ASSERT_TRUE(soak_->round(error)) << error << listText(lines_);
        expectOneRoundOfTheRoad(lines_);
        const road::Soak::Sample now = soak_->sample();
        const Texts grown = road::Soak::differences(base, now);
        EXPECT_TRUE(grown.empty()) << "round " << now.round << " did not end as the warm-up round:" << listText(grown);
    }
    // Each round stayed in the game for the world script's seconds, twice.
    EXPECT_GE(standin::tickMs(), (kRounds + 1) * 2 * 4000u);
    EXPECT_EQ(server_.account("demo")->actors.size(), 0u);
}

}  // namespace
