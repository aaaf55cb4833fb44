// Module 33, the world service of the game server: the removal of the anti-addiction
// limit (a name and an ID number) and the NPC activation card (a code), each answered
// with u32 result; char text[128]. The ID number and the card code are secrets: they
// are in no transcript line and zeroed in the request log unless recordSecrets.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "Connection.h"
#include "RequestLog.h"
#include "ServerContext.h"

namespace loopback {

class WorldServiceModule {
public:
    explicit WorldServiceModule(ServerContext& ctx) : ctx_(ctx) {}

    bool handle(Connection& c, ReceivedRequest& r);

    // An answer of action 5 or 9: u32 result, then the text in 128 bytes (zero-padded;
    // a text of 128 bytes or more fills the field without a terminator).
    void sendAnswer(Connection& c, uint16_t action, uint32_t result, const std::string& text);
    // A code that the next NPC activation card request may use, once.
    void addNpcActiveCard(const std::string& code) { cards_.insert(code); }

    // An ID number of 18 characters (17 digits and a check digit or X, ISO 7064 MOD 11-2)
    // or of 15 digits.
    static bool validIdNumber(const Bytes& id);

private:
    void onAntiAddict(Connection& c, ReceivedRequest& r);
    void onNpcActiveCard(Connection& c, ReceivedRequest& r);

    ServerContext& ctx_;
    std::set<std::string> cards_;
};

}  // namespace loopback
