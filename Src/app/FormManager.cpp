// The form manager's operations that reach the features above the foundation:
// the entry, creation and release (the composition's table), and the host's
// slots that forward to a login-side, world or HUD manager.
#define CTRL_SOURCE "..\\Src\\FormManager"
#include "FormManager.h"

#include "AppDida.h"
#include "AttackBackup.h"
#include "AutoSelectTarget.h"
#include "Composition.h"
#include "DidaMgr.h"
#include "FailurePolicy.h"
#include "FormBase.h"
#include "GameForm.h"
#include "GatewayClient.h"
#include "HostServices.h"
#include "PingReplyer.h"
#include "SkillApi.h"
#include "TargetorMgr.h"

// ---------------------------------------------------------------- entry

extern "C" CTRL_API IFormManager* CreateFormManager() {
    return CTRL_GUARDED("CreateFormManager", static_cast<IFormManager*>(nullptr), []() -> IFormManager* {
        // Creation and the features behind it work through the host's services, so without the
        // host nothing is allocated.
        if (!host::global()) return nullptr;
        FormManager* manager = new FormManager;
        if (!manager) {
            CTRL_LOG(kLogError, CTRL_W("CreateFormManager 内存分配错误!"));
            return nullptr;
        }
        // Set before anything else runs: the forms' constructors add their
        // events to it.
        gFormManager = manager;
        // A step that fails outright ends the creation as a table that did not load.
        bool created = false;
        if (!CTRL_BEST_EFFORT("FormManager::create", [manager, &created] { created = manager->create(); }))
            created = false;
        if (!created) {
            // Cleans up a creation that stopped half way. If the table at creation rank 36 does
            // not load, ranks 37 to 39 never run, yet release still walks all its own ranks from 0
            // to 35; managers that were never made are skipped there. The call also deletes the
            // manager, so the pointer must not be used after it.
            manager->release();
            CTRL_LOG(kLogError, CTRL_W("CreateFormManager 加载失败!"));
            return nullptr;
        }
        return manager;
    });
}

// ---------------------------------------------------------------- lifecycle

bool FormManager::create() { return Composition::create(*this); }

// The order matters. The composition's steps still need this object, to kill the return timer, let
// the current form leave and delete the forms, so they run first. The global is cleared before the
// delete, so code reached from the destructor finds no form manager. Nothing may touch a member
// after the last line.
void FormManager::release() {
    Composition::release(*this);
    gFormManager = nullptr;
    delete this;
}

void FormManager::closeCurrentForm() {
    CTRL_GUARDED("FormManager::closeCurrentForm", [this] {
        if (current_) current_->release();
        // Cleared once the form has been released, so that OnTimer and a second close see no
        // current form. A second close still repeats the two steps below.
        current_ = nullptr;
        if (AttackBackup* backup = AttackBackup::getInstancePtr()) backup->unsubscribe();
        // Only a client that exists can have run: none is made just to stop it.
        if (GatewayClient* gateway = GatewayClient::getInstancePtr()) gateway->stop();
    });
}

// ---------------------------------------------------------------- queries

uint32_t FormManager::getPingValue() {
    // 0 is also the answer when there is no ping replyer, so it does not prove a measured value.
    return CTRL_GUARDED("FormManager::getPingValue", 0u, []() -> uint32_t {
        PingReplyer* ping = PingReplyer::getInstancePtr();
        return ping ? ping->getLastValue() : 0;
    });
}

bool FormManager::isMonsterBlackListed(int64_t entityId) {
    return CTRL_GUARDED("FormManager::isMonsterBlackListed", false, [entityId] {
        // Unlike the other lookups here, this one makes the object when it is absent. The
        // composition lists it as made on first use, so it outlives the form manager's release and
        // ends only with an unload. If it cannot be made, no monster counts as blacklisted.
        AutoSelectTarget* select = AutoSelectTarget::getInstancePtrCreate();
        if (!select) CTRL_LOG(kLogError, "FormManager::isMonsterBlackListed: out of memory for the target picker");
        return select ? select->isBlackListed(entityId) : false;
    });
}

// ---------------------------------------------------------------- notices

uint32_t FormManager::addDida(uint32_t type, const char* t1, uint8_t f1, const char* t2, uint8_t f2, const char* t3,
                              uint8_t f3, const char* t4, uint8_t f4, const char* t5, uint32_t time) {
    return CTRL_GUARDED("FormManager::addDida", 0u, [&]() -> uint32_t {
        DidaMgr* dida = DidaMgr::getInstancePtr();
        // The first text stands alone, and after it each flag goes with the text that follows: f1
        // with t2, up to f4 with t5. This overload has no final flag of its own and always passes
        // true, which arrives as 1.
        return dida ? dida->addDida(type, t1, f1, t2, f2, t3, f3, t4, f4, t5, time, true) : 0;
    });
}

uint32_t FormManager::addDida(uint32_t type, const std::string& t1, uint8_t f1, const std::string& t2, uint8_t f2,
                              const std::string& t3, uint8_t f3, const std::string& t4, uint8_t f4,
                              const std::string& t5, uint32_t time, uint8_t flag) {
    return CTRL_GUARDED("FormManager::addDida", 0u, [&]() -> uint32_t {
        DidaMgr* dida = DidaMgr::getInstancePtr();
        // Same pairing as above, but the caller chooses the last flag. A result of 0 means that no
        // notice was added.
        return dida ? dida->addDida(type, t1, f1, t2, f2, t3, f3, t4, f4, t5, time, flag) : 0;
    });
}

void FormManager::removeDida(uint32_t serial) {
    CTRL_GUARDED("FormManager::removeDida", [serial] {
        if (DidaMgr* dida = DidaMgr::getInstancePtr()) dida->removeDida(serial);
    });
}

void FormManager::onDidaExit() {
    CTRL_GUARDED("FormManager::onDidaExit", [] {
        if (DidaMgr* dida = DidaMgr::getInstancePtr()) dida->onExit();
    });
}

uint32_t FormManager::addAppDida(uint32_t type, const std::string& t1, uint8_t f1, const std::string& t2, uint8_t f2,
                                 const std::string& t3, uint8_t f3) {
    return CTRL_GUARDED("FormManager::addAppDida", 0u, [&]() -> uint32_t {
        AppDida* dida = AppDida::getInstancePtr();
        // Shorter than a DidaMgr notice: f1 goes with t2 and f2 with t3, while f3 has no text and
        // arrives as the list's extra value. There is no countdown.
        return dida ? dida->addAppDida(type, t1, f1, t2, f2, t3, f3) : 0;
    });
}

void FormManager::removeAppDida(uint32_t serial) {
    CTRL_GUARDED("FormManager::removeAppDida", [serial] {
        if (AppDida* dida = AppDida::getInstancePtr()) dida->removeAppDida(serial);
    });
}

void FormManager::onAppDidaExit() {
    CTRL_GUARDED("FormManager::onAppDidaExit", [] {
        if (AppDida* dida = AppDida::getInstancePtr()) dida->onExit();
    });
}

void FormManager::clearAppDida() {
    CTRL_GUARDED("FormManager::clearAppDida", [] {
        if (AppDida* dida = AppDida::getInstancePtr()) dida->clear();
    });
}

// ---------------------------------------------------------------- game requests

void FormManager::useSkill(const uint16_t* skillId, const uint16_t* subId) {
    // A null pointer from the host would be read: checked before anything else.
    CTRL_ASSERT(skillId && subId, return);
    CTRL_GUARDED("FormManager::useSkill", [skillId, subId] {
        TargetorMgr* targets = TargetorMgr::getInstancePtr();
        // Without a target manager the skill is still requested, with 0 as its target.
        const int64_t target = targets ? targets->getTarget() : 0;
        UseSkillBySkilID(SkillId(*skillId, *subId), target, 0);
    });
}

// ---------------------------------------------------------------- return timer

void FormManager::OnTimer(uint32_t timerId) {
    CTRL_GUARDED("FormManager::OnTimer", [this] {
        // Whatever id it was given: the return timer fires once.
        if (qen::TimerAxis* timers = host::timerAxis()) timers->KillTimer(returnTimerId_, this);
        // Dropped before the form is looked at, so the timer counts as no longer armed even when
        // the current form has changed in the meantime.
        returnTimerArmed_ = false;
        // The form id stands for the type check that static_cast does not make. If another form,
        // or none, is current when the timer fires, no return to the actor selection is requested.
        if (current_ && current_->getFormId() == kGameForm)
            static_cast<GameForm*>(current_)->requestBackToSelectActor();
    });
}
