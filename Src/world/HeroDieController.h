// The hero-death watch.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class HeroDieController : public qen::Singleton<HeroDieController, 1>, public ModuleAlloc {
public:
    HeroDieController();
    ~HeroDieController();
    HeroDieController(const HeroDieController&) = delete;
    HeroDieController& operator=(const HeroDieController&) = delete;

    // Will watch for the hero's death, once per frame.
    void update() {}
};
