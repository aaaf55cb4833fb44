// The host's input manager: one receiver of mouse and key messages at a time.
#pragma once
#include "client/IInputManager.h"
#include "client/InputMessages.h"
#include "host/morvek/StandIn.h"

namespace standin {
class InputManager final : public IInputManager {
public:
    void setInputHandler(InputMessageHandler* handler) override {
        noteHostCall(handler ? "input handler set" : "input handler none");
        handler_ = handler;
    }
    InputMessageHandler* getInputHandler() override { return handler_; }
    InputMessageHandler* handler() const { return handler_; }
    // Hands a mouse message to the current handler, as the host does; nothing without one.
    void deliverMouse(const MouseMessage& message);

private:
    InputMessageHandler* handler_ = nullptr;
};
}  // namespace standin
