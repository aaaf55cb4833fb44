// The stand-in's entities, the hero, NPC records and the hero's team, as tests
// set them. Each entity carries a view of its own (its scene view) whose owner
// is the entity; SceneView can also stand alone as a view of no entity.
//
// Wiring: the host's entity client answers getHero and getCreatureRecord from
// its StandInEntities, the client global's GetTeamClient with its team client
// (null until a test calls setTeamClient(true)).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>
#include "client/IEntityClient.h"
#include "client/ITeamClient.h"
#include "client/IVisualManager.h"

namespace standin {

// A scene view with a flag word and an owner entity (possibly null).
class SceneView final : public EntityView {
public:
    explicit SceneView(uint32_t flags = 0, IEntity* owner = nullptr) : flags_(flags), owner_(owner) {}

    uint32_t getFlag() override { return flags_; }
    void setFlag(uint32_t flags) override { flags_ = flags; }
    void setState(uint32_t) override {}
    int32_t command(int32_t, intptr_t, intptr_t) override { return 0; }
    bool attach(void*) override { return true; }
    void detach() override {}
    // Owned by its entity or by the test: nothing to destroy.
    void release() override {}
    IEntity* getEntity() override { return owner_; }

private:
    uint32_t flags_;
    IEntity* owner_;
};

enum class EntityKind { kPerson, kNpc, kOther };

// A PK part: friendTest answers 0 for the entities marked hostile, 1 otherwise.
class StandInPkPart final : public IEntityPart {
public:
    int32_t friendTest(IEntity* other) override;

    void setHostile(uint64_t uid, bool hostile) {
        if (hostile)
            hostile_.insert(uid);
        else
            hostile_.erase(uid);
    }

private:
    std::set<uint64_t> hostile_;
};

class StandInEntity final : public IEntity {
public:
    StandInEntity(EntityKind kind, uint64_t uid);

    // --- IEntity
    IEntityClass* getClass() override;
    uint64_t getUID() override { return uid_; }
    int32_t GetNumProp(uint32_t prop) override;
    uint64_t getOwnerUid() override { return ownerUid_; }
    EntityView* getView() override { return &view_; }
    uint8_t getEventSourceType() override { return sourceType_; }
    const SCreatureRecord* getCreatureRecord() override { return hasRecord_ ? &record_ : nullptr; }
    IEntityPart* getPart(uint32_t part) override { return part == kEntityPartPk && hasPkPart_ ? &pkPart_ : nullptr; }

    // --- set by tests
    StandInEntity& setNumProp(uint32_t prop, int32_t value) {
        props_[prop] = value;
        return *this;
    }
    StandInEntity& setOwnerUid(uint64_t uid) {
        ownerUid_ = uid;
        return *this;
    }
    StandInEntity& setEventSourceType(uint8_t type) {
        sourceType_ = type;
        return *this;
    }
    // The entity's own creature record (none until set).
    StandInEntity& setCreatureType(int32_t type) {
        record_.creatureType = type;
        hasRecord_ = true;
        return *this;
    }
    // The PK part (absent until asked for here).
    StandInPkPart& pkPart() {
        hasPkPart_ = true;
        return pkPart_;
    }
    EntityKind kind() const { return kind_; }
    // The entity's own scene view (flags 0 until set).
    SceneView& view() { return view_; }
    // Numeric properties read, in order.
    const std::vector<uint32_t>& propReads() const { return propReads_; }

private:
    EntityKind kind_;
    uint64_t uid_;
    uint64_t ownerUid_ = 0;
    std::map<uint32_t, int32_t> props_;  // unset: 0
    std::vector<uint32_t> propReads_;
    SceneView view_;
    uint8_t sourceType_ = 0;
    SCreatureRecord record_{};
    bool hasRecord_ = false;
    StandInPkPart pkPart_;
    bool hasPkPart_ = false;
};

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

class StandInTeamClient final : public ITeamClient {
public:
    ITeam* GetTeam() override { return inTeam_ ? &team_ : nullptr; }
    void onTargetSelected(uint32_t idLow, uint32_t idHigh) override {
        targetNotices_.push_back(static_cast<uint64_t>(idHigh) << 32 | idLow);
    }
    // Ids handed over by onTargetSelected, in order.
    const std::vector<uint64_t>& targetNotices() const { return targetNotices_; }

    void setInTeam(bool inTeam) { inTeam_ = inTeam; }
    StandInTeam& team() { return team_; }

private:
    bool inTeam_ = false;
    StandInTeam team_;
    std::vector<uint64_t> targetNotices_;
};

class StandInEntities {
public:
    // A new entity (owned here, alive until the store dies); an id in use
    // answers the entity that has it.
    StandInEntity& add(EntityKind kind, uint64_t uid);
    StandInEntity* find(uint64_t uid);
    // The host forgets the entity (it is destroyed; the hero pointer is cleared
    // when it was the hero).
    void remove(uint64_t uid);
    // The hero (null: none). Not owned beyond what add() made.
    void setHero(StandInEntity* hero) { hero_ = hero; }
    IEntity* hero() const { return hero_; }

    void setCreatureRecord(uint32_t npcId, const SCreatureRecord& record) { records_[npcId] = record; }
    void removeCreatureRecord(uint32_t npcId) { records_.erase(npcId); }
    const SCreatureRecord* creatureRecord(uint32_t npcId);
    // NPC record ids looked up, in order.
    const std::vector<uint32_t>& recordLookups() const { return recordLookups_; }

    // Whether the host has a team client at all (default: none).
    void setTeamClient(bool present) { teamClientPresent_ = present; }
    ITeamClient* teamClient() { return teamClientPresent_ ? &teamClient_ : nullptr; }
    // The team client, present or not, for tests to set.
    StandInTeamClient& team() { return teamClient_; }

private:
    std::vector<std::unique_ptr<StandInEntity>> entities_;
    IEntity* hero_ = nullptr;
    std::map<uint32_t, SCreatureRecord> records_;
    std::vector<uint32_t> recordLookups_;
    bool teamClientPresent_ = false;
    StandInTeamClient teamClient_;
};

}  // namespace standin
