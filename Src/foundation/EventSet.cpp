// Keeps events by name and lets C++ code and Lua scripts subscribe to them and fire them.
// Subscribing creates a missing event and passes the slot on to Event::subscribe; a script
// subscription first wraps the named Lua function into such a slot. The set owns its events and
// gives them up through retire(), which deletes an idle event at once and a firing one when its
// walk ends.
#define CTRL_SOURCE "..\\Src\\EventSet"
#include "EventSet.h"

#include <exception>
#include "EventArgs.h"
#include "FailurePolicy.h"
#include "HostServices.h"
#include "Log.h"
#include "LuaFunctor.h"

namespace {
lua_State* hostLuaState() noexcept {
    ILuaEngine* engine = host::luaEngine();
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

// A copy starts with no events: the map holds owning raw pointers, and two sets sharing them would
// retire each event twice.
EventSet::EventSet(const EventSet&) : events_(), muted_(false) {}

// Assignment keeps the target's own events and subscriptions, for the same reason of ownership.
EventSet& EventSet::operator=(const EventSet&) { return *this; }

EventSet::~EventSet() { removeAllEvents(); }

Connection EventSet::subscribeEvent(const std::string& name, uint32_t group, const SubscriberSlot& slot) {
    return CTRL_GUARDED("EventSet::subscribeEvent", Connection(), [&] {
        Event* event = getEventObject(name, true);
        if (!event) {
            // No event took the slot over, so its functor is ended here. Once Event::subscribe is
            // called, that method ends it on failure.
            SubscriberSlot(slot).cleanup();
            return Connection();
        }
        return event->subscribe(group, slot);
    });
}

Connection EventSet::subscribeEvent(const std::string& name, const SubscriberSlot& slot) {
    return CTRL_GUARDED("EventSet::subscribeEvent", Connection(), [&] {
        Event* event = getEventObject(name, true);
        if (!event) {
            SubscriberSlot(slot).cleanup();
            return Connection();
        }
        return event->subscribe(slot);
    });
}

Connection EventSet::subscribeScriptedEvent(const std::string& name, uint32_t group, const std::string& functionName) {
    return CTRL_GUARDED("EventSet::subscribeScriptedEvent", Connection(), [&] {
        lua_State* state = hostLuaState();
        if (!state) return Connection();
        const SubscriberSlot slot = scriptSlot(state, functionName);
        // Tested before the name is looked up, so a failed binding does not leave an event without
        // subscribers in the map.
        if (!slot.connected()) return Connection();
        return subscribeEvent(name, group, slot);
    });
}

Connection EventSet::subscribeScriptedEvent(const std::string& name, const std::string& functionName) {
    return CTRL_GUARDED("EventSet::subscribeScriptedEvent", Connection(), [&] {
        lua_State* state = hostLuaState();
        if (!state) return Connection();
        const SubscriberSlot slot = scriptSlot(state, functionName);
        if (!slot.connected()) return Connection();
        return subscribeEvent(name, slot);
    });
}

void EventSet::fireEvent(const std::string& name, EventArgs& args, const std::string& /*eventNamespace*/) {
    // Event::operator() already contains what a single subscriber throws; this guard catches what
    // fails around it.
    CTRL_GUARDED("EventSet::fireEvent", [&] { fireEvent_impl(name, args); });
}

void EventSet::fireEvent_impl(const std::string& name, EventArgs& args) { fireNamed(name, args); }

Event* EventSet::addEvent(const std::string& name) {
    const auto found = events_.find(name);
    if (found != events_.end()) return found->second;
    Event* event = nullptr;
    try {
        event = new Event(name);
        if (!event) return nullptr;
        events_.emplace(name, event);
    } catch (...) {
        // Also reached when emplace throws: the map has not taken the event, so it is deleted
        // here. If new itself threw, the pointer is still null and delete does nothing. Answering
        // null lets subscribeEvent end the slot's functor.
        delete event;
        return nullptr;
    }
    return event;
}

void EventSet::removeEvent(const std::string& name) {
    const auto found = events_.find(name);
    if (found == events_.end()) return;
    Event* event = found->second;
    // The name is free at once, also while the event fires: it can be added
    // and subscribed anew from inside that fire.
    events_.erase(found);
    // Comes last, since it may delete the event and end functors whose code can call back into
    // this set.
    event->retire();
}

void EventSet::removeAllEvents() {
    // Ending a functor runs its destructor, which may come back to this set:
    // the walk goes over a map of its own.
    EventMap events;
    events.swap(events_);
    // An event whose fire is still on the stack outlives this loop and deletes itself afterwards.
    for (auto& entry : events) entry.second->retire();
}

bool EventSet::isEventPresent(const std::string& name) const { return events_.find(name) != events_.end(); }

Event* EventSet::getEventObject(const std::string& name, bool autoAdd) {
    const auto found = events_.find(name);
    if (found != events_.end()) return found->second;
    return autoAdd ? addEvent(name) : nullptr;
}
