#define CTRL_SOURCE "..\\Src\\UISlotController"
#include "UISlotController.h"

#include "FailurePolicy.h"
#include "HostServices.h"
#include "Log.h"
#include "MouseCursorStateMgr.h"
#include "ProgressBarMgr.h"
#include "TargetorMgr.h"
#include "client/IClientGlobal.h"
#include "morvek/ClientGlobal.h"

namespace {

using host::eventEngine;
using host::hero;

uint32_t readU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint16_t kSubscribeOrder[] = {kEventCastText,  kEventCastStop,  kEventCastStart,
                                        kEventCastBreak, kEventCastOther, kEventDestroyHero};
constexpr uint16_t kUnsubscribeOrder[] = {kEventCastOther, kEventCastText,  kEventCastStop,
                                          kEventCastBreak, kEventCastStart, kEventDestroyHero};

}  // namespace

UISlotController::UISlotController() { init(); }

UISlotController::~UISlotController() {
    // The host must not call a sink that is gone: drop whatever is still held.
    IEventEngine* engine = eventEngine();
    if (engine && createHeroHeld_) engine->unsubscribe(this, kEventCreateHero, kSourceGlobal, 0);
    createHeroHeld_ = false;
    if (heroEventsHeld_) unsubscribeHeroEvents(heroSourceType_);
}

void UISlotController::init() {
    // Built with the game form, so the target manager's events exist and it
    // hears the hero from the start. Part of the creation step, which stays
    // silent: an event not added is made by its first subscriber, and no
    // subscription was left half-made.
    CTRL_SILENT([] {
        if (MouseCursorStateMgr* cursor = MouseCursorStateMgr::getInstancePtr()) cursor->addEvent();
        if (TargetorMgr* targets = TargetorMgr::getInstancePtr()) targets->create();
    });
}

void UISlotController::create() {
    if (created_) return;
    if (IEventEngine* engine = eventEngine()) {
        engine->unsubscribe(this, kEventCreateHero, kSourceGlobal, 0);
        engine->subscribe(this, kEventCreateHero, kSourceGlobal, 0, "UISlotController::EVENT_PERSON_CREATEHERO");
        createHeroHeld_ = true;
    }
    // Still to come with the task dialog: its TaskSink member is registered
    // here with the host's message dispatcher for module 4.
    created_ = true;
}

void UISlotController::close() {
    if (!created_) return;
    // Still to come with the task dialog: the TaskSink's module 4 is unregistered here.
    created_ = false;
}

void UISlotController::subscribeHeroEvents() {
    IEntity* me = hero();
    if (!me) return;
    IEventEngine* engine = eventEngine();
    if (!engine) return;
    const uint8_t sourceType = me->getEventSourceType();
    // A second hero-created event while the first hero's events are held:
    // drop those first, so that no subscription outlives its bookkeeping.
    if (heroEventsHeld_) unsubscribeHeroEvents(heroSourceType_);
    for (uint16_t event : kSubscribeOrder)
        engine->subscribe(this, event, sourceType, 0, "UISlotController::OnExecute()");
    heroSourceType_ = sourceType;
    heroEventsHeld_ = true;
}

void UISlotController::unsubscribeHeroEvents(uint8_t sourceType) {
    if (IEventEngine* engine = eventEngine()) {
        for (uint16_t event : kUnsubscribeOrder) engine->unsubscribe(this, event, sourceType, 0);
    }
    if (sourceType == heroSourceType_) heroEventsHeld_ = false;
}

void UISlotController::OnExecute(uint16_t eventId, uint8_t sourceType, uint32_t sourceId, const void* data,
                                 uint32_t length) {
    CTRL_GUARDED("UISlotController::OnExecute", [this, eventId, data, length] { onHostEvent(eventId, data, length); });
}

void UISlotController::onHostEvent(uint16_t eventId, const void* data, uint32_t length) {
    switch (eventId) {
        case kEventCreateHero:
            subscribeHeroEvents();
            break;
        case kEventDestroyHero: {
            IEntity* me = hero();
            if (!me) return;
            unsubscribeHeroEvents(me->getEventSourceType());
            break;
        }
        case kEventCastStart: {
            if (length != 8 || !data) return;
            const unsigned char* bytes = static_cast<const unsigned char*>(data);
            const uint32_t skillKey = readU32(bytes);
            const uint32_t value = readU32(bytes + 4);
            if (ProgressBarMgr* bar = ProgressBarMgr::getInstancePtr()) {
                bar->start(value, 0, 0, static_cast<uint16_t>(skillKey / 1000), 0);
            }
            break;
        }
        case kEventCastStop:
        case kEventCastBreak:
            if (ProgressBarMgr* bar = ProgressBarMgr::getInstancePtr()) bar->stop();
            break;
        case kEventMapLeft:  // closes the task dialog
            // Still to come with the task dialog: CloseAllForm() closes it here.
            break;
        case kEventCastText:  // exactly 36 bytes, text from byte 4: read and dropped
        case kEventCastOther:
        default:
            break;
    }
}
