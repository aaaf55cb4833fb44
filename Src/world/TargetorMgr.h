// The hero's one current target: tells the game server when a monster becomes
// or stops being the target, marks it in the scene and announces every change
// through "OnTargetEnter", "OnTargetLeave" and "OnTargetSwitch".
#pragma once
#include <cstdint>
#include "ModuleAlloc.h"
#include "client/IEventEngine.h"
#include "client/IMessageExecuteSink.h"
#include "morvek/Singleton.h"

class EventArgs;
class IEntity;

// Host events the target manager hears.
constexpr uint16_t kHostEventTargetDied = 3;     // on the target
constexpr uint16_t kHostEventTargetGone = 12;    // on the target: ends the targeting like a death
constexpr uint16_t kHostEventHeroRelation = 16;  // on the hero: re-evaluate the target's effect

// The select message (module 3, action 45): u64 target id, u8 state.
constexpr uint16_t kTargetSelectModule = 3;
constexpr uint16_t kTargetSelectAction = 45;

// Effects placed on the target.
constexpr uint32_t kTargetEffectFriendly = 1002;
constexpr uint32_t kTargetEffectHostile = 1023;
constexpr uint32_t kTargetEffectNpc = 1027;
constexpr uint32_t kTargetEffectMonster1 = 1028;
constexpr uint32_t kTargetEffectMonster2 = 1029;

// The view flag that marks the current target in the scene.
constexpr uint32_t kViewFlagTarget = 4;

extern const char* const kEventTargetEnter;
extern const char* const kEventTargetLeave;
extern const char* const kEventTargetSwitch;

class TargetorMgr final : public qen::SingletonEx<TargetorMgr>,
                          public IMessageExecuteSink,
                          public qen::IEventExecuteSink,
                          public ModuleAlloc {
public:
    TargetorMgr();
    ~TargetorMgr();
    TargetorMgr(const TargetorMgr&) = delete;
    TargetorMgr& operator=(const TargetorMgr&) = delete;

    // When the game form is built: adds the three events and hears the hero's
    // creation and destruction.
    void create();
    // Each time the game form is left: stops hearing them and leaves the target
    // (no "OnTargetLeave").
    void close();

    // Stores the flag; with an entity, selects it and makes its view the
    // selected object; with none, only clears the selected object.
    void setTarget(IEntity* entity, uint8_t flag);
    void selectTarget(const uint64_t& id);
    // The current target's 64-bit id, 0 for none.
    const uint64_t& getTarget() const noexcept { return target_; }
    // leaveTarget, then "OnTargetLeave" with args.
    void cancelTarget(EventArgs& args);
    void leaveTarget();

    // --- IMessageExecuteSink (registered nowhere)
    void OnMessageExecute(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    // --- qen::IEventExecuteSink
    void OnExecute(uint16_t eventId, uint8_t sourceType, uint32_t sourceId, const void* data, uint32_t length) override;

private:
    void onHostEvent(uint16_t eventId);
    void enterTarget();
    void placeEffect(IEntity* entity);
    void removeEffect(IEntity* entity);
    void sendSelect(uint64_t id, uint8_t state);
    void fireSwitch(uint64_t id);
    // Releasing the manager while something is still subscribed.
    void dropSubscriptions();

    uint64_t target_ = 0;
    uint32_t effect_ = 0;
    uint8_t flag_ = 0;

    // What this manager holds with the host's event engine, so that every
    // subscription is undone before it dies.
    bool heroEventsHeld_ = false;    // 33 and 34, global
    bool heroRelationHeld_ = false;  // 16 on the hero
    uint8_t heroSourceType_ = 0;
    uint32_t heroSourceId_ = 0;
    bool targetEventsHeld_ = false;  // 3 and 12 on the target
    uint8_t targetSourceType_ = 0;
    uint32_t targetSourceId_ = 0;
};
