// Forwards script calls to the form manager and to the tooltip and notice singletons. Each
// function looks its target up at the moment of the call and keeps nothing for the next one. A
// call made while the target does not exist therefore has no effect, or answers a neutral value
// such as false or an empty string.
#define CTRL_SOURCE "..\\Src\\CommonApi"
#include "ScriptApi.h"

#include "AppDida.h"
#include "DidaMgr.h"
#include "FailurePolicy.h"
#include "FormManager.h"
#include "TooltipMgr.h"

void SubscriberScriptEvent(const std::string& event, const std::string& function) {
    CTRL_GUARDED("SubscriberScriptEvent", [&event, &function] {
        // Read once into a local, then tested. FormManager::release() sets the global back to
        // null, so a subscription that comes after it is dropped without a log line; the error
        // below is only for one that the manager refused.
        FormManager* manager = gFormManager;
        if (!manager) return;
        // The event keeps its own reference; the handle is dropped here.
        if (!manager->subscribeScriptedEvent(event, function).isValid())
            CTRL_LOG(kLogError, "SubscriberScriptEvent: " << event << " -> " << function << " not subscribed");
    });
}

void SwitchToLoginForm() {
    // The form manager's own switch, which guards itself.
    if (FormManager* manager = gFormManager) manager->switchToLoginForm();
}

void ToSelectActor() {
    CTRL_GUARDED("ToSelectActor", [] {
        if (FormManager* manager = gFormManager) manager->delayToSelectActor();
    });
}

// --- TooltipMgr

std::string FindTooltipById(uint32_t id) {
    return CTRL_GUARDED("FindTooltipById", std::string(), [id] {
        TooltipMgr* tooltips = TooltipMgr::getInstancePtr();
        return tooltips ? tooltips->findTooltip(id) : std::string();
    });
}

// ---------------------------------------------------------------- DidaMgr, AppDida

// Script numbers are taken as the lists' unsigned ids and serials.
bool HasDida(int32_t id) {
    // A negative script number wraps in the cast: -1 is looked up as 4294967295. The click and
    // close functions below convert in the same way.
    DidaMgr* dida = DidaMgr::getInstancePtr();
    return dida ? dida->hasDida(static_cast<uint32_t>(id)) : false;
}

void ClickDida(int32_t id) {
    CTRL_GUARDED("ClickDida", [id] {
        if (DidaMgr* dida = DidaMgr::getInstancePtr()) dida->clickDida(static_cast<uint32_t>(id));
    });
}

void CloseDida(int32_t serial) {
    CTRL_GUARDED("CloseDida", [serial] {
        if (DidaMgr* dida = DidaMgr::getInstancePtr()) dida->closeDida(static_cast<uint32_t>(serial));
    });
}

void CloseButton(int32_t serial) {
    CTRL_GUARDED("CloseButton", [serial] {
        if (DidaMgr* dida = DidaMgr::getInstancePtr()) dida->closeButton(static_cast<uint32_t>(serial));
    });
}

bool HasAppDida(int32_t id) {
    AppDida* dida = AppDida::getInstancePtr();
    return dida ? dida->hasAppDida(static_cast<uint32_t>(id)) : false;
}

void ClickAppDida(int32_t id) {
    CTRL_GUARDED("ClickAppDida", [id] {
        if (AppDida* dida = AppDida::getInstancePtr()) dida->clickAppDida(static_cast<uint32_t>(id));
    });
}

void CloseAppDida(int32_t serial) {
    CTRL_GUARDED("CloseAppDida", [serial] {
        if (AppDida* dida = AppDida::getInstancePtr()) dida->closeAppDida(static_cast<uint32_t>(serial));
    });
}
