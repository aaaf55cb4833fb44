// Builds the request for the login state and sends it only when building succeeded.
#define CTRL_SOURCE "..\\Src\\LoginFormSupport"
#include "LoginFormSupport.h"

#include "Buffer.h"
#include "LoginServerProtocol.h"

namespace loginui {

void sendSwitchToLogin() {
    Buffer<256> out;
    if (loginproto::buildSwitchState(out, loginproto::kStateLogin)) out.send();
}

}  // namespace loginui
