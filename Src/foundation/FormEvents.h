// The forms' side of the form manager: firing its events, making a form's
// events, and finding the current form for a script entry.
#pragma once
#include <initializer_list>
#include "FormBase.h"
#include "FormManager.h"

class EventArgs;

namespace formevents {

// Fires on the form manager's event set; a subscriber's failure reaches the caller.
void fireFormEvent(const char* name, EventArgs& args);
// The same with empty arguments.
void firePlain(const char* name);
// Fires as a step the flow goes on without: a failure is logged, not passed on.
void fireQuietly(const char* name, EventArgs& args) noexcept;
void firePlainQuietly(const char* name) noexcept;

// Makes the form's events on the form manager's event set; a failure reaches the caller.
void addFormEvents(std::initializer_list<const char*> names);
// The same, stopping silently at a failure: it runs in the form manager's
// creation step, which stays silent, and an event not added is made by its
// first subscriber.
void addFormEventsQuietly(std::initializer_list<const char*> names) noexcept;

// The current form when it is a Form, else null.
template <class Form>
Form* currentFormAs() noexcept {
    FormManager* manager = gFormManager;
    FormBase* form = manager ? manager->getCurrentForm() : nullptr;
    return form && form->getFormId() == Form::kFormId ? static_cast<Form*>(form) : nullptr;
}

}  // namespace formevents
