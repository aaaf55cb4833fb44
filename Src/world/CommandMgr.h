// The hero's command queue: only the front command runs, once per update.
// The game form calls update() once per frame (the auto-farming timer too).
#pragma once
#include <deque>

#include "ICommand.h"
#include "ModuleAlloc.h"
#include "morvek/Singleton.h"

class CommandMgr : public qen::SingletonEx<CommandMgr>, public ModuleAlloc {
public:
    CommandMgr();
    ~CommandMgr();
    CommandMgr(const CommandMgr&) = delete;
    CommandMgr& operator=(const CommandMgr&) = delete;

    bool create() { return true; }
    // A null command (the factory's answer when memory ran out) is ignored.
    void addCommand(ICommand* command);
    void pushFront(ICommand* command);
    // A command whose step is running when the queue is cleared leaves the
    // queue at once but is released only once its step has returned.
    void clear();
    void stopAll() { clear(); }
    // Releases front commands until `command` is at the front (it stays) or the queue is empty.
    void clearUntil(ICommand* command);
    // One step of the front command.
    void update();

    size_t size() const { return queue_.size(); }
    ICommand* front() const { return queue_.empty() ? nullptr : queue_.front(); }

private:
    // Takes the front command out and releases it, or marks it for release
    // when its step is the one running.
    void dropFront();

    std::deque<ICommand*, ModuleAllocator<ICommand*>> queue_;
    // The steps on the stack (a step may run another update), innermost
    // first, each with whether the queue let go of its command meanwhile.
    struct RunningStep {
        ICommand* command;
        bool dropped;
        RunningStep* outer;
    };
    RunningStep* running_ = nullptr;
};
