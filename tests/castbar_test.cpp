// The cast bar as the host and the scripts drive it: the hero's casting
// events (subscribed by the slot controller once the hero exists, source id 0)
// start and stop the bar, which calls "ProgressBar_Update" and fires
// "OnProgressEnter"/"OnProgressLeave" to Lua subscribers; the exports
// StopProgress and StartProgress; bad bodies change nothing; every host
// subscription is gone once the controller dies.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/HostFixture.h"
#include "support/LuaTexts.h"

#include "FormManager.h"
#include "IFormManager.h"
#include "ProgressBarMgr.h"
#include "ScriptApi.h"
#include "UISlotController.h"
#include "XlsValue.h"
#include "host/sim/EntityClient.h"
#include "host/sim/SkillClient.h"
#include "host/sim/StandInEntities.h"
#include "morvek/Lua.h"

namespace {

using Texts = std::vector<std::string>;
// The source type given to the hero entity. The casting events are subscribed and fired under it,
// while hero creation uses type 1.
constexpr uint8_t kHeroSource = 3;

// Builds the body of a cast start: the skill key, then the value, each four bytes with the low
// byte first. A length under 8 cuts the tail off and a longer one adds zeros, which yields
// malformed bodies.
std::vector<uint8_t> castStart(uint32_t skillKey, uint32_t value, uint32_t length = 8) {
    std::vector<uint8_t> data(length, 0);
    const uint32_t words[2] = {skillKey, value};
    // i / 4 picks the word and i % 4 the byte in it. For the value 1500, which is 0x05DC, bytes 4
    // and 5 become DC and 05.
    for (uint32_t i = 0; i < 8 && i < length; ++i) data[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
    return data;
}

class CastBarTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        manager_ = CreateFormManager();
        ASSERT_NE(manager_, nullptr);
        L = host().luaState();
        ASSERT_NE(L, nullptr);
        // The two event handlers and the script function append to one list, so a test can check
        // their order relative to each other and not just that they ran.
        luatest::runChunk(
            L,
            "seen = {}\n"
            "function OnEnter(args) seen[#seen + 1] = 'enter' end\n"
            "function OnLeave(args) seen[#seen + 1] = 'leave' end\n"
            "function ProgressBar_Update(value, name) seen[#seen + 1] = 'update:' .. value .. ':' .. name end\n"
            "SubscriberScriptEvent('OnProgressEnter', 'OnEnter')\n"
            "SubscriberScriptEvent('OnProgressLeave', 'OnLeave')\n");
        skillName_.setString("Fireball");
        // Field 1 of skill 12 is the name a cast looks up. The value is a member of the fixture,
        // so it outlives the test body.
        host().skillClient().setField(standin::SkillClient::word(12, 0), 1, &skillName_);
        hero_ = &host().entityClient().entities().add(standin::EntityKind::kPerson, 0x100000007ull);
        hero_->setEventSourceType(kHeroSource);
        host().entityClient().entities().setHero(hero_);
        // Removes what the setup itself recorded, so that tests can expect empty call lists.
        host().clearRecords();
        standin::clearRecords();
    }

    void TearDown() override {
        // The controller has to go first: its subscriptions must be gone before the base TearDown
        // looks for leftovers.
        slot_.reset();
        // The check on the global keeps this from releasing a manager that was never made or is
        // already gone.
        if (gFormManager) manager_->release();
        HostFixture::TearDown();
    }

    Texts seen() { return luatest::textList(L, "seen"); }
    void clearSeen() { luatest::runChunk(L, "seen = {}"); }

    // The game form's entry followed by the host's hero-created event.
    void enterWithHero() {
        slot_ = std::make_unique<UISlotController>();
        slot_->create();
        // The event is fired after create(), because create() is what subscribes to it. Its
        // handler then takes out the hero's casting events.
        host().fireHostEvent(33, 1, 0, nullptr, 0);
    }

    void fireCast(uint32_t skillKey, uint32_t value, uint32_t length = 8) {
        const std::vector<uint8_t> data = castStart(skillKey, value, length);
        host().fireHostEvent(400, kHeroSource, 0, data.data(), static_cast<uint32_t>(data.size()));
    }

    // Lists the events this controller holds for one source type, in the order the host keeps
    // them. Comparisons with a fixed list therefore also check the order of subscribing.
    std::vector<uint16_t> heldEvents(uint8_t sourceType) {
        std::vector<uint16_t> out;
        for (const standin::EventSubscription& s : host().eventSubscriptions()) {
            if (s.sink == slot_.get() && s.sourceType == sourceType) out.push_back(s.eventId);
        }
        return out;
    }

    IFormManager* manager_ = nullptr;
    lua_State* L = nullptr;
    qen::XlsValue skillName_;
    standin::StandInEntity* hero_ = nullptr;
    std::unique_ptr<UISlotController> slot_;
};

TEST_F(CastBarTest, HeroCreatedSubscribesTheCastingEventsWithSourceIdZero) {
    slot_ = std::make_unique<UISlotController>();
    slot_->create();
    EXPECT_EQ(heldEvents(1), (std::vector<uint16_t>{33}));
    host().fireHostEvent(33, 1, 0, nullptr, 0);
    EXPECT_EQ(heldEvents(kHeroSource), (std::vector<uint16_t>{31, 32, 400, 401, 403, 34}));
    for (const standin::EventSubscription& s : host().eventSubscriptions()) {
        if (s.sink != slot_.get()) continue;
        EXPECT_EQ(s.sourceId, 0u);
        EXPECT_EQ(s.description,
                  s.eventId == 33 ? "UISlotController::EVENT_PERSON_CREATEHERO" : "UISlotController::OnExecute()");
    }
    // A second entry after close renews 33 without doubling it.
    slot_->close();
    slot_->create();
    EXPECT_EQ(heldEvents(1), (std::vector<uint16_t>{33}));
    // The hero leaves: its casting events are dropped, 33 stays.
    host().fireHostEvent(34, kHeroSource, 0, nullptr, 0);
    EXPECT_TRUE(heldEvents(kHeroSource).empty());
    EXPECT_EQ(heldEvents(1), (std::vector<uint16_t>{33}));
}

TEST_F(CastBarTest, NoHeroSubscribesNothing) {
    host().entityClient().entities().setHero(nullptr);
    // The creation event still arrives here, but with no hero set the controller finds nothing to
    // subscribe to.
    enterWithHero();
    EXPECT_TRUE(heldEvents(kHeroSource).empty());
}

TEST_F(CastBarTest, DestroyedControllerLeavesNoSubscription) {
    enterWithHero();
    slot_->close();
    slot_.reset();
    // TearDown also fails the test on any subscription left with the host.
    for (const standin::EventSubscription& s : host().eventSubscriptions()) {
        // rfind with position 0 is a prefix test. The description is used because the controller
        // is already destroyed and its address can no longer identify the entries.
        EXPECT_NE(s.description.rfind("UISlotController", 0), 0u) << s.eventId;
    }
}

TEST_F(CastBarTest, CastStartCallsTheScriptThenFiresEnterAndARecastLeavesFirst) {
    enterWithHero();
    // The key holds the skill id in its thousands: 12003 / 1000 = 12, so the remainder 3 does not
    // affect the name that is found.
    fireCast(12 * 1000 + 3, 1500);
    EXPECT_EQ(seen(), (Texts{"update:1500:Fireball", "enter"}));
    ProgressBarMgr* bar = ProgressBarMgr::getInstancePtr();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isActive());
    EXPECT_EQ(bar->getName(), "Fireball");

    // The script received the value as a 64-bit number and the name as a text.
    ASSERT_FALSE(host().scriptCalls().empty());
    const standin::ScriptCall& call = host().scriptCalls().back();
    EXPECT_EQ(call.name, "ProgressBar_Update");
    ASSERT_EQ(call.values.size(), 2u);
    EXPECT_EQ(call.values[0].type, 3);
    EXPECT_EQ(call.values[0].number, 1500u);
    EXPECT_EQ(call.values[1].type, 4);
    EXPECT_EQ(call.values[1].text, "Fireball");

    clearSeen();
    fireCast(12 * 1000, 700);
    // A bar still showing is closed before the new one opens, so scripts see a leave for the first
    // cast and never two enters in a row.
    EXPECT_EQ(seen(), (Texts{"leave", "update:700:Fireball", "enter"}));
}

TEST_F(CastBarTest, SkillKeyBelowOneThousandHasNoNameLookup) {
    enterWithHero();
    const uint32_t before = host().skillClient().lookups();
    // 999 / 1000 = 0, and id 0 means no skill. The bar is shown all the same, with an empty name.
    fireCast(999, 40);
    EXPECT_EQ(host().skillClient().lookups(), before);
    EXPECT_EQ(seen(), (Texts{"update:40:", "enter"}));
}

TEST_F(CastBarTest, SkillWithoutRecordOrTextGivesAnEmptyName) {
    qen::XlsValue number;
    number.setInt(5);
    // Skill 13 has a number where the name should be, which is traced as an error. Skill 14 has no
    // record at all. Neither stops the bar from opening.
    host().skillClient().setField(standin::SkillClient::word(13, 0), 1, &number);
    enterWithHero();
    fireCast(13 * 1000, 1);
    EXPECT_TRUE(hasTrace(8, "type == _string"));
    fireCast(14 * 1000, 2);
    EXPECT_EQ(seen(), (Texts{"update:1:", "enter", "leave", "update:2:", "enter"}));
}

TEST_F(CastBarTest, NoSkillClientMakesACastChangeNothing) {
    host().skillClient().setPresent(false);
    enterWithHero();
    // Skill 12 needs a name lookup, and without the client the cast is dropped as a whole: no
    // script call, no event, no active bar.
    fireCast(12 * 1000, 1);
    EXPECT_TRUE(seen().empty());
    EXPECT_FALSE(ProgressBarMgr::getInstancePtr()->isActive());
    // A skill id 0 needs no skill client.
    fireCast(5, 1);
    EXPECT_EQ(seen(), (Texts{"update:1:", "enter"}));
}

TEST_F(CastBarTest, WrongBodyLengthsChangeNothing) {
    enterWithHero();
    // The body must be exactly 8 bytes. The lengths 7 and 9 are its direct neighbours, and 0 is
    // the event without a body.
    for (uint32_t length : {0u, 7u, 9u}) fireCast(12 * 1000, 1, length);
    EXPECT_TRUE(seen().empty());
    EXPECT_TRUE(host().scriptCalls().empty());
    EXPECT_FALSE(ProgressBarMgr::getInstancePtr()->isActive());
}

TEST_F(CastBarTest, StopEventsAndExportCloseAShownBarOnlyOnce) {
    enterWithHero();
    // Nothing shown: nothing fired.
    host().fireHostEvent(32, kHeroSource, 0, nullptr, 0);
    host().fireHostEvent(401, kHeroSource, 0, nullptr, 0);
    luatest::runChunk(L, "StopProgress()");
    EXPECT_TRUE(seen().empty());

    for (uint16_t stopEvent : {uint16_t{32}, uint16_t{401}}) {
        fireCast(12 * 1000, 1);
        clearSeen();
        host().fireHostEvent(stopEvent, kHeroSource, 0, nullptr, 0);
        // The second stop finds no bar and stays silent, so one leave is expected for the pair.
        // Both stop events behave alike.
        host().fireHostEvent(stopEvent, kHeroSource, 0, nullptr, 0);
        EXPECT_EQ(seen(), (Texts{"leave"})) << stopEvent;
        EXPECT_EQ(ProgressBarMgr::getInstancePtr()->getName(), "");
    }
    fireCast(12 * 1000, 1);
    clearSeen();
    luatest::runChunk(L, "StopProgress() StopProgress()");
    EXPECT_EQ(seen(), (Texts{"leave"}));
}

TEST_F(CastBarTest, OtherEventsAndStartProgressHaveNoEffect) {
    enterWithHero();
    std::vector<uint8_t> text(36, 'a');
    // Gives the 36-byte text a terminator in its last byte. The 35-byte body sent afterwards ends
    // before it, and neither may touch the bar.
    text[35] = 0;
    host().fireHostEvent(31, kHeroSource, 0, text.data(), 36);
    host().fireHostEvent(31, kHeroSource, 0, text.data(), 35);
    host().fireHostEvent(403, kHeroSource, 0, nullptr, 0);
    luatest::runChunk(L, "StartProgress(1, 2, 'x', true)");
    EXPECT_TRUE(seen().empty());
    EXPECT_TRUE(host().scriptCalls().empty());
    EXPECT_FALSE(ProgressBarMgr::getInstancePtr()->isActive());
}

TEST_F(CastBarTest, AfterTheHeroLeftCastsAreNotHeard) {
    enterWithHero();
    host().fireHostEvent(34, kHeroSource, 0, nullptr, 0);
    // The body is valid, so the silence comes from the subscription that was dropped when event 34
    // arrived.
    fireCast(12 * 1000, 1);
    EXPECT_TRUE(seen().empty());
}

TEST_F(CastBarTest, BarStartTimeIsTheClockWhenItWasShown) {
    enterWithHero();
    // Moves the clock off zero, so that a start time never set could not pass as correct.
    host().advance(250);
    fireCast(12 * 1000, 1);
    EXPECT_EQ(ProgressBarMgr::getInstancePtr()->getStartTime(), 250u);
    EXPECT_EQ(ProgressBarMgr::getInstancePtr()->getValue(), 1u);
    // The per-frame update leaves the bar as it is.
    ProgressBarMgr::getInstancePtr()->update();
    EXPECT_TRUE(ProgressBarMgr::getInstancePtr()->isActive());
}

}  // namespace
