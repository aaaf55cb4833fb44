// The actor creation form driven as the host drives it: the name checks and
// the exact creation request, the script entries in their form and in
// others, the server's messages, the pedestal hit test and the choice by
// mouse, gender and turning, the figures, parts and animations, the model
// pass, and that no visit leaves a model or a registration behind.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/HostFixture.h"

#include "Actor.h"
#include "CreateActorForm.h"
#include "EventArgs.h"
#include "EventSet.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "LoginServerProtocol.h"
#include "ScriptApi.h"
#include "UIModelHolder.h"
#include "client/InputMessages.h"
#include "host/lumetra/RecordingRenderSystem.h"
#include "host/lumetra/StandInRender.h"
#include "host/qengui/StandInWindows.h"
#include "host/sim/InputManager.h"
#include "lumetra/Model.h"
#include "morvek/Lua.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Texts = std::vector<std::string>;
namespace sr = standin::render;

// Indexed by gender * 4 + pedestal: the first four belong to gender 0 and the last four to gender
// 1. Pedestal 2 with gender 1 is entry 6, Model_1008. The model numbers do not run in pedestal
// order.
const char* const kFigureFiles[8] = {
    "UI201\\UIModel\\Model_1001\\Character_1001.Mz", "UI201\\UIModel\\Model_1003\\Character_1003.Mz",
    "UI201\\UIModel\\Model_1007\\Character_1007.Mz", "UI201\\UIModel\\Model_1005\\Character_1005.Mz",
    "UI201\\UIModel\\Model_1002\\Character_1002.Mz", "UI201\\UIModel\\Model_1004\\Character_1004.Mz",
    "UI201\\UIModel\\Model_1008\\Character_1008.Mz", "UI201\\UIModel\\Model_1006\\Character_1006.Mz",
};
// The stage bone each pedestal's figure stands on, by pedestal number. Both genders share them, so
// figure i uses entry i % 4.
const char* const kFigureBones[4] = {"Mount04", "Mount07", "Mount01", "Mount10"};
constexpr const char* kStage = "UI201\\UIModel\\zhantai\\zhanlidian.Mz";
constexpr const char* kStageEffect = "UI201\\UIModel\\zhanlidian\\zhanlidian_E_EF.Mz";
constexpr const char* kBackdrop = "UI201\\UIModel\\CreateBg\\zhanlidian_D_EF.Mz";
constexpr const char* kBackground = "UI201\\bg\\55589.jpg";

// The part files that SetUp makes loadable. The leaving test also searches this list for survivors
// and for destroyed nodes, so a part the form newly uses has to be added here to be loaded and
// counted.
const Texts kPartFiles = {
    "UI201\\UIModel\\Model_1001\\00_zs_man_play.Mz",
    "UI201\\UIModel\\Model_1001\\RightWeapon\\Character_1001_07_05.Mz",
    "UI201\\UIModel\\Model_1001\\00_zs_man_stand.Mz",
    "UI201\\UIModel\\Model_1002\\RightWeapon\\Character_1001_07_05.Mz",
    "UI201\\UIModel\\Model_1002\\00_zs_wom_play.Mz",
    "UI201\\UIModel\\Model_1003\\00_FS_man_play.Mz",
    "UI201\\UIModel\\Model_1003\\00_FS_man_stand.Mz",
    "UI201\\UIModel\\Model_1003\\00_FS_man_Spine1.Mz",
    "UI201\\UIModel\\Model_1004\\00_FS_wom_play.Mz",
    "UI201\\UIModel\\Model_1004\\00_FS_wom_stand.Mz",
    "UI201\\UIModel\\Model_1004\\00_FS_wom_Spine1.Mz",
    "UI201\\UIModel\\Model_1007\\00_FZ_man_play.Mz",
    "UI201\\UIModel\\Model_1007\\00_FZ_man_stand.Mz",
    "UI201\\UIModel\\Model_1007\\00_FZ_man_hand_l.Mz",
    "UI201\\UIModel\\Model_1007\\00_FZ_man_hand_r.Mz",
    "UI201\\UIModel\\Model_1008\\00_FZ_wom_hand.Mz",
    "UI201\\UIModel\\Model_1008\\00_FZ_wom_play.Mz",
    "UI201\\UIModel\\Model_1008\\00_FZ_wom_stand.Mz",
    "UI201\\UIModel\\Model_1005\\00_JX_man_play.Mz",
    "UI201\\UIModel\\Model_1005\\00_JX_man_stand.Mz",
    "UI201\\UIModel\\Model_1006\\00_JX_wom_play.Mz",
    "UI201\\UIModel\\Model_1006\\00_JX_wom_stand.Mz",
};

// Window points inside each pedestal at 1024 x 768 with a 1024 x 768 display
// (centre 512, 384, no scaling).
struct Point {
    int16_t x, y;
};
// One point well inside each pedestal, indexed by pedestal. Pedestal 0, for instance, spans x 752
// to 841 and y 334 to 488, and its point is 797, 400. The points hold for the unscaled window that
// SetUp sets.
constexpr Point kPedestalPoints[4] = {{797, 400}, {687, 360}, {245, 400}, {335, 370}};

// Puts the six-byte header in front of a body: 3, 5, then 12 and the action as little-endian
// 16-bit values. The client's own requests begin with 5, 3 instead, as the creation test shows.
Bytes serverMessage(uint16_t action, const Bytes& body) {
    Bytes out = {3, 5, 12, 0, static_cast<uint8_t>(action), static_cast<uint8_t>(action >> 8)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Lowest byte first, whatever the machine's own order: 0x11223344 becomes 44 33 22 11.
Bytes u32le(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

// The body of a text message: a 32-bit result, a 16-bit length, the text and a closing zero that
// the length leaves out. With "taken" that is 4 + 2 + 5 + 1 = 12 bytes. The length's high byte is
// fixed at 0, so the text must stay below 256 bytes.
Bytes textMessage(uint32_t result, const std::string& text) {
    Bytes body = u32le(result);
    body.push_back(static_cast<uint8_t>(text.size()));
    body.push_back(0);
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    return body;
}

// A 16-bit count followed by one record of 105 bytes per actor, so three names make 2 + 315 = 317
// bytes.
Bytes actorList(const Texts& names) {
    Bytes body = {static_cast<uint8_t>(names.size()), 0};
    for (const std::string& name : names) {
        Bytes record(105, 0);
        // At most 31 bytes are copied into the zero-filled record, so byte 31 stays zero and ends
        // even the longest name.
        std::memcpy(record.data(), name.data(), std::min<size_t>(name.size(), 31));
        record[32] = 10;
        body.insert(body.end(), record.begin(), record.end());
    }
    return body;
}

// What is kept of one event. It is copied out while the event is being delivered, so nothing here
// points into the arguments afterwards.
struct Fired {
    std::string name;
    std::string text;
    bool info = false;
    int64_t formAtFire = -1;
};

// A subscriber that appends to the fixture's log. It holds a plain pointer to that log, which
// stays valid because TearDown releases the form manager before the fixture's members are
// destroyed.
struct EventRecorder {
    std::vector<Fired>* log;
    std::string name;
    bool operator()(const EventArgs& args) const {
        Fired f;
        f.name = name;
        // The current form is read at the moment of delivery, because some tests must know whether
        // an event came before or after a switch of forms. Without a manager or a form the id
        // stays -1.
        if (FormBase* form = gFormManager ? gFormManager->getCurrentForm() : nullptr) f.formAtFire = form->getFormId();
        // Events without a text fail this cast and leave the text empty. Texts arrive in GBK and
        // are turned into UTF-8, so that tests can compare them with plain literals.
        if (auto* i = dynamic_cast<const InfoEventArgs*>(&args)) {
            f.text = standin::gbkToUtf8(i->text);
            f.info = true;
        }
        log->push_back(f);
        return true;
    }
};

// A holder that is null or has no node yields "(none)", so a failed load shows up in a list of
// paths instead of crashing the test.
std::string pathOf(const UIModelHolder* holder) {
    return holder && holder->getNode() ? holder->getNode()->getPath() : std::string("(none)");
}

class CreateActorFormTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        sr::ModelTraits stage;
        // With anyBone off the stage offers just the bones listed here. Their places matter to the
        // render test, which expects a figure at its bone's position times the stage's scale.
        stage.anyBone = false;
        stage.bones = {{"Mount", {0, 0, 0}},
                       {"Mount01", {-100, 0, 10}},
                       {"Mount04", {100, 0, 20}},
                       {"Mount07", {50, 0, 30}},
                       {"Mount10", {-50, 0, 40}}};
        sr::addLoadableModel(kStage, stage);
        sr::addLoadableModel(kStageEffect);
        sr::addLoadableModel(kBackdrop);
        for (const char* file : kFigureFiles) sr::addLoadableModel(file);
        for (const std::string& file : kPartFiles) sr::addLoadableModel(file);
        sr::addLoadableImage(kBackground, 1024, 768);
        // Both windows have to exist before the tests click or draw: the hit test answers -1
        // without the first, and the models are not drawn without the second.
        standin::gui::setWindow("Root/CreateActorBack", true, true);
        standin::gui::setWindow("Root/CreateActorBack/SetParticularInfo", true, true);
        host().setWindowSize(1024, 768);

        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        // The subscriptions come before the switch, otherwise the Enter event of the form's first
        // visit would be missed.
        for (const char* name : {"OnCreateActorFormEnter", "OnCreateActorFormLeave", "OnCreateActoFormBack",
                                 "OnCreateActorErr", "OnCreateActorError"})
            gFormManager->subscribeEvent(name, SubscriberSlot::fromFunctor(EventRecorder{&fired_, name}));
        gFormManager->switchToCreateActorForm();
        // The cast itself checks nothing; the form id 3 tested just below is what shows that the
        // current form is the creation form.
        form_ = static_cast<CreateActorForm*>(gFormManager->getCurrentForm());
        ASSERT_NE(form_, nullptr);
        ASSERT_EQ(form_->getFormId(), 3u);
    }
    void TearDown() override {
        if (gFormManager) manager_->release();
        HostFixture::TearDown();
    }

    // The message takes the host's way through its input manager to the registered handler, so a
    // click also depends on the form having registered itself on entering.
    void click(int16_t x, int16_t y, uint32_t kind = MouseMessage::kLeftClick) {
        MouseMessage m{};
        m.kind = kind;
        m.x = x;
        m.y = y;
        static_cast<standin::InputManager*>(host().getInputManager())->deliverMouse(m);
    }
    void clickPedestal(int p) { click(kPedestalPoints[p].x, kPedestalPoints[p].y); }

    Texts names() const {
        Texts out;
        for (const Fired& f : fired_) out.push_back(f.name);
        return out;
    }
    Texts scriptNames() {
        Texts out;
        for (const standin::ScriptCall& c : host().scriptCalls()) out.push_back(c.name);
        return out;
    }
    // Keeps the sent messages whose second header word is 12, little-endian, and that are long
    // enough to hold the whole six-byte header. Other traffic therefore cannot disturb the counts.
    std::vector<Bytes> loginSends() {
        std::vector<Bytes> out;
        for (const standin::SentMessage& m : host().sentMessages())
            if (m.bytes.size() >= 6 && m.bytes[2] == 12 && m.bytes[3] == 0) out.push_back(m.bytes);
        return out;
    }
    // The paths in the form's drawing order, which is what most tests of choosing and gender
    // compare.
    Texts renderPaths() const {
        Texts out;
        for (UIModelHolder* h : form_->renderOrder()) out.push_back(pathOf(h));
        return out;
    }
    // Empties the four separate logs: traces and the like, the host's records, render events and
    // fired events. It does not touch the form or its live nodes, so a choice made before it stays
    // in force.
    void clearAll() {
        standin::clearRecords();
        host().clearRecords();
        sr::clearEvents();
        fired_.clear();
    }
    // A failed assertion here leaves this helper alone and not the calling test, which goes on to
    // its next line. The message is read from the top of the Lua stack, where luaL_dostring leaves
    // its error.
    void runLua(const std::string& code) {
        lua_State* L = host().luaState();
        ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
    }
    // The value is popped again so that the stack keeps its height across calls. A global that is
    // not set reads as 0.
    lua_Number luaNumber(const char* name) {
        lua_State* L = host().luaState();
        lua_getglobal(L, name);
        const lua_Number v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }
    bool luaBool(const char* name) {
        lua_State* L = host().luaState();
        lua_getglobal(L, name);
        const bool v = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return v;
    }

    IFormManager* manager_ = nullptr;
    CreateActorForm* form_ = nullptr;
    std::vector<Fired> fired_;
};

// ---------------------------------------------------------------- creation request

TEST_F(CreateActorFormTest, CreateActorSendsTheExact43ByteRequest) {
    clickPedestal(3);
    ASSERT_EQ(form_->getProfession(), 3);
    clearAll();
    // 31 bytes is the longest name accepted: with its closing zero it fills bytes 0 to 31 of the
    // body, and the next field begins at 32.
    const std::string name(31, 'n');
    EXPECT_EQ(CreateActor(name, 0x11223344u, 7), 0);
    const std::vector<Bytes> sent = loginSends();
    ASSERT_EQ(sent.size(), 1u);
    Bytes expected = {5, 3, 12, 0, 28, 0};
    // The body is the name in 32 bytes, the 32-bit value at 32, one byte each for gender, the
    // third argument and the profession at 36, 37 and 38, and a 32-bit number at 39, which ends it
    // at 43. With the header the message has 49 bytes.
    Bytes body(43, 0);
    std::memcpy(body.data(), name.data(), 31);
    const Bytes value = u32le(0x11223344u);
    std::copy(value.begin(), value.end(), body.begin() + 32);
    body[36] = 1;  // gender 1 on entering
    body[37] = 7;
    body[38] = 3;                   // the profession of pedestal 3
    const Bytes client = u32le(0);  // the stand-in's client query answers 0
    std::copy(client.begin(), client.end(), body.begin() + 39);
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(sent[0], expected);
    EXPECT_EQ(host().sentMessages().back().flags, 0u);
    EXPECT_EQ(form_->getCreatedName(), name);

    // Gender 0 and another profession travel as chosen.
    clearAll();
    // The gender has to be set before the pedestal is clicked, because a gender switch clears the
    // profession and the request would then not be sent.
    SelectActorAndGender(0);
    clickPedestal(1);
    EXPECT_EQ(CreateActor(std::string("Zed"), 0, 0), 0);
    ASSERT_EQ(loginSends().size(), 1u);
    const Bytes second = loginSends()[0];
    ASSERT_EQ(second.size(), 49u);
    // The string is read up to its first zero byte, so this also shows that the rest of the longer
    // name sent before has not stayed behind it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&second[6])), "Zed");
    EXPECT_EQ(second[6 + 36], 0);
    EXPECT_EQ(second[6 + 38], 1);
}

TEST_F(CreateActorFormTest, NameChecksRefuseWithoutSending) {
    struct Case {
        const char* label;
        std::string name;
        int32_t result;
        bool sent;
    };
    clickPedestal(0);
    // Length is tested before blanks: 200 bytes with a blank inside answer 1, not 2. A blank is
    // refused wherever it stands. The double-byte name passes, since its bytes are neither too
    // many nor blanks.
    const std::vector<Case> cases = {
        {"31 bytes", std::string(31, 'a'), 0, true},
        {"32 bytes", std::string(32, 'a'), 1, false},
        {"200 bytes with a blank", std::string(100, 'a') + " " + std::string(99, 'a'), 1, false},
        {"a blank inside", "a b", 2, false},
        {"a leading blank", " ab", 2, false},
        {"a trailing blank", "ab ", 2, false},
        {"double-byte name", standin::utf8ToGbk("剑仙"), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clearing the logs keeps the profession chosen before the loop, so each name gets as far
        // as the name checks and no case asks the script for a profession.
        clearAll();
        EXPECT_EQ(CreateActor(c.name, 1, 2), c.result);
        EXPECT_EQ(loginSends().size(), c.sent ? 1u : 0u);
        EXPECT_TRUE(scriptNames().empty());
    }
}

TEST_F(CreateActorFormTest, WithoutAProfessionTheScriptIsAskedAndNothingSent) {
    // The result is 0 just as for a request that was sent, so the script call and the empty list
    // of messages are what tell the two apart.
    EXPECT_EQ(CreateActor(std::string("Alpha"), 1, 2), 0);
    EXPECT_EQ(scriptNames(), Texts{"CreateActorForm_ckeckVocation"});
    EXPECT_TRUE(loginSends().empty());
    // Even a name that would be refused: the profession is checked first.
    clearAll();
    EXPECT_EQ(CreateActor(std::string(40, 'x'), 1, 2), 0);
    EXPECT_EQ(scriptNames(), Texts{"CreateActorForm_ckeckVocation"});
    // A gender switch clears the profession again.
    clickPedestal(2);
    SelectActorAndGender(0);
    clearAll();
    EXPECT_EQ(CreateActor(std::string("Alpha"), 1, 2), 0);
    EXPECT_EQ(scriptNames(), Texts{"CreateActorForm_ckeckVocation"});
    EXPECT_TRUE(loginSends().empty());
}

// ---------------------------------------------------------------- script entries

TEST_F(CreateActorFormTest, EntriesActFromLuaOnlyWhileTheCreationFormIsCurrent) {
    runLua("r1 = CreateActor('Alpha', 1, 2)");
    EXPECT_EQ(luaNumber("r1"), 0);
    EXPECT_EQ(scriptNames(), Texts{"CreateActorForm_ckeckVocation"});
    clickPedestal(1);
    clearAll();
    // With a profession chosen both names now reach the checks and are refused, so the later
    // request for Beta is the single message sent. Its bytes are found behind the six of the
    // header: the value at 6 + 32 and the third argument at 6 + 37.
    runLua("r2 = CreateActor('a b', 1, 2); r3 = CreateActor('" + std::string(32, 'q') + "', 1, 2)");
    EXPECT_EQ(luaNumber("r2"), 2);
    EXPECT_EQ(luaNumber("r3"), 1);
    runLua("r4 = CreateActor('Beta', 5, 6)");
    EXPECT_EQ(luaNumber("r4"), 0);
    ASSERT_EQ(loginSends().size(), 1u);
    EXPECT_EQ(loginSends()[0][6 + 32], 5);
    EXPECT_EQ(loginSends()[0][6 + 37], 6);

    // Each turn is 12 degrees: -12 - 12 + 12 leaves -12. The script entries turn about axis mask
    // 2, which is index 1 of the angles.
    runLua("Create_TurnLeft(); Create_TurnLeft(); Create_TurnRight()");
    EXPECT_FLOAT_EQ(form_->getAngles()[1], -12.0f);
    EXPECT_EQ(form_->getTurnAxes(), 2u);

    runLua("SelectActorAndGender(0)");
    EXPECT_EQ(form_->getGender(), 0);
    EXPECT_EQ(form_->getProfession(), -1);

    clearAll();
    runLua("c1 = CloseCreateActorForm()");
    EXPECT_TRUE(luaBool("c1"));
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 1u);
    ASSERT_FALSE(fired_.empty());
    // The Back event comes first, while form 3 is still current, and the Leave event follows as
    // part of the switch. A script that handles Back can therefore still use the creation form.
    EXPECT_EQ(names(), (Texts{"OnCreateActoFormBack", "OnCreateActorFormLeave"}));
    EXPECT_EQ(fired_[0].formAtFire, 3) << "fired before the switch";

    // Away from the form every entry is a no-op with its neutral result.
    clearAll();
    runLua(
        "c2 = CloseCreateActorForm(); r5 = CreateActor('Gamma', 1, 2); Create_TurnLeft(); "
        "Create_TurnRight(); SelectActorAndGender(1)");
    EXPECT_FALSE(luaBool("c2"));
    EXPECT_EQ(luaNumber("r5"), 0);
    EXPECT_TRUE(loginSends().empty());
    EXPECT_TRUE(scriptNames().empty());
    EXPECT_TRUE(fired_.empty());
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 1u);
}

// ---------------------------------------------------------------- messages

TEST_F(CreateActorFormTest, ServerTextsReachTheScriptsOrTheLog) {
    clearAll();
    // A result other than 0 is an error and reaches the scripts with its text; result 0, tried
    // next, goes to the log and fires nothing.
    host().receive(serverMessage(1, textMessage(3, standin::utf8ToGbk("名字已被使用"))));
    ASSERT_EQ(names(), Texts{"OnCreateActorError"});
    EXPECT_EQ(fired_[0].text, "名字已被使用");

    clearAll();
    // Result 0: a level-1 line with the whole text (this form does not cut it to textLength).
    Bytes body = u32le(0);
    body.push_back(2);
    body.push_back(0);
    for (char c : std::string("abcdef")) body.push_back(static_cast<uint8_t>(c));
    host().receive(serverMessage(1, body));
    EXPECT_TRUE(fired_.empty());
    EXPECT_TRUE(hasTrace(1, "LoginForm::onMessage,return has no error!abcdef"));

    clearAll();
    // The body has 5 bytes, one short of the 32-bit result and the 16-bit length that have to be
    // there before any text can be read.
    host().receive(serverMessage(1, {1, 0, 0, 0, 0}));
    EXPECT_TRUE(fired_.empty()) << "a short text message is dropped";
    EXPECT_TRUE(hasTrace(8, "收到错误的数据包,MSG_LOGINSERVER_MESSAGE"));
}

TEST_F(CreateActorFormTest, AScriptCreatesAnActorAndReadsTheRefusal) {
    // The subscriber calls CreateActor from inside the error event, while the form is still
    // handling the server's message. The second request must work there, which needs the
    // profession to survive the refusal.
    runLua(R"lua(
        seen = {}
        function CreateForm_onError(args)
          seen.text = tolua.cast(args, "InfoEventArgs"):getString()
          seen.result = CreateActor("Alpha2", 0, 0)
        end
        function CreateForm_onBack(args) seen.back = (seen.back or 0) + 1 end
        SubscriberScriptEvent("OnCreateActorError", "CreateForm_onError")
        SubscriberScriptEvent("OnCreateActoFormBack", "CreateForm_onBack")
    )lua");
    clickPedestal(1);
    clearAll();
    runLua("first = CreateActor('Alpha', 0, 0)");
    EXPECT_EQ(luaNumber("first"), 0);
    ASSERT_EQ(loginSends().size(), 1u);
    // The server refuses the name; the script tries another one from its subscriber.
    host().receive(serverMessage(1, textMessage(1, "taken")));
    lua_State* L = host().luaState();
    // The chunk returns two values, which lie on the stack with the text at -2 and the result at
    // -1. Both are popped once they have been compared.
    ASSERT_EQ(luaL_dostring(L, "return seen.text, seen.result"), 0);
    EXPECT_STREQ(lua_tostring(L, -2), "taken");
    EXPECT_EQ(lua_tonumber(L, -1), 0);
    lua_pop(L, 2);
    ASSERT_EQ(loginSends().size(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&loginSends()[1][6])), "Alpha2");
    // The list is matched against the name of the latest request, Alpha2 and not the refused
    // Alpha, so entry 0 is selected and the form goes back once.
    host().receive(serverMessage(27, actorList({"Alpha2"})));
    ASSERT_EQ(luaL_dostring(L, "return seen.back"), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 1);
    lua_pop(L, 1);
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 1u);
    EXPECT_EQ(gFormManager->getActorList()->getSelected(), 0u);
}

TEST_F(CreateActorFormTest, TheNewActorListSelectsTheCreatedActorAndGoesBack) {
    clickPedestal(0);
    ASSERT_EQ(CreateActor(std::string("Beta"), 1, 2), 0);
    clearAll();
    // "beta" stands before "Beta" in the list, so a comparison that ignored case would stop at
    // index 1 and not at 2.
    host().receive(serverMessage(27, actorList({"Alpha", "beta", "Beta"})));
    Actor* actors = gFormManager->getActorList();
    ASSERT_NE(actors, nullptr);
    EXPECT_EQ(actors->getActorNum(), 3u);
    EXPECT_EQ(actors->getSelected(), 2u) << "the exact name, case and all";
    EXPECT_EQ(gFormManager->getCurrentForm()->getFormId(), 1u);
    ASSERT_FALSE(fired_.empty());
    EXPECT_EQ(fired_[0].name, "OnCreateActoFormBack");
    EXPECT_EQ(fired_[0].formAtFire, 3);
    for (const char* file : kFigureFiles) EXPECT_TRUE(sr::liveNodesByPath(file).empty()) << file;
}

TEST_F(CreateActorFormTest, SwitchStateOrdersAndOtherActionsAreNotThisScreens) {
    clearAll();
    for (uint32_t state : {0u, 1u, 2u, 3u, 4u, 5u, 9u}) {
        // None of these states may move the form. The one-byte body sent afterwards would be too
        // short for a state, yet it is not reported either: no line of level 8 may appear, since
        // the form leaves the action alone altogether.
        host().receive(serverMessage(31, u32le(state)));
        EXPECT_EQ(gFormManager->getCurrentForm(), form_) << state;
    }
    host().receive(serverMessage(31, {1}));
    host().receive(serverMessage(39, Bytes(12, 0)));
    EXPECT_EQ(gFormManager->getCurrentForm(), form_);
    for (const standin::TraceLine& line : standin::traceLines()) EXPECT_NE(line.level, 8u) << line.text;
    EXPECT_TRUE(fired_.empty());
}

TEST_F(CreateActorFormTest, AConnectionErrorStartsTheUpdaterAndTellsTheScripts) {
    clearAll();
    // One error has three results to check: an event with the text for the player, a single start
    // of the update program, and a log line with the code.
    host().raiseError(10061);
    ASSERT_EQ(names(), Texts{"OnCreateActorErr"});
    EXPECT_EQ(fired_[0].text, "与服务器断开连接!");
    ASSERT_EQ(standin::programRuns().size(), 1u);
    EXPECT_EQ(standin::programRuns()[0].program, "client_update.exe");
    EXPECT_TRUE(hasTrace(1, "LoginForm::IConnectionEventHandler::OnError, error code: 10061"));
}

// ---------------------------------------------------------------- entering and leaving

TEST_F(CreateActorFormTest, EnteringBuildsTheStageWithTheFourSecondGenderFigures) {
    ASSERT_FALSE(fired_.empty());
    EXPECT_EQ(fired_[0].name, "OnCreateActorFormEnter");
    // The form is registered under three of its base classes. With several bases their addresses
    // inside the object can differ, so each comparison casts to the base that the host holds.
    EXPECT_EQ(host().messageHandler(12), static_cast<IMessageHandler*>(form_));
    EXPECT_EQ(host().connectionHandler(), static_cast<qen::IConnectionEventHandler*>(form_));
    EXPECT_EQ(host().inputHandler(), static_cast<InputMessageHandler*>(form_));
    // All eight figures are loaded on entering, but just the four of gender 1 are in the drawing
    // list, behind the stage. Switching gender later changes the list and loads no pedestal
    // figure.
    EXPECT_EQ(renderPaths(), (Texts{kStage, kFigureFiles[4], kFigureFiles[5], kFigureFiles[6], kFigureFiles[7]}));
    EXPECT_EQ(form_->getGender(), 1);
    EXPECT_EQ(form_->getProfession(), -1);
    EXPECT_EQ(sr::liveCounts().nodes, 11u) << "stage, two effects, eight figures";
    EXPECT_EQ(sr::liveCounts().imageRects, 1u);
    EXPECT_EQ(sr::liveCounts().cameras, 1u);
    EXPECT_EQ(sr::liveCounts().viewports, 1u);
    // Loaded but hidden figures are checked like the shown ones: they too loop their standing
    // animation and have their bone, i % 4, so that a gender switch can show them as they are.
    for (int i = 0; i < 8; ++i) {
        sr::NodeInfo info;
        ASSERT_TRUE(sr::nodeInfo(form_->getPedestalModel(i)->getNode(), info)) << i;
        EXPECT_EQ(info.animation, "Stand");
        EXPECT_TRUE(info.loop);
        EXPECT_FLOAT_EQ(info.scale.x, 0.35f);
        EXPECT_EQ(form_->getPedestalModel(i)->getName(), kFigureBones[i % 4]);
    }
    sr::NodeInfo stage;
    ASSERT_TRUE(sr::nodeInfo(form_->getStageModel()->getNode(), stage));
    EXPECT_FLOAT_EQ(stage.scale.x, 0.55f);
    for (const sr::Event& e : sr::eventsOf(sr::Op::NodeCreate)) EXPECT_EQ(e.b, 1) << e.path << " loads synchronously";
}

TEST_F(CreateActorFormTest, LeavingWithAChoiceLeavesNoModelAndNoRegistration) {
    clickPedestal(0);
    sr::endAllAnimations();  // the warrior also gets his stand part
    // The switch frees the first choice before the logs are cleared, so just the nodes of the
    // second choice, pedestal 2 of gender 0 with its four parts, count among the destroyed ones
    // below.
    SelectActorAndGender(0);
    clickPedestal(2);
    clearAll();
    gFormManager->switchToSelectActorForm();
    EXPECT_EQ(names().front(), "OnCreateActorFormLeave");
    EXPECT_NE(host().inputHandler(), static_cast<InputMessageHandler*>(form_));
    EXPECT_NE(host().messageHandler(12), static_cast<IMessageHandler*>(form_));
    for (const char* file : kFigureFiles) EXPECT_TRUE(sr::liveNodesByPath(file).empty()) << file;
    for (const std::string& file : kPartFiles) EXPECT_TRUE(sr::liveNodesByPath(file).empty()) << file;
    for (const char* file : {kStage, kStageEffect, kBackdrop}) EXPECT_TRUE(sr::liveNodesByPath(file).empty()) << file;
    EXPECT_TRUE(form_->renderOrder().empty());
    EXPECT_EQ(form_->getChosenModel(), nullptr);
    // A node is destroyed exactly once.
    Texts mine(kPartFiles);
    mine.insert(mine.end(), std::begin(kFigureFiles), std::end(kFigureFiles));
    mine.insert(mine.end(), {kStage, kStageEffect, kBackdrop});
    std::vector<const void*> destroyed;
    for (const sr::Event& e : sr::eventsOf(sr::Op::NodeDestroy))
        if (std::find(mine.begin(), mine.end(), e.path) != mine.end()) destroyed.push_back(e.subject);
    EXPECT_EQ(destroyed.size(), 11u + 1u + 4u) << "the scene, the chosen figure and its four parts";
    // The entries are node addresses. Sorting brings equal ones together, so a node destroyed
    // twice would be found as a neighbouring pair.
    std::sort(destroyed.begin(), destroyed.end());
    EXPECT_EQ(std::adjacent_find(destroyed.begin(), destroyed.end()), destroyed.end());

    // A second visit builds the scene afresh; the angles stay from the first.
    gFormManager->switchToCreateActorForm();
    EXPECT_EQ(renderPaths(), (Texts{kStage, kFigureFiles[4], kFigureFiles[5], kFigureFiles[6], kFigureFiles[7]}));
    // The first visit ended with gender 0, so gender 1 here shows that entering sets the gender
    // again and does not keep the last one.
    EXPECT_EQ(form_->getGender(), 1);
    EXPECT_EQ(form_->getChosenModel(), nullptr);
}

TEST_F(CreateActorFormTest, AnEarlyStopOnEnteringLeavesNoStaleModel) {
    gFormManager->switchToSelectActorForm();
    // What the selection screen itself holds while it is current.
    const sr::LiveCounts baseline = sr::liveCounts();
    int partialScenes = 0;
    // Each round lets the entry run a little further before an allocation fails, so the stop falls
    // at a different point in building the scene. Passing 0 afterwards turns the failures off, so
    // that the clicks and the way back run normally.
    for (uint64_t n = 1; n <= 40; ++n) {
        SCOPED_TRACE(n);
        standin::failAllocationAfter(n);
        gFormManager->switchToCreateActorForm();
        standin::failAllocationAfter(0);
        // A full scene lists five models, the stage and four figures. Fewer mean that the entry
        // stopped early, which the check after the loop needs to have seen at least once;
        // otherwise the test would pass without having tried anything.
        if (form_->renderOrder().size() < 5) ++partialScenes;
        // Whatever was built is the form's: choosing and switching gender stay safe.
        clickPedestal(1);
        SelectActorAndGender(0);
        clickPedestal(2);
        sr::endAllAnimations();
        gFormManager->switchToSelectActorForm();
        const sr::LiveCounts now = sr::liveCounts();
        // The counts are compared with those of the selection screen and not with zero, since that
        // screen is current again here and holds models of its own.
        ASSERT_EQ(now.nodes, baseline.nodes) << ::testing::PrintToString(sr::leftovers());
        ASSERT_EQ(now.cameras, baseline.cameras);
        ASSERT_EQ(now.viewports, baseline.viewports);
        ASSERT_EQ(now.imageRects, baseline.imageRects);
        for (int i = 0; i < 8; ++i) ASSERT_EQ(form_->getPedestalModel(i), nullptr);
    }
    EXPECT_GT(partialScenes, 0) << "some entries must have stopped early";
    gFormManager->switchToCreateActorForm();
    EXPECT_EQ(sr::liveCounts().nodes, baseline.nodes + 11u);
    EXPECT_EQ(renderPaths(), (Texts{kStage, kFigureFiles[4], kFigureFiles[5], kFigureFiles[6], kFigureFiles[7]}));
}

// ---------------------------------------------------------------- choosing by mouse

TEST_F(CreateActorFormTest, ClickingAPedestalBringsItsFigureToTheCentre) {
    clearAll();
    clickPedestal(2);
    EXPECT_EQ(form_->getClickedPedestal(), 2);
    EXPECT_EQ(form_->getProfession(), 2);
    EXPECT_EQ(form_->getPedestalMark(2), 1);
    EXPECT_EQ(scriptNames(), Texts{"CreateActorForm_YouMing_Info"});
    UIModelHolder* chosen = form_->getChosenModel();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(pathOf(chosen), kFigureFiles[6]);
    EXPECT_EQ(chosen->getName(), "Mount");
    EXPECT_EQ(chosen->getUserValue(), 2u);
    // The figure of pedestal 2 leaves its place in the list and the chosen one is added at the
    // end, so it is drawn last. It is a node of its own from the same file, at scale 0.8 instead
    // of the pedestal figure's 0.35.
    EXPECT_EQ(renderPaths(), (Texts{kStage, kFigureFiles[4], kFigureFiles[5], kFigureFiles[7], kFigureFiles[6]}));
    sr::NodeInfo info;
    ASSERT_TRUE(sr::nodeInfo(chosen->getNode(), info));
    EXPECT_EQ(info.animation, "SpAttack01");
    EXPECT_FALSE(info.loop);
    // The form is the animation's callback: that is how it learns that the attack has ended and
    // the standing animation has to begin.
    EXPECT_EQ(info.callback, static_cast<qen::IAnimationCallback*>(form_));
    EXPECT_FLOAT_EQ(info.scale.x, 0.8f);
    const Texts bones = {"LeftHand", "RightHand", "Root", "Root"};
    const Texts files = {
        "UI201\\UIModel\\Model_1008\\00_FZ_wom_hand.Mz", "UI201\\UIModel\\Model_1008\\00_FZ_wom_hand.Mz",
        "UI201\\UIModel\\Model_1008\\00_FZ_wom_play.Mz", "UI201\\UIModel\\Model_1008\\00_FZ_wom_stand.Mz"};
    ASSERT_EQ(info.children.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(info.children[k].second, bones[k]);
        EXPECT_EQ(std::string(info.children[k].first->getPath()), files[k]);
    }
    for (const sr::Event& e : sr::eventsOf(sr::Op::NodeAttach)) {
        EXPECT_TRUE(e.flag) << "parts follow with the figure's scale";
        EXPECT_EQ(e.a, 0);
        EXPECT_EQ(e.b, 1);
    }

    // The end of the attack: the figure stands, the play effect (third part) comes off.
    clearAll();
    // Ending the animation calls the form back. It starts the looping Stand without a callback,
    // which is why a second end finds nobody to tell.
    ASSERT_TRUE(sr::endAnimation(chosen->getNode()));
    ASSERT_TRUE(sr::nodeInfo(chosen->getNode(), info));
    EXPECT_EQ(info.animation, "Stand");
    EXPECT_TRUE(info.loop);
    EXPECT_EQ(info.callback, nullptr);
    ASSERT_EQ(info.children.size(), 3u);
    for (const auto& child : info.children)
        EXPECT_NE(std::string(child.first->getPath()), "UI201\\UIModel\\Model_1008\\00_FZ_wom_play.Mz");
    EXPECT_EQ(sr::countOf(sr::Op::NodeDetach), 1u);
    EXPECT_FALSE(sr::endAnimation(chosen->getNode())) << "told once only";
}

TEST_F(CreateActorFormTest, ASecondClickOnTheSamePedestalDoesNothingAndAnotherBringsTheFirstBack) {
    clickPedestal(1);
    const size_t nodes = sr::liveNodeCount();
    UIModelHolder* first = form_->getChosenModel();
    clearAll();
    clickPedestal(1);
    EXPECT_EQ(form_->getChosenModel(), first);
    EXPECT_TRUE(scriptNames().empty());
    // Not one render event may occur, so the figure is neither loaded anew nor restarted, and its
    // attack animation is not interrupted.
    EXPECT_TRUE(sr::events().empty());

    clickPedestal(3);
    EXPECT_EQ(scriptNames(), Texts{"CreateActorForm_JianXian_Info"});
    EXPECT_EQ(form_->getPedestalMark(1), -1);
    EXPECT_EQ(form_->getPedestalMark(3), 1);
    // After the first click the order is stage, 4, 6, 7, 5. The second takes away 7, returns
    // pedestal 1's own figure 5 to the end of the list and adds the new choice 7 behind it, so a
    // returned figure does not regain its old position.
    EXPECT_EQ(renderPaths(), (Texts{kStage, kFigureFiles[4], kFigureFiles[6], kFigureFiles[5], kFigureFiles[7]}));
    EXPECT_EQ(pathOf(form_->getChosenModel()), kFigureFiles[7]);
    // The first figure and its three parts are gone; the new one has two parts.
    EXPECT_EQ(sr::liveNodeCount(), nodes - 4 + 3);
    EXPECT_TRUE(sr::liveNodesByPath("UI201\\UIModel\\Model_1004\\00_FS_wom_Spine1.Mz").empty());
    // The parts were taken off the figure before either was released.
    size_t detaches = 0;
    // The log is walked in order of time, so the count at the release of the old figure covers the
    // detachments made before it and no later ones.
    for (const sr::Event& e : sr::events()) {
        if (e.op == sr::Op::NodeDetach) ++detaches;
        if (e.op == sr::Op::NodeRelease && e.path == kFigureFiles[5]) {
            EXPECT_EQ(detaches, 3u);
        }
    }
}

TEST_F(CreateActorFormTest, TheWarriorPutsOnHisStandPartWhenTheAttackEnds) {
    SelectActorAndGender(0);
    clickPedestal(0);
    EXPECT_EQ(scriptNames(), Texts{"CreateActorForm_ZhanShi_Info"});
    UIModelHolder* chosen = form_->getChosenModel();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(pathOf(chosen), kFigureFiles[0]);
    ASSERT_TRUE(sr::endAnimation(chosen->getNode()));
    sr::NodeInfo info;
    ASSERT_TRUE(sr::nodeInfo(chosen->getNode(), info));
    // Two children before and two after: the play part came off and the stand part was added
    // behind the weapon. The count alone would not show the exchange, so both files are checked.
    ASSERT_EQ(info.children.size(), 2u);
    EXPECT_EQ(std::string(info.children[0].first->getPath()),
              "UI201\\UIModel\\Model_1001\\RightWeapon\\Character_1001_07_05.Mz");
    EXPECT_EQ(std::string(info.children[1].first->getPath()), "UI201\\UIModel\\Model_1001\\00_zs_man_stand.Mz");
    EXPECT_EQ(info.children[1].second, "Root");
    // The play part hangs nowhere but is still the form's, freed on leaving.
    EXPECT_EQ(sr::liveNodesByPath("UI201\\UIModel\\Model_1001\\00_zs_man_play.Mz").size(), 1u);
}

TEST_F(CreateActorFormTest, OnlyALoadedPartOfTheChoiceIsDetached) {
    // The play part is the third of four and is the one to come off at the end. With it not
    // loaded, the stand part moves up to third place among the children, so the form must not go
    // by child position or it would take off the wrong part.
    sr::failPath("UI201\\UIModel\\Model_1008\\00_FZ_wom_play.Mz");
    clickPedestal(2);
    UIModelHolder* chosen = form_->getChosenModel();
    ASSERT_NE(chosen, nullptr);
    sr::NodeInfo info;
    ASSERT_TRUE(sr::nodeInfo(chosen->getNode(), info));
    EXPECT_EQ(info.children.size(), 3u) << "the part that did not load is skipped";
    clearAll();
    ASSERT_TRUE(sr::endAnimation(chosen->getNode()));
    EXPECT_EQ(sr::countOf(sr::Op::NodeDetach), 0u);
    ASSERT_TRUE(sr::nodeInfo(chosen->getNode(), info));
    EXPECT_EQ(info.children.size(), 3u);
    EXPECT_EQ(info.animation, "Stand");
}

TEST_F(CreateActorFormTest, AFigureThatDoesNotLoadStillGivesTheProfession) {
    sr::failPath(kFigureFiles[5]);
    // The figures of the first visit are already loaded, so the form is left and entered again for
    // the failure to take effect.
    gFormManager->switchToSelectActorForm();
    gFormManager->switchToCreateActorForm();
    EXPECT_EQ(renderPaths(), (Texts{kStage, kFigureFiles[4], kFigureFiles[6], kFigureFiles[7]}));
    clickPedestal(1);
    EXPECT_EQ(form_->getProfession(), 1);
    EXPECT_EQ(scriptNames(), Texts{"CreateActorForm_FaShi_Info"});
    EXPECT_TRUE(form_->currentParts().empty()) << "no parts on a figure that is not there";
    // Choosing another pedestal first undoes the current choice, which here has no figure. The
    // second click shows that this undoing copes with the gap.
    clickPedestal(0);
    EXPECT_EQ(form_->getProfession(), 0);
}

// Every row of the choice table: the figure, its one-shot animation, each
// part with its file, scale, bone and own animation, the profession's script,
// and what the end of the animation takes off (and puts on).
TEST_F(CreateActorFormTest, EachChoiceDressesItsFigureAsTheTableSays) {
    struct Part {
        const char* file;
        float scale;
        const char* bone;
        const char* animation;  // played once by the part itself, or ""
    };
    // One choice and what must follow from it. The order of parts is the order of attachment, and
    // detachedAtEnd is an index into it.
    struct Row {
        int pedestal;
        int gender;
        const char* animation;
        std::vector<Part> parts;
        int detachedAtEnd;      // index into parts
        const char* standPart;  // attached at the end, or null
        const char* script;
    };
    const std::string m = "UI201\\UIModel\\";
    const std::vector<Row> rows = {
        {0,
         0,
         "SpAttack01",
         {{"Model_1001\\00_zs_man_play.Mz", 0.9f, "Root", ""},
          {"Model_1001\\RightWeapon\\Character_1001_07_05.Mz", 0.9f, "RightHand", ""}},
         0,
         "Model_1001\\00_zs_man_stand.Mz",
         "CreateActorForm_ZhanShi_Info"},
        {0,
         1,
         "PhsAttack01",
         {{"Model_1002\\RightWeapon\\Character_1001_07_05.Mz", 0.9f, "RightHand", ""},
          {"Model_1002\\00_zs_wom_play.Mz", 1.0f, "Root", ""}},
         1,
         nullptr,
         "CreateActorForm_ZhanShi_Info"},
        {1,
         0,
         "PhsAttack01",
         {{"Model_1003\\00_FS_man_play.Mz", 0.9f, "Root", ""},
          {"Model_1003\\00_FS_man_stand.Mz", 0.9f, "Root", ""},
          {"Model_1003\\00_FS_man_Spine1.Mz", 0.9f, "Spine1", ""}},
         0,
         nullptr,
         "CreateActorForm_FaShi_Info"},
        {1,
         1,
         "PhsAttack01",
         {{"Model_1004\\00_FS_wom_play.Mz", 0.9f, "Root", "Stand"},
          {"Model_1004\\00_FS_wom_stand.Mz", 0.9f, "Root", ""},
          {"Model_1004\\00_FS_wom_Spine1.Mz", 0.9f, "Spine1", ""}},
         0,
         nullptr,
         "CreateActorForm_FaShi_Info"},
        {2,
         0,
         "SpAttack01",
         {{"Model_1007\\00_FZ_man_play.Mz", 0.9f, "Root", ""},
          {"Model_1007\\00_FZ_man_stand.Mz", 0.9f, "Root", ""},
          {"Model_1007\\00_FZ_man_hand_l.Mz", 0.9f, "LeftHand", ""},
          {"Model_1007\\00_FZ_man_hand_r.Mz", 0.9f, "RightHand", ""}},
         0,
         nullptr,
         "CreateActorForm_YouMing_Info"},
        {2,
         1,
         "SpAttack01",
         {{"Model_1008\\00_FZ_wom_hand.Mz", 0.9f, "LeftHand", ""},
          {"Model_1008\\00_FZ_wom_hand.Mz", 0.9f, "RightHand", ""},
          {"Model_1008\\00_FZ_wom_play.Mz", 0.9f, "Root", ""},
          {"Model_1008\\00_FZ_wom_stand.Mz", 0.9f, "Root", ""}},
         2,
         nullptr,
         "CreateActorForm_YouMing_Info"},
        {3,
         0,
         "SpAttack01",
         {{"Model_1005\\00_JX_man_play.Mz", 0.9f, "Root", ""}, {"Model_1005\\00_JX_man_stand.Mz", 0.9f, "Root", ""}},
         0,
         nullptr,
         "CreateActorForm_JianXian_Info"},
        {3,
         1,
         "SpAttack01",
         {{"Model_1006\\00_JX_wom_play.Mz", 0.9f, "Root", ""}, {"Model_1006\\00_JX_wom_stand.Mz", 0.9f, "Root", ""}},
         0,
         nullptr,
         "CreateActorForm_JianXian_Info"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("pedestal " + std::to_string(row.pedestal) + ", gender " + std::to_string(row.gender));
        // The call clears the previous row's choice even when the gender stays the same, so every
        // row starts without a chosen figure and its click is not ignored as a repeat.
        SelectActorAndGender(row.gender);
        clearAll();
        clickPedestal(row.pedestal);
        EXPECT_EQ(scriptNames(), Texts{row.script});
        EXPECT_EQ(form_->getProfession(), row.pedestal);
        UIModelHolder* chosen = form_->getChosenModel();
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(pathOf(chosen), kFigureFiles[row.gender * 4 + row.pedestal]);
        sr::NodeInfo info;
        ASSERT_TRUE(sr::nodeInfo(chosen->getNode(), info));
        EXPECT_EQ(info.animation, row.animation);
        EXPECT_FALSE(info.loop);
        ASSERT_EQ(info.children.size(), row.parts.size());
        for (size_t k = 0; k < row.parts.size(); ++k) {
            SCOPED_TRACE(k);
            const Part& part = row.parts[k];
            EXPECT_EQ(std::string(info.children[k].first->getPath()), m + part.file);
            EXPECT_EQ(info.children[k].second, part.bone);
            sr::NodeInfo partInfo;
            // The part has a node of its own, so its scale and animation are asked for separately
            // from the figure's. In this table one part plays an animation itself, and it must not
            // loop.
            ASSERT_TRUE(sr::nodeInfo(info.children[k].first, partInfo));
            EXPECT_FLOAT_EQ(partInfo.scale.x, part.scale);
            EXPECT_EQ(partInfo.animation, part.animation);
            if (*part.animation) {
                EXPECT_FALSE(partInfo.loop);
            }
        }

        // The pointer is taken before the animation ends, because info is filled anew afterwards.
        // Later it is just compared by address with the remaining children.
        const qen::ModelNode* detached = info.children[static_cast<size_t>(row.detachedAtEnd)].first;
        ASSERT_TRUE(sr::endAnimation(chosen->getNode()));
        ASSERT_TRUE(sr::nodeInfo(chosen->getNode(), info));
        EXPECT_EQ(info.animation, "Stand");
        EXPECT_TRUE(info.loop);
        std::vector<const qen::ModelNode*> after;
        for (const auto& child : info.children) after.push_back(child.first);
        EXPECT_EQ(std::count(after.begin(), after.end(), detached), 0) << "the table's part came off";
        // One part comes off and a stand part may be added: for the first row 2 - 1 + 1 = 2, for a
        // choice of four parts without a stand part 4 - 1 = 3.
        const size_t expectedAfter = row.parts.size() - 1 + (row.standPart ? 1 : 0);
        ASSERT_EQ(info.children.size(), expectedAfter);
        if (row.standPart) {
            EXPECT_EQ(std::string(info.children.back().first->getPath()), m + row.standPart);
            EXPECT_EQ(info.children.back().second, "Root");
        }
    }
}

// ---------------------------------------------------------------- hit test

TEST_F(CreateActorFormTest, HitTestFindsEachPedestalAtFullSize) {
    struct Case {
        int32_t x, y, pedestal;
    };
    // Centre (512, 384): pedestal 0 spans x 752..841, y 334..488.
    const std::vector<Case> cases = {
        {752, 334, 0}, {841, 488, 0},  {842, 400, -1}, {800, 489, -1}, {751, 400, -1}, {642, 314, 1},
        {731, 418, 1}, {732, 360, -1}, {202, 334, 2},  {286, 493, 2},  {287, 334, -1},  // between pedestals 2 and 3
        {288, 324, 3}, {381, 428, 3},  {382, 400, -1}, {512, 384, -1}, {0, 0, -1},     {-5, -5, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(form_->hitTestPedestal(c.x, c.y), c.pedestal) << c.x << "," << c.y;
}

TEST_F(CreateActorFormTest, HitTestScalesASmallViewport) {
    // The scaled point is cut to whole pixels before it is compared: 734 * 0.8 = 587.2 gives 587,
    // the first column inside, while 733 * 0.8 = 586.4 gives 586 and misses.
    host().setWindowSize(800, 600);
    standin::gui::setDisplayRect(qengui::Rect{0, 0, 1024, 768});
    // Point scaled by 0.8 and 600/700; centre (400, 300); sx = sy = 800/1024.
    // Pedestal 0: x 587..656, y 260..381 after scaling.
    EXPECT_EQ(form_->hitTestPedestal(734, 350), 0);   // (587, 300)
    EXPECT_EQ(form_->hitTestPedestal(733, 350), -1);  // (586, 300)
    EXPECT_EQ(form_->hitTestPedestal(820, 444), 0);   // (656, 380)
    EXPECT_EQ(form_->hitTestPedestal(821, 350), 0);   // (656.8 -> 656, 300)
    EXPECT_EQ(form_->hitTestPedestal(822, 350), -1);  // (657, 300)
    EXPECT_EQ(form_->hitTestPedestal(734, 445), 0);   // (587, 381.4 -> 381)
    EXPECT_EQ(form_->hitTestPedestal(734, 446), -1);  // (587, 382.3 -> 382)
    // Pedestal 2: x 157..224, y 260..385.
    EXPECT_EQ(form_->hitTestPedestal(200, 350), 2);  // (160, 300)
}

TEST_F(CreateActorFormTest, HitTestOfAWideViewportTakesTheHeightsScale) {
    // 900 x 600: the height is below 0.7 of the width, so both scales are the
    // height's (600 / 768), not the width's (900 / 1024). Centre (450, 300);
    // points scaled by 0.9 and 600 / 700. Pedestal 0 then spans x 637..706.
    host().setWindowSize(900, 600);
    standin::gui::setDisplayRect(qengui::Rect{0, 0, 1024, 768});
    EXPECT_EQ(form_->hitTestPedestal(708, 350), 0);   // (637, 300)
    EXPECT_EQ(form_->hitTestPedestal(717, 350), 0);   // (645, 300): outside with the width's scale
    EXPECT_EQ(form_->hitTestPedestal(707, 350), -1);  // (636, 300)
    EXPECT_EQ(form_->hitTestPedestal(785, 350), 0);   // (706, 300)
    EXPECT_EQ(form_->hitTestPedestal(786, 350), -1);  // (707, 300)
}

TEST_F(CreateActorFormTest, NoHitWithoutTheWindowTheRenderSystemOrADisplay) {
    const Point p = kPedestalPoints[0];
    ASSERT_EQ(form_->hitTestPedestal(p.x, p.y), 0);
    standin::gui::setWindow("Root/CreateActorBack", false);
    EXPECT_EQ(form_->hitTestPedestal(p.x, p.y), -1);
    standin::gui::setWindow("Root/CreateActorBack", true, true);
    // A display of no width or no height cannot give a scale. Each is tried in a small window,
    // where points are scaled, and at full size, and both must answer -1.
    for (const qengui::Rect& display : {qengui::Rect{0, 0, 0, 768}, qengui::Rect{0, 0, 1024, 0}}) {
        standin::gui::setDisplayRect(display);
        host().setWindowSize(800, 600);
        EXPECT_EQ(form_->hitTestPedestal(p.x, p.y), -1);
        host().setWindowSize(1024, 768);
        EXPECT_EQ(form_->hitTestPedestal(p.x, p.y), -1);
    }
    standin::gui::setDisplayRect(qengui::Rect{0, 0, 1024, 768});
    host().setWindowSize(0, 0);
    EXPECT_EQ(form_->hitTestPedestal(p.x, p.y), -1);
    // A click that hits nothing chooses nothing.
    clearAll();
    click(p.x, p.y);
    EXPECT_EQ(form_->getClickedPedestal(), -1);
    EXPECT_EQ(form_->getChosenModel(), nullptr);
    EXPECT_TRUE(scriptNames().empty());
}

TEST_F(CreateActorFormTest, OnlyALeftClickChooses) {
    const Point p = kPedestalPoints[1];
    // The point lies inside a pedestal, so the kind of message is all that keeps these from
    // choosing; the same point with a left click follows as the counterproof.
    for (uint32_t kind : {0u, 1u, 3u, 4u, 5u}) {
        click(p.x, p.y, kind);
        EXPECT_EQ(form_->getChosenModel(), nullptr) << kind;
    }
    EXPECT_TRUE(scriptNames().empty());
    click(p.x, p.y);
    EXPECT_NE(form_->getChosenModel(), nullptr);
}

// ---------------------------------------------------------------- gender and turning

TEST_F(CreateActorFormTest, GenderSwitchShowsTheOtherFiguresAndClearsTheChoice) {
    clickPedestal(1);
    const size_t before = sr::liveNodeCount();
    SelectActorAndGender(0);
    EXPECT_EQ(form_->getGender(), 0);
    EXPECT_EQ(form_->getProfession(), -1);
    EXPECT_EQ(form_->getChosenModel(), nullptr);
    // The eight pedestal figures stay loaded through a switch, so the difference is the chosen
    // figure and its parts alone.
    EXPECT_EQ(sr::liveNodeCount(), before - 4) << "the chosen figure and its three parts";
    EXPECT_EQ(renderPaths(), (Texts{kStage, kFigureFiles[0], kFigureFiles[1], kFigureFiles[2], kFigureFiles[3]}));
    for (int p = 0; p < 4; ++p) EXPECT_EQ(form_->getPedestalMark(p), -1);

    // The same gender again keeps one entry per figure.
    clickPedestal(3);
    SelectActorAndGender(0);
    EXPECT_EQ(renderPaths(), (Texts{kStage, kFigureFiles[0], kFigureFiles[1], kFigureFiles[2], kFigureFiles[3]}));
    SelectActorAndGender(1);
    EXPECT_EQ(renderPaths(), (Texts{kStage, kFigureFiles[4], kFigureFiles[5], kFigureFiles[6], kFigureFiles[7]}));
}

TEST_F(CreateActorFormTest, AGenderOtherThanZeroOrOneIsIgnored) {
    clickPedestal(2);
    const Texts order = renderPaths();
    UIModelHolder* chosen = form_->getChosenModel();
    // Figures are found by gender * 4 + pedestal, so gender 2 would start at entry 8, past the
    // eight there are, and -1 before the first. Such a value must leave gender, choice and list
    // exactly as they were.
    for (int32_t g : {2, -1, 7, 0x7FFFFFFF}) {
        SelectActorAndGender(g);
        EXPECT_EQ(form_->getGender(), 1) << g;
        EXPECT_EQ(form_->getProfession(), 2) << g;
        EXPECT_EQ(form_->getChosenModel(), chosen) << g;
        EXPECT_EQ(renderPaths(), order) << g;
    }
    // Clicks still work on the figures of gender 1.
    clickPedestal(0);
    EXPECT_EQ(pathOf(form_->getChosenModel()), kFigureFiles[4]);
}

TEST_F(CreateActorFormTest, TurningRotatesTheChosenFigureAboutTheMaskedAxes) {
    Create_TurnLeft();
    EXPECT_FLOAT_EQ(form_->getAngles()[1], 0.0f) << "no figure, no turn";
    clickPedestal(0);
    UIModelHolder* chosen = form_->getChosenModel();
    // A turn sets the figure's orientation anew from the angles. The odd position shows below that
    // this does not move the figure back to the origin.
    chosen->setPosition(3, 4, 5);
    Create_TurnLeft();
    Create_TurnLeft();
    Create_TurnLeft();
    EXPECT_FLOAT_EQ(form_->getAngles()[0], 0.0f);
    // Three turns to the left at 12 degrees each make -36, on the second axis alone.
    EXPECT_FLOAT_EQ(form_->getAngles()[1], -36.0f);
    EXPECT_FLOAT_EQ(form_->getAngles()[2], 0.0f);
    sr::NodeInfo info;
    ASSERT_TRUE(sr::nodeInfo(chosen->getNode(), info));
    const qen::Quaternion expected = qen::Quaternion::FromAngleAxis(-36.0f, qen::Vector3{0, 1, 0});
    EXPECT_NEAR(info.orientation.w, expected.w, 1e-5);
    EXPECT_NEAR(info.orientation.y, expected.y, 1e-5);
    EXPECT_NEAR(info.orientation.x, 0.0f, 1e-6);
    EXPECT_EQ(info.position, (qen::Vector3{3, 4, 5})) << "the figure keeps its place";

    // The mask has one bit per axis: 1, 2 and 4 for the first, second and third. 1 | 4 adds 12 to
    // the outer two, leaves the -36 in the middle and is remembered as 5.
    form_->turnRight(1 | 4);
    EXPECT_FLOAT_EQ(form_->getAngles()[0], 12.0f);
    EXPECT_FLOAT_EQ(form_->getAngles()[1], -36.0f);
    EXPECT_FLOAT_EQ(form_->getAngles()[2], 12.0f);
    EXPECT_EQ(form_->getTurnAxes(), 5u);

    // A new choice keeps the angles but shows them only at the next turn.
    clickPedestal(1);
    ASSERT_TRUE(sr::nodeInfo(form_->getChosenModel()->getNode(), info));
    EXPECT_EQ(info.orientation, qen::Quaternion::Identity);
    // The angle goes on from the previous figure's: -36 + 12 = -24. The figure, upright until now,
    // takes on the whole sum at this turn and not just the last step.
    Create_TurnRight();
    EXPECT_FLOAT_EQ(form_->getAngles()[1], -24.0f);
}

// ---------------------------------------------------------------- the model pass

TEST_F(CreateActorFormTest, RenderDrawsEachListedModelInTheInfoWindowsViewport) {
    sr::RecordingRenderSystem rs;
    rs.setWindowSize(1024, 768);
    // The rectangle is given by its edges, left, top, right and bottom. The viewport expected
    // below has position and size instead: 600 - 100 = 500 wide and 450 - 50 = 400 high.
    standin::gui::setWindowRect("Root/CreateActorBack/SetParticularInfo", qengui::Rect{100, 50, 600, 450});
    clickPedestal(2);
    clearAll();
    form_->render(&rs);
    EXPECT_EQ(rs.modelPassDepth(), 0);
    const std::vector<UIModelHolder*> order = form_->renderOrder();
    ASSERT_EQ(order.size(), 5u);
    // Renders in list order (the backdrop first, before the model pass).
    std::vector<const void*> rendered;
    for (const sr::Event& e : sr::eventsOf(sr::Op::NodeRender)) rendered.push_back(e.subject);
    // Six nodes are drawn: the backdrop and the five in the list, which are the stage, three
    // pedestal figures and the chosen one.
    ASSERT_EQ(rendered.size(), 6u);
    EXPECT_EQ(std::string(static_cast<const qen::ModelNode*>(rendered[0])->getPath()), kBackdrop);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(rendered[i + 1], order[i]->getNode()) << i;
    // Each holder gets the info window's viewport, then the kept one back.
    const std::vector<sr::Event> viewports = sr::eventsOf(sr::Op::SetViewport);
    // Two settings per listed model, 5 * 2 = 10. Putting the old viewport back each time keeps
    // whatever is drawn next from landing in the info window.
    ASSERT_EQ(viewports.size(), 10u);
    for (size_t i = 0; i < 10; i += 2) {
        EXPECT_EQ(viewports[i].values, (qen::Vector4{100, 50, 500, 400}));
        EXPECT_EQ(viewports[i + 1].values, (qen::Vector4{0, 0, 1024, 768}));
    }
    // The figures stand on their bones of the stage (scaled 0.55).
    sr::NodeInfo info;
    // The bone lies at 100, 0, 20 on the stage, and the stage's scale of 0.55 brings it to 55 and
    // 11. Without that scale the figures would stand beside their pedestals.
    ASSERT_TRUE(sr::nodeInfo(form_->getPedestalModel(4)->getNode(), info));  // Mount04 at (100, 0, 20)
    EXPECT_NEAR(info.position.x, 55.0f, 1e-4);
    EXPECT_NEAR(info.position.z, 11.0f, 1e-4);
    // The camera looks at the stage from its fixed place.
    const std::vector<sr::Event> cameras = sr::eventsOf(sr::Op::CameraUpdate);
    ASSERT_EQ(cameras.size(), 5u);
    EXPECT_EQ(cameras[0].vector, (qen::Vector3{0, 140, 314}));
    EXPECT_TRUE(sr::particle25dMode()) << "2.5D mode back on after the pass";

    // Without the info window only the backdrop is drawn; without the back window nothing of the scene.
    standin::gui::setWindow("Root/CreateActorBack/SetParticularInfo", true, false);
    clearAll();
    form_->render(&rs);
    EXPECT_EQ(sr::countOf(sr::Op::NodeRender), 1u);
    EXPECT_EQ(rs.modelPassDepth(), 0);
    standin::gui::setWindow("Root/CreateActorBack", false);
    clearAll();
    form_->render(&rs);
    EXPECT_EQ(sr::countOf(sr::Op::NodeRender), 0u);
    // The background image depends on neither window, so it is drawn even when the backdrop and
    // the models are not.
    EXPECT_EQ(sr::countOf(sr::Op::ImageRender), 1u);
    // A window of no size draws no models (and divides by nothing).
    standin::gui::setWindow("Root/CreateActorBack", true, true);
    standin::gui::setWindow("Root/CreateActorBack/SetParticularInfo", true, true);
    rs.setWindowSize(0, 0);
    clearAll();
    form_->render(&rs);
    EXPECT_EQ(rs.modelPassDepth(), 0);
}

TEST_F(CreateActorFormTest, AFrameAllocatesNothing) {
    sr::RecordingRenderSystem rs;
    rs.setWindowSize(1024, 768);
    clickPedestal(2);
    form_->render(&rs);  // the first frame takes its clocks
    // The counter is read after one complete frame, so what is set up on first use is not charged
    // to the frames that follow.
    const standin::AllocCounters before = standin::allocCounters();
    for (int frame = 0; frame < 5; ++frame) {
        form_->update();
        form_->render(&rs);
    }
    EXPECT_EQ(standin::allocCounters().allocations, before.allocations);
    // The events have not been cleared since the form was entered, so the first frame counts too:
    // 6 frames with 6 nodes each make 36. This shows that the frames without allocations really
    // drew the scene.
    EXPECT_EQ(sr::countOf(sr::Op::NodeRender), 6u * 6u) << "every frame drew the backdrop and five models";
}

}  // namespace
