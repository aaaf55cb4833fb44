#define CTRL_SOURCE "..\\Src\\FormManager"
#include "Composition.h"

#include "Actor.h"
#include "AppDida.h"
#include "AssistData2Manger.h"
#include "AssistDataManger.h"
#include "AttackBackup.h"
#include "AutoFarmManager.h"
#include "AutoSelectTarget.h"
#include "AutoUseItem.h"
#include "CloseToPlayerMgr.h"
#include "CommandFactory.h"
#include "CommandMgr.h"
#include "CoolingMgr.h"
#include "CreateActorForm.h"
#include "DefaultConnectionHandler.h"
#include "DidaMgr.h"
#include "EnumText.h"
#include "FailurePolicy.h"
#include "FormBase.h"
#include "FormManager.h"
#include "GameForm.h"
#include "GatewayClient.h"
#include "HeroDieController.h"
#include "HostServices.h"
#include "LoginForm.h"
#include "LoginScene.h"
#include "MatrixCardForm.h"
#include "MinimapMgr.h"
#include "MouseCursorStateMgr.h"
#include "NPCExtern.h"
#include "NPCTurningManager.h"
#include "PingReplyer.h"
#include "PreRenderSink.h"
#include "PressMove.h"
#include "ProgressBarMgr.h"
#include "ProgressForm.h"
#include "SeekTileData.h"
#include "SelectActorForm.h"
#include "ShowRoomManager.h"
#include "SpecialVistData.h"
#include "TargetorMgr.h"
#include "TaskSessionForm.h"
#include "TooltipMgr.h"
#include "UIDSaverMgr.h"
#include "UIDataMgr.h"
#include "UnLockForm.h"
#include "VisitPersonHelperMgr.h"
#include "VisitorFactory.h"

const FormContractHooks gFormContractHooks = {
    []() noexcept {
        CTRL_GUARDED("GatewayClient::start", [] {
            if (GatewayClient* gateway = GatewayClient::getInstancePtrCreate()) {
                gateway->start();
            } else {
                CTRL_LOG(kLogError, "GatewayClient::start: out of memory for the gateway client");
            }
        });
    },
    []() noexcept {
        CTRL_GUARDED("GatewayClient::stop", [] {
            // Only a client that exists can have run: none is made just to stop it.
            if (GatewayClient* gateway = GatewayClient::getInstancePtr()) gateway->stop();
        });
    },
    [](const std::string& name) noexcept {
        CTRL_GUARDED("MinimapMgr::setMapName", [&name] {
            if (MinimapMgr* minimap = MinimapMgr::getInstancePtr()) minimap->setMapName(name);
        });
    },
};

namespace {
using Kind = CompositionEntry::Kind;
constexpr int16_t kNone = CompositionEntry::kNone;

// A manager registers itself as its class's instance; a failed allocation
// (its own or one its constructor makes) leaves it absent without a word, and
// every user (release too) skips it.
template <class T>
bool makeManager(FormManager&) {
    CTRL_SILENT([] { new T; });
    return true;
}
template <class T>
void deleteManager(FormManager*) {
    delete T::getInstancePtr();
}

// A form that cannot be allocated (or built) is left out of the list, silently.
template <class T>
bool makeForm(FormManager& manager) {
    CTRL_SILENT([&manager] { manager.appendForm(new T); });
    return true;
}
template <class T>
void deleteForm(FormManager* manager) {
    if (manager) manager->deleteForm(T::kFormId);
}

template <class T>
void endFirstUse(FormManager*) {
    qen::Singleton<T, 1>::releaseInstance();
}

bool loadTable(FormManager& manager, const char* fileName, qen::ISchemeUpdateSink* sink) {
    ISchemeEngine* engine = host::schemeEngine();
    // Without its table object (allocation failed) the table cannot load either.
    if (!engine || !sink || !engine->load(fileName, sink, true)) {
        CTRL_LOG(kLogError, "LoadScheme: '" << fileName << "' failed");
        return false;
    }
    return true;
}

void unregisterAndDeleteSink(FormManager*) {
    PreRenderSink* sink = PreRenderSink::getInstancePtr();
    if (!sink) return;
    // The visual manager must not keep calling a deleted filter.
    if (IVisualManager* visuals = host::visualManager()) {
        if (visuals->getPreRenderSink() == static_cast<IPreRenderSink*>(sink)) visuals->setPreRenderSink(nullptr);
    }
    delete sink;
}

// The formatter reads the templates in these macros as comparisons.
// clang-format off
#define CTRL_MANAGER(T, create, release) {#T, Kind::Manager, create, release, makeManager<T>, deleteManager<T>}
#define CTRL_FORM(T, create, release) {#T, Kind::Form, create, release, makeForm<T>, deleteForm<T>}
#define CTRL_FIRST_USE(T) {#T, Kind::FirstUse, kNone, kNone, nullptr, endFirstUse<T>}
// clang-format on

// Ranks: the creation step's order and release's order. Release deletes the
// managers in creation order, except that the route data goes before the
// first assist table.
constexpr CompositionEntry kEntries[] = {
    // ---- creation 0-25: the managers
    CTRL_MANAGER(MouseCursorStateMgr, 0, 10),
    CTRL_MANAGER(ProgressBarMgr, 1, 11),
    CTRL_MANAGER(CommandMgr, 2, 12),
    CTRL_MANAGER(CoolingMgr, 3, 13),
    CTRL_MANAGER(TaskSessionForm, 4, 14),
    CTRL_MANAGER(TargetorMgr, 5, 15),
    CTRL_MANAGER(MinimapMgr, 6, 16),
    CTRL_MANAGER(DidaMgr, 7, 17),
    CTRL_MANAGER(CloseToPlayerMgr, 8, 18),
    CTRL_MANAGER(UIDSaverMgr, 9, 19),
    CTRL_MANAGER(AutoFarmManager, 10, 20),
    CTRL_MANAGER(VisitPersonHelperMgr, 11, 21),
    CTRL_MANAGER(TooltipMgr, 12, 22),
    CTRL_MANAGER(NPCTurningManager, 13, 23),
    CTRL_MANAGER(UIDataMgr, 14, 24),
    CTRL_MANAGER(PressMove, 15, 25),
    CTRL_MANAGER(PingReplyer, 16, 26),
    CTRL_MANAGER(VisitorFactory, 17, 27),
    CTRL_MANAGER(DefaultConnectionHandler, 18, 28),
    CTRL_MANAGER(AssistDataManger, 19, 30),
    CTRL_MANAGER(AssistData2Manger, 20, 31),
    CTRL_MANAGER(AttackBackup, 21, 32),
    {"PreRenderSink", Kind::Manager, 22, 33, makeManager<PreRenderSink>, unregisterAndDeleteSink},
    CTRL_MANAGER(SeekTileData, 23, 29),
    CTRL_MANAGER(SpecialVistData, 24, 34),
    CTRL_MANAGER(AppDida, 25, 35),
    // ---- creation 26-32: the forms, in list order; release deletes them in
    // list order after the current form left
    CTRL_FORM(LoginForm, 26, 2),
    CTRL_FORM(SelectActorForm, 27, 3),
    CTRL_FORM(ProgressForm, 28, 4),
    CTRL_FORM(GameForm, 29, 5),
    CTRL_FORM(CreateActorForm, 30, 6),
    CTRL_FORM(MatrixCardForm, 31, 7),
    CTRL_FORM(UnLockForm, 32, 8),
    // ---- creation 33-39: the steps after the forms
    {"DidaMgr::create", Kind::Step, 33, kNone,
     [](FormManager&) {
         // Events it could not add are made by their first subscriber.
         CTRL_BEST_EFFORT("DidaMgr::create", [] {
             if (DidaMgr* dida = DidaMgr::getInstancePtr()) dida->create();
         });
         return true;
     },
     nullptr},
    {"AppDida::create", Kind::Step, 34, kNone,
     [](FormManager&) {
         // Events it could not add are made by their first subscriber.
         CTRL_BEST_EFFORT("AppDida::create", [] {
             if (AppDida* appDida = AppDida::getInstancePtr()) appDida->create();
         });
         return true;
     },
     nullptr},
    {"PingReplyer::create", Kind::Step, 35, kNone,
     [](FormManager&) {
         CTRL_BEST_EFFORT("PingReplyer::create", [] {
             if (PingReplyer* ping = PingReplyer::getInstancePtr()) ping->create();
         });
         return true;
     },
     nullptr},
    {"load Scp\\AssistData.csv", Kind::Step, 36, kNone,
     [](FormManager& m) { return loadTable(m, "Scp\\AssistData.csv", AssistDataManger::getInstancePtr()); }, nullptr},
    {"load Scp\\AssistData2.csv", Kind::Step, 37, kNone,
     [](FormManager& m) { return loadTable(m, "Scp\\AssistData2.csv", AssistData2Manger::getInstancePtr()); }, nullptr},
    {"AttackBackup::subscribe", Kind::Step, 38, kNone,
     [](FormManager&) {
         CTRL_BEST_EFFORT("AttackBackup::subscribe", [] {
             if (AttackBackup* backup = AttackBackup::getInstancePtr()) backup->subscribe();
         });
         return true;
     },
     nullptr},
    {"register the pre-render sink", Kind::Step, 39, kNone,
     [](FormManager&) {
         if (IVisualManager* visuals = host::visualManager()) {
             PreRenderSink* sink = PreRenderSink::getInstancePtr();
             visuals->setPreRenderSink(sink ? static_cast<IPreRenderSink*>(sink) : nullptr);
         }
         return true;
     },
     nullptr},
    // ---- release 0-1 and 9: the return timer, the current form, the actor list
    {"kill the return timer", Kind::Step, kNone, 0, nullptr,
     [](FormManager* m) {
         if (m) m->killReturnTimer();
     }},
    {"the current form leaves", Kind::Step, kNone, 1, nullptr,
     [](FormManager* m) {
         if (m) m->leaveCurrentForm();
     }},
    {"the actor list", Kind::Step, kNone, 9, nullptr,
     [](FormManager* m) {
         if (m) m->releaseActorList();
     }},
    // ---- made on first use: only an unload ends them
    CTRL_FIRST_USE(GatewayClient),
    CTRL_FIRST_USE(AutoSelectTarget),
    CTRL_FIRST_USE(AutoUseItem),
    CTRL_FIRST_USE(HeroDieController),
    CTRL_FIRST_USE(NPCExtern),
    CTRL_FIRST_USE(CommandFactory),
    // ---- process values: only an unload forgets them
    {"the application context handle", Kind::ProcessValue, kNone, kNone, nullptr,
     [](FormManager*) { gAppContextHandle = 0; }},
    {"the connection holder", Kind::ProcessValue, kNone, kNone, nullptr,
     [](FormManager*) { FormBase::forgetConnectionHolder(); }},
    {"the last map scene", Kind::ProcessValue, kNone, kNone, nullptr, [](FormManager*) { FormBase::forgetLastMap(); }},
    {"the enum texts", Kind::ProcessValue, kNone, kNone, nullptr, [](FormManager*) { forgetEnumTexts(); }},
    {"the show rooms", Kind::ProcessValue, kNone, kNone, nullptr, [](FormManager*) { forgetShowRooms(); }},
    {"the login scene's clock", Kind::ProcessValue, kNone, kNone, nullptr,
     [](FormManager*) { LoginScene::forgetProcessState(); }},
    {"the actor selection's clock", Kind::ProcessValue, kNone, kNone, nullptr,
     [](FormManager*) { SelectActorForm::forgetProcessState(); }},
    {"the login plug-in and seeds", Kind::ProcessValue, kNone, kNone, nullptr,
     [](FormManager*) { LoginForm::forgetProcessState(); }},
    {"the resume values", Kind::ProcessValue, kNone, kNone, nullptr,
     [](FormManager*) { GatewayClient::forgetResumeValues(); }},
};
constexpr std::size_t kEntryCount = sizeof(kEntries) / sizeof(kEntries[0]);

constexpr int16_t highestRank(bool creation) {
    int16_t highest = kNone;
    for (const CompositionEntry& e : kEntries) {
        const int16_t rank = creation ? e.createRank : e.releaseRank;
        if (rank > highest) highest = rank;
    }
    return highest;
}

// Every rank from 0 to the highest is taken exactly once, so the walks below
// visit each entry once and in order.
constexpr bool ranksAreDense(bool creation) {
    for (int16_t rank = 0; rank <= highestRank(creation); ++rank) {
        int found = 0;
        for (const CompositionEntry& e : kEntries) {
            if ((creation ? e.createRank : e.releaseRank) == rank) ++found;
        }
        if (found != 1) return false;
    }
    return true;
}
static_assert(ranksAreDense(true), "every creation rank is taken once");
static_assert(ranksAreDense(false), "every release rank is taken once");

const CompositionEntry* entryAt(int16_t rank, bool creation) noexcept {
    for (const CompositionEntry& e : kEntries) {
        if ((creation ? e.createRank : e.releaseRank) == rank) return &e;
    }
    return nullptr;
}
}  // namespace

const CompositionEntry* Composition::entries(std::size_t* count) noexcept {
    if (count) *count = kEntryCount;
    return kEntries;
}

bool Composition::create(FormManager& manager) {
    for (int16_t rank = 0; rank <= highestRank(true); ++rank) {
        const CompositionEntry* entry = entryAt(rank, true);
        if (!entry->make(manager)) return false;
    }
    return true;
}

void Composition::release(FormManager& manager) noexcept {
    for (int16_t rank = 0; rank <= highestRank(false); ++rank) {
        const CompositionEntry* entry = entryAt(rank, false);
        // One object that fails to end must not keep the others alive.
        CTRL_BEST_EFFORT(entry->name, [&] { entry->end(&manager); });
    }
}

void Composition::unload() noexcept {
    if (gFormManager) CTRL_BEST_EFFORT("FormManager::release", [] { gFormManager->release(); });
    for (const CompositionEntry& e : kEntries) {
        if (e.kind == Kind::FirstUse || e.kind == Kind::ProcessValue) {
            CTRL_BEST_EFFORT(e.name, [&] { e.end(nullptr); });
        }
    }
}
