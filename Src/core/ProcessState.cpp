// Returns the process to its starting state: the form manager goes first, then the singletons, the
// remembered handles and the hooked values. The log is emptied last, which also drops records
// written during the releases.
#define CTRL_SOURCE "..\\Src\\ProcessState"
#include "core/ProcessState.h"

#include "core/FormBase.h"
#include "core/FormManager.h"
#include "core/NPCExtern.h"
#include "core/ShellLog.h"
#include "login/GatewayClient.h"
#include "world/AutoSelectTarget.h"
#include "world/AutoUseItem.h"
#include "world/CommandFactory.h"
#include "world/HeroDieController.h"

namespace {
// Constant-initialised, so hooks of any translation unit may register during
// static initialisation.
constinit ProcessResetHook* gHooks = nullptr;
}  // namespace

// Pushes onto the front, so hooks run newest first: A then B registered runs B, A. Nothing unlinks
// a hook, so it must outlive every reset.
ProcessResetHook::ProcessResetHook(void (*reset)()) noexcept : reset_(reset), next_(gHooks) { gHooks = this; }

void resetProcessState() {
    try {
        if (gFormManager) gFormManager->release();
    } catch (...) {
    }
    qen::Singleton<GatewayClient, 1>::releaseInstance();
    qen::Singleton<AutoSelectTarget, 1>::releaseInstance();
    qen::Singleton<AutoUseItem, 1>::releaseInstance();
    qen::Singleton<HeroDieController, 1>::releaseInstance();
    qen::Singleton<NPCExtern, 1>::releaseInstance();
    qen::Singleton<CommandFactory, 1>::releaseInstance();
    // Zero makes the next FormManager read the handle afresh.
    gAppContextHandle = 0;
    FormBase::forgetConnectionHolder();
    for (ProcessResetHook* hook = gHooks; hook; hook = hook->next_) {
        if (hook->reset_) hook->reset_();
    }
    shellLog().clear();
}
