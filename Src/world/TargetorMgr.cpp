// Tracks the one entity the hero has targeted and keeps the host, the scene and the script events
// in step with it. A selection enters through setTarget or selectTarget, which leaves the old
// target before entering the new one. Host events about the target's death or disappearance cancel
// it, and a change in the hero's relations redraws its effect. The held flags and the stored
// source ids record which subscriptions exist, so these can be dropped after the entity itself is
// gone.
#define CTRL_SOURCE "..\\Src\\Targetor"
#include "TargetorMgr.h"

#include "Buffer.h"
#include "EventArgs.h"
#include "FailurePolicy.h"
#include "FormManager.h"
#include "HostServices.h"
#include "Log.h"

const char* const kEventTargetEnter = "OnTargetEnter";
const char* const kEventTargetLeave = "OnTargetLeave";
const char* const kEventTargetSwitch = "OnTargetSwitch";

namespace {
constexpr const char* kHeroEventsDescription = "..\\Src\\Targetor";
constexpr const char* kCaptureDescription = "Targetor:Capture";

using host::eventEngine;
using host::hero;

// Id 0 stands for no target and is never looked up.
IEntity* findEntity(uint64_t id) {
    IEntityClient* entities = host::entityClient();
    return entities && id != 0 ? findEntityByUid(entities, id) : nullptr;
}

void setSelected(EntityView* view) {
    if (IClientGlobal* global = host::global()) global->setSelectedObject(view);
}

// Event sources take a 32-bit id, and the team client and switch event take two halves:
// 0x0000000100000002 splits into low 2 and high 1.
uint32_t lowHalf(uint64_t id) { return static_cast<uint32_t>(id); }
uint32_t highHalf(uint64_t id) { return static_cast<uint32_t>(id >> 32); }

void fire(const char* name, EventArgs& args) {
    if (gFormManager) gFormManager->fireEvent(name, args, "");
}

// Hostile when the hero's PK part answers its friend test with 0; without a
// hero or a PK part nothing is hostile.
bool isHostile(IEntity* entity) {
    IEntity* me = hero();
    IEntityPart* pk = me ? me->getPart(kEntityPartPk) : nullptr;
    return pk && pk->friendTest(entity) == 0;
}

uint32_t effectFor(IEntity* entity) {
    const bool hostile = isHostile(entity);
    IEntityClass* cls = entity->getClass();
    if (cls && cls->isNpc()) {
        // A monster-kind entity without a creature record counts as one of no
        // particular type.
        const SCreatureRecord* record = entity->getCreatureRecord();
        const int32_t type = record ? record->creatureType : -1;
        // Type 3 is decided before hostility, so it has the same effect either way. Types 1 and 2
        // matter only for hostile NPCs: a friendly type 2 gets the friendly effect.
        if (type == 3) return kTargetEffectNpc;
        if (!hostile) return kTargetEffectFriendly;
        if (type == 1) return kTargetEffectMonster1;
        if (type == 2) return kTargetEffectMonster2;
        return kTargetEffectHostile;
    }
    return hostile ? kTargetEffectHostile : kTargetEffectFriendly;
}
}  // namespace

TargetorMgr::TargetorMgr() = default;

TargetorMgr::~TargetorMgr() { dropSubscriptions(); }

// Uses the stored source ids rather than live entities, so it works when hero and target no longer
// exist. It sends no message and fires no event, unlike leaveTarget.
void TargetorMgr::dropSubscriptions() {
    IEventEngine* events = eventEngine();
    if (!events) return;
    if (heroEventsHeld_) {
        events->unsubscribe(this, kEventCreateHero, kSourceGlobal, 0);
        events->unsubscribe(this, kEventDestroyHero, kSourceGlobal, 0);
        heroEventsHeld_ = false;
    }
    if (heroRelationHeld_) {
        events->unsubscribe(this, kHostEventHeroRelation, heroSourceType_, heroSourceId_);
        heroRelationHeld_ = false;
    }
    if (targetEventsHeld_) {
        events->unsubscribe(this, kHostEventTargetDied, targetSourceType_, targetSourceId_);
        events->unsubscribe(this, kHostEventTargetGone, targetSourceType_, targetSourceId_);
        targetEventsHeld_ = false;
    }
}

void TargetorMgr::create() {
    if (!gFormManager) {
        CTRL_LOG(kLogError, "TargetorMgr::create fail,gFormManager is null");
        return;
    }
    // An event that cannot be added now is made by its first subscriber.
    for (const char* name : {kEventTargetEnter, kEventTargetLeave, kEventTargetSwitch}) {
        if (!gFormManager->addEvent(name)) CTRL_LOG(kLogError, "TargetorMgr::create: out of memory adding " << name);
    }
    // A repeated create must not subscribe twice. Without an event engine the flag stays false, so
    // a later call tries again.
    if (heroEventsHeld_) return;
    if (IEventEngine* events = eventEngine()) {
        events->subscribe(this, kEventCreateHero, kSourceGlobal, 0, kHeroEventsDescription);
        events->subscribe(this, kEventDestroyHero, kSourceGlobal, 0, kHeroEventsDescription);
        heroEventsHeld_ = true;
    }
}

void TargetorMgr::close() {
    if (heroEventsHeld_) {
        if (IEventEngine* events = eventEngine()) {
            events->unsubscribe(this, kEventCreateHero, kSourceGlobal, 0);
            events->unsubscribe(this, kEventDestroyHero, kSourceGlobal, 0);
        }
        heroEventsHeld_ = false;
    }
    leaveTarget();
}

void TargetorMgr::setTarget(IEntity* entity, uint8_t flag) {
    // Stored before the selection, because the switch event fired during it carries this flag.
    flag_ = flag;
    if (!entity) {
        // Clears only the host's selected object; target_, its effect and its subscriptions stay
        // as they are.
        setSelected(nullptr);
        return;
    }
    const uint64_t id = entity->getUID();
    selectTarget(id);
    // Needed even after selectTarget, which returns early when the entity is already the target
    // and so would not restore a selection cleared by a null call.
    setSelected(entity->getView());
}

void TargetorMgr::selectTarget(const uint64_t& idRef) {
    // The id may be a reference to our own field: keep a copy.
    const uint64_t id = idRef;
    // The team client hears of each selection, including one that repeats the current target or
    // names an unknown entity.
    if (ITeamClient* team = host::teamClient()) team->onTargetSelected(lowHalf(id), highHalf(id));
    if (id == target_) return;
    // An id the host does not know, 0 included, leaves the present target in place.
    if (!findEntity(id)) return;
    // Must precede the new assignment: leaving reads target_ and the stored source fields, which
    // enterTarget overwrites. Subscribers therefore see a switch to 0, then the enter event, then
    // the switch to the new id.
    if (target_ != 0) leaveTarget();
    target_ = id;
    enterTarget();
}

void TargetorMgr::enterTarget() {
    IEntity* entity = findEntity(target_);
    if (!entity) return;
    if (IEventEngine* events = eventEngine()) {
        // Remembered for unsubscribing, since the entity may be gone by then and could not be
        // asked.
        targetSourceType_ = entity->getEventSourceType();
        targetSourceId_ = lowHalf(target_);
        events->subscribe(this, kHostEventTargetGone, targetSourceType_, targetSourceId_, kCaptureDescription);
        events->subscribe(this, kHostEventTargetDied, targetSourceType_, targetSourceId_, kCaptureDescription);
        targetEventsHeld_ = true;
    }
    IEntityClass* cls = entity->getClass();
    if (cls && cls->isNpc()) sendSelect(target_, 1);
    const uint64_t id = target_;
    EventArgs enterArgs;
    fire(kEventTargetEnter, enterArgs);
    // A script subscriber may have moved the target on, or the host may have
    // dropped the entity meanwhile: the pointer is not trusted across the call.
    if (target_ != id) return;
    entity = findEntity(id);
    if (!entity) return;
    placeEffect(entity);
    if (EntityView* view = entity->getView()) view->addFlag(kViewFlagTarget);
    setSelected(entity->getView());
    fireSwitch(id);
}

void TargetorMgr::leaveTarget() {
    // Makes a second call in a row do nothing, which the death handling relies on.
    if (target_ == 0) return;
    const uint64_t old = target_;
    sendSelect(old, 0);
    // The subscriptions go whether or not the host still knows the entity, so
    // that none outlives the targeting.
    if (targetEventsHeld_) {
        if (IEventEngine* events = eventEngine()) {
            events->unsubscribe(this, kHostEventTargetDied, targetSourceType_, targetSourceId_);
            events->unsubscribe(this, kHostEventTargetGone, targetSourceType_, targetSourceId_);
        }
        targetEventsHeld_ = false;
    }
    if (IEntity* entity = findEntity(old)) {
        removeEffect(entity);
        if (EntityView* view = entity->getView()) view->removeFlag(kViewFlagTarget);
    }
    // Cleared before the last event, so a subscriber to the switch finds no target set and may
    // choose a new one.
    target_ = 0;
    setSelected(nullptr);
    fireSwitch(0);
}

// The leave event fires here alone, and even when nothing was targeted. Replacing one target by
// another through selectTarget fires only switch and enter events.
void TargetorMgr::cancelTarget(EventArgs& args) {
    leaveTarget();
    fire(kEventTargetLeave, args);
}

void TargetorMgr::OnExecute(uint16_t eventId, uint8_t sourceType, uint32_t sourceId, const void* data,
                            uint32_t length) {
    CTRL_GUARDED("TargetorMgr::OnExecute", [this, eventId] { onHostEvent(eventId); });
}

void TargetorMgr::onHostEvent(uint16_t eventId) {
    switch (eventId) {
        case kHostEventTargetDied:
        case kHostEventTargetGone: {
            leaveTarget();
            EventArgs args;
            cancelTarget(args);
            break;
        }
        case kHostEventHeroRelation: {
            if (target_ == 0) break;
            if (IEntity* entity = findEntity(target_)) {
                // Hostility may have flipped, so the effect is chosen again. The old one goes
                // first because placeEffect overwrites effect_, the only record of what to remove.
                removeEffect(entity);
                placeEffect(entity);
            }
            break;
        }
        case kEventCreateHero: {
            IEntity* me = hero();
            IEventEngine* events = eventEngine();
            if (!me || !events) break;
            // A second creation without a destruction moves the subscription
            // to the new hero rather than leaving the old one behind.
            if (heroRelationHeld_) events->unsubscribe(this, kHostEventHeroRelation, heroSourceType_, heroSourceId_);
            // Kept so that the subscription can be released later without asking the hero.
            heroSourceType_ = me->getEventSourceType();
            heroSourceId_ = lowHalf(me->getUID());
            events->subscribe(this, kHostEventHeroRelation, heroSourceType_, heroSourceId_, kCaptureDescription);
            heroRelationHeld_ = true;
            break;
        }
        case kEventDestroyHero: {
            IEntity* me = hero();
            IEventEngine* events = eventEngine();
            if (!me || !events) break;
            events->unsubscribe(this, kHostEventHeroRelation, me->getEventSourceType(), lowHalf(me->getUID()));
            // The flag falls only if the recorded subscription belongs to this hero; otherwise it
            // stays set, and dropSubscriptions can still release the recorded one.
            if (heroRelationHeld_ && heroSourceType_ == me->getEventSourceType() &&
                heroSourceId_ == lowHalf(me->getUID()))
                heroRelationHeld_ = false;
            break;
        }
        default:
            break;
    }
}

void TargetorMgr::placeEffect(IEntity* entity) {
    if (!entity) return;
    const uint32_t effect = effectFor(entity);
    if (IVisualManager* visuals = host::visualManager()) visuals->addEffect(entity->getView(), effect, 0, 0);
    // Recorded so that removeEffect takes away the effect that was placed, not the one the entity
    // would get now.
    effect_ = effect;
}

void TargetorMgr::removeEffect(IEntity* entity) {
    if (!entity || effect_ == 0) return;
    if (IVisualManager* visuals = host::visualManager()) visuals->removeEffect(entity->getView(), effect_);
}

// The state is 1 when a target is entered and 0 when it is left; the id is written before it, and
// the receiver must read them in that order.
void TargetorMgr::sendSelect(uint64_t id, uint8_t state) {
    Buffer<256> buffer;
    buffer.beginMessage(kTargetSelectModule, kTargetSelectAction);
    buffer << id << state;
    buffer.send();
}

// Id 0 announces that there is no target. The flag is the one from the latest setTarget, also when
// selectTarget was called directly.
void TargetorMgr::fireSwitch(uint64_t id) {
    EventTargetorArgs args;
    args.idLow = lowHalf(id);
    args.idHigh = highHalf(id);
    args.flag = flag_;
    fire(kEventTargetSwitch, args);
}
