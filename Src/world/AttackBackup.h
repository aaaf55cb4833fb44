// The hero's attack orders and their hero events.
// Placeholder: only what the form manager already calls, with neutral results.
#pragma once
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class AttackBackup : public qen::SingletonEx<AttackBackup>, public ModuleAlloc {
public:
    AttackBackup();
    ~AttackBackup();
    AttackBackup(const AttackBackup&) = delete;
    AttackBackup& operator=(const AttackBackup&) = delete;

    // Subscribes the hero events (none yet); answers true.
    bool subscribe();
    void unsubscribe();
};
