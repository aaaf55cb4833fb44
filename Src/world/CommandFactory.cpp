#define CTRL_SOURCE "..\\Src\\CommandFactory"
#include "CommandFactory.h"

#include "CommandClose.h"

CommandFactory::CommandFactory() { init(); }

CommandFactory::~CommandFactory() = default;

CommandClose* CommandFactory::createClose(int32_t x, int32_t y, int32_t closeDistance, int32_t maxPathLength) {
    return new CommandClose(x, y, closeDistance, maxPathLength);
}

// Not built yet: each answers null, which the queue ignores.
ICommand* CommandFactory::createAttack(uint32_t, const uint64_t&, int32_t, int32_t, uint32_t) { return nullptr; }
ICommand* CommandFactory::createPickup(uint32_t, uint32_t, uint8_t) { return nullptr; }
ICommand* CommandFactory::createEnterTank(uint32_t, uint32_t, uint32_t, uint32_t) { return nullptr; }
ICommand* CommandFactory::createTalk(uint32_t, uint32_t, uint32_t) { return nullptr; }
ICommand* CommandFactory::createVisitMast(uint32_t, uint32_t) { return nullptr; }
ICommand* CommandFactory::createTravel(int32_t, int32_t, int32_t) { return nullptr; }
ICommand* CommandFactory::createPursuit(uint32_t, uint32_t, int32_t, int32_t, int32_t) { return nullptr; }
ICommand* CommandFactory::createSeek(int32_t, int32_t, uint32_t, int32_t) { return nullptr; }
