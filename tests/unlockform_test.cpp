// The unlock form driven as the host drives it: its enter event only with a
// loaded scene model, the server's texts and force-login progress, the end of
// the forced login, its orders, the way back to login, the force-login
// request, and the form-free entries SwitchToLoginForm and ToSelectActor.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/GameMessages.h"
#include "support/HostFixture.h"

#include "EventArgs.h"
#include "EventSet.h"
#include "FormManager.h"
#include "GameForm.h"
#include "IFormManager.h"
#include "LoginServerProtocol.h"
#include "ScriptApi.h"
#include "UnLockForm.h"
#include "host/lumetra/StandInRender.h"
#include "morvek/Lua.h"
#include "support/LoginFormFixture.h"
#include "support/LoginMessages.h"

namespace {
using loginfixture::Fired;
using loginfixture::Recorder;
using loginmsg::Bytes;
using loginmsg::serverMessage;
using loginmsg::textMessage;
using loginmsg::u32le;

// Builds the body as a 16-bit progress, low byte first, then the text, padded with zeros or cut to
// the given length. Progress 50 gives the bytes 50, 0. The default 130 is those 2 bytes plus a
// text field of 128.
Bytes progressBody(uint16_t progress, const std::string& text, size_t length = 130) {
    Bytes body = {static_cast<uint8_t>(progress), static_cast<uint8_t>(progress >> 8)};
    body.insert(body.end(), text.begin(), text.end());
    body.resize(length, 0);
    return body;
}

// Every test starts at the unlock form, reached from the login form as in a forced login. fired_
// then holds just what entering caused, because the records are cleared between the two switches.
// Tests that look at later events clear it again themselves.
class UnLockFormTest : public loginfixture::LoginStepFormTest {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // The scene has to be in place before a form loads it. The virtual call reaches the
        // derived answer because SetUp runs after construction.
        addLoginScene(withModel());
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        // Subscribed before any switch, so that no enter event is missed.
        subscribe({"OnUnLockFormEnter", "OnUnLockFormLeave", "OnUnLockFormRefreshProgressInfo", "OnLoginEnter"});
        manager_->switchToLoginForm();
        clearAll();
        gFormManager->switchToUnLockForm();
        form_ = static_cast<UnLockForm*>(gFormManager->getCurrentForm());
        ASSERT_NE(form_, nullptr);
        // The id confirms that the current form really is the unlock form, which the static_cast
        // above takes for granted.
        ASSERT_EQ(form_->getFormId(), 6u);
    }
    virtual bool withModel() const { return true; }

    UnLockForm* form_ = nullptr;
};

class UnLockFormWithoutModelTest : public UnLockFormTest {
protected:
    bool withModel() const override { return false; }
};

TEST_F(UnLockFormTest, EnteringFiresItsEventOnceTheModelLoaded) {
    ASSERT_EQ(fired_.size(), 1u);
    EXPECT_EQ(fired_[0].name, "OnUnLockFormEnter");
    EXPECT_TRUE(fired_[0].info);
    EXPECT_EQ(fired_[0].text, "");
    EXPECT_EQ(standin::render::liveCounts().nodes, 1u) << "the model is loaded before the event";
}

TEST_F(UnLockFormWithoutModelTest, AMissingSceneModelOnlySuppressesTheEnterEvent) {
    EXPECT_TRUE(fired_.empty());
    EXPECT_EQ(standin::render::liveCounts().nodes, 0u);
    // The form still receives messages without its model: it is registered as handler 12, and the
    // end message below takes effect.
    EXPECT_EQ(host().messageHandler(12), static_cast<IMessageHandler*>(form_));
    receive(loginproto::MSG_LOGINSERVER_FORCE_LOGIN_END, {});
    EXPECT_EQ(count("OnUnLockFormLeave"), 1u);
}

TEST_F(UnLockFormTest, AServerTextReachesTheScriptsWithItsResultAsKindAndIsNotLogged) {
    clearAll();
    // The stated length 4 wins over the nine characters that follow, so the scripts see "lock";
    // the result 3 arrives as the kind.
    receive(loginproto::MSG_LOGINSERVER_MESSAGE, textMessage(3, 4, "lockedXYZ"));
    ASSERT_EQ(fired_.size(), 1u);
    EXPECT_EQ(fired_[0].name, "OnUnLockFormRefreshProgressInfo");
    EXPECT_EQ(fired_[0].text, "lock");
    EXPECT_EQ(fired_[0].kind, 3);
    EXPECT_EQ(fired_[0].progress, 0);
    EXPECT_FALSE(hasTrace(0, "lock"));
}

TEST_F(UnLockFormTest, ForceLoginProgressShowsKind49WithItsProgress) {
    clearAll();
    receive(loginproto::SMsgLoginServer_ForceLogin_Progress, progressBody(50, "half way"));
    ASSERT_EQ(fired_.size(), 1u);
    EXPECT_EQ(fired_[0].text, "half way");
    EXPECT_EQ(fired_[0].kind, 49);
    EXPECT_EQ(fired_[0].progress, 50);

    // A text without a zero byte yields all 128 bytes, nothing past the field.
    clearAll();
    // All 16 progress bits are set and the text fills its field, leaving no room for a closing
    // zero. 0xFFFF must come back as 65535, not as -1.
    Bytes full = progressBody(0xFFFF, std::string(128, 'q'));
    // Makes the body 131 bytes long. A body longer than needed is accepted, unlike the short one
    // in the next test.
    full.push_back('Z');
    receive(loginproto::SMsgLoginServer_ForceLogin_Progress, full);
    ASSERT_EQ(fired_.size(), 1u);
    EXPECT_EQ(fired_[0].text, std::string(128, 'q'));
    EXPECT_EQ(fired_[0].progress, 0xFFFF);
}

TEST_F(UnLockFormTest, AShortProgressIsLoggedAndDropped) {
    clearAll();
    // One byte short of 130. The text "x" would be complete, but the length alone decides.
    receive(loginproto::SMsgLoginServer_ForceLogin_Progress, progressBody(50, "x", 129));
    EXPECT_TRUE(hasTrace(8, "ERROR: 登陆状态收到错误的数据包,SMsgLoginServer_ForceLogin_Progress"));
    EXPECT_TRUE(fired_.empty());
    EXPECT_EQ(gFormManager->getCurrentForm(), form_);
}

TEST_F(UnLockFormTest, TheEndOfTheForcedLoginFiresTheLeaveButStays) {
    clearAll();
    receive(loginproto::MSG_LOGINSERVER_FORCE_LOGIN_END, {});
    ASSERT_EQ(fired_.size(), 1u);
    EXPECT_EQ(fired_[0].name, "OnUnLockFormLeave");
    EXPECT_TRUE(fired_[0].info);
    // The event only tells the scripts; the form changes when the server sends a switch state or
    // the script goes back to login.
    EXPECT_EQ(gFormManager->getCurrentForm(), form_);
}

TEST_F(UnLockFormTest, SwitchStatesLeaveOnceAndSwitchOthersAreErrors) {
    clearAll();
    receive(loginproto::MSG_LOGINSERVER_SWITCH_STATE, u32le(1));
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 1u);
    // The form's leave code did run, so the single event counted below shows that this code adds
    // no second one.
    EXPECT_TRUE(hasTrace(16, "UnLockForm::onLeave"));
    ASSERT_EQ(count("OnUnLockFormLeave"), 1u) << "the form's own leave fires no event";
    EXPECT_TRUE(fired_[0].info);
    // The event fires while the unlock form, id 6, is still current, that is before the switch.
    EXPECT_EQ(fired_[0].formAtFire, 6);

    gFormManager->switchToUnLockForm();
    clearAll();
    receive(loginproto::MSG_LOGINSERVER_SWITCH_STATE, u32le(0));
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 0u);
    ASSERT_EQ(count("OnUnLockFormLeave"), 1u);
    // The flag tells the scripts where the way leads: true for state 1 above, false for state 0,
    // the return to login.
    EXPECT_FALSE(fired_[0].info);

    // One switch is enough for the whole loop, since a refused state leaves the unlock form
    // current.
    gFormManager->switchToUnLockForm();
    for (uint32_t state : {2u, 3u, 4u, 5u, 1000u}) {
        SCOPED_TRACE(state);
        clearAll();
        receive(loginproto::MSG_LOGINSERVER_SWITCH_STATE, u32le(state));
        EXPECT_TRUE(hasTrace(8, "ERROR: 登陆状态错误"));
        EXPECT_TRUE(fired_.empty());
        EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 6u);
    }
}

TEST_F(UnLockFormTest, BackToLoginLeavesOnceSwitchesAtOnceThenSendsState0) {
    clearAll();
    lua("UnLockFormBacktoLoginForm()");
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 0u);
    EXPECT_EQ(count("OnUnLockFormLeave"), 1u);
    ASSERT_EQ(count("OnLoginEnter"), 1u);
    for (const Fired& f : fired_)
        if (f.name == "OnLoginEnter") {
            // Nothing had been sent when the login form's enter event fired, so the switch comes
            // first and the request after it.
            EXPECT_EQ(f.sentAtFire, 0u) << "the login form is current before the request";
        }
    // Comparing the whole list also shows that one message was sent and no more.
    EXPECT_EQ(loginSends(), (std::vector<Bytes>{{5, 3, 12, 0, 31, 0, 0, 0, 0, 0}}));
}

TEST_F(UnLockFormTest, RequestForceLoginSendsExactlySevenBytesOnlyAtTheUnlockForm) {
    clearAll();
    lua("RequestForceLogin()");
    // Asked twice on purpose: each call sends its own message, with no limit to one per visit.
    lua("RequestForceLogin()");
    ASSERT_EQ(host().sentMessages().size(), 2u);
    for (const standin::SentMessage& m : host().sentMessages()) {
        EXPECT_EQ(m.bytes, (Bytes{5, 3, 12, 0, 47, 0, 0}));
        EXPECT_EQ(m.flags, 0u);
    }
    // Away from the unlock form both script entries must neither send nor fire, even though the
    // form manager exists.
    gFormManager->switchToLoginForm();
    clearAll();
    lua("RequestForceLogin()");
    lua("UnLockFormBacktoLoginForm()");
    EXPECT_TRUE(host().sentMessages().empty());
    EXPECT_TRUE(fired_.empty());
}

// ---------------------------------------------------------------- the form-free entries

TEST_F(UnLockFormTest, SwitchToLoginFormSwitchesFromAnyFormAndNothingAtTheLoginForm) {
    lua("SwitchToLoginForm()");
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 0u);
    clearAll();
    // Already at the login form, so neither a leave nor a new enter may happen.
    lua("SwitchToLoginForm()");
    EXPECT_TRUE(fired_.empty()) << "switching to the current form does nothing";
    EXPECT_FALSE(hasTrace(16, "LoginForm::onLeave"));
}

TEST_F(UnLockFormTest, ToSelectActorEndsInTheGameFormsRequestAfterOneSecond) {
    gFormManager->switchToGameForm();
    // Counts anew at each call, so the checks below follow the clock as it advances.
    const auto requests = [&] { return backToSelectRequests(host()); };
    lua("ToSelectActor()");
    // 999 ms is one short of the delay; the single step after it reaches 1000 and brings the
    // request.
    host().advance(999);
    EXPECT_EQ(requests(), 0u);
    host().advance(1);
    EXPECT_EQ(requests(), 1u);
    host().advance(5000);
    EXPECT_EQ(requests(), 1u) << "one shot";
}

TEST_F(UnLockFormTest, ToSelectActorAwayFromTheGameFormRequestsNothing) {
    lua("ToSelectActor()");
    host().advance(1000);
    EXPECT_EQ(gFormManager->getCurrentForm(), form_);
    // The game form is entered only after the second has passed, and the earlier call must not be
    // caught up on then.
    gFormManager->switchToGameForm();
    EXPECT_EQ(backToSelectRequests(host()), 0u);
}

// Uses no fixture, so no form manager exists and each entry has to check for that before doing
// anything.
TEST(ScriptEntriesWithoutManager, DoNothing) {
    ASSERT_EQ(gFormManager, nullptr);
    SwitchToLoginForm();
    ToSelectActor();
    RequestForceLogin();
    UnLockFormBacktoLoginForm();
    MatrixCardFormBacktoLoginForm();
    InputMatrixCardValue(1, 2);
    // Neither value is one the failed call should write, so finding 3 and 4 afterwards shows that
    // the output arguments were left alone.
    int32_t row = 3, column = 4;
    EXPECT_FALSE(GetMatrixCardCoordinate(0, row, column));
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 4);
}

}  // namespace
