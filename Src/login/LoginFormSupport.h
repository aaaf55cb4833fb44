// Small pieces the login-side forms share beyond the form events
// (FormEvents.h): the way back to login.
#pragma once

namespace loginui {

// Asks the login server for the login state again (the way back to login).
void sendSwitchToLogin();

}  // namespace loginui
