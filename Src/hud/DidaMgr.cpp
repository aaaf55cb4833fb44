// Keeps notices that can run out and drives them from a repeating timer. Both ways of adding fill
// an entry and pass it to append, which stamps time and serial and announces an id that was not
// yet listed. Each tick compares the entries with the client clock and opens a dialog or runs a
// script for those whose time is up. Scripts and event handlers may change the list, so code that
// continues after one looks entries up again by serial or works on copies. Adding a notice does
// not start the timer; startTimer does.
#define CTRL_SOURCE "..\\Src\\DidaMgr"
#include "DidaMgr.h"

#include <utility>
#include <vector>

#include "EventArgs.h"
#include "EventValue.h"
#include "FailurePolicy.h"
#include "FormManager.h"
#include "HostServices.h"
#include "Log.h"
#include "NoticeExit.h"

namespace {

// As a countdown script this word selects the built-in reaction in tickEntry instead of a script
// function of that name.
constexpr const char* kDefaultScript = "default";

// The list is changed before its events fire: a failed event is lost (and
// logged), the list stays whole.
void fireDida(const char* name, EventDidaArgs& args) noexcept {
    FormManager* manager = gFormManager;
    if (!manager) return;
    CTRL_BEST_EFFORT(name, [manager, name, &args] { manager->fireEvent(name, args); });
}

void fireIdEvent(const char* name, uint32_t id, const std::string* text) noexcept {
    // Filling the arguments copies a string and may throw, so it has to happen inside the guard of
    // this noexcept function.
    CTRL_BEST_EFFORT(name, [name, id, text] {
        EventDidaArgs args;
        args.u32_2 = id;
        if (text) args.string_1 = *text;
        fireDida(name, args);
    });
}

// A click passes kind 3, clicked 1 and the entry's extra byte; a countdown that ran out passes
// kind 4 and zeros.
void fireOpenDialog(const DidaEntry& entry, uint32_t kind, uint32_t clicked, uint8_t extra) noexcept {
    CTRL_BEST_EFFORT("OnOpenDidaDialog", [&] {
        EventDidaArgs args;
        args.u32_1 = kind;
        args.u32_2 = entry.id;
        args.u32_3 = clicked;
        args.u32_4 = entry.serial;
        args.string_1 = entry.text;
        args.u8_1 = entry.origin;
        args.u8_2 = extra;
        fireDida("OnOpenDidaDialog", args);
    });
}

// The name is taken by value: the script may remove the entry it came from.
void callScript(const std::string name) noexcept { callScriptFunction(name.c_str()); }

// Building a std::string from a null pointer is undefined, so an absent text becomes an empty one.
std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

DidaMgr::DidaMgr() = default;

DidaMgr::~DidaMgr() {
    // The timer goes first whatever the walk below meets.
    stopTimer();
    // Exit scripts and removals run during destruction; an exception from them must not get out.
    CTRL_BEST_EFFORT("DidaMgr::~DidaMgr", [this] { clearAll(); });
}

void DidaMgr::create() {
    if (eventsAdded_) return;
    eventsAdded_ = true;
    if (FormManager* manager = gFormManager) {
        manager->addEvent("OnAddDida");
        manager->addEvent("OnRemoveDida");
        manager->addEvent("OnOpenDidaDialog");
    }
}

uint32_t DidaMgr::append(DidaEntry&& entry) {
    // Looked up before the push, since afterwards the new entry would match its own id.
    const bool idKnown = hasDida(entry.id);
    entry.addedTime = host::clientTime();
    // Zero marks a notice that has not been opened; clickDida sets the time.
    entry.openedTime = 0;
    entry.serial = nextSerial_;
    entries_.push_back(std::move(entry));
    // Kept in a local, because the counter moves on before the return and a handler of the add
    // event may add further notices.
    const uint32_t serial = nextSerial_;
    if (++nextSerial_ > kLastSerial) nextSerial_ = 1;
    if (!idKnown) {
        const DidaEntry& added = entries_.back();
        fireIdEvent("OnAddDida", added.id, &added.text);
    }
    return serial;
}

uint32_t DidaMgr::addDida(uint32_t id, const char* text, uint8_t closeFlag, const char* closeScript,
                          uint8_t countdownFlag, const char* countdownScript, uint8_t thirdFlag, const char* thirdText,
                          uint8_t exitFlag, const char* exitScript, uint32_t countdown, uint8_t extra) {
    DidaEntry entry;
    entry.id = id;
    entry.countdown = countdown;
    entry.closeFlag = closeFlag;
    entry.closeScript = textOf(closeScript);
    entry.countdownFlag = countdownFlag;
    entry.countdownScript = textOf(countdownScript);
    entry.thirdFlag = thirdFlag;
    entry.thirdText = textOf(thirdText);
    entry.exitFlag = exitFlag;
    entry.exitScript = textOf(exitScript);
    entry.extra = extra;
    entry.text = textOf(text);
    // The origin tells the two overloads apart: 0 for this one, 1 for the one taking std::string.
    // It goes out with the dialog event.
    entry.origin = 0;
    return append(std::move(entry));
}

uint32_t DidaMgr::addDida(uint32_t id, const std::string& text, uint8_t closeFlag, const std::string& closeScript,
                          uint8_t countdownFlag, const std::string& countdownScript, uint8_t thirdFlag,
                          const std::string& thirdText, uint8_t exitFlag, const std::string& exitScript,
                          uint32_t countdown, uint8_t extra) {
    DidaEntry entry;
    entry.id = id;
    entry.countdown = countdown;
    entry.closeFlag = closeFlag;
    entry.closeScript = closeScript;
    entry.countdownFlag = countdownFlag;
    entry.countdownScript = countdownScript;
    entry.thirdFlag = thirdFlag;
    entry.thirdText = thirdText;
    entry.exitFlag = exitFlag;
    entry.exitScript = exitScript;
    entry.extra = extra;
    entry.text = text;
    entry.origin = 1;
    return append(std::move(entry));
}

DidaMgr::EntryList::iterator DidaMgr::findSerial(uint32_t serial) noexcept {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->serial == serial) return it;
    }
    return entries_.end();
}

void DidaMgr::removeDida(uint32_t serial) {
    const auto found = findSerial(serial);
    // An unknown serial is ignored, so removing a notice that a script has already removed does no
    // harm.
    if (found == entries_.end()) return;
    const uint32_t id = found->id;
    entries_.erase(found);
    // While another entry shares the id, no remove event is sent.
    if (!hasDida(id)) fireIdEvent("OnRemoveDida", id, nullptr);
}

void DidaMgr::closeDida(uint32_t serial) { removeDida(serial); }

void DidaMgr::closeButton(uint32_t serial) {
    const auto found = findSerial(serial);
    if (found == entries_.end()) return;
    // The script runs while the notice is still listed and may remove it. The iterator is
    // therefore not used afterwards, and removal searches again by serial. closeDida removes
    // without running this script.
    if (found->closeFlag) callScript(found->closeScript);
    removeDida(serial);
}

void DidaMgr::clickDida(uint32_t id) {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->id != id) continue;
        // Set on the listed entry before the copy is taken. For a notice without the countdown
        // flag, tickEntry measures from this time, so another click starts the wait afresh.
        it->openedTime = host::clientTime();
        const DidaEntry opened = *it;
        fireOpenDialog(opened, 3, 1, opened.extra);
        return;
    }
}

bool DidaMgr::hasDida(uint32_t id) const noexcept {
    for (const DidaEntry& entry : entries_) {
        if (entry.id == id) return true;
    }
    return false;
}

void DidaMgr::startTimer() noexcept {
    // A non-zero id means the timer is running. If there is no timer axis or SetTimer fails it
    // stays 0, and a later call can try again.
    if (timerId_ != 0) return;
    qen::TimerAxis* timers = host::timerAxis();
    if (!timers) return;
    if (timers->SetTimer(kTimerId, kTimerIntervalMs, this, qen::kTimerEndless, "DidaMgr")) timerId_ = kTimerId;
}

void DidaMgr::stopTimer() noexcept {
    if (timerId_ == 0) return;
    if (qen::TimerAxis* timers = host::timerAxis()) timers->KillTimer(timerId_, this);
    // Cleared even when the timer axis is already gone, so that startTimer can set the timer
    // again.
    timerId_ = 0;
}

void DidaMgr::clearAll() {
    // Stopped before the walk and not restarted here; notices added later count down after another
    // startTimer.
    stopTimer();
    runExitScriptsThenRemove(
        entries_, [] { CTRL_LOG(kLogDebug, "nExitOrSmallExit=false"); },
        [this](uint32_t serial) { removeDida(serial); });
}

void DidaMgr::onExit() {
    // The first entry with an exit flag runs its script and then has the whole list cleared. The
    // return must follow, because clearAll removes entries this loop stands on. Without such an
    // entry, list and timer stay as they are.
    for (const DidaEntry& entry : entries_) {
        if (entry.exitFlag) {
            callScript(entry.exitScript);
            clearAll();
            return;
        }
        CTRL_LOG(kLogDebug, "nExitOrSmallExit: " << static_cast<uint32_t>(entry.exitFlag));
    }
}

// A true result ends the tick's walk, so at most one flagged countdown is handled per tick and the
// others wait for the next.
bool DidaMgr::tickEntry(uint32_t serial, uint32_t now) {
    const auto found = findSerial(serial);
    if (found == entries_.end()) return false;
    const DidaEntry& entry = *found;
    if (entry.countdownFlag) {
        // A countdown of 0 does not run out. Added at 100 with a countdown of 30, a notice is
        // still waiting at 129 and is due at 130.
        if (entry.countdown == 0 || now - entry.addedTime < entry.countdown) return false;
        if (entry.countdownScript == kDefaultScript) {
            // The copy keeps the data valid if a handler removes the notice. This branch leaves
            // the entry in the list, unlike the script branch.
            const DidaEntry expired = entry;
            fireOpenDialog(expired, 4, 0, 0);
        } else {
            // The script may remove the entry, which would leave the reference dangling; the log
            // line below therefore needs its own copy of the name.
            const std::string script = entry.countdownScript;
            callScript(script);
            CTRL_LOG(kLogDebug, "nStartCountDownLua" << script);
            removeDida(serial);
        }
        return true;
    }
    // Without the countdown flag the wait begins at opening, so an unopened notice does not run
    // out. The entry is not removed here, and the walk goes on to the next one.
    if (entry.openedTime != 0 && entry.countdown > 0 && now - entry.openedTime >= entry.countdown) {
        callScript(entry.countdownScript == kDefaultScript ? std::string("Dida_OnCloseClick") : entry.countdownScript);
    }
    return false;
}

void DidaMgr::OnTimer(uint32_t timerId) {
    if (timerId != kTimerId) return;
    // Without memory for this tick's walk the next tick tries again.
    CTRL_GUARDED("DidaMgr::OnTimer", [this] {
        // One reading of the clock serves the whole walk, however long the scripts take.
        const uint32_t now = host::clientTime();
        // By serial: a script run for one entry may remove it or others.
        std::vector<uint32_t, ModuleAllocator<uint32_t>> serials;
        serials.reserve(entries_.size());
        for (const DidaEntry& entry : entries_) serials.push_back(entry.serial);
        for (uint32_t serial : serials) {
            // A serial whose notice has gone meanwhile gives false and is passed over.
            if (tickEntry(serial, now)) break;
        }
    });
}
