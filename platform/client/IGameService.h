// The host's game service: told when the player leaves the game world.
#pragma once

class IGameService {
public:
    virtual void leaveGame() = 0;

protected:
    ~IGameService() = default;
};
