// The application-notice list: notices without timing, shown by the GUI as
// one icon per notice id, with an optional script function run when the game
// is left.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

struct AppDidaEntry {
    uint32_t serial = 0;
    uint32_t id = 0;
    uint8_t firstFlag = 0;
    std::string firstText;
    uint8_t exitFlag = 0;
    std::string exitScript;
    uint8_t extra = 0;
    std::string text;
};

class AppDida : public qen::SingletonEx<AppDida>, public ModuleAlloc {
public:
    static constexpr uint32_t kLastSerial = 5000;

    AppDida();
    ~AppDida();
    AppDida(const AppDida&) = delete;
    AppDida& operator=(const AppDida&) = delete;

    // Adds "OnAddAppDida", "OnRemoveAppDida" and "OnOpenAppDidaDialog" (once).
    void create();
    // Returns the new entry's serial.
    uint32_t addAppDida(uint32_t id, const std::string& text, uint8_t firstFlag, const std::string& firstText,
                        uint8_t exitFlag, const std::string& exitScript, uint8_t extra);
    void removeAppDida(uint32_t serial);
    void closeAppDida(uint32_t serial);
    void clickAppDida(uint32_t id);
    bool hasAppDida(uint32_t id) const noexcept;
    void closeAll();
    void onExit();
    // Empties the list without events or scripts.
    void clear() noexcept;

    using EntryList = std::list<AppDidaEntry, ModuleAllocator<AppDidaEntry>>;
    const EntryList& entries() const noexcept { return entries_; }

private:
    bool eventsAdded_ = false;
    EntryList entries_;
    uint32_t nextSerial_ = 0;
};
