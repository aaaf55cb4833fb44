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
