// Named events with grouped subscribers: the bridge that carries typed
// argument objects to the GUI scripts.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include "Export.h"
#include "ModuleAlloc.h"

class EventArgs;
class Event;
class BoundSlot;

// An abstract callable held by a subscription.
class CTRL_API SlotFunctorBase : public ModuleAlloc {
public:
    virtual ~SlotFunctorBase();
    virtual bool operator()(const EventArgs& args) = 0;
};

// Wraps a copy of a functor object (LuaFunctor, or any callable with
// bool operator()(const EventArgs&)).
template <class T>
class FunctorCopySlot : public SlotFunctorBase {
public:
    explicit FunctorCopySlot(const T& functor) : functor_(functor) {}
    bool operator()(const EventArgs& args) override { return functor_(args); }

private:
    T functor_;
};

// The subscriber handle, passed by value. Copies share the functor; the
// handle's destructor does not delete it.
class CTRL_API SubscriberSlot : public ModuleAlloc {
public:
    SubscriberSlot() noexcept : functor_(nullptr) {}
    // Takes ownership of a functor made with module allocation (null allowed).
    explicit SubscriberSlot(SlotFunctorBase* functor) noexcept : functor_(functor) {}
    template <class T>
    static SubscriberSlot fromFunctor(const T& functor) {
        return SubscriberSlot(new FunctorCopySlot<T>(functor));
    }
    ~SubscriberSlot() = default;

    bool connected() const noexcept { return functor_ != nullptr; }
    void cleanup() noexcept;
    bool operator()(const EventArgs& args) const;

private:
    friend class BoundSlot;
    SlotFunctorBase* functor_;
};

template <class T>
class RefCounted;

// The connection handle that every subscribe returns.
template <>
class CTRL_API RefCounted<BoundSlot> {
public:
    RefCounted() noexcept : object_(nullptr), count_(nullptr) {}
    explicit RefCounted(BoundSlot* object) noexcept;
    RefCounted(const RefCounted& other) noexcept;
    ~RefCounted();
    RefCounted& operator=(const RefCounted& other) noexcept;

    BoundSlot* operator->() const noexcept { return object_; }
    BoundSlot& operator*() const noexcept { return *object_; }
    bool isValid() const noexcept { return object_ != nullptr; }
    bool operator!=(const RefCounted& other) const noexcept { return object_ != other.object_; }
    bool operator==(const RefCounted& other) const noexcept { return object_ == other.object_; }

private:
    void addRef() noexcept;
    void release() noexcept;

    BoundSlot* object_;
    uint32_t* count_;  // shared by all copies, null when object_ is null
};

using Connection = RefCounted<BoundSlot>;

// An event's subscriptions: ascending group, equal groups in the order of
// subscription.
using EventSlotMap =
    std::multimap<uint32_t, Connection, std::less<uint32_t>, ModuleAllocator<std::pair<const uint32_t, Connection>>>;

// Members that only the event system itself calls: not part of the exports.
#define CTRL_EVENT_INTERNAL CTRL_DLL_LOCAL

// One subscription.
class CTRL_API BoundSlot : public ModuleAlloc {
public:
    BoundSlot(uint32_t group, const SubscriberSlot& subscriber, Event& event);
    ~BoundSlot();
    BoundSlot(const BoundSlot&) = delete;
    BoundSlot& operator=(const BoundSlot&) = delete;

    bool connected() const noexcept;
    void disconnect() noexcept;
    bool operator==(const BoundSlot& other) const noexcept { return subscriber_ == other.subscriber_; }
    bool operator!=(const BoundSlot& other) const noexcept { return !(*this == other); }

    uint32_t group() const noexcept { return group_; }
    const SubscriberSlot* subscriber() const noexcept { return subscriber_; }
    Event* event() const noexcept { return event_; }

private:
    friend class Event;
    // Ends the functor: at once, or when its call in progress returns.
    CTRL_EVENT_INTERNAL void endFunctor() noexcept;

    uint32_t group_;
    SubscriberSlot* subscriber_;  // owned heap copy
    Event* event_;                // null once detached
    uint64_t serial_ = 0;         // order of subscription within its event
    // Its own entry in the event's map, so that leaving the event needs no
    // search; meaningful while event_ is set.
    EventSlotMap::iterator position_{};
    // Calls of the functor in progress. A functor whose subscription ends
    // while it runs waits in dying_ until its call has returned.
    uint32_t running_ = 0;
    SlotFunctorBase* dying_ = nullptr;
};

constexpr uint32_t kUngrouped = 0xFFFFFFFFu;

class CTRL_API Event : public ModuleAlloc {
public:
    explicit Event(const std::string& name);
    ~Event();

    const std::string& getName() const noexcept { return name_; }
    Connection subscribe(const SubscriberSlot& slot);
    Connection subscribe(uint32_t group, const SubscriberSlot& slot);
    void operator()(EventArgs& args);

    // Number of live subscriptions (diagnostics and tests).
    std::size_t subscriberCount() const noexcept { return slots_.size() - ended_; }

private:
    friend class BoundSlot;
    friend class EventSet;
    Event(const Event&);
    Event& operator=(const Event&);
    void unsubscribe(const BoundSlot& slot) noexcept;

    // Leaves its set: deleted now, or, while it fires, detached at once and
    // deleted when the outermost fire returns.
    CTRL_EVENT_INTERNAL void retire() noexcept;
    // Detaches every subscription and ends its functor.
    CTRL_EVENT_INTERNAL void detachAll() noexcept;
    // Erases the entries of subscriptions that ended during a fire.
    CTRL_EVENT_INTERNAL void sweep() noexcept;

    using SlotMap = EventSlotMap;
    SlotMap slots_;
    std::string name_;
    // Serial of the next subscription; a fire runs only the subscriptions
    // older than the serial it started with.
    uint64_t nextSerial_ = 0;
    // A fire walks the map while its subscribers may end subscriptions or
    // remove the event: entries stay until the outermost fire returns.
    uint32_t firing_ = 0;   // fires in progress, nested ones included
    uint32_t ended_ = 0;    // entries of ended subscriptions awaiting the sweep
    bool retired_ = false;  // removed from its set during a fire
};

// The event map's lookup takes a name as any string view, so a fire by a
// character-pointer name builds no string. The hash is the standard one of
// the text, the same as std::hash<std::string> gives.
struct EventNameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

#if defined(__GLIBCXX__)
// As for std::hash<std::string>: the map keeps each name's hash and compares
// names without hashing while it holds few of them.
template <>
struct std::__is_fast_hash<EventNameHash> : std::false_type {};
#endif

class CTRL_API EventSet {
public:
    using EventMap = std::unordered_map<std::string, Event*, EventNameHash, std::equal_to<>,
                                        ModuleAllocator<std::pair<const std::string, Event*>>>;

    class ConstBaseIterator {
    public:
        ConstBaseIterator(EventMap::const_iterator begin, EventMap::const_iterator end)
            : current_(begin), first_(begin), end_(end) {}
        bool isAtEnd() const { return current_ == end_; }
        void toStart() { current_ = first_; }
        ConstBaseIterator& operator++() {
            if (current_ != end_) ++current_;
            return *this;
        }
        const std::string& getCurrentKey() const { return current_->first; }
        Event* getCurrentValue() const { return current_->second; }

    private:
        EventMap::const_iterator current_, first_, end_;
    };

    EventSet();
    virtual ~EventSet();

    virtual Connection subscribeEvent(const std::string& name, uint32_t group, const SubscriberSlot& slot);
    virtual Connection subscribeEvent(const std::string& name, const SubscriberSlot& slot);
    // Late-bound Lua function by (possibly dotted) global name.
    virtual Connection subscribeScriptedEvent(const std::string& name, uint32_t group, const std::string& functionName);
    virtual Connection subscribeScriptedEvent(const std::string& name, const std::string& functionName);
    virtual void fireEvent(const std::string& name, EventArgs& args, const std::string& eventNamespace = "");
    // The same fire for a literal or other character-pointer name, without
    // building a string (a null name fires nothing). Not virtual: it does not
    // pass through an override of the slot above.
    void fireEvent(const char* name, EventArgs& args) {
        if (name) fireNamed(std::string_view(name), args);
    }

    Event* addEvent(const std::string& name);
    void removeEvent(const std::string& name);
    void removeAllEvents();
    bool isEventPresent(const std::string& name) const;
    bool isMuted() const noexcept { return muted_; }
    void setMutedState(bool muted) noexcept { muted_ = muted; }
    ConstBaseIterator getIterator() const { return ConstBaseIterator(events_.begin(), events_.end()); }

protected:
    EventSet(const EventSet&);
    EventSet& operator=(const EventSet&);
    Event* getEventObject(const std::string& name, bool autoAdd);
    void fireEvent_impl(const std::string& name, EventArgs& args);

private:
    // The one fire by name: the lookup without a string built, the mute, the
    // call. Inline, so the character-pointer fire needs no export of its own.
    void fireNamed(std::string_view name, EventArgs& args) {
        if (muted_) return;
        const auto found = events_.find(name);
        // The fire may remove the event or end this set: neither is touched after.
        if (found != events_.end()) (*found->second)(args);
    }

    EventMap events_;
    bool muted_;
};

#undef CTRL_EVENT_INTERNAL
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(RefCounted<BoundSlot>) == 8, "object pointer, count pointer");
static_assert(sizeof(SubscriberSlot) == 4, "one functor pointer");
#endif
