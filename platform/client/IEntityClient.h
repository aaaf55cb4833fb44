// The host's entity client: the hero, the entities of the scene, the current
// map and zone, and the scheme centre of configuration records.
#pragma once
#include <cstdint>
#include "client/IEntity.h"
#include "client/ISchemeCenter.h"

class IEntityClient {
public:
    virtual ISchemeCenter* getSchemeCenter() = 0;
    // Values of the map-entry message, handed over around the scene load:
    // the word at offset 16 before it, then the map id and the word at offset 4.
    virtual void takeMapEntryValue(uint32_t value) = 0;
    virtual void takeMapId(uint32_t mapId) = 0;
    virtual void takeMapEntryWord(uint32_t word) = 0;
    // The player's own character; null outside the game.
    virtual IPerson* getHero() = 0;
    // The entity with this id (its two halves); null when the host has none.
    virtual IEntity* getEntity(uint32_t uidLow, uint32_t uidHigh) = 0;
    // The entity with this serial number, or this database id; null: none.
    virtual IEntity* getBySNO(uint32_t serial) = 0;
    virtual IEntity* getByDbId(uint32_t dbId) = 0;
    virtual uint32_t getMapId() = 0;
    virtual uint32_t getZoneId() = 0;
    // The id of the hero's equipment container.
    virtual uint32_t getEquipSkepId() = 0;
    virtual void setEquipSkepId(uint32_t skep) = 0;
    // The player leaves the game world (the game form is left).
    virtual void leaveGame() = 0;

protected:
    ~IEntityClient() = default;
};

// The entity with this 64-bit id; null without a client or an entity.
inline IEntity* findEntityByUid(IEntityClient* client, uint64_t uid) {
    return client ? client->getEntity(static_cast<uint32_t>(uid), static_cast<uint32_t>(uid >> 32)) : nullptr;
}
