// The unlock form driven as the host drives it: its enter event only with a
// loaded scene model, the server's texts and force-login progress, the end of
// the forced login, its orders, the way back to login, the force-login
// request, and the form-free entries SwitchToLoginForm and ToSelectActor.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/HostFixture.h"

#include "EventArgs.h"
#include "EventSet.h"
#include "IFormManager.h"
#include "ScriptApi.h"
#include "core/FormManager.h"
#include "host/lumetra/StandInRender.h"
#include "login/LoginServerProtocol.h"
#include "login/UnLockForm.h"
#include "morvek/Lua.h"
#include "world/GameForm.h"

namespace {
using Bytes = std::vector<uint8_t>;

Bytes serverMessage(uint16_t action, const Bytes& body) {
    Bytes out = {3, 5, 12, 0, static_cast<uint8_t>(action), static_cast<uint8_t>(action >> 8)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes u32le(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

Bytes textMessage(uint32_t result, uint16_t textLength, const std::string& text) {
    Bytes body = u32le(result);
    body.push_back(static_cast<uint8_t>(textLength));
    body.push_back(static_cast<uint8_t>(textLength >> 8));
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    return body;
}

Bytes progressBody(uint16_t progress, const std::string& text, size_t length = 130) {
    Bytes body = {static_cast<uint8_t>(progress), static_cast<uint8_t>(progress >> 8)};
    body.insert(body.end(), text.begin(), text.end());
    body.resize(length, 0);
    return body;
}

struct Fired {
    std::string name;
    std::string text;
    int32_t kind = -1;
    int32_t progress = -1;
    bool info = false;
    int64_t formAtFire = -1;
    size_t sentAtFire = 0;
};

struct Recorder {
    std::vector<Fired>* log;
    std::string name;
    standin::StandInHost* host;
    bool operator()(const EventArgs& args) const {
        Fired f;
        f.name = name;
        if (FormBase* form = gFormManager ? gFormManager->getCurrentForm() : nullptr) f.formAtFire = form->getFormId();
        f.sentAtFire = host->sentMessages().size();
        if (auto* p = dynamic_cast<const RefreshProgressInfoArgs*>(&args)) {
            f.text = standin::gbkToUtf8(p->text);
            f.kind = p->kind;
            f.progress = p->progress;
        } else if (auto* i = dynamic_cast<const InfoEventArgs*>(&args)) {
            f.text = standin::gbkToUtf8(i->text);
            f.info = true;
        }
        log->push_back(f);
        return true;
    }
};

constexpr const char* kModelPath = "UI201\\UIModel\\loginForm\\logging_EF.Mz";

class UnLockFormTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        for (const char* table : {"Scp\\AssistData.csv", "Scp\\AssistData2.csv"}) {
            if (!std::filesystem::exists(standin::mapPath(table))) writeFile(table, "");
        }
        standin::render::addLoadableImage("UI201\\bg\\55592.jpg", 1024, 768);
        if (withModel()) standin::render::addLoadableModel(kModelPath);
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        for (const char* name : {"OnUnLockFormEnter", "OnUnLockFormLeave", "OnUnLockFormRefreshProgressInfo",
                                 "OnLoginEnter"})
            gFormManager->subscribeEvent(name, SubscriberSlot::fromFunctor(Recorder{&fired_, name, &host()}));
        manager_->switchToLoginForm();
        clearAll();
        gFormManager->switchToUnLockForm();
        form_ = static_cast<UnLockForm*>(gFormManager->getCurrentForm());
        ASSERT_NE(form_, nullptr);
        ASSERT_EQ(form_->getFormId(), 6u);
    }
    void TearDown() override {
        if (gFormManager) manager_->release();
        HostFixture::TearDown();
    }
    virtual bool withModel() const { return true; }

    void clearAll() {
        standin::clearRecords();
        host().clearRecords();
        fired_.clear();
    }

    std::vector<Bytes> loginSends() {
        std::vector<Bytes> out;
        for (const standin::SentMessage& m : host().sentMessages())
            if (m.bytes.size() >= 6 && m.bytes[2] == 12 && m.bytes[3] == 0) out.push_back(m.bytes);
        return out;
    }

    size_t count(const std::string& name) const {
        return static_cast<size_t>(std::count_if(fired_.begin(), fired_.end(), [&](const Fired& f) { return f.name == name; }));
    }

    void lua(const std::string& code) {
        lua_State* L = host().luaState();
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
    }

    void receive(uint16_t action, const Bytes& body) { host().receive(serverMessage(action, body)); }

    IFormManager* manager_ = nullptr;
    UnLockForm* form_ = nullptr;
    std::vector<Fired> fired_;
};

class UnLockFormWithoutModelTest : public UnLockFormTest {
protected:
    bool withModel() const override { return false; }
};

TEST_F(UnLockFormTest, EnteringWritesItsLineFiresItsEventOnceTheModelLoadedAndTakesModule12) {
    EXPECT_TRUE(hasTrace(16, "UnLockForm::onEnter"));
    ASSERT_EQ(fired_.size(), 1u);
    EXPECT_EQ(fired_[0].name, "OnUnLockFormEnter");
    EXPECT_TRUE(fired_[0].info);
    EXPECT_EQ(fired_[0].text, "");
    EXPECT_EQ(standin::render::liveCounts().nodes, 1u) << "the model is loaded before the event";
    EXPECT_EQ(host().messageHandler(12), static_cast<IMessageHandler*>(form_));
    EXPECT_EQ(host().connectionHandler(), static_cast<qen::IConnectionEventHandler*>(form_));
    EXPECT_EQ(host().inputHandler(), nullptr);
}

TEST_F(UnLockFormWithoutModelTest, AMissingSceneModelOnlySuppressesTheEnterEvent) {
    EXPECT_TRUE(fired_.empty());
    EXPECT_EQ(standin::render::liveCounts().nodes, 0u);
    EXPECT_EQ(host().messageHandler(12), static_cast<IMessageHandler*>(form_));
    receive(loginproto::MSG_LOGINSERVER_FORCE_LOGIN_END, {});
    EXPECT_EQ(count("OnUnLockFormLeave"), 1u);
}

TEST_F(UnLockFormTest, AServerTextReachesTheScriptsWithItsResultAsKindAndIsNotLogged) {
    clearAll();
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
    Bytes full = progressBody(0xFFFF, std::string(128, 'q'));
    full.push_back('Z');
    receive(loginproto::SMsgLoginServer_ForceLogin_Progress, full);
    ASSERT_EQ(fired_.size(), 1u);
    EXPECT_EQ(fired_[0].text, std::string(128, 'q'));
    EXPECT_EQ(fired_[0].progress, 0xFFFF);
}

TEST_F(UnLockFormTest, ShortBodiesAreLoggedAndDropped) {
    struct Case {
        uint16_t action;
        Bytes body;
        const char* line;
    };
    for (const Case& c : {Case{49, progressBody(50, "x", 129), "SMsgLoginServer_ForceLogin_Progress"},
                          Case{31, {1, 0, 0}, "MSG_LOGINSERVER_SWITCH_STATE"},
                          Case{1, {3, 0, 0, 0, 9}, "MSG_LOGINSERVER_MESSAGE"}}) {
        SCOPED_TRACE(c.line);
        clearAll();
        receive(c.action, c.body);
        EXPECT_TRUE(hasTrace(8, std::string("ERROR: 登陆状态收到错误的数据包,") + c.line));
        EXPECT_TRUE(fired_.empty());
        EXPECT_EQ(gFormManager->getCurrentForm(), form_);
    }
}

TEST_F(UnLockFormTest, TheEndOfTheForcedLoginFiresTheLeaveButStays) {
    clearAll();
    receive(loginproto::MSG_LOGINSERVER_FORCE_LOGIN_END, {});
    ASSERT_EQ(fired_.size(), 1u);
    EXPECT_EQ(fired_[0].name, "OnUnLockFormLeave");
    EXPECT_TRUE(fired_[0].info);
    EXPECT_EQ(gFormManager->getCurrentForm(), form_);
}

TEST_F(UnLockFormTest, SwitchStatesLeaveOnceAndSwitchOthersAreErrors) {
    clearAll();
    receive(loginproto::MSG_LOGINSERVER_SWITCH_STATE, u32le(1));
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 1u);
    EXPECT_TRUE(hasTrace(16, "UnLockForm::onLeave"));
    ASSERT_EQ(count("OnUnLockFormLeave"), 1u) << "the form's own leave fires no event";
    EXPECT_TRUE(fired_[0].info);
    EXPECT_EQ(fired_[0].formAtFire, 6);

    gFormManager->switchToUnLockForm();
    clearAll();
    receive(loginproto::MSG_LOGINSERVER_SWITCH_STATE, u32le(0));
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 0u);
    ASSERT_EQ(count("OnUnLockFormLeave"), 1u);
    EXPECT_FALSE(fired_[0].info);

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
        if (f.name == "OnLoginEnter") EXPECT_EQ(f.sentAtFire, 0u) << "the login form is current before the request";
    EXPECT_EQ(loginSends(), (std::vector<Bytes>{{5, 3, 12, 0, 31, 0, 0, 0, 0, 0}}));
}

TEST_F(UnLockFormTest, RequestForceLoginSendsExactlySevenBytesOnlyAtTheUnlockForm) {
    clearAll();
    lua("RequestForceLogin()");
    lua("RequestForceLogin()");
    ASSERT_EQ(host().sentMessages().size(), 2u);
    for (const standin::SentMessage& m : host().sentMessages()) {
        EXPECT_EQ(m.bytes, (Bytes{5, 3, 12, 0, 47, 0, 0}));
        EXPECT_EQ(m.flags, 0u);
    }
    gFormManager->switchToLoginForm();
    clearAll();
    lua("RequestForceLogin()");
    lua("UnLockFormBacktoLoginForm()");
    EXPECT_TRUE(host().sentMessages().empty());
    EXPECT_TRUE(fired_.empty());
}

TEST_F(UnLockFormTest, ALostConnectionShowsTheDisconnectText) {
    clearAll();
    host().raiseDisconnected(104);
    ASSERT_FALSE(fired_.empty());
    EXPECT_EQ(fired_.back().name, "OnUnLockFormRefreshProgressInfo");
    EXPECT_EQ(fired_.back().text, "与服务器断开连接!");
    EXPECT_EQ(fired_.back().kind, 0);
    EXPECT_EQ(fired_.back().progress, 0);
}

TEST_F(UnLockFormTest, TheSceneDrawsTheModelOnlyWhileItsWindowShows) {
    host().setWindowSize(1024, 768);
    standin::render::clearEvents();
    manager_->render(host().getRenderSystem());
    EXPECT_EQ(standin::render::countOf(standin::render::Op::ImageRender), 1u);
    EXPECT_EQ(standin::render::countOf(standin::render::Op::NodeRender), 0u);
    standin::gui::setWindow("Root/LoginBack", true, true);
    manager_->render(host().getRenderSystem());
    EXPECT_EQ(standin::render::countOf(standin::render::Op::NodeRender), 0u) << "the login form's window is not this form's";
    standin::gui::setWindow("Root/UnLockForm", true, true);
    standin::render::clearEvents();
    manager_->render(host().getRenderSystem());
    EXPECT_EQ(standin::render::countOf(standin::render::Op::ImageRender), 1u);
    EXPECT_EQ(standin::render::countOf(standin::render::Op::NodeRender), 1u);
}

TEST_F(UnLockFormTest, LeavingReleasesTheSceneAndEveryRegistration) {
    gFormManager->switchToGameForm();
    EXPECT_NE(host().messageHandler(12), static_cast<IMessageHandler*>(form_));
    EXPECT_NE(host().connectionHandler(), static_cast<qen::IConnectionEventHandler*>(form_));
    const standin::render::LiveCounts live = standin::render::liveCounts();
    EXPECT_EQ(live.nodes + live.imageRects + live.cameras + live.viewports, 0u);
}

// ---------------------------------------------------------------- the form-free entries

TEST_F(UnLockFormTest, SwitchToLoginFormSwitchesFromAnyFormAndNothingAtTheLoginForm) {
    lua("SwitchToLoginForm()");
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 0u);
    clearAll();
    lua("SwitchToLoginForm()");
    EXPECT_TRUE(fired_.empty()) << "switching to the current form does nothing";
    EXPECT_FALSE(hasTrace(16, "LoginForm::onLeave"));
}

TEST_F(UnLockFormTest, ToSelectActorEndsInTheGameFormsRequestAfterOneSecond) {
    gFormManager->switchToGameForm();
    auto* game = static_cast<GameForm*>(gFormManager->getCurrentForm());
    lua("ToSelectActor()");
    host().advance(999);
    EXPECT_EQ(game->backToSelectRequests(), 0u);
    host().advance(1);
    EXPECT_EQ(game->backToSelectRequests(), 1u);
    host().advance(5000);
    EXPECT_EQ(game->backToSelectRequests(), 1u) << "one shot";
}

TEST_F(UnLockFormTest, ToSelectActorAwayFromTheGameFormRequestsNothing) {
    lua("ToSelectActor()");
    host().advance(1000);
    EXPECT_EQ(gFormManager->getCurrentForm(), form_);
    gFormManager->switchToGameForm();
    EXPECT_EQ(static_cast<GameForm*>(gFormManager->getCurrentForm())->backToSelectRequests(), 0u);
}

TEST(ScriptEntriesWithoutManager, DoNothing) {
    ASSERT_EQ(gFormManager, nullptr);
    SwitchToLoginForm();
    ToSelectActor();
    RequestForceLogin();
    UnLockFormBacktoLoginForm();
    MatrixCardFormBacktoLoginForm();
    InputMatrixCardValue(1, 2);
    int32_t row = 3, column = 4;
    EXPECT_FALSE(GetMatrixCardCoordinate(0, row, column));
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 4);
}

}  // namespace
