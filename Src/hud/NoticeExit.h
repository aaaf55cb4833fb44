// Leaving the game with notices open: each entry's exit script runs, then the
// entries go. Shared by both notice lists.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "EventValue.h"
#include "ModuleAlloc.h"

// The scripts may change the list while it is walked: the walk goes over what
// was there when it began, and each removal looks its serial up again.
// `noExit` reports an entry without an exit script; `remove` takes a serial.
template <class Entries, class NoExit, class Remove>
void runExitScriptsThenRemove(const Entries& entries, NoExit noExit, Remove remove) {
    struct Exit {
        uint32_t serial;
        uint8_t exitFlag;
        std::string exitScript;
    };
    std::vector<Exit, ModuleAllocator<Exit>> present;
    present.reserve(entries.size());
    for (const auto& entry : entries) present.push_back({entry.serial, entry.exitFlag, entry.exitScript});
    for (const Exit& entry : present) {
        if (entry.exitFlag)
            callScriptFunction(entry.exitScript.c_str());
        else
            noExit();
    }
    for (const Exit& entry : present) remove(entry.serial);
}
