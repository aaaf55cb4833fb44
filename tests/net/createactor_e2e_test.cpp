// Actor creation against the loopback login server over a real TCP
// connection, driven from Lua as the login screens' scripts drive it: a click
// on a pedestal through the host's mouse, a name another account holds
// (refused with the server's text), a free one (the new list, back at actor
// selection), a second actor, the deletion of the first with a wrong and the
// right password, and entering the game with the other.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/HostFixture.h"

#include "FormBase.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "LoginServer.h"
#include "host/lumetra/StandInRender.h"
#include "host/qengui/StandInWindows.h"
#include "morvek/Lua.h"

namespace {
namespace sr = standin::render;
using Texts = std::vector<std::string>;

constexpr const char* kPassword = "Bob-Creates#42";
constexpr const char* kWrongPassword = "not-bobs-secret";

const Texts kModels = {
    "UI201\\UIModel\\zhanlidian\\zhanlidian_E_EF.Mz",
    "UI201\\UIModel\\CreateBg\\zhanlidian_D_EF.Mz",
    "UI201\\UIModel\\Model_1001\\Character_1001.Mz",
    "UI201\\UIModel\\Model_1003\\Character_1003.Mz",
    "UI201\\UIModel\\Model_1007\\Character_1007.Mz",
    "UI201\\UIModel\\Model_1005\\Character_1005.Mz",
    "UI201\\UIModel\\Model_1002\\Character_1002.Mz",
    "UI201\\UIModel\\Model_1004\\Character_1004.Mz",
    "UI201\\UIModel\\Model_1008\\Character_1008.Mz",
    "UI201\\UIModel\\Model_1006\\Character_1006.Mz",
    "UI201\\UIModel\\Model_1001\\00_zs_man_play.Mz",
    "UI201\\UIModel\\Model_1001\\RightWeapon\\Character_1001_07_05.Mz",
    "UI201\\UIModel\\Model_1001\\00_zs_man_stand.Mz",
    "UI201\\UIModel\\Model_1008\\00_FZ_wom_hand.Mz",
    "UI201\\UIModel\\Model_1008\\00_FZ_wom_play.Mz",
    "UI201\\UIModel\\Model_1008\\00_FZ_wom_stand.Mz",
};

// The login screens' script: what the events bring, in order.
constexpr const char* kScript = R"lua(
seen = {}
local function note(t) seen[#seen + 1] = t end
function OnList(a)
  local l = tolua.cast(a, 'ActorInfoEventArgs')
  local t = 'list'
  for i = 0, l:getActorNum() - 1 do
    t = t .. ' ' .. l:getActorName(i) .. '/' .. l:getSex(i) .. '/' .. l:getProfession(i)
    if l:isSelected(i) then t = t .. '*' end
  end
  note(t)
end
function OnCreateError(a) note('create refused ' .. tolua.cast(a, 'InfoEventArgs').text) end
function OnDeleteError(a) note('delete refused ' .. tolua.cast(a, 'InfoEventArgs').text) end
function OnCreateEnter() note('creation') end
function OnCreateBack() note('back') end
function CreateActorForm_ZhanShi_Info() note('info ZhanShi') end
function CreateActorForm_FaShi_Info() note('info FaShi') end
function CreateActorForm_YouMing_Info() note('info YouMing') end
function CreateActorForm_JianXian_Info() note('info JianXian') end
function CreateActorForm_ckeckVocation() note('choose a profession') end
SubscriberScriptEvent('OnActorListChanged', 'OnList')
SubscriberScriptEvent('OnCreateActorError', 'OnCreateError')
SubscriberScriptEvent('OnDeleteActorError', 'OnDeleteError')
SubscriberScriptEvent('OnCreateActorFormEnter', 'OnCreateEnter')
SubscriberScriptEvent('OnCreateActoFormBack', 'OnCreateBack')
)lua";

class CreateActorEndToEndTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        if (HasFatalFailure()) return;
        writeFile("UserData\\.keep", "");
        ASSERT_TRUE(server_.running()) << server_.lastError();
        server_.setMode(2);
        writeFile("config.ini", "[Network]\nip=127.0.0.1,\nport=" + std::to_string(server_.port()) +
                                    ",\nEnableUDP=0\nis_nated=0\n\n[Login]\nversion=1\n");

        // Another account holds the name the player tries first.
        loopback::AccountOptions carol;
        carol.hashIterations = 50;
        loopback::ActorInfo held;
        held.name = "Warlord";
        held.level = 30;
        carol.actors.push_back(held);
        ASSERT_TRUE(server_.addAccount("carol", "Carols-Own", carol));
        loopback::AccountOptions bob;
        bob.hashIterations = 50;
        ASSERT_TRUE(server_.addAccount("bob", kPassword, bob));

        // The creation screen's scene and windows at 1024 x 768.
        sr::ModelTraits stage;
        stage.anyBone = false;
        stage.bones = {{"Mount", {0, 0, 0}},
                       {"Mount01", {-100, 0, 10}},
                       {"Mount04", {100, 0, 20}},
                       {"Mount07", {50, 0, 30}},
                       {"Mount10", {-50, 0, 40}}};
        sr::addLoadableModel("UI201\\UIModel\\zhantai\\zhanlidian.Mz", stage);
        for (const std::string& model : kModels) sr::addLoadableModel(model);
        sr::addLoadableImage("UI201\\bg\\55589.jpg", 1024, 768);
        standin::gui::setWindow("Root/CreateActorBack", true, true);
        standin::gui::setWindow("Root/CreateActorBack/SetParticularInfo", true, true);
        host().setWindowSize(1024, 768);
        host().useRealNetwork();
    }

    void TearDown() override {
        if (gFormManager) manager_->release();
        HostFixture::TearDown();
    }

    void run(const std::string& code) {
        lua_State* L = host().luaState();
        const int top = lua_gettop(L);
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
        lua_settop(L, top);
    }
    lua_Number number(const char* name) {
        lua_State* L = host().luaState();
        lua_getglobal(L, name);
        const lua_Number v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }
    bool boolean(const char* name) {
        lua_State* L = host().luaState();
        lua_getglobal(L, name);
        const bool v = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return v;
    }
    Texts seen() {
        lua_State* L = host().luaState();
        Texts out;
        lua_getglobal(L, "seen");
        const int n = static_cast<int>(lua_objlen(L, -1));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, -1, i);
            out.push_back(lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return out;
    }
    // What the script noted since the last call.
    Texts fresh() {
        const Texts all = seen();
        Texts out(all.begin() + static_cast<std::ptrdiff_t>(std::min(consumed_, all.size())), all.end());
        consumed_ = all.size();
        return out;
    }

    // Host frames (network, update, render) until done, at most five seconds.
    bool frames(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            host().pollNetwork();
            manager_->update();
            manager_->render(host().getRenderSystem());
            if (done()) return true;
            ::usleep(2000);
        }
        return false;
    }
    bool framesUntilNoted(size_t count) {
        return frames([&] { return seen().size() >= consumed_ + count; });
    }

    uint32_t currentId() const {
        FormBase* form = gFormManager ? gFormManager->getCurrentForm() : nullptr;
        return form ? form->getFormId() : 0xFFFFFFFFu;
    }

    bool traceHas(const std::string& text) const {
        for (const standin::TraceLine& line : standin::traceLines())
            if (line.text.find(text) != std::string::npos) return true;
        return false;
    }

    loopback::LoginServer server_;
    IFormManager* manager_ = nullptr;
    size_t consumed_ = 0;
};

TEST_F(CreateActorEndToEndTest, AScriptCreatesDeletesAndEntersTheGame) {
    manager_ = CreateFormManager();
    ASSERT_NE(manager_, nullptr);
    run(kScript);
    manager_->switchToLoginForm();
    run(std::string("UserLogin('bob', '") + kPassword + "')");
    ASSERT_TRUE(frames([&] { return currentId() == FormManager::kSelectActorForm && !seen().empty(); }));
    EXPECT_EQ(fresh(), Texts{"list"}) << "an account without actors";

    // To the creation screen; it takes the mouse.
    run("opened = OpenCreateActorForm()");
    EXPECT_TRUE(boolean("opened"));
    ASSERT_EQ(currentId(), FormManager::kCreateActorForm);
    ASSERT_NE(host().inputHandler(), nullptr);
    EXPECT_EQ(fresh(), Texts{"creation"});

    // Asking before any figure is chosen.
    run("r = CreateActor('Novice', 7, 2)");
    EXPECT_EQ(number("r"), 0);
    EXPECT_EQ(fresh(), Texts{"choose a profession"});

    // Pedestal 2 (gender 1 on entering) is the click's target.
    run("clicked = HostMouseClick(245, 400)");
    EXPECT_TRUE(boolean("clicked"));
    EXPECT_EQ(fresh(), Texts{"info YouMing"});

    // A name of another account: the server's text reaches the script; the screen stays.
    run("r = CreateActor('Warlord', 7, 2)");
    EXPECT_EQ(number("r"), 0);
    ASSERT_TRUE(framesUntilNoted(1));
    EXPECT_EQ(fresh(), Texts{"create refused Actor name already taken."});
    EXPECT_EQ(currentId(), FormManager::kCreateActorForm);
    auto refused = server_.waitForRequest(12, 28, 1000);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->outcome, "refused: Actor name already taken.");
    EXPECT_EQ(refused->field("name"), "Warlord");
    EXPECT_EQ(server_.account("bob")->actors.size(), 0u);

    // A free name: the new list, the new actor selected, back at actor selection.
    run("r = CreateActor('Novice', 7, 2)");
    EXPECT_EQ(number("r"), 0);
    ASSERT_TRUE(frames([&] { return currentId() == FormManager::kSelectActorForm && seen().size() >= consumed_ + 2; }));
    EXPECT_EQ(fresh(), (Texts{"back", "list Novice/1/2*"}));
    EXPECT_EQ(host().inputHandler(), nullptr) << "actor selection takes no mouse input";
    auto created = server_.waitForRequest(12, 28, 1000, 1);
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->outcome, "accepted");
    ASSERT_TRUE(server_.account("bob").has_value());
    ASSERT_EQ(server_.account("bob")->actors.size(), 1u);
    const loopback::ActorInfo novice = server_.account("bob")->actors[0];
    EXPECT_EQ(novice.name, "Novice");
    EXPECT_EQ(novice.sex, 1);
    EXPECT_EQ(novice.profession, 2);
    EXPECT_EQ(novice.faceId, 7u);
    EXPECT_EQ(novice.nation, 2);

    // A second visit: the other gender's warrior, chosen by a click.
    run("OpenCreateActorForm() SelectActorAndGender(0) HostMouseClick(797, 400)");
    ASSERT_EQ(currentId(), FormManager::kCreateActorForm);
    EXPECT_EQ(fresh(), (Texts{"creation", "info ZhanShi"}));
    run("r = CreateActor('Second', 9, 1)");
    ASSERT_TRUE(frames([&] { return currentId() == FormManager::kSelectActorForm && seen().size() >= consumed_ + 2; }));
    EXPECT_EQ(fresh(), (Texts{"back", "list Novice/1/2 Second/0/0*"}));

    // Deleting the first: the wrong password is refused, the right one takes it away.
    run(std::string("DeleteActor(0, '") + kWrongPassword + "')");
    ASSERT_TRUE(framesUntilNoted(1));
    EXPECT_EQ(fresh(), Texts{"delete refused Wrong password."});
    auto wrong = server_.waitForRequest(12, 29, 1000);
    ASSERT_TRUE(wrong.has_value());
    EXPECT_EQ(wrong->outcome, "refused: password");
    EXPECT_EQ(wrong->field("name"), "Novice");
    run(std::string("DeleteActor(0, '") + kPassword + "')");
    ASSERT_TRUE(framesUntilNoted(1));
    const Texts afterDelete = fresh();
    ASSERT_EQ(afterDelete.size(), 1u);
    EXPECT_EQ(afterDelete[0].rfind("list Second/0/0", 0), 0u) << afterDelete[0];
    ASSERT_EQ(server_.account("bob")->actors.size(), 1u);
    EXPECT_EQ(server_.account("bob")->actors[0].name, "Second");
    EXPECT_EQ(server_.account("carol")->actors.size(), 1u) << "the other account keeps its actor";

    // Entering the game with the actor left.
    run("OnSelectActor(0) EnterGame(0)");
    // The server follows state 3 with the map at once: the progress form may
    // already have handed over to the game form.
    ASSERT_TRUE(
        frames([&] { return currentId() == FormManager::kProgressForm || currentId() == FormManager::kGameForm; }));
    EXPECT_TRUE(traceHas("ProgressForm::onEnter"));
    auto enter = server_.waitForRequest(12, 30, 1000);
    ASSERT_TRUE(enter.has_value());
    EXPECT_EQ(enter->outcome, "accepted");
    EXPECT_EQ(enter->field("name"), "Second");

    // No secret of the account in any trace line.
    EXPECT_FALSE(traceHas(kPassword));
    EXPECT_FALSE(traceHas(kWrongPassword));
}

TEST_F(CreateActorEndToEndTest, ClosingTheCreationScreenCreatesNothing) {
    manager_ = CreateFormManager();
    ASSERT_NE(manager_, nullptr);
    run(kScript);
    manager_->switchToLoginForm();
    run(std::string("UserLogin('bob', '") + kPassword + "')");
    ASSERT_TRUE(frames([&] { return currentId() == FormManager::kSelectActorForm && !seen().empty(); }));
    fresh();
    const size_t nodesAtSelection = sr::liveNodeCount();
    run("OpenCreateActorForm() HostMouseClick(335, 370) closed = CloseCreateActorForm()");
    EXPECT_TRUE(boolean("closed"));
    EXPECT_EQ(currentId(), FormManager::kSelectActorForm);
    EXPECT_EQ(fresh(), (Texts{"creation", "info JianXian", "back", "list"}));
    EXPECT_EQ(sr::liveNodeCount(), nodesAtSelection) << "the creation screen's scene is gone";
    // Clicks now reach no handler, and nothing was asked of the server.
    run("clicked = HostMouseClick(335, 370)");
    EXPECT_FALSE(boolean("clicked"));
    EXPECT_TRUE(frames([] { return true; }));
    EXPECT_FALSE(server_.waitForRequest(12, 28, 100).has_value());
    EXPECT_TRUE(server_.account("bob")->actors.empty());
}

}  // namespace
