// Keeps two layers of event subscriptions in step with the hero's life. The global pair reports
// creation and destruction of the hero; OnExecute answers by adding or dropping the four events
// bound to that hero. A flag for each layer prevents double subscription and makes repeated
// removal harmless.
#define CTRL_SOURCE "..\\Src\\AttackBackup"
#include "AttackBackup.h"

#include "FailurePolicy.h"
#include "HostServices.h"
#include "client/IEntityClient.h"

namespace {
// Matched by index with kHeroEvents: "AttackBackup3" goes with 404.
const char* const kHeroDescriptions[4] = {"AttackBackup3", "AttackBackup4", "AttackBackup5", "AttackBackup6"};
}  // namespace

AttackBackup::AttackBackup() = default;

// No subscription may outlive the object the host would call.
AttackBackup::~AttackBackup() { unsubscribe(); }

bool AttackBackup::subscribe() {
    if (globalHeld_) return true;
    // Without an event engine the flag stays false, so a later call tries again, though the answer
    // is true either way.
    if (IEventEngine* events = host::eventEngine()) {
        events->subscribe(this, kEventCreateHero, kSourceGlobal, 0, "AttackBackup1");
        events->subscribe(this, kEventDestroyHero, kSourceGlobal, 0, "AttackBackup2");
        globalHeld_ = true;
    }
    return true;
}

void AttackBackup::unsubscribe() {
    unsubscribeHero();
    if (!globalHeld_) return;
    if (IEventEngine* events = host::eventEngine()) {
        events->unsubscribe(this, kEventCreateHero, kSourceGlobal, 0);
        events->unsubscribe(this, kEventDestroyHero, kSourceGlobal, 0);
    }
    globalHeld_ = false;
}

void AttackBackup::subscribeHero() {
    IEntity* hero = host::hero();
    IEventEngine* events = host::eventEngine();
    if (!hero || !events) return;
    // A second hero without a destruction between: the first one's events go.
    unsubscribeHero();
    // The source is remembered because the removal must name the same type and id, possibly when
    // the hero can no longer be asked. It is overwritten only after the previous hero's events
    // were dropped.
    heroSourceType_ = hero->getEventSourceType();
    heroSourceId_ = static_cast<uint32_t>(hero->getUID());
    for (int i = 0; i < 4; ++i)
        events->subscribe(this, kHeroEvents[i], heroSourceType_, heroSourceId_, kHeroDescriptions[i]);
    heroHeld_ = true;
}

void AttackBackup::unsubscribeHero() {
    if (!heroHeld_) return;
    // What was subscribed goes, whether or not the host still has that hero.
    if (IEventEngine* events = host::eventEngine()) {
        for (uint16_t id : kHeroEvents) events->unsubscribe(this, id, heroSourceType_, heroSourceId_);
    }
    // Cleared even when there is no engine to unsubscribe from.
    heroHeld_ = false;
}

void AttackBackup::OnExecute(uint16_t eventId, uint8_t, uint32_t, const void*, uint32_t) {
    CTRL_GUARDED("AttackBackup::OnExecute", [this, eventId] {
        if (eventId == kEventCreateHero) {
            subscribeHero();
        } else if (eventId == kEventDestroyHero) {
            unsubscribeHero();
        }
    });
}
