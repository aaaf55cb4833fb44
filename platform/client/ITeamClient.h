// The host's team client: the hero's team, its pending selection and its
// follow, as far as the library asks it.
#pragma once
#include <cstdint>

class ITeam {
public:
    // Whether the person with this database id is in the team.
    virtual bool isMember(uint32_t personDbId) = 0;

protected:
    ~ITeam() = default;
};

// A selection that the team asks of the player: a position (mode 2) or an
// entity (mode 1).
class ITeamSelection {
public:
    virtual bool isActive() = 0;
    virtual int32_t getMode() = 0;
    // The player's choice: an entity (0: none) and a tile.
    virtual void select(uint64_t uid, int32_t x, int32_t y) = 0;
    virtual void cancel() = 0;

protected:
    ~ITeamSelection() = default;
};

class ITeamClient {
public:
    // The hero's team; null while the hero is in none.
    virtual ITeam* GetTeam() = 0;
    // The hero selected this target (id halves).
    virtual void onTargetSelected(uint32_t idLow, uint32_t idHigh) = 0;
    // The selection the team asks for; null when there is none.
    virtual ITeamSelection* getSelection() = 0;
    // The hero stops following a team member.
    virtual void stopFollow() = 0;

protected:
    ~ITeamClient() = default;
};
