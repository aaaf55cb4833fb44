#define CTRL_SOURCE "..\\Src\\CommandMgr"
#include "CommandMgr.h"

#include "FailurePolicy.h"
#include "Log.h"

CommandMgr::CommandMgr() = default;

CommandMgr::~CommandMgr() { clear(); }

// The queue owns what it is handed: a command it has no room for is released.
void CommandMgr::addCommand(ICommand* command) {
    if (!command) return;
    if (!CTRL_BEST_EFFORT("CommandMgr::addCommand", [this, command] { queue_.push_back(command); })) command->release();
}

void CommandMgr::pushFront(ICommand* command) {
    if (!command) return;
    if (!CTRL_BEST_EFFORT("CommandMgr::pushFront", [this, command] { queue_.push_front(command); })) command->release();
}

void CommandMgr::clear() {
    // Take the command out before releasing it: a release may reach back into the queue.
    while (!queue_.empty()) {
        ICommand* c = queue_.front();
        queue_.pop_front();
        if (c) c->release();
    }
}

void CommandMgr::clearUntil(ICommand* command) {
    while (!queue_.empty() && queue_.front() != command) {
        ICommand* c = queue_.front();
        queue_.pop_front();
        if (c) c->release();
    }
}

void CommandMgr::update() {
    if (queue_.empty()) return;
    ICommand* c = queue_.front();
    if (!c) return;
    const bool finished = c->execute();
    if (queue_.empty() || queue_.front() != c) return;
    if (finished) {
        queue_.pop_front();
        c->release();
    } else {
        c->onPending();
    }
}
