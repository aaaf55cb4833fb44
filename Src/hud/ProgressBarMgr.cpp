// Keeps the state of one cast bar and reports its changes to scripts. A cast goes through start,
// which finds the skill name, closes a bar still shown with stop, calls the script and opens the
// new bar with begin. active_ guards both stop and begin, so repeated calls fire no second event.
#define CTRL_SOURCE "..\\Src\\ProgressBarMgr"
#include "ProgressBarMgr.h"

#include "EventArgs.h"
#include "EventValue.h"
#include "FailurePolicy.h"
#include "FormManager.h"
#include "HostServices.h"
#include "Log.h"
#include "ScriptApi.h"
#include "XlsValue.h"
#include "morvek/Timer.h"

namespace {

constexpr uint32_t kSkillNameColumn = 1;

void fire(const char* name) {
    if (!gFormManager) return;
    EventArgs args;
    gFormManager->fireEvent(name, args);
}

}  // namespace

ProgressBarMgr::ProgressBarMgr() = default;

ProgressBarMgr::~ProgressBarMgr() = default;

void ProgressBarMgr::start(uint32_t value, uint8_t, uint32_t, uint16_t skillId, uint16_t subId) {
    std::string name;
    if (skillId != 0) {
        // Returning here, ahead of stop(), leaves a bar that is already shown untouched.
        ISkillClient* skills = host::skillClient();
        if (!skills) return;
        // Skill id in the low half, sub id in the high half: skill 10 with sub id 2 gives 10 + 2 *
        // 65536 = 131082.
        const uint32_t word = static_cast<uint32_t>(skillId) | (static_cast<uint32_t>(subId) << 16);
        if (const qen::XlsValue* cell = skills->getSkillField(word, kSkillNameColumn)) name = cell->getString();
    }
    // Closing the old bar lets begin() fire its event again. The new name waits in a local because
    // stop() clears name_.
    stop();
    value_ = value;
    scriptUpdate(value, name);
    name_ = name;
    begin();
}

void ProgressBarMgr::stop() {
    if (!active_) return;
    // Cleared before the event fires, so a handler that calls stop() again returns at once.
    active_ = false;
    name_.clear();
    fire("OnProgressLeave");
}

void ProgressBarMgr::begin() {
    if (active_) return;
    active_ = true;
    fire("OnProgressEnter");
    // On the host's client clock (0 before the host made its global), not the base library's tick.
    startTime_ = host::clientTime();
}

void ProgressBarMgr::fireDone(EventArgs& args) {
    if (gFormManager) gFormManager->fireEvent("OnProgresDone", args);
}

void ProgressBarMgr::addEvent() {
    if (gFormManager) {
        gFormManager->addEvent("OnProgressEnter");
        gFormManager->addEvent("OnProgressLeave");
        gFormManager->addEvent("OnProgresDone");
    }
    name_.clear();
}

void ProgressBarMgr::scriptUpdate(uint32_t value, const std::string& name) {
    if (!host::luaEngine()) return;
    EventValue values[2];
    values[0].setNumber(value, 0);
    values[1].setString(name.c_str());
    callScriptFunction("ProgressBar_Update", values, 2);
}

// --- the script API's cast bar entries

void StartProgress(uint32_t value, uint32_t kind, std::string text, bool flag) {
    CTRL_GUARDED("StartProgress", [&] {
        if (ProgressBarMgr* bar = ProgressBarMgr::getInstancePtr())
            bar->startProgress(value, std::move(text), kind, flag);
    });
}

void StopProgress() {
    CTRL_GUARDED("StopProgress", [] {
        if (ProgressBarMgr* bar = ProgressBarMgr::getInstancePtr()) bar->stop();
    });
}
