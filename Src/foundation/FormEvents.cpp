// Forwards event firing and event creation to the one form manager, and does nothing when there is
// none. The plain variants let a failure through to the caller, the quiet ones contain it.
#define CTRL_SOURCE "..\\Src\\FormEvents"
#include "FormEvents.h"

#include "EventArgs.h"
#include "FailurePolicy.h"

namespace formevents {

void fireFormEvent(const char* name, EventArgs& args) {
    if (FormManager* manager = gFormManager) manager->fireEvent(name, args);
}

void firePlain(const char* name) {
    EventArgs args;
    fireFormEvent(name, args);
}

void fireQuietly(const char* name, EventArgs& args) noexcept {
    if (!gFormManager) return;
    CTRL_BEST_EFFORT(name, [&] { gFormManager->fireEvent(name, args); });
}

void firePlainQuietly(const char* name) noexcept {
    EventArgs args;
    fireQuietly(name, args);
}

void addFormEvents(std::initializer_list<const char*> names) {
    if (FormManager* manager = gFormManager) {
        for (const char* name : names) manager->addEvent(name);
    }
}

void addFormEventsQuietly(std::initializer_list<const char*> names) noexcept {
    FormManager* manager = gFormManager;
    if (!manager) return;
    // The loop is one step: if the second of three names fails, the first stays added and the
    // third is not tried.
    CTRL_SILENT([&] {
        for (const char* name : names) manager->addEvent(name);
    });
}

}  // namespace formevents
