// The input manager: one receiver of mouse and key messages at a time.
#include "host/sim/InputManager.h"

namespace standin {
void InputManager::deliverMouse(const MouseMessage& message) {
    if (handler_) handler_->onMouseMessage(&message);
}
}  // namespace standin
