// The host's script function HostMouseClick: the messages of a click reach
// the input manager's current handler (the creation form chooses the clicked
// pedestal), nothing happens without a handler, and bad arguments are script
// errors that deliver nothing.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/HostFixture.h"

#include "CreateActorForm.h"
#include "FormManager.h"
#include "IFormManager.h"
#include "UIModelHolder.h"
#include "client/IInputManager.h"
#include "client/InputMessages.h"
#include "host/lumetra/StandInRender.h"
#include "host/qengui/StandInWindows.h"
#include "host/sim/HostScriptFunctions.h"
#include "lumetra/Model.h"
#include "morvek/Lua.h"

namespace {
namespace sr = standin::render;
using Texts = std::vector<std::string>;

// The index is not a pedestal number: the first test clicks pedestal 2 and expects entry 6,
// Character_1008. Reordering this list breaks that check, while the loop in enterCreationForm only
// needs the files to be present.
const char* const kFigureFiles[8] = {
    "UI201\\UIModel\\Model_1001\\Character_1001.Mz", "UI201\\UIModel\\Model_1003\\Character_1003.Mz",
    "UI201\\UIModel\\Model_1007\\Character_1007.Mz", "UI201\\UIModel\\Model_1005\\Character_1005.Mz",
    "UI201\\UIModel\\Model_1002\\Character_1002.Mz", "UI201\\UIModel\\Model_1004\\Character_1004.Mz",
    "UI201\\UIModel\\Model_1008\\Character_1008.Mz", "UI201\\UIModel\\Model_1006\\Character_1006.Mz",
};
constexpr const char* kStage = "UI201\\UIModel\\zhantai\\zhanlidian.Mz";

// A copy by value of one message, so the tests can compare it after delivery has ended. The member
// order is the order of the braces in the expected lists: kind, x, y, value, reserved, key flags.
struct Recorded {
    uint32_t kind;
    int16_t x, y;
    uint32_t value, reserved, keyFlags;
    bool operator==(const Recorded&) const = default;
};

// googletest prints a failed comparison through this operator. The key flags are shown in hex, and
// std::dec restores the stream so that later numbers stay decimal.
std::ostream& operator<<(std::ostream& os, const Recorded& r) {
    return os << "{kind " << r.kind << ", " << r.x << ", " << r.y << ", value " << r.value << ", reserved "
              << r.reserved << ", keys 0x" << std::hex << r.keyFlags << std::dec << "}";
}

// An input handler that keeps every mouse message it is handed; optionally it
// drops itself (or hands over to another) on the first message, as a form
// that leaves would.
class RecordingHandler final : public InputMessageHandler {
public:
    // The message is recorded before any hand-over, so a handler that leaves still shows the
    // message that made it leave. A null message is ignored.
    void onMouseMessage(const MouseMessage* m) override {
        if (!m) return;
        seen.push_back(Recorded{m->kind, m->x, m->y, m->value, m->reserved, m->keyFlags});
        if (handOverTo != kKeep && input) {
            // The manager's handler changes while the manager is still delivering to this one,
            // which is the case the hand-over test is about.
            input->setInputHandler(handOverTo);
            // Back to the sentinel, so the hand-over happens once; a handler put back later would
            // just record.
            handOverTo = kKeep;
        }
    }
    // Null is a meaningful target here (no handler at all), so "stay" needs a value of its own.
    // The address 1 is compared and never dereferenced.
    static inline InputMessageHandler* const kKeep = reinterpret_cast<InputMessageHandler*>(1);
    std::vector<Recorded> seen;
    // While this is null, handOverTo has no effect.
    IInputManager* input = nullptr;
    InputMessageHandler* handOverTo = kKeep;
};

class HostClickTest : public HostFixture {
protected:
    // A recorder is a local of its test body and is gone by now, so the manager's pointer to it
    // must be cleared. The base teardown comes last because the steps before it still use the
    // host. Tests that never enter the creation form leave manager_ null, hence the guard on the
    // release.
    void TearDown() override {
        if (gFormManager) manager_->release();
        host().getInputManager()->setInputHandler(nullptr);
        HostFixture::TearDown();
    }

    lua_State* L() { return host().luaState(); }

    // Runs a chunk; returns the error text, empty when it ran.
    std::string lua(const std::string& code) {
        // A failed chunk leaves its error on the stack and a successful one may leave results.
        // Restoring the old top drops either, so calls can follow one another without the stack
        // growing.
        const int top = lua_gettop(L());
        std::string error;
        // An error value that is not text has no string form; "?" stands for it, so that it is not
        // mistaken for the empty text of success.
        if (luaL_dostring(L(), code.c_str()) != 0) error = lua_tostring(L(), -1) ? lua_tostring(L(), -1) : "?";
        lua_settop(L(), top);
        return error;
    }
    // A global that was never set reads as false here too. Where that difference matters, luaIsNil
    // has to be asked as well.
    bool luaBool(const char* name) {
        lua_getglobal(L(), name);
        const bool v = lua_toboolean(L(), -1) != 0;
        lua_pop(L(), 1);
        return v;
    }
    bool luaIsNil(const char* name) {
        lua_getglobal(L(), name);
        const bool v = lua_isnil(L(), -1);
        lua_pop(L(), 1);
        return v;
    }

    // The creation form current at 1024 x 768, its models loadable.
    CreateActorForm* enterCreationForm() {
        // The stage gets an explicit list of named bones with positions, whereas the figures below
        // are registered with default traits.
        sr::ModelTraits stage;
        stage.anyBone = false;
        stage.bones = {{"Mount", {0, 0, 0}},
                       {"Mount01", {-100, 0, 10}},
                       {"Mount04", {100, 0, 20}},
                       {"Mount07", {50, 0, 30}},
                       {"Mount10", {-50, 0, 40}}};
        // All models, windows and the window size are set up before the switch further down, so
        // that the form finds them when it is entered.
        sr::addLoadableModel(kStage, stage);
        for (const char* file : kFigureFiles) sr::addLoadableModel(file);
        sr::addLoadableModel("UI201\\UIModel\\Model_1008\\00_FZ_wom_hand.Mz");
        sr::addLoadableModel("UI201\\UIModel\\Model_1008\\00_FZ_wom_play.Mz");
        sr::addLoadableModel("UI201\\UIModel\\Model_1008\\00_FZ_wom_stand.Mz");
        standin::gui::setWindow("Root/CreateActorBack", true, true);
        standin::gui::setWindow("Root/CreateActorBack/SetParticularInfo", true, true);
        host().setWindowSize(1024, 768);
        manager_ = CreateFormManager();
        // The callers assert on the returned pointer, so a failed setup ends the test there
        // instead of crashing in it.
        if (!manager_) return nullptr;
        gFormManager->switchToCreateActorForm();
        FormBase* form = gFormManager->getCurrentForm();
        // The form id is checked first because static_cast checks nothing: another current form
        // would otherwise be used as a CreateActorForm.
        return form && form->getFormId() == FormManager::kCreateActorForm ? static_cast<CreateActorForm*>(form)
                                                                          : nullptr;
    }

    // The names stay in call order and duplicates are kept, so comparing with a one-element list
    // also proves that the script was not called twice.
    Texts scriptNames() {
        Texts out;
        for (const standin::ScriptCall& c : host().scriptCalls()) out.push_back(c.name);
        return out;
    }

    IFormManager* manager_ = nullptr;
};

// ---------------------------------------------------------------- clicks reach the form

TEST_F(HostClickTest, AScriptClickOnAPedestalChoosesItsFigure) {
    CreateActorForm* form = enterCreationForm();
    ASSERT_NE(form, nullptr);
    // Entering the form may already have called scripts; clearing here leaves just the calls
    // caused by the click.
    host().clearRecords();
    // Pedestal 2 spans x 202..286, y 334..493 at this size; the fraction is cut.
    EXPECT_EQ(lua("r = HostMouseClick(245.9, 400.2)"), "");
    // The function answers true for a delivered click. It says nothing about whether the form
    // acted on it, as the right click below shows.
    EXPECT_TRUE(luaBool("r"));
    EXPECT_EQ(form->getClickedPedestal(), 2);
    EXPECT_EQ(form->getProfession(), 2);
    EXPECT_EQ(form->getPedestalMark(2), 1);
    ASSERT_NE(form->getChosenModel(), nullptr);
    ASSERT_NE(form->getChosenModel()->getNode(), nullptr);
    EXPECT_EQ(std::string(form->getChosenModel()->getNode()->getPath()), kFigureFiles[6]);
    EXPECT_EQ(scriptNames(), Texts{"CreateActorForm_YouMing_Info"}) << "one click, one choice";

    // A right click on another pedestal reaches the form, which takes left clicks only.
    host().clearRecords();
    EXPECT_EQ(lua("r = HostMouseClick(797, 400, 1)"), "");
    // Delivered, although the profession stays 2 and no script runs.
    EXPECT_TRUE(luaBool("r"));
    EXPECT_EQ(form->getProfession(), 2);
    EXPECT_TRUE(scriptNames().empty());
    // The explicit left button does choose it.
    EXPECT_EQ(lua("r = HostMouseClick(797, 400, 0)"), "");
    EXPECT_EQ(form->getProfession(), 0);
    // The records were not cleared after the right click, so this single entry covers both clicks.
    EXPECT_EQ(scriptNames(), Texts{"CreateActorForm_ZhanShi_Info"});
}

TEST_F(HostClickTest, AClickIsAButtonDownThenItsClickMessage) {
    RecordingHandler recorder;
    host().getInputManager()->setInputHandler(&recorder);
    struct Case {
        const char* call;
        std::vector<Recorded> expected;
    };
    // A left click is kind 1 then 2, a right click kind 3 then 4, and the button's key flag is set
    // in the first message alone. Fractions are cut toward zero before the range is judged:
    // -32768.9 becomes -32768 and passes. A nil button means left, and numeric strings are
    // converted as Lua does.
    const std::vector<Case> cases = {
        {"HostMouseClick(10, -20)", {{1, 10, -20, 0, 0, 0x01}, {2, 10, -20, 0, 0, 0}}},
        {"HostMouseClick(10, 20, nil)", {{1, 10, 20, 0, 0, 0x01}, {2, 10, 20, 0, 0, 0}}},
        {"HostMouseClick(3, 4, 1)", {{3, 3, 4, 0, 0, 0x02}, {4, 3, 4, 0, 0, 0}}},
        {"HostMouseClick(-32768, 32767)", {{1, -32768, 32767, 0, 0, 0x01}, {2, -32768, 32767, 0, 0, 0}}},
        {"HostMouseClick(-32768.9, 32767.9, 1)", {{3, -32768, 32767, 0, 0, 0x02}, {4, -32768, 32767, 0, 0, 0}}},
        {"HostMouseClick('12', '34')", {{1, 12, 34, 0, 0, 0x01}, {2, 12, 34, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // One recorder serves all cases, so each must start with an empty list.
        recorder.seen.clear();
        EXPECT_EQ(lua(std::string("r = ") + c.call), "");
        EXPECT_TRUE(luaBool("r"));
        EXPECT_EQ(recorder.seen, c.expected);
    }
    EXPECT_EQ(host().inputHandler(), &recorder) << "a click leaves the handler in place";
}

// The handler is looked up for each of the two messages, not once per click. A cached pointer
// would send the second message to a handler that has already left.
TEST_F(HostClickTest, TheClickGoesToTheHandlerCurrentWhenTheButtonComesUp) {
    RecordingHandler first, second;
    first.input = host().getInputManager();
    first.handOverTo = &second;
    host().getInputManager()->setInputHandler(&first);
    EXPECT_EQ(lua("HostMouseClick(5, 6)"), "");
    // The first handler gets kind 1 and hands over inside that call, so kind 2 lands in the
    // second.
    EXPECT_EQ(first.seen, (std::vector<Recorded>{{1, 5, 6, 0, 0, 0x01}}));
    EXPECT_EQ(second.seen, (std::vector<Recorded>{{2, 5, 6, 0, 0, 0}}));

    // A handler that drops itself on the way down: the click reaches no one.
    RecordingHandler leaving;
    leaving.input = host().getInputManager();
    leaving.handOverTo = nullptr;
    host().getInputManager()->setInputHandler(&leaving);
    EXPECT_EQ(lua("r = HostMouseClick(7, 8)"), "");
    // One message, not two: after the button-down there is no handler left to take the click
    // message.
    EXPECT_EQ(leaving.seen.size(), 1u);
    EXPECT_EQ(host().inputHandler(), nullptr);
}

// ---------------------------------------------------------------- no handler

TEST_F(HostClickTest, WithoutAnInputHandlerNothingHappens) {
    ASSERT_NE(enterCreationForm(), nullptr);
    // The selection form takes no mouse input: the creation form, though alive, hears nothing.
    gFormManager->switchToSelectActorForm();
    // The precondition of this test. With a handler still set, the click would be delivered and
    // prove nothing.
    ASSERT_EQ(host().inputHandler(), nullptr);
    auto* creation = static_cast<CreateActorForm*>(gFormManager->findForm(FormManager::kCreateActorForm));
    ASSERT_NE(creation, nullptr);
    host().clearRecords();
    EXPECT_EQ(lua("r = HostMouseClick(245, 400)"), "");
    EXPECT_FALSE(luaBool("r"));
    // A missing value also reads as false through luaBool, so this shows that the function really
    // returned false.
    EXPECT_FALSE(luaIsNil("r"));
    EXPECT_TRUE(scriptNames().empty());
    // -1 means that no pedestal was clicked, since pedestal numbers include 0.
    EXPECT_EQ(creation->getClickedPedestal(), -1);
    EXPECT_EQ(creation->getChosenModel(), nullptr);
}

// A plain TEST without the fixture, so no host is set up. It therefore makes its own Lua state and
// registers the functions in it by hand.
TEST(HostClickWithoutHost, AClickWithNoHostDoesNothing) {
    ASSERT_EQ(standin::StandInHost::current(), nullptr);
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    standin::openHostScriptFunctions(L);
    ASSERT_EQ(luaL_dostring(L, "r = HostMouseClick(1, 2)"), 0) << lua_tostring(L, -1);
    lua_getglobal(L, "r");
    // lua_toboolean turns nil into false, so the type is checked separately.
    EXPECT_TRUE(lua_isboolean(L, -1));
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_close(L);
    // The C++ function behind the script entry gives the same answer when called directly; it
    // needs no Lua state, which is closed by now.
    EXPECT_FALSE(standin::hostMouseClick(1, 2, 0));
}

// ---------------------------------------------------------------- bad arguments

TEST_F(HostClickTest, BadArgumentsRaiseAScriptErrorAndDeliverNothing) {
    RecordingHandler recorder;
    host().getInputManager()->setInputHandler(&recorder);
    struct Case {
        const char* args;
        const char* error;  // part of the message
    };
    // Each text is pasted between the call's parentheses. 32768 is the first value too large,
    // while 32767.9 passes elsewhere because it is cut. 0/0 gives NaN, for which every ordered
    // comparison is false, so a test for "below or above the limits" alone would let it through. A
    // button of 0.5 is refused, not cut to 0 as a position would be.
    const std::vector<Case> cases = {
        {"", "bad argument #1 to 'HostMouseClick'"},
        {"5", "bad argument #2 to 'HostMouseClick'"},
        {"'left', 5", "bad argument #1 to 'HostMouseClick'"},
        {"{}, 5", "bad argument #1 to 'HostMouseClick'"},
        {"5, true", "bad argument #2 to 'HostMouseClick'"},
        {"32768, 0", "bad argument #1 to 'HostMouseClick' (window position out of the i16 range)"},
        {"-32769, 0", "bad argument #1 to 'HostMouseClick' (window position out of the i16 range)"},
        {"0, 40000", "bad argument #2 to 'HostMouseClick' (window position out of the i16 range)"},
        {"0, -1e300", "bad argument #2 to 'HostMouseClick' (window position out of the i16 range)"},
        {"0/0, 0", "bad argument #1 to 'HostMouseClick' (window position out of the i16 range)"},
        {"1/0, 0", "bad argument #1 to 'HostMouseClick' (window position out of the i16 range)"},
        {"0, -1/0", "bad argument #2 to 'HostMouseClick' (window position out of the i16 range)"},
        {"1, 2, 2", "bad argument #3 to 'HostMouseClick' (button 0 (left) or 1 (right) expected)"},
        {"1, 2, -1", "bad argument #3 to 'HostMouseClick' (button 0 (left) or 1 (right) expected)"},
        {"1, 2, 0.5", "bad argument #3 to 'HostMouseClick' (button 0 (left) or 1 (right) expected)"},
        {"1, 2, 'right'", "bad argument #3 to 'HostMouseClick'"},
        {"1, 2, false", "bad argument #3 to 'HostMouseClick'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Caught by the script itself...
        EXPECT_EQ(lua(std::string("ok, err = pcall(function() return HostMouseClick(") + c.args + ") end)"), "");
        // pcall catches the error, so the chunk itself ran without one and the failure shows in
        // "ok" alone.
        EXPECT_FALSE(luaBool("ok"));
        lua_getglobal(L(), "err");
        const std::string err = lua_tostring(L(), -1) ? lua_tostring(L(), -1) : "";
        lua_pop(L(), 1);
        // A substring search, because Lua may put a chunk position before the message and several
        // cases give just its beginning.
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
        // ...or reaching the host as the chunk's error.
        EXPECT_NE(lua(std::string("HostMouseClick(") + c.args + ")").find(c.error), std::string::npos);
    }
    // Checked after both runs of every case: the arguments are judged before the first message
    // goes out, so no half click is delivered.
    EXPECT_TRUE(recorder.seen.empty());
    // The state is sound after the errors.
    EXPECT_EQ(lua_gettop(L()), 0);
    EXPECT_EQ(lua("r = HostMouseClick(1, 2)"), "");
    EXPECT_TRUE(luaBool("r"));
    // The same handler still receives a full click, so the earlier silence came from the
    // arguments.
    EXPECT_EQ(recorder.seen.size(), 2u);
}

}  // namespace
