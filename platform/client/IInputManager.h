// The host's input manager and its receiver interface.
#pragma once

struct MouseMessage;
struct KeyMessage;

class InputMessageHandler {
public:
    virtual void onMouseMessage(const MouseMessage* message) {}
    virtual void onKeyMessage(const KeyMessage* message) {}

protected:
    ~InputMessageHandler() = default;
};

class IInputManager {
public:
    // One handler at a time; null drops it.
    virtual void setInputHandler(InputMessageHandler* handler) = 0;
    virtual InputMessageHandler* getInputHandler() = 0;

protected:
    ~IInputManager() = default;
};
