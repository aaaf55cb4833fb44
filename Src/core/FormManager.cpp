// Builds, switches and tears down the login and game screens for the host, and passes the host's
// calls on to the managers behind them. CreateFormManager makes one FormManager, whose create()
// allocates managers and forms and loads two tables; release() deletes them and then the object
// itself. In between, switchTo() maintains current_ and state_, and the frame calls go to
// current_. Managers are reached through their class's instance pointer, so calls to a missing one
// do nothing or give a neutral value. Much of the host-facing work runs inside guarded(), which
// swallows exceptions.
#define CTRL_SOURCE "..\\Src\\FormManager"
#include "core/FormManager.h"

#include "EventValue.h"
#include "api/AppDida.h"
#include "api/CoolingMgr.h"
#include "api/DidaMgr.h"
#include "api/MinimapMgr.h"
#include "api/ProgressBarMgr.h"
#include "api/SkillApi.h"
#include "api/TooltipMgr.h"
#include "api/UIDSaverMgr.h"
#include "api/UIDataMgr.h"
#include "client/IClientGlobal.h"
#include "core/AssistData2Manger.h"
#include "core/AssistDataManger.h"
#include "core/DefaultConnectionHandler.h"
#include "core/FormBase.h"
#include "core/Log.h"
#include "core/NpcVisitTable.h"
#include "core/PreRenderSink.h"
#include "login/Actor.h"
#include "login/CreateActorForm.h"
#include "login/GatewayClient.h"
#include "login/LoginForm.h"
#include "login/MatrixCardForm.h"
#include "login/PingReplyer.h"
#include "login/ProgressForm.h"
#include "login/SelectActorForm.h"
#include "login/UnLockForm.h"
#include "morvek/Application.h"
#include "morvek/ClientGlobal.h"
#include "morvek/IniFile.h"
#include "qengui/WindowManager.h"
#include "world/AttackBackup.h"
#include "world/AutoFarmManager.h"
#include "world/AutoSelectTarget.h"
#include "world/CloseToPlayerMgr.h"
#include "world/CommandMgr.h"
#include "world/GameForm.h"
#include "world/MouseCursorStateMgr.h"
#include "world/NPCTurningManager.h"
#include "world/PressMove.h"
#include "world/SeekTileData.h"
#include "world/TargetorMgr.h"
#include "world/TaskSessionForm.h"
#include "world/VisitPersonHelperMgr.h"
#include "world/VisitorFactory.h"

// Set by CreateFormManager before create() runs and cleared by release(); resetProcessState uses
// it to find a manager still alive.
FormManager* gFormManager = nullptr;
// Outlives a single FormManager: the first one to find it zero fills it in, and resetProcessState
// puts it back to zero.
uintptr_t gAppContextHandle = 0;

namespace {
const char* const kConfigFile = "config.ini";
const char* const kPingWindow = "Root/BottomBar/StaticImagePingShow";

// Runs one host-facing operation; nothing thrown inside leaves the library.
template <class F, class R>
R guarded(F&& f, R fallback) noexcept {
    // R comes from the fallback argument, and the result of f is converted to it. That is why
    // callers returning uint32_t pass 0u: a plain 0 would make R an int.
    try {
        return f();
    } catch (...) {
        return fallback;
    }
}
template <class F>
void guarded(F&& f) noexcept {
    try {
        f();
    } catch (...) {
    }
}

template <class T>
void deleteInstance() noexcept {
    // Deleting a null pointer does nothing, so a manager that was never allocated needs no check.
    delete T::getInstancePtr();
}
}  // namespace

// ---------------------------------------------------------------- entry

extern "C" CTRL_API IFormManager* CreateFormManager() {
    try {
        // Without the client interface nothing is built and the host gets null.
        if (!qen::getClientGlobal()) return nullptr;
        FormManager* manager = new FormManager;
        if (!manager) {
            CTRL_LOG(kLogError, CTRL_W("CreateFormManager 内存分配错误!"));
            return nullptr;
        }
        // Published before create(), so code run by the managers and forms during creation can
        // already reach the manager.
        gFormManager = manager;
        bool created = false;
        try {
            created = manager->create();
        } catch (...) {
            // An exception counts as a plain failure, so both ways of failing reach the same
            // release below.
            created = false;
        }
        if (!created) {
            // release() copes with a half-built object: it deletes whatever create() managed to
            // allocate and ends in delete this, so manager must not be used afterwards.
            manager->release();
            CTRL_LOG(kLogError, CTRL_W("CreateFormManager 加载失败!"));
            return nullptr;
        }
        return manager;
    } catch (...) {
        return nullptr;
    }
}

// ---------------------------------------------------------------- lifecycle

FormManager::FormManager() noexcept
    : state_(kNoState), current_(nullptr), actorList_(nullptr), returnTimerId_(0), returnTimerArmed_(false) {
    // A handle captured earlier in the process is kept; a second FormManager does not read it
    // again.
    if (gAppContextHandle == 0) {
        if (qen::Application* app = qen::getApplication()) gAppContextHandle = app->getContextHandle();
    }
}

FormManager::~FormManager() = default;

// Works in a fixed order: managers, forms, the managers' own create(), tables, then subscriptions.
// A false return leaves everything allocated so far in place, and CreateFormManager clears it
// through release().
bool FormManager::create() {
    // Managers register themselves as their class's instance; release finds
    // them there. A failed allocation leaves that manager out.
    new MouseCursorStateMgr;
    new ProgressBarMgr;
    new CommandMgr;
    new CoolingMgr;
    new TaskSessionForm;
    new TargetorMgr;
    new MinimapMgr;
    new DidaMgr;
    new CloseToPlayerMgr;
    new UIDSaverMgr;
    new AutoFarmManager;
    new VisitPersonHelperMgr;
    new TooltipMgr;
    new NPCTurningManager;
    new UIDataMgr;
    new PressMove;
    new PingReplyer;
    new VisitorFactory;
    new DefaultConnectionHandler;
    new AssistDataManger;
    new AssistData2Manger;
    new AttackBackup;
    new PreRenderSink;
    new SeekTileData;
    new SpecialVistData;
    new AppDida;

    // The forms, in list order; one that cannot be allocated is left out.
    auto addForm = [this](FormBase* form) {
        if (!form) return;
        try {
            // The list owns the form from here. If growing the list throws, nobody else holds the
            // pointer, so the form is deleted in the handler.
            forms_.push_back(form);
        } catch (...) {
            delete form;
        }
    };
    addForm(new LoginForm);
    addForm(new SelectActorForm);
    addForm(new ProgressForm);
    addForm(new GameForm);
    addForm(new CreateActorForm);
    addForm(new MatrixCardForm);
    addForm(new UnLockForm);

    // These run once the managers and forms have been allocated, so they can look up the others'
    // instances.
    if (DidaMgr* dida = DidaMgr::getInstancePtr()) dida->create();
    if (AppDida* appDida = AppDida::getInstancePtr()) appDida->create();
    if (PingReplyer* ping = PingReplyer::getInstancePtr()) ping->create();

    // Either table failing ends creation, before the attack backup subscribes or the render filter
    // is installed.
    if (!loadTable("Scp\\AssistData.csv", AssistDataManger::getInstancePtr())) return false;
    if (!loadTable("Scp\\AssistData2.csv", AssistData2Manger::getInstancePtr())) return false;

    if (AttackBackup* backup = AttackBackup::getInstancePtr()) backup->subscribe();

    IClientGlobal* global = qen::getClientGlobal();
    IVisualManager* visuals = global ? global->getVisualManager() : nullptr;
    if (visuals) {
        PreRenderSink* sink = PreRenderSink::getInstancePtr();
        // With no sink object this sets null, which removes whatever filter the visual manager
        // had.
        visuals->setPreRenderSink(sink ? static_cast<IPreRenderSink*>(sink) : nullptr);
    }
    return true;
}

// Returns true only when the engine, the sink and the load itself are all good. A null table
// pointer stays null when converted to the sink base, so the check below catches it.
bool FormManager::loadTable(const char* fileName, qen::ISchemeUpdateSink* sink) noexcept {
    IClientGlobal* global = qen::getClientGlobal();
    ISchemeEngine* engine = global ? global->getSchemeEngine() : nullptr;
    // Without its table object (allocation failed) the table cannot load either.
    if (!engine || !sink || !engine->load(fileName, sink, true)) {
        CTRL_LOG(kLogError, "LoadScheme: '" << fileName << "' failed");
        return false;
    }
    return true;
}

// Takes things down in dependency order: timer, current form, all forms, actor list, managers,
// then the object itself. Forms go before managers so that their onLeave and destructors can still
// find the managers' instances.
void FormManager::release() {
    guarded([this] {
        if (returnTimerArmed_) {
            if (IClientGlobal* global = qen::getClientGlobal()) {
                // The timer holds this as its receiver and would fire into a deleted object if it
                // stayed armed.
                if (qen::TimerAxis* timers = global->getTimerAxis()) timers->KillTimer(returnTimerId_, this);
            }
            returnTimerArmed_ = false;
        }
        if (current_) {
            FormBase* leaving = current_;
            try {
                // Caught separately so that a form failing to leave does not prevent current_ from
                // being cleared.
                leaving->onLeave();
            } catch (...) {
            }
            current_ = nullptr;
        }
    });
    for (FormBase* form : forms_) delete form;
    forms_.clear();
    releaseActorList();
    deleteManagers();
    // Cleared before the delete, so the global never points at a destroyed manager.
    gFormManager = nullptr;
    // Requires an object made with new; after this line no member may be touched.
    delete this;
}

// create() keeps no pointers to the managers, so each class allocated there needs its own entry
// here or it leaks.
void FormManager::deleteManagers() noexcept {
    deleteInstance<MouseCursorStateMgr>();
    deleteInstance<ProgressBarMgr>();
    deleteInstance<CommandMgr>();
    deleteInstance<CoolingMgr>();
    deleteInstance<TaskSessionForm>();
    deleteInstance<TargetorMgr>();
    deleteInstance<MinimapMgr>();
    deleteInstance<DidaMgr>();
    deleteInstance<CloseToPlayerMgr>();
    deleteInstance<UIDSaverMgr>();
    deleteInstance<AutoFarmManager>();
    deleteInstance<VisitPersonHelperMgr>();
    deleteInstance<TooltipMgr>();
    deleteInstance<NPCTurningManager>();
    deleteInstance<UIDataMgr>();
    deleteInstance<PressMove>();
    deleteInstance<PingReplyer>();
    deleteInstance<VisitorFactory>();
    deleteInstance<DefaultConnectionHandler>();
    deleteInstance<SeekTileData>();
    deleteInstance<AssistDataManger>();
    deleteInstance<AssistData2Manger>();
    deleteInstance<AttackBackup>();
    // The visual manager must not keep calling a deleted filter.
    if (PreRenderSink* sink = PreRenderSink::getInstancePtr()) {
        if (IClientGlobal* global = qen::getClientGlobal()) {
            if (IVisualManager* visuals = global->getVisualManager()) {
                // If another filter has been installed in the meantime, it stays.
                if (visuals->getPreRenderSink() == static_cast<IPreRenderSink*>(sink))
                    visuals->setPreRenderSink(nullptr);
            }
        }
        delete sink;
    }
    deleteInstance<SpecialVistData>();
    deleteInstance<AppDida>();
}

// ---------------------------------------------------------------- switching

void FormManager::switchTo(uint32_t formId) {
    if (current_ && current_->getFormId() == formId) return;
    // Records the requested id before the lookup; the isIn... queries therefore follow the
    // request, even if no such form exists and current_ stays as it was.
    state_ = formId;
    FormBase* next = findForm(formId);
    if (!next) return;
    // The old form leaves before the new one enters, so handlers the old one removes cannot be
    // those the new one has just set.
    if (current_) current_->onLeave();
    // Set before onEnter, so calls made from inside it already reach the new form.
    current_ = next;
    current_->onEnter();
    switch (formId) {
        case kLoginForm:
            raiseLatestState(2, 0);
            break;
        case kCreateActorForm:
            raiseLatestState(3, 0);
            break;
        case kSelectActorForm:
            // An empty or missing list does not count as progress yet; setActorList repeats this
            // check for a list that arrives after the form opened.
            if (actorList_ && actorList_->getActorNum() > 0) raiseLatestState(4, 0);
            break;
        case kGameForm:
            raiseLatestState(5, 1);
            break;
        default:
            break;
    }
}

// Returns the first match in list order, or null; an id shared by two forms would reach only the
// earlier one.
FormBase* FormManager::findForm(uint32_t formId) const noexcept {
    for (FormBase* form : forms_) {
        if (form->getFormId() == formId) return form;
    }
    return nullptr;
}

// Keeps the highest stage reached in the config file and reports only a rise. With 3 stored, a
// value of 2 or 3 returns early, while 4 is written and reported. Failures are swallowed, so a
// switch never fails because of this bookkeeping.
void FormManager::raiseLatestState(uint32_t value, uint32_t flag) noexcept {
    try {
        qen::IniFile config(kConfigFile);
        // Unsigned: a stored negative value reads as very large and is never raised.
        const uint32_t stored = static_cast<uint32_t>(config.getInt("App", "LatestState", 0));
        if (stored >= value) return;
        // Written before the report, so the next call with the same value stops at the check
        // above.
        config.setInt("App", "LatestState", static_cast<int32_t>(value));
        if (IClientGlobal* global = qen::getClientGlobal()) global->reportClientStage(flag, "");
    } catch (...) {
    }
}

void FormManager::switchToLoginForm() {
    guarded([this] { switchTo(kLoginForm); });
}
void FormManager::switchToUnLockForm() { switchTo(kUnLockForm); }
void FormManager::switchToMatrixCardForm() { switchTo(kMatrixCardForm); }
void FormManager::switchToSelectActorForm() { switchTo(kSelectActorForm); }
void FormManager::switchToCreateActorForm() { switchTo(kCreateActorForm); }
void FormManager::switchToProgressForm() { switchTo(kProgressForm); }
void FormManager::switchToGameForm() { switchTo(kGameForm); }

// The attack backup unsubscribes and the gateway stops even when no form was current. This method
// does not change state_, so the isIn... queries keep their last answer.
void FormManager::closeCurrentForm() {
    guarded([this] {
        if (current_) current_->release();
        current_ = nullptr;
        if (AttackBackup* backup = AttackBackup::getInstancePtr()) backup->unsubscribe();
        if (GatewayClient* gateway = GatewayClient::getInstancePtrCreate()) gateway->stop();
    });
}

// ---------------------------------------------------------------- frames

void FormManager::update() {
    guarded([this] {
        if (current_) current_->update();
    });
}

void FormManager::reserved2() {}

void FormManager::render(qen::IRenderSystem* renderSystem) {
    guarded([this, renderSystem] {
        // The form draws first; the ping script runs afterwards, also when no form is current.
        if (current_) current_->render(renderSystem);
        // Checked every frame, because the script is called only while its window exists.
        if (!qengui::WindowManager::getSingleton().isWindowPresent(kPingWindow)) return;
        IClientGlobal* global = qen::getClientGlobal();
        INetStatus* status = global ? global->getNetStatus() : nullptr;
        EventValue ping;
        // A missing network status shows as ping 0.
        ping.setNumber(status ? status->getPing() : 0, 0);
        callScriptFunction("OnBottomBar_PingShow", &ping, 1);
    });
}

void FormManager::getHoverText(qen::TextString* out) {
    guarded([this, out] {
        if (current_) current_->getHoverText(out);
    });
}

// ---------------------------------------------------------------- queries

uint32_t FormManager::getPingValue() {
    PingReplyer* ping = PingReplyer::getInstancePtr();
    return ping ? ping->getLastValue() : 0;
}

// These four compare state_, the last requested id, and not the form in current_.
bool FormManager::isInGame() { return state_ == kGameForm; }
bool FormManager::isInLogin() { return state_ == kLoginForm; }
bool FormManager::isInSelectActor() { return state_ == kSelectActorForm; }
bool FormManager::isInCreateActor() { return state_ == kCreateActorForm; }

// Without a selector, or after an exception, the monsters count as not listed.
bool FormManager::isMonsterBlackListed(int64_t entityId) {
    return guarded(
        [entityId] {
            AutoSelectTarget* select = AutoSelectTarget::getInstancePtrCreate();
            return select ? select->isBlackListed(entityId) : false;
        },
        false);
}

// ---------------------------------------------------------------- notices

uint32_t FormManager::addDida(uint32_t type, const char* t1, uint8_t f1, const char* t2, uint8_t f2, const char* t3,
                              uint8_t f3, const char* t4, uint8_t f4, const char* t5, uint32_t time) {
    return guarded(
        [&]() -> uint32_t {
            DidaMgr* dida = DidaMgr::getInstancePtr();
            return dida ? dida->addDida(type, t1, f1, t2, f2, t3, f3, t4, f4, t5, time, true) : 0;
        },
        0u);
}

uint32_t FormManager::addDida(uint32_t type, const std::string& t1, uint8_t f1, const std::string& t2, uint8_t f2,
                              const std::string& t3, uint8_t f3, const std::string& t4, uint8_t f4,
                              const std::string& t5, uint32_t time, uint8_t flag) {
    // Capturing by reference is sound because guarded() runs the lambda before this call returns.
    return guarded(
        [&]() -> uint32_t {
            DidaMgr* dida = DidaMgr::getInstancePtr();
            return dida ? dida->addDida(type, t1, f1, t2, f2, t3, f3, t4, f4, t5, time, flag) : 0;
        },
        0u);
}

void FormManager::removeDida(uint32_t serial) {
    guarded([serial] {
        if (DidaMgr* dida = DidaMgr::getInstancePtr()) dida->removeDida(serial);
    });
}

void FormManager::onDidaExit() {
    guarded([] {
        if (DidaMgr* dida = DidaMgr::getInstancePtr()) dida->onExit();
    });
}

uint32_t FormManager::addAppDida(uint32_t type, const std::string& t1, uint8_t f1, const std::string& t2, uint8_t f2,
                                 const std::string& t3, uint8_t f3) {
    // Same pattern as addDida, but served by AppDida; serials go back to removeAppDida, not
    // removeDida.
    return guarded(
        [&]() -> uint32_t {
            AppDida* dida = AppDida::getInstancePtr();
            return dida ? dida->addAppDida(type, t1, f1, t2, f2, t3, f3) : 0;
        },
        0u);
}

void FormManager::removeAppDida(uint32_t serial) {
    guarded([serial] {
        if (AppDida* dida = AppDida::getInstancePtr()) dida->removeAppDida(serial);
    });
}

void FormManager::onAppDidaExit() {
    guarded([] {
        if (AppDida* dida = AppDida::getInstancePtr()) dida->onExit();
    });
}

void FormManager::clearAppDida() {
    guarded([] {
        if (AppDida* dida = AppDida::getInstancePtr()) dida->clear();
    });
}

// ---------------------------------------------------------------- game requests

void FormManager::useSkill(const uint16_t* skillId, const uint16_t* subId) {
    // Stands outside guarded() because its return has to leave useSkill itself; inside the lambda
    // it would leave only the lambda. Both pointers are dereferenced below.
    CTRL_ASSERT(skillId && subId, return);
    guarded([skillId, subId] {
        TargetorMgr* targets = TargetorMgr::getInstancePtr();
        // With no TargetorMgr the skill is used on target 0.
        const int64_t target = targets ? targets->getTarget() : 0;
        UseSkillBySkilID(SkillId(*skillId, *subId), target, 0);
    });
}

// True means that the exit script was called, not that the game has ended. Any form other than the
// game form gives false.
bool FormManager::requestExitGame() {
    return guarded(
        [this] {
            if (!current_ || current_->getFormId() != kGameForm) return false;
            callScriptFunction("_System_ExitGame_", nullptr, 0);
            return true;
        },
        false);
}

void FormManager::formatShareText(int32_t kind, uint32_t a, uint32_t b, uint32_t c) {}

// ---------------------------------------------------------------- actor list

void FormManager::setActorList(const void* body, uint32_t length) {
    if (!actorList_) {
        actorList_ = new Actor(body, length, 0);
    } else {
        actorList_->reset(body, length);
    }
    // Covers the list arriving while the select form is already open; switchTo handles the
    // opposite order.
    if (state_ == kSelectActorForm && actorList_ && actorList_->getActorNum() > 0) raiseLatestState(4, 0);
}

void FormManager::releaseActorList() noexcept {
    delete actorList_;
    actorList_ = nullptr;
}

// A selection made before any list has arrived is dropped.
void FormManager::setSelectedActor(const uint32_t& index) {
    if (actorList_) actorList_->select(index);
}

const void* FormManager::getActorTable() const noexcept { return actorList_ ? actorList_->getActorTable() : nullptr; }

// ---------------------------------------------------------------- return timer

void FormManager::delayToSelectActor() {
    returnTimerId_ = kReturnTimerId;
    IClientGlobal* global = qen::getClientGlobal();
    qen::TimerAxis* timers = global ? global->getTimerAxis() : nullptr;
    if (!timers) return;
    timers->SetTimer(returnTimerId_, kReturnDelayMs, this, qen::kTimerEndless, nullptr);
    // Set only once the timer exists, so release() kills it just when there is something to kill.
    returnTimerArmed_ = true;
}

void FormManager::OnTimer(uint32_t timerId) {
    // The id passed in is not checked: the return timer is the one timer this class sets.
    guarded([this] {
        if (IClientGlobal* global = qen::getClientGlobal()) {
            if (qen::TimerAxis* timers = global->getTimerAxis()) timers->KillTimer(returnTimerId_, this);
        }
        returnTimerArmed_ = false;
        // The player may have left the game form during the delay. The id check also makes the
        // cast valid, since it relies on kGameForm belonging to a GameForm.
        if (current_ && current_->getFormId() == kGameForm)
            static_cast<GameForm*>(current_)->requestBackToSelectActor();
    });
}
