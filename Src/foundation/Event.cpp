#define CTRL_SOURCE "..\\Src\\Event"
#include <exception>
#include "EventArgs.h"
#include "EventSet.h"

Event::Event(const std::string& name) : name_(name) {}

Event::Event(const Event&) : ModuleAlloc(), slots_(), name_() {}

Event& Event::operator=(const Event&) { return *this; }

Event::~Event() {
    // Handles held elsewhere stay valid but lead nowhere: detach every
    // subscription and end its functor before the map lets go.
    for (auto& entry : slots_) {
        BoundSlot* bound = entry.second.operator->();
        if (!bound) continue;
        bound->event_ = nullptr;
        if (bound->subscriber_) bound->subscriber_->cleanup();
    }
    slots_.clear();
}

Connection Event::subscribe(const SubscriberSlot& slot) { return subscribe(kUngrouped, slot); }

Connection Event::subscribe(uint32_t group, const SubscriberSlot& slot) {
    // The functor is ours from here on: every failure ends it, so nothing leaks.
    BoundSlot* bound = new BoundSlot(group, slot, *this);
    if (!bound) {
        SubscriberSlot(slot).cleanup();
        return Connection();
    }
    if (!bound->subscriber_) {
        bound->event_ = nullptr;
        delete bound;
        SubscriberSlot(slot).cleanup();
        return Connection();
    }
    bound->serial_ = nextSerial_++;
    Connection handle(bound);  // on failure it has ended the subscription
    if (!handle.isValid()) return Connection();
    try {
        slots_.emplace(group, handle);
    } catch (const std::exception&) {
        bound->event_ = nullptr;
        return Connection();
    }
    return handle;
}

void Event::operator()(EventArgs& args) {
    // A subscription made by a subscriber while this fire runs waits for the
    // next fire. Map iterators survive insertion, so the walk goes on.
    const uint64_t limit = nextSerial_;
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
        BoundSlot* bound = it->second.operator->();
        if (!bound || bound->serial_ >= limit || !bound->subscriber_) continue;
        const bool before = args.handled;
        bool result = false;
        try {
            result = (*bound->subscriber_)(args);
        } catch (const std::exception&) {
            result = false;
        }
        args.handled = before || result;
    }
}

void Event::unsubscribe(const BoundSlot& slot) noexcept {
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
        if (it->second.isValid() && *it->second == slot) {
            slots_.erase(it);
            return;
        }
    }
}
