// The stand-in's team client: the hero's team (present or not, with its
// members), the selection the team asks of the player, and records of what
// the library told it.
#pragma once
#include <cstdint>
#include <set>
#include <vector>
#include "client/ITeamClient.h"

namespace standin {

class StandInTeam final : public ITeam {
public:
    bool isMember(uint32_t personDbId) override;

    void setMembers(std::set<uint32_t> members) { members_ = std::move(members); }
    // Database ids asked about, in order.
    const std::vector<uint32_t>& memberQueries() const { return queries_; }

private:
    std::set<uint32_t> members_;
    std::vector<uint32_t> queries_;
};

class StandInTeamSelection final : public ITeamSelection {
public:
    struct Choice {
        uint64_t uid;
        int32_t x, y;
    };

    bool isActive() override { return active_; }
    int32_t getMode() override { return mode_; }
    void select(uint64_t uid, int32_t x, int32_t y) override { choices_.push_back(Choice{uid, x, y}); }
    void cancel() override { ++cancels_; }

    void set(bool active, int32_t mode) {
        active_ = active;
        mode_ = mode;
    }
    const std::vector<Choice>& choices() const { return choices_; }
    uint32_t cancels() const { return cancels_; }

private:
    bool active_ = false;
    int32_t mode_ = 0;
    std::vector<Choice> choices_;
    uint32_t cancels_ = 0;
};

class StandInTeamClient final : public ITeamClient {
public:
    ITeam* GetTeam() override { return inTeam_ ? &team_ : nullptr; }
    void onTargetSelected(uint32_t idLow, uint32_t idHigh) override {
        targetNotices_.push_back(static_cast<uint64_t>(idHigh) << 32 | idLow);
    }
    ITeamSelection* getSelection() override { return hasSelection_ ? &selection_ : nullptr; }
    void stopFollow() override { ++stopFollows_; }

    void setInTeam(bool inTeam) { inTeam_ = inTeam; }
    StandInTeam& team() { return team_; }
    // The selection object (absent until a test asks for it here).
    StandInTeamSelection& selection() {
        hasSelection_ = true;
        return selection_;
    }
    void removeSelection() { hasSelection_ = false; }

    // Ids handed over by onTargetSelected, in order.
    const std::vector<uint64_t>& targetNotices() const { return targetNotices_; }
    uint32_t stopFollows() const { return stopFollows_; }

private:
    bool inTeam_ = false;
    StandInTeam team_;
    bool hasSelection_ = false;
    StandInTeamSelection selection_;
    std::vector<uint64_t> targetNotices_;
    uint32_t stopFollows_ = 0;
};

}  // namespace standin
