// Maker of the hero's commands; the queue owns what it makes once added.
// Every operation answers null when the command could not be allocated.
#pragma once
#include <cstdint>

#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class ICommand;
class CommandClose;

class CommandFactory : public qen::Singleton<CommandFactory, 1>, public ModuleAlloc {
public:
    CommandFactory();
    ~CommandFactory();
    CommandFactory(const CommandFactory&) = delete;
    CommandFactory& operator=(const CommandFactory&) = delete;

    void init() {}

    CommandClose* createClose(int32_t x, int32_t y, int32_t closeDistance, int32_t maxPathLength);

    // Commands still to come answer null until they exist; callers already
    // treat null as "nothing queued".
    ICommand* createAttack(uint32_t skill, const uint64_t& target, int32_t x, int32_t y, uint32_t flags);
    ICommand* createPickup(uint32_t low, uint32_t high, uint8_t flag);
    ICommand* createEnterTank(uint32_t low, uint32_t high, uint32_t enterValue, uint32_t mode);
    ICommand* createTalk(uint32_t low, uint32_t high, uint32_t npcTypeId);
    ICommand* createVisitMast(uint32_t low, uint32_t high);
    ICommand* createTravel(int32_t x, int32_t y, int32_t closeDistance);
    ICommand* createPursuit(uint32_t low, uint32_t high, int32_t far, int32_t near, int32_t maxPathLength);
    ICommand* createSeek(int32_t x, int32_t y, uint32_t mapId, int32_t closeDistance);
};
