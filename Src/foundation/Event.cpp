#define CTRL_SOURCE "..\\Src\\Event"
#include <exception>
#include "EventArgs.h"
#include "EventSet.h"
#include "FailurePolicy.h"

Event::Event(const std::string& name) : name_(name) {}

Event::Event(const Event&) : ModuleAlloc(), slots_(), name_() {}

Event& Event::operator=(const Event&) { return *this; }

Event::~Event() {
    // Handles held elsewhere stay valid but lead nowhere: detach every
    // subscription and end its functor before the map lets go.
    detachAll();
    slots_.clear();
}

void Event::detachAll() noexcept {
    for (auto& entry : slots_) {
        BoundSlot* bound = entry.second.operator->();
        if (!bound || bound->event_ != this) continue;
        bound->event_ = nullptr;
        bound->endFunctor();
    }
}

void Event::retire() noexcept {
    if (firing_ == 0) {
        delete this;
        return;
    }
    // Its subscribers still to come in the walk must not run, and their
    // handles show the subscription ended now; the object itself is still
    // under the walk.
    detachAll();
    retired_ = true;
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
        bound->position_ = slots_.emplace(group, handle);
    } catch (const std::exception&) {
        bound->event_ = nullptr;
        return Connection();
    }
    return handle;
}

void Event::operator()(EventArgs& args) {
    // A subscription made by a subscriber while this fire runs waits for the
    // next fire; map iterators survive insertion. Nothing is erased while a
    // fire walks: a subscription that ends meanwhile only stops running, and
    // an event removed meanwhile stops the walk.
    const uint64_t limit = nextSerial_;
    ++firing_;
    for (auto it = slots_.begin(); it != slots_.end() && !retired_; ++it) {
        BoundSlot* bound = it->second.operator->();
        if (!bound || bound->event_ != this || bound->serial_ >= limit) continue;
        if (!bound->subscriber_ || !bound->subscriber_->connected()) continue;  // ended meanwhile
        const bool before = args.handled;
        bool result = false;
        ++bound->running_;
        CTRL_BEST_EFFORT("Event::operator() subscriber", [&] { result = (*bound->subscriber_)(args); });
        if (--bound->running_ == 0 && bound->dying_) {
            delete bound->dying_;
            bound->dying_ = nullptr;
        }
        args.handled = before || result;
    }
    if (--firing_ != 0) return;
    if (retired_) {
        delete this;
        return;
    }
    if (ended_ != 0) sweep();
}

void Event::sweep() noexcept {
    ended_ = 0;
    for (auto it = slots_.begin(); it != slots_.end();) {
        const BoundSlot* bound = it->second.operator->();
        if (!bound || bound->event_ != this)
            it = slots_.erase(it);
        else
            ++it;
    }
}

void Event::unsubscribe(const BoundSlot& slot) noexcept {
    if (firing_ != 0) {
        ++ended_;
        return;
    }
    // A slot whose subscription failed before it was entered has no entry;
    // an entered one leaves through its own entry (it is called only while
    // the slot is attached here). Erasing may drop the last reference of the
    // slot: it is not touched after.
    const SlotMap::iterator position = slot.position_;
    if (position == SlotMap::iterator()) return;
    slots_.erase(position);
}
