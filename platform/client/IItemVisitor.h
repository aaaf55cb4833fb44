// What a host entity hands itself to (IEntity::accept): one operation per kind
// of thing under the mouse. The library implements it; the host calls the one
// operation that fits the entity.
#pragma once
#include <cstdint>

class IEntity;

class IItemVisitor {
public:
    virtual void visitBox(IEntity* entity) = 0;
    virtual void visitHero(IEntity* entity) = 0;
    virtual void visitMast(IEntity* entity) = 0;     // a map-channel mast
    virtual void visitMonster(IEntity* entity) = 0;  // a monster, NPC or pet
    virtual void visitPerson(IEntity* entity) = 0;   // another player's character
    virtual void visitTile(int32_t x, int32_t y) = 0;
    virtual void visitTank(IEntity* entity) = 0;  // a vehicle

protected:
    ~IItemVisitor() = default;
};
