// The cool-downs: one CoolingObject per cool-down the host announced (host
// event 200, source type 6), kept per cool-down type, completed by the
// per-frame update once its time has run out.
#pragma once
#include <cstdint>
#include <functional>
#include <unordered_map>
#include "ModuleAlloc.h"
#include "client/IEventEngine.h"
#include "morvek/Singleton.h"

// The data of host event 200 (a cool-down started), 13 bytes little-endian:
// u32 type, u32 id, u32 duration (ms), one byte not read.
constexpr uint16_t kEventFreezeStart = 200;
constexpr uint32_t kFreezeStartLength = 13;
constexpr uint32_t kCoolingTypeCount = 6;

class CoolingObject : public ModuleAlloc {
public:
    CoolingObject() noexcept = default;
    CoolingObject(uint32_t id, uint32_t type, uint32_t duration) noexcept : id_(id), type_(type), duration_(duration) {}

    void start();
    void complete() noexcept { completed_ = 1; }
    void setDuration(uint32_t duration) noexcept { duration_ = duration; }
    uint32_t getDuration() const noexcept { return duration_; }
    bool isCompleted() const noexcept { return completed_ == 1; }
    // Completes the cool-down once its duration has passed.
    void update();
    // Milliseconds run so far; 0 when completed or when the duration is reached.
    uint32_t getElapsed() const;

    uint32_t getId() const noexcept { return id_; }
    uint32_t getType() const noexcept { return type_; }

private:
    uint32_t id_ = 0;
    uint32_t type_ = 0;
    uint32_t duration_ = 0;
    uint32_t completed_ = 1;
    uint32_t startTick_ = 0;
};

// The receiver of host event 200.
class CoolingSubscriber final : public qen::IEventExecuteSink, public ModuleAlloc {
public:
    CoolingSubscriber() = default;
    ~CoolingSubscriber();
    CoolingSubscriber(const CoolingSubscriber&) = delete;
    CoolingSubscriber& operator=(const CoolingSubscriber&) = delete;

    void subscriber();
    void unsubscriber();
    bool isSubscribed() const noexcept { return subscribed_; }

    void OnExecute(uint16_t eventId, uint8_t sourceType, uint32_t sourceId, const void* data, uint32_t length) override;

private:
    bool subscribed_ = false;
};

class CoolingMgr : public qen::SingletonEx<CoolingMgr>, public ModuleAlloc {
public:
    CoolingMgr();
    ~CoolingMgr();
    CoolingMgr(const CoolingMgr&) = delete;
    CoolingMgr& operator=(const CoolingMgr&) = delete;

    // Game form entry: listens to the host's cool-down starts.
    void start();
    // Once per frame (the game form's "GameForm::update CoolingMgr" sample).
    void update();
    // Game form exit: stops listening and forgets every cool-down.
    void release();

    void addCoolingObject(uint32_t type, uint32_t id, uint32_t duration);
    // True for an id never started; false for a type of 6 or more.
    bool isCompleted(uint32_t id, uint32_t type) const;
    // Writes duration and elapsed time; true while the cool-down runs.
    bool getCoolingTime(uint32_t id, uint32_t type, uint32_t* duration, uint32_t* elapsed) const;

    // Objects held for a type (0 for a type out of range).
    uint32_t objectCount(uint32_t type) const;
    const CoolingSubscriber* subscriberObject() const noexcept { return subscriber_; }

private:
    using ObjectMap = std::unordered_map<uint32_t, CoolingObject*, std::hash<uint32_t>, std::equal_to<uint32_t>,
                                         ModuleAllocator<std::pair<const uint32_t, CoolingObject*>>>;
    static constexpr uint32_t kPurgeBatch = 20;

    ObjectMap objects_[kCoolingTypeCount];
    uint32_t purgeLimit_ = 64;
    CoolingSubscriber* subscriber_ = nullptr;
};
