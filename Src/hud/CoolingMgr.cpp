// Follows cool-downs the host announces and answers whether they are still running. The subscriber
// decodes each start event and passes it to the manager, which owns one object per type and id and
// restarts it when the same pair comes again. The frame update marks objects as completed, and
// they stay stored until a later add purges some of them. The completed state therefore advances
// with update, while elapsed time is worked out from the clock on each query.
#define CTRL_SOURCE "..\\Src\\CoolingMgr"
#include "CoolingMgr.h"

#include <cstring>

#include "FailurePolicy.h"
#include "HostServices.h"
#include "Log.h"
#include "morvek/Timer.h"

namespace {

using host::eventEngine;

// Assembled byte by byte, so the event data needs no alignment: 10 27 00 00 in hex gives 0x2710,
// which is 10000.
uint32_t readU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// --- CoolingObject

void CoolingObject::start() {
    startTick_ = qen::getTickMs();
    completed_ = 0;
}

void CoolingObject::update() {
    if (completed_ == 1) return;
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
    // 0x00000100 it gives 512 ms.
    if (static_cast<uint32_t>(qen::getTickMs() - startTick_) >= duration_) completed_ = 1;
}

uint32_t CoolingObject::getElapsed() const {
    if (completed_ == 1) return 0;
    // Compares with the clock itself, so a cool-down that has run out gives 0 even before the next
    // update marks it.
    const uint32_t elapsed = qen::getTickMs() - startTick_;
    return elapsed >= duration_ ? 0 : elapsed;
}

// --- CoolingSubscriber

CoolingSubscriber::~CoolingSubscriber() { unsubscriber(); }

void CoolingSubscriber::subscriber() {
    if (subscribed_) return;
    IEventEngine* engine = eventEngine();
    // Without an engine the flag stays false, so a later call can try again.
    if (!engine) return;
    engine->subscribe(this, kEventFreezeStart, kSourceCooling, 0, "CoolingSubscriber::subscriber");
    subscribed_ = true;
}

void CoolingSubscriber::unsubscriber() {
    if (!subscribed_) return;
    if (IEventEngine* engine = eventEngine()) engine->unsubscribe(this, kEventFreezeStart, kSourceCooling, 0);
    subscribed_ = false;
}

void CoolingSubscriber::OnExecute(uint16_t eventId, uint8_t, uint32_t, const void* data, uint32_t length) {
    if (eventId != kEventFreezeStart) return;
    // The length is checked before any byte is read; the three fields below take the first 12 of
    // the 13 bytes.
    if (length != kFreezeStartLength || !data) {
        CTRL_LOG(kLogError, "nLen != sizeof(SEventFreezeStart_C)");
        return;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    CTRL_GUARDED("CoolingSubscriber::OnExecute", [bytes] {
        if (CoolingMgr* mgr = CoolingMgr::getInstancePtr())
            mgr->addCoolingObject(readU32(bytes), readU32(bytes + 4), readU32(bytes + 8));
    });
}

// --- CoolingMgr

CoolingMgr::CoolingMgr() = default;

CoolingMgr::~CoolingMgr() { release(); }

void CoolingMgr::start() {
    // A subscriber that exists is kept, so calling start again adds no second one but retries a
    // subscription that did not come about.
    if (!subscriber_) subscriber_ = new CoolingSubscriber;
    if (!subscriber_) {
        CTRL_LOG(kLogError, "CoolingMgr::start, out of memory: cool-downs are not followed");
        return;
    }
    subscriber_->subscriber();
}

void CoolingMgr::update() {
    for (ObjectMap& map : objects_) {
        for (auto& entry : map) entry.second->update();
    }
}

void CoolingMgr::release() {
    if (subscriber_) {
        // Unsubscribed before it is deleted, so the engine is not left with a pointer to a dead
        // sink.
        subscriber_->unsubscriber();
        delete subscriber_;
        subscriber_ = nullptr;
    }
    for (ObjectMap& map : objects_) {
        // The maps hold plain pointers; clearing them alone would leak the objects.
        for (auto& entry : map) delete entry.second;
        map.clear();
    }
}

void CoolingMgr::addCoolingObject(uint32_t type, uint32_t id, uint32_t duration) {
    // type indexes an array of six maps, so the check must come before the access.
    if (type >= kCoolingTypeCount) {
        CTRL_LOG(kLogError,
                 "CoolingMgr::addCoolingObject,param type is not in valid scope type:" << type << " id=" << id);
        return;
    }
    ObjectMap& map = objects_[type];
    CoolingObject* object = nullptr;
    auto found = map.find(id);
    if (found == map.end()) {
        object = new CoolingObject(id, type, duration);
        // Out of memory, for the object or its map node: this cool-down is not
        // kept, and the map holds nothing half made.
        if (!object || !CTRL_BEST_EFFORT("CoolingMgr::addCoolingObject", [&] { map.emplace(id, object); })) {
            if (!object) CTRL_LOG(kLogError, "CoolingMgr::addCoolingObject: out of memory");
            delete object;
            return;
        }
    } else {
        object = found->second;
        // A repeated start reuses the object: the new duration replaces the old one and start
        // counts again from zero.
        object->complete();
        object->setDuration(duration);
    }
    object->start();

    // The limit holds for each type's map by itself. One add removes at most 20 completed objects,
    // so 70 entries with 30 completed shrink to 50. The object just started is not completed and
    // survives.
    if (map.size() > purgeLimit_) {
        uint32_t left = kPurgeBatch;
        for (auto it = map.begin(); it != map.end() && left > 0;) {
            if (it->second->isCompleted()) {
                delete it->second;
                it = map.erase(it);
                --left;
            } else {
                ++it;
            }
        }
    }
}

bool CoolingMgr::isCompleted(uint32_t id, uint32_t type) const {
    if (type >= kCoolingTypeCount) {
        CTRL_LOG(kLogError, "CoolingMgr::isCompleted Param type is invalid! id=" << id << " type:" << type);
        return false;
    }
    auto found = objects_[type].find(id);
    // A purged cool-down is answered like one never started, so purging does not change the
    // result. Note the order id, type here, the reverse of addCoolingObject.
    if (found == objects_[type].end()) return true;
    return found->second->isCompleted();
}

bool CoolingMgr::getCoolingTime(uint32_t id, uint32_t type, uint32_t* duration, uint32_t* elapsed) const {
    if (type >= kCoolingTypeCount) {
        CTRL_LOG(kLogError, "CoolingMgr::getCoolingTime Param type is invalid! id=" << id << " type:" << type);
        return false;
    }
    auto found = objects_[type].find(id);
    if (found == objects_[type].end()) return false;
    // Read once, so the written time and the result agree. For a known id both values are written
    // even when it has finished; for an unknown id or a bad type they are left untouched. Either
    // pointer may be null.
    const uint32_t runFor = found->second->getElapsed();
    if (duration) *duration = found->second->getDuration();
    if (elapsed) *elapsed = runFor;
    return runFor != 0;
}

uint32_t CoolingMgr::objectCount(uint32_t type) const {
    // Counts completed objects too, as long as they have not been purged.
    return type < kCoolingTypeCount ? static_cast<uint32_t>(objects_[type].size()) : 0;
}
