#define CTRL_SOURCE "..\\Src\\ShowRoomManager"
#include "ShowRoomManager.h"

#include <algorithm>
#include <new>
#include "FailurePolicy.h"
#include "Log.h"

namespace {
// The protected constructor is reachable from a derived class only.
struct ProcessShowRoomManager final : ShowRoomManager {};

ProcessShowRoomManager& processInstance() {
    static ProcessShowRoomManager instance;
    return instance;
}

}  // namespace

void forgetShowRooms() noexcept { processInstance().clear(); }

ShowRoomManager& ShowRoomManager::Instance() { return processInstance(); }

ShowRoomManager* getShowRoomManager() { return &ShowRoomManager::Instance(); }

ShowRoomManager::ShowRoomManager() = default;

ShowRoomManager::~ShowRoomManager() = default;

ShowRoomManager::ShowRoomManager(const ShowRoomManager& other) : ModuleAlloc() {
    // Out of memory: the copy is left empty.
    if (!CTRL_BEST_EFFORT("ShowRoomManager copy", [this, &other] { rooms_ = other.rooms_; })) rooms_.clear();
}

ShowRoomManager& ShowRoomManager::operator=(const ShowRoomManager& other) {
    if (this == &other) return *this;
    // Built aside: out of memory, the list is kept.
    CTRL_BEST_EFFORT("ShowRoomManager assignment", [this, &other] {
        std::vector<IShowRoom*, ModuleAllocator<IShowRoom*>> copy(other.rooms_);
        rooms_.swap(copy);
    });
    return *this;
}

void ShowRoomManager::add(IShowRoom* room) {
    CTRL_BEST_EFFORT("ShowRoomManager::add", [this, room] { rooms_.push_back(room); });
}

void ShowRoomManager::remove(IShowRoom* room) {
    rooms_.erase(std::remove(rooms_.begin(), rooms_.end(), room), rooms_.end());
}

// By index, so that an entry taken away meanwhile cannot leave a stale iterator.
void ShowRoomManager::update() {
    for (size_t i = 0; i < rooms_.size(); ++i)
        if (IShowRoom* room = rooms_[i]) room->update();
}

void ShowRoomManager::render() {
    for (size_t i = 0; i < rooms_.size(); ++i)
        if (IShowRoom* room = rooms_[i]) room->render();
}

void ShowRoomManager::clear() noexcept {
    std::vector<IShowRoom*, ModuleAllocator<IShowRoom*>> none;
    rooms_.swap(none);
}
