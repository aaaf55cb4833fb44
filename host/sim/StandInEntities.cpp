/*
 * Keeps the scene's entities in two structures that must change together: entities_ owns them and
 * fixes the scene order, byUid_ maps each id to a plain pointer to the same object. Lookups by uid
 * use the map; those by serial or database id walk the list and answer the first match. hero_ is
 * one more plain pointer, so code that destroys an entity has to drop it there as well.
 */
#include "host/sim/StandInEntities.h"

namespace standin {

StandInEntity& StandInEntities::add(EntityKind kind, uint64_t uid) {
    if (StandInEntity* known = find(uid)) return *known;
    entities_.push_back(std::make_unique<StandInEntity>(kind, uid, world_));
    byUid_[uid] = entities_.back().get();
    return *entities_.back();
}

StandInEntity* StandInEntities::find(uint64_t uid) {
    auto it = byUid_.find(uid);
    return it == byUid_.end() ? nullptr : it->second;
}

StandInEntity* StandInEntities::findBySerial(uint32_t serial) {
    if (serial == 0) return nullptr;
    for (const auto& e : entities_)
        if (e->serial() == serial) return e.get();
    return nullptr;
}

StandInEntity* StandInEntities::findByDbId(uint32_t dbId) {
    if (dbId == 0) return nullptr;
    for (const auto& e : entities_)
        if (e->dbId() == dbId) return e.get();
    return nullptr;
}

void StandInEntities::remove(uint64_t uid) {
    for (auto it = entities_.begin(); it != entities_.end(); ++it) {
        if ((*it)->getUID() != uid) continue;
        // Must come before the erase below, which destroys the entity and would leave hero_
        // dangling.
        if (hero_ == it->get()) hero_ = nullptr;
        byUid_.erase(uid);
        entities_.erase(it);
        return;
    }
}

void StandInEntities::clearScene() {
    std::vector<std::unique_ptr<StandInEntity>> kept;
    byUid_.clear();
    for (auto& e : entities_) {
        if (e.get() != hero_) continue;
        byUid_[e->getUID()] = e.get();
        // Moving the unique_ptr keeps the object's address, so hero_ and the new byUid_ entry stay
        // valid. Without a hero nothing is kept.
        kept.push_back(std::move(e));
    }
    entities_ = std::move(kept);
    looseViews_.clear();
}

void StandInEntities::setHero(StandInEntity* hero) {
    // The old flag goes first, so setting the same hero again still ends with the flag on.
    if (hero_) hero_->markHero(false);
    hero_ = hero;
    if (hero_) hero_->markHero(true);
}

SceneView& StandInEntities::addLooseView(int32_t worldX, int32_t worldY, uint32_t flags) {
    looseViews_.push_back(std::make_unique<SceneView>(flags, nullptr));
    looseViews_.back()->setWorldPosition(MapPoint{worldX, worldY});
    return *looseViews_.back();
}

const SCreatureRecord* StandInEntities::creatureRecord(uint32_t npcId) {
    // Noted before the search, so ids without a record are listed too.
    recordLookups_.push_back(npcId);
    auto it = records_.find(npcId);
    return it == records_.end() ? nullptr : &it->second;
}

const SCreatureRecord* StandInEntities::peekRecord(uint32_t npcId) const {
    auto it = records_.find(npcId);
    return it == records_.end() ? nullptr : &it->second;
}

}  // namespace standin
