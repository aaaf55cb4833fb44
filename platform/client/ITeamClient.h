// The host's team client: the hero's team, as far as the library asks it.
#pragma once
#include <cstdint>

class ITeam {
public:
    // Whether the person with this database id is in the team.
    virtual bool isMember(uint32_t personDbId) = 0;

protected:
    ~ITeam() = default;
};

class ITeamClient {
public:
    // The hero's team; null while the hero is in none.
    virtual ITeam* GetTeam() = 0;
    // Target manager: the hero selected this target (id halves).
    virtual void onTargetSelected(uint32_t /*idLow*/, uint32_t /*idHigh*/) {}

protected:
    ~ITeamClient() = default;
};
