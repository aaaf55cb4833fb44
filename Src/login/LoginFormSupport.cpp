#define CTRL_SOURCE "..\\Src\\LoginFormSupport"
#include "LoginFormSupport.h"

#include <cstdint>

#include "Buffer.h"
#include "EventArgs.h"
#include "FailurePolicy.h"
#include "LoginServerProtocol.h"

namespace loginui {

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
    if (!gFormManager) return;
    try {
        for (const char* name : names) gFormManager->addEvent(name);
    } catch (...) {
        // Part of the form manager's creation step, which stays silent; an
        // event not added is made by its first subscriber.
    }
}

void sendSwitchToLogin() {
    Buffer<256> out;
    if (loginproto::buildSwitchState(out, loginproto::kStateLogin)) out.send();
}

void wipe(void* bytes, size_t length) noexcept {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(bytes);
    for (size_t k = 0; k < length; ++k) p[k] = 0;
}

}  // namespace loginui
