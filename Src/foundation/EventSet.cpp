#define CTRL_SOURCE "..\\Src\\EventSet"
#include "EventSet.h"

#include <exception>
#include "EventArgs.h"
#include "Log.h"
#include "LuaFunctor.h"
#include "client/IClientGlobal.h"

namespace {
lua_State* hostLuaState() noexcept {
    IClientGlobal* global = qen::getClientGlobal();
    if (!global) return nullptr;
    ILuaEngine* engine = global->getLuaEngine();
    return engine ? engine->getLuaState() : nullptr;
}

// A subscriber handle around a late-bound copy of the named function, or an
// unconnected one when the copy could not be made.
SubscriberSlot scriptSlot(lua_State* state, const std::string& functionName) {
    try {
        const LuaFunctor functor(state, functionName, LuaFunctor::kNoRef);
        return SubscriberSlot::fromFunctor(functor);
    } catch (const std::exception&) {
        return SubscriberSlot();
    }
}
}  // namespace

EventSet::EventSet() : muted_(false) {}

EventSet::EventSet(const EventSet&) : events_(), muted_(false) {}

EventSet& EventSet::operator=(const EventSet&) { return *this; }

EventSet::~EventSet() { removeAllEvents(); }

Connection EventSet::subscribeEvent(const std::string& name, uint32_t group, const SubscriberSlot& slot) {
    Event* event = getEventObject(name, true);
    if (!event) {
        SubscriberSlot(slot).cleanup();
        return Connection();
    }
    return event->subscribe(group, slot);
}

Connection EventSet::subscribeEvent(const std::string& name, const SubscriberSlot& slot) {
    Event* event = getEventObject(name, true);
    if (!event) {
        SubscriberSlot(slot).cleanup();
        return Connection();
    }
    return event->subscribe(slot);
}

Connection EventSet::subscribeScriptedEvent(const std::string& name, uint32_t group, const std::string& functionName) {
    lua_State* state = hostLuaState();
    if (!state) return Connection();
    const SubscriberSlot slot = scriptSlot(state, functionName);
    if (!slot.connected()) return Connection();
    return subscribeEvent(name, group, slot);
}

Connection EventSet::subscribeScriptedEvent(const std::string& name, const std::string& functionName) {
    lua_State* state = hostLuaState();
    if (!state) return Connection();
    const SubscriberSlot slot = scriptSlot(state, functionName);
    if (!slot.connected()) return Connection();
    return subscribeEvent(name, slot);
}

void EventSet::fireEvent(const std::string& name, EventArgs& args, const std::string& /*eventNamespace*/) {
    fireEvent_impl(name, args);
}

void EventSet::fireEvent_impl(const std::string& name, EventArgs& args) {
    Event* event = getEventObject(name, false);
    if (!event || muted_) return;
    (*event)(args);
}

Event* EventSet::addEvent(const std::string& name) {
    const auto found = events_.find(name);
    if (found != events_.end()) return found->second;
    Event* event = nullptr;
    try {
        event = new Event(name);
        if (!event) return nullptr;
        events_.emplace(name, event);
    } catch (const std::exception&) {
        delete event;
        return nullptr;
    }
    return event;
}

void EventSet::removeEvent(const std::string& name) {
    const auto found = events_.find(name);
    if (found == events_.end()) return;
    Event* event = found->second;
    events_.erase(found);
    delete event;
}

void EventSet::removeAllEvents() {
    for (auto& entry : events_) delete entry.second;
    events_.clear();
}

bool EventSet::isEventPresent(const std::string& name) const { return events_.find(name) != events_.end(); }

Event* EventSet::getEventObject(const std::string& name, bool autoAdd) {
    const auto found = events_.find(name);
    if (found != events_.end()) return found->second;
    return autoAdd ? addEvent(name) : nullptr;
}
