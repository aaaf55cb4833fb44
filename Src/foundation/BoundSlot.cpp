#define CTRL_SOURCE "..\\Src\\BoundSlot"
#include "EventArgs.h"
#include "EventSet.h"

SlotFunctorBase::~SlotFunctorBase() = default;

// ---------------------------------------------------------------- SubscriberSlot

void SubscriberSlot::cleanup() noexcept {
    delete functor_;
    functor_ = nullptr;
}

bool SubscriberSlot::operator()(const EventArgs& args) const { return functor_ ? (*functor_)(args) : false; }

// ---------------------------------------------------------------- BoundSlot

BoundSlot::BoundSlot(uint32_t group, const SubscriberSlot& subscriber, Event& event)
    : group_(group), subscriber_(new SubscriberSlot(subscriber)), event_(&event) {}

BoundSlot::~BoundSlot() {
    disconnect();
    delete dying_;
    delete subscriber_;
}

bool BoundSlot::connected() const noexcept { return subscriber_ != nullptr && subscriber_->connected(); }

void BoundSlot::endFunctor() noexcept {
    if (!connected()) return;
    if (running_ == 0) {
        subscriber_->cleanup();
        return;
    }
    // A subscriber that ends its own subscription is still running: its
    // functor goes when the call returns (Event::operator()).
    dying_ = subscriber_->functor_;
    subscriber_->functor_ = nullptr;
}

void BoundSlot::disconnect() noexcept {
    endFunctor();
    if (event_) {
        // Leaving the event may drop its reference, the last one when no
        // handle is held elsewhere: nothing of this object is touched after.
        Event* event = event_;
        event_ = nullptr;
        event->unsubscribe(*this);
    }
}

// ---------------------------------------------------------------- RefCounted<BoundSlot>

RefCounted<BoundSlot>::RefCounted(BoundSlot* object) noexcept : object_(object), count_(nullptr) {
    if (!object_) return;
    void* memory = qen::allocate(sizeof(uint32_t));
    if (!memory) {
        // Without a count nobody could release it: it goes at once.
        delete object_;
        object_ = nullptr;
        return;
    }
    count_ = new (memory) uint32_t(1);
}

RefCounted<BoundSlot>::RefCounted(const RefCounted& other) noexcept : object_(other.object_), count_(other.count_) {
    addRef();
}

RefCounted<BoundSlot>::~RefCounted() {
    if (object_) release();
}

RefCounted<BoundSlot>& RefCounted<BoundSlot>::operator=(const RefCounted& other) noexcept {
    if (object_ == other.object_) return *this;
    BoundSlot* object = other.object_;
    uint32_t* count = other.count_;
    if (object_) release();
    object_ = object;
    count_ = count;
    addRef();
    return *this;
}

void RefCounted<BoundSlot>::addRef() noexcept {
    if (count_) ++*count_;
}

void RefCounted<BoundSlot>::release() noexcept {
    BoundSlot* object = object_;
    uint32_t* count = count_;
    object_ = nullptr;
    count_ = nullptr;
    if (count && --*count == 0) {
        delete object;
        qen::deallocate(count);
    }
}
