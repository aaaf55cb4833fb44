// The progress form as the host drives it: messages of the login server
// (module 12) and the map entry (module 1) arrive on the connection; the
// scripts subscribe to its events; the records show what it asked of the host.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/HostFixture.h"

#include "DefaultConnectionHandler.h"
#include "EventArgs.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "ProgressForm.h"
#include "ScriptApi.h"
#include "host/lumetra/StandInRender.h"
#include "host/sim/EntityClient.h"
#include "host/sim/MapView.h"
#include "host/sim/SoundEngine.h"
#include "morvek/Lua.h"
#include "support/LoginMessages.h"
#include "support/LuaTexts.h"
#include "support/TraceTexts.h"

namespace {

using Texts = std::vector<std::string>;
using loginmsg::Bytes;
using loginmsg::moduleMessage;

constexpr uint32_t kMapId = 5;
constexpr const char* kBackground = "UI201\\bg\\55590.jpg";

// Low byte first, so 42 becomes 2A 00 00 00.
void putU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putU16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Builds a full map entry body of 4 + 4 + 8 + 4 = 20 bytes. The 8 middle bytes are filler that no
// test looks at again.
Bytes mapEntryBody(uint32_t mapId) {
    Bytes b;
    putU32(b, mapId);
    putU32(b, 11);  // handed over after loading
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(i));
    putU32(b, 22);  // handed over before loading
    return b;
}

// Each test starts with the progress form current and the records empty. A test sends messages
// through receive and then compares three traces: the names the Lua handlers put into seen, the
// script functions the form called, and the trace lines by level.
class ProgressFormTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // Half the window in both directions, which makes the picture's scale 2 in the background
        // test.
        standin::render::addLoadableImage(kBackground, 800, 600);
        host().setWindowSize(1600, 1200);
        // The map record that a body with kMapId leads to. Any other id has no record and counts
        // as an unknown map.
        host().entityClient().setMap(kMapId, {standin::utf8ToGbk("新手村"), 0, 1, "town01", "town01.ter"});
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        L = host().luaState();
        ASSERT_NE(L, nullptr);
        // The handlers write short tags into the list seen, so the order of events and their
        // arguments can be compared as plain text. The casts turn the general event arguments into
        // the type whose fields are read.
        run("seen = {}\n"
            "function record(tag) seen[#seen + 1] = tag end\n"
            "function OnQueue(args)\n"
            "  local q = tolua.cast(args, 'LoginProgressInfoEventArgs')\n"
            "  record('queue ' .. q.first .. ' ' .. q.second)\n"
            "end\n"
            "function OnInfo(args) record('info ' .. tolua.cast(args, 'InfoEventArgs').text) end\n"
            "function OnStart(args) record('start') end\n"
            "function OnEnd(args) record('end') end\n"
            "SubscriberScriptEvent('onEventLoginQueueUpdate', 'OnQueue')\n"
            "SubscriberScriptEvent('onEventLoginServerInfo', 'OnInfo')\n"
            "SubscriberScriptEvent('OnLoadingStart', 'OnStart')\n"
            "SubscriberScriptEvent('OnLoadingEnd', 'OnEnd')\n");
        // Entering the form already raises events and leaves records. They are cleared below so
        // that a test sees only what it causes itself.
        gFormManager->switchToProgressForm();
        ASSERT_NE(progress(), nullptr);
        host().clearRecords();
        standin::clearRecords();
        clearSeen();
    }
    void TearDown() override {
        // A test may have released the manager already; releasing it while the host still exists
        // lets the form take back its handlers.
        if (gFormManager) manager_->release();
        HostFixture::TearDown();
    }

    void run(const std::string& code) { luatest::runChunk(L, code); }

    Texts seen() { return luatest::textList(L, "seen"); }
    void clearSeen() { run("seen = {}"); }

    // The progress form when it is current.
    ProgressForm* progress() {
        // The id is checked before the cast, because the current form may be of another class. The
        // result is null as soon as the form has been left, so tests that go further keep the
        // pointer beforehand.
        FormBase* form = gFormManager ? gFormManager->getCurrentForm() : nullptr;
        return form && form->getFormId() == ProgressForm::kFormId ? static_cast<ProgressForm*>(form) : nullptr;
    }
    uint32_t currentId() {
        FormBase* form = gFormManager->getCurrentForm();
        // Stands for no form at all, so a comparison with a form id fails cleanly instead of
        // reading through null.
        return form ? form->getFormId() : 0xFFFFFFFFu;
    }

    Texts scriptNames() {
        Texts names;
        for (const standin::ScriptCall& c : host().scriptCalls()) names.push_back(c.name);
        return names;
    }

    Texts levelLines(uint32_t level) const { return tracetest::linesAt(level); }

    void receive(uint16_t module, uint16_t action, const Bytes& body) {
        host().receive(moduleMessage(module, action, body));
    }

    IFormManager* manager_ = nullptr;
    lua_State* L = nullptr;
};

TEST_F(ProgressFormTest, EnteringRegistersBothModulesTakesTheConnectionAndNoInput) {
    // Goes back to the login form first, because set-up has already entered the progress form and
    // cleared those records. The entry is then observed from the start.
    manager_->switchToLoginForm();
    clearSeen();
    standin::clearRecords();
    gFormManager->switchToProgressForm();
    ProgressForm* form = progress();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(seen(), (Texts{"start"}));
    EXPECT_EQ(host().messageHandler(1), static_cast<IMessageHandler*>(form));
    EXPECT_EQ(host().messageHandler(12), static_cast<IMessageHandler*>(form));
    EXPECT_EQ(host().connectionHandler(), static_cast<qen::IConnectionEventHandler*>(form));
    EXPECT_EQ(host().inputHandler(), nullptr);
    // The old form leaves before the new one enters, so handlers given back by the first cannot
    // undo those set by the second.
    EXPECT_EQ(levelLines(16), (Texts{"LoginForm::onLeave", "ProgressForm::onEnter"}));
    EXPECT_TRUE(standin::contextHandleSets().empty()) << "the progress form keeps the context handle as it is";
}

TEST_F(ProgressFormTest, QueueOrderGivesTheSecondWordFirst) {
    Bytes body;
    putU32(body, 7);
    putU32(body, 42);
    receive(12, 32, body);
    // The body carries 7 and then 42, but the scripts get 42 as first and 7 as second.
    EXPECT_EQ(seen(), (Texts{"queue 42 7"}));
    EXPECT_EQ(currentId(), ProgressForm::kFormId);

    // A longer body is read as far as the layout goes.
    clearSeen();
    body.push_back(0xFF);
    receive(12, 32, body);
    EXPECT_EQ(seen(), (Texts{"queue 42 7"}));
}

TEST_F(ProgressFormTest, ShortLoginServerBodiesAreLoggedAndDropped) {
    struct Short {
        uint16_t action;
        size_t length;
        const char* line;
    };
    // The required lengths are 8 bytes for action 32, 4 for action 31 and 6 for action 1. Apart
    // from the empty body, each case is one byte short, which pins down the exact limit.
    const Short cases[] = {
        {32, 7, "ERROR: 排队状态收到错误的数据包,MSG_LOGINSERVER_QUEUE_ORDER"},
        {32, 0, "ERROR: 排队状态收到错误的数据包,MSG_LOGINSERVER_QUEUE_ORDER"},
        {31, 3, "ERROR: 排队状态收到错误的数据包,MSG_LOGINSERVER_SWITCH_STATE"},
        {1, 5, "ERROR: 排队状态收到错误的数据包,MSG_LOGINSERVER_MESSAGE"},
    };
    for (const Short& c : cases) {
        SCOPED_TRACE(c.line + std::to_string(c.length));
        standin::clearRecords();
        clearSeen();
        receive(12, c.action, Bytes(c.length, 1));  // state bytes of 1 would mean actor selection
        EXPECT_EQ(levelLines(8), (Texts{c.line}));
        // No event and no change of form: a short body is dropped whole and not read as far as it
        // goes.
        EXPECT_TRUE(seen().empty());
        EXPECT_EQ(currentId(), ProgressForm::kFormId);
    }
}

TEST_F(ProgressFormTest, ServerTextIsCutToItsLengthAndReachesTheScripts) {
    Bytes body;
    putU32(body, 9);  // the result does not matter here
    // The length field follows the 4-byte result. It says 3, so only abc of the longer text is
    // taken, although the zero byte comes later.
    putU16(body, 3);
    for (char c : std::string("abcdef")) body.push_back(static_cast<uint8_t>(c));
    body.push_back(0);
    receive(12, 1, body);
    EXPECT_EQ(seen(), (Texts{"info abc"}));
    EXPECT_EQ(levelLines(1), (Texts{"ProgressForm::onMessage,return has no error!abc"}));

    // Without a zero byte the text stops at the body's end.
    clearSeen();
    // Leaves 4 + 2 + 2 bytes, so just ab remains of the text. The next line raises the length to
    // 200, and the body's real end has to win over it.
    body.resize(8);
    body[4] = 200;
    receive(12, 1, body);
    EXPECT_EQ(seen(), (Texts{"info ab"}));
}

TEST_F(ProgressFormTest, SwitchStatesOfTheQueue) {
    struct Case {
        uint32_t state;
        uint32_t formAfter;
        bool error;
    };
    // From the queue only state 1 leads on, to the form with id 1. States 2 and 3 are accepted
    // silently and change nothing; the other values tried are logged as errors and change nothing
    // either.
    const Case cases[] = {
        {2, ProgressForm::kFormId, false},
        {3, ProgressForm::kFormId, false},
        {0, ProgressForm::kFormId, true},
        {4, ProgressForm::kFormId, true},
        {5, ProgressForm::kFormId, true},
        {77, ProgressForm::kFormId, true},
        {1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.state));
        // State 1 leaves the form, so a case placed after it would need the form entered again.
        if (!progress()) gFormManager->switchToProgressForm();
        standin::clearRecords();
        Bytes body;
        putU32(body, c.state);
        receive(12, 31, body);
        EXPECT_EQ(currentId(), c.formAfter);
        if (c.error) {
            EXPECT_EQ(levelLines(8), (Texts{"ERROR: 登陆状态错误,排队状态只能切换到游戏或角色状态"}));
        } else {
            EXPECT_TRUE(levelLines(8).empty());
        }
    }
}

TEST_F(ProgressFormTest, MapMessageLoadsTheSceneThenHandsOverToTheGameForm) {
    // Kept now because progress() gives null once the game form is current.
    ProgressForm* form = progress();
    receive(1, 1, mapEntryBody(kMapId));

    // The bar is shown, switched to the map change and moved four times during the load. The
    // window and alpha calls come only after the load has succeeded.
    EXPECT_EQ(scriptNames(),
              (Texts{"ProgressLoginBar_Show", "ProgressLoginBar_ExchangMapShow", "ProgressLoginBar_SetBar",
                     "ProgressLoginBar_SetBar", "ProgressLoginBar_SetBar", "ProgressLoginBar_SetBar",
                     "ProgressLoginBar_LoadUIWnd", "ProgressLoginBar_SetAlpha"}));
    for (const standin::ScriptCall& c : host().scriptCalls()) {
        // SetBar is the one call of this sequence that may carry arguments.
        if (c.name != "ProgressLoginBar_SetBar") {
            EXPECT_TRUE(c.values.empty()) << c.name;
        }
    }
    // 1 + 1 + 4 + 1 refreshes. Loading blocks the call, so without them the bar would not be drawn
    // until the end.
    EXPECT_EQ(host().refreshCount(), 7u) << "after Show, after the map change, per step, after LoadUIWnd";
    EXPECT_EQ(currentId(), 4u);
    EXPECT_EQ(seen(), (Texts{"end"}));
    EXPECT_EQ(host().soundEngine().mapLoadedCalls(), (std::vector<std::pair<uint32_t, uint32_t>>{{1009, 0}}));
    // The order matters more than the place in the body: the last word, 22, is handed over first,
    // then the map id, and 11 only at the end.
    EXPECT_EQ(host().entityClient().mapEntryCalls(), (Texts{"entry value 22", "map id 5", "entry word 11"}));
    EXPECT_EQ(levelLines(1), (Texts{"Map File :Maps\\town01.xml load sucess!", "Load Map Successs!"}));
    EXPECT_TRUE(standin::messageBoxes().empty());

    // Leaving took back everything the form registered.
    EXPECT_NE(host().messageHandler(1), static_cast<IMessageHandler*>(form));
    EXPECT_NE(host().messageHandler(12), static_cast<IMessageHandler*>(form));
    EXPECT_NE(host().connectionHandler(), static_cast<qen::IConnectionEventHandler*>(form));
    EXPECT_NE(host().inputHandler(), static_cast<InputMessageHandler*>(form));
}

TEST_F(ProgressFormTest, FailedMapLoadShowsTheBoxAndTheRetryEntersTheGame) {
    // Fails one load only, so the second message below succeeds without further set-up.
    host().mapView().failNextLoads(1);
    receive(1, 1, mapEntryBody(kMapId));
    ASSERT_EQ(standin::messageBoxes().size(), 1u);
    EXPECT_EQ(standin::gbkToUtf8(standin::messageBoxes()[0].text),
              "载入地图错误,请检查客户端版本是否完整或联系游戏客服!");
    EXPECT_EQ(standin::messageBoxes()[0].caption, "Error");
    EXPECT_EQ(standin::messageBoxes()[0].flags, 0u);
    EXPECT_EQ(currentId(), ProgressForm::kFormId) << "the form stays behind the box";
    // The form is still registered for module 1, which is what lets the next map message reach it.
    EXPECT_EQ(host().messageHandler(1), static_cast<IMessageHandler*>(progress()));
    EXPECT_TRUE(host().soundEngine().mapLoadedCalls().empty());
    // The load stopped after two bar steps, and neither the window nor the alpha call followed.
    EXPECT_EQ(scriptNames(), (Texts{"ProgressLoginBar_Show", "ProgressLoginBar_ExchangMapShow",
                                    "ProgressLoginBar_SetBar", "ProgressLoginBar_SetBar"}));

    // The next map message tries again in full, with the loading bar.
    host().clearRecords();
    standin::clearRecords();
    receive(1, 1, mapEntryBody(kMapId));
    EXPECT_TRUE(standin::messageBoxes().empty());
    EXPECT_EQ(currentId(), 4u);
    ASSERT_EQ(host().mapView().loads().size(), 1u);
    // The callback is what moves the bar, so the retry must pass it as the first attempt did.
    EXPECT_TRUE(host().mapView().loads()[0].withCallback);
    const Texts names = scriptNames();
    ASSERT_GE(names.size(), 3u);
    // Checked by position from both ends, which leaves the number of bar steps between them open.
    EXPECT_EQ(names[1], "ProgressLoginBar_ExchangMapShow");
    EXPECT_EQ(names[names.size() - 2], "ProgressLoginBar_LoadUIWnd");
    EXPECT_EQ(names.back(), "ProgressLoginBar_SetAlpha");
}

TEST_F(ProgressFormTest, ShortMapBodyShowsTheBoxInsteadOfEnteringTheGame) {
    Bytes body = mapEntryBody(kMapId);
    // Four bytes short, so the last word is missing. That word is needed before loading, so the
    // body is refused before a load starts.
    body.resize(16);
    receive(1, 1, body);
    EXPECT_EQ(standin::messageBoxes().size(), 1u);
    EXPECT_EQ(currentId(), ProgressForm::kFormId);
    EXPECT_TRUE(host().mapView().loads().empty());
    EXPECT_TRUE(host().entityClient().mapEntryCalls().empty());
    // Only the first call was made: the length is checked after the bar is shown and before the
    // map change.
    EXPECT_EQ(scriptNames(), (Texts{"ProgressLoginBar_Show"}));
}

TEST_F(ProgressFormTest, AnUnknownMapShowsTheLoadErrorAndOtherActionsAreIgnored) {
    // The body is complete and the map known, so the action alone is the reason why nothing
    // happens.
    receive(1, 2, mapEntryBody(kMapId));
    EXPECT_TRUE(host().scriptCalls().empty());
    EXPECT_EQ(currentId(), ProgressForm::kFormId);

    receive(1, 1, mapEntryBody(1234));
    // Without a record there is no file name to load, so the map view is not asked. The player
    // still gets the same box as for a failed load.
    EXPECT_TRUE(host().mapView().loads().empty());
    EXPECT_EQ(currentId(), ProgressForm::kFormId) << "a map without a record did not load";
    EXPECT_EQ(scriptNames(), (Texts{"ProgressLoginBar_Show"}));
    ASSERT_EQ(standin::messageBoxes().size(), 1u);
    EXPECT_EQ(standin::gbkToUtf8(standin::messageBoxes()[0].text),
              "载入地图错误,请检查客户端版本是否完整或联系游戏客服!");
    EXPECT_TRUE(hasTrace(8, "no map record for map id 1234"));
    EXPECT_FALSE(hasTrace(1, "Load Map Successs!"));

    // The next entry of a known map still goes through.
    receive(1, 1, mapEntryBody(kMapId));
    EXPECT_EQ(currentId(), 4u);
}

TEST_F(ProgressFormTest, BackgroundIsBuiltOnceAndFillsTheWindow) {
    ASSERT_NE(progress()->background(), nullptr);
    // The count with the form current is the measure for the rounds below. An entry that left the
    // old picture behind would raise it by one per round.
    const size_t liveWhileCurrent = standin::render::liveCounts().imageRects;
    // Entering again replaces the picture: never two of them.
    for (int i = 0; i < 2; ++i) {
        manager_->switchToLoginForm();
        gFormManager->switchToProgressForm();
        EXPECT_EQ(standin::render::liveCounts().imageRects, liveWhileCurrent);
    }
    const std::vector<standin::render::Event> inits = standin::render::eventsOf(standin::render::Op::ImageInit);
    ASSERT_FALSE(inits.empty());
    EXPECT_EQ(inits.back().path, kBackground);
    EXPECT_TRUE(inits.back().result);
    EXPECT_EQ(inits.back().a, 3);
    EXPECT_EQ(inits.back().b, 3);

    // Drops the events of building the picture, so that exactly one draw is left to inspect.
    standin::render::clearEvents();
    manager_->render(host().getRenderSystem());
    const auto draws = standin::render::eventsOf(standin::render::Op::ImageRender);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].values.x, 1.0f);
    EXPECT_FALSE(draws[0].flag) << "no clipping rectangle";
    // The window divided by the picture: 1600 / 800 and 1200 / 600 both give 2. Depth is not
    // scaled.
    EXPECT_FLOAT_EQ(draws[0].matrix.m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(draws[0].matrix.m[1][1], 2.0f);
    EXPECT_FLOAT_EQ(draws[0].matrix.m[2][2], 1.0f);
    const qen::Matrix4 world = host().getRenderSystem()->getWorldMatrix();
    // The scale is set through the world matrix; if it were left at 2, whatever is drawn next
    // would be twice as large.
    EXPECT_FLOAT_EQ(world.m[0][0], 1.0f) << "the world matrix is given back";

    // The picture stays after leaving, until the next entry or the end.
    const qen::ImageRect* picture = progress()->background();
    // The form object outlives its leaving, so it can be asked for its picture through this
    // pointer when it is no longer current.
    FormBase* form = progress();
    manager_->switchToLoginForm();
    EXPECT_EQ(static_cast<ProgressForm*>(form)->background(), picture);
    EXPECT_EQ(standin::render::countOf(standin::render::Op::ImageFinalize, picture), 0u);
}

TEST_F(ProgressFormTest, LeavingLeavesNoneOfItsRegistrations) {
    ProgressForm* form = progress();
    manager_->switchToLoginForm();
    EXPECT_EQ(seen(), (Texts{"end"}));
    // Goes over every module registered with the host and not just 1 and 12, so a leftover on
    // another one would be found too.
    for (uint16_t module : host().registeredModules())
        EXPECT_NE(host().messageHandler(module), static_cast<IMessageHandler*>(form)) << "module " << module;
    EXPECT_NE(host().connectionHandler(), static_cast<qen::IConnectionEventHandler*>(form));
    EXPECT_EQ(levelLines(16).front(), "ProgressForm::onLeave");

    // Closing the current form releases it the same way, without its leave event.
    gFormManager->switchToProgressForm();
    clearSeen();
    manager_->closeCurrentForm();
    // The script event tells a switch from a close: leaving gave end above, closing gives nothing,
    // yet the handlers are taken back both times.
    EXPECT_TRUE(seen().empty());
    for (uint16_t module : host().registeredModules())
        EXPECT_NE(host().messageHandler(module), static_cast<IMessageHandler*>(form)) << "module " << module;
    // No form follows a close, so the connection falls back to the default handler and is not left
    // without one.
    EXPECT_EQ(host().connectionHandler(),
              static_cast<qen::IConnectionEventHandler*>(DefaultConnectionHandler::getInstancePtr()));
}

}  // namespace
