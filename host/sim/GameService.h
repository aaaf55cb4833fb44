// The host's game service: counts the player's leaves of the game world.
#pragma once
#include <cstdint>
#include "client/IGameService.h"
#include "host/morvek/StandIn.h"

namespace standin {

class GameService final : public IGameService {
public:
    void leaveGame() override {
        noteHostCall("game service leaveGame");
        ++leaves_;
    }
    uint32_t leaves() const { return leaves_; }

private:
    uint32_t leaves_ = 0;
};

}  // namespace standin
