// The entities of the stand-in's scene, in the order they came into it, with
// the hero among them, the creature records by record id, the views of no
// entity that tests put into the scene, and the hero's team client.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>
#include "client/ISchemeCenter.h"
#include "host/sim/SceneView.h"
#include "host/sim/StandInEntity.h"
#include "host/sim/StandInTeamClient.h"

namespace standin {

class StandInWorld;

class StandInEntities {
public:
    explicit StandInEntities(StandInWorld* world = nullptr) : world_(world) {}

    // A new entity at the end of the scene (owned here until removed); an id
    // in use answers the entity that has it.
    StandInEntity& add(EntityKind kind, uint64_t uid);
    StandInEntity* find(uint64_t uid);
    // Null for 0 or an unknown number.
    StandInEntity* findBySerial(uint32_t serial);
    StandInEntity* findByDbId(uint32_t dbId);
    // The host forgets the entity (it is destroyed; the hero is cleared when it was the hero).
    void remove(uint64_t uid);
    // Every entity but the hero leaves; so do the views of no entity.
    void clearScene();
    // The hero (null: none); it must be one of the store's entities.
    void setHero(StandInEntity* hero);
    StandInEntity* hero() const { return hero_; }
    // In scene order.
    const std::vector<std::unique_ptr<StandInEntity>>& all() const { return entities_; }

    // A view of no entity in the scene, after the entities' views.
    SceneView& addLooseView(int32_t worldX, int32_t worldY, uint32_t flags = 0);
    const std::vector<std::unique_ptr<SceneView>>& looseViews() const { return looseViews_; }

    void setCreatureRecord(uint32_t npcId, const SCreatureRecord& record) { records_[npcId] = record; }
    void removeCreatureRecord(uint32_t npcId) { records_.erase(npcId); }
    const SCreatureRecord* creatureRecord(uint32_t npcId);
    // The same without a record of the lookup.
    const SCreatureRecord* peekRecord(uint32_t npcId) const;
    // NPC record ids looked up, in order.
    const std::vector<uint32_t>& recordLookups() const { return recordLookups_; }
    void clearRecords() { recordLookups_.clear(); }

    // Whether the host has a team client at all (default: none).
    void setTeamClient(bool present) { teamClientPresent_ = present; }
    ITeamClient* teamClient() { return teamClientPresent_ ? &teamClient_ : nullptr; }
    // The team client, present or not, for tests to set.
    StandInTeamClient& team() { return teamClient_; }

private:
    StandInWorld* world_;
    std::vector<std::unique_ptr<StandInEntity>> entities_;
    std::unordered_map<uint64_t, StandInEntity*> byUid_;
    std::vector<std::unique_ptr<SceneView>> looseViews_;
    StandInEntity* hero_ = nullptr;
    std::map<uint32_t, SCreatureRecord> records_;
    std::vector<uint32_t> recordLookups_;
    bool teamClientPresent_ = false;
    StandInTeamClient teamClient_;
};

}  // namespace standin
