#define CTRL_SOURCE "..\\Src\\CommonApi"
#include "ScriptApi.h"

#include "core/FormManager.h"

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
