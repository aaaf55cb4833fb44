// The notice list: short notices the host posts to the player, shown by the
// GUI as one icon per notice id. Entries can count down, run script functions
// when their buttons are used or the game is left, and expire on a 100 ms timer
// that runs while the game form is current.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"
#include "morvek/Timer.h"

struct DidaEntry {
    uint32_t serial = 0;
    uint32_t id = 0;
    uint32_t countdown = 0;  // ms; 0 switches the timer behaviour off
    uint32_t addedTime = 0;
    uint32_t openedTime = 0;  // 0 until clicked
    uint8_t closeFlag = 0;
    std::string closeScript;
    uint8_t countdownFlag = 0;
    std::string countdownScript;  // "default" or a script function
    uint8_t thirdFlag = 0;
    std::string thirdText;
    uint8_t exitFlag = 0;
    std::string exitScript;
    uint8_t extra = 0;
    std::string text;
    uint8_t origin = 0;  // 0: added with character-pointer texts, 1: with strings
};

class DidaMgr final : public qen::TimerHandler, public qen::SingletonEx<DidaMgr>, public ModuleAlloc {
public:
    static constexpr uint32_t kTimerId = 200;
    static constexpr uint32_t kTimerIntervalMs = 100;
    static constexpr uint32_t kLastSerial = 5000;

    DidaMgr();
    ~DidaMgr();
    DidaMgr(const DidaMgr&) = delete;
    DidaMgr& operator=(const DidaMgr&) = delete;

    // Adds "OnAddDida", "OnRemoveDida" and "OnOpenDidaDialog" (once).
    void create();
    // Both return the new entry's serial.
    uint32_t addDida(uint32_t id, const char* text, uint8_t closeFlag, const char* closeScript, uint8_t countdownFlag,
                     const char* countdownScript, uint8_t thirdFlag, const char* thirdText, uint8_t exitFlag,
                     const char* exitScript, uint32_t countdown, uint8_t extra);
    uint32_t addDida(uint32_t id, const std::string& text, uint8_t closeFlag, const std::string& closeScript,
                     uint8_t countdownFlag, const std::string& countdownScript, uint8_t thirdFlag,
                     const std::string& thirdText, uint8_t exitFlag, const std::string& exitScript, uint32_t countdown,
                     uint8_t extra);
    void removeDida(uint32_t serial);
    void closeDida(uint32_t serial);
    void closeButton(uint32_t serial);
    void clickDida(uint32_t id);
    bool hasDida(uint32_t id) const noexcept;
    void startTimer() noexcept;
    void clearAll();
    void onExit();

    // qen::TimerHandler
    void OnTimer(uint32_t timerId) override;

    using EntryList = std::list<DidaEntry, ModuleAllocator<DidaEntry>>;
    const EntryList& entries() const noexcept { return entries_; }
    bool timerRunning() const noexcept { return timerId_ != 0; }

private:
    uint32_t append(DidaEntry&& entry);
    void stopTimer() noexcept;
    EntryList::iterator findSerial(uint32_t serial) noexcept;
    // Runs one tick's work for the entry; true when the tick ends with it.
    bool tickEntry(uint32_t serial, uint32_t now);

    bool eventsAdded_ = false;
    EntryList entries_;
    uint32_t nextSerial_ = 0;
    uint32_t timerId_ = 0;
};
