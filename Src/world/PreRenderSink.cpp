// Decides for one entity view whether the scene draws it. The general exemptions come first: draw
// mode 0, a flagged view, or a view without entity or class. Persons then go to the team test and
// NPCs to the ownership test, while other kinds are drawn. An unexpected failure also answers
// true.
#define CTRL_SOURCE "..\\Src\\PreRenderSink"
#include "PreRenderSink.h"

#include <cstdint>
#include "FailurePolicy.h"
#include "HostServices.h"

namespace {
// Another player is drawn only while the hero has a team that holds them.
bool personShown(IEntity* person) {
    IEntity* hero = host::hero();
    // Tested before the team, so the hero stays visible without one.
    if (hero && hero == person) return true;
    ITeamClient* teamClient = host::teamClient();
    ITeam* team = teamClient ? teamClient->GetTeam() : nullptr;
    if (!team) return false;
    return team->isMember(static_cast<uint32_t>(person->GetNumProp(CREATURE_PROP_PDBID)));
}

// An NPC that belongs to a player is drawn only for that player.
bool npcShown(IEntity* npc) {
    ISchemeCenter* schemes = host::schemeCenter();
    if (!schemes) return true;
    const SCreatureRecord* record =
        schemes->getCreatureRecord(static_cast<uint32_t>(npc->GetNumProp(CREATURE_PROP_NPC_ID)));
    // Only NPCs of the owned type can be hidden; one without a record is drawn.
    if (!record || record->creatureType != PreRenderSink::kOwnedNpcType) return true;
    IEntity* hero = host::hero();
    // Without a hero nobody can be the owner, so an owned NPC is hidden.
    if (!hero) return false;
    return npc->getOwnerUid() == hero->getUID();
}
}  // namespace

PreRenderSink::PreRenderSink() = default;

PreRenderSink::~PreRenderSink() = default;

bool PreRenderSink::onPreRender(void* scene, EntityView* view, void* mode) {
    // Drawn when in doubt.
    return CTRL_GUARDED("PreRenderSink::onPreRender", true, [view, mode] { return shown(view, mode); });
}

bool PreRenderSink::shown(EntityView* view, void* mode) {
    if (reinterpret_cast<uintptr_t>(mode) == 0) return true;
    if (!view) return true;
    if (view->getFlag() & kAlwaysDrawn) return true;
    IEntity* entity = view->getEntity();
    if (!entity) return true;
    IEntityClass* kind = entity->getClass();
    if (!kind) return true;
    if (kind->isPerson()) return personShown(entity);
    if (kind->isNpc()) return npcShown(entity);
    return true;
}
