// Creates the hero's commands as raw pointers for the queue to own. createClose builds a real
// command; the other create functions answer null whatever their arguments.
#define CTRL_SOURCE "..\\Src\\CommandFactory"
#include "CommandFactory.h"

#include "CommandClose.h"
#include "Log.h"

CommandFactory::CommandFactory() { init(); }

CommandFactory::~CommandFactory() = default;

// Constructing the command already removes the hero from the NPCTurningManager, even if the
// command is never queued.
CommandClose* CommandFactory::createClose(int32_t x, int32_t y, int32_t closeDistance, int32_t maxPathLength) {
    CommandClose* command = new CommandClose(x, y, closeDistance, maxPathLength);
    // The callers hand the answer on untested; the queue ignores null.
    if (!command) CTRL_LOG(kLogError, "CommandFactory::createClose: out of memory");
    // Until it is queued the command belongs to the caller, who must end it with release() because
    // its destructor is protected.
    return command;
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
