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

void CommandMgr::dropFront() {
    // Taken out before it is released: a release may reach back into the queue.
    ICommand* c = queue_.front();
    queue_.pop_front();
    if (!c) return;
    for (RunningStep* step = running_; step; step = step->outer) {
        if (step->command == c) {
            // A script run from the step cleared the queue; the step is still
            // on the stack, so the command dies when it returns.
            step->dropped = true;
            return;
        }
    }
    c->release();
}

void CommandMgr::clear() {
    while (!queue_.empty()) dropFront();
}

void CommandMgr::clearUntil(ICommand* command) {
    while (!queue_.empty() && queue_.front() != command) dropFront();
}

void CommandMgr::update() {
    if (queue_.empty()) return;
    ICommand* c = queue_.front();
    if (!c) return;
    // A step is never entered again from inside itself.
    for (RunningStep* step = running_; step; step = step->outer)
        if (step->command == c) return;

    RunningStep step{c, false, running_};
    struct Unwind {
        CommandMgr& mgr;
        RunningStep& step;
        ~Unwind() {
            mgr.running_ = step.outer;
            // Also when the step did not return normally.
            if (step.dropped) step.command->release();
        }
    };
    bool finished = false;
    {
        running_ = &step;
        Unwind unwind{*this, step};
        finished = c->execute();
    }
    // A dropped command is gone and the queue stays as its step left it.
    if (step.dropped) return;
    if (queue_.empty() || queue_.front() != c) return;
    if (finished) {
        queue_.pop_front();
        c->release();
    } else {
        c->onPending();
    }
}
