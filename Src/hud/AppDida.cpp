// Keeps notices in the order they were added and reports changes to the GUI through form manager
// events. Several entries may share an id: the add event goes out for the first of them, the
// remove event once the last is gone, and a click opens the newest. Entries are addressed by
// serial for removal and by id for clicks. Leaving the game runs an exit script and then empties
// the list.
#define CTRL_SOURCE "..\\Src\\AppDida"
#include "AppDida.h"

#include <utility>
#include <vector>

#include "EventArgs.h"
#include "EventValue.h"
#include "FailurePolicy.h"
#include "FormManager.h"
#include "Log.h"
#include "NoticeExit.h"

namespace {

// The list is changed before its events fire: a failed event is lost (and
// logged), the list stays whole.
void fireAppDida(const char* name, uint32_t kind, const AppDidaEntry* entry, uint32_t id, bool withText) noexcept {
    // entry is null for a removal, where the notice is already gone and the id is all that is left
    // to send. kind is 3 for opening a dialog and 0 otherwise.
    FormManager* manager = gFormManager;
    if (!manager) return;
    CTRL_BEST_EFFORT(name, [&] {
        EventDidaArgs args;
        args.u32_1 = kind;
        args.u32_2 = id;
        if (entry) {
            args.u32_4 = entry->serial;
            args.u8_2 = entry->extra;
        }
        if (entry && withText) args.string_1 = entry->text;
        manager->fireEvent(name, args);
    });
}

// The name is taken by value: the script may remove the entry it came from.
void callScript(const std::string name) noexcept { callScriptFunction(name.c_str()); }

}  // namespace

AppDida::AppDida() = default;

AppDida::~AppDida() {
    // An exception from the walk must not leave the destructor.
    CTRL_BEST_EFFORT("AppDida::~AppDida", [this] { closeAll(); });
}

void AppDida::create() {
    if (eventsAdded_) return;
    eventsAdded_ = true;
    if (FormManager* manager = gFormManager) {
        manager->addEvent("OnAddAppDida");
        manager->addEvent("OnRemoveAppDida");
        manager->addEvent("OnOpenAppDidaDialog");
    }
}

uint32_t AppDida::addAppDida(uint32_t id, const std::string& text, uint8_t firstFlag, const std::string& firstText,
                             uint8_t exitFlag, const std::string& exitScript, uint8_t extra) {
    // Asked before the push, because afterwards the new entry would itself be found and no add
    // event would go out.
    const bool idKnown = hasAppDida(id);
    AppDidaEntry entry;
    entry.serial = nextSerial_;
    entry.id = id;
    entry.firstFlag = firstFlag;
    entry.firstText = firstText;
    entry.exitFlag = exitFlag;
    entry.exitScript = exitScript;
    entry.extra = extra;
    entry.text = text;
    entries_.push_back(std::move(entry));
    const uint32_t serial = nextSerial_;
    // Serials start at 0, run to 5000 and go on at 1, so 0 is given out once.
    if (++nextSerial_ > kLastSerial) nextSerial_ = 1;
    if (!idKnown) {
        // Only id and text: the add event carries no serial.
        AppDidaEntry shown;
        shown.text = entries_.back().text;
        fireAppDida("OnAddAppDida", 0, &shown, id, true);
    }
    return serial;
}

void AppDida::removeAppDida(uint32_t serial) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->serial != serial) continue;
        // The id is saved because erase destroys the entry; the search for other entries with this
        // id needs it.
        const uint32_t id = it->id;
        entries_.erase(it);
        if (!hasAppDida(id)) fireAppDida("OnRemoveAppDida", 0, nullptr, id, false);
        return;
    }
}

void AppDida::closeAppDida(uint32_t serial) { removeAppDida(serial); }

void AppDida::clickAppDida(uint32_t id) {
    // Walks from the back so that the newest entry with this id is opened.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->id != id) continue;
        const AppDidaEntry opened = *it;
        fireAppDida("OnOpenAppDidaDialog", 3, &opened, opened.id, true);
        return;
    }
}

bool AppDida::hasAppDida(uint32_t id) const noexcept {
    for (const AppDidaEntry& entry : entries_) {
        if (entry.id == id) return true;
    }
    return false;
}

void AppDida::closeAll() {
    // Removal goes through removeAppDida by serial, so remove events still fire, unlike in clear.
    runExitScriptsThenRemove(
        entries_, [] { CTRL_LOG(kLogDebug, "nExitOrSmallExit=false"); },
        [this](uint32_t serial) { removeAppDida(serial); });
}

void AppDida::onExit() {
    // The first entry with an exit flag triggers the whole closing. The return is needed because
    // closeAll changes the list under this loop. With no flagged entry the list stays as it is.
    for (const AppDidaEntry& entry : entries_) {
        if (!entry.exitFlag) continue;
        callScript(entry.exitScript);
        closeAll();
        return;
    }
}

void AppDida::clear() noexcept { entries_.clear(); }
