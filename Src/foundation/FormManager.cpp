// Owns the forms, switches between them and passes the host's frame calls to the current one.
// Switches go through switchTo, which leaves the old form, enters the new one and may then raise a
// progress marker in the config file. Two fields track the position: state_ is the id last
// switched to and answers the state queries, current_ is the form being driven. The account's
// actor list and the timer for the return to actor selection are kept here too.
#define CTRL_SOURCE "..\\Src\\FormManager"
#include "FormManager.h"

#include "Actor.h"
#include "EventValue.h"
#include "FailurePolicy.h"
#include "FormBase.h"
#include "HostServices.h"
#include "Log.h"
#include "morvek/Application.h"
#include "morvek/IniFile.h"
#include "qengui/WindowManager.h"

FormManager* gFormManager = nullptr;
uintptr_t gAppContextHandle = 0;

namespace {
const char* const kConfigFile = "config.ini";
const char* const kPingWindow = "Root/BottomBar/StaticImagePingShow";

}  // namespace

// ---------------------------------------------------------------- lifecycle

FormManager::FormManager() noexcept
    : state_(kNoState), current_(nullptr), actorList_(nullptr), returnTimerId_(0), returnTimerArmed_(false) {
    // A handle of 0 means not saved yet: without an application now, a later manager tries again,
    // while a saved handle is kept.
    if (gAppContextHandle == 0) {
        if (qen::Application* app = qen::getApplication()) gAppContextHandle = app->getContextHandle();
    }
}

// The list holds raw pointers, so this deletes neither the forms nor the actor list; deleteForm
// and releaseActorList have to run first.
FormManager::~FormManager() = default;

void FormManager::appendForm(FormBase* form) noexcept {
    if (!form) return;
    // No room in the list: the form is left out without a word, as a form
    // whose allocation failed is.
    if (!CTRL_SILENT([this, form] { forms_.push_back(form); })) delete form;
}

// Takes the first form with this id off the list and clears current_ before the delete, so code
// run by the form's destructor cannot find it here. onLeave is not called; that is the job of
// leaveCurrentForm, beforehand.
void FormManager::deleteForm(uint32_t formId) noexcept {
    for (auto it = forms_.begin(); it != forms_.end(); ++it) {
        if ((*it)->getFormId() != formId) continue;
        FormBase* form = *it;
        forms_.erase(it);
        if (current_ == form) current_ = nullptr;
        delete form;
        return;
    }
}

void FormManager::leaveCurrentForm() {
    if (!current_) return;
    current_->onLeave();
    current_ = nullptr;
}

void FormManager::killReturnTimer() noexcept {
    if (!returnTimerArmed_) return;
    if (qen::TimerAxis* timers = host::timerAxis()) timers->KillTimer(returnTimerId_, this);
    returnTimerArmed_ = false;
}

// ---------------------------------------------------------------- switching

void FormManager::switchTo(uint32_t formId) {
    // Compares with current_ rather than state_, so after leaveCurrentForm the same form can be
    // entered again.
    if (current_ && current_->getFormId() == formId) return;
    // Set ahead of onLeave and onEnter, so a state query made from either already answers for the
    // new form.
    state_ = formId;
    FormBase* next = findForm(formId);
    if (!next) return;
    if (current_) current_->onLeave();
    current_ = next;
    current_->onEnter();
    // The marker values are ranks of progress, not form ids: kSelectActorForm is 1 but raises 4.
    // This follows onEnter, so a form that throws while entering raises nothing.
    switch (formId) {
        case kLoginForm:
            raiseLatestState(2, 0);
            break;
        case kCreateActorForm:
            raiseLatestState(3, 0);
            break;
        case kSelectActorForm:
            // An empty list does not count. The list may also arrive after the form was entered,
            // so setActorList makes the same check.
            if (actorList_ && actorList_->getActorNum() > 0) raiseLatestState(4, 0);
            break;
        case kGameForm:
            raiseLatestState(5, 1);
            break;
        default:
            break;
    }
}

FormBase* FormManager::findForm(uint32_t formId) const noexcept {
    for (FormBase* form : forms_) {
        if (form->getFormId() == formId) return form;
    }
    return nullptr;
}

void FormManager::raiseLatestState(uint32_t value, uint32_t flag) noexcept {
    // The marker is progress information only: the switch goes on without it.
    CTRL_BEST_EFFORT("FormManager::raiseLatestState", [value, flag] {
        qen::IniFile config(kConfigFile);
        // Unsigned: a stored negative value reads as very large and is never raised.
        const uint32_t stored = static_cast<uint32_t>(config.getInt("App", "LatestState", 0));
        // The marker only goes up: with 3 stored, a return to login (2) stops here, while the game
        // form (5) writes 5 and reports with flag 1.
        if (stored >= value) return;
        config.setInt("App", "LatestState", static_cast<int32_t>(value));
        if (IClientGlobal* global = host::global()) global->reportClientStage(flag, "");
    });
}

void FormManager::switchToLoginForm() {
    // The guard sits in these wrappers, not in switchTo, so a direct caller of switchTo gets
    // whatever onLeave or onEnter throws.
    CTRL_GUARDED("FormManager::switchToLoginForm", [this] { switchTo(kLoginForm); });
}
void FormManager::switchToUnLockForm() {
    CTRL_GUARDED("FormManager::switchToUnLockForm", [this] { switchTo(kUnLockForm); });
}
void FormManager::switchToMatrixCardForm() {
    CTRL_GUARDED("FormManager::switchToMatrixCardForm", [this] { switchTo(kMatrixCardForm); });
}
void FormManager::switchToSelectActorForm() {
    CTRL_GUARDED("FormManager::switchToSelectActorForm", [this] { switchTo(kSelectActorForm); });
}
void FormManager::switchToCreateActorForm() {
    CTRL_GUARDED("FormManager::switchToCreateActorForm", [this] { switchTo(kCreateActorForm); });
}
void FormManager::switchToProgressForm() {
    CTRL_GUARDED("FormManager::switchToProgressForm", [this] { switchTo(kProgressForm); });
}
void FormManager::switchToGameForm() {
    CTRL_GUARDED("FormManager::switchToGameForm", [this] { switchTo(kGameForm); });
}

// ---------------------------------------------------------------- frames

void FormManager::update() {
    CTRL_GUARDED("FormManager::update", [this] {
        if (current_) current_->update();
    });
}

void FormManager::reserved2() {}

void FormManager::render(qen::IRenderSystem* renderSystem) {
    // Two steps: a form that fails to draw its frame still leaves the ping shown.
    CTRL_BEST_EFFORT("FormManager::render", [this, renderSystem] {
        if (current_) current_->render(renderSystem);
    });
    CTRL_BEST_EFFORT("FormManager::render ping", [] {
        if (!qengui::WindowManager::getSingleton().isWindowPresent(kPingWindow)) return;
        INetStatus* status = host::netStatus();
        EventValue ping;
        // Without a status service the ping is shown as 0.
        ping.setNumber(status ? status->getPing() : 0, 0);
        callScriptFunction("OnBottomBar_PingShow", &ping, 1);
    });
}

void FormManager::getHoverText(qen::TextString* out) {
    CTRL_GUARDED("FormManager::getHoverText", [this, out] {
        if (current_) current_->getHoverText(out);
    });
}

// ---------------------------------------------------------------- queries

bool FormManager::isInGame() { return state_ == kGameForm; }
bool FormManager::isInLogin() { return state_ == kLoginForm; }
bool FormManager::isInSelectActor() { return state_ == kSelectActorForm; }
bool FormManager::isInCreateActor() { return state_ == kCreateActorForm; }

// ---------------------------------------------------------------- game requests

bool FormManager::requestExitGame() {
    return CTRL_GUARDED("FormManager::requestExitGame", false, [this] {
        // Asks the current form, not state_. The true below means the script function was called,
        // not that the game is already closing.
        if (!current_ || current_->getFormId() != kGameForm) return false;
        callScriptFunction("_System_ExitGame_", nullptr, 0);
        return true;
    });
}

void FormManager::formatShareText(int32_t kind, uint32_t a, uint32_t b, uint32_t c) {}

// ---------------------------------------------------------------- actor list

void FormManager::setActorList(const void* body, uint32_t length) {
    if (!actorList_) {
        actorList_ = new Actor(body, length, 0);
        if (!actorList_) {
            CTRL_LOG(kLogError, "FormManager::setActorList: out of memory, no actor list");
            return;
        }
    } else {
        // Refills the existing object, so a pointer taken from getActorList stays valid across
        // messages until releaseActorList.
        actorList_->reset(body, length);
    }
    if (state_ == kSelectActorForm && actorList_ && actorList_->getActorNum() > 0) raiseLatestState(4, 0);
}

void FormManager::releaseActorList() noexcept {
    delete actorList_;
    actorList_ = nullptr;
}

void FormManager::setSelectedActor(const uint32_t& index) {
    if (actorList_) actorList_->select(index);
}

const void* FormManager::getActorTable() const noexcept { return actorList_ ? actorList_->getActorTable() : nullptr; }

// ---------------------------------------------------------------- return timer

// Called by the forms (and the export ToSelectActor, which guards itself).
void FormManager::delayToSelectActor() {
    returnTimerId_ = kReturnTimerId;
    qen::TimerAxis* timers = host::timerAxis();
    if (!timers) return;
    // An endless timer goes on until it is killed; returnTimerArmed_ records that, and
    // killReturnTimer does nothing while it is false.
    timers->SetTimer(returnTimerId_, kReturnDelayMs, this, qen::kTimerEndless, nullptr);
    returnTimerArmed_ = true;
}
