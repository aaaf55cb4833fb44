// Small pieces the login-side forms share: firing the form manager's events,
// wiping secrets and finding the current form for a script entry.
#pragma once
#include <cstddef>
#include <initializer_list>
#include "FormBase.h"
#include "FormManager.h"

class EventArgs;

namespace loginui {

// Fires on the form manager's event set; a subscriber's failure reaches the caller.
void fireFormEvent(const char* name, EventArgs& args);
// The same with empty arguments.
void firePlain(const char* name);
// Fires as a step the flow goes on without: a failure is logged, not passed on.
void fireQuietly(const char* name, EventArgs& args) noexcept;
void firePlainQuietly(const char* name) noexcept;

// Makes the form's events on the form manager's event set; a failure reaches the caller.
void addFormEvents(std::initializer_list<const char*> names);
// The same, stopping silently at a failure (the creation step is silent): an
// event not added is made by its first subscriber.
void addFormEventsQuietly(std::initializer_list<const char*> names) noexcept;

// Asks the login server for the login state again (the way back to login).
void sendSwitchToLogin();

// Overwrites bytes that held a secret; the volatile stores are not optimised away.
void wipe(void* bytes, size_t length) noexcept;

// The current form when it is a Form, else null.
template <class Form>
Form* currentFormAs() noexcept {
    FormManager* manager = gFormManager;
    FormBase* form = manager ? manager->getCurrentForm() : nullptr;
    return form && form->getFormId() == Form::kFormId ? static_cast<Form*>(form) : nullptr;
}

}  // namespace loginui
