// The hero's one current target.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include <cstdint>
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class TargetorMgr : public qen::SingletonEx<TargetorMgr>, public ModuleAlloc {
public:
    TargetorMgr();
    ~TargetorMgr();
    TargetorMgr(const TargetorMgr&) = delete;
    TargetorMgr& operator=(const TargetorMgr&) = delete;

    // The current target's 64-bit id, 0 for none.
    const int64_t& getTarget() const noexcept { return target_; }

private:
    int64_t target_ = 0;
};
