#include "host/sim/StandInEntities.h"

namespace standin {
namespace {
class KindClass final : public IEntityClass {
public:
    explicit KindClass(EntityKind kind) : kind_(kind) {}
    bool isPerson() override { return kind_ == EntityKind::kPerson; }
    bool isNpc() override { return kind_ == EntityKind::kNpc; }

private:
    EntityKind kind_;
};

KindClass gPersonClass(EntityKind::kPerson);
KindClass gNpcClass(EntityKind::kNpc);
KindClass gOtherClass(EntityKind::kOther);
}  // namespace

StandInEntity::StandInEntity(EntityKind kind, uint64_t uid) : kind_(kind), uid_(uid), view_(0, this) {}

IEntityClass* StandInEntity::getClass() {
    switch (kind_) {
        case EntityKind::kPerson:
            return &gPersonClass;
        case EntityKind::kNpc:
            return &gNpcClass;
        case EntityKind::kOther:
            break;
    }
    return &gOtherClass;
}

int32_t StandInEntity::GetNumProp(uint32_t prop) {
    propReads_.push_back(prop);
    auto it = props_.find(prop);
    return it == props_.end() ? 0 : it->second;
}

bool StandInTeam::isMember(uint32_t personDbId) {
    queries_.push_back(personDbId);
    return members_.count(personDbId) != 0;
}

StandInEntity& StandInEntities::add(EntityKind kind, uint64_t uid) {
    if (StandInEntity* known = find(uid)) return *known;
    entities_.push_back(std::make_unique<StandInEntity>(kind, uid));
    return *entities_.back();
}

StandInEntity* StandInEntities::find(uint64_t uid) {
    for (const auto& entity : entities_)
        if (entity->getUID() == uid) return entity.get();
    return nullptr;
}

void StandInEntities::remove(uint64_t uid) {
    for (auto it = entities_.begin(); it != entities_.end(); ++it) {
        if ((*it)->getUID() != uid) continue;
        if (hero_ == it->get()) hero_ = nullptr;
        entities_.erase(it);
        return;
    }
}

int32_t StandInPkPart::friendTest(IEntity* other) { return other && hostile_.count(other->getUID()) ? 0 : 1; }

const SCreatureRecord* StandInEntities::creatureRecord(uint32_t npcId) {
    recordLookups_.push_back(npcId);
    auto it = records_.find(npcId);
    return it == records_.end() ? nullptr : &it->second;
}

}  // namespace standin
