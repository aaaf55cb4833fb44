// The cast bar: whether a bar is shown and the name of the skill being cast;
// a new cast calls the script function "ProgressBar_Update" and fires
// "OnProgressEnter", a shown bar closes with "OnProgressLeave".
#pragma once
#include <cstdint>
#include <string>
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class EventArgs;

class ProgressBarMgr : public qen::SingletonEx<ProgressBarMgr>, public ModuleAlloc {
public:
    ProgressBarMgr();
    ~ProgressBarMgr();
    ProgressBarMgr(const ProgressBarMgr&) = delete;
    ProgressBarMgr& operator=(const ProgressBarMgr&) = delete;

    // A cast began: value for the script, the skill {skillId, subId} names the
    // bar (skill id 0: no name). kind and extra have no effect.
    void start(uint32_t value, uint8_t kind, uint32_t extra, uint16_t skillId, uint16_t subId);
    // Closes a shown bar ("OnProgressLeave"); nothing when none is shown.
    void stop();
    // Shows the bar ("OnProgressEnter") when none is shown.
    void begin();
    // Called every frame by the game form; the bar has nothing to do per frame.
    void update() {}
    // The export StartProgress: no effect.
    void startProgress(uint32_t, std::string, uint32_t, bool) {}
    void fireDone(EventArgs& args);
    // Adds the cast bar's three events to the form manager's event set.
    void addEvent();
    // "ProgressBar_Update"(value as a 64-bit number, name).
    void scriptUpdate(uint32_t value, const std::string& name);

    bool isActive() const noexcept { return active_; }
    const std::string& getName() const noexcept { return name_; }
    uint32_t getValue() const noexcept { return value_; }
    uint32_t getStartTime() const noexcept { return startTime_; }

private:
    bool active_ = false;
    std::string name_;
    uint32_t value_ = 0;
    uint32_t startTime_ = 0;
};
