// Automatic targeting and the monster black list.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class AutoSelectTarget : public qen::Singleton<AutoSelectTarget, 1>, public ModuleAlloc {
public:
    AutoSelectTarget();
    ~AutoSelectTarget();
    AutoSelectTarget(const AutoSelectTarget&) = delete;
    AutoSelectTarget& operator=(const AutoSelectTarget&) = delete;

    // Will pick the next target automatically, once per frame.
    void update() {}

    using BlackList = std::set<int64_t, std::less<int64_t>, ModuleAllocator<int64_t>>;
    const BlackList& getBlackList() const noexcept { return blackList_; }
    bool isBlackListed(int64_t entityId) const { return blackList_.count(entityId) != 0; }

private:
    BlackList blackList_;
};
