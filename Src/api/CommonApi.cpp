#define CTRL_SOURCE "..\\Src\\CommonApi"
#include "ScriptApi.h"

#include "FormManager.h"
#include "TooltipMgr.h"

void SubscriberScriptEvent(const std::string& event, const std::string& function) {
    FormManager* manager = gFormManager;
    if (!manager) return;
    try {
        // The event keeps its own reference; the handle is dropped here.
        manager->subscribeScriptedEvent(event, function);
    } catch (...) {
        // An exhausted allocator: the subscription is not made.
    }
}

void SwitchToLoginForm() {
    // The form manager's own switch, which guards itself.
    if (FormManager* manager = gFormManager) manager->switchToLoginForm();
}

void ToSelectActor() {
    FormManager* manager = gFormManager;
    if (!manager) return;
    try {
        manager->delayToSelectActor();
    } catch (...) {
        // no timer: nothing happens
    }
}

// --- TooltipMgr

std::string FindTooltipById(uint32_t id) {
    TooltipMgr* tooltips = TooltipMgr::getInstancePtr();
    if (!tooltips) return std::string();
    try {
        return tooltips->findTooltip(id);
    } catch (...) {
        return std::string();
    }
}

// ---------------------------------------------------------------- DidaMgr, AppDida
#include "AppDida.h"
#include "DidaMgr.h"

// Script numbers are taken as the lists' unsigned ids and serials.
bool HasDida(int32_t id) {
    DidaMgr* dida = DidaMgr::getInstancePtr();
    return dida ? dida->hasDida(static_cast<uint32_t>(id)) : false;
}

void ClickDida(int32_t id) {
    try {
        if (DidaMgr* dida = DidaMgr::getInstancePtr()) dida->clickDida(static_cast<uint32_t>(id));
    } catch (...) {
    }
}

void CloseDida(int32_t serial) {
    try {
        if (DidaMgr* dida = DidaMgr::getInstancePtr()) dida->closeDida(static_cast<uint32_t>(serial));
    } catch (...) {
    }
}

void CloseButton(int32_t serial) {
    try {
        if (DidaMgr* dida = DidaMgr::getInstancePtr()) dida->closeButton(static_cast<uint32_t>(serial));
    } catch (...) {
    }
}

bool HasAppDida(int32_t id) {
    AppDida* dida = AppDida::getInstancePtr();
    return dida ? dida->hasAppDida(static_cast<uint32_t>(id)) : false;
}

void ClickAppDida(int32_t id) {
    try {
        if (AppDida* dida = AppDida::getInstancePtr()) dida->clickAppDida(static_cast<uint32_t>(id));
    } catch (...) {
    }
}

void CloseAppDida(int32_t serial) {
    try {
        if (AppDida* dida = AppDida::getInstancePtr()) dida->closeAppDida(static_cast<uint32_t>(serial));
    } catch (...) {
    }
}
